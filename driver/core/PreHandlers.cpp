// The driver's own first answers to the application's messages: the
// dialog and stack cycle it keeps track of, values adjusted on their way
// into the kit, open ranges for a few special tags, and the calling
// application's switches for saving and restoring tag files.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/AppCheck.h"
#include "core/DriverStrings.h"
#include "core/GammaFile.h"
#include "core/InquiryInformation.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "ui/window.h"

namespace {

// A pre-handler's verdict.
constexpr uint8_t kKit = 1;       // the kit answers next
constexpr uint8_t kAnswered = 0;  // the result word stands

// Messages the kit names only by number.
constexpr uint16_t kMsg645 = 0x645, kMsg648 = 0x648, kMsg649 = 0x649, kMsg60D = 0x60D;
constexpr uint16_t kMsgExtendedDialog = 0x125;
constexpr uint16_t kMsgSendGammaThenKit = 0x60C;

// Tag numbers.
enum : uint16_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagXResolution = 282,
  kTagPageSize = 1294,
  kTagScanType = 1300,
  kTagGammaRedFront = 1384,
  kTagGammaGreenFront = 1385,
  kTagGammaBlueFront = 1386,
  kTagGammaGrayFront = 1387,
  kTagDetectJobSep = 1447,
  kTagWindowCountBack = 1707,
  kTagWindowCountFront = 1708,
  kTagGammaRedBack = 1798,
  kTagGammaGreenBack = 1799,
  kTagGammaBlueBack = 1800,
  kTagGammaGrayBack = 1801,
  kTagCropDetect = 1821,
  kTagScannerPanelCounter = 1846,
  kTagScannerTotalCounter = 1847,
  kTagExtendedTag = 1879,
  kTagCustomDialog = 1883,
  kTagDropOutRGB = 1892,
  kTagLastError = 2120,
  kTagManualFeedEx = 2140,
  kTagTwainBatchsepDlg = 2171,
  kTagTwainYieldProc = 2176,
  kTagTwainScanMode = 5363,
  kTagPanel5400 = 5400,
  kTagDetectPageType = 5792,
  kTagScannerConnected = 5928,
};

// The calling-application record's switches (byte offsets).
constexpr size_t kAppProgramPath = 8;
constexpr size_t kAppPanelSwitch = 512;
constexpr size_t kAppSizeAnswersOne = 528;
constexpr size_t kAppSheetLoad = 536;
constexpr size_t kAppRestoreMode = 540;
constexpr size_t kAppFeatureBits = 544;
constexpr size_t kAppSaveMode = 564;
constexpr uint32_t kFeatureHidePageType = 0x8000;

// Dialog flags the driver's dialogs take and refuse.
constexpr uint32_t kDialogFlagsCleared = 0x4000 | 0x0200;
constexpr uint32_t kDialogFlagsSet = 0x2000 | 0x0002;

constexpr uint32_t kSetNextPauseMs = 500;
constexpr uint32_t kStackPanelQuietMs = 1000;
constexpr long kChoiceFlagsRange = 0x20000;
constexpr uint16_t kRangeLow = 0xFFFF, kRangeHigh = 0xFFFE, kRangeStep = 0xFFFD;
constexpr size_t kExtendedTagBytes = 16;
constexpr int kDialogScanPanel = 1, kDialogExtended = 4, kDialogStack = 5;
// The dialog kind the ISIS dialog messages record: 2 the detailed settings.
constexpr int kDialogKindMore = 2;

uint16_t TagOf(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
int WindowOf(uint32_t value) { return static_cast<int16_t>(value >> 16); }

uint32_t AppWord(const DriverMembersC& m, size_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, m.m_AppInfo.bytes + offset, sizeof word);
  return word;
}

bool HidesPageType(const DriverMembersC& m) {
  return (AppWord(m, kAppFeatureBits) & kFeatureHidePageType) != 0;
}

// The kit's busy flag: a scan or the adjustment program runs.
bool KitBusy(SDK_DRIVERC* d) { return d->Members()->m_bKitBusy != 0 || d->m_bScanning; }

// A value the driver changes on its way into the kit is handed on from
// here: the application's own long stays as it gave it.
thread_local long t_adjustedValue = 0;

long NewLong(void* pointer) { return pointer ? *static_cast<const long*>(pointer) : 0; }

void HandOn(void*& pointer, long value) {
  t_adjustedValue = value;
  pointer = &t_adjustedValue;
}

void Answer(void* pointer, long value) {
  if (pointer) *static_cast<long*>(pointer) = value;
}

// ----------------------------------------------------- pass-through

uint8_t ClearFlagToKit(SDK_DRIVERC*, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  SDK_DRIVERC::PageSizeFlag() = 0;
  return kKit;
}

// Every tag back to its default: the host program's own settings file,
// when it has one, goes over the defaults once the kit has set them.
uint8_t SetDefault(SDK_DRIVERC* d, PixInstance* instance, uint16_t message, uint32_t& value,
                   void*& pointer, int32_t& result) {
  SDK_DRIVERC::PageSizeFlag() = 0;
  if (TagOf(value) != 0) return kKit;
  result = d->SDKDriverBaseC::HandleMessage(instance, message, value, pointer);
  d->RestoreHostProgramFile();
  return kAnswered;
}

uint8_t KeepFlagToKit(SDK_DRIVERC*, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  return kKit;
}

uint8_t GetRational(SDK_DRIVERC*, PixInstance*, uint16_t, uint32_t& value, void*&, int32_t&) {
  if (TagOf(value) != kTagXResolution) SDK_DRIVERC::PageSizeFlag() = 0;
  return kKit;
}

uint8_t SetAscii(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*&, int32_t&) {
  SDK_DRIVERC::PageSizeFlag() = TagOf(value) == kTagPageSize && d->IsTwainBridge() ? 1 : 0;
  return kKit;
}

uint8_t TwainQuery(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  SDK_DRIVERC::PageSizeFlag() = 0;
  if (d->IsIsisClient()) d->Members()->m_bTwainBridge = 1;
  return kKit;
}

// ---------------------------------------------------- dialog and text

// The product text travels in the pointer argument: a 32-bit value cannot
// carry an address here.
uint8_t Perms(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*& pointer, int32_t&) {
  SDK_DRIVERC::PageSizeFlag() = 0;
  char* info = d->Members()->m_szProductInfo;
  const size_t capacity = DriverMembersC::kProductInfoSize;
  if (const char* text = static_cast<const char*>(pointer)) {
    const size_t length = strnlen(text, capacity - 1);
    std::memcpy(info, text, length);
    info[length] = '\0';
  }
  return kKit;
}

void AdjustDialogFlags(uint32_t* flags) {
  if (flags) *flags = (*flags & ~kDialogFlagsCleared) | kDialogFlagsSet;
}

uint8_t SetDialog(SDK_DRIVERC* d, PixInstance*, uint16_t message, uint32_t&, void*& pointer,
                  int32_t&) {
  d->Members()->m_nDialogKind = message == PIX_DRV_SET_DIALOG ? 1 : kDialogKindMore;
  AdjustDialogFlags(static_cast<uint32_t*>(pointer));
  return kKit;
}

uint8_t ExtendedDialog(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*& pointer,
                       int32_t&) {
  DriverMembersC& m = *d->Members();
  if (auto* words = static_cast<uint32_t*>(pointer)) {
    m.m_ScanFlag[3] = words[1] != 0 ? 1 : 0;
    AdjustDialogFlags(&words[2]);
  }
  m.m_nDialogKind = 3;
  return kKit;
}

// The caller's buffer says how much it holds: the text is never written
// past it.
uint8_t GetString(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*& pointer,
                  int32_t& result) {
  if (auto* out = static_cast<PixText*>(pointer); out && out->text && out->size)
    d->GetErrorText(static_cast<int32_t>(value), out->text, out->size);
  result = 0;
  return kAnswered;
}

uint8_t SwapWindowsMessage(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value,
                           void*& pointer, int32_t& result) {
  d->SwapWindows(static_cast<int32_t>(value), static_cast<long>(reinterpret_cast<intptr_t>(pointer)));
  result = 0;
  return kAnswered;
}

// ------------------------------------------------- stack and page cycle

uint8_t SetNext(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*&, int32_t&) {
  // An ISIS client asks for the next page at once; the pause gives the
  // feeder its time.
  if (value == 0 && d->IsIsisClient()) platform::SleepScaled(kSetNextPauseMs);
  return kKit;
}

uint8_t Stack(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*& pointer, int32_t& result) {
  DriverMembersC& m = *d->Members();
  SDK_DRIVERC::PageSizeFlag() = 0;
  if (!KitBusy(d)) d->TimedTestUnitReady(-1, -1);
  if (AppWord(m, kAppSheetLoad) != 0 && !ui::IsWindow(m.m_hDriverDialog)) {
    // The application leaves the feeding to the driver: the answer says
    // whether a sheet is there now.
    int32_t state = PIX_STACK_PAGE;
    try {
      if (!m.m_bSheetFed) d->FeedSheet(0, 0, 1);
    } catch (int) {
      state = PIX_STACK_EMPTY;
    }
    if (pointer) static_cast<PixStack*>(pointer)->state = state;
    result = 0;
    return kAnswered;
  }
  if ((d->IsTwainBridge() || AppWord(m, kAppPanelSwitch) != 0) && !KitBusy(d) &&
      m.m_dwPageStartTick == 0 &&
      platform::TickCount() - m.m_dwEndOfStackTick > kStackPanelQuietMs)
    d->CloseScanPanel();
  if (d->IsTwainBridge() && m.m_bNewStack) d->EnterNewStack();
  return kKit;
}

uint8_t NewStack(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  DriverMembersC& m = *d->Members();
  if (d->IsTwainBridge() && d->ScanAhead.GetLongValue(0) == 1) m.m_bNewStack = 1;
  if ((d->IsTwainBridge() || AppWord(m, kAppPanelSwitch) != 0) &&
      m.m_DialogWindows.IsOpen(kDialogStack))
    d->CloseScanPanel();
  if (d->IsTwainBridge()) d->EnterNewStack();
  return kKit;
}

uint8_t NewPage(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  d->Members()->m_bPageStarted = 1;
  if (!KitBusy(d)) d->TimedTestUnitReady(-1, -1);
  return kKit;
}

uint8_t EndZone(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  if (d->IsTwainBridge()) d->EnterNewStack();
  return kKit;
}

uint8_t EndStack(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  DriverMembersC& m = *d->Members();
  SDK_DRIVERC::PageSizeFlag() = 0;
  m.m_dwEndOfStackTick = platform::TickCount();
  m.m_bEndOfStack = 1;
  return kKit;
}

uint8_t ScanAheadClear(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*&, int32_t&) {
  DriverMembersC& m = *d->Members();
  SDK_DRIVERC::PageSizeFlag() = 0;
  d->NotifyPanelFlag16(0);
  d->SetPanelState(1, true);
  // The pages the scanner read ahead are not wanted any more.
  d->DataEraseSides(false, true, true);
  try {
    d->InitializeScanner();
  } catch (int) {
    // The next stack's own start readies the scanner again.
  }
  if (d->IsTwainBridge()) {
    m.m_bNewStack = 0;
    // The window right above the extended dialog (what the scan put over
    // it) goes with the pages it was about.
    if (const ui::WindowId extended = m.m_DialogWindows.GetWindow(kDialogExtended)) {
      const std::vector<ui::WindowId> order = ui::WindowOrder();
      const auto at = std::find(order.begin(), order.end(), extended);
      if (at != order.end() && at != order.begin()) ui::SendMessage(*(at - 1), ui::kMsgClose);
    }
    d->LeaveNewStack();
  }
  return kKit;
}

// ------------------------------------------------------------- gamma

struct GammaChannel {
  uint16_t gammaTag;
  SDKTagBaseC& (*mode)(SDK_DRIVERC&);
};

#define VX_GAMMA_MODE(Name) [](SDK_DRIVERC& d) -> SDKTagBaseC& { return d.Name; }
const GammaChannel kGammaChannels[] = {
    {kTagGammaGrayFront, VX_GAMMA_MODE(GammaModeGrayFront)},
    {kTagGammaGrayBack, VX_GAMMA_MODE(GammaModeGrayBack)},
    {kTagGammaRedFront, VX_GAMMA_MODE(GammaModeRedFront)},
    {kTagGammaGreenFront, VX_GAMMA_MODE(GammaModeGreenFront)},
    {kTagGammaBlueFront, VX_GAMMA_MODE(GammaModeBlueFront)},
    {kTagGammaRedBack, VX_GAMMA_MODE(GammaModeRedBack)},
    {kTagGammaGreenBack, VX_GAMMA_MODE(GammaModeGreenBack)},
    {kTagGammaBlueBack, VX_GAMMA_MODE(GammaModeBlueBack)},
};
#undef VX_GAMMA_MODE

void ResetGammaModes(SDK_DRIVERC* d, uint16_t tag) {
  SDK_DRIVERC::PageSizeFlag() = 0;
  for (const GammaChannel& channel : kGammaChannels)
    if (tag == 0 || tag == channel.gammaTag) channel.mode(*d).SetLong(0, 0);
}

uint8_t SendGamma(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*&,
                  int32_t& result) {
  ResetGammaModes(d, TagOf(value));
  result = 0;
  return kAnswered;
}

uint8_t SendGammaThenKit(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*&,
                         int32_t&) {
  ResetGammaModes(d, TagOf(value));
  return kKit;
}

// A table tag and the size tag it is read with. The back curves share
// the size of the front curve of their colour.
struct GammaFileTarget {
  uint16_t tag;
  SDKTagBaseC& (*table)(SDK_DRIVERC&);
  SDKTagBaseC& (*length)(SDK_DRIVERC&);
};

#define VX_TAG_OF(Name) [](SDK_DRIVERC& d) -> SDKTagBaseC& { return d.Name; }
const GammaFileTarget kGammaFileTargets[] = {
    {kTagGammaRedFront, VX_TAG_OF(GammaRedFront), VX_TAG_OF(GammaRedLength)},
    {kTagGammaGreenFront, VX_TAG_OF(GammaGreenFront), VX_TAG_OF(GammaGreenLength)},
    {kTagGammaBlueFront, VX_TAG_OF(GammaBlueFront), VX_TAG_OF(GammaBlueLength)},
    {kTagGammaGrayFront, VX_TAG_OF(GammaGrayFront), VX_TAG_OF(GammaGrayLength)},
    {kTagGammaRedBack, VX_TAG_OF(GammaRedBack), VX_TAG_OF(GammaRedLength)},
    {kTagGammaGreenBack, VX_TAG_OF(GammaGreenBack), VX_TAG_OF(GammaGreenLength)},
    {kTagGammaBlueBack, VX_TAG_OF(GammaBlueBack), VX_TAG_OF(GammaBlueLength)},
    {kTagGammaGrayBack, VX_TAG_OF(GammaGrayBack), VX_TAG_OF(GammaGrayLength)},
};
#undef VX_TAG_OF

// The pointer names the file. A file that cannot be read leaves the curve
// as it was. Without a name the kit asks the person for the file.
uint8_t ReadGammaFileMessage(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value,
                             void*& pointer, int32_t& result) {
  SDK_DRIVERC::PageSizeFlag() = 0;
  if (!d->Started() || !d->IsScannerOpen() || !pointer) return kKit;
  const GammaFileTarget* target = nullptr;
  for (const GammaFileTarget& t : kGammaFileTargets)
    if (t.tag == TagOf(value)) target = &t;
  if (!target) {
    result = d->PackError(PIX_ERR_NOTSUPPORTED);
    return kAnswered;
  }
  SDKTagBaseC& table = target->table(*d);
  table.SaveValue();
  try {
    ReadGammaFile(static_cast<const char*>(pointer), table, &target->length(*d));
    table.FlushValue();
    result = 0;
  } catch (int code) {
    table.RestoreValue();
    result = d->PackError(code);
  }
  return kAnswered;
}

// -------------------------------------------------------- tag values

uint8_t GetLong(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*& pointer,
                int32_t& result) {
  DriverMembersC& m = *d->Members();
  switch (TagOf(value)) {
    case kTagScanType:
      Answer(pointer, d->ScanType.GetEffective(WindowOf(value)));
      return kAnswered;
    case kTagWindowCountFront:
      Answer(pointer, d->WindowCountFront.GetEffectiveCount());
      result = 0;
      return kAnswered;
    case kTagWindowCountBack:
      Answer(pointer, d->WindowCountBack.GetEffectiveCount());
      result = 0;
      return kAnswered;
    case kTagManualFeedEx:
      d->TimedTestUnitReady(-1, -1);
      return kKit;
    case kTagDetectPageType:
      if (!HidesPageType(m)) return kKit;
      Answer(pointer, 0);
      result = 0;
      return kAnswered;
    case kTagScannerConnected: {
      long connected = 1;
      if (!KitBusy(d) && d->TestUnitReady() != 0) connected = 0;
      Answer(pointer, connected);
      result = 0;
      return kAnswered;
    }
    case kTagImageWidth:
    case kTagImageLength: {
      result = 0;
      // A zone being read answers with its page's own size: the data the
      // application reads next are laid out by it.
      if (d->AnswerFromOpenZone(value, pointer)) return kAnswered;
      if (SDK_DRIVERC::PageSizeFlag()) return kKit;
      const bool width = TagOf(value) == kTagImageWidth;
      long size = 0;
      if (!(width ? d->ComputeSpreadWidth(size) : d->ComputeSpreadLength(size)))
        size = width ? d->ComputeImageWidth(WindowOf(value)) : d->ComputeImageLength(WindowOf(value));
      Answer(pointer, size);
      return kAnswered;
    }
    default:
      SDK_DRIVERC::PageSizeFlag() = 0;
      return kKit;
  }
}

// The spread size of ImageWidth or ImageLength, when one applies.
bool SpreadSize(SDK_DRIVERC* d, uint16_t tag, long& size) {
  if (tag == kTagImageWidth) return d->ComputeSpreadWidth(size);
  if (tag == kTagImageLength) return d->ComputeSpreadLength(size);
  return false;
}

uint8_t SetLong(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*& pointer,
                int32_t& result) {
  DriverMembersC& m = *d->Members();
  const int window = WindowOf(value);
  const long newValue = NewLong(pointer);
  switch (TagOf(value)) {
    case kTagImageWidth:
    case kTagImageLength: {
      long adjusted = newValue;
      if (TagOf(value) == kTagImageWidth)
        d->AdjustImageWidthForMargin(window, adjusted);
      else
        d->AdjustImageLengthForMargin(window, adjusted);
      if (pointer) HandOn(pointer, adjusted);
      result = 0;
      return kKit;
    }
    case kTagGammaRedFront:
      d->GammaRedBack.SetLong(window, newValue);
      return kKit;
    case kTagGammaGreenFront:
      d->GammaGreenBack.SetLong(window, newValue);
      return kKit;
    case kTagGammaBlueFront:
      d->GammaBlueBack.SetLong(window, newValue);
      return kKit;
    case kTagGammaGrayFront:
      d->GammaGrayBack.SetLong(window, newValue);
      return kKit;
    case kTagScanType:
      d->ScanType.SetEffective(window, newValue);
      return kAnswered;
    case kTagDetectJobSep:
      if (newValue != 0) CallSetBatchSepApp(1);
      return kKit;
    case kTagWindowCountFront:
    case kTagWindowCountBack: {
      WindowCountC& tag = TagOf(value) == kTagWindowCountFront
                              ? static_cast<WindowCountC&>(d->WindowCountFront)
                              : static_cast<WindowCountC&>(d->WindowCountBack);
      long largest = 1;
      if (ChoicePtr choices = tag.GetChoices())
        for (uint32_t i = 0; i < choices->Count(); ++i)
          largest = std::max(largest, choices->GetLong(i));
      if (newValue > 1 && newValue <= largest) CallSetMultiStreamApp(1);
      tag.SetRequestedCount(window, newValue);
      result = 0;
      return kAnswered;
    }
    case kTagCropDetect:
      if (newValue == 1 && pointer) HandOn(pointer, 2);
      return kKit;
    // The kit stores the value too, which the counter's read never uses. A
    // count the device did not take is the application's error, with the
    // device's code: taken for written, the application would go on with
    // a count the scanner does not hold.
    case kTagScannerPanelCounter:
    case kTagScannerTotalCounter: {
      const bool panel = TagOf(value) == kTagScannerPanelCounter;
      if (panel ? !d->ScannerPanelCounter.IsEnabled() : !d->ScannerTotalCounter.IsEnabled())
        return kKit;
      // The device gets the count the tag keeps: one outside the counter's
      // range is held at its end, never wrapped into the device's word.
      const RangeCapability& range = panel ? m.m_Caps.panelCounter : m.m_Caps.totalCounter;
      const long count = std::clamp(newValue, range.minimum, range.maximum);
      const int code = panel ? d->ScannerPanelCounter.WriteCounter(count)
                             : d->ScannerTotalCounter.WriteCounter(count);
      if (code == 0) return kKit;
      result = d->PackError(code);
      return kAnswered;
    }
    case kTagExtendedTag:
      if (!SDK_DRIVERC::CheckExtendedTagPointer(pointer)) {
        result = d->PackError(PIX_ERR_NOTSUPPORTED);
        return kAnswered;
      }
      return kKit;
    case kTagTwainScanMode:
      m.m_nTwainScanMode = static_cast<int32_t>(newValue);
      return kKit;
    case kTagPanel5400:
      m.m_bTag5400Panel = 1;
      return kKit;
    default:
      return kKit;
  }
}

uint8_t GetLongDefault(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*& pointer,
                       int32_t& result) {
  const uint16_t tag = TagOf(value);
  long answer = 0;
  if (!SpreadSize(d, tag, answer)) {
    if ((tag != kTagWindowCountFront && tag != kTagWindowCountBack) ||
        !d->Members()->m_Caps.singleWindow)
      return kKit;
    answer = 1;
  }
  Answer(pointer, answer);
  result = 0;
  return kAnswered;
}

// ---------------------------------------------- saving and restoring

uint8_t SaveValue(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*&, int32_t&) {
  if (TagOf(value) == 0) ++d->Members()->m_nSaveDepth;
  if (d->IsIsisClient() || !d->SupportsMultiWindow()) {
    try {
      d->ScanReadPanel();
    } catch (int) {
      // The panel's settings are a refinement: the save goes on without.
    }
  }
  return kKit;
}

uint8_t RestoreValue(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*&, int32_t&) {
  if (TagOf(value) == 0) --d->Members()->m_nSaveDepth;
  return kKit;
}

uint8_t SaveFile(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t&, void*&, int32_t& result) {
  const DriverMembersC& m = *d->Members();
  result = 0;
  if (AppWord(m, kAppSaveMode) == 1) return kAnswered;
  return m.m_Caps.fileHandling ? kKit : kAnswered;
}

uint8_t RestoreFile(SDK_DRIVERC* d, PixInstance* instance, uint16_t, uint32_t&, void*&,
                    int32_t& result) {
  const DriverMembersC& m = *d->Members();
  result = 0;
  switch (AppWord(m, kAppRestoreMode)) {
    case 1:
      return kAnswered;
    case 2:
      result = d->SDKDriverBaseC::HandleMessage(instance, PIX_TAG_SET_DEFAULT, 0, nullptr);
      return kAnswered;
    case 3:
      if (d->LoadDefaultSection() == 0) return kAnswered;
      break;
    default:
      break;
  }
  return m.m_Caps.fileHandling ? kKit : kAnswered;
}

// ------------------------------------------------------------ choices

bool IsOpenRangeTag(uint16_t tag) {
  switch (tag) {
    case kTagExtendedTag: case kTagCustomDialog: case kTagLastError:
    case kTagTwainBatchsepDlg: case kTagTwainYieldProc:
      return true;
    default:
      return false;
  }
}

uint8_t ChoiceCount(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*& pointer,
                    int32_t& result) {
  const uint16_t tag = TagOf(value);
  const bool one = ((tag == kTagWindowCountFront || tag == kTagWindowCountBack) &&
                    d->DetectPageType.GetLongValue(0) != 0) ||
                   IsOpenRangeTag(tag) || tag == kTagDropOutRGB ||
                   (tag == kTagDetectPageType && HidesPageType(*d->Members()));
  if (!one) return kKit;
  if (pointer) *static_cast<int16_t*>(pointer) = 1;
  result = 0;
  return kAnswered;
}

uint8_t ChoiceFlags(SDK_DRIVERC*, PixInstance*, uint16_t, uint32_t& value, void*& pointer,
                    int32_t& result) {
  if (!IsOpenRangeTag(TagOf(value))) return kKit;
  Answer(pointer, kChoiceFlagsRange);
  result = 0;
  return kAnswered;
}

uint8_t ChoiceLong(SDK_DRIVERC* d, PixInstance*, uint16_t, uint32_t& value, void*& pointer,
                   int32_t& result) {
  const uint16_t tag = TagOf(value);
  const uint16_t index = static_cast<uint16_t>(value >> 16);
  long spread = 0;
  if (SpreadSize(d, tag, spread)) {
    Answer(pointer, spread);
  } else if ((tag == kTagWindowCountFront || tag == kTagWindowCountBack) &&
      d->DetectPageType.GetLongValue(0) != 0) {
    Answer(pointer, 1);
  } else if (IsOpenRangeTag(tag) && index == kRangeLow) {
    Answer(pointer, INT32_MIN);
  } else if (IsOpenRangeTag(tag) && index == kRangeHigh) {
    Answer(pointer, INT32_MAX);
  } else if (IsOpenRangeTag(tag) && index == kRangeStep) {
    Answer(pointer, 1);
  } else if (tag == kTagDetectPageType && HidesPageType(*d->Members())) {
    Answer(pointer, 0);
  } else {
    return kKit;
  }
  result = 0;
  return kAnswered;
}

const SDK_DRIVERC::PreHandlerEntry kPreHandlers[] = {
    {kMsg648, ClearFlagToKit},
    {kMsg60D, ClearFlagToKit},
    {kMsg645, ClearFlagToKit},
    {kMsg649, ClearFlagToKit},
    {PIX_TAG_SET_DEFAULT, SetDefault},
    {PIX_TAG_GET_ASCII, KeepFlagToKit},
    {PIX_TAG_GET_LENGTH, KeepFlagToKit},
    {PIX_CHOICE_GET_ASCII, KeepFlagToKit},
    {PIX_CHOICE_GET_ASCII_LEN, KeepFlagToKit},
    {PIX_TAG_GET_RATIONAL, GetRational},
    {PIX_TAG_SET_ASCII, SetAscii},
    {PIX_TAG_GET_TWAIN, TwainQuery},
    {PIX_DRV_PERMS, Perms},
    {PIX_DRV_SET_DIALOG, SetDialog},
    {PIX_DRV_SET_MORE, SetDialog},
    {kMsgExtendedDialog, ExtendedDialog},
    {PIX_DRV_GET_STRING, GetString},
    {PIX_DRV_SWAP_WINDOWS, SwapWindowsMessage},
    {PIX_DRV_SETNEXT, SetNext},
    {PIX_DRV_STACK, Stack},
    {PIX_DRV_NSTACK, NewStack},
    {PIX_DRV_NPAGE, NewPage},
    {PIX_DRV_EZONE, EndZone},
    {PIX_DRV_ESTACK, EndStack},
    {PIX_DRV_SCANAHEADCLEAR, ScanAheadClear},
    {PIX_DRV_SENDGAMMA, SendGamma},
    {PIX_DRV_READGAMMAFILE, ReadGammaFileMessage},
    {kMsgSendGammaThenKit, SendGammaThenKit},
    {PIX_TAG_GET_LONG, GetLong},
    {PIX_TAG_SET_LONG, SetLong},
    {PIX_TAG_GET_LONG_DEF, GetLongDefault},
    {PIX_TAG_SAVE_VALUE, SaveValue},
    {PIX_TAG_RESTORE_VALUE, RestoreValue},
    {PIX_TAG_SAVE_FILE, SaveFile},
    {PIX_TAG_SAVE_FILEEX, SaveFile},
    {PIX_TAG_RESTORE_FILE, RestoreFile},
    {PIX_TAG_RESTORE_FILEEX, RestoreFile},
    {PIX_CHOICE_GET_COUNT, ChoiceCount},
    {PIX_CHOICE_GET_FLAGS, ChoiceFlags},
    {PIX_CHOICE_GET_LONG, ChoiceLong},
};

}  // namespace

const SDK_DRIVERC::PreHandlerEntry* SDK_DRIVERC::PreHandlers(size_t* count) {
  *count = std::size(kPreHandlers);
  return kPreHandlers;
}

// The scan dialogs go with the panel, also when there is no panel object
// to show the end of the scan on.
bool SDK_DRIVERC::IsMoreDialogShown() {
  // The two dialogs of the detailed settings, as their start callbacks
  // register them.
  constexpr int kMoreSettingsDialogs[] = {7, 34};
  const DriverMembersC& m = *m_pMembers;
  if (m.m_nDialogKind == kDialogKindMore) return true;
  for (int id : kMoreSettingsDialogs)
    if (m.m_DialogWindows.IsOpen(id)) return true;
  return false;
}

void SDK_DRIVERC::CloseScanPanel() {
  DriverMembersC& m = *m_pMembers;
  if (m.m_pTovPanel && ManualFeedEx.GetLongValue(0) != 0 && PanelMode.GetLongValue(0) != 0)
    ShowScanPanel(8, true);
  for (ui::WindowId dialog : m.m_DialogWindows.Windows())
    if (m.m_DialogWindows.GetDialogId(dialog) == kDialogScanPanel && ui::IsWindow(dialog))
      ui::SendMessage(dialog, ui::kMsgDestroy);
  ShowScanPanel(0, false);
  DestroyScanPanel();
}

namespace {

// Marginmm x resolution / 25.4, truncated: the pixels one margin takes.
// The resolution is taken as the exact fraction it is, so that a
// resolution between two whole dots per inch does not lose a pixel.
long MarginPixels(long marginMm, const SDKRatC& resolution) {
  if (resolution.Denominator() == 0) return 0;
  return static_cast<long>(int64_t{marginMm} * 10 * resolution.Numerator() /
                           (int64_t{254} * resolution.Denominator()));
}

}  // namespace

void SDK_DRIVERC::AdjustImageWidthForMargin(int window, long& value) {
  value -= 2 * MarginPixels(Marginmm.GetLongValue(window), XResolution.GetRatValue(window));
}

void SDK_DRIVERC::AdjustImageLengthForMargin(int window, long& value) {
  value -= 2 * MarginPixels(Marginmm.GetLongValue(window), YResolution.GetRatValue(window));
}

// Readable is what the kernel can copy out of our own memory: an
// unmapped or unreadable range fails there instead of faulting.
bool SDK_DRIVERC::CheckExtendedTagPointer(const void* pointer) {
  if (!pointer) return false;
  uint8_t copy[kExtendedTagBytes];
  iovec local{copy, sizeof copy};
  iovec remote{const_cast<void*>(pointer), kExtendedTagBytes};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) ==
         static_cast<ssize_t>(kExtendedTagBytes);
}

int SDK_DRIVERC::LoadDefaultSection() {
  const DriverMembersC& m = *m_pMembers;
  const std::filesystem::path file = platform::FolderPath(platform::Folder::ProgramFiles) /
                                     "Torvi Electronics" / "Shared Files" / "default.ini";
  char path[ApplicationInformation::kSize] = {};
  std::memcpy(path, m.m_AppInfo.bytes + kAppProgramPath,
              std::min<size_t>(sizeof path - 1, ApplicationInformation::kSize - kAppProgramPath));
  // The path is the host system's: either separator ends a folder.
  std::string program = path;
  if (const size_t slash = program.find_last_of("\\/"); slash != std::string::npos)
    program = program.substr(slash + 1);
  const std::string section = DriverSettingsSection() + "-" + program;
  const auto entries = platform::profile::GetSection(file.string(), section);
  if (!entries || entries->empty()) return PIX_ERR_NOSECTION;
  SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_SET_DEFAULT, 0, nullptr);
  // Once the tags are reset the section is this application's settings:
  // the message is answered here, whatever of it could be restored.
  RestoreSettingsFromFile(section.c_str(), file.string().c_str());
  return 0;
}

// ------------------------------------------------ computed image size

namespace {

// Which of the territory's sizes a computation answers.
enum class Side { Width, Length };

bool Turned(long dataOrientation) { return dataOrientation == 2 || dataOrientation == 4; }

// Width and length differ in which of the territory's sizes they take for
// an upright page, and the width alone knows the TWAIN bridge's automatic
// size.
int32_t ComputeImageSize(SDK_DRIVERC& d, int window, Side side) {
  DriverMembersC& m = *d.Members();
  if (!m.m_hFilterThread.IsSet()) d.ScanReadPanel();
  if (AppWord(m, kAppSizeAnswersOne) == 1) return 1;
  int32_t fallback = 0;
  try {
    InquiryInformation inquiry;
    d.Inquiry(&inquiry, false);
  } catch (int code) {
    fallback = code;
  }
  const bool rotated = d.TagRotationPage.GetLongValue(0) != 0;
  try {
    if (side == Side::Width && d.IsTwainBridge() && d.TagAutoSize.GetLongValue(0) != 0)
      return rotated ? d.GetMaxLengthDots(0) : d.GetMaxWidthDots(0);
    int32_t width = 0, length = 0;
    // A driver without the model's page geometry has no territory.
    if (!d.FrontTerritorySize(&width, &length)) throw int{PIX_ERR_UNKNOWN};
    const long orientation = d.DataOrientation.GetLongValue(0);
    if (orientation < 1 || orientation > 4) return fallback;
    const bool widthAcross = (side == Side::Width) != Turned(orientation);
    return widthAcross ? width : length;
  } catch (int) {
    const bool storedWidth = (side == Side::Width) != rotated;
    return static_cast<int32_t>(storedWidth ? d.ImageWidth.GetLongValue(window)
                                            : d.ImageLength.GetLongValue(window));
  }
}

}  // namespace

int32_t SDK_DRIVERC::ComputeImageWidth(int window) {
  return ComputeImageSize(*this, window, Side::Width);
}

int32_t SDK_DRIVERC::ComputeImageLength(int window) {
  return ComputeImageSize(*this, window, Side::Length);
}

// Two pages side by side: the spread doubles the size along which its
// pages lie, which DataOrientation turns.
bool SDK_DRIVERC::ComputeSpreadWidth(long& answer) {
  if (TagSpreadSize.GetLongValue(0) == 0 || ScanningSide.GetLongValue(0) != 0 ||
      TagBlankSkip.GetLongValue(0) != 0)
    return false;
  const long factor = Turned(DataOrientation.GetLongValue(0)) ? 1 : 2;
  const bool rotated = TagRotationPage.GetLongValue(0) != 0;
  answer = factor * (rotated ? ComputeImageLength(0) : ComputeImageWidth(0));
  return true;
}

bool SDK_DRIVERC::ComputeSpreadLength(long& answer) {
  if (TagSpreadSize.GetLongValue(0) == 0 || ScanningSide.GetLongValue(0) != 0 ||
      TagBlankSkip.GetLongValue(0) != 0)
    return false;
  const long factor = Turned(DataOrientation.GetLongValue(0)) ? 2 : 1;
  const bool rotated = TagRotationPage.GetLongValue(0) != 0;
  answer = factor * (rotated ? ComputeImageWidth(0) : ComputeImageLength(0));
  return true;
}

bool SDK_DRIVERC::AnswerFromOpenZone(uint32_t value, void* pointer) {
  return PageTagAnswer(PIX_TAG_GET_LONG, value, pointer);
}

// ------------------------------------------------------- new stacks

void SDK_DRIVERC::EnterNewStack() {
  WriteTrace("EnterNewStack");
  EnterBarcodeRunZone();
}

void SDK_DRIVERC::LeaveNewStack() {
  WriteTrace("LeaveNewStack");
  LeaveBarcodeRunZone();
}
