// The records the batch start and the page set-up keep in the member
// block: the per-window scan-area record and the millisecond tick timer.
#pragma once

#include <cstdint>

#include "platform/clock.h"

// A rational as the scan-area record stores it.
struct ScanAreaRational {
  int32_t numerator = 0;
  int32_t denominator = 1;
};

// One window's scan area as batch start found it (84 bytes), so that each
// window's area can be put back before its page.
struct ScanAreaRecord {
  ScanAreaRational xPosition, yPosition, width, length;  // inches
  uint8_t unused1[32] = {};
  ScanAreaRational xResolution, yResolution;
  uint8_t unused2[4] = {};
};
static_assert(sizeof(ScanAreaRecord) == 84);

// A millisecond timer over the tick count: started, asked whether its
// limit has passed, stopped.
class CTickTimer {
 public:
  explicit CTickTimer(uint32_t limitMs) : m_dwLimit(limitMs) {}
  void SetLimit(uint32_t limitMs) { m_dwLimit = limitMs; }
  uint32_t Limit() const { return m_dwLimit; }
  void SetTime() {
    m_dwStart = platform::TickCount();
    m_bRunning = 1;
  }
  // True while running and the limit has not passed; an expired timer is
  // stopped when `clearWhenExpired` asks for it. Unsigned arithmetic keeps
  // the answer right across the tick count's wrap.
  bool IsWithin(bool clearWhenExpired) {
    if (m_bRunning && platform::TickCount() - m_dwStart < m_dwLimit) return true;
    if (clearWhenExpired) ClearTimer();
    return false;
  }
  void ClearTimer() {
    m_dwStart = 0;
    m_bRunning = 0;
  }
  bool IsSet() const { return m_bRunning != 0; }

 private:
  uint32_t m_dwLimit;
  uint32_t m_dwStart = 0;
  uint8_t m_bRunning = 0;
};
