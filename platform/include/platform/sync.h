// Events, counting semaphores and thread message queues.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <utility>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// An event: manual-reset events stay set until Reset, auto-reset events
// release one waiter and reset themselves. Copies share the one event.
class Event {
 public:
  explicit Event(bool manualReset = true, bool initiallySet = false);
  void Set();
  void Reset();
  // True when the event was set within timeoutMs (kInfinite waits forever).
  bool Wait(uint32_t timeoutMs) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A counting semaphore. A duplicated handle (a copy) shares the one object.
class Semaphore {
 public:
  Semaphore(int32_t initial, int32_t maximum);
  // True when a count was taken within timeoutMs.
  bool Wait(uint32_t timeoutMs) const;
  // Adds `count`; false (and nothing changes) when that would pass the
  // maximum. The count before the release goes to *previous when given.
  bool Release(int32_t count = 1, int32_t* previous = nullptr) const;
  int32_t Count() const;
  Semaphore Duplicate() const { return *this; }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What a thread message carries beyond its two words: a shared record of
// one type, kept alive by every message (and every receiver) that holds it
// and freed with the last of them. A message that is never read, or that is
// still queued when its thread ends, frees its record with itself, so a
// poster never hands over a bare pointer it would have to take back.
class MessagePayload {
 public:
  MessagePayload() = default;
  template <class Record>
  MessagePayload(std::shared_ptr<Record> record)
      : record_(std::move(record)), type_(record_ ? &typeid(Record) : nullptr) {}

  // The record when it is one of type Record; null when there is none or it
  // is of another type.
  template <class Record>
  std::shared_ptr<Record> Get() const {
    if (!type_ || *type_ != typeid(Record)) return nullptr;
    return std::static_pointer_cast<Record>(record_);
  }
  explicit operator bool() const { return record_ != nullptr; }

 private:
  std::shared_ptr<void> record_;
  const std::type_info* type_ = nullptr;
};

// Thread message queues: a thread gets a queue when it first asks for a
// message (or calls EnsureMessageQueue) and loses it when it ends. Posting
// to a thread without a queue fails, as it does on the system. The two
// words carry numbers; a record travels as the payload.
struct ThreadMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  MessagePayload payload;
};

constexpr uint32_t kQuitMessage = 0x0012;

void EnsureMessageQueue();
// A refused post drops its payload (the poster keeps its own reference).
bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam,
                       intptr_t lParam, MessagePayload payload = {});
// Posts the quit message to the calling thread's own queue.
void PostQuitMessage(int32_t exitCode);

enum class GetResult { Message, Quit, Timeout };
// Waits up to timeoutMs for the next message of the calling thread's queue.
// The quit message gives Quit (its exit code in out.wParam).
GetResult GetThreadMessage(ThreadMessage& out, uint32_t timeoutMs = kInfinite);
// Takes the next message without waiting; false when there is none.
bool PeekThreadMessage(ThreadMessage& out);

}  // namespace platform
