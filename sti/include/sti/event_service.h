// The Still Image event service for one device: it loads the device's
// event plug-in by name, hands it the device's registry key and the open
// device, asks it which event each button press means, and starts the
// application registered for that event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sti/guid.h"
#include "sti/sti.h"

namespace platform {
class RegKey;
}

namespace sti {

// The plug-in's exports, bound by name.
using EventInitializeFn = int (*)(void* reserved, const platform::RegKey* deviceKey);
using EventDeviceArrivalFn = int (*)(Device* device);
using EventGetNotificationFn = Guid (*)(Device* device);

// Under the device's key (DeviceKeyPath): the plug-in's module name, and
// one subkey of "Events" per event the device raises, with the event's
// GUID (braced text) and the command line of the application it starts.
inline constexpr const char* kEventHandlerValue = "EventHandler";
inline constexpr const char* kDefaultEventHandler = "VX220SVC.dll";
inline constexpr const char* kEventsSubkey = "Events";
inline constexpr const char* kEventGuidValue = "GUID";
inline constexpr const char* kLaunchApplicationValue = "LaunchApplications";

// The events a VX-2200A raises, by the names of their keys.
struct DeviceEventInfo {
  const char* name;
  Guid guid;
};
inline constexpr DeviceEventInfo kScanEvent = {
    "scan", {0xF4AF591A, 0x5F1A, 0x4292, {0xB0, 0xE0, 0x5D, 0xD9, 0xFF, 0x7E, 0x64, 0x96}}};
inline constexpr DeviceEventInfo kLauncherEvent = {
    "launcher", {0xEA683DC1, 0x98C6, 0x434F, {0x82, 0xA3, 0x95, 0x4B, 0x7C, 0x89, 0xDA, 0x38}}};

// Registers `commandLine` (a program in the staged bin folder or an
// absolute path, then its arguments, split as the system's programs split
// theirs; never read by a shell) for the device's event `eventName`.
// Result::NoDevice for an unlisted device, InvalidArgument for an event the
// device does not raise.
Result RegisterEventApplication(std::string_view internalName, std::string_view eventName,
                                std::string_view commandLine);

// What the service did with one button press.
struct ServedEvent {
  Guid event;            // the plug-in's answer (null: none)
  bool started = false;  // an application was started for it
  std::string commandLine;  // the application's, when one is registered
};

class EventService {
 public:
  // Sets the device up and loads its plug-in: Initialize with the device's
  // key, then DeviceArrival with the open device. Null, and why in *error,
  // when the device is not listed or cannot be opened, or the plug-in cannot
  // be loaded or lacks an export.
  static std::unique_ptr<EventService> Start(std::string_view internalName, std::string* error = nullptr);
  // Stops the service's thread and unloads the plug-in.
  ~EventService();
  EventService(const EventService&) = delete;
  EventService& operator=(const EventService&) = delete;

  // Called on the service's thread after each press was served.
  void SetObserver(std::function<void(const ServedEvent&)> observer);
  const std::string& InternalName() const;

  struct Impl;

 private:
  explicit EventService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sti
