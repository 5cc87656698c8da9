// Data messages of any size, the page's data list and the send-time timer.
#include "FilterProcess/DataMessages.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "TovClassLib/AllocRetry.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/clock.h"
#include "platform/debug.h"

namespace {

// Makes data messages, waits out memory shortages, and queues a page's messages beside a running
// byte total from which GetAllData sizes one joined message. Putting and getting adjust that total
// under the list's lock. GetAllData holds the lock from sizing to the last copy and calls other
// locking methods meanwhile, so the lock must allow re-entry by its own thread.
constexpr uint32_t kDataRetryDelayMs = 5000;

}  // namespace

std::unique_ptr<SDKMsgDataC> CreateSDKMsgDataC(uint32_t size) {
  TraceFormat("CreateSDKMsgDataC( %d )", static_cast<int>(size));
  try {
    return std::make_unique<SDKMsgDataC>(size);
  } catch (const std::bad_alloc&) {
    // Turns the C++ exception into the int code that the retry loop catches.
    ThrowTraced("FilterProcess", 43, PIX_ERR_NOMEM, ThrowTrace::Name);
  }
}

uint64_t GetTotalPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 on failure, so an unknown memory size is reported as 0.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

DataRetryPolicy RetryPolicyForMemory(uint64_t physicalMiB) {
  return {classlib::AllocationAttemptsFor(physicalMiB), kDataRetryDelayMs};
}

// The shift turns bytes into MiB: 8589934592 bytes become 8192.
DataRetryPolicy GetRetryPolicy() { return RetryPolicyForMemory(GetTotalPhysicalMemory() >> 20); }

std::unique_ptr<SDKMsgDataC> CreateSDKMsgDataRetry(uint32_t size) {
  return CreateSDKMsgDataRetry(size, GetRetryPolicy(), CreateSDKMsgDataC);
}

// Every failed try is followed by the delay, the last one too: 3 tries at 5000 ms wait three times
// before the throw. With 0 tries the maker is not called at all.
std::unique_ptr<SDKMsgDataC> CreateSDKMsgDataRetry(uint32_t size, const DataRetryPolicy& policy,
                                                   const DataMessageMaker& make) {
  for (uint32_t tries = policy.tries; tries > 0; --tries) {
    try {
      return make(size);
    } catch (int code) {
      if (code != PIX_ERR_NOMEM) throw;
    }
    // A machine short of memory may free some while we wait.
    platform::SleepScaled(policy.delayMs);
    platform::DebugOutput("retry CreateSDKMsgDataC\r\n");
  }
  ThrowTraced("FilterProcess", 65, PIX_ERR_NOMEM);
}

SDKMsgDataListC::~SDKMsgDataListC() {
  if (Count() > 0) Clear();
}

void SDKMsgDataListC::PutBufferData(SDKMsgPtr message) {
  CCritSecLock lock(m_Lock);
  // The size must be read before the message is moved into the queue. Null and non-data messages
  // count as 0 bytes but are still queued.
  int32_t bytes = 0;
  if (message && message->Kind() == SDKMsgKind::Data)
    bytes = static_cast<int32_t>(static_cast<const SDKMsgDataC*>(message.get())->Size());
  m_nTotal += bytes;
  Put(std::move(message));
  if (GetWriteLog() != 0)
    TraceFormat("SDKMsgDataListC::PutBufferData %d(Total = %d)", bytes, m_nTotal);
}

SDKMsgPtr SDKMsgDataListC::GetBufferData(uint32_t timeoutMs, uint32_t, uint32_t) {
  CCritSecLock lock(m_Lock);
  SDKMsgPtr message = Get(timeoutMs);
  int32_t bytes = 0;
  if (message && message->Kind() == SDKMsgKind::Data)
    bytes = static_cast<int32_t>(static_cast<const SDKMsgDataC*>(message.get())->Size());
  // Mirrors PutBufferData, so the total keeps matching the data still queued; a time-out subtracts
  // 0.
  m_nTotal -= bytes;
  TraceFormat("SDKMsgDataListC::GetBufferData %d(Total = %d)", bytes, m_nTotal);
  return message;
}

int32_t SDKMsgDataListC::GetTotal() {
  CCritSecLock lock(m_Lock);
  return m_nTotal;
}

void SDKMsgDataListC::Clear() {
  CCritSecLock lock(m_Lock);
  while (Count() > 0) Get(SDKQueueC::kWaitForever);
  // Get bypasses the subtraction in GetBufferData, so the total is reset by hand.
  m_nTotal = 0;
}

std::unique_ptr<SDKMsgDataC> SDKMsgDataListC::GetAllData(uint32_t timeoutMs, uint32_t arg2,
                                                         uint32_t arg3) {
  CCritSecLock lock(m_Lock);
  const uint32_t total = static_cast<uint32_t>(GetTotal()) + m_nTailZeroBytes;
  std::unique_ptr<SDKMsgDataC> all;
  try {
    // Allocated before any message is taken out, which is why a failure leaves the list intact.
    // Pieces of 100 and 50 bytes with a tail of 4 need 154: the copies go to 0 and 100, the zeros
    // to 150.
    all = CreateSDKMsgDataRetry(total);
  } catch (int code) {
    if (code == PIX_ERR_NOMEM) TraceFormat("tovutl(%d) : PIX_ERR_NOMEM", 201);
    throw;
  }
  uint32_t position = 0;
  while (Count() > 0) {
    SDKMsgPtr message = GetBufferData(timeoutMs, arg2, arg3);
    // Messages of other kinds are taken out and dropped; they added nothing to the total.
    if (!message || message->Kind() != SDKMsgKind::Data) continue;
    const auto* data = static_cast<const SDKMsgDataC*>(message.get());
    // The total was taken under the same lock, so the pieces fit.
    std::memcpy(all->Data() + position, data->Data(), data->Size());
    position += data->Size();
  }
  std::memset(all->Data() + total - m_nTailZeroBytes, 0, m_nTailZeroBytes);
  return all;
}

void CSendTimer::Start() { m_nStart = platform::PerformanceCounter(); }

void CSendTimer::Stop() { m_nStop = platform::PerformanceCounter(); }

int64_t CSendTimer::ElapsedMicroseconds(bool stopFirst) {
  if (stopFirst) Stop();
  const int64_t frequency = platform::PerformanceFrequency();
  if (frequency <= 0) return 0;
  // Multiplying before dividing keeps fractions of a second: 30000 ticks at 10000000 per second
  // give 3000.
  return (m_nStop - m_nStart) * 1000000 / frequency;
}
