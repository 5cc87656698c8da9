// What the model filter's tests share: raw pieces rendered by the
// emulator's reading head in the device's own layout, the scanner window
// that delivers whole sensor rows, and the sheet's ground truth at a
// pixel of the rearranged row.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devsim/sheet.h"
#include "engine/TovImageRaster.h"
#include "filter_settings.h"
#include "optics.h"
#include "sensor_layout.h"

namespace ruvatest {

constexpr double kMmPerInch = 25.4;
constexpr uint32_t kMud = filtertest::kMud;

// Steps per stream, and the pixels a side's rearranged row holds.
inline uint32_t Steps(uint32_t dpi) { return dpi == 600 ? 1872 : 936; }
inline uint32_t SidePixels(uint32_t dpi) { return devsim::GeometryFor(static_cast<uint16_t>(dpi)).pixels; }

// One scan's format: resolution, sides, depth and colour.
struct Format {
  uint32_t dpi = 300;
  bool duplex = false;
  uint8_t bits = 8;
  bool colour = false;
};

inline devsim::RawFormat RawFormatOf(const Format& f) {
  devsim::RawFormat raw;
  raw.xResolution = raw.yResolution = static_cast<uint16_t>(f.dpi);
  raw.firstPixel = 0;
  raw.pixelCount = 3 * Steps(f.dpi);
  raw.colour = f.colour;
  raw.bits = f.bits;
  raw.duplex = f.duplex;
  return raw;
}

// Adjust data that bring the white reference to about three quarters of
// full scale: every colour's LEDs for colour, a third of that each for grey
// (all three light a grey line).
inline std::vector<uint8_t> AdjustData(const Format& f) {
  std::vector<uint8_t> block(32, 0);
  const uint16_t power = static_cast<uint16_t>((f.colour ? 700 : 220) * f.dpi / 300);
  for (size_t side = 0; side < 2; ++side) {
    uint8_t* b = block.data() + 16 * side;
    b[0] = 1;  // gain
    b[2] = 1;  // offset
    for (size_t word = 0; word < 6; ++word) {
      b[4 + 2 * word] = static_cast<uint8_t>(power >> 8);
      b[5 + 2 * word] = static_cast<uint8_t>(power);
    }
  }
  return block;
}

// `count` raw lines from line `first` as the device sends them, in a raster
// as the scan thread makes it: one raw row per channel, line-sequential
// colour.
inline void RenderRaw(const devsim::Optics& optics, devsim::Target target, const devsim::Sheet* sheet,
                      const Format& f, uint32_t first, uint32_t count, CTovImageRaster& raster) {
  const devsim::RawFormat raw = RawFormatOf(f);
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = static_cast<int32_t>(raw.pixelCount * (f.duplex ? 2 : 1));
  info.lines = static_cast<int32_t>(count);
  info.bytesPerLine = static_cast<int32_t>(devsim::RawRowBytes(raw));
  info.bitsPerSample = f.bits;
  info.samplesPerPixel = f.colour ? 3 : 1;
  info.planeOrder = f.colour ? kLineSequential : kPixelInterleaved;
  info.xResolution = info.yResolution = static_cast<int32_t>(f.dpi);
  ASSERT_TRUE(raster.CreateImageEx(info));
  const std::vector<uint8_t> adjust = AdjustData(f);
  optics.Render(target, sheet, raw, first, count, adjust.data(), adjust.size(), raster.GetBuffer());
}

// A scanner window of whole sensor rows and a driver window of the whole
// sensor, for both sides; colour or grey at 8 bits.
inline void SetSensorWindows(filtertest::Settings& settings, const Format& f, uint32_t lines) {
  filtertest::WindowSpec scanner = filtertest::Window(f.dpi, 3 * Steps(f.dpi), lines, f.colour ? 5 : 2);
  filtertest::WindowSpec driver = filtertest::Window(f.dpi, SidePixels(f.dpi), lines, f.colour ? 5 : 2);
  for (TovSide side : {FRONT, BACK}) {
    settings.SetWindow(SCANNER, side, scanner);
    settings.SetWindow(DRIVER, side, driver);
  }
  settings.SetPageField(settings.s.m_ReadControl, CTovDefineScanModeData::ScanSide, f.duplex ? 2 : 0);
}

// The sheet lies straight, so that its pixels can be found by a shift.
inline devsim::Sheet StraightSheet(uint64_t seed, uint32_t index) {
  devsim::Sheet sheet = devsim::GenerateSheet(seed, index);
  sheet.truth.skewDegrees = 0;
  return sheet;
}

// The sheet's pixels that pixel `p` of line `line` of a side's rearranged
// row sees (the 2 x 2 around it, since the head interpolates), or none
// where the paper edge is close.
inline bool TruthAround(const devsim::Sheet& sheet, TovSide side, uint32_t dpi, uint32_t p, uint32_t line,
                        std::array<const uint8_t*, 4>& pixels) {
  const devsim::SheetTruth& t = sheet.truth;
  const devsim::SheetSide& image = side == FRONT ? sheet.front : sheet.back;
  const double pitch = kMmPerInch / dpi;
  const double sensorWidth = SidePixels(dpi) * pitch;
  const double left = side == FRONT ? t.leftMm : sensorWidth - t.leftMm - t.widthMm;
  const double u = (p + 0.5) * pitch - left;
  const double v = (line + 0.5) * pitch - t.leadMm;
  const double margin = 2 * pitch;
  if (u < margin || v < margin || u > t.widthMm - margin || v > t.heightMm - margin) return false;
  const double col = u * image.width / t.widthMm - 0.5;
  const double row = v * image.height / t.heightMm - 0.5;
  const int64_t c0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(col)), 0, image.width - 1);
  const int64_t r0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(row)), 0, image.height - 1);
  const int64_t c1 = std::min<int64_t>(c0 + 1, image.width - 1);
  const int64_t r1 = std::min<int64_t>(r0 + 1, image.height - 1);
  const auto at = [&](int64_t r, int64_t c) { return image.rgb.data() + (r * image.width + c) * 3; };
  pixels = {at(r0, c0), at(r0, c1), at(r1, c0), at(r1, c1)};
  return true;
}

}  // namespace ruvatest
