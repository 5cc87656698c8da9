// Bitmap controls: what a paint leaves in the control's surface.
#include <gtest/gtest.h>

#include "ui/BitmapControls.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace bitmap_controls_test {

using namespace ui;

constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kWhite = 0x00FFFFFF;

// A picture of w x h: a red diagonal, white elsewhere, blue in its last column.
Image Picture(int w, int h) {
  Image image{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.pixels.push_back(x == w - 1 ? kBlue : x == y ? kRed : kWhite);
  return image;
}

class BitmapControls : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateWindow(0, {ControlKind::Window, 0, "Dialog", {0, 0, 200, 100}});
    small_ = CreateWindow(dialog_, {ControlKind::Static, 1001, "", {10, 10, 18, 16}});  // 8 x 6
    large_ = CreateWindow(dialog_, {ControlKind::Static, 1002, "", {40, 10, 70, 40}});  // 30 x 30
    // The pictures are the program's, shared by every test of the process
    // (one process runs them all in the thread check): the tool's own
    // picture 203 must come back after, or a later test loads this one.
    savedDraw_ = FindImage(ResourceName(kBitmapDrawId));
    savedOther_ = FindImage(ResourceName(4711));
    RegisterImage(ResourceName(kBitmapDrawId), Picture(12, 12));
    RegisterImage(ResourceName(4711), Picture(4, 4));
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    // An empty image stands for none (FindImage answers width 0 for both).
    RegisterImage(ResourceName(kBitmapDrawId), savedDraw_);
    RegisterImage(ResourceName(4711), savedOther_);
  }
  WindowId dialog_ = 0, small_ = 0, large_ = 0;
  Image savedDraw_, savedOther_;
};

TEST_F(BitmapControls, WhiteShowsTheBackgroundAndTheRestOfALargerControlStaysUnpainted) {
  CBitmapDraw draw;
  ASSERT_TRUE(draw.SubclassDlgItem(1002, dialog_));
  EXPECT_EQ(draw.GetWindow(), large_);
  SendMessage(large_, kMsgPaint);
  const Surface s = GetSurface(large_);
  ASSERT_EQ(s.width, 30);
  for (int i = 0; i < 11; ++i) {
    EXPECT_TRUE(s.Painted(i, i));
    EXPECT_EQ(s.At(i, i), kRed);
    EXPECT_TRUE(s.Painted(11, i));
    EXPECT_EQ(s.At(11, i), kBlue);
  }
  EXPECT_FALSE(s.Painted(1, 0));  // white: the dialog's background
  EXPECT_FALSE(s.Painted(0, 5));
  EXPECT_FALSE(s.Painted(12, 0));  // beyond the picture
  EXPECT_FALSE(s.Painted(20, 20));
  EXPECT_FALSE(s.Painted(5, 12));
}

TEST_F(BitmapControls, ASmallControlShowsThePicturesTopLeft) {
  CBitmapDraw draw;
  ASSERT_TRUE(draw.SubclassDlgItem(1001, dialog_));
  SendMessage(small_, kMsgPaint);
  const Surface s = GetSurface(small_);
  ASSERT_EQ(s.width, 8);
  ASSERT_EQ(s.height, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.At(i, i), kRed);
  // Column 7 is white in the rows shown; the blue column 11 is cut off.
  for (int y = 0; y < 6; ++y) EXPECT_FALSE(s.Painted(7, y));
}

TEST_F(BitmapControls, IdZeroPaintsNothingAndTheFirstLoadedBitmapStays) {
  CTransparentedBmp bmp;
  ASSERT_TRUE(bmp.SubclassDlgItem(1002, dialog_));
  SendMessage(large_, kMsgPaint);
  const Surface none = GetSurface(large_);
  for (int y = 0; y < none.height; ++y)
    for (int x = 0; x < none.width; ++x) ASSERT_FALSE(none.Painted(x, y));

  bmp.SetBitmap(4711);
  SendMessage(large_, kMsgPaint);
  Surface s = GetSurface(large_);
  EXPECT_EQ(s.At(3, 0), kBlue);
  EXPECT_FALSE(s.Painted(11, 0));

  // A later id does not replace the bitmap already loaded.
  bmp.SetBitmap(kBitmapDrawId);
  SendMessage(large_, kMsgPaint);
  s = GetSurface(large_);
  EXPECT_FALSE(s.Painted(11, 0));
  EXPECT_EQ(s.At(3, 0), kBlue);
}

TEST_F(BitmapControls, AMissingPictureOrControlIsNoFault) {
  CTransparentedBmp missing(999);
  ASSERT_TRUE(missing.SubclassDlgItem(1001, dialog_));
  SendMessage(small_, kMsgPaint);
  const Surface s = GetSurface(small_);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) ASSERT_FALSE(s.Painted(x, y));
  CBitmapDraw none;
  EXPECT_FALSE(none.SubclassDlgItem(4242, dialog_));
}

TEST_F(BitmapControls, AStaticShowsTheImageItHoldsWithItsKeyColourLeftOut) {
  constexpr uint32_t kKey = 0x00D8E9EC;  // RGB(236, 233, 216)
  Image keyed{3, 1, {kKey, kWhite, kRed}};
  RegisterImage("keyed", keyed);
  RegisterImage("blue", Image{2, 2, {kBlue, kBlue, kBlue, kBlue}});
  const GdiObject first = LoadBitmap("keyed"), second = LoadBitmap("blue");
  CTransparentStatic picture;
  ASSERT_TRUE(picture.SubclassDlgItem(1002, dialog_));
  SendMessage(large_, kMsgPaint);  // no image: nothing
  EXPECT_FALSE(GetSurface(large_).Painted(2, 0));
  EXPECT_EQ(picture.GetPainted(), 0u);

  SendMessage(large_, kMsgSetImage, kImageBitmap, intptr_t(first));
  SendMessage(large_, kMsgPaint);
  Surface s = GetSurface(large_);
  EXPECT_FALSE(s.Painted(0, 0));  // the key colour shows the background
  EXPECT_TRUE(s.Painted(1, 0));   // white is a colour like any other here
  EXPECT_EQ(s.At(1, 0), kWhite);
  EXPECT_EQ(s.At(2, 0), kRed);
  EXPECT_EQ(picture.GetPainted(), first);

  // Another image shows at the next paint.
  SendMessage(large_, kMsgSetImage, kImageBitmap, intptr_t(second));
  SendMessage(large_, kMsgPaint);
  s = GetSurface(large_);
  EXPECT_EQ(s.At(0, 0), kBlue);
  EXPECT_EQ(s.At(1, 1), kBlue);
  EXPECT_EQ(picture.GetPainted(), second);
  DeleteObject(first);
  DeleteObject(second);
}

}  // namespace bitmap_controls_test
