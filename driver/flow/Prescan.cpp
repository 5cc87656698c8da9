// The prescan through the operation panel: the page is scanned into the
// front page buffer and shown in the panel's prescan view, where the user
// sets brightness and contrast before the page goes on to the application.
// The view's callback runs on the panel's thread, phase by phase, while
// the scan thread waits in the panel library; meanwhile the panel's thread
// stands in for the scan thread, so that it reads and writes the scan's
// settings.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "FilterProcess/ImageRequestList.h"
#include "core/DriverMembers.h"
#include "core/ForwardTags.h"
#include "core/IpObject.h"
#include "core/SettingMethods.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "flow/PageFiltering.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "platform/thread.h"
#include "TovClassLib/ImageInfo.h"

namespace {

constexpr const char* kPrescanSource = "PanelPrescan";
// The panel's states: the prescan runs; the panel waits for the user.
constexpr int kPanelStatusPrescan = 2;
constexpr int kPanelStatusWaiting = 4;
constexpr int kPanelWindowKind = 1;
// PrescanMode: the first page of a batch only.
constexpr long kPrescanModeAuto = 1;
// Page-set-up kinds that prescan whatever the paper source says.
constexpr int kKindPageLoadFirst = 1;
constexpr int kKindPageStart = 3;
// A flatbed scan (ScanType 0) from the glass (both Feeder low bits) needs
// no feeding before the page.
constexpr long kFeederGlass = 3;
constexpr uint16_t kTagPreScan = 1807;
// A sheet on the glass (ScanType 2), fed from the panel (ManualFeedEx 2),
// is not scanning yet when its view opens.
constexpr long kScanTypeFlatbed = 2;
constexpr long kManualFeedPanel = 2;
// The spread in the view is read with the page's own settings.
constexpr int kSpreadPageKind = 3;
constexpr int kReadPage = 5;
constexpr int kPrescanDischarge = 0;
// The prescan view shows the page at 8 bits.
constexpr int32_t kPreviewBits = 8;

bool HoldsPage(const CScanDataBuffer* buffer) { return buffer && buffer->Fields().bHeldPage; }

// A bilevel page as grey (its dark dots set): what the view shows.
std::unique_ptr<CImageInfo> GreyOfBilevel(const CImageInfo& page) {
  auto grey = std::make_unique<CImageInfo>();
  grey->CreateImage(page.Width(), page.Height(), kPreviewBits, 1, kPixelInterleaved);
  if (page.Height() > 0 && !grey->GetPtr()) return nullptr;
  const bool darkSet = page.Polarity();
  for (int32_t y = 0; y < page.Height(); ++y) {
    const uint8_t* in = page.GetPtr() + size_t(y) * size_t(page.Sync());
    uint8_t* out = grey->GetPtr() + size_t(y) * size_t(grey->Sync());
    for (int32_t x = 0; x < page.Width(); ++x) {
      const bool set = (in[x >> 3] >> (7 - (x & 7))) & 1;
      out[x] = set == darkSet ? 0 : 255;
    }
  }
  grey->SetResolution(page.XResolution(), page.YResolution());
  return grey;
}

// What the view shows of a page: 8 bits or colour, a copy of its own.
std::unique_ptr<CImageInfo> PictureOf(const CImageInfo& page) {
  if (page.Bps() == 1) return GreyOfBilevel(page);
  std::unique_ptr<CImageInfo> picture = page.Clone();
  if (!picture || (page.Size() && !picture->GetPtr())) return nullptr;
  if (page.Size()) std::memcpy(picture->GetPtr(), page.GetPtr(), std::min(page.Size(), picture->Size()));
  return picture;
}

// The prescan's thread takes the scan thread's place for the time of a
// step that the scan thread would run (when the prescan's thread is
// known), and gives it back however the step ends.
class PrescanThreadAsScanThread {
 public:
  explicit PrescanThreadAsScanThread(SDK_DRIVERC& d) : d_(d) {
    if (d.Members()->m_dwPrescanThreadId.load() == 0) return;
    previous_ = d.ExchangeScanThread(std::this_thread::get_id());
    exchanged_ = true;
  }
  ~PrescanThreadAsScanThread() {
    if (exchanged_) d_.ExchangeScanThread(previous_);
  }
  PrescanThreadAsScanThread(const PrescanThreadAsScanThread&) = delete;
  PrescanThreadAsScanThread& operator=(const PrescanThreadAsScanThread&) = delete;

 private:
  SDK_DRIVERC& d_;
  std::thread::id previous_;
  bool exchanged_ = false;
};

// The settings a prescanned page was made with: a change of any of them
// makes it again.
DriverMembersC::PrescanRecord PrescanSettings(SDK_DRIVERC& d) {
  return {static_cast<int32_t>(d.Brightness.GetLongValue(0)), static_cast<int32_t>(d.Contrast.GetLongValue(0)),
          static_cast<int32_t>(d.BrightnessManual.GetLongValue(0))};
}

bool SameSettings(const DriverMembersC::PrescanRecord& a, const DriverMembersC::PrescanRecord& b) {
  return a.brightness == b.brightness && a.contrast == b.contrast && a.panelBrightness == b.panelBrightness;
}

void Describe(const CImageInfo& image, PanelPrescanImage* out) {
  const uint32_t size = out->size;
  *out = PanelPrescanImage{};
  out->size = size;
  out->data = image.GetPtr();
  out->width = image.Width();
  out->lines = image.Height();
  out->bytesPerLine = image.Sync();
  out->dataSize = static_cast<uint32_t>(image.Size());
  out->bitsPerSample = image.Bps();
  out->samplesPerPixel = image.Spp();
  out->lineSequential = image.Spp() == 3 && image.RGBOrder() == kLineInterleaved ? 1 : 0;
  out->xResolution = image.XResolution();
  out->yResolution = image.YResolution();
}

}  // namespace

// --- The page flow's step.

void SDK_DRIVERC::PreScanFunction(int kind) {
  DriverMembersC& m = *m_pMembers;
  if (TagPreScan.GetLongValue(0) == 0) return;
  if (kind != kKindPageLoadFirst && kind != kKindPageStart && ScanType.GetLongValue(0) == 0 &&
      (Feeder.GetLongValue(0) & kFeederGlass) == kFeederGlass)
    return;
  // One view per sheet: its load and its pages' starts all come here.
  if (ScannerStateFlag(kStatePrescanArea)) return;
  WriteTrace("PreScanFunction Start");
  if (!GetPanelWindow(kPanelWindowKind)) {
    TagPreScan.SetLong(0, 0);
    WriteTrace("PreScanFunction End(Prescan isn't done.)");
    return;
  }
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  const bool frontPrescanned = front && front->Fields().bPrescanImage;
  const bool backPrescanned = back && back->Fields().bPrescanImage;
  if (frontPrescanned || backPrescanned) {
    const long mode = PrescanMode.GetLongValue(0);
    if (mode != kPrescanModeAuto) {
      TraceFormat("%s : PrescanMode = %d", frontPrescanned ? "m_pPageFrontImageBuffer" : "m_pPageBackImageBuffer",
                  static_cast<int>(mode));
      return;
    }
    // The batch's one prescan is done: the application sees it off.
    TagPreScan.SetLong(0, 0);
    PutLongTag(ExtraQueue(), kTagPreScan, 0);
    return;
  }
  SetPanelStatus(kPanelStatusPrescan, 1);
  {
    // The view's picture has a page buffer of its own while the view is
    // open; it goes with the view, also when the view stops the batch.
    m.m_pPrescanScratchBuffer.reset(new CScanDataBuffer);
    struct ScratchRelease {
      DriverMembersC& m;
      ~ScratchRelease() { m.m_pPrescanScratchBuffer.reset(); }
    } release{m};
    PanelPrescan();
  }
  const long mode = PrescanMode.GetLongValue(0);
  if (mode == kPrescanModeAuto)
    TagPreScan.SetLong(0, 0);
  else
    TraceFormat("m_pPageBackImageBuffer : PrescanMode = %d", static_cast<int>(mode));
  AllReset(kStatePrescanArea, 0);
  // The user took the page at the panel: a manual feed's wait for the
  // next sheet starts from here.
  m.m_ManualFeedPanelWait.Start(DocumentPlace.GetLongValue(0), kind);
  WriteTrace("PreScanFunction End");
}

void SDK_DRIVERC::EraseSideBeforePrescan() {
  DriverMembersC& m = *m_pMembers;
  const bool front = CurrentSideIsFront();
  CScanDataBuffer* buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!buffer || (buffer->GetSize() == 0 && !HoldsPage(buffer))) return;
  // A back page held whole was read with its sheet's front, and a page's
  // end lets go of the side the scanner read last: the buffer may hold
  // the back's only copy. It is the page, not a leftover.
  if (!front && HoldsPage(buffer)) {
    WriteTrace("PreScanFunction: the back page held is kept");
    return;
  }
  DataEraseSides(false, front, !front);
}

int SDK_DRIVERC::PanelPrescan() {
  DriverMembersC& m = *m_pMembers;
  if (Device().IsSimulated()) PrepareSimulatedPage();
  m.StopPending = 0;
  // What the view lets the user change, for a new scan to go back to. (A
  // restore of every setting in the middle of a batch would set the
  // scan's own switches again, and ScanAhead's set stops the batch.)
  SDKTagBaseC* const adjustable[] = {&Brightness,     &Contrast,     &BrightnessManual,
                                     &ContrastManual, &BrightnessAuto, &ContrastAuto};
  long before[std::size(adjustable)];
  for (size_t i = 0; i < std::size(adjustable); ++i) before[i] = adjustable[i]->GetLongValue(0);
  int result = PIX_ERR_NOTSUPPORTED;
  if (TovPanelC* panel = m.m_pTovPanel) {
    m.m_bPanelPrescan = 1;
    WriteTrace("m_pTovPanel->Prescan start");
    result = panel->Prescan(&SDK_DRIVERC::DriverPrescanProc, true);
    WriteTrace("m_pTovPanel->Prescan finish");
    // The panel's thread stood in for this one while the view was open.
    if (UsesScanBank()) ExchangeScanThread(std::this_thread::get_id());
    m.m_bPanelPrescan = 0;
    m.m_dwPrescanThreadId = 0;
  }
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  if (front) front->SetPointer(0);
  if (back) back->SetPointer(0);
  std::error_code ignored;
  auto removeFile = [&] { std::filesystem::remove(m.m_strPrescanFile, ignored); };
  auto eraseHeld = [&] {
    const bool f = HoldsPage(front), b = HoldsPage(back);
    if (f || b) DataEraseSides(false, f, b);
  };
  switch (result) {
    case PIX_ERR_PRESCAN_NEWSCAN:
      // A new scan: the settings as they were before the prescan, and the
      // page read again with them. The page the view read is no page to
      // hand out: it holds the whole scan window, not the page's area, and
      // it may have been read with settings changed in the view.
      for (size_t i = 0; i < std::size(adjustable); ++i)
        if (adjustable[i]->GetLongValue(0) != before[i]) adjustable[i]->SetLongValue(0, before[i]);
      m.m_PanelBrightnessRequest = {};
      eraseHeld();
      AllReset(0, kStateReSampleScanSent);
      removeFile();
      return 1;
    case PIX_ERR_CANCEL:
      // The user stopped: the sheet goes out unscanned.
      try {
        ObjectPosition(kPrescanDischarge);
      } catch (int code) {
        TraceFormat("PanelPrescan ObjectPosition throw %d", code);
      }
      m.m_PageProcessInfo.Clear();
      eraseHeld();
      AllReset(0, kStateWindowsSet);
      m.m_ScannerSeparation.SetNone();
      removeFile();
      ThrowTraced(kPrescanSource, 257, PIX_ERR_PRESCAN_STOPPED);
    case 0:
      // The page is taken: it is read again with the settings the user
      // chose.
      if (HoldsPage(front)) {
        DataEraseSides(false, true, false);
        AllReset(0, kStateReSampleScanSent);
      }
      if (HoldsPage(back)) {
        DataEraseSides(false, false, true);
        AllReset(0, kStateReSampleScanSent);
      }
      removeFile();
      return 1;
    default:
      m.m_PageProcessInfo.Clear();
      m.m_ScannerSeparation.SetNone();
      removeFile();
      ThrowTraced(kPrescanSource, 268, result);
  }
}

// --- The panel's callback.

int32_t SDK_DRIVERC::DriverPrescanProc(void* driver, int32_t phase, intptr_t value, void* data, int32_t* out) {
  TovPanelC* panel = TovPanelC::FindPanel(driver);
  if (!panel) return PIX_ERR_NOTHANDLED;
  SDK_DRIVERC& d = *panel->Driver();
  DriverMembersC& m = *d.m_pMembers;
  std::lock_guard guard(m.m_csPrescan);
  switch (phase) {
    case TOV_PRESCAN_READIMAGE:
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_READIMAGE) Start");
      m.m_dwPrescanThreadId = platform::CurrentThreadId();
      // The scan thread waits for the view: this thread reads and writes
      // the scan's settings in its place until the prescan returns.
      if (d.UsesScanBank()) d.ExchangeScanThread(std::this_thread::get_id());
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_READIMAGE) End");
      return 0;
    case TOV_PRESCAN_FILTERIMAGE: {
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_FILTERIMAGE) Start");
      m.m_dwPrescanThreadId = platform::CurrentThreadId();
      int result = 0;
      std::unique_ptr<CImageRequestList> list;
      try {
        CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
        // A page made with other settings than the user's now is read
        // again from the scanner's memory.
        if (HoldsPage(front) && front->Fields().bPrescanImage && !SameSettings(m.m_PrescanRecord, PrescanSettings(d))) {
          d.DataEraseSides(false, true, false);
          d.AllReset(0, kStateReSampleScanSent);
        }
        // A sheet on the glass, or one the panel feeds, is not scanning
        // yet: its scan starts here, for its page and the images its
        // detectors ask for.
        if (!d.ScannerStateFlag(kStateScanSent) && d.ScanType.GetLongValue(0) == kScanTypeFlatbed &&
            d.ManualFeedEx.GetLongValue(0) == kManualFeedPanel && m.m_ReSamplingState.IsOn()) {
          list = std::make_unique<CImageRequestList>();
          d.AddPageImageRequests(*list);
          const ScanRequestValues values = ScanValuesOfRequest(d.MergedScanRequest(*list));
          d.StartPageScan(&values, 0, nullptr, -1, false);
        }
        if (!d.PageBuffered()) {
          CImageRequestList sizes;
          d.ProcessImageRequests(&sizes, kNoticeSize, 1);
          // The page is shown the way up its text reads.
          d.ReScanDirectionNotice(&sizes);
          // The hole remover's image (and the spread's other side's) of
          // the page shown.
          if (d.TagDeleteHole.GetLongValue(0) != 0 || d.TagSpreadSize.GetLongValue(0) != 0) {
            PrescanThreadAsScanThread owner(d);
            d.PrescanMultiScan(list);
          }
          d.StartPageScan(nullptr, 0, nullptr, -1, false);
        }
        result = d.PrescanReadImage();
        if (result == 0) {
          if (front) front->Fields().bHeldPage = 1;
          if (out) *out = 0;
          result = d.PrescanSendImage(static_cast<PanelPrescanImage*>(data), list);
        }
      } catch (int code) {
        result = code;
      }
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_FILTERIMAGE) End");
      return result;
    }
    case TOV_PRESCAN_TIMER: {
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_TIMER) Start");
      const int result = d.PrescanStopCheck(static_cast<uint32_t*>(data));
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_TIMER) End");
      return result;
    }
    case TOV_PRESCAN_VIEWFINISH:
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_VIEWFINISH) Start");
      if (value & kPrescanViewAccepted) d.SetPanelStatus(kPanelStatusWaiting, 1);
      WriteTrace("DriverPrescanProc(TOV_PRESCAN_VIEWFINISH) End");
      return 0;
    default:
      return PIX_ERR_NOTHANDLED;
  }
}

int SDK_DRIVERC::PrescanReadImage() {
  if (PageBuffered()) return 0;
  ApplySideMargin(m_pMembers->m_bDuplex != 0, CurrentSideIsFront());
  try {
    ReadImageToBuffer(kReadPage, nullptr, 0, false, false, 1, 0, 0);
  } catch (int code) {
    return code == PIX_ERR_ENDZONE ? 0 : code;
  }
  return 0;
}

int SDK_DRIVERC::PrescanSendImage(PanelPrescanImage* image, std::unique_ptr<CImageRequestList>& list) {
  DriverMembersC& m = *m_pMembers;
  // The settings before the prescan, for a new scan to go back to.
  SaveSettingsToFile(nullptr, m.m_strPrescanFile.c_str());
  if (!image || image->size < sizeof(PanelPrescanImage)) return PIX_ERR_NOTSUPPORTED;
  CScanDataBuffer* scratch = m.m_pPrescanScratchBuffer.get();
  if (!scratch) return PIX_ERR_NOTSUPPORTED;
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  // A spread is shown whole: both its sides read again, filtered and
  // joined as the page will be.
  if (TagSpreadSize.GetLongValue(0) != 0) {
    DataEraseSides(false, true, true);
    try {
      SpreadSizeProc(kSpreadPageKind, list);
    } catch (int code) {
      return code;
    }
    const CImageInfo* joined = HoldsPage(front) ? front->AttachedImage<CImageInfo>() : nullptr;
    if (!joined) return PIX_ERR_NOTSUPPORTED;
    std::unique_ptr<CImageInfo> picture = PictureOf(*joined);
    if (!picture) return PIX_ERR_NOMEM;
    TraceFormat("PrescanSendImage spread %dx%d", picture->Width(), picture->Height());
    Describe(*picture, image);
    scratch->AttachImage(std::move(picture));
    return 0;
  }
  CScanDataBuffer* buffer = HoldsPage(front) ? front : HoldsPage(back) ? back : nullptr;
  if (!buffer) return PIX_ERR_NOTSUPPORTED;
  const DriverMembersC::PrescanRecord settings = PrescanSettings(*this);
  const CImageInfo* shown = scratch->AttachedImage<CImageInfo>();
  if (shown && buffer->Fields().bPrescanImage && SameSettings(m.m_PrescanRecord, settings)) {
    Describe(*shown, image);
    return 0;
  }
  std::unique_ptr<CImageInfo> page;
  try {
    page = PrescanBuildPage(*this, buffer, false, kPrescanSource, list.get());
  } catch (int code) {
    return code;
  }
  list.reset();
  if (!page) return PIX_ERR_NOMEM;
  if (page->Bps() == 1) page = GreyOfBilevel(*page);
  if (!page) return PIX_ERR_NOMEM;
  if (page->XResolution() == 0 || page->YResolution() == 0) return PIX_ERR_NO_BASIC_RESOLUTION;
  m.m_PrescanRecord = settings;
  // The next page's start takes the user's brightness and contrast.
  m.m_PanelBrightnessRequest = {1, settings.brightness, settings.contrast};
  TraceFormat("PrescanSendImage %dx%d", page->Width(), page->Height());
  Describe(*page, image);
  scratch->AttachImage(std::move(page));
  buffer->Fields().bPrescanImage = 1;
  return 0;
}

bool SDK_DRIVERC::PrescanMultiScan(std::unique_ptr<CImageRequestList>& list) {
  list = std::make_unique<CImageRequestList>();
  AddPageImageRequests(*list);
  // The page's image parameters, as its re-scans read them.
  ImageParameterRecord parameters;
  GetImageParameter(&parameters, 0, 0, false, 0, 0);
  // The heaviest images of the windows and of the page's scan go to the
  // trace; each entry is read again with its own settings.
  HeavyImage windows{};
  GetHeavistImageMulti(&windows);
  MergedScanRequest(*list);
  // The list stays with the prescan (a list handed on is no longer ours:
  // the multi-scan then cleared the pointer).
  return MultiScanMain(list, true);
}
