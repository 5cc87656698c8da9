// The resolution converter: its replication tables, whole pages converted
// across pieces to the exact size, and what the output lines hold.
#include "pipeline/TovResolutionConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TovTraceLog.h"

namespace resolution_converter_test {

using Table = std::vector<int32_t>;

TEST(ResolutionTable, KnownRatios) {
  struct Case {
    int32_t n, m;
    Table table;
  };
  const Case cases[] = {
      {4, 3, {1, 1, 0, 1}},
      {6, 3, {0, 1, 0, 1, 0, 1}},
      {3, 4, {1, 1, 2}},
      {2, 5, {3, 2}},
      {5, 5, {1, 1, 1, 1, 1}},
      // 300 to 200 dpi and 200 to 300 dpi.
      {6, 4, {1, 0, 1, 1, 0, 1}},
      {4, 6, {1, 2, 1, 2}},
      {7, 1, {0, 0, 0, 0, 0, 0, 1}},
      {1, 4, {4}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTovResCon::BuildTable(c.n, c.m), c.table) << c.n << " -> " << c.m;
}

TEST(ResolutionTable, EntriesAddUpToTheDestinationAndReductionsCloseRuns) {
  for (int32_t n = 1; n <= 160; ++n) {
    for (int32_t m = 1; m <= 160; ++m) {
      const Table t = CTovResCon::BuildTable(n, m);
      ASSERT_EQ(t.size(), static_cast<size_t>(n));
      ASSERT_EQ(std::accumulate(t.begin(), t.end(), 0), m) << n << " -> " << m;
      if (n <= m) continue;
      for (int32_t v : t) ASSERT_TRUE(v == 0 || v == 1) << n << " -> " << m;
    }
  }
  EXPECT_TRUE(CTovResCon::BuildTable(0, 3).empty());
}

// A page of deterministic noise, one or three bytes a pixel, packed rows.
std::vector<uint8_t> NoisePage(int32_t width, int32_t lines, int32_t channels, uint32_t seed) {
  std::vector<uint8_t> page(static_cast<size_t>(width) * lines * channels);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : page) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return page;
}

struct Converted {
  std::vector<uint8_t> bytes;
  int32_t lines = 0;
};

// Feeds a page through a converter in pieces as the filter's resolution
// step does: a fresh output buffer per piece, sized by its estimate.
Converted ConvertPage(const std::vector<uint8_t>& page, int32_t type, int32_t srcW, int32_t srcL,
                      int32_t dstW, int32_t dstL, int32_t pieceLines) {
  CTovResCon converter;
  converter.SetLineType(type);
  EXPECT_TRUE(converter.SetXRatio(dstW, srcW));
  EXPECT_TRUE(converter.SetYRatio(dstL, srcL));
  const int32_t channels = type == CTovResCon::kColor ? 3 : 1;
  const int32_t srcRow = type == CTovResCon::kBiLevel ? (srcW + 7) / 8 : srcW * channels;
  const int32_t dstRow = converter.OutputLineBytes();
  Converted out;
  for (int32_t first = 0; first < srcL; first += pieceLines) {
    const int32_t lines = std::min(pieceLines, srcL - first);
    const int64_t estimate =
        static_cast<int64_t>(lines + converter.GetAccumulatedLines()) * dstL / srcL + 1;
    std::vector<uint8_t> buffer(static_cast<size_t>(estimate) * dstRow);
    converter.SetWritePointer(buffer.data());
    converter.SetLineStride(dstRow);
    converter.SetWriteLimit(buffer.data() + buffer.size());
    int32_t produced = 0;
    for (int32_t l = 0; l < lines; ++l) {
      const uint8_t* line = page.data() + static_cast<size_t>(first + l) * srcRow;
      const int r = dstL < srcL ? converter.WriteReductLine(line, srcW)
                                : converter.WriteLine(line, srcW);
      EXPECT_GE(r, 0);
      if (r < 0) return out;
      produced += r;
    }
    EXPECT_LE(produced, estimate);
    out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + produced * dstRow);
    out.lines += produced;
  }
  return out;
}

TEST(ResolutionConverter, PagesComeOutExactlyTheSizeAsked) {
  struct Case {
    int32_t type, srcW, srcL, dstW, dstL, piece;
  };
  // An A4-wide strip at 600 dpi to the usual resolutions, enlargements and
  // odd ratios, in pieces that do not divide the page.
  const Case cases[] = {
      {CTovResCon::kGray, 4960, 700, 2480, 350, 64},    // 600 -> 300
      {CTovResCon::kGray, 4960, 700, 1653, 233, 100},   // 600 -> 200
      {CTovResCon::kColor, 4960, 700, 1240, 175, 37},   // 600 -> 150
      {CTovResCon::kColor, 1000, 300, 1500, 450, 64},   // 200 -> 300
      {CTovResCon::kGray, 1000, 300, 3000, 900, 7},     // 200 -> 600
      {CTovResCon::kGray, 997, 401, 263, 389, 50},      // any ratio
      {CTovResCon::kColor, 333, 250, 1009, 17, 11},
      {CTovResCon::kBiLevel, 1001, 120, 1502, 180, 32},
      {CTovResCon::kGray, 640, 480, 640, 480, 100},     // equal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << ": " << c.srcW << "x" << c.srcL << " -> "
                                    << c.dstW << "x" << c.dstL);
    const int32_t channels = c.type == CTovResCon::kColor ? 3 : 1;
    const int32_t row = c.type == CTovResCon::kBiLevel ? (c.srcW + 7) / 8 : c.srcW * channels;
    const std::vector<uint8_t> page = NoisePage(row, c.srcL, 1, c.srcW);
    const Converted out = ConvertPage(page, c.type, c.srcW, c.srcL, c.dstW, c.dstL, c.piece);
    EXPECT_EQ(out.lines, c.dstL);
  }
}

TEST(ResolutionConverter, EqualSizesWriteEveryLineUnchanged) {
  const std::vector<uint8_t> page = NoisePage(123 * 3, 40, 1, 9);
  const Converted out = ConvertPage(page, CTovResCon::kColor, 123, 40, 123, 40, 16);
  EXPECT_EQ(out.bytes, page);
}

TEST(ResolutionConverter, HalvingAveragesTwoByTwoBlocks) {
  const int32_t w = 64, l = 48;
  for (int32_t type : {CTovResCon::kGray, CTovResCon::kColor}) {
    const int32_t k = type == CTovResCon::kColor ? 3 : 1;
    const std::vector<uint8_t> page = NoisePage(w * k, l, 1, 3);
    const Converted out = ConvertPage(page, type, w, l, w / 2, l / 2, 5);
    ASSERT_EQ(out.lines, l / 2);
    for (int32_t y = 0; y < l / 2; ++y)
      for (int32_t x = 0; x < w / 2; ++x)
        for (int32_t c = 0; c < k; ++c) {
          auto at = [&](int32_t yy, int32_t xx) { return page[(yy * w + xx) * k + c]; };
          const int sum =
              at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1);
          ASSERT_EQ(out.bytes[(y * (w / 2) + x) * k + c], sum / 4) << y << "," << x << "," << c;
        }
  }
}

TEST(ResolutionConverter, EnlargementRepeatsLinesAndPixels) {
  // 200 to 300 dpi: the table alternates 1, 2, so every second source line
  // and pixel comes out twice.
  const int32_t w = 4, l = 4;
  const std::vector<uint8_t> page = {1,  2,  3,  4,   //
                                     5,  6,  7,  8,   //
                                     9,  10, 11, 12,  //
                                     13, 14, 15, 16};
  CTovResCon converter;
  ASSERT_TRUE(converter.SetXRatio(6, w));
  ASSERT_TRUE(converter.SetYRatio(6, l));
  std::vector<uint8_t> out(36);
  converter.SetWritePointer(out.data());
  converter.SetLineStride(6);
  std::vector<int> results;
  for (int32_t y = 0; y < l; ++y) results.push_back(converter.WriteLine(&page[y * w], w));
  EXPECT_EQ(results, (std::vector<int>{1, 2, 1, 2}));
  const std::vector<uint8_t> expected = {1,  2,  2,  3,  4,  4,   //
                                         5,  6,  6,  7,  8,  8,   //
                                         5,  6,  6,  7,  8,  8,   //
                                         9,  10, 10, 11, 12, 12,  //
                                         13, 14, 14, 15, 16, 16,  //
                                         13, 14, 14, 15, 16, 16};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(converter.GetOutputLineCount(), 6);
}

TEST(ResolutionConverter, ReductionSumsLinesUntilTheTableClosesTheRun) {
  // 300 to 200 dpi vertically (table 1, 0, 1, 1, 0, 1), width kept; the
  // second line only counts and shows averaged in the next output line.
  const int32_t w = 3;
  const std::vector<uint8_t> page = {10, 20, 30,  //
                                     10, 20, 30,  //
                                     30, 40, 51,  //
                                     7,  7,  7,   //
                                     100, 0, 1,   //
                                     0,  200, 2};
  CTovResCon converter;
  ASSERT_TRUE(converter.SetXRatio(w, w));
  ASSERT_TRUE(converter.SetYRatio(4, 6));
  std::vector<uint8_t> out(12, 0xEE);
  converter.SetWritePointer(out.data());
  converter.SetLineStride(w);
  std::vector<int> results;
  for (int32_t y = 0; y < 6; ++y) results.push_back(converter.WriteReductLine(&page[y * w], w));
  EXPECT_EQ(results, (std::vector<int>{1, 0, 1, 1, 0, 1}));
  const std::vector<uint8_t> expected = {10, 20, 30, 20, 30, 40, 7, 7, 7, 50, 100, 1};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(converter.GetAccumulatedLines(), 0);
}

TEST(ResolutionConverter, HorizontalRunsAverageAndTruncate) {
  // Three pixels to one: 10, 20, 40 closed by the table's 1 give 23.
  for (bool reduce : {false, true}) {
    CTovResCon converter;
    ASSERT_TRUE(converter.SetXRatio(1, 3));
    ASSERT_TRUE(converter.SetYRatio(reduce ? 1 : 2, reduce ? 2 : 2));
    std::vector<uint8_t> out(2, 0);
    converter.SetWritePointer(out.data());
    converter.SetLineStride(1);
    const uint8_t line[] = {10, 20, 40};
    if (reduce) {
      EXPECT_EQ(converter.WriteReductLine(line, 3), 0);
      EXPECT_EQ(converter.WriteReductLine(line, 3), 1);
    } else {
      EXPECT_EQ(converter.WriteLine(line, 3), 1);
    }
    EXPECT_EQ(out[0], 23);
  }
}

TEST(ResolutionConverter, BiLevelBitsRepeatOrFollowTheRunRule) {
  CTovResCon converter;
  converter.SetLineType(CTovResCon::kBiLevel);
  // Enlargement: 1 0 1 1 with the table (4 -> 6) 1, 2, 1, 2.
  ASSERT_TRUE(converter.SetXRatio(6, 4));
  ASSERT_TRUE(converter.SetYRatio(1, 1));
  uint8_t out = 0xFF;
  converter.SetWritePointer(&out);
  converter.SetLineStride(1);
  const uint8_t wide = 0xB0;  // 1011
  EXPECT_EQ(converter.WriteLine(&wide, 4), 1);
  EXPECT_EQ(out, 0x9C);  // 1 00 1 11

  // Reduction in runs of two (table 0, 1, 0, 1, 0, 1, 0, 1): a run is set
  // when twice its closing bit and its earlier set bits exceed two.
  CTovResCon reducer;
  reducer.SetLineType(CTovResCon::kBiLevel);
  ASSERT_TRUE(reducer.SetXRatio(4, 8));
  ASSERT_TRUE(reducer.SetYRatio(1, 1));
  uint8_t half = 0xFF;
  reducer.SetWritePointer(&half);
  reducer.SetLineStride(1);
  const uint8_t pairs = 0x6C;  // 01 10 11 00
  EXPECT_EQ(reducer.WriteLine(&pairs, 8), 1);
  EXPECT_EQ(half, 0x20);  // 0 0 1 0

  // Vertical reduction of bi-level lines is not provided.
  CTovResCon vertical;
  vertical.SetLineType(CTovResCon::kBiLevel);
  ASSERT_TRUE(vertical.SetXRatio(8, 8));
  ASSERT_TRUE(vertical.SetYRatio(1, 2));
  vertical.SetWritePointer(&half);
  vertical.SetLineStride(1);
  EXPECT_EQ(vertical.WriteReductLine(&pairs, 8), -1);
}

TEST(ResolutionConverter, LinesBeyondTheTableAreDroppedWithTheOverrunTrace) {
  CTovTraceLog& log = CTovTraceLog::Instance();
  ASSERT_TRUE(log.Open("resolution_converter_test.log"));
  const uint8_t line[2] = {50, 60};
  std::vector<uint8_t> out(8, 0xEE);

  CTovResCon enlarge;
  ASSERT_TRUE(enlarge.SetXRatio(2, 2));
  ASSERT_TRUE(enlarge.SetYRatio(2, 2));
  enlarge.SetWritePointer(out.data());
  enlarge.SetLineStride(2);
  EXPECT_EQ(enlarge.WriteLine(line, 2), 1);
  EXPECT_EQ(enlarge.WriteLine(line, 2), 1);
  EXPECT_EQ(enlarge.WriteLine(line, 2), 0);
  EXPECT_EQ(enlarge.GetSourceIndex(), 3);

  CTovResCon reduce;
  ASSERT_TRUE(reduce.SetXRatio(2, 2));
  ASSERT_TRUE(reduce.SetYRatio(1, 2));
  reduce.SetWritePointer(out.data() + 4);
  reduce.SetLineStride(2);
  EXPECT_EQ(reduce.WriteReductLine(line, 2), 0);
  EXPECT_EQ(reduce.WriteReductLine(line, 2), 1);
  EXPECT_EQ(reduce.WriteReductLine(line, 2), 0);
  EXPECT_EQ(reduce.WriteReductLine(line, 2), 0);
  EXPECT_EQ(reduce.GetSourceIndex(), 2);
  EXPECT_EQ(out, (std::vector<uint8_t>{50, 60, 50, 60, 50, 60, 0xEE, 0xEE}));

  std::ifstream file(log.Path());
  std::stringstream text;
  text << file.rdbuf();
  const std::string s = text.str();
  size_t count = 0;
  for (size_t at = s.find("WriteReductLine detects overrun error."); at != std::string::npos;
       at = s.find("WriteReductLine detects overrun error.", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
}

// The conversion as written down, one pixel at a time: each source line
// walks the horizontal table (a run of pixels closed by an entry 1 is one
// output pixel, its values summed with their count; a pixel standing alone
// goes to each of its copies with a count of 1); a reduction adds the
// line's sums and counts per column until the vertical table closes the
// output line, which then holds sum / count for each column reached. The
// converter must give exactly these bytes.
class ReferenceConverter {
 public:
  ReferenceConverter(int32_t type, int32_t srcW, int32_t srcL, int32_t dstW, int32_t dstL)
      : k_(type == CTovResCon::kColor ? 3 : 1),
        dstW_(dstW),
        x_(CTovResCon::BuildTable(srcW, dstW)),
        y_(CTovResCon::BuildTable(srcL, dstL)),
        sum_(static_cast<size_t>(dstW) * 3),
        count_(static_cast<size_t>(dstW)) {}

  // The output lines written for one source line of `width` pixels at
  // `out` (rows of `stride` bytes), as the converter's result.
  int Write(const uint8_t* line, int32_t width, bool reduce, uint8_t* out, size_t stride) {
    if (index_ >= y_.size()) {
      if (!reduce) ++index_;
      return 0;
    }
    const int32_t r = y_[index_++];
    std::vector<uint64_t> sums(sum_.size(), 0);
    std::vector<uint32_t> counts(count_.size(), 0);
    Walk(line, std::min<int32_t>(width, static_cast<int32_t>(x_.size())), sums, counts);
    if (!reduce) {
      if (r == 0) return 0;
      for (int32_t copy = 0; copy < r; ++copy) Emit(sums, counts, out + copy * stride);
      return r;
    }
    for (size_t i = 0; i < sums.size(); ++i) sum_[i] += sums[i];
    for (size_t i = 0; i < counts.size(); ++i) count_[i] += counts[i];
    if (r == 0) return 0;
    Emit(sum_, count_, out);
    std::fill(sum_.begin(), sum_.end(), 0);
    std::fill(count_.begin(), count_.end(), 0);
    return 1;
  }

 private:
  void Walk(const uint8_t* line, int32_t pixels, std::vector<uint64_t>& sums, std::vector<uint32_t>& counts) const {
    uint64_t run[3] = {};
    int32_t n = 0, column = 0;
    for (int32_t j = 0; j < pixels && column < dstW_; ++j) {
      const uint8_t* p = line + static_cast<size_t>(j) * k_;
      if (x_[j] == 0) {
        for (int c = 0; c < k_; ++c) run[c] += p[c];
        ++n;
      } else if (n > 0) {
        for (int c = 0; c < k_; ++c) sums[column * k_ + c] = run[c] + p[c];
        counts[column++] = static_cast<uint32_t>(n + 1);
        run[0] = run[1] = run[2] = 0;
        n = 0;
      } else {
        for (int32_t copy = 0; copy < x_[j] && column < dstW_; ++copy) {
          for (int c = 0; c < k_; ++c) sums[column * k_ + c] = p[c];
          counts[column++] = 1;
        }
      }
    }
  }
  void Emit(const std::vector<uint64_t>& sums, const std::vector<uint32_t>& counts, uint8_t* out) const {
    for (int32_t o = 0; o < dstW_ && counts[o] != 0; ++o)
      for (int c = 0; c < k_; ++c) out[o * k_ + c] = static_cast<uint8_t>(sums[o * k_ + c] / counts[o]);
  }

  int k_;
  int32_t dstW_;
  std::vector<int32_t> x_, y_;
  size_t index_ = 0;
  std::vector<uint64_t> sum_;
  std::vector<uint32_t> count_;
};

TEST(ResolutionConverter, GivesExactlyThePixelByPixelConversion) {
  struct Case {
    int32_t type, srcW, srcL, dstW, dstL;
    bool narrowLines;  // some lines shorter than the page, cutting runs short
  };
  // The resampling's usual resolutions (300 <-> 200, 600 -> 300, 150, 100,
  // 400 -> 300), both directions apart in x and y, odd ratios, runs longer
  // than one byte's worth of sums, and pages whose lines vary in width.
  const Case cases[] = {
      {CTovResCon::kColor, 2480, 120, 1653, 80, false},  // 300 -> 200
      {CTovResCon::kGray, 2480, 120, 1653, 80, false},
      {CTovResCon::kColor, 1653, 80, 2480, 120, false},  // 200 -> 300
      {CTovResCon::kGray, 4960, 90, 2480, 45, false},    // 600 -> 300
      {CTovResCon::kColor, 4960, 90, 1240, 22, false},   // 600 -> 150
      {CTovResCon::kGray, 4960, 90, 827, 15, false},     // 600 -> 100
      {CTovResCon::kColor, 3307, 60, 2480, 45, false},   // 400 -> 300
      {CTovResCon::kColor, 500, 200, 1200, 30, false},   // wider, fewer lines
      {CTovResCon::kGray, 1200, 30, 500, 200, false},    // narrower, more lines
      {CTovResCon::kGray, 997, 401, 263, 389, false},
      {CTovResCon::kColor, 333, 250, 1009, 17, false},
      {CTovResCon::kGray, 5000, 300, 3, 2, false},       // runs of 1,667 pixels and 150 lines
      {CTovResCon::kColor, 7, 6000, 5, 1, false},        // one output line of 6,000
      {CTovResCon::kColor, 640, 48, 640, 48, false},     // equal
      {CTovResCon::kColor, 2480, 120, 1653, 80, true},
      {CTovResCon::kGray, 1653, 80, 2480, 120, true},
      {CTovResCon::kColor, 997, 401, 263, 100, true},
      {CTovResCon::kGray, 64, 300, 64, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << ": " << c.srcW << "x" << c.srcL << " -> " << c.dstW << "x"
                                    << c.dstL << (c.narrowLines ? " narrow lines" : ""));
    const int32_t k = c.type == CTovResCon::kColor ? 3 : 1;
    const size_t srcRow = static_cast<size_t>(c.srcW) * k;
    const std::vector<uint8_t> page = NoisePage(static_cast<int32_t>(srcRow), c.srcL, 1, c.srcW + c.dstL);
    // Every few lines a narrower one, by a varying amount.
    auto widthOf = [&](int32_t y) { return c.narrowLines && y % 5 == 2 ? c.srcW - 1 - (y * 7) % (c.srcW / 2) : c.srcW; };
    const bool reduce = c.dstL < c.srcL;
    CTovResCon converter;
    converter.SetLineType(c.type);
    ASSERT_TRUE(converter.SetXRatio(c.dstW, c.srcW));
    ASSERT_TRUE(converter.SetYRatio(c.dstL, c.srcL));
    ReferenceConverter reference(c.type, c.srcW, c.srcL, c.dstW, c.dstL);
    const size_t dstRow = static_cast<size_t>(c.dstW) * k;
    std::vector<uint8_t> got(dstRow * c.dstL, 0xEE), want(dstRow * c.dstL, 0xEE);
    converter.SetWritePointer(got.data());
    converter.SetLineStride(static_cast<int32_t>(dstRow));
    converter.SetWriteLimit(got.data() + got.size());
    size_t written = 0;
    for (int32_t y = 0; y < c.srcL; ++y) {
      const uint8_t* line = page.data() + y * srcRow;
      const int r = reduce ? converter.WriteReductLine(line, widthOf(y)) : converter.WriteLine(line, widthOf(y));
      const int expected = reference.Write(line, widthOf(y), reduce, want.data() + written * dstRow, dstRow);
      ASSERT_EQ(r, expected) << "line " << y;
      written += static_cast<size_t>(r);
    }
    EXPECT_EQ(written, static_cast<size_t>(c.dstL));
    // Compared line by line, so that a failure names the first line that differs.
    for (size_t line = 0; line < static_cast<size_t>(c.dstL); ++line)
      ASSERT_TRUE(std::equal(got.begin() + line * dstRow, got.begin() + (line + 1) * dstRow,
                             want.begin() + line * dstRow))
          << "output line " << line;
  }
}

// The means are taken by a reciprocal multiplication: for every count a
// column can have up to where the division takes over, the sums at the
// edges of what that many 8-bit samples can hold give the quotient exactly.
TEST(ResolutionConverter, MeansOfLongRunsTruncateAsADivision) {
  // One output pixel from n source pixels on one line, for runs of every
  // length up to past where the reciprocal ends: pixels all of a value q
  // (the mean is q), and the same with one pixel a step lower (the sum
  // falls just short of q n: the mean is q - 1, where an inexact
  // reciprocal would round up).
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 4200; n += (n < 100 ? 1 : 13)) lengths.push_back(n);
  for (int32_t n : {4095, 4096, 4097}) lengths.push_back(n);
  for (int32_t n : lengths) {
    for (int q : {1, 2, 127, 128, 254, 255}) {
      for (bool lower : {false, true}) {
        std::vector<uint8_t> line(static_cast<size_t>(n), static_cast<uint8_t>(q));
        if (lower) line[static_cast<size_t>(n) / 2] = static_cast<uint8_t>(q - 1);
        const int expected = lower ? q - 1 : q;
        CTovResCon converter;
        ASSERT_TRUE(converter.SetXRatio(1, n));
        ASSERT_TRUE(converter.SetYRatio(1, 1));
        uint8_t out = 0;
        converter.SetWritePointer(&out);
        converter.SetLineStride(1);
        ASSERT_EQ(converter.WriteLine(line.data(), n), 1);
        ASSERT_EQ(out, expected) << n << " pixels of " << q << (lower ? ", one lower" : "");
      }
    }
  }
}

TEST(ResolutionConverter, RefusesWhatItCannotDo) {
  CTovResCon converter;
  EXPECT_FALSE(converter.SetXRatio(0, 10));
  EXPECT_FALSE(converter.SetXRatio(10, -1));
  EXPECT_FALSE(converter.SetYRatio(-3, 10));
  EXPECT_FALSE(converter.SetYRatio(10, 0));
  EXPECT_FALSE(converter.NextLine());

  ASSERT_TRUE(converter.SetXRatio(4, 4));
  ASSERT_TRUE(converter.SetYRatio(8, 2));
  const uint8_t line[4] = {1, 2, 3, 4};
  // No write pointer.
  EXPECT_EQ(converter.WriteLine(line, 4), -1);
  EXPECT_EQ(converter.WriteReductLine(line, 4), -1);

  // An unknown line type.
  std::vector<uint8_t> out(32);
  converter.SetWritePointer(out.data());
  converter.SetLineStride(4);
  converter.SetLineType(7);
  EXPECT_EQ(converter.WriteLine(line, 4), -1);

  // Four copies of a line do not fit a buffer of three lines.
  converter.SetLineType(CTovResCon::kGray);
  converter.SetWritePointer(out.data());
  converter.SetWriteLimit(out.data() + 12);
  EXPECT_EQ(converter.WriteLine(line, 4), -1);
  EXPECT_EQ(out[12], 0);

  // A stride shorter than the line would overlap the lines.
  converter.SetWriteLimit(nullptr);
  converter.SetWritePointer(out.data());
  converter.SetLineStride(2);
  EXPECT_EQ(converter.WriteLine(line, 4), -1);
}

}  // namespace resolution_converter_test
