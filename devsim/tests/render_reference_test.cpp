// The reading head's lines against a plain reference of it: every pixel
// sampled from the image on its own, every sample worked out one by one and
// put in its place through the sample map. The head skips sampling plain
// paper and copies its rows in blocks; what it delivers must be what the
// reference gives, byte for byte, for every paper, skew, resolution, colour
// or grey, side, window and kind of sheet. The squares it skips by are
// checked against a brute-force look at the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "frame_render.h"
#include "optics.h"
#include "plain_tiles.h"
#include "sensor_layout.h"
#include "sensor_model.h"

using devsim::FrameSource;
using devsim::RawFormat;
using devsim::Sheet;
using devsim::SheetSide;
using devsim::Target;

namespace render_reference_test {

constexpr uint64_t kSeed = 0x0DDBA11;

// ---- the reference: the head as it rendered pixel by pixel ----

constexpr double kMmPerInch = 25.4;
constexpr double kPaperWhite = 0.88;
constexpr float kPathBackground = 0.04f;
constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kOne = 256;  // the sampler's fixed point: 8 fraction bits
constexpr float kScale = static_cast<float>(kPaperWhite / 255 / (kOne * kOne));

using Reflectance = std::array<std::vector<float>, 3>;

// The reflectance of each pixel of one side's line.
void SampleLine(const Sheet& sheet, int side, const devsim::SensorGeometry& g,
                uint16_t yResolution, double delayMm, uint32_t line, Reflectance* out) {
  const SheetSide& image = side == 0 ? sheet.front : sheet.back;
  const devsim::SheetTruth& t = sheet.truth;
  const bool back = side != 0;
  const double width = t.widthMm, height = t.heightMm;
  const double centreX = t.leftMm + width / 2, centreY = t.leadMm + delayMm + height / 2;
  const double angle = t.skewDegrees * kPi / 180;
  const double cosA = std::cos(angle), sinA = std::sin(angle);
  const double pitch = kMmPerInch / g.dpi;
  const double lineMm = kMmPerInch / (yResolution ? yResolution : 300);
  const double sensorWidth = g.pixels * pitch;
  const bool usable = image.width > 0 && image.height > 0 && width > 0 && height > 0 &&
                      image.rgb.size() >= size_t{image.width} * image.height * 3;
  const double colScale = usable ? image.width / width : 1, rowScale = usable ? image.height / height : 1;
  const double y = (line + 0.5) * lineMm;
  const double xa = back ? sensorWidth - 0.5 * pitch : 0.5 * pitch;
  const double xb = back ? -pitch : pitch;
  const double dx0 = xa - centreX, dy = y - centreY;
  const double u0 = width / 2 + cosA * dx0 + sinA * dy, du = cosA * xb;
  const double v0 = height / 2 - sinA * dx0 + cosA * dy, dv = -sinA * xb;
  const double c0 = (back ? (width - u0) : u0) * colScale + 0.5;
  const double dc = (back ? -du : du) * colScale;
  const double r0 = v0 * rowScale + 0.5, dr = dv * rowScale;
  for (size_t p = 0; p < g.pixels; ++p) {
    const double u = u0 + du * p, v = v0 + dv * p;
    const bool paper = !(u < 0) && !(v < 0) && !(u >= width) && !(v >= height);
    if (!paper || !usable) {
      for (auto& c : *out) c[p] = paper ? static_cast<float>(kPaperWhite) : kPathBackground;
      continue;
    }
    const int64_t cf = static_cast<int64_t>((c0 + dc * p) * kOne);
    const int64_t rf = static_cast<int64_t>((r0 + dr * p) * kOne);
    const int64_t fx = cf & (kOne - 1), fy = rf & (kOne - 1);
    const int64_t w = image.width, h = image.height;
    const int64_t cl = (cf >> 8) - 1, rt = (rf >> 8) - 1;
    const int64_t x0 = std::min(std::max<int64_t>(cl, 0), w - 1), x1 = std::min(cl + 1, w - 1);
    const int64_t y0 = std::min(std::max<int64_t>(rt, 0), h - 1), y1 = std::min(rt + 1, h - 1);
    const auto at = [&](int64_t yy, int64_t xx, int c) { return int32_t{image.rgb[size_t((yy * w + xx) * 3 + c)]}; };
    for (int c = 0; c < 3; ++c) {
      const int32_t top = at(y0, x0, c) * int32_t(kOne - fx) + at(y0, x1, c) * int32_t(fx);
      const int32_t bottom = at(y1, x0, c) * int32_t(kOne - fx) + at(y1, x1, c) * int32_t(fx);
      (*out)[c][p] = static_cast<float>(top * int32_t(kOne - fy) + bottom * int32_t(fy)) * kScale;
    }
  }
}

uint16_t ToSample(float v) {
  const int s = static_cast<int>(v + 0.5f);
  return static_cast<uint16_t>(std::clamp(s, 0, int{devsim::kFullScale}));
}

// `count` lines of a document from line `first`, as the device sends them.
std::vector<uint8_t> ReferenceLines(const Sheet& sheet, const RawFormat& f, uint32_t first,
                                    uint32_t count, const std::vector<uint8_t>& adjust) {
  const devsim::SensorModel model(kSeed);
  const devsim::SensorGeometry g = devsim::GeometryFor(f.xResolution);
  const int sides = f.duplex ? 2 : 1;
  const auto settings = devsim::ParseAdjustData(adjust.data(), adjust.size());
  devsim::ColumnTables tables[2];
  for (int s = 0; s < sides; ++s)
    tables[s] = model.Columns(s, devsim::Lighting::Document, g, settings[s]);
  const std::vector<int32_t> map = devsim::RawSampleMap(f);
  const size_t rowBytes = devsim::RawRowBytes(f);
  const int rows = f.colour ? 3 : 1;
  std::vector<uint8_t> out(size_t{count} * rows * rowBytes);
  Reflectance refl[2];
  std::vector<uint16_t> image(size_t{g.pixels} * sides), raw(map.size());
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t line = first + i;
    for (int s = 0; s < sides; ++s) {
      for (auto& c : refl[s]) c.resize(g.pixels);
      SampleLine(sheet, s, g, f.yResolution, devsim::SideDelayMm(f, s), line, &refl[s]);
    }
    for (int row = 0; row < rows; ++row) {
      for (int s = 0; s < sides; ++s) {
        const devsim::ColumnTables& t = tables[s];
        const float* noise = model.NoiseRow(line, s, row);
        const Reflectance& re = refl[s];
        const uint8_t lamps = f.greyLamps[s];
        for (size_t p = 0; p < g.pixels; ++p) {
          float v;
          if (f.colour) {
            v = t.base[p] + t.lit[row][p] * re[row][p] + t.noise * noise[p];
          } else if (lamps == RawFormat::kAllLamps) {
            v = t.base[p] + t.lit[0][p] * re[0][p] + t.lit[1][p] * re[1][p] +
                t.lit[2][p] * re[2][p] + t.noise * noise[p];
          } else {
            float lit = t.base[p];
            for (int c = 0; c < 3; ++c)
              if ((lamps >> c & 1) != 0) lit += t.lit[c][p] * re[c][p];
            v = lit + t.noise * noise[p];
          }
          image[s * size_t{g.pixels} + p] = ToSample(v);
        }
      }
      for (size_t k = 0; k < map.size(); ++k) raw[k] = map[k] < 0 ? 0 : image[size_t(map[k])];
      devsim::PackSamples(raw.data(), raw.size(), f.bits, out.data() + (size_t{i} * rows + row) * rowBytes);
    }
  }
  return out;
}

// ---- the cases ----

// A sheet of our own at `dpi`: plain squares of a few colours (an
// off-white paper, a grey and a red block, a pure white band) whose edges
// fall anywhere in the image's squares, and fine detail between them.
Sheet PaintedSheet(uint32_t dpi, double widthMm, double heightMm) {
  Sheet s;
  for (SheetSide* side : {&s.front, &s.back}) {
    side->dpi = dpi;
    side->width = static_cast<uint32_t>(std::lround(widthMm * dpi / kMmPerInch));
    side->height = static_cast<uint32_t>(std::lround(heightMm * dpi / kMmPerInch));
    side->rgb.assign(size_t{side->width} * side->height * 3, 0);
    const bool back = side == &s.back;
    for (uint32_t y = 0; y < side->height; ++y)
      for (uint32_t x = 0; x < side->width; ++x) {
        uint8_t* p = &side->rgb[(size_t{y} * side->width + x) * 3];
        uint8_t rgb[3] = {250, 248, 240};  // the paper
        if (x % 101 < 37 && y % 89 < 45) {
          rgb[0] = rgb[1] = rgb[2] = back ? 120 : 128;  // a grey block
        } else if (x > side->width / 3 && x < side->width / 3 + 53 && y > 17) {
          rgb[0] = 255, rgb[1] = rgb[2] = 255;  // a white band next to the paper
        } else if ((x + 3 * y) % 211 < 29) {
          rgb[0] = 200, rgb[1] = 30, rgb[2] = 40;  // red bars
        } else if (y % 173 > 160) {
          rgb[0] = uint8_t(x * 7 + y), rgb[1] = uint8_t(x ^ y), rgb[2] = uint8_t(x + y * 5);  // detail
        }
        std::copy(rgb, rgb + 3, p);
      }
  }
  s.truth.widthMm = widthMm;
  s.truth.heightMm = heightMm;
  return s;
}

struct Case {
  const char* name;
  int sheet;  // 0: a generated card, 1: a generated A4, 2: painted at 200 dpi, 3: painted at 600 dpi
  double skewDegrees;
  uint16_t xResolution, yResolution;
  bool colour;
  uint8_t bits;
  bool duplex;
  uint32_t firstPixel, pixelCount;  // pixelCount 0: the whole sensor
  std::array<uint8_t, 2> greyLamps;
  double backDelayMm;
  uint32_t first, count;  // lines
};

Sheet MakeSheet(const Case& c) {
  // Each kind drawn once; the cases place copies of it.
  static const std::array<Sheet, 4> kinds{devsim::GenerateSheet(0, 2),  // a card
                                          devsim::GenerateSheet(6, 0),  // an A4
                                          PaintedSheet(200, 100, 80), PaintedSheet(600, 70, 40)};
  Sheet s = kinds.at(static_cast<size_t>(c.sheet));
  s.truth.skewDegrees = c.skewDegrees;
  s.truth.leftMm = (devsim::SensorWidthMm() - s.truth.widthMm) / 2 - 11.3;
  s.truth.leadMm = 3;
  return s;
}

const std::vector<uint8_t> kAdjust{14, 0, 9, 0, 0x02, 0xB0, 0x02, 0x9A, 0x02, 0xD4, 0x02, 0xA8, 0x02, 0x90,
                                   0x02, 0xC0, 17, 0, 8, 0, 0x02, 0xB8, 0x02, 0x94, 0x02, 0xCE, 0x02, 0xB0,
                                   0x02, 0x88, 0x02, 0xC8};
constexpr std::array<uint8_t, 2> kAll{RawFormat::kAllLamps, RawFormat::kAllLamps};

TEST(RenderReference, LinesAreThoseOfThePixelByPixelHead) {
  // Bands of lines that take in the paper's lead, its corners and its
  // print, and the path after it.
  const Case cases[] = {
      {"card colour duplex", 0, 2.37, 300, 300, true, 8, true, 0, 0, kAll, 10.16, 0, 220},
      {"card colour duplex tail", 0, -2.37, 300, 300, true, 8, true, 0, 0, kAll, 10.16, 560, 160},
      {"card grey front 12", 0, -4.9, 300, 300, false, 12, false, 0, 0, kAll, 0, 40, 200},
      {"card straight colour 600", 0, 0, 600, 600, true, 8, false, 0, 0, kAll, 0, 60, 140},
      {"card straight duplex grey", 0, 0, 300, 300, false, 8, true, 0, 0, kAll, -6.5, 0, 200},
      {"a4 skewed top", 1, -1.15, 300, 300, true, 8, true, 0, 0, kAll, 10.16, 0, 160},
      {"a4 window", 1, 3.3, 300, 150, false, 8, false, 601, 1777, kAll, 0, 200, 150},
      {"a4 drop-out", 1, 0.4, 300, 300, false, 8, true, 0, 0, {0x1, 0x6}, 10.16, 500, 120},
      {"painted 200 dpi colour", 2, 1.8, 300, 300, true, 8, true, 0, 0, kAll, 10.16, 0, 200},
      {"painted 200 dpi straight 12", 2, 0, 600, 300, true, 12, true, 0, 0, kAll, 10.16, 150, 120},
      {"painted 600 dpi grey window", 3, -2.6, 600, 600, false, 8, false, 1201, 3001, kAll, 0, 0, 200},
      {"painted 600 dpi duplex window", 3, 5, 300, 300, true, 8, true, 37, 2000, kAll, 3, 0, 200},
  };
  const devsim::Optics optics(kSeed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSource src;
    src.target = Target::Document;
    src.sheet = devsim::ShareSheet(MakeSheet(c));
    src.tiles = std::make_shared<const devsim::SheetTiles>(src.sheet);
    RawFormat& f = src.format;
    f.xResolution = c.xResolution;
    f.yResolution = c.yResolution;
    f.firstPixel = c.firstPixel;
    f.pixelCount = c.pixelCount ? c.pixelCount : 3 * devsim::GeometryFor(c.xResolution).steps;
    f.colour = c.colour;
    f.bits = c.bits;
    f.duplex = c.duplex;
    f.greyLamps = c.greyLamps;
    f.backDelayMm = c.backDelayMm;
    src.adjust = kAdjust;
    const uint32_t count = c.count;
    // Each band starts on the paper; the tail's goes on past its end.
    const uint32_t sheetLines = optics.SheetLines(*src.sheet, f.yResolution);
    ASSERT_LT(c.first, sheetLines);
    if (std::string(c.name).ends_with("tail")) {
      EXPECT_GT(c.first + count, sheetLines);
    }
    const std::vector<uint8_t> expected = ReferenceLines(*src.sheet, f, c.first, count, kAdjust);
    // In bands as the frame's workers render them, and a line on its own.
    std::vector<uint8_t> got(expected.size(), 0xA5);
    const size_t lineBytes = devsim::RawLineBytes(f);
    constexpr uint32_t kBand = 23;
    for (uint32_t at = 0; at < count; at += kBand)
      devsim::RenderFrameLines(optics, src, c.first + at, std::min(kBand, count - at),
                               got.data() + size_t{at} * lineBytes);
    ASSERT_EQ(got.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u) << "first at line "
                          << (std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin()) / lineBytes;
    // Without the squares, the head samples every pixel: the same lines.
    FrameSource plain = src;
    plain.tiles.reset();
    std::vector<uint8_t> sampled(expected.size());
    devsim::RenderFrameLines(optics, plain, c.first, count, sampled.data());
    EXPECT_TRUE(sampled == expected);
  }
}

// The reference itself sees the sheet: paper where the truth puts it, and
// the painted blocks' levels in their places, so that a reference that
// rendered nothing could not agree with a head that renders nothing.
TEST(RenderReference, TheReferenceSeesThePaperAndItsBlocks) {
  Case c{"straight", 2, 0, 300, 300, true, 8, false, 0, 0, kAll, 0, 0, 0};
  const Sheet sheet = MakeSheet(c);
  RawFormat f;
  f.xResolution = f.yResolution = 300;
  f.pixelCount = 3 * devsim::GeometryFor(300).steps;
  f.colour = true;
  // 40 lines into the paper: a grey block's rows.
  const auto line = static_cast<uint32_t>(3 * 300 / kMmPerInch + 40);
  Reflectance refl;
  const devsim::SensorGeometry g = devsim::GeometryFor(300);
  for (auto& r : refl) r.resize(g.pixels);
  SampleLine(sheet, 0, g, 300, 0, line, &refl);
  const size_t left = static_cast<size_t>(std::ceil(sheet.truth.leftMm * 300 / kMmPerInch));
  EXPECT_EQ(refl[0][left - 2], kPathBackground);
  // The first grey block spans the paper's first 37 of 101 image columns.
  EXPECT_NEAR(refl[1][left + 5], 128 / 255.0 * kPaperWhite, 1e-6);
  const std::vector<uint8_t> lines = ReferenceLines(sheet, f, line, 1, kAdjust);
  EXPECT_EQ(lines.size(), devsim::RawLineBytes(f));
}

// ---- the plain squares against a brute-force look ----

bool BrutePlain(const SheetSide& s, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t* rgb) {
  const uint8_t* first = &s.rgb[(size_t{y0} * s.width + x0) * 3];
  for (uint32_t y = y0; y <= y1; ++y)
    for (uint32_t x = x0; x <= x1; ++x)
      if (!std::equal(first, first + 3, &s.rgb[(size_t{y} * s.width + x) * 3])) return false;
  *rgb = uint32_t{first[0]} | uint32_t{first[1]} << 8 | uint32_t{first[2]} << 16;
  return true;
}

TEST(PlainTiles, AnswerAsALookAtEveryPixel) {
  const Sheet painted = PaintedSheet(200, 100, 80);
  const Sheet generated = devsim::GenerateSheet(0, 2);
  std::mt19937 engine(5);
  const auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
  for (const SheetSide* side : {&painted.front, &painted.back, &generated.front}) {
    const devsim::PlainTiles tiles(*side);
    int plain = 0, mixed = 0, missed = 0;
    for (int i = 0; i < 4000; ++i) {
      const uint32_t x0 = rng() % side->width, y0 = rng() % side->height;
      const uint32_t x1 = std::min(side->width - 1, x0 + rng() % 70);
      const uint32_t y1 = std::min(side->height - 1, y0 + rng() % 12);
      uint32_t want = 0, got = 0;
      const bool expected = BrutePlain(*side, x0, x1, y0, y1, &want);
      const bool answer = tiles.Plain(x0, x1, y0, y1, &got);
      // Plain squares may say "not plain" of a plain box that takes in part
      // of a mixed square; never "plain" of a box that is not.
      if (answer) {
        ASSERT_TRUE(expected) << x0 << ".." << x1 << " x " << y0 << ".." << y1;
        ASSERT_EQ(got, want);
      }
      plain += answer;
      mixed += !expected;
      missed += expected && !answer;
    }
    // Both answers come up, and most plain boxes are seen as plain.
    EXPECT_GT(plain, 400) << "mixed " << mixed << " missed " << missed;
    EXPECT_GT(mixed, 400) << "plain " << plain << " missed " << missed;
  }
  // A box of whole squares is plain exactly when every pixel in it is.
  const devsim::PlainTiles tiles(painted.front);
  constexpr uint32_t kT = devsim::PlainTiles::kTile;
  for (uint32_t ty = 0; ty + 1 < painted.front.height / kT; ++ty)
    for (uint32_t tx = 0; tx + 2 < painted.front.width / kT; ++tx) {
      uint32_t want = 0, got = 0;
      const uint32_t x0 = tx * kT, x1 = x0 + 3 * kT - 1, y0 = ty * kT, y1 = y0 + 2 * kT - 1;
      ASSERT_EQ(tiles.Plain(x0, x1, y0, y1, &got), BrutePlain(painted.front, x0, x1, y0, y1, &want))
          << tx << ", " << ty;
      EXPECT_EQ(got, want);
    }
  // Outside the image, or of an image the head does not sample: never plain.
  uint32_t rgb = 0;
  EXPECT_FALSE(tiles.Plain(0, painted.front.width, 0, 0, &rgb));
  EXPECT_FALSE(tiles.Plain(0, 0, 0, painted.front.height, &rgb));
  SheetSide cut = painted.front;
  cut.rgb.resize(cut.rgb.size() / 2);
  EXPECT_FALSE(devsim::PlainTiles(cut).Plain(0, 0, 0, 0, &rgb));
}

}  // namespace render_reference_test
