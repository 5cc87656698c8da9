// Sliding window sums and Otsu's level.
#include "threshold.h"

#include <algorithm>
#include <cmath>

namespace zerud {

// Measures grey rows for thresholding, by local statistics and by histogram levels. WindowSums
// keeps one running sum per column: Line slides these down the page through AddRow, then sweeps
// across them, so a pixel's cost hardly depends on the radius. It refers to the caller's rows,
// which must outlive it. LevelTable counts a histogram per tile and one for the whole piece, gives
// each to OtsuSplit, and At blends the resulting levels.
WindowSums::WindowSums(const GreyRows& src, int radius)
    : src_(src), radius_(std::max(0, radius)), sum_(size_t(src.width)), squares_(size_t(src.width)) {}

void WindowSums::AddRow(int y, int sign) {
  const uint8_t* row = src_.rows[size_t(y)];
  for (int x = 0; x < src_.width; ++x) {
    const uint32_t v = row[x];
    if (sign > 0) {
      sum_[size_t(x)] += v;
      squares_[size_t(x)] += v * v;
    } else {
      sum_[size_t(x)] -= v;
      squares_[size_t(x)] -= v * v;
    }
  }
}

void WindowSums::Line(int y, float* mean, float* deviation) {
  const int top = std::max(0, y - radius_);
  const int bottom = std::min(src_.Lines(), y + radius_ + 1);
  while (bottom_ < bottom) AddRow(bottom_++, +1);
  while (top_ < top) AddRow(top_++, -1);
  const int rows = bottom_ - top_;
  const int w = src_.width;
  // Running sums across the columns of the window.
  uint64_t s = 0, q = 0;
  int left = 0, right = 0;  // columns [left, right) are summed
  for (int x = 0; x < w; ++x) {
    const int wantLeft = std::max(0, x - radius_);
    const int wantRight = std::min(w, x + radius_ + 1);
    for (; right < wantRight; ++right) {
      s += sum_[size_t(right)];
      q += squares_[size_t(right)];
    }
    for (; left < wantLeft; ++left) {
      s -= sum_[size_t(left)];
      q -= squares_[size_t(left)];
    }
    // Only pixels inside the piece count: with radius 1 a corner averages 2 x 2 pixels, not 9.
    const double n = double(rows) * (right - left);
    const double m = double(s) / n;
    // Rounding can bring a flat window's variance just below 0, and the root would then be NaN.
    const double variance = std::max(0.0, double(q) / n - m * m);
    mean[x] = float(m);
    deviation[x] = float(std::sqrt(variance));
  }
}

Split OtsuSplit(const uint32_t* histogram) {
  Split split;
  double total = 0, weighted = 0;
  for (int i = 0; i < 256; ++i) {
    total += histogram[i];
    weighted += double(i) * histogram[i];
  }
  if (total == 0) return split;
  double between[256] = {};
  double below = 0, belowWeighted = 0, best = 0;
  for (int t = 1; t < 256; ++t) {
    below += histogram[t - 1];
    belowWeighted += double(t - 1) * histogram[t - 1];
    const double above = total - below;
    if (below == 0 || above == 0) continue;
    const double m0 = belowWeighted / below, m1 = (weighted - belowWeighted) / above;
    between[t] = below * above * (m0 - m1) * (m0 - m1);
    best = std::max(best, between[t]);
  }
  // A histogram with a single occupied value has no split: both means become that value, Gap() is
  // 0 and the level stays 128.
  if (best <= 0) {
    split.dark = split.light = weighted / total;
    return split;
  }
  // Two clean levels leave every split between them equally good: the
  // middle of that stretch keeps the soft edges of both.
  int first = 0, last = 0;
  for (int t = 1; t < 256; ++t) {
    if (between[t] < best * (1 - 1e-9)) continue;
    if (!first) first = t;
    last = t;
  }
  // Ten pixels of 50 and thirty of 200 tie from t = 51 to 200, giving (51 + 200 + 1) / 2 = 126.
  split.level = (first + last + 1) / 2;
  double n0 = 0, s0 = 0;
  for (int i = 0; i < split.level; ++i) {
    n0 += histogram[i];
    s0 += double(i) * histogram[i];
  }
  split.dark = n0 ? s0 / n0 : 0;
  split.light = total - n0 ? (weighted - s0) / (total - n0) : 255;
  return split;
}

LevelTable::LevelTable(const GreyRows& src, int tileWidth, int tileHeight, int minGap)
    : tileWidth_(std::max(1, tileWidth)), tileHeight_(std::max(1, tileHeight)) {
  // Rounded up, so a partial tile at the edge gets its own level: width 100 in tiles of 32 makes 4
  // columns.
  columns_ = std::max(1, (src.width + tileWidth_ - 1) / tileWidth_);
  rows_ = std::max(1, (src.Lines() + tileHeight_ - 1) / tileHeight_);
  std::vector<uint32_t> tiles(size_t(columns_) * size_t(rows_) * 256, 0);
  uint32_t whole[256] = {};
  for (int y = 0; y < src.Lines(); ++y) {
    const uint8_t* row = src.rows[size_t(y)];
    uint32_t* tileRow = tiles.data() + size_t(y / tileHeight_) * size_t(columns_) * 256;
    for (int x = 0; x < src.width; ++x) {
      ++tileRow[size_t(x / tileWidth_) * 256 + row[x]];
      ++whole[row[x]];
    }
  }
  const Split pieceSplit = OtsuSplit(whole);
  // Needed before the loop below, where tiles with too small a gap take this level.
  piece_ = pieceSplit.Gap() >= minGap ? pieceSplit.level : 128;
  levels_.resize(size_t(columns_) * size_t(rows_));
  for (size_t t = 0; t < levels_.size(); ++t) {
    const Split split = OtsuSplit(tiles.data() + t * 256);
    levels_[t] = split.Gap() >= minGap ? split.level : piece_;
  }
}

int LevelTable::At(int x, int y) const {
  // Between the centres of the four tiles around the pixel.
  const double fx = std::clamp((x + 0.5) / tileWidth_ - 0.5, 0.0, double(columns_ - 1));
  // Pixels outside the outermost centres are clamped to them. With tiles of 32, position 31 gives
  // 31.5 / 32 - 0.5 = 0.484, almost halfway from tile 0 to tile 1.
  const double fy = std::clamp((y + 0.5) / tileHeight_ - 0.5, 0.0, double(rows_ - 1));
  const int x0 = int(fx), y0 = int(fy);
  const int x1 = std::min(x0 + 1, columns_ - 1), y1 = std::min(y0 + 1, rows_ - 1);
  const double ax = fx - x0, ay = fy - y0;
  auto level = [&](int c, int r) { return double(levels_[size_t(r) * size_t(columns_) + size_t(c)]); };
  const double top = level(x0, y0) * (1 - ax) + level(x1, y0) * ax;
  const double bottom = level(x0, y1) * (1 - ax) + level(x1, y1) * ax;
  return int(top * (1 - ay) + bottom * ay + 0.5);
}

}  // namespace zerud
