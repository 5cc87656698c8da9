// The clip and grey steps of the filter chain: pages cut to the page
// within the scanned data, colour pages turned to their luminance.
#include <gtest/gtest.h>

#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "filter_test_pages.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  uint8_t grey;
};

// White, the primaries and a mid colour, with the grey they must give.
constexpr Rgb kColours[] = {
    {255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 28}, {100, 150, 200, 140},
};
constexpr int32_t kCount = sizeof kColours / sizeof kColours[0];

std::unique_ptr<CImageInfo> ColourLine(int32_t order) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(kCount, 2, 8, 3, order);
  image->SetResolution(300, 300);
  const int32_t sync = image->Sync();
  for (int32_t y = 0; y < 2; ++y) {
    uint8_t* line = image->GetPtr() + y * (order == kLineInterleaved ? 3 * sync : sync);
    for (int32_t x = 0; x < kCount; ++x) {
      const uint8_t s[3] = {kColours[x].r, kColours[x].g, kColours[x].b};
      for (int c = 0; c < 3; ++c) (order == kLineInterleaved ? line[c * sync + x] : line[3 * x + c]) = s[c];
    }
  }
  return image;
}

TEST(FltColor2Gray, GivesTheLuminanceOfPixelAndLineInterleavedColour) {
  SDK_DRIVERC d;
  for (int32_t order : {kPixelInterleaved, kLineInterleaved}) {
    TIP tip;
    tip.lTrueSamplesPerPixel = 1;
    auto grey = d.FltColor2Gray(ColourLine(order), &tip, 7, nullptr);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->Spp(), 1);
    EXPECT_EQ(grey->Bps(), 8);
    EXPECT_EQ(grey->Width(), kCount);
    EXPECT_EQ(grey->Height(), 2);
    EXPECT_EQ(grey->XResolution(), 300);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < kCount; ++x)
        EXPECT_EQ(grey->GetPtr()[y * grey->Sync() + x], kColours[x].grey) << order << " " << x;
  }
}

TEST(FltColor2Gray, LeavesPagesThatAreToStayColourAndRefusesNothing) {
  SDK_DRIVERC d;
  TIP tip;
  tip.lTrueSamplesPerPixel = 3;
  auto image = ColourLine(kPixelInterleaved);
  CImageInfo* same = image.get();
  auto out = d.FltColor2Gray(std::move(image), &tip, 7, nullptr);
  EXPECT_EQ(out.get(), same);
  EXPECT_EQ(d.FltColor2Gray(nullptr, &tip, 7, nullptr), nullptr);
  EXPECT_EQ(d.FltColor2Gray(ColourLine(kPixelInterleaved), nullptr, 7, nullptr), nullptr);
}

// A grey block whose line y holds y + 1 in every pixel but the first
// `marked` columns, which hold 200.
std::unique_ptr<CImageInfo> Block(int32_t width, int32_t height, int32_t marked = 0) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, 8, 1, kLineInterleaved);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      filtertest::PixelRow(*image, y)[x] = x < marked ? 200 : uint8_t(y + 1);
  return image;
}

TEST(FltClip, CutsThePageOutOfTheData) {
  struct Case {
    const char* name;
    int flags;
    int32_t x, y, width, length;
    uint32_t state;
    int32_t validWidth;
    // The result: its size, and the level of its first line's last pixel.
    int32_t outWidth, outHeight;
    uint8_t last;
    // The length the record gives the page before (the data's are 23) and
    // afterwards.
    int32_t recordBefore, recordLength;
  } cases[] = {
      // A whole page is filled up to the record's length later: the lead is
      // no part of it.
      {"whole page: the lead goes, the page's length stays", 7, 0, 3, 10, 20, 0, 0, 10, 20, 4, 23, 20},
      {"whole page: the lead goes from a page shorter than its size", 7, 0, 3, 10, 21, 0, 0, 10, 20, 4, 23, 20},
      {"whole page: data short of the window are filled up to the page", 7, 0, 3, 10, 22, 0, 0, 10, 20, 4, 30, 22},
      // A page in blocks keeps the data's length: its last block is known by it.
      {"the first block drops the lead", 1, 0, 3, 10, 20, 0, 0, 10, 20, 4, 23, 23},
      {"a middle block is page all through", 0, 0, 3, 10, 30, 0, 0, 10, 23, 1, 23, 23},
      {"the page's place across the data", 7, 2, 0, 6, 30, 0, 0, 6, 23, 1, 23, 23},
      {"no size in the record keeps the data's", 7, 0, 0, 0, 0, 0, 0, 12, 23, 1, 23, 23},
      {"a page longer than its size is cut to it", 7, 0, 0, 10, 20, 0, 0, 10, 20, 1, 23, 20},
      {"deskew cuts later: only the sensor's width", 7, 0, 3, 10, 20, kStateDeskew, 8, 8, 23, 1, 23, 23},
  };
  for (const Case& c : cases) {
    SDK_DRIVERC d;
    TIP tip;
    tip.lXPosition = c.x;
    tip.lYPosition = c.y;
    tip.lAddScaleWidth = c.width;
    tip.lAddScaleLength = c.length;
    tip.lScanPageWidth = c.width;
    tip.lScannerState = c.state;
    tip.lDpiImageSensorValidWidth = c.validWidth;
    tip.lImageLength = c.recordBefore;
    auto out = d.FltClip(Block(12, 23, 2), &tip, c.flags, nullptr);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->Width(), c.outWidth) << c.name;
    EXPECT_EQ(out->Height(), c.outHeight) << c.name;
    EXPECT_EQ(out->Sync() % 4, 0) << c.name;
    EXPECT_EQ(out->GetPtr()[c.outWidth - 1], c.last) << c.name;
    // The marked columns lie left of the page's place.
    if (c.x > 0) {
      EXPECT_NE(out->GetPtr()[0], 200) << c.name;
    }
    EXPECT_EQ(tip.lImageLength, c.recordLength) << c.name;
  }
}

}  // namespace
