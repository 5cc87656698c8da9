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

// A page (or raw page) held for the driver, with whether all of it is there.
class CTovStoreImage : public CTovImageRaster {
 public:
  bool IsComplete() const { return m_bComplete; }
  void SetComplete(bool complete) { m_bComplete = complete; }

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
};
