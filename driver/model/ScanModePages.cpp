// The model's scan-mode pages: before every scan the feed, the sides, the
// automatic size, the drop-out and emphasis colours and the add-on
// options go to the device as the pages 0x32, 0x36 and 0x30 of DEFINE
// SCAN MODE, followed by the custom colour cells of each side.
#include "model/ScanModePages.h"

#include "core/SettingMethods.h"
#include "core/TraceLog.h"
#include "model/RuvaDriver.h"

const CommandField kGetScanModeCdbFields[] = {
    field::Byte("OperationCode", 0xD5),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::BitField(),
    field::Bits("PageCode", 0x3F, scanmode::kScanModePage),
    field::Array("reserved_171", 1),
    field::Byte("AllocationLength", scanmode::kPageBytes),
    field::BitField(),
    field::Bits("Link", 0x01),
    field::Bits("Flag", 0x02),
    field::Bits("VendorUnique", 0xC0),
    field::End(),
};

const CommandField kDefineScanModeCdbFields[] = {
    field::Byte("OperationCode", 0xD6),
    field::BitField(),
    field::Bits("PF", 0x10, 1),
    field::Bits("LUN", 0xE0),
    field::Array("reserved_1641", 2),
    field::Byte("ParameterListLength", scanmode::kPageBytes),
    field::BitField(),
    field::Bits("Link", 0x01),
    field::Bits("Flag", 0x02),
    field::Bits("VendorUnique", 0xC0),
    field::End(),
};

const CommandField kScanModeDataFields[] = {
    field::Array("reserved_181", 3),
    field::Byte("BlockDescriptorLength", 0),
    field::BitField(),
    field::Bits("PageCode", 0x3F, scanmode::kScanModePage),
    field::Byte("PageLength", 14),
    field::Byte("ScanSide", 0),
    field::Byte("Reserved", 1),
    field::Array("reserved_189", 2),
    field::BitField(),
    field::Bits("AUTO_SIZE", 0x20),
    field::Bits("BATCH", 0x40, 1),
    field::Bits("MF", 0x80),
    field::Array("reserved_195", 1),
    field::Word("MaximumNumberOfDocumentsInBatchMode", 0),
    field::Array("reserved_197", 1),
    field::Word("AmountOfMargin", 0),
    field::Array("reserved_199", 3),
    field::End(),
};

const CommandField kDefineScanModeDataFields[] = {
    field::Array("reserved_1649", 3),
    field::Byte("BlockDescriptorLength", 0),
    field::BitField(),
    field::Bits("Renewal", 0x80),
    field::Bits("PageCode", 0x3F, scanmode::kScanModePage),
    field::Byte("PageLength", 14),
    field::Byte("ScanSide", 0),
    field::Byte("BothScanMode", 0),
    field::Array("reserved_1658", 2),
    field::BitField(),
    field::Bits("Platen", 0x10),
    field::Bits("AUTO_SIZE", 0x20),
    field::Bits("BATCH", 0x40, 1),
    field::Bits("MF", 0x80),
    field::Array("reserved_1665", 1),
    field::Word("MaximumNumberOfDocumentsInBatchMode", 0),
    field::BitField(),
    field::Bits("Separation", 0x80),
    field::Word("AmountOfMargin", 0),
    field::Array("reserved_1671", 3),
    field::End(),
};

const CommandField kDefineScanModeDropOutFields[] = {
    field::Array("reserved_1745", 3),
    field::Byte("BlockDescriptorLength", 0),
    field::BitField(),
    field::Bits("Renewal", 0x80),
    field::Bits("DropOutPageCode", 0x3F, scanmode::kDropOutPage),
    field::Byte("DropOutPageLength", 14),
    field::Array("reserved_1752", 1),
    field::Byte("EdgeEmphasisIntensity", 0),
    field::Array("reserved_1754", 1),
    field::Byte("AEIntensity", 0),
    field::Array("reserved_1756", 1),
    field::Byte("FrontDropOutColor", 0),
    field::Byte("BackDropOutColor", 0),
    field::Byte("FrontEmphasisColor", 0),
    field::Byte("BackEmphasisColor", 0),
    field::Byte("FrontFilterMode", 0),
    field::Byte("BackFilterMode", 0),
    field::BitField(),
    field::Bits("TextEmphasis", 0x10),
    field::Bits("ComplementThinLine", 0x08),
    field::Bits("EraseNotch", 0x04),
    field::Bits("EraseWhiteDot", 0x02),
    field::Bits("EraseBlackDot", 0x01),
    field::Array("reserved_1770", 2),
    field::End(),
};

const CommandField kDefineScanModeAddonFields[] = {
    field::Array("reserved_1904", 3),
    field::Byte("BlockDescriptorLength", 0),
    field::BitField(),
    field::Bits("AddOnPageCode", 0x3F, scanmode::kAddOnPage),
    field::Byte("AddOnPageLength", 14),
    field::BitField(),
    field::Bits("Endorser", 0x04),
    field::Bits("Addon", 0x02),
    field::Bits("Imprinter", 0x01),
    field::BitField(),
    field::Bits("DeskewDetect", 0x40),
    field::Bits("Deskew", 0x20),
    field::Bits("StapleDetect", 0x10),
    field::Bits("DFDultrasonic", 0x04),
    field::Bits("DFDthickness", 0x02),
    field::Bits("DFDlength", 0x01),
    field::BitField(),
    field::Bits("DetectColorOrGray", 0x80),
    field::Bits("MICREnable", 0x04),
    field::Bits("Patchcode", 0x02),
    field::Bits("Barcode", 0x01),
    field::BitField(),
    field::Bits("HighSpdReduceMoire", 0x80),
    field::Bits("HighQtyReduceMoire", 0x40),
    field::Bits("RemoveBackPage", 0x20),
    field::Bits("ContinueScan", 0x10),
    field::Bits("ReSampling", 0x08),
    field::Bits("AutoNewFile", 0x04),
    field::Bits("VerifyScan", 0x02),
    field::Bits("ReSamplingTraditional", 0x01),
    field::Byte("DetectColorOrGray1", 0),
    field::Byte("DetectColorOrGray2", 0),
    field::Byte("DetectColorOrGray3", 0),
    field::Byte("DetectColorOrGray4", 0),
    field::Byte("RemoveBackPageSetting", 0),
    field::Array("reserved_1949", 5),
    field::End(),
};

namespace {

// ScanType 2 feeds from the platen.
constexpr long kPlatenScanType = 2;
constexpr long kMoireHighSpeed = 2, kMoireHighQuality = 3;
// What the device's colour-or-grey detection compares with besides the
// tags' threshold and amount.
constexpr int kDetectColorOrGray3 = 16, kDetectColorOrGray4 = 2;
// FrontFilterMode and BackFilterMode of a black-and-white page the
// driver deskews: the device binarises the deskewed grey page itself.
constexpr int kFilterBlackAndWhite = 1, kFilterErrorDiffusion = 2;
constexpr long kHalftoneModeLimit = 15;

struct SideColours {
  const char* dropOutField;
  const char* emphasisField;
  long window = 0;
  bool scanned = false;
  bool customDropOut = false;
  bool customEmphasis = false;
  uint32_t rgb = 0;
  long range = 0;
};

}  // namespace

int RuvaDriverC::DefineScanMode(int batch, int samples, int, int dropOutColor, long dropOutRgb,
                                long dropOutRange) {
  DriverMembersC& m = *m_pMembers;
  const bool rescan = m.m_bReScan != 0;

  if (samples < 1) samples = static_cast<int>(SamplesPerPixel.GetLongValue(0));
  const long w = Window.GetLongValue(0);
  long frontWindow = w >= 0 ? w : -w;
  if (w < 0 && -w > WindowCountFront.GetLongValue(0)) frontWindow = 1;
  long backWindow = w >= 0 ? -w : w;
  if (w >= 0 && w > WindowCountBack.GetLongValue(0)) backWindow = -1;

  CommandBlock cdb(kDefineScanModeCdbFields, "DefineScanModeCDB");
  {
    CommandBlock page(kDefineScanModeDataFields, "DefineScanModeData");
    if (ScanType.GetLongValue(0) == kPlatenScanType) page.Set("Platen", 1);
    page.Set("Renewal", rescan ? 1 : 0);
    const DriverMembersC::AutoSizeRecord& sized = m.m_ScanArea[m.m_bSimplexFront ? 0 : 1];
    if (TagAutoSize.GetLongValue(0) != 0 && !sized.bSizeNotice) page.Set("AUTO_SIZE", 1);
    if (ManualFeedEx.GetLongValue(0) == 1) page.Set("MF", 1);
    int batchBit = rescan ? m.m_bBatchMode : batch;
    batchBit = batchBit != 0 ? 1 : 0;
    m.m_wBatchDocuments = m.m_wBatchPageCount;
    if (TagPreScan.GetLongValue(0) != 0) {
      m.m_wBatchDocuments = 1;
      batchBit = 0;
    } else {
      const bool duplex = m.m_bDuplex && TagSpreadSize.GetLongValue(0) == 0;
      m.m_wBatchDocuments = static_cast<uint16_t>(SheetCount(m.m_wBatchDocuments, duplex));
    }
    page.Set("BATCH", batchBit);
    page.Set("MaximumNumberOfDocumentsInBatchMode", m.m_wBatchDocuments);
    int side = m.m_bSimplexFront ? scanmode::kSideFront : scanmode::kSideBack;
    if (m.m_bDuplex)
      side = ReverseScanType.GetLongValue(0) != 0 ? scanmode::kSideDuplexReversed
                                                  : scanmode::kSideDuplex;
    page.Set("ScanSide", side);
    m.m_bBatchMode = static_cast<uint8_t>(batchBit);
    ExecWriteFromBlock(&cdb, &page, 0);
  }

  // A side's custom cells go with its window: the front's are sent as a
  // front window's even when the Window tag is 0, which reads window 1.
  SideColours sides[2] = {
      {"FrontDropOutColor", "FrontEmphasisColor", frontWindow > 0 ? frontWindow : 1},
      {"BackDropOutColor", "BackEmphasisColor", backWindow}};
  sides[0].scanned = m.m_bDuplex || m.m_bSimplexFront;
  sides[1].scanned = m.m_bDuplex || !m.m_bSimplexFront;
  const long selectIndex[2] = {frontWindow, backWindow};

  CommandBlock dropOut(kDefineScanModeDropOutFields, "DefineScanModeDataDropOut");
  dropOut.Set("Renewal", rescan ? 1 : 0);
  dropOut.Set("EdgeEmphasisIntensity", EdgeEmphasisIntensity.GetLongValue(0));
  if (samples == 1) {
    // This model keeps the drop-out and emphasis colours per window.
    WindowSelector selector(*this);
    for (int s = 0; s < 2; ++s) {
      SideColours& side = sides[s];
      if (!side.scanned) continue;
      selector.Reselect(selectIndex[s]);
      const long colour = dropOutColor > 0 ? dropOutColor - 1
                          : s == 0         ? DropOutFront.GetLongValue(0)
                                           : DropOutBack.GetLongValue(0);
      dropOut.Set(side.dropOutField, colour);
      side.customDropOut = colour == scanmode::kCustomColour;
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
  if (detectPageType) {
    for (const SideColours& side : sides) {
      dropOut.Set(side.dropOutField, 0);
      dropOut.Set(side.emphasisField, 0);
    }
    dropOut.Set("FrontFilterMode", 0);
    dropOut.Set("BackFilterMode", 0);
  }
  const bool deskew = TovDeskew.GetLongValue(0) != 0;
  if (deskew && BitsPerSample.GetLongValue(0) == 1 && SamplesPerPixel.GetLongValue(0) == 1) {
    const long mode = detectPageType ? ACDBinaryMode.GetLongValue(0) : ModeEx.GetLongValue(0);
    TraceFormat("SCSI_DefineScanMode lModeExValue = %d", static_cast<int>(mode));
    int filter = 0;
    if ((mode & 0xFF) > kHalftoneModeLimit) {
      WriteTrace("Filter mode is ErrorDiffusion");
      filter = kFilterErrorDiffusion;
    } else if ((mode & 0xFFFF) == 0) {
      WriteTrace("Filter mode is BlackAndWhite");
      filter = kFilterBlackAndWhite;
    }
    if (filter) {
      dropOut.Set("FrontFilterMode", filter);
      dropOut.Set("BackFilterMode", filter);
    }
  }
  ExecWriteFromBlock(&cdb, &dropOut, 0);

  if (!rescan) {
    CommandBlock addon(kDefineScanModeAddonFields, "DefineScanModeDataAddon");
    const long moire = TagMoireRemove.GetLongValue(0);
    if (moire == kMoireHighSpeed) addon.Set("HighSpdReduceMoire", 1);
    if (moire == kMoireHighQuality) addon.Set("HighQtyReduceMoire", 1);
    if (TransparentAndGroundColorRemoveEnable.GetLongValue(0) != 0) {
      addon.Set("RemoveBackPage", 1);
      addon.Set("RemoveBackPageSetting", TransparentAndGroundColorRemoveManual.GetLongValue(0));
    }
    if (detectPageType) {
      addon.Set("DetectColorOrGray", 1);
      addon.Set("DetectColorOrGray1", DetectPageTypeThreshold.GetLongValue(0));
      addon.Set("DetectColorOrGray2", DetectPageTypeAmount.GetLongValue(0));
      addon.Set("DetectColorOrGray3", kDetectColorOrGray3);
      addon.Set("DetectColorOrGray4", kDetectColorOrGray4);
    }
    // This model detects the skew itself whenever the driver deskews.
    if (deskew) addon.Set("DeskewDetect", 1);
    if (m.m_ReSamplingState.IsOn()) addon.Set("ReSampling", 1);
    if (FeederJamless.GetLongValue(0) != 0) addon.Set("ContinueScan", 1);
    auto bit = [&addon](const char* name, SDKTagLongC& tag) {
      addon.Set(name, tag.GetLongValue(0) != 0 ? 1 : 0);
    };
    bit("DFDlength", DetectDoubleFeedLength);
    bit("DFDthickness", DetectDoubleFeedThickness);
    bit("DFDultrasonic", DetectDoubleFeedUltrasonic);
    bit("Deskew", AutoDeskew);
    bit("StapleDetect", DetectStaple);
    bit("VerifyScan", VerifyCount);
    ExecWriteFromBlock(&cdb, &addon, 0);
  }
  WriteTrace("DefineScanMode");

  for (const SideColours& side : sides) {
    if (side.customDropOut)
      SendCustomColourCells(static_cast<int>(side.window), true, false, side.rgb, side.range);
    else if (side.customEmphasis)
      SendCustomColourCells(static_cast<int>(side.window), false, true, side.rgb, side.range);
  }
  return 0;
}

int RuvaDriverC::ScanModeManualFeed(int value, bool query) {
  CommandBlock get(kGetScanModeCdbFields, "GetScanModeCDB");
  CommandBlock page(kScanModeDataFields, "ScanModeData");
  ExecReadToBlock(&get, &page, scanmode::kPageBytes);
  if (query) return static_cast<int>(page.Get("MF"));
  page.Set("MF", value == 1 ? 1 : 0);
  m_pMembers->m_bBatchMode = static_cast<uint8_t>(page.Get("BATCH"));
  CommandBlock define(kDefineScanModeCdbFields, "DefineScanModeCDB");
  ExecWriteFromBlock(&define, &page, 0);
  return value;
}
