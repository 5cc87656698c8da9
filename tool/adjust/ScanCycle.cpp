// The scanner object's scan cycle: the page steps of its scan thread, the
// two threads' start and end, and the page the adjustment code receives.
#include <chrono>
#include <thread>

#include "Scanner/CommandRows.h"
#include "Scanner/Scanner.h"
#include "adjust/Image.h"
#include "adjust/ScanThreads.h"

namespace {

// Messages of the command queue that no class of ours posts but the page
// steps still read: the next-page signal and a worker's message.
constexpr int32_t kMsgNextPage = 10;
constexpr int32_t kMsgWorker = 12;

constexpr uint8_t kResultsDataType = 0x80;
constexpr uint32_t kResultsLength = 16;
const char* const kNotEnoughMemory = "Not enough memory.";

// The command queue's next message, or none once the stop flag is set.
std::unique_ptr<CMessage> NextCommand(CScanner& s) {
  for (;;) {
    if (s.IsStopped()) return nullptr;
    std::unique_ptr<CMessage> m;
    if (s.CommandQueue().TryGet(m) && m) return m;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

[[noreturn]] void ThrowCarried(std::unique_ptr<CMessage> m) {
  throw static_cast<CCmdError*>(m.release());
}

}  // namespace

int CScanner::BeginPage(CMessageQueue& out) {
  for (;;) {
    std::unique_ptr<CMessage> m = NextCommand(*this);
    // A stop ends the run here, before anything is sent for a page.
    if (!m) return 0;
    const int32_t type = m->GetType();
    if (type == kMsgStart) break;
    if (type == kMsgCmdError) ThrowCarried(std::move(m));
    if (type == kMsgEnd) return 0;
    if (type == kMsgLong) ApplyMessage(static_cast<const CMessageLong&>(*m));
    // A worker message has no class here; like every other it passes on.
    out.Post(std::move(m));
  }
  if (IsStopped()) return 0;
  DefineScanMode();
  SetWindow(0);
  SetWindow(1);
  if (scanCode == kWindowSaturation || (scanCode >= kWindowFixedLength && scanCode <= kWindowFixedLengthLast)) {
    SendAdjustData();
    Scan(duplex != 0, scanCode);
    out.Post(std::make_unique<CMessageLong>(kTagReportWord, reportWord));
  } else if (scanCode == kWindowLight || scanCode == kWindowDark) {
    Scan(duplex != 0, scanCode);
  } else {
    StartScan();
  }
  const int32_t values[][2] = {{kTagScanCode, scanCode},
                               {kTagXResolution, xResolution},
                               {kTagYResolution, yResolution},
                               {kTagWidth, width},
                               {kTagLength, length},
                               {kTagBitsPerPixel, bitsPerPixel},
                               {kTagSamplesPerPixel, samplesPerPixel},
                               {kTagLineBytes, CalcLineBytes(width)},
                               {kTagColorMode, GetColorMode()}};
  for (const auto& v : values) out.Post(std::make_unique<CMessageLong>(v[0], v[1]));
  return 1;
}

int CScanner::EndPage(CMessageQueue& out) {
  // The page's results are asked for as the device expects; what they say
  // does not matter here, nor whether it answers.
  try {
    CCDB_Read cdb(rows::kReadImage.bytes, rows::kReadImage.length);
    cdb.SetByte(2, kResultsDataType);
    cdb.SetTriple(6, kResultsLength);
    CMsgBuffer results(kResultsLength);
    ExecIn(cdb, results);
  } catch (CCmdError* e) {
    delete e;
  }
  out.Post(std::make_unique<CMessagePageEnd>());
  for (;;) {
    std::unique_ptr<CMessage> m = NextCommand(*this);
    if (!m) return 0;
    const int32_t type = m->GetType();
    if (type == kMsgNextPage) return 1;
    if (type == kMsgEnd) return 0;
    if (type == kMsgCmdError) ThrowCarried(std::move(m));
    if (type == kMsgLong) ApplyMessage(static_cast<const CMessageLong&>(*m));
    if (type != kMsgWorker) out.Post(std::move(m));
  }
}

int CScanner::EndScan(CMessageQueue& out) {
  out.Post(std::make_unique<CMessageEnd>());
  return 0;
}

int CScanner::ScanThreadLoop() {
  try {
    while (BeginPage(m_scanQueue)) {
      m_endOfPage = 0;
      while (!IsEndOfPage()) m_scanQueue.Post(ReadImageBlock());
      m_endOfPage = 0;
      if (!EndPage(m_scanQueue)) break;
    }
    EndScan(m_scanQueue);
  } catch (CCmdError* e) {
    m_scanQueue.Post(std::unique_ptr<CMessage>(e));
    m_scanQueue.Post(std::make_unique<CMessageEnd>());
  }
  return 0;
}

void CScanner::StartThreads() {
  WaitForImageThreads();
  // The image thread's own settings are the scanner's as they are now,
  // copied here, before the scan thread may change them.
  const CSetting settings(*this);
  m_imageThreadRuns = 1;
  m_scanThreadRuns = 1;
  m_imageThread = std::make_unique<std::thread>([this, settings] {
    ImageThreadLoop(m_scanQueue, m_imageQueue, settings, GetPartialLineReport());
    m_imageThreadRuns = 0;
  });
  m_scanThread = std::make_unique<std::thread>([this] {
    ScanThreadLoop();
    m_scanThreadRuns = 0;
  });
  m_threadsStarted = 1;
}

void CScanner::WaitForImageThreads() {
  if (!m_threadsStarted) return;
  while (m_imageThreadRuns || m_scanThreadRuns) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (m_imageThread && m_imageThread->joinable()) m_imageThread->join();
  if (m_scanThread && m_scanThread->joinable()) m_scanThread->join();
  m_imageThread.reset();
  m_scanThread.reset();
  m_threadsStarted = 0;
}

void CScanner::StopScan() {
  WaitForImageThreads();
  m_imageQueue.RemoveAll();
  m_scanQueue.RemoveAll();
  m_commandQueue.RemoveAll();
  m_statusQueue.RemoveAll();
}

std::unique_ptr<CMessageImage> CScanner::ReceivePageImage(CSetting& settings) {
  std::unique_ptr<CCmdError> error;
  CImageBandQueue bands;
  for (;;) {
    // The scan thread ends every run with an end marker, so the wait ends.
    std::unique_ptr<CMessage> m = m_imageQueue.Get(true);
    if (!m) continue;
    switch (m->GetType()) {
      case kMsgImage: {
        auto& band = static_cast<CMessageImage&>(*m);
        if (!error && !bands.Push(band)) error.reset(new CCmdError(std::string(kNotEnoughMemory)));
        break;
      }
      case kMsgPageEnd: {
        if (error) {
          // The run's end marker follows; the error is thrown with it.
          break;
        }
        auto page = std::make_unique<CMessageImage>();
        if (!bands.Assemble(*page)) throw new CCmdError(std::string(kNotEnoughMemory));
        page->SetResolution(settings.xResolution, settings.yResolution);
        return page;
      }
      case kMsgCmdError:
        if (!error) error.reset(static_cast<CCmdError*>(m.release()));
        break;
      case kMsgLong:
        settings.ApplyMessage(static_cast<const CMessageLong&>(*m));
        break;
      case kMsgEnd:
        if (error) throw error.release();
        return nullptr;
      default:
        break;
    }
  }
}

bool CScanner::ScanPageImage(CImage& image) {
  // Read before the scan thread may change the settings.
  CSetting settings(*this);
  const int32_t values[][2] = {{kTagScanCode, 0},
                               {kTagXResolution, xResolution},
                               {kTagYResolution, yResolution},
                               // The device's full width, without this model's narrower window.
                               {kTagWidth, CSetting::GetMaxWidth()},
                               {kTagLength, -1},
                               {kTagLeft, 0},
                               {kTagTop, 0},
                               {kTagBitsPerPixel, 8},
                               {kTagSamplesPerPixel, 1}};
  StartThreads();
  try {
    for (const auto& v : values) m_commandQueue.Post(std::make_unique<CMessageLong>(v[0], v[1]));
    m_commandQueue.Post(std::make_unique<CMessageStart>());
    m_commandQueue.Post(std::make_unique<CMessageEnd>());
    std::unique_ptr<CMessageImage> page = ReceivePageImage(settings);
    StopScan();
    if (!page) return false;
    image.Take(*page);
    return true;
  } catch (CCmdError*) {
    StopScan();
    throw;
  }
}
