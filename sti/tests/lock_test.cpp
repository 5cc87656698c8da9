// The device lock between objects, threads and processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "escape_support.h"
#include "platform/clock.h"
#include "test_support.h"

namespace {

using sti::Result;

// A child process that takes the lock, tells the parent over a pipe, holds
// it for `holdMs` (scaled) and, before letting go, writes `marker`.
pid_t HoldLockInChild(uint32_t holdMs, const std::filesystem::path& marker) {
  // The pipe makes the order certain: the parent reads one byte that the child writes only after
  // its try for the lock, so no test races the child to it.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The child makes its own device after the fork, so the lock belongs to the child's process
    // and not to an object copied from the parent.
    auto device = sti::Device::Create(sti::kDefaultInternalName);
    const bool locked = device && device->LockDevice(0) == Result::Ok;
    const char c = locked ? 'L' : 'F';
    if (write(fds[1], &c, 1) != 1) _exit(3);
    platform::SleepScaled(holdMs);
    // The marker is written while the lock is still held. A parent that gets the lock and finds
    // the marker has therefore waited for the holder.
    if (!marker.empty()) vxtest::WriteFile(marker, "released");
    // _exit skips the destructors and exit handlers copied from the test process. Status 0 means
    // that both the lock and the unlock succeeded.
    _exit(locked && device->UnLockDevice() == Result::Ok ? 0 : 2);
  }
  // With the parent's write end closed, a child that ends early gives the read below an end of
  // file instead of blocking it for good.
  close(fds[1]);
  char c = 0;
  EXPECT_EQ(read(fds[0], &c, 1), 1);
  EXPECT_EQ(c, 'L');
  close(fds[0]);
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status; -1 matches none of the codes used here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Lock, AnotherProcessTimesOutWhileTheLockIsHeld) {
  auto device = stitest::Open();
  ASSERT_TRUE(device);
  const pid_t pid = HoldLockInChild(200000, {});  // 200 ms at the tests' scale
  const auto start = std::chrono::steady_clock::now();
  // At this scale the 1000 ms become about 1 ms, far less than the 200 ms for which the child
  // holds the lock.
  EXPECT_EQ(device->LockDevice(1000), Result::Timeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(150));  // the scaled second, not the holder
  // A LockDevice that timed out leaves nothing to unlock.
  EXPECT_EQ(device->UnLockDevice(), Result::NotLocked);
  // Waiting for the child's end comes first, or the next LockDevice could still meet its lock.
  EXPECT_EQ(WaitChild(pid), 0);
  EXPECT_EQ(device->LockDevice(1000), Result::Ok);  // free again
  EXPECT_EQ(device->UnLockDevice(), Result::Ok);
}

TEST(Lock, AnotherProcessWaitsUntilTheHolderLetsGo) {
  vxtest::ScratchDir scratch;
  const auto marker = scratch.path() / "released";
  auto device = stitest::Open();
  ASSERT_TRUE(device);
  const pid_t pid = HoldLockInChild(30000, marker);  // 30 ms at the tests' scale
  EXPECT_EQ(device->LockDevice(0xFFFFFFFF), Result::Ok);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(device->UnLockDevice(), Result::Ok);
  EXPECT_EQ(WaitChild(pid), 0);
}

TEST(Lock, ALockLeftByAnEndedProcessIsFree) {
  const pid_t pid = fork();
  if (pid == 0) {
    auto device = sti::Device::Create(sti::kDefaultInternalName);
    // No destructor runs here either, so only the end of the process can free the lock.
    _exit(device && device->LockDevice(0) == Result::Ok ? 0 : 1);  // never unlocks
  }
  ASSERT_EQ(WaitChild(pid), 0);
  auto device = stitest::Open();
  EXPECT_EQ(device->LockDevice(0), Result::Ok);
}

TEST(Lock, ThreadsAreServedOneAtATime) {
  auto shared = stitest::Open();
  ASSERT_TRUE(shared);
  std::atomic<int> inside{0}, most{0}, failures{0};
  auto work = [&](sti::Device& d) {
    for (int i = 0; i < 20; ++i) {
      if (d.LockDevice(0xFFFFFFFF) != Result::Ok) {
        ++failures;
        continue;
      }
      // Only the holder should get here, so `++inside` gives 1; an overlap of two threads would
      // give 2.
      most = std::max(most.load(), ++inside);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      --inside;
      if (d.UnLockDevice() != Result::Ok) ++failures;
    }
  };
  // Two threads on one object and one on an object of its own.
  auto own = stitest::Open();
  // std::thread copies its arguments, so std::ref is needed for a and b to work on the same
  // object.
  std::thread a(work, std::ref(*shared)), b(work, std::ref(*shared)), c(work, std::ref(*own));
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(failures, 0);
}

TEST(Lock, TheHolderMayLockAgainAndMustUnlockAsOften) {
  auto device = stitest::Open();
  auto other = stitest::Open();
  EXPECT_EQ(device->LockDevice(0), Result::Ok);
  EXPECT_EQ(device->LockDevice(0), Result::Ok);
  EXPECT_EQ(device->UnLockDevice(), Result::Ok);
  // Two locks less one unlock leave one, so the other object is still kept out.
  EXPECT_EQ(other->LockDevice(0), Result::Timeout);
  EXPECT_EQ(device->UnLockDevice(), Result::Ok);
  EXPECT_EQ(device->UnLockDevice(), Result::NotLocked);
  EXPECT_EQ(other->LockDevice(0), Result::Ok);
  // Another thread cannot unlock what this one holds.
  Result fromThread = Result::Ok;
  std::thread([&] { fromThread = other->UnLockDevice(); }).join();
  EXPECT_EQ(fromThread, Result::NotLocked);
  EXPECT_EQ(other->UnLockDevice(), Result::Ok);
}

TEST(Lock, ClosingTheDeviceLetsGoOfItsLock) {
  auto other = stitest::Open();
  {
    auto device = stitest::Open();
    ASSERT_EQ(device->LockDevice(0), Result::Ok);
    // No UnLockDevice follows: the end of this block destroys the device, and that alone must free
    // the lock.
    EXPECT_EQ(other->LockDevice(0), Result::Timeout);
  }
  EXPECT_EQ(other->LockDevice(0), Result::Ok);
}

}  // namespace
