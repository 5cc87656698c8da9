// Painting into window surfaces, and the hooks a subclass needs: the
// procedure a window has, and word of its destruction.
#include "ui/paint.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/window.h"

namespace ui {
namespace {

TEST(PaintTest, DestroyTellsSubscribedWindowsParentFirstWhileTheyExist) {
  const WindowId parent = CreateWindow(0, {ControlKind::Window, 0, "Dlg", {0, 0, 50, 50}});
  const WindowId quiet = CreateWindow(parent, {ControlKind::Static, 1, "", {0, 0, 5, 5}});
  const WindowId child = CreateWindow(parent, {ControlKind::Static, 2, "", {0, 0, 5, 5}});
  std::vector<WindowId> told;
  auto proc = [&](WindowId w, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
    if (m == kMsgDestroy) {
      EXPECT_TRUE(IsWindow(w));
      told.push_back(w);
      if (w == child) {
        EXPECT_TRUE(DestroyWindow(w));  // going already: not told again
      }
    }
    return 0;
  };
  for (WindowId w : {parent, quiet, child}) SetWindowProc(w, proc);
  EXPECT_TRUE(NotifyDestroy(parent));
  EXPECT_TRUE(NotifyDestroy(child));
  EXPECT_TRUE(GetWindowProc(child) != nullptr);
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_EQ(told, (std::vector<WindowId>{parent, child}));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_FALSE(NotifyDestroy(parent));
}

TEST(PaintTest, ShapesUseTheSelectedPenAndBrush) {
  const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Canvas", {0, 0, 20, 20}});
  const PaintContext dc = GetDC(w);
  ASSERT_NE(dc, 0u);
  const GdiObject red = CreatePen(kPenSolid, 1, 0x0000FF);
  const GdiObject blue = CreateBrush({kBrushSolid, 0xFF0000, 0});
  const GdiObject stockPen = SelectObject(dc, red);
  const GdiObject stockBrush = SelectObject(dc, blue);
  ASSERT_NE(stockPen, 0u);
  EXPECT_FALSE(DeleteObject(red));  // still selected
  EXPECT_EQ(LastGdiError(), kErrorBusy);

  // A chord from the bottom to the top runs counter-clockwise through the
  // right side, which is filled.
  EXPECT_TRUE(Chord(dc, 0, 0, 20, 20, 10, 20, 10, 0));
  Surface s = GetSurface(w);
  EXPECT_EQ(s.At(15, 10), 0xFF0000u);
  EXPECT_EQ(s.At(4, 10), 0xFFFFFFu);  // left half untouched
  EXPECT_EQ(s.At(19, 10), 0x0000FFu);  // the outline

  EXPECT_TRUE(MoveTo(dc, 0, 0));
  EXPECT_TRUE(LineTo(dc, 3, 0));
  s = GetSurface(w);
  EXPECT_EQ(s.At(2, 0), 0x0000FFu);
  EXPECT_EQ(s.At(3, 0), 0xFFFFFFu);  // the end point is left out

  const GdiObject hollow = CreateBrush({kBrushHollow, 0, 0});
  SelectObject(dc, hollow);
  EXPECT_TRUE(Rectangle(dc, 0, 12, 6, 18));
  s = GetSurface(w);
  EXPECT_EQ(s.At(0, 12), 0x0000FFu);
  EXPECT_EQ(s.At(2, 14), 0xFFFFFFu);

  SelectObject(dc, stockPen);
  SelectObject(dc, stockBrush);
  EXPECT_TRUE(ReleaseDC(w, dc));
  for (GdiObject o : {red, blue, hollow}) EXPECT_TRUE(DeleteObject(o));
  EXPECT_FALSE(DeleteObject(red));
  EXPECT_EQ(LastGdiError(), kErrorInvalidHandle);
  EXPECT_FALSE(Ellipse(dc, 0, 0, 1, 1));  // the context is gone
  DestroyWindow(w);
}

}  // namespace
}  // namespace ui
