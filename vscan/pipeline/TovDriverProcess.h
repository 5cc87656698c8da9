// The last stage of the pipeline, the one the driver's commands talk to: it
// keeps the finished page, the raw pages kept for resampling and the
// detection results, and pumps the output queue itself when it must wait.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/TovCdbData.h"
#include "engine/TovImageRaster.h"
#include "engine/TovSetting.h"
#include "pipeline/TovAutoPtr.h"
#include "pipeline/TovFilter.h"
#include "pipeline/TovMsgQueue.h"
#include "pipeline/TovProcess.h"
#include "platform/registry.h"
#include "vscan/exports.h"

// A page (or raw page) held for the driver, with whether all of it is there.
class CTovStoreImage : public CTovImageRaster {
 public:
  bool IsComplete() const { return m_bComplete; }
  void SetComplete(bool complete) { m_bComplete = complete; }
  // Takes up to `count` bytes off the front. The read that empties the
  // store short of what was asked ends the page; one that takes exactly
  // the rest leaves it complete, so that the next READ ends it.
  size_t Read(void* destination, size_t count) override;

 private:
  bool m_bComplete = false;
};

class CTovDriverProcess : public CTovProcess {
 public:
  static constexpr int kSides = 2;

  // The store and the sense block are the library's and stay with it; the
  // input queue is the library's output queue. The resampling filter, which
  // may be null, becomes the process's own.
  CTovDriverProcess(CTovSetting& setting, CTovRequestSenseData& senseData, CTovMsgQueue* input,
                    std::unique_ptr<CTovFilter> resamplingFilter);
  ~CTovDriverProcess() override;

  // Ready for the next batch: clears the end and error state.
  void Reset();
  // Drains the batch up to its end and drops every page and result held.
  virtual void Abort();

  // The commands the engine hands on; 0 or the library's error codes.
  int ReadImage(void* buffer, uint32_t length);
  int ReadAutoSizeResult(void* buffer, uint32_t length);
  int ReadMarginResult(void* buffer, uint32_t length);
  int ReadColorOrGrayResult(void* buffer, uint32_t length);
  // RESCAN, after the engine has discarded the page store.
  int MakeResampledImage();
  int Discard(const void* parameter, size_t length);
  // OBJECT POSITION load: -5000 when the batch has no further page.
  int WaitNextPage();
  void SetNotifyErrorInfo(TovNotifyErrorCallback callback, void* context) {
    m_NotifyError = callback;
    m_NotifyContext = context;
  }

  void OnImageStart(TovMsgPtr message) override;
  void OnImageData(TovMsgPtr message) override;
  void OnImageDone(TovMsgPtr message) override;
  void OnBatchDone(TovMsgPtr message) override;
  void OnError(TovMsgPtr message) override;
  void OnNextInformation(TovMsgPtr message) override;
  void OnPointer(TovMsgPtr message) override;
  void OnTagLong(TovMsgPtr message) override;

 protected:
  CTovSetting* m_ScanSetting;
  // The sense data the driver reads after a failed command.
  CTovRequestSenseData* m_SenseData;
  CTovAutoPtr<CTovReadData> m_MarginResult;
  // Every message ends here.
  CTovMsgNullQueue m_OutputQueue;
  // The page side that a READ of image data serves.
  CTovStoreImage m_ImageRaster;
  CTovStoreImage m_ResamplingImageRaster[kSides];
  // The pieces of a resampling scan as they come.
  CTovImageRaster m_ImageBuffer[kSides];
  CTovAutoPtr<CTovFilter> m_ResamplingFilter;
  CTovAutoPtr<CTovReadData> m_AutoSizeResult[kSides];
  CTovAutoPtr<CTovReadData> m_ColorOrGrayResult[kSides];
  // "\Filter": its "Resampling" value numbers the resampling dumps.
  platform::RegKey m_RegKey;

  int raw_ReadImage(void* buffer, uint32_t length);
  int ReceiveResamplingImage();
  // The side a READ of results serves.
  int WorkingSide() const;
  void NotifyError(int error) const;
  // kTovErrCheckCondition with the error callback told.
  int Fail(int error) const;
  // Dispatches until `ready` holds or the batch has ended.
  template <class Ready>
  void DispatchUntil(Ready ready) {
    while (!ready() && !IsEnd()) Dispatch();
  }
  // The error flag and the resource-shortage sense.
  void SetMemoryError();
  // Copies the first bytes of `block`, at most `length`.
  static void CopyBlock(const CTovReadData& block, void* buffer, uint32_t length);
  // `length` zero bytes.
  static bool ZeroBlock(CTovReadData& block, uint32_t length);
  // The payload of a result message, for the receiver to keep.
  static std::unique_ptr<CTovReadData> TakeResult(CTovMsg& message);

  // Whether the side's auto-size result has had its top margin taken off.
  bool m_AutoSizeAdjusted[kSides] = {false, false};

 private:
  TovNotifyErrorCallback m_NotifyError = nullptr;
  void* m_NotifyContext = nullptr;
};
