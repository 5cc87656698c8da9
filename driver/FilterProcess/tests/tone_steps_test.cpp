// The grey step of the filter chain: colour pages become their luminance.
#include <gtest/gtest.h>

#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"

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

}  // namespace
