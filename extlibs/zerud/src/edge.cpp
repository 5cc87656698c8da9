// Edge emphasis: a 3 x 3 sharpening (the centre less the mean of its eight
// neighbours, scaled by the intensity) that runs over a page in pieces
// (the piece protocol of neighbourhood.h).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "extlibs/export.h"
#include "neighbourhood.h"

namespace zerud {
namespace {

constexpr int kMaxIntensity = 5;
// Quiet: a centre that differs from its neighbours' mean by less than this
// is grain of the paper or the sensor, not an edge.
constexpr int kQuietLevels = 4;

// The sharpening of one row from the rows above and below; `step` is the
// distance of horizontal neighbours in samples.
class Sharpener {
 public:
  Sharpener(size_t samples, int step, const ZerudEdgeParam& p)
      : k_(std::min(p.intensity & kZerudEdgeLevelMask, kMaxIntensity)),
        quiet_((p.intensity & kZerudEdgeQuiet) != 0),
        bounded_((p.intensity & kZerudEdgeBounded) != 0),
        n_(samples),
        step_(size_t(step)),
        sums_(samples),
        lows_(bounded_ ? samples : 0),
        highs_(bounded_ ? samples : 0) {}

  void Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) {
    int32_t* s = sums_.data();
    for (size_t i = 0; i < n_; ++i) s[i] = up[i] + mid[i] + down[i];
    if (bounded_) {
      for (size_t i = 0; i < n_; ++i) {
        lows_[i] = std::min({up[i], mid[i], down[i]});
        highs_[i] = std::max({up[i], mid[i], down[i]});
      }
    }
    for (size_t i = 0; i < n_; ++i) {
      const size_t l = i >= step_ ? i - step_ : i;
      const size_t r = i + step_ < n_ ? i + step_ : i;
      const int c = mid[i];
      const int difference = 8 * c - (s[l] + s[i] + s[r] - c);
      if (quiet_ && std::abs(difference) < 8 * kQuietLevels) {
        out[i] = uint8_t(c);
        continue;
      }
      int v = c + (k_ * difference) / 16;
      if (bounded_) {
        // Overshoot up to a quarter of the neighbourhood's range: edges
        // steepen without a halo beside them.
        const int low = std::min({lows_[l], lows_[i], lows_[r]});
        const int high = std::max({highs_[l], highs_[i], highs_[r]});
        const int reach = (high - low) / 4;
        v = std::clamp(v, low - reach, high + reach);
      }
      out[i] = Clamp8(v);
    }
  }

 private:
  int k_;
  bool quiet_, bounded_;
  size_t n_;
  size_t step_;
  std::vector<int32_t> sums_;
  std::vector<uint8_t> lows_, highs_;
};

struct EdgeTraits {
  using Param = ZerudEdgeParam;
  using Kernel = Sharpener;
  static bool CheckBlock(const ZerudEdgeParam* p) {
    return p && p->size == sizeof(ZerudEdgeParam) && p->intensity >= 0;
  }
};

using Edge = NeighbourFilter<EdgeTraits>;

}  // namespace
}  // namespace zerud

using zerud::Edge;

VX_EXTLIB_EXPORT int32_t EdgeFuncStartEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* p) {
  return Edge::Start(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t EdgeFuncContEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* p) {
  return Edge::Cont(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t EdgeFuncFinishEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* p) {
  return Edge::Finish(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t EdgeFuncEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* p) {
  return Edge::Whole(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t CreateEdgeFuncHandle(ZerudEdgeParam* p) { return Edge::Create(p); }

VX_EXTLIB_EXPORT int32_t ReleaseEdgeFuncHandle(ZerudEdgeParam* p) { return Edge::Release(p); }
