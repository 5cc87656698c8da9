// The scanner object: routing, connection, identity and the profile.
#include "Scanner/Scanner.h"

#include <cstdio>
#include <cstring>

#include "Scanner/CommandRows.h"

namespace {

// Drives the scanner through one of two transports and keeps its settings in step with the
// registry profile. Connect picks the transport, and from then on each operation looks at the
// selector to find its base class. Commands also pass through Routed, which lets
// EnrichCommandError add detail to a failure before the caller sees it. After a connection the
// device is identified, and outside boot mode its information is read and the profile's defaults
// fill the settings record. LoadProfileOptions has to run before that, since unloaded profile
// values are 0.
struct ProfileEntry {
  const char* key;
  int32_t def;
};

// Section "Scanner", in the order of ScannerProfile.
constexpr ProfileEntry kProfileTable[kScannerProfileCount] = {
    {"OffsetTarget", 70},
    {"GainTarget1", 3904},
    {"GainTarget2", 3904},
    {"SP1Target2", 3072},
    {"SensorCheckLevelA", 2000},
    {"SensorCheckLevelB", 600},
    {"SP1 Max", 852},
    {"SP1 Min", 113},
    {"Gain Max", 255},
    {"Gain Min", 0},
    {"Offset Max", 255},
    {"Offset Min", 10},
    {"SP1 Default", 434},
    {"Gain Default", 15},
    {"Offset Default", 3},
    {"LED Default", 1023},
    {"Resist Max", 200},
    {"Resist Detect Height", 10},
    {"XResolution", 600},
    {"YResolution", 600},
    {"Window Width Default", 5104},
    {"Window Length Default", 1000},
    {"Scanning Side", 1},
    {"Spp Default Value", 1},
    {"Compo Default Value", 2},
    {"RGB Defalut Value", 16},
    {"DFD Default Target", 96},
    {"DFD Default Thickness", 100},
    {"DFD Default Paper", 150},
    {"DFD Default Receive Light", 107},
    {"DFD Default Target Light Range", 2},
    {"Motor Check Wait Time", 3000},
};

// The hook sends its own diagnostic command; a failure of that command must
// not send another.
thread_local bool t_inErrorHook = false;

constexpr uint8_t kHardwareKey = 4;
constexpr uint16_t kHardwareDiagnosable = 0x8004;
constexpr uint32_t kDiagnosticLength = 8;
constexpr uint32_t kDiagnosticCodeOffset = 4;

// A null answer tells the caller to show the number itself.
const char* DiagnosticText(uint32_t code) {
  switch (code) {
    case 0xE20: return "Main Motor Error";
    case 0xE30: return "Pickup Motor Error";
    case 0xE35: return "FlatBet Motor Error";
    case 0xE44: return "USS Non Response Error";
    default: return nullptr;
  }
}

constexpr int kWindowModeDefault = 16;
constexpr int kBitsPerPixelDefault = 12;
constexpr uint16_t kUnits1200 = 1200;

}  // namespace

CScanner::CScanner() { Clear(); }

CScanner::~CScanner() {
  // Threads still running end with their run: the stop flag ends the scan
  // thread's page steps, and its end marker the image thread.
  if (m_imageThread || m_scanThread) {
    // The flag must be set before the joins, or they could wait for a whole run. The joins cannot
    // be left out: destroying a std::thread that is still joinable terminates the program.
    SetStop(true);
    if (m_scanThread && m_scanThread->joinable()) m_scanThread->join();
    if (m_imageThread && m_imageThread->joinable()) m_imageThread->join();
  }
}

// The error travels as a pointer and is rethrown unchanged, so the caller gets the same object
// with any detail added. Whoever finally catches it must delete it.
template <class Send>
int CScanner::Routed(Send send) {
  try {
    return send();
  } catch (CCmdError* error) {
    EnrichCommandError(error);
    throw;
  }
}

std::string CScanner::GetDeviceName(int index) {
  // The negative test comes first because the cast would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= m_deviceNames.size()) return {};
  return m_deviceNames[index];
}

// The selector is read anew in every operation, so it must not change while a connection is open:
// Close would then go to the other transport.
bool CScanner::Open() { return transport == kTransportSti ? CSTIIF::Open() : CScsi::Open(); }

void CScanner::Close() {
  if (transport == kTransportSti)
    CSTIIF::Close();
  else
    CScsi::Close();
}

void CScanner::Rescan() {
  if (transport == kTransportSti)
    CSTIIF::Rescan();
  else
    CScsi::Rescan();
}

// ASPI is not asked for a status; it gets the fixed answer 0xFFFF.
uint32_t CScanner::GetStatus() { return transport == kTransportAspi ? 0xFFFF : CSTIIF::GetStatus(); }

int CScanner::ExecIn(const CCDB& cdb, void* data, uint32_t length) {
  return Routed([&] {
    // The base class names are needed: an unqualified call would be virtual and come straight back
    // to this override.
    return transport == kTransportSti ? CSTIIF::ExecIn(cdb, data, length) : CScsi::ExecIn(cdb, data, length);
  });
}

int CScanner::ExecOut(const CCDB& cdb, const void* data, uint32_t length) {
  return Routed([&] {
    return transport == kTransportSti ? CSTIIF::ExecOut(cdb, data, length) : CScsi::ExecOut(cdb, data, length);
  });
}

int CScanner::Exec(const CCDB& cdb) {
  return Routed([&] { return transport == kTransportSti ? CSTIIF::Exec(cdb) : CScsi::Exec(cdb); });
}

// The diagnostic command runs through ExecIn and so through Routed, which means its own failure
// arrives here again; the flag makes that inner call return at once. The flag is per thread, so an
// error on another thread still gets its detail.
void CScanner::EnrichCommandError(CCmdError* error) {
  if (!error || t_inErrorHook || !error->Is(kHardwareKey, kHardwareDiagnosable)) return;
  t_inErrorHook = true;
  CMsgBuffer diagnostic(kDiagnosticLength);
  try {
    const CCDB cdb(rows::kReceiveDiagnostic.bytes, rows::kReceiveDiagnostic.length);
    ExecIn(cdb, diagnostic);
  } catch (CCmdError* e) {
    // The second error ends here. Zeroing the buffer makes the code below 0, so the first error
    // goes on without a detail.
    delete e;
    diagnostic.Fill(0);
  }
  t_inErrorHook = false;
  const uint32_t code = diagnostic.GetLong(kDiagnosticCodeOffset);
  if (code == 0) return;
  if (const char* text = DiagnosticText(code)) {
    error->SetDetail(text);
  } else {
    // A code without a text is shown in hexadecimal, 0xE50 as "E50". Eight digits and the
    // terminator are the longest case and fit.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    error->SetDetail(hex);
  }
}

// The name is listed before Connect opens a transport. It stays listed when the connection fails,
// and adding it twice lists it twice.
int CScanner::AddDeviceAndConnect(const std::string& name, uint32_t flags) {
  AddDeviceName(name);
  return Connect(flags);
}

// Still Image is tried first and ASPI only when that fails. The selector has to be right before
// InitializeAfterConnect, whose commands are routed by it. When both fail, the answer is 0, the
// selector stays on ASPI and the connected name keeps its former value.
int CScanner::Connect(uint32_t flags) {
  transport = kTransportSti;
  if (CSTIIF::Open()) {
    m_connectedName = CSTIIF::DeviceName();
  } else {
    transport = kTransportAspi;
    if (!CScsi::Open()) return 0;
    m_connectedName = CScsi::DeviceName();
  }
  InitializeAfterConnect(flags);
  return 1;
}

void CScanner::InitializeAfterConnect(uint32_t flags) {
  TestUnitReadyNoThrow();
  // Flags 0x3 set boot mode and 0x1 clears it, both without an inquiry; 0x2 alone has no effect,
  // and the device is asked.
  if (flags & kConnectBootGiven) {
    m_bootMode = (flags & kConnectBootMode) ? 1 : 0;
  } else {
    CMsgBuffer inquiry;
    Inquiry(inquiry, kInquiryLength);
    // The 28 bytes from offset 8 reach to offset 35, so the identification ends with the four
    // revision bytes read next. The explicit counts matter because inquiry fields are padded and
    // have no terminator.
    m_identification.assign(reinterpret_cast<const char*>(inquiry.GetData()) + 8, 28);
    m_firmwareRevision.assign(reinterpret_cast<const char*>(inquiry.GetData()) + 32, 4);
    const bool boot = !m_firmwareRevision.empty() && m_firmwareRevision[0] == 'B';
    m_bootMode = boot ? 1 : 0;
    m_normalMode = boot ? 0 : 1;
    // Only success or failure of this probe counts, not its data: a device that rejects the
    // command is taken to be in boot mode, whatever its revision says.
    try {
      CMsgBuffer probe(kVitalProductLength);
      const CCDB cdb(rows::kVitalProductData.bytes, rows::kVitalProductData.length);
      ExecIn(cdb, probe);
    } catch (CCmdError* e) {
      delete e;
      m_bootMode = 1;
    }
  }
  try {
    // Clear has to come first, since it would wipe what the later steps put into the record. The
    // flash map is made before the boot mode return, so it exists in both modes.
    Clear();
    recordSize = kSettingRecordSize;
    CreateFlashMap();
    if (IsBootMode()) return;
    ReadDeviceInfo();
    TryLoadLightAdjustData();
    ModeSelectUnits(kUnits1200);
    ApplyDefaultSettings();
  } catch (CCmdError* e) {
    // A command error skips the remaining steps but not the connection: Connect still answers 1.
    delete e;
  }
}

void CScanner::CreateFlashMap() { m_flashMap.Reset(new CRuvaFlash(), true); }

// The index ties m_profile, kProfileTable and the ScannerProfile enum together, so an entry added
// to one needs the same place in the others. The key strings are the names in the registry;
// respelling one loses its stored value. Saving uses the section and key that loading recorded, so
// load first.
void CScanner::ProfileOptions(int load) {
  for (int i = 0; i < kScannerProfileCount; ++i) {
    if (load)
      LoadArchiveLong(m_profile[i], m_profileSection, kProfileTable[i].key, kProfileTable[i].def);
    else
      SaveArchiveLong(m_profile[i]);
  }
}

void CScanner::LoadProfileOptions() {
  m_profileSection = kScannerSection;
  ProfileOptions(1);
}

void CScanner::SaveProfileOptions() {
  m_statusQueue.RemoveAll();
  // In the boot program the record holds no settings of the device: the
  // defaults stay as they were loaded.
  if (!IsBootMode()) {
    // Set changes only the current value, so a field equal to what was loaded causes no write: 600
    // loaded and 600 now leaves the registry alone.
    m_profile[kXResolution].Set(xResolution);
    m_profile[kYResolution].Set(yResolution);
    m_profile[kWindowWidthDefault].Set(width);
    m_profile[kWindowLengthDefault].Set(length);
    m_profile[kScanningSide].Set(duplex);
    m_profile[kCompoDefaultValue].Set(composition);
    m_profile[kRgbDefaultValue].Set(windowMode);
  }
  ProfileOptions(0);
}

void CScanner::ApplyDefaultSettings(CSetting* destination) {
  // With a destination, the present settings are copied there and nothing in this object changes;
  // the profile is not consulted.
  if (destination) {
    *destination = static_cast<const CSetting&>(*this);
    return;
  }
  xResolution = static_cast<uint16_t>(Profile(kXResolution));
  yResolution = static_cast<uint16_t>(Profile(kYResolution));
  width = Profile(kWindowWidthDefault);
  length = Profile(kWindowLengthDefault);
  duplex = Profile(kScanningSide);
  composition = Profile(kCompoDefaultValue);
  windowMode = kWindowModeDefault;
  bitsPerPixel = kBitsPerPixelDefault;
  samplesPerPixel = 1;
  // Rounds up to an even number: 5103 becomes 5104, and 5104 stays.
  lineBytes = (width + 1) & ~1;
  reserved[0] = reserved[1] = 0;
  frontDropOutColor = backDropOutColor = 0;
  frontEmphasisColor = backEmphasisColor = 0;
}

// The bits of one sample plane, both sides together when duplex is set, are rounded up to a
// multiple of 16. One side of 5101 pixels at 12 bits is 61212 bits, rounded to 61216, or 7652
// bytes; three samples make it 22956.
int32_t CScanner::CalcLineBytes(int32_t w) const {
  const int32_t sides = duplex ? 2 : 1;
  return samplesPerPixel * ((sides * bitsPerPixel * w + 15) & ~15) / 8;
}

// The line size also depends on duplex, bitsPerPixel and samplesPerPixel, so after changing one of
// those call this again.
void CScanner::SetWidth(int32_t w) {
  width = w;
  lineBytes = CalcLineBytes(w);
}

void CScanner::SetResolution(int x, int y) {
  xResolution = static_cast<uint16_t>(x);
  yResolution = static_cast<uint16_t>(y);
  // Scales the full width to the new resolution: with a basic resolution of 600 and a maximum of
  // 5104, 300 gives 2552. The 64-bit product cannot overflow before the division, and a basic
  // resolution of 0 gives width 0 instead of a division by zero.
  SetWidth(basicXResolution ? static_cast<int32_t>(int64_t{x} * maxWidth / basicXResolution) : 0);
  SetLength(basicYResolution ? static_cast<int32_t>(int64_t{y} * maxLength / basicYResolution) : 0);
}

void CScanner::ShowStatus(const std::string& text) {
  m_statusQueue.PostString(text);
  // The text is passed as an argument and not as the format, so a percent sign in it is harmless.
  // The log's line is limited in length, the queued text is not.
  WriteToolLog("%s\n", text.c_str());
}

std::unique_ptr<CMessageString> CScanner::GetStatusMessage() {
  std::unique_ptr<CMessage> m = m_statusQueue.Get(false);
  // A message of another type is destroyed here, so a null answer does not prove that the queue
  // was empty. The type check is what makes the downcast below valid.
  if (!m || m->GetType() != kMsgString) return nullptr;
  return std::unique_ptr<CMessageString>(static_cast<CMessageString*>(m.release()));
}

// The margin taken off depends on the x resolution: a base of 5000 gives 4744 at 300 and 4488 at
// 600, and other resolutions keep the base.
int32_t CScannerRuva::GetMaxWidth() const {
  const int32_t base = CSetting::GetMaxWidth();
  if (base == 0) return 0;  // the device has not told its sizes
  if (xResolution == 300) return base - 256;
  if (xResolution == 600) return base - 512;
  return base;
}
