// The edit thread's stage: every raw piece of a page goes through the page
// filter, and the filter's detection results are written into the result
// blocks that travel with the page to the driver process.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/TovCdbData.h"
#include "engine/TovImageRaster.h"
#include "pipeline/TovAutoPtr.h"
#include "pipeline/TovFilter.h"
#include "pipeline/TovMsgQueue.h"
#include "pipeline/TovProcess.h"
#include "pipeline/TovSideWorker.h"
#include "platform/registry.h"

// Pages that hold one side each.
class CTovEditImageProcess : public CTovProcess {
 public:
  static constexpr int kSides = 2;

  // `scanQueue` is read, `outputQueue` written; neither is owned.
  CTovEditImageProcess(CTovMsgQueue* scanQueue, CTovMsgQueue* outputQueue);
  ~CTovEditImageProcess() override;

  void OnImageStart(TovMsgPtr message) override;
  void OnImageData(TovMsgPtr message) override;
  void OnImageDone(TovMsgPtr message) override;
  void OnNextInformation(TovMsgPtr message) override;
  void OnPointer(TovMsgPtr message) override;
  void OnTagLong(TovMsgPtr message) override;

 protected:
  virtual void OnScanSide(TovMsgPtr message);
  virtual bool EditImage(CTovImageRaster& raster);
  // An error message downstream in place of what failed.
  void SendInnerError();
  bool PushPieceImage(TovMsgPtr& message);
  // Into the output queue, waiting without limit; false leaves it with the caller.
  bool Push(TovMsgPtr& message);
  bool PushNew(int32_t id);
  void ReleaseCopies();
  TovSide Side() const { return m_Side == FRONT ? FRONT : BACK; }
  uint32_t DebugCounter(const char* name) const;
  // Writes `collection` as the file `format` numbered `counter`, then
  // empties it; `advance` stores counter + 1 under `name`.
  void Dump(CTovImageRaster& collection, const char* format, uint32_t counter, const char* name, bool advance);

  void OnAutoSizeResult(TovMsgPtr message);
  void OnDetectColorOrGrayResult(TovMsgPtr message);
  void OnDetectSlantResult(TovMsgPtr message);
  void OnDetectPaperSize(TovMsgPtr message);
  // Waits for the page's paper-size and margin blocks and hands them to
  // the filter.
  void WaitAndSetPaperAndMargin();

  CTovAutoPtr<CTovFilter> m_FilterObject;
  // "\General": the debug switches.
  platform::RegKey m_RegKey;
  CTovImageRaster m_DebugSideImage[kSides];
  CTovImageRaster m_DebugImage;
  CTovAutoPtr<CTovReadData> m_PaperSizeResult;
  CTovAutoPtr<CTovReadData> m_MarginResult;
  // Set by the two-sided process, whose front pieces feed its own dumps.
  bool m_bComplexed = false;
};

// Two-sided pages whose raw pieces hold both sides interleaved: the front
// goes on as it comes, the back follows whole after the front's results.
class CTovEditComplexedImageProcess : public CTovEditImageProcess {
 public:
  CTovEditComplexedImageProcess(CTovMsgQueue* scanQueue, CTovMsgQueue* outputQueue);

  void OnImageDone(TovMsgPtr message) override;

 protected:
  void OnScanSide(TovMsgPtr message) override;
  bool EditImage(CTovImageRaster& raster) override;
  void rawOnImageDone(TovMsgPtr message);
  bool PushBackImageAndInformation();
  // Dispatches until a message `id` has been handled or the batch ended.
  void DispatchUntilHandled(int32_t id);

  CTovImageRaster m_BackImage;
  // Filters the back of each piece while this thread filters the front.
  std::unique_ptr<CTovSideWorker> m_BackWorker;
};
