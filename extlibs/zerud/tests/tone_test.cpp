// Tone tables and show-through erasure: the per-pixel functions.
#include <gtest/gtest.h>

#include <numeric>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

std::array<uint8_t, 256> Identity() {
  std::array<uint8_t, 256> t;
  std::iota(t.begin(), t.end(), 0);
  return t;
}

TEST(ZerudGamma, NeutralSettingsKeepTheIdentityAndSettingsMoveIt) {
  auto t = Identity();
  ASSERT_EQ(GetGammaData(t.data(), 256, 8, 8, 0, 4), kZerudOk);
  EXPECT_EQ(t, Identity());
  auto bright = Identity();
  ASSERT_EQ(GetGammaData(bright.data(), 256, 8, 8, 40, 4), kZerudOk);
  EXPECT_EQ(bright[100], 140);
  EXPECT_EQ(bright[250], 255);
  auto steep = Identity(), flat = Identity();
  ASSERT_EQ(GetGammaData(steep.data(), 256, 24, 24, 0, 7 | 0x10000), kZerudOk);
  ASSERT_EQ(GetGammaData(flat.data(), 256, 24, 24, 0, 1), kZerudOk);
  EXPECT_GT(steep[200] - steep[60], 200 - 60);
  EXPECT_LT(flat[200] - flat[60], 200 - 60);
  for (int i = 1; i < 256; ++i) EXPECT_GE(steep[size_t(i)], steep[size_t(i) - 1]);
}

TEST(ZerudGamma, BadArgumentsAreRefused) {
  auto t = Identity();
  EXPECT_EQ(GetGammaData(nullptr, 256, 8, 8, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 255, 8, 8, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 16, 8, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 8, 3, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 8, 8, 200, 4), kZerudBadBlock);
  EXPECT_EQ(t, Identity()) << "nothing written on refusal";
}

TEST(ZerudGamma, EachColourThroughItsTableInEveryLayout) {
  std::array<uint8_t, 256> r, g, b;
  for (int i = 0; i < 256; ++i) {
    r[size_t(i)] = uint8_t(255 - i);
    g[size_t(i)] = uint8_t(i / 2);
    b[size_t(i)] = 7;
  }
  ZerudGammaParam p{sizeof(ZerudGammaParam), {r.data(), g.data(), b.data()}};
  for (bool planar : {false, true}) {
    Image im = Image::Make(5, 3, 8, 3, planar);
    std::fill(im.bytes.begin(), im.bytes.end(), uint8_t(100));
    ZerudImageInfo a = *im.Info(), c = a;
    ASSERT_EQ(GammaFuncEx(&a, &c, &p), kZerudOk);
    const uint8_t* red = im.Row(2, 0);
    const uint8_t* green = planar ? im.Row(2, 1) : red + 1;
    const uint8_t* blue = planar ? im.Row(2, 2) : red + 2;
    const size_t step = planar ? 1 : 3;
    EXPECT_EQ(red[4 * step], 155);
    EXPECT_EQ(green[4 * step], 50);
    EXPECT_EQ(blue[4 * step], 7);
  }
  Image grey = Image::Make(5, 3, 8, 1);
  ZerudGammaParam greyOnly{sizeof(ZerudGammaParam), {r.data(), nullptr, nullptr}};
  ASSERT_EQ(GammaFuncEx(grey.Info(), grey.Info(), &greyOnly), kZerudOk);
  EXPECT_EQ(grey.Row(1)[3], 255);
  Image colour = Image::Make(5, 3, 8, 3);
  EXPECT_EQ(GammaFuncEx(colour.Info(), colour.Info(), &greyOnly), kZerudBadBlock)
      << "colour needs three tables";
}

TEST(ZerudEraseBackPage, LightUncolouredMarksBecomePaperWhite) {
  Image im = Image::Make(4, 1, 8, 3);
  const uint8_t pixels[4][3] = {
      {215, 215, 212},  // show-through: light grey
      {40, 40, 40},     // print on this side: dark
      {230, 180, 180},  // a pale colour: kept
      {190, 190, 190},  // darker grey: partly lifted at level 4
  };
  for (int x = 0; x < 4; ++x) std::copy_n(pixels[x], 3, im.Row(0) + 3 * x);
  ZerudEraseBackPageParam p{sizeof(ZerudEraseBackPageParam), 4, 30};
  ASSERT_EQ(EraseBackPage(im.Info(), im.Info(), &p), 1);
  const uint8_t* out = im.Row(0);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[3], 40);
  EXPECT_EQ(out[6], 230);
  EXPECT_EQ(out[7], 180);
  EXPECT_GT(out[9], 190);
  EXPECT_LT(out[9], 255);
  // A weaker level leaves the light grey as it was.
  Image weak = Image::Make(1, 1, 8, 3);
  std::fill_n(weak.Row(0), 3, uint8_t(195));
  ZerudEraseBackPageParam level1{sizeof(ZerudEraseBackPageParam), 1, 30};
  ASSERT_EQ(EraseBackPage(weak.Info(), weak.Info(), &level1), 1);
  EXPECT_EQ(weak.Row(0)[0], 195);
}

TEST(ZerudEraseBackPage, FailureIsZero) {
  Image im = Image::Make(4, 1, 8, 3);
  ZerudEraseBackPageParam p{sizeof(ZerudEraseBackPageParam) + 4, 4, 30};
  EXPECT_EQ(EraseBackPage(im.Info(), im.Info(), &p), 0);
  p.size = sizeof(ZerudEraseBackPageParam);
  Image other = Image::Make(4, 2, 8, 3);
  EXPECT_EQ(EraseBackPage(other.Info(), im.Info(), &p), 0);
  EXPECT_EQ(EraseBackPage(nullptr, im.Info(), &p), 0);
}

}  // namespace
