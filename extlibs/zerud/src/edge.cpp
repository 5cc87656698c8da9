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

// The work on the samples of a row whose neighbours all lie inside it
// (from `step` to n - step): the sums of three rows are ready in `s`, the
// columns' lows and highs in `lo` and `hi` when bounded. Written without
// branches so that the compiler runs it over whole vectors of samples; the
// result is the scalar rule's to the bit.
struct RowSpan {
  const uint8_t* __restrict mid;
  const int16_t* __restrict s;
  const uint8_t* __restrict lo;
  const uint8_t* __restrict hi;
  uint8_t* __restrict out;
  size_t step, from, to;
  int k;
};

template <bool Quiet, bool Bounded>
[[gnu::always_inline]] inline void InteriorRun(const RowSpan& a) {
  const uint8_t* __restrict mid = a.mid;
  const int16_t* __restrict s = a.s;
  const uint8_t* __restrict lo = a.lo;
  const uint8_t* __restrict hi = a.hi;
  uint8_t* __restrict out = a.out;
  // Bounds in locals: the bytes written may not alias them then, and the
  // loop can run over vectors.
  const size_t st = a.step, from = a.from, to = a.to;
  const int k = a.k;
  // Every value fits 16 bits (a difference within +-2295, times at most
  // 5), so that twice as many samples go through each vector operation.
  const int16_t k16 = static_cast<int16_t>(k);
  for (size_t i = from; i < to; ++i) {
    const int16_t c = mid[i];
    // 8 x centre less the eight neighbours (the centre is in its own sum).
    const int16_t difference = static_cast<int16_t>(9 * c - (s[i - st] + s[i] + s[i + st]));
    int16_t v = static_cast<int16_t>(c + static_cast<int16_t>(k16 * difference) / 16);
    if constexpr (Bounded) {
      const int16_t low = std::min(std::min(lo[i - st], lo[i]), lo[i + st]);
      const int16_t high = std::max(std::max(hi[i - st], hi[i]), hi[i + st]);
      const int16_t reach = static_cast<int16_t>((high - low) >> 2);
      v = std::min(std::max(v, static_cast<int16_t>(low - reach)), static_cast<int16_t>(high + reach));
    }
    v = v < 0 ? int16_t{0} : v > 255 ? int16_t{255} : v;
    if constexpr (Quiet) v = difference > -8 * kQuietLevels && difference < 8 * kQuietLevels ? c : v;
    out[i] = static_cast<uint8_t>(v);
  }
}

using InteriorFn = void (*)(const RowSpan&);

template <bool Quiet, bool Bounded>
void InteriorBase(const RowSpan& a) {
  InteriorRun<Quiet, Bounded>(a);
}

#if defined(__x86_64__) || defined(__i386__)
template <bool Quiet, bool Bounded>
[[gnu::target("avx2")]] void InteriorAvx2(const RowSpan& a) {
  InteriorRun<Quiet, Bounded>(a);
}

template <bool Quiet, bool Bounded>
[[gnu::target("avx512f,avx512bw")]] void InteriorAvx512(const RowSpan& a) {
  InteriorRun<Quiet, Bounded>(a);
}

bool HasAvx512Bw() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif

// The kernel for the options, chosen once for the processor when a page's
// filter is set up.
template <bool Quiet, bool Bounded>
InteriorFn PickInterior() {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx512Bw()) return &InteriorAvx512<Quiet, Bounded>;
  if (__builtin_cpu_supports("avx2")) return &InteriorAvx2<Quiet, Bounded>;
#endif
  return &InteriorBase<Quiet, Bounded>;
}

// The sums of three rows' samples, in one vector pass.
[[gnu::always_inline]] inline void SumRun(const uint8_t* __restrict up, const uint8_t* __restrict mid,
                                          const uint8_t* __restrict down, int16_t* __restrict s,
                                          size_t n) {
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(up[i] + mid[i] + down[i]);
}

using SumFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int16_t*, size_t);

void SumBase(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int16_t* s, size_t n) {
  SumRun(up, mid, down, s, n);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void SumAvx2(const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                     int16_t* s, size_t n) {
  SumRun(up, mid, down, s, n);
}

[[gnu::target("avx512f,avx512bw")]] void SumAvx512(const uint8_t* up, const uint8_t* mid,
                                                   const uint8_t* down, int16_t* s, size_t n) {
  SumRun(up, mid, down, s, n);
}
#endif

SumFn PickSum() {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx512Bw()) return &SumAvx512;
  if (__builtin_cpu_supports("avx2")) return &SumAvx2;
#endif
  return &SumBase;
}

InteriorFn PickInterior(bool quiet, bool bounded) {
  if (quiet) return bounded ? PickInterior<true, true>() : PickInterior<true, false>();
  return bounded ? PickInterior<false, true>() : PickInterior<false, false>();
}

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
        interior_(PickInterior(quiet_, bounded_)),
        sum_(PickSum()),
        sums_(samples),
        lows_(bounded_ ? samples : 0),
        highs_(bounded_ ? samples : 0) {}

  void Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) {
    sum_(up, mid, down, sums_.data(), n_);
    if (bounded_) {
      uint8_t* __restrict lows = lows_.data();
      uint8_t* __restrict highs = highs_.data();
      for (size_t i = 0; i < n_; ++i) {
        lows[i] = std::min(std::min(up[i], mid[i]), down[i]);
        highs[i] = std::max(std::max(up[i], mid[i]), down[i]);
      }
    }
    // The samples whose left or right neighbour would fall outside the
    // row repeat the outermost column; the rest run in one vector pass.
    const size_t head = std::min(step_, n_);
    const size_t tail = n_ > step_ ? std::max(n_ - step_, head) : n_;
    for (size_t i = 0; i < head; ++i) Edge(mid, out, i);
    if (tail > head) interior_(RowSpan{mid, sums_.data(), lows_.data(), highs_.data(), out, step_, head, tail, k_});
    for (size_t i = tail; i < n_; ++i) Edge(mid, out, i);
  }

 private:
  // One sample by the rule as it stands, for the row's ends.
  void Edge(const uint8_t* mid, uint8_t* out, size_t i) const {
    const int16_t* s = sums_.data();
    const size_t l = i >= step_ ? i - step_ : i;
    const size_t r = i + step_ < n_ ? i + step_ : i;
    const int c = mid[i];
    const int difference = 8 * c - (s[l] + s[i] + s[r] - c);
    if (quiet_ && std::abs(difference) < 8 * kQuietLevels) {
      out[i] = uint8_t(c);
      return;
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

  int k_;
  bool quiet_, bounded_;
  size_t n_;
  size_t step_;
  InteriorFn interior_;
  SumFn sum_;
  std::vector<int16_t> sums_;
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
