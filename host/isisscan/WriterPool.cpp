// The page writers and their queue.
#include "WriterPool.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/thread.h"

namespace {

// Buffers of written pages kept for the next pages.
constexpr size_t kSpareBuffers = 2;
// The ceiling DefaultThreads clamps to; the constructor takes a larger count as it is given.
constexpr unsigned kMaxWriters = 4;

}  // namespace

void WritePageFile(const PageJob& job, const std::filesystem::path& path) {
  // Raw wins over the format: the driver's own coding goes out unchanged, and format, pngLevel and
  // compression are not looked at.
  if (job.raw)
    WriteRaw(path, job.page);
  else if (job.format == PageFormat::Png)
    WritePng(path, job.page, job.pngLevel);
  else
    WriteTiff(path, job.page, job.compression);
}

// "out/p1.tif" becomes "out/.p1.tif.partial". Staying in the page's folder lets the rename in Run
// give the page its name without copying it.
std::filesystem::path PartialName(const std::filesystem::path& file) {
  std::string name(1, '.');
  name.append(file.filename().string()).append(".partial");
  return file.parent_path() / name;
}

unsigned PageWriterPool::DefaultThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Eight cores give 4 writers, three give 1, and one gives 0, which the clamp raises to 1. When
  // the affinity cannot be read, 2 cores are assumed, so 1 writer.
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
  return std::clamp(static_cast<unsigned>(cores) / 2, 1u, kMaxWriters);
}

PageWriterPool::PageWriterPool(unsigned threads, size_t queuedPages, PageSink sink)
    : m_capacity(std::max<size_t>(1, queuedPages)), m_sink(std::move(sink)) {
  try {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
      // The lock is held over the start so that the new writer, whose Run needs it first, cannot
      // count itself out of m_running before it is counted in.
      std::lock_guard lock(m_lock);
      m_threads.emplace_back([this] { Run(); });
      ++m_running;
    }
  } catch (...) {
    Stop(true);  // the writers that did start end
    throw;
  }
}

PageWriterPool::~PageWriterPool() { Finish(); }

bool PageWriterPool::Submit(PageJob job) {
  std::unique_lock lock(m_lock);
  // A failure or a closed pool also ends the wait, so that a caller blocked on a full queue is not
  // left there.
  m_changed.wait(lock, [&] { return m_closed || !m_failures.empty() || m_queue.size() < m_capacity; });
  if (m_closed || !m_failures.empty()) return false;
  m_queue.push_back(std::move(job));
  m_changed.notify_all();
  return true;
}

void PageWriterPool::Drain() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [&] { return m_queue.empty() && m_writing == 0; });
}

void PageWriterPool::Finish() { Stop(false); }

void PageWriterPool::Abandon() { Stop(true); }

void PageWriterPool::Stop(bool drop) {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_lock);
    m_closed = true;
    // Without the drop the writers still empty the queue, since Run returns only when it finds
    // nothing in it.
    if (drop) m_queue.clear();
    m_stop = true;
    // Only the first caller gets threads to join. The join has to happen outside the lock, which
    // the writers need to end.
    threads.swap(m_threads);
    m_changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  // A second caller returns only once the first one's writers have ended.
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [&] { return m_running == 0; });
}

std::vector<std::string> PageWriterPool::Failures() const {
  std::lock_guard lock(m_lock);
  return m_failures;
}

std::vector<std::filesystem::path> PageWriterPool::FailedFiles() const {
  std::lock_guard lock(m_lock);
  return m_failedFiles;
}

PageBytes PageWriterPool::TakeBuffer() {
  std::lock_guard lock(m_lock);
  if (m_spare.empty()) return {};
  PageBytes buffer = std::move(m_spare.back());
  m_spare.pop_back();
  return buffer;
}

void PageWriterPool::Run() {
  platform::SetCurrentThreadName("page writer");
  std::unique_lock lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) {  // stopping, and nothing left
      --m_running;
      m_changed.notify_all();
      return;
    }
    PageJob job = std::move(m_queue.front());
    m_queue.pop_front();
    // Counted under the same lock as the removal, so that Drain never finds the page neither
    // queued nor being written.
    ++m_writing;
    m_changed.notify_all();  // room in the queue
    lock.unlock();
    std::string failure;
    const std::filesystem::path partial = PartialName(job.file);
    try {
      m_sink(job, partial);
      if (std::rename(partial.c_str(), job.file.c_str()) != 0)
        failure = "cannot rename " + partial.string() + " to " + job.file.string() + ": " +
                  std::strerror(errno);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "cannot write " + job.file.string();
    }
    // Nothing is left of a page that failed, whatever the sink made of it.
    if (!failure.empty()) std::remove(partial.c_str());
    // Clearing keeps the capacity, which is what makes the buffer worth keeping as a spare.
    job.page.data.clear();
    lock.lock();
    if (!failure.empty()) {
      m_failures.push_back(failure);
      m_failedFiles.push_back(job.file);
    }
    if (m_spare.size() < kSpareBuffers && job.page.data.capacity() > 0)
      m_spare.push_back(std::move(job.page.data));
    --m_writing;
    m_changed.notify_all();
  }
}
