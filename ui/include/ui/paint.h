// Painting into windows without a screen: pens, brushes and device
// contexts that draw into a pixel surface per window, which tests read
// back; icons as named handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"
#include "ui/window.h"

namespace ui {

using GdiObject = uintptr_t;     // a pen or a brush; 0 is none
using PaintContext = uintptr_t;  // a device context; 0 is none
using IconHandle = uintptr_t;    // 0 is none

inline constexpr uint32_t kMsgSetIcon = 0x0170;  // wParam: the icon

// Pen styles: solid, or none at all.
inline constexpr int kPenSolid = 0;
inline constexpr int kPenNull = 5;
// Brush styles: solid, or hollow (nothing is filled).
inline constexpr uint32_t kBrushSolid = 0;
inline constexpr uint32_t kBrushHollow = 1;

struct BrushSpec {
  uint32_t style = kBrushSolid;
  uint32_t colour = 0;  // 0x00BBGGRR
  uintptr_t hatch = 0;
};

// System colours by index; the button face is the colour of dialogs.
inline constexpr int kColorButtonFace = 15;
inline constexpr uint32_t kButtonFaceColour = 0x00F0F0F0;
uint32_t GetSysColor(int index);

GdiObject CreatePen(int style, int width, uint32_t colour);
GdiObject CreateBrush(const BrushSpec& spec);
// False for an unknown object or one still selected into an open context;
// LastGdiError then says why.
bool DeleteObject(GdiObject object);
// The error number of the last failed call of this header on this thread.
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorBusy = 170;
uint32_t LastGdiError();

// A context that draws into the window's surface (the window's size; made
// on first use). A new context has a black 1-pixel pen and a white brush.
PaintContext GetDC(WindowId window);
bool ReleaseDC(WindowId window, PaintContext context);
struct PaintRecord {
  PaintContext context = 0;
  Rect paint;  // what is to be painted: the whole window
};
PaintContext BeginPaint(WindowId window, PaintRecord& record);
bool EndPaint(WindowId window, const PaintRecord& record);

// Selects a pen or brush; returns the one of that kind selected before, 0
// when the context or object is not known.
GdiObject SelectObject(PaintContext context, GdiObject object);
// Fills [left, right) x [top, bottom) with the brush.
bool FillRect(PaintContext context, const Rect& rect, GdiObject brush);
// The shapes within [left, right) x [top, bottom): filled with the selected
// brush and outlined with the selected pen.
bool Rectangle(PaintContext context, int left, int top, int right, int bottom);
bool Ellipse(PaintContext context, int left, int top, int right, int bottom);
// The part of the ellipse cut off by the line between the points where
// the rays from its centre through (x1, y1) and (x2, y2) meet it, running
// counter-clockwise from the first to the second.
bool Chord(PaintContext context, int left, int top, int right, int bottom, int x1, int y1, int x2,
           int y2);
bool MoveTo(PaintContext context, int x, int y);
// A line from the current position to (x, y), the end point left out.
bool LineTo(PaintContext context, int x, int y);

// What has been painted into the window, 0x00BBGGRR per pixel (white where
// nothing was painted); empty for a window never painted.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
Surface GetSurface(WindowId window);

// Icons by resource name.
IconHandle CreateIcon(std::string_view name);
bool DestroyIcon(IconHandle icon);
bool IsIcon(IconHandle icon);
std::string GetIconName(IconHandle icon);

}  // namespace ui
