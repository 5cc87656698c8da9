// Still Image's device events turned into device-change messages.
#include "ui/device_events.h"

#include "sti/sti.h"
#include "ui/input.h"

namespace ui {

uint64_t ForwardDeviceEvents() {
  return sti::SubscribeDeviceEvents([](sti::DeviceEvent event, const std::string&) {
    DeviceChanged(event == sti::DeviceEvent::Arrival ? kDeviceArrival : kDeviceRemoveComplete, kImagingDeviceClass);
  });
}

void StopForwardingDeviceEvents(uint64_t forwarding) {
  if (forwarding) sti::UnsubscribeDeviceEvents(forwarding);
}

}  // namespace ui
