// Median filter: every sample becomes the median of the 3 x 3
// neighbourhood of its colour, which takes specks and scattered dots out of
// a page and keeps the edges of anything two pixels or more across. Runs
// over a page in pieces (the piece protocol of neighbourhood.h).
#include <algorithm>
#include <vector>

#include "extlibs/export.h"
#include "neighbourhood.h"

namespace zerud {
namespace {

// The median of nine from three sorted columns: the largest of the
// columns' least values, the median of their middle values and the least
// of their largest values hold the median between them.
class Median {
 public:
  Median(size_t samples, int step, const ZerudMedianParam&)
      : n_(samples), step_(size_t(step)), low_(samples), middle_(samples), high_(samples) {}

  void Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) {
    for (size_t i = 0; i < n_; ++i) {
      uint8_t a = up[i], b = mid[i], c = down[i];
      if (a > b) std::swap(a, b);
      if (b > c) std::swap(b, c);
      if (a > b) std::swap(a, b);
      low_[i] = a, middle_[i] = b, high_[i] = c;
    }
    for (size_t i = 0; i < n_; ++i) {
      const size_t l = i >= step_ ? i - step_ : i;
      const size_t r = i + step_ < n_ ? i + step_ : i;
      const uint8_t lows = std::max({low_[l], low_[i], low_[r]});
      const uint8_t middles = Median3(middle_[l], middle_[i], middle_[r]);
      const uint8_t highs = std::min({high_[l], high_[i], high_[r]});
      out[i] = Median3(lows, middles, highs);
    }
  }

 private:
  static uint8_t Median3(uint8_t a, uint8_t b, uint8_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
  }

  size_t n_;
  size_t step_;
  std::vector<uint8_t> low_, middle_, high_;
};

struct MedianTraits {
  using Param = ZerudMedianParam;
  using Kernel = Median;
  static bool CheckBlock(const ZerudMedianParam* p) { return p && p->size == sizeof(ZerudMedianParam); }
};

using MedianFilter = NeighbourFilter<MedianTraits>;

}  // namespace
}  // namespace zerud

using zerud::MedianFilter;

VX_EXTLIB_EXPORT int32_t MedianFuncStart(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* p) {
  return MedianFilter::Start(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t MedianFuncCont(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* p) {
  return MedianFilter::Cont(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t MedianFuncFinish(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* p) {
  return MedianFilter::Finish(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t MedianFunc(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* p) {
  return MedianFilter::Whole(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t CreateMedianFuncHandle(ZerudMedianParam* p) { return MedianFilter::Create(p); }

VX_EXTLIB_EXPORT int32_t ReleaseMedianFuncHandle(ZerudMedianParam* p) { return MedianFilter::Release(p); }
