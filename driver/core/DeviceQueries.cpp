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
constexpr uint32_t kColorModeSize = 8;
// OBJECT POSITION functions of the paper-presence test: load, then move on.
constexpr int kLoadSheet = 1;
constexpr int kMoveSheet = 2;
// GetState(0): the panel shows its start button as pressed.
constexpr uint32_t kPanelStartPressed = 0x04;
// StartButtonColor values.
constexpr long kStartButtonWaiting = 1;
constexpr long kStartButtonPressed = 2;

struct ReadColorModeCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_2731,
    DataTypeQualifier,
    TransferLength,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", 0xA0),
      field::Array(reserved_2731, "reserved_2731", 1),
      field::Word(DataTypeQualifier, "DataTypeQualifier", 0),
      field::Three(TransferLength, "TransferLength", kColorModeSize),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

struct ReadColorModeData {
  enum Field : int {
    ResultFront,
    ColorLinesFront,
    ReservedFront,
    ResultBack,
    ColorLinesBack,
    ReservedBack,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(ResultFront, "ResultFront"),
      field::Word(ColorLinesFront, "ColorLinesFront"),
      field::Byte(ReservedFront, "ReservedFront"),
      field::Byte(ResultBack, "ResultBack"),
      field::Word(ColorLinesBack, "ColorLinesBack"),
      field::Byte(ReservedBack, "ReservedBack"),
      field::End(),
  };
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
  CommandBlockOf<ReadColorModeCdb> cdb("ReadColorModeCDB");
  CommandBlockOf<ReadColorModeData> data("ReadColorModeCDBData");
  try {
    ExecReadToBlock(&cdb, &data, kColorModeSize);
    if (m_pDevice->IsSimulated() && platform::IsKeyDown(platform::Key::Control))
      data.Set(backPage ? ReadColorModeData::ResultBack : ReadColorModeData::ResultFront, 1);
  } catch (int code) {
    // No paper: the block keeps what it holds and the page reads binary.
    if (code != PIX_ERR_NOPAGE) ThrowTraced(kSource, __LINE__, code);
  }
  const bool colour =
      data.Get(backPage ? ReadColorModeData::ResultBack : ReadColorModeData::ResultFront) != 0;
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

// The generic driver takes the feeder wherever the model has one.
bool SDK_DRIVERC::AllowsFeeder() { return true; }

long SDK_DRIVERC::GetStartButtonColor() {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  if (LongOrZero(PanelMode) == 0 || !panel) return 0;
  return (panel->GetState(0) & kPanelStartPressed) ? kStartButtonPressed : kStartButtonWaiting;
}

void SDK_DRIVERC::SetStartButtonColor(long value) {
  if (LongOrZero(PanelMode) == 0 || !m_pMembers->m_pTovPanel) return;
  // Through the panel status, so that "waiting" also raises a panel that
  // pops up by itself.
  if (value == kStartButtonWaiting) SetPanelStatus(kPanelStatusWaiting, 0);
  else if (value == kStartButtonPressed) SetPanelStatus(kPanelStatusWaitAgain, 0);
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
  return PIX_ERR_CANCEL;
}


uint8_t SDK_DRIVERC::CheckSize(bool, bool, bool) { throw int{PIX_ERR_NOTSUPPORTED}; }
