// What this process knows of each device beyond one Device object: the one
// emulated device behind all its handles, removal, and the event handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/device.h"
#include "sti/sti.h"

namespace sti {

// Every configured device, removed or not (devices.conf or the default).
std::vector<DeviceInfo> ConfiguredDevices(std::vector<std::string>* problems);
std::optional<DeviceInfo> FindConfigured(std::string_view internalName);

namespace units {

struct Unit {
  std::string internalName;
  std::mutex mutex;  // one command, with its kept sense data, at a time
  std::unique_ptr<devsim::Device> emulator;
  // The sense data of the last CHECK CONDITION, which the reply already
  // carried: a REQUEST SENSE that follows gets them again from here, as
  // the device itself has handed them over.
  std::vector<uint8_t> keptSense;
  int users = 0;
};

// The unit of the device, its emulator opened on first use; null (and the
// devsim message in *error) when the emulator cannot be opened.
std::shared_ptr<Unit> Acquire(const std::string& internalName, std::string* error);
void Release(const std::shared_ptr<Unit>& unit);

bool IsRemoved(const std::string& internalName);
// False when the state was already so.
bool SetRemoved(const std::string& internalName, bool removed);

// The device restarts: it is away (IsRemoved) for its restart time, then
// back; a Still Image device raises its removal now and its arrival then.
void BeginRestart(const DeviceInfo& info);

// A file name for the device's files in the run folder: nothing in the
// internal name may lead out of the folder.
std::string FileStem(std::string_view internalName);

}  // namespace units
}  // namespace sti
