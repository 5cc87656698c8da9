// Measuring the sheet in the feeder for a page size of the user's own: one
// page scanned at the lowest resolution with automatic size, filtered as
// the application would get it, its width and length in inches.
#include <algorithm>
#include <memory>

#include "TovClassLib/ImageInfo.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/PageFiltering.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"

namespace {

constexpr const char* kMeasurePageSource = "CustomAutoSize";
// The page-read kind that reads the current side into a given buffer.
constexpr int kReadSide = 11;

// The smallest value a long tag offers.
long SmallestLong(SDKTagBaseC& tag) {
  ChoicePtr c = tag.GetChoices();
  if (!c) return tag.GetLongValue(0);
  if (c->Kind() == ChoiceKind::Range) return c->Minimum().ToLong();
  if (c->Kind() != ChoiceKind::List) return c->DefaultLong();
  long least = c->GetLong(0);
  for (uint32_t n = 1; n < c->Count(); ++n) least = std::min(least, c->GetLong(n));
  return least;
}

// The smallest value a rational tag offers.
SDKRatC SmallestRat(SDKTagBaseC& tag) {
  ChoicePtr c = tag.GetChoices();
  if (!c) return tag.GetRatValue(0);
  if (c->Kind() == ChoiceKind::Range) return c->Minimum();
  if (c->Kind() != ChoiceKind::List) return c->DefaultRat();
  SDKRatC least = c->GetRat(0);
  for (uint32_t n = 1; n < c->Count(); ++n)
    if (c->GetRat(n) < least) least = c->GetRat(n);
  return least;
}

}  // namespace

int SDK_DRIVERC::MeasurePageBySize(SDKRatC* width, SDKRatC* length) {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("MeasurePageBySize Start");
  SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_SAVE_VALUE, 0, nullptr);
  int result = 0;
  try {
    // The least data that still show the sheet's edges.
    SamplesPerPixel.SetLongValue(0, SmallestLong(SamplesPerPixel));
    BitsPerSample.SetLongValue(0, SmallestLong(BitsPerSample));
    XResolution.SetRatValue(0, SmallestRat(XResolution));
    YResolution.SetRatValue(0, SmallestRat(YResolution));
    ScanAhead.SDKTagLongC::SetLong(0, 0);
    SetLongForWindows(TagAutoSize, 0, 1);
    // One side from the feeder.
    ScanType.SDKTagLongC::SetLong(0, 0);
    InitializeVariable();
    if (Device().IsSimulated()) PrepareSimulatedPage();
    ApplySideMargin(false, true);
    GetScanAreaTable();
    CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
    if (!front) ThrowTraced(kMeasurePageSource, __LINE__, PIX_ERR_SOFTWARE);
    front->SetMemoryLimit(ReScanBufferLimit());
    StartSheetScan();
    // The scanner measures the sheet as it scans it.
    NoticePageSize();
    try {
      ReadImageToBuffer(kReadSide, front, 0, false, false, 1, 0, 0);
    } catch (int code) {
      if (code != PIX_ERR_ENDZONE) throw;
    }
    if (!front->Fields().bHeldPage || front->GetSize() == 0)
      ThrowTraced(kMeasurePageSource, __LINE__, PIX_ERR_NOTSUPPORTED);
    const std::unique_ptr<CImageInfo> page =
        PrescanBuildPage(*this, front, false, kMeasurePageSource);
    const int32_t xres = static_cast<int32_t>(XResolution.GetRatValue(0).ToLong());
    const int32_t yres = static_cast<int32_t>(YResolution.GetRatValue(0).ToLong());
    if (xres <= 0 || yres <= 0)
      ThrowTraced(kMeasurePageSource, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
    TraceFormat("MeasurePageBySize %dx%d at %dx%d dpi", page->Width(), page->Height(), xres, yres);
    *width = SDKRatC(page->Width(), xres);
    *length = SDKRatC(page->Height(), yres);
  } catch (int code) {
    result = code;
    TraceFormat("MeasurePageBySize failed: %d", code);
  }
  // The sheet goes out and the scanner is as before the measurement; the
  // corners measured with it belong to no page.
  DataEraseSides(false, true, true);
  m.m_DeskewInfo[0] = m.m_DeskewInfo[1] = DeskewInfo{};
  ClearScanFlags();
  FreeScanAreaTable();
  try {
    InitializeScanner();
  } catch (int code) {
    TraceFormat("MeasurePageBySize: InitializeScanner throw %d", code);
  }
  SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_RESTORE_VALUE, 0, nullptr);
  WriteTrace("MeasurePageBySize End");
  return result;
}
