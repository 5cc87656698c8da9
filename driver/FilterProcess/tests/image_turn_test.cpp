// Turning pages by quarter turns and 180 degrees: every format against a
// pixel-by-pixel reference, small images with known results, four turns
// as the identity, the angles and targets that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "FilterProcess/ImageTurn.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"

namespace {

using Image = std::unique_ptr<CImageInfo>;

struct Format {
  const char* name;
  int32_t bps, spp, order;
};

constexpr Format kBilevel{"bilevel", 1, 1, kLineInterleaved};
constexpr Format kGrey{"grey", 8, 1, kLineInterleaved};
constexpr Format kColourPixels{"colour pixel-interleaved", 8, 3, kPixelInterleaved};
constexpr Format kColourPlanes{"colour line-interleaved", 8, 3, kLineInterleaved};
constexpr Format kFormats[] = {kBilevel, kGrey, kColourPixels, kColourPlanes};

// Sample p of pixel (x, y), read and written by the format's own layout.
uint8_t& Byte(const CImageInfo& image, int x, int y, int p, int& bit) {
  uint8_t* data = image.GetPtr();
  const size_t sync = size_t(image.Sync());
  if (image.Bps() == 1) {
    bit = 7 - x % 8;
    return data[size_t(y) * sync + size_t(x / 8)];
  }
  bit = -1;
  if (image.Spp() == 1) return data[size_t(y) * sync + size_t(x)];
  if (image.RGBOrder() == kLineInterleaved) return data[size_t(y) * 3 * sync + size_t(p) * sync + size_t(x)];
  return data[size_t(y) * sync + size_t(x) * 3 + size_t(p)];
}

int Get(const CImageInfo& image, int x, int y, int p) {
  int bit;
  const uint8_t b = Byte(image, x, y, p, bit);
  return bit < 0 ? b : (b >> bit) & 1;
}

void Set(CImageInfo& image, int x, int y, int p, int value) {
  int bit;
  uint8_t& b = Byte(image, x, y, p, bit);
  if (bit < 0)
    b = uint8_t(value);
  else
    b = uint8_t((b & ~(1 << bit)) | (value & 1) << bit);
}

Image Make(const Format& f, int w, int h) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(w, h, f.bps, f.spp, f.order);
  std::memset(image->GetPtr(), 0, image->Size());
  image->SetResolution(300, 200);
  return image;
}

// Random pixels; the padding behind each line is set too, so that a turn
// that reads it shows.
Image Random(const Format& f, int w, int h, uint32_t seed) {
  Image image = Make(f, w, h);
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < image->Size(); ++i) image->GetPtr()[i] = uint8_t(random());
  return image;
}

// The target a caller makes for the turn: a quarter turn swaps width and
// height, a 1-bit target's lines rounded up to 8.
Image TargetFor(const Format& f, const CImageInfo& source, int angle) {
  const bool quarter = angle % 180 != 0;
  int lines = quarter ? source.Width() : source.Height();
  if (quarter && f.bps == 1) lines = (lines + 7) / 8 * 8;
  return Make(f, quarter ? source.Height() : source.Width(), lines);
}

Image Turned(const Format& f, const CImageInfo& source, int angle) {
  Image target = TargetFor(f, source, angle);
  geometry::TurnImage(*target, source, angle);
  return target;
}

// The clockwise turn by definition: target (r, c) from source (x, y).
void ExpectTurnOf(const CImageInfo& target, const CImageInfo& source, int angle, const char* what) {
  const int w = source.Width(), h = source.Height();
  const bool quarter = angle % 180 != 0;
  ASSERT_EQ(target.Width(), quarter ? h : w) << what;
  ASSERT_EQ(target.Height(), quarter ? w : h) << what;
  int wrong = 0;
  for (int r = 0; r < target.Height(); ++r)
    for (int c = 0; c < target.Width(); ++c)
      for (int p = 0; p < source.Spp(); ++p) {
        int x = 0, y = 0;
        if (angle == 90) x = r, y = h - 1 - c;
        if (angle == 270) x = w - 1 - r, y = c;
        if (angle == 180) x = w - 1 - c, y = h - 1 - r;
        if (Get(target, c, r, p) != Get(source, x, y, p) && ++wrong <= 3)
          ADD_FAILURE() << what << " angle " << angle << ": target (" << c << "," << r << ") plane " << p;
      }
}

bool SamePixels(const CImageInfo& a, const CImageInfo& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      for (int p = 0; p < a.Spp(); ++p)
        if (Get(a, x, y, p) != Get(b, x, y, p)) return false;
  return true;
}

// Sizes around the byte, block and tile edges, odd ones among them.
struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1, 1}, {10, 3}, {8, 8}, {9, 17}, {64, 64}, {65, 1}, {1, 70}, {131, 67}, {200, 129}};

TEST(ImageTurn, EveryFormatMatchesTheClockwiseTurnPixelForPixel) {
  uint32_t seed = 1;
  for (const Format& f : kFormats)
    for (const Size& s : kSizes)
      for (int angle : {90, 180, 270}) {
        Image source = Random(f, s.w, s.h, seed++);
        const std::string what = std::string(f.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
        ExpectTurnOf(*Turned(f, *source, angle), *source, angle, what.c_str());
      }
}

TEST(ImageTurn, FourQuarterTurnsAndTwoHalfTurnsGiveThePageBack) {
  for (const Format& f : kFormats)
    for (const Size& s : kSizes) {
      Image source = Random(f, s.w, s.h, uint32_t(s.w * 1000 + s.h));
      Image once = Turned(f, *source, 90);
      Image twice = Turned(f, *once, 90);
      Image thrice = Turned(f, *twice, 90);
      Image back = Turned(f, *thrice, 90);
      EXPECT_TRUE(SamePixels(*back, *source)) << f.name << " " << s.w << "x" << s.h;
      EXPECT_TRUE(SamePixels(*Turned(f, *once, 270), *source)) << f.name;
      EXPECT_TRUE(SamePixels(*Turned(f, *Turned(f, *source, 180), 180), *source)) << f.name;
      EXPECT_TRUE(SamePixels(*twice, *Turned(f, *source, 180))) << f.name;
    }
}

// A grey page of 3 x 2:  1 2 3 / 4 5 6.
TEST(ImageTurn, SmallGreyPageTurnsAsDrawn) {
  Image source = Make(kGrey, 3, 2);
  for (int i = 0; i < 6; ++i) Set(*source, i % 3, i / 3, 0, i + 1);
  struct Case {
    int angle;
    int w, h;
    std::vector<int> pixels;  // line by line
  };
  const Case cases[] = {
      {90, 2, 3, {4, 1, 5, 2, 6, 3}},
      {270, 2, 3, {3, 6, 2, 5, 1, 4}},
      {180, 3, 2, {6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    Image target = Turned(kGrey, *source, c.angle);
    ASSERT_EQ(target->Width(), c.w);
    ASSERT_EQ(target->Height(), c.h);
    std::vector<int> got;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) got.push_back(Get(*target, x, y, 0));
    EXPECT_EQ(got, c.pixels) << c.angle;
  }
}

// Colour samples keep their plane: red stays red after the turn, also when
// the target's planes are ordered differently from the source's.
TEST(ImageTurn, ColourPlanesStayApartAcrossPlaneOrders) {
  Image source = Make(kColourPixels, 2, 1);
  const uint8_t pixels[] = {10, 20, 30, 40, 50, 60};
  std::memcpy(source->GetPtr(), pixels, sizeof pixels);
  Image planes = Make(kColourPlanes, 1, 2);
  geometry::TurnImage(*planes, *source, 90);
  // Line 0 is the left pixel, line 1 the right one; each line holds its red,
  // green and blue rows one sync apart.
  const uint8_t* data = planes->GetPtr();
  const int sync = planes->Sync();
  EXPECT_EQ(data[0], 10);
  EXPECT_EQ(data[sync], 20);
  EXPECT_EQ(data[2 * sync], 30);
  EXPECT_EQ(data[3 * sync], 40);
  EXPECT_EQ(data[4 * sync], 50);
  EXPECT_EQ(data[5 * sync], 60);
  Image back = Make(kColourPixels, 2, 1);
  geometry::TurnImage(*back, *planes, 270);
  EXPECT_EQ(0, std::memcmp(back->GetPtr(), pixels, sizeof pixels));
}

// A 1-bit page 10 pixels wide and 3 lines high, its target made for 16
// lines: the turn leaves 3 pixels a line and 10 lines, and the padding
// behind each target line is clear.
TEST(ImageTurn, BilevelQuarterTurnSetsTheTargetHeightToTheSourceWidth) {
  Image source = Make(kBilevel, 10, 3);
  // Line 0: pixel 0 and 9 black; line 2: pixel 4 black.
  Set(*source, 0, 0, 0, 1);
  Set(*source, 9, 0, 0, 1);
  Set(*source, 4, 2, 0, 1);
  Image target = Make(kBilevel, 3, 16);
  std::memset(target->GetPtr(), 0xFF, target->Size());
  geometry::TurnImage(*target, *source, 90);
  EXPECT_EQ(target->Width(), 3);
  EXPECT_EQ(target->Height(), 10);
  // Clockwise: source line 0 becomes the right-most column.
  for (int r = 0; r < 10; ++r) {
    const uint8_t expected = uint8_t((r == 0 || r == 9 ? 0x20 : 0) | (r == 4 ? 0x80 : 0));
    EXPECT_EQ(target->GetPtr()[size_t(r) * size_t(target->Sync())], expected) << r;
  }
  ExpectTurnOf(*target, *source, 90, "bilevel 10x3");
}

TEST(ImageTurn, AnglesAreTakenModulo360AndOnlyTurnsAreAccepted) {
  Image source = Random(kGrey, 5, 3, 7);
  const Image r270 = Turned(kGrey, *source, 270);
  for (int angle : {-90, 630, -450}) {
    Image target = Make(kGrey, 3, 5);
    geometry::TurnImage(*target, *source, angle);
    EXPECT_TRUE(SamePixels(*target, *r270)) << angle;
  }
  Image target = Make(kGrey, 3, 5);
  geometry::TurnImage(*target, *source, -270);
  EXPECT_TRUE(SamePixels(*target, *Turned(kGrey, *source, 90)));
  for (int angle : {0, 45, 360, -360, 91, 1}) {
    Image t = Make(kGrey, 3, 5);
    try {
      geometry::TurnImage(*t, *source, angle);
      ADD_FAILURE() << angle << " was turned";
    } catch (int code) {
      EXPECT_EQ(code, PIX_ERR_SOFTWARE) << angle;
    }
  }
}

// Formats the turn does not know and targets that cannot take the turned
// page are refused without touching either image.
TEST(ImageTurn, RefusesOtherFormatsAndTargetsThatDoNotFit) {
  struct Case {
    const char* what;
    Format source, target;
    int sw, sh, tw, th, angle;
  };
  const Format grey16{"16-bit", 16, 1, kLineInterleaved};
  const Format twoSamples{"2 samples", 8, 2, kPixelInterleaved};
  const Case cases[] = {
      {"16-bit samples", grey16, grey16, 4, 3, 3, 4, 90},
      {"two samples", twoSamples, twoSamples, 4, 3, 3, 4, 90},
      {"bits differ", kGrey, kBilevel, 4, 3, 3, 4, 90},
      {"samples differ", kGrey, kColourPlanes, 4, 3, 3, 4, 90},
      {"target too narrow", kGrey, kGrey, 40, 30, 29, 40, 90},
      {"target too short", kGrey, kGrey, 40, 30, 30, 39, 270},
      {"half turn onto a swapped target", kGrey, kGrey, 40, 30, 30, 40, 180},
      {"bilevel target too short", kBilevel, kBilevel, 40, 30, 30, 39, 90},
  };
  for (const Case& c : cases) {
    Image source = Random(c.source, c.sw, c.sh, 3);
    Image keep = source->Clone();
    std::memcpy(keep->GetPtr(), source->GetPtr(), source->Size());
    Image target = Make(c.target, c.tw, c.th);
    try {
      geometry::TurnImage(*target, *source, c.angle);
      ADD_FAILURE() << c.what << " was turned";
    } catch (int code) {
      EXPECT_EQ(code, PIX_ERR_SOFTWARE) << c.what;
    }
    EXPECT_EQ(0, std::memcmp(keep->GetPtr(), source->GetPtr(), source->Size())) << c.what;
  }
  // A target without pixels, and an image onto itself.
  Image source = Random(kGrey, 4, 4, 5);
  CImageInfo empty;
  EXPECT_THROW(geometry::TurnImage(empty, *source, 90), int);
  EXPECT_THROW(geometry::TurnImage(*source, *source, 180), int);
}

TEST(ImageTurn, TheDriverTurnsThroughRotateImage) {
  SDK_DRIVERC d;
  Image source = Random(kColourPlanes, 33, 21, 11);
  Image target = Make(kColourPlanes, 21, 33);
  d.RotateImage(target.get(), source.get(), -90);
  ExpectTurnOf(*target, *source, 270, "driver");
  try {
    d.RotateImage(target.get(), nullptr, 90);
    ADD_FAILURE() << "no source was turned";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_SOFTWARE);
  }
}

}  // namespace
