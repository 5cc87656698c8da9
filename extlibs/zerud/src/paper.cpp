// Paper level and robust edge fitting.
#include "paper.h"

#include <algorithm>
#include <cmath>

namespace zerud {
namespace {

constexpr size_t kMinPoints = 8;
// Points further than this from the line (in pixels) are not on the edge.
constexpr double kInlierPixels = 2.0;
constexpr double kMadScale = 1.4826;
constexpr int kRefits = 3;

double PaperMedian(std::vector<double>& v) {
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + long(mid), v.end());
  return v[mid];
}

// Least squares over the points within `tolerance` of (a, b).
bool Refit(const std::vector<EdgePoint>& pts, double tolerance, EdgeLine* line) {
  double st = 0, ss = 0, stt = 0, sts = 0;
  size_t n = 0;
  double lo = 0, hi = 0;
  for (const EdgePoint& p : pts) {
    if (std::abs(p.s - (line->a + line->b * p.t)) > tolerance) continue;
    if (n == 0) lo = hi = p.t;
    lo = std::min(lo, p.t);
    hi = std::max(hi, p.t);
    st += p.t;
    ss += p.s;
    stt += p.t * p.t;
    sts += p.t * p.s;
    ++n;
  }
  if (n < kMinPoints) return false;
  const double dn = double(n);
  const double var = stt - st * st / dn;
  if (var <= 0) return false;
  line->b = (sts - st * ss / dn) / var;
  line->a = (ss - line->b * st) / dn;
  line->inliers = n;
  line->span = hi - lo;
  return true;
}

}  // namespace

uint32_t PaperLevel(int bits, uint32_t largest, int percent) {
  uint32_t full = 255;
  if (bits == 16) full = largest <= 4095 ? 4095 : 65535;
  return full * uint32_t(percent) / 100;
}

EdgeLine FitEdge(const std::vector<EdgePoint>& pts) {
  EdgeLine line;
  const size_t n = pts.size();
  if (n < kMinPoints) return line;
  // A first slope from pairs half the set apart, the median of which no
  // minority of stray points can drag.
  std::vector<double> slopes;
  slopes.reserve(n / 2);
  for (size_t i = 0; i + n / 2 < n; ++i) {
    const EdgePoint& p = pts[i];
    const EdgePoint& q = pts[i + n / 2];
    if (q.t != p.t) slopes.push_back((q.s - p.s) / (q.t - p.t));
  }
  if (slopes.empty()) return line;
  line.b = PaperMedian(slopes);
  std::vector<double> offsets;
  offsets.reserve(n);
  for (const EdgePoint& p : pts) offsets.push_back(p.s - line.b * p.t);
  line.a = PaperMedian(offsets);
  std::vector<double> residuals;
  residuals.reserve(n);
  for (const EdgePoint& p : pts) residuals.push_back(std::abs(p.s - (line.a + line.b * p.t)));
  double tolerance = std::max(kInlierPixels, 3 * kMadScale * PaperMedian(residuals));
  for (int i = 0; i < kRefits; ++i) {
    if (!Refit(pts, tolerance, &line)) return line;
    tolerance = kInlierPixels;
  }
  line.valid = true;
  for (const EdgePoint& p : pts)
    if (std::abs(p.s - (line.a + line.b * p.t)) <= kInlierPixels) line.kept.push_back(p);
  return line;
}

}  // namespace zerud
