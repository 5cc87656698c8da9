// The end of the driver: whatever still runs is stopped, and the device,
// the busy mutexes, the worker threads and the objects of the start are
// given back. Every step tests what exists, so a partial start ends too.
#include <cstdint>
#include <exception>
#include <vector>

#include "core/Maintenance.h"
#include "core/OpenCount.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/translate.h"
#include "ui/window.h"

namespace {

// The command a dialog's Cancel button sends.
constexpr uintptr_t kIdCancel = 2;

void LineTrace(int line) { TraceFormat("%s(%d)", "EndDriver", line); }

}  // namespace

int SDK_DRIVERC::EndDriver() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("EndDriver Start");
  // A failed unlock must not keep the rest from being given back.
  try {
    TovDeviceUnlock();
  } catch (int code) {
    TraceFormat("EndDriver: TovDeviceUnlock throw %d", code);
  }
  GiveBackOpenCount(this);

  m.m_hEndEvent.emplace(true, false);
  m.m_bEnding = 1;
  if (m_bScanning) CancelRequested = 1;
  EndDriverScanWaitProc();
  if (TovPanelC* panel = m.m_pTovPanel) panel->LockNotificationMessage();
  m.m_hEndEvent.reset();
  StopKeepAliveTimer();
  LineTrace(37);

  // Dialogs still open would outlive the driver they belong to.
  for (const ui::WindowId dialog : m.m_DialogWindows.Windows())
    if (ui::IsWindow(dialog)) ui::SendMessage(dialog, ui::kMsgCommand, kIdCancel);
  if (const ui::WindowId modal = m.m_hDriverDialog; ui::IsWindow(modal))
    ui::SendMessage(ui::GetParent(modal), ui::kMsgCommand, kIdCancel);

  LineTrace(48);
  if (TovPanelC* panel = m.m_pTovPanel)
    CHelpLibrary::Instance().ShowHelp(0, panel->HelpFile(), kHelpQuit, 0);

  LineTrace(52);
  LineTrace(54);
  m.m_hModelMutex.reset();
  m.m_hDeviceMutex.reset();

  if (kit::CurrentLanguage() != m.m_iStartLanguage) kit::SetCurrentLanguage(m.m_iStartLanguage);

  if (Started() && IsScannerOpen()) {
    try {
      NotSeparateButton.SetDefault();
      ExchangePanelValue(0);
    } catch (int) {
      // The panel's reset is a courtesy: the end goes on without it.
    }
  }

  LineTrace(79);
  WriteTrace("EndHookDriver start");
  try {
    UnloadVirtualScanner();
  } catch (int code) {
    TraceFormat("EndHookDriver throw %d", code);
  }
  WriteTrace("EndHookDriver end");

  SDKDriverBaseC::EndDriver();

  // The private tags register again when the next start sets the tags up.
  std::vector<DriverMembersC::PrivateTagEntry>().swap(m.m_PrivateTags);
  if (m.m_pTovPanel) {
    DestroyScanPanel();
    DeletePanelObject();
  }
  FreeBarcodeLibrary();

  StopBarcodeThread();
  StopDeviceLockThread();

  FreeShadingRecord(&m.m_ShadingRecord);
  for (DriverMembersC::GammaSet& set : m.m_GammaSets) FreeGammaSet(&set);

  LineTrace(147);
  if (m.m_pPageFrontImageBuffer) m.m_pPageFrontImageBuffer->Reset();
  if (m.m_pPageBackImageBuffer) m.m_pPageBackImageBuffer->Reset();
  LineTrace(149);

  m.m_pDebugKey.reset();
  CallDriverToZorbatch(1);
  m.m_bEnding = 0;
  WriteTrace("EndDriver End");
  return 0;
}
