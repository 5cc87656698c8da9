// Patch codes drawn as a separation sheet carries them: each type in each
// orientation, a little skew, specks, a plain page and the search band.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
constexpr double kNarrowMm = 2, kWideMm = 5, kGapMm = 5;
constexpr double kBarLengthMm = 40;
// Wide bars of each type, in reading order.
constexpr std::array<std::array<bool, 4>, 6> kWide = {{{true, false, false, true},
                                                        {true, false, true, false},
                                                        {true, true, false, false},
                                                        {false, true, true, false},
                                                        {false, true, false, true},
                                                        {false, false, true, true}}};

// An upright 8-bit grey page, white.
struct Page {
  int width = 0, height = 0, dpi = 100;
  std::vector<uint8_t> grey;

  static Page Blank(double widthMm, double heightMm, int dpi) {
    Page p;
    p.dpi = dpi;
    p.width = int(std::lround(widthMm * dpi / kMmPerInch));
    p.height = int(std::lround(heightMm * dpi / kMmPerInch));
    p.grey.assign(size_t(p.width) * size_t(p.height), 255);
    return p;
  }
  int Px(double mm) const { return int(std::lround(mm * dpi / kMmPerInch)); }
  void Fill(double xMm, double yMm, double wMm, double hMm, uint8_t level = 20) {
    for (int y = std::max(0, Px(yMm)); y < std::min(height, Px(yMm + hMm)); ++y)
      for (int x = std::max(0, Px(xMm)); x < std::min(width, Px(xMm + wMm)); ++x)
        grey[size_t(y) * size_t(width) + size_t(x)] = level;
  }
  // The bars of `type` across the page's centre, the first `topMm` below
  // the top edge.
  void Patch(int type, double topMm) {
    double y = topMm;
    const double x = (width * kMmPerInch / dpi - kBarLengthMm) / 2;
    for (bool wide : kWide[size_t(type - 1)]) {
      const double h = wide ? kWideMm : kNarrowMm;
      Fill(x, y, kBarLengthMm, h);
      y += h + kGapMm;
    }
  }
  uint8_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return grey[size_t(y) * size_t(width) + size_t(x)];
  }
};

// The page turned `quarters` quarter turns clockwise.
Page Turned(const Page& in, int quarters) {
  Page out = in;
  for (int q = 0; q < quarters; ++q) {
    Page t;
    t.dpi = out.dpi;
    t.width = out.height;
    t.height = out.width;
    t.grey.resize(out.grey.size());
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x) t.grey[size_t(y) * size_t(t.width) + size_t(x)] = out.At(y, out.height - 1 - x);
    out = t;
  }
  return out;
}

// The page turned by `degrees` clockwise about its centre (nearest pixel).
Page Skewed(const Page& in, double degrees) {
  Page out = in;
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = in.width / 2.0, cy = in.height / 2.0;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const int sx = int(std::floor(c * dx + s * dy + cx)), sy = int(std::floor(-s * dx + c * dy + cy));
      out.grey[size_t(y) * size_t(in.width) + size_t(x)] = in.At(sx, sy);
    }
  return out;
}

// Flips about `per` of a thousand pixels, from a fixed hash.
void Specks(Page* p, int per) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint8_t& v : p->grey) {
    h ^= h << 13;
    h ^= h >> 7;
    h ^= h << 17;
    if (h % 1000 < uint64_t(per)) v = 255 - v;
  }
}

// The page as a 1-bit image, ink as set bits or as clear ones.
zerudtest::Image Bilevel(const Page& p, bool inkSet) {
  zerudtest::Image img = zerudtest::Image::Make(p.width, p.height, 1, 1, false, p.dpi);
  for (int y = 0; y < p.height; ++y) {
    uint8_t* row = img.Row(y);
    for (int x = 0; x < p.width; ++x)
      if ((p.At(x, y) < 128) == inkSet) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
  return img;
}

zerudtest::Image Grey(const Page& p) {
  zerudtest::Image img = zerudtest::Image::Make(p.width, p.height, 8, 1, false, p.dpi);
  for (int y = 0; y < p.height; ++y) std::copy_n(&p.grey[size_t(y) * size_t(p.width)], p.width, img.Row(y));
  return img;
}

ZerudPatchCodeParam Block(int left, int top, int right, int bottom, int orientation, int types = 0x3F) {
  ZerudPatchCodeParam b{};
  b.size = sizeof b;
  b.parameter = 32;
  b.left = left;
  b.top = top;
  b.right = right;
  b.bottom = bottom;
  b.orientation = orientation;
  b.types = types;
  b.type = -1;
  return b;
}

// The search band of a page turned `quarters`, as the driver lays it out
// from GetPatchSearchArea.
ZerudPatchCodeParam BandOf(const zerudtest::Image& img, int quarters) {
  int32_t length = 0, across = 0, start = 0;
  EXPECT_EQ(GetPatchSearchArea(img.info.xResolution, img.info.yResolution, &length, &across, &start), kZerudOk);
  const int w = img.info.width, l = img.info.lines, end = start + length;
  switch (quarters) {
    case 1: return Block(w - std::min(end, w), across, w - std::min(start, w), l - across, 1);
    case 2: return Block(across, l - std::min(end, l), w - across, l - std::min(start, l), 2);
    case 3: return Block(start, across, std::min(w, end), l - across, 3);
    default: return Block(across, start, w - across, std::min(l, end), 0);
  }
}

int Detect(zerudtest::Image& img, ZerudPatchCodeParam b, int32_t* rc = nullptr) {
  const int32_t r = DetectPatchCode(img.Info(), &b);
  if (rc) *rc = r;
  EXPECT_EQ(r == kZerudOk, b.type != 0) << "a type comes with 0, none with kZerudPatchNone";
  return b.type;
}

TEST(PatchCode, EachTypeIsReadInEachOrientationFromItsBand) {
  for (int dpi : {100, 200}) {
    for (int type = 1; type <= 6; ++type) {
      Page upright = Page::Blank(210, 297, dpi);
      upright.Patch(type, 15);
      // Content below the band does not disturb the reading.
      upright.Fill(20, 100, 170, 3);
      upright.Fill(20, 110, 120, 3);
      for (int q = 0; q < 4; ++q) {
        // Both polarities at the resolution the driver asks for.
        for (bool inkSet : {true, false}) {
          if (dpi != 100 && !inkSet) continue;
          zerudtest::Image img = Bilevel(Turned(upright, q), inkSet);
          EXPECT_EQ(Detect(img, BandOf(img, q)), type)
              << "type " << type << " turned " << q * 90 << " at " << dpi << " dpi, ink " << inkSet;
        }
      }
      zerudtest::Image grey = Grey(upright);
      EXPECT_EQ(Detect(grey, BandOf(grey, 0)), type) << "grey, type " << type;
    }
  }
}

TEST(PatchCode, ReadInTheWrongOrientationIsNoneOrTheReversedType) {
  // Read from the far end, the bars come in the other order: a type whose
  // order reads the same both ways stays, the others turn into their pair.
  const int reversed[7] = {0, 1, 5, 6, 4, 2, 3};
  for (int type = 1; type <= 6; ++type) {
    Page upright = Page::Blank(210, 297, 100);
    upright.Patch(type, 15);
    zerudtest::Image img = Bilevel(upright, true);
    EXPECT_EQ(Detect(img, Block(0, 0, img.info.width, img.info.lines, 2)), reversed[type]) << type;
    // Across the bars nothing reads.
    EXPECT_EQ(Detect(img, Block(0, 0, img.info.width, img.info.lines, 1)), 0) << type;
    EXPECT_EQ(Detect(img, Block(0, 0, img.info.width, img.info.lines, 3)), 0) << type;
    // The band at the wrong end holds nothing.
    EXPECT_EQ(Detect(img, BandOf(img, 2)), 0) << type;
  }
}

TEST(PatchCode, ASmallSkewAndSpecksStillRead) {
  struct Case {
    double skew;
    int specksPerThousand;
  };
  for (const Case& c : {Case{2, 0}, Case{-3, 0}, Case{5, 0}, Case{0, 20}, Case{-2, 10}, Case{3, 30}}) {
    for (int type = 1; type <= 6; ++type) {
      Page upright = Page::Blank(210, 297, 100);
      upright.Patch(type, 25);
      Page page = Skewed(upright, c.skew);
      Specks(&page, c.specksPerThousand);
      for (int q : {0, 1}) {
        zerudtest::Image img = Bilevel(Turned(page, q), true);
        EXPECT_EQ(Detect(img, BandOf(img, q)), type)
            << "type " << type << " skew " << c.skew << " specks " << c.specksPerThousand << " turned " << q;
      }
    }
  }
}

TEST(PatchCode, PlainPagesAndNoiseHoldNone) {
  // Generated document pages: headings, paragraphs, ramps and patches of
  // colour, their tops read as bands in every orientation.
  for (uint32_t index = 0; index < 8; ++index) {
    const devsim::Sheet sheet = devsim::GenerateSheet(7, index);
    zerudtest::Image grey = zerudtest::SheetImage(sheet, true);
    // At the resolution the driver asks for: every third pixel of 300 dpi.
    ASSERT_EQ(grey.info.xResolution, 300);
    Page p;
    p.dpi = 100;
    p.width = grey.info.width / 3;
    p.height = grey.info.lines / 3;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.grey.push_back(grey.Row(3 * y)[3 * x]);
    for (int q = 0; q < 4; ++q) {
      zerudtest::Image img = Bilevel(Turned(p, q), true);
      EXPECT_EQ(Detect(img, Block(0, 0, img.info.width, img.info.lines, q)), 0)
          << "sheet " << index << " turned " << q;
    }
  }
  // Noise alone, and a page black all over.
  Page noise = Page::Blank(210, 297, 100);
  Specks(&noise, 300);
  zerudtest::Image img = Bilevel(noise, true);
  EXPECT_EQ(Detect(img, BandOf(img, 0)), 0);
  Page black = Page::Blank(210, 297, 100);
  black.Fill(0, 0, 210, 297);
  img = Bilevel(black, true);
  EXPECT_EQ(Detect(img, BandOf(img, 0)), 0);
}

TEST(PatchCode, BarsOfTheWrongSizeOrTooShortAreNoCode) {
  Page page = Page::Blank(210, 297, 100);
  // Four bars, all narrow: no type.
  for (int i = 0; i < 4; ++i) page.Fill(85, 15 + i * 7, 40, 2);
  zerudtest::Image img = Bilevel(page, true);
  EXPECT_EQ(Detect(img, BandOf(img, 0)), 0);
  // A type 3 whose bars are 6 mm long: too few lines agree.
  Page shortBars = Page::Blank(210, 297, 100);
  double y = 15;
  for (bool wide : kWide[2]) {
    shortBars.Fill(100, y, 6, wide ? kWideMm : kNarrowMm);
    y += (wide ? kWideMm : kNarrowMm) + kGapMm;
  }
  img = Bilevel(shortBars, true);
  EXPECT_EQ(Detect(img, BandOf(img, 0)), 0);
  ZerudPatchCodeParam few = BandOf(img, 0);
  few.parameter = 10;
  EXPECT_EQ(Detect(img, few), 3) << "a lower count of agreeing lines takes it";
}

TEST(PatchCode, OnlyTheTypesAskedForAndOnlyInsideTheRectangle) {
  Page page = Page::Blank(210, 297, 100);
  page.Patch(4, 15);
  zerudtest::Image img = Bilevel(page, true);
  EXPECT_EQ(Detect(img, BandOf(img, 0)), 4);
  ZerudPatchCodeParam b = BandOf(img, 0);
  b.types = 0x3F & ~(1 << 3);
  EXPECT_EQ(Detect(img, b), 0) << "type 4 not asked for";
  b.types = 1 << 3;
  EXPECT_EQ(Detect(img, b), 4);
  b.types = 0x40;
  EXPECT_EQ(Detect(img, b), 0) << "bits above the six types ask for nothing";
  // A rectangle that cuts the bars, one beside them, and empty or outside ones.
  const int w = img.info.width;
  for (ZerudPatchCodeParam r : {Block(0, 0, w, page.Px(30), 0), Block(0, page.Px(60), w, page.Px(200), 0),
                                Block(0, 0, page.Px(60), page.Px(100), 0), Block(50, 50, 50, 80, 0),
                                Block(w + 10, 0, w + 40, 100, 0), Block(40, 90, 10, 10, 0)}) {
    int32_t rc = 0;
    EXPECT_EQ(Detect(img, r, &rc), 0) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(rc, kZerudPatchNone);
  }
  // A rectangle reaching past the image is held to it.
  EXPECT_EQ(Detect(img, Block(-100, -100, w + 100, page.Px(100), 0)), 4);
}

TEST(PatchCode, ACardOnAWideDarkPathIsRead) {
  // A card 91 x 55 mm, skewed a little, on a Letter-wide page whose rest is
  // the dark paper path: most of the band is the path, not the paper.
  for (double skew : {0.0, 3.5, -4.0}) {
    for (int type = 1; type <= 6; ++type) {
      Page card = Page::Blank(91, 55, 100);
      card.Patch(type, 12);
      const Page turned = Skewed(card, skew);
      Page page = Page::Blank(215.9, 62, 100);
      page.Fill(0, 0, 215.9, 62, 12);
      const int x0 = page.Px(52), y0 = page.Px(3);
      // Only the card's own pixels: its corners turned out are path.
      for (int y = 0; y < turned.height; ++y)
        for (int x = 0; x < turned.width; ++x) {
          const double dx = x + 0.5 - turned.width / 2.0, dy = y + 0.5 - turned.height / 2.0;
          const double a = skew * kPi / 180;
          const double u = std::cos(a) * dx + std::sin(a) * dy, w = -std::sin(a) * dx + std::cos(a) * dy;
          if (std::abs(u) > card.width / 2.0 || std::abs(w) > card.height / 2.0) continue;
          page.grey[size_t(y0 + y) * size_t(page.width) + size_t(x0 + x)] = turned.At(x, y);
        }
      for (bool inkSet : {true, false}) {
        zerudtest::Image img = Bilevel(page, inkSet);
        EXPECT_EQ(Detect(img, BandOf(img, 0)), type) << "type " << type << " skew " << skew << " ink " << inkSet;
      }
    }
  }
  // The path alone, and the card without bars, hold none either way round.
  Page path = Page::Blank(215.9, 62, 100);
  path.Fill(0, 0, 215.9, 62, 12);
  path.Fill(52, 3, 91, 55, 255);
  for (bool inkSet : {true, false}) {
    zerudtest::Image img = Bilevel(path, inkSet);
    EXPECT_EQ(Detect(img, BandOf(img, 0)), 0) << "ink " << inkSet;
  }
}

TEST(PatchCode, BadBlocksAndImagesAreRefused) {
  Page page = Page::Blank(100, 100, 100);
  zerudtest::Image img = Bilevel(page, true);
  ZerudPatchCodeParam b = Block(0, 0, 10, 10, 0);
  EXPECT_EQ(DetectPatchCode(img.Info(), nullptr), kZerudBadBlock);
  for (auto change : std::vector<void (*)(ZerudPatchCodeParam&)>{
           [](ZerudPatchCodeParam& p) { p.size = 32; }, [](ZerudPatchCodeParam& p) { p.orientation = 4; },
           [](ZerudPatchCodeParam& p) { p.orientation = -1; }, [](ZerudPatchCodeParam& p) { p.parameter = -1; }}) {
    ZerudPatchCodeParam bad = b;
    change(bad);
    EXPECT_EQ(DetectPatchCode(img.Info(), &bad), kZerudBadBlock);
    EXPECT_EQ(IpGetLastError(), kZerudBadBlock);
  }
  EXPECT_EQ(DetectPatchCode(nullptr, &b), kZerudBadImage);
  ZerudImageInfo shortData = *img.Info();
  shortData.dataSize = 10;
  EXPECT_EQ(DetectPatchCode(&shortData, &b), kZerudBadImage);
  zerudtest::Image deep = zerudtest::Image::Make(20, 20, 16, 1);
  EXPECT_EQ(DetectPatchCode(deep.Info(), &b), kZerudUnsupported);
}

TEST(PatchCode, TheSearchAreaIsTheLeadingBandAtEachResolution) {
  struct Case {
    int x, y;
    int32_t length, across, start;
  };
  for (const Case& c : {Case{100, 100, 300, 0, 0}, Case{200, 300, 900, 0, 0}, Case{1, 2400, 7200, 0, 0}}) {
    int32_t length = -1, across = -1, start = -1;
    EXPECT_EQ(GetPatchSearchArea(c.x, c.y, &length, &across, &start), kZerudOk);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(across, c.across);
    EXPECT_EQ(start, c.start);
  }
  int32_t a = 0, b = 0, s = 0;
  for (auto [x, y] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{2401, 100}, std::pair{100, -5}})
    EXPECT_EQ(GetPatchSearchArea(x, y, &a, &b, &s), kZerudBadBlock) << x << " " << y;
  EXPECT_EQ(GetPatchSearchArea(100, 100, nullptr, &b, &s), kZerudBadBlock);
  EXPECT_EQ(GetPatchSearchArea(100, 100, &a, nullptr, &s), kZerudBadBlock);
  EXPECT_EQ(GetPatchSearchArea(100, 100, &a, &b, nullptr), kZerudBadBlock);
}

}  // namespace
