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

namespace {

// The page flow's functions: 1 loads the next sheet, 2 the sheet after a
// page-type decision. Only they are checked before paper moves.
constexpr int kScanCommandsLoadSheet = 1;
constexpr int kLoadNextSheet = 2;

constexpr uint32_t kScanWindowFront = 0;
constexpr uint32_t kScanWindowBack = 1;
constexpr uint32_t kScanBothWindows = 2;
constexpr uint32_t kScanOneWindow = 1;

}  // namespace

int RuvaDriverC::ObjectPosition(int function) {
  try {
    CommandBlockOf<ObjectPositionCdbFields> cdb("ObjectPositionCDB");
    cdb.Set(ObjectPositionCdbFields::PositionFunction, function);
    WriteTrace("SCSI ObjectPosition Start");
    ExecNoDataBlock(&cdb);
  } catch (int code) {
    TraceFormat("ObjectPosition throw %d", code);
    throw;
  }
  if (function == kScanCommandsLoadSheet || function == kLoadNextSheet) {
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
  CommandBlockOf<ScanCdbFields> cdb("ScanCDB");
  CommandBlockOf<ScanDataFields> data("ScanData");
  if (duplex) {
    cdb.Set(ScanCdbFields::TransferLength, kScanBothWindows);
    data.Set(ScanDataFields::Front, kScanWindowFront);
    data.Set(ScanDataFields::Back, kScanWindowBack);
    ExecWriteFromBlock(&cdb, &data, kScanBothWindows);
  } else {
    cdb.Set(ScanCdbFields::TransferLength, kScanOneWindow);
    data.Set(ScanDataFields::Front, front ? kScanWindowFront : kScanWindowBack);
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
  CommandBlockOf<StopBatchCdbFields> cdb("StopBatchCDB");
  ExecNoDataBlock(&cdb);
  return 0;
}
