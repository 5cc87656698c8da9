// The floating operation panel: the driver's side over the maker's panel
// library, the driver without it, and the library's log and settings.
#include "core/TovPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <mutex>
#include <vector>

#include "core/PanelLog.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "driver_test_libs.h"
#include "kit/choice.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "library_test_support.h"
#include "log_test_support.h"
#include "platform/keystate.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/thread.h"
#include "ui/window.h"
#include "test_support.h"

namespace {

constexpr const char* kPanelTitle = "Operation Panel";

// A started driver on the emulated device with its panel object.
class PanelTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    d.NewDriver();
    d.StartDriver();
    d.Device().Open("STI - 0000");
    d.CreatePanelObject("VX2200A.DLG");
    d.m_bPanelSendAllowed = 1;
    Panel().UnlockNotificationMessage();
  }
  void TearDown() override {
    d.DeletePanelObject();
    kit::SetCurrentLanguage(kit::kDefaultLanguage);
    platform::SetKeyDown(platform::Key::Shift, false);
    platform::SetKeyDown(platform::Key::Control, false);
    LogTest::TearDown();
  }
  TovPanelC& Panel() { return *d.Members()->m_pTovPanel; }
  DriverMembersC& M() { return *d.Members(); }
  ui::WindowId Window() { return ui::FindWindow(kPanelTitle); }
  ui::WindowId Control(int id) { return ui::GetDlgItem(Window(), id); }
  void MakePanel() {
    ASSERT_TRUE(Panel().HasLibrary());
    ASSERT_EQ(d.CreateScanPanel(nullptr), 1);
    ASSERT_NE(Window(), 0u) << "no panel window";
    ASSERT_EQ(Panel().WindowHandle(), Window());
  }
  int32_t Callback(int32_t request, int32_t value = 0, void* data = nullptr) {
    return TovPanelC::RequestCallback(&d, Panel().WindowHandle(), request, value, data);
  }

  SDK_DRIVERC d;
};

// The same without the panel library anywhere.
class NoPanelLibrary : public PanelTest {
 protected:
  void SetUp() override {
    tree_ = std::make_unique<libtest::StagedTree>();
    PanelTest::SetUp();
  }
  void TearDown() override {
    PanelTest::TearDown();
    tree_.reset();
  }
  std::unique_ptr<libtest::StagedTree> tree_;
};

std::string Caption(int id) {
  char buffer[256] = {};
  const int result = TovPanelC::CaptionWithShortcut(id, buffer, sizeof buffer);
  return result == 0 ? buffer : "error " + std::to_string(result);
}

int32_t Prescanned(void*, int32_t, intptr_t, void*, int32_t*) { return 7; }

}  // namespace

TEST_F(NoPanelLibrary, EveryPanelOperationAnswersZeroOrNotSupported) {
  EXPECT_FALSE(Panel().HasLibrary());
  EXPECT_EQ(d.CreateScanPanel(nullptr), 0);
  EXPECT_TRUE(ui::TopLevelWindows().empty());
  EXPECT_EQ(Panel().WindowHandle(), 0u);
  EXPECT_EQ(d.ShowScanPanel(5, true), 0);
  EXPECT_EQ(d.GetPanelState(1), 0u);
  EXPECT_EQ(d.SetPanelState(4, true), 0);
  EXPECT_EQ(d.NotifyPanelFlag16(0), PIX_ERR_NOTSUPPORTED);
  EXPECT_EQ(d.NotifyPanelFlag18(1), PIX_ERR_NOTSUPPORTED);
  EXPECT_EQ(Panel().Prescan(&Prescanned, true), PIX_ERR_NOTSUPPORTED);
  EXPECT_EQ(Panel().Version(), nullptr);
  EXPECT_EQ(Panel().ReceiveChangedSettings(), 0);
  EXPECT_EQ(Panel().WaitOperation(nullptr, 1, 1000), -1);
  EXPECT_EQ(d.SendSettingsToPanel(0, 23), 0);
  EXPECT_EQ(d.DestroyScanPanel(), 1);
  // Without a panel object at all, the operations are skipped.
  d.DeletePanelObject();
  EXPECT_EQ(d.CreateScanPanel(nullptr), 0);
  EXPECT_EQ(d.DestroyScanPanel(), 0);
  EXPECT_EQ(d.SendSettingsToPanel(0, 23), 0);
}

// The driver's start tells the panel where the scanner is: a Still Image
// device has no host adapter, target or logical unit, and is open; the
// simulated connection has no device.
TEST_F(PanelTest, TheStartTellsThePanelTheDevicesAddress) {
  struct Case {
    const char* connection;
    uint32_t stiOpen;
  };
  for (const Case& c : {Case{"STI - 0000", 1}, Case{"None", 0}}) {
    SCOPED_TRACE(c.connection);
    SDK_DRIVERC e;
    e.NewDriver();
    e.Device().Open(c.connection);
    e.CreatePanelObject("VX2200A.DLG");
    e.Members()->m_pTovPanel->SetPanelColours(7, 7, 7, 7);
    e.StartDriver();
    uint8_t address[3] = {9, 9, 9};
    uint32_t sti = 9;
    e.Members()->m_pTovPanel->GetPanelColours(address, &sti);
    EXPECT_EQ(address[0], 0);
    EXPECT_EQ(address[1], 0);
    EXPECT_EQ(address[2], 0);
    EXPECT_EQ(sti, c.stiOpen);
    e.DeletePanelObject();
  }
}

TEST_F(PanelTest, ShowsTheSettingsUpdatesAndHides) {
  MakePanel();
  // The prescan is the panel's: offered once its window is there.
  d.TagPreScan.SetLongValue(0, 1);
  d.SendSettingsToPanel(0, 23);
  const ui::WindowId w = Window();
  EXPECT_FALSE(ui::IsShown(w)) << "a new panel waits to be shown";
  // The initialisation requests dressed the buttons.
  EXPECT_EQ(ui::GetImage(Control(kPanelStart)), "STARTBUTTON");
  EXPECT_EQ(ui::GetColor(Control(kPanelStart)), 0x007F00u);
  EXPECT_EQ(ui::GetImage(Control(kPanelStop)), "STOPBUTTON");
  EXPECT_EQ(ui::GetImage(w), "NORMALICON");
  // The settings as the tags have them.
  EXPECT_EQ(ui::GetCheck(Control(kPanelPrescan)), 1) << ui::DumpWindow(w);
  EXPECT_EQ(ui::GetWindowText(Control(kPanelPrescan)), "Prescan");
  EXPECT_EQ(ui::GetWindowText(Control(kPanelBrightnessLabel)), "Brightness");
  EXPECT_EQ(ui::GetWindowText(Control(kPanelResolution)),
            std::to_string(d.XResolution.GetRatValue(0).ToLong()));

  EXPECT_EQ(d.ShowScanPanel(5, false), 1);
  EXPECT_TRUE(ui::IsWindowVisible(w));
  // A changed tag reaches its control.
  d.TagPreScan.SetLongValue(0, 0);
  EXPECT_EQ(d.SendSettingsToPanel(1807, 23), 0);
  EXPECT_EQ(ui::GetCheck(Control(kPanelPrescan)), 0);
  // Not while the driver may not send, nor at a sub-window.
  d.m_bPanelSendAllowed = 0;
  d.TagPreScan.SetLongValue(0, 1);
  d.SendSettingsToPanel(1807, 23);
  EXPECT_EQ(ui::GetCheck(Control(kPanelPrescan)), 0);
  d.m_bPanelSendAllowed = 1;
  d.NotifyPanelFlag18(1);
  EXPECT_EQ(ui::GetColor(ui::GetDlgItem(w, 1020)), 0x00FF00u);

  // A second create while the window exists does nothing.
  EXPECT_EQ(d.CreateScanPanel(nullptr), 0);
  EXPECT_EQ(ui::TopLevelWindows().size(), 1u);

  EXPECT_EQ(d.DestroyScanPanel(), 1);
  EXPECT_FALSE(ui::IsWindow(w));
  EXPECT_EQ(Panel().WindowHandle(), 0u);
  EXPECT_NE(M().m_dwPanelVisibleTick, 0u);
  // Made again, it is shown at once, as it was when it went.
  MakePanel();
  EXPECT_TRUE(ui::IsWindowVisible(Window()));
  d.ShowScanPanel(0, false);
  EXPECT_FALSE(ui::IsShown(Window()));
  d.DestroyScanPanel();
  EXPECT_EQ(M().m_dwPanelVisibleTick, 0u);
}

TEST_F(PanelTest, ThePanelModeShowsAndHidesThePanel) {
  MakePanel();
  const ui::WindowId w = Window();
  ASSERT_FALSE(ui::IsShown(w));
  // Each mode set in turn: "always" shows a hidden panel, "auto" leaves it
  // as it is, "never" hides it; a restored mode acts the same way.
  struct Step {
    long mode;
    bool restore;
    bool shown;
  };
  for (const Step& s : {Step{2, false, true}, Step{1, false, true}, Step{0, false, false}, Step{1, false, false},
                        Step{2, true, true}, Step{0, true, false}}) {
    SCOPED_TRACE(std::to_string(s.mode) + (s.restore ? " restored" : ""));
    if (s.restore) {
      d.PanelMode.SDKTagLongC::SetLong(0, s.mode);
      d.PanelMode.SaveValue();
      d.PanelMode.SDKTagLongC::SetLong(0, 1);
      d.PanelMode.RestoreValue();
    } else {
      d.PanelMode.SetLong(0, s.mode);
    }
    EXPECT_EQ(d.PanelMode.GetLong(0), s.mode);
    EXPECT_EQ(ui::IsShown(w), s.shown);
  }
}

TEST_F(PanelTest, ThePanelIsOnlyMadeForAStartedDriver) {
  d.EndDriver();
  EXPECT_EQ(d.CreateScanPanel(nullptr), 0);
  EXPECT_TRUE(ui::TopLevelWindows().empty());
}

TEST_F(PanelTest, UserChangesReachTheTagsAndAreNotEchoed) {
  MakePanel();
  d.ShowScanPanel(5, false);
  ASSERT_TRUE(ui::Click(Control(kPanelPrescan)));
  EXPECT_EQ(d.TagPreScan.GetLongValue(0), 1);
  EXPECT_EQ(M().m_bChangedByPanel, 1);
  ASSERT_TRUE(ui::Click(Control(kPanelPrescan)));
  EXPECT_EQ(d.TagPreScan.GetLongValue(0), 0);

  // While the driver sends settings, what the panel reports is its echo.
  d.m_bSendingToPanel = 1;
  ui::Click(Control(kPanelPrescan));
  EXPECT_EQ(d.TagPreScan.GetLongValue(0), 0);
  d.m_bSendingToPanel = 0;

  // A record shorter than 32 bytes, or of a control the driver does not
  // know, is refused.
  PanelChangedSetting record{};
  record.size = 31;
  record.id = kPanelPrescan;
  EXPECT_EQ(Callback(6, 0, &record), PIX_ERR_NOTSUPPORTED);
  record.size = 32;
  record.id = 1003;
  EXPECT_EQ(Callback(6, 0, &record), PIX_ERR_NOTSUPPORTED);
}

TEST_F(PanelTest, WaitEndsWithGoOrStopAndCollectsTheChangesMadeMeanwhile) {
  MakePanel();
  d.ShowScanPanel(5, false);
  struct Case {
    int button;
    int expected;
  };
  for (const Case c : {Case{kPanelStart, int(kPanelGo)}, Case{kPanelStop, int(kPanelStopRequest)}}) {
    d.TagPreScan.SetLongValue(0, 0);
    d.SendSettingsToPanel(1807, 23);
    auto wait = std::async(std::launch::async, [&] { return Panel().WaitOperation(nullptr, 1, 1000); });
    // The wait makes Stop usable; the change waits for the next page.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return d.GetPanelState(2) == 4; }));
    EXPECT_TRUE(ui::IsWindowEnabled(Control(kPanelStop)));
    ASSERT_TRUE(ui::Click(Control(kPanelPrescan)));
    // Read as stored: asking the tag would ask its availability, which
    // switches the current window while the wait's thread reads it (in a
    // scan that thread has the scan's own bank of settings; this one,
    // standing in for it outside a scan, shares the application's).
    EXPECT_EQ(d.TagPreScan.SDKTagLongC::GetLong(0), 0);
    ASSERT_TRUE(ui::Click(Control(c.button)));
    EXPECT_EQ(wait.get(), c.expected);
    // Only go takes the change.
    EXPECT_EQ(d.TagPreScan.GetLongValue(0), c.button == kPanelStart ? 1 : 0) << c.button;
    // Nothing is left to collect: the enumeration ends at once with 0.
    EXPECT_EQ(Panel().ReceiveChangedSettings(), 0);
  }
}

// The driver sets "waiting" as it shows the panel and again as its wait
// begins: a press in between belongs to the wait; a press the driver has
// read, or one made in another state, does not carry over.
TEST_F(PanelTest, APressBeforeTheWaitBeginsIsKeptUnlessRead) {
  MakePanel();
  d.ShowScanPanel(5, false);
  // The wait sets "waiting" again as it begins.
  ASSERT_EQ(d.SetPanelState(4, false), 1);
  ASSERT_TRUE(ui::Click(Control(kPanelStop)));
  auto wait = std::async(std::launch::async, [&] { return Panel().WaitOperation(nullptr, 1, 10); });
  if (wait.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
    ui::Click(Control(kPanelStop));
    wait.get();
    FAIL() << "the press before the wait was lost";
  }
  EXPECT_EQ(wait.get(), int(kPanelStopRequest));
  // That wait read the press: the next one starts without it.
  ASSERT_EQ(d.SetPanelState(4, false), 1);
  EXPECT_EQ(d.GetPanelState(1), 0u);
  // A change of state drops an unread press.
  ASSERT_EQ(d.SetPanelState(4, false), 1);
  ASSERT_TRUE(ui::Click(Control(kPanelStop)));
  ASSERT_EQ(d.SetPanelState(2, false), 1);
  EXPECT_EQ(d.GetPanelState(1), 0u);
}

TEST_F(PanelTest, WaitHearsTheKeysOnlyWithWaitSupport) {
  MakePanel();
  platform::SetKeyDown(platform::Key::Control, true);
  M().m_bPanelWaitSupport = 1;
  EXPECT_EQ(Panel().WaitOperation(nullptr, 1, 1000), int(kPanelGo));
  platform::SetKeyDown(platform::Key::Shift, true);
  EXPECT_EQ(Panel().WaitOperation(nullptr, 1, 1000), int(kPanelStopRequest));
}

TEST_F(PanelTest, AButtonPressPendingWhenTheWaitStartsIsIgnored) {
  MakePanel();
  Panel().SetUserData(4);
  static std::atomic<int> calls;
  calls = 0;
  // The check reports a press at once and on the next two polls, then
  // nothing, then a press: only the last press ends the wait.
  auto check = [](SDK_DRIVERC*) -> uint32_t {
    const int n = calls++;
    return n < 3 ? kPanelGo : n == 3 ? 0 : kPanelStopRequest | kPanelCheckBit;
  };
  EXPECT_EQ(Panel().WaitOperation(check, 1, 1000), int(kPanelStopRequest | kPanelCheckBit));
  EXPECT_EQ(calls, 5);
  // With the model's option the pending press counts.
  calls = 0;
  M().m_dwPanelOptionWord = 0x40000;
  EXPECT_EQ(Panel().WaitOperation(check, 1, 1000), int(kPanelGo));
  EXPECT_EQ(calls, 1);
  Panel().SetUserData(4);
  EXPECT_EQ(Panel().WaitOperation(nullptr, 1, 1000), -1);
}

TEST_F(PanelTest, SettingTheStateLeavesTheForegroundWhereItWas) {
  MakePanel();
  d.ShowScanPanel(5, false);
  const ui::WindowId other = ui::CreateWindow(0, {ui::ControlKind::Window, 0, "Application", {}});
  ui::SetForegroundWindow(other);
  EXPECT_EQ(d.SetPanelState(4, false), 1);
  EXPECT_EQ(ui::GetForegroundWindow(), other);
  EXPECT_TRUE(ui::IsWindowEnabled(Control(kPanelStop)));
  ui::DestroyWindow(other);
}

TEST_F(PanelTest, PrescanHidesThePanelMeanwhile) {
  MakePanel();
  d.ShowScanPanel(5, false);
  static ui::WindowId panelWindow;
  static bool shownDuring;
  static uint32_t thread;
  panelWindow = Window();
  auto prescan = [](void*, int32_t phase, intptr_t, void*, int32_t*) -> int32_t {
    EXPECT_EQ(phase, TOV_PRESCAN_READIMAGE);
    shownDuring = ui::IsShown(panelWindow);
    thread = platform::CurrentThreadId();
    return 3;
  };
  EXPECT_EQ(Panel().Prescan(prescan, true), 3);
  EXPECT_FALSE(shownDuring);
  // The view's callback runs on the panel's thread.
  EXPECT_EQ(thread, ui::GetWindowThreadId(Window()));
  EXPECT_TRUE(ui::IsShown(Window()));
  EXPECT_FALSE(Panel().IsPrescanRunning());
}

// The prescan switch follows PrescanMode (0 none, 1 and 2 the user's
// choice, 3 every page) and is the panel's: without its window it reads 0
// and is not offered.
TEST_F(PanelTest, ThePrescanSwitchFollowsItsModeAndThePanelWindow) {
  struct Case {
    long mode;
    bool window;
    long set;
    long reads;
    std::vector<long> choices;
    bool offered;
  };
  const Case cases[] = {
      {1, false, 1, 0, {0, 1}, false}, {0, true, 1, 0, {0}, true},  {1, true, 1, 1, {0, 1}, true},
      {1, true, 0, 0, {0, 1}, true},   {2, true, 1, 1, {0, 1}, true}, {3, true, 0, 1, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.window ? " with" : " without") + " the panel, set " +
                 std::to_string(c.set));
    if (c.window && !Window()) MakePanel();
    if (!c.window && Window()) d.DestroyScanPanel();
    d.PrescanMode.SetLongValue(0, c.mode);
    d.TagPreScan.SetLong(0, c.set);
    EXPECT_EQ(d.TagPreScan.GetLong(0), c.reads);
    EXPECT_EQ(d.TagPreScan.IsEnabled(), c.offered);
    BypassScope bypass(&d);
    ChoicePtr choices = d.TagPreScan.GetChoices();
    std::vector<long> values;
    for (uint32_t i = 0; i < choices->Count(); ++i) values.push_back(choices->GetLong(i));
    EXPECT_EQ(values, c.choices);
  }
}

TEST_F(PanelTest, APrescanReadsItsPageAgainFromTheScannersMemory) {
  // Nothing else that asks for images of its own.
  d.TagAutoSize.SDKTagLongC::SetLong(0, 0);
  d.TagAutoSizeOption.SDKTagLongC::SetLong(0, 0);
  d.ScanType.SetLongValue(0, 3);
  d.WindowCountFront.SDKTagLongC::SetLong(0, 1);
  d.WindowCountBack.SDKTagLongC::SetLong(0, 1);
  d.PrescanMode.SetLongValue(0, 2);
  d.TagPreScan.SetLong(0, 1);
  auto decide = [&] {
    M().m_ReSamplingState = {};
    return d.DecideReSampling(nullptr);
  };
  // Without the panel's window there is no prescan.
  EXPECT_FALSE(decide());
  MakePanel();
  d.TagPreScan.SetLong(0, 1);
  EXPECT_TRUE(decide());
  d.TagPreScan.SetLong(0, 0);
  EXPECT_FALSE(decide());
}

TEST_F(PanelTest, ThePrescanSwitchIsNotOfferedWhereThePrescanCannotRun) {
  MakePanel();
  d.PrescanMode.SetLongValue(0, 1);
  ASSERT_TRUE(d.TagPreScan.IsEnabled());
  // Taken out of the driver's dialog.
  d.DisableTags.SetLongValue(0, 0x20);
  M().m_bTagDialog = 1;
  EXPECT_FALSE(d.TagPreScan.IsEnabled());
  M().m_bTagDialog = 0;
  EXPECT_TRUE(d.TagPreScan.IsEnabled());
  d.DisableTags.SetLongValue(0, 0);
  // While a sheet whose sides scan differently is scanned.
  M().m_bSameFrontBack = 0;
  M().InPageLoaded = 1;
  EXPECT_FALSE(d.TagPreScan.IsEnabled());
  M().m_bSameFrontBack = 1;
  EXPECT_TRUE(d.TagPreScan.IsEnabled());
  M().InPageLoaded = 0;
}

TEST_F(PanelTest, APrescanSwitchChangeReachesThePanelAndAScanKeepsItsChange) {
  MakePanel();
  d.PrescanMode.SetLongValue(0, 2);
  d.TagPreScan.SetLongValue(0, 0);
  d.SendSettingsToPanel(0, 23);
  ASSERT_EQ(ui::GetCheck(Control(kPanelPrescan)), 0);
  d.TagPreScan.SetLongValue(0, 1);
  EXPECT_EQ(ui::GetCheck(Control(kPanelPrescan)), 1) << "the change goes to the panel";
  // A restore that changes the value tells the panel too.
  d.TagPreScan.SaveValue();
  d.TagPreScan.SetLongValue(0, 0);
  ASSERT_EQ(ui::GetCheck(Control(kPanelPrescan)), 0);
  d.TagPreScan.RestoreValue();
  EXPECT_EQ(d.TagPreScan.GetLong(0), 1);
  EXPECT_EQ(ui::GetCheck(Control(kPanelPrescan)), 1);
  // The scan switches the prescan off after its page: the switch stays off
  // after the scan.
  d.BeginScanBank();
  d.TagPreScan.SetLong(0, 0);
  d.EndScanBank();
  EXPECT_EQ(d.TagPreScan.SDKTagLongC::GetLong(0), 0);
  EXPECT_EQ(d.TagPreScan.GetLong(0), 0);
}

// The prescan view: the library calls the driver back phase by phase on
// the panel's thread and ends with the user's answer (here the script's),
// a phase's error or the driver's stop.
namespace prescan_view {
// The callback runs on the panel's thread while a test may watch the
// phases from its own.
std::mutex phasesLock;
std::vector<int32_t> phases;
std::vector<intptr_t> finishValues;
int32_t failPhase = 0, failCode = 0;
uint32_t status = 0;
const std::vector<uint8_t> page(40 * 30, 200);
int32_t Callback(void*, int32_t phase, intptr_t value, void* data, int32_t*) {
  {
    std::lock_guard<std::mutex> hold(phasesLock);
    phases.push_back(phase);
  }
  if (phase == failPhase) return failCode;
  if (phase == TOV_PRESCAN_FILTERIMAGE) {
    auto* image = static_cast<PanelPrescanImage*>(data);
    if (!image || image->size < sizeof(PanelPrescanImage)) return PIX_ERR_NOTSUPPORTED;
    image->data = page.data();
    image->width = 40;
    image->lines = 30;
    image->bytesPerLine = 40;
    image->dataSize = uint32_t(page.size());
    image->bitsPerSample = 8;
    image->samplesPerPixel = 1;
    image->xResolution = image->yResolution = 100;
  }
  if (phase == TOV_PRESCAN_TIMER) *static_cast<uint32_t*>(data) = status;
  if (phase == TOV_PRESCAN_VIEWFINISH) finishValues.push_back(value);
  return 0;
}
}  // namespace prescan_view

TEST_F(PanelTest, ThePrescanViewEndsWithTheUsersAnswerAPhasesErrorOrTheDriversStop) {
  MakePanel();
  using namespace prescan_view;
  const std::vector<int32_t> viewed = {TOV_PRESCAN_READIMAGE, TOV_PRESCAN_FILTERIMAGE, TOV_PRESCAN_TIMER,
                                       TOV_PRESCAN_VIEWFINISH};
  struct Case {
    const char* script;
    int32_t failPhase, failCode;
    uint32_t status;
    int32_t result;
    std::vector<int32_t> phases;
    intptr_t finish;  // the finish phase's value, -1 when it is not called
  };
  const Case cases[] = {
      {"scan", 0, 0, 0, 0, viewed, kPrescanViewAccepted},
      {"new", 0, 0, 0, PIX_ERR_PRESCAN_NEWSCAN, viewed, 0},
      // A setting changed in the view first: the page is shown again.
      {"brightness=150,new", 0, 0, 0, PIX_ERR_PRESCAN_NEWSCAN,
       {TOV_PRESCAN_READIMAGE, TOV_PRESCAN_FILTERIMAGE, TOV_PRESCAN_FILTERIMAGE, TOV_PRESCAN_TIMER,
        TOV_PRESCAN_VIEWFINISH},
       0},
      {"stop", 0, 0, 0, PIX_ERR_CANCEL, viewed, 0},
      {"scan", 0, 0, 0x20000, PIX_ERR_CANCEL, viewed, 0},
      {"scan", TOV_PRESCAN_TIMER, PIX_ERR_CANCEL, 0, PIX_ERR_CANCEL, viewed, 0},
      {"scan", TOV_PRESCAN_FILTERIMAGE, PIX_ERR_SOFTWARE, 0, PIX_ERR_SOFTWARE,
       {TOV_PRESCAN_READIMAGE, TOV_PRESCAN_FILTERIMAGE, TOV_PRESCAN_VIEWFINISH}, 0},
      {"scan", TOV_PRESCAN_READIMAGE, 5, 0, 5, {TOV_PRESCAN_READIMAGE}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " " + std::to_string(c.failPhase) + " " + std::to_string(c.status));
    ::setenv("VX_PANEL_PRESCAN", c.script, 1);
    phases.clear();
    finishValues.clear();
    failPhase = c.failPhase;
    failCode = c.failCode;
    status = c.status;
    EXPECT_EQ(Panel().Prescan(&prescan_view::Callback, true), c.result);
    EXPECT_EQ(phases, c.phases);
    EXPECT_EQ(finishValues, c.finish < 0 ? std::vector<intptr_t>{} : std::vector<intptr_t>{c.finish});
    EXPECT_EQ(ui::FindWindow("Prescan"), 0u) << "the view is gone";
    // Each view reads the script from its start again.
    ::unsetenv("VX_PANEL_PRESCAN");
  }
  failPhase = 0;
  status = 0;
}

TEST_F(PanelTest, ThePrescanViewShowsThePageAndTakesTheUsersButtons) {
  MakePanel();
  using namespace prescan_view;
  ::setenv("VX_PANEL_PRESCAN", "wait", 1);
  phases.clear();
  auto result = std::async(std::launch::async, [&] { return Panel().Prescan(&prescan_view::Callback, true); });
  // A step that fails returns with the view still open, and the future's
  // end would wait on the view's thread for ever: answer the view first.
  struct AnswerView {
    decltype(result)& pending;
    ~AnswerView() {
      for (int i = 0; i < 200 && pending.valid() && pending.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i)
        if (const ui::WindowId open = ui::FindWindow("Prescan")) ui::Click(ui::GetDlgItem(open, 1102));
    }
  } answerView{result};
  // The view's window exists, hidden, before its controls are made: it is
  // shown only once they are all there.
  ASSERT_TRUE(vxtest::WaitUntil([] {
    const ui::WindowId open = ui::FindWindow("Prescan");
    return open != 0 && ui::IsWindowVisible(open);
  }));
  const ui::WindowId view = ui::FindWindow("Prescan");
  // The page as the driver described it, scaled into the view.
  const ui::WindowId picture = ui::GetDlgItem(view, 1100);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(picture) == "40x30"; }));
  const ui::Image shown = ui::FindImage(ui::GetImage(picture));
  EXPECT_EQ(shown.width, 40);
  EXPECT_EQ(shown.height, 30);
  ASSERT_FALSE(shown.pixels.empty());
  EXPECT_EQ(shown.pixels[0], 0xFFC8C8C8u);
  // Nobody answered: the view waits, checking the driver's status.
  ASSERT_TRUE(vxtest::WaitUntil([] {
    std::lock_guard<std::mutex> hold(phasesLock);
    return std::count(phases.begin(), phases.end(), int32_t{TOV_PRESCAN_TIMER}) >= 2;
  }));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(view, 1102)));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(result.get(), PIX_ERR_PRESCAN_NEWSCAN);
  ::unsetenv("VX_PANEL_PRESCAN");
}

TEST_F(PanelTest, TheDriversPrescanCallbackChecksTheStopAndLeavesThePanelWaiting) {
  MakePanel();
  int32_t out = 0;
  EXPECT_EQ(SDK_DRIVERC::DriverPrescanProc(&d, 1005, 0, nullptr, &out), PIX_ERR_NOTHANDLED);
  int other = 0;
  EXPECT_EQ(SDK_DRIVERC::DriverPrescanProc(&other, TOV_PRESCAN_TIMER, 0, nullptr, &out), PIX_ERR_NOTHANDLED)
      << "a driver without a panel";
  uint32_t status = 0;
  M().m_bCancelRequested = 1;
  EXPECT_EQ(SDK_DRIVERC::DriverPrescanProc(&d, TOV_PRESCAN_TIMER, 0, &status, &out), PIX_ERR_CANCEL);
  EXPECT_EQ(status, 0x20000u);
  M().m_bCancelRequested = 0;
  EXPECT_EQ(SDK_DRIVERC::DriverPrescanProc(&d, TOV_PRESCAN_READIMAGE, 0, nullptr, &out), 0);
  EXPECT_EQ(M().m_dwPrescanThreadId.load(), platform::CurrentThreadId());
  // The user took the page: the panel leaves its prescan state for the
  // wait; a view ended otherwise leaves the panel as it is.
  d.SetPanelState(2, false);
  EXPECT_EQ(SDK_DRIVERC::DriverPrescanProc(&d, TOV_PRESCAN_VIEWFINISH, 0, nullptr, &out), 0);
  EXPECT_EQ(d.GetPanelState(0) & 0x0F, 2u);
  EXPECT_EQ(SDK_DRIVERC::DriverPrescanProc(&d, TOV_PRESCAN_VIEWFINISH, kPrescanViewAccepted, nullptr, &out), 0);
  EXPECT_NE(d.GetPanelState(0) & 0x0F, 2u);
}

TEST_F(PanelTest, ThePanelStepsOutOfTheCursorsWayOnlyWhenClose) {
  MakePanel();
  M().m_bPanelMoveAway = 1;
  ui::SetDesktopRect({0, 0, 1000, 800});
  struct Case {
    ui::Rect panel;
    ui::Point cursor;
    ui::Rect expected;
  };
  const Case cases[] = {
      // Upper half: below the cursor.
      {{100, 100, 300, 200}, {36, 150}, {100, 214, 300, 314}},
      {{100, 100, 300, 200}, {35, 150}, {100, 100, 300, 200}},
      {{100, 100, 300, 200}, {200, 264}, {100, 328, 300, 428}},
      {{100, 100, 300, 200}, {200, 265}, {100, 100, 300, 200}},
      // Lower half: above it.
      {{100, 500, 300, 600}, {200, 550}, {100, 386, 300, 486}},
  };
  for (const Case& c : cases) {
    ui::MoveWindow(Window(), c.panel);
    ui::SetCursorPos(c.cursor);
    d.ShowScanPanel(5, true);
    EXPECT_EQ(ui::GetWindowRect(Window()), c.expected) << c.cursor.x << "," << c.cursor.y;
  }
  // Hiding, or showing without the move, leaves it where it is.
  ui::MoveWindow(Window(), {100, 100, 300, 200});
  ui::SetCursorPos({150, 150});
  d.ShowScanPanel(0, true);
  d.ShowScanPanel(5, false);
  EXPECT_EQ(ui::GetWindowRect(Window()), (ui::Rect{100, 100, 300, 200}));
}

TEST_F(PanelTest, CallbacksAnswerTheirRequests) {
  MakePanel();
  // Kind, status, device change and the unknown.
  EXPECT_EQ(Callback(17, 2), 0);
  EXPECT_TRUE(Panel().IsPrescanKind());
  EXPECT_EQ(Callback(17, 1), 0);
  EXPECT_FALSE(Panel().IsPrescanKind());
  uint32_t status = 99;
  EXPECT_EQ(Callback(19, 0, &status), 0);
  EXPECT_EQ(status, 0u);
  Panel().SetStatusOperation([](SDK_DRIVERC*) -> uint32_t { return 0x55; });
  EXPECT_EQ(Callback(19, 0, &status), 0);
  EXPECT_EQ(status, 0x55u);
  EXPECT_EQ(Callback(99), PIX_ERR_NOTHANDLED);
  char caption[256] = {};
  EXPECT_EQ(Callback(22, kPanelPrescan, caption), 0);
  EXPECT_STREQ(caption, "Prescan (Alt+N)");
  // Request 1 translates the panel's texts.
  kit::AddTranslation(1031, "Stop", "Halt");
  kit::SetCurrentLanguage(1031);
  EXPECT_EQ(Callback(1, 0, &status), 0);
  EXPECT_EQ(ui::GetWindowText(Control(kPanelStop)), "Halt");
  // A driver the library does not know has no panel.
  int other = 0;
  EXPECT_EQ(TovPanelC::RequestCallback(&other, 0, 19, 0, &status), PIX_ERR_NOTHANDLED);
  // EndDriver deletes the panel object: a driver without one has no panel
  // to answer for.
  const auto window = Panel().WindowHandle();
  d.EndDriver();
  EXPECT_EQ(TovPanelC::RequestCallback(&d, window, 33, 7, nullptr), PIX_ERR_NOTHANDLED);
  EXPECT_EQ(TovPanelC::RequestCallback(&d, window, 21, 0, nullptr), PIX_ERR_NOTHANDLED);
}

TEST_F(PanelTest, StartPressesOkOfTheOpenDialogWhenAsked) {
  MakePanel();
  d.ShowScanPanel(5, false);
  const ui::WindowId dialog = ui::CreateWindow(0, {ui::ControlKind::Window, 0, "Settings", {}});
  std::vector<ui::Message> seen;
  M().m_hDriverDialog = dialog;
  ui::Click(Control(kPanelStart));
  EXPECT_TRUE(ui::PumpMessages());
  M().m_bPanelAutoStart = 1;
  ui::Click(Control(kPanelStart));
  ui::Message msg;
  ASSERT_EQ(ui::GetMessage(msg, 0), ui::GetResult::Message);
  EXPECT_EQ(msg.window, dialog);
  EXPECT_EQ(msg.message, ui::kMsgCommand);
  EXPECT_EQ(msg.wParam, 1u);
  ui::DestroyWindow(dialog);
}

TEST_F(PanelTest, LockedNotificationsRefuseCallbacksAndALockWaitsForThoseRunning) {
  MakePanel();
  Panel().LockNotificationMessage();
  uint32_t status = 0;
  EXPECT_EQ(Callback(19, 0, &status), PIX_ERR_LOCKED);
  Panel().UnlockNotificationMessage();

  static platform::Event entered(true, false), release(true, false);
  entered.Reset();
  release.Reset();
  Panel().SetStatusOperation([](SDK_DRIVERC*) -> uint32_t {
    entered.Set();
    release.Wait(vxtest::kWaitMs);
    return 1;
  });
  auto running = std::async(std::launch::async, [&] { return Callback(19, 0, &status); });
  ASSERT_TRUE(entered.Wait(10000));
  std::atomic<bool> locked{false};
  std::thread locker([&] {
    Panel().LockNotificationMessage();
    locked = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(locked) << "the lock must wait for the callback in progress";
  release.Set();
  EXPECT_EQ(running.get(), 0);
  locker.join();
  EXPECT_TRUE(locked);
  EXPECT_EQ(Callback(19, 0, &status), PIX_ERR_LOCKED);
}

TEST(PanelCaption, AccessKeysBecomeAltShortcuts) {
  struct Case {
    int id;
    const char* expected;
  };
  const Case english[] = {
      {kPanelPrescan, "Prescan (Alt+N)"},
      {kPanelBrightnessLabel, "Brightness (Alt+B)"},
      {kPanelScanningSide, "Scanning Side (Alt+S)"},
      {kPanelBatchSeparation, "Batch Separation (Alt+T)"},
      {kPanelStart, "Start~button"},
      {kPanelContrast, "Contrast"},
      {1003, "error -4433"},
      {1016, "error -4433"},
  };
  for (const Case& c : english) EXPECT_EQ(Caption(c.id), c.expected) << c.id;
  // A key in parentheses goes with them; "&&" is no key.
  kit::AddTranslation(1041, "Presca&n", "Vorab(&V) :");
  kit::AddTranslation(1041, "&Contrast :", "K&&ontrast");
  kit::AddTranslation(1041, "(Alt+%s)", "[Alt-%s]");
  kit::SetCurrentLanguage(1041);
  EXPECT_EQ(Caption(kPanelPrescan), "Vorab [Alt-V]");
  EXPECT_EQ(Caption(kPanelContrastLabel), "K&&ontrast");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

TEST_F(PanelTest, TextCallbackTranslatesAndGivesErrorTexts) {
  kit::AddTranslation(1031, "Start", "Los");
  kit::SetCurrentLanguage(1031);
  char16_t buffer[64] = {};
  PanelTextRequest request{};
  request.size = sizeof request;
  request.flags = 1;
  request.driver = &d;
  request.text = u"Start";
  request.buffer = buffer;
  request.length = 64;
  EXPECT_EQ(TovPanelC::TextCallback(&request), 1);
  EXPECT_EQ(std::u16string(buffer), u"Los");
  request.length = 3;
  EXPECT_EQ(TovPanelC::TextCallback(&request), 1);
  EXPECT_EQ(std::u16string(buffer), u"Lo");
  request.flags = 2;
  request.code = -4433;
  request.length = 64;
  EXPECT_EQ(TovPanelC::TextCallback(&request), 1);
  char expected[SDK_DRIVERC::kErrorTextSize] = {};
  d.GetErrorText(-4433, expected);
  EXPECT_EQ(std::u16string(buffer).size(), std::strlen(expected));
  request.flags = 4;
  EXPECT_EQ(TovPanelC::TextCallback(&request), 0);
  request.size = 8;
  EXPECT_EQ(TovPanelC::TextCallback(&request), 0);
}

TEST(PanelDialogText, TranslateDialogReplacesEveryTextItHasATranslationFor) {
  const ui::WindowId dialog = ui::CreateWindow(0, {ui::ControlKind::Window, 0, "Settings", {}});
  const ui::WindowId ok = ui::CreateWindow(dialog, {ui::ControlKind::Button, 1, "OK", {}});
  const ui::WindowId other = ui::CreateWindow(dialog, {ui::ControlKind::Static, 2, "VX-2200A", {}});
  kit::AddTranslation(1036, "Settings", "Paramètres");
  kit::AddTranslation(1036, "OK", "D'accord");
  kit::SetCurrentLanguage(1036);
  SDK_DRIVERC::TranslateDialog(dialog, nullptr);
  EXPECT_EQ(ui::GetWindowText(dialog), "Paramètres");
  EXPECT_EQ(ui::GetWindowText(ok), "D'accord");
  EXPECT_EQ(ui::GetWindowText(other), "VX-2200A");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  ui::DestroyWindow(dialog);
}

TEST_F(NoPanelLibrary, HelpFileIsTheLanguagesThenItsPrimaryThenEnglish) {
  EXPECT_STREQ(Panel().HelpFile(), "VX2200A.HLP");
  const std::filesystem::path help = tree_->Root() / "ProgramFiles" / "Torvi Electronics" / "Help";
  kit::SetCurrentLanguage(0x0807);
  for (const char* folder : {"0009", "0007", "0807"}) {
    std::filesystem::create_directories(help / folder);
    vxtest::WriteFile(help / folder / "VX2200A.HLP", "help");
    TovPanelC panel(&d, "VX2200A.DLG");
    EXPECT_EQ(std::string(panel.HelpFile()), (help / folder / "VX2200A.HLP").string());
  }
}

// The panel library's log and settings functions, called as the driver's
// bindings call them.
class PanelLibraryLog : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    module_ = platform::Module::LoadPath(VX_TEST_TOVPANEL_LIB);
    ASSERT_NE(module_, nullptr);
  }
  template <class Fn>
  Fn F(const char* name) {
    Fn fn = module_->Function<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  std::unique_ptr<platform::Module> module_;
};

TEST_F(PanelLibraryLog, LinesGoToTheProgramsLogWhichIsMovedAsideWhenFull) {
  auto setFile = F<int32_t (*)(const char*)>("SetLogFileA");
  auto getFile = F<uint32_t (*)(char*, uint32_t)>("GetLogFileA");
  auto setMax = F<int32_t (*)(uint32_t)>("SetLogMaxSize");
  auto getMax = F<uint32_t (*)()>("GetLogMaxSize");
  auto write = F<int32_t (*)(const char*)>("WriteLogA");
  auto message = F<int32_t (*)(void*, uint32_t, uint32_t, void*, const int32_t*)>(
      "WriteHandleMessageLog");
  EXPECT_EQ(setFile("../escape"), 0) << "a name, never a path";
  ASSERT_EQ(setFile("isisscan"), 1);
  char path[512] = {};
  getFile(path, sizeof path);
  EXPECT_EQ(std::string(path), (logtest::TempFolder() / "TovPanel_isisscan.LOG").string());
  EXPECT_EQ(getMax(), 0x80000u);
  setMax(40);
  EXPECT_EQ(write("first line"), 0);
  const int32_t result = -4501;
  message(nullptr, 0x301, 7, nullptr, &result);
  // That line did not fit beside the first: the first went aside.
  EXPECT_EQ(logtest::ReadLines(std::string(path) + ".bak"), std::vector<std::string>{"first line"});
  const std::vector<std::string> lines = logtest::ReadLines(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\tout\t"), std::string::npos);
  EXPECT_NE(lines[0].find("\t-4501"), std::string::npos);
}

TEST_F(PanelLibraryLog, ErrorNamesMemoryMapAndSettings) {
  auto constant = F<int32_t (*)(int32_t, char*, uint32_t, int32_t, uint32_t)>("GetConstantStringA");
  char name[64] = {};
  EXPECT_GT(constant(-4526, name, sizeof name, 4, 0), 0);
  EXPECT_STREQ(name, "PIX_ERR_STOP");
  EXPECT_EQ(constant(-1, name, sizeof name, 4, 0), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(constant(-4526, name, sizeof name, 2, 0), 0);

  auto map = F<int32_t (*)(int32_t (*)(const char*, void*), uint32_t, void*)>("VMMap");
  int lines = 0;
  const int32_t counted = map([](const char*, void* n) -> int32_t { return ++*static_cast<int*>(n); },
                              0, &lines);
  EXPECT_GT(counted, 0);
  EXPECT_EQ(counted, lines);

  // The settings live in "setscan.ini", as they do without the library.
  auto writeSetting = F<int32_t (*)(const char*, const char*, const char*)>("WritePixProfileString");
  auto readInt = F<int32_t (*)(const char*, const char*, int32_t)>("GetPixProfileInt");
  ASSERT_EQ(writeSetting("VX2200A", "WriteLog", "2"), 1);
  EXPECT_EQ(readInt("VX2200A", "WriteLog", 0), 2);
  EXPECT_EQ(platform::profile::GetInt("setscan.ini", "VX2200A", "WriteLog", 0), 2);
}

TEST_F(PanelLibraryLog, PanelLogWritesOnlyWhileEnabledAndClosesWithTheHostsName) {
  const std::filesystem::path file = logtest::TempFolder() / "TovPanel_scan.exe.LOG";
  {
    CPanelLog log("C:\\Program Files\\App\\scan.exe");
    ASSERT_TRUE(log.HasLibrary());
    EXPECT_EQ(log.Write("hidden"), 0);
    char name[64] = {};
    EXPECT_GT(log.ConstantString(-4501, name, sizeof name, 4, 0), 0) << "names are had while disabled";
    EXPECT_STREQ(name, "PIX_ERR_NOTSUPPORTED");
    log.Enable(true);
    EXPECT_EQ(log.Write("shown"), 0);
    EXPECT_EQ(log.WriteHandleMessage(nullptr, 0x301, 1, nullptr, nullptr), 0);
  }
  const std::vector<std::string> lines = logtest::ReadLines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "shown");
  EXPECT_EQ(lines[1].rfind("\tin\t", 0), 0u);
  EXPECT_EQ(lines[2], "\tout\t\tTerminate\tC:\\Program Files\\App\\scan.exe");
}

TEST(PanelLogWithoutLibrary, AnswersMinusOneOnlyWhenItWouldHaveWritten) {
  libtest::StagedTree tree;
  CPanelLog log("/usr/bin/isisscan");
  EXPECT_FALSE(log.HasLibrary());
  EXPECT_EQ(log.Write("x"), 0);
  log.Enable(true);
  EXPECT_EQ(log.Write("x"), -1);
  EXPECT_EQ(log.WriteHandleMessage(nullptr, 0, 0, nullptr, nullptr), -1);
  char name[8] = {};
  EXPECT_EQ(log.ConstantString(-4501, name, sizeof name, 4, 0), -1);
  log.DumpMemoryMap([](const char*, void*) -> int32_t { return 0; }, 0, nullptr);
  log.Close();
}
