// The driver's pre-handlers as an application reaches them: the stack and
// page cycle's flags, the dialog flags, values adjusted on their way into
// the kit, the open-range tags and the application's save and restore
// switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "device_test_support.h"
#include "kit/pixmsg.h"
#include "log_test_support.h"
#include "model/ModelInquiry.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "test_support.h"
#include "pix_test_support.h"
#include "ui/filedialog.h"

namespace {

using pixtest::Send;

// Runs the driver's own pre-handler of a message without the kit's answer
// after it (the kit starts a batch at a new stack): its verdict, 1 for
// "the kit answers".
uint8_t PreHandle(SDK_DRIVERC* d, uint16_t message, uint32_t value = 0, void* pointer = nullptr) {
  size_t count = 0;
  const SDK_DRIVERC::PreHandlerEntry* table = SDK_DRIVERC::PreHandlers(&count);
  for (size_t i = 0; i < count; ++i) {
    if (table[i].message != message) continue;
    int32_t result = 0;
    return table[i].handler(d, nullptr, message, value, pointer, result);
  }
  ADD_FAILURE() << "no pre-handler for " << message;
  return 0;
}

void SetAppWord(SDK_DRIVERC* d, size_t offset, uint32_t word) {
  std::memcpy(d->Members()->m_AppInfo.bytes + offset, &word, sizeof word);
}

class PreHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "Connection", "None");
    ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
    ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
    ASSERT_EQ(Send(inst, PIX_DRV_SDRIVER), 0);
    d = static_cast<SDK_DRIVERC*>(inst.driver);
  }
  void TearDown() override {
    EXPECT_EQ(Send(inst, PIX_DRV_EDRIVER), 0);
    EXPECT_EQ(Send(inst, PIX_DRV_CLOSE), 0);
  }
  PixInstance inst;
  SDK_DRIVERC* d = nullptr;
};

TEST_F(PreHandlerTest, TheStackCycleKeepsItsFlags) {
  DriverMembersC& m = *d->Members();
  struct Case {
    uint16_t message;
    bool twain;
    long scanAhead;
    std::atomic<uint8_t> DriverMembersC::*flag;
    uint8_t expected;
  } cases[] = {
      {PIX_DRV_NPAGE, false, 0, &DriverMembersC::m_bPageStarted, 1},
      {PIX_DRV_ESTACK, false, 0, &DriverMembersC::m_bEndOfStack, 1},
      // A new stack for the TWAIN bridge counts only with scan-ahead.
      {PIX_DRV_NSTACK, true, 1, &DriverMembersC::m_bNewStack, 1},
      {PIX_DRV_NSTACK, true, 0, &DriverMembersC::m_bNewStack, 0},
      {PIX_DRV_NSTACK, false, 1, &DriverMembersC::m_bNewStack, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    m.*c.flag = 0;
    m.m_bTwainBridge = c.twain ? 1 : 0;
    d->ScanAhead.SetLong(0, c.scanAhead);
    EXPECT_EQ(PreHandle(d, c.message), 1);  // the kit answers after
    EXPECT_EQ((m.*c.flag).load(), c.expected);
  }
  m.m_bTwainBridge = 0;
  EXPECT_NE(m.m_dwEndOfStackTick.load(), 0u);
  for (uint16_t message : {PIX_DRV_STACK, PIX_DRV_EZONE, PIX_DRV_SETNEXT, PIX_DRV_SCANAHEADCLEAR})
    EXPECT_EQ(PreHandle(d, message), 1) << message;
}

TEST_F(PreHandlerTest, SetNextPausesForAnIsisClientOnly) {
  // The pause is 500 ms scaled; the scale is what the tests run at.
  const uint32_t pause = platform::ScaledDelay(500);
  const uint32_t before = platform::TickCount();
  EXPECT_EQ(Send(inst, PIX_DRV_SETNEXT, 0), 0);
  EXPECT_GE(platform::TickCount() - before, pause);
}

TEST_F(PreHandlerTest, AStackWithTheSheetLoadSwitchAnswersForTheSheet) {
  SetAppWord(d, 536, 1);
  PixStack answer{0};
  EXPECT_EQ(PreHandle(d, PIX_DRV_STACK, 0, &answer), 0);  // answered here
  EXPECT_EQ(answer.state, PIX_STACK_PAGE);  // the simulated scanner loads a sheet
  EXPECT_EQ(d->Members()->m_bSheetFed, 1);
}

TEST_F(PreHandlerTest, DialogRequestsAdjustTheirFlags) {
  uint32_t flags = 0x4000 | 0x0200 | 0x0001;
  // This test driver serves no dialog resource (the model's driver does):
  // the request adjusts its flags and notes the dialog mode, and the kit's
  // engine, finding nothing to show, refuses it.
  EXPECT_EQ(Send(inst, PIX_DRV_SET_DIALOG, 0, &flags), PIX_ERR_NOTSUPPORTED);
  EXPECT_EQ(flags, 0x2000u | 0x0002u | 0x0001u);
  EXPECT_EQ(d->Members()->m_nDialogKind, 1);
  uint32_t record[3] = {12, 1, 0x4200};
  EXPECT_EQ(Send(inst, 0x125, 0, record), 0);
  EXPECT_EQ(record[2], 0x2002u);
  EXPECT_EQ(d->Members()->m_nDialogKind, 3);
  EXPECT_TRUE(d->IsScanFlag3());
}

TEST_F(PreHandlerTest, TheProductTextIsKeptToItsSize) {
  std::string text(400, 'x');
  EXPECT_EQ(Send(inst, PIX_DRV_PERMS, 0, text.data()), 0);
  EXPECT_EQ(std::strlen(d->Members()->m_szProductInfo), 259u);
}

TEST_F(PreHandlerTest, AnErrorTextStaysInsideTheCallersBuffer) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  PixText text{buffer, 8};
  EXPECT_EQ(Send(inst, PIX_DRV_GET_STRING, static_cast<uint32_t>(-4401), &text), 0);
  EXPECT_LT(std::strlen(buffer), 8u);
  EXPECT_EQ(buffer[8], '#');
}

TEST_F(PreHandlerTest, SendGammaResetsTheChosenGammaModes) {
  struct Case {
    uint16_t message, tag;
    int reset;  // modes at 0 afterwards
  } cases[] = {{PIX_DRV_SENDGAMMA, 0, 8}, {PIX_DRV_SENDGAMMA, 1385, 1}, {0x60C, 0, 8}};
  SDKTagBaseC* modes[] = {&d->GammaModeGrayFront, &d->GammaModeGrayBack, &d->GammaModeRedFront,
                          &d->GammaModeGreenFront, &d->GammaModeBlueFront, &d->GammaModeRedBack,
                          &d->GammaModeGreenBack, &d->GammaModeBlueBack};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    for (SDKTagBaseC* mode : modes) mode->SetLong(0, 1);
    Send(inst, c.message, c.tag);
    int reset = 0;
    for (SDKTagBaseC* mode : modes) reset += mode->GetLong(0) == 0;
    EXPECT_EQ(reset, c.reset);
  }
  EXPECT_EQ(d->GammaModeGreenFront.GetLong(0), 0);
}

TEST_F(PreHandlerTest, OpenRangeTagsAnswerTheirBounds) {
  struct Case {
    uint16_t message, tag, index;
    long expected;
  } cases[] = {
      {PIX_CHOICE_GET_LONG, 2120, 0xFFFF, INT32_MIN},
      {PIX_CHOICE_GET_LONG, 2120, 0xFFFE, INT32_MAX},
      {PIX_CHOICE_GET_LONG, 1879, 0xFFFD, 1},
      {PIX_CHOICE_GET_FLAGS, 2176, 0, 0x20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    long answer = -1;
    EXPECT_EQ(Send(inst, c.message, PixTagValue(c.tag, c.index), &answer), 0);
    EXPECT_EQ(answer, c.expected);
  }
  int16_t count = 0;
  EXPECT_EQ(Send(inst, PIX_CHOICE_GET_COUNT, PixTagValue(2171), &count), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(PreHandlerTest, ValuesAreAdjustedOnTheirWayIntoTheKit) {
  long crop = 1;
  Send(inst, PIX_TAG_SET_LONG, PixTagValue(1821), &crop);
  EXPECT_EQ(crop, 1);  // the application's own value stays
  EXPECT_EQ(d->CropDetect.GetLong(0), 2);

  long mode = 3;
  Send(inst, PIX_TAG_SET_LONG, PixTagValue(5363), &mode);
  EXPECT_EQ(d->Members()->m_nTwainScanMode, 3);
}

// An image width or length the application sets loses a margin on either
// side on its way into the kit: Marginmm x resolution / 25.4 pixels each,
// truncated, at the resolution the application set.
TEST_F(PreHandlerTest, ImageSizesLoseTheMarginOnBothSides) {
  struct Case {
    const char* name;
    uint16_t tag;
    long marginMm;
    SDKRatC resolution;
    long sent, stored;
  } cases[] = {
      // 5 x 10 x 200 / 254 = 39.37: 39 pixels a margin.
      {"2000 pixels at 200 dpi", 257, 5, SDKRatC(200), 2000, 1922},
      {"width at 200 dpi", 256, 5, SDKRatC(200), 1500, 1422},
      // 5 x 10 x 300 / 254 = 59.06.
      {"length at 300 dpi", 257, 5, SDKRatC(300), 3000, 2882},
      {"a negative margin widens", 256, -5, SDKRatC(200), 1500, 1578},
      {"no margin", 257, 0, SDKRatC(200), 2000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d->Margin.SDKTagLongC::SetLong(0, 1);
    d->Marginmm.SDKTagLongC::SetLong(0, c.marginMm);
    ASSERT_EQ(d->Marginmm.GetLongValue(0), c.marginMm);
    // The vertical resolution follows the horizontal one.
    d->XResolution.SetRatValue(0, c.resolution);
    SDKTagRatC& resolution = c.tag == 256 ? static_cast<SDKTagRatC&>(d->XResolution)
                                          : static_cast<SDKTagRatC&>(d->YResolution);
    ASSERT_EQ(resolution.GetRatValue(0), c.resolution);
    long value = c.sent;
    EXPECT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(c.tag), &value), 0);
    // The kit keeps the size as inches at the resolution.
    SDKTagLongC& size = c.tag == 256 ? static_cast<SDKTagLongC&>(d->ImageWidth)
                                     : static_cast<SDKTagLongC&>(d->ImageLength);
    EXPECT_EQ(size.GetLong(0), c.stored);
  }
}

// The tag keeps a count above its largest choice out of its request.
TEST_F(PreHandlerTest, AWindowCountAboveTheLargestChoiceIsAnsweredByTheTag) {
  const long before = d->WindowCountFront.RequestedCount();
  long three = 3;
  EXPECT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(1708), &three), 0);
  EXPECT_EQ(d->WindowCountFront.RequestedCount(), before);
}

TEST_F(PreHandlerTest, AnUnreadableExtendedTagPointerIsRefused) {
  EXPECT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(1879), nullptr), d->PackError(-4501));
  EXPECT_FALSE(SDK_DRIVERC::CheckExtendedTagPointer(reinterpret_cast<void*>(16)));
  long record[2] = {0, 0};
  EXPECT_TRUE(SDK_DRIVERC::CheckExtendedTagPointer(record));
}

TEST_F(PreHandlerTest, ScannerConnectedAnswersWithoutTheDeviceWhileBusy) {
  d->Members()->m_bKitBusy = 1;
  long connected = 0;
  EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(5928), &connected), 0);
  EXPECT_EQ(connected, 1);
  d->Members()->m_bKitBusy = 0;
}

TEST_F(PreHandlerTest, TheApplicationsSwitchesGovernTagFiles) {
  SetAppWord(d, 564, 1);  // save mode: ignore
  EXPECT_EQ(Send(inst, PIX_TAG_SAVE_FILE), 0);
  SetAppWord(d, 540, 2);  // restore mode: every tag to its default
  d->ScanAhead.SetLong(0, d->ScanAhead.GetDefaultLong(0) + 1);
  EXPECT_EQ(Send(inst, PIX_TAG_RESTORE_FILE), 0);
  EXPECT_EQ(d->ScanAhead.GetLong(0), d->ScanAhead.GetDefaultLong(0));
  SetAppWord(d, 540, 3);  // the default section, missing here
  EXPECT_EQ(d->LoadDefaultSection(), -4608);
}

TEST_F(PreHandlerTest, TheSaveDepthFollowsWholeSavesAndRestores) {
  EXPECT_EQ(Send(inst, PIX_TAG_SAVE_VALUE, 0), 0);
  EXPECT_EQ(Send(inst, PIX_TAG_SAVE_VALUE, 0), 0);
  EXPECT_EQ(Send(inst, PIX_TAG_RESTORE_VALUE, 0), 0);
  EXPECT_EQ(d->Members()->m_nSaveDepth, 1);
}

TEST_F(PreHandlerTest, ThePageSizeFlagFollowsTheTwainBridgesPageSize) {
  d->Members()->m_bTwainBridge = 1;
  Send(inst, PIX_TAG_SET_ASCII, PixTagValue(1294), const_cast<char*>("A4 - 210 x 297 mm"));
  EXPECT_EQ(SDK_DRIVERC::PageSizeFlag(), 1);
  PixRational rational{};
  Send(inst, PIX_TAG_GET_RATIONAL, PixTagValue(282), &rational);
  EXPECT_EQ(SDK_DRIVERC::PageSizeFlag(), 1);
  long value = 0;
  Send(inst, PIX_TAG_GET_LONG, PixTagValue(1293), &value);
  EXPECT_EQ(SDK_DRIVERC::PageSizeFlag(), 0);
  d->Members()->m_bTwainBridge = 0;
}

// The host program's settings file lies beside the program; the test
// program is the host here.
TEST_F(PreHandlerTest, TheHostProgramsFileGoesOverTheDefaultsOfEveryTag) {
  const std::string file = std::filesystem::read_symlink("/proc/self/exe").string() + "." +
                           DriverSettingsSection() + ".ini";
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } cleanup{file};
  platform::profile::WriteSection(file, DriverSettingsSection(), {"ScanAhead=1"});
  SDKTagBaseC& ahead = d->ScanAhead;
  ASSERT_EQ(ahead.GetDefaultLong(0), 0);
  ahead.SetLong(0, 1);
  // One tag back to its default: the file is not read.
  EXPECT_EQ(Send(inst, PIX_TAG_SET_DEFAULT, PixTagValue(ahead.GetNumber())), 0);
  EXPECT_EQ(ahead.GetLong(0), 0);
  // Every tag: the kit's defaults, then the file.
  SDKTagBaseC& bell = d->Bell;
  bell.SetLong(0, bell.GetDefaultLong(0) + 1);
  EXPECT_EQ(Send(inst, PIX_TAG_SET_DEFAULT, 0), 0);
  EXPECT_EQ(bell.GetLong(0), bell.GetDefaultLong(0));
  EXPECT_EQ(ahead.GetLong(0), 1);
}

// ---- The pre-handlers that reach the emulated scanner or the page
// geometry: the scan-ahead clear's readiness loop and data erase, the new
// stacks of the TWAIN bridge, a gamma file read into its curve, and the
// image size computed before any page exists.

constexpr uint8_t kTestUnitReady = 0x00, kObjectPosition = 0x31;
constexpr uint16_t kTagImageWidth = 256, kTagImageLength = 257, kTagDataOrientation = 276,
                   kTagXResolution = 282, kTagYResolution = 283, kTagPageSize = 1294;
constexpr const char* kA4 = "A4 - 210 x 297 mm";

using pixtest::SetOption;

using logtest::TraceTexts;

size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// A gamma file: two ignored lines, the size and the entries.
std::string GammaFileText(const std::string& size, const std::vector<long>& entries) {
  std::string text = "Gamma\r\nreversed\r\n" + size + "\r\n";
  for (long v : entries) text += std::to_string(v) + "\r\n";
  return text;
}

std::vector<long> Reversed256() {
  std::vector<long> v(256);
  for (int i = 0; i < 256; ++i) v[i] = 255 - i;
  return v;
}

// A driver that an application opened and started on the emulated
// scanner, with the trace on and every command to the device recorded.
class PreHandlerDeviceTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ForgetModelInquiry();
    SetOption("Connection", "STI - 0000");
    SetOption("WriteLog", "1");
    SetWriteLog(1);
    ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
    d = static_cast<SDK_DRIVERC*>(inst.driver);
    ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
    ASSERT_EQ(Send(inst, PIX_DRV_SDRIVER), 0);
    devtest::RecordCommands(&sent);
  }
  void TearDown() override {
    devtest::RecordCommands(nullptr);
    d->Members()->m_bTwainBridge = 0;
    EXPECT_EQ(Send(inst, PIX_DRV_EDRIVER), 0);
    EXPECT_EQ(Send(inst, PIX_DRV_CLOSE), 0);
    SetWriteLog(0);
    ForgetModelInquiry();
    DeviceTest::TearDown();
  }
  // The trace from here on only (the start wrote its own lines).
  void FreshTrace() {
    logtest::LogTest::SetUp();
    SetWriteLog(1);
  }
  size_t Sent(uint8_t opcode) const {
    return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [&](const auto& c) {
      return !c.cdb.empty() && c.cdb[0] == opcode;
    }));
  }
  long GetLong(uint16_t tag) {
    long v = -1;
    EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(tag), &v), 0) << tag;
    return v;
  }
  void SetLong(uint16_t tag, long v) {
    EXPECT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(tag), &v), 0) << tag;
  }
  void SetDpi(int32_t dpi) {
    for (uint16_t tag : {kTagXResolution, kTagYResolution}) {
      PixRational r{dpi, 1};
      EXPECT_EQ(Send(inst, PIX_TAG_SET_RATIONAL, PixTagValue(tag), &r), 0);
    }
  }
  // An upright A4 page at 300 dpi, its area as the page size lays it out.
  void SetA4At300() {
    d->TagAutoSize.SetLongValue(0, 0);
    d->Marginmm.SetLongValue(0, 0);
    EXPECT_EQ(Send(inst, PIX_TAG_SET_ASCII, PixTagValue(kTagPageSize), const_cast<char*>(kA4)), 0);
    SetDpi(300);
    SetLong(kTagDataOrientation, 1);
  }

  PixInstance inst;
  SDK_DRIVERC* d = nullptr;
  std::vector<devtest::SentCommand> sent;
};

// What an application reads of ScanType with a manual feed chosen, of the
// window counts and of the counters, and what its sets do.
TEST_F(PreHandlerDeviceTest, ScanTypeWindowCountsAndCountersAsTheApplicationSeesThem) {
  // The application names ManualFeedEx 4193.
  constexpr uint16_t kScanType = 1300, kManualFeedEx = 4193, kWindowCountFront = 1708,
                     kWindowCountBack = 1707, kDetectPageType = 5792, kPanelCounter = 1846,
                     kTotalCounter = 1847;
  constexpr uint8_t kSend = 0x2A;
  SetLong(kManualFeedEx, 2);
  SetLong(kScanType, 0);
  EXPECT_EQ(GetLong(kScanType), 3);
  SetLong(kScanType, 2);  // the flatbed ends the manual feed
  EXPECT_EQ(GetLong(kManualFeedEx), 0);
  EXPECT_EQ(GetLong(kScanType), 0);

  // A count above the largest choice is set, snapped, but not requested.
  SetLong(kWindowCountFront, 3);
  EXPECT_EQ(d->WindowCountFront.GetLongValue(0), 2);
  EXPECT_EQ(GetLong(kWindowCountFront), 1);
  SetLong(kWindowCountFront, 2);
  SetLong(kWindowCountBack, 2);
  EXPECT_EQ(GetLong(kWindowCountFront), 2);
  EXPECT_EQ(GetLong(kWindowCountBack), 2);
  // Page-type detection is offered with the first window of each side in
  // colour.
  for (long window : {1L, -1L}) {
    d->SelectWindow(window);
    d->SamplesPerPixel.SDKTagLongC::SetLong(0, 3);
    d->BitsPerSample.SDKTagLongC::SetLong(0, 8);
  }
  d->SelectWindow(0);
  SetLong(kDetectPageType, 1);
  EXPECT_EQ(GetLong(kWindowCountFront), 1);
  EXPECT_EQ(GetLong(kWindowCountBack), 1);
  SetLong(kDetectPageType, 0);

  // Only the total counter can be written on this model.
  sent.clear();
  SetLong(kTotalCounter, 1234);
  EXPECT_EQ(Sent(kSend), 1u);
  EXPECT_EQ(GetLong(kTotalCounter), 1234);
  sent.clear();
  SetLong(kPanelCounter, 77);
  EXPECT_EQ(Sent(kSend), 0u);
  EXPECT_EQ(sent.size(), 0u) << "a disabled counter does not reach the device";
  EXPECT_EQ(GetLong(kPanelCounter), 0);
}

TEST_F(PreHandlerDeviceTest, ScanAheadClearErasesThePagesAndReadiesTheScanner) {
  DriverMembersC& m = *d->Members();
  m.m_bTwainBridge = 1;
  m.m_bNewStack = 1;
  FreshTrace();
  EXPECT_EQ(Send(inst, PIX_DRV_SCANAHEADCLEAR), 0);
  const std::vector<std::string> trace = TraceTexts();
  EXPECT_EQ(CountOf(trace, "DataErase  -->>  Front Data Erase"), 1u);
  EXPECT_EQ(CountOf(trace, "DataErase  -->>  Back Data Erase"), 1u);
  EXPECT_EQ(CountOf(trace, "SCSI InitializeScanner Start"), 1u);
  EXPECT_EQ(CountOf(trace, "SCSI InitializeScanner End"), 1u);
  // The readiness loop on the device: TEST UNIT READY, then the sheet
  // position reset.
  EXPECT_GE(Sent(kTestUnitReady), 1u);
  EXPECT_EQ(Sent(kObjectPosition), 1u);
  EXPECT_EQ(m.m_bNewStack.load(), 0);
  EXPECT_EQ(CountOf(trace, "LeaveNewStack"), 1u);
}

// The readiness loop's failures never fail the message: a scanner that
// stays not ready is asked ten times, one that is gone once.
TEST_F(PreHandlerDeviceTest, ScanAheadClearDropsTheReadinessLoopsErrors) {
  struct Case {
    devsim::Fault fault;
    size_t notReadyLines;
  } cases[] = {{devsim::Fault::NotReady, 10}, {devsim::Fault::Disconnect, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    FreshTrace();
    Emulator().InjectFault(c.fault);
    EXPECT_EQ(Send(inst, PIX_DRV_SCANAHEADCLEAR), 0);
    Emulator().ClearFault(c.fault);
    const std::vector<std::string> trace = TraceTexts();
    EXPECT_EQ(CountOf(trace, "SCSI InitializeScanner TestUnitReady Not Ready"), c.notReadyLines);
    EXPECT_EQ(CountOf(trace, "DataErase  -->>  Front Data Erase"), 1u);
  }
  // An ISIS client's clear leaves no stack to leave.
  EXPECT_EQ(CountOf(TraceTexts(), "LeaveNewStack"), 0u);
}

TEST_F(PreHandlerDeviceTest, TheTwainBridgesNewStacksAreEnteredAtTheStackMessages) {
  DriverMembersC& m = *d->Members();
  struct Case {
    uint16_t message;
    bool twain, newStack;
    size_t entered;
  } cases[] = {
      {PIX_DRV_NSTACK, true, false, 1},  {PIX_DRV_NSTACK, false, false, 0},
      {PIX_DRV_EZONE, true, false, 1},   {PIX_DRV_EZONE, false, false, 0},
      // A stack waits for its next page within the new stack only.
      {PIX_DRV_STACK, true, true, 1},    {PIX_DRV_STACK, true, false, 0},
      {PIX_DRV_STACK, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.message) + (c.twain ? " twain" : " isis"));
    FreshTrace();
    m.m_bTwainBridge = c.twain ? 1 : 0;
    m.m_bNewStack = c.newStack ? 1 : 0;
    EXPECT_EQ(PreHandle(d, c.message), 1);
    EXPECT_EQ(CountOf(TraceTexts(), "EnterNewStack"), c.entered);
  }
}

TEST_F(PreHandlerDeviceTest, AGammaFileIsReadIntoTheAddressedCurve) {
  vxtest::ScratchDir dir;
  const std::string file = (dir.path() / "reversed.pxg").string();
  vxtest::WriteFile(file, GammaFileText("256", Reversed256()));
  EXPECT_EQ(Send(inst, PIX_DRV_READGAMMAFILE, PixTagValue(1799), const_cast<char*>(file.c_str())), 0);
  ASSERT_EQ(d->GammaGreenBack.GetCount(), 256);
  EXPECT_EQ(d->GammaGreenBack.GetLong(0), 255);
  EXPECT_EQ(d->GammaGreenBack.GetLong(255), 0);
  EXPECT_EQ(d->GammaGreenLength.GetLongValue(0), 256);
  // The other curves are untouched.
  EXPECT_EQ(d->GammaGreenFront.GetLong(0), 0);
  EXPECT_EQ(d->GammaGreenFront.GetLong(255), 255);
}

TEST_F(PreHandlerDeviceTest, ABadGammaFileLeavesTheCurveAsItWas) {
  vxtest::ScratchDir dir;
  std::vector<long> broken = Reversed256();
  broken.resize(128);  // the file ends half-way
  struct Case {
    const char* name;
    std::string text;  // empty: no file
    uint16_t tag;
    int code;
  } cases[] = {
      {"missing.pxg", "", 1387, -4515},
      {"size255.pxg", GammaFileText("255", Reversed256()), 1387, -4501},
      {"half.pxg", GammaFileText("256", broken), 1387, -4501},
      // Not a gamma table's number.
      {"good.pxg", GammaFileText("256", Reversed256()), 1300, -4501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir.path() / c.name).string();
    if (!c.text.empty()) vxtest::WriteFile(file, c.text);
    EXPECT_EQ(Send(inst, PIX_DRV_READGAMMAFILE, PixTagValue(c.tag), const_cast<char*>(file.c_str())),
              d->PackError(c.code));
    ASSERT_EQ(d->GammaGrayFront.GetCount(), 256);
    for (int i : {0, 1, 127, 128, 255}) EXPECT_EQ(d->GammaGrayFront.GetLong(i), i) << i;
  }
  // The snapshot was taken and let go: nothing of it is left to restore.
  EXPECT_EQ(modeltest::Thrown([&] { d->GammaGrayFront.RestoreValue(); }), -4501);
}

// Before the driver is started the kit answers: its tags have no numbers
// yet, and no file is read, nor asked for.
TEST(PreHandlerGammaFile, ANotStartedDriverLeavesTheFileToTheKit) {
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "Connection", "None");
  PixInstance inst;
  ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
  ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  vxtest::ScratchDir dir;
  const std::string file = (dir.path() / "reversed.pxg").string();
  vxtest::WriteFile(file, GammaFileText("256", Reversed256()));
  ui::ClearFileDialogs();
  EXPECT_EQ(Send(inst, PIX_DRV_READGAMMAFILE, PixTagValue(1387), const_cast<char*>(file.c_str())),
            d->PackError(-4502));
  EXPECT_EQ(d->GammaGrayFront.GetLong(0), 0);
  EXPECT_TRUE(ui::ShownFileDialogs().empty());
  EXPECT_EQ(Send(inst, PIX_DRV_CLOSE), 0);
}

// A new driver starts with the batch's flags clear, whatever its member
// block held, and without a word to the scanner.
TEST(NewDriverState, TheBatchFlagsStartClear) {
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "Connection", "None");
  PixInstance inst;
  ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  DriverMembersC& m = *d->Members();
  m.m_ReSamplingState.decided = m.m_ReSamplingState.on = 1;
  m.m_ScanArea[0].bSizeNotice = 1;
  m.m_ScannerState[0] = 1;
  m.m_bFrontBackIdentical = 1;
  ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
  EXPECT_EQ(m.m_ReSamplingState.decided | m.m_ReSamplingState.on, 0);
  EXPECT_EQ(m.m_ScanArea[0].bSizeNotice, 0);
  EXPECT_EQ(m.m_ScannerState[0], 0u);
  EXPECT_EQ(m.m_bFrontBackIdentical, 0);
  EXPECT_EQ(Send(inst, PIX_DRV_CLOSE), 0);
}

// A gamma request that names no file asks the person for one in the open
// dialog ("*.pxg"); the table and its size come from the file chosen, and
// a cancelled choice changes nothing.
TEST_F(PreHandlerDeviceTest, AGammaRequestWithoutAFileAsksForOne) {
  vxtest::ScratchDir dir;
  const std::string file = (dir.path() / "reversed.pxg").string();
  vxtest::WriteFile(file, GammaFileText("256", Reversed256()));
  ui::ClearFileDialogs();
  ui::ScriptFileDialogAnswers({file, ui::kFileDialogCancel});
  EXPECT_EQ(Send(inst, PIX_DRV_READGAMMAFILE, PixTagValue(1384), nullptr), 0);
  ASSERT_EQ(d->GammaRedFront.GetCount(), 256);
  EXPECT_EQ(d->GammaRedFront.GetLong(0), 255);
  EXPECT_EQ(d->GammaRedFront.GetLong(255), 0);
  EXPECT_EQ(Send(inst, PIX_DRV_READGAMMAFILE, PixTagValue(1384), nullptr), d->PackError(-4526));
  EXPECT_EQ(d->GammaRedFront.GetLong(0), 255);
  const std::vector<ui::FileDialogRecord> shown = ui::ShownFileDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].request.filters,
            (std::vector<ui::FileFilter>{{"Gamma Table (*.PXG)", "*.pxg"}, {"All Files (*.*)", "*.*"}}));
  ui::ClearFileDialogs();
}

// This model keeps no dither pattern: the request finds no pattern tag and
// asks for no file.
TEST_F(PreHandlerDeviceTest, ADitherRequestFindsNoPatternOnThisModel) {
  ui::ClearFileDialogs();
  EXPECT_EQ(Send(inst, PIX_DRV_READDITHERFILE, PixTagValue(1376), nullptr), d->PackError(-4502));
  EXPECT_TRUE(ui::ShownFileDialogs().empty());
}

TEST_F(PreHandlerDeviceTest, TheImageSizeIsComputedForThePageSize) {
  SetA4At300();
  EXPECT_EQ(GetLong(kTagImageWidth), 2480);
  EXPECT_EQ(GetLong(kTagImageLength), 3508);
  SetDpi(150);
  EXPECT_EQ(GetLong(kTagImageWidth), 1240);
  EXPECT_EQ(GetLong(kTagImageLength), 1754);
}

// An upright spread doubles the width of the page the settings give (the
// spread setting lays out its own page area); the length stays.
TEST_F(PreHandlerDeviceTest, ASpreadDoublesTheSizeItsPagesLieAlong) {
  SetA4At300();
  d->TagSpreadSize.SetLongValue(0, 1);
  ASSERT_NE(d->TagSpreadSize.GetLongValue(0), 0);
  ASSERT_EQ(d->ScanningSide.GetLongValue(0), 0);
  ASSERT_EQ(d->TagBlankSkip.GetLongValue(0), 0);
  const long page = d->ComputeImageWidth(0), length = d->ComputeImageLength(0);
  EXPECT_GT(page, 0);
  EXPECT_EQ(GetLong(kTagImageWidth), 2 * page);
  EXPECT_EQ(GetLong(kTagImageLength), length);
  long def = 0;
  EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG_DEF, PixTagValue(kTagImageWidth), &def), 0);
  EXPECT_EQ(def, 2 * page);
  long choice = 0;
  EXPECT_EQ(Send(inst, PIX_CHOICE_GET_LONG, PixTagValue(kTagImageLength), &choice), 0);
  EXPECT_EQ(choice, length);
  // Blank pages are not skipped from a spread: the switch is not offered
  // with it, reads 0 and the spread stays.
  d->TagBlankSkip.SetLongValue(0, 1);
  EXPECT_EQ(d->TagBlankSkip.GetLongValue(0), 0);
  EXPECT_EQ(GetLong(kTagImageWidth), 2 * page);
  // Without the spread a page that may be left out is one page.
  d->TagSpreadSize.SetLongValue(0, 0);
  d->TagBlankSkip.SetLongValue(0, 1);
  ASSERT_NE(d->TagBlankSkip.GetLongValue(0), 0);
  EXPECT_EQ(GetLong(kTagImageWidth), d->ComputeImageWidth(0));
  d->TagBlankSkip.SetLongValue(0, 0);
}

// The TWAIN bridge's automatic size answers the scanner's whole width.
// Right after the bridge set PageSize the kit's stored width answers, also
// when asked again, until another message clears the flag.
TEST_F(PreHandlerDeviceTest, AfterTheBridgeSetsPageSizeTheStoredWidthAnswers) {
  SetA4At300();
  d->Members()->m_bTwainBridge = 1;
  d->TagAutoSize.SetLongValue(0, 1);
  ASSERT_NE(d->TagAutoSize.GetLongValue(0), 0);
  const long scannerWidth = d->GetMaxWidthDots(0);
  EXPECT_GT(scannerWidth, 2480);
  EXPECT_EQ(GetLong(kTagImageWidth), scannerWidth);
  d->TagAutoSize.SetLongValue(0, 0);
  // The application's switch makes the computed sizes 1, unlike the kit's.
  const uint32_t one = 1;
  std::memcpy(d->Members()->m_AppInfo.bytes + 528, &one, sizeof one);
  EXPECT_EQ(GetLong(kTagImageWidth), 1);
  EXPECT_EQ(GetLong(kTagImageLength), 1);
  EXPECT_EQ(Send(inst, PIX_TAG_SET_ASCII, PixTagValue(kTagPageSize), const_cast<char*>(kA4)), 0);
  EXPECT_EQ(GetLong(kTagImageWidth), 2480);
  EXPECT_EQ(GetLong(kTagImageWidth), 2480);
  Send(inst, 0x648);
  EXPECT_EQ(GetLong(kTagImageWidth), 1);
}

}  // namespace
