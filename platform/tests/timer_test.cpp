// Thread timers: ids, repeated firing on the timer thread, and killing.
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Sets timers whose callbacks run on another thread and watches them from the test. A callback
// receives nothing but the timer's id, so it records its calls in globals: a count per id and the
// thread it ran on, both under g_lock. The tests poll these counts and then kill the timers.
std::mutex g_lock;
std::map<uintptr_t, int> g_fired;
std::thread::id g_callbackThread;

void Count(uintptr_t id) {
  std::lock_guard lock(g_lock);
  ++g_fired[id];
  g_callbackThread = std::this_thread::get_id();
}

int Fired(uintptr_t id) {
  std::lock_guard lock(g_lock);
  // A timer that has not fired yet gets an entry of 0 here.
  return g_fired[id];
}

// Kills its own timer from inside the callback.
std::atomic<int> g_selfKillCalls{0};
void KillSelf(uintptr_t id) {
  // Must succeed from within the callback; a KillTimer that waited here for the running call to
  // end would deadlock.
  EXPECT_TRUE(platform::KillTimer(id));
  ++g_selfKillCalls;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(Timer, FiresRepeatedlyOnItsOwnThreadUntilKilled) {
  // 10 s at the tests' delay scale.
  const uintptr_t slow = platform::SetTimer(10000, Count);
  const uintptr_t fast = platform::SetTimer(5000, Count);
  ASSERT_NE(slow, 0u);
  ASSERT_NE(fast, 0u);
  EXPECT_NE(slow, fast);
  // The fast timer has half the period, hence four calls against two.
  ASSERT_TRUE(WaitUntil([&] { return Fired(fast) >= 4 && Fired(slow) >= 2; }));
  {
    std::lock_guard lock(g_lock);
    EXPECT_NE(g_callbackThread, std::this_thread::get_id());
  }
  EXPECT_TRUE(platform::KillTimer(fast));
  const int fastCount = Fired(fast);
  // The slow timer serves as a clock: while it goes on to its fourth call, a stray call of the
  // killed timer would show.
  ASSERT_TRUE(WaitUntil([&] { return Fired(slow) >= 4; }));
  EXPECT_EQ(Fired(fast), fastCount) << "no call after KillTimer returned";
  EXPECT_TRUE(platform::KillTimer(slow));
  // Killing an id twice fails, and 0 is no timer's id: SetTimer returns it to report failure.
  EXPECT_FALSE(platform::KillTimer(slow));
  EXPECT_FALSE(platform::KillTimer(0));
  EXPECT_EQ(platform::SetTimer(10, nullptr), 0u);
}

TEST(Timer, ACallbackMayKillItsOwnTimer) {
  g_selfKillCalls = 0;
  ASSERT_NE(platform::SetTimer(1000, KillSelf), 0u);
  ASSERT_TRUE(WaitUntil([] { return g_selfKillCalls > 0; }));
  // Time for a second call, had the kill not taken effect.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_selfKillCalls, 1);
}

}  // namespace
