// The exports of the event plug-in, as the Still Image event service binds
// them by name (sti/event_service.h gives their types).
#pragma once

#include <cstdint>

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

// The entry points rundll calls, with its own hidden window, the library
// and the text after the entry's name; the answer is not read.
typedef int (*RundllEntryPoint)(uintptr_t window, void* instance, const char* text, int show);
// Writes the Run value and starts the watching process.
VX220SVC_EXPORT int EntryPointInst(uintptr_t window, void* instance, const char* text, int show);
// The watching process of a logon: shows the roller message when it is due.
VX220SVC_EXPORT int EntryPointUserMessage(uintptr_t window, void* instance, const char* text, int show);
// Shows the message now when the counts are due, and ends after about 2 s.
VX220SVC_EXPORT int EntryPointUserMessageDisplay(uintptr_t window, void* instance, const char* text,
                                                 int show);
// Closes the message and ends a watching process.
VX220SVC_EXPORT int EntryPointUserMessageShutDown(uintptr_t window, void* instance, const char* text,
                                                  int show);
}
