// The Still Image instance: device list, values, launch information and
// registered applications over devices.conf and the registry.
#include "sti/instance.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "units.h"

namespace sti {
namespace {

// Atomic, since SetLibraryMissing and Create may run on different threads.
std::atomic<bool> gLibraryMissing{false};

// Either source is enough: the flag, or the environment variable set to exactly "1". Clearing the
// flag does not override the variable.
bool LibraryMissing() {
  if (gLibraryMissing) return true;
  const char* v = std::getenv(kLibraryMissingVariable);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// NotFound stays apart from other failures, so a caller can tell an absent key or value from one
// that could not be reached. A status not named here becomes Failed.
Result ResultOf(platform::RegStatus status) {
  switch (status) {
    case platform::RegStatus::Ok:
      return Result::Ok;
    case platform::RegStatus::NotFound:
      return Result::NotFound;
    case platform::RegStatus::InvalidData:
    case platform::RegStatus::MoreData:
      return Result::InvalidArgument;
    default:
      return Result::Failed;
  }
}

// Value and application names hold no separator: a name must not reach
// another key.
bool KeyNameFits(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameLength &&
         name.find('\\') == std::string_view::npos;
}

}  // namespace

// Create is the one place that looks at this, so instances already made go on working.
void SetLibraryMissing(bool missing) { gLibraryMissing = missing; }

std::string DeviceKeyPath(std::string_view internalName) {
  // The internal name's own '\' would open further keys: the device's key
  // is one name, made as the run folder's file names are.
  return std::string(kDevicesKey) + "\\" + units::FileStem(internalName);
}

// The library is checked before the version, so a missing library is reported even to a caller
// with a bad version. Versions from 1 to kInstanceVersion are accepted, and result may be null.
std::unique_ptr<Instance> Instance::Create(uint32_t version, Result* result) {
  auto answer = [&](Result r) {
    if (result) *result = r;
  };
  if (LibraryMissing()) {
    answer(Result::LibraryMissing);
    return nullptr;
  }
  if (version == 0 || version > kInstanceVersion) {
    answer(Result::InvalidArgument);
    return nullptr;
  }
  answer(Result::Ok);
  return std::unique_ptr<Instance>(new Instance);
}

Instance::~Instance() = default;

Result Instance::GetDeviceList(std::vector<DeviceInfo>* devices) const {
  if (devices == nullptr) return Result::InvalidArgument;
  *devices = ListDevices();
  return Result::Ok;
}

// The name must match exactly. When no device has it, info is left untouched.
Result Instance::GetDeviceInfo(std::string_view internalName, DeviceInfo* info) const {
  if (info == nullptr) return Result::InvalidArgument;
  for (DeviceInfo& d : ListDevices()) {
    if (d.internalName == internalName) {
      *info = std::move(d);
      return Result::Ok;
    }
  }
  return Result::NoDevice;
}

Result Instance::CreateDevice(std::string_view internalName, CreateMode mode,
                              std::unique_ptr<Device>* device) const {
  if (device == nullptr) return Result::InvalidArgument;
  // Starts as Failed, so an answer that is not filled in does not read as success.
  Result r = Result::Failed;
  *device = Device::Create(internalName, mode, &r);
  return r;
}

// The arguments are checked first, then the device, then the registry, so a bad value name gives
// InvalidArgument even for an unknown device.
Result Instance::GetDeviceValue(std::string_view internalName, std::string_view valueName,
                                DeviceValue* value) const {
  if (value == nullptr || !KeyNameFits(valueName)) return Result::InvalidArgument;
  if (!FindConfigured(internalName)) return Result::NoDevice;
  platform::RegKey key;
  const std::string path = DeviceKeyPath(internalName) + "\\" + kDeviceDataSubkey;
  // Opened without the create flag: reading a value leaves no key behind.
  const platform::RegStatus opened =
      platform::RegKey::Open(platform::Hive::LocalMachine, path, false, key);
  if (opened != platform::RegStatus::Ok) return ResultOf(opened);
  return ResultOf(key.GetValue(valueName, *value));
}

Result Instance::SetDeviceValue(std::string_view internalName, std::string_view valueName,
                                const DeviceValue& value) const {
  if (!KeyNameFits(valueName)) return Result::InvalidArgument;
  if (!FindConfigured(internalName)) return Result::NoDevice;
  platform::RegKey key;
  const std::string path = DeviceKeyPath(internalName) + "\\" + kDeviceDataSubkey;
  // Opened with the create flag, so the first value set for a device also makes its data subkey.
  // The device check above keeps unknown names from getting keys.
  const platform::RegStatus opened =
      platform::RegKey::Open(platform::Hive::LocalMachine, path, true, key);
  if (opened != platform::RegStatus::Ok) return ResultOf(opened);
  return ResultOf(key.SetValue(valueName, value));
}

// Answers for the process it runs in, from the environment that the event service's Launch gave
// it. Without a launch device the answer is NotFound and launch stays as it was.
Result Instance::GetLaunchInformation(LaunchInformation* launch) const {
  if (launch == nullptr) return Result::InvalidArgument;
  const std::optional<std::string> device = LaunchDevice();
  if (!device) return Result::NotFound;
  launch->internalName = *device;
  const char* event = std::getenv(kLaunchEventVariable);
  // An event that is absent, empty, too long or holds a separator is given as empty. The call
  // still succeeds, because the device alone is a valid answer.
  launch->event = event != nullptr && KeyNameFits(event) ? event : "";
  return Result::Ok;
}

// Each application is one value under a shared key: its name is the value's name and its command
// line the text. Registering a name again replaces its command line.
Result Instance::RegisterLaunchApplication(std::string_view name,
                                           std::string_view commandLine) const {
  if (!KeyNameFits(name) || commandLine.empty()) return Result::InvalidArgument;
  platform::RegKey key;
  const platform::RegStatus opened =
      platform::RegKey::Open(platform::Hive::LocalMachine, kRegisteredAppsKey, true, key);
  if (opened != platform::RegStatus::Ok) return ResultOf(opened);
  return ResultOf(key.SetString(name, commandLine));
}

Result Instance::UnregisterLaunchApplication(std::string_view name) const {
  if (!KeyNameFits(name)) return Result::InvalidArgument;
  platform::RegKey key;
  // Opened without the create flag, so removing a name does not make the key when no application
  // was registered.
  const platform::RegStatus opened =
      platform::RegKey::Open(platform::Hive::LocalMachine, kRegisteredAppsKey, false, key);
  if (opened != platform::RegStatus::Ok) return ResultOf(opened);
  return ResultOf(key.DeleteValue(name));
}

// A key that cannot be opened gives an empty list, not an error.
std::vector<RegisteredApplication> Instance::RegisteredApplications() const {
  std::vector<RegisteredApplication> apps;
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::LocalMachine, kRegisteredAppsKey, false, key) !=
      platform::RegStatus::Ok)
    return apps;
  // A value that cannot be read as a string is left out, and the rest are still returned.
  for (const std::string& name : key.ValueNames())
    if (std::optional<std::string> line = key.GetString(name)) apps.push_back({name, *line});
  return apps;
}

// The answer depends just on whether the device is configured; this method changes nothing.
Result Instance::RefreshDeviceBus(std::string_view internalName) const {
  return FindConfigured(internalName) ? Result::Ok : Result::NoDevice;
}

}  // namespace sti
