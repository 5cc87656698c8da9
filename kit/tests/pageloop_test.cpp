// The kit's page loop driven by an application through the ISIS scan
// messages, with a fake driver that logs its hooks and makes up pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/driverbase.h"
#include "kit/pixerr.h"

namespace {

constexpr int kCancelled = -4526;
constexpr int kJam = -4426;
constexpr uint16_t kImageWidth = 256, kImageLength = 257;

struct LoopWindowC final : SDKTagLongC {
  LoopWindowC() : SDKTagLongC({"Window", 1690, false, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(-2, 2, 1, 1); }
};
struct CountC final : SDKTagLongC {
  explicit CountC(const char* name) : SDKTagLongC({name, 0, false, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(1, 2, 1, 1); }
};

uint8_t PatternByte(int sheet, long window, uint32_t offset) {
  return static_cast<uint8_t>(sheet * 31 + (window + 3) * 7 + offset);
}

// A driver whose hooks log themselves and scan `sheets` made-up sheets.
class FakeDriver final : public SDKDriverBaseC {
 public:
  LoopWindowC window;
  CountC front{"WindowCountFront"}, back{"WindowCountBack"};
  std::vector<std::unique_ptr<SDKTagBaseC>> required;

  int sheets = 2;
  bool duplex = true;
  uint32_t pageBytes = 2500;
  uint32_t pieceBytes = 1000;
  // ScanPageToAppFinish waits for the application to take the page.
  bool waitForApp = false;
  // Called with each event before the hook does its work; may throw.
  std::function<void(const std::string&)> inject;
  // The filter thread ends at once without passing anything on.
  bool filterQuits = false;
  // Windows (by sheet from 1 and window) whose image the driver drops with
  // the image-skip mark; the others carry the mark's 0.
  std::function<bool(int, long)> dropped;
  std::atomic<std::thread::id> filterThreadId{};
  std::atomic<std::thread::id> scanThreadId{};

  FakeDriver() {
    struct Plain final : SDKTagLongC {
      explicit Plain(const TagRow& row) : SDKTagLongC(row) {}
    };
    for (uint16_t n : {256, 257, 258, 259, 262, 277, 282, 283, 286, 287, 1281, 1282, 1294})
      required.push_back(std::make_unique<Plain>(TagRow{"Std", n, false, true, 0, TagIndex::None}));
    for (const char* name : {"Mode", "Units", "XPositionInch", "YPositionInch", "ImageWidthInch",
                             "ImageLengthInch", "BrightnessAuto", "BrightnessManual",
                             "ContrastAuto", "ContrastManual"})
      required.push_back(std::make_unique<Plain>(TagRow{name, 0, false, true, 0, TagIndex::None}));
  }

  std::vector<std::string> Events() {
    std::lock_guard lock(m_lock);
    return m_events;
  }
  void ClearEvents() {
    std::lock_guard lock(m_lock);
    m_events.clear();
  }
  int32_t Send(uint16_t message, uint32_t value = 0, void* pointer = nullptr) {
    return HandleMessage(&m_instance, message, value, pointer);
  }

  bool ScanDuplex() override { return duplex; }
  int ScanPageLoaded(long argument) override {
    Log("PageLoaded " + std::to_string(argument));
    return m_fed < sheets ? 1 : 0;
  }
  int ScanBatchStart() override {
    scanThreadId = std::this_thread::get_id();
    Log("BatchStart");
    return 0;
  }
  int ScanPageStart() override {
    const long w = m_nWindowIndex;
    Log("PageStart " + std::to_string(w));
    if (w == 1 || w == 0) {
      if (m_fed >= sheets) throw int{PIX_ERR_NOPAGE};
      ++m_fed;
    }
    m_offset = 0;
    return 0;
  }
  int ScanForwardTags() override {
    Log("ForwardTags");
    PageQueue()->Put(std::make_unique<SDKMsgTagLongC>(kImageWidth, m_fed * 100 + m_nWindowIndex));
    PageQueue()->Put(std::make_unique<SDKMsgTagLongC>(kImageLength, pageBytes));
    return 0;
  }
  int ScanReadDataFirst(SDKMsgPtr&, long argument) override {
    Log("ReadFirst " + std::to_string(argument));
    if (dropped) {
      const bool drop = dropped(m_fed, m_nWindowIndex);
      PageQueue()->Put(std::make_unique<SDKMsgTagLongC>(kTagImageSkip, drop ? 1 : 0));
      if (drop) throw int{PIX_ERR_ENDZONE};
    }
    return 0;
  }
  int ScanReadDataNext(SDKMsgPtr& message, long argument) override {
    Log("ReadNext");
    if (m_offset >= pageBytes) throw int{PIX_ERR_ENDZONE};
    const uint32_t n = std::min(pieceBytes, pageBytes - m_offset);
    auto data = std::make_unique<SDKMsgDataC>(n);
    for (uint32_t i = 0; i < n; ++i)
      data->Data()[i] = PatternByte(m_fed, m_nWindowIndex, m_offset + i);
    m_offset += n;
    // Both ways of handing data out: queued by the hook, or handed back.
    if (argument % 2 == 0)
      PageQueue()->Put(std::move(data));
    else
      message = std::move(data);
    return 0;
  }
  int ScanPageFinish() override {
    Log("PageFinish");
    return 0;
  }
  int ScanPageToAppFinish() override {
    Log("PageToAppFinish");
    if (waitForApp && m_bScanning) m_hScanPages.Wait(platform::kInfinite);
    return 0;
  }
  int ScanBatchFinish() override {
    Log("BatchFinish");
    m_fed = 0;
    return 0;
  }
  int ScanCancel() override {
    Log("Cancel");
    return 0;
  }
  int ScanStop() override {
    Log("Stop");
    return 0;
  }
  void CustomFilterPages() override {
    filterThreadId = std::this_thread::get_id();
    if (filterQuits) return;
    for (;;) {
      SDKMsgPtr message = m_pqExtraGet->Get(SDKQueueC::kWaitForever);
      const SDKMsgKind kind = message->Kind();
      if (kind == SDKMsgKind::Data) {
        auto* data = static_cast<SDKMsgDataC*>(message.get());
        for (uint32_t i = 0; i < data->Size(); ++i) data->Data()[i] ^= 0xFF;
      }
      const bool exit =
          kind == SDKMsgKind::ScanDone ||
          (kind == SDKMsgKind::Error &&
           static_cast<SDKMsgErrorC*>(message.get())->m_nCode != PIX_ERR_BATCHSEP);
      ExtraQueue()->Put(std::move(message));
      if (exit) return;
    }
  }

 private:
  void Log(const std::string& event) {
    {
      std::lock_guard lock(m_lock);
      m_events.push_back(event);
    }
    if (inject) inject(event);
  }
  std::mutex m_lock;
  std::vector<std::string> m_events;
  int m_fed = 0;
  uint32_t m_offset = 0;
  PixInstance m_instance;
};

struct AppPage {
  std::vector<uint8_t> bytes;
  int endCode = 0;
  long width = 0;
};
struct AppRun {
  std::vector<AppPage> pages;
  int stackCode = 0;
};

// An application's batch: every page of the stack, read in pieces of
// `bufferSize` bytes; `afterPage` runs after each page.
AppRun RunStack(FakeDriver& d, const std::function<void(size_t)>& afterPage = {},
                uint32_t bufferSize = 700) {
  AppRun run;
  EXPECT_EQ(d.Send(PIX_DRV_NSTACK), 0);
  std::vector<uint8_t> buffer(bufferSize);
  for (;;) {
    PixStack stack{0};
    const int32_t code = d.Send(PIX_DRV_STACK, 0, &stack);
    if (code != 0) {
      run.stackCode = code;
      break;
    }
    if (stack.state != PIX_STACK_PAGE) break;
    EXPECT_EQ(d.Send(PIX_DRV_NPAGE), 0);
    EXPECT_EQ(d.Send(PIX_DRV_NZONE), 0);
    AppPage page;
    EXPECT_EQ(d.Send(PIX_TAG_GET_LONG, PixTagValue(kImageWidth), &page.width), 0);
    for (;;) {
      PixData data{buffer.data(), bufferSize, 0};
      const int32_t r = d.Send(PIX_DRV_DATA, 0, &data);
      page.bytes.insert(page.bytes.end(), buffer.begin(), buffer.begin() + data.count);
      if (r != 0) {
        EXPECT_EQ(data.count, 0u);
        page.endCode = r;
        break;
      }
    }
    EXPECT_EQ(d.Send(PIX_DRV_EZONE), 0);
    EXPECT_EQ(d.Send(PIX_DRV_EPAGE), 0);
    EXPECT_EQ(d.Send(PIX_DRV_SETNEXT), 0);
    run.pages.push_back(page);
    if (afterPage) afterPage(run.pages.size() - 1);
    if (page.endCode != PIX_ERR_ENDZONE && page.endCode != PIX_ERR_BATCHSEP) {
      run.stackCode = page.endCode;
      break;
    }
  }
  EXPECT_EQ(d.Send(PIX_DRV_ESTACK), 0);
  return run;
}

std::vector<uint8_t> ExpectedPage(int sheet, long window, uint32_t bytes, bool inverted = false) {
  std::vector<uint8_t> page(bytes);
  for (uint32_t i = 0; i < bytes; ++i)
    page[i] = static_cast<uint8_t>(PatternByte(sheet, window, i) ^ (inverted ? 0xFF : 0x00));
  return page;
}

long Count(const std::vector<std::string>& events, const std::string& name) {
  return std::count(events.begin(), events.end(), name);
}

class PageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(d.Send(PIX_DRV_NDRIVER), 0);
    ASSERT_EQ(d.Send(PIX_DRV_SDRIVER), 0);
  }
  void TearDown() override { d.Send(PIX_DRV_EDRIVER); }
  // The events without the data requests after the first of each page.
  std::vector<std::string> HookOrder() {
    std::vector<std::string> order;
    for (const std::string& e : d.Events())
      if (e != "ReadNext") order.push_back(e);
    return order;
  }
  FakeDriver d;
};

TEST_F(PageLoopTest, ADuplexBatchCallsTheHooksInOrderAndDeliversEveryPage) {
  const AppRun run = RunStack(d);
  EXPECT_EQ(run.stackCode, 0);
  ASSERT_EQ(run.pages.size(), 4u);
  const long windows[] = {1, -1, 1, -1};
  for (size_t i = 0; i < 4; ++i) {
    const int sheet = static_cast<int>(i / 2) + 1;
    EXPECT_EQ(run.pages[i].endCode, PIX_ERR_ENDZONE);
    EXPECT_EQ(run.pages[i].bytes, ExpectedPage(sheet, windows[i], d.pageBytes)) << i;
    EXPECT_EQ(run.pages[i].width, sheet * 100 + windows[i]);
  }
  std::vector<std::string> expected = {"PageLoaded 1", "BatchStart"};
  for (int sheet = 0; sheet < 2; ++sheet)
    for (const char* w : {"1", "-1"})
      for (const std::string& e :
           {std::string("PageStart ") + w, std::string("ForwardTags"), std::string("ReadFirst 0"),
            std::string("PageFinish"), std::string("PageToAppFinish")})
        expected.push_back(e);
  expected.insert(expected.end(), {"PageStart 1", "BatchFinish"});
  EXPECT_EQ(HookOrder(), expected);
  // The page's image tags are answered only while its zone is open.
  long width = -1;
  EXPECT_EQ(d.Send(PIX_TAG_GET_LONG, PixTagValue(kImageWidth), &width), 0);
  EXPECT_EQ(width, 0);
}

TEST_F(PageLoopTest, HowABatchEnds) {
  struct Case {
    const char* name;
    int sheets;
    const char* failAt;  // "event" or "event#n": the n-th such event throws
    int code;
    int stackCode;          // the error the application sees last
    std::vector<int> ends;  // the end code of each page it gets
    bool batchFinish;
  };
  const Case cases[] = {
      {"empty feeder", 0, "", 0, PIX_ERR_NOPAGE, {}, false},
      {"no paper at the first page start", 1, "PageStart 1", PIX_ERR_NOPAGE, PIX_ERR_NOPAGE, {},
       true},
      {"jam in the second page", 2, "ReadNext#5", kJam, kJam, {PIX_ERR_ENDZONE, kJam}, true},
      {"a page ends a job", 2, "ReadNext#4", PIX_ERR_BATCHSEP, 0,
       {PIX_ERR_BATCHSEP, PIX_ERR_ENDZONE, PIX_ERR_ENDZONE, PIX_ERR_ENDZONE}, true},
      {"the first data request ends the page", 1, "ReadFirst 0#1", PIX_ERR_ENDZONE, 0,
       {PIX_ERR_ENDZONE, PIX_ERR_ENDZONE}, true},
      {"the first data request ends a job", 1, "ReadFirst 0#2", PIX_ERR_BATCHSEP, 0,
       {PIX_ERR_ENDZONE, PIX_ERR_BATCHSEP}, true},
      // A scanner reading ahead under one SCAN tells of the empty feeder
      // only at the next sheet's first data: that sheet's announced page
      // is withdrawn and the batch ends as at an empty feeder.
      {"no next sheet at the first data of its page", 3, "ReadFirst 0#5", PIX_ERR_NOPAGE, 0,
       {PIX_ERR_ENDZONE, PIX_ERR_ENDZONE, PIX_ERR_ENDZONE, PIX_ERR_ENDZONE}, true},
      // The batch's first page is never withdrawn: it carries the error.
      {"no paper at the batch's first data", 1, "ReadFirst 0#1", PIX_ERR_NOPAGE,
       PIX_ERR_NOPAGE, {PIX_ERR_NOPAGE}, true},
      {"batch start fails", 1, "BatchStart", kJam, kJam, {}, false},
      {"page finish fails", 1, "PageFinish", kJam, kJam, {kJam}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.sheets = c.sheets;
    d.ClearEvents();
    const std::string failAt = c.failAt;
    const size_t hash = failAt.find('#');
    const std::string name = failAt.substr(0, hash);
    const int nth = hash == std::string::npos ? 1 : std::stoi(failAt.substr(hash + 1));
    int seen = 0;
    d.inject = [&](const std::string& e) {
      if (e == name && ++seen == nth) throw c.code;
    };
    const AppRun run = RunStack(d);
    d.inject = nullptr;
    EXPECT_EQ(run.stackCode, c.stackCode);
    ASSERT_EQ(run.pages.size(), c.ends.size());
    for (size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(run.pages[i].endCode, c.ends[i]) << i;
    EXPECT_EQ(Count(d.Events(), "BatchFinish"), c.batchFinish ? 1 : 0);
  }
}

TEST_F(PageLoopTest, ThePagesBeforeAJamArriveWhole) {
  int n = 0;
  d.inject = [&](const std::string& e) {
    if (e == "ReadNext" && ++n == 6) throw kJam;
  };
  const AppRun run = RunStack(d);
  EXPECT_EQ(run.stackCode, kJam);
  ASSERT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(run.pages[0].bytes, ExpectedPage(1, 1, d.pageBytes));
  // The jammed page's pieces before the jam still reach the application.
  EXPECT_EQ(run.pages[1].bytes, ExpectedPage(1, -1, d.pieceBytes));
}

TEST_F(PageLoopTest, CancelFromTheApplicationEndsTheBatchBeforeTheNextWindow) {
  // The application cancels while it handles the first page; the scan side
  // may already have started the one window after it, never more.
  d.sheets = 3;
  d.duplex = false;
  d.waitForApp = true;
  const AppRun run = RunStack(d, [&](size_t page) {
    if (page == 0) {
      EXPECT_EQ(d.Send(PIX_DRV_CANCEL), 0);
    }
  });
  EXPECT_EQ(run.stackCode, kCancelled);
  EXPECT_GE(run.pages.size(), 1u);
  EXPECT_LE(run.pages.size(), 2u);
  const auto order = HookOrder();
  EXPECT_EQ(Count(order, "Cancel"), 1);
  EXPECT_LE(Count(order, "PageStart 1"), 2);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[order.size() - 2], "Cancel");
  EXPECT_EQ(order.back(), "BatchFinish");
}

TEST_F(PageLoopTest, StopFinishesTheSheetAndFeedsNoMore) {
  d.sheets = 3;
  d.waitForApp = true;
  const AppRun run = RunStack(d, [&](size_t page) {
    if (page == 0) {
      EXPECT_EQ(d.Send(PIX_DRV_STOP), 0);
    }
  });
  EXPECT_EQ(run.stackCode, 0);
  EXPECT_EQ(run.pages.size(), 2u);
  const auto order = HookOrder();
  EXPECT_EQ(Count(order, "Stop"), 1);
  EXPECT_EQ(Count(order, "PageStart 1"), 1);
  EXPECT_EQ(Count(order, "PageStart -1"), 1);
  EXPECT_EQ(order.back(), "BatchFinish");
}

TEST_F(PageLoopTest, TheFilterThreadStandsBetweenTheScanSideAndTheApplication) {
  d.m_bUseAdditionalFilterThread = true;
  const AppRun run = RunStack(d);
  EXPECT_EQ(run.stackCode, 0);
  ASSERT_EQ(run.pages.size(), 4u);
  EXPECT_EQ(run.pages[0].bytes, ExpectedPage(1, 1, d.pageBytes, true));
  EXPECT_EQ(run.pages[3].bytes, ExpectedPage(2, -1, d.pageBytes, true));
  EXPECT_EQ(run.pages[3].width, 200 - 1);
  EXPECT_NE(d.filterThreadId.load(), std::thread::id{});
  EXPECT_NE(d.filterThreadId.load(), d.scanThreadId.load());
  EXPECT_NE(d.filterThreadId.load(), std::this_thread::get_id());
  EXPECT_EQ(d.m_pqExtraGet, nullptr);
}

TEST_F(PageLoopTest, AFilterThreadThatEndsWithoutAWordEndsTheStack) {
  d.m_bUseAdditionalFilterThread = true;
  d.filterQuits = true;
  const AppRun run = RunStack(d);
  EXPECT_EQ(run.stackCode, PIX_ERR_SOFTWARE);
  EXPECT_TRUE(run.pages.empty());
  EXPECT_FALSE(d.m_bScanning);
}

TEST_F(PageLoopTest, TheScanSideRunsAtMostTheWindowPlacesAhead) {
  d.sheets = 4;
  d.SetWindowPlaces(2);
  std::atomic<long> taken{0};
  long started = 0, worstLead = 0;
  d.inject = [&](const std::string& e) {
    if (e.rfind("PageStart", 0) != 0) return;
    ++started;
    worstLead = std::max(worstLead, started - taken.load());
  };
  const AppRun run = RunStack(d, [&](size_t page) {
    taken = static_cast<long>(page) + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  EXPECT_EQ(run.pages.size(), 8u);
  // The application counts a page only after the place it held was given
  // back, so the count seen here may lag by one page; a scan side without
  // a limit would run all eight ahead.
  EXPECT_LE(worstLead, 3);
  EXPECT_GE(worstLead, 1);
}

TEST_F(PageLoopTest, EndingTheStackEarlyCancelsAndANewStackStartsClean) {
  d.sheets = 5;
  d.waitForApp = true;
  EXPECT_EQ(d.Send(PIX_DRV_NSTACK), 0);
  PixStack stack{0};
  EXPECT_EQ(d.Send(PIX_DRV_STACK, 0, &stack), 0);
  EXPECT_EQ(stack.state, PIX_STACK_PAGE);
  EXPECT_EQ(d.Send(PIX_DRV_ESTACK), 0);  // joins the scan thread
  EXPECT_FALSE(d.m_bScanning);
  EXPECT_EQ(HookOrder().back(), "BatchFinish");

  d.sheets = 1;
  d.waitForApp = false;
  d.ClearEvents();
  const AppRun run = RunStack(d);
  EXPECT_EQ(run.stackCode, 0);
  ASSERT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(run.pages[1].bytes, ExpectedPage(1, -1, d.pageBytes));
}

TEST_F(PageLoopTest, EndingTheDriverDuringAScanEndsTheScan) {
  d.sheets = 5;
  d.waitForApp = true;
  EXPECT_EQ(d.Send(PIX_DRV_NSTACK), 0);
  EXPECT_EQ(d.Send(PIX_DRV_EDRIVER), 0);
  EXPECT_FALSE(d.m_bScanning);
  EXPECT_EQ(HookOrder().back(), "BatchFinish");
}

TEST_F(PageLoopTest, ASecondStackWhileOneIsOpenIsRefused) {
  EXPECT_EQ(d.Send(PIX_DRV_NSTACK), 0);
  EXPECT_EQ(d.Send(PIX_DRV_NSTACK), PIX_ERR_DRIVERBUSY);
  EXPECT_EQ(d.Send(PIX_DRV_ESTACK), 0);
}

TEST_F(PageLoopTest, AStackQueryWithoutAScanAsksWhetherPaperIsLoaded) {
  for (int sheets : {0, 2}) {
    d.sheets = sheets;
    d.ClearEvents();
    PixStack stack{0};
    EXPECT_EQ(d.Send(PIX_DRV_STACK, 0, &stack), 0);
    EXPECT_EQ(stack.state, sheets ? PIX_STACK_PAGE : PIX_STACK_EMPTY);
    EXPECT_EQ(d.Events(), std::vector<std::string>{"PageLoaded 0"});
  }
}

TEST_F(PageLoopTest, TheScanSideCanEndASideOrASheetEarly) {
  d.front.SetLongValue(0, 2);
  d.sheets = 1;
  // Window 1 ends the front side: window 2 is skipped, the back is scanned.
  d.inject = [&](const std::string& e) {
    if (e == "PageStart 1") d.m_bWindowLoop = 0;
  };
  RunStack(d);
  auto order = HookOrder();
  EXPECT_EQ(Count(order, "PageStart 2"), 0);
  EXPECT_EQ(Count(order, "PageStart -1"), 1);

  // Window 1 ends the sheet.
  d.ClearEvents();
  d.inject = [&](const std::string& e) {
    if (e == "PageStart 1") d.m_bContinueSheet = 0;
  };
  const AppRun run = RunStack(d);
  EXPECT_EQ(run.pages.size(), 1u);
  EXPECT_EQ(Count(HookOrder(), "PageStart -1"), 0);
}

// A window the driver marks with the image-skip mark is no page: the
// application sees the sheet's other windows, each its own bytes and
// tags, and a dropped last window of a sheet does not hold the scan side
// that waits for the application to take it.
TEST_F(PageLoopTest, AWindowMarkedSkippedIsNoPage) {
  d.front.SetLongValue(0, 2);
  d.back.SetLongValue(0, 2);
  d.waitForApp = true;
  const struct {
    int sheet;
    long window;
  } kept[] = {{1, 1}, {1, -2}, {2, 2}, {2, -1}};
  d.dropped = [&](int sheet, long window) {
    return std::none_of(std::begin(kept), std::end(kept),
                        [&](const auto& k) { return k.sheet == sheet && k.window == window; });
  };
  const AppRun run = RunStack(d);
  EXPECT_EQ(run.stackCode, 0);
  ASSERT_EQ(run.pages.size(), std::size(kept));
  for (size_t i = 0; i < run.pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.pages[i].width, kept[i].sheet * 100 + kept[i].window);
    EXPECT_EQ(run.pages[i].bytes, ExpectedPage(kept[i].sheet, kept[i].window, d.pageBytes));
    EXPECT_EQ(run.pages[i].endCode, PIX_ERR_ENDZONE);
  }
  // Every window was started and finished on the scan side.
  EXPECT_EQ(Count(HookOrder(), "PageFinish"), 8);
}

TEST_F(PageLoopTest, DataRequestsFillTheApplicationsBuffer) {
  d.sheets = 1;
  d.duplex = false;
  for (uint32_t size : {1u, 999u, 1000u, 4096u}) {
    SCOPED_TRACE(size);
    const AppRun run = RunStack(d, {}, size);
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_EQ(run.pages[0].bytes, ExpectedPage(1, 1, d.pageBytes));
  }
}

}  // namespace
