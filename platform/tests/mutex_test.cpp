// Named mutexes across threads and processes: existence by name, ownership
// with time-outs, recursion, abandonment by a process that died owning it,
// and names that are no file names.
#include "platform/mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/folders.h"
#include "platform/sync.h"

using namespace platform;

namespace {

// Checks named mutexes between handles, threads and forked processes. Ownership belongs to a
// thread, so each attempt by a non-owner runs in a second thread or in a child made by InChild. A
// child reports the step that failed through its exit code, and 0 means that all its steps passed.
// This wait is kept short because several cases run it to its end to prove that the mutex is held.
// The last test checks how names map to lock files.
constexpr uint32_t kShortMs = 20;

// Runs `child` in a forked process and returns its exit code (-1 when it
// did not exit normally). The child must not use the test framework.
int InChild(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and does not flush stdio buffers copied from the parent, so test
  // output isn't written twice.
  if (pid == 0) ::_exit(child());
  int status = 0;
  // The order matters: status is examined only after waitpid has returned this child and filled it
  // in.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(NamedMutexTest, ExistsWhileAHandleIsOpen) {
  EXPECT_EQ(NamedMutex::Open("TOV_MUTEX_A"), nullptr);
  // Starts as the opposite of the expected answer, so the check fails if Create leaves it
  // untouched.
  bool existed = true;
  auto first = NamedMutex::Create("TOV_MUTEX_A", false, &existed);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(existed);
  auto second = NamedMutex::Create("TOV_MUTEX_A", false, &existed);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(existed);
  // This handle is a temporary that closes at the end of the statement, so it doesn't keep the
  // name alive for the last check.
  EXPECT_NE(NamedMutex::Open("TOV_MUTEX_A"), nullptr);
  EXPECT_EQ(NamedMutex::Open("TOV_MUTEX_a"), nullptr);  // names are exact
  first.reset();
  second.reset();
  EXPECT_EQ(NamedMutex::Open("TOV_MUTEX_A"), nullptr);
}

TEST(NamedMutexTest, OwnershipCountsAndBelongsToAThread) {
  // Created owned, so the count is 1, and the Wait(0) below makes it 2. After one Release another
  // thread still times out, the second Release frees the mutex, and a third returns false.
  auto mutex = NamedMutex::Create("TOV_MUTEX_B", true);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(mutex->Wait(0), MutexWait::Acquired);  // a second count
  auto other = NamedMutex::Open("TOV_MUTEX_B");
  ASSERT_NE(other, nullptr);
  // Joined at once, so the steps run one after another; the thread serves only as a different
  // owner.
  std::thread([&] {
    EXPECT_EQ(other->Wait(kShortMs), MutexWait::Timeout);
    EXPECT_FALSE(other->Release());  // not the owner
  }).join();
  EXPECT_TRUE(mutex->Release());
  std::thread([&] { EXPECT_EQ(other->Wait(kShortMs), MutexWait::Timeout); }).join();
  EXPECT_TRUE(mutex->Release());
  EXPECT_FALSE(mutex->Release());
  std::thread([&] {
    EXPECT_EQ(other->Wait(kShortMs), MutexWait::Acquired);
    EXPECT_TRUE(other->Release());
  }).join();
}

TEST(NamedMutexTest, ASecondProcessFindsItAndWaitsForItsOwner) {
  auto mutex = NamedMutex::Create("TOV_MUTEX_VX2200A-1_None", true);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(InChild([] {
              if (!NamedMutex::Open("TOV_MUTEX_VX2200A-1_None")) return 1;
              bool existed = false;
              // Asking for ownership of a mutex that already exists does not grant it: the Wait
              // below still times out while the parent owns it.
              auto m = NamedMutex::Create("TOV_MUTEX_VX2200A-1_None", true, &existed);
              if (!m || !existed) return 2;
              if (m->Wait(kShortMs) != MutexWait::Timeout) return 3;
              return 0;
            }),
            0);
  ASSERT_TRUE(mutex->Release());
  EXPECT_EQ(InChild([] {
              auto m = NamedMutex::Open("TOV_MUTEX_VX2200A-1_None");
              if (!m) return 1;
              if (m->Wait(kShortMs) != MutexWait::Acquired) return 2;
              return m->Release() ? 0 : 3;
            }),
            0);
  // Once the only holder has closed it, no other process finds it.
  mutex.reset();
  EXPECT_EQ(InChild([] { return NamedMutex::Open("TOV_MUTEX_VX2200A-1_None") ? 1 : 0; }), 0);
}

TEST(NamedMutexTest, AnOwnerThatDiesLeavesItAbandoned) {
  auto mutex = NamedMutex::Create("TOV_MUTEX_C", false);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(InChild([] {
              auto m = NamedMutex::Open("TOV_MUTEX_C");
              // The child takes the mutex and returns without Release, while the parent's handle
              // keeps the name in existence.
              if (!m || m->Wait(kShortMs) != MutexWait::Acquired) return 1;
              return 0;  // ends owning it
            }),
            0);
  // Abandoned also hands over ownership, so Release succeeds. The state is reported once: the next
  // Wait gives plain Acquired.
  EXPECT_EQ(mutex->Wait(kShortMs), MutexWait::Abandoned);
  EXPECT_TRUE(mutex->Release());
  EXPECT_EQ(mutex->Wait(kShortMs), MutexWait::Acquired);
  EXPECT_TRUE(mutex->Release());
}

TEST(NamedMutexTest, AMutexMadeAnewAfterItsDeadOwnerIsNotAbandoned) {
  EXPECT_EQ(InChild([] {
              auto m = NamedMutex::Create("TOV_MUTEX_D", true);
              return m ? 0 : 1;  // ends owning the only handle
            }),
            0);
  bool existed = true;
  // No other handle outlived the child, so this creates a new mutex, and the Wait below must not
  // report the earlier owner's death.
  auto mutex = NamedMutex::Create("TOV_MUTEX_D", false, &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(mutex->Wait(kShortMs), MutexWait::Acquired);
  EXPECT_TRUE(mutex->Release());
}

TEST(NamedMutexTest, NamesAreEncodedIntoTheRunFolder) {
  const std::filesystem::path run = FolderPath(Folder::Run);
  const std::string longName(400, 'x');
  // The names cover path separators, a leading dot, spaces and length. "%2F" is a literal name
  // that must not share a file with "a/b", and the two long names differ only in an added last
  // letter.
  const std::string names[] = {"../../escape", "a/b", ".hidden", "Global\\TOV_MUTEX_%s",
                               "with space", longName, longName + "y", "%2F"};
  std::set<std::filesystem::path> files;
  for (const std::string& name : names) {
    const std::filesystem::path file = NamedMutexLockFile(name);
    EXPECT_EQ(file.parent_path(), run) << name;
    // A name of 400 characters can't be used whole within this limit, yet the count of distinct
    // files below requires both long names to keep their own file.
    EXPECT_LT(file.filename().string().size(), 255u) << name;
    EXPECT_NE(file.filename().string()[0], '.') << name;
    files.insert(file);
    auto mutex = NamedMutex::Create(name, true);
    ASSERT_NE(mutex, nullptr) << name;
    EXPECT_TRUE(std::filesystem::exists(file)) << name;
    EXPECT_TRUE(mutex->Release());
  }
  EXPECT_EQ(files.size(), std::size(names));
  // Where "../../escape" would put its lock file if the name were joined to the run folder
  // unencoded.
  EXPECT_FALSE(std::filesystem::exists(run.parent_path().parent_path() / "escape.lock"));
}

}  // namespace
