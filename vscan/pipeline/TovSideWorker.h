// A thread of the edit process that filters one side of a two-sided piece
// while the edit thread filters the other: the two sides of a sheet keep
// their own filter state, so they can go through the chain at once, and
// each comes out as it would alone.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CTovSideWorker {
 public:
  // `traceName` names the thread in the library's trace, as the thread it
  // works for.
  explicit CTovSideWorker(const char* traceName);
  // Ends the thread after the job it runs, if any.
  ~CTovSideWorker();
  CTovSideWorker(const CTovSideWorker&) = delete;
  CTovSideWorker& operator=(const CTovSideWorker&) = delete;

  // Hands `job` to the thread; false (and the job is not taken) when the
  // thread could not be started or a job is still out, and the caller
  // runs the job itself.
  bool Start(std::function<bool()> job);
  // The result of the job handed over, once it has run.
  bool Wait();

 private:
  void Loop();

  const std::string m_TraceName;
  std::mutex m_Lock;  // guards m_Job, m_bBusy, m_bResult and m_bQuit
  std::condition_variable m_Wake;      // a job or the end for the thread
  std::condition_variable m_Finished;  // the job has run
  std::function<bool()> m_Job;
  bool m_bBusy = false;  // a job handed over and not yet waited for
  bool m_bResult = false;
  bool m_bQuit = false;
  bool m_bStarted = false;
  std::thread m_Thread;
};
