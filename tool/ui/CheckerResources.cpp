// The checker wizard's page templates, in dialog units with the font they
// were drawn for (the pages take the localized one), and its bitmaps.
#include "ui/CheckerResources.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/paint.h"

namespace {

constexpr uint32_t kPage = ui::kDialogChild | ui::kDialogSetFont;
constexpr uint32_t kPlain = ui::kItemVisible;
constexpr uint32_t kTabStop = ui::kItemVisible | ui::kItemTabStop;
constexpr uint32_t kBitmap = ui::kItemVisible | ui::kStaticBitmap;
constexpr uint32_t kEditRight = 0x2;  // the text at the right
constexpr uint32_t kValue = ui::kItemVisible | ui::kItemBorder | ui::kEditReadOnly | kEditRight;

// Every page is this size; the marks sit in a column at its right, the
// result list across its lower part, the buttons along its foot.
constexpr int kPageWidth = 320;
constexpr int kPageHeight = 240;
// Counted from the left margin of 7, this part ends at 212, four units short of the marks.
constexpr int kAreaWidth = 205;  // the page's own part at the left
constexpr int kMarkLeft = 216;
constexpr int kMarkTop = 7;
constexpr int kMarkStep = 14;
// A label starts 14 units right of its mark, at 230, and so ends at 316, inside the page's 320.
constexpr int kMarkLabelWidth = 86;
constexpr int kListTop = 112;
constexpr int kListBottom = 212;
// Buttons are 14 high and end at 233, which leaves the same margin of 7 below them as at the
// page's sides.
constexpr int kButtonTop = 219;

// The five marks' labels, in the order of their ids.
constexpr const char* kMarkLabels[kMarkCount] = {"Firmware Version Check", "USS Check", "Sensor Check",
                                                 "CMOS Check", "Motor Check"};

// What a page may change in the common frame; the defaults suit a page with a short status text
// and no controls of its own between status and list.
struct FrameOptions {
  int statusHeight = 40;
  bool retry = false;
  bool skipEnabled = true;
  int markFirst = kIdcMarkFirst;
  int listTop = kListTop;
};

// Builds the items the pages share. The callers append their own afterwards, so those follow the
// frame's buttons in the item order.
ui::DialogTemplate Frame(int id, const FrameOptions& o) {
  ui::DialogTemplate t;
  t.name = std::to_string(id);
  t.cx = kPageWidth;
  t.cy = kPageHeight;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = kPage;
  t.items.push_back({kIdcCheckStatus, "STATIC", "", 7, 7, kAreaWidth, o.statusHeight, kPlain});
  for (int i = 0; i < kMarkCount; ++i) {
    // The rows are 14 units apart: the first mark is at 7 and the fifth at 63, ending at 73.
    // Labels sit one unit lower to line up with the pictures.
    const int top = kMarkTop + i * kMarkStep;
    t.items.push_back({o.markFirst + i, "STATIC", "", kMarkLeft, top, 11, 10, kBitmap});
    t.items.push_back({ui::kNoControlId, "STATIC", kMarkLabels[i], kMarkLeft + 14, top + 1, kMarkLabelWidth, 8, kPlain});
  }
  // The foot of the list is fixed, so a later top makes it shorter: 112 gives a height of 100, 160
  // gives 52.
  t.items.push_back({kIdcResultList, "STATIC", "", 7, o.listTop, kPageWidth - 14, kListBottom - o.listTop, kPlain});
  t.items.push_back({kIdcSkip, "BUTTON", "Ski&p", 7, kButtonTop, 50, 14, kTabStop | (o.skipEnabled ? 0 : ui::kItemDisabled)});
  t.items.push_back({kIdcRetryAll, "BUTTON", "Retry All", 61, kButtonTop, 50, 14, kTabStop});
  if (o.retry) t.items.push_back({kIdcRetry, "BUTTON", "Retry", 115, kButtonTop, 50, 14, kTabStop});
  return t;
}

// --- Bitmaps, drawn.
constexpr uint32_t Rgb(int r, int g, int b) {
  // Red goes into the lowest byte, the 0x00BBGGRR order: Rgb(0x20, 0xA0, 0x30) is 0x0030A020.
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
const uint32_t kFace = Rgb(0xF0, 0xF0, 0xF0);  // the dialog's background

// A small raster without smoothing: a shape is drawn by testing every pixel, and later drawing
// covers earlier. Writes go through Set, which does the clipping.
struct CheckerCanvas {
  ui::Image image;
  CheckerCanvas(int w, int h, uint32_t background)
      : image{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), background)} {}
  void Set(int x, int y, uint32_t c) {
    // Pixels lie row by row, so (3, 2) in a 16 wide image is element 35. Points outside are
    // dropped, which lets shapes reach over the edge.
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = c;
  }
  // The right and lower bounds are left out: from 1 to 31 fills pixels 1 to 30.
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  // Everything within the shape `inside` (pixel centres).
  template <class F>
  void Shape(F inside, uint32_t c) {
    // A pixel is judged by its middle, so the top left one is tested at (0.5, 0.5).
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (inside(x + 0.5, y + 0.5)) Set(x, y, c);
  }
  void Disc(double cx, double cy, double r, uint32_t c) {
    Shape([&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c);
  }
  // Takes the pixels within half the thickness of the nearest point on the segment. Clamping t to
  // 0..1 keeps that point between the ends, which makes them round. Squares are compared, so 2.2
  // thick means a squared distance up to 1.21. The two ends must differ, or the division has a
  // zero divisor.
  void Line(double x0, double y0, double x1, double y1, double thickness, uint32_t c) {
    Shape(
        [&](double px, double py) {
          const double dx = x1 - x0, dy = y1 - y0;
          const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
          const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
          return ex * ex + ey * ey <= thickness * thickness / 4;
        },
        c);
  }
  // A triangle by its corners.
  void Triangle(double ax, double ay, double bx, double by, double cx, double cy, uint32_t c) {
    // Each d tells by its sign on which side of one edge the point lies. A point with both signs
    // present is outside; zero counts for either side, so the edges belong to the triangle. The
    // corners may be given in either turning direction.
    Shape(
        [&](double x, double y) {
          const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
          const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
          const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
          const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
          return !(neg && pos);
        },
        c);
  }
};

ui::Image OkMark() {
  CheckerCanvas c(16, 16, kFace);
  c.Disc(8, 8, 7.5, Rgb(0x20, 0xA0, 0x30));
  // The two strokes share the point (7, 11.5), where their round ends join into a tick.
  c.Line(4.5, 8.5, 7, 11.5, 2.2, Rgb(0xFF, 0xFF, 0xFF));
  c.Line(7, 11.5, 11.8, 4.8, 2.2, Rgb(0xFF, 0xFF, 0xFF));
  return c.image;
}

ui::Image NgMark() {
  CheckerCanvas c(16, 16, kFace);
  c.Disc(8, 8, 7.5, Rgb(0xD0, 0x20, 0x20));
  c.Line(5, 5, 11, 11, 2.2, Rgb(0xFF, 0xFF, 0xFF));
  c.Line(11, 5, 5, 11, 2.2, Rgb(0xFF, 0xFF, 0xFF));
  return c.image;
}

ui::Image Lamp(bool lit) {
  CheckerCanvas c(16, 16, kFace);
  // The smaller disc covers all but a dark rim 1.2 pixels wide; only a lit lamp gets the highlight
  // at its upper left.
  c.Disc(8, 8, 7, Rgb(0x40, 0x40, 0x40));
  c.Disc(8, 8, 5.8, lit ? Rgb(0xF0, 0x20, 0x20) : Rgb(0xA0, 0xA0, 0xA0));
  if (lit) c.Disc(6, 6, 1.6, Rgb(0xFF, 0xC0, 0xC0));
  return c.image;
}

// A key or sensor picture, 32 x 32: a key cap or a panel, lit (amber) or dark.
enum class Symbol { Diamond, Circle, Down, Up, Door, Regist, Feed };

// Lit and dark pictures have the same shape and differ only in face and ink. The second fill is
// one pixel smaller on each side, which leaves the first as an outline.
ui::Image SensorPicture(Symbol s, bool lit) {
  const uint32_t face = lit ? Rgb(0xFF, 0xC8, 0x30) : Rgb(0xB8, 0xB8, 0xB8);
  const uint32_t ink = lit ? Rgb(0x60, 0x30, 0x00) : Rgb(0x50, 0x50, 0x50);
  CheckerCanvas c(32, 32, kFace);
  c.Fill(1, 1, 31, 31, Rgb(0x40, 0x40, 0x40));
  c.Fill(2, 2, 30, 30, face);
  switch (s) {
    case Symbol::Diamond:
      c.Triangle(16, 6, 26, 16, 6, 16, ink);
      c.Triangle(6, 16, 26, 16, 16, 26, ink);
      break;
    case Symbol::Circle:
      c.Disc(16, 16, 9, ink);
      // Painting the face colour over the inner disc turns the ink into a ring three pixels wide.
      c.Disc(16, 16, 6, face);
      break;
    case Symbol::Down: c.Triangle(7, 9, 25, 9, 16, 24, ink); break;
    case Symbol::Up: c.Triangle(16, 8, 25, 23, 7, 23, ink); break;
    case Symbol::Door:
      // A door ajar with its knob.
      c.Fill(9, 5, 23, 27, ink);
      c.Fill(11, 7, 21, 27, face);
      c.Disc(18.5, 17, 1.5, ink);
      break;
    case Symbol::Regist:
      // A sheet meeting the registration line.
      c.Fill(8, 12, 24, 28, ink);
      c.Fill(9, 13, 23, 27, face);
      c.Fill(4, 9, 28, 11, ink);
      break;
    // Each of the three bars lies 2 pixels further right and 4 higher than the one before: they
    // start at (6, 20), (8, 16) and (10, 12).
    case Symbol::Feed:
      // A stack of sheets and the way they go.
      for (int i = 0; i < 3; ++i) c.Fill(6 + 2 * i, 20 - 4 * i, 22 + 2 * i, 22 - 4 * i, ink);
      c.Triangle(22, 25, 28, 25, 25, 29, ink);
      break;
  }
  return c.image;
}

void Register(int id, const ui::Image& image) {
  // A width of 0 is taken as a name not yet registered, so repeated calls keep the image that is
  // already there.
  if (ui::FindImage(ui::ResourceName(id)).width == 0) ui::RegisterImage(ui::ResourceName(id), image);
}

}  // namespace

ui::DialogTemplate SensorCheckTemplate() {
  FrameOptions o;
  o.statusHeight = 28;
  // The marks need other ids here, because 1300 to 1304 belong to this page's detection marks.
  o.markFirst = kIdcSensorMarkFirst;
  ui::DialogTemplate t = Frame(kIddSensorCheck, o);
  // Each element: its live picture over its detection mark.
  for (size_t i = 0; i < 7; ++i) {
    // Seven columns 29 units apart run from 7 to 181; the last picture ends at 203, inside the
    // page's own part.
    const int left = 7 + static_cast<int>(i) * 29;
    t.items.push_back({kSensorRows[i].liveId, "STATIC", "", left, 44, 22, 20, kBitmap});
    t.items.push_back({kSensorRows[i].detectId, "STATIC", "", left + 5, 70, 11, 10, kBitmap});
  }
  return t;
}

ui::DialogTemplate UssCheckTemplate() {
  FrameOptions o;
  o.statusHeight = 28;
  ui::DialogTemplate t = Frame(kIddUssCheck, o);
  const ui::DialogItem items[] = {
      {ui::kNoControlId, "STATIC", "Sonic :", 7, 44, 30, 8, kPlain},
      {kIdcUssLevelBar, "msctls_progress32", "", 40, 42, 120, 12, kPlain | ui::kItemBorder},
      {kIdcUssLevelText, "EDIT", "", 166, 42, 30, 12, kValue},
      {ui::kNoControlId, "STATIC", "Noise :", 7, 62, 30, 8, kPlain},
      {kIdcUssNoiseBar, "msctls_progress32", "", 40, 60, 120, 12, kPlain | ui::kItemBorder},
      {kIdcUssNoiseText, "EDIT", "", 166, 60, 30, 12, kValue},
      {kIdcUssByLevelLamp, "STATIC", "", 7, 82, 11, 10, kBitmap},
      {ui::kNoControlId, "STATIC", "By Level", 21, 83, 50, 8, kPlain},
      {kIdcUssDetectLamp, "STATIC", "", 90, 82, 11, 10, kBitmap},
      {ui::kNoControlId, "STATIC", "Detect", 104, 83, 50, 8, kPlain | ui::kItemDisabled},
  };
  t.items.insert(t.items.end(), std::begin(items), std::end(items));
  return t;
}

ui::DialogTemplate MotorCheckTemplate() {
  FrameOptions o;
  o.retry = true;
  return Frame(kIddMotorCheck, o);
}

ui::DialogTemplate CmosCheckTemplate() {
  FrameOptions o;
  o.retry = true;
  return Frame(kIddCmosCheck, o);
}

ui::DialogTemplate FirmwareCheckTemplate() {
  FrameOptions o;
  // The status text takes the whole space above the list: it ends at 105 and the list starts at
  // 112.
  o.statusHeight = 98;
  return Frame(kIddFirmwareCheck, o);
}

ui::DialogTemplate FinalPageTemplate() {
  FrameOptions o;
  o.statusHeight = 24;
  o.skipEnabled = false;
  o.listTop = 160;
  // The marks of this page use 1300 to 1304, so the verdict's id 1305 is free. Its text runs from
  // 75 to 159, directly above the list at 160.
  ui::DialogTemplate t = Frame(kIddFinalPage, o);
  // The verdict in large type across the page, below the marks.
  t.items.push_back({kIdcVerdict, "STATIC", "", 7, 75, kPageWidth - 14, 84, kPlain});
  return t;
}

void RegisterCheckerBitmaps() {
  Register(kIdbCheckOk, OkMark());
  Register(kIdbCheckNg, NgMark());
  Register(kIdbLampDark, Lamp(false));
  Register(kIdbLampLit, Lamp(true));
  // The order must match kSensorRows, as the index alone pairs them: the diamond goes with bit 31
  // and is registered as 137 lit and 138 dark.
  const Symbol symbols[7] = {Symbol::Diamond, Symbol::Circle, Symbol::Down, Symbol::Up,
                             Symbol::Door,    Symbol::Regist, Symbol::Feed};
  for (size_t i = 0; i < 7; ++i) {
    Register(kSensorRows[i].setBitmap, SensorPicture(symbols[i], true));
    Register(kSensorRows[i].clearBitmap, SensorPicture(symbols[i], false));
  }
}
