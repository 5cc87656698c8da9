// The model's scan-mode pages: before every scan the feed, the sides, the
// automatic size, the drop-out and emphasis colours and the add-on
// options go to the device as the pages 0x32, 0x36 and 0x30 of DEFINE
// SCAN MODE, followed by the custom colour cells of each side.
#include "model/ScanModePages.h"

#include <mutex>

#include "core/DeviceQueries.h"
#include "core/SettingMethods.h"
#include "core/TraceLog.h"
#include "model/RuvaDriver.h"

namespace {

// ScanType 2 feeds from the platen.
constexpr long kPlatenScanType = 2;
// Any other value of TagMoireRemove leaves both moire bits of the add-on page unset.
constexpr long kMoireHighSpeed = 2, kMoireHighQuality = 3;
// What the device's colour-or-grey detection compares with besides the
// tags' threshold and amount.
constexpr int kDetectColorOrGray3 = 16, kDetectColorOrGray4 = 2;
// FrontFilterMode and BackFilterMode of a black-and-white page the
// driver deskews: the device binarises the deskewed grey page itself.
constexpr int kFilterBlackAndWhite = 1, kFilterErrorDiffusion = 2;
constexpr long kHalftoneModeLimit = 15;
// How the last batch separation came (m_nSeparationKind): 2 the batch
// partition.
constexpr int32_t kSeparationByPartition = 2;

// What one side needs after the pages have gone out: the tag loops in DefineScanMode fill it, and
// the last loop there sends the custom colour cells from it. The two field members let the same
// loop body write the front's or the back's fields.
struct SideColours {
  DefineScanModeDropOutFields::Field dropOutField;
  DefineScanModeDropOutFields::Field emphasisField;
  // Signed as SendCustomColourCells expects it: positive for a front window, negative for a back
  // one.
  long window = 0;
  bool scanned = false;
  bool customDropOut = false;
  bool customEmphasis = false;
  // One colour and range per side, taken from the drop-out arguments or tags; custom emphasis
  // cells are sent with the same pair.
  uint32_t rgb = 0;
  long range = 0;
};

}  // namespace

// Sends the pages one after another with the same command block: the basic page, the colour page
// and, except on a rescan, the add-on page. Custom cells follow last. Besides sending, it updates
// the batch mode, the document count and the separation state that later calls read.
int RuvaDriverC::DefineScanMode(int batch, int samples, int, int dropOutColor, long dropOutRgb,
                                long dropOutRange) {
  DriverMembersC& m = *m_pMembers;
  const bool rescan = m.m_bReScan != 0;

  // A job ends with this page: the device takes its operation panel's
  // state anew for the next job.
  if (m.m_ScannerSeparation.IsThisPage()) {
    // The lock covers both the read and the send, so another holder of m_csPanel cannot change the
    // panel between them. This block has to run before the basic page is built, because SetNone
    // there clears the mark tested here.
    std::lock_guard guard(m.m_csPanel);
    OperationPanelData panel;
    ReadOperationPanel(&panel);
    SendOperationPanel(&panel);
  }

  if (samples < 1) samples = static_cast<int>(SamplesPerPixel.GetLongValue(0));
  const long w = Window.GetLongValue(0);
  // The Window tag is positive for a front window and negative for a back one; the other side
  // takes the mirrored number, or its first window if it has fewer. With Window 2 and one back
  // window, front is 2 and back is -1; with Window -2 and two front windows, front is 2 and back
  // is -2.
  long frontWindow = w >= 0 ? w : -w;
  if (w < 0 && -w > WindowCountFront.GetLongValue(0)) frontWindow = 1;
  long backWindow = w >= 0 ? -w : w;
  if (w >= 0 && w > WindowCountBack.GetLongValue(0)) backWindow = -1;

  CommandBlockOf<DefineScanModeCdbFields> cdb("DefineScanModeCDB");
  {
    CommandBlockOf<DefineScanModeDataFields> page("DefineScanModeData");
    if (ScanType.GetLongValue(0) == kPlatenScanType) page.Set(DefineScanModeDataFields::Platen, 1);
    page.Set(DefineScanModeDataFields::Renewal, rescan ? 1 : 0);
    const DriverMembersC::AutoSizeRecord& sized = m.m_ScanArea[m.m_bSimplexFront ? 0 : 1];
    // Automatic size is requested as long as the size record of the side has no notice set; a
    // duplex scan consults the record that m_bSimplexFront selects.
    if (TagAutoSize.GetLongValue(0) != 0 && !sized.bSizeNotice)
      page.Set(DefineScanModeDataFields::AUTO_SIZE, 1);
    if (ManualFeedEx.GetLongValue(0) == 1) page.Set(DefineScanModeDataFields::MF, 1);
    // A rescan ignores the `batch` argument and repeats the mode stored by the previous call, so
    // the device stays in the batch it was in.
    int batchBit = rescan ? m.m_bBatchMode : batch;
    batchBit = batchBit != 0 ? 1 : 0;
    m.m_wBatchDocuments = m.m_wBatchPageCount;
    // A prescan is announced as one document outside batch mode, whatever the caller asked for.
    // Otherwise the page count is converted by SheetCount, and a folio scan counts as simplex
    // there even when both sides are scanned.
    if (TagPreScan.GetLongValue(0) != 0) {
      m.m_wBatchDocuments = 1;
      batchBit = 0;
    } else {
      const bool duplex = m.m_bDuplex && TagSpreadSize.GetLongValue(0) == 0;
      m.m_wBatchDocuments = static_cast<uint16_t>(SheetCount(m.m_wBatchDocuments, duplex));
    }
    page.Set(DefineScanModeDataFields::BATCH, batchBit);
    page.Set(DefineScanModeDataFields::MaximumNumberOfDocumentsInBatchMode, m.m_wBatchDocuments);
    int side = m.m_bSimplexFront ? scanmode::kSideFront : scanmode::kSideBack;
    if (m.m_bDuplex)
      side = ReverseScanType.GetLongValue(0) != 0 ? scanmode::kSideDuplexReversed
                                                  : scanmode::kSideDuplex;
    page.Set(DefineScanModeDataFields::ScanSide, side);
    // The separation is a one-shot request: it is cleared as soon as the page carries it, so the
    // next call does not separate again.
    if (m.m_ScannerSeparation.IsThisPage()) {
      page.Set(DefineScanModeDataFields::Separation, 1);
      m.m_ScannerSeparation.SetNone();
    }
    // A separation by the batch partition is carried out with this scan.
    if (m.m_nSeparationKind == kSeparationByPartition) m.m_nSeparationKind = 0;
    // Kept for a later rescan, which reads it back in place of its argument.
    m.m_bBatchMode = static_cast<uint8_t>(batchBit);
    ExecWriteFromBlock(&cdb, &page, 0);
  }

  // A side's custom cells go with its window: the front's are sent as a
  // front window's even when the Window tag is 0, which reads window 1.
  SideColours sides[2] = {
      {DefineScanModeDropOutFields::FrontDropOutColor,
       DefineScanModeDropOutFields::FrontEmphasisColor, frontWindow > 0 ? frontWindow : 1},
      {DefineScanModeDropOutFields::BackDropOutColor,
       DefineScanModeDropOutFields::BackEmphasisColor, backWindow}};
  sides[0].scanned = m.m_bDuplex || m.m_bSimplexFront;
  sides[1].scanned = m.m_bDuplex || !m.m_bSimplexFront;
  const long selectIndex[2] = {frontWindow, backWindow};

  CommandBlockOf<DefineScanModeDropOutFields> dropOut("DefineScanModeDataDropOut");
  dropOut.Set(DefineScanModeDropOutFields::Renewal, rescan ? 1 : 0);
  // The intensity keeps its value while the emphasis is off; the scanner
  // must not emphasise then.
  dropOut.Set(DefineScanModeDropOutFields::EdgeEmphasisIntensity,
              EdgeEmphasis.GetLongValue(0) != 0 ? EdgeEmphasisIntensity.GetLongValue(0) : 0);
  // With more than one sample per pixel the colour fields keep the block's initial values and both
  // custom flags stay false, so no cells are sent at the end.
  if (samples == 1) {
    // This model keeps the drop-out and emphasis colours per window.
    WindowSelector selector(*this);
    for (int s = 0; s < 2; ++s) {
      SideColours& side = sides[s];
      if (!side.scanned) continue;
      // The tags read below answer for the selected window, so the selection must come before them
      // for each side.
      selector.Reselect(selectIndex[s]);
      // The argument is one-based, with 0 or less meaning "not given": 3 sends colour 2 for every
      // scanned side, while 0 takes each side's own tag.
      const long colour = dropOutColor > 0 ? dropOutColor - 1
                          : s == 0         ? DropOutFront.GetLongValue(0)
                                           : DropOutBack.GetLongValue(0);
      dropOut.Set(side.dropOutField, colour);
      side.customDropOut = colour == scanmode::kCustomColour;
      // Zero also means "not given" for the colour and the range, so a black drop-out colour can
      // come from the tag but not from the argument.
      side.rgb = static_cast<uint32_t>(dropOutRgb != 0 ? dropOutRgb : DropOutRGB.GetLongValue(0));
      side.range = dropOutRange != 0 ? dropOutRange : DropOutRange.GetLongValue(0);
    }
    for (int s = 0; s < 2; ++s) {
      SideColours& side = sides[s];
      if (!side.scanned) continue;
      selector.Reselect(selectIndex[s]);
      const long colour =
          s == 0 ? ColorEmphasisFront.GetLongValue(0) : ColorEmphasisBack.GetLongValue(0);
      dropOut.Set(side.emphasisField, colour);
      side.customEmphasis = colour == scanmode::kCustomColour;
    }
  }
  const bool detectPageType = DetectPageType.GetLongValue(0) != 0;
  // Page-type detection overrides the colours gathered above, on both sides. It must stay ahead of
  // the deskew step, which may set the filter modes again.
  if (detectPageType) {
    for (const SideColours& side : sides) {
      dropOut.Set(side.dropOutField, 0);
      dropOut.Set(side.emphasisField, 0);
    }
    dropOut.Set(DefineScanModeDropOutFields::FrontFilterMode, 0);
    dropOut.Set(DefineScanModeDropOutFields::BackFilterMode, 0);
  }
  const bool deskew = TovDeskew.GetLongValue(0) != 0;
  if (deskew && BitsPerSample.GetLongValue(0) == 1 && SamplesPerPixel.GetLongValue(0) == 1) {
    const long mode = detectPageType ? ACDBinaryMode.GetLongValue(0) : ModeEx.GetLongValue(0);
    TraceFormat("SCSI_DefineScanMode lModeExValue = %d", static_cast<int>(mode));
    int filter = 0;
    // The low byte is tested first, then the low word. Mode 0x0010 gives 16, above 15, so error
    // diffusion; 0x0000 gives black and white; 0x0005 and 0x0100 match neither and leave the
    // filter fields as they are.
    if ((mode & 0xFF) > kHalftoneModeLimit) {
      WriteTrace("Filter mode is ErrorDiffusion");
      filter = kFilterErrorDiffusion;
    } else if ((mode & 0xFFFF) == 0) {
      WriteTrace("Filter mode is BlackAndWhite");
      filter = kFilterBlackAndWhite;
    }
    if (filter) {
      dropOut.Set(DefineScanModeDropOutFields::FrontFilterMode, filter);
      dropOut.Set(DefineScanModeDropOutFields::BackFilterMode, filter);
    }
  }
  ExecWriteFromBlock(&cdb, &dropOut, 0);

  if (!rescan) {
    CommandBlockOf<DefineScanModeAddonFields> addon("DefineScanModeDataAddon");
    const long moire = TagMoireRemove.GetLongValue(0);
    if (moire == kMoireHighSpeed) addon.Set(DefineScanModeAddonFields::HighSpdReduceMoire, 1);
    if (moire == kMoireHighQuality) addon.Set(DefineScanModeAddonFields::HighQtyReduceMoire, 1);
    if (TransparentAndGroundColorRemoveEnable.GetLongValue(0) != 0) {
      addon.Set(DefineScanModeAddonFields::RemoveBackPage, 1);
      addon.Set(DefineScanModeAddonFields::RemoveBackPageSetting,
                TransparentAndGroundColorRemoveManual.GetLongValue(0));
    }
    if (detectPageType) {
      addon.Set(DefineScanModeAddonFields::DetectColorOrGray, 1);
      addon.Set(DefineScanModeAddonFields::DetectColorOrGray1,
                DetectPageTypeThreshold.GetLongValue(0));
      addon.Set(DefineScanModeAddonFields::DetectColorOrGray2,
                DetectPageTypeAmount.GetLongValue(0));
      addon.Set(DefineScanModeAddonFields::DetectColorOrGray3, kDetectColorOrGray3);
      addon.Set(DefineScanModeAddonFields::DetectColorOrGray4, kDetectColorOrGray4);
    }
    // This model detects the skew itself whenever the driver deskews.
    if (deskew) addon.Set(DefineScanModeAddonFields::DeskewDetect, 1);
    if (m.m_ReSamplingState.IsOn()) addon.Set(DefineScanModeAddonFields::ReSampling, 1);
    if (FeederJamless.GetLongValue(0) != 0) addon.Set(DefineScanModeAddonFields::ContinueScan, 1);
    // Reduces a tag to a flag, since these fields take 0 or 1: a VerifyCount of 5 is sent as 1.
    auto bit = [&addon](DefineScanModeAddonFields::Field field, SDKTagLongC& tag) {
      addon.Set(field, tag.GetLongValue(0) != 0 ? 1 : 0);
    };
    bit(DefineScanModeAddonFields::DFDlength, DetectDoubleFeedLength);
    bit(DefineScanModeAddonFields::DFDthickness, DetectDoubleFeedThickness);
    bit(DefineScanModeAddonFields::DFDultrasonic, DetectDoubleFeedUltrasonic);
    bit(DefineScanModeAddonFields::Deskew, AutoDeskew);
    bit(DefineScanModeAddonFields::StapleDetect, DetectStaple);
    bit(DefineScanModeAddonFields::VerifyScan, VerifyCount);
    ExecWriteFromBlock(&cdb, &addon, 0);
  }
  WriteTrace("DefineScanMode");

  // A side gets one set of cells at most: if both its drop-out and its emphasis are custom, the
  // drop-out wins.
  for (const SideColours& side : sides) {
    if (side.customDropOut)
      SendCustomColourCells(static_cast<int>(side.window), true, false, side.rgb, side.range);
    else if (side.customEmphasis)
      SendCustomColourCells(static_cast<int>(side.window), false, true, side.rgb, side.range);
  }
  return 0;
}

// Works by read, change and write back, so the page's other settings return to the device as it
// reported them. A query leaves before anything is changed, in the device or in the driver.
int RuvaDriverC::ScanModeManualFeed(int value, bool query) {
  CommandBlockOf<GetScanModeCdbFields> get("GetScanModeCDB");
  CommandBlockOf<ScanModeDataFields> page("ScanModeData");
  ExecReadToBlock(&get, &page, scanmode::kPageBytes);
  if (query) return static_cast<int>(page.Get(ScanModeDataFields::MF));
  page.Set(ScanModeDataFields::MF, value == 1 ? 1 : 0);
  // The stored batch mode is brought in line with the device's own page, as a later rescan in
  // DefineScanMode relies on it.
  m_pMembers->m_bBatchMode = static_cast<uint8_t>(page.Get(ScanModeDataFields::BATCH));
  CommandBlockOf<DefineScanModeCdbFields> define("DefineScanModeCDB");
  ExecWriteFromBlock(&define, &page, 0);
  return value;
}
