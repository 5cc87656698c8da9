// The re-scan of hole deletion: the hole remover finds a page's punch
// holes in an image of its own, a small bilevel one read again from the
// scanner's memory with its request, cut to the page's own area and kept
// in the request's entry of the page's list for the filter thread, where
// the holes of the page itself are painted over with the paper.
#include <cstdint>
#include <memory>

#include "FilterProcess/HoleDeleteLibrary.h"
#include "FilterProcess/ImageRequestList.h"
#include "core/DriverMembers.h"
#include "core/IpObject.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "TovClassLib/ImageInfo.h"

namespace {

constexpr const char* kDeleteHoleSource = "DeleteHole";
// TagBlankSkipMode: the blank test removes the holes of the page itself.
constexpr long kBlankSkipModeHoles = 1;
// The level the hole remover's image is taken at.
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
  if (!asked || !list || !m.m_ReSamplingState.IsOn()) return;
  const bool front = CurrentSideIsFront();
  WriteTrace("ReScanDeleteHole Proc Start");
  const ImageRequestParam request = HoleImageRequest(*asked);
  const ScanRequestValues values = ScanValuesOfRequest(request);
  CScanDataBuffer buffer;
  std::unique_ptr<CImageInfo> image;
  try {
    StartPageScan(&values, 0, nullptr, -1, false);
    buffer.SetMemoryLimit(ReScanBufferLimit());
    ReScanImageReceiveOnly(&request, list, &buffer, request.words[kRequestXResolution], false, 1,
                           request.words[kRequestSamplesPerPixel], request.words[kRequestBitsPerSample]);
    image = ReceivedImage(&buffer, &request);
  } catch (int code) {
    ThrowTraced(kDeleteHoleSource, __LINE__, code);
  }
  buffer.Reset();
  // Nothing received: the page keeps its holes.
  if (!image) {
    WriteTrace("ReScanDeleteHole no image");
    return;
  }
  // The detectors' window starts ahead of the sheet: the holes are placed
  // from the page's own corner, as the page the application gets.
  image = PageAreaOf(std::move(image), m.m_rcSideArea[front ? 0 : 1]);
  if (!image) ThrowTraced(kDeleteHoleSource, __LINE__, PIX_ERR_NOMEM);
  // The scanner's bilevel data have their dark dots set.
  if (image->Bps() == 1) image->SetPolarityFlag(true);
  TraceFormat("ReScanDeleteHole %s side %dx%d, %d bits, %d dpi", front ? "front" : "back", image->Width(),
              image->Height(), image->Bpp(), image->XResolution());
  if (front)
    list->SetImagesOf(CHoleDeleteLibrary::kRequester, std::move(image), nullptr);
  else
    list->SetImagesOf(CHoleDeleteLibrary::kRequester, nullptr, std::move(image));
  WriteTrace("ReScanDeleteHole Proc End");
}
