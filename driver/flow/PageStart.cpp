// Page start and the scan set-up: feeding a sheet, the scan conditions
// (TEST UNIT READY, MODE SELECT, SET WINDOW, DEFINE SCAN MODE, SCAN), the
// retries of the page set-up and the decision on its errors.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "FilterProcess/BarcodeLibrary.h"
#include "FilterProcess/HoleDeleteLibrary.h"
#include "FilterProcess/ImageRequestList.h"
#include "core/AutoColor.h"
#include "core/DeviceQueries.h"
#include "core/ForwardTags.h"
#include "core/IpObject.h"
#include "core/GammaRecord.h"
#include "core/ScanDataBuffer.h"
#include "core/SDK_DRIVERC.h"
#include "core/SettingMethods.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "model/ModelInquiry.h"
#include "platform/keystate.h"

namespace {

// The patch codes that end a page before it starts: detected, with the
// separation set and its action 2.
constexpr int32_t kPatchSeparatorCodes[] = {9, 10, 24};
constexpr int32_t kPatchActionSeparate = 2;
// Jam-less feeding and the manual-feed setting that waits on the panel.
constexpr long kJamless = 1;
constexpr long kManualFeedOnPaperCheck = 3;
// The panel wait of the empty feeder polls every half second.
constexpr uint32_t kNoPageWaitMs = 500;
constexpr uint32_t kFeedWaitMs = 100;
// The panel read that also reports the separation key.
constexpr int kSeparationKeyQuery = 0x100;
// OBJECT POSITION functions.
constexpr int kDischarge = 0;
constexpr int kLoadSheet = 1;
constexpr int kLoadAfterPreFeed = 2;
constexpr long kPageStartCompressionJpeg = 6;
// The binarisation hint of a bilevel page's window: the driver's text
// enhancement or an error-diffusion dither.
constexpr int kHintTextEnhanced = 1;
constexpr int kHintDiffusion = 2;

}  // namespace

bool SDK_DRIVERC::PatchCodeEndsPage() const {
  const PatchCodeRecord& patch = m_pMembers->m_PatchCode;
  if (!patch.detected || !patch.separation || patch.action != kPatchActionSeparate) return false;
  for (int32_t code : kPatchSeparatorCodes)
    if (patch.code == code) return true;
  return false;
}

int SDK_DRIVERC::ScanPageStartProc() {
  DriverMembersC& m = *m_pMembers;
  const long window = Window.GetLongValue(0);
  m_nWindowIndex = window;
  // A two-sided sheet's back windows follow its front ones: the side the
  // page flow reads switches to the back with the sheet's first back
  // window and returns to the front with the next sheet's first window.
  m.m_bCurrentSideFront = window < 0 ? 0 : 1;
  // While blank pages are skipped both sides of a sheet are pages of the
  // same window: the sheet's back follows its front.
  if (BlankSkipBothSides() && m.m_bBlankSkipBackNext) m.m_bCurrentSideFront = 0;
  TraceFormat("ScanPageStart START  Window=%d", static_cast<int>(window));
  // Automatic colour detection sent a window of this page already: the
  // page's other window only tells the kit to skip its image.
  if (m.m_pAutoColor && m.m_pAutoColor->Delivered()) return 0;
  m.LastScanError = 0;
  if (CancelRequested) ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
  PreScanPageStart();
  MeasureAheadonpagescanByScanPageStart();
  WriteTrace("ScanPageStart  StopCheck");
  CheckPanelStop(kPanelStopPageStart);
  // Without scan-ahead the scanner takes the next sheet in only when its
  // first page is asked for, and the kit loads a page once a batch: a stop
  // key pressed while the sheet before went through (noted for the scan,
  // or, read off the scan thread, for the next wait) ends the batch here,
  // between the sheets, as it would at a page load.
  const bool sheetStarts = (window == 0 || window == 1) && CurrentSideIsFront();
  if (sheetStarts && !m.ScanAheadActive &&
      (m.m_PanelKeys.StopNowPending() || m.m_PanelKeys.StopForNextWaitPending())) {
    m.m_PanelKeys.ClearStops();
    WriteTrace("ScanPageStart  PanelStop PIX_ERR_NOPAGE");
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  }
  ApplyPanelBrightnessRequest(*this);
  // Each page is searched for a patch code anew.
  m.m_PatchCode.detectDone = 0;
  if (PatchCodeEndsPage()) return 0;
  if (!ScanPageStartCommon()) return 0;
  if (PatchCodeEndsPage()) return 0;

  WriteTrace("ScanPageStart  ScanPageInitialize");
  ApplySideMargin(m.m_bDuplex != 0, CurrentSideIsFront());
  const CScanDataBuffer* buffer = CurrentSideIsFront() ? m.m_pPageFrontImageBuffer.get()
                                                       : m.m_pPageBackImageBuffer.get();
  const bool filteredHeld =
      buffer && buffer->Fields().bHeldPage && buffer->Fields().bFiltered && !buffer->Fields().bLastPiece;
  PostPageFilteredMark(!(filteredHeld || m.m_bBatchSepRequest || IsPageTypePending()));

  if (Device().IsSimulated()) {
    PrepareSimulatedPage();
    if (platform::IsKeyDown(platform::Key::Shift)) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
    if (platform::IsKeyDown(platform::Key::Alt)) ThrowTraced(__FILE__, __LINE__, PIX_ERR_PAPERJAM);
  }
  // The side's automatic size, where the scanner measured the paper: the
  // re-sampled window below and the page's image parameters frame it.
  NoticePageSize();
  // A re-sampling batch reads every page from the scanner's memory, with
  // the page's own window set again before its RESCAN.
  if (m.m_ReSamplingState.IsOn() && !PageBuffered()) {
    int hint = 0;
    if (BitsPerSample.GetLongValue(0) == 1 && m.m_nPageBitsPerSample == 1)
      hint = FilterTextEnhanced.GetLongValue(0) != 0 ? kHintTextEnhanced
                                                      : Dither.IsErrorDiffusion() ? kHintDiffusion : 0;
    // A window that automatic colour detection does not send is not read.
    if (ScannerStateFlag(kStateScanSent) && DetectPageType.GetLongValue(0) != 0) {
      AutoColorProc();
      if (IsPageTypePending()) {
        WriteTrace("AutoColorMode : This page is skipped.");
        WriteTrace("ScanPageStart END");
        return 0;
      }
    }
    StartPageScan(nullptr, hint, nullptr, -1, false);
  }
  WriteTrace("ScanPageStart END");
  return 0;
}

void SDK_DRIVERC::PreScanPageStart() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("PreScanPageStart START");
  PreparePanel(0);
  m.m_bPageNewFile = 0;
  m.m_bPageReScan[0] = m.m_bPageReScan[1] = m.m_bPageReScan[2] = 0;
  m.m_nPageBitsPerSample = BitsPerSample.GetLongValue(0);
  WriteTrace("PreScanPageStart END");
}

bool SDK_DRIVERC::ScanPageStartCommon() {
  DriverMembersC& m = *m_pMembers;
  if (!(m_pMembers->m_bBatchSepRequest != 0)) {
    if (m.m_nNewFileMode != 1) {
      m.m_bAutoColorSkip[0] = 0;
      PageScanCommon(kSetupPageStart);
    }
    return true;
  }
  HandleBatchSep(1);
  ApplySideMargin(m.m_bDuplex != 0, CurrentSideIsFront());
  WriteTrace("ScanPageStart END");
  return false;
}

void SDK_DRIVERC::PageScanCommon(int kind) {
  DriverMembersC& m = *m_pMembers;
  if (m.m_ScannerSeparation.IsNone() && !ScannerStateFlag(kStateScanSent) &&
      (ReadPanelEvents(kSeparationKeyQuery) & kPanelEventNewFile))
    m.m_ScannerSeparation.SetThisPage();
  if (Device().IsSimulated()) PrepareSimulatedPage();

  // The sheet scanned before a job ended at its first data request is
  // still in the scanner: it is the new job's first page, not one to feed
  // past.
  const bool heldForNewJob =
      kind == kSetupPageStart && m.m_nNewFileMode == 2 && ScannerStateFlag(kStateScanSent);
  if (m.m_nNewFileMode == 2) m.m_nNewFileMode = 0;
  bool retry = false;
  bool finishEarly = false;
  for (;;) {
    // The page's image requests, handed on with the page by the detector
    // step or dropped with this round.
    std::unique_ptr<CImageRequestList> list = std::make_unique<CImageRequestList>();
    try {
      m.m_nCompression = Compression.GetLongValue(0);
      m.m_nOutputBitsPerSample = BitsPerSample.GetLongValue(0);
      if (!m.m_bSheetFed || DocumentPlace.GetLongValue(0) == 0) {
        const long window = Window.GetLongValue(0);
        if ((window == 0 || window == 1) && !retry && !heldForNewJob) {
          if (!(PageBuffered() && FeederJamless.GetLongValue(0) == kJamless)) FeedSheet(0, 0, 0);
          m.m_bSheetFed = 1;
        }
      }
      SetPanelStatus(kPanelStatusScanning, 0);
      PageScanRequest(retry, kind, list.get());
      if (finishEarly) return;
      m.m_nSimulatedPages = 0;
      SetPanelStatus(kPanelStatusScanning, 0);
      SendSettingsToPanel(0, 4);
      if (!PageBuffered() && kind != kSetupPageStart && ScanAhead.GetLongValue(0) == 0) {
        if (m.StopPending) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
        if (m.m_bFirstPage) {
          m.StopPending = 1;
          m.m_bFirstPage = 0;
        }
      }
      // A manual-feed wait that still runs as the page is taken starts
      // again from the page's end.
      const bool waiting = m.m_ManualFeedPanelWait.IsRunning();
      IndispensablePictureProc(kind, list);
      if (waiting) m.m_ManualFeedPanelWait.Start(DocumentPlace.GetLongValue(0), kind);
      return;
    } catch (int thrown) {
      int action;
      try {
        const int code = MapJamLessError(thrown);
        action = ScanErrProc(kind, code);
      } catch (int code) {
        m.StopPending = 0;
        // A page load that fails leaves no batch behind: its shading and
        // gamma data go with it.
        if (kind == kSetupPageLoad) {
          FreeShadingRecord(&m.m_ShadingRecord);
          for (DriverMembersC::GammaSet& set : m.m_GammaSets) FreeGammaSet(&set);
        }
        ThrowTraced(__FILE__, __LINE__, code);
      }
      retry = true;
      if (action == kErrRetryAndFinish) finishEarly = true;
    }
  }
}

bool ApplyPanelBrightnessRequest(SDK_DRIVERC& d) {
  DriverMembersC& m = *d.Members();
  if (!m.m_PanelBrightnessRequest.pending) return false;
  // Not while the panel's values are being exchanged: a value the panel
  // is setting at this moment stays, and the request waits for the next
  // page's start.
  std::unique_lock<std::recursive_mutex> panelValues(m.m_csPanel, std::try_to_lock);
  if (!panelValues.owns_lock()) {
    WriteTrace("ScanPageStart  panel values locked: Brightness and Contrast kept");
    return false;
  }
  TraceFormat("ScanPageStart  Set Brightness to %d and Contrast to %d",
              static_cast<int>(m.m_PanelBrightnessRequest.brightness),
              static_cast<int>(m.m_PanelBrightnessRequest.contrast));
  d.Brightness.SetLongValue(0, m.m_PanelBrightnessRequest.brightness);
  d.Contrast.SetLongValue(0, m.m_PanelBrightnessRequest.contrast);
  m.m_PanelBrightnessRequest = {};
  return true;
}

void SDK_DRIVERC::StartScanIfIdle(int kind) {
  DriverMembersC& m = *m_pMembers;
  if ((TagReadPage.GetLongValue(0) & kReadPageBlankSkip) || PageBuffered()) return;
  // The sheet of the side being read is in place before its scan: fed
  // here unless it was fed for this scan already (by the page set-up, or
  // before the scan that now runs). A load while the sheet's page is being
  // read would take that page out of the path.
  if (m.m_bTov_Front && !m.m_bSheetFed) {
    try {
      FeedSheet(0, 0, 0);
    } catch (int code) {
      ThrowTraced(__FILE__, __LINE__, code);
    }
  }
  if (ScannerStateFlag(kStateWindowsSet) || ScannerStateFlag(kStateScanSent) || kind != kSetupPageStart) return;
  StartPageScan(nullptr, 0, nullptr, -1, false);
  m.m_nPreScanCache = 0;
}

int SDK_DRIVERC::ScanErrProc(int kind, int code) {
  DriverMembersC& m = *m_pMembers;
  (void)kind;
  AllReset(0, kStateAll);
  // While the scanner feeds sheets back for the blank-page pass, a command
  // out of sequence means that no sheet is left.
  if ((TagReadPage.GetLongValue(0) & kReadPageBlankSkip) && m.m_nReverseFeed != 0 &&
      code == PIX_ERR_COMMAND_SEQUENCE)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  if (code == PIX_ERR_PRESCAN_STOPPED) ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
  if (code != PIX_ERR_NOPAGE) ThrowTraced(__FILE__, __LINE__, code);

  if (ManualFeedEx.GetLongValue(0) == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  if (ScanAhead.GetLongValue(0) == 1 && StopRequested) {
    StopRequested = 0;
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  }
  m.m_bPanelKey = 0;
  if (!m.m_pTovPanel) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  CheckPanelStop(kPanelStopPageStart);
  NotifyPanelFlag18(NextPageMessageFlag());

  uint32_t result = 0;
  int action = kErrRetry;
  if (m.StopPending) {
    m.StopPending = 0;
    result = kWaitStop;
  } else {
    AllReset(0, kStateAll);
    if (m.m_NoPageTimer.IsWithin(true)) {
      WriteTrace("m_NoPageTimer.THROW(PIX_ERR_NOPAGE)");
      m.m_bNoPage = 0;
      NotifyPanelFlag18(0);
      ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
    }
    ObjectPosition(kDischarge);
    try {
      result = static_cast<uint32_t>(WaitNextPageByPanel(NextPageWaitCallback, 2, kNoPageWaitMs));
    } catch (int) {
      NotifyPanelFlag18(0);
      throw;
    }
    m.m_PageProcessInfo.Clear();
    if (result & kWaitGo) {
      // The go brought the next sheet to the scan position: the batch
      // state is reset without the discharge, which would put that sheet
      // out of the path unscanned and lose its page.
      m.m_bAutoColorSkip[0] = m.m_bAutoColorSkip[1] = 0;
      if (!ScannerStateFlag(kStateScanSent)) {
        ClearFlagRecord();
        m.m_ReSamplingState = {};
      }
      m.m_ScanArea[0] = {};
      m.m_ScanArea[1] = {};
    } else {
      ClearScanFlags();
    }
    m.m_bAutoColorSkip[0] = 0;
    m.m_bNoPage = 0;
    action = (result & kWaitGo) ? kErrRetryAfterWait : kErrRetry;
  }
  NotifyPanelFlag18(0);
  if (!(result & kWaitStop)) {
    if (Device().IsSimulated()) ++m.m_nSimulatedPages;
    TraceFormat(
        "###########   ScanErrProc     TagBatchPartition  -->>  %d   :   DetectJobSep  -->>  %d",
        static_cast<int>(TagBatchPartition.GetLongValue(0)),
        static_cast<int>(DetectJobSep.GetLongValue(0)));
    return m.m_nNewFileMode != 0 ? kErrRetryAndFinish : action;
  }
  if (!m.m_NoPageTimer.IsSet()) {
    WriteTrace("m_NoPageTimer.SetTime()");
    m.m_NoPageTimer.SetTime();
  }
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
}

int32_t SDK_DRIVERC::NextPageMessageFlag() {
  const DriverMembersC& m = *m_pMembers;
  bool flag = DetectJobSep.GetLongValue(0) != 0 && TagBatchPartition.GetLongValue(0) == 2;
  if (flag && IsTwainBridge()) flag = m.m_nScanAheadBudget != 1;
  return flag ? 1 : 0;
}

ImageRequestParam BarcodeImageRequest() {
  ImageRequestParam barcode;
  ResetImageRequest(&barcode);
  barcode.words[kRequestBitsPerSample] = barcode.words[kRequestSamplesPerPixel] = 1;
  barcode.words[kRequestXResolution] = barcode.words[kRequestYResolution] = CBarcodeLibrary::kRequestDpi;
  barcode.words[kRequestReserved7] = 0;
  return barcode;
}

void SDK_DRIVERC::AddPageImageRequests(CImageRequestList& list) {
  if (BarcodeEnable.GetLongValue(0) != 0 &&
      (CurrentSideIsFront() ? BarAutoReadFront.GetLongValue(0) : BarAutoReadBack.GetLongValue(0)) != 0) {
    // Its image request only: the reader itself is loaded where the
    // image is read.
    const ImageRequestParam barcode = BarcodeImageRequest();
    list.Add(&barcode, CBarcodeLibrary::kRequester);
  }
  if (TagDeleteHole.GetLongValue(0) != 0) {
    CHoleDeleteLibrary holes(static_cast<int32_t>(XResolution.GetRatValue(0).ToLong()),
                             static_cast<int32_t>(YResolution.GetRatValue(0).ToLong()));
    list.AddFrom(&holes);
  }
}

ImageRequestParam SDK_DRIVERC::MergedScanRequest(const CImageRequestList& list) {
  ImageRequestParam request;
  ResetImageRequest(&request);
  ImageRequestParam merged{};
  GetHeavistImageScan(request, &list, &merged);
  return merged;
}

void SDK_DRIVERC::PageScanRequest(bool retry, int kind, CImageRequestList* pageList) {
  DriverMembersC& m = *m_pMembers;
  if (kind == kSetupPageStart && !m.m_ReSamplingState.IsOn() && !retry &&
      m.m_ReSamplingState.decided)
    return;
  // The page's detectors add their requests to the list; the batch's
  // decision and the scan that serves them follow.
  CImageRequestList own;
  CImageRequestList& list = pageList ? *pageList : own;
  AddPageImageRequests(list);
  if (!DecideReSampling(&list) || ScannerStateFlag(kStateScanSent)) return;
  // A page load without scan-ahead leaves the scan to the page start,
  // unless something before the page needs the sheet in the scanner.
  const bool prescanFeeds = TagPreScan.GetLongValue(0) != 0 &&
                            (ScanType.GetLongValue(0) != 0 || (Feeder.GetLongValue(0) & 3) != 3);
  if (kind == kSetupPageLoad && ScanAhead.GetLongValue(0) == 0 && !retry &&
      FeederJamless.GetLongValue(0) != kJamless &&
      !(TagReadPage.GetLongValue(0) & kReadPageBlankSkip) && m.m_nNewFileMode != 2 &&
      !prescanFeeds)
    return;
  const ScanRequestValues values = ScanValuesOfRequest(MergedScanRequest(list));
  if (m.m_ScannerSeparation.IsNextPage()) m.m_ScannerSeparation.SetThisPage();
  if (m.m_nNewFileMode != 0 && kind == kSetupPageLoad) return;
  StartPageScan(&values, 0, nullptr, -1, false);
}

int SDK_DRIVERC::FeedSheet(int panelWait, int preFeed, int skipPaperCheck) {
  DriverMembersC& m = *m_pMembers;
  if (ManualFeedEx.GetLongValue(0) == 1) preFeed = 1;
  if (!skipPaperCheck && m.m_bNoPage) {
    m.m_bNoPage = 0;
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  }
  if (m.m_pAutoColor) {
    const long count = CurrentSideIsFront() ? WindowCountFront.GetLongValue(0)
                                         : WindowCountBack.GetLongValue(0);
    if (std::labs(Window.GetLongValue(0)) == count) return 0;
  }
  if (!ScannerStateFlag(kStateScanSent) && ManualFeedEx.GetLongValue(0) == kManualFeedOnPaperCheck &&
      !GetReadPaperCheck())
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  if (m.m_nDocumentSource == 1) return 0;
  try {
    if (preFeed && !ScannerStateFlag(kStateScanSent)) {
      ModeSelectAndDefaultWindow();
      ObjectPosition(kLoadAfterPreFeed);
    } else {
      ObjectPosition(kLoadSheet);
    }
    m.m_bSheetFed = 1;
    if (Device().IsSimulated() && ManualFeedEx.GetLongValue(0) != 0 &&
        !platform::IsKeyDown(platform::Key::Control))
      ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  } catch (int) {
    if (!panelWait || ManualFeedEx.GetLongValue(0) == 0 || !m.m_pTovPanel) throw;
    NotifyPanelFlag18(NextPageMessageFlag());
    uint32_t result;
    try {
      result = static_cast<uint32_t>(WaitNextPageByPanel(NextPageWaitCallback, 2, kFeedWaitMs));
    } catch (int) {
      NotifyPanelFlag18(0);
      throw;
    }
    NotifyPanelFlag18(0);
    if (result & kWaitStop) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
  }
  return 0;
}

void SDK_DRIVERC::StartSheetScan() {
  DriverMembersC& m = *m_pMembers;
  const bool resampling = m.m_ReSamplingState.IsOn();
  bool running;
  if (resampling) {
    StartPageScan(nullptr, 0, nullptr, -1, false);
    running = ScannerStateFlag(kStateReSampleScanSent);
  } else {
    running = ScannerStateFlag(kStateScanSent);
  }
  if (PageBuffered()) return;
  // The simulated device's sheet, once asked for again, is not fed anew.
  if (!(Device().IsSimulated() && m.m_nSimulatedPages > 0)) {
    try {
      FeedSheet(0, 0, 0);
    } catch (int code) {
      ThrowTraced(__FILE__, __LINE__, code);
    }
  }
  const bool duplex = m.m_bDuplex != 0;
  if (ScanAhead.GetLongValue(0) == 1) {
    if (running) return;
    if (!ScannerStateFlag(kStateWindowsSet)) ScanConditionSetup();
    WriteTrace("Scan Ahead ON");
  } else {
    if (duplex && !CheckReverseScanType()) return;
    if (!ScannerStateFlag(kStateWindowsSet)) ScanConditionSetup();
    WriteTrace("Scan Ahead OFF");
  }
  if (resampling)
    ReScanSCSI_Scan(CurrentSideIsFront(), &m.m_ReSamplingState.resampledSide);
  else
    StartScan(duplex, CurrentSideIsFront());
}

bool SDK_DRIVERC::SheetSidesBoth() {
  // A spread is both sides of its sheet, whichever sides the page tags
  // name: the scanner reads the two, and the spread step joins them.
  return TagSpreadSize.GetLongValue(0) != 0 || (TagReadPage.GetLongValue(0) & 2) != 0;
}

void SDK_DRIVERC::ScanConditionSetup() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ScanConditionSetup start");
  m.m_bSimplexFront = CurrentSideIsFront() ? 1 : 0;
  if (!ScannerStateFlag(kStateScanSent)) {
    ScanReadPanel();
    m.m_bDuplex = SheetSidesBoth() ? 1 : 0;
    TestUnitReadyOnce();
    ModeSelect();
  }
  SendWindows(WindowCondition{});
  DefineScanMode(ScanAhead.GetLongValue(0) != 0 ? 1 : 0, 0, 0, 0, 0, 0);
  m.ScanAheadActive = ScanAhead.GetLongValue(0) != 0 ? 1 : 0;
  AllReset(kStateWindowsSet, 0);
  WriteTrace("ScanConditionSetup finish");
}

void SDK_DRIVERC::SendWindows(const WindowCondition& base) {
  const DriverMembersC& m = *m_pMembers;
  WindowCondition condition = base;
  if (m.m_bDuplex) {
    condition.side = 0;
    SetWindow(condition);
    condition.side = 1;
    SetWindow(condition);
  } else {
    condition.side = CurrentSideIsFront() ? 0 : 1;
    SetWindow(condition);
  }
}

int SDK_DRIVERC::TestUnitReadyOnce() {
  const int code = TestUnitReady();
  if (code == PIX_ERR_NOTREADY) platform::SleepScaled(100);
  return code;
}

long HoleImageBrightness(long reference, long manual) {
  const double lifted = static_cast<double>(manual) + 0.3 * static_cast<double>(reference);
  return std::min(reference, static_cast<long>(lifted));
}

void SDK_DRIVERC::StartPageScan(const ScanRequestValues* request, int hint,
                                const CScanDataBuffer* pageBuffer, int requestKind,
                                bool setupOnly) {
  DriverMembersC& m = *m_pMembers;
  const int scanAhead = ScanAhead.GetLongValue(0) == 1 ? 1 : 0;
  WriteTrace(scanAhead ? "Scan Ahead ON" : "Scan Ahead OFF");
  const bool front = CurrentSideIsFront();
  // The model's commands take the side from here.
  m.m_bSimplexFront = front ? 1 : 0;
  auto empty = [](const CScanDataBuffer* b) { return !b || !b->Fields().bHeldPage; };
  const bool wanted = pageBuffer ? empty(pageBuffer) && front
                                 : (front ? empty(m.m_pPageFrontImageBuffer.get())
                                          : empty(m.m_pPageBackImageBuffer.get()));
  // A sheet's first scan takes its sides from the tags here as well as in
  // ScanConditionSetup: the windows and the SCAN below follow them.
  if (!ScannerStateFlag(kStateScanSent)) m.m_bDuplex = SheetSidesBoth() ? 1 : 0;
  if (!ScannerStateFlag(kStateWindowsSet)) {
    ScanReadPanel();
    if (CancelRequested) ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
    if (!ScannerStateFlag(kStateModeSelectSent) && wanted) {
      TestUnitReadyOnce();
      ModeSelect();
      AllReset(kStateModeSelectSent, 0);
    }
  }
  const bool resampling = m.m_ReSamplingState.IsOn();
  // A re-sampling scan of a running batch describes the pass over the
  // page the scanner keeps: its scan-mode pages are renewals and its
  // window is the re-sampling window, which leave the scan's own alone.
  struct ReScanMark {
    uint8_t& flag;
    ~ReScanMark() { flag = 0; }
  } mark{m.m_bReScan};
  m.m_bReScan = resampling && ScannerStateFlag(kStateScanSent) ? 1 : 0;
  if (!ScannerStateFlag(kStateScanSent) || resampling) {
    auto value = [request](int32_t v, int32_t def) { return !request ? 0 : v == -1 ? def : v; };
    const int32_t samples = request ? value(request->samplesPerPixel, 1) : 0;
    const int32_t bits = request ? value(request->bitsPerSample, 1) : 0;
    if (CancelRequested) ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
    DefineScanMode(scanAhead, samples, bits, value(request ? request->dropOutColor : -1, 0),
                   value(request ? request->dropOutHue : -1, 0),
                   value(request ? request->dropOutRange : -1, 0));
    m.ScanAheadActive = static_cast<uint8_t>(scanAhead);
    if (CancelRequested) ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
    {
      std::lock_guard windowLock(m.m_csWindow);
      WindowCondition condition;
      condition.second = 1;
      condition.samplesPerPixel = samples;
      condition.bitsPerSample = bits;
      condition.xResolution = request ? value(request->xResolution, 100) : 0;
      condition.yResolution = request ? value(request->yResolution, 100) : 0;
      condition.binarization = hint;
      condition.brightness = request ? value(request->brightness, 0) : 0;
      // The hole remover's image: the user's brightness lifted a little,
      // never beyond the device's middle, so that the holes stay dark.
      if (requestKind == kRequestKindDeleteHole)
        condition.brightness = static_cast<int32_t>(HoleImageBrightness(
            m.m_nReferenceBrightness, BrightnessManual.GetLongValue(0)));
      condition.contrast = 0;
      if (!ScannerStateFlag(kStateScanSent)) {
        struct Guard {
          std::atomic<uint8_t>& flag;
          ~Guard() { flag = 0; }
        } guard{m.m_bWindowSetGuard};
        m.m_bWindowSetGuard = 1;
        SendWindows(condition);
      } else {
        condition.side = front ? 0 : 1;
        SetWindow(condition);
      }
    }
    AllReset(ScannerStateFlag(kStateWindowsSet) ? kStateWindowsSetAgain : kStateWindowsSet, 0);
    if (CancelRequested) ThrowTraced(__FILE__, __LINE__, PIX_ERR_CANCEL);
  }
  if (setupOnly) return;
  if (!ScannerStateFlag(kStateScanSent)) {
    if (ScannerStateFlag(kStateWindowsSet)) {
      StartScan(m.m_bDuplex != 0, front);
      AllReset(kStateScanSent, 0);
    }
  } else {
    ReScanSCSI_Scan(front, &m.m_ReSamplingState.resampledSide);
  }
}

void SDK_DRIVERC::StartScan(bool duplex, bool front) {
  if (Gamma.GetLongValue(0) == 1) SendGammaData(*this);
  if (Gamma.GetLongValue(0) != 1) {
    ResetGammaData(*this);
    const bool text = FilterTextEnhanced.GetLongValue(0) != 0;
    const bool document = E_DocumentTag.GetLongValue(0) != 0;
    if ((!text && document) || (text && (FilterTextEnhancedMode.GetLongValue(0) == 3 || document)))
      SendLinearGamma();
  }
  InquiryInformation inquiry;
  Inquiry(&inquiry, true);
  Scan(duplex ? 1 : 0, front ? 1 : 0);
  WriteTrace(duplex ? "Duplex Page Processing Set"
                    : front ? "Front Page Processing Set" : "Back Page Processing Set");
  PageProcessingSet& set = m_pMembers->m_PageProcessingSet;
  set.front = duplex || front ? 1 : 0;
  set.back = duplex || !front ? 1 : 0;
  AllReset(kStateScanSent, 0);
}

void SDK_DRIVERC::ApplySideMargin(bool duplex, bool front) {
  // The offset between the two sides' reading lines moves the back page
  // the other way round.
  PageOffsets(duplex, !front);
}

void SDK_DRIVERC::PrepareSimulatedPage() {
  DriverMembersC& m = *m_pMembers;
  SimulationPage& page = m.m_SimulationPage;
  // This driver has no JPEG encoder to make the simulated page's image
  // with: a JPEG page of the simulated device is refused, as a JPEG page
  // of the scanner is.
  if (Compression.GetLongValue(0) == kPageStartCompressionJpeg)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  // One page's READ bytes: the side's window as the scan set it. Each side
  // of a two-sided sheet is a page of its own on this scanner, so nothing
  // is doubled for duplex.
  const DriverMembersC::WindowImageRecord& window =
      CurrentSideIsFront() ? m.m_FrontWindowImage : m.m_BackWindowImage;
  page.image.clear();
  page.total = window.bufferSize > 0
                   ? static_cast<uint32_t>(std::min<int64_t>(window.bufferSize, INT32_MAX))
                   : 0;
  page.kind = 1;
  page.delivered = 0;
}
