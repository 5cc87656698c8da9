// Edge emphasis over a page in pieces, driven the way the chain's edge
// filter drives it: the lines held back between pieces come out at the end,
// and the page comes out as if it had been filtered whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace edge_test {

using zerudtest::Image;

Image Pattern(int w, int h, int samples, bool planar) {
  Image im = Image::Make(w, h, 8, samples, planar);
  uint32_t seed = 12345;
  for (uint8_t& b : im.bytes) {
    seed = seed * 1103515245 + 12345;
    b = uint8_t(seed >> 24);
  }
  return im;
}

// The piece-wise protocol: Start on the first piece (in place; the piece
// shrinks by the held lines), Cont in place, Finish into a new raster of
// held + piece lines. Returns the concatenated output lines.
std::vector<uint8_t> Pieces(Image& page, const std::vector<int>& cuts, int intensity) {
  const size_t lineBytes = size_t(page.info.bytesPerLine) * (page.info.lineSequential ? 3 : 1);
  std::vector<uint8_t> out;
  ZerudEdgeParam p{sizeof(ZerudEdgeParam), intensity, 0, page.info.samplesPerPixel == 3 ? 5 : 0};
  if (p.colorMode == 5) {
    EXPECT_EQ(CreateEdgeFuncHandle(&p), kZerudOk);
  }
  int held = 0, first = 0;
  for (size_t i = 0; i < cuts.size(); ++i) {
    const int n = cuts[i];
    ZerudImageInfo a = page.Piece(first, n), b = a;
    const bool start = p.state == 0;
    EXPECT_EQ(start ? EdgeFuncStartEx(&a, &b, &p) : EdgeFuncContEx(&a, &b, &p), kZerudOk);
    if (start) held = b.lines - a.lines;
    out.insert(out.end(), a.data, a.data + lineBytes * size_t(a.lines));
    first += n;
  }
  // The last piece is empty, as in the chain.
  Image rest = Image::Make(page.info.width, held, 8, page.info.samplesPerPixel,
                           page.info.lineSequential == 1);
  ZerudImageInfo empty{};
  empty.size = sizeof empty;
  EXPECT_EQ(EdgeFuncFinishEx(rest.Info(), &empty, &p), kZerudOk);
  EXPECT_EQ(rest.info.lines, held);
  out.insert(out.end(), rest.bytes.begin(), rest.bytes.end());
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(ReleaseEdgeFuncHandle(&p), kZerudOk);
  return out;
}

std::vector<uint8_t> Whole(Image page, int intensity) {
  ZerudEdgeParam p{sizeof(ZerudEdgeParam), intensity, 0, 0};
  ZerudImageInfo a = *page.Info(), b = a;
  EXPECT_EQ(EdgeFuncEx(&a, &b, &p), kZerudOk);
  return page.bytes;
}

struct Form {
  int samples;
  bool planar;
};

TEST(ZerudEdge, PiecesGiveTheWholePageResult) {
  for (Form f : {Form{1, false}, Form{3, false}, Form{3, true}}) {
    for (const std::vector<int>& cuts :
         {std::vector<int>{30}, std::vector<int>{1, 1, 28}, std::vector<int>{7, 13, 1, 9},
          std::vector<int>{2, 0, 28}}) {
      Image page = Pattern(37, 30, f.samples, f.planar);
      const std::vector<uint8_t> whole = Whole(page, 3);
      Image copy = page;
      const std::vector<uint8_t> pieces = Pieces(copy, cuts, 3);
      ASSERT_EQ(pieces.size(), whole.size());
      size_t diff = 0;
      while (diff < whole.size() && pieces[diff] == whole[diff]) ++diff;
      EXPECT_EQ(diff, whole.size()) << f.samples << " samples, planar " << f.planar
                                    << ", first cut " << cuts[0] << ": first difference at " << diff;
    }
  }
}

TEST(ZerudEdge, SharpensAStepAndLeavesFlatAreas) {
  Image page = Image::Make(10, 5, 8, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x) page.Row(y)[x] = x < 5 ? 60 : 180;
  const std::vector<uint8_t> out = Whole(page, 5);
  const uint8_t* row = out.data() + 2 * page.info.bytesPerLine;
  EXPECT_EQ(row[1], 60);
  EXPECT_EQ(row[8], 180);
  EXPECT_LT(row[4], 60) << "the dark side of the step darker";
  EXPECT_GT(row[5], 180) << "the bright side brighter";
}

TEST(ZerudEdge, OptionsKeepGrainAndHaloesDown) {
  // A soft step (a ramp over three pixels) with a grain of 2 levels on the
  // paper: plain emphasis steepens the ramp and the grain; quiet leaves the
  // grain; bounded keeps the overshoot within a quarter of the range.
  const uint8_t line[12] = {200, 202, 200, 202, 200, 150, 100, 50, 50, 50, 50, 50};
  Image page = Image::Make(12, 3, 8, 1);
  for (int y = 0; y < 3; ++y) std::memcpy(page.Row(y), line, 12);
  auto run = [&](int32_t intensity) {
    const std::vector<uint8_t> out = Whole(page, intensity);
    return std::vector<uint8_t>(out.begin() + page.info.bytesPerLine, out.begin() + page.info.bytesPerLine + 12);
  };
  const std::vector<uint8_t> plain = run(5), quiet = run(5 | kZerudEdgeQuiet),
                             bounded = run(5 | kZerudEdgeBounded), none = run(0 | kZerudEdgeQuiet);
  EXPECT_NE(plain[1], 202) << "grain emphasised without quiet";
  EXPECT_EQ(quiet[1], 202) << "grain left alone";
  EXPECT_EQ(quiet[2], 200);
  EXPECT_GT(quiet[4], 200) << "the ramp's top brighter";
  EXPECT_LT(quiet[7], 50) << "the ramp's foot darker";
  EXPECT_EQ(std::vector<uint8_t>(line, line + 12), none) << "level 0 leaves the page";
  // Around the foot the neighbourhood spans 50..100: no lower than 38.
  EXPECT_LT(plain[7], 38);
  EXPECT_EQ(bounded[7], 38);
  EXPECT_EQ(run(0x0C05), run(5 | kZerudEdgeQuiet | kZerudEdgeBounded)) << "the level is the low byte";
}

// The rule written out sample by sample, as plainly as it reads: the
// library's vector passes must give its results to the bit.
std::vector<uint8_t> Reference(const Image& page, int32_t intensity) {
  const int w = page.info.width, h = page.info.lines, spp = page.info.samplesPerPixel;
  const bool planar = page.info.lineSequential == 1;
  const size_t rowBytes = size_t(page.info.bytesPerLine);
  const int planes = planar ? spp : 1;
  const size_t n = size_t(w) * size_t(planar ? 1 : spp);
  const size_t step = planar ? 1 : size_t(spp);
  const int k = std::min(intensity & kZerudEdgeLevelMask, 5);
  const bool quiet = (intensity & kZerudEdgeQuiet) != 0, bounded = (intensity & kZerudEdgeBounded) != 0;
  std::vector<uint8_t> out = page.bytes;
  auto at = [&](int y, int plane, size_t i) {
    y = std::clamp(y, 0, h - 1);
    return int(page.bytes[(size_t(y) * planes + size_t(plane)) * rowBytes + i]);
  };
  for (int y = 0; y < h; ++y) {
    for (int plane = 0; plane < planes; ++plane) {
      for (size_t i = 0; i < n; ++i) {
        const size_t cols[3] = {i >= step ? i - step : i, i, i + step < n ? i + step : i};
        int sum = 0, low = 255, high = 0;
        for (size_t x : cols) {
          for (int dy = -1; dy <= 1; ++dy) {
            const int v = at(y + dy, plane, x);
            sum += v;
            low = std::min(low, v);
            high = std::max(high, v);
          }
        }
        const int c = at(y, plane, i);
        const int difference = 8 * c - (sum - c);
        int v = c;
        if (!(quiet && std::abs(difference) < 32)) {
          v = c + (k * difference) / 16;
          if (bounded) v = std::clamp(v, low - (high - low) / 4, high + (high - low) / 4);
          v = std::clamp(v, 0, 255);
        }
        out[(size_t(y) * planes + size_t(plane)) * rowBytes + i] = uint8_t(v);
      }
    }
  }
  return out;
}

// The samples of every row, without the padding behind them.
std::vector<uint8_t> SamplesOf(const Image& page, const std::vector<uint8_t>& bytes) {
  const bool planar = page.info.lineSequential == 1;
  const size_t rows = size_t(page.info.lines) * (planar ? 3 : 1);
  const size_t n = size_t(page.info.width) * size_t(planar ? 1 : page.info.samplesPerPixel);
  std::vector<uint8_t> samples;
  for (size_t r = 0; r < rows; ++r) {
    const auto row = bytes.begin() + static_cast<std::ptrdiff_t>(r * size_t(page.info.bytesPerLine));
    samples.insert(samples.end(), row, row + static_cast<std::ptrdiff_t>(n));
  }
  return samples;
}

// Pages of noise, of flat areas with steps and of grain, in every layout and
// with every option: each sample as the rule gives it, row ends included.
TEST(ZerudEdge, EverySampleAsTheRuleGivesIt) {
  for (Form f : {Form{1, false}, Form{3, false}, Form{3, true}}) {
    for (int width : {1, 2, 5, 67}) {
      Image page = Pattern(width, 9, f.samples, f.planar);
      // The lower rows flat with steps and a grain of a few levels, so that
      // quiet and bounded have something to keep.
      for (size_t i = page.bytes.size() / 2; i < page.bytes.size(); ++i)
        page.bytes[i] = uint8_t((i / 7 % 3 == 0 ? 40 : 210) + (page.bytes[i] & 3));
      for (int32_t intensity : {1, 2, 3, 5, 5 | kZerudEdgeQuiet, 4 | kZerudEdgeBounded,
                                5 | kZerudEdgeQuiet | kZerudEdgeBounded, 9}) {
        EXPECT_EQ(SamplesOf(page, Whole(page, intensity)), SamplesOf(page, Reference(page, intensity)))
            << f.samples << " samples, planar " << f.planar << ", width " << width << ", intensity " << intensity;
      }
    }
  }
}

TEST(ZerudEdge, BiLevelPassesUnchangedAndHoldsNothing) {
  Image page = Image::Make(16, 4, 1, 1);
  std::fill(page.bytes.begin(), page.bytes.end(), uint8_t(0x5A));
  const std::vector<uint8_t> before = page.bytes;
  ZerudEdgeParam p{sizeof(ZerudEdgeParam), 3, 0, 0};
  ZerudImageInfo a = *page.Info(), b = a;
  EXPECT_EQ(EdgeFuncStartEx(&a, &b, &p), kZerudOk);
  EXPECT_EQ(a.lines, 4);
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(page.bytes, before);
}

TEST(ZerudEdge, ProtocolFaultsAreRefused) {
  Image page = Pattern(8, 6, 1, false);
  ZerudEdgeParam p{sizeof(ZerudEdgeParam), 3, 0, 0};
  ZerudImageInfo a = *page.Info(), b = a;
  EXPECT_EQ(EdgeFuncContEx(&a, &b, &p), kZerudBadState) << "no page started";
  ASSERT_EQ(EdgeFuncStartEx(&a, &b, &p), kZerudOk);
  // Finishing in place would need room for the held line.
  ZerudImageInfo c = *page.Info(), d = c;
  EXPECT_EQ(EdgeFuncFinishEx(&c, &d, &p), kZerudTooSmall);
  Image other = Pattern(9, 6, 1, false);
  ZerudImageInfo e = *other.Info(), f = e;
  EXPECT_EQ(EdgeFuncContEx(&e, &f, &p), kZerudBadImage) << "a piece of another width";
  EXPECT_EQ(ReleaseEdgeFuncHandle(&p), kZerudOk);
  EXPECT_EQ(EdgeFuncContEx(&a, &b, &p), kZerudBadState);
  p.state = 0xABCDE;
  EXPECT_EQ(EdgeFuncFinishEx(&a, &b, &p), kZerudBadState) << "an invented handle";
}

}  // namespace edge_test
