// The direction notice: the current side read again from the scanner's
// memory as the direction library wants it (bilevel at its resolution),
// the reading direction of its text recognised on that image, and the
// result kept for the page: the turn the filter thread gives the page,
// the scan area of a page that lies sideways and the angle tag the
// application reads.
#include <memory>

#include "FilterProcess/BinaryLibraries.h"
#include "FilterProcess/RotationLibraries.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"

namespace {

constexpr const char* kDirectionNoticeSource = "ReSampling";
// The recogniser reads no more of a page than this many lines.
constexpr int32_t kMostLines = 10000;
constexpr int kAttempts = 2;

// The angle tag's code of a recognised direction.
long AngleCode(int32_t degrees) {
  switch (degrees) {
    case 90: return 2;
    case 180: return 3;
    case 270: return 4;
    default: return 1;
  }
}

}  // namespace

void SDK_DRIVERC::ReScanDirectionNotice(CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  if (RecognizeDirection.GetLongValue(0) == 0 || m.m_bDirectionRecognized) return;
  WriteTrace("ReScanDirectionNotice");
  const bool front = CurrentSideIsFront();
  CRecognizeDirection recognizer;
  const ImageRequestParam request = *recognizer.GetRequest();
  const ScanRequestValues values = ScanValuesOfRequest(request);
  StartPageScan(&values, 0, nullptr, -1, false);
  CScanDataBuffer buffer;
  buffer.SetMemoryLimit(ReScanBufferLimit());
  std::unique_ptr<CImageInfo> image;
  try {
    // The page is read upright while its direction is still open: the
    // side's size is taken where the page flow takes it.
    ReScanImageReceiveOnly(&request, list, &buffer, request.words[kRequestXResolution], true, 1,
                           request.words[kRequestSamplesPerPixel], request.words[kRequestBitsPerSample]);
    image = ReceivedImage(&buffer, &request);
  } catch (int code) {
    buffer.Reset();
    ThrowTraced(kDirectionNoticeSource, __LINE__, code);
  }
  buffer.Reset();
  // The detectors' window starts ahead of the sheet: the text is read on
  // the page's own area.
  if (image) image = PageAreaOf(std::move(image), m.m_rcSideArea[front ? 0 : 1]);
  // Nothing of the side came: the page keeps the turn it is given.
  if (!image) {
    WriteTrace("ReScanDirectionNotice no image");
    return;
  }
  if (image->Height() > kMostLines) image->SetHeight(kMostLines);
  // A side whose window the scanner reads in grey for deskew comes deeper
  // than the library reads it.
  if (image->Bpp() != 1) image = BilevelOf(image.get());
  TraceFormat("ReScanDirectionNotice image %dx%d, %d bits, %d dpi", image->Width(), image->Height(), image->Bpp(),
              image->XResolution());

  int result = -1;
  int32_t angle = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (image->Bpp() == 1 && !image->Polarity()) image->SetPositive(false);
    result = recognizer.Recognize(image->GetDescriptor(), &angle);
    TraceFormat("CRecognizeDirection return %d (direction=%d)", result, static_cast<int>(angle));
    if (result == 0) break;
    // A page with too little to tell on its whole width may tell on its
    // left half, where a column of text is not cut by a second one.
    if (attempt == 0 && image->Width() / 2 > 0) image->SetWidth(image->Width() / 2);
  }
  if (result == 0) {
    m.m_nRecognizedAngle = angle;
    m.m_bDirectionRecognized = 1;
    RecognizedAngle.SetLongValue(0, AngleCode(angle));
  } else {
    m.m_bDirectionRecognized = 0;
    RecognizedAngle.SetLongValue(0, TotalOrientation.GetLong(0));
  }
  m.m_bDirectionDone = 1;
}
