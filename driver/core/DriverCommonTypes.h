// The small records of the driver's common services: the pointer-tag
// records, the page-sides and timer records, the flag record, the queue
// with its high-water mark, the device-lock request and the filter
// thread's handle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "kit/queue.h"
#include "platform/sync.h"

// Thread messages of the driver's own threads.
constexpr uint32_t TOV_WM_LOCKDEVICE = 0x8002;
constexpr uint32_t TOV_WM_QUITSTI = 0x8003;

// The ISIS tag numbers of the pointer message and of the pointer tag.
constexpr uint16_t kTagMsgPointer = 2157;
constexpr uint16_t kTagPointerRecord = 2169;

// Kinds in the first word of a pointer-tag record.
enum : int32_t {
  kPointerRecordForwardTags = 1,
  kPointerRecordAddon = 2,
  kPointerRecordDeskew = 3,
};

struct AddonRational {
  int32_t numerator = 0;
  int32_t denominator = 0;
};

// The imprinter add-on parameters of one page.
struct AddonParam {
  int32_t kind = kPointerRecordAddon;
  AddonRational ratValue1;
  AddonRational ratValue2;
  int32_t lScannerOffsetX = 0;
  int32_t lScannerOffsetY = 0;
  int32_t lPaperOffsetX = 0;
  int32_t lPaperOffsetY = 0;
  int32_t lEndorserAddonType = 0;
  int32_t lDocumentOrientation = 0;
  int32_t lEndorserOrientation = 0;
  int32_t lEndorserCharacterOrder = 0;
  int32_t lFont = 0;
  uint8_t bEndorserSmallFont = 0;
  int32_t iEndorserFontSize = 0;
  int32_t iEndorserFontResolution = 0;
  char stAddString[100] = {};
  uint32_t dwColor = 0;
  void* pImage = nullptr;
  int32_t lPaperBitMapOffsetX = 0;
  int32_t lPaperBitMapOffsetY = 0;
  AddonRational ratValue3;
  AddonRational ratValue4;
};

struct DeskewPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The corners and slant of a deskewed page.
struct DeskewParam {
  int32_t kind = kPointerRecordDeskew;
  DeskewPoint leftTop, rightTop, leftBottom, rightBottom, slantVector;
};

// The sides a page operation applies to.
struct PageSides {
  uint8_t front = 0;
  uint8_t back = 0;
  void SetDuplex() { front = back = 1; }
  void SetFront() { front = 1; back = 0; }
  void SetBack() { front = 0; back = 1; }
  bool IsNone() const { return !front && !back; }
  void Clear() { front = back = 0; }
};

// A millisecond time-out of the driver with the two words its arming step
// records (what it was armed for). Read on whichever thread asks while the
// scan thread arms and clears it: each field is a word of its own.
class CDriverTimer {
 public:
  static constexpr uint32_t kDefaultTimeOutMs = 10000;
  CDriverTimer() { ClearTimer(true); }
  // The time-out for the next start; an armed timer keeps running.
  void TimerSet(uint32_t timeOutMs) { m_dwTimeOut.store(timeOutMs, std::memory_order_relaxed); }
  // Arms the timer (again from now, when it runs already).
  void Start(int32_t id, int32_t value);
  // True while armed and the time-out has not passed; otherwise the timer
  // is cleared (the second id stays) and the answer is false.
  bool IsRunning();
  // Disarms; `full` also clears the second id. The time-out stays.
  void ClearTimer(bool full);
  bool IsSet() const { return m_bArmed.load(std::memory_order_relaxed) != 0; }

  int32_t Id() const { return m_nId.load(std::memory_order_relaxed); }
  int32_t SecondId() const { return m_nSecondId.load(std::memory_order_relaxed); }
  int32_t Value() const { return m_nValue.load(std::memory_order_relaxed); }
  uint32_t TimeOut() const { return m_dwTimeOut.load(std::memory_order_relaxed); }
  uint32_t StartTick() const { return m_dwStartTick.load(std::memory_order_relaxed); }
  // The tick the timer was armed at, for a caller that knows the clock
  // (the tests of the tick counter's wrap).
  void SetStartTick(uint32_t tick) { m_dwStartTick.store(tick, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_nId{-1};
  std::atomic<int32_t> m_nSecondId{-1};
  std::atomic<int32_t> m_nValue{0};
  std::atomic<uint32_t> m_dwTimeOut{kDefaultTimeOutMs};
  std::atomic<uint32_t> m_dwStartTick{0};
  std::atomic<uint8_t> m_bArmed{0};
};

// One counter and two flags, cleared together.
struct TwoFlagCounter {
  int32_t count = 0;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
};

// A kit queue that remembers the most messages it ever held.
class TovQueueC : public SDKQueueC {
 public:
  void Put(SDKMsgPtr message) override;
  uint32_t MaxCount() const;

 private:
  // Guards m_dwMaxCount.
  mutable std::mutex m_countLock;
  uint32_t m_dwMaxCount = 0;
};

// What the sender of TOV_WM_LOCKDEVICE hands the device-lock thread. Shared
// between them, so that an answer that comes after the sender gave up
// writes into a live record.
struct DeviceLockRequest {
  int32_t lock = 0;  // 1 lock, 0 unlock
  platform::Event done{true, false};
  int32_t result = 0;
  // Who holds the request: posted by the sender, taken up by the
  // device-lock thread, answered by it; a sender that gave up marks it
  // abandoned, and the thread then neither answers it nor keeps a lock it
  // took for it. `taken` is set when the thread takes it up.
  enum State : int { kPosted, kTaken, kAnswered, kAbandoned };
  std::atomic<int> state{kPosted};
  platform::Event taken{true, false};
  // The thread takes the request up (false: the sender gave up on it).
  bool TakeUp() {
    int expected = kPosted;
    if (!state.compare_exchange_strong(expected, kTaken)) return false;
    taken.Set();
    return true;
  }
  // The thread's answer (false: the sender gave up meanwhile, and the
  // answer goes to nobody).
  bool Answer(int32_t code) {
    result = code;
    int expected = kTaken;
    if (!state.compare_exchange_strong(expected, kAnswered)) return false;
    done.Set();
    return true;
  }
  // The sender gives up, unless the answer has come.
  bool Abandon(int from) { return state.compare_exchange_strong(from, kAbandoned); }
};
using DeviceLockRequestPtr = std::shared_ptr<DeviceLockRequest>;

// The filter thread's handle as the driver waits on it: set while the
// thread runs, cleared by the thread when it ends.
class FilterThreadHandle {
 public:
  void Set();
  void Clear();
  bool IsSet() const;
  // True when the handle was cleared within timeoutMs (platform::kInfinite:
  // without limit).
  bool WaitCleared(uint32_t timeoutMs) const;

 private:
  // Guards m_bSet; m_cleared is signalled under it.
  mutable std::mutex m_lock;
  mutable std::condition_variable m_cleared;
  bool m_bSet = false;
};
