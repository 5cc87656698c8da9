// The driver process: construction, reset and abort.
#include "pipeline/TovDriverProcess.h"

#include <string>
#include <utility>

#include "engine/TovBuffer.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"

namespace {

CTovTraceLog& Trace() { return CTovTraceLog::Instance(); }

}  // namespace

CTovDriverProcess::CTovDriverProcess(CTovSetting& setting, CTovRequestSenseData& senseData,
                                     CTovMsgQueue* input, std::unique_ptr<CTovFilter> resamplingFilter)
    : CTovProcess(input, nullptr), m_ScanSetting(&setting), m_SenseData(&senseData) {
  m_PushQueue = &m_OutputQueue;
  // Pieces are appended as they come and READ consumes them; a list never
  // copies a page on its way to the driver.
  m_ImageRaster.SetType(rst::LISTBUFFER);
  for (CTovImageRaster& buffer : m_ImageBuffer) buffer.SetType(rst::LISTBUFFER);
  m_ResamplingFilter.Set(std::move(resamplingFilter));
  OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyFilter, m_RegKey);
}

CTovDriverProcess::~CTovDriverProcess() { CloseRegKey(m_RegKey); }

void CTovDriverProcess::Reset() {
  m_bEnd = false;
  m_bError = false;
}

void CTovDriverProcess::Abort() {
  Trace().Write("--abort start--");
  // Returns at the batch's end, or at once when nothing can be popped:
  // asking again would then spin for ever.
  if (!IsEnd()) PopUntilBatchDone();
  for (int side = 0; side < kSides; ++side) {
    m_AutoSizeResult[side].Release();
    m_AutoSizeAdjusted[side] = false;
    m_ColorOrGrayResult[side].Release();
  }
  m_MarginResult.Release();
  m_Side = 0;
  for (CTovStoreImage& store : m_ResamplingImageRaster) {
    store.SetComplete(false);
    store.SetSize(0);
  }
  m_ImageRaster.SetComplete(false);
  m_ImageRaster.SetSize(0);
  Trace().Write("--abort end--");
}
