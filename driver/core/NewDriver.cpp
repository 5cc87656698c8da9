// Driver initialisation: what the driver prepares before it touches the
// device, and the Still Image device-name and language checks.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "core/DialogHost.h"
#include "core/DllLoader.h"
#include "core/DriverStrings.h"
#include "core/ImageDump.h"
#include "core/MakerFolders.h"
#include "core/OpenCount.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/translate.h"
#include "platform/profile.h"

namespace {

// Prepares a driver object for use and answers two questions about its surroundings: whether a
// Still Image device name is one of the driver's, and whether a language may be used. NewDriver
// takes an open count, then creates the page buffers and panel, reads the logging settings, writes
// the generic defaults and settles the language; later steps rely on earlier ones. The open count
// is shared by the process, with a set beside it recording which objects hold one, so that a
// destroyed object gives back only what it still has.
std::atomic<int> g_iOpenCount{0};
// Guards the driver objects that hold a count of g_iOpenCount.
std::mutex g_openLock;
// The pointers serve only as identities here and are not followed, so an object can be looked up
// while it is being destroyed.
std::set<const SDK_DRIVERC*> g_openDrivers;

constexpr int kEnglish = 1033;
// Keeps the low ten bits of a language id, the primary language: 1033 (0x409) and 3081 (0xC09)
// both give 9.
constexpr int kPrimaryLanguageMask = 0x3FF;
constexpr int32_t kDefaultBufferSizeMb = 64;
constexpr uint64_t kMegabyte = 0x100000;
constexpr uint32_t kBusScsi = 1, kBusUsb = 2;

constexpr const char* kLanguageList = "tovlang.lst";
constexpr const char* kDialogFileExtension = ".DLG";
constexpr size_t kFolderCapacity = 260;
constexpr const char* kHelpLibrary = "tovhelp.dll";
using TovSetModuleHandleProc = void (*)(const void* module);
using TovSetLanguageIDProc = void (*)(int32_t language);

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char may hold.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // True only when both texts ended together, so a mere prefix does not match.
  return *a == *b;
}

// BufferSize in MiB as a byte limit. A value of 4096 MiB or more does not
// fit the buffers' 32-bit limit: it is kept at the largest limit there is
// rather than wrapped to a small one.
uint32_t PageBufferLimit(int32_t megabytes) {
  // Only a negative setting falls back to 64 MiB; zero is kept and gives a limit of 0. 4095 MiB
  // still fits in 32 bits, while 4096 MiB is one byte too many and becomes 4294967295.
  if (megabytes < 0) megabytes = kDefaultBufferSizeMb;
  const uint64_t bytes = static_cast<uint64_t>(megabytes) * kMegabyte;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

// Hands the driver module and the language to the maker's help library,
// when the process has it loaded.
void TellHelpLibrary(int language) {
  std::unique_ptr<platform::Module> help = FindLoadedLibrary(kHelpLibrary);
  if (!help) return;
  // The two functions are looked up separately, so a library that offers just one of them still
  // gets that call. The module is identified by the address of a function inside the driver.
  if (auto setModule = help->Function<TovSetModuleHandleProc>("TovSetModuleHandle"))
    setModule(reinterpret_cast<const void*>(&DriverSettingsSection));
  if (auto setLanguage = help->Function<TovSetLanguageIDProc>("TovSetLanguageID"))
    setLanguage(language);
}

// The generic driver's capabilities and defaults.
void WriteGenericDefaults(DriverMembersC& m) {
  // These values overwrite whatever the members held. NewDriver copies pageTypeSupported into
  // pageTypeSaved later, so this must run before that copy.
  ModelCapabilities& c = m.m_Caps;
  c.scanWaitSupported = 1;
  c.scanWaitMin = 0, c.scanWaitMax = 60, c.scanWaitDefault = 0;
  c.edgeIntensitySupported = 1;
  c.edgeIntensityMin = 1, c.edgeIntensityMax = 5, c.edgeIntensityDefault = 3;
  c.marginMinMm = -10, c.marginMaxMm = 10, c.marginDefaultMm = 0;
  c.borderMarginSupported = 0;
  c.borderMarginMin = c.borderMarginMax = c.borderMarginDefault = 0;
  c.aeSupported = 0;
  c.aeMin = c.aeMax = c.aeDefault = 0;
  c.filterAscSupported = 0;
  c.filterAscBrightnessMin = c.filterAscBrightnessMax = c.filterAscBrightnessDefault = 0;
  c.embossSupported = 0;
  c.embossMin = c.embossMax = 0;
  c.textEnhanceBrightness.available = 1;
  c.textEnhanceBrightness.minimum = 1;
  c.textEnhanceBrightness.maximum = 255;
  c.textEnhanceBrightness.defaultValue = 128;
  c.panelCounter.available = 0;
  c.panelCounter.minimum = 0, c.panelCounter.maximum = 99999, c.panelCounter.defaultValue = 0;
  c.totalCounter.available = 1;
  c.totalCounter.minimum = 0, c.totalCounter.maximum = 2147483647;
  c.totalCounter.defaultValue = 0;
  c.pageTypeMin = 1, c.pageTypeMax = 3, c.pageTypeDefault = 1;

  m.m_dwTransferUnit = 1;
  m.UsedVirtualScanner = 0;
  c.frontWindowLimit = 1, c.backWindowLimit = 1;
  c.singleWindow = 0;
  c.brightnessAutoOffered = 0, c.contrastAutoOffered = 0;
  std::fill(std::begin(c.scanTypeChoices), std::end(c.scanTypeChoices), uint8_t{1});
  c.edgeEmphasisSupported = 1;
  c.marginSupported = 0;
  c.blankSkipSliceOffered = 1;
  c.buttonSupported = 1;
  c.pageTypeSupported = 1;
  c.verifyCount = 0;
  c.duplexOrientationSupported = 0;
  c.doubleFeedThickness = 1, c.doubleFeedLength = 1, c.doubleFeedStaple = 0;
  c.doubleFeedUltrasonic = 0;
  c.batchSepDialog = 0;
  c.maxTime = 10;
  m.m_iJpegCompression = 75;
  c.gomiEraseMode = 1;
  c.textEnhancedModeDefault = 1, c.textEnhanceContrastDefault = 4;
  c.fileHandling = 1;
  std::fill(std::begin(c.blankSkipPlus), std::end(c.blankSkipPlus), 0.0);
}

}  // namespace

// Defined where the buffer class is fully known through its header, since delete must see the
// destructor it has to run.
void DriverMembersC::PageBufferDeleter::operator()(CScanDataBuffer* buffer) const { delete buffer; }

int SDK_DRIVERC::OpenCount() { return g_iOpenCount.load(); }

// The count NewDriver took, given back by EndDriver.
void SDK_DRIVERC::EndOpenCount() {
  int count = g_iOpenCount.load();
  // A failed exchange reloads count, so the test for zero is made again on the fresh value. If two
  // threads end with the count at 1, one stores 0 and the other then sees 0 and stops.
  while (count > 0 && !g_iOpenCount.compare_exchange_weak(count, count - 1)) {
  }
}

void TakeOpenCount(const SDK_DRIVERC* driver) {
  {
    std::lock_guard hold(g_openLock);
    g_openDrivers.insert(driver);
  }
  ++g_iOpenCount;
}

void GiveBackOpenCount(const SDK_DRIVERC* driver) {
  {
    std::lock_guard hold(g_openLock);
    g_openDrivers.erase(driver);
  }
  SDK_DRIVERC::EndOpenCount();
}

// After GiveBackOpenCount the object is no longer in the set, so a later call here changes nothing
// and the count drops once, not twice.
void ReleaseOpenCount(const SDK_DRIVERC* driver) {
  {
    std::lock_guard hold(g_openLock);
    if (g_openDrivers.erase(driver) == 0) return;
  }
  SDK_DRIVERC::EndOpenCount();
}

int SDK_DRIVERC::NewDriver() {
  WriteTrace("NewDriver Start");
  // Taken before the steps that may throw, such as the allocations below: the object is then
  // already recorded, and ReleaseOpenCount can return its count.
  TakeOpenCount(this);
  SDKDriverBaseC::NewDriver();
  // The dialogs' own callbacks open dialogs through the kit's engine.
  UseKitDialogEngine();
  DriverMembersC& m = *m_pMembers;
  const CPixProfile& profile = PixProfile();
  const std::string section = DriverSettingsSection();

  // Both buffers must exist before the Reset and SetMemoryLimit calls further down, which use them
  // without a check.
  m.m_pPageFrontImageBuffer.reset(new CScanDataBuffer);
  m.m_pPageBackImageBuffer.reset(new CScanDataBuffer);
  SetDetectedAreaRecord(nullptr, 1, 0);
  SetDetectedAreaRecord(nullptr, 0, 0);

  kit::SetCurrentLanguage(
      profile.GetProfileInt(section.c_str(), "iLanguage", kit::CurrentLanguage()));

  // Without a panel object the driver runs on: every use checks for it.
  try {
    // The dialog file is named after the settings section. Only a lack of memory is absorbed here;
    // another exception leaves NewDriver.
    CreatePanelObject((section + kDialogFileExtension).c_str());
  } catch (const std::bad_alloc&) {
    m.m_pTovPanel = nullptr;
  }
  m_bPanelSendAllowed = 1;

  // Read before the GetWriteLog test below, which decides whether the panel's log is opened and
  // the versions are traced. The cast keeps the low 16 bits of the setting.
  SetWriteLog(static_cast<uint16_t>(profile.GetProfileInt(section.c_str(), "WriteLog", 0)));
  SetLogTimeMode(static_cast<uint16_t>(profile.GetProfileInt(section.c_str(), "LogTimeMode", 0)));
  SetWriteImage(profile.GetProfileInt(section.c_str(), "WriteImage", 0) != 0 ? 1 : 0);
  if (GetWriteLog()) {
    // The panel library's log runs beside the trace; its null text opens it.
    m.m_PanelLog.Enable(true);
    m.m_PanelLog.Write(nullptr);
    if (std::optional<std::string> line = LoadDriverText(kDriverTextNameVersion))
      WriteTrace(line->c_str());
    if (TovPanelC* panel = m.m_pTovPanel) {
      // A null version is traced as empty text, and the precision limits a long one to 256
      // characters.
      const char* version = panel->Version();
      TraceFormat("Tovpanel.dll Version %.256s", version ? version : "");
      TraceFormat("TovPanelC Version %s", TovPanelC::kClassVersion);
    }
  }

  m.m_pPageFrontImageBuffer->Reset();
  m.m_pPageBackImageBuffer->Reset();

  WriteGenericDefaults(m);
  // No scan has been sent yet, nor through the virtual scanner: the
  // batch's flags start clear without a word to the device.
  m.m_bFrontBackIdentical = 0;
  std::fill(std::begin(m.m_ScannerState), std::end(m.m_ScannerState), 0u);
  ClearScanFlags();
  // The device shades the pages and applies their gamma unless a model
  // says otherwise (the processing-off bytes).
  DefaultProcessingFlags();

  // Each buffer gets the whole limit, not half: with the default, front and back are allowed 64
  // MiB apiece.
  const uint32_t limit =
      PageBufferLimit(profile.GetProfileInt(section.c_str(), "BufferSize", kDefaultBufferSizeMb));
  m.m_pPageFrontImageBuffer->SetMemoryLimit(limit);
  m.m_pPageBackImageBuffer->SetMemoryLimit(limit);

  // Noted before the fallback, so it keeps the language that was asked for. If 1041 is not
  // supported, this member holds 1041 while the kit goes on in 1033, and the help library is told
  // 1033.
  m.m_iStartLanguage = kit::CurrentLanguage();
  if (!IsLanguageSupported(kit::CurrentLanguage())) kit::SetCurrentLanguage(kEnglish);
  TellHelpLibrary(kit::CurrentLanguage());

  KvRestoreBuffer(m_KvInfo);

  m.m_nCoordinateResolution = GetBaseResolution();
  m.m_Caps.pageTypeSaved = m.m_Caps.pageTypeSupported;

  WatchDeviceChanges();
  WriteTrace("NewDriver End");
  return 0;
}

bool SDK_DRIVERC::MatchSTI(const char* deviceName) {
  TraceFormat("MatchSTI(\"%s\")", deviceName ? deviceName : "(null)");
  if (!deviceName) {
    WriteTrace("MatchSTI return 0 because devicename is NULL");
    return false;
  }
  const StiDeviceEntry* list = GetStiDeviceList();
  if (!list) {
    WriteTrace("MatchSTI return 0 because lpDeviceList is NULL");
    return false;
  }
  const std::string section = DriverSettingsSection();
  const CPixProfile& profile = PixProfile();
  // Sti is the default for both buses, and each bus may override it: Sti=0 with StiUsb=1 enables
  // USB devices only.
  const int32_t sti = profile.GetProfileInt(section.c_str(), "Sti", 1);
  const bool scsiEnabled = profile.GetProfileInt(section.c_str(), "StiScsi", sti) != 0;
  const bool usbEnabled = profile.GetProfileInt(section.c_str(), "StiUsb", sti) != 0;
  TraceFormat("bStiScsiEnabled=%d, bStiUsbEnabled=%d", scsiEnabled, usbEnabled);

  // The list ends at an entry with a null text. The first entry with the name decides, even if a
  // later one has the same name on another bus.
  const StiDeviceEntry* entry = list;
  while (entry->text && !EqualNoCase(entry->text, deviceName)) ++entry;
  if (!entry->text || (entry->busKind != kBusScsi && entry->busKind != kBusUsb)) {
    WriteTrace("MatchSTI return 0 because not found");
    return false;
  }
  const bool match = entry->busKind == kBusScsi ? scsiEnabled : usbEnabled;
  TraceFormat("MatchSTI return %d", match);
  // Stored only on a match, so a refused name leaves the earlier device number in place.
  if (match) m_nStiDeviceNumber = entry->value;
  return match;
}

bool SDK_DRIVERC::IsLanguageSupported(int language) {
  char folder[kFolderCapacity];
  // Without the maker's folder or the list file there is nothing to restrict the choice, and every
  // language passes.
  if (GetMakerFolder(folder, sizeof folder, kMakerFolderSharedFiles) != 0) return true;
  const std::string list = std::string(folder) + kLanguageList;
  std::error_code ec;
  if (!std::filesystem::exists(list, ec)) return true;

  const std::string id = std::to_string(language);
  const std::string primary = std::to_string(language & kPrimaryLanguageMask);
  // The Languages section translates an id into the name used in the other sections; an id without
  // an entry serves as its own name. For 1033 the ids tried are "1033" and "9".
  const std::string names[] = {platform::profile::GetString(list, "Languages", id, id),
                               platform::profile::GetString(list, "Languages", primary, primary)};
  const std::string section = DriverSettingsSection();
  int32_t values[2];
  // -1 stands for a missing entry, to keep it apart from an explicit 0.
  for (int i = 0; i < 2; ++i) values[i] = platform::profile::GetInt(list, section, names[i], -1);
  // In the driver's own section a 1 under either name wins over a 0 under the other. The Common
  // section is asked only when neither name has a 0 or 1 there, and it must then hold a 1.
  if (values[0] == 1 || values[1] == 1) return true;
  if (values[0] == 0 || values[1] == 0) return false;
  for (const std::string& name : names)
    if (platform::profile::GetInt(list, "Common", name, 0) == 1) return true;
  return false;
}
