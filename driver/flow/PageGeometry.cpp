// Page geometry: where the output raster and the paper in it lie, in dots,
// from the window's inch area, the scanner's maximum, the automatic size,
// the margins and the orientation.
#include "flow/PageGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/ReadRecords.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "model/RuvaDriver.h"

namespace {

// Every stored rational is taken to 1/12000 first.
constexpr double kNormalDenominator = 12000.0;
// Added before truncation, in twelve-thousandths, so a quotient that floating point leaves a hair
// under a whole number still reaches it. It is far below one half, so other fractions are cut off,
// not rounded.
constexpr double kNormalRounding = 0.0005;
// Both parts of a normalized rational must fit a signed 16-bit number; NormalizeRational halves
// the pair until they do.
constexpr int64_t kRationalPartMin = -32768, kRationalPartMax = 32767;
// Up to this resolution a side is at most 65500 dots.
constexpr long kCappedResolutionMax = 600;
constexpr int64_t kMaxDots = 65500;
// For whole dots this gives the same result as a minimum with 65500: 65499 stays, 65500 and more
// become 65500.
constexpr int64_t kLengthCapFrom = 65499;
// Millimetres to inches: x 10 / 254.
constexpr int64_t kTenthsPerMm = 10, kTenthsPerInch = 254;
// The model description's minimum width and length, in 1/600 inch.
constexpr int32_t kModelMinWidthKey = 3101, kModelMinLengthKey = 3105;
// Without a model entry the minimum is 64/600 inch, which is 32 dots at 300 dpi.
constexpr long kModelMinDefault = 64, kModelMinUnits = 600;
constexpr long kPageGeometryMaxWidthQueryResolution = 600;
constexpr long kAutoSizeByImage = 2;

// Saturates at the 32-bit limits instead of wrapping, so an oversized 64-bit result keeps its sign
// in the records and traces.
int32_t PageGeometryClamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Codes 2 and 4 are the 90 and 270 degree turns of OrientationAngle, the ones that exchange width
// and length.
bool TurnedSideways(long orientation) { return orientation == 2 || orientation == 4; }

GeoRect Inflate(GeoRect r, int64_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// The part of `r` inside `limit`; empty rectangles keep their left/top.
GeoRect Clip(const GeoRect& r, const GeoRect& limit) {
  GeoRect c{std::max(r.left, limit.left), std::max(r.top, limit.top),
            std::min(r.right, limit.right), std::min(r.bottom, limit.bottom)};
  // Rectangles that do not meet would give a right edge before the left one. The edge is pulled up
  // to the left, so the width becomes 0 and never negative; the next line does the same for the
  // height.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

GeoRect Offset(const GeoRect& r, int64_t dx, int64_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The margin in dots, and its rounding through a second resolution.
int64_t MarginDots(long marginMm, long r, long r2) {
  // Multiplies before dividing and cuts the fraction: 3 mm at 300 dpi is 9000 / 254 = 35 dots.
  // With r2 = 200 the 35 become 23 dots there and 34 on the way back, so the margin is a whole
  // number of dots at r2. The resolution r must not be 0 when r2 is given.
  int64_t s = int64_t{r} * marginMm * kTenthsPerMm / kTenthsPerInch;
  if (r2 != 0) s = (s * r2 / r) * r / r2;
  return s;
}

// The 65500 rule for resolutions up to 600.
void CapSides(long r, int64_t& width, int64_t& length) {
  // Exactly 600 dpi is still capped; above it both sides pass unchanged.
  if (r > kCappedResolutionMax) return;
  width = std::min(width, kMaxDots);
  if (length > kLengthCapFrom) length = kMaxDots;
}

}  // namespace

// Takes a fraction to twelve-thousandths and then to parts of 16 bits. A zero numerator or
// denominator comes back untouched, so a zero denominator survives and must be handled by the user
// of the value, as RatDotsAt does.
GeoRational NormalizeRational(int32_t numerator, int32_t denominator) {
  if (numerator == 0 || denominator == 0) return {numerator, denominator};
  // The rounding goes away from zero: a negative value must not lose its
  // last twelve-thousandth to it.
  const double exact = static_cast<double>(numerator) / denominator * kNormalDenominator;
  const double scaled = exact < 0 ? exact - kNormalRounding : exact + kNormalRounding;
  // The clamp comes before the cast because converting a double outside the 64-bit range is
  // undefined.
  int64_t n = static_cast<int64_t>(std::trunc(std::clamp(scaled, -9.0e15, 9.0e15)));
  int64_t d = static_cast<int64_t>(kNormalDenominator);
  auto outside = [](int64_t v) { return v < kRationalPartMin || v > kRationalPartMax; };
  // Both parts are halved together to keep the ratio: 17/2 becomes 102000/12000, then 51000/6000,
  // then 25500/3000, which fits. An odd part loses its half in the integer division. The loop ends
  // at denominator 1 at the latest, and the numerator may still be beyond 16 bits then.
  while ((outside(n) || outside(d)) && d > 1) {
    n /= 2;
    d /= 2;
  }
  return {PageGeometryClamp32(n), PageGeometryClamp32(d)};
}

SDKRatC NormalizedRat(const SDKRatC& value) {
  const GeoRational g = NormalizeRational(value.Numerator(), value.Denominator());
  return SDKRatC(g.numerator, g.denominator);
}

// Code 1 is the upright orientation and shares the 0 of the default, as does any unknown code.
int OrientationAngle(long code) {
  switch (code) {
    case 2: return 90;
    case 3: return 180;
    case 4: return 270;
    default: return 0;
  }
}

// The turn that takes one orientation to the other, brought into 0 to 270: from 2 to 1 is 0 - 90 =
// -90, hence 270. Since OrientationAngle yields only quarter turns, the result is one that
// RotatePoint handles.
int AngleBetween(long from, long to) {
  const int angle = OrientationAngle(to) - OrientationAngle(from);
  return angle < 0 ? angle + 360 : angle;
}

// Width and height are those of the frame before the turn; after 90 or 270 the point lies in a
// frame with the sides exchanged. In a 100 x 200 frame the point (10,20) turned by 90 lands at
// (180,10).
GeoPoint RotatePoint(int64_t width, int64_t height, GeoPoint p, int angle) {
  switch (angle) {
    case 0: return p;
    case 90: return {height - p.y, p.x};
    case 180: return {width - p.x, height - p.y};
    case 270: return {p.y, width - p.x};
    // An angle that is no quarter turn sends every point to the origin, so a rectangle turned by
    // it collapses to an empty one.
    default: return {0, 0};
  }
}

GeoRect RotateRect(int64_t width, int64_t height, const GeoRect& r, int angle) {
  const GeoPoint a = RotatePoint(width, height, {r.left, r.top}, angle);
  const GeoPoint b = RotatePoint(width, height, {r.right, r.bottom}, angle);
  // A turn changes which corner is top left, so the edges are sorted again. In a 100 x 200 frame
  // (10,20)-(30,60) turned by 90 gives the corners (180,10) and (140,30), stored as
  // (140,10)-(180,30).
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

RationalPoint SetRationalPoint(const SDKRatC& x, const SDKRatC& y) {
  return {NormalizedRat(x), NormalizedRat(y)};
}

RationalRect SetRationalRect(const SDKRatC& left, const SDKRatC& top, const SDKRatC& right,
                             const SDKRatC& bottom) {
  return {NormalizedRat(left), NormalizedRat(top), NormalizedRat(right), NormalizedRat(bottom)};
}

// The same formulas as RotatePoint, but in inches, with each coordinate normalized again after the
// subtraction so that its parts stay small for the arithmetic that follows.
RationalPoint RotateRationalPoint(const SDKRatC& width, const SDKRatC& height,
                                  const RationalPoint& p, int angle) {
  switch (angle) {
    case 0: return SetRationalPoint(p.x, p.y);
    case 90: return SetRationalPoint(height - p.y, p.x);
    case 180: return SetRationalPoint(width - p.x, height - p.y);
    case 270: return SetRationalPoint(p.y, width - p.x);
    default: return SetRationalPoint(SDKRatC(0), SDKRatC(0));
  }
}

RationalRect RotateRationalRect(const SDKRatC& width, const SDKRatC& height,
                                const RationalRect& r, int angle) {
  const RationalPoint a = RotateRationalPoint(width, height, {r.left, r.top}, angle);
  const RationalPoint b = RotateRationalPoint(width, height, {r.right, r.bottom}, angle);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(b.x, a.x), std::max(b.y, a.y)};
}

// The product is formed in 64 bits before the division, and the fraction is cut toward zero: 17/2
// inches at 300 dpi is 2550 dots. A zero denominator counts as no length instead of dividing by
// zero.
int64_t RatDotsAt(const SDKRatC& inches, int64_t resolution) {
  if (inches.Denominator() == 0) return 0;
  return int64_t{inches.Numerator()} * resolution / inches.Denominator();
}

// The 64-bit edges are narrowed because the format takes plain ints; a huge value shows up in the
// trace as the 32-bit limit.
void DumpRect(const char* name, const GeoRect& r) {
  TraceFormat("%s: (%d,%d)-(%d,%d)  width=%d, height=%d", name, PageGeometryClamp32(r.left),
              PageGeometryClamp32(r.top), PageGeometryClamp32(r.right),
              PageGeometryClamp32(r.bottom), PageGeometryClamp32(r.Width()),
              PageGeometryClamp32(r.Height()));
}

void DumpTerritory(const char* title, long resolution, const ImageTerritoryRecord& t) {
  TraceFormat("%s @ %d dpi", title, static_cast<int>(resolution));
  TraceFormat("  ImageXPositionPLUS = %d", t.ImageXPositionPLUS);
  TraceFormat("  ImageYPositionPLUS = %d", t.ImageYPositionPLUS);
  TraceFormat("  ImageWidthPLUS = %d", t.ImageWidthPLUS);
  TraceFormat("  ImageLengthPLUS = %d", t.ImageLengthPLUS);
  TraceFormat("  TrueImageXPositionPLUS = %d", t.TrueImageXPositionPLUS);
  TraceFormat("  TrueImageYPositionPLUS = %d", t.TrueImageYPositionPLUS);
  TraceFormat("  TrueImageWidthPLUS = %d", t.TrueImageWidthPLUS);
  TraceFormat("  TrueImageLengthPLUS = %d", t.TrueImageLengthPLUS);
}

// ---------------------------------------------------------------------------
// The model's two rectangles.

namespace {

// The scanner's limits in dots at r.
struct ScannerLimits {
  int64_t maxW = 0, maxL = 0, minW = 0, minL = 0;
};

ScannerLimits LimitsAt(RuvaDriverC& d, const InquiryInformation& inquiry, long r) {
  // Both basic resolutions are divisors below, so a scanner that reports neither or only one ends
  // the calculation here.
  if (inquiry.basicXResolution == 0 || inquiry.basicYResolution == 0)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  ScannerLimits l;
  // The width is always asked for at 600 dpi and then scaled by r over the basic resolution: 5100
  // dots with a basic 600 give 2550 at 300 dpi. The maximum length is scaled from the inquiry in
  // the same way.
  l.maxW = int64_t{d.GetMaxWidthDots(kPageGeometryMaxWidthQueryResolution)} * r /
           inquiry.basicXResolution;
  l.maxL = int64_t{inquiry.maximumLength} * r / inquiry.basicYResolution;
  l.minW = int64_t{d.GetModelLong(kModelMinWidthKey, kModelMinDefault)} * r / kModelMinUnits;
  l.minL = int64_t{d.GetModelLong(kModelMinLengthKey, kModelMinDefault)} * r / kModelMinUnits;
  return l;
}

// The window's inch area kept inside a page of pageW x pageL inches and no
// smaller than the minimum: a place past the page moves the area back,
// it does not cut it.
RationalRect LimitArea(SDKRatC x, SDKRatC y, SDKRatC w, SDKRatC l, const SDKRatC& pageW,
                       const SDKRatC& pageL, const SDKRatC& minW, const SDKRatC& minL) {
  // The place is first held far enough from the page's end for the minimum size to fit. Raising a
  // smaller width to the minimum further down therefore cannot push the area past the page.
  x = std::min(x, pageW - minW);
  y = std::min(y, pageL - minL);
  // The area slides back by what it overhangs: on a page 8.5 wide, x = 2 with w = 8 moves to x =
  // 0.5. A width greater than the page leaves x negative, and the callers cut the left edge at 0
  // later.
  if (pageW < x + w) x = pageW - w;
  if (pageL < y + l) y = pageL - l;
  w = std::max(w, minW);
  l = std::max(l, minL);
  return {x, y, w, l};  // left, top, width, length
}

}  // namespace

// Fills only the raster's four fields and leaves the TrueImage ones alone. The area comes from the
// noticed size, from the scanner's maximum while no size is known, or from the user's inches. Only
// its size is kept, since the position is set to 0. The return value is the width before the 65500
// cap.
int32_t RuvaDriverC::ImageTerritory(ImageTerritoryRecord* out, const ScanExtentRecord* extent,
                                    const InquiryInformation& inquiry, long r, long r2,
                                    bool back) {
  DriverMembersC& m = *m_pMembers;
  const ScannerLimits lim = LimitsAt(*this, inquiry, r);
  const bool autoSize = TagAutoSize.GetLongValue(0) != 0;
  bool margin = false;
  GeoRect rect;
  if (autoSize && m.m_ScanArea[back ? 1 : 0].bSizeNotice) {
    const DriverMembersC::NoticedArea& n = m.m_NoticedArea;
    const int64_t x = RatDotsAt(n.x, r), y = RatDotsAt(n.y, r);
    rect = {x, y, x + RatDotsAt(n.width, r), y + RatDotsAt(n.length, r)};
  } else if (autoSize) {
    // With automatic size but no notice yet, the raster must hold the largest sheet the scanner
    // takes.
    rect = {0, 0, lim.maxW, lim.maxL};
  } else {
    const RationalRect a =
        LimitArea(XPositionInch.GetDeviceInches(0), YPositionInch.GetDeviceInches(0),
                  ImageWidthInch.GetDeviceInches(0), ImageLengthInch.GetDeviceInches(0),
                  SDKRatC(extent->extentWidth, static_cast<int32_t>(r)),
                  SDKRatC(extent->extentLength, static_cast<int32_t>(r)),
                  SDKRatC(static_cast<int32_t>(lim.minW), static_cast<int32_t>(r)),
                  SDKRatC(static_cast<int32_t>(lim.minL), static_cast<int32_t>(r)));
    const int64_t x = RatDotsAt(a.left, r), y = RatDotsAt(a.top, r);
    // The right and bottom of LimitArea's result carry a width and a length, so they are added to
    // the place here.
    rect = {x, y, x + RatDotsAt(a.right, r), y + RatDotsAt(a.bottom, r)};
    // Only an area set by the user gets the margin; in both automatic cases it stays 0.
    margin = Marginmm.GetLongValue(0) != 0;
  }
  // Turns the area from the scan orientation to the upright one within the extent's frame, so that
  // width and length below are those of the raster.
  rect = RotateRect(extent->extentWidth, extent->extentLength, rect,
                    AngleBetween(TovScanOrientation.GetLongValue(0), 1));
  const int64_t s = margin ? MarginDots(Marginmm.GetLongValue(0), r, r2) : 0;
  // A page narrower than the scanner's maximum is taken as centred in it: a maximum of 2550 dots
  // and a page of 2400 shift the area by 75.
  const int64_t z = (lim.maxW - extent->pageWidth) / 2;
  // What falls outside the scanner's width on either side is lost from the width. The length has
  // no such cut here and is only raised to the minimum.
  const int64_t left = std::max<int64_t>(rect.left + z - s, 0);
  const int64_t right = std::min(rect.right + s + z, lim.maxW);
  int64_t width = std::max(right - left, lim.minW);
  int64_t length = std::max(rect.Height() + 2 * s, lim.minL);
  // Taken before CapSides, so the caller can tell the wanted width from the capped one.
  const int32_t uncapped = PageGeometryClamp32(width);
  CapSides(r, width, length);
  out->ImageXPositionPLUS = 0;
  out->ImageYPositionPLUS = 0;
  out->ImageWidthPLUS = PageGeometryClamp32(width);
  out->ImageLengthPLUS = PageGeometryClamp32(length);
  return uncapped;
}

// The counterpart of ImageTerritory for the paper itself: it fills only the TrueImage fields and
// keeps the position as well as the size. The measured area of the side comes first, then the
// noticed area, then the whole page, and without automatic size the user's area.
int32_t RuvaDriverC::TrueImageTerritory(ImageTerritoryRecord* out, const ScanExtentRecord* extent,
                                        const InquiryInformation& inquiry, long r, long r2,
                                        bool back) {
  DriverMembersC& m = *m_pMembers;
  const long dataOrientation = DataOrientation.GetLongValue(0);
  // The codes 2 and 4 are exchanged because AngleBetween(o, 1) gives the turn back to upright.
  // Data orientation 2 becomes 4, and from 4 to 1 is 0 - 270, hence 90.
  const long o = dataOrientation == 2 ? 4 : dataOrientation == 4 ? 2 : dataOrientation;
  const ScannerLimits lim = LimitsAt(*this, inquiry, r);
  const bool autoSize = TagAutoSize.GetLongValue(0) != 0;
  const DriverMembersC::AutoSizeRecord& area = m.m_ScanArea[back ? 1 : 0];
  const DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
  bool margin = false;
  int64_t x = 0, y = 0, w = 0, l = 0;
  // The side's measured area counts only when no direction recognition is asked for or it is
  // finished. Until then the next case works from the noticed area and the page rotation.
  if (autoSize && area.bSizeNotice &&
      (RecognizeDirection.GetLongValue(0) == 0 || m.m_bDirectionDone || m.m_bDirectionRecognized)) {
    // The area's resolutions are divisors; a record still holding 0 is read as 1 dpi instead of
    // dividing by zero.
    const int32_t rx = std::max(area.xResolution, 1), ry = std::max(area.yResolution, 1);
    // The detected paper's offset is added in inches before the conversion, so the fraction of a
    // dot is cut once and not twice.
    x = RatDotsAt(SDKRatC(area.x, rx) + hard.ratX, r);
    y = RatDotsAt(SDKRatC(area.y, ry) + hard.ratY, r);
    w = int64_t{area.width} * r / rx;
    l = int64_t{area.length} * r / ry;
  } else if (autoSize && area.bSizeNotice) {
    const DriverMembersC::NoticedArea& n = m.m_NoticedArea;
    // A quarter turn exchanges the axes, so x and y, and width and length, are taken from each
    // other. The detected paper's offset is not exchanged.
    const bool turned = m.m_nPageRotation == 90 || m.m_nPageRotation == 270;
    x = RatDotsAt((turned ? n.y : n.x) + hard.ratX, r);
    y = RatDotsAt((turned ? n.x : n.y) + hard.ratY, r);
    w = RatDotsAt(turned ? n.length : n.width, r);
    l = RatDotsAt(turned ? n.width : n.length, r);
  } else if (autoSize) {
    w = extent->pageWidth;
    l = extent->pageLength;
  } else {
    const int32_t ri = static_cast<int32_t>(r);
    SDKRatC pageW(extent->pageWidth, ri), pageL(extent->pageLength, ri);
    // The user's area is given in the data's orientation, so the page's sides are exchanged to
    // form the same frame. They are exchanged back after the turn, when the area is upright again
    // and is compared with the upright page.
    if (TurnedSideways(dataOrientation)) std::swap(pageW, pageL);
    const SDKRatC ax = XPositionInch.GetDeviceInches(0), ay = YPositionInch.GetDeviceInches(0);
    const RationalRect rect = SetRationalRect(ax, ay, ax + ImageWidthInch.GetDeviceInches(0),
                                              ay + ImageLengthInch.GetDeviceInches(0));
    // The frame is widened to the area's own right and bottom edges. An area reaching past the
    // page would otherwise turn to negative coordinates; this way LimitArea gets a true overhang
    // and moves it back.
    const RationalRect turned = RotateRationalRect(std::max(pageW, rect.right),
                                                   std::max(pageL, rect.bottom), rect,
                                                   AngleBetween(o, 1));
    if (TurnedSideways(dataOrientation)) std::swap(pageW, pageL);
    const RationalRect a = LimitArea(turned.left, turned.top, turned.right - turned.left,
                                     turned.bottom - turned.top, pageW, pageL,
                                     SDKRatC(static_cast<int32_t>(lim.minW), ri),
                                     SDKRatC(static_cast<int32_t>(lim.minL), ri));
    x = RatDotsAt(a.left, r);
    y = RatDotsAt(a.top, r);
    w = RatDotsAt(a.right, r);
    l = RatDotsAt(a.bottom, r);
    margin = Marginmm.GetLongValue(0) != 0;
  }
  const int64_t h = margin ? MarginDots(Marginmm.GetLongValue(0), r, r2) : 0;
  const int64_t k = (lim.maxW - extent->pageWidth) / 2;
  int64_t left = std::max<int64_t>(x + k - h, 0);
  const int64_t right = std::min(x + w + h + k, lim.maxW);
  // Near the right end of the scanner's width the left edge gives way, so that the minimum width
  // below still ends inside the maximum.
  if (left + lim.minW > lim.maxW) left = lim.maxW - lim.minW;
  // Unlike the left edge, the top is not held at 0: a page at y = 0 with a margin of 35 dots
  // starts at -35.
  int64_t top = y - h;
  if (top + lim.minL > lim.maxL) top = lim.maxL - lim.minL;
  const int64_t bottom = y + l + h;
  int64_t width = std::max(right - left, lim.minW);
  int64_t length = std::max(bottom - top, lim.minL);
  const int32_t uncapped = PageGeometryClamp32(width);
  CapSides(r, width, length);
  out->TrueImageXPositionPLUS = PageGeometryClamp32(left);
  out->TrueImageYPositionPLUS = PageGeometryClamp32(top);
  out->TrueImageWidthPLUS = PageGeometryClamp32(width);
  out->TrueImageLengthPLUS = PageGeometryClamp32(length);
  return uncapped;
}

// ---------------------------------------------------------------------------
// The driver's territory operations.

void RuvaDriverC::ImageTerritoryPLUS_Ex(ImageTerritoryRecord* out, ScanExtentRecord* extent,
                                        bool back, long resolution) {
  if (!out || !extent) ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN);
  // A resolution of 0 means the current XResolution; the one value serves both axes.
  const long r = resolution ? resolution : XResolution.GetRatValue(0).ToLong();
  if (r <= 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  *out = ImageTerritoryRecord{};
  InquiryInformation inquiry;
  Inquiry(&inquiry, false);
  // The two calls fill separate halves of the record cleared above. Their returned widths before
  // the cap are not used here.
  TrueImageTerritory(out, extent, inquiry, r, 0, back);
  ImageTerritory(out, extent, inquiry, r, 0, back);
  // Without automatic size raster and paper get one common size, the smaller of the two in each
  // direction. With automatic size they may differ.
  if (TagAutoSize.GetLongValue(0) == 0) {
    out->ImageWidthPLUS = out->TrueImageWidthPLUS =
        std::min(out->ImageWidthPLUS, out->TrueImageWidthPLUS);
    out->ImageLengthPLUS = out->TrueImageLengthPLUS =
        std::min(out->ImageLengthPLUS, out->TrueImageLengthPLUS);
  }
  // The caller reads the common width back from the extent.
  extent->extentWidth = out->ImageWidthPLUS;
  // Only the widths go back, the lengths of the extent stay. An extent passed in twice therefore
  // starts the second calculation from the widths of the first.
  extent->pageWidth = out->TrueImageWidthPLUS;
  DumpTerritory("ImageTerritoryPLUS_Ex", r, *out);
}

void RuvaDriverC::ImageTerritory(ImageTerritoryRecord* out, ScanExtentRecord* extent, bool back,
                                 long resolution) {
  if (!out) ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN);
  DriverMembersC& m = *m_pMembers;
  // Only the scan thread during a scan uses or writes the cache; any other caller computes afresh
  // and leaves it alone.
  const bool cached = IsScanThread() && m_bScanning.load();
  // The cache is copied as raw bytes, so its size must follow the record's.
  static_assert(sizeof(m.m_TerritoryCache) == sizeof(ImageTerritoryRecord));
  if (cached) {
    // Until the scan is sent, and while re-sampling is on, an earlier result is dropped on each
    // call. The first call after that stores the one that lasts.
    if (!ScannerStateFlag(kStateScanSent) || m.m_ReSamplingState.IsOn()) {
      m.m_bTerritoryCacheValid = 0;
    } else if (m.m_bTerritoryCacheValid) {
      // A hit looks at neither the side nor the resolution asked for, and does not update the
      // extent.
      std::memcpy(out, m.m_TerritoryCache, sizeof *out);
      return;
    }
  }
  ImageTerritoryPLUS_Ex(out, extent, back, resolution);
  // With deskew on only the sizes count: both places go to the origin.
  if (TovDeskew.GetLongValue(0) != 0) {
    out->ImageXPositionPLUS = out->ImageYPositionPLUS = 0;
    out->TrueImageXPositionPLUS = out->TrueImageYPositionPLUS = 0;
  }
  if (TagAutoSize.GetLongValue(0) != 0 && TagAutoSizeMedthod.GetLongValue(0) == 1 &&
      m.m_ScanArea[back ? 1 : 0].bSizeNotice) {
    out->ImageWidthPLUS = out->TrueImageWidthPLUS;
    out->ImageLengthPLUS = out->TrueImageLengthPLUS;
  }
  // Stored after the deskew and size adjustments, so that a hit returns the finished record.
  if (cached && !m.m_bTerritoryCacheValid) {
    std::memcpy(m.m_TerritoryCache, out, sizeof *out);
    m.m_bTerritoryCacheValid = 1;
  }
}

void RuvaDriverC::ImageTerritoryPLUS_Margin(ImageTerritoryRecord* out, ScanExtentRecord* extent,
                                            long marginMm, bool back, long r, long r2) {
  if (!out || !extent) ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN);
  if (r <= 0) r = XResolution.GetRatValue(0).ToLong();
  if (r <= 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  if (r2 != 0) {
    // Computed at the scan's own resolution, so that the area is whole
    // dots there, then given back in the caller's units.
    ScanExtentRecord scaled{PageGeometryClamp32(int64_t{extent->extentWidth} * r2 / r),
                            PageGeometryClamp32(int64_t{extent->extentLength} * r2 / r),
                            PageGeometryClamp32(int64_t{extent->pageWidth} * r2 / r),
                            PageGeometryClamp32(int64_t{extent->pageLength} * r2 / r)};
    // The inner call gets r2 as its resolution and 0 as the second, so it recurses just once. It
    // writes its widths into the scaled copy, and the caller's extent stays unchanged on this
    // path. The margin is in millimetres and needs no scaling.
    ImageTerritoryPLUS_Margin(out, &scaled, marginMm, back, r2, 0);
    int32_t* v[] = {&out->ImageXPositionPLUS,     &out->ImageYPositionPLUS,
                    &out->ImageWidthPLUS,         &out->ImageLengthPLUS,
                    &out->TrueImageXPositionPLUS, &out->TrueImageYPositionPLUS,
                    &out->TrueImageWidthPLUS,     &out->TrueImageLengthPLUS};
    // Both conversions cut fractions: from 300 to 200 dpi and back, 2550 dots return as 2550 by
    // way of 1700, but 2551 return as 2550 too.
    for (int32_t* p : v) *p = PageGeometryClamp32(int64_t{*p} * r / r2);
    return;
  }
  DriverMembersC& m = *m_pMembers;
  TraceFormat("ImageTerritoryPLUS_Margin computes area at %d dpi (lResolution2 = %d)",
              static_cast<int>(r), static_cast<int>(r2));
  ImageTerritoryPLUS_Ex(out, extent, back, r);
  const DriverMembersC::AutoSizeRecord& area = m.m_ScanArea[back ? 1 : 0];
  const DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
  const bool sized = TagAutoSize.GetLongValue(0) != 0 && area.bSizeNotice;
  if (sized) {
    TraceFormat("m_HardPaperSizeDetect is (%d,%d)-(%d,%d) @ %d dpi",
                PageGeometryClamp32(RatDotsAt(hard.ratX, r)),
                PageGeometryClamp32(RatDotsAt(hard.ratY, r)),
                PageGeometryClamp32(RatDotsAt(hard.ratX + hard.ratWidth, r)),
                PageGeometryClamp32(RatDotsAt(hard.ratY + hard.ratLength, r)), static_cast<int>(r));
    TraceFormat("lpScanArea is (%d,%d)-(%d,%d) @ %d dpi", area.x, area.y, area.x + area.width,
                area.y + area.length, area.xResolution);
  }
  const int64_t p = marginMm * kTenthsPerMm * r / kTenthsPerInch;
  TraceFormat("iMarginPlusX=%d, iMarginPlusY=%d", PageGeometryClamp32(p), PageGeometryClamp32(p));

  // Both rectangles grow by the margin on all four sides first and are cut to their limits
  // afterwards, so a margin never reaches past what can be scanned.
  GeoRect rectArea = Inflate({out->ImageXPositionPLUS, out->ImageYPositionPLUS,
                              int64_t{out->ImageXPositionPLUS} + out->ImageWidthPLUS,
                              int64_t{out->ImageYPositionPLUS} + out->ImageLengthPLUS},
                             p);
  GeoRect rectTrueArea = Inflate({out->TrueImageXPositionPLUS, out->TrueImageYPositionPLUS,
                                  int64_t{out->TrueImageXPositionPLUS} + out->TrueImageWidthPLUS,
                                  int64_t{out->TrueImageYPositionPLUS} + out->TrueImageLengthPLUS},
                                 p);
  DumpRect("rectArea", rectArea);
  DumpRect("rectTrueArea", rectTrueArea);

  GeoRect rectAreaMax, rectTrueAreaMax;
  // When a size was noticed, the detected paper limits the margin. Only the raster's limit is
  // turned with the page; the paper's stays in the scanner's orientation.
  if (sized) {
    const int64_t hx = RatDotsAt(hard.ratX, r), hy = RatDotsAt(hard.ratY, r);
    const int64_t hw = RatDotsAt(hard.ratWidth, r), hl = RatDotsAt(hard.ratLength, r);
    rectAreaMax = rectTrueAreaMax = {hx, hy, hx + hw, hy + hl};
    rectAreaMax = RotateRect(hw, hl, rectAreaMax, m.m_nPageRotation);
    if (TagAutoSizeMedthod.GetLongValue(0) == kAutoSizeByImage) {
      rectAreaMax = Offset(rectAreaMax, -rectAreaMax.left, -rectAreaMax.top);
    } else if (m.m_bSizeGuide[back ? 1 : 0]) {
      // Moves the limit so that its corner lies at minus the noticed place: a noticed x of 40 dots
      // lets the raster reach 40 dots left of its origin.
      rectAreaMax = Offset(rectAreaMax, -(rectAreaMax.left + RatDotsAt(m.m_NoticedArea.x, r)),
                           -(rectAreaMax.top + RatDotsAt(m.m_NoticedArea.y, r)));
    }
  } else {
    InquiryInformation inquiry;
    Inquiry(&inquiry, false);
    if (inquiry.basicXResolution == 0 || inquiry.basicYResolution == 0)
      ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
    // The extra length the scan may take before and after the sheet, turned from millimetres to
    // dots.
    const int64_t lead = int64_t{m.m_nLengthMarginMm} * kTenthsPerMm * r / kTenthsPerInch;
    const SDKRatC widthInch = NormalizedRat(
        SDKRatC(GetMaxWidthDots(kPageGeometryMaxWidthQueryResolution), inquiry.basicXResolution));
    const SDKRatC lengthInch =
        NormalizedRat(SDKRatC(inquiry.maximumLength, inquiry.basicYResolution));
    const int64_t w = RatDotsAt(widthInch, r), l = RatDotsAt(lengthInch, r);
    const int64_t trueX = out->TrueImageXPositionPLUS;
    // The raster's coordinates start at the paper's left edge, so the scanner's width is shifted
    // by it: with trueX = 75 and 2550 dots the limit runs from -75 to 2475. The trueX used is the
    // one before the margin was added.
    rectAreaMax = {-trueX, -lead, w - trueX, l + 2 * lead};
    rectTrueAreaMax = {0, -lead, w, l + lead};
  }
  DumpRect("rectAreaMax", rectAreaMax);
  DumpRect("rectTrueAreaMax", rectTrueAreaMax);

  rectArea = Clip(rectArea, rectAreaMax);
  rectTrueArea = Clip(rectTrueArea, rectTrueAreaMax);
  // The raster may not be wider than the paper after the cuts; the right edge gives way and the
  // left one keeps its place.
  if (rectTrueArea.Width() < rectArea.Width()) rectArea.right = rectArea.left + rectTrueArea.Width();

  out->ImageXPositionPLUS = PageGeometryClamp32(rectArea.left);
  out->ImageYPositionPLUS = PageGeometryClamp32(rectArea.top);
  out->ImageWidthPLUS = PageGeometryClamp32(rectArea.Width());
  out->ImageLengthPLUS = PageGeometryClamp32(rectArea.Height());
  out->TrueImageXPositionPLUS = PageGeometryClamp32(rectTrueArea.left);
  out->TrueImageYPositionPLUS = PageGeometryClamp32(rectTrueArea.top);
  out->TrueImageWidthPLUS = PageGeometryClamp32(rectTrueArea.Width());
  out->TrueImageLengthPLUS = PageGeometryClamp32(rectTrueArea.Height());
  // With a noticed size the raster takes the paper's size outright, over the width and length just
  // cut; the places stay as they are.
  if (sized) {
    out->ImageWidthPLUS = out->TrueImageWidthPLUS;
    out->ImageLengthPLUS = out->TrueImageLengthPLUS;
  }
  DumpTerritory("ImageTerritoryPLUS_Margin", r, *out);
}

void RuvaDriverC::GetTerritoryWithMargin(ImageTerritoryRecord* out, ScanExtentRecord* extent,
                                         long marginMm, bool back, long resolution,
                                         long resolution2) {
  // One millimetre is added to the margin asked for, so even a margin of 0 leaves a border: 11
  // dots at 300 dpi.
  ImageTerritoryPLUS_Margin(out, extent, marginMm + 1, back, resolution, resolution2);
}

void RuvaDriverC::GetScanExtent(ScanExtentRecord* out, long resolution) {
  if (!out) ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN);
  SDKRatC extents[4];
  PageExtents(extents, false);
  // PageExtents delivers inches in the order extent width, extent length, page width, page length.
  // A resolution of 0 is not replaced by the current one here and makes all four values 0.
  out->extentWidth = PageGeometryClamp32(RatDotsAt(extents[0], resolution));
  out->extentLength = PageGeometryClamp32(RatDotsAt(extents[1], resolution));
  out->pageWidth = PageGeometryClamp32(RatDotsAt(extents[2], resolution));
  out->pageLength = PageGeometryClamp32(RatDotsAt(extents[3], resolution));
}

void RuvaDriverC::ScanAreaExtents(SDKRatC extents[4]) { PageExtents(extents, false); }

bool RuvaDriverC::FrontTerritorySize(int32_t* width, int32_t* length) {
  ScanExtentRecord extent{};
  GetScanExtent(&extent, XResolution.GetRatValue(0).ToLong());
  ImageTerritoryRecord territory{};
  // The 0 lets the calculation take XResolution itself, the same value the extent was just made
  // with; the two must agree, since the extent is in dots. Failures arrive as thrown codes, so the
  // return value is always true.
  ImageTerritoryPLUS_Ex(&territory, &extent, false, 0);
  *width = territory.ImageWidthPLUS;
  *length = territory.ImageLengthPLUS;
  return true;
}
