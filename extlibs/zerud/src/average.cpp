// Averaging filter: every sample becomes the weighted mean of the 3 x 3
// neighbourhood of its colour, which smooths a page's grain and halftone
// dots before it is binarised. Runs over a page in pieces (the piece
// protocol of neighbourhood.h).
#include <cstdint>

#include "extlibs/export.h"
#include "neighbourhood.h"

namespace zerud {
namespace {

constexpr int32_t kMaxWeight = 16;
constexpr int kNeighbours = 8;

class Average {
 public:
  Average(size_t samples, int step, const ZerudAvgParam& p)
      : n_(samples), step_(size_t(step)), weight_(p.value), total_(kNeighbours + p.value) {}

  void Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) {
    for (size_t i = 0; i < n_; ++i) {
      const size_t l = i >= step_ ? i - step_ : i;
      const size_t r = i + step_ < n_ ? i + step_ : i;
      const int neighbours = up[l] + up[i] + up[r] + mid[l] + mid[r] + down[l] + down[i] + down[r];
      out[i] = uint8_t((neighbours + weight_ * mid[i] + total_ / 2) / total_);
    }
  }

 private:
  size_t n_;
  size_t step_;
  int weight_;
  int total_;
};

struct AverageTraits {
  using Param = ZerudAvgParam;
  using Kernel = Average;
  static bool CheckBlock(const ZerudAvgParam* p) {
    return p && p->size == sizeof(ZerudAvgParam) && p->value >= 1 && p->value <= kMaxWeight;
  }
};

using AverageFilter = NeighbourFilter<AverageTraits>;

}  // namespace
}  // namespace zerud

using zerud::AverageFilter;

VX_EXTLIB_EXPORT int32_t AvgFilterStart(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* p) {
  return AverageFilter::Start(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t AvgFilterCont(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* p) {
  return AverageFilter::Cont(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t AvgFilterEnd(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* p) {
  return AverageFilter::Finish(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t AvgFilter(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* p) {
  return AverageFilter::Whole(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t ReleaseAvgFilterHandle(ZerudAvgParam* p) { return AverageFilter::Release(p); }
