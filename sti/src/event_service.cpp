// The Still Image event service for one device: the plug-in's set-up, a
// thread that asks it about each press, and the applications it starts.
#include "sti/event_service.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/folders.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "sti/instance.h"

namespace sti {
namespace event_service {

// PrepareDeviceKey makes a subkey for each event in this table, and RegisterEventApplication
// accepts no name outside it, so an entry added here reaches both.
const DeviceEventInfo* const kDeviceEvents[] = {&kScanEvent, &kLauncherEvent};

// The event name is joined as it stands, so callers pass a name taken from or checked against
// kDeviceEvents.
std::string EventKeyPath(std::string_view internalName, std::string_view eventName) {
  return DeviceKeyPath(internalName) + "\\" + kEventsSubkey + "\\" + std::string(eventName);
}

// The match is exact, against a list asked for anew on each call. Start and
// RegisterEventApplication call this before PrepareDeviceKey, so an unknown name leaves no key
// behind.
bool Listed(std::string_view internalName) {
  for (const DeviceInfo& info : ListDevices())
    if (info.internalName == internalName) return true;
  return false;
}

// The device's key with its data subkey, its plug-in's name and its events,
// each made when missing; what is there stays.
bool PrepareDeviceKey(std::string_view internalName, platform::RegKey& key) {
  using platform::RegStatus;
  const std::string path = DeviceKeyPath(internalName);
  if (platform::RegKey::Open(platform::Hive::LocalMachine, path, true, key) != RegStatus::Ok) return false;
  platform::RegKey data;
  // Nothing is read or written through this handle: opening it is what makes the subkey exist.
  if (platform::RegKey::Open(platform::Hive::LocalMachine, path + "\\" + kDeviceDataSubkey, true,
                             data) != RegStatus::Ok)
    return false;
  // Written just when absent, so a handler already chosen for the device is kept. Start reads the
  // value back to know which module to load.
  if (!key.GetString(kEventHandlerValue)) key.SetString(kEventHandlerValue, kDefaultEventHandler);
  for (const DeviceEventInfo* event : kDeviceEvents) {
    platform::RegKey eventKey;
    if (platform::RegKey::Open(platform::Hive::LocalMachine, EventKeyPath(internalName, event->name),
                               true, eventKey) != RegStatus::Ok)
      return false;
    // ApplicationFor finds an event by this value and not by its key's name, so an event key
    // without it would not be matched.
    if (!eventKey.GetString(kEventGuidValue)) eventKey.SetString(kEventGuidValue, FormatGuid(event->guid));
  }
  return true;
}

// The command line registered for the event the device raised as `guid`.
std::string ApplicationFor(std::string_view internalName, const Guid& guid) {
  // Opened without the create flag, so a lookup makes no keys. An empty answer covers a missing
  // key, no matching event and an event with no application; Run starts nothing for any of them.
  platform::RegKey events;
  if (platform::RegKey::Open(platform::Hive::LocalMachine,
                             DeviceKeyPath(internalName) + "\\" + kEventsSubkey, false,
                             events) != platform::RegStatus::Ok)
    return {};
  // The walk takes the subkeys that are there, not kDeviceEvents, so an event that something else
  // put in the registry can be matched too.
  for (const std::string& name : events.SubKeyNames()) {
    platform::RegKey event;
    if (platform::RegKey::Open(platform::Hive::LocalMachine, events.Path() + "\\" + name, false,
                               event) != platform::RegStatus::Ok)
      continue;
    const std::optional<std::string> text = event.GetString(kEventGuidValue);
    // A missing or malformed identifier gives nullopt and the event is passed over, leaving the
    // later ones to be tried.
    const std::optional<Guid> eventGuid = text ? ParseGuid(*text) : std::nullopt;
    // The first match ends the search even when it has no application, so a second key with the
    // same identifier is not reached.
    if (eventGuid && *eventGuid == guid) return event.GetString(kLaunchApplicationValue).value_or("");
  }
  return {};
}

// Starts the application as the service does: no shell, the device and the
// event in its environment. False when it cannot be started.
bool Launch(const std::string& commandLine, std::string_view internalName, const Guid& guid) {
  std::vector<std::string> words = platform::SplitArgumentText(commandLine);
  // A command line of nothing but blanks leaves no program, and words[0] below needs at least one
  // word.
  if (words.empty()) return false;
  platform::ProcessStart start;
  std::filesystem::path program(words[0]);
  // A relative program is taken from the stage's bin folder, not the current one: "viewer" becomes
  // that folder joined with "viewer", while an absolute path stays as it is.
  if (!program.is_absolute()) program = platform::FolderPath(platform::Folder::StageBin) / program;
  start.program = program.string();
  start.arguments.assign(words.begin() + 1, words.end());
  // Instance::GetLaunchInformation reads the event back from this environment in the started
  // application, so the variable names must agree on both sides.
  start.environment = {std::string(kLaunchVariable) + "=" + std::string(internalName),
                       std::string(kLaunchEventVariable) + "=" + FormatGuid(guid)};
  // The application runs on its own; its end is collected in the background.
  return platform::Process::Start(start) != nullptr;
}

}  // namespace event_service

// The device is checked first, then the event name, and the registry is written after both hold.
// The command line is not tried here; an empty one makes Run start nothing for the event.
Result RegisterEventApplication(std::string_view internalName, std::string_view eventName,
                                std::string_view commandLine) {
  if (!event_service::Listed(internalName)) return Result::NoDevice;
  bool known = false;
  for (const DeviceEventInfo* event : event_service::kDeviceEvents) known = known || eventName == event->name;
  if (!known) return Result::InvalidArgument;
  platform::RegKey key;
  // This also stores the event's identifier, without which ApplicationFor could not find the
  // command line written below.
  if (!event_service::PrepareDeviceKey(internalName, key)) return Result::Failed;
  platform::RegKey eventKey;
  if (platform::RegKey::Open(platform::Hive::LocalMachine,
                             event_service::EventKeyPath(internalName, eventName), true,
                             eventKey) != platform::RegStatus::Ok ||
      eventKey.SetString(kLaunchApplicationValue, commandLine) != platform::RegStatus::Ok)
    return Result::Failed;
  return Result::Ok;
}

namespace event_service {

// What the event handlers hand to the service's thread. The handlers hold
// it, not the service: one may still run just after the service went.
struct Mailbox {
  // Press makes Run ask the plug-in which event was raised; Arrival makes it tell the plug-in that
  // the device is back.
  enum class Work { Press, Arrival };
  // Guards work and ending; cv is signalled under it.
  std::mutex mutex;
  std::condition_variable cv;
  // Taken in the order posted and not merged: two quick presses lead to two GetNotification calls.
  std::deque<Work> work;
  // Set once, by the service's destructor, and not cleared again.
  bool ending = false;

  // Runs on the thread that delivers the event, so it just queues the work and leaves the slow
  // calls to Run. Once ending is set the work is dropped, since no thread would take it.
  void Post(Work w) {
    std::lock_guard<std::mutex> guard(mutex);
    if (ending) return;
    work.push_back(w);
    cv.notify_one();
  }
};

}  // namespace event_service

struct EventService::Impl {
  std::string internalName;
  // Initialize receives this key's address, so it stays a member and outlives the plug-in.
  platform::RegKey deviceKey;
  std::unique_ptr<Device> device;
  // Declared after device, so when Start fails and Impl is destroyed by itself, the plug-in still
  // goes before the device.
  std::unique_ptr<platform::Module> plugin;
  // These three point into the plug-in's module and hold while it is loaded. Start fails unless
  // all are found, so Run calls them without a check.
  EventInitializeFn initialize = nullptr;
  EventDeviceArrivalFn deviceArrival = nullptr;
  EventGetNotificationFn getNotification = nullptr;
  uint64_t buttonSubscription = 0;
  uint64_t deviceSubscription = 0;
  std::shared_ptr<event_service::Mailbox> mailbox = std::make_shared<event_service::Mailbox>();
  // Guards observer.
  std::mutex observerLock;
  std::function<void(const ServedEvent&)> observer;
  std::thread thread;

  // Once the thread has started, the plug-in's functions are called from here alone, so arrivals
  // and presses take turns.
  void Run() {
    event_service::Mailbox& box = *mailbox;
    for (;;) {
      event_service::Mailbox::Work w;
      {
        std::unique_lock<std::mutex> lock(box.mutex);
        // The condition is tested before waiting and after each wake-up, so work posted early is
        // not missed and a spurious wake-up does nothing.
        box.cv.wait(lock, [&box] { return box.ending || !box.work.empty(); });
        // Ending comes before queued work: presses still waiting are dropped, which keeps the
        // destructor from waiting for them.
        if (box.ending) return;
        w = box.work.front();
        box.work.pop_front();
      }
      // The lock is released by now, so handlers can go on posting while the plug-in or a launch
      // takes its time.
      if (w == event_service::Mailbox::Work::Arrival) {
        deviceArrival(device.get());
        continue;
      }
      ServedEvent served;
      served.event = getNotification(device.get());
      // A null identifier means there is no event to look up. The observer is still told of the
      // press, with the null event.
      if (!served.event.IsNull()) {
        served.commandLine = event_service::ApplicationFor(internalName, served.event);
        if (!served.commandLine.empty())
          served.started = event_service::Launch(served.commandLine, internalName, served.event);
      }
      // The observer is copied and called outside the lock, so it may itself call SetObserver. A
      // replaced observer can therefore run once more if its copy was already taken.
      std::function<void(const ServedEvent&)> tell;
      {
        std::lock_guard<std::mutex> guard(observerLock);
        tell = observer;
      }
      // This runs on the service's thread, so the observer must not destroy the service: the
      // destructor would join its own thread.
      if (tell) tell(served);
    }
  }
};

EventService::EventService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Each step needs the ones before it: keys, module, functions, device, then the plug-in's set-up.
// A failure before the thread starts returns null and Impl's members undo what was done.
std::unique_ptr<EventService> EventService::Start(std::string_view internalName, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<EventService> {
    if (error) *error = why;
    return nullptr;
  };
  auto impl = std::make_unique<Impl>();
  impl->internalName = std::string(internalName);
  if (!event_service::Listed(internalName)) return fail("the device " + impl->internalName + " is not listed");
  if (!event_service::PrepareDeviceKey(internalName, impl->deviceKey))
    return fail("the device's registry key cannot be written");
  const std::string handler = impl->deviceKey.GetString(kEventHandlerValue).value_or(kDefaultEventHandler);
  std::string why;
  impl->plugin = platform::Module::LoadByName(handler, reinterpret_cast<const void*>(&RegisterEventApplication), &why);
  if (!impl->plugin) return fail("the event handler " + handler + " cannot be loaded: " + why);
  impl->initialize = impl->plugin->Function<EventInitializeFn>("Initialize");
  impl->deviceArrival = impl->plugin->Function<EventDeviceArrivalFn>("DeviceArrival");
  impl->getNotification = impl->plugin->Function<EventGetNotificationFn>("GetNotification");
  if (!impl->initialize || !impl->deviceArrival || !impl->getNotification)
    return fail("the event handler " + handler + " lacks Initialize, DeviceArrival or GetNotification");
  Result result = Result::Ok;
  impl->device = Device::Create(internalName, &result);
  if (!impl->device) return fail("the device " + impl->internalName + " cannot be opened");
  // Initialize comes before the first DeviceArrival, and both run on the caller's thread before
  // Run exists, so they cannot overlap its calls.
  impl->initialize(nullptr, &impl->deviceKey);
  impl->deviceArrival(impl->device.get());
  // The unique_ptr is moved into the service below, but the Impl it points to stays where it is,
  // so this pointer remains good until the destructor has joined the thread.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  std::shared_ptr<event_service::Mailbox> box = impl->mailbox;
  const std::string name = impl->internalName;
  // The handler owns copies of the mailbox pointer and the name, so a late call touches nothing of
  // Impl. Presses on other devices are ignored.
  impl->buttonSubscription = SubscribeButtonEvents([box, name](const std::string& device) {
    if (device == name) box->Post(event_service::Mailbox::Work::Press);
  });
  impl->deviceSubscription = SubscribeDeviceEvents([box, name](DeviceEvent event, const std::string& device) {
    if (event == DeviceEvent::Arrival && device == name) box->Post(event_service::Mailbox::Work::Arrival);
  });
  return std::unique_ptr<EventService>(new EventService(std::move(impl)));
}

// The order matters: first no new work, then the end of the thread, then the plug-in and device
// that the thread was using.
EventService::~EventService() {
  UnsubscribeButtonEvents(impl_->buttonSubscription);
  UnsubscribeDeviceEvents(impl_->deviceSubscription);
  {
    std::lock_guard<std::mutex> guard(impl_->mailbox->mutex);
    // Set under the mutex, so it cannot slip in between Run's test of the condition and its wait.
    impl_->mailbox->ending = true;
    impl_->mailbox->cv.notify_one();
  }
  // Waits for a plug-in call, launch or observer in progress to return.
  impl_->thread.join();
  // The plug-in goes first: its unload stops its pipes and may still use
  // nothing of the device, which closes after it.
  impl_->plugin.reset();
  impl_->device.reset();
}

// May be called while the thread runs; an empty function turns the reports off.
void EventService::SetObserver(std::function<void(const ServedEvent&)> observer) {
  std::lock_guard<std::mutex> guard(impl_->observerLock);
  impl_->observer = std::move(observer);
}

const std::string& EventService::InternalName() const { return impl_->internalName; }

}  // namespace sti
