// The kit's queue messages and queues: what travels from the scan thread
// to the filter thread and on to the application.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "kit/rat.h"

// Message kinds, in the kit's numbering.
enum class SDKMsgKind : int {
  WindowStart = 0,
  WindowDone = 1,
  TagLong = 2,
  Data = 3,
  Error = 4,
  ScanDone = 5,
  TagAscii = 6,
  TagRat = 7,
  BardataReady = 8,
  NextPage = 9,
};

class SDKMsgC {
 public:
  virtual ~SDKMsgC() = default;
  SDKMsgKind Kind() const { return kind_; }
  // The class name, as traces show it ("SDKMsgDataC", ...).
  virtual const char* ClassName() const = 0;

 protected:
  explicit SDKMsgC(SDKMsgKind kind) : kind_(kind) {}

 private:
  SDKMsgKind kind_;
};

class SDKMsgWindowStartC final : public SDKMsgC {
 public:
  explicit SDKMsgWindowStartC(bool started) : SDKMsgC(SDKMsgKind::WindowStart), m_bStarted(started) {}
  const char* ClassName() const override { return "SDKMsgWindowStartC"; }
  bool m_bStarted;
};

class SDKMsgWindowDoneC final : public SDKMsgC {
 public:
  SDKMsgWindowDoneC() : SDKMsgC(SDKMsgKind::WindowDone) {}
  const char* ClassName() const override { return "SDKMsgWindowDoneC"; }
};

// A tag value that travels with a page. Long values are 64-bit so that a
// tag carrying a record's address holds it whole.
class SDKMsgTagLongC : public SDKMsgC {
 public:
  SDKMsgTagLongC(uint16_t tag, long value) : SDKMsgC(SDKMsgKind::TagLong), m_nTag(tag), m_lValue(value) {}
  const char* ClassName() const override { return "SDKMsgTagLongC"; }
  uint16_t m_nTag;
  long m_lValue;
};

class SDKMsgTagAsciiC final : public SDKMsgC {
 public:
  SDKMsgTagAsciiC(uint16_t tag, std::string text)
      : SDKMsgC(SDKMsgKind::TagAscii), m_nTag(tag), m_strValue(std::move(text)) {}
  const char* ClassName() const override { return "SDKMsgTagAsciiC"; }
  uint16_t m_nTag;
  std::string m_strValue;
};

class SDKMsgTagRatC final : public SDKMsgC {
 public:
  SDKMsgTagRatC(uint16_t tag, const SDKRatC& value)
      : SDKMsgC(SDKMsgKind::TagRat), m_nTag(tag), m_Value(value) {}
  const char* ClassName() const override { return "SDKMsgTagRatC"; }
  uint16_t m_nTag;
  SDKRatC m_Value;
};

// Page data. Its byte count may be lowered after filling, never raised
// above the capacity it was made with.
class SDKMsgDataC final : public SDKMsgC {
 public:
  // Throws std::bad_alloc when the bytes cannot be had. The bytes are not
  // cleared: whoever makes the message fills it.
  explicit SDKMsgDataC(uint32_t capacity);
  // Page-sized blocks go back to a small store for the next message of
  // about their size (the read loop's and the filter thread's pieces
  // differ by a few lines), so that a batch does not fault in fresh memory
  // for every piece of every page.
  ~SDKMsgDataC() override;
  SDKMsgDataC(const SDKMsgDataC&) = delete;
  SDKMsgDataC& operator=(const SDKMsgDataC&) = delete;
  const char* ClassName() const override { return "SDKMsgDataC"; }
  uint8_t* Data() { return m_pData; }
  const uint8_t* Data() const { return m_pData; }
  uint32_t Size() const { return m_nSize; }
  uint32_t Capacity() const { return m_nCapacity; }
  // False (and nothing changes) for a size above the capacity.
  bool SetSize(uint32_t size);
  // Blocks the store holds now, for the tests.
  static size_t StoredBlocks();

 private:
  uint8_t* m_pData;  // from the block store
  uint32_t m_nCapacity;
  uint32_t m_nSize;
};

class SDKMsgErrorC final : public SDKMsgC {
 public:
  explicit SDKMsgErrorC(int code) : SDKMsgC(SDKMsgKind::Error), m_nCode(code) {}
  const char* ClassName() const override { return "SDKMsgErrorC"; }
  int m_nCode;
};

class SDKMsgScanDoneC final : public SDKMsgC {
 public:
  SDKMsgScanDoneC() : SDKMsgC(SDKMsgKind::ScanDone) {}
  const char* ClassName() const override { return "SDKMsgScanDoneC"; }
};

class SDKMsgBardataReadyC final : public SDKMsgC {
 public:
  SDKMsgBardataReadyC() : SDKMsgC(SDKMsgKind::BardataReady) {}
  const char* ClassName() const override { return "SDKMsgBardataReadyC"; }
};

class SDKMsgNextPageC final : public SDKMsgC {
 public:
  SDKMsgNextPageC() : SDKMsgC(SDKMsgKind::NextPage) {}
  const char* ClassName() const override { return "SDKMsgNextPageC"; }
};

using SDKMsgPtr = std::unique_ptr<SDKMsgC>;

// The kit's image-skip mark: a long tag of a window whose value 1 drops the
// window's image (the application never sees it as a page) and 0 lets it
// go out.
constexpr uint16_t kTagImageSkip = 30781;

// A locked queue of messages, first in first out. The queue owns what it
// holds; Get hands a message to the caller, who then owns it.
class SDKQueueC {
 public:
  static constexpr uint32_t kWaitForever = 0xFFFFFFFF;

  SDKQueueC() = default;
  virtual ~SDKQueueC() = default;
  SDKQueueC(const SDKQueueC&) = delete;
  SDKQueueC& operator=(const SDKQueueC&) = delete;

  virtual void Put(SDKMsgPtr message);
  // Puts a message in front of all others.
  void PutTop(SDKMsgPtr message);
  // The first message, waiting up to timeoutMs; null when none came.
  virtual SDKMsgPtr Get(uint32_t timeoutMs = 0);
  size_t Count() const;
  // The messages of one kind the queue holds.
  size_t CountOf(SDKMsgKind kind) const;
  void Clear();

 private:
  // Guards m_messages; m_ready is signalled under it.
  mutable std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<SDKMsgPtr> m_messages;
};
