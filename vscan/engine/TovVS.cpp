// The virtual scanner's command engine: dispatch of the driver's command
// blocks and the device calls through the driver's callbacks.
#include "engine/TovVS.h"

#include <algorithm>
#include <string>

#include "engine/TovImageRaster.h"
#include "engine/TovTraceLog.h"

namespace {

// Operation codes the engine dispatches.
enum : uint8_t {
  // Each value here has its own case in OnCommand. A block with any other operation code is
  // refused with kTovErrBadCommand and never reaches the device.
  kOpTestUnitReady = 0x00,
  kOpRequestSense = 0x03,
  kOpInquiry = 0x12,
  kOpModeSelect = 0x15,
  kOpReserveUnit = 0x16,
  kOpReleaseUnit = 0x17,
  kOpModeSense = 0x1A,
  kOpScan = 0x1B,
  kOpReceiveDiagnostic = 0x1C,
  kOpSendDiagnostic = 0x1D,
  kOpSetWindow = 0x24,
  kOpGetWindow = 0x25,
  kOpRead = 0x28,
  kOpSend = 0x2A,
  kOpObjectPosition = 0x31,
  kOpRescan = 0xC3,
  kOpDiscard = 0xC4,
  kOpGetScanMode = 0xD5,
  kOpDefineScanMode = 0xD6,
  kOpStopBatch = 0xD8,
  kOpSleepControl = 0xD9,
  kOpGetAdjustData = 0xE0,
  kOpSetAdjustData = 0xE1,
  kOpService = 0xFF,
};

// READ data types and the qualifiers of the result type.
enum : uint32_t {
  // OnRead switches on these. A data type that is not listed still goes to the device as a plain
  // read, so a new type needs an entry only when it gets an operation of its own.
  kReadImage = 0x00,
  kReadResult = 0x80,
  kReadPanel = 0x84,
  kReadDataType86 = 0x86,
  kReadServiceData = 0x8C,
  kReadColorOrGray = 0xA0,
};
// These count only when the data type is kReadResult; OnRead does not look at the qualifier for
// the other types.
enum : uint32_t {
  kQualifierAutoSize = 0,
  kQualifierMargin = 1,
  kQualifierSlant = 100,
};

constexpr uint32_t kSendGammaData = 3;
constexpr uint32_t kPage3A = 0x3A;

// Values of the position function that have an operation of their own; OnObjectPosition passes any
// other value on to the device as a no-data command.
enum : uint32_t {
  kPositionUnload = 0,
  kPositionLoad = 1,
  kPositionAbsolute = 2,
};

// Byte of the SERVICE block that holds the sub-code.
constexpr size_t kServiceSubCodeByte = 2;
// These three lists decide which way the data of a SERVICE block goes, and so which driver
// callback is used. No sub-code stands in two of them, so the order in which OnService searches
// them does not matter. 0xC3 and 0xC4 below are sub-codes, separate from the operation codes with
// the same values.
constexpr uint8_t kServiceReads[] = {0x29, 0x47, 0x49, 0x4D, 0x52, 0x55, 0xCF};
constexpr uint8_t kServiceWrites[] = {0x48, 0x4A, 0x4E, 0x50, 0x53, 0x5E, 0x5F};
constexpr uint8_t kServiceNoData[] = {0x65, 0xC3, 0xC4, 0xC5, 0xC7, 0xFC};

// A READ buffer is marked before the device fills it, so that a dump shows
// which bytes the device never wrote.
constexpr uint8_t kReadMark = 0x6A;
constexpr uint32_t kReadMarkStart = 256;
constexpr uint32_t kReadMarkStep = 512;

// The READ of raw image data.
constexpr uint32_t kImageQualifier = 0;

// The array's size is deduced from the reference, so a list can grow without a count to keep in
// step.
template <size_t N>
bool Listed(const uint8_t (&codes)[N], uint8_t code) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Marks the first and the last byte, and in longer buffers one byte in every 512 from offset 256
// on. Marking single bytes keeps the cost small for large image reads. A mark that survives is
// only a hint, since the device may also send that value.
void MarkReadBuffer(uint8_t* data, uint32_t length) {
  if (length == 0) return;
  data[0] = kReadMark;
  data[length - 1] = kReadMark;
  // Besides having no room for inner marks, a shorter buffer would make the unsigned subtraction
  // in the loop's bound wrap round and the loop write far past the end.
  if (length <= kReadMarkStart) return;
  // With 2048 bytes the bound is 1792, so offsets 256, 768 and 1280 are marked, in addition to 0
  // and 2047. With 400 bytes the bound is 144 and the loop does not run.
  for (uint32_t i = kReadMarkStart; i < length - kReadMarkStart; i += kReadMarkStep)
    data[i] = kReadMark;
}

// Asks Instance anew on every call instead of keeping a pointer, because DeleteInstance can remove
// the log and a later Instance makes another.
CTovTraceLog& Log() { return CTovTraceLog::Instance(); }

}  // namespace

// The length comes from the trace log's table, so the trace and the length check in ExecNone
// agree. It is at least 1, because the operation code itself is always read.
uint32_t CommandBlockLength(uint8_t opcode) {
  return std::max<uint32_t>(1, static_cast<uint32_t>(TraceCommandLength(opcode)));
}

// A derived model's part is already destroyed when this runs, so virtual calls made from here
// reach this class's versions. The queues and the thread objects are members and are destroyed
// only after this body.
CTovVS::~CTovVS() {
  EndThreads();  // no thread may outlive the queues it uses
  CloseRegKey(m_GeneralKey);
}

// The result of opening the registry key is not looked at; only the semaphores decide the return
// value. If those of the scan queue fail, the output queue's are not attempted.
bool CTovVS::Initialize() {
  OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, m_GeneralKey);
  return m_qScanImage.CreateSemaphores(kScanQueuePlaces) &&
         m_qOutputImage.CreateSemaphores(kOutputQueuePlaces);
}

// Does the same as ExecRead: the operation code, not the entry point, decides which device
// callback is used in the end. The block's length is unknown here, so 0 is passed for it.
int CTovVS::ExecWrite(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return OnCommand(cdb, 0, data, length);
}

int CTovVS::ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return OnCommand(cdb, 0, data, length);
}

// A length of 0 is refused before the operation code is read, and also because OnCommand would
// take 0 to mean the implied length. A null block passes this check and is refused by OnCommand
// with the same error code.
int CTovVS::ExecNone(const uint8_t* cdb, uint32_t cdbLength) {
  // The block is read as long as its operation code says; a shorter one
  // would be read past its end.
  if (cdb && (cdbLength == 0 || cdbLength < CommandBlockLength(cdb[0]))) {
    Log().Printf("CTovVS::ExecNone dwCDBLen=%u too short", cdbLength);
    return kTovErrBadCommand;
  }
  return OnCommand(cdb, cdbLength, nullptr, 0);
}

// The lock is held through the whole command, the device callback included, so commands from
// different threads run one after another. It is recursive so that an operation may issue a
// further command from the same thread without blocking itself.
int CTovVS::OnCommand(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  CTovTraceLog& log = Log();
  if (!cdb) {
    log.Write("CTovVS::OnCommand lpCDB == NULL");
    return kTovErrBadCommand;
  }
  log.TraceCommand("OnCommand(driver in)", cdb, data, length);
  int result;
  // An exception from an operation, or from a driver callback below it, ends here as
  // kTovErrHandlerThrew and does not travel on into the caller.
  try {
    switch (cdb[0]) {
      case kOpTestUnitReady: result = OnTestUnitReady(cdb, cdbLength); break;
      case kOpRequestSense: result = OnRequestSense(cdb, data, length); break;
      case kOpInquiry: result = OnInquiry(cdb, data, length); break;
      case kOpModeSelect: result = OnModeSelect(cdb, data, length); break;
      case kOpReserveUnit: result = OnReserveUnit(cdb, cdbLength); break;
      case kOpReleaseUnit: result = OnReleaseUnit(cdb, cdbLength); break;
      case kOpModeSense: result = OnModeSense(cdb, data, length); break;
      case kOpScan: result = OnScan(cdb, data, length); break;
      case kOpReceiveDiagnostic: result = OnReceiveDiagnostic(cdb, data, length); break;
      case kOpSendDiagnostic: result = OnSendDiagnostic(cdb, cdbLength); break;
      case kOpSetWindow: result = OnSetWindow(cdb, data, length); break;
      case kOpGetWindow: result = OnGetWindow(cdb, data, length); break;
      case kOpRead: result = OnRead(cdb, data, length); break;
      case kOpSend: result = OnSend(cdb, data, length); break;
      case kOpObjectPosition: result = OnObjectPosition(cdb, cdbLength); break;
      case kOpRescan: result = Rescan(cdb, data, length); break;
      case kOpDiscard: result = Discard(cdb, data, length); break;
      case kOpGetScanMode: result = OnGetScanMode(cdb, data, length); break;
      case kOpDefineScanMode: result = OnDefineScanMode(cdb, data, length); break;
      case kOpStopBatch: result = OnStopBatch(cdb, cdbLength); break;
      case kOpSleepControl: result = OnSleepControl(cdb, cdbLength); break;
      case kOpGetAdjustData: result = OnGetAdjustData(cdb, data, length); break;
      case kOpSetAdjustData: result = OnSetAdjustData(cdb, data, length); break;
      case kOpService: result = OnService(cdb, cdbLength, data, length); break;
      default:
        // This return leaves before the "driver out" trace, so an unsupported command shows in the
        // log as its "driver in" lines followed by this one.
        log.Write("OnCommand:not support command");
        return kTovErrBadCommand;
    }
  } catch (...) {
    log.TraceCommand("unKnown throw error", cdb, data, length);
    return kTovErrHandlerThrew;
  }
  log.TraceCommand("OnCommand(driver out)", cdb, data, length);
  // The sense data is gathered only when the log is open, which spares a failed command two
  // snapshots. Both sets are dumped because the scanner's and the driver's are kept separately and
  // can differ.
  if (result != kTovSuccess && log.IsEnabled()) {
    log.Printf("OnCommand(driver out): return value = %d", result);
    const std::vector<uint8_t> scanner = SenseSnapshot(SCANNER);
    log.Dump(scanner.data(), "OnCommand(driver out): SenseData(scanner)", scanner.size());
    const std::vector<uint8_t> driver = SenseSnapshot(DRIVER);
    log.Dump(driver.data(), "OnCommand(driver out): SenseData(driver)", driver.size());
  }
  return result;
}

// --- Commands with a page or type of their own -------------------------

int CTovVS::OnDefineScanMode(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  // The page is read into an object of its own first, since its code decides the operation. The
  // page operations send the object's bytes and size, so a model can change the page before it
  // goes on; an unknown page is sent straight from the driver's buffer.
  CTovDefineScanModeData page;
  if (!page.Copy(data, length)) {
    Log().Write("CTovVS::OnDefineScanMode tmpDefineScanMode.Copy(lpData,dwDataLen) failed");
    return kTovErrBadCommand;
  }
  switch (page.GetModeField(CTovDefineScanModeData::PageCode)) {
    case CTovDefineScanModeData::kAddOnPage: return OnDefineAddOn(cdb, page);
    case CTovDefineScanModeData::kReadControlPage: return OnDefineReadControl(cdb, page);
    case CTovDefineScanModeData::kFilterControlPage: return OnDefineFilterControl(cdb, page);
    case kPage3A: return OnDefinePage3A(cdb, page);
    default: return DeviceWrite(cdb, data, length);
  }
}

int CTovVS::OnSend(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  CTovSendCDB send;
  // The number of bytes taken from the block is the fixed length of this command's type, as no
  // length comes along with a data command.
  if (!send.Copy(cdb, send.GetCDBLen())) {
    Log().Write("CTovVS::OnSend SendCdb.Copy(lpCDB,SendCdb.GetCDBLen() failed");
    return kTovErrBadCommand;
  }
  if (send.GetDataContent(CTovSendCDB::DataTypeCode) == kSendGammaData)
    return OnSendGammaData(cdb, data, length);
  return DeviceWrite(cdb, data, length);
}

// Dispatches in two steps: by data type, and for results also by qualifier. Type 0x80 with
// qualifier 1 goes to OnReadMarginResult, for example, while an unlisted type goes to DeviceRead.
int CTovVS::OnRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  CTovReadCDB read;
  if (!read.Copy(cdb, read.GetCDBLen())) {
    Log().Write("CTovVS::OnRead readCdb.Copy(lpCDB,readCdb.GetCDBLen() failed");
    return kTovErrBadCommand;
  }
  switch (read.GetDataContent(CTovReadCDB::DataTypeCode)) {
    case kReadImage: return OnReadImage(cdb, data, length);
    case kReadResult:
      switch (read.GetDataContent(CTovReadCDB::DataTypeQualifier)) {
        case kQualifierAutoSize: return OnReadAutoSizeResult(cdb, data, length);
        case kQualifierMargin: return OnReadMarginResult(cdb, data, length);
        case kQualifierSlant: return OnReadSlantResult(cdb, data, length);
        // An unknown result is refused without asking the device. NotifyError is not called here,
        // so the caller learns of it only from the return value.
        default: return kTovErrNoCallback;
      }
    case kReadPanel: return OnReadPanel(cdb, data, length);
    case kReadDataType86: return OnReadDataType86(cdb, data, length);
    case kReadServiceData: return OnReadServiceData(cdb, data, length);
    case kReadColorOrGray: return OnReadColorOrGrayResult(cdb, data, length);
    default: return DeviceRead(cdb, data, length);
  }
}

int CTovVS::OnObjectPosition(const uint8_t* cdb, uint32_t cdbLength) {
  // Through ExecWrite and ExecRead the length is not given: the block is
  // as long as its operation code says.
  const uint32_t held = cdbLength != 0 ? cdbLength : CommandBlockLength(kOpObjectPosition);
  // The worked-out length serves only to parse the block. The operations below still get the
  // original cdbLength, so a 0 reaches them, and by default the driver's callback, as 0.
  CTovObjectPositionCDB position(cdb, held);
  switch (position.GetDataContent(CTovObjectPositionCDB::PositionFunction)) {
    case kPositionUnload: return OnUnloadObject(cdb, cdbLength);
    case kPositionLoad: return OnLoadObject(cdb, cdbLength);
    case kPositionAbsolute: return OnAbsolutePosition(cdb, cdbLength);
    default: return DeviceNone(cdb, cdbLength);
  }
}

int CTovVS::OnService(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length) {
  // Only the sub-code tells whether data is read, written or absent, so OnService is handed both
  // the block's length and the data and uses whichever applies.
  const uint8_t subCode = cdb[kServiceSubCodeByte];
  if (Listed(kServiceReads, subCode)) return DeviceRead(cdb, data, length);
  if (Listed(kServiceWrites, subCode)) return DeviceWrite(cdb, data, length);
  if (Listed(kServiceNoData, subCode)) return DeviceNone(cdb, cdbLength);
  // A sub-code in none of the lists is not forwarded, because the direction of its data is
  // unknown.
  return kTovErrNoCallback;
}

// --- Commands the device answers unless a model says otherwise ----------

int CTovVS::OnModeSelect(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  // The operations from here on are the defaults a model overrides. Each chooses one of the three
  // device calls, and that choice fixes the direction of the data. A write or read operation with
  // a null data pointer is refused there, even when the length is 0.
  return DeviceWrite(cdb, data, length);
}
int CTovVS::OnDefineReadControl(const uint8_t* cdb, CTovDefineScanModeData& page) {
  // Pointer and size both come from the page object, so they stay consistent when an override has
  // altered the page.
  return DeviceWrite(cdb, page.GetPointer(), static_cast<uint32_t>(page.GetSize()));
}
int CTovVS::OnDefineFilterControl(const uint8_t* cdb, CTovDefineScanModeData& page) {
  return DeviceWrite(cdb, page.GetPointer(), static_cast<uint32_t>(page.GetSize()));
}
int CTovVS::OnDefineAddOn(const uint8_t* cdb, CTovDefineScanModeData& page) {
  return DeviceWrite(cdb, page.GetPointer(), static_cast<uint32_t>(page.GetSize()));
}
int CTovVS::OnDefinePage3A(const uint8_t* cdb, CTovDefineScanModeData& page) {
  return DeviceWrite(cdb, page.GetPointer(), static_cast<uint32_t>(page.GetSize()));
}
int CTovVS::OnScan(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceWrite(cdb, data, length);
}
int CTovVS::Rescan(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceWrite(cdb, data, length);
}
int CTovVS::Discard(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceWrite(cdb, data, length);
}
int CTovVS::OnSetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceWrite(cdb, data, length);
}
int CTovVS::OnSendGammaData(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceWrite(cdb, data, length);
}
int CTovVS::OnSetAdjustData(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceWrite(cdb, data, length);
}
int CTovVS::OnInquiry(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadImage(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  // The driver's READ is passed on as one call of the length it asked for; splitting into several
  // transfers is done only by ExecReadImage.
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadServiceData(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadAutoSizeResult(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadMarginResult(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadSlantResult(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadColorOrGrayResult(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadDataType86(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReadPanel(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnRequestSense(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  // The request goes to the device itself; the sense data held in m_RequestSense is not used to
  // answer it.
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnGetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnGetScanMode(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnGetAdjustData(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnReceiveDiagnostic(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
int CTovVS::OnModeSense(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return DeviceRead(cdb, data, length);
}
// For the no-data operations cdbLength is 0 when the command came in through ExecWrite or
// ExecRead, and at least the implied length when it came through ExecNone.
int CTovVS::OnTestUnitReady(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }
int CTovVS::OnUnloadObject(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }
int CTovVS::OnLoadObject(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }
int CTovVS::OnAbsolutePosition(const uint8_t* cdb, uint32_t cdbLength) {
  return DeviceNone(cdb, cdbLength);
}
int CTovVS::OnReserveUnit(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }
int CTovVS::OnSendDiagnostic(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }
int CTovVS::OnReleaseUnit(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }
int CTovVS::OnStopBatch(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }
int CTovVS::OnSleepControl(const uint8_t* cdb, uint32_t cdbLength) { return DeviceNone(cdb, cdbLength); }

// --- Device calls --------------------------------------------------------

int CTovVS::DeviceCallRefused(bool haveCallback, const uint8_t* cdb, bool dataMissing) const {
  if (!haveCallback) {
    NotifyError(kTovErrNoCallback);
    return kTovErrNoCallback;
  }
  if (!cdb || dataMissing) {
    NotifyError(kTovErrBadArgument);
    return kTovErrBadArgument;
  }
  return kTovSuccess;
}

// Runs after the callback has returned, so for a read the trace shows what the device delivered.
// The callback's code is handed back unchanged. Only the scanner's sense data is dumped, as
// OnCommand adds the driver's when the whole command fails.
int CTovVS::DeviceCallEnded(int result, const uint8_t* cdb, const void* data, uint32_t length) {
  CTovTraceLog& log = Log();
  log.TraceCommand("Exec(out)", cdb, data, length);
  if (result != kTovSuccess && log.IsEnabled()) {
    log.Printf("Exec(out): return value = %d", result);
    const std::vector<uint8_t> sense = SenseSnapshot(SCANNER);
    log.Dump(sense.data(), "Exec(out): SenseData", sense.size());
  }
  return result;
}

int CTovVS::DeviceWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length) {
  if (int refused = DeviceCallRefused(m_Info.write != nullptr, cdb, data == nullptr)) return refused;
  Log().TraceCommand("Exec(in)", cdb, data, length);
  // The callback is called while the arguments are being evaluated, so it has finished before
  // DeviceCallEnded writes its first line.
  return DeviceCallEnded(m_Info.write(cdb, data, length, m_Info.context), cdb, data, length);
}

int CTovVS::DeviceRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  if (int refused = DeviceCallRefused(m_Info.read != nullptr, cdb, data == nullptr)) return refused;
  // Marking comes after the refusal check, which rules out a null buffer, and before the callback,
  // as it would otherwise overwrite received data. The "Exec(in)" dump therefore already shows the
  // marks.
  MarkReadBuffer(data, length);
  Log().TraceCommand("Exec(in)", cdb, data, length);
  return DeviceCallEnded(m_Info.read(cdb, data, length, m_Info.context), cdb, data, length);
}

int CTovVS::DeviceNone(const uint8_t* cdb, uint32_t cdbLength) {
  // There is no data pointer to check for such a command, so only the callback and the block can
  // cause a refusal.
  if (int refused = DeviceCallRefused(m_Info.none != nullptr, cdb, false)) return refused;
  Log().TraceCommand("Exec(in)", cdb, nullptr, 0);
  return DeviceCallEnded(m_Info.none(cdb, cdbLength, m_Info.context), cdb, nullptr, 0);
}

int CTovVS::DeviceWrite(CTovCdbData& cdb, CTovCdbData& data) {
  // The sizes are taken from the objects, so a block or page built by the library needs no
  // separate length.
  return DeviceWrite(cdb.GetPointer(), data.GetPointer(), static_cast<uint32_t>(data.GetSize()));
}

int CTovVS::DeviceRead(CTovCdbData& cdb, CTovCdbData& data) {
  return DeviceRead(cdb.GetPointer(), data.GetPointer(), static_cast<uint32_t>(data.GetSize()));
}

int CTovVS::DeviceNone(CTovCdbData& cdb) {
  return DeviceNone(cdb.GetPointer(), static_cast<uint32_t>(cdb.GetSize()));
}

// Reads straight through DeviceRead, so an override of OnReadImage is not involved and the command
// lock is not taken here. When a READ fails, the chunks before it stay in the raster and the
// device's code is returned.
int CTovVS::ExecReadImage(CTovImageRaster& image) {
  if (image.GetSize() == 0) {
    Log().Write("CTovVS::ExecReadImage image.GetSize()==0");
    return kTovErrBadCommand;
  }
  CTovReadCDB read;
  uint8_t* position = image.GetBuffer();
  if (!read.MakeCDB(kReadImage, kImageQualifier) || !position) return kTovErrBadCommand;
  // Without a transfer length the loop would never end.
  if (m_Info.maxTransferBytes == 0) {
    NotifyError(kTovErrNoCallback);
    return kTovErrNoCallback;
  }
  size_t remaining = image.GetSize();
  // With a raster of 150000 bytes and a maximum of 65536, the READs ask for 65536, 65536 and 18928
  // bytes. The same block is used each time with only its transfer length changed.
  while (remaining != 0) {
    const uint32_t chunk =
        static_cast<uint32_t>(std::min<size_t>(remaining, m_Info.maxTransferBytes));
    if (!read.SetTransferLength(chunk)) return kTovErrBadCommand;
    const int result = DeviceRead(read.GetPointer(), position, chunk);
    if (result != kTovSuccess) {
      // The failed chunk is still part of `remaining`, so it is subtracted to leave the bytes no
      // READ has asked for. If the second READ of the example fails, 84464 - 65536 gives 18928.
      ReportShortImageRead(remaining - chunk);
      return result;
    }
    position += chunk;
    remaining -= chunk;
  }
  return kTovSuccess;
}

// Relies on the scanner's sense data already describing the READ that failed. The device call has
// by then been traced, so the "Exec(out)" dump shows the device's own figures and not the ones set
// here.
void CTovVS::ReportShortImageRead(size_t notRequested) {
  std::lock_guard<std::mutex> guard(m_SenseLock);
  CTovRequestSenseData& sense = m_RequestSense[SCANNER];
  // Without the ILI flag the failure was not a short read, and the sense data is left as the
  // device gave it.
  if (sense.GetDataContent(CTovRequestSenseData::ILI) == 0) return;
  // The device counted only what this READ missed; the driver is owed the
  // whole rest of the raster.
  const uint32_t residue = sense.GetDataContent(CTovRequestSenseData::Information) +
                           static_cast<uint32_t>(notRequested);
  // The sense key and both additional codes are cleared, so what remains is a plain short read
  // with a new residue. If the device reported 1000 missing bytes and 18928 were never requested,
  // the driver sees 19928.
  sense.SetDataContent(CTovRequestSenseData::ILI, 1);
  sense.SetDataContent(CTovRequestSenseData::SenseKey, 0);
  sense.SetDataContent(CTovRequestSenseData::AdditionalSenseCode, 0);
  sense.SetDataContent(CTovRequestSenseData::AdditionalSenseCodeQualifier, 0);
  sense.SetInformationBytes(residue);
}
