// The Still Image instance: the object a program creates first and asks for
// the device list, a device's information and values, launch information
// and registered applications, and through which it creates its devices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "sti/sti.h"

namespace sti {

// The interface version this layer implements; callers ask for it.
inline constexpr uint32_t kInstanceVersion = 2;

// Where a device's values live: HKLM, this key, its subkey "DeviceData".
// The event service fills the same key.
inline constexpr const char* kDevicesKey = "SYSTEM\\CurrentControlSet\\Control\\StillImage\\Devices";
inline constexpr const char* kDeviceDataSubkey = "DeviceData";
std::string DeviceKeyPath(std::string_view internalName);

// The registered applications: HKLM, this key, one string value per
// application (its name) holding its command line.
inline constexpr const char* kRegisteredAppsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications";

// The event that started this program, beside kLaunchVariable's device.
inline constexpr const char* kLaunchEventVariable = "VX_STI_LAUNCH_EVENT";

struct LaunchInformation {
  std::string internalName;  // the device that raised the event
  std::string event;         // the event's name (a braced GUID); empty when not told
};

struct RegisteredApplication {
  std::string name;
  std::string commandLine;
};

// A device value as stored: a registry type word and its bytes.
using DeviceValue = platform::RegValue;

class Instance {
 public:
  // Creates an instance for interface version `version` (1 to
  // kInstanceVersion). Nothing, and the reason in *result, when the version
  // is not one this layer speaks (Result::InvalidArgument) or Still Image is
  // not installed (Result::LibraryMissing: SetLibraryMissing, or the
  // environment variable kLibraryMissingVariable set to "1").
  static std::unique_ptr<Instance> Create(uint32_t version, Result* result = nullptr);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The listed devices (ListDevices); what was wrong in devices.conf goes to
  // standard error once.
  Result GetDeviceList(std::vector<DeviceInfo>* devices) const;
  // One listed device's information; Result::NoDevice when it is not listed.
  Result GetDeviceInfo(std::string_view internalName, DeviceInfo* info) const;
  // Opens a listed device in `mode` (Device::Create).
  Result CreateDevice(std::string_view internalName, CreateMode mode,
                      std::unique_ptr<Device>* device) const;

  // A value under the device's "DeviceData" key. Result::NoDevice for an
  // unlisted device, Result::NotFound for a missing value.
  Result GetDeviceValue(std::string_view internalName, std::string_view valueName,
                        DeviceValue* value) const;
  Result SetDeviceValue(std::string_view internalName, std::string_view valueName,
                        const DeviceValue& value) const;

  // The device and event for which the event service started this program;
  // Result::NotFound when it was started otherwise.
  Result GetLaunchInformation(LaunchInformation* launch) const;
  Result RegisterLaunchApplication(std::string_view name, std::string_view commandLine) const;
  // Result::NotFound when no application of that name is registered.
  Result UnregisterLaunchApplication(std::string_view name) const;
  std::vector<RegisteredApplication> RegisteredApplications() const;

  // Asks the bus for a device again. Every list above is read afresh at
  // each call, so this only answers whether the device is configured
  // (Result::NoDevice when not).
  Result RefreshDeviceBus(std::string_view internalName) const;

 private:
  Instance() = default;
};

// Test seam: while set, Instance::Create fails with Result::LibraryMissing,
// as on a system without Still Image.
inline constexpr const char* kLibraryMissingVariable = "VX_STI_MISSING";
void SetLibraryMissing(bool missing);

}  // namespace sti
