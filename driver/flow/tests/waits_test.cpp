// The page flow's waits: the wait for the next sheet through the panel with
// its poll, the give-up of a page while the driver ends, the separator
// page, the panel's brightness and contrast in every window, the timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../core/tests/model_panel_test_support.h"
#include "core/BatchRecords.h"
#include "core/DriverMembers.h"
#include "core/InquiryInformation.h"
#include "core/ModelDescription.h"
#include "core/SDK_DRIVERC.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "ui/window.h"
#include "test_support.h"

namespace {

// This bit can come with either go or stop in one answer, so tests interested only in go or stop
// mask the answer before comparing it.
constexpr uint32_t kSeparationKey = 0x40000;
constexpr uint32_t kPollMs = 1;
// A wait polling every millisecond should end long before this; the limit is there so that a wait
// that misses its signal is reported as a failure.
constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr long kNoAutomaticStart = 2;
constexpr long kPanelPartitionState = 0x04;

// What the test's check answers: 0 on the polls before `answerFrom`, then
// `answer`. It notes whether the panel-waiting byte was set meanwhile.
std::atomic<uint32_t> g_answer{0};
// These are atomic because the check may run on the thread of a wait while the test's own thread
// reads them. They outlive a test, so SetUp puts them back.
std::atomic<int> g_answerFrom{0};
std::atomic<int> g_polls{0};
std::atomic<bool> g_sawPanelWaiting{false};

// The count is compared before it is raised. With `g_answerFrom` at 1, the first poll compares 0
// with 1 and answers 0, the second compares 1 with 1 and gives `g_answer`; with 0, the very first
// poll gives it.
uint32_t TestCheck(SDK_DRIVERC* driver) {
  if (driver->Members()->m_PanelKeys.IsWaiting()) g_sawPanelWaiting = true;
  return g_polls++ >= g_answerFrom ? g_answer.load() : 0u;
}

// Counts the calls of both yield functions below, so that a case can tell "not asked" from "asked
// and told to go on", which give the same answer of 0.
std::atomic<int> g_yieldCalls{0};
long YieldStop() {
  ++g_yieldCalls;
  return 1;
}
long YieldGoOn() {
  ++g_yieldCalls;
  return 0;
}

// Holds a driver with a panel but nothing that ends a wait by itself: a test supplies the ending
// through the check's answer, a button, a request or one of the driver's flags. Wait runs on the
// caller's thread, WaitWhile on a second one, so that the test can act in the meantime.
class WaitsTest : public paneltest::ModelPanelTest {
 protected:
  void SetUp() override {
    ModelPanelTest::SetUp();
    d.Device().Open("STI - 0000");
    // No automatic start on paper in the feeder: only the panel, the
    // application and the driver end a wait here.
    d.ManualFeedEx.SetLong(0, kNoAutomaticStart);
    MakePanel(nullptr);
    // The start leaves the application's requests as it found them.
    d.CancelRequested = 0;
    d.StopRequested = 0;
    M().m_bCancelRequested = 0;
    Answer(0, 0);
    // These two are not covered by Answer, and a value left by an earlier test would falsify what
    // the next one reads.
    g_sawPanelWaiting = false;
    g_yieldCalls = 0;
  }
  // Batches partitioned through the panel.
  void AllowPanelPartition() {
    M().m_Caps.panelPartitionSupported = 1;
    // The bit is added to the word rather than assigned, so the state bits already there are kept.
    M().m_Caps.panelStateWord |= kPanelPartitionState;
  }
  DriverMembersC& M() { return *d.Members(); }
  // The qualified name calls SDKTagLongC's own SetLong even where the tag's class overrides it.
  // Tests that depend on the value therefore read it back before they go on.
  static void SetLong(SDKTagLongC& tag, long v) { tag.SDKTagLongC::SetLong(0, v); }
  // `from` counts polls from this call on, because the count restarts here. Call it before a wait
  // begins, not during one: the three values are set one after another, and a running check could
  // see a mix of them.
  static void Answer(uint32_t answer, int from) {
    g_answer = answer;
    g_answerFrom = from;
    g_polls = 0;
  }
  // The answer is turned into an unsigned value so that it compares directly with the go, stop and
  // key bits. Without an argument the scripted TestCheck is polled; passing NextPageWaitCallback
  // polls the driver's own check instead.
  uint32_t Wait(SDK_DRIVERC::PanelWaitCheck check = &TestCheck) {
    return static_cast<uint32_t>(d.SDK_DRIVERC::WaitNextPageByPanel(check, 2, kPollMs));
  }
  // The wait on a thread of its own; its answer, or 0xFFFFFFFF when it
  // did not end in time (after which it is cancelled, so that it ends).
  uint32_t WaitWhile(const std::function<void()>& meanwhile) {
    // `meanwhile` runs on the test's thread while the wait polls on the other. An ASSERT failing
    // inside it leaves only that function, so the code below still runs and still collects the
    // wait.
    auto wait = std::async(std::launch::async, [&] { return Wait(); });
    meanwhile();
    if (wait.wait_for(kWaitLimit) == std::future_status::timeout) {
      // The cancel has to come before `get`, which blocks until the wait has returned.
      d.CancelRequested = 1;
      wait.get();
      // All bits are set here, so after masking with go and stop both remain, and the result
      // equals neither answer alone.
      return 0xFFFFFFFFu;
    }
    return wait.get();
  }
};

// The check is ready to say go at its first poll, so a wait that polled in spite of the missing
// panel or the pending request would show both in its answer and in the poll count.
TEST_F(WaitsTest, StopsAtOnceWithoutAPanelOrWithACancelOrStopPending) {
  struct Case {
    const char* name;
    bool panel, cancel, stop;
  };
  for (const Case& c : {Case{"no panel object", false, false, false},
                        Case{"cancel pending", true, true, false},
                        Case{"stop pending", true, false, true}}) {
    SCOPED_TRACE(c.name);
    // Only the pointer is taken away for the case; it is put back right after the wait, since the
    // later cases need the panel.
    TovPanelC* panel = M().m_pTovPanel;
    if (!c.panel) M().m_pTovPanel = nullptr;
    d.CancelRequested = c.cancel;
    d.StopRequested = c.stop;
    Answer(kWaitGo, 0);
    EXPECT_EQ(Wait(), kWaitStop);
    M().m_pTovPanel = panel;
    EXPECT_EQ(g_polls, 0) << "the panel is not asked";
    // A pending request is used up by the wait that it stops. Without this, one cancel would also
    // stop the wait after it.
    if (c.panel) {
      EXPECT_EQ(d.CancelRequested, 0);
      EXPECT_EQ(d.StopRequested, 0);
    }
  }
}

// In these cases a go separates at this page when the key's bit is set or the partition is 1, and
// otherwise at the next page; a stop leaves no separation, even with the key. The batch request
// survives only where a go separates at this page, job separation is on and the partition is not
// 0. So key, partition 2 and detection 1 give this page and 1, while detection 0 gives this page
// and 0.
TEST_F(WaitsTest, TheAnswerDecidesTheSeparation) {
  struct Case {
    const char* name;
    long partition, detectJobSep;
    uint32_t answer;
    int separation;  // CScannerSeparation
    uint8_t pending;
  };
  const Case cases[] = {
      {"go with the key, no partition", 0, 1, kWaitGo | kSeparationKey, CScannerSeparation::kThisPage, 0},
      {"go with the key, no job separation", 2, 0, kWaitGo | kSeparationKey, CScannerSeparation::kThisPage, 0},
      {"go with the key, panel partition", 2, 1, kWaitGo | kSeparationKey, CScannerSeparation::kThisPage, 1},
      {"go, automatic partition", 1, 1, kWaitGo, CScannerSeparation::kThisPage, 1},
      {"go, panel partition without the key", 2, 1, kWaitGo, CScannerSeparation::kNextPage, 0},
      {"go without the key or partition", 0, 0, kWaitGo, CScannerSeparation::kNextPage, 0},
      {"stop with the key", 2, 1, kWaitStop | kSeparationKey, CScannerSeparation::kNone, 0},
  };
  AllowPanelPartition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLong(d.TagBatchPartition, c.partition);
    SetLong(d.DetectJobSep, c.detectJobSep);
    ASSERT_EQ(d.TagBatchPartition.GetLongValue(0), c.partition);
    ASSERT_EQ(d.DetectJobSep.GetLongValue(0), c.detectJobSep);
    // Each case starts from the next page, so a result of this page or none can only have been set
    // by the wait, not left by the case before.
    M().m_ScannerSeparation.SetNextPage();
    // A request pending from before the wait is the wait's to decide.
    M().m_bBatchSepRequest = 1;
    // The first poll answers 0 and the second gives the case's answer, so the wait must also go on
    // past a poll that decides nothing.
    Answer(c.answer, 1);
    g_sawPanelWaiting = false;
    EXPECT_EQ(Wait(), c.answer);
    EXPECT_EQ(M().m_ScannerSeparation.Get(), c.separation);
    EXPECT_EQ(M().m_bBatchSepRequest, c.pending);
    // The flag must be up while the check is polled and down again once the wait has returned,
    // whichever way it ended.
    EXPECT_TRUE(g_sawPanelWaiting);
    EXPECT_FALSE(M().m_PanelKeys.IsWaiting());
  }
}

// The check answers 0 throughout, so only the clicked button can end the wait.
TEST_F(WaitsTest, ThePanelsButtonsAnswerTheWait) {
  struct Case {
    int button;
    uint32_t expected;
  };
  for (const Case c : {Case{kPanelStart, kWaitGo}, Case{kPanelStop, kWaitStop}}) {
    SCOPED_TRACE(c.button);
    Answer(0, 0);
    const uint32_t answer = WaitWhile([&] {
      // Once the check is polled, the panel waits for a button.
      ASSERT_TRUE(vxtest::WaitUntil([] { return g_polls != 0; }));
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(d.GetPanelWindow(1), c.button)));
    });
    // Only go and stop are compared; other bits in the answer do not matter here.
    EXPECT_EQ(answer & (kWaitGo | kWaitStop), c.expected);
  }
}

// Each way of ending is raised while the wait is already polling on its own thread. All four must
// give the same result: a stop, no separation and both requests cleared.
TEST_F(WaitsTest, ACancelOrTheDriversEndStopsARunningWait) {
  enum Stop { kCancel, kStop, kEnding, kFilterFailed };
  struct Case {
    const char* name;
    Stop stop;
  };
  const Case cases[] = {
      {"the application cancels", kCancel},
      {"the application stops", kStop},
      {"the driver ends", kEnding},
      {"the filter thread failed", kFilterFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The model's own check: nothing on the panel, no paper to start on.
    auto wait = std::async(std::launch::async,
                           [&] { return Wait(&SDK_DRIVERC::NextPageWaitCallback); });
    // Let it poll a few times first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    switch (c.stop) {
      case kCancel: d.SetScanCancel(); break;
      case kStop: d.StopRequested = 1; break;
      case kEnding: M().m_bEnding = 1; break;
      case kFilterFailed: M().m_bFilterTerminated = 1; break;
    }
    ASSERT_NE(wait.wait_for(kWaitLimit), std::future_status::timeout);
    EXPECT_EQ(wait.get(), kWaitStop);
    EXPECT_EQ(d.CancelRequested, 0) << "a stop clears the kit's requests";
    EXPECT_EQ(d.StopRequested, 0);
    EXPECT_EQ(M().m_ScannerSeparation.Get(), CScannerSeparation::kNone);
    // All cases share one driver, so a flag left set would end the next case's wait before its own
    // stop was raised.
    M().m_bEnding = 0;
    M().m_bFilterTerminated = 0;
    M().m_bCancelRequested = 0;
  }
}

// The flag is up before the wait's thread exists. The wait must therefore look at its state and
// not only notice it changing between polls.
TEST_F(WaitsTest, ADriverEndingBeforeTheFirstPollStillEndsTheWait) {
  M().m_bEnding = 1;
  auto wait = std::async(std::launch::async,
                         [&] { return Wait(&SDK_DRIVERC::NextPageWaitCallback); });
  ASSERT_NE(wait.wait_for(kWaitLimit), std::future_status::timeout);
  EXPECT_EQ(wait.get(), kWaitStop);
  M().m_bEnding = 0;
}

// The panel-waiting flag is what marks the first poll: while it is set the callback leaves the
// yield function alone and clears the flag, so the next call counts as a later poll. There the
// yield function's 1 becomes a stop and its 0 lets the wait go on.
TEST_F(WaitsTest, TheCallbackAsksTheYieldFunctionOnlyAfterTheFirstPoll) {
  struct Case {
    const char* name;
    long (*yield)();
    bool panelWaiting;
    int calls;
    uint32_t expected;
  };
  const Case cases[] = {
      {"first poll: the panel only", &YieldStop, true, 0, 0},
      {"later poll, the application says stop", &YieldStop, false, 1, kWaitStop},
      {"later poll, the application goes on", &YieldGoOn, false, 1, 0},
      {"no yield function", nullptr, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLong(d.TwainYieldProc, static_cast<long>(reinterpret_cast<intptr_t>(c.yield)));
    g_yieldCalls = 0;
    // The optional keeps the waiting mark's object alive until the end of the case, so the flag
    // found cleared below was cleared by the callback and not by this object's destructor.
    std::optional<CPanelKeys::Waiting> waiting;
    if (c.panelWaiting) waiting.emplace(M().m_PanelKeys);
    EXPECT_EQ(SDK_DRIVERC::NextPageWaitCallback(&d) & (kWaitGo | kWaitStop), c.expected);
    EXPECT_EQ(g_yieldCalls, c.calls);
    EXPECT_FALSE(M().m_PanelKeys.IsWaiting()) << "the model's check clears it";
  }
  SetLong(d.TwainYieldProc, 0);
}

TEST_F(WaitsTest, ADriverEndingGivesUpTheNextPageStartAndDataRequest) {
  using modeltest::Thrown;
  // These two calls are the control: with the driver not ending, nothing is thrown, so the cancel
  // codes further down come from the ending flag.
  EXPECT_EQ(Thrown([&] { d.MeasureAheadonpagescanByScanReadData(); }), 0);
  EXPECT_EQ(Thrown([&] { d.MeasureAheadonpagescanByScanPageStart(); }), 0);
  M().m_bEnding = 1;
  SDKMsgPtr message;
  EXPECT_EQ(Thrown([&] { d.ScanReadDataNext(message, 0); }), PIX_ERR_CANCEL);
  EXPECT_EQ(Thrown([&] { d.ScanPageStart(); }), PIX_ERR_CANCEL);
  EXPECT_EQ(M().m_ScanHooks.Bits(), 0u) << "the cancel hook has ended";
  M().m_bEnding = 0;
}

// PostPageTags puts its messages into the scan queue, and the test reads them back in order. Tags
// are checked by value as they come and by sequence at the end; the data must be a single line.
TEST_F(WaitsTest, ASeparatorPageIsItsTagsAndOneBlankLine) {
  struct Case {
    const char* name;
    long samples, bits;
    bool colour;
    long compression;
  };
  const Case cases[] = {
      {"grey", 1, 8, false, 1},
      {"colour", 3, 8, true, 1},
      {"black and white", 1, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.Compression.SDKTagLongC::SetLong(0, c.compression);
    ASSERT_EQ(d.Compression.GetLongValue(0), c.compression);
    d.SamplesPerPixel.SetLongValue(0, c.samples);
    d.BitsPerSample.SetLongValue(0, c.bits);
    d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(300));
    d.YResolution.SDKTagRatC::SetRat(0, SDKRatC(200));
    ASSERT_EQ(d.SamplesPerPixel.GetLongValue(0), c.samples);
    ASSERT_EQ(d.BitsPerSample.GetLongValue(0), c.bits);
    // The expected Y resolution is read back from the tag instead of taken as 200, so the check
    // follows what the driver holds after the setting.
    const long yResolution = d.YResolution.GetRatValue(0).ToLong();
    const int32_t width = d.GetMaxWidthDots(300);
    // Messages queued earlier are dropped first, since the sequence below is compared whole and
    // one leftover tag would break it.
    while (M().m_qScan.Get(0)) {
    }
    d.PostPageTags();

    std::vector<uint16_t> tags;
    std::vector<SDKMsgPtr> data;
    while (SDKMsgPtr msg = M().m_qScan.Get(0)) {
      if (msg->Kind() == SDKMsgKind::TagLong) {
        const auto* tag = static_cast<const SDKMsgTagLongC*>(msg.get());
        tags.push_back(tag->m_nTag);
        if (tag->m_nTag == 256) {
          EXPECT_EQ(tag->m_lValue, width);
        } else if (tag->m_nTag == 257) {
          EXPECT_EQ(tag->m_lValue, 1);
        } else if (tag->m_nTag == 2099) {
          EXPECT_EQ(tag->m_lValue, 0) << "the filter thread leaves it alone";
        } else if (tag->m_nTag == 259) {
          EXPECT_EQ(tag->m_lValue, c.compression);
        }
      } else if (msg->Kind() == SDKMsgKind::TagRat) {
        const auto* tag = static_cast<const SDKMsgTagRatC*>(msg.get());
        tags.push_back(tag->m_nTag);
        EXPECT_EQ(tag->m_Value.ToLong(), tag->m_nTag == 282 ? 300 : yResolution);
      } else {
        ASSERT_EQ(msg->Kind(), SDKMsgKind::Data);
        data.push_back(std::move(msg));
      }
    }
    // The order counts as well as the content. Colour adds 262 and 284 before the compression tag,
    // 259, which comes last in either case.
    std::vector<uint16_t> expected = {2099, 256, 257, 286, 287, 282, 283, 258, 277};
    if (c.colour) expected.insert(expected.end(), {262, 284});
    expected.push_back(259);
    EXPECT_EQ(tags, expected);
    ASSERT_EQ(data.size(), 1u);
    const auto* line = static_cast<const SDKMsgDataC*>(data[0].get());
    // The bits of one line are rounded up to whole bytes. A width of 2550 would need 2550 bytes in
    // grey, 7650 in colour and (2550 + 7) / 8 = 319 in black and white. The real line may be
    // longer by padding, but by less than four bytes per sample, and its size must be a multiple
    // of four.
    const uint32_t least = static_cast<uint32_t>((width * c.samples * c.bits + 7) / 8);
    EXPECT_GE(line->Size(), least);
    EXPECT_LT(line->Size(), least + 4 * c.samples);
    EXPECT_EQ(line->Size() % 4, 0u);
    for (uint32_t i = 0; i < line->Size(); ++i) ASSERT_EQ(line->Data()[i], 0) << i;
  }
}

// With panel mode 0 the wait leaves the window order alone; with 1 or 2 it shows the panel and
// raises it above a window created later.
TEST_F(WaitsTest, AWaitWithThePanelInUseShowsItBeforeEveryOtherWindow) {
  const ui::WindowId panel = d.GetPanelWindow(1);
  ASSERT_NE(panel, 0u);
  struct Case {
    long panelMode;
    bool shown;  // shown, before every other window
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
    SCOPED_TRACE(c.panelMode);
    SetLong(d.PanelMode, c.panelMode);
    d.ShowScanPanel(0, false);
    // A window of the application's lies over everything.
    ui::WindowSpec spec;
    spec.text = "the application's window";
    const ui::WindowId other = ui::CreateWindow(0, spec);
    ASSERT_NE(other, 0u);
    // Confirms that the new window really lies on top; otherwise the panel could be in front
    // without the wait having raised it.
    ASSERT_EQ(ui::WindowOrder().front(), other);
    Answer(kWaitGo, 1);
    EXPECT_EQ(Wait(), kWaitGo);
    EXPECT_EQ(ui::IsShown(panel), c.shown);
    EXPECT_EQ(ui::WindowOrder().front(), c.shown ? panel : other);
    ui::DestroyWindow(other);
  }
}

// For each setting, window 1 gets one value and the other windows a different one; after the call
// they must all read window 1's value.
TEST_F(WaitsTest, WindowOnesBrightnessAndContrastReachEveryWindow) {
  // The panel's echo of a changed setting would race with the check.
  d.DeletePanelObject();
  SetLong(d.WindowCountFront, 2);
  SetLong(d.WindowCountBack, 2);
  // Each of the eight settings that differ from window to window; the
  // sides' own levels follow the window's where the tags offer no choice.
  SDKTagLongC* const tags[] = {&d.BrightnessManual,    &d.BrightnessManualFront, &d.BrightnessManualBack,
                               &d.BrightnessAuto,      &d.ContrastManual,        &d.ContrastAuto,
                               &d.ContrastManualFront, &d.ContrastManualBack};
  // Collects the settings that were really tried. The loop skips those without a window index or a
  // second value, and the final comparison keeps the test from passing with everything skipped.
  std::vector<std::string> spreadNames;
  for (SDKTagLongC* tag : tags) {
    SCOPED_TRACE(tag->GetName());
    if (!tag->IsWindowIndexed()) continue;
    const ChoicePtr choices = tag->GetChoices();
    ASSERT_TRUE(choices);
    long first, other;
    // Two values the tag accepts are taken from its own choices: the ends of a range, or the first
    // and last entry of a list.
    if (choices->Kind() == ChoiceKind::Range) {
      first = choices->Minimum().ToLong();
      other = choices->Maximum().ToLong();
    } else {
      if (choices->Count() < 2) continue;
      first = choices->GetLong(0);
      other = choices->GetLong(choices->Count() - 1);
    }
    // With equal values the windows would agree before the call, and the check would prove
    // nothing.
    if (first == other) continue;
    spreadNames.push_back(tag->GetName());
    // Window 1 is written last, so no later write to another window can disturb its value; the
    // assert below confirms it.
    for (long window : {-2L, -1L, 0L, 2L, 1L}) {
      d.SelectWindow(window);
      tag->SDKTagLongC::SetLong(0, window == 1 ? first : other);
    }
    d.SelectWindow(1);
    ASSERT_EQ(tag->GetLongValue(0), first);
    // Window 2 is selected before the call so that a selection left on window 1, or on the last
    // one written, would be noticed.
    d.SelectWindow(2);
    EXPECT_EQ(d.PutBrightnessContrastToCurrentWindow(), 0);
    EXPECT_EQ(d.CurrentWindow(), 2) << "the selection is put back";
    for (long window : {-2L, -1L, 0L, 2L}) {
      d.SelectWindow(window);
      EXPECT_EQ(tag->GetLongValue(0), first) << window;
    }
  }
  // What this model offers to differ by window: the sides' own levels
  // are no window's, and the contrast has no automatic setting.
  EXPECT_EQ(spreadNames, (std::vector<std::string>{"BrightnessManual", "BrightnessAuto", "ContrastManual"}));
}

TEST(TickTimer, RunsUntilItsLimitAndStopsWhenAsked) {
  // The largest limit keeps the timer from running out during the first checks, however slowly the
  // test runs.
  CTickTimer timer(std::numeric_limits<uint32_t>::max());
  EXPECT_FALSE(timer.IsSet());
  EXPECT_FALSE(timer.IsWithin(true)) << "a timer never started is not within";
  timer.SetTime();
  EXPECT_TRUE(timer.IsSet());
  EXPECT_TRUE(timer.IsWithin(true));
  // A limit of 0 has passed at once: asked without clearing it keeps
  // running, asked with clearing it stops.
  timer.SetLimit(0);
  EXPECT_FALSE(timer.IsWithin(false));
  EXPECT_TRUE(timer.IsSet());
  EXPECT_FALSE(timer.IsWithin(true));
  EXPECT_FALSE(timer.IsSet());
  timer.SetTime();
  timer.ClearTimer();
  EXPECT_FALSE(timer.IsSet());
}


// The per-page records go back to their initial values: every value 0,
// the deskew corners of both sides to a level page at 1200 dpi.
TEST(PageRecords, ClearGivesBackTheInitialValues) {
  // Fields are given values other than their initial ones, one entry in each array, and after
  // Clear the whole arrays are checked.
  PageProcessInfo info;
  info.count = 7;
  info.flag = 1;
  info.value = -3;
  for (int side = 0; side < 2; ++side) {
    info.area[side].values[5] = 9;
    info.window[side].values[2] = 4;
    info.window[side].detail.values[0] = 5;
    info.window[side].detail.flags[1] = 1;
    // Zero is a changed value here, because the initial kind is 3. A Clear that merely zeroed the
    // record would fail on this field, on the slant vector's x of 1 and on the resolution of 1200.
    info.deskew[side].corners.kind = 0;
    info.deskew[side].corners.rightBottom = {10, 20};
    info.deskew[side].corners.slantVector = {3, 4};
    info.deskew[side].isPrecise = 1;
    info.deskew[side].resolution = 300;
  }
  info.Clear();
  EXPECT_EQ(info.count, 0);
  EXPECT_EQ(info.flag, 0);
  EXPECT_EQ(info.value, 0);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    for (int32_t v : info.area[side].values) EXPECT_EQ(v, 0);
    for (int32_t v : info.window[side].values) EXPECT_EQ(v, 0);
    for (int32_t v : info.window[side].detail.values) EXPECT_EQ(v, 0);
    for (uint8_t v : info.window[side].detail.flags) EXPECT_EQ(v, 0);
    const DeskewInfo& d = info.deskew[side];
    EXPECT_EQ(d.corners.kind, 3);
    EXPECT_EQ(d.corners.rightBottom.x, 0);
    EXPECT_EQ(d.corners.rightBottom.y, 0);
    EXPECT_EQ(d.corners.slantVector.x, 1);
    EXPECT_EQ(d.corners.slantVector.y, 0);
    EXPECT_EQ(d.isPrecise, 0);
    EXPECT_EQ(d.resolution, 1200);
  }
}


// A scanner whose grey and colour pages may be JPEG: this model's own
// description offers no compression, so its separator pages are never
// JPEG; the driver's rule for one that does is tested on this one. Its
// sensor is 8.5 inches wide at 600 dpi.
class JpegCapableDriver : public SDK_DRIVERC {
 public:
  static constexpr uint16_t kBasicResolution = 600;
  static constexpr int32_t kMaximumWidth = 5100;
  // Fills the answer from constants, so the page width does not depend on a connected scanner. The
  // other fields keep their default values. At 200 dpi the width comes to 5100 * 200 / 600 = 1700
  // dots.
  InquiryInformation* Inquiry(InquiryInformation* out, bool) override {
    *out = InquiryInformation{};
    out->basicXResolution = kBasicResolution;
    out->maximumWidth = kMaximumWidth;
    return out;
  }
  JpegCapableDriver() {
    constexpr int32_t kClassCompressionKeys[] = {1004, 1104, 1204};
    constexpr uintptr_t kNoneOrJpeg = 0x1 | 0x40;
    // The loop has no bound of its own and relies on the table's end entry. That entry is copied
    // before the loop stops, because readers of the copy need it to find the end too.
    for (const SDKModelEntry* e = RuvaModelDescription();; ++e) {
      SDKModelEntry entry = *e;
      for (int32_t key : kClassCompressionKeys)
        if (entry.key == key) entry.value = kNoneOrJpeg;
      m_Description.push_back(entry);
      if (e->key == kModelEnd) break;
    }
  }
  // The pointer leads into the vector's storage. It stays valid for the driver's lifetime because
  // the vector is not changed after the constructor.
  const SDKModelEntry* GetModelDescription() const override { return m_Description.data(); }

 private:
  std::vector<SDKModelEntry> m_Description;
};

// The one data message must be the start of a JPEG stream rather than a blank line of pixels, and
// its frame must describe one line with the batch's width and samples.
TEST(SeparatorPage, AJpegBatchsSeparatorIsTheStreamHeaderOfOneLine) {
  for (const long samples : {1L, 3L}) {
    SCOPED_TRACE(samples);
    JpegCapableDriver d;
    d.NewDriver();
    BypassScope bypass(&d);
    d.SamplesPerPixel.SDKTagLongC::SetLong(0, samples);
    d.BitsPerSample.SDKTagLongC::SetLong(0, 8);
    d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(200));
    d.YResolution.SDKTagRatC::SetRat(0, SDKRatC(200));
    d.Compression.SDKTagLongC::SetLong(0, 6);
    ASSERT_EQ(d.Compression.GetLongValue(0), 6);
    // 8.5 inches at 200 dpi.
    const int32_t width = 1700;
    ASSERT_EQ(modeltest::Thrown([&] { d.PostPageTags(); }), 0);

    // Starts at 0, which is not the expected value, so a missing compression tag fails the check
    // below.
    long compression = 0;
    std::vector<SDKMsgPtr> data;
    while (SDKMsgPtr msg = d.Members()->m_qScan.Get(0)) {
      if (msg->Kind() == SDKMsgKind::TagLong) {
        const auto* tag = static_cast<const SDKMsgTagLongC*>(msg.get());
        if (tag->m_nTag == 259) compression = tag->m_lValue;
      } else if (msg->Kind() == SDKMsgKind::Data) {
        data.push_back(std::move(msg));
      }
    }
    EXPECT_EQ(compression, 6);
    ASSERT_EQ(data.size(), 1u);
    const auto* header = static_cast<const SDKMsgDataC*>(data[0].get());
    const uint8_t* b = header->Data();
    const uint32_t size = header->Size();
    ASSERT_GE(size, 4u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    // Its frame: one line of the scanner's full width, the page's samples.
    uint32_t sof = 2;
    while (sof + 1 < size && !(b[sof] == 0xFF && b[sof + 1] == 0xC0)) ++sof;
    // Offsets count from the marker's first byte: two bytes of marker, two of length, one of
    // precision, then lines at 5 and 6, width at 7 and 8 and components at 9. This check keeps
    // those reads inside the data. Values are stored high byte first, so a width of 1700 is 0x06
    // and 0xA4: 6 * 256 + 164.
    ASSERT_LT(sof + 9, size) << "a frame header";
    EXPECT_EQ(b[sof + 5] << 8 | b[sof + 6], 1) << "lines";
    EXPECT_EQ(b[sof + 7] << 8 | b[sof + 8], width) << "width";
    EXPECT_EQ(b[sof + 9], samples) << "components";
  }
}

}  // namespace
