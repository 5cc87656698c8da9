// The generic driver's small device queries beside its executors: the
// colour-mode result of the page, the paper-presence test, the value hooks
// of StartButtonColor and PanelStatusText and the start-lamp exchange.
#include "core/DeviceQueries.h"

#include <mutex>

#include "core/SDK_DRIVERC.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "platform/keystate.h"

namespace {

constexpr char kSource[] = "SCSICmd";
constexpr int kErrNotSupported = -4501;
constexpr uint32_t kColorModeSize = 8;
// OBJECT POSITION functions of the paper-presence test: load, then move on.
constexpr int kLoadSheet = 1;
constexpr int kMoveSheet = 2;
// GetState(0): the panel shows its start button as pressed.
constexpr uint32_t kPanelStartPressed = 0x04;
// StartButtonColor values and the panel states they show.
constexpr long kStartButtonWaiting = 1;
constexpr long kStartButtonPressed = 2;
constexpr int kPanelStatusWaiting = 1;
constexpr int kPanelStatusPressed = 4;

const CommandField kReadColorModeCdb[] = {
    field::Byte("OperationCode", 0x28),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Byte("DataTypeCode", 0xA0),
    field::Array("reserved_2731", 1),
    field::Word("DataTypeQualifier", 0),
    field::Three("TransferLength", kColorModeSize),
    field::Byte("Control", 0),
    field::End(),
};

const CommandField kReadColorModeData[] = {
    field::Byte("ResultFront"),   field::Word("ColorLinesFront"), field::Byte("ReservedFront"),
    field::Byte("ResultBack"),    field::Word("ColorLinesBack"),  field::Byte("ReservedBack"),
    field::End(),
};

// A tag read that a tag unable to answer makes 0.
long LongOrZero(SDKTagBaseC& tag) {
  try {
    return tag.GetLongValue(0);
  } catch (int) {
    return 0;
  }
}

}  // namespace

bool SDK_DRIVERC::GetColorMode() {
  WriteTrace("GetColorMode Start");
  // Back windows are negative: the page being read is the back one.
  const bool backPage = CurrentWindow() < 0;
  CommandBlock cdb(kReadColorModeCdb, "ReadColorModeCDB");
  CommandBlock data(kReadColorModeData, "ReadColorModeCDBData");
  try {
    ExecReadToBlock(&cdb, &data, kColorModeSize);
    if (m_pDevice->IsSimulated() && platform::IsKeyDown(platform::Key::Control))
      data.Set(backPage ? "ResultBack" : "ResultFront", 1);
  } catch (int code) {
    // No paper: the block keeps what it holds and the page reads binary.
    if (code != PIX_ERR_NOPAGE) ThrowTraced(kSource, __LINE__, code);
  }
  const bool colour = data.Get(backPage ? "ResultBack" : "ResultFront") != 0;
  WriteTrace(colour ? "This page is color" : "This page is binary");
  return colour;
}

bool SDK_DRIVERC::IsPaperPresent() {
  try {
    ObjectPosition(kLoadSheet);
    ObjectPosition(kMoveSheet);
  } catch (int code) {
    // Only "no paper" says the feeder is empty; any other failure leaves
    // the page flow to find out what is wrong.
    return code != PIX_ERR_NOPAGE;
  }
  return true;
}

long SDK_DRIVERC::GetStartButtonColor() {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  if (LongOrZero(PanelMode) == 0 || !panel) return 0;
  return (panel->GetState(0) & kPanelStartPressed) ? kStartButtonPressed : kStartButtonWaiting;
}

void SDK_DRIVERC::SetStartButtonColor(long value) {
  if (LongOrZero(PanelMode) == 0 || !m_pMembers->m_pTovPanel) return;
  if (value == kStartButtonWaiting) SetPanelState(kPanelStatusWaiting, false);
  else if (value == kStartButtonPressed) SetPanelState(kPanelStatusPressed, false);
}

const char* SDK_DRIVERC::GetPanelStatusText() {
  static const char kEmpty[] = "";
  return kEmpty;
}

void SDK_DRIVERC::SetPanelStatusText(const char* /*text*/) {}

uint32_t SDK_DRIVERC::ExchangePanelValue(uint32_t value) {
  std::lock_guard guard(m_pMembers->m_csPanel);
  OperationPanelData record;
  ReadOperationPanel(&record);
  const uint32_t previous = record.StartLED;
  record.StartLED = value;
  SendOperationPanel(&record);
  return previous;
}

int SDK_DRIVERC::PrescanStopCheck(uint32_t* flags) {
  const DriverMembersC& m = *m_pMembers;
  if (!m.m_bCancelRequested && !m.m_bTerminated && !m.m_bFilterTerminated) return 0;
  if (flags) *flags = kPanelEventStop;
  return kErrStopRequested;
}

int SDK_DRIVERC::PanelPrescan() { throw int{kErrNotSupported}; }

uint8_t SDK_DRIVERC::CheckSize(bool, bool, bool) { throw int{kErrNotSupported}; }
