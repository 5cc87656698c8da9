// Painting into windows without a screen: one table of surfaces, objects
// and contexts under one lock; the shapes are rasterised at pixel centres,
// curves by the toolkit's painter on a picture of their own, text by the
// back end's fonts when it runs.
#include "ui/paint.h"

#include "backend.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <mutex>
#include <utility>

namespace ui {
namespace {

// Zero is kept free to mean "no object" or "no context". The stock pen takes 0x20010 and the stock
// brush 0x20014, so callers' handles start at 0x20018.
constexpr uintptr_t kFirstHandle = 0x20010;
constexpr uintptr_t kHandleStep = 4;
// Equal to kWhite, so the colour alone cannot tell a blank pixel from one painted white;
// Surface::painted does that.
constexpr uint32_t kUnpainted = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorResourceNotFound = 1814;

// Decides which fields of an Object carry meaning and which slot of a context SelectObject
// exchanges.
enum class Kind : uint8_t { Pen, Brush, Bitmap, Font };

// One record serves all four kinds. The brace initialisers in P, CreatePen and CreateBrush depend
// on the order of these fields, so a new field belongs at the end or needs those changed too. The
// style is a pen constant or a brush constant according to the kind.
struct Object {
  Kind kind = Kind::Pen;
  int style = 0;
  int width = 1;
  uint32_t colour = 0;
  // DeleteObject answers true for such an object but leaves it in the table.
  bool stock = false;
  Surface bitmap;  // a bitmap's pixels
  Font font;       // a font's description
};

// Holds handles, not pointers: CanvasOf looks them up again for each drawing call, so nothing here
// can point at an erased object.
struct Context {
  WindowId window = 0;    // 0: a memory context
  GdiObject pen = 0;
  GdiObject brush = 0;
  GdiObject bitmap = 0;   // a memory context's
  // Remembered apart from `bitmap` because SelectObject may have swapped it out; DeleteDC erases
  // it through this field.
  GdiObject ownBitmap = 0;  // the 1 x 1 one a memory context starts with
  GdiObject font = 0;     // 0: the layer's
  uint32_t textColour = 0;
  uint32_t backgroundColour = 0x00FFFFFF;
  int backgroundMode = kBackgroundTransparent;
  // Where the next LineTo starts; set by MoveTo and by LineTo itself.
  Point position;
};

struct Paint {
  // Guards every field: the handles and what they stand for.
  std::mutex lock;
  // Only grows, and serves objects, contexts and icons alike. A deleted handle is therefore not
  // handed out again, and a handle of one table is not found in another.
  uintptr_t next = kFirstHandle;
  std::map<GdiObject, Object> objects;
  std::map<PaintContext, Context> contexts;
  std::map<WindowId, Surface> surfaces;
  // The runs DrawText recorded for a window, in drawing order. They are kept even when no glyphs
  // could be made.
  std::map<WindowId, std::vector<TextRun>> texts;
  std::map<IconHandle, std::string> icons;
  GdiObject stockPen = 0;
  GdiObject stockBrush = 0;
};

// The first call builds the table. The language lets one thread run the initialiser while others
// wait, which is why the stock objects are entered without taking the lock.
Paint& P() {
  static Paint* paint = [] {
    auto* p = new Paint;  // outlives every thread that may still paint
    p->stockPen = p->next;
    p->objects[p->next] = {Kind::Pen, kPenSolid, 1, kBlack, true, {}, {}};
    p->next += kHandleStep;
    p->stockBrush = p->next;
    p->objects[p->next] = {Kind::Brush, int(kBrushSolid), 0, kWhite, true, {}, {}};
    p->next += kHandleStep;
    return p;
  }();
  return *paint;
}

// Each thread sees its own last failure. Successful calls do not reset it, so it tells something
// only right after a call that failed.
thread_local uint32_t lastError = 0;

// Returns false so that a bool function can return it directly; functions that return a handle
// write `Fail(...), 0` to record the error and yield zero.
bool Fail(uint32_t error) {
  lastError = error;
  return false;
}

// The caller must hold the lock, or two threads could get the same handle.
uintptr_t NewHandle(Paint& p) {
  uintptr_t h = p.next;
  p.next += kHandleStep;
  return h;
}

// The drawing state of one call, taken under the lock.
struct Canvas {
  // These point into the maps of Paint, so a Canvas may be used only while the lock that was held
  // when it was filled is still held. Inserting into a std::map leaves them valid; erasing the
  // entry does not.
  Surface* surface = nullptr;
  const Object* pen = nullptr;
  const Object* brush = nullptr;

  // Clips to the surface, so the shapes may run past its borders without checks of their own.
  // Pixels lie row by row: on a surface 10 wide, (3, 2) is index 23.
  void Put(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= surface->width || y >= surface->height) return;
    const size_t at = size_t(y) * size_t(surface->width) + size_t(x);
    surface->pixels[at] = colour;
    // Bitmaps keep an empty `painted`, as NewBitmap fills only the pixels; the marks exist for
    // window surfaces.
    if (!surface->painted.empty()) surface->painted[at] = 1;
  }
  bool Fills() const { return brush && brush->style == int(kBrushSolid); }
  bool Outlines() const { return pen && pen->style != kPenNull; }
  // At least 1 even without a pen, so the shapes can compute an edge band in any case. When the
  // pen draws nothing, that band is filled with the brush instead.
  int PenWidth() const { return std::max(pen ? pen->width : 1, 1); }
  // A dot of the pen's width around (x, y).
  void Dot(int x, int y) {
    int w = PenWidth();
    // Division truncates towards zero, so an even width has its extra pixel to the right and
    // below: width 3 covers -1 to 1, width 4 covers -1 to 2. The pen is used unchecked here, so
    // the caller must have asked Outlines first.
    int from = -(w - 1) / 2;
    for (int dy = from; dy < from + w; ++dy)
      for (int dx = from; dx < from + w; ++dx) Put(x + dx, y + dy, pen->colour);
  }
};

// What a context draws into: its window's surface or its bitmap; null
// when either is gone.
Surface* TargetOf(Paint& p, const Context& c) {
  // The window decides: a memory context has window 0 and falls through to its bitmap.
  if (c.window) {
    auto s = p.surfaces.find(c.window);
    return s == p.surfaces.end() ? nullptr : &s->second;
  }
  auto b = p.objects.find(c.bitmap);
  return b == p.objects.end() ? nullptr : &b->second.bitmap;
}

// The canvas of a context; false when the context or its window is gone.
bool CanvasOf(Paint& p, PaintContext context, Canvas& canvas, Context** out = nullptr) {
  auto c = p.contexts.find(context);
  if (c == p.contexts.end()) return Fail(kErrorInvalidHandle);
  canvas.surface = TargetOf(p, c->second);
  if (!canvas.surface) return Fail(kErrorInvalidHandle);
  // A missing pen or brush is no error. The pointer stays null, and Outlines or Fills then answers
  // false.
  auto pen = p.objects.find(c->second.pen);
  auto brush = p.objects.find(c->second.brush);
  canvas.pen = pen == p.objects.end() ? nullptr : &pen->second;
  canvas.brush = brush == p.objects.end() ? nullptr : &brush->second;
  if (out) *out = &c->second;
  return true;
}

// Where a pixel centre lies in an ellipse: its normalised squared distance
// from the centre (1 on the boundary), for radii shrunk by `inset`.
double EllipseDistance(double cx, double cy, double rx, double ry, double inset, int x, int y) {
  rx -= inset;
  ry -= inset;
  // A pen as thick as the radius leaves no interior. The value 2.0 counts as outside, so
  // DrawEllipse treats the whole shape as outline: a box 4 wide has radius 2, and a pen of width 2
  // shrinks it to 0.
  if (rx <= 0 || ry <= 0) return 2.0;
  // The half moves from the pixel's corner to its centre. In a 4 x 4 box at the origin, pixel (0,
  // 0) gives 0.75² + 0.75² = 1.125 and is left out, while (1, 0) gives 0.0625 + 0.5625 = 0.625 and
  // is drawn.
  double dx = (x + 0.5 - cx) / rx;
  double dy = (y + 0.5 - cy) / ry;
  return dx * dx + dy * dy;
}

// Fills and outlines the ellipse of the box, the pixels kept by `keep`.
template <class Keep>
void DrawEllipse(Canvas& canvas, int left, int top, int right, int bottom, Keep keep) {
  if (right <= left || bottom <= top) return;
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0;
  const double ry = (bottom - top) / 2.0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      if (EllipseDistance(cx, cy, rx, ry, 0, x, y) > 1.0 || !keep(x + 0.5, y + 0.5)) continue;
      // A pixel inside the full ellipse but outside the one shrunk by the pen's width belongs to
      // the outline, so a thick pen grows inwards and stays in the box.
      bool edge = EllipseDistance(cx, cy, rx, ry, canvas.PenWidth(), x, y) > 1.0;
      if (edge && canvas.Outlines())
        canvas.Put(x, y, canvas.pen->colour);
      else if (canvas.Fills())
        canvas.Put(x, y, canvas.brush->colour);
    }
}

}  // namespace

namespace detail {
namespace {
// Atomic because it may be set on one thread while another draws text; null means that no glyphs
// can be made.
std::atomic<TextMaskMaker> g_textMaskMaker{nullptr};
}  // namespace

void SetTextMaskMaker(TextMaskMaker maker) { g_textMaskMaker.store(maker); }

// The pointer is loaded once, so the check and the call see the same maker. An empty result means
// nothing to draw; any other must hold width * height bytes, row by row, since DrawText indexes it
// that way.
std::vector<uint8_t> TextMask(const TextRun& run, int width, int height) {
  const TextMaskMaker maker = g_textMaskMaker.load();
  if (!maker || width <= 0 || height <= 0 || run.text.empty()) return {};
  return maker(run, width, height);
}
}  // namespace detail

uint32_t GetSysColor(int index) { return index == kColorButtonFace ? kButtonFaceColour : kBlack; }

GdiObject CreatePen(int style, int width, uint32_t colour) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  GdiObject h = NewHandle(p);
  // A width below 1 becomes 1. Drawing distinguishes only kPenNull; other styles give a solid
  // line.
  p.objects[h] = {Kind::Pen, style, std::max(width, 1), colour, false, {}, {}};
  return h;
}

GdiObject CreateBrush(const BrushSpec& spec) {
  if (spec.style != kBrushSolid && spec.style != kBrushHollow) return Fail(kErrorInvalidHandle), 0;
  Paint& p = P();
  std::lock_guard guard(p.lock);
  GdiObject h = NewHandle(p);
  p.objects[h] = {Kind::Brush, int(spec.style), 0, spec.colour, false, {}, {}};
  return h;
}

// The object must be out of all contexts first: callers select the former object back, then
// delete. An object still selected is refused with kErrorBusy.
bool DeleteObject(GdiObject object) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.objects.find(object);
  if (it == p.objects.end()) return Fail(kErrorInvalidHandle);
  if (it->second.stock) return true;
  for (const auto& [h, c] : p.contexts)
    if (c.pen == object || c.brush == object || c.bitmap == object || c.font == object) return Fail(kErrorBusy);
  p.objects.erase(it);
  return true;
}

uint32_t LastGdiError() { return lastError; }

// A window has one surface, shared by its contexts and kept after ReleaseDC, so a later context
// draws on top of what is already there.
PaintContext GetDC(WindowId window) {
  std::optional<Rect> rect = GetWindowRect(window);
  if (!rect) return Fail(kErrorInvalidHandle), 0;
  Paint& p = P();
  std::lock_guard guard(p.lock);
  // Surfaces of windows that are gone are dropped here.
  for (auto it = p.surfaces.begin(); it != p.surfaces.end();)
    it = it->first != window && !IsWindow(it->first) ? p.surfaces.erase(it) : std::next(it);
  Surface& s = p.surfaces[window];
  const int width = std::max(rect->Width(), 0);
  const int height = std::max(rect->Height(), 0);
  // Pixels survive as long as the size does. A new size starts blank, and the recorded text goes
  // too, because it described the old picture.
  if (s.width != width || s.height != height) {
    s.width = width;
    s.height = height;
    s.pixels.assign(size_t(width) * size_t(height), kUnpainted);
    s.painted.assign(size_t(width) * size_t(height), 0);
    p.texts.erase(window);
  }
  PaintContext h = NewHandle(p);
  Context c;
  c.window = window;
  c.pen = p.stockPen;
  c.brush = p.stockBrush;
  p.contexts[h] = c;
  return h;
}

bool ReleaseDC(WindowId window, PaintContext context) {
  {
    // This block ends before the back end is notified, so the lock is free by then. Were it still
    // held, a back end calling GetSurface in response would block on it.
    Paint& p = P();
    std::lock_guard guard(p.lock);
    auto it = p.contexts.find(context);
    // The window must be the one the context was made for; otherwise the context stays alive.
    if (it == p.contexts.end() || it->second.window != window) return Fail(kErrorInvalidHandle);
    p.contexts.erase(it);
  }
  // What was drawn is shown once the context is given back.
  detail::NotifyBackend(window, detail::Change::Surface);
  return true;
}

// The area to paint is the whole window, with its origin at (0, 0) rather than at the window's
// position. For a window that does not exist the context is 0.
PaintContext BeginPaint(WindowId window, PaintRecord& record) {
  record.context = GetDC(window);
  std::optional<Rect> rect = GetWindowRect(window);
  record.paint = rect ? Rect{0, 0, rect->Width(), rect->Height()} : Rect{};
  return record.context;
}

bool EndPaint(WindowId window, const PaintRecord& record) { return ReleaseDC(window, record.context); }

// Returns the handle that was selected before, for the caller to put back. Zero usually means
// failure, but it is also the answer when the first font is selected, as a context starts without
// one.
GdiObject SelectObject(PaintContext context, GdiObject object) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto c = p.contexts.find(context);
  auto o = p.objects.find(object);
  if (c == p.contexts.end() || o == p.objects.end()) return Fail(kErrorInvalidHandle), 0;
  switch (o->second.kind) {
    case Kind::Pen: return std::exchange(c->second.pen, object);
    case Kind::Brush: return std::exchange(c->second.brush, object);
    case Kind::Font: return std::exchange(c->second.font, object);
    case Kind::Bitmap:
      // Only a memory context draws into a bitmap, and a bitmap is in one
      // context at a time.
      if (c->second.window) return Fail(kErrorInvalidHandle), 0;
      // Selecting the bitmap the context already holds passes this test and returns the same
      // handle.
      for (const auto& [h, other] : p.contexts)
        if (h != context && other.bitmap == object) return Fail(kErrorBusy), 0;
      return std::exchange(c->second.bitmap, object);
  }
  return 0;
}

// Uses the brush passed in, not the context's. Right and bottom are exclusive, so {0, 0, 2, 2}
// paints four pixels, and a hollow brush succeeds without painting.
bool FillRect(PaintContext context, const Rect& rect, GdiObject brush) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  Canvas canvas;
  if (!CanvasOf(p, context, canvas)) return false;
  auto b = p.objects.find(brush);
  if (b == p.objects.end() || b->second.kind != Kind::Brush) return Fail(kErrorInvalidHandle);
  if (b->second.style != int(kBrushSolid)) return true;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) canvas.Put(x, y, b->second.colour);
  return true;
}

bool Rectangle(PaintContext context, int left, int top, int right, int bottom) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  Canvas canvas;
  if (!CanvasOf(p, context, canvas)) return false;
  const int w = canvas.PenWidth();
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      // The outline lies inside the box. With a pen of width 1, a 5 x 5 box has 16 edge pixels and
      // 9 for the brush; with width 3 the bands overlap and all 25 are edge.
      bool edge = x < left + w || x >= right - w || y < top + w || y >= bottom - w;
      if (edge && canvas.Outlines())
        canvas.Put(x, y, canvas.pen->colour);
      else if (canvas.Fills())
        canvas.Put(x, y, canvas.brush->colour);
    }
  return true;
}

bool Ellipse(PaintContext context, int left, int top, int right, int bottom) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  Canvas canvas;
  if (!CanvasOf(p, context, canvas)) return false;
  DrawEllipse(canvas, left, top, right, bottom, [](double, double) { return true; });
  return true;
}

bool Chord(PaintContext context, int left, int top, int right, int bottom, int x1, int y1, int x2,
           int y2) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  Canvas canvas;
  if (!CanvasOf(p, context, canvas)) return false;
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0;
  const double ry = (bottom - top) / 2.0;
  // Where the rays through the two points meet the ellipse.
  auto onEllipse = [&](int x, int y) {
    // Dividing by the radii turns the ellipse into a circle before the angle is taken, so just the
    // direction of the point matters, not its distance. In the box (0, 0, 10, 20), the point (20,
    // 10) gives angle 0 and lands on (10, 10).
    double a = std::atan2((y - cy) / ry, (x - cx) / rx);
    return std::pair{cx + rx * std::cos(a), cy + ry * std::sin(a)};
  };
  auto [ax, ay] = onEllipse(x1, y1);
  auto [bx, by] = onEllipse(x2, y2);
  // Counter-clockwise on the screen (y down) keeps the side on which the
  // cross product of the chord and the point is not negative.
  DrawEllipse(canvas, left, top, right, bottom, [&](double x, double y) {
    // In a 10 x 10 box, going from (10, 5) to (0, 5) makes this -10 * (y - 5). The row centred at
    // 4.5 gives 5 and is kept, the one at 5.5 gives -5 and is dropped, so the upper half remains.
    // Two equal points give 0 everywhere, which keeps the full ellipse.
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0;
  });
  return true;
}

// Needs the context but no surface, so it does not go through CanvasOf.
bool MoveTo(PaintContext context, int x, int y) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto c = p.contexts.find(context);
  if (c == p.contexts.end()) return Fail(kErrorInvalidHandle);
  c->second.position = {x, y};
  return true;
}

bool LineTo(PaintContext context, int x, int y) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  Canvas canvas;
  Context* c = nullptr;
  if (!CanvasOf(p, context, canvas, &c)) return false;
  int x0 = c->position.x;
  int y0 = c->position.y;
  // Moved before the pen is looked at, so a chain of lines keeps its place even with a pen that
  // draws nothing.
  c->position = {x, y};
  if (!canvas.Outlines()) return true;
  const int dx = std::abs(x - x0);
  // Kept negative so that one error value can serve both tests in the loop, in every direction.
  const int dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1;
  const int sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  // Bresenham's line, without its end point: (0, 0) to (4, 2) puts dots at (0, 0), (1, 1), (2, 1)
  // and (3, 2). The next LineTo starts with the point left out, and a line to its own start draws
  // nothing.
  while (x0 != x || y0 != y) {
    canvas.Dot(x0, y0);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return true;
}

// Returns a copy, which the reader can use without the lock while painting goes on. A window
// without a surface yields a default Surface.
Surface GetSurface(WindowId window) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.surfaces.find(window);
  return it == p.surfaces.end() ? Surface{} : it->second;
}

// --- Bitmaps and memory contexts.

std::string ResourceName(int id) { return "#" + std::to_string(id); }

namespace {

// The caller must hold the lock. When `pixels` is given it must point to width * height values,
// which are copied; otherwise the bitmap is filled with `fill`.
GdiObject NewBitmap(Paint& p, int width, int height, const uint32_t* pixels, uint32_t fill) {
  const GdiObject h = NewHandle(p);
  Object& o = p.objects[h];
  o.kind = Kind::Bitmap;
  o.bitmap.width = width;
  o.bitmap.height = height;
  if (pixels) o.bitmap.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
  else o.bitmap.pixels.assign(size_t(width) * size_t(height), fill);
  return h;
}

// The source's pixel for a destination pixel, nearest to the stretched
// position; false outside the source.
bool SourcePixel(const Surface& source, int sx, int sy, int sw, int sh, int dw, int dh, int dx, int dy,
                 uint32_t& out) {
  // Multiplied in 64 bits so that large sizes do not overflow, then rounded down. Stretching 2
  // pixels to 4 reads 0, 0, 1, 1; shrinking 4 to 2 reads 0 and 2; equal sizes copy one to one.
  const int x = sx + int((int64_t(dx) * sw) / std::max(dw, 1));
  const int y = sy + int((int64_t(dy) * sh) / std::max(dh, 1));
  if (x < 0 || y < 0 || x >= source.width || y >= source.height) return false;
  out = source.pixels[size_t(y) * size_t(source.width) + size_t(x)];
  return true;
}

// Copies between two contexts (the same one allowed: the source is read
// before anything is written).
bool Transfer(PaintContext destination, int x, int y, int width, int height, PaintContext source, int sx,
              int sy, int sw, int sh, std::optional<uint32_t> transparent) {
  {
    Paint& p = P();
    std::lock_guard guard(p.lock);
    auto s = p.contexts.find(source);
    auto d = p.contexts.find(destination);
    if (s == p.contexts.end() || d == p.contexts.end()) return Fail(kErrorInvalidHandle);
    Surface* from = TargetOf(p, s->second);
    Canvas canvas;
    if (!from || !CanvasOf(p, destination, canvas)) return Fail(kErrorInvalidHandle);
    if (width < 0 || height < 0 || sw < 0 || sh < 0) return Fail(kErrorInvalidParameter);
    // Copied whatever the handles are: two different contexts of one window share a surface, so
    // comparing handles would not reveal an overlap.
    const Surface copy = *from;
    for (int dy = 0; dy < height; ++dy)
      for (int dx = 0; dx < width; ++dx) {
        uint32_t pixel = 0;
        // A pixel outside the source, like one of the transparent colour, leaves the destination
        // as it was.
        if (!SourcePixel(copy, sx, sy, sw, sh, width, height, dx, dy, pixel)) continue;
        if (transparent && pixel == *transparent) continue;
        canvas.Put(x + dx, y + dy, pixel);
      }
  }
  return true;
}

}  // namespace

// The pixels are copied into a new bitmap, which the caller selects into a memory context to draw
// and later deletes.
GdiObject LoadBitmap(std::string_view name) {
  const Image image = FindImage(name);
  if (image.width <= 0 || image.height <= 0) return Fail(kErrorResourceNotFound), 0;
  Paint& p = P();
  std::lock_guard guard(p.lock);
  return NewBitmap(p, image.width, image.height, image.pixels.data(), 0);
}

// An id is looked up by its text form, so 101 becomes "#101".
GdiObject LoadBitmap(int resourceId) { return LoadBitmap(ResourceName(resourceId)); }

GdiObject CreateCompatibleBitmap(PaintContext context, int width, int height) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  // The context is only checked for existence; nothing is taken from it, and the bitmap starts
  // black.
  if (!p.contexts.count(context)) return Fail(kErrorInvalidHandle), 0;
  if (width < 1 || height < 1) return Fail(kErrorInvalidParameter), 0;
  return NewBitmap(p, width, height, nullptr, kBlack);
}

BitmapSize GetBitmapSize(GdiObject bitmap) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.objects.find(bitmap);
  // An unknown handle or another kind of object gives an empty answer without setting the last
  // error.
  if (it == p.objects.end() || it->second.kind != Kind::Bitmap) return {};
  return {it->second.bitmap.width, it->second.bitmap.height};
}

Image GetBitmapPixels(GdiObject bitmap) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.objects.find(bitmap);
  if (it == p.objects.end() || it->second.kind != Kind::Bitmap) return {};
  return {it->second.bitmap.width, it->second.bitmap.height, it->second.bitmap.pixels};
}

PaintContext CreateCompatibleDC(PaintContext context) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  // Without a context the memory context is the screen's, as the system's.
  if (context && !p.contexts.count(context)) return Fail(kErrorInvalidHandle), 0;
  // Gives the new context a target from the start. Until a larger bitmap is selected, Put clips
  // drawing to this single pixel.
  const GdiObject own = NewBitmap(p, 1, 1, nullptr, kBlack);
  const PaintContext h = NewHandle(p);
  Context c;
  c.pen = p.stockPen;
  c.brush = p.stockBrush;
  c.bitmap = own;
  c.ownBitmap = own;
  p.contexts[h] = c;
  return h;
}

bool DeleteDC(PaintContext context) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.contexts.find(context);
  // Window contexts are refused here and end through ReleaseDC. A caller's bitmap still selected
  // is not erased, and can be deleted once the context is gone.
  if (it == p.contexts.end() || it->second.window) return Fail(kErrorInvalidHandle);
  p.objects.erase(it->second.ownBitmap);
  p.contexts.erase(it);
  return true;
}

bool BitBlt(PaintContext destination, int x, int y, int width, int height, PaintContext source, int sx, int sy) {
  return Transfer(destination, x, y, width, height, source, sx, sy, width, height, std::nullopt);
}

bool TransparentBlt(PaintContext destination, int x, int y, int width, int height, PaintContext source, int sx,
                    int sy, int sw, int sh, uint32_t transparent) {
  return Transfer(destination, x, y, width, height, source, sx, sy, sw, sh, transparent & 0x00FFFFFF);
}

// --- Text and curves.

GdiObject CreateFont(const Font& font) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  const GdiObject h = NewHandle(p);
  Object& o = p.objects[h];
  o.kind = Kind::Font;
  o.font = font;
  return h;
}

namespace {

// Runs `fn` under the lock, which is not recursive, so `fn` must not call a function that takes it
// again.
template <class Fn>
bool WithContext(PaintContext context, Fn fn) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto c = p.contexts.find(context);
  if (c == p.contexts.end()) return Fail(kErrorInvalidHandle);
  fn(c->second);
  return true;
}

}  // namespace

bool SetTextColor(PaintContext context, uint32_t colour) {
  return WithContext(context, [&](Context& c) { c.textColour = colour & 0x00FFFFFF; });
}

bool SetBackgroundMode(PaintContext context, int mode) {
  if (mode != kBackgroundTransparent && mode != kBackgroundOpaque) return Fail(kErrorInvalidParameter);
  return WithContext(context, [&](Context& c) { c.backgroundMode = mode; });
}

bool SetBackgroundColor(PaintContext context, uint32_t colour) {
  return WithContext(context, [&](Context& c) { c.backgroundColour = colour & 0x00FFFFFF; });
}

// Works in two locked steps with the glyphs made in between: the first records the run and paints
// the background, the second puts the text's pixels on top.
bool DrawText(PaintContext context, std::string_view text, const Rect& rect, TextAlign align) {
  TextRun run;
  bool opaque = false;
  uint32_t background = 0;
  {
    Paint& p = P();
    std::lock_guard guard(p.lock);
    Canvas canvas;
    Context* c = nullptr;
    if (!CanvasOf(p, context, canvas, &c)) return false;
    run.text = text;
    run.rect = rect;
    run.colour = c->textColour;
    run.align = align;
    // The description is copied into the run, so the font may be deleted afterwards. A context
    // without a font leaves the run's default one.
    if (auto f = p.objects.find(c->font); f != p.objects.end() && f->second.kind == Kind::Font) run.font = f->second.font;
    opaque = c->backgroundMode == kBackgroundOpaque;
    background = c->backgroundColour;
    if (c->window) p.texts[c->window].push_back(run);
    if (opaque)
      for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) canvas.Put(x, y, background);
  }
  // The glyphs come from the toolkit's fonts, made outside the lock: the
  // back end's thread may be reading a surface meanwhile.
  const std::vector<uint8_t> mask = detail::TextMask(run, rect.Width(), rect.Height());
  // Without glyphs the call still succeeds: the run is recorded and an opaque background painted.
  if (mask.empty()) return true;
  Paint& p = P();
  std::lock_guard guard(p.lock);
  Canvas canvas;
  // Looked up afresh, since the context may have been released while the lock was free; pointers
  // from the first step must not be reused.
  if (!CanvasOf(p, context, canvas)) return false;
  for (int y = 0; y < rect.Height(); ++y)
    for (int x = 0; x < rect.Width(); ++x)
      if (mask[size_t(y) * size_t(rect.Width()) + size_t(x)]) canvas.Put(rect.left + x, rect.top + y, run.colour);
  return true;
}

std::vector<TextRun> GetSurfaceText(WindowId window) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.texts.find(window);
  return it == p.texts.end() ? std::vector<TextRun>{} : it->second;
}

bool Polyline(PaintContext context, const std::vector<Point>& points) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  Canvas canvas;
  if (!CanvasOf(p, context, canvas)) return false;
  // An image without width or height is null in Qt and cannot be painted on, so an empty surface
  // is done here.
  if (points.empty() || !canvas.Outlines() || canvas.surface->width == 0 || canvas.surface->height == 0) return true;
  // The painter draws the pen's shape into a mask of the surface's size,
  // without smoothing, so that each pixel is the pen's colour or untouched.
  QImage mask(canvas.surface->width, canvas.surface->height, QImage::Format_Grayscale8);
  mask.fill(0);
  {
    // The painter must be gone before the mask is read; the block ends its work.
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::white);
    pen.setWidth(canvas.PenWidth());
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    QPolygon polygon;
    for (const Point& pt : points) polygon << QPoint(pt.x, pt.y);
    // Qt draws no line for a polyline of one point, so a single point needs its own call.
    if (points.size() == 1) painter.drawPoint(polygon[0]);
    else painter.drawPolyline(polygon);
  }
  for (int y = 0; y < mask.height(); ++y) {
    // Read by scan line because Qt may pad rows. The pixels go through Put, which also marks them
    // as painted.
    const uchar* row = mask.constScanLine(y);
    for (int x = 0; x < mask.width(); ++x)
      if (row[x]) canvas.Put(x, y, canvas.pen->colour);
  }
  return true;
}

// Keeps just the name and does not check that an image of that name exists. Icons have a table of
// their own, so they end with DestroyIcon and not DeleteObject.
IconHandle CreateIcon(std::string_view name) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  IconHandle h = NewHandle(p);
  p.icons[h] = std::string(name);
  return h;
}

bool DestroyIcon(IconHandle icon) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  return p.icons.erase(icon) > 0 || Fail(kErrorInvalidHandle);
}

bool IsIcon(IconHandle icon) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  return p.icons.count(icon) > 0;
}

// An unknown icon gives an empty string, as does one created with an empty name; IsIcon tells them
// apart.
std::string GetIconName(IconHandle icon) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.icons.find(icon);
  return it == p.icons.end() ? std::string() : it->second;
}

}  // namespace ui
