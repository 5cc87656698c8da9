// The operation panel's key presses on their way between the driver's
// threads: a panel read (on any thread) notes a press, the page flow and
// the panel's event read take it. A stop key is either for the scan that
// runs now or, pressed while no scan ran here, kept for the next panel
// wait.
#pragma once

#include <atomic>
#include <cstdint>

class CPanelKeys {
 public:
  CPanelKeys() = default;
  CPanelKeys(const CPanelKeys&) = delete;
  CPanelKeys& operator=(const CPanelKeys&) = delete;

  void NoteStart() { m_bStart = 1; }
  bool TakeStart() { return m_bStart.exchange(0) != 0; }

  void NoteStopNow() { m_bStopNow = 1; }
  bool StopNowPending() const { return m_bStopNow.load() != 0; }
  bool TakeStopNow() { return m_bStopNow.exchange(0) != 0; }
  void NoteStopForNextWait() { m_bStopLater = 1; }
  bool StopForNextWaitPending() const { return m_bStopLater.load() != 0; }
  // Takes a stop of either kind; one for now first, leaving a kept one.
  bool TakeAnyStop() { return TakeStopNow() || m_bStopLater.exchange(0) != 0; }
  void ClearStops() {
    m_bStopNow = 0;
    m_bStopLater = 0;
  }

  // The page flow's next-page wait: up while the panel library waits,
  // until the wait ends or the model's poll takes it down (from its second
  // poll on, the feeder and the application's yield take part).
  class Waiting {
   public:
    explicit Waiting(CPanelKeys& keys) : m_keys(keys) { m_keys.m_bWaiting = 1; }
    ~Waiting() { m_keys.m_bWaiting = 0; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    CPanelKeys& m_keys;
  };
  bool IsWaiting() const { return m_bWaiting.load() != 0; }
  void EndWaiting() { m_bWaiting = 0; }

 private:
  std::atomic<uint8_t> m_bStart{0};
  std::atomic<uint8_t> m_bStopNow{0};
  std::atomic<uint8_t> m_bStopLater{0};
  std::atomic<uint8_t> m_bWaiting{0};
};
