// The side worker of the two-sided edit process: a job runs on its own
// thread, its result comes back through Wait, one job is out at a time,
// and the thread ends with the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/TovTraceLog.h"
#include "pipeline/TovSideWorker.h"

namespace side_worker_test {

TEST(SideWorker, RunsEachJobOnItsThreadAndGivesItsResult) {
  CTovSideWorker worker("MALVORIN");
  for (bool want : {true, false, true}) {
    std::thread::id ranOn;
    std::string name;
    ASSERT_TRUE(worker.Start([&] {
      ranOn = std::this_thread::get_id();
      name = CTovTraceLog::ThreadName();
      return want;
    }));
    EXPECT_EQ(worker.Wait(), want);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(name, "MALVORIN") << "the trace names the thread it works for";
  }
}

TEST(SideWorker, TakesOneJobAtATime) {
  CTovSideWorker worker("MALVORIN");
  std::atomic<bool> release{false};
  ASSERT_TRUE(worker.Start([&] {
    // Held until the second job has been offered, 10 s at most.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!release.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return release.load();
  }));
  EXPECT_FALSE(worker.Start([] { return true; })) << "the caller runs a second job itself";
  release = true;
  EXPECT_TRUE(worker.Wait());
  EXPECT_FALSE(worker.Wait()) << "nothing out: nothing to wait for";
}

TEST(SideWorker, AJobThatThrowsFails) {
  CTovSideWorker worker("MALVORIN");
  ASSERT_TRUE(worker.Start([]() -> bool { throw 1; }));
  EXPECT_FALSE(worker.Wait());
}

TEST(SideWorker, EndsWithOrWithoutAJob) {
  { CTovSideWorker unused("MALVORIN"); }
  CTovSideWorker worker("MALVORIN");
  ASSERT_TRUE(worker.Start([] { return true; }));
  EXPECT_TRUE(worker.Wait());
}

}  // namespace side_worker_test
