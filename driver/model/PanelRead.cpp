// The model's panel read into the panel key record, its labels on the
// floating scan panel, and CHECK SCAN SIZE.
#include <atomic>
#include <mutex>
#include <string>

#include "core/DeviceCommands.h"
#include "core/JobUtility.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/PanelPages.h"
#include "model/RuvaDriver.h"
#include "ui/window.h"

namespace {

// The job buttons of the panel, for the registered jobs 1, 2 and 3.
constexpr int kJobButtons[] = {1025, 1024, 1023};
constexpr int kStatusLine = 1026;
// SetPanelState flags: bit 1 without bit 0 is a scan under way.
constexpr int kStateFlagBit0 = 0x01;
constexpr int kStateFlagScanning = 0x02;

constexpr uint32_t kOneWindow = 1;
constexpr uint32_t kTwoWindows = 2;
constexpr uint8_t kFrontWindow = 0;
constexpr uint8_t kBackWindow = 1;

// Written and read on the kit's scan thread only; atomic all the same, as
// the driver objects of the process share it.
std::atomic<uint8_t> g_lastSizeCheck{0};

template <class Layout>
uint32_t PanelReadFlag(const CommandBlockOf<Layout>& block, typename Layout::Field field) {
  return block.Get(field) ? 1 : 0;
}

bool LongOn(SDKTagBaseC& tag) {
  try {
    return tag.GetLongValue(0) != 0;
  } catch (int) {
    return false;
  }
}

}  // namespace

void panelpage::NoteStopKey(RuvaDriverC& driver) {
  DriverMembersC& m = *driver.Members();
  const bool scanHere = m.m_bKitBusy && m.m_bPageLoop && driver.IsScanThread();
  if (LongOn(driver.ScanAhead) || (scanHere && !m.m_PanelKeys.StopForNextWaitPending())) {
    m.m_PanelKeys.NoteStopNow();
  } else if (!scanHere && !m.m_PanelKeys.StopNowPending()) {
    m.m_PanelKeys.NoteStopForNextWait();
  }
}

PanelKeyState* RuvaDriverC::GetReadPanel(PanelKeyState* out) {
  WriteTrace("GetReadPanel Start");
  // A device that dozed off during a scan is woken before its panel is read.
  if (m_pMembers->m_bKitBusy) TestUnitReady();
  PanelKeyState panel;
  if (IsScannerOpen()) {
    CommandBlockOf<panelpage::ReadCdb> cdb("ReadCDB");
    CommandBlockOf<panelpage::ReadData> data("ReadCDBData");
    cdb.Set(panelpage::ReadCdb::TransferLength, data.GetTotalSize());
    ExecReadToBlock(&cdb, &data, panelpage::kPageSize);
    panel.StartKey = PanelReadFlag(data, panelpage::ReadData::StartKey);
    panel.StopKey = PanelReadFlag(data, panelpage::ReadData::StopKey);
    panel.NewFileKey = PanelReadFlag(data, panelpage::ReadData::NewFileKey);
    panel.CountOnlyKey = PanelReadFlag(data, panelpage::ReadData::CountOnlyKey);
    panel.MFKey = PanelReadFlag(data, panelpage::ReadData::MFKey);
    panel.StartLED = PanelReadFlag(data, panelpage::ReadData::StartLED);
    panel.PanelCounter = data.Get(panelpage::ReadData::PanelCounter);
    if (panel.StartKey) {
      WriteTrace("GetReadPanel StartKey Check  StartKey ON");
      m_pMembers->m_PanelKeys.NoteStart();
    }
    if (panel.StopKey) {
      WriteTrace("GetReadPanel StopKey Check  StopKey ON");
      panelpage::NoteStopKey(*this);
    }
    WriteTrace("GetReadPanel End");
  }
  if (out) *out = panel;
  return out;
}

int RuvaDriverC::ScanReadPanel() {
  WriteTrace("ScanReadPanel Start");
  const int result = SDK_DRIVERC::ScanReadPanel();
  WriteTrace("ScanReadPanel End");
  std::lock_guard guard(m_pMembers->m_csPanel);
  m_pMembers->m_PanelKeyState = PanelKeyState{};
  return result;
}

// Each job button says what its registered job does on this panel.
void RuvaDriverC::LabelJobButtons(uintptr_t window) {
  for (int job = 1; job <= 3; ++job) {
    const int32_t function = GetRegisteredJobFunction(job);
    const std::string label = function == kJobFunctionStart  ? Translate("Start~button")
                              : function == kJobFunctionStop ? Translate("Stop~button")
                                                             : std::string();
    ui::SetWindowText(ui::GetDlgItem(window, kJobButtons[job - 1]), label);
  }
}

int RuvaDriverC::CreateScanPanel(const int* state) {
  if (!SDK_DRIVERC::CreateScanPanel(state)) return 0;
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  const uintptr_t window = panel ? panel->WindowHandle() : 0;
  if (!window) return 1;
  LabelJobButtons(window);
  // The panel was created in the state given, if any; its status line
  // follows that state.
  if (state) SetPanelState(*state, false);
  return 1;
}

void RuvaDriverC::PreparePanel(int mode) {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  // The jobs may have been registered anew since the panel was made.
  if (const uintptr_t window = panel ? panel->WindowHandle() : 0) LabelJobButtons(window);
  SDK_DRIVERC::PreparePanel(mode);
}

int RuvaDriverC::SetPanelState(int state, bool resend) {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  if (const uintptr_t window = panel ? panel->WindowHandle() : 0) {
    const bool scanning = (state & kStateFlagScanning) && !(state & kStateFlagBit0);
    ui::SetWindowText(ui::GetDlgItem(window, kStatusLine),
                      Translate(scanning ? "Scanning..." : "Waiting for user operation..."));
  }
  return SDK_DRIVERC::SetPanelState(state, resend);
}

uint8_t RuvaDriverC::LastSizeCheck() { return g_lastSizeCheck; }

uint8_t RuvaDriverC::CheckSize(bool cached, bool duplex, bool front) {
  WriteTrace("CheckSize Start");
  if (cached) return g_lastSizeCheck;
  g_lastSizeCheck = 0;
  CommandBlockOf<panelpage::CheckScanSizeCdb> cdb("CheckScanSizeCDB");
  CommandBlockOf<panelpage::CheckScanSizeData> data("CheckScanSizeData");
  try {
    if (duplex) {
      cdb.Set(panelpage::CheckScanSizeCdb::TransferLength, kTwoWindows);
      data.Set(panelpage::CheckScanSizeData::MainWindowID, front ? kFrontWindow : kBackWindow);
      data.Set(panelpage::CheckScanSizeData::SubWindowID, front ? kBackWindow : kFrontWindow);
      ExecWriteFromBlock(&cdb, &data, kTwoWindows);
    } else {
      cdb.Set(panelpage::CheckScanSizeCdb::TransferLength, kOneWindow);
      data.Set(panelpage::CheckScanSizeData::MainWindowID, front ? kFrontWindow : kBackWindow);
      ExecWriteFromBlock(&cdb, &data, kOneWindow);
    }
  } catch (int code) {
    // Only the end of the medium is the device's "size error"; a check
    // that could not be made at all stops no scan.
    if (code != PIX_ERR_END_OF_MEDIUM) return 0;
    g_lastSizeCheck = 1;
    WriteTrace("CheckSize Error");
  }
  WriteTrace("CheckSize END");
  return g_lastSizeCheck;
}
