// The scan and edit threads: the scan thread reads the raw pages from the
// device ahead of the driver and hands them as messages to the edit thread,
// which runs the page filters into the output queue.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/TovByteStore.h"
#include "engine/TovImageRaster.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "engine/TovVSRuva.h"
#include "engine/TovVSZel.h"
#include "pipeline/TovEditImageProcess.h"
#include "pipeline/TovMsg.h"
#include "pipeline/TovZelFilter.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/sync.h"

namespace {

CTovTraceLog& TovVSScanThreadTrace() { return CTovTraceLog::Instance(); }

// The scan thread's page loop ends with this when a queue or the page
// semaphore fails; the thread turns it into the unknown-error message.
struct ScanLoopFailed {};

constexpr const char kScanThreadName[] = "TARKO";
constexpr const char kEditThreadName[] = "MALVORIN";
constexpr const char kScanAheadLibrary[] = "Preflux.dll";
// The id the scan thread reports to the scan-ahead counters.
constexpr uint32_t kScanAheadThreadId = 1;

// Pages the scan thread may read ahead, by window.
constexpr uint32_t kPagesAheadMany = 100;
constexpr uint32_t kPagesAheadColourOneSide = 2;
constexpr uint32_t kPagesAheadColourBothSides = 1;
constexpr uint32_t kMaxBitsPerPixelMany = 7;
constexpr uint32_t kMaxResolutionMany = 300;
constexpr uint32_t kScanSideBack = 1;
constexpr uint32_t kScanSideBoth = 2;

// One raster is read in up to this many READs.
constexpr uint32_t kReadsPerRaster = 10;
constexpr uint32_t kTovVSScanThreadColourSamples = 3;
// An auto-size or slant detection needs at least 10 mm of lines per raster.
constexpr uint32_t kDetectMillimetres = 100;
constexpr uint32_t kTenthMillimetresPerInch = 254;

// READ data type 0x80 qualifiers of the page results.
constexpr uint32_t kTovVSScanThreadReadResultType = 0x80;
constexpr uint32_t kQualifierAutoSize = 0;
constexpr uint32_t kQualifierMargin = 1;

// How often a thread that waits for the scan threads to end looks again.
constexpr uint32_t kEndPollMs = 1;

// Image messages (a few megabytes each) that wait in each queue at most
// before their producer makes the next: the scan thread reads a raw piece
// while the edit thread filters the one before, and the edit thread
// filters a piece while two wait for the driver's READs (which take two
// halves of a two-sided piece at a time). A stage that runs ahead of the
// next one then holds a piece or two rather than every place of its queue,
// a page's worth and more; the stages still overlap.
constexpr size_t kRawPiecesWaiting = 1;
constexpr size_t kFilteredPiecesWaiting = 2;

using ScanAheadFn = int32_t (*)(uint32_t);

template <class F>
struct ScopeExit {
  F done;
  ~ScopeExit() { done(); }
};
// Compilers without deduction for aggregates need the guide.
template <class F>
ScopeExit(F) -> ScopeExit<F>;

void RunNamed(const char* name, CTovVS* scanner, void (CTovVS::*body)(), std::atomic<bool>& ended) {
  CTovTraceLog::SetThreadName(name);
  {
    // Large rasters are reused from sheet to sheet while the threads run.
    const rst::ByteStoreUse reuse;
    try {
      (scanner->*body)();
    } catch (...) {
      TovVSScanThreadTrace().Write("unKnown throw error");
    }
  }
  CTovTraceLog::ReleaseThreadName();
  ended.store(true, std::memory_order_release);
}

// Destroys what the queue holds now, without waiting for more.
void DrainQueue(CTovMsgQueue& queue) {
  TovMsgPtr message;
  while (queue.Pop(message, 0) || message) message.reset();
}

TovMsgPtr FilterObjectMessage(std::unique_ptr<CTovFilter> filter) {
  if (!filter) return nullptr;
  return TovMsgPtr(new (std::nothrow) CTovTagPtrMsg<CTovFilter>(std::move(filter), TOV_FILTER_OBJECT));
}

// Bytes of one line of the raster: three plane rows for line-sequential
// colour.
size_t LineSize(const TovImageInfo& info) {
  const size_t row = static_cast<size_t>(std::max(info.bytesPerLine, 0));
  return info.samplesPerPixel == static_cast<int32_t>(kTovVSScanThreadColourSamples) &&
                 info.planeOrder == kLineSequential
             ? row * kTovVSScanThreadColourSamples
             : row;
}

// The raster the READs fill. It is not cleared first: every byte of it that
// is kept was written by the device, since a short read is cut to the
// whole lines received (ImageDataEnd).
std::unique_ptr<CTovImageRaster> MakeRaster(const TovImageInfo& info) {
  std::unique_ptr<CTovImageRaster> raster(new (std::nothrow) CTovImageRaster);
  if (!raster || !raster->CreateImageForOverwrite(info)) return nullptr;
  return raster;
}

}  // namespace

// --- The threads -----------------------------------------------------------

struct CTovVS::ScanAheadCounter {
  std::unique_ptr<platform::Module> module;
  ScanAheadFn enter = nullptr;
  ScanAheadFn leave = nullptr;
};

void CTovVS::BindScanAheadCounter() {
  // The maker's counter library is optional; without it nothing is counted.
  std::unique_ptr<platform::Module> module =
      platform::Module::LoadByName(kScanAheadLibrary, reinterpret_cast<const void*>(&DrainQueue));
  if (!module) return;
  auto counter = std::make_shared<ScanAheadCounter>();
  counter->enter = module->Function<ScanAheadFn>("EnterThread");
  counter->leave = module->Function<ScanAheadFn>("LeaveThread");
  counter->module = std::move(module);
  m_ScanAhead = std::move(counter);
}

void CTovVS::EnterScanAhead(int times) const {
  if (!m_ScanAhead || !m_ScanAhead->enter) return;
  for (int i = 0; i < times; ++i) m_ScanAhead->enter(m_ScanAheadThreadId);
}

void CTovVS::LeaveScanAhead(int times) const {
  if (!m_ScanAhead || !m_ScanAhead->leave) return;
  for (int i = 0; i < times; ++i) m_ScanAhead->leave(m_ScanAheadThreadId);
}

bool CTovVS::StartThread() {
  EndThreads();
  DrainQueue(m_qOutputImage);
  DrainQueue(m_qScanImage);
  m_qScanImage.SetImageRoom(kRawPiecesWaiting);
  m_qOutputImage.SetImageRoom(kFilteredPiecesWaiting);
  // The scan thread runs at the process's normal priority: an unprivileged
  // process has no higher one to give it here.
  m_bScanThreadEnded = false;
  try {
    m_ScanThread =
        std::thread(RunNamed, kScanThreadName, this, &CTovVS::ScanImageThread, std::ref(m_bScanThreadEnded));
  } catch (const std::system_error&) {
    m_bScanThreadEnded = true;
    return false;
  }
  m_bEditThreadEnded = false;
  try {
    m_EditThread =
        std::thread(RunNamed, kEditThreadName, this, &CTovVS::EditImageThread, std::ref(m_bEditThreadEnded));
  } catch (const std::system_error&) {
    m_bEditThreadEnded = true;
    return false;
  }
  return true;
}

void CTovVS::EndThreads() {
  if (!m_ScanThread.joinable() && !m_EditThread.joinable()) return;
  RequestScanStop(true);
  // The edit thread may wait for a place in the output queue and the scan
  // thread for a place in the scan queue or for a page's place; emptying
  // the output queue (and the scan queue once nobody else reads it) frees
  // them all, and the stop request ends the page loop.
  while (ThreadsRunning()) {
    DrainQueue(m_qOutputImage);
    if (m_bEditThreadEnded.load(std::memory_order_acquire)) DrainQueue(m_qScanImage);
    platform::SleepScaled(kEndPollMs);
    std::this_thread::yield();
  }
  JoinThreads();
  RequestScanStop(false);
}

void CTovVS::JoinThreads() {
  if (m_ScanThread.joinable()) m_ScanThread.join();
  if (m_EditThread.joinable()) m_EditThread.join();
}

void CTovVSZel::RequestScanStop(bool stop) {
  if (stop) {
    m_bStop = 1;
    m_bUnload = 1;
  } else {
    m_bUnload = 0;
  }
}

// --- The scan thread ---------------------------------------------------------

bool CTovVSZel::PushScan(TovMsgPtr message) {
  return message && m_qScanImage.Push(message, kTovInfinite);
}

bool CTovVSZel::PushScanNew(int32_t id) { return PushScan(TovMsgPtr(new (std::nothrow) CTovMsg(id))); }

void CTovVSZel::ScannerSense(CTovRequestSenseData& copy) {
  std::lock_guard<std::mutex> guard(m_SenseLock);
  const auto bytes = m_RequestSense[SCANNER].Bytes();
  copy.Copy(bytes.data(), bytes.size());
  copy.m_Extra = m_RequestSense[SCANNER].m_Extra;
}

void CTovVSZel::ScanImageThread() {
  TovVSScanThreadTrace().Write("Tarko Trace :ScanImageThread(TARKO) start");
  m_bStop = 0;
  m_PageCount = 1;
  m_bScanRunning = 1;
  m_ScanAheadThreadId = kScanAheadThreadId;
  try {
    ScanPage();
  } catch (...) {
    TovVSScanThreadTrace().Write("ScanImagethread error : throw unknown error");
    std::unique_ptr<CTovErrorMsg> error(new (std::nothrow) CTovErrorMsg);
    if (error && SetUnKnownError(error->GetSenseData())) PushScan(std::move(error));
  }
  m_bScanRunning = 0;
  if (PushScanNew(TOV_MSG_BATCH_DONE))
    TovVSScanThreadTrace().Write("Tarko Trace :ScanImageThread(TARKO) end");
  else
    TovVSScanThreadTrace().Write("error :m_qScanImage.Push(new CTovMsg(TOV_MSG_BATCH_DONE))");
}

void CTovVSZel::ScanPage() {
  if (!PushScanNew(TOV_MSG_BATCH_START)) {
    TovVSScanThreadTrace().Write("error :m_qScanImage.Push(new CTovMsg(TOV_MSG_BATCH_START))");
    throw ScanLoopFailed{};
  }
  if (!PushScan(CreateFilterObjectMsg())) {
    TovVSScanThreadTrace().Write("error :m_qScanImage.Push(CreateFilterObjectMsg())");
    throw ScanLoopFailed{};
  }
  std::optional<platform::Semaphore> semaphore;
  if (const uint32_t ahead = GetPagesAhead(); ahead != 0) {
    const auto places = static_cast<int32_t>(ahead);
    semaphore.emplace(places, places);
  }
  for (;;) {
    const int sides = IsDuplex() ? 2 : 1;
    EnterScanAhead(sides);
    // Every way out of this page leaves the counters as they were.
    const ScopeExit leave{[this, sides] { LeaveScanAhead(sides); }};
    TovVSScanThreadTrace().Write("ScanPage pre WaitForSingleObject(semaphore)");
    if (!semaphore || !semaphore->Wait(kTovInfinite)) {
      TovVSScanThreadTrace().Write("error :ControlScanPagesStart(semaphore)");
      throw ScanLoopFailed{};
    }
    TovVSScanThreadTrace().Write("ScanPage start(semaphore)");
    ReadImageProcess();
    if (m_bStop) return;
    if (!AfterPage()) {
      TovVSScanThreadTrace().Write("error :ControlScanPagesStart(semaphore)");
      throw ScanLoopFailed{};
    }
    // A result the device could not give stopped the batch after this page.
    if (m_bStop) return;
    if (IsBatchEnd()) return;
    // The page's place is given back when this message, which travels
    // behind the page, is destroyed at the end of the pipeline.
    TovMsgPtr handOver(new (std::nothrow) CTovSemaphoreMsg(semaphore->Duplicate()));
    if (!handOver) TovVSScanThreadTrace().Write("getDuplicateHandle m_hd==NULL");
    if (!PushScan(std::move(handOver))) {
      TovVSScanThreadTrace().Write("error :ControlScanPagesEnd(semaphore)");
      throw ScanLoopFailed{};
    }
  }
}

void CTovVSZel::ReadImageProcess() {
  TovVSScanThreadTrace().Write("Tarko Trace :ReadImageProcess start");
  bool firstPending = true;
  for (;;) {
    // The next piece is read once the edit thread has room for it; an
    // unload while waiting is seen below.
    m_qScanImage.WaitForImageRoom(kTovInfinite);
    if (m_bUnload) {
      if (!AbortScan()) {
        TovVSScanThreadTrace().Write("AbortScan() error");
        throw ScanLoopFailed{};
      }
      return;
    }
    std::unique_ptr<CTovImageRaster> raster = CreateImageRasterObject();
    if (!raster || raster->GetSize() == 0) {
      TovVSScanThreadTrace().Write("CreateImageRasterObject()==NULL error");
      SendMemoryError();
      return;
    }
    const int result = ExecReadImage(*raster);
    if (result == kTovSuccess) {
      if (!ImageData(raster, firstPending)) {
        TovVSScanThreadTrace().Write("Tarko Trace :ImageData(ImageRaster, isImageStart) error");
        throw ScanLoopFailed{};
      }
      continue;
    }
    CTovRequestSenseData sense;
    ScannerSense(sense);
    if (sense.GetDataContent(CTovRequestSenseData::ILI) != 0) {
      if (firstPending) {
        if (!ImageDataStart()) {
          TovVSScanThreadTrace().Write("Tarko Trace :ImageDataStart() error");
          throw ScanLoopFailed{};
        }
        TovVSScanThreadTrace().Write("Tarko Trace :ImageDataStart in IsILISet");
      }
      if (!ImageDataEnd(raster)) {
        TovVSScanThreadTrace().Write("Tarko Trace :ImageDataEnd(ImageRaster) error");
        throw ScanLoopFailed{};
      }
    } else if (!ScannerError()) {
      TovVSScanThreadTrace().Write("Tarko Trace :ScannerError() error");
      throw ScanLoopFailed{};
    }
    break;
  }
  TovVSScanThreadTrace().Write("Tarko Trace :ReadImageProcess end");
}

bool CTovVSZel::ImageDataStart() {
  TovVSScanThreadTrace().Write("m_qScanImage.Push(new CTovImgMsg(TOV_MSG_IMAGE_START)");
  const uint32_t scanSide = m_ReadControl[DRIVER].GetModeField(CTovDefineScanModeData::ScanSide);
  const int32_t indicator = scanSide == 0 ? 0 : scanSide == 2 || scanSide == 3 ? 2 : 1;
  if (!PushScan(TovMsgPtr(new (std::nothrow) CTovImgMsg(TOV_MSG_IMAGE_START))) ||
      !PushScan(TovMsgPtr(new (std::nothrow) CTovTagLongMsg(TOV_SCAN_SIDE, indicator)))) {
    TovVSScanThreadTrace().Write("m_qScanImage.Push(new CTovImgMsg(TOV_MSG_IMAGE_START) error");
    return false;
  }
  // Each page gets a raw dump of its own, named by the time it started.
  m_bRawScanImage = ReadRegDword(m_hGeneralKey, kRegValueRawScanImage, 0) != 0;
  if (m_bRawScanImage) {
    const platform::LocalTime now = platform::NowLocal();
    char name[64];
    std::snprintf(name, sizeof name, "RawScanImage%02d[h]%02d[m]%02d[s]%04d[ms].dat", now.hour, now.minute, now.second,
                  now.milliseconds);
    TovVSScanThreadTrace().SetRawImageName(name);
  }
  return true;
}

void CTovVSZel::AppendRawScanImage(CTovImageRaster& raster) {
  // A dump that cannot be written never costs the page.
  if (m_bRawScanImage) TovVSScanThreadTrace().AppendRawImage(raster);
}

bool CTovVSZel::ImageData(std::unique_ptr<CTovImageRaster>& raster, bool& firstPending) {
  if (firstPending) {
    if (!ImageDataStart()) return false;
    firstPending = false;
  }
  std::unique_ptr<CTovImgMsg> message(new (std::nothrow) CTovImgMsg(TOV_MSG_IMAGE));
  if (!message) {
    TovVSScanThreadTrace().Write(
        "CTovAutoPtr<CTovImgMsg> ImgMsg(new CTovImgMsg(TOV_MSG_IMAGE)) error");
    return false;
  }
  AppendRawScanImage(*raster);
  message->Set(std::move(raster));
  if (!PushScan(std::move(message))) {
    TovVSScanThreadTrace().Write(
        "Tarko Trace :m_qScanImage.Push((CTovMsg *)ImgMsg.Detach()) error");
    return false;
  }
  return true;
}

bool CTovVSZel::ImageDataEnd(std::unique_ptr<CTovImageRaster>& raster) {
  const size_t size = raster->GetSize();
  CTovRequestSenseData sense;
  ScannerSense(sense);
  const size_t residue = std::min<size_t>(sense.GetDataContent(CTovRequestSenseData::Information), size);
  if (residue != size) {
    const size_t received = size - residue;
    TovImageInfo& info = raster->ImageInfo();
    const size_t line = LineSize(info);
    bool cut;
    if (line != 0) {
      info.lines = static_cast<int32_t>(received / line);
      cut = raster->SetSize(static_cast<size_t>(info.lines) * line);
    } else {
      cut = raster->SetSize(received);
    }
    bool startPending = false;
    if (!cut || !ImageData(raster, startPending)) return false;
  }
  TovVSScanThreadTrace().Write("m_qScanImage.Push(new CTovMsg(TOV_MSG_IMAGE_DONE))");
  if (!PushScanNew(TOV_MSG_IMAGE_DONE)) return false;
  TovVSScanThreadTrace().Write("ImageDataEnd() end");
  return true;
}

bool CTovVSZel::ScannerError() {
  TovVSScanThreadTrace().Write("ScannerError() start");
  m_bStop = 1;
  TovVSScanThreadTrace().Write("errMsg->SetSenseData(m_RequestSense[SCANNER])");
  std::unique_ptr<CTovErrorMsg> error(new (std::nothrow) CTovErrorMsg);
  if (error) {
    CTovRequestSenseData sense;
    ScannerSense(sense);
    error->SetSenseData(sense);
  }
  if (!PushScan(std::move(error))) {
    TovVSScanThreadTrace().Write(
        "m_qScanImage.Push((CTovMsg *)errMsg.Detach()) in ScannerError() :error");
    return false;
  }
  TovVSScanThreadTrace().Write("m_qScanImage.Push((CTovMsg *)errMsg.Detach())");
  TovVSScanThreadTrace().Write("ScannerError() end");
  return true;
}

void CTovVSZel::SendMemoryError() {
  m_bStop = 1;
  TovVSScanThreadTrace().Write("SendMemoryError start");
  std::unique_ptr<CTovErrorMsg> error(new (std::nothrow) CTovErrorMsg);
  if (!error || !SetMemoryError(error->GetSenseData()) || !PushScan(std::move(error))) {
    TovVSScanThreadTrace().Write(
        "SendMemoryError m_qScanImage.Push((CTovMsg *)errMsg.Detach() failed.");
    throw ScanLoopFailed{};
  }
}

bool CTovVSZel::AbortScan() {
  m_bStop = 1;
  if (!PushScanNew(TOV_MSG_ABORT)) {
    TovVSScanThreadTrace().Write("m_qScanImage.Push(new CTovMsg(TOV_MSG_ABORT)) error");
    return false;
  }
  return true;
}

bool CTovVSZel::SendUnknownError() {
  m_bStop = 1;
  TovVSScanThreadTrace().Write("SendUnknownError start");
  std::unique_ptr<CTovErrorMsg> error(new (std::nothrow) CTovErrorMsg);
  if (!error || !SetUnKnownError(error->GetSenseData()) || !PushScan(std::move(error))) {
    TovVSScanThreadTrace().Write(
        "SendUnknownError m_qScanImage.Push((CTovMsg *)errMsg.Detach()) failed.");
    return false;
  }
  return true;
}

namespace {

// The codes the library gives for its own failures, as opposed to the
// device callback's codes, which come with the device's sense data.
bool IsLibraryFailure(int result) {
  return result == kTovErrBadCommand || result == kTovErrHandlerThrew ||
         result == kTovErrBadArgument || result == kTovErrNoCallback;
}

}  // namespace

bool CTovVSZel::PageResultError(int result) {
  TovVSScanThreadTrace().Printf("PushPageResults() error %d", result);
  return IsLibraryFailure(result) ? SendUnknownError() : ScannerError();
}

bool CTovVSZel::AfterPage() {
  try {
    // A page whose results are missing must not reach the driver as a
    // page that went well: the batch ends after it with an error.
    if (const int result = PushPageResults(); result != kTovSuccess) return PageResultError(result);
    if (!IsComplexedDuplexImageScanner() || !IsDuplex()) return true;
    if (!PushScanNew(TOV_MSG_NEXT_INFORMATION)) return false;
    // The device now answers for the second side.
    if (const int result = PushPageResults(); result != kTovSuccess) return PageResultError(result);
    return PushScanNew(TOV_MSG_NEXT_PAGE);
  } catch (int) {
    return ScannerError();
  }
}

int CTovVSZel::PushPageResults() {
  if (const int result = PushAutoSizeResult(); result != kTovSuccess) return result;
  return PushMarginResult();
}

int CTovVSZel::PushAutoSizeResult() {
  if (!IsAutoSize(SCANNER)) return kTovSuccess;
  return PushResult(kQualifierAutoSize, TOV_AUTO_SIZE_RESULT, "CTovVSZel::PushAutoSizeResult");
}

int CTovVSZel::PushMarginResult() {
  return PushResult(kQualifierMargin, TOV_MARGIN_RESULT, "CTovVSZel::PushMarginResult");
}

int CTovVSZel::PushResult(uint32_t qualifier, int32_t tag, const char* who) {
  CTovReadCDB read;
  if (!read.MakeCDB(kTovVSScanThreadReadResultType, qualifier)) return kTovErrBadCommand;
  std::unique_ptr<CTovReadData> data(new (std::nothrow) CTovReadData);
  if (!data) {
    TovVSScanThreadTrace().Printf("%s readData==NULL", who);
    return kTovErrBadCommand;
  }
  if (!data->SetSize(read.GetTransferLength())) {
    TovVSScanThreadTrace().Printf("%s readData->SetSize(readCDB.GetTransferLength()) failed", who);
    return kTovErrBadCommand;
  }
  if (const int result = DeviceRead(read, *data); result != kTovSuccess) return result;
  TovMsgPtr message(new (std::nothrow) CTovTagPtrMsg<CTovReadData>(std::move(data), tag));
  if (!message) {
    TovVSScanThreadTrace().Printf("%s msg==NULL", who);
    return kTovErrBadCommand;
  }
  if (!PushScan(std::move(message))) {
    TovVSScanThreadTrace().Printf("%s m_qScanImage.Push((CTovMsg *)msg) failed", who);
    return kTovErrBadCommand;
  }
  return kTovSuccess;
}

uint32_t CTovVSZel::GetPagesAhead() {
  const uint32_t scanSide = m_ReadControl[SCANNER].GetModeField(CTovDefineScanModeData::ScanSide);
  const CTovWindowData& window = m_WindowData[SCANNER][scanSide == kScanSideBack ? BACK : FRONT];
  if (window.GetDataContent(CTovWindowData::BitsPerPixel) <= kMaxBitsPerPixelMany) return kPagesAheadMany;
  const uint32_t resolution = std::max(window.GetDataContent(CTovWindowData::XAxisResolution),
                                       window.GetDataContent(CTovWindowData::YAxisResolution));
  if (window.GetDataContent(CTovWindowData::ImageComposition) == CTovWindowData::kCompositionColor &&
      resolution > kMaxResolutionMany)
    return scanSide == kScanSideBoth ? kPagesAheadColourBothSides : kPagesAheadColourOneSide;
  return kPagesAheadMany;
}

bool CTovVSZel::IsBatchEnd() {
  const CTovDefineScanModeData& page = m_ReadControl[DRIVER];
  if (page.GetModeField(CTovDefineScanModeData::BATCH) == 0 || page.GetModeField(CTovDefineScanModeData::Platen) == 1)
    return true;
  const uint32_t most = page.GetModeField(CTovDefineScanModeData::MaximumNumberOfDocumentsInBatchMode);
  if (most == 0) return false;
  if (m_PageCount == most) return true;
  ++m_PageCount;
  return false;
}

std::unique_ptr<CTovImageRaster> CTovVSZel::CreateImageRasterObject() {
  const CTovWindowData& window = m_WindowData[SCANNER][FRONT];
  const uint32_t mud = GetMUD();
  if (mud == 0) return nullptr;
  const uint64_t bits = window.GetDataContent(CTovWindowData::BitsPerPixel);
  const uint64_t pixels =
      uint64_t{window.GetDataContent(CTovWindowData::WindowWidth)} * window.GetDataContent(CTovWindowData::XAxisResolution) / mud;
  uint64_t lineBytes = (bits * pixels + 15) / 8 & ~uint64_t{1};
  const uint64_t maxTransfer = m_Info.maxTransferBytes;
  if (lineBytes == 0 || lineBytes > maxTransfer) return nullptr;
  // Both sides of a line arrive together.
  if (IsDuplex()) lineBytes *= 2;
  const uint64_t samples =
      window.GetDataContent(CTovWindowData::ImageComposition) == CTovWindowData::kCompositionColor
          ? kTovVSScanThreadColourSamples
          : 1;
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = static_cast<int32_t>(GetPixelWidth(SCANNER, FRONT));
  info.lines = static_cast<int32_t>(maxTransfer / (lineBytes * samples) * kReadsPerRaster);
  info.bytesPerLine = static_cast<int32_t>(lineBytes);
  info.bitsPerSample = static_cast<int32_t>(bits);
  info.samplesPerPixel = static_cast<int32_t>(samples);
  info.planeOrder = kLineSequential;
  info.xResolution = static_cast<int32_t>(window.GetDataContent(CTovWindowData::XAxisResolution));
  info.yResolution = static_cast<int32_t>(window.GetDataContent(CTovWindowData::YAxisResolution));
  return MakeRaster(info);
}

std::unique_ptr<CTovFilter> CTovVSZel::CreateFilterObject() {
  return std::unique_ptr<CTovFilter>(new (std::nothrow) CTovZelFilter(*this));
}

TovMsgPtr CTovVSZel::CreateFilterObjectMsg() {
  TovVSScanThreadTrace().Write("CreateFilterObjectMsg() start");
  TovMsgPtr message = FilterObjectMessage(CreateFilterObject());
  TovVSScanThreadTrace().Write("CreateFilterObjectMsg() end");
  return message;
}

// --- The edit thread -------------------------------------------------------------

void CTovVSZel::EditImageThread() {
  TovVSScanThreadTrace().Write("EditImageThread(MALVORIN) start");
  TovVSScanThreadTrace().Write("EditImageThread(MALVORIN) complexed Image process");
  std::unique_ptr<CTovEditImageProcess> process;
  if (IsDuplex() && IsComplexedDuplexImageScanner())
    process.reset(new CTovEditComplexedImageProcess(&m_qScanImage, &m_qOutputImage));
  else
    process.reset(new CTovEditImageProcess(&m_qScanImage, &m_qOutputImage));
  process->ExecuteProcess();
  TovVSScanThreadTrace().Write("EditImageThread(MALVORIN) End");
}

// --- The model --------------------------------------------------------------------

std::unique_ptr<CTovImageRaster> CTovVSRuva::CreateImageRasterObject() {
  const CTovWindowData& window = m_WindowData[SCANNER][FRONT];
  const uint32_t mud = GetMUD();
  if (mud == 0) return nullptr;
  const uint32_t bits = window.GetDataContent(CTovWindowData::BitsPerPixel);
  const uint32_t pixels = window.GetDataContent(CTovWindowData::WindowWidth) *
                          window.GetDataContent(CTovWindowData::XAxisResolution) / mud;
  const uint64_t maxTransfer = m_Info.maxTransferBytes;
  uint64_t sync = (uint64_t{pixels} * bits + 15) / 8 & ~uint64_t{1};
  if (sync == 0 || sync > maxTransfer) return nullptr;
  uint64_t width = pixels;
  // Both sides of a line side by side.
  if (IsDuplex()) {
    width = 2 * uint64_t{pixels};
    sync = (uint64_t{pixels} * bits * 2 + 15) / 8 & ~uint64_t{1};
  }
  const bool colour =
      window.GetDataContent(CTovWindowData::ImageComposition) == CTovWindowData::kCompositionColor;
  const uint64_t samples = colour ? kTovVSScanThreadColourSamples : 1;
  uint64_t height = maxTransfer / (samples * sync);
  const uint32_t yResolution = window.GetDataContent(CTovWindowData::YAxisResolution);
  if (IsAutoSize(SCANNER) || IsDeskewDetect(DRIVER)) {
    // A detector needs enough of the page in one piece.
    uint64_t least = uint64_t{yResolution} * kDetectMillimetres / kTenthMillimetresPerInch;
    least += least & 1;
    height = std::max(height, least);
  }
  if (height & 1) {
    TovVSScanThreadTrace().Write("Height needs a additional line for 4byte transfer.");
    --height;
    if (height == 0) {
      TovVSScanThreadTrace().Write("Height needs at least two lines.");
      height = 2;
    }
  }
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = static_cast<int32_t>(width);
  info.lines = static_cast<int32_t>(height);
  info.bytesPerLine = static_cast<int32_t>(sync);
  info.bitsPerSample = static_cast<int32_t>(bits);
  info.samplesPerPixel = static_cast<int32_t>(samples);
  info.planeOrder = kLineSequential;
  info.xResolution = static_cast<int32_t>(window.GetDataContent(CTovWindowData::XAxisResolution));
  info.yResolution = static_cast<int32_t>(yResolution);
  std::unique_ptr<CTovImageRaster> raster = MakeRaster(info);
  TovVSScanThreadTrace().Printf(
      "%s : Width=%d, Height=%d, Sync=%d, Bps=%d, Spp=%d, XRes=%d, YRes=%d, Order=%d, Image=%ph, "
      "Size=%zu",
      "CreateImageRasterObject", info.width, info.lines, info.bytesPerLine, info.bitsPerSample,
      info.samplesPerPixel, info.xResolution, info.yResolution, info.planeOrder,
      static_cast<void*>(raster ? raster->GetBuffer() : nullptr),
      raster ? raster->GetSize() : size_t{0});
  if (!raster) {
    TovVSScanThreadTrace().Write("CreateImageEx failed");
    return nullptr;
  }
  TovVSScanThreadTrace().Printf("CreateImageSize = %zu", raster->GetSize());
  return raster;
}

TovMsgPtr CTovVSRuva::CreateFilterObjectMsg() {
  TovVSScanThreadTrace().Write("CreateFilterObjectMsg() start");
  TovMsgPtr message = FilterObjectMessage(CreateFilterObject());
  TovVSScanThreadTrace().Write("CreateFilterObjectMsg() end");
  return message;
}
