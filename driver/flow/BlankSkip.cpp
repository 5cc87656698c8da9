// Blank-page skip: the parameters of the blank test (the model's, or the
// maker's parameter file's), the test of the page a page buffer holds, and
// the loop that drops blank pages of the current window and reads the next
// side in their place until one is not blank.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FilterProcess/HoleDeleteLibrary.h"
#include "FilterProcess/ImageRequestList.h"
#include "core/DriverMembers.h"
#include "core/DriverStrings.h"
#include "core/MakerFolders.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/PageFiltering.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "platform/profile.h"
#include "TovClassLib/ImageInfo.h"

namespace {

constexpr const char* kParamFile = "TovScanParam.dat";
constexpr const char* kSource = "PreScanAndBlankSkip";
constexpr int32_t kDefaultPlusLength = 14;
// A correction value is read into a buffer of this size; one that fills it
// is cut and counts as 0.0.
constexpr uint32_t kValueBuffer = 255;
// The slider maps onto a fraction of the page: beyond this position the
// fraction would pass the whole page.
constexpr long kMaxSliderPosition = 366;
// TagReadPage: both sides (the blank skip's bit is the page set-up's).
constexpr long kReadPageBothSides = 0x02;
constexpr long kScanTypeDuplex = 4;
// The threshold's scale: linear up to the knee, then towards the model's
// largest dot count.
constexpr long kSliderKnee = 50;
constexpr int32_t kDotsPerStep = 25;
constexpr int32_t kKneeDots = 1250;
// The judge's two values: bands of 2 mm along the page's edges left out
// (the sheet's edge and its shadow are no content), and the level that
// separates ink from paper.
constexpr int32_t kJudgeEdge = 20;
constexpr int32_t kJudgeLevel = 128;
// The notice of the blank-page test and the state flags a dropped page
// clears.
constexpr int kNoticeBlankSkip = 600;
constexpr uint16_t kStateNextSheet = kStateScanSent | kStateWindowsSet | kStateReSampleScanSent |
                                     kStateWindowsSetAgain | kStatePrescanArea;
constexpr long kAutoSizeByWidth = 1;

// An integer key of the parameter file: the value read, or the held one
// when the key is missing or its text is no number.
bool ReadInt(const std::string& file, const std::string& section, const char* key, long* value) {
  const std::string text = platform::profile::GetString(file, section, key, "");
  if (text.empty()) return true;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (errno != 0 || end == text.c_str() || (end && *end != '\0') || v < INT32_MIN || v > INT32_MAX) return false;
  *value = v;
  return true;
}

}  // namespace

// --- The parameters.

bool SDK_DRIVERC::ReadBlankSkipParam() {
  char folder[4096] = {};
  if (GetMakerFolder(folder, sizeof folder, kMakerFolderSharedFiles) != 0 || folder[0] == '\0') return true;
  const std::string file = std::string(folder) + kParamFile;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return true;
  ModelCapabilities& caps = m_pMembers->m_Caps;
  const std::string section = DriverSettingsSection() + "_BlankSkip";
  // The file is outside input: a value that cannot be a count or that
  // breaks the scale's order is refused and the model's kept, so that no
  // setting of the file makes every page blank or none.
  auto refuse = [&](const char* key) {
    TraceFormat("ReadBlankSkipParam %s: %s refused, the model's value kept", file.c_str(), key);
  };
  long maxLimit = caps.blankSkipMaxLimitDotCount, productMax = caps.blankSkipProductMaxLimitDotCount;
  long sliderMax = caps.blankSkipSliderMax, sliderMin = caps.blankSkipSliderMin;
  long sliderDefault = caps.blankSkipSliderDefault;
  long turning = caps.blankSkipTurningPoint, turningDots = caps.blankSkipTurningPointDotCount;
  long length = kDefaultPlusLength;
  struct Key {
    const char* name;
    long* value;
  };
  for (const Key& k : {Key{"MaxLimitDotCount", &maxLimit}, Key{"ProductMaxLimitDotCount", &productMax},
                       Key{"Max", &sliderMax}, Key{"Min", &sliderMin}, Key{"Default", &sliderDefault},
                       Key{"TurningPoint", &turning}, Key{"TurningPointDotCount", &turningDots},
                       Key{"BlankSkipPlusLength", &length}}) {
    const long held = *k.value;
    if (!ReadInt(file, section, k.name, k.value)) {
      refuse(k.name);
      *k.value = held;
    }
  }
  if (maxLimit >= 0)
    caps.blankSkipMaxLimitDotCount = maxLimit;
  else
    refuse("MaxLimitDotCount");
  if (productMax > 0)
    caps.blankSkipProductMaxLimitDotCount = productMax;
  else
    refuse("ProductMaxLimitDotCount");
  if (sliderMin >= 0 && sliderMin <= sliderDefault && sliderDefault <= sliderMax && sliderMax <= kMaxSliderPosition) {
    caps.blankSkipSliderMin = sliderMin;
    caps.blankSkipSliderMax = sliderMax;
    caps.blankSkipSliderDefault = sliderDefault;
  } else {
    refuse("Min, Default and Max");
  }
  caps.blankSkipTurningPoint = turning;
  caps.blankSkipTurningPointDotCount = turningDots;
  if (length < 0) {
    refuse("BlankSkipPlusLength");
    return true;
  }
  const size_t count = std::min<size_t>(static_cast<size_t>(length), ModelCapabilities::kBlankSkipPlusCapacity);
  double table[ModelCapabilities::kBlankSkipPlusCapacity] = {};
  for (size_t i = 0; i < count; ++i) {
    char key[48];
    std::snprintf(key, sizeof key, "BlankSkipPlus_%zu", i);
    char text[kValueBuffer] = {};
    const uint32_t n = platform::profile::GetString(file, section, key, "0.0", text, kValueBuffer);
    if (n >= kValueBuffer - 1) continue;  // cut: 0.0
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // Resolutions and addends are never negative; a negative addend would
    // make every page blank.
    if (end == text || (end && *end != '\0') || !std::isfinite(v) || v < 0) {
      refuse(key);
      return true;
    }
    table[i] = v;
  }
  std::copy(table, table + ModelCapabilities::kBlankSkipPlusCapacity, caps.blankSkipPlus);
  caps.blankSkipPlusLength = count;
  return true;
}

int32_t SDK_DRIVERC::BlankSkipThreshold(long slider) const {
  if (slider < kSliderKnee) return static_cast<int32_t>(kDotsPerStep * slider);
  const double top = static_cast<double>(m_pMembers->m_Caps.blankSkipProductMaxLimitDotCount);
  return static_cast<int32_t>(kKneeDots + 0.02 * (top - kKneeDots) * static_cast<double>(slider - kSliderKnee));
}

int SDK_DRIVERC::RemovePageHoles(CImageInfo* page) {
  // The extended search of the page filter's hole step: a bilevel page
  // made by error diffusion without text enhancement.
  const bool extended = BitsPerSample.GetLongValue(0) == 1 && Dither.IsErrorDiffusion() &&
                        FilterTextEnhanced.GetLongValue(0) == 0;
  CHoleDeleteLibrary library;
  return extended ? library.DeleteHole1Ex(page) : library.DeleteHole1(page);
}

bool SDK_DRIVERC::BlankSkipBothSides() {
  const long read = TagReadPage.GetLongValue(0);
  return (read & kReadPageBlankSkip) && (read & kReadPageBothSides) && m_pMembers->m_bDuplex != 0 &&
         ScanType.GetLongValue(0) != kScanTypeDuplex;
}

bool SDK_DRIVERC::BlankSkipByScanner() { return false; }

bool RuvaDriverC::BlankSkipByScanner() {
  // Without re-sampling the page itself is read and tested; a batch that
  // reads its pages again tests an image re-scanned for the test.
  if (TagBlankSkip.GetLongValue(0) == 0 || m_pMembers->m_ReSamplingState.IsOn()) return false;
  return CanReSampleThisImage();
}

// --- The test of the held page.

int SDK_DRIVERC::WhitePaperSkip() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("WhitePaperSkip");
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  CScanDataBuffer* buffer = front && front->Fields().bHeldPage ? front
                            : back && back->Fields().bHeldPage ? back
                                                               : nullptr;
  if (!buffer) {
    TraceFormat("WhitePaperSkip return %s(%d)", kSource, 428);
    return 0;
  }
  if (buffer->Fields().bBlankChecked) {
    TraceFormat("WhitePaperSkip return %s(%d)", kSource, 433);
    return 0;
  }
  const long slider = BlankSkipSliceNew.GetLongValue(0);
  if (slider == 0) {
    AllReset(kStateBlankTested, 0);
    buffer->Fields().bBlankChecked = 1;
    return 0;
  }
  const int32_t threshold = BlankSkipThreshold(slider);
  // A page read without re-sampling is raw data still: its image is made
  // from the side's window.
  std::unique_ptr<CImageInfo> built;
  CImageInfo* page = buffer->AttachedImage<CImageInfo>();
  const bool object = page != nullptr;
  if (!page) {
    built = ReceivedImage(buffer, nullptr);
    if (!built) ThrowTraced(kSource, __LINE__, PIX_ERR_SOFTWARE);
    if (built->Bps() == 1) built->SetPolarityFlag(true);
    page = built.get();
  }
  // The holes of a punched sheet are no content: in this mode the page's
  // own holes are painted over before it is judged. A page object the
  // remover fails on counts as not blank; the raw lines' image is the
  // page filter's, whose hole step goes on whatever the remover answers.
  if (TagDeleteHole.GetLongValue(0) != 0 && TagBlankSkipMode.GetLongValue(0) == kBlankSkipModeHoles &&
      RemovePageHoles(page) != 0 && object) {
    WriteTrace("WhitePaperSkip hole removal failed: not blank");
    return 0;
  }
  int blank = IsBlankPage(page, kJudgeEdge, kJudgeLevel, threshold);
  if (Device().IsSimulated()) blank = 0;
  TraceFormat("WhitePaperSkip threshold %d (BlankSkipSliceNew %ld): %s", threshold, slider,
              blank ? "blank" : "not blank");
  AllReset(kStateBlankTested, 0);
  buffer->Fields().bBlankChecked = 1;
  if (blank) {
    const bool isFront = buffer == front;
    if (!(TagDeleteHole.GetLongValue(0) != 0 && DocumentPlace.GetLongValue(0) != 1)) ReSamplingEnd(isFront);
    PageProcessingSet& set = m.m_PageProcessingSet;
    (isFront ? set.front : set.back) = 0;
    DataEraseSides(false, isFront, !isFront);
  }
  // A spread's page is the front's: a back still held goes with it.
  if (TagSpreadSize.GetLongValue(0) != 0 && back && back->Fields().bHeldPage) DataEraseSides(false, false, true);
  return blank;
}

bool SDK_DRIVERC::RebuildPageIfResolutionChanged() {
  DriverMembersC& m = *m_pMembers;
  if (m.m_ReSamplingState.IsOn()) return false;
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  CScanDataBuffer* buffer = front && front->Fields().bHeldPage ? front
                            : back && back->Fields().bHeldPage ? back
                                                               : nullptr;
  if (!buffer) {
    TraceFormat("WhitePaperSkip return %s(%d)", kSource, 964);
    return false;
  }
  const CImageInfo* page = buffer->AttachedImage<CImageInfo>();
  const long x = XResolution.GetRatValue(0).ToLong(), y = YResolution.GetRatValue(0).ToLong();
  if (!page || (page->XResolution() == x && page->YResolution() == y)) return false;
  // The page's object is made again from its data, as the side's page.
  const bool isFront = buffer == front;
  FlagKeeper side(m.m_bCurrentSideFront);
  m.m_bCurrentSideFront = isFront ? 1 : 0;
  m.m_bRequestFlag = 1;
  ApplySideMargin(m.m_bDuplex != 0, isFront);
  buffer->Fields().bPendingObject = 0;
  std::unique_ptr<CImageInfo> rebuilt = PrescanBuildPage(*this, buffer, false, kSource);
  TraceFormat("RebuildPageIfResolutionChanged %dx%d at %d dpi, was %d dpi", rebuilt->Width(), rebuilt->Height(),
              rebuilt->XResolution(), page->XResolution());
  buffer->AttachImage(std::move(rebuilt));
  buffer->Fields().bPendingObject = 1;
  return true;
}

// --- The loop of the current window.

void SDK_DRIVERC::BlankSkipFunction(int kind, CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  const long window = Window.GetLongValue(0);
  if (window < -1 || window > 1 || !(TagReadPage.GetLongValue(0) & kReadPageBlankSkip)) return;
  WriteTrace("BlankSkipFunction Start");
  const bool byScanner = BlankSkipByScanner();
  if (!byScanner && ScannerStateFlag(kStateBlankTested)) {
    WriteTrace("BlankSkipFunction return m_ScannerState");
    return;
  }
  for (;;) {
    CScanDataBuffer* buffer = byScanner || CurrentSideIsFront() ? m.m_pPageFrontImageBuffer.get()
                                                               : m.m_pPageBackImageBuffer.get();
    if (!buffer) ThrowTraced(kSource, __LINE__, PIX_ERR_SOFTWARE);
    if (!PageBuffered()) {
      try {
        CheckPanelStop(kind);
      } catch (int code) {
        if (code == PIX_ERR_NOPAGE) m.m_bNoPage = 1;
        ThrowTraced(kSource, 192, code);
      }
      if (byScanner) {
        StartSheetScan();
        try {
          ReadImageToBuffer(5, buffer, 0, false, false, 1, 0, 0);
        } catch (int code) {
          if (code != PIX_ERR_ENDZONE) ThrowTraced(kSource, 207, code);
        }
      } else {
        ProcessImageRequests(list, kNoticeBlankSkip, 0);
      }
    }
    // A page that separates the batch (a patch code found, the operator's
    // key) is never dropped.
    bool blank = false;
    // The page is taken upright while its size or direction is still to be
    // found.
    const bool deskewPending =
        (TagAutoSize.GetLongValue(0) != 0 && !m.m_ScanArea[CurrentSideIsFront() ? 0 : 1].bSizeNotice) ||
        (RecognizeDirection.GetLongValue(0) != 0 && !m.m_bDirectionRecognized);
    const bool separates = (m.m_nSavedDetectJobSep != 0 && PatchcodeEnable.GetLongValue(0) == 1 &&
                            (m.m_PatchCode.detected || ReadPatchCode(buffer, deskewPending))) ||
                           !m.m_ScannerSeparation.IsNone();
    if (!separates) {
      try {
        blank = WhitePaperSkip() == 1 && !Device().IsSimulated();
      } catch (int code) {
        m.m_WhitePaperSkip = {};
        WriteTrace("WhitePaperSkip Read Error");
        ThrowTraced(kSource, 270, code);
      }
      m.m_WhitePaperSkip = {};
    }
    if (!blank) {
      WriteTrace("WhitePaperSkip return not blank page");
      break;
    }
    WriteTrace("WhitePaperSkip return blank page");
    m.m_PatchCode = PatchCodeRecord{};
    PageProcessingDone(kNoticeBlankSkip);
    // The size found for the dropped side was that side's own: the side
    // read in its place finds its own.
    if (TagAutoSize.GetLongValue(0) != 0) m.m_ScanArea[CurrentSideIsFront() ? 0 : 1] = {};
    // A blank front of a sheet whose back is read too: its back is the
    // next page, still in the scanner's memory.
    if (BlankSkipBothSides() && CurrentSideIsFront()) {
      m.m_bCurrentSideFront = 0;
      m.m_bBlankSkipBackNext = 1;
      continue;
    }
    // Otherwise the next sheet, whose sides have sizes of their own.
    if (TagAutoSize.GetLongValue(0) != 0) m.m_ScanArea[0] = m.m_ScanArea[1] = {};
    AllReset(0, kStateNextSheet);
    if (TagAutoSize.GetLongValue(0) != 0 && TagAutoSizeMedthod.GetLongValue(0) == kAutoSizeByWidth &&
        m.ScanAheadActive)
      AllReset(kStateRepeatBlankSkip, 0);
    m.m_ReSamplingState.resampledSide = 0;
    m.m_bCurrentSideFront = 1;
    m.m_bBlankSkipBackNext = 0;
    m.m_bSheetFed = 0;
    FeedSheet(0, 0, 0);
    ScanNextSheet();
  }
  // The image the test was made on is not the page: the page is read again
  // at its own settings.
  if (m.m_ReSamplingState.IsOn()) {
    CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
    CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
    if (front && front->Fields().bHeldPage)
      DataEraseSides(false, true, false);
    else if (back && back->Fields().bHeldPage)
      DataEraseSides(false, false, true);
  }
}
