// The resolution step of the chain: the filter's own converter, or the
// image library's moire reducer when moire reduction is asked for.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"

namespace {

// Brings each piece of a page to the target's resolution, in one of two ways chosen by the
// target's moire mode. Both leave a piece alone when it needs no conversion, and both keep a
// converter or reducer per side, because output lines can depend on source lines from earlier
// pieces. In a normal pass that object is built here at the first piece that needs it, with sizes
// from ConversionFor; in a resampling pass PrepareResample must have put it in place beforehand.
// The raster is replaced by its converted form, and may come back empty when a piece yields no
// full line yet.
CTovTraceLog& TovFilterResolutionTrace() { return CTovTraceLog::Instance(); }

// Multiplies before dividing, in 64 bits, so that precision is lost only in the final truncation.
// A zero divisor gives 0.
uint32_t TovFilterResolutionScale(uint64_t value, uint64_t multiplier, uint64_t divisor) {
  return divisor == 0 ? 0 : static_cast<uint32_t>(value * multiplier / divisor);
}

// False as soon as either end belongs to resampling, that is, the source is DRIVER or the target
// is RESAMPLING. The steps below then build nothing and rely on the object already in the slot.
bool IsNormalPass(TovWho source, TovWho target) { return source != DRIVER && target != RESAMPLING; }

uint32_t NonNegative(int32_t v) { return static_cast<uint32_t>(std::max(v, 0)); }

// The sizes a page is converted between at the first piece of a normal
// pass: the windows', unless the page's length is not known beforehand
// (automatic size: the longest the device can feed; a flatbed window that
// the scanner's differs from: the device's longest).
struct Conversion {
  uint32_t dstWidth, dstLines, srcWidth, srcLines;
  uint32_t dstXRes, dstYRes, srcXRes, srcYRes;
};

Conversion ConversionFor(const CTovSetting& s, const TovImageInfo& piece, int32_t kind, TovWho source,
                         TovWho target, TovSide side, bool moire) {
  Conversion c{};
  c.srcXRes = s.GetXResolution(source, side);
  c.srcYRes = s.GetYResolution(source, side);
  c.dstXRes = s.GetXResolution(target, side);
  c.dstYRes = s.GetYResolution(target, side);
  c.dstWidth = s.GetPixelWidth(target, side);
  c.dstLines = s.GetLineCount(target, side);
  // The width comes from the piece itself, not from the source window; the automatic-size branch
  // for pieces replaces it.
  c.srcWidth = NonNegative(piece.width);
  c.srcLines = s.GetLineCount(source, side);
  const uint32_t mud = s.GetMUD();
  const uint32_t maxLength = s.GetMaxScanLength();
  if (s.IsAutoSize(source)) {
    if (kind == COMPLETE_IMAGE) {
      // A whole page shows its real length, so the target lines follow from it: 3300 lines at 300
      // dpi become 200 * 3300 / 300 = 2200 at 200 dpi.
      c.dstLines = TovFilterResolutionScale(c.dstYRes, NonNegative(piece.lines),
                                            NonNegative(piece.yResolution));
      if (moire) {
        c.dstWidth =
            TovFilterResolutionScale(c.dstXRes, c.srcWidth, NonNegative(piece.xResolution));
        c.srcLines = NonNegative(piece.lines);
      }
    } else {
      c.srcWidth = moire ? s.GetWindowWidthAt(side, target, c.srcXRes) : s.GetMaxWidthPixels(target, side, c.srcXRes);
      // One extent in measuring units serves both ends, so the ratio of lines is that of the
      // resolutions whatever the page's true length. An extent of 16920 at 1200 units to the inch
      // gives 4230 source lines at 300 dpi and 2820 target lines at 200 dpi. Widening to 64 bits
      // before abs keeps the most negative 32-bit length from overflowing.
      const uint64_t extent = static_cast<uint64_t>(std::abs(static_cast<int64_t>(s.LengthToMUD()))) + maxLength +
                              2 * static_cast<uint64_t>(std::max(s.m_TopMargin.load(), 0));
      c.dstLines = TovFilterResolutionScale(c.dstYRes, extent, mud);
      c.srcLines = TovFilterResolutionScale(c.srcYRes, extent, mud);
    }
  } else if (s.IsFlatbed() && s.GetLineCount(source, side) != s.GetLineCount(target, side)) {
    // As with automatic size, both line counts come from one length, so the vertical ratio does
    // not depend on how the two windows differ.
    c.dstLines = TovFilterResolutionScale(c.dstYRes, maxLength, mud);
    c.srcLines = TovFilterResolutionScale(c.srcYRes, maxLength, mud);
  }
  return c;
}

// Whether the piece is already at the target's resolution.
bool NoConversion(const CTovSetting& setting, const TovImageInfo& info, TovWho source, TovWho target,
                         TovSide side) {
  const uint32_t xres = setting.GetXResolution(target, side);
  const uint32_t yres = setting.GetYResolution(target, side);
  // Equal settings settle the matter without looking at the piece. Otherwise the piece's own
  // resolution decides, which catches one that already matches the target although the source's
  // setting does not.
  if (setting.GetXResolution(source, side) == xres && setting.GetYResolution(source, side) == yres) return true;
  return static_cast<uint32_t>(info.xResolution) == xres && static_cast<uint32_t>(info.yResolution) == yres;
}

}  // namespace

// The converter's line type for a raster's pixel form; false for a form it
// cannot convert.
bool ResConLineType(const TovImageInfo& info, int32_t& type) {
  // Colour must be pixel-interleaved; plane order is not checked for the one-sample forms. On
  // false, type is left as it was.
  if (info.bitsPerSample == 8 && info.samplesPerPixel == 3 && info.planeOrder == kPixelInterleaved) {
    type = CTovResCon::kColor;
  } else if (info.bitsPerSample == 8 && info.samplesPerPixel == 1) {
    type = CTovResCon::kGray;
  } else if (info.bitsPerSample == 1 && info.samplesPerPixel == 1) {
    type = CTovResCon::kBiLevel;
  } else {
    return false;
  }
  return true;
}

bool CTovFilter::ResolutionConvert(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                   TovSide side) {
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert Start");
  // The target's setting decides, so the source's moire mode has no influence here.
  const bool done = CTovSetting::GetMoireMode(m_pSetting->AddOn(target)) == 0
                        ? ResolutionConvertStandard(raster, kind, source, target, side)
                        : ResolutionConvertForReduceMoire(raster, kind, source, target, side);
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert End");
  return done;
}

bool CTovFilter::ResolutionConvertStandard(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                           TovSide side) {
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert Start");
  // An empty piece passes for each kind, the last included: this path does not flush lines the
  // converter still holds.
  if (raster.GetSize() == 0) return true;
  const TovImageInfo& info = raster.ImageInfo();
  if (NoConversion(*m_pSetting, info, source, target, side)) return true;

  // Built once and kept in the slot for later pieces, whose size and kind no longer affect the
  // ratios. This method never releases it.
  if (IsNormalPass(source, target) && !m_ResCon[side]) {
    int32_t type = 0;
    if (!ResConLineType(info, type)) return false;
    auto converter = std::unique_ptr<CTovResCon>(new (std::nothrow) CTovResCon);
    if (!converter) return false;
    converter->SetLineType(type);
    const Conversion c = ConversionFor(*m_pSetting, info, kind, source, target, side, false);
    if (!converter->SetXRatio(static_cast<int32_t>(c.dstWidth), static_cast<int32_t>(c.srcWidth)) ||
        !converter->SetYRatio(static_cast<int32_t>(c.dstLines), static_cast<int32_t>(c.srcLines))) {
      // The converter is still owned locally at this point, so a refused ratio leaves the slot
      // empty instead of holding a half-prepared object.
      return false;
    }
    converter->SetSourceIndex(0);
    m_ResCon[side].Set(std::move(converter));
  }
  CTovResCon* converter = m_ResCon[side].Get();
  // Also stops a resampling pass that has no converter, and guards the division by the source
  // lines below.
  if (!converter || converter->GetSrcWidth() <= 0 || converter->GetSrcLines() <= 0) return false;

  TovImageInfo out = info;
  // The header is a copy of the source's, so its buffer fields are cleared before a new image is
  // created from it.
  out.data = nullptr;
  out.dataSize = 0;
  out.width = converter->GetDstWidth();
  // Rounds up to whole bytes: 2550 bi-level pixels need (2550 + 7) / 8 = 319 bytes, 1700 colour
  // pixels need 5100.
  out.bytesPerLine = static_cast<int32_t>(
      (static_cast<int64_t>(info.bitsPerSample) * info.samplesPerPixel * out.width + 7) / 8);
  // Room is reserved for the lines held over from earlier pieces as well, plus one against
  // truncation. With 100 new lines, 1 held and a ratio of 2200 to 3300, 101 * 2200 / 3300 gives
  // 67, so 68 lines are allocated.
  const int64_t pending = static_cast<int64_t>(info.lines) + converter->GetAccumulatedLines();
  out.lines = static_cast<int32_t>(pending * converter->GetDstLines() / converter->GetSrcLines() + 1);
  out.xResolution = static_cast<int32_t>(m_pSetting->GetXResolution(target, side));
  out.yResolution = static_cast<int32_t>(m_pSetting->GetYResolution(target, side));
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert :%ssrcImage width=%d,length=%d",
                                    SideName(side), info.width, info.lines);
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert :%sdstImage width=%d,length=%d",
                                    SideName(side), out.width, out.lines);
  CTovImageRaster converted;
  if (!converted.CreateImageEx(out)) return false;

  uint8_t* target0 = converted.GetBuffer();
  const uint8_t* lines = raster.GetBuffer();
  const size_t stride = static_cast<size_t>(std::max(info.bytesPerLine, 0));
  const size_t count = static_cast<size_t>(std::max(info.lines, 0));
  // Dividing the size by the stride, rather than multiplying stride by lines, checks that the
  // buffer holds each line without risk of overflow.
  if (!target0 || !lines || stride == 0 || raster.GetSize() / stride < count) return false;
  // The converter outlives this call but the output buffer belongs to this piece, so pointer,
  // stride and limit must be set again each time.
  converter->SetWritePointer(target0);
  converter->SetLineStride(out.bytesPerLine);
  converter->SetWriteLimit(target0 + converted.GetSize());
  // Equal line counts go to WriteLine; only a true reduction uses WriteReductLine. Either returns
  // the number of lines written, or a negative value on failure.
  const bool reduce = converter->GetDstLines() < converter->GetSrcLines();
  int32_t produced = 0;
  for (size_t y = 0; y < count; ++y) {
    const uint8_t* line = lines + y * stride;
    const int written = reduce ? converter->WriteReductLine(line, info.width) : converter->WriteLine(line, info.width);
    if (written < 0) return false;
    produced += written;
  }
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert : while loop end");
  // A short piece may not complete an output line. The raster is then emptied, so that unconverted
  // lines do not travel on down the chain.
  if (produced == 0) return raster.SetSize(0);
  // The estimate is replaced by the true count before the image is resized to it, so spare lines
  // do not reach the next step.
  converted.ImageInfo().lines = produced;
  if (!converted.AllocateImage()) return false;
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert : resize end");
  converted.MoveTo(raster);
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvert End");
  return true;
}

bool CTovFilter::ResolutionConvertForReduceMoire(CTovImageRaster& raster, int32_t kind, TovWho source,
                                                 TovWho target, TovSide side) {
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvertForReduceMoire Start");
  if (CTovSetting::GetMoireMode(m_pSetting->AddOn(target)) == 0) return true;
  if (raster.GetSize() == 0) {
    TovFilterResolutionTrace().Printf("image.GetSize() == 0");
    // An empty last piece still matters: the reducer may hold lines, and Last puts them into this
    // raster. Empty pieces of other kinds have nothing to add.
    if (kind != LAST_IMAGE) return true;
    if (!m_ReduceMoire[side]) {
      TovFilterResolutionTrace().Printf("m_ReduceMoire[side] is NULL");
      return true;
    }
    TovFilterResolutionTrace().Printf("LAST_IMAGE start");
    const bool last = m_ReduceMoire[side]->Last(raster);
    // Released before the outcome is looked at, so a failed page does not leave its reducer to the
    // next one.
    m_ReduceMoire[side].Release();
    if (!last) return false;
    TovFilterResolutionTrace().Printf("LAST_IMAGE end");
    return true;
  }
  const TovImageInfo& info = raster.ImageInfo();
  if (NoConversion(*m_pSetting, info, source, target, side)) return true;

  if (IsNormalPass(source, target) && !m_ReduceMoire[side]) {
    const Conversion c = ConversionFor(*m_pSetting, info, kind, source, target, side, true);
    auto reducer = std::unique_ptr<CTovReduceMoire>(new (std::nothrow) CTovReduceMoire);
    if (!reducer) return false;
    // Unlike the standard converter, the reducer is given both resolutions besides the sizes. It
    // enters the slot only if Init succeeds.
    if (!reducer->Init(static_cast<int32_t>(c.dstWidth), static_cast<int32_t>(c.dstLines),
                       static_cast<int32_t>(c.dstXRes), static_cast<int32_t>(c.dstYRes),
                       static_cast<int32_t>(c.srcWidth), static_cast<int32_t>(c.srcLines),
                       static_cast<int32_t>(c.srcXRes), static_cast<int32_t>(c.srcYRes))) {
      return false;
    }
    m_ReduceMoire[side].Set(std::move(reducer));
    TovFilterResolutionTrace().Printf(
        "CTovFilter::ResolutionConvertForReduceMoire dstWidth = %u, dwLength = %u, xres = %u, yres "
        "= %u, "
        "srcWidth = %u, srcLength = %u",
        c.dstWidth, c.dstLines, c.dstXRes, c.dstYRes, c.srcWidth, c.srcLines);
  }
  // A resampling pass whose set-up made no reducer has nothing to reduce with.
  if (!m_ReduceMoire[side]) return false;
  CTovReduceMoire& reducer = *m_ReduceMoire[side];
  bool done = false;
  // First and middle pieces keep the reducer; last and whole pieces release it, so the next normal
  // page gets one built for its own sizes. The local reference must not be used after the release,
  // which is why the outcome is kept in done.
  switch (kind) {
    case FIRST_IMAGE:
      TovFilterResolutionTrace().Printf("FIRST_IMAGE start");
      done = reducer.First(raster);
      TovFilterResolutionTrace().Printf("FIRST_IMAGE end");
      break;
    case MIDLE_IMAGE:
      TovFilterResolutionTrace().Printf("MIDLE_IMAGE start");
      done = reducer.Next(raster);
      TovFilterResolutionTrace().Printf("MIDLE_IMAGE end");
      break;
    case LAST_IMAGE:
      TovFilterResolutionTrace().Printf("LAST_IMAGE start");
      done = reducer.Last(raster);
      m_ReduceMoire[side].Release();
      TovFilterResolutionTrace().Printf("LAST_IMAGE end");
      break;
    case COMPLETE_IMAGE:
      TovFilterResolutionTrace().Printf("COMPLETE_IMAGE start");
      done = reducer.Whole(raster);
      m_ReduceMoire[side].Release();
      TovFilterResolutionTrace().Printf("COMPLETE_IMAGE end");
      break;
    default: break;
  }
  if (!done) return false;
  TovFilterResolutionTrace().Printf("CTovFilter::ResolutionConvertForReduceMoire End");
  return true;
}
