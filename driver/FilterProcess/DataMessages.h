// Data messages of any size with a retry that waits for memory, the locked
// list that collects a page's data messages, and the send-time timer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "FilterProcess/FilterSupport.h"
#include "kit/queue.h"

// The payload of the fixed-size data messages the filter thread sends.
constexpr uint32_t kFilterDataMessageBytes = 1048576;

// A data message of `size` bytes; throws PIX_ERR_NOMEM when it cannot be had.
std::unique_ptr<SDKMsgDataC> CreateSDKMsgDataC(uint32_t size);

// How often and how far apart a failed data message is tried again.
struct DataRetryPolicy {
  uint32_t tries = 0;
  uint32_t delayMs = 0;
};
uint64_t GetTotalPhysicalMemory();
DataRetryPolicy RetryPolicyForMemory(uint64_t physicalMiB);
DataRetryPolicy GetRetryPolicy();

// As CreateSDKMsgDataC, but a shortage of memory is waited out: after each
// failure it sleeps the policy's delay and tries again, up to its tries,
// then throws PIX_ERR_NOMEM. Any other failure passes on at once.
using DataMessageMaker = std::function<std::unique_ptr<SDKMsgDataC>(uint32_t)>;
std::unique_ptr<SDKMsgDataC> CreateSDKMsgDataRetry(uint32_t size);
std::unique_ptr<SDKMsgDataC> CreateSDKMsgDataRetry(uint32_t size, const DataRetryPolicy& policy,
                                                   const DataMessageMaker& make);

// The data messages of one page in arrival order, with their byte total.
// The list owns what it holds.
class SDKMsgDataListC : public SDKQueueC {
 public:
  SDKMsgDataListC() = default;
  ~SDKMsgDataListC() override;

  void PutBufferData(SDKMsgPtr message);
  // The next message (null when none came within the wait, kit time-out
  // in ms); the two further kit arguments are not used by this queue.
  SDKMsgPtr GetBufferData(uint32_t timeoutMs = 0, uint32_t arg2 = 0, uint32_t arg3 = 64);
  int32_t GetTotal();
  // Zero bytes that GetAllData appends to the joined data.
  void SetTailZeroBytes(uint32_t count) { m_nTailZeroBytes = count; }
  void Clear();
  // Every message joined into one, in the order they came, followed by
  // the tail's zero bytes; the list is then empty. Throws PIX_ERR_NOMEM when no
  // memory could be had (the list keeps its messages).
  std::unique_ptr<SDKMsgDataC> GetAllData(uint32_t timeoutMs = 0, uint32_t arg2 = 0,
                                          uint32_t arg3 = 64);

 private:
  CCritSec m_Lock;
  int32_t m_nTotal = 0;
  uint32_t m_nTailZeroBytes = 0;
};

// Measures a send with the performance counter.
class CSendTimer {
 public:
  void Clear() { m_nStart = m_nStop = 0; }
  void Start();
  void Stop();
  int64_t ElapsedMicroseconds(bool stopFirst);

 private:
  int64_t m_nStart = 0;
  int64_t m_nStop = 0;
};
