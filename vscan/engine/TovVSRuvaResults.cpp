// The model's page results: after each page the scan thread pushes the
// blocks the pipeline fills (colour or grey, slant), the device's paper size
// and the panel keys seen meanwhile; the driver's result reads are answered
// by the model's driver process.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "engine/TovTraceLog.h"
#include "engine/TovVSRuva.h"
#include "pipeline/TovMsg.h"
#include "pipeline/TovRuvaDriverProcess.h"
#include "platform/clock.h"

namespace {

CTovTraceLog& TovVSRuvaResultsTrace() { return CTovTraceLog::Instance(); }

constexpr uint32_t kReadResultType = 0x80;
constexpr uint32_t kReadPanelType = 0x84;
constexpr uint32_t kQualifierPaperSize = 4;
constexpr uint32_t kQualifierModelResult = 101;
constexpr uint32_t kPanelQualifier = 0;

constexpr uint32_t kColorOrGraySize = 8;
constexpr uint32_t kSlantSize = 40;

// The device reports no length until the paper has passed its sensor; the
// block pushed then says so with the largest length.
constexpr uint32_t kLengthNotMeasured = 0xFFFFFFFF;
constexpr uint32_t kLengthNeverGiven = 0x7FFFFFFF;
constexpr int kPaperLengthAttempts = 11;
constexpr uint32_t kPaperLengthPollMs = 500;

// What a result read answers without a driver process to ask.
constexpr int kNoDriverProcess = -1;

}  // namespace

int CTovVSRuva::PushPageResults() {
  if (const int result = CTovVSZel::PushPageResults(); result != kTovSuccess) return result;
  if (const int result = PushDetectColorOrGray(); result != kTovSuccess) return result;
  if (const int result = PushPaperSize(); result != kTovSuccess) return result;
  if (const int result = PushDetectSlant(); result != kTovSuccess) return result;
  return PollPanel();
}

namespace {

using PushFn = bool (CTovVSZel::*)(TovMsgPtr);

// A result block wrapped under `tag` into the scan queue; the traces name
// the caller.
int PushBlock(CTovVSZel& scanner, PushFn push, std::unique_ptr<CTovReadData> data, int32_t tag, const char* who) {
  TovMsgPtr message(new (std::nothrow) CTovTagPtrMsg<CTovReadData>(std::move(data), tag));
  if (!message) {
    TovVSRuvaResultsTrace().Printf("CTovVSRuva::%s msg==NULL", who);
    return kTovErrBadCommand;
  }
  if (!(scanner.*push)(std::move(message))) {
    TovVSRuvaResultsTrace().Printf("CTovVSRuva::%s m_qScanImage.Push((CTovMsg *)msg) failed", who);
    return kTovErrBadCommand;
  }
  return kTovSuccess;
}

// An empty block of `size` bytes for the pipeline to fill.
int PushEmptyResult(CTovVSZel& scanner, PushFn push, uint32_t size, int32_t tag, const char* who) {
  std::unique_ptr<CTovReadData> data(new (std::nothrow) CTovReadData);
  if (!data) {
    TovVSRuvaResultsTrace().Printf("CTovVSRuva::%s readData==NULL", who);
    return kTovErrBadCommand;
  }
  if (!data->SetSize(size)) {
    TovVSRuvaResultsTrace().Printf("CTovVSRuva::%s readData->SetSize(%u) failed", who, size);
    return kTovErrBadCommand;
  }
  return PushBlock(scanner, push, std::move(data), tag, who);
}

}  // namespace

int CTovVSRuva::PushDetectColorOrGray() {
  if (!IsDetectColorOrGray()) return kTovSuccess;
  return PushEmptyResult(*this, &CTovVSRuva::PushScan, kColorOrGraySize, TOV_DETECT_COLOR_OR_GRAY_RESULT,
                         "PushDetectColorOrGray");
}

int CTovVSRuva::PushDetectSlant() {
  if (!IsDeskewDetect(DRIVER)) return kTovSuccess;
  return PushEmptyResult(*this, &CTovVSRuva::PushScan, kSlantSize, TOV_DETECT_SLANT_RESULT, "PushDetectSlant");
}

int CTovVSRuva::PushPaperSize() {
  TovVSRuvaResultsTrace().Write("CTovVSKestin::PushPaperSize() start");
  if (!IsDeskewDetect(DRIVER) && !IsAutoSize(SCANNER)) {
    TovVSRuvaResultsTrace().Write("!IsDeskewDetect(DRIVER) && !IsAutoSize(SCANNER)");
    return kTovSuccess;
  }
  CTovReadCDB read;
  if (!read.MakeCDB(kReadResultType, kQualifierPaperSize)) return kTovErrBadCommand;
  std::unique_ptr<CTovReadData> data(new (std::nothrow) CTovReadData);
  if (!data) {
    TovVSRuvaResultsTrace().Write("CTovVSRuva::PushPaperSize readData==NULL");
    return kTovErrBadCommand;
  }
  if (!data->SetSize(read.GetTransferLength())) {
    TovVSRuvaResultsTrace().Write(
        "CTovVSRuva::PushPaperSize readData->SetSize(readCDB.GetTransferLength()) failed");
    return kTovErrBadCommand;
  }
  data->SetDataContent(CTovReadData::length, 0);
  TovVSRuvaResultsTrace().Write("get paper length start");
  // The device measures the length as the paper leaves its sensor; until
  // then it answers that it has none.
  int result = kTovSuccess;
  for (int attempt = 0; attempt < kPaperLengthAttempts; ++attempt) {
    result = DeviceRead(read, *data);
    if (result == kTovSuccess && data->GetDataContent(CTovReadData::length) != kLengthNotMeasured) break;
    data->SetDataContent(CTovReadData::length, kLengthNeverGiven);
    platform::SleepScaled(kPaperLengthPollMs);
  }
  TovVSRuvaResultsTrace().Write("get paper length end");
  if (result != kTovSuccess) {
    // No paper size for this page; the page itself stands.
    TovVSRuvaResultsTrace().Write("CTovVSKestin::PushPaperSize() end");
    return kTovSuccess;
  }
  const int pushed = PushBlock(*this, &CTovVSRuva::PushScan, std::move(data), TOV_PAPER_SIZE_RESULT, "PushPaperSize");
  if (pushed == kTovSuccess) TovVSRuvaResultsTrace().Write("CTovVSKestin::PushPaperSize() end");
  return pushed;
}

int CTovVSRuva::PollPanel() {
  CTovReadCDB read;
  if (!read.MakeCDB(kReadPanelType, kPanelQualifier) || !read.SetTransferLength(kPanelBlockSize))
    return kTovErrBadCommand;
  uint8_t block[kPanelBlockSize] = {};
  if (const int result = DeviceRead(read.GetPointer(), block, kPanelBlockSize); result != kTovSuccess) return result;
  std::lock_guard<std::mutex> guard(m_PanelLock);
  for (size_t i = 0; i < kPanelBlockSize; ++i) m_PanelBits[i] |= block[i];
  return kTovSuccess;
}

// --- The driver's reads ------------------------------------------------------

int CTovVSRuva::OnRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  CTovReadCDB read;
  if (!read.Copy(cdb, read.GetCDBLen())) {
    TovVSRuvaResultsTrace().Write(
        "CTovVSRuva::OnRead readCdb.Copy(lpCDB,readCdb.GetCDBLen()) failed");
    return kTovErrBadCommand;
  }
  if (read.GetDataContent(CTovReadCDB::DataTypeCode) == kReadResultType &&
      read.GetDataContent(CTovReadCDB::DataTypeQualifier) == kQualifierModelResult)
    return OnReadModelResult(cdb, data, length);
  return CTovVS::OnRead(cdb, data, length);
}

int CTovVSRuva::OnReadSlantResult(const uint8_t*, uint8_t* data, uint32_t length) {
  auto* process = dynamic_cast<CTovRuvaDriverProcess*>(GetDriverProcess());
  return process ? process->ReadSlantResult(data, length) : kNoDriverProcess;
}

int CTovVSRuva::OnReadColorOrGrayResult(const uint8_t*, uint8_t* data, uint32_t length) {
  CTovDriverProcess* process = GetDriverProcess();
  return process ? process->ReadColorOrGrayResult(data, length) : kNoDriverProcess;
}

int CTovVSRuva::OnReadModelResult(const uint8_t*, uint8_t* data, uint32_t length) {
  auto* process = dynamic_cast<CTovRuvaDriverProcess*>(GetDriverProcess());
  return process ? process->ReadPaperSizeResult(data, length) : kNoDriverProcess;
}

int CTovVSRuva::OnReadPanel(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  {
    std::lock_guard<std::mutex> guard(m_PanelLock);
    const bool kept = std::any_of(std::begin(m_PanelBits), std::end(m_PanelBits), [](uint8_t b) { return b != 0; });
    if (m_bScanRunning || kept) {
      const size_t n = std::min<size_t>(length, kPanelBlockSize);
      std::memcpy(data, m_PanelBits, n);
      std::fill(std::begin(m_PanelBits), std::end(m_PanelBits), uint8_t{0});
      return kTovSuccess;
    }
  }
  // Outside a batch with nothing kept, the device answers for itself.
  return DeviceRead(cdb, data, length);
}
