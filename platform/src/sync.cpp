// Events, counting semaphores and thread message queues.
#include "platform/sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Waits on `cv` until `ready()` holds or timeoutMs passed; kInfinite never
// gives up. True when `ready()` held.
template <class Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
             uint32_t timeoutMs, Ready ready) {
  if (timeoutMs == kInfinite) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_until(lock, Clock::now() + std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

// ---- Event ----

struct Event::State {
  // Guards set; cv is signalled under it.
  std::mutex mutex;
  std::condition_variable cv;
  bool manualReset;
  bool set;
};

Event::Event(bool manualReset, bool initiallySet)
    : state_(std::make_shared<State>()) {
  state_->manualReset = manualReset;
  state_->set = initiallySet;
}

void Event::Set() {
  std::lock_guard lock(state_->mutex);
  state_->set = true;
  // An auto-reset event lets exactly one waiter through; the one that
  // wakes consumes the signal, so waking more would only make them wait
  // again.
  if (state_->manualReset)
    state_->cv.notify_all();
  else
    state_->cv.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(state_->mutex);
  state_->set = false;
}

bool Event::Wait(uint32_t timeoutMs) const {
  std::unique_lock lock(state_->mutex);
  if (!WaitFor(state_->cv, lock, timeoutMs, [this] { return state_->set; })) return false;
  if (!state_->manualReset) state_->set = false;
  return true;
}

// ---- Semaphore ----

struct Semaphore::State {
  // Guards count; cv is signalled under it.
  std::mutex mutex;
  std::condition_variable cv;
  int32_t count;
  int32_t maximum;
};

Semaphore::Semaphore(int32_t initial, int32_t maximum) : state_(std::make_shared<State>()) {
  // The system refuses such a semaphore; a constructor cannot, so the
  // numbers are brought into range instead.
  state_->maximum = std::max<int32_t>(maximum, 1);
  state_->count = std::clamp<int32_t>(initial, 0, state_->maximum);
}

bool Semaphore::Wait(uint32_t timeoutMs) const {
  std::unique_lock lock(state_->mutex);
  if (!WaitFor(state_->cv, lock, timeoutMs, [this] { return state_->count > 0; })) return false;
  --state_->count;
  return true;
}

bool Semaphore::Release(int32_t count, int32_t* previous) const {
  if (count <= 0) return false;
  std::lock_guard lock(state_->mutex);
  // Written so that it cannot overflow: count <= maximum - current.
  if (count > state_->maximum - state_->count) return false;
  if (previous) *previous = state_->count;
  state_->count += count;
  if (count == 1)
    state_->cv.notify_one();
  else
    state_->cv.notify_all();
  return true;
}

int32_t Semaphore::Count() const {
  std::lock_guard lock(state_->mutex);
  return state_->count;
}

// ---- Thread message queues ----

namespace {

struct MessageQueue {
  // Guards messages and closed; cv is signalled under it.
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<ThreadMessage> messages;
  bool closed = false;  // its thread has ended: posts fail from now on
};

// Every live queue by its thread's id. A poster takes a shared reference
// under the lock, so a queue whose thread ends meanwhile stays valid and
// only refuses the post.
class QueueRegistry {
 public:
  std::shared_ptr<MessageQueue> Find(uint32_t threadId) {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(threadId);
    return it == queues_.end() ? nullptr : it->second;
  }
  void Add(uint32_t threadId, std::shared_ptr<MessageQueue> queue) {
    std::lock_guard lock(mutex_);
    queues_[threadId] = std::move(queue);
  }
  void Remove(uint32_t threadId, const MessageQueue* queue) {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(threadId);
    if (it != queues_.end() && it->second.get() == queue) queues_.erase(it);
  }

 private:
  // Guards queues_.
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<MessageQueue>> queues_;
};

// Never destroyed: threads may end (and drop their queues) while the
// process is already running its static destructors.
QueueRegistry& Registry() {
  static QueueRegistry* registry = new QueueRegistry;
  return *registry;
}

// The calling thread's queue; it goes when the thread ends.
class QueueOwner {
 public:
  ~QueueOwner() {
    if (!queue_) return;
    Registry().Remove(threadId_, queue_.get());
    std::deque<ThreadMessage> left;
    {
      std::lock_guard lock(queue_->mutex);
      queue_->closed = true;
      left.swap(queue_->messages);
    }
    // What nobody read goes here, payloads and all; outside the lock, since
    // a record's destructor is free to post.
  }
  MessageQueue& Get() {
    if (!queue_) {
      queue_ = std::make_shared<MessageQueue>();
      threadId_ = CurrentThreadId();
      Registry().Add(threadId_, queue_);
    }
    return *queue_;
  }

 private:
  std::shared_ptr<MessageQueue> queue_;
  uint32_t threadId_ = 0;
};

MessageQueue& OwnQueue() {
  thread_local QueueOwner owner;
  return owner.Get();
}

bool Push(MessageQueue& queue, ThreadMessage&& message) {
  std::lock_guard lock(queue.mutex);
  if (queue.closed) return false;
  queue.messages.push_back(std::move(message));
  queue.cv.notify_one();
  return true;
}

}  // namespace

void EnsureMessageQueue() { OwnQueue(); }

bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam,
                       intptr_t lParam, MessagePayload payload) {
  std::shared_ptr<MessageQueue> queue = Registry().Find(threadId);
  return queue && Push(*queue, ThreadMessage{message, wParam, lParam, std::move(payload)});
}

void PostQuitMessage(int32_t exitCode) {
  // The quit message takes its place behind what is already queued, so
  // the thread still serves the requests that came before it.
  Push(OwnQueue(), ThreadMessage{kQuitMessage, static_cast<uintptr_t>(exitCode), 0, {}});
}

GetResult GetThreadMessage(ThreadMessage& out, uint32_t timeoutMs) {
  MessageQueue& queue = OwnQueue();
  ThreadMessage taken;
  {
    std::unique_lock lock(queue.mutex);
    if (!WaitFor(queue.cv, lock, timeoutMs, [&] { return !queue.messages.empty(); }))
      return GetResult::Timeout;
    taken = std::move(queue.messages.front());
    queue.messages.pop_front();
  }
  // The payload `out` held before goes only now, outside the lock.
  out = std::move(taken);
  return out.message == kQuitMessage ? GetResult::Quit : GetResult::Message;
}

bool PeekThreadMessage(ThreadMessage& out) {
  MessageQueue& queue = OwnQueue();
  ThreadMessage taken;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.messages.empty()) return false;
    taken = std::move(queue.messages.front());
    queue.messages.pop_front();
  }
  out = std::move(taken);
  return true;
}

}  // namespace platform
