// MODE SELECT, SET WINDOW and the default window of the model: the window
// of a side is built from the page flow's request and the tags, kept in
// the member block for the later page steps, and sent.
#include "model/SetWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/ScanDataBuffer.h"
#include "core/SettingMethods.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"

namespace {

// Window positions are in 1/1200 inch whatever the resolution.
constexpr int64_t kUnits = 1200;
// Before the paper edge is known the window starts 10 mm ahead of it.
constexpr int32_t kAutoSizeLeadIn = -(10 * 1200 * 10 / 254);
// Deskew needs room around the paper.
constexpr long kDeskewMarginMm = 10;
// Contrast 1 to 7 on the device's scale of 1 to 255.
constexpr long kContrastSteps = 7;
// The values of FilterTextEnhancedMode for which the text enhancement's own brightness and
// contrast are used; mode 3 can also switch GRC on.
constexpr int kTextEnhancedMode2 = 2, kTextEnhancedMode3 = 3;
// The value of m_nCompression that makes the window ask for JPEG.
constexpr long kSetWindowJpegCompressionValue = 6;
// Added to the side's identifier, so rescan windows are 2 and 3 beside the ordinary 0 and 1.
constexpr int kRescanWindowOffset = 2;
// Values of the window's AEmode field; 0 stands for neither.
constexpr int kAeFilterAsc = 1, kAeTextEnhanced = 3;
// Lines the page buffer holds beyond the page.
constexpr int64_t kBufferSpareLines = 16;

// 0, automatic contrast, leaves the scanner at its own contrast.
long ScaleContrast(long c) {
  // With six steps between 1 and 7, contrast 1 gives 0 / 6 + 1 = 1, contrast 4 gives 762 / 6 + 1 =
  // 128 and contrast 7 gives 1524 / 6 + 1 = 255.
  if (c <= 0) return 0;
  return (c * 254 - 254) / (kContrastSteps - 1) + 1;
}

// The first choice of the Dither list counts as no pattern, so any other current value means
// halftone. An empty list gives false.
bool DitherSelectsPattern(SDK_DRIVERC& d) {
  try {
    ChoicePtr names = d.Dither.BuildChoices();
    return names->Count() > 0 && d.Dither.GetAsciiValue() != names->GetAscii(0);
  } catch (int) {
    // An int thrown while the choices are read counts as no pattern, so the window keeps its plain
    // composition; exceptions of other types pass through.
    return false;
  }
}

}  // namespace

// Tells the scanner the measurement unit divisor. ScanAreaWithMargin reckons in the same member,
// so the two agree only while the member stays unchanged after this command.
int RuvaDriverC::ModeSelect() {
  CommandBlockOf<ModeSelectCdbFields> cdb("ModeSelectCDB");
  CommandBlockOf<ModeSelectUnitsPageFields> page("ModeSelectUnitsPage");
  page.Set(ModeSelectUnitsPageFields::MeasurementUnitDivisor, m_pMembers->m_wMeasurementDivisor);
  ExecWriteFromBlock(&cdb, &page, 0);
  WriteTrace("ModeSelect");
  return 0;
}

// Sends a window block with its defaults untouched. It has its own field table, separate from the
// one SetWindow fills.
int RuvaDriverC::SetDefaultWindow() {
  CommandBlockOf<SetWindowCdbFields> cdb("SetWindowCDB");
  CommandBlockOf<SetDefaultWindowDataFields> data("SetWindowData");
  ExecWriteFromBlock(&cdb, &data, 0);
  WriteTrace("SetWindow");
  return 0;
}

// The divisor goes first because window positions are counted in the unit it sets.
void RuvaDriverC::ModeSelectAndDefaultWindow() {
  ModeSelect();
  SetDefaultWindow();
}

// Converts the four page extents to dots at the measurement divisor, lets
// ImageTerritoryPLUS_Margin add the margin for the given side, and writes x, y, width and length
// to area, which must have room for four values.
void RuvaDriverC::ScanAreaWithMargin(int32_t* area, const SDKRatC* extents, long marginMm,
                                     bool back, long resolution) {
  // Computed at the scan's resolution and given in the window's units: the
  // true-image rectangle is where the paper and its margin lie on the
  // sensor.
  const long units = m_pMembers->m_wMeasurementDivisor;
  ScanExtentRecord extent{static_cast<int32_t>(RatDotsAt(extents[0], units)),
                          static_cast<int32_t>(RatDotsAt(extents[1], units)),
                          static_cast<int32_t>(RatDotsAt(extents[2], units)),
                          static_cast<int32_t>(RatDotsAt(extents[3], units))};
  ImageTerritoryRecord territory;
  ImageTerritoryPLUS_Margin(&territory, &extent, marginMm, back, units, resolution);
  area[0] = territory.TrueImageXPositionPLUS;
  area[1] = territory.TrueImageYPositionPLUS;
  area[2] = territory.TrueImageWidthPLUS;
  area[3] = territory.TrueImageLengthPLUS;
}

// Builds one side's window in stages: area, levels, composition, then the flags. Later stages
// overwrite earlier ones, so their order matters: the black-and-white and text-enhanced cases
// replace the levels set before them. The finished block is copied to the members and only then
// sent. A zero in the condition's resolution, brightness or sample format means that the tags
// decide.
int RuvaDriverC::SetWindow(const WindowCondition& condition) {
  DriverMembersC& m = *m_pMembers;
  const bool back = condition.side != 0;
  const int side = back ? 1 : 0;
  const bool rescan = m.m_bReScan != 0;

  WindowSelector selector(*this);
  if (!(TagReadPage.GetLongValue(0) & 4)) {
    // A positive index stands for the front and a negative one for the back, and reverse scanning
    // swaps them. Window -2 with the back side selects -2, or 2 when reversed; 0 counts as window
    // 1.
    long index = std::labs(Window.GetLongValue(0));
    if (index == 0) index = 1;
    if (back) index = -index;
    if (ReverseScanType.GetLongValue(0) != 0) index = -index;
    selector.Select(index);
  }

  CommandBlockOf<SetWindowCdbFields> cdb("SetWindowCDB");
  CommandBlockOf<SetWindowDataFields> data("SetWindowData");

  const long xRes = condition.xResolution ? condition.xResolution
                                          : XResolution.GetRatValue(0).ToLong();
  const long yRes = condition.yResolution ? condition.yResolution
                                          : YResolution.GetRatValue(0).ToLong();
  data.Set(SetWindowDataFields::XAxisResolution, xRes);
  data.Set(SetWindowDataFields::YAxisResolution, yRes);

  // The area in 1/1200 inch: x, y, width, length.
  int32_t area[4] = {0, 0, 0, 0};
  DriverMembersC::AutoSizeRecord& sized = m.m_ScanArea[side];
  const bool autoSize = TagAutoSize.GetLongValue(0) != 0;
  const bool deskew = TovDeskew.GetLongValue(0) != 0;
  // Three cases: automatic size with the paper already measured, automatic size with the paper
  // still unknown, and a fixed page size. A measured page takes the user's margin unless deskew
  // asks for its own.
  if (autoSize && sized.bSizeNotice) {
    SDKRatC extents[4];
    PageExtents(extents, false);
    ScanAreaWithMargin(area, extents, deskew ? kDeskewMarginMm : Margin.GetLongValue(0), back,
                       xRes);
  } else if (autoSize) {
    InquiryInformation inquiry;
    Inquiry(&inquiry, false);
    // The resolution divides the maximum length below, so zero has to be refused first.
    if (inquiry.basicYResolution == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
    // The left edge stays 0 and the width is the scanner's maximum. As an example of the length,
    // 8400 lines at 600 per inch are 16800 units; with a lead-in of 472 on both sides the window
    // is 17744 long, running from -472 to 17272.
    area[1] = kAutoSizeLeadIn;
    area[2] = GetMaxWidth(static_cast<int>(kUnits));
    // As long as the longest sheet the scanner takes and the lead-in on
    // either side of it: a window of the maximum alone, starting ahead of
    // the paper, would end the lead-in short of a sheet of that length.
    area[3] = static_cast<int32_t>(kUnits * inquiry.maximumLength / inquiry.basicYResolution) -
              2 * kAutoSizeLeadIn;
  } else {
    SDKRatC extents[4];
    PageExtents(extents, false);
    // When resampling is on, the area is computed with resolution 0 instead of the scan's own; a
    // rescan always uses the real one.
    const bool resampled = m.m_ReSamplingState.IsOn() && !rescan;
    ScanAreaWithMargin(area, extents, deskew ? kDeskewMarginMm : 0, back, resampled ? 0 : xRes);
    // Dots at the scan's resolutions; a long page at a high resolution
    // passes 32 bits before the division.
    sized.x = static_cast<int32_t>(int64_t{area[0]} * xRes / kUnits);
    // Horizontal values scale by xRes and vertical ones by yRes: at 300 by 200 dpi, an x of 600
    // becomes 150 and a y of 1200 becomes 200.
    sized.y = static_cast<int32_t>(int64_t{area[1]} * yRes / kUnits);
    sized.width = static_cast<int32_t>(int64_t{area[2]} * xRes / kUnits);
    sized.length = static_cast<int32_t>(int64_t{area[3]} * yRes / kUnits);
  }
  // Captures area by reference, so the second call during a rescan logs the moved window.
  auto traceArea = [&] {
    TraceFormat(
        "SetWindowData  XAxisUpperLeft=%d, YAxisUpperLeft=%d, WindowWidth=%d, WindowLength=%d, "
        "XAxisResolution=%d, YAxisResolution=%d",
        area[0], area[1], area[2], area[3], static_cast<int>(xRes), static_cast<int>(yRes));
  };
  traceArea();
  DriverMembersC::SideArea& kept = m.m_rcSideArea[side];
  if (rescan) {
    // A rescan moves its window into the area kept from the ordinary scan of that side without
    // changing its size. With a right edge of 10200, a window at 9000 that is 2400 wide moves to
    // 7800. The right and bottom edges are tested last and so win. While the paper size is still
    // unknown, the window is left alone.
    if (!autoSize || sized.bSizeNotice) {
      area[0] = std::max(area[0], kept.left);
      if (area[0] + area[2] > kept.right) area[0] = kept.right - area[2];
      area[1] = std::max(area[1], kept.top);
      if (area[1] + area[3] > kept.bottom) area[1] = kept.bottom - area[3];
      traceArea();
    }
  } else {
    // Kept as edges, not as sizes: x 100 and width 2000 give a right edge of 2100. A later rescan
    // of this side depends on it.
    kept = {area[0], area[1], area[0] + area[2], area[1] + area[3]};
  }
  data.Set(SetWindowDataFields::XAxisUpperLeft, area[0]);
  data.Set(SetWindowDataFields::YAxisUpperLeft, area[1]);
  data.Set(SetWindowDataFields::WindowWidth, area[2]);
  data.Set(SetWindowDataFields::WindowLength, area[3]);

  const bool backSettings = back || ReverseScanType.GetLongValue(0) != 0;
  const bool textEx = FilterTextEnhancedEx.GetLongValue(0) != 0;
  const long textMode = FilterTextEnhancedMode.GetLongValue(0);
  long b = 0, c = 0;
  if (FilterAsc.GetLongValue(0) != 0) {
    // At least two steps, so that the division by steps - 1 cannot be by zero. Step 1 maps to 1
    // and the last step to 255.
    const long steps = std::max(2L, m.m_nBrightnessSteps);
    b = (FilterAscBrightness.GetLongValue(0) * 254 - 254) / (steps - 1) + 1;
  } else if (textEx) {
    // In the other text modes both levels stay 0. The values used here go out unscaled, unlike the
    // ordinary contrast below.
    if (textMode == kTextEnhancedMode2 || textMode == kTextEnhancedMode3) {
      b = TextEnhanceBrightness.GetLongValue(0);
      c = TextEnhanceContrast.GetLongValue(0);
    }
  } else {
    b = condition.brightness;
    if (!b)
      b = backSettings && BrightnessBackEnabled.GetLongValue(0) ? BrightnessBack.GetLongValue(0)
                                                                : Brightness.GetLongValue(0);
    c = backSettings && ContrastBackEnabled.GetLongValue(0) ? ContrastBack.GetLongValue(0)
                                                            : Contrast.GetLongValue(0);
    c = ScaleContrast(c);
  }
  // Brightness and threshold always carry the same value.
  auto setLevels = [&data](long brightness, long contrast) {
    data.Set(SetWindowDataFields::Brightness, brightness);
    data.Set(SetWindowDataFields::Threshold, brightness);
    data.Set(SetWindowDataFields::Contrast, contrast);
  };
  setLevels(b, c);
  // Asks for 8-bit gray even where the result is to be black and white, and replaces the levels
  // set above.
  auto setTextEnhanced = [&] {
    data.Set(SetWindowDataFields::ImageComposition, kCompositionGray);
    data.Set(SetWindowDataFields::BitsPerPixel, 8);
    setLevels(GetTextEnhancedBrightness(), ScaleContrast(GetTextEnhancedContrast()));
  };
  // A prescan never asks for compression. Otherwise the chosen JPEG compression comes before the
  // transfer mode, and each has its own quality tag.
  auto jpeg = [&] {
    if (TagPreScan.GetLongValue(0) != 0) return;
    if (m.m_nCompression == kSetWindowJpegCompressionValue) {
      data.Set(SetWindowDataFields::CompressionType, kCompressionJpeg);
      data.Set(SetWindowDataFields::CompressionArgument, JpegCompressionFactor.GetLongValue(0));
    } else if (TransferMode.GetLongValue(0) == 1) {
      data.Set(SetWindowDataFields::CompressionType, kCompressionJpeg);
      data.Set(SetWindowDataFields::CompressionArgument, TransferHighJpegQuality.GetLongValue(0));
    }
  };
  auto compose = [&data](int composition, long bits) {
    data.Set(SetWindowDataFields::ImageComposition, composition);
    data.Set(SetWindowDataFields::BitsPerPixel, bits);
  };
  const int32_t s = condition.samplesPerPixel, f = condition.bitsPerSample;
  // A sample format given in the condition overrides the tags; only when both numbers are 0 does
  // the last branch read them.
  if (s == 1 && f == 1) {
    // Text enhancement comes before deskew, and deskew before halftone: with deskew on, a halftone
    // request is still scanned as 8-bit gray.
    if (condition.binarization == 1) {
      setTextEnhanced();
    } else if (deskew) {
      compose(kCompositionGray, 8);
    } else if (condition.binarization == 2) {
      compose(kCompositionHalftone, 1);
    } else {
      compose(kCompositionBlackWhite, 1);
      // Plain black and white takes the manual levels in place of those set earlier. A nonzero
      // value in the condition comes first, then the tag of the side.
      long bw = condition.brightness;
      if (!bw)
        bw = backSettings && BrightnessBackEnabled.GetLongValue(0)
                 ? BrightnessManualBack.GetLongValue(0)
                 : BrightnessManual.GetLongValue(0);
      long cw = condition.contrast;
      if (!cw)
        cw = backSettings && ContrastBackEnabled.GetLongValue(0) ? ContrastManualBack.GetLongValue(0)
                                                                 : ContrastManual.GetLongValue(0);
      setLevels(bw, ScaleContrast(cw));
    }
  } else if (s == 1) {
    jpeg();
    compose(kCompositionGray, f);
  } else if (s != 0 || f != 0) {
    jpeg();
    compose(kCompositionColor, f);
  } else {
    const long bps = BitsPerSample.GetLongValue(0);
    if (bps != 1) {
      jpeg();
    } else {
      // Only one-bit scans set AEmode, and FilterAsc comes before text enhancement.
      long ae = 0;
      if (FilterAsc.GetLongValue(0) == 1)
        ae = kAeFilterAsc;
      else if (textEx && (textMode == kTextEnhancedMode2 || textMode == kTextEnhancedMode3))
        ae = kAeTextEnhanced;
      data.Set(SetWindowDataFields::AEmode, ae);
    }
    if (SamplesPerPixel.GetLongValue(0) != 1) {
      // Colour is entered as 8 bits too; the three bytes of a pixel are allowed for through the
      // composition when the line size is reckoned below.
      compose(kCompositionColor, 8);
    } else if (bps != 1) {
      compose(kCompositionGray, 8);
    } else {
      compose(kCompositionBlackWhite, 1);
      // Refines the black-and-white window only when the output has one bit per sample as well, in
      // the same order as above: text enhancement, deskew, halftone.
      if (m.m_nOutputBitsPerSample == 1) {
        if (FilterTextEnhanced.GetLongValue(0) != 0)
          setTextEnhanced();
        else if (deskew)
          compose(kCompositionGray, 8);
        else if (DitherSelectsPattern(*this))
          data.Set(SetWindowDataFields::ImageComposition, kCompositionHalftone);
      }
    }
  }

  // Front is 0 and back 1; in a rescan they are 2 and 3.
  data.Set(SetWindowDataFields::WindowIdentifier, side + (rescan ? kRescanWindowOffset : 0));
  if (Gamma.GetLongValue(0) != 0 ||
      (FilterTextEnhanced.GetLongValue(0) != 0 && textMode == kTextEnhancedMode3))
    data.Set(SetWindowDataFields::GRC, 1);
  if (TagImageQuality.GetLongValue(0) == 0) data.Set(SetWindowDataFields::HighSpeed, 1);

  // What was sent, for the page steps that follow.
  std::memcpy(m.m_LastWindow.bytes, data.GetBuffer(), LastWindowBlock::kSize);
  // No step above sets the rotation, so this is the block's own default.
  const int32_t rotation = static_cast<int32_t>(data.Get(SetWindowDataFields::Rotation));
  m.m_nLastWindowRotation[side] = rotation;
  DriverMembersC::WindowImageRecord& image = back ? m.m_BackWindowImage : m.m_FrontWindowImage;
  int64_t w = static_cast<int32_t>(data.Get(SetWindowDataFields::WindowWidth));
  int64_t l = static_cast<int32_t>(data.Get(SetWindowDataFields::WindowLength));
  // A quarter turn exchanges the sides, so the image record describes the page as turned.
  if (rotation == 90 || rotation == 270) std::swap(w, l);
  const int64_t pixelWidth = xRes * w / kUnits, pixelLength = xRes * l / kUnits;
  const int bits = static_cast<int>(data.Get(SetWindowDataFields::BitsPerPixel));
  const int composition = static_cast<int>(data.Get(SetWindowDataFields::ImageComposition));
  // For a width of 2550 pixels, one-bit data takes 2557 / 8 = 319 bytes, gray 2550 and colour
  // 7650.
  int64_t lineBytes = bits == 1 ? (pixelWidth + 7) / 8
                      : composition == kCompositionColor ? pixelWidth * 3
                                                         : pixelWidth;
  // Rounds an odd line up to an even count, so 319 becomes 320.
  lineBytes += lineBytes & 1;
  image.resolution = static_cast<int32_t>(xRes);
  image.rotation = rotation;
  image.pixelWidth = static_cast<int32_t>(pixelWidth);
  image.pixelLength = static_cast<int32_t>(pixelLength);
  image.bitsPerPixel = bits;
  image.composition = composition;
  image.lineBytes = static_cast<int32_t>(lineBytes);
  // A colour line of a long page at a high resolution passes 32 bits
  // times its lines.
  image.bufferSize = (pixelLength + kBufferSpareLines) * lineBytes;

  // Sent last, when the kept block and the image record already describe this window.
  ExecWriteFromBlock(&cdb, &data, 0);
  WriteTrace("SetWindow");
  return 0;
}
