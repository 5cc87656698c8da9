// The tone steps of the chain: the gamma step (the driver's own tables or
// the model's curve) and the chain's final step, with the padding removal
// the filter offers beside the chain.
#include <algorithm>
#include <array>

#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"

namespace {

// Changes pixel values in place without altering the page's size. GRC leaves the page alone when
// the cancel switch is set, and sends it to CustomGamma when the target window's GRC field is not
// zero; CustomGamma looks each sample up in the side's tables from the settings. FinalStep inverts
// bi-level pages. No state is carried from piece to piece, so each can be handled on its own.
CTovTraceLog& TovFilterToneTrace() { return CTovTraceLog::Instance(); }

constexpr char kRegValueCancelGamma[] = "CancelGamma";
constexpr size_t kGammaEntries = CTovSendData::kTableSize;

// A table the driver sent, or null when it is too short to be one.
const uint8_t* GammaTable(const CTovSendData& table) {
  // A longer table is accepted too.
  const auto bytes = table.Bytes();
  return bytes.size() >= kGammaEntries ? bytes.data() : nullptr;
}

}  // namespace

bool CTovFilter::GRC(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) {
  TovFilterToneTrace().Printf("CTovFilter::GRC");
  // The cancel switch is asked first and so overrides a gamma the window requests.
  if (FilterSwitch(kRegValueCancelGamma) != 0) return true;
  if (WindowField(target, side, CTovWindowData::GRC) != 0) return CustomGamma(raster, side);
  return InternalGamma(raster, kind, source, target, side);
}

bool CTovFilter::InternalGamma(CTovImageRaster&, int32_t, TovWho, TovWho, TovSide) { return true; }

bool CTovFilter::CustomGamma(CTovImageRaster& raster, TovSide side) {
  TovFilterToneTrace().Printf("CTovFilter::CustomGamma Start");
  if (raster.GetSize() == 0) return true;
  const TovImageInfo& info = raster.ImageInfo();
  // Bits per pixel over all samples. Only 8 and 24 are handled; any other form, bi-level included,
  // makes the step fail once the raster holds data.
  const int32_t bits = info.bitsPerSample * info.samplesPerPixel;
  const size_t stride = static_cast<size_t>(std::max(info.bytesPerLine, 0));
  const size_t width = static_cast<size_t>(std::max(info.width, 0));
  const size_t rowBytes = raster.GetRowBytes();
  // Limited to the rows the buffer really holds, in case the header claims more lines than there
  // are bytes.
  const size_t lines =
      rowBytes == 0 ? 0 : std::min(static_cast<size_t>(std::max(info.lines, 0)), raster.GetSize() / rowBytes);
  uint8_t* bytes = raster.GetBuffer();
  if (!bytes) return false;

  if (bits == 8) {
    const uint8_t* grey = GammaTable(m_pSetting->m_GrayGamma[side]);
    if (!grey) return false;
    // Stops at the pixel width, so padding bytes at the end of a line stay untouched.
    const size_t n = std::min(width, stride);
    for (size_t y = 0; y < lines; ++y) {
      uint8_t* p = bytes + y * stride;
      for (size_t x = 0; x < n; ++x) p[x] = grey[p[x]];
    }
    TovFilterToneTrace().Printf("CTovFilter::CustomGamma Gray End");
    return true;
  }
  if (bits == 24) {
    const std::array<const uint8_t*, 3> tables = {GammaTable(m_pSetting->m_RedGamma[side]),
                                                  GammaTable(m_pSetting->m_GreenGamma[side]),
                                                  GammaTable(m_pSetting->m_BlueGamma[side])};
    // Checked before the first pixel changes, so a missing table never leaves a page half
    // converted.
    if (!tables[0] || !tables[1] || !tables[2]) return false;
    for (size_t y = 0; y < lines; ++y) {
      uint8_t* line = bytes + y * rowBytes;
      // Here a row is three plane rows of stride bytes each, taken as red, green and blue; plane 2
      // of row y starts at y * rowBytes + 2 * stride.
      if (info.planeOrder == kLineSequential) {
        // Each plane row is one colour: its own table throughout.
        const size_t n = std::min(width, stride);
        for (size_t plane = 0; plane < 3; ++plane) {
          uint8_t* p = line + plane * stride;
          for (size_t x = 0; x < n; ++x) p[x] = tables[plane][p[x]];
        }
      } else {
        // Counts only whole pixels that fit the stride: 5100 bytes hold 1700, even if the header
        // claims 1701.
        const size_t n = std::min(width, stride / 3);
        for (size_t x = 0; x < n; ++x) {
          uint8_t* p = line + 3 * x;
          p[0] = tables[0][p[0]];
          p[1] = tables[1][p[1]];
          p[2] = tables[2][p[2]];
        }
      }
    }
    TovFilterToneTrace().Printf("CTovFilter::CustomGamma Color End");
    return true;
  }
  return false;
}

bool CTovFilter::FinalStep(CTovImageRaster& raster, int32_t, TovWho, TovWho, TovSide) {
  const TovImageInfo& info = raster.ImageInfo();
  // The driver's bi-level pages are black on 1.
  if (info.bitsPerSample * info.samplesPerPixel == 1) raster.Invert();
  return true;
}

bool CTovFilter::RemovePadding(CTovImageRaster& raster) {
  if (raster.GetSize() == 0) return true;
  return raster.RemoveLinePadding();
}

uint32_t CTovFilter::BrightnessToThreshold(uint32_t brightness) {
  // Filled at the first call and only read afterwards.
  static const std::array<uint8_t, 256> kThresholds = [] {
    std::array<uint8_t, 256> table{};
    // Falls from 220 at 0 through 132 at the middle to 35 at 255, rounding
    // toward the darker threshold.
    for (uint32_t v = 0; v <= 128; ++v) table[v] = static_cast<uint8_t>(220 - (88 * v + 127) / 128);
    // Adding 126 before dividing by 127 rounds the drop up and the threshold down. For 129 the
    // drop is (97 + 126) / 127 = 1, giving 131; for 255 it is 97, giving 35. The upper half starts
    // from the 132 reached at 128, so the two slopes meet without a jump.
    for (uint32_t v = 129; v <= 255; ++v) table[v] = static_cast<uint8_t>(132 - (97 * (v - 128) + 126) / 127);
    return table;
  }();
  // Brightness above 255 counts as 255, which keeps the index inside the table.
  return kThresholds[std::min<uint32_t>(brightness, 255)];
}

uint32_t CTovFilter::DetectSizeParameter(TovSide) { return 0; }
