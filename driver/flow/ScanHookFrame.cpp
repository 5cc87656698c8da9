// The frame the kit's scan hooks run in: the hook bits of CScanHookState,
// the error exits, the driver's stop and cancel requests, and the small
// hooks of a page (ScanPages, ScanPageFinish, ScanPageToAppFinish).
#include "flow/ScanHookFrame.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "core/SDK_DRIVERC.h"
#include "core/ReadRecords.h"
#include "core/ScanDataBuffer.h"
#include "core/SettingMethods.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "platform/clock.h"
#include "platform/keystate.h"
#include "platform/sync.h"

namespace {

constexpr long kDuplexScanType = 4;
// How often the wait for the application's page looks for an abort.
constexpr uint32_t kPagesPollMs = 50;

// How a wrapper leaves on an error: the trace source (none: no trace
// line), whether the code is kept in LastScanError, and whether PIX_ERR_CANCEL
// clears the kit's cancel request.
struct HookExit {
  uint32_t bit;
  const char* source;
  bool keepError;
  bool clearCancel;
};

template <class Body>
int RunHook(SDK_DRIVERC& driver, const HookExit& exit, int line, Body&& body) {
  DriverMembersC& m = *driver.Members();
  try {
    CScanHookState::Running running(m.m_ScanHooks, exit.bit);
    return body();
  } catch (int code) {
    if (exit.keepError) m.LastScanError = code;
    if (exit.clearCancel && code == PIX_ERR_CANCEL) driver.ClearCancelRequest();
    if (exit.source) ThrowTraced(exit.source, line, code);
    throw;
  }
}

}  // namespace

// ------------------------------------------------------------ queues

SDKQueueC* SDK_DRIVERC::PageQueue() { return &m_pMembers->m_qScan; }

SDKQueueC* SDK_DRIVERC::ExtraQueue() { return &m_pMembers->m_qExtra; }

bool SDK_DRIVERC::ScanDuplex() { return ScanType.GetLongValue(0) == kDuplexScanType; }

void SDK_DRIVERC::ClearCancelRequest() {
  CancelRequested = 0;
  m_pMembers->m_bCancelRequested = 0;
}

// ------------------------------------------------------------ sheet windows

void SDK_DRIVERC::ResetSheetWindowCount() {
  DriverMembersC& m = *m_pMembers;
  if (ScanAhead.GetLongValue(0) != 0) {
    m.m_nSheetWindowsLeft = -1;
    return;
  }
  m.m_nSheetWindowsLeft = WindowCountFront.GetLongValue(0);
  if (ScanType.GetLongValue(0) == kDuplexScanType)
    m.m_nSheetWindowsLeft += WindowCountBack.GetLongValue(0);
}

bool SDK_DRIVERC::IsLastWindowOfSheet() {
  DriverMembersC& m = *m_pMembers;
  if (m.m_nSheetWindowsLeft < 0) return false;
  if (--m.m_nSheetWindowsLeft > 0) return false;
  // The next sheet starts with all its windows again.
  ResetSheetWindowCount();
  return true;
}

bool SDK_DRIVERC::IsSameFrontBackSettings() {
  DriverMembersC& m = *m_pMembers;
  bool same = !IsMultiWindow();
  if (same && ScanType.GetLongValue(0) == kDuplexScanType) same = FrontAndBackWindowsAgree();
  m.m_bSameFrontBack = same ? 1 : 0;
  return same;
}

// ------------------------------------------------------------ ScanPages

int SDK_DRIVERC::ScanPages() {
  DriverMembersC& m = *m_pMembers;
  SetTraceThreadName("SCAN    ");
  WriteTrace("ScanPages Start");
  try {
    TovDeviceUnlock();
    m.m_hScanThread.Set();
    TimedTestUnitReady(-1, -1);
    if (ScanAhead.GetLongValue(0) != 0) m.StopPending = 0;
    m.InScanPages = 1;
    m.m_bBatchByte = 0;
    IsSameFrontBackSettings();
    if (!m.m_bReSamplingNotErase) {
      m.m_nSavedDetectJobSep = DetectJobSep.GetLongValue(0);
      m.m_nSavedDocumentPlace = DocumentPlace.GetLongValue(0);
    }
    ResetSheetWindowCount();
    SDKDriverBaseC::ScanPages();
  } catch (int code) {
    DocumentPlace.SetLongValue(0, m.m_nLoadDocumentPlace);
    m.m_bAutoColorSkip[0] = m.m_bAutoColorSkip[1] = 0;
    if (code == PIX_ERR_CANCEL) ClearCancelRequest();
    // The page loop has ended: a later page load must not think it runs.
    m.InScanPages = 0;
    m.m_hScanThread.Clear();
    WriteTrace("ScanPages Finish (error)");
    ClearTraceThreadName();
    throw;
  }
  m.InScanPages = 0;
  DocumentPlace.SetLongValue(0, m.m_nSavedDocumentPlace);
  m.m_hScanThread.Clear();
  WriteTrace("ScanPages Finish");
  return 0;
}

// ------------------------------------------------------------ batch

int SDK_DRIVERC::ScanBatchStart() {
  return RunHook(*this, {kHookBatchStart, "ScanBatchStart", false, true}, __LINE__, [&] {
    if (!ScannerStateFlag(kStateScanSent) && IsScannerMemoryShort())
      throw int{PIX_ERR_MEMORYSHORT};
    return ScanBatchStartProc();
  });
}

int SDK_DRIVERC::ScanBatchFinish() {
  // The implementation holds the batch-finish gate itself.
  return RunHook(*this, {kHookBatchFinish, "ScanBatchFinish", false, false}, __LINE__,
                 [&] { return ScanBatchFinishProc(); });
}

int SDK_DRIVERC::ScanPageStart() {
  return RunHook(*this, {kHookPageStart, nullptr, true, true}, __LINE__,
                 [&] { return ScanPageStartProc(); });
}

// ------------------------------------------------------------ page load

int SDK_DRIVERC::ScanPageLoaded(long argument) {
  DriverMembersC& m = *m_pMembers;
  TraceFormat("ScanPageLoaded START %ld", argument);
  ClearCancelRequest();
  m.m_nLoadDocumentPlace = DocumentPlace.GetLongValue(0);
  CScanHookState::Running running(m.m_ScanHooks, kHookPageLoaded);
  m.InPageLoaded = 1;
  bool locked = false;
  int loaded = 0;
  try {
    m.m_nCompression = Compression.GetLongValue(0);
    m.m_nOutputBitsPerSample = BitsPerSample.GetLongValue(0);
    m.m_bFrontBackIdentical = IsFrontBackIdentical() ? 1 : 0;
    IsSameFrontBackSettings();
    DataEraseIfChanged();
    if (TimedTestUnitReady(-1, -1) != 0) TimedTestUnitReady(-1, -1);
    TovDeviceLock();
    locked = true;
    if (!ScannerStateFlag(kStateScanSent) && IsScannerMemoryShort())
      throw int{PIX_ERR_MEMORYSHORT};
    m.m_bFilterFailed = 0;
    if (!ScannerStateFlag(kStateScanSent)) ExchangePanelValue(0);
    if (!m.InScanPages && m.m_bFirstPage && ScanAhead.GetLongValue(0) == 0) {
      m.m_bFirstPage = 0;
      throw int{PIX_ERR_NOPAGE};
    }
    loaded = ScanPageLoadedProc(argument);
  } catch (int code) {
    if (locked) TovDeviceUnlock();
    if (!m.InScanPages) DocumentPlace.SetLongValue(0, m.m_nLoadDocumentPlace);
    m.InPageLoaded = 0;
    WriteTrace("ScanPageLoaded throw");
    ThrowTraced("ScanPageLoaded", __LINE__, code);
  }
  m.InPageLoaded = 0;
  if (!ScannerStateFlag(kStateScanSent)) TovDeviceUnlock();
  if (m.InScanPages)
    m.m_bRestoreDocumentPlace = 1;
  else
    DocumentPlace.SetLongValue(0, m.m_nLoadDocumentPlace);
  WriteTrace("ScanPageLoaded END");
  return loaded;
}

int SDK_DRIVERC::ScanPageLoadedProc(long argument) {
  TraceFormat("_ScanPageLoaded START %ld", argument);
  try {
    BatchStateSetup(kSetupPageLoad);
    if (ManualFeedEx.GetLongValue(0) != 2 && DocumentPlace.GetLongValue(0) == 1)
      throw int{PIX_ERR_NOPAGE};
    PageScanCommon(kSetupPageLoad);
    // A tester holds Shift to try an empty feeder on the simulated device.
    if (Device().IsSimulated() && platform::IsKeyDown(platform::Key::Shift))
      throw int{PIX_ERR_NOPAGE};
  } catch (int code) {
    TraceFormat("ScanPageLoaded throw %d", code);
    if (code == PIX_ERR_CANCEL) ClearCancelRequest();
    FreeScanAreaTable();
    throw;
  }
  WriteTrace("_ScanPageLoaded END");
  return 1;
}

// ------------------------------------------------------------ data

int SDK_DRIVERC::ScanReadDataFirst(SDKMsgPtr& message, long argument) {
  // The application reads its page: the manual-feed wait is over.
  m_pMembers->m_ManualFeedPanelWait.ClearTimer(true);
  return RunHook(*this, {kHookReadDataFirst, "ScanReadData", false, false}, __LINE__,
                 [&] { return PatchCodeBatchPartitionProc(message, argument); });
}

int SDK_DRIVERC::ScanReadDataNext(SDKMsgPtr& message, long argument) {
  DriverMembersC& m = *m_pMembers;
  m.m_ManualFeedPanelWait.ClearTimer(true);
  try {
    return ScanReadDataProc(message, argument);
  } catch (int code) {
    // The end of a page and of a job are no errors of the page.
    if (code != PIX_ERR_BATCHSEP && code != PIX_ERR_ENDZONE) m.LastScanError = code;
    if (code == PIX_ERR_ENDZONE) TwainBatchSepAfterPage();
    ThrowTraced("ScanReadData", __LINE__, code);
  }
}

int SDK_DRIVERC::ScanForwardTags() {
  return RunHook(*this, {kHookForwardTags, "ScanForwardTags", true, false}, __LINE__,
                 [&] { return ScanForwardTagsProc(); });
}

// ------------------------------------------------------------ page end

int SDK_DRIVERC::ScanPageFinish() {
  return RunHook(*this, {kHookPageFinish, "ScanPageFinish", false, false}, __LINE__,
                 [&] { return ScanPageFinishProc(); });
}

int SDK_DRIVERC::ScanPageFinishProc() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ScanPageFinish Start");
  const long window = m_nWindowIndex;
  const bool sheetComplete = window == 0 || window == WindowCountFront.GetLongValue(0);
  if (sheetComplete && m.m_ScannerSeparation.IsNextPage()) m.m_ScannerSeparation.SetThisPage();
  const long sideWindows = CurrentSideIsFront() ? WindowCountFront.GetLongValue(0) : WindowCountBack.GetLongValue(0);
  const bool sideComplete = window == 0 || std::labs(window) >= sideWindows;

  if (m.m_nNewFileMode == 1 || m.m_bBatchSepRequest) {
    if (sideComplete) ClearDirectionResult();
    if (sheetComplete || DetectPageType.GetLongValue(0) != 0) {
      m.m_nNewFileMode = 2;
      if (IsIsisClient()) SelectWindow(1);
    } else if (IsIsisClient()) {
      SelectWindow(window + 1);
    }
    WriteTrace("ScanPageFinish End (m_NewFile is newfile_nextpage)");
    return 0;
  }

  if (!m.ScanAheadActive) {
    try {
      CheckPanelStop(kPanelStopPageFinish);
    } catch (int) {
      // The page is finished either way; a stop the check could not take
      // stays for the next one.
    }
  }
  if (m.m_nScanAheadBudget > 0) --m.m_nScanAheadBudget;
  m.m_dwPageStartTick = 0;
  m.m_bPageBarcode = 0;
  if (m.LastScanError == 0) {
    if (ScannerStateFlag(kStateScanSent)) SendImageAccompanyingInformation(true);
    ++m.m_nScanPageCount;
  }
  // The direction found for a side served its windows: the next side, the
  // next sheet's above all, may lie otherwise and is read anew.
  if (sideComplete) ClearDirectionResult();
  m.m_bPageRescan = 0;
  WriteTrace("ScanPageFinish End");
  return 0;
}

int SDK_DRIVERC::ScanPageToAppFinish() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ScanPageToAppFinish");
  if (ScanAhead.GetLongValue(0) == 0 && IsLastWindowOfSheet() && m_bScanning) {
    WriteTrace("WaitForSingleObject(m_hScanPages)");
    // The kit sets the event when the application has taken the page and
    // when the batch is cancelled; an ending driver is looked for as well,
    // and a filter thread that ended on a failure: no page reaches the
    // application after it, and that thread waits for this one to end.
    while (!m_hScanPages.Wait(kPagesPollMs)) {
      if (CancelRequested || m.m_bTerminated || m.m_bFilterTerminated) break;
    }
  }
  const uint32_t now = platform::TickCount();
  m.m_dwPageEndTick = now;
  m.m_dwNoPageCheckTick = now;
  return 0;
}

// ------------------------------------------------------------ stop, cancel

int SDK_DRIVERC::SetScanCancel() {
  WriteTrace("Set ScanCancel Start");
  m_pMembers->m_bCancelRequested = 1;
  SDKDriverBaseC::SetScanCancel();
  WriteTrace("Set ScanCancel End");
  return 0;
}

int SDK_DRIVERC::SetScanStop() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("Set SetScanStop Start");
  const uint32_t ticket = m.m_ScanHooks.StopTicket();
  // A batch that finished while this request waited for the lock is not
  // stopped after the fact either.
  const bool stopped = !m.m_ScanHooks.Finishing() && m.m_ScanHooks.RunStop(ticket, [&] {
    SDKDriverBaseC::SetScanStop();
    if (m_bScanning) {
      WriteTrace("m_bScanning = true");
      if (m.ScanAheadActive) StopBatch();
      m.StopPending = 1;
    }
  });
  if (!stopped) {
    WriteTrace("Set SetScanStop is skipped because m_bScanBatchFinish");
    return 0;
  }
  WriteTrace("Set SetScanStop End");
  return 0;
}

int SDK_DRIVERC::ScanCancel() {
  return RunHook(*this, {kHookCancel, "ScanCancel", false, false}, __LINE__,
                 [&] { return ScanCancelProc(); });
}

int SDK_DRIVERC::ScanCancelProc() {
  WriteTrace("ScanCancel Start");
  ScanCancelCommon();
  WriteTrace("ScanCancel End");
  throw int{PIX_ERR_CANCEL};
}

void SDK_DRIVERC::ScanCancelCommon() {
  WriteTrace("ScanCancelCommon Start");
  WriteTrace("ScanCancelCommon InitializeScanner");
  try {
    InitializeScanner();
  } catch (int) {
    WriteTrace("ScanCancelCommon InitializeScanner error");
  }
  WriteTrace("ScanCancelCommon InitializeVariable");
  InitializeVariable();
  NotifyPanelFlag16(0);
  SetPanelState(1, false);
  SendSettingsToPanel(0, 4);
  WriteTrace("ScanCancelCommon End");
}

int SDK_DRIVERC::ScanStop() {
  return RunHook(*this, {kHookStop, "ScanStop", false, false}, __LINE__,
                 [&] { return ScanStopProc(); });
}

int SDK_DRIVERC::ScanStopProc() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ScanStop Start");
  SetScanStop();
  if (m.ScanAheadActive) {
    StopBatch();
    m.StopBatchSent = 1;
    StopRequested = 1;
    m.StopPending = 0;
  }
  WriteTrace("ScanStop End");
  return 0;
}

// ------------------------------------------------------------ panel

int SDK_DRIVERC::ScanReadPanel() {
  // The model's override writes the Start and End lines around this.
  return RunHook(*this, {kHookReadPanel, "ScanReadPanel", false, false}, __LINE__, [&] {
    DriverMembersC& m = *m_pMembers;
    if (m.m_bPanelRefresh && m.m_pTovPanel) {
      m.m_pTovPanel->SendControlStates(0, 0);
      m.m_bPanelRefresh = 0;
    }
    return 0;
  });
}
