// The commands with which the driver runs a batch: SCAN starts the library's
// own reading of the device; the pages and their results are answered from
// the driver process, and the SEND tables are kept for the pipeline.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/TovTraceLog.h"
#include "engine/TovVSZel.h"
#include "pipeline/TovMsg.h"

namespace {

CTovTraceLog& TovVSCommandsTrace() { return CTovTraceLog::Instance(); }

// SEND: bit 0x40 of the qualifier byte names the back side.
constexpr uint8_t kSendQualifierByte = 4;
constexpr uint8_t kSendBackBit = 0x40;
constexpr uint8_t kSendCodeMask = 0x3F;
// A custom colour list ends in the target colour and the hue range, two
// 32-bit values.
constexpr uint32_t kCustomColourTail = 8;

}  // namespace

int CTovVSZel::OnScan(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  CTovDriverProcess* process = GetDriverProcess();
  if (!process) return kTovErrNoCallback;
  // What is left of an earlier batch stops reading the device before this
  // batch is set up on it.
  EndThreads();
  if (const int result = PrepareScanSettings(); result != kTovSuccess) return result;
  if (const int result = PrepareScanProcess(); result != kTovSuccess) return result;
  process = GetDriverProcess();
  if (!process) return kTovErrHandlerThrew;
  // The process made for this batch tells the driver of its errors.
  process->SetNotifyErrorInfo(NotifyErrorCallback(), NotifyErrorContext());
  if (const int result = DeviceWrite(cdb, data, length); result != kTovSuccess) return result;
  if (!m_ScanData.Copy(data, length)) return kTovErrNoCallback;
  process->Abort();
  process->Reset();
  m_ResamplingSide = IsBackOnly() ? BACK : FRONT;
  const auto top = static_cast<int32_t>(m_WindowData[SCANNER][FRONT].GetDataContent(CTovWindowData::YAxisUpperLeft));
  m_TopMargin = std::abs(top);
  if (StartThread()) return kTovSuccess;
  TovVSCommandsTrace().Write("CTovVSZel::OnScan CTovVS::StartThread() failed");
  // Nothing reads the device for this batch: the driver process must see
  // its end instead of waiting for pages that never come.
  EndThreads();
  TovMsgPtr done(new (std::nothrow) CTovMsg(TOV_MSG_BATCH_DONE));
  if (done) m_qOutputImage.Push(done, 0);
  return kTovErrBadCommand;
}

int CTovVSZel::Rescan(const uint8_t*, uint8_t* data, uint32_t length) {
  CTovDriverProcess* process = GetDriverProcess();
  if (!process) return kTovErrNoCallback;
  const CTovRescanData rescan(data, length);
  if (rescan.GetDataContent(CTovRescanData::Side) != 0) {
    m_ResamplingSide = BACK;
    if (!IsDuplex() && !IsBackOnly()) {
      SetSequenceError(m_RequestSense[DRIVER]);
      return kTovErrCheckCondition;
    }
  } else {
    m_ResamplingSide = FRONT;
  }
  return process->MakeResampledImage();
}

int CTovVSZel::Discard(const uint8_t*, uint8_t* data, uint32_t length) {
  CTovDriverProcess* process = GetDriverProcess();
  if (!process) return kTovErrNoCallback;
  if (IsDuplex())
    m_ResamplingSide = m_ResamplingSide == FRONT ? BACK : FRONT;
  else
    m_ResamplingSide = FRONT;
  return process->Discard(data, length);
}

int CTovVSZel::OnReadImage(const uint8_t*, uint8_t* data, uint32_t length) {
  CTovDriverProcess* process = GetDriverProcess();
  if (!process) return kTovErrNoCallback;
  // The process refuses a resampled page that is not there yet with the
  // out-of-sequence sense.
  return process->ReadImage(data, length);
}

int CTovVSZel::OnReadAutoSizeResult(const uint8_t*, uint8_t* data, uint32_t length) {
  CTovDriverProcess* process = GetDriverProcess();
  return process ? process->ReadAutoSizeResult(data, length) : kTovErrNoCallback;
}

int CTovVSZel::OnReadMarginResult(const uint8_t*, uint8_t* data, uint32_t length) {
  CTovDriverProcess* process = GetDriverProcess();
  return process ? process->ReadMarginResult(data, length) : kTovErrNoCallback;
}

int CTovVSZel::OnReadServiceData(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  if (const int result = DeviceRead(cdb, data, length); result != kTovSuccess) return result;
  if (!m_ReadServiceData.Copy(data, length)) {
    TovVSCommandsTrace().Write(
        "CTovVSZel::OnReadServiceData m_ReadServiceData.Copy(lpData, dwDataLen) failed");
    return kTovErrBadCommand;
  }
  return kTovSuccess;
}

int CTovVSZel::OnUnloadObject(const uint8_t* cdb, uint32_t cdbLength) {
  CTovDriverProcess* process = GetDriverProcess();
  if (!process) return kTovErrNoCallback;
  m_bUnload = 1;
  process->Abort();
  const int result = DeviceNone(cdb, cdbLength);
  m_bUnload = 0;
  return result;
}

int CTovVSZel::OnLoadObject(const uint8_t* cdb, uint32_t cdbLength) {
  CTovDriverProcess* process = GetDriverProcess();
  if (!process) return kTovErrNoCallback;
  const bool ended = process->IsEnd();
  // Answers at once when a finished page is already held.
  const int waited = process->WaitNextPage();
  if (waited == kTovSuccess) return kTovSuccess;
  if (!ended && waited != kTovErrBatchEnded) {
    NotifyError(waited);
    return waited;
  }
  return DeviceNone(cdb, cdbLength);
}

int CTovVSZel::OnSendGammaData(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  CTovSendCDB send;
  if (!send.Copy(cdb, send.GetCDBLen())) {
    TovVSCommandsTrace().Write(
        "CTovVSZel::OnSendGammaData SendCdb.Copy(lpCDB,SendCdb.GetCDBLen()) failed");
    return kTovErrBadCommand;
  }
  const uint8_t qualifier = send.GetPointer()[kSendQualifierByte];
  const int side = (qualifier & kSendBackBit) != 0 ? BACK : FRONT;
  const uint32_t code = qualifier & kSendCodeMask;
  CTovSendData* table = FindSendTable(code, side);
  if (!table) return kTovSuccess;
  if (code == kSendCustomDropOut || code == kSendCustomEmphasis) {
    // The cell codes go before the target colour and the range; the
    // pipeline reads those two from the start of its table.
    if (length < kCustomColourTail || !data) {
      TovVSCommandsTrace().Printf("CTovVSZel::OnSendGammaData custom colour data of %u bytes",
                                  length);
      return kTovErrBadCommand;
    }
    return table->Copy(data + (length - kCustomColourTail), kCustomColourTail) ? kTovSuccess : kTovErrBadCommand;
  }
  return table->Copy(data, length) ? kTovSuccess : kTovErrBadCommand;
}
