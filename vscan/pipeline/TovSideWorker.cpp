// The side worker: one job at a time, handed over and waited for.
#include "pipeline/TovSideWorker.h"

#include <system_error>
#include <utility>

#include "engine/TovTraceLog.h"

CTovSideWorker::CTovSideWorker(const char* traceName) : m_TraceName(traceName ? traceName : "") {}

CTovSideWorker::~CTovSideWorker() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_bQuit = true;
  }
  m_Wake.notify_one();
  if (m_Thread.joinable()) m_Thread.join();
}

bool CTovSideWorker::Start(std::function<bool()> job) {
  std::unique_lock<std::mutex> guard(m_Lock);
  if (m_bBusy || m_bQuit) return false;
  if (!m_bStarted) {
    // The thread comes with the first job: a one-sided batch never makes it.
    try {
      m_Thread = std::thread(&CTovSideWorker::Loop, this);
    } catch (const std::system_error&) {
      return false;
    }
    m_bStarted = true;
  }
  m_Job = std::move(job);
  m_bBusy = true;
  guard.unlock();
  m_Wake.notify_one();
  return true;
}

bool CTovSideWorker::Wait() {
  std::unique_lock<std::mutex> guard(m_Lock);
  if (!m_bBusy) return false;
  m_Finished.wait(guard, [this] { return !m_Job; });
  m_bBusy = false;
  return m_bResult;
}

void CTovSideWorker::Loop() {
  CTovTraceLog::SetThreadName(m_TraceName.c_str());
  std::unique_lock<std::mutex> guard(m_Lock);
  for (;;) {
    m_Wake.wait(guard, [this] { return m_bQuit || m_Job; });
    if (!m_Job) break;  // the end, with no job left
    std::function<bool()> job = m_Job;
    guard.unlock();
    bool result = false;
    try {
      result = job();
    } catch (...) {
      // A job that throws failed; the edit thread reports it.
      result = false;
    }
    guard.lock();
    m_bResult = result;
    m_Job = nullptr;
    m_Finished.notify_one();
  }
  guard.unlock();
  CTovTraceLog::ReleaseThreadName();
}
