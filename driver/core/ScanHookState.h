// Which of the kit's scan hooks run now, and the gate that keeps a stop
// request from overlapping the end of a batch. The hooks run on the scan
// thread; a stop request comes from the application's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CScanHookState {
 public:
  CScanHookState() = default;
  CScanHookState(const CScanHookState&) = delete;
  CScanHookState& operator=(const CScanHookState&) = delete;

  // Holds `bit` (kHook* in flow/ScanHookFrame.h) set for its life.
  class Running {
   public:
    Running(CScanHookState& state, uint32_t bit) : m_state(state), m_bit(bit) {
      m_state.m_bits.fetch_or(m_bit);
    }
    ~Running() { m_state.m_bits.fetch_and(~m_bit); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    CScanHookState& m_state;
    uint32_t m_bit;
  };
  uint32_t Bits() const { return m_bits.load(); }

  // A batch finish: holds the stop lock and raises the finishing flag for
  // its life, and counts itself so that a stop request that waited on the
  // lock through it is dropped.
  class BatchFinish {
   public:
    explicit BatchFinish(CScanHookState& state) : m_state(state), m_lock(state.m_csStop) {
      m_state.m_bFinishing = 1;
      ++m_state.m_nFinishes;
    }
    ~BatchFinish() { m_state.m_bFinishing = 0; }
    BatchFinish(const BatchFinish&) = delete;
    BatchFinish& operator=(const BatchFinish&) = delete;

   private:
    CScanHookState& m_state;
    std::lock_guard<std::mutex> m_lock;
  };
  bool Finishing() const { return m_bFinishing.load() != 0; }

  // A stop request takes a ticket when it begins; RunStop runs `stop` under
  // the stop lock unless a batch finish runs now or ran since the ticket,
  // and answers whether it ran.
  uint32_t StopTicket() const { return m_nFinishes.load(); }
  template <class Stop>
  bool RunStop(uint32_t ticket, Stop&& stop) {
    std::lock_guard lock(m_csStop);
    if (m_bFinishing || m_nFinishes != ticket) return false;
    stop();
    return true;
  }

 private:
  // One bit per hook that runs now.
  std::atomic<uint32_t> m_bits{0};
  // Guards the overlap of a stop and a batch finish: held by BatchFinish
  // and by RunStop's stop.
  std::mutex m_csStop;
  std::atomic<uint8_t> m_bFinishing{0};
  // The batch finishes so far.
  std::atomic<uint32_t> m_nFinishes{0};
};
