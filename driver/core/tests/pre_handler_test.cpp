// The driver's pre-handlers as an application reaches them: the stack and
// page cycle's flags, the dialog flags, values adjusted on their way into
// the kit, the open-range tags and the application's save and restore
// switches.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixmsg.h"
#include "platform/clock.h"

namespace {

int32_t Send(PixInstance& inst, uint16_t msg, uint32_t value = 0, void* ptr = nullptr) {
  return PixMain(&inst, msg, value, ptr);
}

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
  uint32_t answer = 0;
  EXPECT_EQ(PreHandle(d, PIX_DRV_STACK, 0, &answer), 0);  // answered here
  EXPECT_EQ(answer, 1u);  // no sheet was loaded
}

TEST_F(PreHandlerTest, DialogRequestsAdjustTheirFlags) {
  uint32_t flags = 0x4000 | 0x0200 | 0x0001;
  EXPECT_EQ(Send(inst, PIX_DRV_SET_DIALOG, 0, &flags), 0);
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

  // 5 x 10 x 200 / 254 = 39.37: 39 pixels a margin.
  long width = 2000;
  d->AdjustImageWidthForMargin(0, width);
  const long margin = d->Marginmm.GetLongValue(0) * 10 * d->XResolution.GetRat(0).ToLong() / 254;
  EXPECT_EQ(width, 2000 - 2 * margin);

  long mode = 3;
  Send(inst, PIX_TAG_SET_LONG, PixTagValue(5363), &mode);
  EXPECT_EQ(d->Members()->m_nTwainScanMode, 3);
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
  Send(inst, PIX_TAG_GET_LONG, PixTagValue(1300), &value);
  EXPECT_EQ(SDK_DRIVERC::PageSizeFlag(), 0);
  d->Members()->m_bTwainBridge = 0;
}

}  // namespace
