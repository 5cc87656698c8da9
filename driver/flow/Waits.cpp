// The page flow's waits: the wait for the next sheet through the operation
// panel and its poll, the give-up of a running page while the driver ends,
// the tags and the blank line of a separator page, the panel's brightness
// and contrast spread over every window, and the page records' resets.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/DeviceQueries.h"
#include "core/SDK_DRIVERC.h"
#include "core/SettingMethods.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "FilterProcess/DataMessages.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "ui/window.h"

namespace {

// The wait's answer: go and stop (ScanSetup.h) and the panel's
// separation key; nothing else is passed on.
constexpr uint32_t kWaitSeparationKey = 0x40000;
constexpr uint32_t kWaitBits = kWaitGo | kWaitStop | kWaitSeparationKey;
// Panel states and show types of the wait.
constexpr int kPanelStateWaiting = 4;
constexpr int kShowForWait = 8;
constexpr int kHidePanel = 0;
constexpr uint32_t kPanelStateHideAfterWait = 0x20;
constexpr int kWaitsPanelWindowKind = 1;
// The model's option that lets a press pending when a wait starts count.
constexpr uint32_t kOptionPendingPressCounts = 0x40000;
// TagBatchPartition: "Auto" separates at every go after a wait.
constexpr long kPartitionAuto = 1;

// The separator page's image tags.
constexpr uint16_t kWaitsTagImageWidth = 256, kWaitsTagImageLength = 257,
                   kWaitsTagBitsPerSample = 258, kTagCompression = 259, kTagPhotometric = 262,
                   kTagSamplesPerPixel = 277, kTagXResolution = 282, kTagYResolution = 283,
                   kTagPlanarConfiguration = 284, kTagXPosition = 286, kTagYPosition = 287;
constexpr long kPhotometricRgb = 2;
constexpr long kPlanarChunky = 1;
constexpr long kWaitsCompressionJpeg = 6;
constexpr long kColourSamples = 3;

// The function the TWAIN bridge hands over in TwainYieldProc.
using TwainYieldFunction = long (*)();

long LongOrZero(SDKTagBaseC& tag) {
  try {
    return tag.GetLongValue(0);
  } catch (int) {
    return 0;
  }
}

// The panel library's wait polls a plain function; the caller's check is
// kept here for the wait that runs on this thread.
struct WaitPoll {
  SDK_DRIVERC::PanelWaitCheck check = nullptr;
  bool first = true;
};
thread_local WaitPoll* t_poll = nullptr;

uint32_t PollThroughWait(SDK_DRIVERC* driver) {
  WaitPoll* poll = t_poll;
  uint32_t answer = poll && poll->check ? poll->check(driver) : 0;
  // A cancel or stop of the application ends the wait.
  if (driver->CancelRequested || driver->StopRequested) answer |= kWaitStop;
  // The panel's wait takes a go or stop of its check only once the check
  // has answered without one; a stop that stands from the first poll on
  // (the driver ending, a cancel) would then never end it. The first poll
  // therefore passes no go or stop of its own, as a press pending at the
  // start of a wait is not to count anyway.
  if (poll && poll->first) {
    poll->first = false;
    if (!(driver->Members()->m_dwPanelOptionWord & kOptionPendingPressCounts))
      answer &= ~(kWaitGo | kWaitStop);
  }
  return answer;
}

class WaitPollScope {
 public:
  explicit WaitPollScope(SDK_DRIVERC::PanelWaitCheck check) : m_saved(t_poll) {
    m_poll.check = check;
    t_poll = &m_poll;
  }
  ~WaitPollScope() { t_poll = m_saved; }
  WaitPollScope(const WaitPollScope&) = delete;
  WaitPollScope& operator=(const WaitPollScope&) = delete;

 private:
  WaitPoll m_poll;
  WaitPoll* m_saved;
};

// While the driver ends, the cancel hook cleans up and ends the page with
// PIX_ERR_CANCEL; otherwise nothing happens.
void GiveUpWhileEnding(SDK_DRIVERC& driver, const char* trace) {
  if (!driver.Members()->m_bEnding) return;
  WriteTrace(trace);
  driver.ScanCancel();
}

// The bytes of the separator page's one line, a multiple of 4.
uint32_t SeparatorLineBytes(int64_t width, long samples, long bits) {
  if (width < 0) width = 0;
  if (samples == 1 && bits == 1) return static_cast<uint32_t>(4 * (((width + 7) / 8 + 3) / 4));
  return static_cast<uint32_t>(samples * 4 * ((width + 3) / 4));
}

}  // namespace

int SDK_DRIVERC::WaitNextPageByPanel(PanelWaitCheck check, int status, uint32_t intervalMs) {
  DriverMembersC& m = *m_pMembers;
  TovPanelC* panel = m.m_pTovPanel;
  if (!panel) return static_cast<int>(kWaitStop);
  if (CancelRequested || StopRequested) {
    CancelRequested = 0;
    StopRequested = 0;
    return static_cast<int>(kWaitStop);
  }
  // The user is to answer on the panel: it is shown, without taking the
  // focus, and comes before every other window however it was stacked.
  // Windows here have no lasting always-on-top state to set and put back,
  // so raising it is all.
  if (LongOrZero(PanelMode) != 0) {
    ShowScanPanel(kShowForWait, false);
    if (const uintptr_t window = GetPanelWindow(kWaitsPanelWindowKind)) ui::PlaceAfter(window, 0);
  }
  SetPanelState(kPanelStateWaiting, false);
  m.m_bBatchSepRequest = 0;
  int waited;
  {
    CPanelKeys::Waiting waiting(m.m_PanelKeys);
    WaitPollScope poll(check);
    waited = panel->WaitOperation(check ? &PollThroughWait : nullptr, status, intervalMs);
  }
  // A panel that cannot wait gives no sheet: that is a stop, not a go with
  // every key pressed.
  uint32_t result = waited < 0 ? kWaitStop : static_cast<uint32_t>(waited) & kWaitBits;
  if (GetPanelState(0) & kPanelStateHideAfterWait) ShowScanPanel(kHidePanel, false);
  if (result & kWaitGo) {
    SetPanelState(status, false);
    if (LongOrZero(TagBatchPartition) != 0 && LongOrZero(DetectJobSep) != 0) {
      if (CheckBatchSeparationRequest(result)) m.m_bBatchSepRequest = 1;
    } else if (result & kWaitSeparationKey) {
      m.m_ScannerSeparation.SetThisPage();
    }
  } else {
    m.m_ScannerSeparation.SetNone();
  }
  if (result & kWaitStop) {
    CancelRequested = 0;
    StopRequested = 0;
  }
  return static_cast<int>(result);
}

uint32_t SDK_DRIVERC::NextPageWaitCallback(SDK_DRIVERC* driver) {
  DriverMembersC& m = *driver->m_pMembers;
  if (m.m_bEnding || m.m_bFilterTerminated || m.m_bFilterFailed) return kWaitStop;
  if (!m.m_PanelKeys.IsWaiting()) {
    const long address = LongOrZero(driver->TwainYieldProc);
    if (address != 0) {
      const auto yield = reinterpret_cast<TwainYieldFunction>(static_cast<intptr_t>(address));
      if (yield() != 0) return kWaitStop;
    }
  }
  // The model's check clears the panel-waiting byte: from the second poll
  // on the yield function and the feeder take part.
  return driver->PollPanelWait();
}

bool SDK_DRIVERC::CheckBatchSeparationRequest(uint32_t& result) {
  if (LongOrZero(TagBatchPartition) != kPartitionAuto && !(result & kWaitSeparationKey))
    return false;
  // The new file starts with the sheet the wait brought: the page now
  // being set up stands for the separation and is scanned without taking
  // the sheet's results, so that the next page starts the new job with the
  // sheet itself.
  m_pMembers->m_nNewFileMode = 1;
  m_pMembers->m_ScannerSeparation.SetThisPage();
  return true;
}

void SDK_DRIVERC::CheckPanelStop(int kind) {
  DriverMembersC& m = *m_pMembers;
  // The read notes a pressed stop key as pending; a pending stop that no
  // step here acts on stays for the next panel wait.
  GetReadPanel(nullptr);
  // A page load (the blank-page skip's, which reads sheet after sheet
  // before the page loop runs) is the wait between sheets: a stop read
  // there is noted for the next wait, and it ends the batch here as one
  // noted for the scan does.
  const bool pageLoad = kind == kPanelStopPageLoad && !m.ScanAheadActive;
  if (!m.m_PanelKeys.StopNowPending() && !(pageLoad && m.m_PanelKeys.StopForNextWaitPending())) return;
  if (m.ScanAheadActive) {
    if (CancelRequested) ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
    m.m_PanelKeys.TakeStopNow();
    WriteTrace("CheckPanelStop ScanStop");
    ScanStop();
    return;
  }
  if (pageLoad) {
    m.m_PanelKeys.ClearStops();
    WriteTrace("CheckPanelStop PIX_ERR_NOPAGE");
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  }
}

uintptr_t SDK_DRIVERC::GetPanelWindow(int kind) {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  if (!panel || kind != kWaitsPanelWindowKind) return 0;
  return panel->WindowHandle();
}

void SDK_DRIVERC::MeasureAheadonpagescanByScanReadData() {
  GiveUpWhileEnding(*this, "MeasureAheadonpagescanByScanReadData PIX_ERR_CANCEL");
}

void SDK_DRIVERC::MeasureAheadonpagescanByScanPageStart() {
  GiveUpWhileEnding(*this, "MeasureAheadonpagescanByScanPageStart PIX_ERR_CANCEL");
}

void SDK_DRIVERC::PostPageTags() {
  const SDKRatC xResolution = XResolution.GetRatValue(0);
  const SDKRatC yResolution = YResolution.GetRatValue(0);
  const long bits = BitsPerSample.GetLongValue(0);
  const long samples = SamplesPerPixel.GetLongValue(0);
  const long compression = Compression.GetLongValue(0);
  // The scanner's full width in dots at the page's resolution.
  const int32_t width = GetMaxWidthDots(xResolution.ToLong());

  PostPageFilteredMark(false);
  SDKQueueC* queue = PageQueue();
  PutLongTag(queue, kWaitsTagImageWidth, width);
  PutLongTag(queue, kWaitsTagImageLength, 1);
  PutLongTag(queue, kTagXPosition, XPosition.GetLongValue(0));
  PutLongTag(queue, kTagYPosition, YPosition.GetLongValue(0));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagRatC>(kTagXResolution, xResolution));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagRatC>(kTagYResolution, yResolution));
  PutLongTag(queue, kWaitsTagBitsPerSample, bits);
  PutLongTag(queue, kTagSamplesPerPixel, samples);
  if (samples == kColourSamples) {
    PutLongTag(queue, kTagPhotometric, kPhotometricRgb);
    PutLongTag(queue, kTagPlanarConfiguration, kPlanarChunky);
  }
  PutLongTag(queue, kTagCompression, compression);

  // A JPEG batch's separator page is a JPEG stream too: the header of an
  // image of one line, which the application reads as a page of its own.
  if (compression == kWaitsCompressionJpeg) {
    QueuePutBuffer(queue, BuildJpegHeader(width, 1, static_cast<int32_t>(bits), static_cast<int32_t>(samples)));
    return;
  }
  const uint32_t bytes = SeparatorLineBytes(width, samples, bits);
  std::unique_ptr<SDKMsgDataC> line = CreateSDKMsgDataRetry(bytes);
  std::memset(line->Data(), 0, bytes);
  line->SetSize(bytes);
  QueuePutBuffer(queue, std::move(line));
}

int SDK_DRIVERC::PutBrightnessContrastToCurrentWindow() {
  WindowSelector selection(*this);
  SelectWindow(1);
  const long brightnessManual = BrightnessManual.GetLongValue(0);
  const long brightnessManualFront = BrightnessManualFront.GetLongValue(0);
  const long brightnessManualBack = BrightnessManualBack.GetLongValue(0);
  const long brightnessAuto = BrightnessAuto.GetLongValue(0);
  const long contrastManual = ContrastManual.GetLongValue(0);
  const long contrastAuto = ContrastAuto.GetLongValue(0);
  const long contrastManualFront = ContrastManualFront.GetLongValue(0);
  const long contrastManualBack = ContrastManualBack.GetLongValue(0);
  SelectWindow(0);
  SetLongForWindowsRaw(BrightnessManual, 0, brightnessManual);
  SetLongForWindowsRaw(BrightnessManualFront, 0, brightnessManualFront);
  SetLongForWindowsRaw(BrightnessManualBack, 0, brightnessManualBack);
  SetLongForWindowsRaw(ContrastManual, 0, contrastManual);
  SetLongForWindows(BrightnessAuto, 0, brightnessAuto);
  SetLongForWindows(ContrastAuto, 0, contrastAuto);
  SetLongForWindows(ContrastManualFront, 0, contrastManualFront);
  SetLongForWindows(ContrastManualBack, 0, contrastManualBack);
  return 0;
}

void SDK_DRIVERC::ClearDirectionResult() {
  DriverMembersC& m = *m_pMembers;
  m.m_bDirectionDone = 0;
  m.m_bDirectionRecognized = 0;
  m.m_nRecognizedAngle = 0;
}
