// The generic driver's device commands that the system uses as they are:
// unit ready, the standard inquiry, image data, gamma tables and the
// connection's largest transfer; and the commands only the model answers.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/DeviceCommandBlocks.h"
#include "core/DeviceCommands.h"
#include "core/InquiryCache.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/version.h"

namespace {

// The standard inquiry of the process: every driver object shares it, and
// once kept it never changes while the library stays loaded.
constexpr size_t kInquiryCacheSize = 400;
using StandardInquiryBytes = std::array<uint8_t, kInquiryCacheSize>;

// The function-local static makes the first call build the cache exactly once, even when several
// threads arrive together.
InquiryCache<StandardInquiryBytes>& StandardInquiryCache() {
  // Never destroyed: a thread still running at exit may ask.
  static auto* cache = new InquiryCache<StandardInquiryBytes>;
  return *cache;
}

// Places of the three texts in standard inquiry data. They are padded with blanks and carry no
// terminator, which is why they are read through CopyTrimmed.
constexpr size_t kVendorAt = 8, kVendorLength = 8;
constexpr size_t kProductAt = 16, kProductLength = 16;
constexpr size_t kRevisionAt = 32, kRevisionLength = 4;

// A buffer's bytes that a read never reaches keep these marks.
constexpr uint8_t kReadMark = 0x6A;
// Marks go at 256, 768, 1280 and so on, besides the first and last byte. A 2048-byte read is
// marked at 0, 256, 768, 1280 and 2047.
constexpr uint32_t kMarkFirst = 256, kMarkStep = 512;

// The same value as kDeviceJpeg below by coincidence only: this one is a pixel byte, the other a
// window's compression type.
constexpr uint8_t kSimulatedFill = 0x80;
constexpr uint8_t kDeviceJpeg = 0x80;

// The host adapters' library and its request.
constexpr const char* kAspiLibrary = "wnaspi32.dll";
constexpr const char* kAspiEntry = "SendASPI32Command";
// Size and byte offsets of the ASPI host adapter inquiry request. The command byte at offset 0
// stays zero, which is the code of that inquiry.
constexpr size_t kAspiRequestSize = 60;
constexpr size_t kAspiStatusAt = 1, kAspiAdapterAt = 2, kAspiUniqueAt = 42;
constexpr uint8_t kAspiDone = 1;
constexpr uint32_t kAspiPage = 4096;
using AspiEntry = uint32_t (*)(void* request);

// Needs room for length + 1 bytes. Only trailing blanks go: "AB CD   " becomes "AB CD". A null out
// is skipped, so callers may leave out texts they do not want.
void CopyTrimmed(char* out, const uint8_t* from, size_t length) {
  if (!out) return;
  std::memcpy(out, from, length);
  out[length] = '\0';
  for (size_t i = length; i > 0 && out[i - 1] == ' '; --i)
    out[i - 1] = '\0';
}

void CopyText(char* out, const char* text) {
  if (out) std::strcpy(out, text);
}

// The driver's settings section: the base name of its module.
std::string DriverSectionName() {
  // Looks up the module that contains this function's own code, so the name is the driver
  // library's and not that of the host program. It is cut at the first dot: "a.b.dll" gives "a".
  std::string name =
      platform::ModulePathOf(reinterpret_cast<const void*>(&DriverSectionName)).filename();
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 00 00 01 00
// gives 65536.
uint32_t LoadLittle32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Throws a plain int, the type the driver's handlers catch; a thrown enum would slip past catch
// (int).
[[noreturn]] void NotSupported() { throw int{PIX_ERR_NOTSUPPORTED}; }

}  // namespace

bool SDK_DRIVERC::IsScannerOpen() const {
  if (m_pDevice->IsSimulated()) return true;
  const ScsiIoTypeSTI* worker = m_pDevice->Worker();
  return worker && worker->IsOpen();
}

// Turns the int that a failed command throws into a return value, 0 meaning ready. The closing
// trace line appears only on success.
int SDK_DRIVERC::TestUnitReady() {
  try {
    CommandBlockOf<devcmd::TestUnitReadyCdb> cdb("TestUnitReadyCDB");
    WriteTrace("SCSI TestUnitReady Start");
    ExecNoDataBlock(&cdb);
    WriteTrace("SCSI TestUnitReady End");
    return 0;
  } catch (int code) {
    return code;
  }
}

// A negative beforeMs means no wait; a negative afterMs means the TestUnitReadyTime setting,
// itself taken as 0 if negative. The second wait also follows a failed test, and the test's result
// is returned unchanged.
int SDK_DRIVERC::TimedTestUnitReady(int beforeMs, int afterMs) {
  if (afterMs < 0) afterMs = PixProfile().GetProfileInt("Options", "TestUnitReadyTime", 0);
  platform::SleepScaled(beforeMs < 0 ? 0 : static_cast<uint32_t>(beforeMs));
  const int result = TestUnitReady();
  platform::SleepScaled(afterMs < 0 ? 0 : static_cast<uint32_t>(afterMs));
  return result;
}

void ForgetStandardInquiry() { StandardInquiryCache().Forget(); }

// Sends INQUIRY only while nothing is kept yet. A failed read throws before KeepFirst, so a later
// call tries again. Bytes past the 36 requested stay zero.
const uint8_t* SDK_DRIVERC::StandardInquiry() {
  InquiryCache<StandardInquiryBytes>& cache = StandardInquiryCache();
  if (const StandardInquiryBytes* kept = cache.First()) return kept->data();
  // The read goes into a buffer of this call's own: a failed one leaves the
  // process's buffer as it was, all zeros, and no other thread ever sees
  // half an answer.
  StandardInquiryBytes answer{};
  CommandBlockOf<devcmd::InquiryCdb> cdb("InquiryCDB");
  ExecReadBlock(&cdb, answer.data(), cdb.Get(devcmd::InquiryCdb::AllocationLength));
  return cache.KeepFirst(answer).data();
}

// Leaves the buffers untouched while no scanner is open. Each pointer may be null. A device's
// texts need 9, 17 and 5 bytes with their terminators; in simulation the revision text needs 16.
void SDK_DRIVERC::GetInquiryStrings(char* vendor, char* product, char* revision) {
  if (!IsScannerOpen()) return;
  const uint8_t* inquiry = StandardInquiry();
  if (m_pDevice->IsSimulated()) {
    CopyText(vendor, "TORVI");
    if (product) {
      // The caller's buffer holds the 16 characters of a product text.
      std::strncpy(product, DriverSectionName().c_str(), kProductLength);
      // strncpy writes no terminator when the name has 16 characters or more.
      product[kProductLength] = '\0';
    }
    CopyText(revision, "Simulation Mode");
    return;
  }
  CopyTrimmed(vendor, inquiry + kVendorAt, kVendorLength);
  CopyTrimmed(product, inquiry + kProductAt, kProductLength);
  CopyTrimmed(revision, inquiry + kRevisionAt, kRevisionLength);
}

// Returns 0 on success, or 1 with the code in *error. After a failure the buffer may still hold
// valid leading bytes, as at the end of a simulated page.
int SDK_DRIVERC::ReadImageData(uint8_t* buffer, uint32_t count, int* error) {
  *error = 0;
  int code = 0;
  try {
    CommandBlockOf<devcmd::ReadCdb> cdb("ReadCDB");
    cdb.Set(devcmd::ReadCdb::TransferLength, count);
    if (count > 0) {
      buffer[0] = kReadMark;
      buffer[count - 1] = kReadMark;
      // The count > kMarkFirst test guards the unsigned subtraction: with a count of 100, count -
      // 256 would wrap to a huge bound and the marks would run past the buffer.
      for (uint32_t at = kMarkFirst; count > kMarkFirst && at < count - kMarkFirst; at += kMarkStep)
        buffer[at] = kReadMark;
    }
    // Set before the transfer, so it stays set even when the read fails.
    m_pMembers->m_bImageDataRead = 1;
    ExecReadBlock(&cdb, buffer, count);
    if (m_pDevice->IsSimulated()) {
      SimulationPage& page = m_pMembers->m_SimulationPage;
      // Guards against unsigned wrap once a page is used up. With 1000 in total and 900 delivered,
      // a request for 256 gets n = 100, a residual of 156 and PIX_ERR_END_OF_MEDIUM.
      const uint32_t available = page.total > page.delivered ? page.total - page.delivered : 0;
      const uint32_t n = count < available ? count : available;
      const bool jpeg = m_pMembers->m_LastWindow.CompressionType() == kDeviceJpeg &&
                        page.kind == SimulationPage::kKindJpeg;
      // A prepared image shorter than the page it stands for gives what it has.
      if (jpeg && page.image.size() >= size_t(page.delivered) + n)
        std::memcpy(buffer, page.image.data() + page.delivered, n);
      else
        std::memset(buffer, kSimulatedFill, n);
      page.delivered += n;
      if (n < count) {
        m_pMembers->m_nResidualCount = static_cast<int32_t>(count - n);
        // Caught just below, so a short page still passes through the one-bit inversion before it
        // is reported.
        throw int{PIX_ERR_END_OF_MEDIUM};
      }
    }
  } catch (int thrown) {
    code = thrown;
  }
  // One-bit data is inverted over the full count even after an error, so a mark that was never
  // overwritten reaches the caller as 0x95 instead of 0x6A.
  if (m_pMembers->m_LastWindow.BitsPerPixel() == 1)
    for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(~buffer[i]);
  if (code == 0) return 0;
  *error = code;
  return 1;
}

// Finds the transfer identification for the tag number, then the driver's tag, and sends the low
// byte of its first 256 values: 255 goes as 255, 256 as 0. A number that is not listed or has no
// tag gives PIX_ERR_NOTSUPPORTED. *error is written only on failure.
int SDK_DRIVERC::SendGammaTag(uint16_t tagNumber, int* error) {
  uint16_t identification = 0;
  bool listed = false;
  for (const GammaIdentification& g : kGammaIdentifications) {
    if (g.tag == tagNumber) {
      identification = g.identification;
      listed = true;
      break;
    }
  }
  SDKTagBaseC* tag = nullptr;
  for (size_t i = 0; listed && !tag && i < TagCount(); ++i)
    if (TagAt(i)->GetNumber() == tagNumber) tag = TagAt(i);
  if (!tag || identification == 0) {
    *error = PIX_ERR_NOTSUPPORTED;
    return 1;
  }
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[kGammaTableSize]);
  if (!table) {
    *error = PIX_ERR_NOMEM;
    return 1;
  }
  try {
    for (uint32_t i = 0; i < kGammaTableSize; ++i)
      table[i] = static_cast<uint8_t>(tag->GetLongValue(static_cast<int>(i)) & 0xFF);
  } catch (int code) {
    *error = code;
    return 1;
  }
  return SendGammaTable(identification, table.get(), error);
}

// The table must hold kGammaTableSize bytes. *error is left alone on success.
int SDK_DRIVERC::SendGammaTable(uint16_t identification, const uint8_t* table, int* error) {
  try {
    CommandBlockOf<devcmd::SendGammaCdb> cdb("SendGammaCDB");
    cdb.Set(devcmd::SendGammaCdb::TransferIdentification, identification);
    cdb.Set(devcmd::SendGammaCdb::TransferLength, kGammaTableSize);
    ExecWriteBlock(&cdb, table, kGammaTableSize);
    return 0;
  } catch (int code) {
    *error = code;
    return 1;
  }
}

// An open Still Image connection decides at once. Otherwise the host adapter library's answer, if
// there is one, replaces the device's own figure, and anything outside 1 to INT32_MAX falls back
// to 65536.
int SDK_DRIVERC::GetMaxTransfer(int hostAdapter) {
  // Held in 64 bits so that the page multiplication below cannot overflow; the range test at the
  // end brings it back to int.
  int64_t value = m_pDevice->MaxTransfer();
  const ScsiIoTypeSTI* worker = m_pDevice->Worker();
  if (worker && worker->IsOpen()) {
    TraceFormat("CONTROL_TYPE_GET_MAXTRANSBYTES return %d", kStiMaxTransfer);
    return kStiMaxTransfer;
  }
  if (auto aspi = platform::Module::LoadByName(kAspiLibrary, reinterpret_cast<const void*>(&DriverSectionName))) {
    if (auto send = aspi->Function<AspiEntry>(kAspiEntry)) {
      uint8_t request[kAspiRequestSize] = {};
      request[kAspiAdapterAt] = static_cast<uint8_t>(hostAdapter);
      send(request);
      // With any other status the device's own value stands. From file version "4.50" on, a page
      // count is used and one page is taken off: 17 pages give 17 * 4096 - 4096 = 65536, and 0
      // pages give a negative value that ends as the default.
      if (request[kAspiStatusAt] == kAspiDone) {
        value = LoadLittle32(request + kAspiUniqueAt + 4);
        char version[64] = {};
        if (GetFileVersionString(aspi->Path().c_str(), "FileVersion", version, sizeof version) &&
            std::strcmp(version, "4.50") >= 0)
          value = int64_t(LoadLittle32(request + kAspiUniqueAt + 8)) * kAspiPage - kAspiPage;
      }
    }
  }
  if (value <= 0 || value > INT32_MAX) return kDefaultMaxTransfer;
  return static_cast<int>(value);
}

bool SDK_DRIVERC::GetFileVersionString(const char* file, const char* name, char* buffer,
                                       size_t capacity) {
  return platform::ReadFileVersionString(file, name, buffer, capacity);
}

bool SDK_DRIVERC::GetAspiVersion(char* buffer, size_t capacity) {
  auto aspi = platform::Module::LoadByName(kAspiLibrary,
                                           reinterpret_cast<const void*>(&DriverSectionName));
  if (!aspi) return false;
  return GetFileVersionString(aspi->Path().c_str(), "FileVersion", buffer, capacity);
}

// ---------------------------------------------------------------------------
// The model's commands.

int SDK_DRIVERC::CheckUnitReady() { NotSupported(); }
int SDK_DRIVERC::ModeSelect() { NotSupported(); }
int SDK_DRIVERC::SetWindow(const WindowCondition&) { NotSupported(); }
int SDK_DRIVERC::SetDefaultWindow() { NotSupported(); }
void SDK_DRIVERC::ModeSelectAndDefaultWindow() { NotSupported(); }
int SDK_DRIVERC::DefineScanMode(int, int, int, int, long, long) { NotSupported(); }
// With this body IsPaperPresent answers true, because the code thrown is not PIX_ERR_NOPAGE.
int SDK_DRIVERC::ObjectPosition(int) { NotSupported(); }
int SDK_DRIVERC::ScanModeManualFeed(int, bool) { NotSupported(); }
int SDK_DRIVERC::Scan(int, int) { NotSupported(); }
int SDK_DRIVERC::StopBatch() { NotSupported(); }
PanelKeyState* SDK_DRIVERC::GetReadPanel(PanelKeyState*) { NotSupported(); }
