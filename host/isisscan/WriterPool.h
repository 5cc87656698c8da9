// Writes pages on threads of their own, so that the scan never waits for
// the coder or the disk, only for room in a short queue. Each page goes to
// a hidden name beside its own (".NAME.partial") and takes its name when it
// is whole: a page's name never holds a truncated file, and a page that
// fails leaves nothing behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PageWriter.h"

// A page to write: its file and how to code it.
struct PageJob {
  std::filesystem::path file;
  PageImage page;
  PageFormat format = PageFormat::Tiff;
  TiffCompression compression = TiffCompression::Lzw;
  int pngLevel = kDefaultPngLevel;
  bool raw = false;  // the bytes as they came (a page the driver coded itself)
};

// Writes a job's page into the new file `path`; throws std::runtime_error
// with the reason on failure.
using PageSink = std::function<void(const PageJob& job, const std::filesystem::path& path)>;

// The sink that codes the page as the job says (WriteTiff, WritePng, WriteRaw).
void WritePageFile(const PageJob& job, const std::filesystem::path& path);

// Where a page is written before it takes its name: ".NAME.partial" in the
// page's folder.
std::filesystem::path PartialName(const std::filesystem::path& file);

class PageWriterPool {
 public:
  // `threads` writers (at least one) and room for `queuedPages` pages that
  // wait for one (at least one).
  PageWriterPool(unsigned threads, size_t queuedPages, PageSink sink = WritePageFile);
  // Finishes: the pages handed over are written.
  ~PageWriterPool();
  PageWriterPool(const PageWriterPool&) = delete;
  PageWriterPool& operator=(const PageWriterPool&) = delete;

  // Hands a page over, waiting while the queue is full. False, and the page
  // is not written, once a page has failed or the pool was abandoned or
  // finished: the batch should end.
  bool Submit(PageJob job);
  // Waits until every page handed over is written or has failed.
  void Drain();
  // Drains and ends the threads; nothing is taken after it.
  void Finish();
  // Drops the pages that wait, lets those being written complete, and ends
  // the threads; nothing is taken after it. May be called from any thread,
  // also while another waits in Submit.
  void Abandon();

  // The reasons of the pages that failed, in the order they failed.
  std::vector<std::string> Failures() const;
  // The files of the pages that failed, in the same order.
  std::vector<std::filesystem::path> FailedFiles() const;
  // A page buffer to fill: one a written page no longer needs (empty, its
  // room kept, so that a batch does not take fresh memory for each page),
  // or a new one.
  PageBytes TakeBuffer();

  // A writer for every other core this process may run on, one to four.
  static unsigned DefaultThreads();

 private:
  void Run();
  void Stop(bool drop);

  const size_t m_capacity;
  const PageSink m_sink;
  mutable std::mutex m_lock;  // guards the members from here to m_threads
  std::condition_variable m_changed;
  std::deque<PageJob> m_queue;
  size_t m_writing = 0;   // pages a writer holds
  size_t m_running = 0;   // writers that have not ended
  bool m_closed = false;  // Finish or Abandon: no more pages
  bool m_stop = false;    // writers end once the queue is empty
  std::vector<std::string> m_failures;
  std::vector<std::filesystem::path> m_failedFiles;  // beside m_failures
  std::vector<PageBytes> m_spare;  // buffers of written pages
  std::vector<std::thread> m_threads;  // started by the constructor, joined by Stop
};
