// The driver's setting and page methods: the answers the page flow, the
// filters and the model keep asking of the tags and the member block.
#include "core/SettingMethods.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "core/AutoColor.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TovDriverCommon.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "platform/clock.h"

namespace {

// The image tags that tell the application which side a page was and how
// it was found turned.
constexpr uint16_t kTagLastPageSide = 1791;
constexpr uint16_t kTagScannedPageCount = 1829;
constexpr uint16_t kTagRecognizedAngle = 1841;

// Jam-less feed codes that all mean that no page came.
constexpr int kJamLessNoPageCodes[] = {PIX_ERR_MEDIUM_8102, PIX_ERR_MEDIUM_8105, PIX_ERR_DOUBLEFEED,
                                       PIX_ERR_MEDIUM_8001, PIX_ERR_PAPERJAM};
// The page exceeds its image once it is this many dots larger.
constexpr int64_t kLargerPageDots = 4;
// Slider values up to this map one to one onto thousandths.
constexpr long kSliderLinearLimit = 50;
// The processing bytes that are on by default.
constexpr int kDefaultProcessingOn[] = {1, 2, 4, 15, 20, 21, 23, 24, 25, 26, 30};
// Transfer identifications of the identity gamma tables.
constexpr uint16_t kLinearGammaFront = 0x8200;
constexpr uint16_t kLinearGammaBack = 0xC200;
constexpr int kTextEnhancedMode2 = 2;
constexpr long kDuplexScanType = 4;
// The page types of the jam-less feed: a page and a sheet.
constexpr int kJamLessFeedPage = 1;
constexpr int kJamLessFeedSheet = 2;
// Batch separation: TagBatchPartition's automatic value, the panel's
// separation button and events, how a separation came, and the TWAIN
// bridge's mode that separates on its own.
constexpr long kPartitionAuto = 1;
constexpr uint32_t kPanelEventGo = 0x10000;
constexpr uint32_t kPanelEventStop = 0x20000;
constexpr uint32_t kPanelSeparationButton = 0x40000;
constexpr int32_t kSeparationByButton = 1;
constexpr int32_t kSeparationByPartition = 2;
constexpr int32_t kTwainBatchModeBridge = 1;
constexpr int kStopOrNextPageLoad = 2;
constexpr int kStopOrNextAfterSeparation = 5;
// The sheet kind of a model that delivers each side as a page of its own.
constexpr int kSheetKindSides = 4;

// The answer of the last recomputation, for the whole process: the scan
// thread recomputes it while the application's thread may read it.
std::atomic<bool> g_bPageLargerThanImage{false};

}  // namespace

// Windows switch the kit's way, past the Window tag's own set, so that a
// switch for a query leaves the sub-window and the area alone.
WindowSelector::WindowSelector(SDK_DRIVERC& driver)
    : m_driver(driver), m_nSaved(driver.CurrentWindow()) {}

WindowSelector::~WindowSelector() { m_driver.SelectWindow(m_nSaved); }

void WindowSelector::Select(long index) {
  m_nSaved = m_driver.CurrentWindow();
  m_driver.SelectWindow(index);
}

long WindowSelector::Reselect(long index) {
  m_driver.SelectWindow(index);
  return m_nSaved;
}

bool SDK_DRIVERC::IsMultiWindow() {
  return WindowCountFront.GetLongValue(0) > 1 || WindowCountBack.GetLongValue(0) > 1;
}

uint8_t SDK_DRIVERC::WindowFlag(long index) {
  DriverMembersC& m = *m_pMembers;
  if (index == 0) {
    index = Window.GetLongValue(0);
    if (index == 0) index = 1;
  }
  if (TagBlankSkip.GetLongValue(0) != 0 &&
      (ReverseScanType.GetLongValue(0) != 0) == (m.m_bSideOrder != 0))
    index = -index;
  long slot = index > 0 ? index - 1 : WindowCountFront.GetLongValue(0) + (-index) - 1;
  if (slot < 0 || static_cast<size_t>(slot) >= DriverMembersC::kWindowFlagCount) return 0;
  return m.m_WindowFlags[slot];
}

long SDK_DRIVERC::SheetCount(long images, bool duplex) {
  if (images <= 0) return 0;
  long perSheet = WindowCountFront.GetLongValue(0);
  if (duplex) perSheet += WindowCountBack.GetLongValue(0);
  if (perSheet <= 0) return 1;
  return std::max(1L, (images + perSheet - 1) / perSheet);
}

bool SDK_DRIVERC::IsFrontBackIdentical() {
  if (TagAutoSize.GetLongValue(0) != 0 || RecognizeDirection.GetLongValue(0) != 0 ||
      IsMultiWindow())
    return false;
  if (ScanType.GetLongValue(0) != kDuplexScanType) return true;
  WindowSelector selector(*this);
  selector.Select(1);
  const long mode = ModeEx.GetLongValue(0);
  const SDKRatC x = XResolution.GetRatValue(0), y = YResolution.GetRatValue(0);
  selector.Reselect(-1);
  return mode == ModeEx.GetLongValue(0) && x == XResolution.GetRatValue(0) &&
         y == YResolution.GetRatValue(0);
}

bool SDK_DRIVERC::CheckReverseScanType() {
  const DriverMembersC& m = *m_pMembers;
  return !(m.m_bSideOrder && (ReverseScanType.GetLongValue(0) != 0) != (m.m_bSideOrder2 != 0));
}

long SDK_DRIVERC::GetTextEnhancedMode() {
  return PixProfile().GetProfileInt(DriverSettingsSection().c_str(), "TextEnhancedMode",
                                    static_cast<int32_t>(m_pMembers->m_Caps.textEnhancedModeDefault));
}

long SDK_DRIVERC::GetTextEnhancedBrightness() {
  return PixProfile().GetProfileInt(DriverSettingsSection().c_str(), "TextEnhancedBrightness",
                                    static_cast<int32_t>(m_pMembers->m_nTextEnhancedBrightness));
}

long SDK_DRIVERC::GetTextEnhancedContrast() {
  return PixProfile().GetProfileInt(DriverSettingsSection().c_str(), "TextEnhancedContrast",
                                    static_cast<int32_t>(m_pMembers->m_nTextEnhancedContrast));
}

long SDK_DRIVERC::GetGomiEraseMode() {
  DriverMembersC& m = *m_pMembers;
  if (m.m_nGomiEraseMode < 0)
    m.m_nGomiEraseMode = PixProfile().GetProfileInt(DriverSettingsSection().c_str(), "GomiEraseMode", 0);
  return m.m_nGomiEraseMode;
}

bool SDK_DRIVERC::HasTextEnhancedMode2() {
  WindowSelector selector(*this);
  const long last = WindowCountFront.GetLongValue(0);
  const long first = ScanType.GetLongValue(0) == kDuplexScanType
                         ? -WindowCountBack.GetLongValue(0)
                         : 1;
  for (long w = first; w <= last; ++w) {
    if (w == 0) continue;
    selector.Reselect(w);
    if (FilterTextEnhancedEx.GetLongValue(0) != 0 &&
        FilterTextEnhancedMode.GetLongValue(0) == kTextEnhancedMode2)
      return true;
  }
  return false;
}

bool SDK_DRIVERC::TextEnhancedExOn() { return FilterTextEnhancedEx.GetLongValue(0) != 0; }

bool SDK_DRIVERC::IsPageLargerThanImage(bool recompute) {
  if (TagAutoSize.GetLongValue(0) != 0) return false;
  if (!recompute) return g_bPageLargerThanImage;
  SDKRatC pageWidth, pageLength;
  PageSize.GetSizeInches(&pageWidth, &pageLength);
  const SDKRatC xRes = XResolution.GetRatValue(0), yRes = YResolution.GetRatValue(0);
  // Dots as 64-bit products: a long page at a high resolution passes 32 bits.
  auto dots = [](const SDKRatC& inches, const SDKRatC& resolution) {
    const int64_t den = int64_t{inches.Denominator()} * resolution.Denominator();
    return den == 0 ? 0 : int64_t{inches.Numerator()} * resolution.Numerator() / den;
  };
  int64_t pageX = dots(pageWidth, xRes), pageY = dots(pageLength, yRes);
  const long orientation = DataOrientation.GetLongValue(0);
  if (orientation == 2 || orientation == 4) {
    pageX = dots(pageLength, xRes);
    pageY = dots(pageWidth, yRes);
  }
  const int64_t imageX = dots(ImageWidthInch.GetRatValue(0), xRes);
  const int64_t imageY = dots(ImageLengthInch.GetRatValue(0), yRes);
  const bool larger = pageX - imageX >= kLargerPageDots || pageY - imageY >= kLargerPageDots;
  g_bPageLargerThanImage = larger;
  return larger;
}

bool SDK_DRIVERC::NeedsBlankCheck(bool first) {
  return IsPageLargerThanImage(first) ||
         (TagBlankSkipMode.GetLongValue(0) == 1 && TagBlankSkip.GetLongValue(0) != 0);
}

int64_t SDK_DRIVERC::LineBytes(int64_t a, int64_t b, int64_t c) {
  return PlanarConfiguration.GetLongValue(0) == 1 ? a * b : a * b * c;
}

bool SDK_DRIVERC::IsRotationPage() { return TagRotationPage.GetLongValue(0) != 0; }

int SDK_DRIVERC::BinarizeDefaults(BinarizeDefaultsRecord* record, int kind) {
  if (kind != 1 || !record) return 0;
  *record = BinarizeDefaultsRecord{{8, 1, 1, 1, 1, 0}, {0.1f, 1.5f, 21.0f}, {245, 25, 64, 64}};
  return 1;
}

SDKRatC SDK_DRIVERC::SliderValueToRat(long value) {
  const long n = value <= kSliderLinearLimit ? value : 3 * value - 100;
  return SDKRatC(static_cast<int32_t>(n), 1000);
}

long SDK_DRIVERC::RatToSliderValue(const SDKRatC& value) {
  if (value.Denominator() == 0) return 0;
  const long e = std::lround(static_cast<double>(value.Numerator()) * 1000.0 /
                             static_cast<double>(value.Denominator()));
  return e <= kSliderLinearLimit ? e : (e - kSliderLinearLimit) / 3 + kSliderLinearLimit;
}

void SDK_DRIVERC::ScanAheadStart() {
  DriverMembersC& m = *m_pMembers;
  if (ScanAhead.GetLongValue(0) != 0) {
    m.m_nScanAheadCount = -1;
    return;
  }
  m.m_nScanAheadCount = WindowCountFront.GetLongValue(0);
  if (ScanType.GetLongValue(0) == kDuplexScanType) m.m_nScanAheadCount += WindowCountBack.GetLongValue(0);
}

bool SDK_DRIVERC::ScanAheadStep() {
  long& count = m_pMembers->m_nScanAheadCount;
  if (count == 0) return false;
  return --count == 0;
}

int SDK_DRIVERC::MapJamLessError(int code) {
  if (FeederJamless.GetLongValue(0) != 1) return code;
  if (std::find(std::begin(kJamLessNoPageCodes), std::end(kJamLessNoPageCodes), code) ==
      std::end(kJamLessNoPageCodes))
    return code;
  if (ManualFeedEx.GetLongValue(0) != 0) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOPAGE);
  return PIX_ERR_NOPAGE;
}

void SDK_DRIVERC::MarkPageRequest(int kind) {
  if (kind != 2 && m_pMembers->m_bRequestFlag) m_pMembers->m_bPageRequested = 1;
}

void SDK_DRIVERC::CountScannedPage(bool page, bool feed) {
  const DriverMembersC& m = *m_pMembers;
  const bool sides = SheetKind() == kSheetKindSides;
  const bool duplex = m.m_bDuplex != 0;
  if (page) {
    // A model that counts sheets counts both sides of a duplex sheet at
    // once; a spread is one page whatever the sides.
    const long pages = sides || !duplex || TagSpreadSize.GetLongValue(0) != 0 ? 1 : 2;
    TagScannedPageCount.SetLong(0, TagScannedPageCount.GetLong(0) + pages);
  }
  // A duplex sheet is one feed: counted with its back side.
  if (feed && !(sides && duplex && CurrentSideIsFront()))
    TagFeedCount.SetLong(0, TagFeedCount.GetLong(0) + 1);
}

void SDK_DRIVERC::EndOfPageCleanup(bool pageEnded, bool page, bool feed) {
  if (pageEnded && !m_pMembers->m_ReSamplingState.IsOn()) CountScannedPage(page, feed);
  AllReset(0, kStateJpegPatched);
}

void SDK_DRIVERC::JamLessScan(int type) {
  DriverMembersC& m = *m_pMembers;
  if (FeederJamless.GetLongValue(0) != 1) return;
  auto holds = [](const CScanDataBuffer* b) { return b && b->GetSize() != 0; };
  const bool frontHolds = holds(m.m_pPageFrontImageBuffer.get());
  const bool backHolds = holds(m.m_pPageBackImageBuffer.get());
  // A page-type detector holds pages back until it has decided.
  const bool pageTypeHeld = m.m_pAutoColor != nullptr;
  if (type != kJamLessFeedPage && type != kJamLessFeedSheet) {
    // The side the decision held back goes out first.
    if (pageTypeHeld) m.m_bCurrentSideFront = frontHolds ? 1 : 0;
    return;
  }
  if (!m.m_bForceJamLess) {
    const bool scanAhead = ScanAhead.GetLongValue(0) == 1;
    if (!pageTypeHeld && scanAhead && !m.ScanAheadActive) return;
    if (pageTypeHeld && !(scanAhead && !frontHolds && !backHolds)) return;
  }
  WriteTrace("JamLessScan START");
  if (!frontHolds && !backHolds) {
    try {
      StartPageScan(nullptr, 0, nullptr, -1, false);
    } catch (int code) {
      if (code != PIX_ERR_ENDZONE) {
        WriteTrace("JamLessScan Error");
        ThrowTraced("TovDriverCommon", __LINE__, code);
      }
    }
    m.m_ManualFeedPanelWait.Start(DocumentPlace.GetLongValue(0), type);
  }
  WriteTrace("JamLessScan END");
}

bool SDK_DRIVERC::CheckBatchSeparation(uint32_t* flags) {
  DriverMembersC& m = *m_pMembers;
  const bool counts = DetectJobSep.GetLongValue(0) != 0 &&
                      !(IsTwainBridge() && m.m_nTwainBatchMode == kTwainBatchModeBridge);
  bool separated = false;
  if (TagBatchPartition.GetLongValue(0) == kPartitionAuto) {
    m.m_ScannerSeparation.SetNone();
    if (counts) {
      m.m_nSeparationKind = kSeparationByPartition;
      separated = true;
    }
    m.m_dwSeparationTick = platform::TickCount();
  } else {
    if (flags) *flags |= GetPanelState(0);
    if (flags && (*flags & kPanelSeparationButton)) {
      NotifyPanelFlag16(0);
      m.m_ScannerSeparation.SetNone();
      if (counts) {
        m.m_nSeparationKind = kSeparationByButton;
        m.m_ScannerSeparation.SetNextPage();
        WriteTrace("m_ScannerSeparation.SetNextPage");
        separated = true;
      }
      m.m_dwSeparationTick = platform::TickCount();
    }
  }
  CheckStopOrNext(kStopOrNextAfterSeparation);
  return separated;
}

int SDK_DRIVERC::CheckStopOrNext(int kind) {
  DriverMembersC& m = *m_pMembers;
  if (m.m_bForceStopCheck || !m.m_ScannerSeparation.IsNone()) {
    if (GetPanelState(1) & kPanelEventStop) m.m_PanelKeys.NoteStopNow();
    const uint32_t events = ReadPanelEvents(0);
    if (events & kPanelEventGo) m.m_bPanelNext = 1;
    if (events & kPanelEventStop) m.m_PanelKeys.NoteStopNow();
  }
  if (!m.m_bPageRequested) return 0;
  if (ScanAhead.GetLongValue(0) != 0) {
    m.m_bPageRequested = 0;
    if (CancelRequested || StopRequested) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_CANCEL);
    return PageAvailable(m.m_nScanPageCount) ? 1 : 0;
  }
  if (kind == kStopOrNextPageLoad) {
    m.m_bPageRequested = 0;
    ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOPAGE);
  }
  return 0;
}

bool SDK_DRIVERC::PageAvailable(uint32_t pages) {
  const long most = MaxPages.GetLongValue(0);
  return most <= 0 || static_cast<long>(pages) < most;
}

void SDK_DRIVERC::DefaultProcessingFlags() {
  uint8_t* flags = m_pMembers->m_ProcessingFlags;
  std::fill(flags, flags + DriverMembersC::kProcessingFlagCount, uint8_t{0});
  for (int at : kDefaultProcessingOn) flags[at] = 1;
}

void SDK_DRIVERC::SendLinearGamma() {
  if (!m_pMembers->m_bGammaFlag) return;
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[256]);
  if (!table) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOMEM);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  for (uint16_t id : {kLinearGammaFront, kLinearGammaBack}) {
    int error = 0;
    if (SendGammaTable(id, table.get(), &error) != 0) throw error;
  }
}

std::unique_ptr<DriverMembersC::ShadingRecord> SDK_DRIVERC::CopyShadingRecord(
    const DriverMembersC::ShadingRecord& record) {
  std::unique_ptr<DriverMembersC::ShadingRecord> copy(new (std::nothrow)
                                                          DriverMembersC::ShadingRecord);
  if (!copy) return nullptr;
  // 2 x count bytes per table; count is 32-bit, so the size is taken in 64.
  const size_t bytes = size_t{2} * record.count;
  for (size_t i = 0; i < DriverMembersC::ShadingRecord::kBuffers; ++i) {
    if (!record.buffers[i]) continue;
    copy->buffers[i].reset(new (std::nothrow) uint8_t[bytes]);
    if (!copy->buffers[i]) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOMEM);
    std::memcpy(copy->buffers[i].get(), record.buffers[i].get(), bytes);
  }
  copy->count = record.count;
  copy->resolution = record.resolution;
  return copy;
}

void SDK_DRIVERC::FreeShadingRecord(DriverMembersC::ShadingRecord* record) {
  if (!record) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_UNKNOWN);
  for (auto& buffer : record->buffers) buffer.reset();
}

CScanDataBuffer* SDK_DRIVERC::CurrentPageBuffer() {
  CScanDataBuffer* front = m_pMembers->m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m_pMembers->m_pPageBackImageBuffer.get();
  if (front && front->GetSize() != 0) return front;
  if (back && back->GetSize() != 0) return back;
  return front;
}

void SDK_DRIVERC::GetHeavistImageOne(HeavyImage* out) {
  if (!out) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_UNKNOWN);
  const long window = CurrentWindow();
  TraceFormat("Window = %d", static_cast<int>(window));
  HeavyImage h{};
  h.bRect = 1;
  h.lXpos = static_cast<int32_t>(XPosition.GetLongValue(0));
  h.lYpos = static_cast<int32_t>(YPosition.GetLongValue(0));
  h.lWidth = static_cast<int32_t>(ImageWidth.GetLongValue(0));
  h.lHeight = static_cast<int32_t>(ImageLength.GetLongValue(0));
  h.lBps = static_cast<int32_t>(BitsPerSample.GetLongValue(0));
  h.lSpp = static_cast<int32_t>(SamplesPerPixel.GetLongValue(0));
  h.lXResolution = static_cast<int32_t>(XResolution.GetRatValue(0).ToLong());
  h.lYResolution = static_cast<int32_t>(YResolution.GetRatValue(0).ToLong());
  // A halftone only shapes a black-and-white image.
  if (h.lBps == 1 && h.lSpp == 1) {
    h.bDither = 1;
    h.lDither = static_cast<int32_t>(Dither.GetLongValue(0));
  }
  // The colours the scanner drops or emphasises for the window's side; a
  // colour that is not set asks nothing of the scan.
  auto present = [](SDKTagBaseC& tag, int32_t* flag, int32_t* value) {
    *value = static_cast<int32_t>(tag.GetLongValue(0));
    *flag = *value != 0;
  };
  if (window >= 0) {
    present(DropOutFront, &h.bDropOutFront, &h.lDropOutFront);
    present(ColorEmphasisFront, &h.bColorEmphasisFront, &h.lColorEmphasisFront);
  } else {
    present(DropOutBack, &h.bDropOutBack, &h.lDropOutBack);
    present(ColorEmphasisBack, &h.bColorEmphasisBack, &h.lColorEmphasisBack);
  }
  present(AEAdjustment, &h.bAEmode, &h.AE_mode);
  WriteTrace("GetHeavistImageOne returns");
  TraceHeavyImage(h);
  *out = h;
}

void SDK_DRIVERC::GetHeavistImageMulti(HeavyImage* out) {
  if (!out) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_UNKNOWN);
  WindowSelector selector(*this);
  const long first = m_pMembers->m_bDuplex ? -WindowCountBack.GetLongValue(0) : 1;
  const long last = WindowCountFront.GetLongValue(0);
  HeavyImage merged{};
  bool any = false;
  for (long w = first; w <= last; ++w) {
    if (w == 0) continue;
    selector.Reselect(w);
    HeavyImage one{};
    GetHeavistImageOne(&one);
    if (any)
      MergeHeavyImages(merged, one, &merged);
    else
      merged = one;
    any = true;
  }
  WriteTrace("GetHeavistImageMulti returns");
  TraceHeavyImage(merged);
  std::memcpy(out, &merged, sizeof merged);
}

void SDK_DRIVERC::MergeHeavyImages(const HeavyImage& a, const HeavyImage& b, HeavyImage* out) {
  HeavyImage r{};
  r.lBps = std::max(a.lBps, b.lBps);
  r.lSpp = std::max(a.lSpp, b.lSpp);
  const int32_t codeFrontA = a.lDropOutFront | (a.lColorEmphasisFront << 4);
  const int32_t codeFrontB = b.lDropOutFront | (b.lColorEmphasisFront << 4);
  const int32_t codeBackA = a.lDropOutBack | (a.lColorEmphasisBack << 4);
  const int32_t codeBackB = b.lDropOutBack | (b.lColorEmphasisBack << 4);
  const bool anyFour = a.lDropOutFront == 4 || b.lDropOutFront == 4 || a.lDropOutBack == 4 ||
                       b.lDropOutBack == 4 || a.lColorEmphasisFront == 4 ||
                       b.lColorEmphasisFront == 4 || a.lColorEmphasisBack == 4 ||
                       b.lColorEmphasisBack == 4;
  const bool frontPresent = a.bDropOutFront || b.bDropOutFront || a.bColorEmphasisFront ||
                            b.bColorEmphasisFront;
  const bool backPresent =
      a.bDropOutBack || b.bDropOutBack || a.bColorEmphasisBack || b.bColorEmphasisBack;
  const bool disagree = (frontPresent && (a.bDropOutFront || a.bColorEmphasisFront) &&
                         (b.bDropOutFront || b.bColorEmphasisFront) && codeFrontA != codeFrontB) ||
                        (backPresent && (a.bDropOutBack || a.bColorEmphasisBack) &&
                         (b.bDropOutBack || b.bColorEmphasisBack) && codeBackA != codeBackB);
  if (disagree || anyFour) {
    // Colours that cannot be dropped for both on the device need a colour scan.
    r.lBps = 8;
    r.lSpp = 3;
  } else {
    auto carry = [](int32_t fa, int32_t va, int32_t fb, int32_t vb, int32_t* f, int32_t* v) {
      if (fa) {
        *f = 1;
        *v = va;
      } else if (fb) {
        *f = 1;
        *v = vb;
      }
    };
    carry(a.bDropOutFront, a.lDropOutFront, b.bDropOutFront, b.lDropOutFront, &r.bDropOutFront,
          &r.lDropOutFront);
    carry(a.bDropOutBack, a.lDropOutBack, b.bDropOutBack, b.lDropOutBack, &r.bDropOutBack,
          &r.lDropOutBack);
    carry(a.bColorEmphasisFront, a.lColorEmphasisFront, b.bColorEmphasisFront,
          b.lColorEmphasisFront, &r.bColorEmphasisFront, &r.lColorEmphasisFront);
    carry(a.bColorEmphasisBack, a.lColorEmphasisBack, b.bColorEmphasisBack, b.lColorEmphasisBack,
          &r.bColorEmphasisBack, &r.lColorEmphasisBack);
  }
  r.lXResolution = std::max(a.lXResolution, b.lXResolution);
  r.lYResolution = std::max(a.lYResolution, b.lYResolution);
  // A rectangle at its own resolution, moved to the merged one; products
  // of dots and dpi pass 32 bits, so they are taken in 64.
  auto convert = [&r](const HeavyImage& h, int64_t out[4]) {
    const int64_t rx = h.lXResolution ? h.lXResolution : 1, ry = h.lYResolution ? h.lYResolution : 1;
    out[0] = int64_t{h.lXpos} * r.lXResolution / rx;
    out[1] = int64_t{h.lYpos} * r.lYResolution / ry;
    out[2] = (int64_t{h.lXpos} + h.lWidth) * r.lXResolution / rx;
    out[3] = (int64_t{h.lYpos} + h.lHeight) * r.lYResolution / ry;
  };
  if (a.bRect || b.bRect) {
    int64_t ra[4], rb[4], u[4];
    if (a.bRect) convert(a, ra);
    if (b.bRect) convert(b, rb);
    if (a.bRect && b.bRect) {
      u[0] = std::min(ra[0], rb[0]);
      u[1] = std::min(ra[1], rb[1]);
      u[2] = std::max(ra[2], rb[2]);
      u[3] = std::max(ra[3], rb[3]);
    } else {
      std::copy(a.bRect ? ra : rb, (a.bRect ? ra : rb) + 4, u);
    }
    r.bRect = 1;
    r.lXpos = static_cast<int32_t>(u[0]);
    r.lYpos = static_cast<int32_t>(u[1]);
    r.lWidth = static_cast<int32_t>(u[2] - u[0]);
    r.lHeight = static_cast<int32_t>(u[3] - u[1]);
  }
  if (a.bDither || b.bDither) {
    r.bDither = 1;
    r.lDither = a.bDither && b.bDither ? std::max(a.lDither, b.lDither)
                                       : (a.bDither ? a.lDither : b.lDither);
  }
  if (a.bAEmode || b.bAEmode) {
    r.bAEmode = 1;
    r.AE_mode = a.bAEmode && b.bAEmode ? std::max(a.AE_mode, b.AE_mode)
                                       : (a.bAEmode ? a.AE_mode : b.AE_mode);
  }
  *out = r;
}

void SDK_DRIVERC::TraceHeavyImage(const HeavyImage& h) {
  TraceFormat("lpHeavyImage->lXpos = %d", h.lXpos);
  TraceFormat("lpHeavyImage->lYpos = %d", h.lYpos);
  TraceFormat("lpHeavyImage->lWidth = %d", h.lWidth);
  TraceFormat("lpHeavyImage->lHeight = %d", h.lHeight);
  TraceFormat("lpHeavyImage->lBps = %d", h.lBps);
  TraceFormat("lpHeavyImage->lSpp = %d", h.lSpp);
  TraceFormat("lpHeavyImage->lXResolution = %d", h.lXResolution);
  TraceFormat("lpHeavyImage->lYResolution = %d", h.lYResolution);
  TraceFormat("lpHeavyImage->lDither = %d", h.lDither);
  TraceFormat("lpHeavyImage->lDropOutFront = %d", h.lDropOutFront);
  TraceFormat("lpHeavyImage->lDropOutBack = %d", h.lDropOutBack);
  TraceFormat("lpHeavyImage->lColorEmphasisFront = %d", h.lColorEmphasisFront);
  TraceFormat("lpHeavyImage->lColorEmphasisBack = %d", h.lColorEmphasisBack);
  TraceFormat("lpHeavyImage->AE_mode = %d", h.AE_mode);
}

bool SDK_DRIVERC::PlainPageCheck() {
  if (!m_pMembers->m_bPlainPageOption) return false;
  if (TagAutoSize.GetLongValue(0) != 0) return false;
  if (TagSpreadSize.GetLongValue(0) != 0 && ScanningSide.GetLongValue(0) == 0 &&
      TagBlankSkip.GetLongValue(0) == 0)
    return false;
  if (RecognizeDirection.GetLongValue(0) != 0) return false;
  return TovDeskew.GetLongValue(0) == 0;
}

bool SDK_DRIVERC::WillBeMemoryNotEnough(bool) {
  WriteTrace("WillBeMemoryNotEnough");
  return false;
}

bool SDK_DRIVERC::StiSessionOpen() {
  const ScsiIoTypeSTI* worker = m_pDevice ? m_pDevice->Worker() : nullptr;
  return worker && worker->IsOpen();
}

bool SDK_DRIVERC::RationalsEqual(const SDKRatC& a, const SDKRatC& b) {
  return int64_t{a.Numerator()} * b.Denominator() == int64_t{b.Numerator()} * a.Denominator();
}

std::unique_ptr<uint8_t[]> SDK_DRIVERC::BuildGammaTable(int channel, uint32_t* length) {
  if (channel > 9) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_INVALID_PARAM);
  SDKTagLongC* table = &GammaGrayFront;
  SDKTagLongC* size = &GammaGrayLength;
  switch (channel) {
    case 2: table = &GammaRedFront, size = &GammaRedLength; break;
    case 3: table = &GammaGreenFront, size = &GammaGreenLength; break;
    case 4: table = &GammaBlueFront, size = &GammaBlueLength; break;
    case 5:
    case 6: table = &GammaGrayBack; break;
    case 7: table = &GammaRedBack, size = &GammaRedLength; break;
    case 8: table = &GammaGreenBack, size = &GammaGreenLength; break;
    case 9: table = &GammaBlueBack, size = &GammaBlueLength; break;
    default: break;
  }
  const long count = std::max(0L, size->GetLongValue(0));
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(count) + 1]);
  if (!bytes) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOMEM);
  for (long i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(table->GetLongValue(static_cast<int>(i)) & 0xFF);
  if (length) *length = static_cast<uint32_t>(count);
  return bytes;
}

void SDK_DRIVERC::PageOffsets(bool useSide, bool swap) {
  DriverMembersC& m = *m_pMembers;
  if (m.m_bSideOffsetOption || useSide) {
    // Micrometres times dpi passes 32 bits for offsets of a few inches.
    const int64_t dpi = XResolution.GetRatValue(0).ToLong();
    const int32_t dots =
        static_cast<int32_t>(std::llabs(int64_t{m.m_nPageOffsetUm}) * dpi / 25400);
    if (m.m_nPageOffsetUm < 0) {
      (swap ? m.m_nPageOffset1 : m.m_nPageOffset2) = dots;
      (swap ? m.m_nPageOffset2 : m.m_nPageOffset1) = 0;
    } else if (m.m_nPageOffsetUm > 0) {
      (swap ? m.m_nPageOffset2 : m.m_nPageOffset1) = dots;
      (swap ? m.m_nPageOffset1 : m.m_nPageOffset2) = 0;
    }
  } else {
    m.m_nPageOffset1 = m.m_nPageOffset2 = 0;
  }
  const long readPage = TagReadPage.GetLongValue(0);
  if (!m.m_bKeepPageOffsets && !m.m_bDuplex &&
      (readPage == 0 || readPage == 1 || readPage == 4 || readPage == 5))
    m.m_nPageOffset1 = m.m_nPageOffset2 = 0;
}

void SDK_DRIVERC::MaxWindowResolutions(WindowResolutions* out) {
  if (!out) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_UNKNOWN);
  WindowSelector selector(*this);
  WindowResolutions best;
  bool first = true;
  for (long w = -WindowCountBack.GetLongValue(0); w <= WindowCountFront.GetLongValue(0); ++w) {
    if (w == 0) continue;
    selector.Reselect(w);
    const SDKRatC x = XResolution.GetRatValue(0), y = YResolution.GetRatValue(0);
    auto rounded = [](const SDKRatC& r) {
      return r.Denominator() == 0
                 ? 0L
                 : std::lround(static_cast<double>(r.Numerator()) / r.Denominator());
    };
    const long xr = rounded(x), yr = rounded(y);
    if (first || best.xRational < x) best.xRational = x;
    best.x = first ? xr : std::max(best.x, xr);
    best.y = first ? yr : std::max(best.y, yr);
    first = false;
  }
  *out = best;
}

void SDK_DRIVERC::SendImageAccompanyingInformation(bool pageDone) {
  if (!pageDone) return;
  DriverMembersC& m = *m_pMembers;
  const bool front = CurrentSideIsFront();
  const int side = front ? 0 : 1;
  auto post = [&](uint16_t tag, long value) {
    QueuePutBuffer(&m.m_qScan,
                   std::make_unique<TovMsgPointerC>(std::make_unique<SDKMsgTagLongC>(tag, value)));
  };
  // A window that automatic colour detection dropped has no image to
  // accompany.
  if (m.m_pAutoColor && DetectPageType.GetLongValue(0) == 1 && IsPageTypePending()) {
    WriteTrace("Skip Send Image Accompanying Information");
  } else {
    WriteTrace("Send Image Accompanying Information");
    post(kTagLastPageSide, front ? 0 : 1);
    if (RecognizeDirection.GetLongValue(0) != 0 && m.m_bDirectionRecognized) {
      long code = 0;
      switch (m.m_nRecognizedAngle) {
        case 0: code = 1; break;
        case 90: code = 2; break;
        case 180: code = 3; break;
        case 270: code = 4; break;
        default: break;
      }
      post(kTagRecognizedAngle, code);
    }
    // The corners go with the page once per side: read now unless the
    // page's read already took them (then its forwarded record carries
    // them).
    if (TagSpreadSize.GetLongValue(0) == 0 && !m.m_DeskewInfo[side].isPrecise) ImageRotDeskewProccess(true);
  }

  // The scanner keeps the side until its last window is served; the side
  // re-sampled last is the one the windows were read from.
  if (m.m_ReSamplingState.IsOn() && ScannerStateFlag(kStateScanSent)) {
    const long windows = front ? WindowCountFront.GetLongValue(0) : WindowCountBack.GetLongValue(0);
    const long window = std::labs(Window.GetLongValue(0));
    if (window == 0 || window >= windows) {
      const int32_t last = m.m_ReSamplingState.resampledSide;
      if (last != 0) ReSamplingEnd(last == 1);
    }
  }
  // Pages may have been skipped before this one: the application reads
  // the count of pages scanned so far with the page.
  if (TagBlankSkip.GetLongValue(0) != 0) post(kTagScannedPageCount, TagScannedPageCount.GetLong(0));
  // The side's size was the page's own: the next page finds its own.
  if (TagAutoSize.GetLongValue(0) != 0) m.m_ScanArea[side].bSizeNotice = 0;
  m.m_bTerritoryCacheValid = 0;
  // Automatic colour detection decides each page anew after its last
  // window.
  if (m.m_pAutoColor) {
    WriteTrace("ImageSkip AutoColorClass Finish Proc");
    if (std::labs(Window.GetLongValue(0)) == WindowCountFront.GetLongValue(0)) {
      WriteTrace("ImageSkip AutoColorClass Clear Data");
      m.m_pAutoColor->Reset();
      CScanDataBuffer* buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
      if (buffer) buffer->Reset();
    }
    WriteTrace("ImageSkip AutoColorClass Finish Proc END");
  }
  // The side's windows are pieces of one scanned side and share its
  // corners; the next page of the side, after its last window, has its own.
  if (TovDeskew.GetLongValue(0) != 0 && m.m_DeskewInfo[side].isPrecise) {
    const long windows = front ? WindowCountFront.GetLongValue(0) : WindowCountBack.GetLongValue(0);
    const long window = std::labs(Window.GetLongValue(0));
    if (window == 0 || window >= windows) m.m_DeskewInfo[side] = DeskewInfo{};
  }
  // Without scan-ahead the sheet windows are counted down after this hook.
  // While blank pages are skipped, a sheet's front and back are pages of
  // the same window: the sheet ends with its back.
  const bool bothSides = BlankSkipBothSides();
  if (bothSides) m.m_bBlankSkipBackNext = front ? 1 : 0;
  const bool counted = m.m_nSheetWindowsLeft >= 0;
  const bool sheetEnd = bothSides ? !front : counted ? m.m_nSheetWindowsLeft <= 1 : (!ScanDuplex() || !front);
  if (!sheetEnd) return;
  // A scan-ahead batch is one SCAN that the scanner reads ahead of the
  // pages taken: a new SCAN would end it and drop the sheet in flight, so
  // its scan stays marked as sent.
  const uint16_t scan = m.ScanAheadActive ? 0 : kStateScanSent;
  AllReset(0, scan | kStateWindowsSet | kStateReSampleScanSent | kStateWindowsSetAgain |
                  kStatePrescanArea);
}

// --- Custom gamma of the scan ---------------------------------------------

namespace {

// The gamma tags of one side: the grey table, then red, green and blue.
constexpr uint16_t kFrontGammaTags[] = {1387, 1384, 1385, 1386};
constexpr uint16_t kBackGammaTags[] = {1801, 1798, 1799, 1800};
// The model description's colour class: without it the grey table is the
// only curve the model has.
constexpr int32_t kModelColourClass = 1200;

}  // namespace

void SDK_DRIVERC::SendScanGamma() {
  const DriverMembersC& m = *m_pMembers;
  if (!m.m_bGammaFlag) return;
  const bool duplex = m.m_bDuplex != 0;
  const bool reverse = ReverseScanType.GetLongValue(0) != 0;
  const bool colourCurves =
      GetModelDescription() && GetModelLong(kModelColourClass, 0) != 0;
  auto sendSide = [&](const uint16_t (&tags)[4]) {
    for (size_t i = 0; i < (colourCurves ? 4u : 1u); ++i) {
      int error = 0;
      if (SendGammaTag(tags[i], &error) != 0) throw error;
    }
  };
  if (!duplex || !reverse) sendSide(kFrontGammaTags);
  if (duplex) sendSide(kBackGammaTags);
}

// --- Gamma sets and the host program's settings ----------------------------

std::unique_ptr<DriverMembersC::GammaSet> SDK_DRIVERC::CopyGammaSet(
    const DriverMembersC::GammaSet& set) {
  using GammaSet = DriverMembersC::GammaSet;
  if (std::none_of(std::begin(set.tables), std::end(set.tables),
                   [](const auto& table) { return table != nullptr; }))
    return nullptr;
  std::unique_ptr<GammaSet> copy(new (std::nothrow) GammaSet);
  if (!copy) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOMEM);
  for (size_t i = 0; i < GammaSet::kTables; ++i) {
    if (!set.tables[i]) continue;
    // Each table is copied at the length it was made with: a length tag
    // changed since then must not make the copy read past its end.
    copy->tables[i].reset(new (std::nothrow) uint8_t[size_t{set.lengths[i]} + 1]);
    if (!copy->tables[i]) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOMEM);
    std::memcpy(copy->tables[i].get(), set.tables[i].get(), set.lengths[i]);
    copy->lengths[i] = set.lengths[i];
  }
  return copy;
}

void SDK_DRIVERC::FreeGammaSet(DriverMembersC::GammaSet* set) {
  if (!set) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_UNKNOWN);
  for (size_t i = 0; i < DriverMembersC::GammaSet::kTables; ++i) {
    set->tables[i].reset();
    set->lengths[i] = 0;
  }
}

int SDK_DRIVERC::RestoreHostProgramFile() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return 0;
  const std::string section = DriverSettingsSection();
  const std::string file = program.string() + "." + section + ".ini";
  if (!std::filesystem::is_regular_file(file, error)) return 0;
  const int result = RestoreSettingsFromFile(section.c_str(), file.c_str());
  TraceFormat("RestoreHostProgramFile \"%s\" returns %d", file.c_str(), result);
  return result;
}
