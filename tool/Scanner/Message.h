// Messages between the tool's threads and the locked queues that carry them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CMsgBuffer;

// The type codes every message class answers; a consumer dispatches on them
// (and on the tag of a long or string message), never on the C++ type.
enum : int32_t {
  kMsgStart = 0,
  kMsgEnd = 1,
  kMsgLong = 2,
  kMsgCmdError = 4,
  kMsgBuffer = 5,
  kMsgAddressData = 6,
  kMsgImage = 7,
  kMsgPageStart = 8,
  kMsgPageEnd = 9,
  kMsgString = 11,
};

// The id of a status text, and of a compare status text.
inline constexpr int32_t kStatusTextId = 56;
inline constexpr int32_t kCompareTextId = 57;

class CMessage {
 public:
  virtual ~CMessage() = default;
  virtual int32_t GetType() const = 0;
};

// A list that any number of threads fill and drain. A posted message belongs
// to the queue; the one that takes it owns it.
class CMessageQueue {
 public:
  explicit CMessageQueue(bool deleteOnDestroy);
  ~CMessageQueue();
  CMessageQueue(const CMessageQueue&) = delete;
  CMessageQueue& operator=(const CMessageQueue&) = delete;

  // A null message may be posted and is taken like any other.
  void Post(std::unique_ptr<CMessage> message);
  // The head of the queue. Without wait: none at once when empty (a posted
  // null reads the same; use TryGet to tell them apart). With wait: polls
  // every millisecond until a message arrives; the producer always ends a
  // run with an end marker or an error, so the wait ends.
  std::unique_ptr<CMessage> Get(bool wait);
  // Without waiting: false when the queue was empty.
  bool TryGet(std::unique_ptr<CMessage>& out);
  void RemoveAll();
  // Takes and deletes messages until one of `type` has been taken.
  void WaitFor(int32_t type);
  // The bytes of the queued data blocks. The three data operations expect a
  // producer that has finished.
  uint32_t TotalDataLength();
  bool CollectData(CMsgBuffer& out);
  bool ReadData(void* data, uint32_t length);
  void PostString(const std::string& text);
  bool IsEmpty();

 private:
  void Lock();
  void Unlock() { m_lock.store(0, std::memory_order_release); }

  std::atomic<uint32_t> m_lock{0};  // guards m_list: 0 free, 1 taken
  const bool m_deleteOnDestroy;
  std::deque<std::unique_ptr<CMessage>> m_list;
};

// Markers that frame a run and its pages.
class CMessageStart final : public CMessage {
 public:
  int32_t GetType() const override { return kMsgStart; }
};
class CMessageEnd final : public CMessage {
 public:
  int32_t GetType() const override { return kMsgEnd; }
};
class CMessagePageStart final : public CMessage {
 public:
  int32_t GetType() const override { return kMsgPageStart; }
};
class CMessagePageEnd final : public CMessage {
 public:
  int32_t GetType() const override { return kMsgPageEnd; }
};

// A message that carries a number: a setting tag, a progress kind, a text id.
class CMessageAny : public CMessage {
 public:
  virtual int32_t GetTag() const = 0;
};

struct tagMESSAGELONG {
  int32_t tag = 0;
  int32_t value = 0;
};

class CMessageLong final : public CMessageAny, public tagMESSAGELONG {
 public:
  CMessageLong(int32_t t, int32_t v) : tagMESSAGELONG{t, v} {}
  int32_t GetType() const override { return kMsgLong; }
  int32_t GetTag() const override { return tag; }
};

struct tagMESSAGESTRING {
  int32_t id = 0;
};

class CMessageString final : public CMessageAny, public tagMESSAGESTRING {
 public:
  CMessageString(int32_t i, std::string t) : tagMESSAGESTRING{i}, text(std::move(t)) {}
  int32_t GetType() const override { return kMsgString; }
  int32_t GetTag() const override { return id; }
  std::string text;
};
