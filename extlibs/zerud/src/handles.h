// Handle numbers for the state the library keeps between calls. A block
// carries the number, never an address, so a stale or invented number is
// refused instead of reaching freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zerud {

// Live handles of one kind. Numbers are the slot (low 12 bits, from 1)
// and a generation (the rest), so a released number does not come back
// soon. The number of live handles is bounded: callers that never release
// cannot grow the library without limit.
template <class T>
class HandleTable {
 public:
  static constexpr uint32_t kSlotBits = 12;
  static constexpr uint32_t kMaxLive = (1u << kSlotBits) - 1;

  // 0 when the table is full.
  uint32_t Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot].object) ++slot;
    if (slot == slots_.size()) {
      if (slots_.size() >= kMaxLive) return 0;
      slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.generation = (s.generation + 1) & ((1u << (32 - kSlotBits)) - 1);
    if (s.generation == 0) s.generation = 1;
    s.object = std::move(object);
    return (s.generation << kSlotBits) | uint32_t(slot + 1);
  }

  // Null for an unknown number.
  std::shared_ptr<T> Find(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Slot* s = Lookup(handle);
    return s ? s->object : nullptr;
  }

  // False for an unknown number.
  bool Remove(uint32_t handle) {
    std::shared_ptr<T> gone;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* s = const_cast<Slot*>(Lookup(handle));
    if (!s) return false;
    gone = std::move(s->object);
    return true;
  }

 private:
  struct Slot {
    std::shared_ptr<T> object;
    uint32_t generation = 0;
  };

  const Slot* Lookup(uint32_t handle) const {
    const uint32_t slot = handle & kMaxLive;
    if (slot == 0 || slot > slots_.size()) return nullptr;
    const Slot& s = slots_[slot - 1];
    if (!s.object || s.generation != handle >> kSlotBits) return nullptr;
    return &s;
  }

  // Guards slots_.
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
};

}  // namespace zerud
