// The edit process: the page filter between the scan thread and the
// driver process, for one-sided and for interleaved two-sided pages.
#include "pipeline/TovEditImageProcess.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "engine/TovBuffer.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "pipeline/TovZerudBlocks.h"

namespace {

// Filters scanned page pieces on their way from the scan queue to the output queue and writes the
// filter's findings into the result blocks that follow them. The filter arrives as a message
// itself; until then, image and result messages pass through unchanged. Within a page the order is
// start, pieces, done, then result blocks, and the current side and piece kind are shared state
// that tells the filter what it is being given. Some results need the paper-size and margin blocks
// first, so their handlers dispatch further messages from inside themselves until both have come.
// The two-sided variant splits each piece, sends the front at once, collects the back, and replays
// it as a page side of its own after the front's results.
CTovTraceLog& TovEditImageProcessTrace() { return CTovTraceLog::Instance(); }

constexpr const char kRegValueDebugImage[] = "DebugImage";
constexpr const char kRegValueDebugDuplexImage[] = "DebugDuplexImage";

// Null means either a message of another type or one without a block; the result handlers then
// pass the message on untouched. The message itself must exist, since callers dereference it to
// get here.
CTovReadData* Payload(CTovMsg& message) {
  auto* block = dynamic_cast<CTovTagPtrMsg<CTovReadData>*>(&message);
  return block ? block->Get() : nullptr;
}

// The raster still has to go downstream after this, so the debug collection is fed from a separate
// copy and not from the raster itself.
bool AppendCopy(CTovImageRaster& collection, CTovImageRaster& raster) {
  CTovImageRaster copy;
  return copy.Copy(raster) && collection.PutContent(copy);
}

}  // namespace

CTovEditImageProcess::CTovEditImageProcess(CTovMsgQueue* scanQueue, CTovMsgQueue* outputQueue)
    : CTovProcess(scanQueue, outputQueue) {
  // The key stays open for the life of the object because the debug values are read again for each
  // piece and page, so a changed switch takes effect while scanning runs.
  OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, m_RegKey);
}

CTovEditImageProcess::~CTovEditImageProcess() { CloseRegKey(m_RegKey); }

bool CTovEditImageProcess::Push(TovMsgPtr& message) {
  return m_PushQueue && m_PushQueue->Push(message, kTovInfinite);
}

// False covers both a failed allocation and a failed push, so callers have a single case to
// handle.
bool CTovEditImageProcess::PushNew(int32_t id) {
  TovMsgPtr message(new (std::nothrow) CTovMsg(id));
  return message && Push(message);
}

// Empty holders are what make WaitAndSetPaperAndMargin wait. Left filled, they would end its loops
// at once and give the filter the previous side's paper size and margins.
void CTovEditImageProcess::ReleaseCopies() {
  m_PaperSizeResult.Release();
  m_MarginResult.Release();
}

// One number serves as switch and as file number: zero turns the dump off, anything else numbers
// the next file. With 7 stored under DebugImage, the page goes to DebugImage007.bmp and 8 is
// written back.
uint32_t CTovEditImageProcess::DebugCounter(const char* name) const { return ReadRegDword(m_RegKey, name, 0); }

void CTovEditImageProcess::Dump(CTovImageRaster& collection, const char* format, uint32_t counter,
                                const char* name, bool advance) {
  char file[64];
  std::snprintf(file, sizeof file, format, counter);
  // Only images of one bit per pixel are inverted: 1 bit times 1 sample gives 1, while 8 bits
  // times 3 samples gives 24 and is saved as it is. The inversion changes the collection in place,
  // which does no harm because it is emptied right after saving.
  if (collection.ImageInfo().bitsPerSample * collection.ImageInfo().samplesPerPixel == 1) collection.Invert();
  collection.SaveBitmap(file);
  collection.SetSize(0);
  if (advance) WriteRegDword(counter + 1, name, m_RegKey);
}

// Failures in here are only traced. Reporting them through this method again could recurse without
// end when memory or the queue is the problem.
void CTovEditImageProcess::SendInnerError() {
  TovEditImageProcessTrace().Printf("Inner error");
  std::unique_ptr<CTovErrorMsg> error(new (std::nothrow) CTovErrorMsg);
  if (!error) {
    TovEditImageProcessTrace().Printf("memory error (SendInnerError)");
    return;
  }
  CTovRequestSenseData sense;
  if (!SetUnKnownError(sense)) {
    TovEditImageProcessTrace().Printf("SetUnKnownError error (SendInnerError)");
    return;
  }
  error->SetSenseData(sense);
  TovMsgPtr message = std::move(error);
  if (!Push(message)) TovEditImageProcessTrace().Printf("m_PushQueue.Push error (SendInnerError)");
}

void CTovEditImageProcess::OnImageStart(TovMsgPtr message) {
  if (m_FilterObject) {
    // The filter has to be told of the new page before its first piece, and the piece kind goes
    // back to FIRST_IMAGE here because the previous page left it at MIDLE_IMAGE.
    m_FilterObject->BeginPage();
    m_PieceKind = FIRST_IMAGE;
  }
  m_bError = false;
  Forward(std::move(message));
}

void CTovEditImageProcess::OnImageData(TovMsgPtr message) {
  if (!m_FilterObject) {
    Forward(std::move(message));
    return;
  }
  // A piece is filtered once the driver's side has room for it.
  if (m_PushQueue) m_PushQueue->WaitForImageRoom(kTovInfinite);
  // On failure the message is not forwarded: its raster has already been taken out, so the error
  // message goes downstream in its place.
  if (!PushPieceImage(message)) {
    TovEditImageProcessTrace().Printf(
        "CTovEditImageProcess::OnImageData() PushPieceImage(msg) failed.");
    SendInnerError();
  }
}

// Takes the raster out of the message, filters it in place through the virtual EditImage, and puts
// it back into the same message for sending. Callers must have checked that a filter is present,
// because EditImage uses it unchecked.
bool CTovEditImageProcess::PushPieceImage(TovMsgPtr& message) {
  auto* image = dynamic_cast<CTovImgMsg*>(message.get());
  std::unique_ptr<CTovImageRaster> raster = image ? image->Take() : nullptr;
  if (!raster) {
    TovEditImageProcessTrace().Printf("CTovEditImageProcess::PushPieceImage ImageRaster == NULL");
    return false;
  }
  if (!EditImage(*raster)) {
    TovEditImageProcessTrace().Printf(
        "CTovEditImageProcess::PushPieceImage !EditImage(*ImageRaster.Ptr())");
    return false;
  }
  // The kind changes as soon as one piece has been filtered, even if that piece yields no output.
  // It has to come before the empty check below, or a filter holding back its first lines would be
  // told FIRST_IMAGE twice.
  m_PieceKind = MIDLE_IMAGE;
  // A filter that keeps all the lines of a piece back gives nothing to send.
  if (raster->GetSize() == 0) return true;
  // In the two-sided process EditImage has left only the front in the raster, so this collects
  // front lines; the back is collected at the end of the page.
  if (m_bComplexed && DebugCounter(kRegValueDebugDuplexImage) != 0) AppendCopy(m_DebugSideImage[FRONT], *raster);
  if (DebugCounter(kRegValueDebugImage) != 0) AppendCopy(m_DebugImage, *raster);
  image->Set(std::move(raster));
  Push(message);
  return true;
}

// The raster is both input and output. The two-sided process overrides this step, and
// PushPieceImage relies on whatever remains in the raster being what should be sent now.
bool CTovEditImageProcess::EditImage(CTovImageRaster& raster) {
  TovEditImageProcessTrace().Printf(
      "CTovEditImageProcess::EditImage(CTovImageRaster &imageRaster) start");
  if (!m_FilterObject->ArrayCollect(raster)) return false;
  return m_FilterObject->Filter(raster, m_PieceKind, Side());
}

void CTovEditImageProcess::OnImageDone(TovMsgPtr message) {
  if (!m_FilterObject) {
    Forward(std::move(message));
    return;
  }
  CTovImageRaster rest;
  // An empty raster passed with LAST_IMAGE lets the filter hand out the lines it was still keeping
  // back. These must be pushed before the done message, which closes the image for the receiver.
  bool ok = m_FilterObject->Filter(rest, LAST_IMAGE, Side());
  const uint32_t counter = DebugCounter(kRegValueDebugImage);
  if (ok && rest.GetSize() != 0) {
    auto last = std::make_unique<CTovImageRaster>();
    ok = last->PutContent(rest);
    if (ok) {
      if (counter != 0) {
        AppendCopy(m_DebugImage, *last);
        Dump(m_DebugImage, "DebugImage%03u.bmp", counter, kRegValueDebugImage, true);
      }
      std::unique_ptr<CTovImgMsg> piece(new (std::nothrow) CTovImgMsg(TOV_MSG_IMAGE));
      if (!piece) {
        TovEditImageProcessTrace().Printf("CTovEditImageProcess::OnImageDone() pNewMsg == NULL.");
        SendInnerError();
        Forward(std::move(message));
        return;
      }
      piece->Set(std::move(last));
      TovMsgPtr pieceMessage = std::move(piece);
      if (!Push(pieceMessage)) {
        TovEditImageProcessTrace().Printf(
            "CTovEditImageProcess::OnImageDone() m_PushQueue.Push((CTovMsg *)pNewMsg is failed.");
        SendInnerError();
        Forward(std::move(message));
        return;
      }
    }
  } else if (ok && counter != 0) {
    Dump(m_DebugImage, "DebugImage%03u.bmp", counter, kRegValueDebugImage, true);
  }
  // Reached with a failed flush or a failed PutContent. The done message still goes on after the
  // error, so the receiver sees the end of the image.
  if (!ok) {
    SendInnerError();
    Forward(std::move(message));
    return;
  }
  ReleaseCopies();
  Forward(std::move(message));
}

// The incoming message is dropped and a next-page message is sent in its place. From here on
// results count as the back's, and the paper-size and margin copies are released so that the back
// waits for its own blocks.
void CTovEditImageProcess::OnNextInformation(TovMsgPtr) {
  m_Side = BACK;
  if (!PushNew(TOV_MSG_NEXT_PAGE)) {
    TovEditImageProcessTrace().Printf("m_PushQueue.Push error (OnNextInformation)");
    return;
  }
  ReleaseCopies();
}

void CTovEditImageProcess::OnPointer(TovMsgPtr message) {
  TovEditImageProcessTrace().Printf("CTovEditImageProcess::OnPointer(CTovMsg *pMsg) start");
  auto* tag = dynamic_cast<CTovTagMsg*>(message.get());
  // A message that is not a tag message gets -1 and takes the default branch, which forwards it.
  switch (tag ? tag->GetTagId() : -1) {
    case TOV_FILTER_OBJECT: {
      auto* filter = dynamic_cast<CTovTagPtrMsg<CTovFilter>*>(message.get());
      // The filter changes owner here and its message ends in this process. A message with the tag
      // but another type leaves the current filter in place.
      if (filter) m_FilterObject.Set(filter->Take());
      message.reset();
      break;
    }
    case TOV_AUTO_SIZE_RESULT: OnAutoSizeResult(std::move(message)); break;
    case TOV_MARGIN_RESULT: {
      const CTovReadData* payload = Payload(*message);
      // A copy is kept because the original block travels on downstream. It is stored even when
      // the message has no block, so that a wait for the margins still comes to an end.
      auto copy = std::make_unique<CTovReadData>();
      if (payload) {
        const auto bytes = payload->Bytes();
        copy->Copy(bytes.data(), bytes.size());
      }
      m_MarginResult.Set(std::move(copy));
      Forward(std::move(message));
      break;
    }
    case TOV_DETECT_COLOR_OR_GRAY_RESULT: OnDetectColorOrGrayResult(std::move(message)); break;
    case TOV_DETECT_SLANT_RESULT: OnDetectSlantResult(std::move(message)); break;
    case TOV_PAPER_SIZE_RESULT: OnDetectPaperSize(std::move(message)); break;
    default: Forward(std::move(message)); break;
  }
  TovEditImageProcessTrace().Printf("CTovEditImageProcess::OnPointer(CTovMsg *pMsg) end");
}

void CTovEditImageProcess::OnTagLong(TovMsgPtr message) {
  auto* tag = dynamic_cast<CTovTagMsg*>(message.get());
  if (tag && tag->GetTagId() == TOV_SCAN_SIDE)
    OnScanSide(std::move(message));
  else
    Forward(std::move(message));
  TovEditImageProcessTrace().Printf("CTovEditImageProcess::OnTagLong(CTovMsg *pMsg) end");
}

void CTovEditImageProcess::OnScanSide(TovMsgPtr message) {
  auto* side = dynamic_cast<CTovTagLongMsg*>(message.get());
  // Values other than 0 and 1 leave the side as it was; the message is forwarded in either case.
  if (side && side->GetLong() == 0) m_Side = FRONT;
  if (side && side->GetLong() == 1) m_Side = BACK;
  Forward(std::move(message));
}

// Dispatch runs the handlers from inside the caller's own handler, and those fill the two holders.
// The caller's result block is held back meanwhile, so messages handled here go downstream before
// it. If the batch ends first, the filter is given nothing and the caller carries on. A filter
// must be present.
void CTovEditImageProcess::WaitAndSetPaperAndMargin() {
  while (!m_PaperSizeResult && !IsEnd()) Dispatch();
  while (!m_MarginResult && !IsEnd()) Dispatch();
  if (!m_PaperSizeResult || !m_MarginResult) return;
  m_FilterObject->SetPaperSizeResult(0, static_cast<int32_t>(m_PaperSizeResult->GetDataContent(CTovReadData::length)),
                                     Side());
  const auto margin = [&](int field) { return static_cast<int32_t>(m_MarginResult->GetDataContent(field)); };
  m_FilterObject->SetMarginResult(margin(CTovReadData::MarginLeft), margin(CTovReadData::MarginRight),
                                  margin(CTovReadData::MarginTop), margin(CTovReadData::MarginBottom), Side());
}

// The filter's values are written into the block that came in, and that same message is forwarded,
// on failure after an error message.
void CTovEditImageProcess::OnAutoSizeResult(TovMsgPtr message) {
  CTovReadData* payload = Payload(*message);
  if (!m_FilterObject || !payload) {
    Forward(std::move(message));
    return;
  }
  TovEditImageProcessTrace().Printf("CTovEditImageProcess::OnAutoSizeResult start");
  WaitAndSetPaperAndMargin();
  uint32_t ulx = 0, uly = 0, width = 0, length = 0;
  if (!m_FilterObject->GetAutoSizeResult(ulx, uly, width, length, Side())) {
    TovEditImageProcessTrace().Printf(
        "CTovEditImageProcess::OnAutoSizeResult() m_FilterObject->GetAutoSizeResult(ulx, uly, "
        "width, length, "
        "m_Side) is failed.");
    SendInnerError();
    Forward(std::move(message));
    return;
  }
  // The sizes are unsigned but tested as signed, so 0xFFFFFFFF reads as -1 and is rejected along
  // with zero. The block then goes on with the values it arrived with.
  if (static_cast<int32_t>(width) > 0 && static_cast<int32_t>(length) > 0) {
    TovEditImageProcessTrace().Printf("Auto Size[%s]ulx=%d,uly=%d,width=%d,length=%d",
                                      Side() == FRONT ? "front" : "back", static_cast<int>(ulx),
                                      static_cast<int>(uly), static_cast<int>(width),
                                      static_cast<int>(length));
    if (!payload->SetDataContent(CTovReadData::ulx, ulx) || !payload->SetDataContent(CTovReadData::uly, uly) ||
        !payload->SetDataContent(CTovReadData::width, width) ||
        !payload->SetDataContent(CTovReadData::length, length)) {
      TovEditImageProcessTrace().Printf(
          "CTovEditImageProcess::OnAutoSizeResult() (*msg)->SetDataContent is failed.");
      SendInnerError();
      Forward(std::move(message));
      return;
    }
  } else {
    TovEditImageProcessTrace().Printf("CTovEditImageProcess::OnAutoSizeResult invalid result");
  }
  TovEditImageProcessTrace().Printf("CTovEditImageProcess::OnAutoSizeResult end");
  Forward(std::move(message));
}

void CTovEditImageProcess::OnDetectColorOrGrayResult(TovMsgPtr message) {
  CTovReadData* payload = Payload(*message);
  if (!m_FilterObject || !payload) {
    Forward(std::move(message));
    return;
  }
  uint32_t isColor = 1, colorLines = 0;
  if (!m_FilterObject->GetDetectColorOrGrayResult(isColor, colorLines, Side())) {
    SendInnerError();
    Forward(std::move(message));
    return;
  }
  TovEditImageProcessTrace().Printf("Detect Color Or Gray [%s]result=%s,ColorLines=%d",
                                    Side() == FRONT ? "Front" : "Back",
                                    isColor != 0 ? "Color" : "Gray", static_cast<int>(colorLines));
  // Each side owns two neighbouring fields, the colour flag and then the line count, so one step
  // in the side moves two fields on. The order of the enumerators in CTovReadData has to keep to
  // this layout.
  const int field = CTovReadData::FrontColorOrGray + 2 * Side();
  // The flag is reduced to 0 or 1, so a filter answer of 255 is stored as 1.
  if (!payload->SetDataContent(field, isColor != 0 ? 1 : 0) || !payload->SetDataContent(field + 1, colorLines)) {
    TovEditImageProcessTrace().Printf(
        "CTovEditImageProcess::OnDetectColorOrGrayResult() (*msg)->SetDataContent is failed.");
    SendInnerError();
  }
  Forward(std::move(message));
}

void CTovEditImageProcess::OnDetectSlantResult(TovMsgPtr message) {
  CTovReadData* payload = Payload(*message);
  if (!m_FilterObject || !payload) {
    Forward(std::move(message));
    return;
  }
  // The paper size and margins must reach the filter before it is asked for the corners, just as
  // for the auto size.
  WaitAndSetPaperAndMargin();
  // Four corners in the order left top, right top, left bottom, right bottom, followed by the
  // slant vector. The loop that stores them depends on this order.
  TovPoint points[5] = {};
  if (!m_FilterObject->GetDetectSlantResult(points[0], points[1], points[2], points[3], points[4], Side())) {
    TovEditImageProcessTrace().Printf(
        "CTovEditImageProcess::OnDetectSlantResult() m_FilterObject->GetDetectSlantResult(leftTop, "
        "rightTop, "
        "leftBottom, rightBottom, slantVector, m_Side) is failed.");
    SendInnerError();
    Forward(std::move(message));
    return;
  }
  const char* side = Side() == FRONT ? "front" : "back";
  TovEditImageProcessTrace().Printf(
      "Slant Detect result[%s](GetFourPointResult(Upper side)):leftTop.x=0x%x, leftTop.y=0x%x; "
      "rightTop.x=0x%x, "
      "rightTop.y=0x%x",
      side, points[0].x, points[0].y, points[1].x, points[1].y);
  TovEditImageProcessTrace().Printf(
      "Slant Detect result[%s](GetFourPointResult(Lower side)):leftBottom.x=0x%x, "
      "leftBottom.y=0x%x; "
      "rightBottom.x=0x%x, rightBottom.y=0x%x",
      side, points[2].x, points[2].y, points[3].x, points[3].y);
  bool written = true;
  for (int i = 0; i < 5 && written; ++i) {
    // Points are stored as x and y pairs counted from leftTop_x: the right bottom corner, i = 3,
    // lands at offsets 6 and 7, the slant vector at 8 and 9. The casts keep the bit pattern, so a
    // coordinate of -1 is stored as 0xFFFFFFFF. The loop stops at the first field that fails.
    const int field = CTovReadData::leftTop_x + 2 * i;
    written = payload->SetDataContent(field, static_cast<uint32_t>(points[i].x)) &&
              payload->SetDataContent(field + 1, static_cast<uint32_t>(points[i].y));
  }
  if (!written) {
    TovEditImageProcessTrace().Printf(
        "CTovEditImageProcess::OnDetectSlantResult() (*msg)->SetDataContent is failed.");
    SendInnerError();
  }
  Forward(std::move(message));
}

void CTovEditImageProcess::OnDetectPaperSize(TovMsgPtr message) {
  const CTovReadData* payload = Payload(*message);
  if (!m_FilterObject || !payload) {
    Forward(std::move(message));
    return;
  }
  // An existing copy is reused, so a second block for the same side overwrites the first. Without
  // a filter no copy is made at all, as only the filter is given it.
  if (!m_PaperSizeResult) {
    std::unique_ptr<CTovReadData> copy(new (std::nothrow) CTovReadData);
    if (!copy) {
      TovEditImageProcessTrace().Printf(
          "CTovEditImageProcess::OnDetectPaperSize() (m_PaperSizeResult == NULL) && "
          "(m_PaperSizeResult = new "
          "CTovReadData) == NULL is failed.");
      SendInnerError();
      Forward(std::move(message));
      return;
    }
    m_PaperSizeResult.Set(std::move(copy));
  }
  const auto bytes = payload->Bytes();
  m_PaperSizeResult->Copy(bytes.data(), bytes.size());
  Forward(std::move(message));
}

CTovEditComplexedImageProcess::CTovEditComplexedImageProcess(CTovMsgQueue* scanQueue, CTovMsgQueue* outputQueue)
    : CTovEditImageProcess(scanQueue, outputQueue) {
  m_bComplexed = true;
  m_BackImage.SetType(rst::LISTBUFFER);
  // A null worker is allowed: EditImage then filters both sides on this thread.
  m_BackWorker.reset(new (std::nothrow) CTovSideWorker(CTovTraceLog::ThreadName()));
}

// Raw pieces carry both sides, so the side named by the incoming message is ignored and the front,
// 0, is announced. The back's own side message, 1, is sent later by PushBackImageAndInformation.
void CTovEditComplexedImageProcess::OnScanSide(TovMsgPtr message) {
  message.reset();
  m_Side = FRONT;
  TovMsgPtr front(new (std::nothrow) CTovTagLongMsg(TOV_SCAN_SIDE, 0));
  if (!front || !Push(front))
    TovEditImageProcessTrace().Printf(
        "m_PushQueue.Push error (in CTovEditComplexedImageProcess::OnScanSide)");
}

bool CTovEditComplexedImageProcess::EditImage(CTovImageRaster& raster) {
  TovEditImageProcessTrace().Printf(
      "CTovEditComplexedImageProcess::EditImage(CTovImageRaster &imageRaster) start");
  CTovImageRaster back;
  // After this the front is in the raster and the back in the local one. The front stays there for
  // PushPieceImage to send.
  if (!m_FilterObject->Separate(raster, back)) return false;
  // The sides keep their own state in the filter: the back goes through
  // the chain beside the front, and each comes out as it would alone.
  CTovFilter& filter = *m_FilterObject;
  const int32_t kind = m_PieceKind;
  // The task refers to the local back raster and to the filter, so this method must not return
  // while it runs. The kind is copied beforehand, and both sides of a piece get the same one.
  const bool beside = m_BackWorker && m_BackWorker->Start([&filter, &back, kind] { return filter.Filter(back, kind, BACK); });
  const bool front = filter.Filter(raster, kind, FRONT);
  // Wait comes before the front's result is looked at, so a failed front cannot leave the worker
  // using a raster that has gone. If the worker did not start, the back is filtered here, and only
  // when the front succeeded.
  const bool rear = beside ? m_BackWorker->Wait() : front && filter.Filter(back, kind, BACK);
  if (!front || !rear) return false;
  // The back piles up here until the front's results have gone through. A piece for which the
  // filter returns no back lines is no error.
  if (back.GetSize() != 0 && !m_BackImage.PutContent(back)) {
    TovEditImageProcessTrace().Printf(
        "CTovEditComplexedImageProcess::EditImage() !m_BackImage.PutContent(backImage)");
    return false;
  }
  return true;
}

void CTovEditComplexedImageProcess::OnImageDone(TovMsgPtr message) {
  rawOnImageDone(std::move(message));
  // Runs after both sides are finished and on the failure paths too, so the next page starts with
  // empty holders.
  ReleaseCopies();
}

void CTovEditComplexedImageProcess::rawOnImageDone(TovMsgPtr message) {
  if (!m_FilterObject) {
    Forward(std::move(message));
    return;
  }
  // After a failure the done message still closes the front image, and the callers return before
  // any back image is sent.
  const auto fail = [&](const char* trace) {
    TovEditImageProcessTrace().Printf("%s", trace);
    SendInnerError();
    Forward(std::move(message));
  };
  CTovImageRaster rest;
  if (!m_FilterObject->Filter(rest, LAST_IMAGE, FRONT)) {
    fail("CTovEditComplexedImageProcess::rawOnImageDone() m_FilterObject->Filter(tmp, LAST_IMAGE, FRONT) is failed.");
    return;
  }
  const uint32_t counter = DebugCounter("DebugDuplexImage");
  if (rest.GetSize() != 0) {
    auto last = std::make_unique<CTovImageRaster>();
    if (!last->PutContent(rest)) {
      fail("CTovEditComplexedImageProcess::rawOnImageDone() img==NULL || img->PutContent(tmp) is failed.");
      return;
    }
    if (counter != 0) AppendCopy(m_DebugSideImage[FRONT], *last);
    std::unique_ptr<CTovImgMsg> piece(new (std::nothrow) CTovImgMsg(TOV_MSG_IMAGE));
    if (!piece) {
      fail("CTovEditComplexedImageProcess::rawOnImageDone() pNewMsg == NULL.");
      return;
    }
    piece->Set(std::move(last));
    TovMsgPtr pieceMessage = std::move(piece);
    if (!Push(pieceMessage)) {
      fail("CTovEditComplexedImageProcess::rawOnImageDone() m_PushQueue.Push((CTovMsg *)pNewMsg) is failed.");
      return;
    }
  }
  // The counter is not advanced, so that front and back share a number: with 5 stored,
  // DebugFrontImage005.bmp is written here and DebugBackImage005.bmp later, and only then is 6
  // stored.
  if (counter != 0) Dump(m_DebugSideImage[FRONT], "DebugFrontImage%03u.bmp", counter, "DebugDuplexImage", false);
  Forward(std::move(message));
  // The front's result blocks are handled inside this call, while the side is still the front.
  // OnNextInformation then switches to the back, which has to happen before the back image is sent
  // and its results arrive.
  DispatchUntilHandled(TOV_MSG_NEXT_INFORMATION);
  PushBackImageAndInformation();
}

void CTovEditComplexedImageProcess::DispatchUntilHandled(int32_t id) {
  while (!IsEnd()) {
    // Other messages are handled normally along the way. The caller is not told whether the
    // message came or the batch ended.
    if (Dispatch() == id) return;
  }
}

// Sends the collected back as start, side, image and done, the sequence a one-sided page has. The
// messages are pushed directly and not through OnImageStart, so the filter does not begin a new
// page between the two sides.
bool CTovEditComplexedImageProcess::PushBackImageAndInformation() {
  CTovImageRaster rest;
  if (!m_FilterObject->Filter(rest, LAST_IMAGE, BACK)) return false;
  // The last lines join the collected ones, so the whole back goes out as a single image.
  if (rest.GetSize() != 0 && !m_BackImage.PutContent(rest)) return false;
  if (!PushNew(TOV_MSG_IMAGE_START)) return false;
  TovMsgPtr side(new (std::nothrow) CTovTagLongMsg(TOV_SCAN_SIDE, 1));
  if (!side || !Push(side)) {
    TovEditImageProcessTrace().Printf(
        "m_PushQueue.Push error (in CTovEditComplexedImageProcess::PushBackImageAndInformation)");
    return false;
  }
  // The start message has already gone out by now, so a done message follows the error to close
  // the image.
  const auto fail = [&](const char* trace) {
    TovEditImageProcessTrace().Printf("%s", trace);
    SendInnerError();
    PushNew(TOV_MSG_IMAGE_DONE);
    return false;
  };
  std::unique_ptr<CTovImgMsg> piece(new (std::nothrow) CTovImgMsg(TOV_MSG_IMAGE));
  if (!piece) return fail("CTovEditComplexedImageProcess::PushBackImageAndInformation() pMsg == NULL.");
  const uint32_t counter = DebugCounter("DebugDuplexImage");
  if (counter != 0) {
    // Dump may invert its collection and always empties it, so it works on a copy; the back image
    // itself is still to be sent.
    AppendCopy(m_DebugSideImage[BACK], m_BackImage);
    Dump(m_DebugSideImage[BACK], "DebugBackImage%03u.bmp", counter, "DebugDuplexImage", true);
  }
  piece->Set(std::make_unique<CTovImageRaster>());
  // Appending may have left the position elsewhere, so it is set to the start before the content
  // is handed over.
  if (!m_BackImage.Seek(0, SEEK_SET))
    return fail("CTovEditComplexedImageProcess::PushBackImageAndInformation() m_BackImage.Seek(0, SEEK_SET) is failed");
  m_BackImage.MoveTo(*piece->Get());
  // The member is used again for the next page, so it is given its buffer type anew after its
  // content has moved out.
  m_BackImage.SetType(rst::LISTBUFFER);
  TovMsgPtr message = std::move(piece);
  if (!Push(message))
    return fail(
        "CTovEditComplexedImageProcess::PushBackImageAndInformation() m_PushQueue.Push((CTovMsg *)pMsg) is failed.");
  if (!PushNew(TOV_MSG_IMAGE_DONE)) return false;
  // The back's result blocks are handled here, with the side set to the back. Returning earlier
  // would let OnImageDone release the paper-size and margin copies while those results may still
  // need them.
  DispatchUntilHandled(TOV_MSG_NEXT_PAGE);
  return true;
}
