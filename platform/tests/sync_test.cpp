// Events, counting semaphores and thread message queues across threads.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/thread.h"

using namespace platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Checks events, semaphores and per-thread message queues with real threads on both sides.
// Timeouts are tested by their lower bound, since the scheduler may add any delay; things that
// must happen are polled for with Eventually, and things that must not happen get a short sleep in
// which to show up. Queue tests either run on a fresh thread or post to a Server, whose received
// messages are examined after its thread has been joined.
constexpr uint32_t kShortWaitMs = 30;

// Polls until `done()` holds; false after a generous bound, so a fault
// fails the test instead of hanging it.
bool Eventually(const std::function<bool()>& done) {
  // The steady clock keeps a change of the system time from stretching or cutting the bound.
  const auto deadline = Clock::now() + 5s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Runs `body` on a thread of its own, so that its message queue starts
// empty and goes away with it.
void OnFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

// A thread that owns a queue and serves it until the quit message,
// recording what it got.
class Server {
 public:
  // The thread makes its queue before it hands over its id, and the constructor waits for that id.
  // A post to Id() right after construction therefore finds a queue.
  Server() {
    std::promise<uint32_t> id;
    thread_ = std::thread([this, &id] {
      EnsureMessageQueue();
      id.set_value(CurrentThreadId());
      ThreadMessage m;
      while (GetThreadMessage(m) == GetResult::Message) received_.push_back(m);
      // When the loop ends on the quit message, m still holds it, and its wParam carries the exit
      // code.
      exitCode_ = static_cast<int32_t>(m.wParam);
    });
    id_ = id.get_future().get();
  }
  // Stop may already have joined the thread. Destroying a std::thread that is still joinable would
  // terminate the program.
  ~Server() {
    if (thread_.joinable()) Stop();
  }
  uint32_t Id() const { return id_; }
  // Ends the thread through its own quit message; the received messages
  // are then safe to read.
  const std::vector<ThreadMessage>& Stop(int32_t exitCode = 0) {
    // A negative exit code survives the trip: -1 becomes the largest uintptr_t, and the cast back
    // to int32_t in the thread gives -1 again.
    PostThreadMessage(id_, kQuitMessage, static_cast<uintptr_t>(exitCode), 0);
    thread_.join();
    return received_;
  }
  int32_t ExitCode() const { return exitCode_; }

 private:
  std::thread thread_;
  uint32_t id_ = 0;
  std::vector<ThreadMessage> received_;
  int32_t exitCode_ = 0;
};

}  // namespace

// A default Event is manual-reset and starts unset. Copies refer to one event, so Set through one
// and Reset through the other are seen by both.
TEST(Event, ManualResetStaysSetUntilReset) {
  Event e;
  EXPECT_FALSE(e.Wait(0));
  auto start = Clock::now();
  EXPECT_FALSE(e.Wait(kShortWaitMs));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kShortWaitMs));

  Event copy = e;
  copy.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(kShortWaitMs));
  e.Reset();
  EXPECT_FALSE(copy.Wait(0));

  // The first argument selects manual reset, the second the initial state.
  EXPECT_TRUE(Event(true, true).Wait(0));
}

TEST(Event, ReleasesAllWaitersWhenManualExactlyOneWhenAuto) {
  for (bool manual : {true, false}) {
    Event e(manual);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
      waiters.emplace_back([&] {
        if (e.Wait(kInfinite)) ++released;
      });
    // Set may run before either thread has begun to wait. That does no harm, because the event
    // stays set until a wait takes it or it is reset.
    e.Set();
    ASSERT_TRUE(Eventually([&] { return released >= (manual ? 2 : 1); })) << manual;
    // Leaves time for a second waiter of the auto-reset event to slip through, which the exact
    // count below would reveal.
    std::this_thread::sleep_for(std::chrono::milliseconds(kShortWaitMs));
    EXPECT_EQ(released, manual ? 2 : 1) << manual;
    // An auto-reset event has let its one waiter through and is reset.
    EXPECT_EQ(e.Wait(0), manual);
    // Frees the second waiter of the auto-reset event; without it the join would hang. The manual
    // event is still set, so nothing changes there.
    e.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released, 2);
  }
}

TEST(Event, AutoResetInitiallySetLetsOneWaitPass) {
  Event e(false, true);
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
  // With no waiter present, the reset takes the signal back and the next wait finds nothing.
  e.Set();
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

TEST(Semaphore, CountsUpToItsMaximumOnly) {
  // Starts with one count out of at most two.
  Semaphore s(1, 2);
  int32_t previous = -1;
  EXPECT_TRUE(s.Release(1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(s.Count(), 2);

  // Past the maximum, or not a count at all: refused, nothing changes.
  for (int32_t n : {1, 0, -1, INT32_MAX}) {
    // No count is ever -1, so finding it afterwards shows that a refused release left the output
    // alone.
    previous = -1;
    EXPECT_FALSE(s.Release(n, &previous)) << n;
    EXPECT_EQ(previous, -1) << n;
    EXPECT_EQ(s.Count(), 2) << n;
  }

  // Two waits bring the count from 2 to 0 and the third runs into its timeout. From 0, a release
  // of 3 exceeds the maximum of 2, while a release of 2 just fits and reports 0 as the previous
  // count.
  EXPECT_TRUE(s.Wait(0));
  EXPECT_TRUE(s.Wait(kShortWaitMs));
  auto start = Clock::now();
  EXPECT_FALSE(s.Wait(kShortWaitMs));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kShortWaitMs));
  EXPECT_FALSE(s.Release(3));
  EXPECT_TRUE(s.Release(2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(s.Count(), 2);

  // A release near the top of the range must not wrap around.
  Semaphore big(INT32_MAX - 1, INT32_MAX);
  // INT32_MAX - 1 + 2 overflows 32 bits; a wrapped negative sum would look as if it were below the
  // maximum.
  EXPECT_FALSE(big.Release(2));
  EXPECT_TRUE(big.Release(1));
  EXPECT_FALSE(big.Release(INT32_MAX));
  EXPECT_EQ(big.Count(), INT32_MAX);
}

// Duplicate gives a second handle on the same count, so waits and releases may be split between
// the two in any way.
TEST(Semaphore, AReleaseThroughOneHandleWakesAWaiterOnTheOther) {
  Semaphore s(0, 3);
  Semaphore dup = s.Duplicate();
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (dup.Wait(kInfinite)) ++taken;
    });
  EXPECT_TRUE(s.Release(1));
  ASSERT_TRUE(Eventually([&] { return taken == 1; }));
  // Gives the two remaining waiters time to show themselves if one count had let more than one
  // through.
  std::this_thread::sleep_for(std::chrono::milliseconds(kShortWaitMs));
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(s.Count(), 0);

  // Both counts of one release of two reach the two waiters still there.
  EXPECT_TRUE(dup.Release(2));
  ASSERT_TRUE(Eventually([&] { return taken == 3; }));
  for (auto& t : waiters) t.join();
  EXPECT_EQ(s.Count(), 0);
  EXPECT_TRUE(s.Release(3));
  EXPECT_EQ(dup.Count(), 3);
}

// Each poster puts its own number in wParam and a running number in lParam. How the three streams
// interleave is left open; only the order within each one is checked.
TEST(MessageQueue, KeepsTheOrderOfEachPoster) {
  constexpr uint32_t kPerPoster = 500;
  constexpr uint32_t kMessage = 0x8000;
  Server server;
  std::vector<std::thread> posters;
  for (uintptr_t poster = 0; poster < 3; ++poster)
    posters.emplace_back([&, poster] {
      for (intptr_t i = 0; i < kPerPoster; ++i)
        EXPECT_TRUE(PostThreadMessage(server.Id(), kMessage, poster, i));
    });
  for (auto& t : posters) t.join();
  // The posters have been joined, so the quit message lands behind all 1500 messages and none is
  // cut off.
  const auto& received = server.Stop(3);

  ASSERT_EQ(received.size(), 3 * kPerPoster);
  intptr_t next[3] = {0, 0, 0};
  for (const ThreadMessage& m : received) {
    ASSERT_EQ(m.message, kMessage);
    ASSERT_LT(m.wParam, 3u);
    // One counter per poster: a lost, doubled or swapped message breaks the sequence at that
    // point.
    EXPECT_EQ(m.lParam, next[m.wParam]++);
  }
  EXPECT_EQ(server.ExitCode(), 3);
}

TEST(MessageQueue, ExistsOnlyWhileItsThreadLivesAndAsksForIt) {
  EXPECT_FALSE(PostThreadMessage(0, 1, 0, 0));

  // A thread that has not asked for a queue has none; peeking makes one.
  std::promise<uint32_t> id;
  Event posted, peeked;
  // The two events fix the order: the first post happens before the thread has touched its queue,
  // the second after the peek has made one. The thread must then receive message 2, which shows
  // that the refused message 1 was not kept.
  std::thread t([&] {
    id.set_value(CurrentThreadId());
    posted.Wait(kInfinite);
    ThreadMessage m;
    EXPECT_FALSE(PeekThreadMessage(m));
    peeked.Set();
    EXPECT_EQ(GetThreadMessage(m, kInfinite), GetResult::Message);
    EXPECT_EQ(m.message, 2u);
  });
  const uint32_t tid = id.get_future().get();
  EXPECT_FALSE(PostThreadMessage(tid, 1, 0, 0));
  posted.Set();
  peeked.Wait(kInfinite);
  EXPECT_TRUE(PostThreadMessage(tid, 2, 0, 0));
  t.join();
  // Gone with its thread.
  EXPECT_FALSE(PostThreadMessage(tid, 3, 0, 0));

  Server server;
  const uint32_t sid = server.Id();
  EXPECT_TRUE(PostThreadMessage(sid, 4, 0, 0));
  server.Stop();
  EXPECT_FALSE(PostThreadMessage(sid, 5, 0, 0));
}

// Repeated rounds vary where the end of the thread falls among the posts. The poster stops at the
// first refusal, so a queue that went on accepting after its thread ended would keep this test
// running forever.
TEST(MessageQueue, PostsRacingWithTheEndOfTheThreadFailCleanly) {
  for (int round = 0; round < 20; ++round) {
    auto server = std::make_unique<Server>();
    const uint32_t sid = server->Id();
    std::atomic<bool> refused{false};
    std::thread poster([&] {
      while (PostThreadMessage(sid, 0x8000, 0, 0)) {
      }
      refused = true;
    });
    // Destroying the Server posts the quit message and joins, while the poster is still sending.
    server.reset();
    poster.join();
    EXPECT_TRUE(refused);
  }
}

// The queue holds 0x8001, 0x8002, the quit with -7 and 0x8003, in this order. Posts and reads
// happen on one thread, so a timeout of 0 is enough.
TEST(MessageQueue, QuitComesAfterWhatWasPostedBeforeIt) {
  OnFreshThread([] {
    const uint32_t self = CurrentThreadId();
    EnsureMessageQueue();
    ASSERT_TRUE(PostThreadMessage(self, 0x8001, 1, 10));
    ASSERT_TRUE(PostThreadMessage(self, 0x8002, 2, 20));
    PostQuitMessage(-7);
    ASSERT_TRUE(PostThreadMessage(self, 0x8003, 3, 30));

    ThreadMessage m;
    ASSERT_EQ(GetThreadMessage(m, 0), GetResult::Message);
    EXPECT_EQ(m.message, 0x8001u);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 10);
    // A successful peek removes the message as well: the next get returns the quit, not 0x8002
    // again.
    ASSERT_TRUE(PeekThreadMessage(m));
    EXPECT_EQ(m.message, 0x8002u);
    ASSERT_EQ(GetThreadMessage(m, 0), GetResult::Quit);
    EXPECT_EQ(m.message, kQuitMessage);
    EXPECT_EQ(static_cast<int32_t>(m.wParam), -7);
    // What came after the quit stays queued behind it.
    ASSERT_EQ(GetThreadMessage(m, 0), GetResult::Message);
    EXPECT_EQ(m.message, 0x8003u);
  });
}

TEST(MessageQueue, GetWaitsForAPostOrTimesOut) {
  OnFreshThread([] {
    ThreadMessage m;
    EXPECT_FALSE(PeekThreadMessage(m));
    auto start = Clock::now();
    EXPECT_EQ(GetThreadMessage(m, kShortWaitMs), GetResult::Timeout);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kShortWaitMs));

    const uint32_t self = CurrentThreadId();
    // Posts after 10 ms, by when the get below is normally already blocked. Should the post come
    // first, the get finds it queued and the test still holds.
    std::thread late([self] {
      std::this_thread::sleep_for(std::chrono::milliseconds(kShortWaitMs / 3));
      EXPECT_TRUE(PostThreadMessage(self, 0x8000, 5, 0));
    });
    EXPECT_EQ(GetThreadMessage(m, kInfinite), GetResult::Message);
    EXPECT_EQ(m.wParam, 5u);
    late.join();
  });
}

namespace {

// Records of two kinds that messages carry.
struct Record {
  explicit Record(int v) : value(v) {}
  int value;
};
// Has the same layout as Record, so nothing but the type tells the two apart.
struct OtherRecord {
  int value = 0;
};

}  // namespace

// Get hands the record back when asked for the type that was posted, and null for another type or
// for a message without a payload.
TEST(MessagePayload, ReachesTheReceiverAsTheRecordOfItsTypeOnly) {
  OnFreshThread([] {
    const uint32_t self = CurrentThreadId();
    EnsureMessageQueue();
    auto record = std::make_shared<Record>(41);
    ASSERT_TRUE(PostThreadMessage(self, 0x8001, 2, 3, record));
    ASSERT_TRUE(PostThreadMessage(self, 0x8002, 0, 0));

    ThreadMessage m;
    ASSERT_EQ(GetThreadMessage(m, 0), GetResult::Message);
    // The words stay the poster's numbers; the record travels beside them.
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.lParam, 3);
    ASSERT_TRUE(m.payload);
    // Compares the pointers, so the receiver must get the very object that was posted, not a copy.
    EXPECT_EQ(m.payload.Get<Record>(), record);
    EXPECT_EQ(m.payload.Get<Record>()->value, 41);
    EXPECT_EQ(m.payload.Get<OtherRecord>(), nullptr);
    ASSERT_EQ(GetThreadMessage(m, 0), GetResult::Message);
    // m still held the record from the message before; receiving one without a payload must clear
    // it.
    EXPECT_FALSE(m.payload);
    EXPECT_EQ(m.payload.Get<Record>(), nullptr);
  });
}

// A weak_ptr watches the record without keeping it alive, so expired() tells whether the queue or
// the received message still owns it.
TEST(MessagePayload, GoesWithTheMessageThatHeldIt) {
  OnFreshThread([] {
    const uint32_t self = CurrentThreadId();
    EnsureMessageQueue();
    std::weak_ptr<Record> read;
    {
      auto record = std::make_shared<Record>(1);
      read = record;
      ASSERT_TRUE(PostThreadMessage(self, 0x8001, 0, 0, std::move(record)));
    }
    EXPECT_FALSE(read.expired());  // queued: the message holds it
    ThreadMessage m;
    ASSERT_EQ(GetThreadMessage(m, 0), GetResult::Message);
    EXPECT_FALSE(read.expired());  // taken: the receiver holds it
    ASSERT_TRUE(PostThreadMessage(self, 0x8002, 0, 0));
    ASSERT_TRUE(PeekThreadMessage(m));
    EXPECT_TRUE(read.expired());  // the next message took its place
  });
}

// The call gets its own copy of the pointer. A count back at 1 shows that nothing kept that copy
// after the refusal.
TEST(MessagePayload, ARefusedPostDropsItsReference) {
  auto record = std::make_shared<Record>(1);
  EXPECT_FALSE(PostThreadMessage(0, 0x8001, 0, 0, record));
  EXPECT_EQ(record.use_count(), 1);
}

TEST(MessagePayload, MessagesLeftUnreadFreeTheirRecordsWhenTheThreadEnds) {
  std::weak_ptr<Record> first, second;
  std::promise<uint32_t> id;
  Event posted;
  std::thread t([&] {
    EnsureMessageQueue();
    id.set_value(CurrentThreadId());
    // Ends without reading a single message.
    ASSERT_TRUE(posted.Wait(5000));
  });
  const uint32_t tid = id.get_future().get();
  {
    auto a = std::make_shared<Record>(1);
    auto b = std::make_shared<Record>(2);
    first = a;
    second = b;
    // Moving the pointers in leaves the queued messages as the owners of the records.
    EXPECT_TRUE(PostThreadMessage(tid, 0x8001, 0, 0, std::move(a)));
    EXPECT_TRUE(PostThreadMessage(tid, 0x8002, 0, 0, std::move(b)));
  }
  EXPECT_FALSE(first.expired());
  EXPECT_FALSE(second.expired());
  posted.Set();
  // The queue goes away with its thread, so its unread records must be gone once the join returns.
  t.join();
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(second.expired());
}
