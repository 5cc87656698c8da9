// Bitmaps from resources and at a window's size, memory contexts, block
// transfers with and without a colour key, curves and text: what each
// leaves in a window's surface.
#include "ui/paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/window.h"

using namespace ui;

// Named apart: the test sources are compiled together in batches.
namespace drawing_test {

constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kKey = 0x00D8E9EC;  // RGB(236, 233, 216)

// A picture of w x h whose pixel at (x, y) is f(x, y).
template <class F>
Image Picture(int w, int h, F f) {
  Image image{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.pixels.push_back(f(x, y));
  return image;
}

class UiDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateWindow(0, {ControlKind::Window, 0, "Dialog", {0, 0, 200, 100}});
    control_ = CreateWindow(dialog_, {ControlKind::Static, 1314, "", {10, 10, 30, 26}});  // 20 x 16
  }
  void TearDown() override { DestroyWindow(dialog_); }
  WindowId dialog_ = 0;
  WindowId control_ = 0;
};

TEST_F(UiDrawing, BitmapsComeFromTheProgramsResourcesById) {
  RegisterImage(ResourceName(236), Picture(5, 3, [](int x, int) { return x == 0 ? kRed : kGreen; }));
  EXPECT_EQ(ResourceName(236), "#236");
  const GdiObject bitmap = LoadBitmap(236);
  ASSERT_NE(bitmap, 0u);
  EXPECT_EQ(GetBitmapSize(bitmap), (BitmapSize{5, 3}));
  const Image pixels = GetBitmapPixels(bitmap);
  EXPECT_EQ(pixels.pixels[0], kRed);
  EXPECT_EQ(pixels.pixels[6], kGreen);
  EXPECT_EQ(LoadBitmap(999), 0u);
  EXPECT_EQ(GetBitmapSize(0x1234), (BitmapSize{0, 0}));
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(UiDrawing, AMemoryContextDrawsIntoItsBitmapWhichIsCopiedToTheWindow) {
  const PaintContext dc = GetDC(control_);
  // A picture kept off the screen at the window's size, as a graph keeps.
  const GdiObject picture = CreateCompatibleBitmap(dc, 20, 16);
  ASSERT_NE(picture, 0u);
  EXPECT_EQ(GetBitmapPixels(picture).pixels[0], 0u);  // black as made
  const PaintContext memory = CreateCompatibleDC(dc);
  ASSERT_NE(memory, 0u);
  const GdiObject own = SelectObject(memory, picture);
  ASSERT_NE(own, 0u);
  const GdiObject red = CreateBrush({kBrushSolid, kRed, 0});
  ASSERT_TRUE(FillRect(memory, {2, 3, 6, 5}, red));
  // Nothing reaches the window until it is copied.
  EXPECT_FALSE(GetSurface(control_).Painted(2, 3));
  ASSERT_TRUE(BitBlt(dc, 0, 0, 20, 16, memory, 0, 0));
  Surface s = GetSurface(control_);
  EXPECT_EQ(s.At(2, 3), kRed);
  EXPECT_EQ(s.At(5, 4), kRed);
  EXPECT_EQ(s.At(6, 4), 0u);
  EXPECT_TRUE(s.Painted(19, 15));
  // A part of the source to another place.
  ASSERT_TRUE(BitBlt(dc, 10, 10, 2, 2, memory, 2, 3));
  s = GetSurface(control_);
  EXPECT_EQ(s.At(10, 10), kRed);
  EXPECT_EQ(s.At(11, 11), kRed);
  EXPECT_EQ(s.At(12, 11), 0u);

  // The bitmap is in one context at a time, and stays while selected.
  const PaintContext other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, picture), 0u);
  EXPECT_EQ(LastGdiError(), kErrorBusy);
  EXPECT_FALSE(DeleteObject(picture));
  EXPECT_EQ(SelectObject(dc, picture), 0u);  // a window's context takes no bitmap
  EXPECT_EQ(SelectObject(memory, own), picture);
  EXPECT_TRUE(DeleteObject(picture));
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_FALSE(DeleteDC(dc));  // a window's is released, not deleted
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(ReleaseDC(control_, dc));
}

TEST_F(UiDrawing, ATransparentTransferLeavesTheKeyColourUnpainted) {
  // A check mark on white, as the pictures with a white key are drawn.
  RegisterImage(ResourceName(225), Picture(24, 20, [](int x, int y) { return x == y ? kRed : kWhite; }));
  const GdiObject mark = LoadBitmap(225);
  PaintRecord record;
  const PaintContext dc = BeginPaint(control_, record);
  const PaintContext memory = CreateCompatibleDC(dc);
  const GdiObject previous = SelectObject(memory, mark);
  const BitmapSize size = GetBitmapSize(mark);
  // In its own size: a window smaller than the picture shows its top-left.
  ASSERT_TRUE(TransparentBlt(dc, 0, 0, size.width, size.height, memory, 0, 0, size.width, size.height, kWhite));
  SelectObject(memory, previous);
  DeleteDC(memory);
  EndPaint(control_, record);
  const Surface s = GetSurface(control_);
  ASSERT_EQ(s.width, 20);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(s.At(i, i), kRed);
    EXPECT_TRUE(s.Painted(i, i));
  }
  EXPECT_FALSE(s.Painted(1, 0));
  EXPECT_FALSE(s.Painted(19, 2));
  DeleteObject(mark);
}

TEST_F(UiDrawing, ATransparentTransferStretchesAndKeysOnItsOwnColour) {
  const PaintContext dc = GetDC(control_);
  const PaintContext memory = CreateCompatibleDC(dc);
  const GdiObject picture = CreateCompatibleBitmap(dc, 2, 2);
  SelectObject(memory, picture);
  const GdiObject key = CreateBrush({kBrushSolid, kKey, 0});
  const GdiObject green = CreateBrush({kBrushSolid, kGreen, 0});
  FillRect(memory, {0, 0, 2, 2}, key);
  FillRect(memory, {1, 1, 2, 2}, green);
  // Two by two to eight by eight: each source pixel is a 4 x 4 block.
  ASSERT_TRUE(TransparentBlt(dc, 0, 0, 8, 8, memory, 0, 0, 2, 2, kKey));
  const Surface s = GetSurface(control_);
  EXPECT_FALSE(s.Painted(3, 3));
  EXPECT_TRUE(s.Painted(4, 4));
  EXPECT_EQ(s.At(7, 7), kGreen);
  EXPECT_FALSE(s.Painted(8, 8));
  EXPECT_FALSE(TransparentBlt(dc, 0, 0, 8, 8, 0x4321, 0, 0, 2, 2, kKey));
  EXPECT_EQ(LastGdiError(), kErrorInvalidHandle);
  SelectObject(memory, 0);
  DeleteDC(memory);
  DeleteObject(picture);
  DeleteObject(key);
  DeleteObject(green);
  ReleaseDC(control_, dc);
}

TEST_F(UiDrawing, ACurveRunsThroughEveryPointWithThePen) {
  const PaintContext dc = GetDC(control_);
  const GdiObject yellow = CreatePen(kPenSolid, 1, 0x0000FFFF);
  const GdiObject previous = SelectObject(dc, yellow);
  // A value of 0 on the bottom row, one of full scale one row above the
  // top, clipped.
  ASSERT_TRUE(Polyline(dc, {{0, 15}, {5, 15}, {5, -1}, {10, 8}}));
  const Surface s = GetSurface(control_);
  for (int x = 0; x <= 5; ++x) EXPECT_EQ(s.At(x, 15), 0x0000FFFFu) << x;
  for (int y = 0; y <= 15; ++y) EXPECT_EQ(s.At(5, y), 0x0000FFFFu) << y;
  EXPECT_TRUE(s.Painted(10, 8));  // the last point too
  EXPECT_FALSE(s.Painted(11, 8));
  EXPECT_FALSE(s.Painted(0, 14));
  int painted = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) painted += s.Painted(x, y);
  EXPECT_LT(painted, 40);  // a line one pixel wide, not a shape
  SelectObject(dc, previous);
  DeleteObject(yellow);
  ReleaseDC(control_, dc);
}

TEST_F(UiDrawing, TextIsKeptWithWhereAndHowItWasWritten) {
  const PaintContext dc = GetDC(dialog_);
  const GdiObject bold = CreateFont({"", 14, 700, false, false});
  SelectObject(dc, bold);
  SetTextColor(dc, kRed);
  SetBackgroundMode(dc, kBackgroundOpaque);
  SetBackgroundColor(dc, kGreen);
  ASSERT_TRUE(DrawText(dc, "No Shading Data.", {10, 20, 110, 40}, TextAlign::Center));
  const std::vector<TextRun> runs = GetSurfaceText(dialog_);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "No Shading Data.");
  EXPECT_EQ(runs[0].rect, (Rect{10, 20, 110, 40}));
  EXPECT_EQ(runs[0].colour, kRed);
  EXPECT_EQ(runs[0].font.weight, 700);
  EXPECT_EQ(runs[0].align, TextAlign::Center);
  // The opaque cell is filled whether or not glyphs can be drawn.
  const Surface s = GetSurface(dialog_);
  EXPECT_TRUE(s.Painted(10, 20));
  EXPECT_FALSE(s.Painted(110, 40));
  EXPECT_FALSE(SetBackgroundMode(dc, 7));
  EXPECT_FALSE(DeleteObject(bold));  // still selected
  ReleaseDC(dialog_, dc);
  EXPECT_TRUE(DeleteObject(bold));
}

TEST_F(UiDrawing, AStaticControlKeepsTheBitmapImageItIsHandedUnderASubclassToo) {
  RegisterImage(ResourceName(236), Picture(2, 2, [](int, int) { return kRed; }));
  const GdiObject first = LoadBitmap(236), second = LoadBitmap(236);
  EXPECT_EQ(SendMessage(control_, kMsgGetImage, kImageBitmap), 0);
  EXPECT_EQ(SendMessage(control_, kMsgSetImage, kImageBitmap, intptr_t(first)), 0);
  EXPECT_EQ(GdiObject(SendMessage(control_, kMsgGetImage, kImageBitmap)), first);
  // Other image kinds are not a static control's bitmap.
  EXPECT_EQ(SendMessage(control_, kMsgGetImage, 1), 0);
  int seen = 0;
  SubclassDlgItem(dialog_, 1314, [&](const WindowProc& next, WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    ++seen;
    return next(w, m, wp, lp);
  });
  EXPECT_EQ(GdiObject(SendMessage(control_, kMsgSetImage, kImageBitmap, intptr_t(second))), first);
  EXPECT_EQ(GdiObject(SendMessage(control_, kMsgGetImage, kImageBitmap)), second);
  EXPECT_EQ(seen, 2);
  // A window that is not a static control answers nothing.
  EXPECT_EQ(SendMessage(dialog_, kMsgSetImage, kImageBitmap, intptr_t(first)), 0);
  EXPECT_EQ(SendMessage(dialog_, kMsgGetImage, kImageBitmap), 0);
  // The control does not own what it was handed.
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_TRUE(DeleteObject(second));
}

TEST_F(UiDrawing, ASubclassSeesItsControlsMessagesFirstAndHandsOnTheRest) {
  std::vector<std::string> order;
  SetWindowProc(control_, [&](WindowId, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
    order.push_back("own " + std::to_string(m));
    return 7;
  });
  // Bound to the dialog's control by its id, as a class of the program
  // takes over a control of its template.
  const WindowId bound = SubclassDlgItem(dialog_, 1314, [&](const WindowProc& next, WindowId w, uint32_t m, uintptr_t wp,
                                                           intptr_t lp) -> intptr_t {
    order.push_back("first " + std::to_string(m));
    if (m == kMsgPaint) return 1;
    return next(w, m, wp, lp);
  });
  EXPECT_EQ(bound, control_);
  Subclass(control_, [&](const WindowProc& next, WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
    order.push_back("second " + std::to_string(m));
    return next(w, m, wp, lp) + 1;
  });
  EXPECT_EQ(SendMessage(control_, kMsgPaint), 2);
  EXPECT_EQ(SendMessage(control_, kMsgUser), 8);
  EXPECT_EQ(order, (std::vector<std::string>{"second 15", "first 15", "second 1024", "first 1024", "own 1024"}));
  // A window without a procedure of its own: the chain ends in 0.
  const WindowId bare = CreateWindow(dialog_, {ControlKind::Static, 20, "", {0, 0, 5, 5}});
  ASSERT_TRUE(Subclass(bare, [](const WindowProc& next, WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return next(w, m, wp, lp) + 5;
  }));
  EXPECT_EQ(SendMessage(bare, kMsgUser), 5);
  EXPECT_EQ(SubclassDlgItem(dialog_, 4242, [](const WindowProc&, WindowId, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }), 0u);
  EXPECT_FALSE(Subclass(0x77777, [](const WindowProc&, WindowId, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }));
}

}  // namespace drawing_test
