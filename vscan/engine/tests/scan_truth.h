// Scanned pages against the emulator's ground truth: where a pixel of a
// page side lies on the sheet, and what the sheet has there (paper, a block
// of content, or nothing).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devsim/sheet.h"
#include "sensor_layout.h"

namespace scantest {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;

// A page side of the driver: grey or pixel-interleaved RGB, `width` pixels
// a line at `dpi`, from the sensor's left end (the back from the back
// sensor's own left end).
struct SideImage {
  const std::vector<uint8_t>* data = nullptr;
  uint32_t width = 0;
  uint32_t dpi = 0;
  bool colour = false;
  bool back = false;

  uint32_t Lines() const { return width ? static_cast<uint32_t>(data->size() / (width * (colour ? 3 : 1))) : 0; }
  // The grey level, or the three samples.
  const uint8_t* At(uint32_t x, uint32_t y) const { return data->data() + (size_t{y} * width + x) * (colour ? 3 : 1); }
};

// Paper coordinates (mm from the paper's top left before the skew) of a
// pixel's centre, for the side seen.
inline void PaperAt(const devsim::SheetTruth& t, const SideImage& side, uint32_t x, uint32_t y, double& u, double& v) {
  const double pitch = kMmPerInch / side.dpi;
  const double across = side.back ? devsim::SensorWidthMm() - (x + 0.5) * pitch : (x + 0.5) * pitch;
  const double down = (y + 0.5) * pitch;
  const double angle = t.skewDegrees * kPi / 180;
  const double dx = across - (t.leftMm + t.widthMm / 2), dy = down - (t.leadMm + t.heightMm / 2);
  u = t.widthMm / 2 + std::cos(angle) * dx + std::sin(angle) * dy;
  v = t.heightMm / 2 - std::sin(angle) * dx + std::cos(angle) * dy;
  // The back image is the back seen from behind.
  if (side.back) u = t.widthMm - u;
}

// How far down the path the sheet's lowest corner lies, its skew included.
inline double PaperBottomMm(const devsim::SheetTruth& t) {
  const double angle = t.skewDegrees * kPi / 180;
  return t.leadMm + t.heightMm / 2 + std::abs(std::sin(angle)) * t.widthMm / 2 +
         std::abs(std::cos(angle)) * t.heightMm / 2;
}

inline bool Inside(const devsim::ContentBlock& b, double u, double v, double margin) {
  return u >= b.x + margin && u <= b.x + b.width - margin && v >= b.y + margin && v <= b.y + b.height - margin;
}

// What the sheet shows around one block or on its bare paper: the levels
// of every page pixel there (grey, or the mean of the three samples), and
// the mean colour.
struct Region {
  std::vector<uint8_t> levels;
  double mean[3] = {0, 0, 0};

  uint8_t Quantile(double q) {
    if (levels.empty()) return 0;
    std::vector<uint8_t> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * (sorted.size() - 1)))];
  }
};

// The bare paper at least `edge` mm from the paper's edges and `clear` mm
// from every block; and each block's inside, `clear` mm from its border.
inline void Regions(const devsim::SheetTruth& t, const SideImage& side, double edge, double clear, Region& paper,
                    std::vector<Region>& blocks) {
  const std::vector<devsim::ContentBlock>& content = side.back ? t.back : t.front;
  blocks.assign(content.size(), Region{});
  std::vector<double> sums(3 * (content.size() + 1), 0.0);
  const uint32_t lines = side.Lines();
  for (uint32_t y = 0; y < lines; ++y) {
    for (uint32_t x = 0; x < side.width; ++x) {
      double u, v;
      PaperAt(t, side, x, y, u, v);
      if (u < edge || v < edge || u > t.widthMm - edge || v > t.heightMm - edge) continue;
      const uint8_t* p = side.At(x, y);
      const uint8_t level = side.colour ? static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3) : p[0];
      size_t which = content.size();
      bool nearBlock = false;
      for (size_t i = 0; i < content.size(); ++i) {
        if (Inside(content[i], u, v, clear)) which = i;
        if (Inside(content[i], u, v, -clear)) nearBlock = true;
      }
      if (which == content.size() && nearBlock) continue;
      Region& r = which == content.size() ? paper : blocks[which];
      r.levels.push_back(level);
      for (int c = 0; c < 3; ++c) sums[3 * which + c] += side.colour ? p[c] : p[0];
    }
  }
  for (size_t i = 0; i <= content.size(); ++i) {
    Region& r = i == content.size() ? paper : blocks[i];
    for (int c = 0; c < 3; ++c) r.mean[c] = r.levels.empty() ? 0 : sums[3 * i + c] / r.levels.size();
  }
}

}  // namespace scantest
