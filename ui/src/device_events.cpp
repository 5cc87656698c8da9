// Still Image's device events turned into device-change messages.
#include "ui/device_events.h"

#include "devsim/operator.h"
#include "sti/sti.h"
#include "ui/input.h"
#include "ui/messagebox.h"

namespace ui {
namespace {

// The person at the emulated scanner reads the boxes they answer: what a
// box asks them to put into the paper path or to take out, they do before
// the program goes on. A box nobody answered asked nobody, and one turned
// down is not done.
[[maybe_unused]] const uint64_t operatorReadsBoxes = WatchAnsweredBoxes([](const MessageBoxRecord& box) {
  if (box.source == AnswerSource::Unattended || box.misscripted) return;
  if (box.answer != Answer::Ok && box.answer != Answer::Yes) return;
  devsim::FollowInstruction(box.text);
});

}  // namespace

uint64_t ForwardDeviceEvents() {
  return sti::SubscribeDeviceEvents([](sti::DeviceEvent event, const std::string&) {
    DeviceChanged(event == sti::DeviceEvent::Arrival ? kDeviceArrival : kDeviceRemoveComplete, kImagingDeviceClass);
  });
}

void StopForwardingDeviceEvents(uint64_t forwarding) {
  if (forwarding) sti::UnsubscribeDeviceEvents(forwarding);
}

}  // namespace ui
