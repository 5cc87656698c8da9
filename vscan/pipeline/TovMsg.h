// The messages that the scan thread, the edit process and the driver
// process exchange: whoever holds a message owns it, so every hand-over is
// a move of its unique owner.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/TovCdbData.h"
#include "engine/TovImageRaster.h"
#include "pipeline/TovAutoPtr.h"
#include "platform/sync.h"

enum TovMsgId : int32_t {
  TOV_MSG_ABORT = 0,
  TOV_MSG_BATCH_START = 1,
  TOV_MSG_IMAGE_START = 2,
  TOV_MSG_IMAGE = 3,
  TOV_MSG_IMAGE_DONE = 4,
  TOV_MSG_NEXT_INFORMATION = 5,
  TOV_MSG_NEXT_PAGE = 6,
  TOV_MSG_BATCH_DONE = 7,
  TOV_MSG_ERROR = 8,
  TOV_MSG_TAG_LONG = 9,
  TOV_MSG_TAG_ASCII = 10,
  TOV_MSG_TAG_RAT = 11,
  TOV_MSG_TAG_POINTER = 12,
  TOV_MSG_TAG_RASTER = 13,
  TOV_MSG_SEMAPHORE = 14,
};

// Tags of TOV_MSG_TAG_LONG.
enum TovLongTagId : int32_t {
  // 0 front, 1 back, 2 both sides in one two-sided image.
  TOV_SCAN_SIDE = 0,
};

// Tags of TOV_MSG_TAG_POINTER.
enum TovPointerTagId : int32_t {
  TOV_FILTER_OBJECT = 3,
  TOV_AUTO_SIZE_RESULT = 4,
  TOV_MARGIN_RESULT = 5,
  TOV_DETECT_COLOR_OR_GRAY_RESULT = 9,
  TOV_DETECT_SLANT_RESULT = 10,
  TOV_PAPER_SIZE_RESULT = 11,
};

// The id's name as the trace shows it; "UnKnownMessage" outside the table.
const char* TovMsgName(int32_t id);

class CTovMsg {
 public:
  explicit CTovMsg(int32_t id) : m_MsgId(id) {}
  virtual ~CTovMsg() = default;
  CTovMsg(const CTovMsg&) = delete;
  CTovMsg& operator=(const CTovMsg&) = delete;

  virtual int32_t GetMsgId() const { return m_MsgId; }

 private:
  int32_t m_MsgId;
};

using TovMsgPtr = std::unique_ptr<CTovMsg>;

// A page side's start (no raster) or one piece of it, owning its raster.
class CTovImgMsg : public CTovMsg, public CTovAutoPtr<CTovImageRaster> {
 public:
  explicit CTovImgMsg(int32_t id = TOV_MSG_IMAGE) : CTovMsg(id) {}
};

class CTovErrorMsg : public CTovMsg {
 public:
  CTovErrorMsg() : CTovMsg(TOV_MSG_ERROR) {}

  // The 14 bytes and the extra word of `source`.
  bool SetSenseData(const CTovRequestSenseData& source);
  CTovRequestSenseData& GetSenseData() { return m_SenseData; }
  const CTovRequestSenseData& GetSenseData() const { return m_SenseData; }

 private:
  CTovRequestSenseData m_SenseData;
};

// Ends one page's pacing: destroying it gives the scan thread one more page.
class CTovSemaphoreMsg : public CTovMsg {
 public:
  explicit CTovSemaphoreMsg(std::optional<platform::Semaphore> duplicate)
      : CTovMsg(TOV_MSG_SEMAPHORE), m_hSemaphore(std::move(duplicate)) {}
  ~CTovSemaphoreMsg() override;

  bool HasSemaphore() const { return m_hSemaphore.has_value(); }

 private:
  std::optional<platform::Semaphore> m_hSemaphore;
};

class CTovTagMsg : public CTovMsg {
 public:
  CTovTagMsg(int32_t id, int32_t tagId) : CTovMsg(id), m_TagId(tagId) {}

  virtual int32_t GetTagId() const { return m_TagId; }
  virtual void SetTagId(int32_t tagId) { m_TagId = tagId; }
  // A second word of the tag; 0 in every message this library builds.
  virtual int32_t GetTagExtra() const { return m_TagExtra; }
  virtual void SetTagExtra(int32_t value) { m_TagExtra = value; }

 private:
  int32_t m_TagId;
  int32_t m_TagExtra = 0;
};

class CTovTagLongMsg : public CTovTagMsg {
 public:
  CTovTagLongMsg(int32_t tagId, int32_t value) : CTovTagMsg(TOV_MSG_TAG_LONG, tagId), m_Value(value) {}

  virtual void SetLong(int32_t value) { m_Value = value; }
  virtual int32_t GetLong() const { return m_Value; }

 private:
  int32_t m_Value;
};

// A tagged object: the page filter or a result block. A receiver that
// keeps the object takes it (Take) before it destroys the message.
template <class T>
class CTovTagPtrMsg : public CTovTagMsg, public CTovAutoPtr<T> {
 public:
  CTovTagPtrMsg(std::unique_ptr<T> object, int32_t tagId)
      : CTovTagMsg(TOV_MSG_TAG_POINTER, tagId), CTovAutoPtr<T>(std::move(object)) {}
};

// Sense data of the errors the pipeline reports; each writes its fields in
// order and stops at the first write that fails.
// The end of a page: `residue` bytes of the request were not delivered.
bool SetInformationBytes(CTovRequestSenseData& sense, uint32_t residue);
bool SetNoPaperError(CTovRequestSenseData& sense);
bool SetSequenceError(CTovRequestSenseData& sense);
bool SetUnKnownError(CTovRequestSenseData& sense);
// A system resource failure (the driver process's memory shortage).
bool SetMemoryError(CTovRequestSenseData& sense);
