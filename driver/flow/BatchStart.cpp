// Batch start and finish: the per-batch state, the scan-area table, the
// scanner's re-initialisation and the page-scan set-up of the first sheet.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/AutoColor.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SCSICmd.h"
#include "core/SettingMethods.h"
#include "core/ScanDataBuffer.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "platform/clock.h"
#include "ui/window.h"

namespace {

constexpr int kInitializeAttempts = 10;
constexpr uint32_t kNotReadyPauseMs = 100;
constexpr uint16_t kBatchStartTagDetectJobSep = 1447;
// Longest settings-file name the batch reads.
constexpr uint32_t kSettingFileNameSize = 261;
// The panel state bit that keeps the scan panel hidden.
constexpr uint32_t kPanelStateHidden = 0x20;

bool Holds(const CScanDataBuffer* buffer) {
  return buffer && buffer->Fields().bHeldPage != 0;
}

}  // namespace

bool SDK_DRIVERC::PageBuffered() const {
  const DriverMembersC& m = *m_pMembers;
  return Holds(m.m_pPageFrontImageBuffer.get()) || Holds(m.m_pPageBackImageBuffer.get());
}

int SDK_DRIVERC::ScanBatchStartProc() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ScanBatchStart Start");
  m.m_nCompression = Compression.GetLongValue(0);
  m.m_nOutputBitsPerSample = BitsPerSample.GetLongValue(0);
  DataEraseIfChanged();
  m.m_bRestoreDocumentPlace = 0;
  if (ManualFeedEx.GetLongValue(0) != 0 && m.m_ManualFeedPanelWait.Id() != -1)
    DocumentPlace.SetLongValue(0, m.m_ManualFeedPanelWait.Id());

  // The READ timings shown at the batch's end are this batch's alone.
  CommandStatistics::Instance().Clear();
  BatchStateSetup(kSetupBatchStart);
  m.m_nBatchSepMode = DetectJobSep.GetLongValue(0);
  GetScanAreaTable();
  m.m_PatchCode = PatchCodeRecord{};
  if (m.m_pTovPanel && ManualFeedEx.GetLongValue(0) != 0 && PanelMode.GetLongValue(0) != 0 &&
      !(GetPanelState(0) & kPanelStateHidden))
    ShowScanPanel(8, false);

  try {
    PageScanCommon(kSetupBatchStart);
  } catch (int code) {
    if (code == PIX_ERR_CANCEL) CancelRequested = 0;
    ThrowTraced(__FILE__, __LINE__, code);
  }
  WriteTrace("ScanBatchStart END");
  return 0;
}

void SDK_DRIVERC::BatchStateSetup(int kind) {
  DriverMembersC& m = *m_pMembers;
  RestoreSavedSettings();
  if (!ScannerStateFlag(kStateScanSent)) {
    ClearFlagRecord();
    // A batch that does not go on with a scan already sent decides afresh
    // whether it re-samples.
    if (kind == kSetupBatchStart) m.m_ReSamplingState = {};
  }
  m.m_bFrontBackIdentical = IsFrontBackIdentical() ? 1 : 0;
  m.m_bAutoColorSkip[0] = m.m_bAutoColorSkip[1] = 0;
  // A sheet's back is never due before the batch has read its front.
  if (!ScannerStateFlag(kStateScanSent)) m.m_bBlankSkipBackNext = 0;
  m.m_nScanPageCount = 0;
  FreeScanAreaTable();
  m.m_dwPageStartTick = platform::TickCount();
  if (!ScannerStateFlag(kStateScanSent)) ExchangePanelValue(0);
  const CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  if (!front || !front->Fields().bPrescanImage)
    m.m_PrescanRecord = {};
  if (m.m_nPreScanCache == 0) m.m_nPreScanCache = TagPreScan.GetLongValue(0);
  PanelStopRestartCheck(kind);
  PreparePanel(kPanelStatusScanning);
  if (!PageBuffered()) m.m_nScanAheadBudget = ScanAheadMaxPages.GetLongValue(0);
}

void SDK_DRIVERC::RestoreSavedSettings() {
  CPixProfile& profile = PixProfile();
  const std::string section = DriverSettingsSection();
  if (profile.GetProfileInt(section.c_str(), "SaveSettings", 0) == 0) return;
  char file[kSettingFileNameSize] = {};
  profile.GetProfileString(section.c_str(), "SettingFileName", "", file, sizeof file);
  if (file[0] == '\0') return;
  const int result = RestoreSettingsFromFile(nullptr, file);
  if (result < 0) TraceFormat("ScanBatchStart: settings of \"%s\" not restored: %d", file, result);
}

int SDK_DRIVERC::ScanBatchFinishProc() {
  DriverMembersC& m = *m_pMembers;
  CScanHookState::BatchFinish finishing(m.m_ScanHooks);

  WriteTrace("ScanBatchFinish Start");
  m.m_bFrontBackIdentical = 0;
  m.m_bDropPatchBackWindow = 0;  // a back that never came ends with its batch
  ClearScanFlags();
  CommandStatistics::Instance().Show(ui::GetForegroundWindow());
  const bool duplex = m.m_bDuplex != 0;
  const bool scanAhead = m.ScanAheadActive != 0;
  if (!m.m_bReSamplingNotErase) {
    if (scanAhead || !duplex || !CheckReverseScanType()) {
      AllReset(0, 0xFFFF);
      if (m.UsedVirtualScanner) ObjectPosition(0);
      ClearFlagRecord();
      m.m_ReSamplingState = {};
    }
  }
  if (scanAhead) {
    m.StopPending = 0;
    m.m_bFirstPage = 0;
  }
  FreeScanAreaTable();
  if (!m.m_bReSamplingNotErase) {
    ClearDirectionResult();
    m.m_PageProcessInfo.Clear();
  }
  if (!scanAhead && m.m_bReSamplingNotErase) {
    WriteTrace("ScanBatchFinish End (m_bReSamplingNotErase is true)");
    return 0;
  }
  NotifyPanelFlag16(0);
  const bool keepScanner = !m.m_bReScan && duplex && (TagReadPage.GetLongValue(0) & 4) &&
                           CheckReverseScanType();
  if (!keepScanner) {
    try {
      InitializeScanner();
    } catch (int code) {
      TraceFormat("InitializeScanner throw %d and ScanBatchFinish catch it", code);
    }
  }
  if (m.StopBatchSent) {
    DataEraseSides(false, true, true);
    m.StopBatchSent = 0;
  }
  SetPanelStatus(kPanelStatusWaiting, 0);
  SendSettingsToPanel(0, 4);
  if (m.LastScanError == PIX_ERR_NOPAGE) {
    // The feeder ran empty: the stop that ended the batch must not stop
    // the next one.
    PanelKeyState keys;
    GetReadPanel(&keys);
    m.m_PanelKeys.ClearStops();
    m.StopPending = 0;
    m.m_bFirstPage = 0;
    StopRequested = 0;
  }
  WriteTrace("m_NoPageTimer.ClearTimer()");
  m.m_NoPageTimer.ClearTimer();
  WriteTrace("m_ManualFeedPanelWait.ClearTimer()");
  m.m_ManualFeedPanelWait.ClearTimer(true);
  if (m.m_bEnding && m.m_hEndEvent) m.m_hEndEvent->Set();
  if (!m.m_bReSamplingNotErase) {
    DetectJobSep.SetLongValue(0, m.m_nBatchSepMode);
    QueuePutBuffer(&m.m_qScan,
                   std::make_unique<SDKMsgTagLongC>(kBatchStartTagDetectJobSep, m.m_nBatchSepMode));
    m.m_nBatchSepMode = 0;
  }
  if (m.m_pAutoColor && !ScannerStateFlag(kStateScanSent)) {
    WriteTrace("ImageSkip AutoColorClass Batch Finish Proc");
    delete m.m_pAutoColor;
    m.m_pAutoColor = nullptr;
    WriteTrace("ImageSkip AutoColorClass Delete Class");
  }
  WriteTrace("ScanBatchFinish End");
  return 0;
}

void SDK_DRIVERC::ClearScanFlags() {
  DriverMembersC& m = *m_pMembers;
  m.m_bAutoColorSkip[0] = m.m_bAutoColorSkip[1] = 0;
  // A page processing set already started on the device keeps its
  // re-sampling decision: its pages are still to be read as decided.
  if (!ScannerStateFlag(kStateScanSent)) {
    if (m.UsedVirtualScanner) ObjectPosition(0);
    ClearFlagRecord();
    m.m_ReSamplingState = {};
  }
  m.m_ScanArea[0] = {};
  m.m_ScanArea[1] = {};
}

int32_t SDK_DRIVERC::GetScanSideMode(bool recompute) {
  constexpr int32_t kOneSide = 2, kBothSides = 3;
  DriverMembersC& m = *m_pMembers;
  if (recompute) m.m_nScanSideMode = m.m_bScanImpossible ? kOneSide : kBothSides;
  return m.m_nScanSideMode;
}

void SDK_DRIVERC::GetScanAreaTable() {
  DriverMembersC& m = *m_pMembers;
  if (m.m_pScanAreaTable) return;
  const long front = WindowCountFront.GetLongValue(0);
  const long back = WindowCountBack.GetLongValue(0);
  const long n = std::max(0L, front) + std::max(0L, back);
  std::unique_ptr<ScanAreaRecord[]> table(new (std::nothrow) ScanAreaRecord[n > 0 ? n : 1]);
  if (!table) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  m.m_nRotationPage = TagRotationPage.GetLongValue(0);
  WindowSelector selector(*this);
  auto rational = [](const SDKRatC& r) {
    return ScanAreaRational{r.Numerator(), r.Denominator()};
  };
  (void)Window.GetLongValue(0);
  for (long k = 1; k <= n; ++k) {
    const long window = k <= front ? k : -(k - front);
    selector.Reselect(window);
    ScanAreaRecord& record = table[k - 1];
    record.xPosition = rational(XPositionInch.GetRatValue(0));
    record.yPosition = rational(YPositionInch.GetRatValue(0));
    record.width = rational(ImageWidthInch.GetRatValue(0));
    record.length = rational(ImageLengthInch.GetRatValue(0));
    record.xResolution = rational(XResolution.GetRatValue(0));
    record.yResolution = rational(YResolution.GetRatValue(0));
  }
  m.m_pScanAreaTable = std::move(table);
  m.m_nScanAreaCount = static_cast<size_t>(n);
}

void SDK_DRIVERC::FreeScanAreaTable() {
  m_pMembers->m_pScanAreaTable.reset();
  m_pMembers->m_nScanAreaCount = 0;
}

bool SDK_DRIVERC::PanelStopRestartCheck(int kind) {
  DriverMembersC& m = *m_pMembers;
  if (PageBuffered() || (kind != 1 && kind != 2) || ScanAhead.GetLongValue(0) != 0 ||
      !m.m_PanelKeys.StopNowPending())
    return false;
  // Tenths of a second since the last page went to the application.
  const uint32_t elapsed = (platform::TickCount() - m.m_dwPageEndTick) / 100;
  m.m_PanelKeys.TakeStopNow();
  if (elapsed > static_cast<uint32_t>(MaxTime.GetLongValue(0))) return false;
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
}

void SDK_DRIVERC::InitializeScanner() {
  WriteTrace("SCSI InitializeScanner Start");
  for (int attempt = 0; attempt < kInitializeAttempts; ++attempt) {
    WriteTrace("SCSI InitializeScanner Start While Loop");
    try {
      const int code = TestUnitReady();
      if (code != 0) throw code;
      ObjectPosition(0);
      AllReset(0, 0xFFFF);
      WriteTrace("SCSI InitializeScanner Break While Loop");
      break;
    } catch (int code) {
      if (code != PIX_ERR_NOTREADY) {
        WriteTrace("SCSI InitializeScanner Break Wihle Loop");
        throw;
      }
      WriteTrace("SCSI InitializeScanner TestUnitReady Not Ready");
      platform::SleepScaled(kNotReadyPauseMs);
    }
  }
  WriteTrace("SCSI InitializeScanner End");
}

void SDK_DRIVERC::InitializeVariable() {
  DriverMembersC& m = *m_pMembers;
  m.m_bDuplex = 0;
  m.m_bCurrentSideFront = 1;
  m.m_bSimplexFront = 1;
  m.StopPending = 0;
  m.StopBatchSent = 0;
  m.m_bReScan = 0;
  std::memset(m.m_bPageReScan, 0, sizeof m.m_bPageReScan);
  m.m_PatchCode = PatchCodeRecord{};
  m.m_PanelKeys.ClearStops();
  m.m_bPanelKey = 0;
  m.m_nPreScanCache = 0;
  for (CScanDataBuffer* buffer : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()})
    if (buffer) buffer->Reset();
  AllReset(0, 0xFFFF);
}
