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

const CommandField kModeSelectCdbFields[] = {
    field::Byte("OperationCode", 0x15),
    field::BitField(),
    field::Bits("PF", 0x10, 1),
    field::Bits("LUN", 0xE0),
    field::Array("reserved_1066", 2),
    field::Byte("AllocationLength", 12),
    field::Array("reserved_1068", 1),
    field::End(),
};

const CommandField kModeSelectUnitsPageFields[] = {
    field::Array("reserved_1072", 4),
    field::BitField(),
    field::Bits("PageCode", 0x3F, 3),
    field::Bits("PS", 0x80),
    field::Byte("ParameterLength", 6),
    field::Byte("BasicMeasurementUnit", 0),
    field::Array("reserved_1079", 1),
    field::Word("MeasurementUnitDivisor", 1200),
    field::Array("reserved_1081", 1),
    field::Array("reserved_1082", 1),
    field::End(),
};

const CommandField kSetWindowCdbFields[] = {
    field::Byte("OperationCode", 0x24),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Array("reserved_1188", 4),
    field::Three("TransferLength", 52),
    field::Byte("Control", 0),
    field::End(),
};

#define VX_WINDOW_HEAD(res, width, length)         \
  field::Array("reserved_1196", 6),                \
      field::Word("WindowDescripterLength", 44),   \
      field::Byte("WindowIdentifier", 0),          \
      field::BitField(),                           \
      field::Bits("Auto", 0x01),                   \
      field::Word("XAxisResolution", res),         \
      field::Word("YAxisResolution", res),         \
      field::Dword("XAxisUpperLeft", 0),           \
      field::Dword("YAxisUpperLeft", 0),           \
      field::Dword("WindowWidth", width),          \
      field::Dword("WindowLength", length),        \
      field::Byte("Brightness", 0),                \
      field::Byte("Threshold", 0),                 \
      field::Byte("Contrast", 0),                  \
      field::Byte("ImageComposition", 2),          \
      field::Byte("BitsPerPixel", 8),              \
      field::Word("HalftonePattern", 0)

const CommandField kSetWindowDataFields[] = {
    VX_WINDOW_HEAD(300, 2544, 3300),
    field::BitField(),
    field::Bits("PaddingType", 0x07),
    field::Bits("RGBFormat", 0x70, 2),
    field::Bits("RIF", 0x80),
    field::Word("BitOrdering", 0),
    field::Byte("CompressionType", 0),
    field::Byte("CompressionArgument", 0),
    field::Array("reserved_1222", 6),
    field::Word("Rotation", 0),
    field::BitField(),
    field::Bits("HighSpeed", 0x80),
    field::Bits("GRC", 0x08),
    field::Bits("AEmode", 0x03),
    field::Array("reserved_1229", 1),
    field::End(),
};

const CommandField kSetDefaultWindowDataFields[] = {
    VX_WINDOW_HEAD(100, 10221, 14028),
    field::BitField(),
    field::Bits("PaddingType", 0x07),
    field::Bits("RIF", 0x80),
    field::Word("BitOrdering", 0),
    field::Byte("CompressionType", 0),
    field::Byte("CompressionArgument", 0),
    field::Array("reserved_1222", 6),
    field::Array("reserved_1136", 1),
    field::Array("reserved_1137", 1),
    field::BitField(),
    field::Bits("GRC", 0x08),
    field::Array("reserved_1141", 1),
    field::End(),
};

#undef VX_WINDOW_HEAD

namespace {

// Window positions are in 1/1200 inch whatever the resolution.
constexpr int64_t kUnits = 1200;
// Before the paper edge is known the window starts 10 mm ahead of it.
constexpr int32_t kAutoSizeLeadIn = -(10 * 1200 * 10 / 254);
// Deskew needs room around the paper.
constexpr long kDeskewMarginMm = 10;
// Contrast 1 to 7 on the device's scale of 1 to 255.
constexpr long kContrastSteps = 7;
constexpr int kTextEnhancedMode2 = 2, kTextEnhancedMode3 = 3;
constexpr long kJpegCompressionValue = 6;
constexpr int kRescanWindowOffset = 2;
constexpr int kAeFilterAsc = 1, kAeTextEnhanced = 3;
// Lines the page buffer holds beyond the page.
constexpr int64_t kBufferSpareLines = 16;

long ScaleContrast(long c) { return (c * 254 - 254) / (kContrastSteps - 1) + 1; }

bool DitherSelectsPattern(SDK_DRIVERC& d) {
  try {
    ChoicePtr names = d.Dither.BuildChoices();
    return names->Count() > 0 && d.Dither.GetAsciiValue() != names->GetAscii(0);
  } catch (int) {
    return false;
  }
}

}  // namespace

int RuvaDriverC::ModeSelect() {
  CommandBlock cdb(kModeSelectCdbFields, "ModeSelectCDB");
  CommandBlock page(kModeSelectUnitsPageFields, "ModeSelectUnitsPage");
  page.Set("MeasurementUnitDivisor", m_pMembers->m_wMeasurementDivisor);
  ExecWriteFromBlock(&cdb, &page, 0);
  WriteTrace("ModeSelect");
  return 0;
}

int RuvaDriverC::SetDefaultWindow() {
  CommandBlock cdb(kSetWindowCdbFields, "SetWindowCDB");
  CommandBlock data(kSetDefaultWindowDataFields, "SetWindowData");
  ExecWriteFromBlock(&cdb, &data, 0);
  WriteTrace("SetWindow");
  return 0;
}

void RuvaDriverC::ModeSelectAndDefaultWindow() {
  ModeSelect();
  SetDefaultWindow();
}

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

int RuvaDriverC::SetWindow(const WindowCondition& condition) {
  DriverMembersC& m = *m_pMembers;
  const bool back = condition.side != 0;
  const int side = back ? 1 : 0;
  const bool rescan = m.m_bReScan != 0;

  WindowSelector selector(*this);
  if (!(TagReadPage.GetLongValue(0) & 4)) {
    long index = std::labs(Window.GetLongValue(0));
    if (index == 0) index = 1;
    if (back) index = -index;
    if (ReverseScanType.GetLongValue(0) != 0) index = -index;
    selector.Select(index);
  }

  CommandBlock cdb(kSetWindowCdbFields, "SetWindowCDB");
  CommandBlock data(kSetWindowDataFields, "SetWindowData");

  const long xRes = condition.xResolution ? condition.xResolution
                                          : XResolution.GetRatValue(0).ToLong();
  const long yRes = condition.yResolution ? condition.yResolution
                                          : YResolution.GetRatValue(0).ToLong();
  data.Set("XAxisResolution", xRes);
  data.Set("YAxisResolution", yRes);

  // The area in 1/1200 inch: x, y, width, length.
  int32_t area[4] = {0, 0, 0, 0};
  DriverMembersC::AutoSizeRecord& sized = m.m_ScanArea[side];
  const bool autoSize = TagAutoSize.GetLongValue(0) != 0;
  const bool deskew = TovDeskew.GetLongValue(0) != 0;
  if (autoSize && sized.bSizeNotice) {
    SDKRatC extents[4];
    PageExtents(extents, false);
    ScanAreaWithMargin(area, extents, deskew ? kDeskewMarginMm : Margin.GetLongValue(0), back,
                       xRes);
  } else if (autoSize) {
    InquiryInformation inquiry;
    Inquiry(&inquiry, false);
    if (inquiry.basicYResolution == 0) ThrowTraced(__FILE__, __LINE__, VX_ERR_NO_BASIC_RESOLUTION);
    area[1] = kAutoSizeLeadIn;
    area[2] = GetMaxWidth(static_cast<int>(kUnits));
    area[3] = static_cast<int32_t>(kUnits * inquiry.maximumLength / inquiry.basicYResolution);
  } else {
    SDKRatC extents[4];
    PageExtents(extents, false);
    const bool resampled = m.m_ReSamplingState.IsOn() && !rescan;
    ScanAreaWithMargin(area, extents, deskew ? kDeskewMarginMm : 0, back, resampled ? 0 : xRes);
    // Dots at the scan's resolutions; a long page at a high resolution
    // passes 32 bits before the division.
    sized.x = static_cast<int32_t>(int64_t{area[0]} * xRes / kUnits);
    sized.y = static_cast<int32_t>(int64_t{area[1]} * yRes / kUnits);
    sized.width = static_cast<int32_t>(int64_t{area[2]} * xRes / kUnits);
    sized.length = static_cast<int32_t>(int64_t{area[3]} * yRes / kUnits);
  }
  auto traceArea = [&] {
    TraceFormat(
        "SetWindowData  XAxisUpperLeft=%d, YAxisUpperLeft=%d, WindowWidth=%d, WindowLength=%d, "
        "XAxisResolution=%d, YAxisResolution=%d",
        area[0], area[1], area[2], area[3], static_cast<int>(xRes), static_cast<int>(yRes));
  };
  traceArea();
  DriverMembersC::SideArea& kept = m.m_rcSideArea[side];
  if (rescan) {
    if (!autoSize || sized.bSizeNotice) {
      area[0] = std::max(area[0], kept.left);
      if (area[0] + area[2] > kept.right) area[0] = kept.right - area[2];
      area[1] = std::max(area[1], kept.top);
      if (area[1] + area[3] > kept.bottom) area[1] = kept.bottom - area[3];
      traceArea();
    }
  } else {
    kept = {area[0], area[1], area[0] + area[2], area[1] + area[3]};
  }
  data.Set("XAxisUpperLeft", area[0]);
  data.Set("YAxisUpperLeft", area[1]);
  data.Set("WindowWidth", area[2]);
  data.Set("WindowLength", area[3]);

  const bool backSettings = back || ReverseScanType.GetLongValue(0) != 0;
  const bool textEx = FilterTextEnhancedEx.GetLongValue(0) != 0;
  const long textMode = FilterTextEnhancedMode.GetLongValue(0);
  long b = 0, c = 0;
  if (FilterAsc.GetLongValue(0) != 0) {
    const long steps = std::max(2L, m.m_nBrightnessSteps);
    b = (FilterAscBrightness.GetLongValue(0) * 254 - 254) / (steps - 1) + 1;
  } else if (textEx) {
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
  auto setLevels = [&data](long brightness, long contrast) {
    data.Set("Brightness", brightness);
    data.Set("Threshold", brightness);
    data.Set("Contrast", contrast);
  };
  setLevels(b, c);
  auto setTextEnhanced = [&] {
    data.Set("ImageComposition", kCompositionGray);
    data.Set("BitsPerPixel", 8);
    setLevels(GetTextEnhancedBrightness(), ScaleContrast(GetTextEnhancedContrast()));
  };
  auto jpeg = [&] {
    if (TagPreScan.GetLongValue(0) != 0) return;
    if (m.m_nCompression == kJpegCompressionValue) {
      data.Set("CompressionType", kCompressionJpeg);
      data.Set("CompressionArgument", JpegCompressionFactor.GetLongValue(0));
    } else if (TransferMode.GetLongValue(0) == 1) {
      data.Set("CompressionType", kCompressionJpeg);
      data.Set("CompressionArgument", TransferHighJpegQuality.GetLongValue(0));
    }
  };
  auto compose = [&data](int composition, long bits) {
    data.Set("ImageComposition", composition);
    data.Set("BitsPerPixel", bits);
  };
  const int32_t s = condition.samplesPerPixel, f = condition.bitsPerSample;
  if (s == 1 && f == 1) {
    if (condition.binarization == 1) {
      setTextEnhanced();
    } else if (deskew) {
      compose(kCompositionGray, 8);
    } else if (condition.binarization == 2) {
      compose(kCompositionHalftone, 1);
    } else {
      compose(kCompositionBlackWhite, 1);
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
      long ae = 0;
      if (FilterAsc.GetLongValue(0) == 1)
        ae = kAeFilterAsc;
      else if (textEx && (textMode == kTextEnhancedMode2 || textMode == kTextEnhancedMode3))
        ae = kAeTextEnhanced;
      data.Set("AEmode", ae);
    }
    if (SamplesPerPixel.GetLongValue(0) != 1) {
      compose(kCompositionColor, 8);
    } else if (bps != 1) {
      compose(kCompositionGray, 8);
    } else {
      compose(kCompositionBlackWhite, 1);
      if (m.m_nOutputBitsPerSample == 1) {
        if (FilterTextEnhanced.GetLongValue(0) != 0)
          setTextEnhanced();
        else if (deskew)
          compose(kCompositionGray, 8);
        else if (DitherSelectsPattern(*this))
          data.Set("ImageComposition", kCompositionHalftone);
      }
    }
  }

  data.Set("WindowIdentifier", side + (rescan ? kRescanWindowOffset : 0));
  if (Gamma.GetLongValue(0) != 0 ||
      (FilterTextEnhanced.GetLongValue(0) != 0 && textMode == kTextEnhancedMode3))
    data.Set("GRC", 1);
  if (TagImageQuality.GetLongValue(0) == 0) data.Set("HighSpeed", 1);

  // What was sent, for the page steps that follow.
  std::memcpy(m.m_LastWindow.bytes, data.GetBuffer(), LastWindowBlock::kSize);
  const int32_t rotation = static_cast<int32_t>(data.Get("Rotation"));
  m.m_nLastWindowRotation[side] = rotation;
  DriverMembersC::WindowImageRecord& image = back ? m.m_BackWindowImage : m.m_FrontWindowImage;
  int64_t w = static_cast<int32_t>(data.Get("WindowWidth"));
  int64_t l = static_cast<int32_t>(data.Get("WindowLength"));
  if (rotation == 90 || rotation == 270) std::swap(w, l);
  const int64_t pixelWidth = xRes * w / kUnits, pixelLength = xRes * l / kUnits;
  const int bits = static_cast<int>(data.Get("BitsPerPixel"));
  const int composition = static_cast<int>(data.Get("ImageComposition"));
  int64_t lineBytes = bits == 1 ? (pixelWidth + 7) / 8
                      : composition == kCompositionColor ? pixelWidth * 3
                                                         : pixelWidth;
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

  ExecWriteFromBlock(&cdb, &data, 0);
  WriteTrace("SetWindow");
  return 0;
}
