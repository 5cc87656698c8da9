// Still Image's device arrival and removal as the windows' device-change
// messages: the scanner is an imaging device, so its arrival reaches the
// windows registered for that class (ui/input.h). Built apart from the
// layer (library ui_devices) so that only a program that watches the
// scanner takes Still Image in.
#pragma once

#include <cstdint>

namespace ui {

// Starts passing every arrival and removal of this process's Still Image
// devices on as device-change messages; 0 when it could not. Each call
// starts a passing of its own.
uint64_t ForwardDeviceEvents();
void StopForwardingDeviceEvents(uint64_t forwarding);

}  // namespace ui
