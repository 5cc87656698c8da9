// The model's answers to the page flow's batch and page questions: how
// much one READ carries, how many bytes a line has, how large the page is
// and whether pages may be re-sampled from the scanner's memory.
#include <cstdint>

#include "core/SettingMethods.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"

namespace {

constexpr long kJpegCompressionValue = 6;
// The image kinds of the kit's current output.
constexpr int kImageBlackWhite = 0, kImageGray = 1, kImageColor = 2;
// A colour page at least this large is not kept for re-sampling.
constexpr int64_t kReSampleColorLimit = 0x2000000;
constexpr long kReSampleResolutionLimit = 400;
// The page-size dialog's smallest widths for the two records.
const SDKRatC kLimitFirst(500, 254), kLimitSecond(539, 254);

}  // namespace

RuvaDriverC::ReadTransfer RuvaDriverC::ReadTransferByteCalc(uint32_t total, long resolution,
                                                            long samples, long bits,
                                                            int32_t lineBytes) {
  TraceFormat("ReadTransferByteCalc(%d, %d)", static_cast<int>(total),
              static_cast<int>(resolution));
  if (samples < 1) samples = SamplesPerPixel.GetLongValue(0);
  if (bits < 1) bits = BitsPerSample.GetLongValue(0);
  (void)bits;
  // Duplex pages come in one transfer per side on this model.
  const uint32_t factor = (m_pMembers->m_bDuplex && kDuplexTransferKind != 4) ? 2 : 1;
  if (samples < 1 || lineBytes < 1) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  const uint32_t line = static_cast<uint32_t>(samples * (lineBytes / samples)) * factor;
  TraceFormat("ReadTransferByteCalc: PANLineByte = %d", static_cast<int>(line));
  if (line == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  uint32_t n = total / line;
  // A READ carries an even number of lines unless it carries one or two.
  if (n > 2) n -= (n % 2) ? 1 : 2;
  // A transfer unit of the member block: the byte count is kept a multiple
  // of it; 64-bit so that lines times count cannot wrap.
  const uint64_t unit = m_pMembers->m_dwTransferUnit ? m_pMembers->m_dwTransferUnit : 1;
  uint64_t bytes = uint64_t{line} * n;
  while (bytes != 0 && bytes % unit != 0) {
    bytes -= line;
    --n;
  }
  if (bytes == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  return {n, line, static_cast<uint32_t>(bytes)};
}

int32_t RuvaDriverC::GetSyncFromWidth(int32_t width, bool flag, long samples, long bits) {
  if (samples < 1) samples = SamplesPerPixel.GetLongValue(0);
  if (bits < 1) bits = BitsPerSample.GetLongValue(0);
  int64_t result;
  if (flag || FilterTextEnhanced.GetLongValue(0) == 0) {
    if (samples == 1 && bits == 1 && TovDeskew.GetLongValue(0) == 0)
      result = (int64_t{width} + 7) / 8;
    else
      result = int64_t{width} * samples;
  } else {
    result = width;
  }
  TraceFormat("GetSyncFromWidth return %d", static_cast<int>(result));
  if (result <= 0 || result > INT32_MAX) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  return static_cast<int32_t>(result);
}

int32_t RuvaDriverC::GetLineBytes(long resolution, bool flag, long samples, long bits) {
  const long r = resolution ? resolution : XResolution.GetRatValue(0).ToLong();
  const bool back = !m_pMembers->m_bSimplexFront;
  int32_t width;
  if (TagAutoSize.GetLongValue(0) != 0 && !m_pMembers->m_ScanArea[back ? 1 : 0].bSizeNotice) {
    // Until the size is known a line spans the scanner's whole width.
    width = GetMaxWidth(static_cast<int>(r));
  } else {
    SDKRatC extents[4];
    PageExtents(extents, false);
    int32_t area[4] = {0, 0, 0, 0};
    ScanAreaWithMargin(area, extents, TovDeskew.GetLongValue(0) != 0 ? 10 : 0, back, r);
    // The area comes at 1/1200 inch; a line has the dots of the resolution.
    width = static_cast<int32_t>(int64_t{area[2]} * r / 1200);
  }
  return GetSyncFromWidth(width, flag, samples, bits);
}

void RuvaDriverC::PageExtents(SDKRatC* out, bool keepOrientation) {
  if (!out) ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN);
  InquiryInformation inquiry;
  Inquiry(&inquiry, false);
  if (inquiry.basicXResolution == 0 || inquiry.basicYResolution == 0)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  if (TagAutoSize.GetLongValue(0) == 1) {
    const SDKRatC w(GetMaxWidth(600), inquiry.basicXResolution);
    const SDKRatC l(inquiry.maximumLength, inquiry.basicYResolution);
    const long orientation = DataOrientation.GetLongValue(0);
    const bool turned = orientation == 2 || orientation == 4;
    const int index = PageSize.GetCurrentIndex();
    const bool landscape = index >= 0 && PageSize.IsRotatedEntry(index);
    out[0] = turned == landscape ? w : l;
    out[1] = turned == landscape ? l : w;
    out[2] = w;
    out[3] = l;
    return;
  }
  SDKRatC a, b;
  PageSize.GetSizeInches(&a, &b);
  out[0] = out[2] = a;
  out[1] = out[3] = b;
  if (keepOrientation) return;
  switch (TotalOrientation.GetLongValue(0)) {
    case 2:
    case 4:
      std::swap(out[0], out[1]);
      std::swap(out[2], out[3]);
      break;
    case 5:
      std::swap(out[2], out[3]);
      break;
    case 6:
    case 7:
    case 8:
      std::swap(out[0], out[1]);
      break;
    default:
      break;
  }
}

void RuvaDriverC::PageSizeLimits(SDKRatC first[2], SDKRatC second[2], const SDKRatC& stored) {
  first[0] = kLimitFirst;
  first[1] = stored;
  second[0] = kLimitSecond;
  second[1] = stored;
}

bool RuvaDriverC::CanReSample(int imageKind) {
  if (FilterTextEnhanced.GetLongValue(0) != 0) return false;
  if (imageKind == kImageBlackWhite) {
    if (FilterTextEnhancedEx.GetLongValue(0) != 0) return false;
    try {
      ChoicePtr names = Dither.BuildChoices();
      if (names->Count() > 0 && Dither.GetAsciiValue() != names->GetAscii(0)) return false;
    } catch (int) {
    }
    return true;
  }
  if (imageKind == kImageColor) {
    if (XResolution.GetRatValue(0).ToLong() >= kReSampleResolutionLimit &&
        YResolution.GetRatValue(0).ToLong() >= kReSampleResolutionLimit &&
        TagAutoSize.GetLongValue(0) != 0)
      return false;
    // Bits times samples times the image in dots passes 32 bits long
    // before the limit is reached: the product is taken in 64 bits.
    const int64_t bytes = int64_t{BitsPerSample.GetLongValue(0)} * SamplesPerPixel.GetLongValue(0) *
                          ImageLength.GetLongValue(0) * ImageWidth.GetLongValue(0) / 8;
    if (bytes >= kReSampleColorLimit) return false;
    imageKind = kImageGray;
  }
  if (imageKind == kImageGray) {
    if (m_pMembers->m_nCompression == kJpegCompressionValue) {
      if (TagReadPage.GetLongValue(0) & 4) return false;
      if (PatchcodeEnable.GetLongValue(0) != 0 && DetectJobSep.GetLongValue(0) != 0) return false;
    }
    return true;
  }
  return true;
}

bool RuvaDriverC::CanReSampleThisImage() {
  const long bits = BitsPerSample.GetLongValue(0), samples = SamplesPerPixel.GetLongValue(0);
  return CanReSample(bits == 1 ? kImageBlackWhite : samples == 3 ? kImageColor : kImageGray);
}
