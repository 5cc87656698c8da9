// Painting into windows without a screen: pens, brushes and device
// contexts that draw into a pixel surface per window, which tests read
// back; icons as named handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"
#include "ui/types.h"
#include "ui/window.h"

namespace ui {

using GdiObject = uintptr_t;     // a pen, brush, bitmap or font; 0 is none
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
// nothing was painted); empty for a window never painted. Where nothing
// was painted the window shows its dialog's background.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> painted;  // per pixel: 1 once something was painted there
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool Painted(int x, int y) const {
    return !painted.empty() && painted[size_t(y) * size_t(width) + size_t(x)] != 0;
  }
};
Surface GetSurface(WindowId window);

// --- Bitmaps: pictures of their own that memory contexts draw into and
// that are copied to windows. A bitmap from a program's resources is the
// image registered under its name (RegisterImage); by id, under
// ResourceName(id), "#236" for 236. 0 when there is no such image.
std::string ResourceName(int id);
GdiObject LoadBitmap(std::string_view name);
GdiObject LoadBitmap(int resourceId);
// A black bitmap of the size, to draw into through a memory context (a
// window's size, for a picture kept off the screen); 0 for a size below 1.
GdiObject CreateCompatibleBitmap(PaintContext context, int width, int height);
struct BitmapSize {
  int width = 0;
  int height = 0;
  bool operator==(const BitmapSize&) const = default;
};
BitmapSize GetBitmapSize(GdiObject bitmap);  // 0 x 0 for no bitmap
// The bitmap's pixels (a copy), row by row.
Image GetBitmapPixels(GdiObject bitmap);
// A static control's bitmap image: kMsgSetImage with kImageBitmap and the
// bitmap as lParam answers the one it had; kMsgGetImage with kImageBitmap
// answers the one it has (0 for none). The control does not own it: the
// caller keeps it alive while it is set and deletes it.
inline constexpr uint32_t kMsgSetImage = 0x0172;
inline constexpr uint32_t kMsgGetImage = 0x0173;
inline constexpr uintptr_t kImageBitmap = 0;
// A context over a bitmap instead of a window: it draws into the bitmap
// selected into it (SelectObject answers the one selected before; a new
// memory context holds a 1 x 1 bitmap of its own). Deleted with DeleteDC.
PaintContext CreateCompatibleDC(PaintContext context);
bool DeleteDC(PaintContext context);
// Copies [sx, sx + width) x [sy, sy + height) of the source to (x, y) of
// the destination, as it stands.
bool BitBlt(PaintContext destination, int x, int y, int width, int height, PaintContext source, int sx,
            int sy);
// The same, stretched from the source's sw x sh to width x height, with
// the pixels of the colour `transparent` left out: the destination shows
// through them.
bool TransparentBlt(PaintContext destination, int x, int y, int width, int height, PaintContext source,
                    int sx, int sy, int sw, int sh, uint32_t transparent);

// --- Text and curves, drawn with the toolkit's painter.
// A font object for a context (the layer's face at 11 pixels for an empty
// face and a height of 0).
GdiObject CreateFont(const Font& font);
// The colour of text, and of the cell behind it when the background mode
// is opaque (transparent by default: the text only).
inline constexpr int kBackgroundTransparent = 1;
inline constexpr int kBackgroundOpaque = 2;
bool SetTextColor(PaintContext context, uint32_t colour);
bool SetBackgroundMode(PaintContext context, int mode);
bool SetBackgroundColor(PaintContext context, uint32_t colour);
// Text in the rectangle with the selected font, aligned as asked,
// vertically centred; "&" marks no mnemonic here. What was written (the
// text, where, in which colour) is kept with the surface for tests, and
// its glyphs are drawn when the toolkit runs.
struct TextRun {
  std::string text;
  Rect rect;
  uint32_t colour = 0;
  Font font;
  TextAlign align = TextAlign::Left;
};
bool DrawText(PaintContext context, std::string_view text, const Rect& rect, TextAlign align = TextAlign::Left);
std::vector<TextRun> GetSurfaceText(WindowId window);
// Lines through the points with the selected pen, every point drawn (the
// last one too).
bool Polyline(PaintContext context, const std::vector<Point>& points);

// Icons by resource name.
IconHandle CreateIcon(std::string_view name);
bool DestroyIcon(IconHandle icon);
bool IsIcon(IconHandle icon);
std::string GetIconName(IconHandle icon);

}  // namespace ui
