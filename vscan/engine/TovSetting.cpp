// The virtual scanner's settings store and its queries.
#include "engine/TovSetting.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/TovImageRaster.h"

namespace {

using Page = CTovDefineScanModeData;
using Window = CTovWindowData;

// Keeps the first index of the per-party arrays inside them: a TovWho converted from an integer
// can hold a value that is not one of the three enumerators.
bool ValidWho(TovWho who) { return who >= DRIVER && who <= RESAMPLING; }
bool ValidSide(TovSide side) { return side == FRONT || side == BACK; }

// Truncates, so callers multiply first and divide last; dividing earlier would lose the fraction
// before it is scaled.
uint32_t Divide(uint32_t numerator, uint32_t divisor) { return divisor == 0 ? 0 : numerator / divisor; }

// Multiplies in 64 bits, where the unsigned multiplier cannot turn a negative value positive. The
// quotient truncates toward zero: -50 * 300 / 1200 is -12.5 and gives -12.
int32_t SignedScale(int64_t value, uint32_t multiplier, int64_t divisor) {
  if (divisor == 0) return 0;
  return static_cast<int32_t>(value * multiplier / divisor);
}

// The 16-bit samples of a raster's bytes.
class Samples {
 public:
  // Only a view is kept: the raster must outlive this object and must not change its buffer
  // meanwhile. An empty raster or a null buffer leaves the view empty, which the reductions turn
  // into 0.
  explicit Samples(CTovImageRaster& raster) {
    const size_t size = raster.GetSize();
    const uint8_t* p = size ? raster.GetBuffer() : nullptr;
    if (p) bytes_ = std::span<const uint8_t>(p, size);
  }

  // The samples of `count` from byte `start` on that lie inside the bytes.
  std::span<const uint8_t> Run(size_t start, size_t count) const {
    // This test comes first because the subtraction below would wrap for a start past the end.
    if (start >= bytes_.size()) return {};
    // Counted in whole samples, so an odd last byte is dropped: 15 bytes from start 10 leave 5,
    // which is 2 samples or 4 bytes. Taking the minimum before doubling also keeps a huge count
    // from overflowing.
    const size_t fit = (bytes_.size() - start) / 2;
    return bytes_.subspan(start, std::min(count, fit) * 2);
  }
  size_t Size() const { return bytes_.size(); }

  // Folds the run with `pick`, seeded from the first sample and not from 0, since a minimum seeded
  // with 0 could never rise above it.
  template <typename Pick>
  static uint16_t Reduce(std::span<const uint8_t> run, Pick pick) {
    if (run.size() < 2) return 0;
    uint16_t best = Get(run, 0);
    for (size_t i = 1; i < run.size() / 2; ++i) best = pick(best, Get(run, i));
    return best;
  }

 private:
  // The copy through memcpy is needed because the bytes may start at an address not aligned for
  // uint16_t. The caller keeps `index` inside the run; nothing is checked here.
  static uint16_t Get(std::span<const uint8_t> run, size_t index) {
    uint16_t v;
    std::memcpy(&v, run.data() + index * 2, sizeof v);
    return v;
  }

  std::span<const uint8_t> bytes_;
};

bool IsLineSequentialColor(const TovImageInfo& info) {
  return info.samplesPerPixel > 1 && info.planeOrder == kLineSequential;
}

// A negative dimension cast straight to size_t would become an enormous count; here it means
// nothing to read.
size_t NonNegative(int32_t v) { return v > 0 ? static_cast<size_t>(v) : 0; }

// Shared body of the line maximum and minimum. The return value covers all samples looked at,
// while the three references receive the per-plane results only in the line-sequential case.
template <typename Pick>
uint16_t LineStatistic(CTovImageRaster& raster, uint16_t& first, uint16_t& second, uint16_t& third, Pick pick) {
  const TovImageInfo& info = raster.ImageInfo();
  const Samples samples(raster);
  const size_t width = NonNegative(info.width);
  if (!IsLineSequentialColor(info)) {
    // Interleaved or single-sample data form one run: 3 samples per pixel at width 100 reduce the
    // first 300 samples together.
    return Samples::Reduce(samples.Run(0, NonNegative(info.samplesPerPixel) * width), pick);
  }
  // Planes lie one line stride apart in bytes, but only `width` samples of each are read, so
  // padding at the end of a plane's line does not enter the result.
  const size_t plane = NonNegative(info.bytesPerLine);
  uint16_t* outputs[3] = {&first, &second, &third};
  for (size_t p = 0; p < 3; ++p) *outputs[p] = Samples::Reduce(samples.Run(p * plane, width), pick);
  return pick(pick(first, second), third);
}

// The lambdas return by value, whereas std::max and std::min return references that would here
// refer to the lambda's own parameters.
constexpr auto kMax = [](uint16_t a, uint16_t b) { return std::max(a, b); };
constexpr auto kMin = [](uint16_t a, uint16_t b) { return std::min(a, b); };

}  // namespace

// Blocks by index.

const CTovWindowData& CTovSetting::Window(TovWho who, TovSide side) const {
  // The fallback is static because a reference to it is returned. Queries built on this accessor
  // therefore need no index checks of their own.
  static const CTovWindowData kNone;
  return ValidWho(who) && ValidSide(side) ? m_WindowData[who][side] : kNone;
}

const CTovInquiryExData& CTovSetting::InquiryEx(TovWho index) const {
  static const CTovInquiryExData kNone;
  // There are only two of these blocks, so RESAMPLING, valid for the other accessors, gets the
  // empty block here instead of reading past the array.
  return index == DRIVER || index == SCANNER ? m_InquiryEx[index] : kNone;
}

const CTovDefineScanModeData& CTovSetting::ReadControl(TovWho who) const {
  static const CTovDefineScanModeData kNone;
  return ValidWho(who) ? m_ReadControl[who] : kNone;
}

const CTovDefineScanModeData& CTovSetting::FilterControl(TovWho who) const {
  static const CTovDefineScanModeData kNone;
  return ValidWho(who) ? m_FilterControl[who] : kNone;
}

const CTovDefineScanModeData& CTovSetting::AddOn(TovWho who) const {
  static const CTovDefineScanModeData kNone;
  return ValidWho(who) ? m_AddOn[who] : kNone;
}

// Compares the code stored in each table, not its position. The pointer leads into this object, so
// the caller can change the table through it and must not keep it longer than the store.
CTovSendData* CTovSetting::FindSendTable(uint32_t code, int side) {
  const int s = side == 0 ? FRONT : BACK;
  for (CTovSendData* pair : {m_RedGamma, m_GreenGamma, m_BlueGamma, m_GrayGamma, m_CustomDropOut, m_CustomEmphasis}) {
    // Each list entry points at a front table with its back table right after it, so `s` selects
    // the side.
    if (pair[s].m_Code == code) return &pair[s];
  }
  return nullptr;
}

uint32_t CTovSetting::WindowField(TovWho who, TovSide side, int field) const {
  return Window(who, side).GetDataContent(field);
}

// Window geometry.

uint32_t CTovSetting::GetImageWidth(TovWho who, TovSide side) const { return GetPixelWidth(who, side); }

// Converts the width from GetMaxScanWidth to pixels: 10200 units at 600 dpi with 1200 units per
// inch give 5100. Being virtual, it may be narrowed by a derived class.
uint32_t CTovSetting::GetMaxImageWidth(TovWho index, uint32_t resolution) const {
  return Divide(resolution * GetMaxScanWidth(index), GetMUD());
}

uint32_t CTovSetting::GetMUD() const { return m_ModeSelect.GetMUD(); }

uint32_t CTovSetting::GetXResolution(TovWho who, TovSide side) const {
  return WindowField(who, side, Window::XAxisResolution);
}

uint32_t CTovSetting::GetYResolution(TovWho who, TovSide side) const {
  return WindowField(who, side, Window::YAxisResolution);
}

// Window sizes are in units of 1/GetMUD() inch, so size times dots per inch over units per inch
// gives pixels: 10200 * 300 / 1200 = 2550. GetLineCount does the same for the length.
uint32_t CTovSetting::GetPixelWidth(TovWho who, TovSide side) const {
  return Divide(WindowField(who, side, Window::WindowWidth) * GetXResolution(who, side), GetMUD());
}

uint32_t CTovSetting::GetLineCount(TovWho who, TovSide side) const {
  return Divide(WindowField(who, side, Window::Length) * GetYResolution(who, side), GetMUD());
}

// Takes the resolution from the caller and only the width from the window, for an image that is
// not at the window's own resolution.
uint32_t CTovSetting::GetPixelWidthAt(TovWho who, TovSide side, uint32_t resolution) const {
  return Divide(resolution * WindowField(who, side, Window::WindowWidth), GetMUD());
}

uint32_t CTovSetting::GetScannerLeftPixels(TovSide side) const {
  return Divide(GetXResolution(SCANNER, side) * WindowField(SCANNER, side, Window::XAxisUpperLeft), GetMUD());
}

// Negative when the resampling window starts left of the driver's: corners 300 and 600 at 200 dpi
// with 1200 units per inch give -300 * 200 / 1200 = -50 pixels.
int32_t CTovSetting::GetResamplingOffsetX(TovSide side, uint32_t resolution) const {
  // The corners are signed: a window may start ahead of the paper.
  const int64_t difference =
      int64_t{static_cast<int32_t>(WindowField(RESAMPLING, side, Window::XAxisUpperLeft))} -
      static_cast<int32_t>(WindowField(DRIVER, side, Window::XAxisUpperLeft));
  return SignedScale(difference, resolution, GetMUD());
}

int32_t CTovSetting::GetResamplingOffsetY(TovSide side, uint32_t resolution) const {
  // The corners are signed: a window may start ahead of the paper.
  const int64_t difference =
      int64_t{static_cast<int32_t>(WindowField(RESAMPLING, side, Window::YAxisUpperLeft))} -
      static_cast<int32_t>(WindowField(DRIVER, side, Window::YAxisUpperLeft));
  return SignedScale(difference, resolution, GetMUD());
}

// The inquiry states the width in pixels at the basic resolution; this turns it into window units:
// 1200 * 5100 / 600 = 10200. GetMaxScanLength does the same with the vertical fields.
uint32_t CTovSetting::GetMaxScanWidth(TovWho index) const {
  const CTovInquiryExData& inquiry = InquiryEx(index);
  return Divide(GetMUD() * inquiry.GetDataContent(CTovInquiryExData::WindowWidth),
                inquiry.GetDataContent(CTovInquiryExData::Basic_X_Resolution));
}

uint32_t CTovSetting::GetMaxScanLength() const {
  const CTovInquiryExData& inquiry = InquiryEx(SCANNER);
  return Divide(GetMUD() * inquiry.GetDataContent(CTovInquiryExData::WindowLength),
                inquiry.GetDataContent(CTovInquiryExData::Basic_Y_Resolution));
}

int32_t CTovSetting::LengthToLines() const {
  // Any nonzero scan side, duplex included, takes the back window's resolution.
  const TovSide side = ReadControl(SCANNER).GetModeField(Page::ScanSide) != 0 ? BACK : FRONT;
  // The field is read as unsigned but holds a signed offset; the cast restores the sign. At 300
  // dpi, -2540 micrometres become -2540 * 300 / 25400 = -30 lines.
  const auto length = static_cast<int32_t>(m_ReadServiceData.GetDataContent(CTovReadData::Value0));
  return SignedScale(length, GetYResolution(SCANNER, side), kMicrometresPerInch);
}

int32_t CTovSetting::LengthToMUD() const {
  const auto length = static_cast<int32_t>(m_ReadServiceData.GetDataContent(CTovReadData::Value0));
  return SignedScale(length, GetMUD(), kMicrometresPerInch);
}

// Image format.

uint32_t CTovSetting::GetColorMode(TovWho who, TovSide side) const {
  // Halftone and every other composition share the default 0, so callers that must tell halftone
  // apart ask IsHalftone.
  switch (WindowField(who, side, Window::ImageComposition)) {
    case Window::kCompositionGray: return 1;
    case Window::kCompositionColor: return 2;
    default: return 0;
  }
}

uint32_t CTovSetting::GetSamplesPerPixel(TovWho who, TovSide side) const {
  return GetColorMode(who, side) == 2 ? 3 : 1;
}

// The window's field counts bits per sample, so 8 gives 8 for grey but 8 * 3 = 24 for colour.
uint32_t CTovSetting::GetPixelBits(TovWho who, TovSide side) const {
  return WindowField(who, side, Window::BitsPerPixel) * GetSamplesPerPixel(who, side);
}

bool CTovSetting::IsHalftone(TovWho who, TovSide side) const {
  return WindowField(who, side, Window::ImageComposition) == Window::kCompositionHalftone;
}

// A depth of 0, as in a window not yet filled in, also counts as not binary.
bool CTovSetting::IsNotBinary(TovWho who, TovSide side) const {
  return WindowField(who, side, Window::BitsPerPixel) != 1;
}

// Scan-mode pages.

bool CTovSetting::IsDuplex() const {
  // Of the driver's scan side values, 2 and 3 both mean duplex and 1 means back only, as
  // IsBackOnly tests. This reads the driver's request, not what went to the device.
  const uint32_t scanSide = ReadControl(DRIVER).GetModeField(Page::ScanSide);
  return scanSide == 2 || scanSide == 3;
}

bool CTovSetting::IsBackOnly() const { return ReadControl(DRIVER).GetModeField(Page::ScanSide) == 1; }

bool CTovSetting::IsFlatbed() const { return ReadControl(DRIVER).GetModeField(Page::Platen) == 1; }

bool CTovSetting::IsAutoSize(TovWho who) const { return ReadControl(who).GetModeField(Page::AUTO_SIZE) == 1; }

bool CTovSetting::NeedsDuplexAreaChange() const {
  if (!IsDuplex() || IsAutoSize(DRIVER)) return false;
  // Twice the left margin plus the width equals the full width only when the window is centred,
  // and only then does it fit the mirrored back as well. With a full width of 10200, left 600 and
  // width 9000 match; left 500 gives 10000, so a change is needed.
  const uint32_t covered =
      2 * WindowField(SCANNER, FRONT, Window::XAxisUpperLeft) + WindowField(SCANNER, FRONT, Window::WindowWidth);
  return GetMaxScanWidth(SCANNER) != covered;
}

uint32_t CTovSetting::GetEdgeEmphasisIntensity(TovWho who) const {
  return FilterControl(who).GetModeField(Page::EdgeEmphasisIntensity);
}

uint32_t CTovSetting::GetFilterMode(TovWho who, TovSide side) const {
  return FilterControl(who).GetModeField(side == FRONT ? Page::FrontFilterMode : Page::BackFilterMode);
}

uint32_t CTovSetting::GetSideDropOutColor(TovWho who, TovSide side) const {
  return FilterControl(who).GetDropOutColor(side);
}

uint32_t CTovSetting::GetSideEmphasisColor(TovWho who, TovSide side) const {
  return FilterControl(who).GetEmphasisColor(side);
}

// High quality is tested first, so it wins when a page has both flags set.
uint32_t CTovSetting::GetMoireMode(const CTovDefineScanModeData& addOn) {
  if (addOn.GetModeField(Page::HighQtyReduceMoire) == 1) return 1;
  if (addOn.GetModeField(Page::HighSpdReduceMoire) == 1) return 2;
  return 0;
}

bool CTovSetting::IsResampling() const { return AddOn(DRIVER).GetModeField(Page::ReSampling) == 1; }

bool CTovSetting::IsDetectColorOrGray() const { return AddOn(DRIVER).GetModeField(Page::DetectColorOrGray) == 1; }

void CTovSetting::GetDetectColorOrGraySettings(uint32_t& first, uint32_t& second) const {
  first = AddOn(DRIVER).GetModeField(Page::DetectColorOrGray1);
  second = AddOn(DRIVER).GetModeField(Page::DetectColorOrGray2);
}

// Any nonzero value turns this on, unlike the neighbouring switches, which accept only 1.
bool CTovSetting::IsDeskewDetect(TovWho who) const { return AddOn(who).GetModeField(Page::DeskewDetect) != 0; }

uint32_t CTovSetting::GetRemoveBackPageSetting(TovWho who) const {
  return AddOn(who).GetModeField(Page::RemoveBackPageSetting);
}

// Sample statistics.

uint16_t CTovSetting::GetLineMaximum(CTovImageRaster& raster, uint16_t& first, uint16_t& second, uint16_t& third) {
  return LineStatistic(raster, first, second, third, kMax);
}

uint16_t CTovSetting::GetLineMinimum(CTovImageRaster& raster, uint16_t& first, uint16_t& second, uint16_t& third) {
  return LineStatistic(raster, first, second, third, kMin);
}

uint16_t CTovSetting::GetLineMinimumOfPlanes(CTovImageRaster& raster) {
  uint16_t planes[3] = {};
  return GetLineMinimum(raster, planes[0], planes[1], planes[2]);
}

// Covers every whole sample of the buffer, including any line padding, not just the first line.
uint16_t CTovSetting::GetRasterMaximum(CTovImageRaster& raster) {
  const Samples samples(raster);
  return Samples::Reduce(samples.Run(0, samples.Size() / 2), kMax);
}
