// Painting into windows without a screen: one table of surfaces, objects
// and contexts under one lock; the shapes are rasterised at pixel centres.
#include "ui/paint.h"

#include "backend.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <mutex>
#include <utility>

namespace ui {
namespace {

constexpr uintptr_t kFirstHandle = 0x20010;
constexpr uintptr_t kHandleStep = 4;
constexpr uint32_t kUnpainted = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kWhite = 0x00FFFFFF;

enum class Kind : uint8_t { Pen, Brush };

struct Object {
  Kind kind = Kind::Pen;
  int style = 0;
  int width = 1;
  uint32_t colour = 0;
  bool stock = false;
};

struct Context {
  WindowId window = 0;
  GdiObject pen = 0;
  GdiObject brush = 0;
  Point position;
};

struct Paint {
  // Guards every field: the handles and what they stand for.
  std::mutex lock;
  uintptr_t next = kFirstHandle;
  std::map<GdiObject, Object> objects;
  std::map<PaintContext, Context> contexts;
  std::map<WindowId, Surface> surfaces;
  std::map<IconHandle, std::string> icons;
  GdiObject stockPen = 0;
  GdiObject stockBrush = 0;
};

Paint& P() {
  static Paint* paint = [] {
    auto* p = new Paint;  // outlives every thread that may still paint
    p->stockPen = p->next;
    p->objects[p->next] = {Kind::Pen, kPenSolid, 1, kBlack, true};
    p->next += kHandleStep;
    p->stockBrush = p->next;
    p->objects[p->next] = {Kind::Brush, int(kBrushSolid), 0, kWhite, true};
    p->next += kHandleStep;
    return p;
  }();
  return *paint;
}

thread_local uint32_t lastError = 0;

bool Fail(uint32_t error) {
  lastError = error;
  return false;
}

uintptr_t NewHandle(Paint& p) {
  uintptr_t h = p.next;
  p.next += kHandleStep;
  return h;
}

// The drawing state of one call, taken under the lock.
struct Canvas {
  Surface* surface = nullptr;
  const Object* pen = nullptr;
  const Object* brush = nullptr;

  void Put(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= surface->width || y >= surface->height) return;
    surface->pixels[size_t(y) * size_t(surface->width) + size_t(x)] = colour;
  }
  bool Fills() const { return brush && brush->style == int(kBrushSolid); }
  bool Outlines() const { return pen && pen->style != kPenNull; }
  int PenWidth() const { return std::max(pen ? pen->width : 1, 1); }
  // A dot of the pen's width around (x, y).
  void Dot(int x, int y) {
    int w = PenWidth();
    int from = -(w - 1) / 2;
    for (int dy = from; dy < from + w; ++dy)
      for (int dx = from; dx < from + w; ++dx) Put(x + dx, y + dy, pen->colour);
  }
};

// The canvas of a context; false when the context or its window is gone.
bool CanvasOf(Paint& p, PaintContext context, Canvas& canvas, Context** out = nullptr) {
  auto c = p.contexts.find(context);
  if (c == p.contexts.end()) return Fail(kErrorInvalidHandle);
  auto s = p.surfaces.find(c->second.window);
  if (s == p.surfaces.end()) return Fail(kErrorInvalidHandle);
  canvas.surface = &s->second;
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
  if (rx <= 0 || ry <= 0) return 2.0;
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
      bool edge = EllipseDistance(cx, cy, rx, ry, canvas.PenWidth(), x, y) > 1.0;
      if (edge && canvas.Outlines())
        canvas.Put(x, y, canvas.pen->colour);
      else if (canvas.Fills())
        canvas.Put(x, y, canvas.brush->colour);
    }
}

}  // namespace

uint32_t GetSysColor(int index) { return index == kColorButtonFace ? kButtonFaceColour : kBlack; }

GdiObject CreatePen(int style, int width, uint32_t colour) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  GdiObject h = NewHandle(p);
  p.objects[h] = {Kind::Pen, style, std::max(width, 1), colour, false};
  return h;
}

GdiObject CreateBrush(const BrushSpec& spec) {
  if (spec.style != kBrushSolid && spec.style != kBrushHollow) return Fail(kErrorInvalidHandle), 0;
  Paint& p = P();
  std::lock_guard guard(p.lock);
  GdiObject h = NewHandle(p);
  p.objects[h] = {Kind::Brush, int(spec.style), 0, spec.colour, false};
  return h;
}

bool DeleteObject(GdiObject object) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.objects.find(object);
  if (it == p.objects.end()) return Fail(kErrorInvalidHandle);
  if (it->second.stock) return true;
  for (const auto& [h, c] : p.contexts)
    if (c.pen == object || c.brush == object) return Fail(kErrorBusy);
  p.objects.erase(it);
  return true;
}

uint32_t LastGdiError() { return lastError; }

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
  if (s.width != width || s.height != height) {
    s.width = width;
    s.height = height;
    s.pixels.assign(size_t(width) * size_t(height), kUnpainted);
  }
  PaintContext h = NewHandle(p);
  p.contexts[h] = {window, p.stockPen, p.stockBrush, {}};
  return h;
}

bool ReleaseDC(WindowId window, PaintContext context) {
  {
    Paint& p = P();
    std::lock_guard guard(p.lock);
    auto it = p.contexts.find(context);
    if (it == p.contexts.end() || it->second.window != window) return Fail(kErrorInvalidHandle);
    p.contexts.erase(it);
  }
  // What was drawn is shown once the context is given back.
  detail::NotifyBackend(window, detail::Change::Surface);
  return true;
}

PaintContext BeginPaint(WindowId window, PaintRecord& record) {
  record.context = GetDC(window);
  std::optional<Rect> rect = GetWindowRect(window);
  record.paint = rect ? Rect{0, 0, rect->Width(), rect->Height()} : Rect{};
  return record.context;
}

bool EndPaint(WindowId window, const PaintRecord& record) { return ReleaseDC(window, record.context); }

GdiObject SelectObject(PaintContext context, GdiObject object) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto c = p.contexts.find(context);
  auto o = p.objects.find(object);
  if (c == p.contexts.end() || o == p.objects.end()) return Fail(kErrorInvalidHandle), 0;
  GdiObject& slot = o->second.kind == Kind::Pen ? c->second.pen : c->second.brush;
  return std::exchange(slot, object);
}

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
    double a = std::atan2((y - cy) / ry, (x - cx) / rx);
    return std::pair{cx + rx * std::cos(a), cy + ry * std::sin(a)};
  };
  auto [ax, ay] = onEllipse(x1, y1);
  auto [bx, by] = onEllipse(x2, y2);
  // Counter-clockwise on the screen (y down) keeps the side on which the
  // cross product of the chord and the point is not negative.
  DrawEllipse(canvas, left, top, right, bottom, [&](double x, double y) {
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0;
  });
  return true;
}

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
  c->position = {x, y};
  if (!canvas.Outlines()) return true;
  const int dx = std::abs(x - x0);
  const int dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1;
  const int sy = y0 < y ? 1 : -1;
  int err = dx + dy;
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

Surface GetSurface(WindowId window) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.surfaces.find(window);
  return it == p.surfaces.end() ? Surface{} : it->second;
}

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

std::string GetIconName(IconHandle icon) {
  Paint& p = P();
  std::lock_guard guard(p.lock);
  auto it = p.icons.find(icon);
  return it == p.icons.end() ? std::string() : it->second;
}

}  // namespace ui
