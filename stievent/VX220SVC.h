// The exports of the event plug-in, as the Still Image event service binds
// them by name (sti/event_service.h gives their types).
#pragma once

#include "sti/guid.h"

namespace platform {
class RegKey;
}
namespace sti {
class Device;
}

#define VX220SVC_EXPORT __attribute__((visibility("default")))

extern "C" {
// Sets the device up: the roller warning count from the device's
// "DeviceData" key, the Run value of the roller message. Answers 1.
VX220SVC_EXPORT int Initialize(void* reserved, const platform::RegKey* deviceKey);
// The device arrived: its name and roller counters into the shared memory.
// Answers 1.
VX220SVC_EXPORT int DeviceArrival(sti::Device* device);
// A button was pressed: the event to dispatch (the null GUID for none).
VX220SVC_EXPORT sti::Guid GetNotification(sti::Device* device);
}
