// Preflux: counts, per reporting thread id, the sides a scan thread has
// entered and not yet left, so that the maker's tools can see how far a
// scanner reads ahead.
#include <cstdint>
#include <map>
#include <mutex>

#include "extlibs/export.h"

namespace {

struct Counters {
  // Guards inside.
  std::mutex lock;
  std::map<uint32_t, int32_t> inside;
};

Counters& TheCounters() {
  static Counters counters;
  return counters;
}

int32_t Change(uint32_t threadId, int32_t step) {
  Counters& c = TheCounters();
  std::lock_guard<std::mutex> hold(c.lock);
  int32_t& count = c.inside[threadId];
  // A leave without its enter is not counted below zero.
  if (step > 0 || count > 0) count += step;
  return count;
}

}  // namespace

// A side has been started by the thread `threadId`; the sides it now has
// open.
VX_EXTLIB_EXPORT int32_t EnterThread(uint32_t threadId) { return Change(threadId, 1); }

// A side of the thread `threadId` is done; the sides it still has open.
VX_EXTLIB_EXPORT int32_t LeaveThread(uint32_t threadId) { return Change(threadId, -1); }
