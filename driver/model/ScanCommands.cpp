// The model's OBJECT POSITION, SCAN and STOP BATCH: the page flow frames
// every batch with them.
#include "model/ScanCommands.h"

#include <cstdlib>
#include <string>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "ui/messagebox.h"
#include "ui/window.h"

const CommandField kObjectPositionCdbFields[] = {
    field::Byte("OperationCode", 0x31),
    field::BitField(),
    field::Bits("PositionFunction", 0x07, 1),
    field::Bits("LUN", 0xE0),
    field::Three("Count", 0),
    field::Array("reserved_2098", 4),
    field::Byte("Control", 0),
    field::End(),
};

const CommandField kScanCdbFields[] = {
    field::Byte("OperationCode", 0x1B),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Array("reserved_2150", 1),
    field::Array("reserved_2151", 1),
    field::Byte("TransferLength", 1),
    field::Byte("Control", 0),
    field::End(),
};

const CommandField kScanDataFields[] = {
    field::Byte("Front", 0),
    field::Byte("Back", 1),
    field::End(),
};

const CommandField kStopBatchCdbFields[] = {
    field::Byte("OperationCode", 0xD8),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Array("reserved_2361", 1),
    field::Array("reserved_2362", 1),
    field::Array("reserved_2363", 1),
    field::BitField(),
    field::Bits("VendorUnique", 0xC0),
    field::Bits("Reserved", 0x3C),
    field::Bits("Flag", 0x02),
    field::Bits("Link", 0x01),
    field::End(),
};

namespace {

// The page flow's functions: 1 loads the next sheet, 2 the sheet after a
// page-type decision. Only they are checked before paper moves.
constexpr int kLoadSheet = 1;
constexpr int kLoadNextSheet = 2;

constexpr uint32_t kScanWindowFront = 0;
constexpr uint32_t kScanWindowBack = 1;
constexpr uint32_t kScanBothWindows = 2;
constexpr uint32_t kScanOneWindow = 1;

}  // namespace

int RuvaDriverC::ObjectPosition(int function) {
  try {
    CommandBlock cdb(kObjectPositionCdbFields, "ObjectPositionCDB");
    cdb.Set("PositionFunction", function);
    WriteTrace("SCSI ObjectPosition Start");
    ExecNoDataBlock(&cdb);
  } catch (int code) {
    TraceFormat("ObjectPosition throw %d", code);
    throw;
  }
  if (function == kLoadSheet || function == kLoadNextSheet) {
    // While the page-type detector decides, the sheet's last window reads
    // the paper that is already in: the confirmation is not asked again.
    if (m_pMembers->m_pAutoColor) {
      const long count = m_pMembers->m_bSimplexFront ? WindowCountFront.GetLongValue(0)
                                                     : WindowCountBack.GetLongValue(0);
      if (std::labs(Window.GetLongValue(0)) == count) {
        WriteTrace("SCSI_ObjectPosition 2ndWindow Skip");
        return 0;
      }
    }
    if (!m_pMembers->m_bReScan &&
        PixProfile().GetProfileInt(DriverSettingsSection().c_str(), "ObjectPosition", 0) != 0) {
      ui::MessageBoxStyle style;
      style.buttons = ui::Buttons::YesNo;
      const ui::Answer answer =
          ui::ShowMessageBox(ui::GetForegroundWindow(), kObjectPositionConfirmText,
                             kObjectPositionConfirmTitle, style);
      if (answer != ui::Answer::Yes) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOPAGE);
    }
  }
  WriteTrace("SCSI ObjectPosition End");
  return 0;
}

int RuvaDriverC::Scan(int duplex, int front) {
  CommandBlock cdb(kScanCdbFields, "ScanCDB");
  CommandBlock data(kScanDataFields, "ScanData");
  if (duplex) {
    cdb.Set("TransferLength", kScanBothWindows);
    data.Set("Front", kScanWindowFront);
    data.Set("Back", kScanWindowBack);
    ExecWriteFromBlock(&cdb, &data, kScanBothWindows);
  } else {
    cdb.Set("TransferLength", kScanOneWindow);
    data.Set("Front", front ? kScanWindowFront : kScanWindowBack);
    ExecWriteFromBlock(&cdb, &data, kScanOneWindow);
  }
  if (front) {
    WriteTrace("ReSampling Front Counter Clear");
    m_pMembers->m_iReSamplingFrontCount = 0;
  } else {
    WriteTrace("ReSampling Back Counter Clear");
    m_pMembers->m_iReSamplingBackCount = 0;
  }
  return 0;
}

int RuvaDriverC::StopBatch() {
  CommandBlock cdb(kStopBatchCdbFields, "StopBatchCDB");
  ExecNoDataBlock(&cdb);
  return 0;
}
