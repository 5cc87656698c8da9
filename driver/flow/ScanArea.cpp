// The scanner's geometry as the page flow asks for it, and the scan area
// each window is given back before its page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/BatchRecords.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/SettingMethods.h"
#include "core/TraceLog.h"
#include "flow/PageGeometry.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"

namespace {

// Neither side of the area may pass this many dots.
constexpr int32_t kMaxAreaDots = 65500;
// TagAutoSizeMedthod: the size from the scanner's paper guide.
constexpr long kScanAreaAutoSizeByGuide = 2;
constexpr long kFullTurn = 360;

SDKRatC FromRecord(const ScanAreaRational& r) { return SDKRatC(r.numerator, r.denominator); }
ScanAreaRational ToRecord(const SDKRatC& r) { return {r.Numerator(), r.Denominator()}; }

// The inches of `dots` at `resolution`, the same value when the resolution
// is unknown.
SDKRatC Inches(int32_t dots, int32_t resolution) {
  // A plain `dots` over 1 stands in when `resolution` is zero or negative, so no rational gets a
  // zero denominator.
  return resolution > 0 ? SDKRatC(dots, resolution) : SDKRatC(dots);
}

// The 64-bit count is clamped before it is narrowed. An oversized extent therefore stays huge and
// still fails the kMaxAreaDots comparison instead of wrapping to a small or negative number.
int32_t DotsAt(const SDKRatC& inches, long resolution) {
  return static_cast<int32_t>(std::clamp<int64_t>(RatDotsAt(inches, resolution), INT32_MIN, INT32_MAX));
}

}  // namespace

// The scanner's maximum width is counted in dots at its basic resolution, and this rescales it to
// `resolution`, or to the current X setting when that is 0. Throws when the basic resolution is 0,
// which would otherwise be the divisor.
int32_t SDK_DRIVERC::GetMaxWidthDots(long resolution) {
  InquiryInformation inquiry;
  Inquiry(&inquiry, false);
  if (inquiry.basicXResolution == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  const int64_t r = resolution ? resolution : XResolution.GetRatValue(0).ToLong();
  // Multiplying first, in 64 bits, keeps the fraction: 300 * 10200 / 1200 gives 2550, while 300 /
  // 1200 taken first would give 0.
  return static_cast<int32_t>(r * inquiry.maximumWidth / inquiry.basicXResolution);
}

int32_t SDK_DRIVERC::GetMaxLengthDots(long resolution) {
  InquiryInformation inquiry;
  Inquiry(&inquiry, false);
  if (inquiry.basicYResolution == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  const int64_t r = resolution ? resolution : YResolution.GetRatValue(0).ToLong();
  return static_cast<int32_t>(r * inquiry.maximumLength / inquiry.basicYResolution);
}

// Picks the window's area in inches from one of three sources: the size the scanner reported, the
// scanner's full area, or the window's record in the table. It then limits the area and writes it
// to the settings and to m_ratAreaInch. A resolution of 0 means the current setting. Positive
// windows are front sides, negative ones back sides.
void SDK_DRIVERC::RestoreScanArea(long window, CImageRequestList*, long xResolution,
                                  long yResolution) {
  DriverMembersC& m = *m_pMembers;
  if (!xResolution) xResolution = XResolution.GetRatValue(0).ToLong();
  if (!yResolution) yResolution = YResolution.GetRatValue(0).ToLong();
  TraceFormat("RestoreScanArea  nWindow=%d, XRes=%d, YRes=%d", static_cast<int>(window),
              static_cast<int>(xResolution), static_cast<int>(yResolution));
  // Window 0 (and the sub-window 0 the page flow passes) is window 1.
  if (window == 0) window = 1;
  const long magnitude = std::labs(window);
  // Front windows come first in the table and back windows follow. With two front windows, 1 and 2
  // map to 0 and 1, and -1 and -2 map to 2 and 3.
  const long index = window > 0 ? magnitude - 1 : WindowCountFront.GetLongValue(0) + magnitude - 1;
  if (!m.m_pScanAreaTable || index < 0 || static_cast<size_t>(index) >= m.m_nScanAreaCount)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN);
  ScanAreaRecord& record = m.m_pScanAreaTable[static_cast<size_t>(index)];

  WindowSelector selector(*this);
  selector.Select(window);
  const long rotationPage = TagRotationPage.GetLongValue(0);
  // A changed page rotation makes the stored area obsolete, so the record is rebuilt from the page
  // size with its corner at 0,0. While the rotation stays the same, the record keeps its area.
  if (rotationPage != m.m_nRotationPage) {
    m.m_nRotationPage = rotationPage;
    SDKRatC extents[4];
    ScanAreaExtents(extents);
    record.xPosition = record.yPosition = ToRecord(SDKRatC(0));
    record.width = ToRecord(extents[0]);
    record.length = ToRecord(extents[1]);
    record.xResolution = ToRecord(XResolution.GetRatValue(0));
    record.yResolution = ToRecord(YResolution.GetRatValue(0));
  }

  SDKRatC x, y, width, length;
  if (TagAutoSize.GetLongValue(0) != 0) {
    const DriverMembersC::AutoSizeRecord& sized = m.m_ScanArea[window > 0 ? 0 : 1];
    // The reported size counts only once its notice has arrived; until then the scanner's full
    // area is used.
    if (sized.bSizeNotice) {
      x = Inches(sized.x, sized.xResolution);
      y = Inches(sized.y, sized.yResolution);
      width = Inches(sized.width, sized.xResolution);
      length = Inches(sized.length, sized.yResolution);
      // Straightened by the scanner and sized by its guide, the page gets
      // the margins measured around it on every side; the area starts at
      // the scanner's edge at the earliest.
      if (TovDeskew.GetLongValue(0) != 0 && TagAutoSizeMedthod.GetLongValue(0) == kScanAreaAutoSizeByGuide) {
        const DriverMembersC::MarginRecord& margin = m.m_MarginDetect;
        const SDKRatC zero(0);
        x = x - margin.left;
        y = y - margin.top;
        width = width + margin.left + margin.right;
        length = length + margin.top + margin.bottom;
        // Cutting off the part before the edge must also shorten the width, or the right edge
        // would move. With x 0.1, width 8 and margins of 0.25, x becomes -0.15 and width 8.5; the
        // result is x 0 and width 8.35. The width has to be adjusted before x is cleared.
        if (x < zero) width = width + x, x = zero;
        if (y < zero) length = length + y, y = zero;
      }
      const bool recognisedSideways = RecognizeDirection.GetLongValue(0) != 0 &&
                                      m.m_bDirectionRecognized &&
                                      (m.m_nRecognizedAngle == 90 || m.m_nRecognizedAngle == 270);
      const long data = DataOrientation.GetLongValue(0);
      const bool dataSideways =
          TagRotationPage.GetLongValue(0) == 0 && (data == 2 || data == 4);
      // The two reasons are joined by "or", so a page that meets both is swapped once, not swapped
      // back. The position is left alone.
      if (recognisedSideways || dataSideways) std::swap(width, length);
    } else {
      InquiryInformation inquiry;
      Inquiry(&inquiry, false);
      if (inquiry.basicXResolution == 0 || inquiry.basicYResolution == 0)
        ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
      x = y = SDKRatC(0);
      width = SDKRatC(inquiry.maximumWidth, inquiry.basicXResolution);
      length = SDKRatC(inquiry.maximumLength, inquiry.basicYResolution);
    }
  } else {
    x = FromRecord(record.xPosition);
    y = FromRecord(record.yPosition);
    width = FromRecord(record.width);
    length = FromRecord(record.length);
  }

  // With this state set, neither the settings nor m_ratAreaInch change, and the trace below shows
  // the area kept from before.
  if (!ScannerStateFlag(kStatePrescanArea)) {
    // At 600 dots per inch the limit is 65500/600, about 109.2 inches. The test for a positive
    // resolution also keeps zero out of the denominator.
    if (xResolution > 0 && DotsAt(width, xResolution) > kMaxAreaDots)
      width = SDKRatC(kMaxAreaDots, static_cast<int32_t>(xResolution));
    if (yResolution > 0 && DotsAt(length, yResolution) > kMaxAreaDots)
      length = SDKRatC(kMaxAreaDots, static_cast<int32_t>(yResolution));
    XPositionInch.SetRatValue(0, x);
    YPositionInch.SetRatValue(0, y);
    ImageWidthInch.SetRatValue(0, width);
    ImageLengthInch.SetRatValue(0, length);
    m.m_ratAreaInch[0] = x;
    m.m_ratAreaInch[1] = y;
    m.m_ratAreaInch[2] = width;
    m.m_ratAreaInch[3] = length;
  }
  TraceFormat(
      "RestoreScanArea sets m_XPositionInch=%d, m_YPositionInch=%d, m_ImageWidthInch=%d, "
      "m_ImageLengthInch=%d",
      DotsAt(m.m_ratAreaInch[0], xResolution), DotsAt(m.m_ratAreaInch[1], yResolution),
      DotsAt(m.m_ratAreaInch[2], xResolution), DotsAt(m.m_ratAreaInch[3], yResolution));
}

// A recognised direction wins, then the orientation setting, then `defaultAngle`. With `use` false
// the default is always returned.
int SDK_DRIVERC::ComputeDirectionAngle(bool use, int defaultAngle) {
  const DriverMembersC& m = *m_pMembers;
  const bool recognize = RecognizeDirection.GetLongValue(0) != 0;
  // Returns the turn that undoes the recognised angle: 90 gives 270. The outer remainder turns 360
  // into 0 for an upright page.
  if (use && recognize && m.m_bDirectionRecognized)
    return static_cast<int>((kFullTurn - m.m_nRecognizedAngle % kFullTurn) % kFullTurn);
  // Reached with recognition on only if no direction was recognised, so the setting applies once
  // the search is done. While it is still pending, or the orientation is held, the default stands.
  if (use && !m.m_bOrientationHold &&
      (!recognize || m.m_bDirectionRecognized || m.m_bDirectionDone))
    return OrientationAngle(TovScanOrientation.GetLongValue(0));
  return defaultAngle;
}

int SDK_DRIVERC::GetDirectionAngle(int*, bool) { ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED); }

int RuvaDriverC::GetDirectionAngle(int* out, bool use) {
  // A page whose direction is not known (yet) is not turned.
  const int angle = ComputeDirectionAngle(use, 0);
  if (out) *out = angle;
  return angle;
}

// Codes 2 and 4 change places, 3 stays, and any other value counts as 1.
long SDK_DRIVERC::DataOrientationCode() {
  switch (DataOrientation.GetLongValue(0)) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 1;
  }
}

bool SDK_DRIVERC::IsDeskewByScanner() { return TovDeskew.GetLongValue(0) != 0; }

int32_t SDK_DRIVERC::GetLineBytes(long, bool, long, long) {
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
}

// The caller's third argument is ignored and 1 is passed on in its place.
int32_t SDK_DRIVERC::GetLineBytesWide(long resolution, bool flag, long, long bits) {
  return GetLineBytes(resolution, flag, 1, bits);
}

// Only back sides with DuplexOrientation 1 are changed: 2 and 4 trade places, while other codes
// pass through. Applying it twice gives the first code back.
long SDK_DRIVERC::BackSideOrientation(long code, bool back) {
  if (!back || DuplexOrientation.GetLongValue(0) != 1) return code;
  return code == 2 ? 4 : code == 4 ? 2 : code;
}

// Fills width and length, then repeats the pair in slots 2 and 3. RestoreScanArea reads only the
// first two.
void SDK_DRIVERC::ScanAreaExtents(SDKRatC extents[4]) {
  PageSize.GetSizeInches(&extents[0], &extents[1]);
  extents[2] = extents[0];
  extents[3] = extents[1];
}
