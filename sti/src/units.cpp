// The process-wide table of devices: shared emulators, removal and events.
#include "units.h"

#include <map>
#include <set>

#include "platform/timer.h"

namespace sti {
namespace units {
namespace {

// Keeps one process-wide record of which devices are open, which count as away and who wants to
// hear of changes. All access to it goes through the one mutex, while handlers are called from
// copies after the mutex is released, so a handler may itself subscribe, unsubscribe or ask
// IsRemoved without a deadlock. Acquire and Release share one emulator among all users of a name
// by counting them, and its Start key goes out through RaiseButton. BeginRestart marks a device as
// away and starts a timer, whose callback RestartDone clears the mark and, for a still image
// device, raises the arrival.
struct Table {
  // Guards the units, the removed names and the event handlers.
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Unit>> units;
  std::set<std::string> removed;
  std::map<uint64_t, DeviceEventHandler> handlers;
  std::map<uint64_t, ButtonEventHandler> buttonHandlers;
  // Shared by both handler maps, so an id from one never matches an entry in the other.
  uint64_t nextSubscription = 1;
  // Devices away for a restart, by the timer that brings each back.
  struct Restarting {
    std::string internalName;
    bool stillImage = true;
  };
  std::map<uintptr_t, Restarting> restarts;
};

Table& TheTable() {
  static Table* table = new Table;  // outlives every static Device
  return *table;
}

// Handlers run in order of subscription, as the map is sorted by the growing id. One unsubscribed
// after the copy was taken can still get this event.
void Raise(DeviceEvent event, const std::string& internalName) {
  std::vector<DeviceEventHandler> handlers;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.mutex);
    for (auto& [id, handler] : t.handlers) handlers.push_back(handler);
  }
  for (auto& handler : handlers) handler(event, internalName);
}

void RaiseButton(const std::string& internalName) {
  std::vector<ButtonEventHandler> handlers;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.mutex);
    for (auto& [id, handler] : t.buttonHandlers) handlers.push_back(handler);
  }
  for (auto& handler : handlers) handler(internalName);
}

void RestartDone(uintptr_t timer) {
  platform::KillTimer(timer);
  Table::Restarting done;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.restarts.find(timer);
    if (it == t.restarts.end()) return;
    done = std::move(it->second);
    t.restarts.erase(it);
    // Cleared before the arrival is raised, so that a handler which opens the device at once no
    // longer finds it marked as away.
    t.removed.erase(done.internalName);
  }
  if (done.stillImage) Raise(DeviceEvent::Arrival, done.internalName);
}

}  // namespace

void BeginRestart(const DeviceInfo& info) {
  const bool stillImage = !info.aspi;
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.mutex);
    t.removed.insert(info.internalName);
  }
  // The removal goes out before the timer that raises the arrival starts.
  if (stillImage) Raise(DeviceEvent::Removal, info.internalName);
  std::lock_guard<std::mutex> guard(t.mutex);
  // Entered under the lock the callback takes, so the callback finds it.
  const uintptr_t timer = platform::SetTimer(info.restartMs, RestartDone);
  if (timer != 0) t.restarts[timer] = {info.internalName, stillImage};
}

std::shared_ptr<Unit> Acquire(const std::string& internalName, std::string* error) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  // A reference to the map's own slot, which is created empty on first use: filling it publishes
  // the unit, and a failed open has to erase it again.
  std::shared_ptr<Unit>& unit = t.units[internalName];
  if (!unit) {
    auto fresh = std::make_shared<Unit>();
    fresh->internalName = internalName;
    // Opened under the table's lock, so two threads asking for the same name at once cannot create
    // two emulators.
    fresh->emulator = devsim::Device::Open(internalName, error);
    if (!fresh->emulator) {
      t.units.erase(internalName);
      return nullptr;
    }
    // Captures a copy of the name and not the unit: a shared pointer held by the unit's own
    // emulator would keep both alive for good.
    fresh->emulator->SetPanelEventHandler([name = internalName](devsim::PanelKey key) {
      if (key == devsim::PanelKey::Start) RaiseButton(name);
    });
    unit = fresh;
  }
  ++unit->users;
  return unit;
}

// Needs one call for each Acquire that returned a unit. The erase drops only the map's reference;
// the object itself lasts until the caller's pointer is gone too.
void Release(const std::shared_ptr<Unit>& unit) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  // The last user closes the emulator, so that its faults and kept state
  // end with the last handle as a device's would when it is let go.
  if (--unit->users == 0) t.units.erase(unit->internalName);
}

bool IsRemoved(const std::string& internalName) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.removed.count(internalName) != 0;
}

// Tells whether the state changed: marking a name twice gives true, then false. The simulated
// events rely on this to raise one event per change.
bool SetRemoved(const std::string& internalName, bool removed) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  return removed ? t.removed.insert(internalName).second : t.removed.erase(internalName) != 0;
}

// Image\0000 becomes sti-Image_0000. Path separators turn into underscores, and the prefix keeps a
// name of dots alone from meaning a parent folder.
std::string FileStem(std::string_view internalName) {
  std::string out = "sti-";
  for (char c : internalName) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace units

uint64_t SubscribeDeviceEvents(DeviceEventHandler handler) {
  units::Table& t = units::TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  const uint64_t id = t.nextSubscription++;
  t.handlers[id] = std::move(handler);
  return id;
}

void UnsubscribeDeviceEvents(uint64_t subscription) {
  units::Table& t = units::TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.handlers.erase(subscription);
}

uint64_t SubscribeButtonEvents(ButtonEventHandler handler) {
  units::Table& t = units::TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  const uint64_t id = t.nextSubscription++;
  t.buttonHandlers[id] = std::move(handler);
  return id;
}

void UnsubscribeButtonEvents(uint64_t subscription) {
  units::Table& t = units::TheTable();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.buttonHandlers.erase(subscription);
}

bool SimulateRemoval(std::string_view internalName) {
  const std::string name(internalName);
  // The configured check comes first, so an unlisted name never enters the removed set.
  if (!FindConfigured(name) || !units::SetRemoved(name, true)) return false;
  units::Raise(DeviceEvent::Removal, name);
  return true;
}

bool SimulateArrival(std::string_view internalName) {
  const std::string name(internalName);
  if (!FindConfigured(name) || !units::SetRemoved(name, false)) return false;
  units::Raise(DeviceEvent::Arrival, name);
  return true;
}

}  // namespace sti
