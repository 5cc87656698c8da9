// The blank-page judge: how much content a page holds against the limit
// its threshold gives, with the dot count corrected for the page's
// resolution (a finer scan counts more dots for the same ink).
#include <algorithm>
#include <cstring>
#include <memory>

#include "FilterProcess/Detectors.h"
#include "FilterProcess/FilterRecord.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "TovClassLib/ImageInfo.h"
#include "kit/pixerr.h"

namespace {

// The judge's options for the image library: leave out the edge bands and
// count only dots with ink next to them (a lone speck of dust or fibre is
// no content).
constexpr int32_t kJudgeOptions = 257;
constexpr int kOptionsWord = 60;
constexpr int kDotsWord = 4;
constexpr int kXEdgeWord = 64;
constexpr int kYEdgeWord = 68;
constexpr int32_t kDotsPerCorrectionStep = 100;

// The addend of the correction table for the resolution: the first pair
// (resolution, addend) whose resolution is `dpi`; the table ends at its
// length or at a pair (0, 0).
double CorrectionFor(const ModelCapabilities& caps, int32_t dpi) {
  const size_t values = caps.blankSkipPlusLength < ModelCapabilities::kBlankSkipPlusCapacity
                            ? caps.blankSkipPlusLength
                            : ModelCapabilities::kBlankSkipPlusCapacity;
  for (size_t i = 0; i + 1 < values; i += 2) {
    const double resolution = caps.blankSkipPlus[i], addend = caps.blankSkipPlus[i + 1];
    if (resolution == 0 && addend == 0) break;
    if (resolution == static_cast<double>(dpi)) return addend;
  }
  return 0;
}

}  // namespace

int SDK_DRIVERC::IsBlankPage(const CImageInfo* image, int32_t first, int32_t second, int32_t dotLimit) {
  if (!image || dotLimit == 0) return 0;
  DriverMembersC& m = *m_pMembers;
  // The library may work on the image it is given: it gets a copy.
  const std::unique_ptr<CImageInfo> copy = image->Clone();
  if (!copy || (image->GetPtr() && !copy->GetPtr())) ThrowTraced("FilterProcess", __LINE__, PIX_ERR_NOMEM);
  if (image->GetPtr()) std::memcpy(copy->GetPtr(), image->GetPtr(), std::min(image->Size(), copy->Size()));
  int64_t dots = 0;
  const int32_t resolution = copy->XResolution();
  if (m.m_WhitePaperSkip.bPending) {
    dots = m.m_WhitePaperSkip.nDotCount;
  } else {
    CBlankPageLibrary library(first, second, copy->Polarity());
    library.WriteWord(kOptionsWord, kJudgeOptions);
    library.Test(copy->GetDescriptor());
    dots = library.ReadWord(kDotsWord);
    TraceFormat("BlankSkip Calc. Data  Resolution XY-Edge,%d,%d,%d,", resolution, library.ReadWord(kXEdgeWord),
                library.ReadWord(kYEdgeWord));
  }
  const double divisor = CorrectionFor(m.m_Caps, resolution) + resolution / kDotsPerCorrectionStep;
  // A divisor of 0 or below (a damaged table) never makes a page blank:
  // the page is delivered rather than lost.
  if (!(divisor > 0)) return 0;
  const double measure = static_cast<double>(dots) / divisor;
  TraceFormat("BlankSkip dots %lld at %d dpi: %.1f against the limit %d", static_cast<long long>(dots), resolution,
              measure, dotLimit);
  return static_cast<double>(dotLimit) > measure ? 1 : 0;
}
