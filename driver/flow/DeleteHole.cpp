// The re-scan of hole deletion: the hole remover finds a page's punch
// holes in images of its own, small bilevel ones read again from the
// scanner's memory with its request into the page buffers and filtered
// there: the page's own side (at the window's resolutions when the page
// is made bilevel by error diffusion or the Hi-Speed text enhancement)
// and, where the sheet's scan read it, the other side, which confirms the
// holes from behind. The multi-scan keeps them in the request's entry of
// the page's list for the filter thread, where the holes of the page
// itself are painted over with the paper.
#include <cstdint>
#include <memory>

#include "core/DriverMembers.h"
#include "core/IpObject.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"

namespace {

constexpr const char* kDeleteHoleSource = "DeleteHole";
// The level the hole remover's image is scanned at.
constexpr int32_t kNeutralLevel = 128;

// The hole remover's image: its resolution, bilevel unless it asks for
// more, at the neutral brightness and contrast.
ImageRequestParam HoleImageRequest(const ImageRequestParam& asked) {
  ImageRequestParam request{};
  const int32_t* w = asked.words;
  const bool anyDepth = w[kRequestBitsPerSample] == kRequestNotSet;
  request.words[kRequestBitsPerSample] = anyDepth ? 1 : w[kRequestBitsPerSample];
  request.words[kRequestSamplesPerPixel] = anyDepth ? 1 : w[kRequestSamplesPerPixel];
  request.words[kRequestXResolution] = w[kRequestXResolution];
  request.words[kRequestYResolution] = w[kRequestYResolution];
  request.words[kRequestBrightness] = kNeutralLevel;
  request.words[kRequestContrast] = kNeutralLevel;
  return request;
}

}  // namespace

void SDK_DRIVERC::ReScanDeleteHole(const ImageRequestParam* asked, CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  if (TagDeleteHole.GetLongValue(0) == 0) return;
  // The blank test takes the holes out of the page it tests.
  if (TagBlankSkipMode.GetLongValue(0) == kBlankSkipModeHoles && TagBlankSkip.GetLongValue(0) != 0) return;
  if (!asked || !m.m_ReSamplingState.IsOn()) return;
  FlagKeeper side(m.m_bCurrentSideFront);
  WriteTrace("ReScanDeleteHole Proc Start");
  const ImageRequestParam request = HoleImageRequest(*asked);
  try {
    if (!PrepareSpreadPages(kRequestKindDeleteHole, &request, list)) return;
    // The request's own depth, or the one its image was scanned at.
    ImageRequestParam filtered = *asked;
    filtered.words[kRequestBitsPerSample] = request.words[kRequestBitsPerSample];
    filtered.words[kRequestSamplesPerPixel] = request.words[kRequestSamplesPerPixel];
    const bool own = CurrentSideIsFront();
    CScanDataBuffer* ownBuffer = own ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
    CScanDataBuffer* otherBuffer = own ? m.m_pPageBackImageBuffer.get() : m.m_pPageFrontImageBuffer.get();
    // The other side's image, where the sheet's scan read it.
    FilterPageBuffer(kRequestKindDeleteHole, &filtered, otherBuffer, 0, true);
    // The page's own side: at the window's resolutions for a page made
    // bilevel by error diffusion or the Hi-Speed text enhancement.
    if (HoleImageAtWindowResolution()) {
      m.m_bCurrentSideFront = own ? 0 : 1;
      filtered.words[kRequestXResolution] = static_cast<int32_t>(XResolution.GetRatValue(0).ToLong());
      filtered.words[kRequestYResolution] = static_cast<int32_t>(YResolution.GetRatValue(0).ToLong());
      FilterPageBuffer(kRequestKindDeleteHole, &filtered, ownBuffer, 0, false);
    } else {
      FilterPageBuffer(kRequestKindDeleteHole, &filtered, ownBuffer, 0, true);
    }
  } catch (int code) {
    ThrowTraced(kDeleteHoleSource, __LINE__, code);
  }
  WriteTrace("ReScanDeleteHole Proc End");
}
