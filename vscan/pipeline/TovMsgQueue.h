// The bounded queues between the pipeline's threads. Two counting
// semaphores, one for the elements present and one for the free places,
// do all the waiting; the lock guards only the container, so a full or
// empty queue blocks its caller without holding it.
#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "pipeline/TovCriticalSection.h"
#include "pipeline/TovMsg.h"
#include "platform/sync.h"

// Wait without a time limit.
constexpr uint32_t kTovInfinite = platform::kInfinite;

// One producer thread and one consumer thread per queue. An element moves
// into the queue only on a successful push and out of it only on a pop
// that found one, so a caller that gets false from a wait still holds what
// it had.
template <class T>
class CTovQueue : public CTovCriticalSection {
 public:
  CTovQueue() = default;
  ~CTovQueue() override = default;

  // Made by the queue's owner: `capacity` free places and no element.
  bool CreateSemaphores(int32_t capacity) {
    if (capacity < 1) return false;
    try {
      m_hItems.emplace(0, capacity);
      m_hPlaces.emplace(capacity, capacity);
    } catch (const std::bad_alloc&) {
      m_hItems.reset();
      m_hPlaces.reset();
      return false;
    }
    return true;
  }

  // Takes the front element into `element`. False when none came within
  // the time-out, and also when the freed place could not be given back
  // (the element has then been taken all the same).
  virtual bool Pop(T& element, uint32_t timeoutMs) {
    if (!m_hItems || !m_hItems->Wait(timeoutMs)) return false;
    {
      std::lock_guard<CTovCriticalSection> guard(*this);
      element = std::move(m_Queue.front());
      m_Queue.pop_front();
    }
    return m_hPlaces && m_hPlaces->Release(1);
  }
  // On success `element` has moved into the queue. False when no place
  // became free within the time-out (`element` unchanged), and also when
  // the new element could not be announced (it has then moved all the same).
  virtual bool Push(T& element, uint32_t timeoutMs) { return Insert(element, timeoutMs, false); }
  virtual bool PushTop(T& element, uint32_t timeoutMs) { return Insert(element, timeoutMs, true); }

  size_t GetCount() {
    std::lock_guard<CTovCriticalSection> guard(*this);
    return m_Queue.size();
  }

 private:
  bool Insert(T& element, uint32_t timeoutMs, bool front) {
    if (!m_hPlaces || !m_hPlaces->Wait(timeoutMs)) return false;
    try {
      std::lock_guard<CTovCriticalSection> guard(*this);
      if (front)
        m_Queue.push_front(std::move(element));
      else
        m_Queue.push_back(std::move(element));
    } catch (const std::bad_alloc&) {
      m_hPlaces->Release(1);
      return false;
    }
    return m_hItems && m_hItems->Release(1);
  }

  std::deque<T> m_Queue;
  std::optional<platform::Semaphore> m_hItems;
  std::optional<platform::Semaphore> m_hPlaces;
};

class CTovMsgQueue : public CTovQueue<TovMsgPtr> {
 public:
  CTovMsgQueue() = default;
  ~CTovMsgQueue() override;

  // Traces the message taken.
  bool Pop(TovMsgPtr& message, uint32_t timeoutMs) override;
  // An abort goes to the front, past everything queued; it still waits for
  // a free place like any other message.
  bool Push(TovMsgPtr& message, uint32_t timeoutMs) override;

  // Destroys as many messages as the queue held when called; messages
  // pushed meanwhile may remain.
  void Clear();

  // Image messages carry megabytes where the others carry a few bytes, so
  // the places of the queue bound its messages but not its memory. A
  // producer that asks for room before it makes its next image keeps at
  // most `images` of them waiting here (0, the default: no bound).
  void SetImageRoom(size_t images);
  // Waits until fewer image messages wait in the queue than its room
  // allows, or at once when it has no bound. False on the time-out.
  bool WaitForImageRoom(uint32_t timeoutMs);
  // Image messages in the queue now.
  size_t ImageCount();

 private:
  void ImageGone();

  std::mutex m_ImageLock;  // guards m_Images and m_ImageRoom
  std::condition_variable m_ImageTaken;
  size_t m_Images = 0;
  size_t m_ImageRoom = 0;
};

// The end of the line: every message pushed into it is destroyed at once,
// which is where a semaphore message gives its page back.
class CTovMsgNullQueue : public CTovMsgQueue {
 public:
  bool Push(TovMsgPtr& message, uint32_t timeoutMs) override;
};
