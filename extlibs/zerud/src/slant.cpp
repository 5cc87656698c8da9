// Slant and size detection of a sheet on the dark paper path. As the pieces
// of a page pass, every line gives the sheet's left and right border and
// every column its top and bottom border; at the result request a line is
// fitted to each of the four edges, the four share one angle, and the
// corners, the straightened rectangle and the slant follow. The fit is in
// square measure (the line's pixels as the unit both ways): where the two
// resolutions differ, the sides of a straight-cornered sheet meet at a
// right angle only there.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"
#include "paper.h"

namespace zerud {
namespace {

// The sheet is brighter than this share of full scale; the paper path far
// darker, white paper far brighter.
constexpr int kPaperPercent = 30;
// A border needs a run of paper this long (per 100 dpi) after it.
constexpr int kRunPer100Dpi = 1;
constexpr int kMinRun = 2;
// An edge whose angle strays this far from the others' is not trusted.
constexpr double kAngleAgreement = 1.0 * 3.14159265358979323846 / 180;
// An edge this far across the others is none of the sheet's sides: a sheet
// skewed by at most 5 degrees shows its sides within it even where one
// resolution is four times the other.
constexpr double kNoSideAngle = 20.0 * 3.14159265358979323846 / 180;
// Paper reaching the image's border over this many runs along a fitted
// edge, with the edge short of that border by more than kBorderPixels,
// shows that the sheet runs on past the edge.
constexpr int kPaperBeyondEdgeRuns = 4;
constexpr double kBorderPixels = 3;
// The sheet's edge is where paper shows anywhere along that side: border
// points this far outside the fitted edge (1 mm, at least this many
// pixels), over this much of the side (5 mm of it), move the edge out to
// them.
constexpr double kOuterGapPixels = 4;
constexpr double kOuterGapInches = 1 / 25.4;
constexpr double kOuterRunInches = 5 / 25.4;
constexpr int kOuterSteps = 8;
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
constexpr int kNoLine = -1;

struct SlantState {
  // From the page's description, or its first piece.
  int width = 0;
  bool levelSet = false;
  uint32_t level = 0;
  int run = kMinRun;
  int xResolution = 0;
  int lines = 0;
  // Lines to square measure: the X resolution over the Y resolution.
  double yScale = 1;
  // Per line: the border found to sub-pixel precision (kNone when the
  // line has no paper or the paper runs into the image's side), and the
  // outermost paper pixel whatever it touches (kNoLine without paper).
  std::vector<float> left, right;
  std::vector<int> leftRaw, rightRaw;
  // Per column, the same for the top and bottom.
  std::vector<float> top, bottom;
  std::vector<int> topRaw, bottomRaw;
  std::vector<uint16_t> previous, current;
};

HandleTable<SlantState>& SlantStates() {
  static HandleTable<SlantState> table;
  return table;
}

inline float Cross(float from, float to, float level) {
  const float d = to - from;
  return d != 0 ? std::clamp((level - from) / d, 0.0f, 1.0f) : 0.5f;
}

void ScanLine(SlantState& st) {
  const int w = st.width, y = st.lines;
  const uint16_t* v = st.current.data();
  const uint16_t* p = st.previous.data();
  const float level = float(st.level);
  const uint32_t lv = st.level;
  // Left and right borders: the first run of paper from either side.
  int start = -1, end = -1;
  for (int x = 0, run = 0; x < w; ++x) {
    run = v[x] >= lv ? run + 1 : 0;
    if (run >= st.run) {
      start = x - run + 1;
      break;
    }
  }
  if (start >= 0) {
    for (int x = w - 1, run = 0; x >= 0; --x) {
      run = v[x] >= lv ? run + 1 : 0;
      if (run >= st.run) {
        end = x + run - 1;
        break;
      }
    }
  }
  st.leftRaw.push_back(start >= 0 ? start : kNoLine);
  st.rightRaw.push_back(start >= 0 ? end + 1 : kNoLine);
  st.left.push_back(start > 0 ? float(start) - 0.5f + Cross(v[start - 1], v[start], level) : kNone);
  st.right.push_back(start >= 0 && end < w - 1
                         ? float(end) + 0.5f + Cross(v[end], v[end + 1], level) : kNone);
  // Top and bottom: where a column turns from path to paper the first time,
  // and from paper to path the last time.
  if (y == 0) {
    for (int x = 0; x < w; ++x)
      if (v[x] >= lv) st.topRaw[size_t(x)] = 0;
    return;
  }
  for (int x = 0; x < w; ++x) {
    const bool now = v[x] >= lv, before = p[x] >= lv;
    if (now == before) continue;
    if (now) {
      if (st.topRaw[size_t(x)] == kNoLine) {
        st.topRaw[size_t(x)] = y;
        st.top[size_t(x)] = float(y) - 0.5f + Cross(p[x], v[x], level);
      }
    } else {
      st.bottomRaw[size_t(x)] = y;
      st.bottom[size_t(x)] = float(y) - 0.5f + Cross(p[x], v[x], level);
    }
  }
}

void Resize(SlantState& st, int width) {
  const size_t w = size_t(width);
  st.width = width;
  st.top.assign(w, kNone);
  st.bottom.assign(w, kNone);
  st.topRaw.assign(w, kNoLine);
  st.bottomRaw.assign(w, kNoLine);
  st.previous.assign(w, 0);
  st.current.assign(w, 0);
}

int32_t SlantPiece(SlantState& st, const ZerudImageInfo* info) {
  ImageRules rules;
  rules.allowEmpty = true;
  rules.allow1 = true;
  rules.allow16 = true;
  ImageView v;
  int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) return rc;
  if (v.Empty()) return kZerudOk;
  // The page's description gives the width; its first piece decides it.
  if (st.lines == 0 && v.width != st.width) Resize(st, v.width);
  if (v.width != st.width) return kZerudBadImage;
  if (!st.levelSet) {
    // The scale of 16-bit samples shows in the first piece.
    uint32_t largest = 0;
    for (int y = 0; y < v.lines; ++y) {
      ReadLevels(v, y, st.current.data());
      largest = std::max<uint32_t>(largest, *std::max_element(st.current.begin(), st.current.end()));
    }
    st.level = std::max<uint32_t>(1, PaperLevel(v.bits, largest, kPaperPercent));
    st.levelSet = true;
  }
  for (int y = 0; y < v.lines; ++y) {
    st.previous.swap(st.current);
    ReadLevels(v, y, st.current.data());
    ScanLine(st);
    ++st.lines;
  }
  return kZerudOk;
}

// Paper at the image's border beyond a fitted edge, over at least `most`
// places along it, makes the edge a false one: it is dropped. `raw` holds
// per place the outermost paper, `border` the image's border on that side
// (`far`: the larger coordinate's side).
// `tScale` and `sScale` take the places along and across the edge to the
// fit's square measure.
void DropEdgeWithPaperBeyond(EdgeLine* edge, const std::vector<int>& raw, int border, bool far,
                             int most, double tScale, double sScale) {
  if (!edge->valid) return;
  int count = 0;
  const double limit = border * sScale;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != border) continue;
    const double at = edge->a + edge->b * (double(i) + 0.5) * tScale;
    const bool paperBeyond = far ? at < limit - kBorderPixels : at > limit + kBorderPixels;
    if (paperBeyond && ++count >= most) {
      edge->valid = false;
      return;
    }
  }
}

// The straight sheet that the borders describe.
struct Sheet {
  double tanA = 0;       // slope of the top edge (y per x)
  double aL = 0, aR = 0;  // left and right: x = a - tanA * y
  double cT = 0, cB = 0;  // top and bottom: y = c + tanA * x
};

void Points(const std::vector<float>& values, double tScale, double sScale, std::vector<EdgePoint>* out) {
  out->clear();
  for (size_t i = 0; i < values.size(); ++i)
    if (!std::isnan(values[i])) out->push_back({(double(i) + 0.5) * tScale, double(values[i]) * sScale});
}

// The angle of a fitted edge against the image's rows.
double EdgeAngle(const EdgeLine& e, bool vertical) { return vertical ? std::atan(-e.b) : std::atan(e.b); }

// One angle for the four edges: the fitted ones weighed by how well they
// fix it (points times the square of their extent), strays left out.
bool CommonAngle(const EdgeLine* edges[4], const bool vertical[4], double* angle) {
  double angles[4], weights[4];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    if (!edges[i]->valid) continue;
    angles[n] = EdgeAngle(*edges[i], vertical[i]);
    weights[n] = double(edges[i]->inliers) * edges[i]->span * edges[i]->span;
    ++n;
  }
  if (n == 0) return false;
  // The weighted median as the reference.
  int order[4] = {0, 1, 2, 3};
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && angles[order[j]] < angles[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
  double total = 0, half = 0;
  for (int i = 0; i < n; ++i) total += weights[i];
  double reference = angles[order[0]];
  for (int i = 0; i < n; ++i) {
    half += weights[order[i]];
    if (half >= total / 2) {
      reference = angles[order[i]];
      break;
    }
  }
  double sum = 0, wsum = 0;
  for (int i = 0; i < n; ++i) {
    if (std::abs(angles[i] - reference) > kAngleAgreement) continue;
    sum += angles[i] * weights[i];
    wsum += weights[i];
  }
  *angle = wsum > 0 ? sum / wsum : reference;
  return true;
}

// Offset of an edge at the common angle: the mean over the points on it.
double Offset(const EdgeLine& e, double slope) {
  double sum = 0;
  for (const EdgePoint& p : e.kept) sum += p.s - slope * p.t;
  return sum / double(e.kept.size());
}

// The edge's offset moved out to the outermost straight run of its border
// points at the common slope. Every border point of a straight sheet lies
// on or inside each of its edges, so points well outside the fitted edge
// over a good part of the side are the sheet's own edge: the fit took the
// inner border of something dark along part of the side (a copier's black
// band, a strip of tape) for it, and the page would be cut inside the
// sheet.
double OuterOffset(const std::vector<EdgePoint>& pts, double slope, double offset, bool outerIsSmaller,
                   double gap, size_t most) {
  std::vector<double> beyond;
  for (int step = 0; step < kOuterSteps; ++step) {
    beyond.clear();
    for (const EdgePoint& p : pts) {
      const double o = p.s - slope * p.t;
      if (outerIsSmaller ? o < offset - gap : o > offset + gap) beyond.push_back(o);
    }
    if (beyond.size() < most) break;
    std::sort(beyond.begin(), beyond.end());
    const double median = beyond[beyond.size() / 2];
    double sum = 0;
    size_t n = 0;
    for (double o : beyond)
      if (std::abs(o - median) <= kOuterGapPixels) {
        sum += o;
        ++n;
      }
    offset = sum / double(n);
  }
  return offset;
}

// The outermost paper seen, for an edge that could not be fitted.
double Extreme(const std::vector<int>& raw, double slope, bool smallest, bool* any, double tScale,
               double sScale) {
  double best = smallest ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  *any = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == kNoLine) continue;
    const double v = raw[i] * sScale - slope * (double(i) + 0.5) * tScale;
    best = smallest ? std::min(best, v) : std::max(best, v);
    *any = true;
  }
  return best;
}

void Result(const SlantState& st, ZerudSlantParam* p) {
  const int w = st.width, h = st.lines;
  // Columns still on paper in the last line run out of the image: their
  // bottom is not the sheet's.
  std::vector<float> bottomEdge = st.bottom;
  std::vector<int> bottomRaw = st.bottomRaw;
  if (h > 0) {
    for (int x = 0; x < w; ++x) {
      if (st.current[size_t(x)] >= st.level) {
        bottomEdge[size_t(x)] = kNone;
        bottomRaw[size_t(x)] = h;
      }
    }
  }
  // Left and right run along the lines, top and bottom across them.
  const double q = st.yScale;
  std::vector<EdgePoint> leftPts, rightPts, topPts, bottomPts;
  Points(st.left, q, 1, &leftPts);
  EdgeLine left = FitEdge(leftPts);
  Points(st.right, q, 1, &rightPts);
  EdgeLine right = FitEdge(rightPts);
  Points(st.top, 1, q, &topPts);
  EdgeLine top = FitEdge(topPts);
  Points(bottomEdge, 1, q, &bottomPts);
  EdgeLine bottom = FitEdge(bottomPts);
  // Where the sheet runs out of the image its edge there is not seen, yet
  // a row of marks on the sheet near the image's end lines up like one (the
  // lower side of a line of text when a long sheet runs on past the frame).
  // An edge with the sheet's paper beyond it is no edge of the sheet.
  const int beyond = kPaperBeyondEdgeRuns * st.run;
  DropEdgeWithPaperBeyond(&left, st.leftRaw, 0, false, beyond, q, 1);
  DropEdgeWithPaperBeyond(&right, st.rightRaw, w, true, beyond, q, 1);
  DropEdgeWithPaperBeyond(&top, st.topRaw, 0, false, beyond, 1, q);
  DropEdgeWithPaperBeyond(&bottom, bottomRaw, h, true, beyond, 1, q);
  const EdgeLine* edges[4] = {&left, &right, &top, &bottom};
  const bool vertical[4] = {true, true, false, false};
  double angle = 0;
  CommonAngle(edges, vertical, &angle);
  // An edge far across the common angle is no side of the sheet (a few
  // points where the path meets a sheet running out of the image): its
  // place would be as wrong as its angle. The sides of a sheet disagree a
  // little when the two resolutions differ; they keep their places.
  EdgeLine* fitted[4] = {&left, &right, &top, &bottom};
  for (int i = 0; i < 4; ++i)
    if (fitted[i]->valid && std::abs(EdgeAngle(*fitted[i], vertical[i]) - angle) > kNoSideAngle)
      fitted[i]->valid = false;
  Sheet s;
  s.tanA = std::tan(angle);
  const double t = s.tanA, cosA = std::cos(angle);
  // Left and right lines are x + t y = a; top and bottom y - t x = c. An
  // edge that could not be fitted goes through the outermost paper seen
  // (paper that runs out of the image reaches at least its border), or
  // lies the paper's size from the opposite edge when the caller knows it.
  bool seenL = false, seenR = false, seenT = false, seenB = false;
  const double rawL = Extreme(st.leftRaw, -t, true, &seenL, q, 1);
  const double rawR = Extreme(st.rightRaw, -t, false, &seenR, q, 1);
  const double rawT = Extreme(st.topRaw, t, true, &seenT, 1, q);
  const double rawB = Extreme(bottomRaw, t, false, &seenB, 1, q);
  const double paperLength = p->paperLength * q;
  if (!(seenL || seenR || seenT || seenB)) {
    // No sheet: the whole image, straight.
    s = Sheet{};
    s.aR = w;
    s.cB = h * q;
  } else {
    s.aL = left.valid ? Offset(left, -t) : rawL;
    s.aR = right.valid ? Offset(right, -t) : rawR;
    s.cT = top.valid ? Offset(top, t) : rawT;
    s.cB = bottom.valid ? Offset(bottom, t) : rawB;
    // Square measure counts X pixels both ways.
    const double gap = std::max(kOuterGapPixels, kOuterGapInches * st.xResolution);
    const auto most = static_cast<size_t>(std::max<double>(beyond, kOuterRunInches * st.xResolution));
    if (left.valid) s.aL = OuterOffset(leftPts, -t, s.aL, true, gap, most);
    if (right.valid) s.aR = OuterOffset(rightPts, -t, s.aR, false, gap, most);
    if (top.valid) s.cT = OuterOffset(topPts, t, s.cT, true, gap, most);
    if (bottom.valid) s.cB = OuterOffset(bottomPts, t, s.cB, false, gap, most);
    if (!left.valid && right.valid && p->paperWidth > 0) s.aL = s.aR - p->paperWidth / cosA;
    if (!right.valid && left.valid && p->paperWidth > 0) s.aR = s.aL + p->paperWidth / cosA;
    if (!top.valid && bottom.valid && paperLength > 0) s.cT = s.cB - paperLength / cosA;
    if (!bottom.valid && top.valid && paperLength > 0) s.cB = s.cT + paperLength / cosA;
  }
  // Corners: x = a - t y and y = c + t x meet at x = (a - t c) / (1 + t^2);
  // back in lines they are given.
  auto corner = [&](double a, double c, int32_t* out) {
    const double x = (a - s.tanA * c) / (1 + s.tanA * s.tanA);
    const double y = c + s.tanA * x;
    out[0] = int32_t(std::lround(x));
    out[1] = int32_t(std::lround(y / q));
    return std::pair<double, double>(x, y);
  };
  const auto lt = corner(s.aL, s.cT, p->leftTop);
  const auto rt = corner(s.aR, s.cT, p->rightTop);
  const auto lb = corner(s.aL, s.cB, p->leftBottom);
  const auto rb = corner(s.aR, s.cB, p->rightBottom);
  const double cx = (lt.first + rt.first + lb.first + rb.first) / 4;
  const double cy = (lt.second + rt.second + lb.second + rb.second) / 4;
  const double cosS = 1 / std::sqrt(1 + s.tanA * s.tanA);
  const double halfW = (s.aR - s.aL) * cosS / 2;
  const double halfL = (s.cB - s.cT) * cosS / 2;
  p->rect[0] = int32_t(std::lround(cx - halfW));
  p->rect[1] = int32_t(std::lround((cy - halfL) / q));
  p->rect[2] = int32_t(std::lround(cx + halfW));
  p->rect[3] = int32_t(std::lround((cy + halfL) / q));
  // The top edge's direction in pixels: across the lines as measured,
  // down them in lines.
  const double a = std::atan(s.tanA);
  const double along = std::cos(a), down = std::sin(a) / q, norm = std::hypot(along, down);
  p->slant[0] = int32_t(std::lround(kZerudSlantVectorLength * along / norm));
  p->slant[1] = int32_t(std::lround(kZerudSlantVectorLength * down / norm));
}

void SlantRelease(ZerudSlantParam* p) {
  if (p->state) SlantStates().Remove(p->state);
  p->state = 0;
}

int32_t Init(const ZerudImageInfo* info, ZerudSlantParam* p) {
  ImageRules rules;
  rules.allowEmpty = true;
  rules.allow1 = true;
  rules.allow16 = true;
  rules.needData = false;
  ImageView v;
  const int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) return rc;
  if (v.width <= 0) return kZerudBadImage;
  SlantRelease(p);
  auto st = std::make_shared<SlantState>();
  Resize(*st, v.width);
  st->run = std::max(kMinRun, kRunPer100Dpi * info->xResolution / 100);
  st->xResolution = std::max(0, info->xResolution);
  if (info->xResolution > 0 && info->yResolution > 0) st->yScale = double(info->xResolution) / info->yResolution;
  if (info->lines > 0) {
    st->left.reserve(size_t(info->lines));
    st->right.reserve(size_t(info->lines));
    st->leftRaw.reserve(size_t(info->lines));
    st->rightRaw.reserve(size_t(info->lines));
  }
  p->state = SlantStates().Add(st);
  return p->state ? kZerudOk : kZerudNoMemory;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t DetectSlantAndSize(const ZerudImageInfo* image, ZerudSlantParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudSlantParam)) return Fail(kZerudBadBlock);
  switch (p->phase) {
    case kZerudSlantRelease:
      SlantRelease(p);
      return kZerudOk;
    case kZerudSlantInit: {
      const int32_t rc = Init(image, p);
      return rc == kZerudOk ? rc : Fail(rc);
    }
    case kZerudSlantFirst:
    case kZerudSlantFurther:
    case kZerudSlantLast: {
      std::shared_ptr<SlantState> st = SlantStates().Find(p->state);
      if (!st) return Fail(kZerudBadState);
      if (!image) return Fail(kZerudBadImage);
      const int32_t rc = SlantPiece(*st, image);
      return rc == kZerudOk ? rc : Fail(rc);
    }
    case kZerudSlantResult: {
      std::shared_ptr<SlantState> st = SlantStates().Find(p->state);
      if (!st) return Fail(kZerudBadState);
      Result(*st, p);
      SlantRelease(p);
      return kZerudOk;
    }
    default:
      return Fail(kZerudBadBlock);
  }
}
