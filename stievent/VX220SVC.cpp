// The Still Image event plug-in of the VX-2200A: the exports the event
// service calls, and the library's load and unload.
#include "EventPlugin.h"
#include "UserMessage.h"
#include "VX220SVC.h"

namespace {

__attribute__((constructor)) void LibraryAttach() { PluginAttach(); }
__attribute__((destructor)) void LibraryDetach() { PluginDetach(); }

}  // namespace

extern "C" {

VX220SVC_EXPORT int Initialize(void* /*reserved*/, const platform::RegKey* deviceKey) {
  return PluginInitialize(deviceKey);
}

VX220SVC_EXPORT int DeviceArrival(sti::Device* device) { return PluginDeviceArrival(device); }

VX220SVC_EXPORT sti::Guid GetNotification(sti::Device* device) {
  return GetNotificationForPemmic(device);
}

VX220SVC_EXPORT int EntryPointInst(uintptr_t, void*, const char*, int) { return UserMessageInstall(); }

VX220SVC_EXPORT int EntryPointUserMessage(uintptr_t window, void*, const char*, int) {
  return UserMessageWatch(window);
}

VX220SVC_EXPORT int EntryPointUserMessageDisplay(uintptr_t window, void*, const char*, int) {
  return UserMessageDisplay(window);
}

VX220SVC_EXPORT int EntryPointUserMessageShutDown(uintptr_t, void*, const char*, int) {
  UserMessageShutDown();
  return 0;
}

}  // extern "C"
