// The start of scanning: the driver connects to its device and readies
// what a batch needs (busy mutexes, transfer sizes, the virtual scanner,
// timers, the worker threads, the keep-alive timer and saved settings).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/DllLoader.h"
#include "core/DriverStrings.h"
#include "core/InquiryInformation.h"
#include "core/KvInfo.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace {

constexpr uint32_t kDefaultLockTimeoutMs = 10000;
constexpr uint32_t kSimulatedMaxTransfer = 0x10000;
// The transport's header travels with every read.
constexpr uint32_t kTransferReserve = 32;
constexpr int32_t kDefaultNoDefinitionTransfer = 0x100000;
constexpr int32_t kDefaultNoPageTimerMs = 2000;
constexpr int32_t kDefaultManualFeedWaitMs = 10000;
constexpr int32_t kDefaultJpegCompression = 75;
constexpr uint32_t kKeepAliveIntervalMs = 300000;
// This machine has no host adapter: the device's adapter and target
// numbers both read 0.
constexpr int kHostAdapterNumber = 0;
constexpr int kScsiTargetNumber = 0;
// The widest line the device can send: its widest width at the base
// resolution, three bytes a pixel.
constexpr uint32_t kBytesPerColourPixel = 3;
// The bridge's fixed model argument.
constexpr const char* kZorbatchModel = "VX-1100B";
constexpr const char* kGeneralKeyFormat = "Software\\Torvi Electronics Inc.\\%s\\General";

using ZorbatchNotice3 = int (*)(int stage, const char* model, int stage2);
using ZorbatchNotice = int (*)(const char* model, int stage);

// The barcode library, loaded once for the process.
std::unique_ptr<platform::Module>& BarcodeLibrary() {
  static auto* library = new std::unique_ptr<platform::Module>;
  return *library;
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

std::string Format(const char* format, const std::string& text) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

}  // namespace

void SDK_DRIVERC::CallDriverToZorbatch(int stage) {
  std::unique_ptr<platform::Module> bridge = LoadSharedLibrary("DriverToZorbatch.dll");
  if (!bridge) return;
  if (auto notice3 = bridge->Function<ZorbatchNotice3>("DriverToZorbatch3"))
    notice3(stage, kZorbatchModel, stage);
  else if (auto notice = bridge->Function<ZorbatchNotice>("DriverToZorbatch"))
    notice(kZorbatchModel, stage);
}

std::string SDK_DRIVERC::DriverKey() {
  return DriverSettingsSection() + "-" + ScannerID.GetAscii();
}

void SDK_DRIVERC::LoadBarcodeLibrary() {
  if (!BarcodeLibrary()) BarcodeLibrary() = LoadSharedLibrary("deroro.dll");
}

namespace {

using BarcodeRunZone = int (*)();

// Set while the process is inside the barcode library's run zone.
std::atomic<bool> g_inBarcodeRunZone{false};

BarcodeRunZone RunZoneExport(const char* name) {
  const std::unique_ptr<platform::Module>& library = BarcodeLibrary();
  return library ? library->Function<BarcodeRunZone>(name) : nullptr;
}

}  // namespace

void SDK_DRIVERC::EnterBarcodeRunZone() {
  const BarcodeRunZone enter = RunZoneExport("DerOroEnterRunZone");
  if (enter && !g_inBarcodeRunZone.exchange(true)) enter();
}

void SDK_DRIVERC::LeaveBarcodeRunZone() {
  const BarcodeRunZone leave = RunZoneExport("DerOroLeaveRunZone");
  if (leave && g_inBarcodeRunZone.exchange(false)) leave();
}

// The run zone is the library's: a library loaded again starts outside it.
void SDK_DRIVERC::FreeBarcodeLibrary() {
  BarcodeLibrary().reset();
  g_inBarcodeRunZone = false;
}

bool SDK_DRIVERC::TestBarcodeLibrary() {
  // Usable when the reader says it is enabled; the newer interface also
  // needs the type list, from which the settings offer their types.
  const std::unique_ptr<platform::Module>& library = BarcodeLibrary();
  if (!library) return false;
  const auto enabled = library->Function<int32_t (*)()>("DerOroEnabled");
  if (!enabled || enabled() != 1) return false;
  if (m_pMembers->m_dwBarcodeVersion > 1 &&
      (!library->Function<int32_t (*)()>("DerOroGetBarTypeCount") ||
       !library->Function<int32_t (*)(int32_t*)>("DerOroGetBarType")))
    return false;
  return true;
}

std::optional<std::vector<int32_t>> SDK_DRIVERC::ListedBarcodeTypes() {
  const std::unique_ptr<platform::Module>& library = BarcodeLibrary();
  if (!library) return std::nullopt;
  const auto count = library->Function<int32_t (*)()>("DerOroGetBarTypeCount");
  const auto list = library->Function<int32_t (*)(int32_t*)>("DerOroGetBarType");
  if (!count || !list) return std::nullopt;
  // A count beyond any list of symbologies is not believed.
  constexpr int32_t kMostTypes = 256;
  const int32_t n = count();
  if (n <= 0 || n > kMostTypes) return std::vector<int32_t>{};
  std::vector<int32_t> types(static_cast<size_t>(n), 0);
  const int32_t written = list(types.data());
  types.resize(static_cast<size_t>(std::clamp(written, 0, n)));
  return types;
}

void SDK_DRIVERC::ResetPageParameters(PageParameters* record, int side, long /*resolution*/) {
  if (!record) record = &m_pMembers->m_PageParameters[side == 1 || side == -1 ? 0 : 1];
  record->Clear();
}

namespace {

// Whether the tag's choices offer the value; a tag without choices takes
// any.
bool Offers(SDKTagBaseC& tag, const SDKRatC& value) {
  ChoicePtr choices = tag.GetChoices();
  if (!choices) return true;
  switch (choices->Kind()) {
    case ChoiceKind::Range:
      return choices->Minimum() <= value && value <= choices->Maximum();
    case ChoiceKind::List:
      return choices->FindRat(value) >= 0;
    case ChoiceKind::One:
      return choices->DefaultRat() == value;
    case ChoiceKind::Any:
      break;
  }
  return true;
}

}  // namespace

void SDK_DRIVERC::RefreshResolutions() {
  // Setting X gives Y the same value first, so Y is set after it. A value
  // the device does not offer goes back to the default; an unchanged one
  // changes nothing else.
  const long window = CurrentWindow();
  const std::vector<long> windows =
      XResolution.IsMainWindowEntry() ? std::vector<long>{1, -1} : std::vector<long>{window};
  for (long w : windows) {
    SelectWindow(w);
    const SDKRatC x = XResolution.GetRatChecked(0, false);
    const SDKRatC y = YResolution.GetRatChecked(0, false);
    for (std::pair<SDKTagBaseC*, SDKRatC> set :
         {std::pair<SDKTagBaseC*, SDKRatC>{&XResolution, x},
          std::pair<SDKTagBaseC*, SDKRatC>{&YResolution, y}}) {
      SDKTagBaseC& tag = *set.first;
      try {
        tag.SetRatChecked(0, Offers(tag, set.second) ? set.second : tag.GetDefaultRat(0));
      } catch (int) {
        // The tag keeps what it has.
      }
    }
  }
  SelectWindow(window);
}

void SDK_DRIVERC::RefreshUserPreference() {
  // A preference that no longer exists is no longer selected.
  const std::string selected = UserPreference.GetAscii();
  if (selected.empty()) return;
  ChoicePtr choices = UserPreference.GetChoices();
  if (!choices || choices->FindAscii(selected) < 0) UserPreference.SetAscii("");
}

int SDK_DRIVERC::StartDriver() {
  DriverMembersC& m = *m_pMembers;
  const CPixProfile& profile = PixProfile();
  const std::string section = DriverSettingsSection();
  const char* s = section.c_str();
  WriteTrace("StartDriver Start");
  const uint8_t panelSend = m_bPanelSendAllowed.exchange(0);

  m_pDevice->SetLockTimeout(static_cast<uint32_t>(
      profile.GetProfileInt(s, "LockTimeout", static_cast<int32_t>(kDefaultLockTimeoutMs))));
  CallDriverToZorbatch(0);
  SDKDriverBaseC::StartDriver();
  // The list of the window-indexed tags, now that their numbers are known.
  WindowIndexedTags.Build();
  // The kit's defaults give the area the scanner's whole extent, after the
  // page size laid it out: the area starts as the default page's.
  PageSize.KeepAreaWithinPage();

  // The kit opens the device under the settings' connection name.
  if (!IsScannerOpen()) {
    char connection[256] = {};
    profile.GetProfileString(s, "Connection", "", connection, sizeof connection);
    if (connection[0]) m_pDevice->Open(connection);
  }

  m.m_ratStartYResolution = YResolution.GetRat(0);
  RestoreHostProgramFile();
  m_bPanelSendAllowed = panelSend;
  SendSettingsToPanel(0, 7);

  // Busy mutexes: a second user of the same scanner is refused.
  if (m.m_hModelMutex || m.m_hDeviceMutex) {
    ThrowTraced("StartDriver", 61, PIX_ERR_DRIVERBUSY);
  }
  if (OpenCount() == 1 && KvIsMultiStartChecked()) {
    const std::string key = DriverKey();
    const std::string modelName = Format("TOV_MUTEX_%s", key);
    std::string deviceName;
    char suffix[32];
    if (m.m_bScsiIdentitySwitch)
      std::snprintf(suffix, sizeof suffix, "_%d", static_cast<int>(m.m_nScsiIdentity));
    else if (m_pDevice->IsSimulated())
      std::snprintf(suffix, sizeof suffix, "_None");
    else
      std::snprintf(suffix, sizeof suffix, "_%d", kScsiTargetNumber & 0xFF);
    deviceName = modelName + suffix;
    if (!m.m_bScsiIdentitySwitch) {
      if (platform::NamedMutex::Open(modelName)) {
        if (GetWriteLog()) TraceFormat("PIX_ERR_DRIVERBUSY: mutex %s", modelName.c_str());
        ThrowTraced("StartDriver", 89, PIX_ERR_DRIVERBUSY);
      }
      m.m_hModelMutex = platform::NamedMutex::Create(modelName, false);
    }
    if (platform::NamedMutex::Open(deviceName)) {
      if (GetWriteLog()) TraceFormat("PIX_ERR_DRIVERBUSY: mutex %s", deviceName.c_str());
      m.m_hModelMutex.reset();
      ThrowTraced("StartDriver", 108, PIX_ERR_DRIVERBUSY);
    }
    m.m_hDeviceMutex = platform::NamedMutex::Create(deviceName, false);
  }

  SetStiDeviceState();

  // Transfer sizes. The setting is kept between one line of the widest
  // image and what the transport carries: 0 would stop every read.
  const uint32_t carried =
      (m_pDevice->IsSimulated() ? kSimulatedMaxTransfer
                                : static_cast<uint32_t>(GetMaxTransfer(kHostAdapterNumber))) -
      kTransferReserve;
  uint32_t transfer = static_cast<uint32_t>(
      profile.GetProfileInt(s, "MaxTransferBytes", static_cast<int32_t>(carried)));
  uint32_t widestLine = 0;
  try {
    widestLine = static_cast<uint32_t>(GetMaxWidth(static_cast<int>(GetBaseResolution()))) *
                 kBytesPerColourPixel;
  } catch (int) {
    widestLine = 0;
  }
  transfer = std::clamp(transfer, std::min(widestLine, carried), carried);
  const uint32_t unit = m.m_dwTransferUnit ? m.m_dwTransferUnit : 1;
  m.m_MaxTransferBytes = transfer / unit * unit;
  // Until the library is bound the device cannot tell its widest line, so
  // a setting that carries nothing takes what the transport carries.
  if (m.m_MaxTransferBytes == 0) m.m_MaxTransferBytes = carried / unit * unit;
  m.m_NoDefinitionTransferBytes = static_cast<uint32_t>(
      profile.GetProfileInt(s, "NoDefinitionTransferBytes", kDefaultNoDefinitionTransfer));
  TraceFormat("m_MaxTransferBytes = %d", static_cast<int>(m.m_MaxTransferBytes));

  LoadVirtualScanner();

  // Text enhancement as the model description offers it.
  DriverMembersC::TextEnhanceCapability& text = m.m_TextEnhanceCapability;
  if (GetModelLong(1001, 0) != 0 || GetModelLong(1101, 0) != 0 || GetModelLong(1201, 0) != 0)
    text = {1, 1, GetModelLong(4000, 255), GetModelLong(4002, 128)};
  else
    text = {};

  // A batch left unfinished by an earlier start must not carry its
  // separation, its sides or its stop into this one.
  m.m_ScannerSeparation.SetNone();
  ClearFlagRecord();
  m.m_PageProcessingSet.Clear();
  m.m_nLoadDocumentPlace = DocumentPlace.GetLongValue(0);
  m.StopPending = 0;
  m.StopBatchSent = 0;

  const int32_t noPage = profile.GetProfileInt(s, "NoPageTimer", kDefaultNoPageTimerMs);
  TraceFormat("m_NoPageTimer.TimerSet(%d)", noPage);
  m.m_NoPageTimer.SetLimit(static_cast<uint32_t>(noPage));
  const int32_t manualWait =
      profile.GetProfileInt(s, "ManualFeedPaneWaitTimer", kDefaultManualFeedWaitMs);
  TraceFormat("m_ManualFeedPanelWait.TimerSet(%d)", manualWait);
  m.m_ManualFeedPanelWait.TimerSet(static_cast<uint32_t>(manualWait));

  ResetPageParameters(nullptr, 1, 0);
  ResetPageParameters(nullptr, 0, 0);
  m.m_PageProcessingSet.ResetAreas();

  m.m_iJpegCompression = profile.GetProfileInt(s, "JPEG_CompressionArgument", kDefaultJpegCompression);
  JpegCompressionFactor.SetLong(0, m.m_iJpegCompression);

  LoadBarcodeLibrary();
  try {
    m.m_bBarcodePresent = TestBarcodeLibrary() ? 1 : 0;
  } catch (int) {
    m.m_bBarcodePresent = 0;
  }

  StartBarcodeThread();
  StartDeviceLockThread();

  ClearDirectionResult();
  m.m_PageProcessInfo.Clear();
  m.m_ratStartXResolution = XResolution.GetRat(0);
  m.m_ratStartYResolution = YResolution.GetRat(0);
  // Now that the device is known its resolutions are: each window's
  // resolution is set again to its value, so that it is one the device
  // offers, and the page size lays its area out at them.
  RefreshResolutions();
  try {
    PageSize.Revalidate();
  } catch (int) {
    // The area stays as it was; the batch's start checks it again.
  }

  // A scanner that is not ready now may be by the first batch, which
  // initialises it again.
  try {
    InitializeScanner();
  } catch (int code) {
    TraceFormat("InitializeScanner throw %d at StartDriver", code);
  }
  InitializeVariable();
  UserPreference.Start();
  RefreshUserPreference();
  m.m_bEnding = 0;

  if (TovPanelC* panel = m.m_pTovPanel) {
    panel->UnlockNotificationMessage();
    // The panel is told where the scanner is: a Still Image device has no
    // host adapter, target or logical unit of its own, and the simulated
    // connection no device at all.
    const bool stiOpen = !m_pDevice->IsSimulated() && IsScannerOpen();
    panel->SetPanelColours(0, 0, 0, stiOpen ? 1 : 0);
    CreateScanPanel(nullptr);
    NotifyPanelFlag18(0);
  }

  WriteTrace("StartDriver m_bUseAdditionalFilterThread = true");
  m_bUseAdditionalFilterThread = true;

  try {
    m.m_pDebugKey = std::make_unique<CRegistryKey>();
  } catch (const std::bad_alloc&) {
    ThrowTraced("StartDriver", 345, PIX_ERR_NOMEM);
  }
  platform::RegKey general;
  if (platform::RegKey::Open(platform::Hive::CurrentUser,
                             Format(kGeneralKeyFormat, DriverKey()), false,
                             general) == platform::RegStatus::Ok) {
    if (const uint32_t timeout = general.GetDword("SCSI Timeout").value_or(0))
      m_pDevice->SetCommandTimeout(timeout);
  }

  GetServiceData(&m.m_ServiceData);

  char prescan[512];
  std::snprintf(prescan, sizeof prescan, "~%s_prescan.ini", section.c_str());
  m.m_strPrescanFile = (platform::FolderPath(platform::Folder::Temp) / prescan).string();

  StartKeepAliveTimer(kKeepAliveIntervalMs, false);
  TagScannedPageCount.SetLong(0, 0);
  TagFeedCount.SetLong(0, 0);
  if (GetServiceData(nullptr)) m.m_dwStartCount = BigEndian32(m.m_ServicePage);

  if (profile.GetProfileInt(s, "RestoreSettings", 0) != 0) {
    char file[512] = {};
    profile.GetProfileString(s, "SettingFileName", "", file, sizeof file);
    if (file[0]) RestoreSettingsFromFile(s, file);
  }

  InquiryInformation inquiry;
  bool inquired = false;
  try {
    Inquiry(&inquiry, false);
    inquired = true;
  } catch (int) {
    inquired = false;
  }
  m.m_Caps.doubleFeedUltrasonic =
      m_pDevice->IsSimulated() || (inquired && inquiry.ultrasonicSensor != 0) ? 1 : 0;

  WriteTrace("StartDriver End");
  return 0;
}
