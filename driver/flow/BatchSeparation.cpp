// Batch separation: a patch sheet, the panel's separation key or the
// application's request ends a job with the current page. The first data
// request of every page hands a separation found for the page to the kit
// (PIX_ERR_BATCHSEP) and to the application (JobSepDetected, DetectJobSep).
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"

namespace {

constexpr const char* kSourceScanReadData = "ScanReadData";
constexpr const char* kSourceHandleBatchSep = "HandleBatchSep";
// The private tags the filter thread reads, and the application's.
constexpr uint16_t kTagPageFiltered = 2099;
constexpr uint16_t kTagDropJobSepDetected = 2180;
constexpr uint16_t kTagJobSepDetected = 1448;
constexpr uint16_t kTagDetectJobSep = 1447;
// A separator page goes out in messages of this many bytes.
constexpr uint32_t kSeparatorMessageBytes = 8192;
// Actions posted with DetectJobSep that end the job with this page.
constexpr int kActionIssue = 1;
constexpr int kActionEndJob = 2;
// The patch-code reader's image, when it carries no resolution.
constexpr int32_t kPatchImageDpi = 100;

// Patch codes that end a job with the sheet itself, and those whose
// action the batch's separation mode decides.
bool IsSheetPatch(int32_t code) { return code == 9 || code == 10 || code == 24; }
bool IsModePatch(int32_t code) { return code == 11 || code == 25 || code == 26; }
bool PostsJobSep(int action) { return action == 2 || action == 4 || action == 5 || action == 6; }

}  // namespace

void CScannerSeparation::SetNone() {
  WriteTrace("m_ScannerSeparation.SetNone");
  m_nState = kNone;
}

void CScannerSeparation::SetThisPage() {
  WriteTrace("m_ScannerSeparation.SetThisPage");
  m_nState = kThisPage;
}

void SDK_DRIVERC::PutLongTag(SDKQueueC* queue, uint16_t tag, long value) {
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagLongC>(tag, value));
}

void SDK_DRIVERC::PostPageFilteredMark(bool filtered) {
  PutLongTag(PageQueue(), kTagPageFiltered, filtered ? 1 : 0);
}

uint8_t SDK_DRIVERC::RecordPatchCode(int32_t code) {
  PatchCodeRecord& p = m_pMembers->m_PatchCode;
  p.code = code;
  p.detected = 1;
  p.separation = 0;
  if (IsSheetPatch(code)) {
    p.separation = 1;
    p.action = kActionEndJob;
  } else if (IsModePatch(code)) {
    p.separation = 1;
    p.action = static_cast<int32_t>(m_pMembers->m_nBatchSepMode);
  }
  return p.separation;
}

uint8_t SDK_DRIVERC::ReadPatchCode(CScanDataBuffer* buffer, bool fixedOrientation) {
  DriverMembersC& m = *m_pMembers;
  PatchCodeRecord& p = m.m_PatchCode;
  int32_t code = 0;
  if (CheckReverseScanType()) {
    p.deferred = 0;
    CImageInfo* image = buffer ? buffer->AttachedImage<CImageInfo>() : nullptr;
    const int32_t width = image ? image->Width() : 0, length = image ? image->Height() : 0;
    // The image is the side as the scanner read it, not yet turned to the
    // page's orientation: the band is laid out on its own width and
    // length, whatever the orientation (exchanged, they would put the band
    // of a sideways page outside the image).
    const int32_t pageW = width, pageL = length;
    const long orientation = fixedOrientation ? 1 : TovScanOrientation.GetLongValue(0);
    // The patch sheet's turn on top of the page's own.
    long searched = PatchOrientation.GetLongValue(0) + orientation - 1;
    if (searched > 4) searched -= 4;
    const int32_t xres = image && image->XResolution() > 0 ? image->XResolution() : kPatchImageDpi;
    const int32_t yres = image && image->YResolution() > 0 ? image->YResolution() : kPatchImageDpi;
    code = DetectPatchCode(image, xres, yres, pageW, pageL, static_cast<int32_t>(orientation), 0, 0, width, length,
                           static_cast<int32_t>(searched), static_cast<int32_t>(DetectPatchType.GetLongValue(0)));
    // A sheet that asks the application to separate is not yet known to be
    // no blank page while blank pages are skipped: it counts for the next.
    if (IsModePatch(code) && TagBlankSkip.GetLongValue(0) != 0 &&
        (m.m_nBatchSepMode == 1 || m.m_nBatchSepMode == 3)) {
      p.deferred = code;
      code = 0;
    }
  } else if (p.deferred) {
    code = p.deferred;
    p.deferred = 0;
  } else {
    return 0;
  }
  // Only a code found is recorded: the record tells the blank-page test
  // and the page's first data request of a patch sheet.
  if (code == 0) return 0;
  // The patch sheet's own page is not handed on (the separation stands in
  // for it): the page after it keeps its own record.
  return RecordPatchCode(code);
}

int SDK_DRIVERC::PatchCodeBatchPartitionProc(SDKMsgPtr& /*message*/, long /*argument*/) {
  DriverMembersC& m = *m_pMembers;
  if (m.m_bDropPatchBackWindow && !CurrentSideIsFront()) {
    // The kit drops the window: its data are still read, so that the
    // scanner's next page is the next sheet's front.
    m.m_bDropPatchBackWindow = 0;
    WriteTrace("PatchCodeBatchPartitionProc: the patch sheet's back is read and dropped");
    QueuePutBuffer(PageQueue(), std::make_unique<SDKMsgTagLongC>(kTagImageSkip, 1));
  }
  bool remembered = false, decided = false;
  bool issue = false, endJob = false, endPage = false;
  int action = 0;
  if (PatchcodeEnable.GetLongValue(0) == 1 && m.m_nBatchSepMode != 0) {
    if (m.m_bReSamplingNotErase) {
      // The sheet that ended the last job is over.
      m.m_bReSamplingNotErase = 0;
      m.m_bIsisBatchSep = 0;
    } else if (m.m_PatchCode.separation) {
      remembered = true;
      action = m.m_PatchCode.action;
      if (IsSheetPatch(m.m_PatchCode.code)) {
        m.m_bReSamplingNotErase = 1;
        endJob = decided = true;
      } else if (IsModePatch(m.m_PatchCode.code)) {
        if (action == kActionIssue) {
          issue = decided = true;
        } else if (action == kActionEndJob) {
          endJob = decided = true;
          m.m_bNextJobSide = (ScanSide.GetLongValue(0) & 0x02) != 0;
        }
      }
      m.m_PatchCode = {};
    } else {
      m.m_PatchCode = {};
    }
  }
  if (!decided) {
    if (m.m_bBatchSepRequest) {
      // The request is taken by this page: it ends the job once, and the
      // page's finish starts a new file after it.
      m.m_bBatchSepRequest = 0;
      m.m_nNewFileMode = 1;
      m.m_bReSamplingNotErase = 1;
      issue = endJob = true;
      action = kActionEndJob;
    } else {
      m.m_bReSamplingNotErase = 0;
      m.m_bIsisBatchSep = 0;
      if (!remembered) return 0;
    }
  }

  const long window = m_nWindowIndex;
  const long frontCount = WindowCountFront.GetLongValue(0);
  // A patch sheet goes whole: its back is no page of the next job.
  if (!IsTwainBridge() && endJob && remembered) DropPatchSheetBack();
  if (IsTwainBridge() && endJob) {
    // A TWAIN application sees the job's end after the page instead.
    endJob = false;
    endPage = true;
    if (ScanAhead.GetLongValue(0) != 0 && m_bDuplex) {
      if (CurrentWindow() == frontCount) {
        m_bWindowLoop = 0;
        SelectWindow(-WindowCountBack.GetLongValue(0));
      }
    } else if (ScanAhead.GetLongValue(0) == 0 && CurrentWindow() == frontCount) {
      m_bContinueSheet = 0;
    }
  }

  if (PostsJobSep(action)) {
    PostPageFilteredMark(false);
    WriteTrace("PatchCodeBatchPartitionProc: put TAG_JOBSEPDETECTED");
    PutLongTag(PageQueue(), kTagJobSepDetected, 1);
    if (window == frontCount) PutLongTag(ExtraQueue(), kTagDropJobSepDetected, 1);
    PostPageTags();
  }
  WriteTrace("PatchCodeBatchPartitionProc: put TAG_DETECTJOBSEP");
  DetectJobSep.SDKTagLongC::SetLong(0, action);
  PutLongTag(PageQueue(), kTagDetectJobSep, action);

  const bool sheetComplete = window == 0 || window == frontCount;
  if (sheetComplete) m.m_PatchCode = {};
  if (issue) {
    if (sheetComplete) m.m_bIsisBatchSep = 0;
    WriteTrace("PatchCodeBatchPartitionProc: call HandleBatchSep");
    // The kit's step echoes this separation as a notice: it is not a new
    // request.
    const uint8_t request = m.m_bBatchSepRequest, twain = m.m_bTwainExecBatchSep,
                  isis = m.m_bIsisBatchSep;
    SDKDriverBaseC::HandleBatchSep();
    m.m_bBatchSepRequest = request;
    m.m_bTwainExecBatchSep = twain;
    m.m_bIsisBatchSep = isis;
  }
  if (endJob) {
    WriteTrace("PatchCodeBatchPartitionProc: throw PIX_ERR_BATCHSEP");
    ThrowTraced(kSourceScanReadData, 1246, PIX_ERR_BATCHSEP);
  }
  if (endPage) {
    WriteTrace("PatchCodeBatchPartitionProc: throw PIX_ERR_ENDZONE");
    ThrowTraced(kSourceScanReadData, 1250, PIX_ERR_ENDZONE);
  }
  return 0;
}

void SDK_DRIVERC::DropPatchSheetBack() {
  DriverMembersC& m = *m_pMembers;
  // Only a duplex sheet has a back still to come here; while blank pages
  // are skipped the blank back goes as one.
  if (!m_bDuplex || BlankSkipBothSides() || !CurrentSideIsFront() ||
      CurrentWindow() != WindowCountFront.GetLongValue(0))
    return;
  if (ScanAhead.GetLongValue(0) != 0) {
    // Read ahead under one SCAN, the back comes from the scanner as the
    // next page whatever is done here: its window is run and dropped.
    m.m_bDropPatchBackWindow = 1;
    return;
  }
  WriteTrace("PatchCodeBatchPartitionProc: the patch sheet's back is dropped");
  // The kit leaves the sheet's back windows out, and this page ends the
  // sheet: the next page is the next sheet's front, scanned anew.
  m_bContinueSheet = 0;
  m.m_nSheetWindowsLeft = 1;
  if (m.m_ReSamplingState.IsOn()) ReSamplingEnd(false);
  m.m_PageProcessingSet.back = 0;
  DataEraseSides(false, false, true);
  // Nothing of the sheet stays in the scanner for the next job.
  m.m_bReSamplingNotErase = 0;
}

int SDK_DRIVERC::HandleBatchSep(int reason) {
  if (reason == 0) {
    // No wait stands behind this request: only the batch's own partition
    // setting can ask for a separation now.
    uint32_t noWait = 0;
    if (!CheckBatchSeparationRequest(noWait)) return 0;
  }
  m_pMembers->ScanAheadActive = ScanAhead.GetLongValue(0) == 1 ? 1 : 0;
  TraceFormat("HandleBatchSep No. %d", static_cast<int>(DetectJobSep.GetLongValue(0)));
  SDKDriverBaseC::HandleBatchSep();
  WriteTrace("HandleBatchSep() Issue");
  return reason;
}

void SDK_DRIVERC::BatchSepNotice() {
  DriverMembersC& m = *m_pMembers;
  m.m_bBatchSepRequest = 1;
  if (IsTwainBridge()) {
    WriteTrace("Set m_bTwainExecBatchSep to true");
    m.m_bTwainExecBatchSep = 1;
    // A new request is delivered after its own page.
    m.m_bTwainBatchSepDone = 0;
  } else {
    m.m_bIsisBatchSep = 1;
  }
}

int SDK_DRIVERC::TwainExecBatchSep(bool fromDataRequest) {
  WriteTrace("TwainExecBatchSep");
  const long mode = m_pMembers->m_nBatchSepMode;
  if (mode < 1 || mode > 6) return 0;
  const bool separatorPage = !(mode == 1 || mode == 3);
  if (!separatorPage && fromDataRequest) return 0;
  JobSepDetected.SDKTagLongC::SetLong(0, 1);
  PutLongTag(ExtraQueue(), kTagJobSepDetected, 1);
  if (!separatorPage) return 1;
  // The separator page: one blank line at the page's resolution.
  const int32_t bytes = LineBytesAt(XResolution.GetRatValue(0).ToLong());
  if (GetWriteLog() != 0) TraceFormat("HandleBatchSep puts %d bytes of SDKMsgDataC", bytes);
  uint32_t remaining = bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
  while (remaining) {
    std::unique_ptr<SDKMsgDataC> data;
    try {
      data = std::make_unique<SDKMsgDataC>(kSeparatorMessageBytes);
    } catch (const std::bad_alloc&) {
      ThrowTraced(kSourceHandleBatchSep, 52, PIX_ERR_NOMEM);
    }
    const uint32_t n = remaining < data->Capacity() ? remaining : data->Capacity();
    std::fill_n(data->Data(), n, uint8_t{0});
    data->SetSize(n);
    remaining -= n;
    QueuePutBuffer(PageQueue(), std::move(data));
  }
  ThrowTraced(kSourceHandleBatchSep, 62, PIX_ERR_ENDZONE);
}

int32_t SDK_DRIVERC::LineBytesAt(long /*resolution*/) {
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
}

void SDK_DRIVERC::TwainBatchSepAfterPage() {
  DriverMembersC& m = *m_pMembers;
  if (!IsTwainBridge() || m.m_bTwainBatchSepDone) return;
  const bool requested = m.m_bTwainExecBatchSep != 0;
  m_bTwainBatchSepRequest = m.m_bTwainExecBatchSep;
  AfterTwainBatchSep();
  m.m_bTwainBatchSepDone = 1;
  if (!requested) return;
  m.m_bTwainExecBatchSep = 0;
  TwainExecBatchSep(false);
}
