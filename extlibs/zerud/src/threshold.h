// Thresholds that follow the page: the adaptive binariser (a local
// threshold from the mean and deviation around each pixel, a global level
// where the surroundings are flat) and Otsu's level of a histogram. Plain
// pixel work without exports, shared by the maker's binarisation libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerud {

// Rows of 8-bit grey, top to bottom.
struct GreyRows {
  std::vector<const uint8_t*> rows;
  int width = 0;
  int Lines() const { return static_cast<int>(rows.size()); }
};

class LevelTable;

struct AdaptiveParams {
  int radius = 10;           // the window's side is 2 radius + 1 (clipped at the piece)
  double sensitivity = 0.1;  // how far below the mean ink starts (Sauvola's k)
  double range = 128;        // the deviation's dynamic range (Sauvola's R)
  double minDeviation = 16;  // flatter surroundings take the global level
  int globalLevel = 128;     // ink below it where the surroundings are flat
  const LevelTable* levels = nullptr;  // when given: the flat level there
  int whiteLevel = 256;      // paper at or above it, whatever the surroundings
  int darkLevel = 0;         // ink below it, whatever the surroundings
};

// Otsu's split of a histogram of 256 counts: the level (values below it are
// the dark class) and the two classes' means.
struct Split {
  int level = 128;
  double dark = 0, light = 0;
  double Gap() const { return light - dark; }
};
Split OtsuSplit(const uint32_t* histogram);

// A level per tile of a piece: Otsu's where the tile holds two classes at
// least `minGap` apart, the piece's where it does not (mid-grey when the
// piece has no two such classes either); read between the tiles' centres
// bilinearly.
class LevelTable {
 public:
  LevelTable(const GreyRows& src, int tileWidth, int tileHeight, int minGap);
  int At(int x, int y) const;
  int PieceLevel() const { return piece_; }

 private:
  int tileWidth_, tileHeight_, columns_ = 0, rows_ = 0, piece_ = 128;
  std::vector<int> levels_;
};

// Decides every pixel: `ink(x, y)` is called for each pixel found to be ink.
// Lines are visited in order; the window's sums slide along the rows.
template <class InkFn>
void AdaptiveThreshold(const GreyRows& src, const AdaptiveParams& p, InkFn ink);


// Sliding sums of a square window over rows of grey.
class WindowSums {
 public:
  WindowSums(const GreyRows& src, int radius);
  // Moves to line y (called with 0, 1, 2, ... in order) and gives each
  // pixel's mean and deviation over its window.
  void Line(int y, float* mean, float* deviation);

 private:
  void AddRow(int y, int sign);

  const GreyRows& src_;
  int radius_;
  int top_ = 0, bottom_ = 0;  // rows [top_, bottom_) are summed
  std::vector<uint32_t> sum_;
  std::vector<uint64_t> squares_;
};

template <class InkFn>
void AdaptiveThreshold(const GreyRows& src, const AdaptiveParams& p, InkFn ink) {
  WindowSums sums(src, p.radius);
  std::vector<float> mean(size_t(src.width)), deviation(size_t(src.width));
  for (int y = 0; y < src.Lines(); ++y) {
    sums.Line(y, mean.data(), deviation.data());
    const uint8_t* row = src.rows[size_t(y)];
    for (int x = 0; x < src.width; ++x) {
      const int v = row[x];
      bool isInk;
      if (v >= p.whiteLevel) {
        isInk = false;
      } else if (v < p.darkLevel) {
        isInk = true;
      } else if (deviation[size_t(x)] < p.minDeviation) {
        isInk = v < (p.levels ? p.levels->At(x, y) : p.globalLevel);
      } else {
        const double m = mean[size_t(x)];
        isInk = v < m * (1.0 + p.sensitivity * (deviation[size_t(x)] / p.range - 1.0));
      }
      if (isInk) ink(x, y);
    }
  }
}

}  // namespace zerud
