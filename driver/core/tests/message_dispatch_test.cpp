// What the driver does around the kit's answer to a message: the stack
// cycle's state kept by that answer, the wait for the filter thread, an
// exception out of the kit, the last error kept for the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "../../flow/tests/batch_flow_fixture.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/TraceLog.h"
#include "driver_test_libs.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "library_test_support.h"
#include "log_test_support.h"
#include "core/SDK_DRIVERC.h"
#include "pix_test_support.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "ui/window.h"

namespace {

using namespace std::chrono_literals;

// A driver whose kit answers as the case says: the follow-up is
// tested against the kit's answer, not against a batch.
class KitAnswerDriver : public SDK_DRIVERC {
 public:
  int32_t KitHandleMessage(PixInstance*, uint16_t message, uint32_t, void*) override {
    ++kitCalls;
    if (throws) throw int{kitAnswer};
    lastKitMessage = message;
    return kitAnswer;
  }
  int32_t kitAnswer = 0;
  bool throws = false;
  int kitCalls = 0;
  uint16_t lastKitMessage = 0;
};

using logtest::TraceTexts;

size_t CountTrace(const std::string& text) {
  const std::vector<std::string> texts = TraceTexts();
  return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

class DispatchFollowUp : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    d.NewDriver();
    // Without a panel object the scan panel's creation says it skipped.
    d.DeletePanelObject();
    SetWriteLog(1);
  }
  void TearDown() override {
    SetWriteLog(0);
    LogTest::TearDown();
  }
  int32_t Send(uint16_t message, uint32_t value = 0, void* pointer = nullptr) {
    return d.HandleMessage(nullptr, message, value, pointer);
  }
  KitAnswerDriver d;
};

TEST_F(DispatchFollowUp, TheStackCycleFollowsTheKitsAnswer) {
  DriverMembersC& m = *d.Members();
  constexpr int32_t kNoPaper = PIX_ERR_NOPAGE;
  struct Case {
    const char* name;
    uint16_t message;
    bool twain;
    int32_t kitAnswer;
    int32_t stackState;  // PIX_DRV_STACK's answer record; 0: none passed
    uint8_t newStackAfter;
    uint8_t pageStartedAfter;
    bool ticksCleared;
    size_t leaves;  // "LeaveNewStack" lines
  } cases[] = {
      {"a new stack that starts", PIX_DRV_NSTACK, true, 0, 0, 1, 0, false, 0},
      {"a new stack that fails", PIX_DRV_NSTACK, true, kNoPaper, 0, 0, 0, false, 1},
      {"an ISIS stack that fails", PIX_DRV_NSTACK, false, kNoPaper, 0, 0, 0, false, 0},
      {"a page started", PIX_DRV_NPAGE, false, 0, 0, 1, 0, false, 0},
      {"a zone for the bridge", PIX_DRV_NZONE, true, 0, 0, 1, 0, false, 1},
      {"a zone for an ISIS client", PIX_DRV_NZONE, false, 0, 0, 1, 0, false, 0},
      {"the end of the stack", PIX_DRV_ESTACK, true, 0, 0, 1, 0, false, 1},
      {"data up to the zone's end", PIX_DRV_DATA, true, PIX_ERR_ENDZONE, 0, 1, 0, false, 0},
      {"data that fail", PIX_DRV_DATA, true, kNoPaper, 0, 0, 0, false, 0},
      {"a page follows", PIX_DRV_STACK, true, 0, PIX_STACK_PAGE, 1, 0, false, 0},
      {"the stack ended", PIX_DRV_STACK, true, 0, PIX_STACK_EMPTY, 0, 0, true, 1},
      {"the stack ended for ISIS", PIX_DRV_STACK, false, 0, PIX_STACK_EMPTY, 0, 0, true, 0},
      {"a stack that fails", PIX_DRV_STACK, true, kNoPaper, PIX_STACK_PAGE, 0, 0, true, 0},
      {"a stack without a record", PIX_DRV_STACK, false, 0, 0, 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLogState();
    SetWriteLog(1);
    std::error_code ec;
    std::filesystem::remove(logtest::TempFolder() / "Ruva_Driver.LOG", ec);
    m.m_bTwainBridge = c.twain ? 1 : 0;
    d.ScanAhead.SDKTagLongC::SetLong(0, 1);
    m.m_bNewStack = 1;
    m.m_bPageStarted = 0;
    m.m_dwPageStartTick = 77;
    m.m_dwEndOfStackTick = 88;
    d.kitAnswer = c.kitAnswer;
    PixStack stack{c.stackState};
    const int32_t result = Send(c.message, 0, c.stackState ? &stack : nullptr);
    EXPECT_EQ(result, c.kitAnswer) << "the kit's answer reaches the application";
    EXPECT_EQ(m.m_bNewStack.load(), c.newStackAfter);
    EXPECT_EQ(m.m_bPageStarted.load(), c.pageStartedAfter);
    EXPECT_EQ(m.m_dwPageStartTick.load(), c.ticksCleared ? 0u : 77u);
    if (c.message != PIX_DRV_ESTACK) {
      EXPECT_EQ(m.m_dwEndOfStackTick.load(), c.ticksCleared ? 0u : 88u);
    }
    EXPECT_EQ(CountTrace("LeaveNewStack"), c.leaves);
    // After every stack request the scan panel is made again (there is no
    // panel object here, so it says it skipped).
    EXPECT_EQ(CountTrace("CreateScanPanel skipped"), c.message == PIX_DRV_STACK ? 1u : 0u);
  }
}

TEST_F(DispatchFollowUp, ACodeThrownOutOfTheKitIsTheAnswerAsThrown) {
  d.throws = true;
  d.kitAnswer = PIX_ERR_NOPAGE;
  EXPECT_EQ(Send(PIX_DRV_DATA), PIX_ERR_NOPAGE);
  char line[96];
  std::snprintf(line, sizeof line, "HandleMessage(0x0602) received exception 0x%08x",
                static_cast<uint32_t>(PIX_ERR_NOPAGE));
  EXPECT_EQ(CountTrace(line), 1u);
  // The follow-up still runs: a failed data request ends the new stack.
  EXPECT_EQ(d.Members()->m_bNewStack.load(), 0);
}

TEST_F(DispatchFollowUp, APageRequestOfTheBridgeWaitsForTheFilterThreadWhenAsked) {
  DriverMembersC& m = *d.Members();
  const std::string section = "Options";
  struct Case {
    const char* name;
    bool twain;
    bool pageLoop;
    const char* option;
    uint32_t value;
    bool waits;
  } cases[] = {
      {"asked for", true, false, "1", 0, true},
      {"option off", true, false, "0", 0, false},
      {"ISIS client", false, false, "1", 0, false},
      {"inside the page loop", true, true, "1", 0, false},
      {"a request with a value", true, false, "1", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixProfile().WriteProfileString(section.c_str(), "WaitFilterThread", c.option);
    m.m_bTwainBridge = c.twain ? 1 : 0;
    // The option is read at the new stack.
    Send(PIX_DRV_NSTACK);
    m.m_bPageLoop = c.pageLoop ? 1 : 0;
    m.m_hFilterThread.Set();
    std::future<int32_t> request =
        std::async(std::launch::async, [&] { return Send(PIX_DRV_SETNEXT, c.value); });
    if (c.waits) {
      EXPECT_EQ(request.wait_for(100ms), std::future_status::timeout);
      m.m_hFilterThread.Clear();
    }
    ASSERT_EQ(request.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(request.get(), 0);
    m.m_hFilterThread.Clear();
    m.m_bPageLoop = 0;
  }
  EXPECT_EQ(CountTrace("Wait for filter thread..."), 1u);
  EXPECT_EQ(CountTrace("Complete waiting"), 1u);
}

// A new stack of the bridge while the stack dialog is open closes the
// scan panel: the scan dialogs go, also without a panel object.
TEST_F(DispatchFollowUp, ANewStackClosesTheScanDialogsWithoutAPanelObject) {
  DriverMembersC& m = *d.Members();
  std::vector<ui::WindowId> destroyed;
  auto window = [&] {
    const ui::WindowId w = ui::CreateWindow(0, ui::WindowSpec{});
    ui::SetWindowProc(w, [&](ui::WindowId self, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
      if (message == ui::kMsgDestroy) destroyed.push_back(self);
      return 0;
    });
    return w;
  };
  const ui::WindowId scan1 = window(), scan2 = window(), stack = window();
  ASSERT_TRUE(m.m_DialogWindows.Register(scan1, 1));
  ASSERT_TRUE(m.m_DialogWindows.Register(stack, 5));
  ASSERT_TRUE(m.m_DialogWindows.Register(scan2, 1));
  m.m_bTwainBridge = 1;
  Send(PIX_DRV_NSTACK);
  std::sort(destroyed.begin(), destroyed.end());
  std::vector<ui::WindowId> expected{scan1, scan2};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(destroyed, expected);
  EXPECT_EQ(CountTrace("DestroyScanPanel skipped"), 1u);
  for (ui::WindowId w : {scan1, scan2, stack}) {
    m.m_DialogWindows.Unregister(w);
    ui::DestroyWindow(w);
  }
}

#ifdef VX_TEST_BARCODE_ZONE_LIB
// A new stack of the TWAIN bridge enters the barcode library's run zone
// once, and its end leaves it once.
TEST_F(DispatchFollowUp, ANewStackOfTheBridgeEntersTheBarcodeRunZoneOnce) {
  libtest::StagedTree tree;
  const std::filesystem::path planted =
      libtest::StagedTree::Plant(VX_TEST_BARCODE_ZONE_LIB, tree.SharedFolder(), "deroro.so");
  std::unique_ptr<platform::Module> library = platform::Module::LoadPath(planted);
  ASSERT_NE(library, nullptr);
  auto calls = library->Function<int (*)(int)>("RunZoneCalls");
  ASSERT_NE(calls, nullptr);
  // A driver started earlier in this process may have left the installed
  // library loaded, inside its run zone: freed, the zone is left with it.
  d.FreeBarcodeLibrary();
  d.LoadBarcodeLibrary();
  d.Members()->m_bTwainBridge = 1;
  d.ScanAhead.SDKTagLongC::SetLong(0, 1);
  Send(PIX_DRV_NSTACK);
  Send(PIX_DRV_EZONE);  // entered already
  EXPECT_EQ(calls(0), 1);
  EXPECT_EQ(calls(1), 0);
  Send(PIX_DRV_NZONE);
  Send(PIX_DRV_ESTACK);  // left already
  EXPECT_EQ(calls(0), 1);
  EXPECT_EQ(calls(1), 1);
  d.FreeBarcodeLibrary();
}
#endif

// With the panel switch on, a stack request closes the scan panel, but not
// while a batch runs nor just after a stack ended.
TEST_F(DispatchFollowUp, AStackClosesTheScanPanelOnlyBetweenBatches) {
  DriverMembersC& m = *d.Members();
  const uint32_t on = 1;
  std::memcpy(m.m_AppInfo.bytes + 512, &on, sizeof on);
  m.m_bTwainBridge = 0;
  struct Case {
    const char* name;
    uint32_t pageStartTick;
    uint32_t endOfStackAgo;  // ms
    size_t closes;
  } cases[] = {
      {"no batch, the stack ended long ago", 0, 5000, 1},
      {"a batch runs", 12345, 5000, 0},
      {"the stack ended just now", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove(logtest::TempFolder() / "Ruva_Driver.LOG", ec);
    m.m_dwPageStartTick = c.pageStartTick;
    m.m_dwEndOfStackTick = platform::TickCount() - c.endOfStackAgo;
    PixStack stack{PIX_STACK_PAGE};
    Send(PIX_DRV_STACK, 0, &stack);
    EXPECT_EQ(CountTrace("DestroyScanPanel skipped"), c.closes);
  }
}

// The application asks for LastError after a message failed.
class LastErrorTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "Connection", "None");
  }
  long LastError() {
    long value = 0;
    EXPECT_EQ(pixtest::Send(inst, PIX_TAG_GET_LONG, 2120, &value), 0);
    return value;
  }
  PixInstance inst;
};

TEST_F(LastErrorTest, IsTheCodeOfTheLastFailedMessageOfAStartedDriver) {
  long value = 0;
  ASSERT_EQ(pixtest::Send(inst, PIX_DRV_OPEN), 0);
  ASSERT_EQ(pixtest::Send(inst, PIX_DRV_NDRIVER), 0);
  // Before the start nothing is kept.
  EXPECT_NE(pixtest::Send(inst, PIX_TAG_GET_LONG, 2140, &value), 0);
  ASSERT_EQ(pixtest::Send(inst, PIX_DRV_SDRIVER), 0);
  auto* driver = static_cast<SDK_DRIVERC*>(inst.driver);
  EXPECT_EQ(driver->Members()->m_pDispatchingDriver.load(), driver);
  EXPECT_EQ(LastError(), 0);
  // 2140 is served only under the application's number 4193.
  const int32_t refused = pixtest::Send(inst, PIX_TAG_GET_LONG, 2140, &value);
  EXPECT_NE(refused, 0);
  EXPECT_EQ(LastError(), PIX_ERR_NOTAG);
  // A message that goes well leaves it.
  EXPECT_EQ(pixtest::Send(inst, PIX_TAG_GET_LONG, 4193, &value), 0);
  EXPECT_EQ(LastError(), PIX_ERR_NOTAG);
  pixtest::EndAndClose(inst);
}

// An application that leaves the feeding to the driver: each stack request
// loads the next sheet and says whether one is there.
class SheetLoadAtStack : public flowtest::BatchFlowTest {
 protected:
  int32_t Stack() {
    PixStack stack{0};
    EXPECT_EQ(D().HandleMessage(nullptr, PIX_DRV_STACK, 0, &stack), 0);
    return stack.state;
  }
};

TEST_F(SheetLoadAtStack, LoadsTheNextSheetAndAnswersWhetherOneIsThere) {
  using flowtest::kObjectPosition;
  const uint32_t on = 1;
  std::memcpy(M().m_AppInfo.bytes + 536, &on, sizeof on);
  // An empty feeder: the stack has ended.
  Emulator().SetFeederSource("generate:0");
  EXPECT_EQ(Stack(), PIX_STACK_EMPTY);
  EXPECT_EQ(M().m_bSheetFed, 0);
  Emulator().SetFeederSource("generate:1");
  sent.clear();
  EXPECT_EQ(Stack(), PIX_STACK_PAGE);
  const auto loads = Sent(kObjectPosition);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]->cdb[1], 1) << "the sheet is loaded";
  EXPECT_EQ(M().m_bSheetFed, 1);
  // The sheet is in: the next request loads nothing more.
  sent.clear();
  EXPECT_EQ(Stack(), PIX_STACK_PAGE);
  EXPECT_EQ(Count(kObjectPosition), 0u);
  // Without the switch the kit answers the request.
  const uint32_t off = 0;
  std::memcpy(M().m_AppInfo.bytes + 536, &off, sizeof off);
  sent.clear();
  D().HandleMessage(nullptr, PIX_DRV_STACK, 0, nullptr);
  EXPECT_EQ(Count(kObjectPosition), 0u);
}

}  // namespace
