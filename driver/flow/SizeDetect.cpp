// The scanner's own measurement of the paper: its size (before and after
// its margins are taken off) and the margins around it, read as detection
// results, and the side's automatic-size record made from them.
#include <algorithm>
#include <cstdint>

#include "core/InquiryInformation.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/ScanCommands.h"
#include "platform/clock.h"

namespace {

// The result is polled until the scanner has measured the sheet: about
// 40 seconds at most.
constexpr int kSizeDetectRounds = 200;
constexpr uint32_t kSizeDetectPauseMs = 200;
// The scanner's "not measured yet" length.
constexpr int32_t kLengthUnknown = -1;
// What the simulated device ("None") measures.
constexpr int32_t kSimulatedX = 1000, kSimulatedY = 0, kSimulatedWidth = 4700,
                  kSimulatedLength = 2300;
// Widths go to the scanner in whole groups of 12 dots.
constexpr int32_t kWidthGroup = 12;
// The length may pass the scanner's maximum by two centimetres.
constexpr int32_t kLengthSlackCm = 2;

struct SizeDetectDots {
  int32_t x = 0, y = 0, width = 0, length = 0;
};

// A rational (inches) times a resolution, truncated.
int32_t RatTimes(const SDKRatC& r, int32_t resolution) {
  if (r.Denominator() == 0) return 0;
  return static_cast<int32_t>(int64_t{r.Numerator()} * resolution / r.Denominator());
}

int32_t SizeDetectMarginDots(long marginMm, int32_t dpi) {
  return static_cast<int32_t>(marginMm * dpi * 10 / 254);
}

}  // namespace

void SDK_DRIVERC::MarginDetect() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("SCSI SizeDetect Start");
  m.m_MarginDetect = DriverMembersC::MarginRecord{};
  CommandBlockOf<SizeDetectCdbFields> cdb("SizeDetectCDB");
  cdb.Set(SizeDetectCdbFields::TransferIdentification, kMarginDetectQualifier);
  CommandBlockOf<MarginDataFields> data("MarginData");
  ExecReadToBlock(&cdb, &data, 0);
  const int32_t dpi = m.m_wMeasurementDivisor;
  auto inches = [dpi](uint32_t v) { return SDKRatC(static_cast<int32_t>(v), dpi); };
  const auto left = static_cast<int32_t>(data.Get(MarginDataFields::Left));
  const auto top = static_cast<int32_t>(data.Get(MarginDataFields::Top));
  const auto right = static_cast<int32_t>(data.Get(MarginDataFields::Right));
  const auto bottom = static_cast<int32_t>(data.Get(MarginDataFields::Bottom));
  m.m_MarginDetect.left = inches(left);
  m.m_MarginDetect.top = inches(top);
  m.m_MarginDetect.right = inches(right);
  m.m_MarginDetect.bottom = inches(bottom);
  TraceFormat("  MarginLeft=%d  MarginTop=%d  MarginRight=%d  MarginBottom=%d", left, top, right, bottom);
}

void SDK_DRIVERC::SizeDetect(DriverMembersC::HardPaperSize* result) {
  DriverMembersC& m = *m_pMembers;
  if (!result) ThrowTraced("ReSampling", __LINE__, PIX_ERR_UNKNOWN);
  WriteTrace("SCSI SizeDetect Start");
  InquiryInformation inquiry;
  Inquiry(&inquiry, false);
  m.m_MarginDetect = DriverMembersC::MarginRecord{};
  const int32_t dpi = m.m_wMeasurementDivisor;
  const bool simulated = Device().IsSimulated();

  // One read of a size result; the simulated device measures its own.
  auto read = [&](int32_t qualifier) {
    SizeDetectDots d;
    if (simulated)
      return SizeDetectDots{kSimulatedX, kSimulatedY, kSimulatedWidth, kSimulatedLength};
    CommandBlockOf<SizeDetectCdbFields> cdb("SizeDetectCDB");
    cdb.Set(SizeDetectCdbFields::TransferIdentification, qualifier);
    CommandBlockOf<SizeDetectDataFields> data(qualifier == kSizeDetectQualifier ? "SizeDetectData"
                                                                                : "SizeDetectData2");
    ExecReadToBlock(&cdb, &data, 0);
    d.x = static_cast<int32_t>(data.Get(SizeDetectDataFields::UpperLeftX));
    d.y = static_cast<int32_t>(data.Get(SizeDetectDataFields::UpperLeftY));
    d.width = static_cast<int32_t>(data.Get(SizeDetectDataFields::Width));
    d.length = static_cast<int32_t>(data.Get(SizeDetectDataFields::Length));
    return d;
  };
  // The page the scan was set up for, where the scanner measured nothing
  // usable.
  auto keptPage = [&] {
    return SizeDetectDots{0, 0, RatTimes(ImageWidthInch.GetRatValue(0), dpi),
                          RatTimes(ImageLengthInch.GetRatValue(0), dpi)};
  };
  auto usable = [](const SizeDetectDots& d) {
    return !(int64_t{d.width} * d.length == 0 || (d.width < 0 && d.length < 0));
  };

  SizeDetectDots first;
  bool measured = false;
  for (int round = 0; round < kSizeDetectRounds; ++round) {
    // The poll is long: a cancel or the panel's stop key ends it.
    if (CancelRequested) ThrowTraced("ReSampling", __LINE__, PIX_ERR_CANCEL);
    if (m.m_PanelKeys.StopNowPending()) ThrowTraced("ReSampling", __LINE__, PIX_ERR_NOPAGE);
    first = read(kSizeDetectQualifier);
    if (first.width != 0 && first.length != kLengthUnknown) {
      measured = true;
      break;
    }
    platform::SleepScaled(kSizeDetectPauseMs);
  }
  if (!measured) {
    // The whole scan area.
    const int32_t bx = inquiry.basicXResolution, by = inquiry.basicYResolution;
    first = SizeDetectDots{0, 0, bx ? dpi / bx * inquiry.maximumWidth : 0,
                           by ? dpi / by * inquiry.maximumLength : 0};
  }
  if (!usable(first)) {
    TraceFormat("SizeDetect %d replaced by the page's size", PIX_ERR_SOFTWARE);
    first = keptPage();
  }
  SizeDetectDots second = read(kSizeDetectSecondQualifier);
  if (!usable(second)) {
    TraceFormat("SizeDetect %d replaced by the page's size", PIX_ERR_SOFTWARE);
    second = keptPage();
  }

  TraceFormat("  measured %d,%d %dx%d, seen %d,%d %dx%d", first.x, first.y, first.width, first.length,
              second.x, second.y, second.width, second.length);
  // The margin around the paper, kept inside what the scanner saw.
  const int32_t margin = SizeDetectMarginDots(Marginmm.GetLongValue(0), dpi);
  SizeDetectDots d = first;
  d.x = std::max(0, first.x - margin);
  d.y = std::max(first.y - margin, second.y);
  d.width = std::min(first.width + 2 * margin, second.x + second.width - d.x);
  d.length = std::min(first.length + 2 * margin, second.y + second.length - d.y);
  d.width = std::max(kWidthGroup, d.width / kWidthGroup * kWidthGroup);
  const int side = CurrentSideIsFront() ? 0 : 1;
  m.m_rcPaper[side] = {d.x, d.y, d.x + d.width, d.y + d.length};

  auto inches = [dpi](int32_t v) { return SDKRatC(v, dpi); };
  DriverMembersC::HardPaperSize out;
  out.ratX = inches(d.x);
  out.ratY = inches(d.y);
  out.ratWidth = inches(d.width);
  out.ratLength = inches(d.length);
  out.ratX2 = inches(second.x);
  out.ratY2 = inches(second.y);
  out.ratWidth2 = inches(second.width);
  out.ratLength2 = inches(second.length);
  // The paper must lie inside the scanner's area (its length with the
  // slack of two centimetres).
  const int64_t right = int64_t{d.x} + d.width, bottom = int64_t{d.y} + d.length;
  if (dpi > 0 && inquiry.basicXResolution > 0 && inquiry.basicYResolution > 0) {
    const int64_t rightBasic = right * inquiry.basicXResolution / dpi;
    const int64_t slack = int64_t{kLengthSlackCm} * (int64_t{dpi} * 100 / 254);
    const int64_t bottomBasic = bottom * inquiry.basicYResolution / dpi;
    if (rightBasic > inquiry.maximumWidth ||
        bottomBasic > inquiry.maximumLength + slack * inquiry.basicYResolution / dpi)
      ThrowTraced("ReSampling", __LINE__, PIX_ERR_SOFTWARE);
  }
  *result = out;
  WriteTrace("SizeDetect return");
  TraceFormat("  UpperLeftX=%d  UpperLeftY=%d  Width=%d  Length=%d", d.x, d.y, d.width, d.length);
  if (TovDeskew.GetLongValue(0) != 0 || TagAutoSize.GetLongValue(0) != 0)
    MarginDetect();
  else
    m.m_MarginDetect = DriverMembersC::MarginRecord{};
  WriteTrace("SCSI SizeDetect End");
}

DriverMembersC::AutoSizeRecord* SDK_DRIVERC::ScanAreaFromSizeDetect(int, int xResolution, int yResolution) {
  DriverMembersC& m = *m_pMembers;
  DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
  hard.Clear();
  try {
    SizeDetect(&hard);
  } catch (int code) {
    TraceFormat("SizeDetect throw %d", code);
    ThrowTraced("ReSampling", __LINE__, code);
  }
  hard.bValid = 1;
  KeepSpreadSideSize();
  DriverMembersC::AutoSizeRecord& area = m.m_ScanArea[CurrentSideIsFront() ? 0 : 1];
  area.x = 0;
  area.y = 0;
  area.width = RatTimes(hard.ratWidth, xResolution);
  area.length = RatTimes(hard.ratLength, yResolution);
  area.xResolution = xResolution;
  area.yResolution = yResolution;
  area.bSizeNotice = 1;
  return &area;
}

void SDK_DRIVERC::DetectSizeBeforeScan() {
  DriverMembersC& m = *m_pMembers;
  DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
  hard.Clear();
  try {
    ObjectPosition(1);
    DriverMembersC::HardPaperSize result = hard;
    SizeDetect(&result);
    result.ratFurther[0] = m.m_ratStartXResolution;
    result.ratFurther[1] = m.m_ratStartYResolution;
    result.bValid = 1;
    hard = result;
  } catch (int code) {
    ThrowTraced("ScanCommon", 1407, code);
  }
  KeepSpreadSideSize();
}

void SDK_DRIVERC::SetDetectedAreaRecord(const DriverMembersC::PaperRect* area, int side, int dpi) {
  DriverMembersC::DetectedArea& record = m_pMembers->m_DetectedArea[side == 1 || side == -1 ? 0 : 1];
  if (!area) {
    record = DriverMembersC::DetectedArea{};
    return;
  }
  record.area = *area;
  record.dpi = dpi;
  record.bValid = 1;
}

void SDK_DRIVERC::KeepSpreadSideSize() {
  DriverMembersC& m = *m_pMembers;
  if (TagSpreadSize.GetLongValue(0) == 0 || !m.m_HardPaperSizeDetect.bValid) return;
  DriverMembersC::HardPaperSize& copy = m.m_HardPaperSizeSide[CurrentSideIsFront() ? 0 : 1];
  if (copy.bValid) return;
  copy = m.m_HardPaperSizeDetect;
}

void SDK_DRIVERC::ResetSpreadSides() {
  DriverMembersC& m = *m_pMembers;
  m.m_HardPaperSizeSide[0] = m.m_HardPaperSizeSide[1] = DriverMembersC::HardPaperSize{};
}

namespace {
// TagAutoSizeMedthod: the paper's size from the image width (the scanner
// measures it) or from the guide plate.
constexpr long kSizeDetectAutoSizeByWidth = 1;
constexpr long kSizeDetectAutoSizeByGuide = 2;
// Windows are laid out in 1/1200 inch.
constexpr int32_t kSizeDetectWindowUnitsPerInch = 1200;
}  // namespace

void SDK_DRIVERC::SizeNotice() {
  DriverMembersC& m = *m_pMembers;
  const long xResolution = XResolution.GetRatValue(0).ToLong();
  const long yResolution = YResolution.GetRatValue(0).ToLong();
  DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
  const bool front = CurrentSideIsFront();
  if (!front && m.m_bDuplex && !m.m_ReSamplingState.IsOn() && hard.bValid) {
    // Both sides came from one pass, and the scanner answers the sheet's
    // measurement as it took it on the front: the back sensor, whose axis
    // starts at the front's right end, sees the same paper from the other
    // end of the window.
    const DriverMembersC::SideArea& window = m.m_rcSideArea[1];
    const SDKRatC width(window.right - window.left, kSizeDetectWindowUnitsPerInch);
    hard.ratX = width - hard.ratX - hard.ratWidth;
    if (hard.ratX.Numerator() < 0) hard.ratX = SDKRatC(0);
    DriverMembersC::AutoSizeRecord& area = m.m_ScanArea[1];
    area = {0, 0, RatTimes(hard.ratWidth, static_cast<int32_t>(xResolution)),
            RatTimes(hard.ratLength, static_cast<int32_t>(yResolution)), static_cast<int32_t>(xResolution),
            static_cast<int32_t>(yResolution), 1};
    WriteTrace("SizeNotice the back of the front's paper");
  } else {
    ScanAreaFromSizeDetect(0, static_cast<int>(xResolution), static_cast<int>(yResolution));
  }
  // The measurement places the paper itself (its X and Y): the noticed
  // area is the paper's size from there.
  m.m_NoticedArea = {SDKRatC(0), SDKRatC(0), hard.ratWidth, hard.ratLength};
  m.m_bSizeGuide[front ? 0 : 1] =
      TagAutoSizeMedthod.GetLongValue(0) == kSizeDetectAutoSizeByGuide ? 1 : 0;
  RestoreScanArea(Window.GetLongValue(0), nullptr, xResolution, yResolution);
}

void SDK_DRIVERC::NoticePageSize() {
  DriverMembersC& m = *m_pMembers;
  if (TagAutoSize.GetLongValue(0) == 0 ||
      TagAutoSizeMedthod.GetLongValue(0) != kSizeDetectAutoSizeByWidth ||
      (TagReadPage.GetLongValue(0) & kReadPageBlankSkip))
    return;
  if (m.m_ScanArea[CurrentSideIsFront() ? 0 : 1].bSizeNotice) return;
  // A deskewed page keeps the scanner's whole area here: the filter
  // thread's slant steps straighten it and cut it to its sheet.
  if (TovDeskew.GetLongValue(0) != 0) return;
  // Nothing to measure before the side is scanned; and only the virtual
  // scanner measures a sheet as it scans it (the device itself has a
  // length only once its data are read).
  if (!ScannerStateFlag(kStateScanSent) || !m.UsedVirtualScanner) return;
  WriteTrace("NoticePageSize");
  SizeNotice();
}
