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

// Where a side's pixels lie on the paper: the skew's cosine and sine and
// the sensor's width worked out once for all the pixels of a side (a page
// has millions, and the tests' own code is barely optimised).
class PaperFrame {
 public:
  PaperFrame(const devsim::SheetTruth& t, const SideImage& side)
      : t_(t),
        back_(side.back),
        pitch_(kMmPerInch / side.dpi),
        sensor_(side.back ? devsim::SensorWidthMm() : 0),
        cos_(std::cos(t.skewDegrees * kPi / 180)),
        sin_(std::sin(t.skewDegrees * kPi / 180)) {}

  // Paper coordinates (mm from the paper's top left before the skew) of
  // the centre of pixel (x, y).
  void At(uint32_t x, uint32_t y, double& u, double& v) const {
    const double across = back_ ? sensor_ - (x + 0.5) * pitch_ : (x + 0.5) * pitch_;
    const double down = (y + 0.5) * pitch_;
    const double dx = across - (t_.leftMm + t_.widthMm / 2), dy = down - (t_.leadMm + t_.heightMm / 2);
    u = t_.widthMm / 2 + cos_ * dx + sin_ * dy;
    v = t_.heightMm / 2 - sin_ * dx + cos_ * dy;
    // The back image is the back seen from behind.
    if (back_) u = t_.widthMm - u;
  }

 private:
  const devsim::SheetTruth& t_;
  bool back_;
  double pitch_, sensor_, cos_, sin_;
};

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

  // The level at rank q of the levels in ascending order, counted rather
  // than sorted (a region holds millions of levels).
  uint8_t Quantile(double q) const {
    if (levels.empty()) return 0;
    const size_t rank = std::min(levels.size() - 1, static_cast<size_t>(q * (levels.size() - 1)));
    size_t counts[256] = {};
    for (const uint8_t level : levels) ++counts[level];
    size_t below = 0;
    for (int level = 0; level < 256; ++level) {
      below += counts[level];
      if (rank < below) return static_cast<uint8_t>(level);
    }
    return 255;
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
  const PaperFrame frame(t, side);
  for (uint32_t y = 0; y < lines; ++y) {
    for (uint32_t x = 0; x < side.width; ++x) {
      double u, v;
      frame.At(x, y, u, v);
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
