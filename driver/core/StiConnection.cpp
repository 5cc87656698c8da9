// The driver's Still Image connection across the driver's start, the
// adjustment program and device changes: the device state notice, giving
// the device up and taking it back, the check whether the scanner is
// there, and the reconnect after it came back.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SCSICmd.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "sti/escape.h"
#include "sti/sti.h"

namespace {

// Whether the process believes its scanner connected: 1 until a device
// change does not find it.
std::atomic<uint8_t> g_bConnected{1};

// The value escape 3 carries when the driver comes up.
constexpr uintptr_t kStiDriverUp = 1;
// The longest connection name the settings take, with its terminator.
constexpr size_t kConnectionCapacity = 64;
constexpr size_t kSettingCapacity = 256;

}  // namespace

// The driver's subscription to Still Image's device events. The driver
// pointer is cleared under the lock when the driver goes, so an event
// raised on another thread meanwhile never reaches a driver that is gone.
struct DeviceChangeWatch {
  // Guards the watched driver and its subscription.
  std::mutex lock;
  SDK_DRIVERC* driver = nullptr;
  uint64_t subscription = 0;
};

uint8_t SDK_DRIVERC::ScannerConnectedFlag() { return g_bConnected.load(); }

void SDK_DRIVERC::SetScannerConnectedFlag(uint8_t connected) { g_bConnected = connected; }

void SDK_DRIVERC::SetStiDeviceState() {
  // A 32-bit driver under a 64-bit system has no form of this escape that
  // its minidriver could read: it only records the state.
  if (ScsiIoTypeSTI* worker = Device().Worker(); worker && !worker->HasOwnerThread())
    worker->RawEscape(sti::kEscapeSetState, reinterpret_cast<void*>(kStiDriverUp), 0, nullptr, 0);
  Device().StatusNotification(SDKDevC::kStatusInitialise);
}

// Under the command lock: the keep-alive timer keeps sending its commands
// from its own thread while the device is handed to another program.
void SDK_DRIVERC::CloseStiDevice() {
  CommandLockC lock;
  if (ScsiIoTypeSTI* worker = Device().Worker()) worker->CloseDevice();
}

void SDK_DRIVERC::ReopenStiDevice() {
  CommandLockC lock;
  if (ScsiIoTypeSTI* worker = Device().Worker()) worker->Open();
  SetStiDeviceState();
}

std::vector<std::string> SDK_DRIVERC::SearchScannerConnections() {
  std::vector<std::string> connections;
  const std::vector<sti::DeviceInfo> devices = sti::ListDevices();
  for (const StiDeviceEntry* entry = GetStiDeviceList(); entry && entry->text; ++entry) {
    for (const sti::DeviceInfo& device : devices) {
      if (device.description != entry->text) continue;
      const size_t slash = device.internalName.rfind('\\');
      if (slash == std::string::npos) continue;
      connections.push_back(kStiPrefix + device.internalName.substr(slash + 1));
    }
  }
  return connections;
}

uint8_t SDK_DRIVERC::CheckScannerConnection(const char* connection) {
  WriteTrace("CheckScannerConnection");
  uint8_t result = 0;
  for (const std::string& name : SearchScannerConnections()) {
    if (connection) {
      if (name != connection) continue;
      result = 1;
      break;
    }
    // A cut name would name another connection: one that does not fit
    // the setting is passed over.
    if (name.size() >= kConnectionCapacity) continue;
    const std::string section = DriverSettingsSection();
    PixProfile().WriteProfileString(section.c_str(), "Connection", name.c_str());
    if (std::optional<std::string> model = LoadDriverText(kDriverTextModelName))
      PixProfile().WriteProfileString(section.c_str(), "Model", model->c_str());
    result = 1;
    break;
  }
  TraceFormat("CheckScannerConnection return %d", result);
  return result;
}

void SDK_DRIVERC::RestartDriver() {
  if (m_pMembers->m_bKitBusy) return;
  if (CheckScannerConnection(nullptr) == 1) {
    if (g_bConnected == 1) return;
    if (Reconnect() == 0) g_bConnected = 1;
    return;
  }
  WriteTrace("RestartDriver disconnect");
  g_bConnected = 0;
}

int SDK_DRIVERC::Reconnect() {
  WriteTrace("RestartDriver connect start");
  try {
    // No command of another thread may use the device between the close
    // and the open.
    CommandLockC commandLock;
    SDKSTIPassthroughC& device = Device();
    device.Close();
    device.Initialise(0);
    char connection[kSettingCapacity] = {};
    PixProfile().GetProfileString(DriverSettingsSection().c_str(), "Connection", "", connection,
                                  sizeof connection);
    device.Open(connection);
    Config_1.InvalidateDeviceList();
    Config_1.GetChoices();
  } catch (int code) {
    TraceFormat("RestartDriver fail %d", code);
    return code;
  }
  WriteTrace("RestartDriver success");
  return 0;
}

void SDK_DRIVERC::WatchDeviceChanges() {
  if (m_pDeviceWatch) return;
  auto watch = std::make_shared<DeviceChangeWatch>();
  watch->driver = this;
  watch->subscription = sti::SubscribeDeviceEvents([watch](sti::DeviceEvent, const std::string&) {
    std::lock_guard<std::mutex> guard(watch->lock);
    if (!watch->driver || !watch->driver->Started()) return;
    WriteTrace("DBT_DEVNODES_CHANGED");
    watch->driver->RestartDriver();
  });
  m_pDeviceWatch = std::move(watch);
}

void SDK_DRIVERC::StopWatchingDeviceChanges() {
  if (!m_pDeviceWatch) return;
  sti::UnsubscribeDeviceEvents(m_pDeviceWatch->subscription);
  {
    std::lock_guard<std::mutex> guard(m_pDeviceWatch->lock);
    m_pDeviceWatch->driver = nullptr;
  }
  m_pDeviceWatch.reset();
}
