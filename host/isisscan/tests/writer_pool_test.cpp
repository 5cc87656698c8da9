// The page writers: pages take their names only when whole, a page that
// fails leaves nothing behind, the queue is bounded, and a stop either
// writes what was handed over or drops what waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "WriterPool.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A sink that writes half of its page, reports that it has begun, and
// waits to be let go before it writes the rest (or fails, when told to).
class GatedSink {
 public:
  // The returned function keeps a pointer to this object and runs on the pool's threads, so the
  // gate must outlive the pool. The tests declare it first for that reason.
  PageSink Sink() {
    return [this](const PageJob& job, const fs::path& path) {
      std::ofstream file(path, std::ios::binary);
      const size_t half = job.page.data.size() / 2;
      file.write(reinterpret_cast<const char*>(job.page.data.data()), static_cast<std::streamsize>(half));
      // Puts the first half in the file before the page is reported as begun, so the test that
      // waits for it finds a partial file.
      file.flush();
      std::unique_lock lock(m_lock);
      m_begun.push_back(job.file.filename().string());
      m_changed.notify_all();
      // The lock is given up while waiting, and the condition also holds if the release came
      // earlier. The time limit turns a forgotten release into a failed page and not a hang.
      if (!m_changed.wait_for(lock, milliseconds(vxtest::kWaitMs), [&] { return m_released > 0; }))
        throw std::runtime_error("the test never let the page go");
      // Each page uses up one release, so Release(2) lets exactly two pages go on.
      --m_released;
      if (m_fail) throw std::runtime_error("cannot write " + job.file.string() + ": No space left on device");
      // The rest is written without the lock, so other writers and the test are not held up.
      lock.unlock();
      file.write(reinterpret_cast<const char*>(job.page.data.data()) + half,
                 static_cast<std::streamsize>(job.page.data.size() - half));
    };
  }
  // Waits until `n` pages have begun.
  bool AwaitBegun(size_t n) {
    // Counts the pages begun since the gate was made, not those waiting now; false means the time
    // ran out.
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, milliseconds(vxtest::kWaitMs), [&] { return m_begun.size() >= n; });
  }
  // Releases add up and may be given before a page begins. The fail flag is shared and holds until
  // the next call, so it applies to whichever page goes through next. Everyone is woken because
  // writers and the test wait on the same condition.
  void Release(int pages = 1, bool fail = false) {
    std::lock_guard lock(m_lock);
    m_released += pages;
    m_fail = fail;
    m_changed.notify_all();
  }
  std::vector<std::string> Begun() {
    std::lock_guard lock(m_lock);
    return m_begun;
  }

 private:
  std::mutex m_lock;  // guards the members below
  std::condition_variable m_changed;
  std::vector<std::string> m_begun;
  int m_released = 0;
  bool m_fail = false;
};

// Sets no width, length or depth, which is enough for the gated sink, as it looks at the bytes
// alone. A page meant for the real coders needs them filled in.
PageJob Job(const fs::path& file, uint8_t fill, size_t bytes = 1000) {
  PageJob job;
  job.file = file;
  job.page.data.assign(bytes, fill);
  return job;
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// False means the wait ran out, which some tests expect: they pass a short wait to show that a
// call is still blocked.
template <class T>
bool Ready(std::future<T>& f, milliseconds wait = milliseconds(vxtest::kWaitMs)) {
  return f.wait_for(wait) == std::future_status::ready;
}

TEST(PageWriterPool, APageIsUnderAHiddenNameWhileItIsWrittenAndUnderItsOwnWhenWhole) {
  vxtest::ScratchDir dir;
  GatedSink gate;
  PageWriterPool pool(1, 1, gate.Sink());
  ASSERT_TRUE(pool.Submit(Job(dir.path() / "p1.tif", 7)));
  ASSERT_TRUE(gate.AwaitBegun(1));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{".p1.tif.partial"});
  gate.Release();
  pool.Drain();
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p1.tif"});
  EXPECT_EQ(vxtest::ReadFile(dir.path() / "p1.tif"), std::string(1000, '\7'));
  EXPECT_TRUE(pool.Failures().empty());
}

TEST(PageWriterPool, AFailedPageLeavesNothingAndEndsTheBatch) {
  vxtest::ScratchDir dir;
  GatedSink gate;
  PageWriterPool pool(1, 1, gate.Sink());
  ASSERT_TRUE(pool.Submit(Job(dir.path() / "p1.tif", 1)));
  ASSERT_TRUE(gate.AwaitBegun(1));
  gate.Release(1, true);
  // Returns after a failed page as well as after a written one, so the folder can be looked at
  // without a race.
  pool.Drain();
  EXPECT_TRUE(Names(dir.path()).empty());
  const std::vector<std::string> failures = pool.Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("p1.tif: No space left on device"), std::string::npos) << failures[0];
  // The scan is told to stop: no further page is taken.
  EXPECT_FALSE(pool.Submit(Job(dir.path() / "p2.tif", 2)));
  pool.Finish();
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(PageWriterPool, ThePageCodersFailuresCarryTheSystemsReason) {
  vxtest::ScratchDir dir;
  // A file where the page's folder should be.
  vxtest::WriteFile(dir.path() / "sub", "");
  // No sink is given, so the pool uses its own page coders.
  PageWriterPool pool(1, 1);
  // The 40 bytes fit the 10 x 4 grey page described below, so the folder is the one thing left to
  // fail.
  PageJob job = Job(dir.path() / "sub" / "p1.png", 0x80, 40);
  job.format = PageFormat::Png;
  job.page.width = 10;
  job.page.length = 4;
  job.page.bitsPerSample = 8;
  job.page.samplesPerPixel = 1;
  ASSERT_TRUE(pool.Submit(std::move(job)));
  pool.Finish();
  const std::vector<std::string> failures = pool.Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("sub/.p1.png.partial: Not a directory"), std::string::npos) << failures[0];
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"sub"});
}

TEST(PageWriterPool, AFullQueueHoldsTheScanUntilAWriterTakesAPage) {
  vxtest::ScratchDir dir;
  GatedSink gate;
  PageWriterPool pool(1, 1, gate.Sink());
  ASSERT_TRUE(pool.Submit(Job(dir.path() / "p1", 1)));  // the writer's
  ASSERT_TRUE(gate.AwaitBegun(1));
  ASSERT_TRUE(pool.Submit(Job(dir.path() / "p2", 2)));  // the queue's one place
  // Runs on its own thread, because this call is expected to block.
  auto third = std::async(std::launch::async, [&] { return pool.Submit(Job(dir.path() / "p3", 3)); });
  EXPECT_FALSE(Ready(third, milliseconds(200))) << "a third page was taken beside a full queue";
  // Lets p1 finish, so the writer takes p2 and its place in the queue goes to p3. p2 then stops at
  // the gate, so p3 is accepted before p2 is written.
  gate.Release();
  ASSERT_TRUE(Ready(third));
  EXPECT_TRUE(third.get());
  gate.Release(2);
  pool.Finish();
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"p1", "p2", "p3"}));
}

TEST(PageWriterPool, FinishingWritesEveryPageHandedOver) {
  vxtest::ScratchDir dir;
  GatedSink gate;
  // More releases than pages, given beforehand, so no page waits at the gate.
  gate.Release(1000);
  {
    PageWriterPool pool(3, 2, gate.Sink());
    for (int i = 1; i <= 12; ++i)
      ASSERT_TRUE(pool.Submit(Job(dir.path() / ("p" + std::to_string(i)), static_cast<uint8_t>(i))));
  }  // the pool's end finishes it
  const std::vector<std::string> names = Names(dir.path());
  ASSERT_EQ(names.size(), 12u);
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(vxtest::ReadFile(dir.path() / ("p" + std::to_string(i))),
              std::string(1000, static_cast<char>(i)));
}

TEST(PageWriterPool, AbandoningDropsTheWaitingPagesAndCompletesThoseBeingWritten) {
  vxtest::ScratchDir dir;
  GatedSink gate;
  PageWriterPool pool(1, 1, gate.Sink());
  ASSERT_TRUE(pool.Submit(Job(dir.path() / "p1", 1)));
  ASSERT_TRUE(gate.AwaitBegun(1));
  ASSERT_TRUE(pool.Submit(Job(dir.path() / "p2", 2)));
  auto waiting = std::async(std::launch::async, [&] { return pool.Submit(Job(dir.path() / "p3", 3)); });
  // Also on its own thread, as it blocks until p1 is written, and p1 waits for the release below.
  auto abandon = std::async(std::launch::async, [&] { pool.Abandon(); });
  // The scan waiting for room is let go at once, its page refused.
  ASSERT_TRUE(Ready(waiting));
  EXPECT_FALSE(waiting.get());
  // The stop waits for the page being written.
  EXPECT_FALSE(Ready(abandon, milliseconds(200)));
  // Enough for all three pages: if p2 or p3 had been kept, it would pass the gate and show up in
  // the list of pages begun.
  gate.Release(3);
  ASSERT_TRUE(Ready(abandon));
  EXPECT_EQ(gate.Begun(), std::vector<std::string>{"p1"});
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p1"});
  EXPECT_FALSE(pool.Submit(Job(dir.path() / "p4", 4)));
  // Dropped and refused pages are not reported as failures.
  EXPECT_TRUE(pool.Failures().empty());
}

TEST(PageWriterPool, AWrittenPagesBufferServesTheNextPage) {
  vxtest::ScratchDir dir;
  GatedSink gate;
  gate.Release(1);
  PageWriterPool pool(1, 1, gate.Sink());
  // Before any page is written there is no buffer to reuse, so a new one without memory comes
  // back.
  EXPECT_EQ(pool.TakeBuffer().capacity(), 0u);
  ASSERT_TRUE(pool.Submit(Job(dir.path() / "p1", 1, 5000)));
  // Waits until p1 is written; before that its buffer is still in use.
  pool.Drain();
  const PageBytes buffer = pool.TakeBuffer();
  EXPECT_TRUE(buffer.empty());
  // The buffer comes back without its bytes but with its memory, so a next page of up to 5000
  // bytes needs no new allocation.
  EXPECT_GE(buffer.capacity(), 5000u);
}

// The dot goes before the last part of the path and not before the whole, so the partial file lies
// in the page's own folder.
TEST(PageWriterPool, PartialNamesAreHiddenBesideThePage) {
  EXPECT_EQ(PartialName("out/sheet001-front.png"), fs::path("out/.sheet001-front.png.partial"));
  EXPECT_EQ(PartialName("p1.tif"), fs::path(".p1.tif.partial"));
}

}  // namespace
