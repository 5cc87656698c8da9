// Full-colour drop-out and emphasis through the handle, info and image
// calls, as the chain's custom colour steps make them for one piece.
#include <gtest/gtest.h>

#include <vector>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

constexpr uint32_t kRed = 0x1E1EDC;  // 220, 30, 30 (red in the low byte)
constexpr uint8_t kRedInk[3] = {220, 30, 30};

// One call of the chain's custom step: handle, info, image, release.
Image Drop(Image& colour, uint32_t target, uint32_t range, bool dropOut) {
  ZerudFullColorDropParam p{};
  p.size = sizeof p;
  p.handle = CreateFullColorDropHandle();
  EXPECT_NE(p.handle, nullptr);
  p.colour = &target;
  p.dropOut = dropOut ? 1 : 0;
  p.one = 1;
  p.hueRange = range;
  EXPECT_EQ(SetFullColorDropInfo(&p), kZerudOk);
  Image grey = Image::Make(colour.info.width, colour.info.lines, 8, 1);
  EXPECT_EQ(FullColorDropFilterImage(grey.Info(), colour.Info(), &p), kZerudOk);
  EXPECT_EQ(ReleaseFullColorDropHandle(&p), kZerudOk);
  EXPECT_EQ(p.handle, nullptr);
  return grey;
}

double Mean(Image& grey, const zerudtest::PixelBox& b) {
  double sum = 0;
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x, ++n) sum += grey.Row(y)[x];
  return n ? sum / n : 0;
}

// A generated sheet turned grey, with a block of red text written over a
// blank stretch of it.
struct RedOnGrey {
  devsim::Sheet sheet;
  Image page;
  zerudtest::PixelBox red, text;
};

RedOnGrey MakePage() {
  RedOnGrey r{devsim::GenerateSheet(5, 0), {}, {}, {}};  // seed 5 sheet 0
  Image grey = zerudtest::SheetImage(r.sheet, true);
  r.page = Image::Make(grey.info.width, grey.info.lines, 8, 3);
  for (int y = 0; y < grey.info.lines; ++y)
    for (int x = 0; x < grey.info.width; ++x)
      std::fill_n(r.page.Row(y) + 3 * x, 3, grey.Row(y)[x]);
  // Red words in the page's top margin, and the first grey text block.
  r.red = {200, 20, 1200, 150};
  for (int y = r.red.y0; y < r.red.y1; ++y)
    for (int x = r.red.x0; x < r.red.x1; ++x)
      if ((x / 40) % 2 == 0 && (y / 20) % 2 == 0) std::copy_n(kRedInk, 3, r.page.Row(y) + 3 * x);
  for (const devsim::ContentBlock& b : r.sheet.truth.front)
    if (b.kind == "text") {
      r.text = zerudtest::BoxOf(b, 300);
      break;
    }
  return r;
}

TEST(ZerudFullColourDrop, RedTextDropsOutOfAGreyPage) {
  RedOnGrey r = MakePage();
  Image dropped = Drop(r.page, kRed, 40, true);
  EXPECT_GT(Mean(dropped, r.red), 250) << "the red words are gone";
  Image blueDropped = Drop(r.page, 0xFF0000, 40, true);  // blue: no effect here
  const double textBefore = Mean(blueDropped, r.text);
  EXPECT_NEAR(Mean(dropped, r.text), textBefore, 1.0) << "grey text stays";
  EXPECT_LT(Mean(dropped, r.text), 240);
  // Emphasis turns the same words black.
  Image emphasised = Drop(r.page, kRed, 40, false);
  EXPECT_LT(Mean(emphasised, {240, 40, 280, 60}), 5);
}

TEST(ZerudFullColourDrop, HueRangeDecidesWhatCountsAsTheColour) {
  // Orange (hue 30) against a red target (hue 0).
  Image px = Image::Make(2, 1, 8, 3);
  const uint8_t orange[3] = {230, 130, 30}, green[3] = {30, 170, 60};
  std::copy_n(orange, 3, px.Row(0));
  std::copy_n(green, 3, px.Row(0) + 3);
  const uint32_t red = 0x0000FF;
  EXPECT_LT(Drop(px, red, 40, true).Row(0)[0], 200) << "30 degrees off is outside 40";
  EXPECT_EQ(Drop(px, red, 120, true).Row(0)[0], 255) << "but well inside 120";
  EXPECT_EQ(Drop(px, red, 120, false).Row(0)[0], 0);
  EXPECT_EQ(Drop(px, red, 120, true).Row(0)[1], 115) << "green keeps its luminance";
}

TEST(ZerudFullColourDrop, HandlesNeverReleasedAreBounded) {
  // A caller that never releases cannot grow the library without limit.
  std::vector<ZerudHandle> handles;
  for (ZerudHandle h = CreateFullColorDropHandle(); h; h = CreateFullColorDropHandle()) {
    handles.push_back(h);
    ASSERT_LT(handles.size(), 100000u);
  }
  EXPECT_EQ(IpGetLastError(), kZerudLastErrorNoMemory);
  EXPECT_GT(handles.size(), 1000u);
  ZerudFullColorDropParam p{};
  p.size = sizeof p;
  p.handle = handles.back();
  ASSERT_EQ(ReleaseFullColorDropHandle(&p), kZerudOk);
  EXPECT_NE(p.handle = CreateFullColorDropHandle(), nullptr) << "a released slot serves again";
  EXPECT_NE(p.handle, handles.back()) << "under a new number";
  handles.back() = p.handle;
  for (ZerudHandle h : handles) {
    p.handle = h;
    ReleaseFullColorDropHandle(&p);
  }
}

TEST(ZerudFullColourDrop, BadBlocksAndHandles) {
  Image colour = Image::Make(4, 4, 8, 3);
  Image grey = Image::Make(4, 4, 8, 1);
  uint32_t target = kRed;
  ZerudFullColorDropParam p{};
  p.size = sizeof p;
  p.colour = &target;
  p.dropOut = 1;
  p.handle = reinterpret_cast<ZerudHandle>(uintptr_t(77));
  EXPECT_EQ(SetFullColorDropInfo(&p), kZerudBadState) << "a handle the library never gave";
  p.handle = CreateFullColorDropHandle();
  p.colour = nullptr;
  EXPECT_EQ(SetFullColorDropInfo(&p), kZerudBadBlock);
  p.colour = &target;
  p.hueRange = 400;
  EXPECT_EQ(SetFullColorDropInfo(&p), kZerudBadBlock);
  p.hueRange = 40;
  ASSERT_EQ(SetFullColorDropInfo(&p), kZerudOk);
  EXPECT_EQ(FullColorDropFilterImage(grey.Info(), grey.Info(), &p), kZerudUnsupported)
      << "a grey source";
  Image small = Image::Make(4, 3, 8, 1);
  EXPECT_EQ(FullColorDropFilterImage(small.Info(), colour.Info(), &p), kZerudTooSmall);
  ReleaseFullColorDropHandle(&p);
  p.handle = reinterpret_cast<ZerudHandle>(uintptr_t(1 << 12 | 1));
  EXPECT_EQ(FullColorDropFilterImage(grey.Info(), colour.Info(), &p), kZerudBadState);
}

}  // namespace
