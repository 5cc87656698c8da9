// The driver's common services: the instance list and keep-alive timer,
// the queue operations and their traces, the pointer message, the end-of-
// scan flush, the device lock, error texts and boxes, text helpers and the
// dialog library's colour conversions.
#include "core/TovDriverCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "driver_test_libs.h"
#include "kit/runtime.h"
#include "kit/translate.h"
#include "../../model/tests/model_test_support.h"
#include "log_test_support.h"
#include "core/ErrorTable.h"
#include "core/StiPassthrough.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "sti/escape.h"
#include "sti/sti.h"
#include "ui/messagebox.h"
#include "test_support.h"

namespace {

using logtest::ReadLines;
using logtest::TempFolder;
using modeltest::Thrown;

using logtest::TraceTexts;

// Compares whole lines, not parts of them, so an expected text must match a traced line exactly.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The bytes count up from 0, so a traced or copied byte shows which position it came from:
// DataOf(3) holds 00 01 02.
std::unique_ptr<SDKMsgDataC> DataOf(uint32_t size) {
  auto data = std::make_unique<SDKMsgDataC>(size);
  for (uint32_t i = 0; i < size; ++i) data->Data()[i] = static_cast<uint8_t>(i);
  data->SetSize(size);
  return data;
}

// Counts the TEST UNIT READY commands that reach the emulated device.
std::atomic<int> g_unitReadyCount{0};

// Stands between the driver and the device. A command is counted when its first CDB byte is 0x00,
// the TEST UNIT READY operation code, and the length test comes first so that this byte lies
// inside the input. Counted or not, the call goes on to the device unchanged, so the driver sees
// real answers.
sti::Result CountingEscape(sti::Device& device, uint32_t code, void* in, uint32_t inLength, void* out,
                           uint32_t outLength, uint32_t* returned) {
  if (code == sti::kEscapeCommand && in && inLength > sti::kFlatCdbOffset &&
      static_cast<const uint8_t*>(in)[sti::kFlatCdbOffset] == 0x00)
    ++g_unitReadyCount;
  return device.Escape(code, in, inLength, out, outLength, returned);
}

// Gives each case a new driver, d, with tracing, message boxes and the escape function as the case
// sets them. The driver is a member, so it is still alive during TearDown and is destroyed after
// it.
class DriverCommon : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    g_unitReadyCount = 0;
  }
  void TearDown() override {
    // The escape function, language, box answers and recorded boxes are shared by the whole
    // process, not held by d, and would otherwise carry over into the next case.
    ScsiIoTypeSTI::SetEscapeFunction(nullptr);
    kit::SetCurrentLanguage(kit::kDefaultLanguage);
    kit::ResetErrorBoxAnswers();
    ui::ClearMessageBoxes();
    LogTest::TearDown();
  }
  DriverMembersC& M() { return *d.Members(); }
  // Started, and talking to the emulated device.
  void StartOnDevice() {
    // NewDriver must come before StartDriver. It also sets the trace from the settings, so a case
    // that reads the trace calls SetWriteLog after this helper and not before.
    d.NewDriver();
    d.StartDriver();
    // The cases start the device-lock thread themselves where they need it.
    d.StopDeviceLockThread();
    d.Device().Open("STI - 0000");
    // Installed last, so that commands sent while starting and opening are not counted and a case
    // begins from 0.
    ScsiIoTypeSTI::SetEscapeFunction(CountingEscape);
  }

  SDK_DRIVERC d;
};

// ------------------------------------------------------------ instance list

TEST_F(DriverCommon, DriversJoinTheListWhenMadeAndLeaveItWhenDestroyed) {
  // The fixture's own driver is already in the list, so the case compares with this count instead
  // of a fixed number.
  const size_t before = DriverInstanceCount();
  SDK_DRIVERC* second = nullptr;
  {
    SDK_DRIVERC other;
    second = &other;
    EXPECT_EQ(DriverInstanceCount(), before + 1);
    // Made-up timer ids: the lookup compares the stored id, so no timer has to run.
    M().m_nKeepAliveTimerId = 7001;
    other.Members()->m_nKeepAliveTimerId = 7002;
    EXPECT_EQ(SDK_DRIVERC::FindDriverByTimer(7001), &d);
    EXPECT_EQ(SDK_DRIVERC::FindDriverByTimer(7002), second);
    EXPECT_EQ(SDK_DRIVERC::FindDriverByTimer(7003), nullptr);
    // The id belongs to no real timer, so it is taken back before the driver is destroyed. The
    // same is done for d at the end.
    other.Members()->m_nKeepAliveTimerId = 0;
  }
  EXPECT_EQ(DriverInstanceCount(), before);
  EXPECT_EQ(SDK_DRIVERC::FindDriverByTimer(7002), nullptr);
  // 0 is the value of a driver without a timer, so looking it up finds nobody.
  EXPECT_EQ(SDK_DRIVERC::FindDriverByTimer(0), nullptr);
  M().m_nKeepAliveTimerId = 0;
}

// ------------------------------------------------------------ keep-alive

TEST_F(DriverCommon, KeepAliveTickSendsTestUnitReadyOnlyWhileTheKitIsBusy) {
  StartOnDevice();
  // Calls the tick directly, without a timer, so the conditions for sending can be checked one at
  // a time: first idle, then busy, then ended.
  d.OnKeepAliveTimer();
  EXPECT_EQ(g_unitReadyCount, 0) << "idle: nothing goes to the scanner";
  M().m_bKitBusy = 1;
  d.OnKeepAliveTimer();
  EXPECT_EQ(g_unitReadyCount, 1);
  d.EndDriver();
  d.OnKeepAliveTimer();
  // The busy flag was set by the case and not cleared by it, so the count staying at 1 shows that
  // an ended driver sends nothing.
  EXPECT_EQ(g_unitReadyCount, 1) << "not started: nothing goes to the scanner";
}

TEST_F(DriverCommon, KeepAliveTimerFiresUntilStoppedAndCanRunAtOnce) {
  StartOnDevice();
  M().m_bKitBusy = 1;
  // The second argument asks for one tick during the call itself. The count is therefore already 1
  // when the call returns, well before the first period is over.
  d.StartKeepAliveTimer(30000, true);
  EXPECT_EQ(g_unitReadyCount, 1) << "the immediate run";
  const uintptr_t first = M().m_nKeepAliveTimerId;
  EXPECT_NE(first, 0u);
  // At the tests' delay scale half a minute passes in 30 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits for two more ticks, which shows that the timer repeats. The loop ends as soon as they
  // arrive; the five seconds are a limit for a busy machine.
  while (g_unitReadyCount < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(g_unitReadyCount, 3);

  // A restart replaces the timer, hence the new id. The longer period is 300 ms at the tests'
  // scale.
  d.StartKeepAliveTimer(300000, false);  // running: restarted
  EXPECT_NE(M().m_nKeepAliveTimerId, 0u);
  EXPECT_NE(M().m_nKeepAliveTimerId, first);
  d.StopKeepAliveTimer();
  EXPECT_EQ(M().m_nKeepAliveTimerId, 0u);
  const int stopped = g_unitReadyCount;
  // 150 ms is five periods of the first 30 ms timer, so a first timer that had outlived the
  // restart would show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(g_unitReadyCount, stopped);
}

// ------------------------------------------------------------ queues

TEST_F(DriverCommon, QueueNamesInTheTracedForm) {
  // Queues are recognised by their address. One that is not a member of the driver gets
  // "Unknown.", and the trailing dot lets the trace append the operation, as in
  // "pM->m_qDriver.PutBuffer".
  TovQueueC stranger;
  const struct {
    const SDKQueueC* queue;
    const char* name;
  } cases[] = {{&M().m_qScan, "pM->m_qScan."},         {&M().m_qDriver, "pM->m_qDriver."},
               {&M().m_qExtra, "pM->m_qExtra."},       {&M().m_qNextPage, "pM->m_qNextPage."},
               {&M().m_qExtInfo, "pM->m_qExtInfo."},   {nullptr, "(null)"},
               {&stranger, "Unknown."}};
  for (const auto& c : cases) EXPECT_STREQ(d.QueueName(c.queue), c.name);
}

// Twenty bytes are the most that are written out whole. With 21, the first ten (00 to 09) and the
// last ten (0B to 14) are shown and the dots stand for the one byte between them, 0A. An empty
// message still gets its line, with nothing after the colon.
TEST_F(DriverCommon, DataBytesAreTracedWholeUpToTwentyElseByTheirEnds) {
  SetWriteLog(1);
  d.QueuePutBuffer(&M().m_qDriver, DataOf(20));
  d.QueuePutBuffer(&M().m_qDriver, DataOf(21));
  d.QueuePutBuffer(&M().m_qDriver, DataOf(0));
  const std::vector<std::string> expected = {
      "pM->m_qDriver.PutBuffer(new SDKMsgDataC(Size = 20)) : "
      "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 ",
      "pM->m_qDriver.PutBuffer(new SDKMsgDataC(Size = 21)) : "
      "00 01 02 03 04 05 06 07 08 09 ... 0B 0C 0D 0E 0F 10 11 12 13 14 ",
      "pM->m_qDriver.PutBuffer(new SDKMsgDataC(Size = 0)) : ",
  };
  EXPECT_EQ(TraceTexts(), expected);
  EXPECT_EQ(M().m_qDriver.Count(), 3u);
}

// Puts into the extra queue are traced with two more lines than puts into the others: the counts
// before the put and a closing "PutBuffer done". The first counts line therefore shows 0 although
// a message is on its way in, and the second shows 1.
TEST_F(DriverCommon, ExtraQueueTracesItsCountsAndGetTracesItsArguments) {
  SetWriteLog(1);
  d.QueuePutBuffer(&M().m_qExtra, DataOf(2));
  d.QueuePutBuffer(&M().m_qExtra, std::make_unique<SDKMsgScanDoneC>());
  // The last two arguments are traced as eight hexadecimal digits, so 64 appears as 00000040,
  // while the first stays decimal.
  SDKMsgPtr got = d.QueueGetBuffer(&M().m_qExtra, -1, 0, 64);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Kind(), SDKMsgKind::Data);
  // An empty queue gives null here, and the get is traced all the same, with "(null)" as its
  // result.
  EXPECT_EQ(d.QueueGetBuffer(&M().m_qDriver, 0, 0, 64), nullptr);
  const std::vector<std::string> expected = {
      "m_qExtra.m_maxBytes: m_dwCount=0, m_dwMaxCount=0",
      "pM->m_qExtra.PutBuffer(new SDKMsgDataC(Size = 2)) : 00 01 ",
      "PutBuffer done",
      "m_qExtra.m_maxBytes: m_dwCount=1, m_dwMaxCount=1",
      "pM->m_qExtra.PutBuffer(new SDKMsgScanDoneC)",
      "PutBuffer done",
      "pM->m_qExtra.GetBuffer(-1, 00000000, 00000040) return SDKMsgDataC(Size = 2) : 00 01 ",
      "pM->m_qDriver.GetBuffer(0, 00000000, 00000040) return (null)",
  };
  EXPECT_EQ(TraceTexts(), expected);
}

// The check is made on the scan queue alone. With both flags set the filter thread's line is
// written, so that flag is looked at first; both reasons throw the same code, -4526.
TEST_F(DriverCommon, PutIntoTheScanQueueAbortsOnceTheFilterThreadOrTheDriverHasEnded) {
  SetWriteLog(1);
  d.QueuePutBuffer(&M().m_qScan, DataOf(1));
  struct Case {
    uint8_t filterEnded, driverEnded;
    const char* line;
  } cases[] = {
      {1, 0, "Filter thread is terminated unexpectedly.  Abort scan thread."},
      {1, 1, "Filter thread is terminated unexpectedly.  Abort scan thread."},
      {0, 1, "Driver is terminated.  Abort scan thread."},
  };
  for (const Case& c : cases) {
    M().m_bFilterTerminated = c.filterEnded;
    M().m_bTerminated = c.driverEnded;
    EXPECT_EQ(Thrown([&] { d.QueuePutBuffer(&M().m_qScan, DataOf(1)); }), -4526);
    // The count of 1 is the message put before either flag was set. The check comes before the
    // put, so the refused message never enters the queue.
    EXPECT_EQ(M().m_qScan.Count(), 1u) << "the queue stays as it was";
    EXPECT_TRUE(Contains(TraceTexts(), c.line)) << c.line;
    // Other queues still take messages.
    d.QueuePutBuffer(&M().m_qExtInfo, DataOf(1));
  }
  // One message from each of the three cases, all taken while a flag was set.
  EXPECT_EQ(M().m_qExtInfo.Count(), 3u);
}

TEST_F(DriverCommon, EveryMessageKindHasItsDescription) {
  // A tag the driver names, and a number it has no name for.
  ASSERT_GT(d.TagCount(), 0u);
  // The name and number come from the driver's own table, so the expected text is built at run
  // time and does not depend on which tag comes first.
  const SDKTagBaseC* named = d.TagAt(0);
  const uint16_t number = named->GetNumber();
  // The longest result for a 16-bit number is "0xffff", six characters and the terminator, which
  // fits in eight.
  char hex[8];
  std::snprintf(hex, sizeof hex, "%#x", number);
  const std::string name = named->GetName();

  // Longer than the description allows: the text of an ASCII tag is cut to its first 127
  // characters, with the closing quote and bracket still added.
  const std::string longText(200, 'x');
  struct Case {
    SDKMsgPtr message;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<SDKMsgWindowStartC>(true), "SDKMsgWindowStartC(bStarted = TRUE)"});
  cases.push_back({std::make_unique<SDKMsgWindowStartC>(false), "SDKMsgWindowStartC(bStarted = FALSE)"});
  cases.push_back({std::make_unique<SDKMsgWindowDoneC>(), "SDKMsgWindowDoneC"});
  cases.push_back({std::make_unique<SDKMsgTagLongC>(number, -3),
                   "SDKMsgTagLongC(" + name + "(" + hex + "), -3)"});
  // A tag without a name shows its number in upper-case hexadecimal where the name would be,
  // followed by the same number in brackets.
  cases.push_back({std::make_unique<SDKMsgTagLongC>(0x7ABC, 5), "SDKMsgTagLongC(7ABC(0x7abc), 5)"});
  cases.push_back({DataOf(3), "SDKMsgDataC(Size = 3)"});
  cases.push_back({std::make_unique<SDKMsgErrorC>(-4401), "SDKMsgErrorC((-4401))"});
  cases.push_back({std::make_unique<SDKMsgScanDoneC>(), "SDKMsgScanDoneC"});
  cases.push_back({std::make_unique<SDKMsgTagAsciiC>(0x7ABC, longText),
                   "SDKMsgTagAsciiC(7ABC(0x7abc), \"" + std::string(127, 'x') + "\")"});
  cases.push_back({std::make_unique<SDKMsgTagRatC>(0x7ABC, SDKRatC(3, 4)),
                   "SDKMsgTagRatC(7ABC(0x7abc), 3/4)"});
  cases.push_back({std::make_unique<SDKMsgBardataReadyC>(), "SDKMsgBardataReadyC"});
  cases.push_back({std::make_unique<SDKMsgNextPageC>(), "SDKMsgNextPageC"});
  // The description of a pointer message contains the full description of its inner message, so
  // nesting shows as nested brackets.
  cases.push_back({std::make_unique<TovMsgPointerC>(std::make_unique<SDKMsgWindowStartC>(true)),
                   "TovMsgPointerC(SDKMsgWindowStartC(bStarted = TRUE))"});
  for (const Case& c : cases) EXPECT_EQ(d.DumpQueueMessage(c.message.get()), c.text);
  EXPECT_EQ(d.DumpQueueMessage(nullptr), "(null)");
}

// A tag message with kTagPointerRecord carries the address of a record as its value. The trace
// follows that address and writes one line per field, in decimal and in hexadecimal. Both records
// travel under the same tag, yet each is traced with its own field names.
TEST_F(DriverCommon, PointerTagRecordsAreTracedFieldByField) {
  SetWriteLog(1);
  // The queue holds the address, not a copy, so both records must stay alive until the queue is
  // cleared at the end of the case.
  AddonParam addon;
  addon.lScannerOffsetX = 12;
  addon.lPaperOffsetY = -1;
  addon.bEndorserSmallFont = 1;
  std::strcpy(addon.stAddString, "BATCH 7");
  // Traced as a number like the other fields: 0x00FF0000 is 16711680.
  addon.dwColor = 0x00FF0000;
  addon.lPaperBitMapOffsetY = 9;
  DeskewParam deskew;
  deskew.leftTop = {1, 2};
  deskew.slantVector = {-3, 4};
  d.QueuePutBuffer(&M().m_qExtra,
                   std::make_unique<SDKMsgTagLongC>(kTagPointerRecord, reinterpret_cast<long>(&addon)));
  d.QueuePutBuffer(&M().m_qExtra,
                   std::make_unique<SDKMsgTagLongC>(kTagPointerRecord, reinterpret_cast<long>(&deskew)));
  const std::vector<std::string> lines = TraceTexts();
  for (const char* text : {
           "lpAddonParam->lScannerOffsetX = 12 (0x0000000c)",
           "lpAddonParam->lPaperOffsetY = -1 (0xffffffff)",
           "lpAddonParam->bEndorserSmallFont = 1 (0x00000001)",
           "lpAddonParam->stAddString = BATCH 7",
           "lpAddonParam->dwColor = 16711680 (0x00ff0000)",
           "lpAddonParam->lPaperBitMapOffsetY = 9 (0x00000009)",
           "lpDeskewParam->leftTop.x = 1 (0x00000001)",
           "lpDeskewParam->leftTop.y = 2 (0x00000002)",
           "lpDeskewParam->rightBottom.y = 0 (0x00000000)",
           "lpDeskewParam->slantVector.x = -3 (0xfffffffd)",
           "lpDeskewParam->slantVector.y = 4 (0x00000004)",
       })
    EXPECT_TRUE(Contains(lines, text)) << text;
  // Every traced field of the two records, in the records' order.
  size_t addonLines = 0, deskewLines = 0;
  for (const std::string& line : lines) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test, and
    // the true or false result is added as 1 or 0.
    addonLines += line.rfind("lpAddonParam->", 0) == 0;
    deskewLines += line.rfind("lpDeskewParam->", 0) == 0;
  }
  EXPECT_EQ(addonLines, 17u);
  EXPECT_EQ(deskewLines, 10u);
  // Removes the messages while the records they point to still exist. The locals end with this
  // function, but the driver and its queues live on into TearDown.
  M().m_qExtra.Clear();
}

TEST_F(DriverCommon, PointerMessageOwnsItsInnerMessageAndClonesItDeeply) {
  auto inner = DataOf(4);
  // Taken before the move, because inner is null afterwards and the address is needed to compare.
  SDKMsgDataC* innerAddress = inner.get();
  TovMsgPointerC pointer(std::move(inner));
  EXPECT_EQ(pointer.Type(), 2);
  // By its kind a pointer message is a long-valued tag message; the tag kTagMsgPointer marks it,
  // and the value repeats the address of the message it owns.
  EXPECT_EQ(pointer.Kind(), SDKMsgKind::TagLong);
  EXPECT_EQ(pointer.m_nTag, kTagMsgPointer);
  EXPECT_EQ(pointer.m_lValue, reinterpret_cast<long>(innerAddress));

  std::unique_ptr<TovMsgPointerC> copy = pointer.Clone();
  ASSERT_TRUE(copy && copy->Inner());
  EXPECT_NE(copy->Inner(), pointer.Inner());
  // The clone's value must be the address of its own inner message. A value copied from the
  // original would point to a message owned by another object and would dangle once that one was
  // destroyed.
  EXPECT_EQ(copy->m_lValue, reinterpret_cast<long>(copy->Inner()));
  const auto* copied = static_cast<const SDKMsgDataC*>(copy->Inner());
  ASSERT_EQ(copied->Size(), 4u);
  EXPECT_EQ(std::memcmp(copied->Data(), innerAddress->Data(), 4), 0);
  // Changes the original after the copy was made. The copy still reads 0, its first byte from
  // DataOf, so the two do not share storage.
  innerAddress->Data()[0] = 0xEE;
  EXPECT_EQ(copied->Data()[0], 0);

  // A pointer inside a pointer clones all the way down.
  TovMsgPointerC outer(pointer.Clone());
  auto outerCopy = outer.Clone();
  EXPECT_EQ(d.DumpQueueMessage(outerCopy.get()), "TovMsgPointerC(TovMsgPointerC(SDKMsgDataC(Size = 4)))");
}

// Where a tag message goes depends on the thread that posts it, not on the message. The three
// parts post the same tag with the values 1, 2 and 3, so a message in the wrong queue can be
// recognised by its value.
TEST_F(DriverCommon, TagMessagesArePostedByTheCallingThread) {
  // The kit's scan thread: wrapped, into the scan queue.
  d.BeginScanBank();
  d.PostTagMessage(std::make_unique<SDKMsgTagLongC>(0x7ABC, 1));
  d.EndScanBank();
  ASSERT_EQ(M().m_qScan.Count(), 1u);
  // Get hands the message over and takes it out of the queue, which is why both counts are 0 at
  // the end of the case.
  SDKMsgPtr scanned = M().m_qScan.Get();
  // Kind reports TagLong for a wrapped message and for a plain one alike, so the dynamic type is
  // what tells them apart.
  auto* pointer = dynamic_cast<TovMsgPointerC*>(scanned.get());
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(d.DumpQueueMessage(pointer), "TovMsgPointerC(SDKMsgTagLongC(7ABC(0x7abc), 1))");

  // The filter thread: as it is, into the extra-information queue.
  std::thread filter([&] {
    // The started and ended calls are made on the thread itself, around the post, since they mark
    // the calling thread as the filter thread.
    d.FilterThreadStarted();
    d.PostTagMessage(std::make_unique<SDKMsgTagLongC>(0x7ABC, 2));
    d.FilterThreadEnded(false);
  });
  // The thread has ended before the queue is read, so the count cannot change during the check.
  filter.join();
  ASSERT_EQ(M().m_qExtInfo.Count(), 1u);
  EXPECT_EQ(d.DumpQueueMessage(M().m_qExtInfo.Get().get()), "SDKMsgTagLongC(7ABC(0x7abc), 2)");

  // Any other thread: dropped.
  d.PostTagMessage(std::make_unique<SDKMsgTagLongC>(0x7ABC, 3));
  EXPECT_EQ(M().m_qScan.Count() + M().m_qExtInfo.Count(), 0u);
  // The thread reported its end with false, which leaves the flag for an unexpected end clear; a
  // set flag would make puts into the scan queue throw.
  EXPECT_EQ(M().m_bFilterTerminated, 0);
}

// ------------------------------------------------------------ end-of-scan flush

TEST_F(DriverCommon, EndOfScanFlushWithNothingInFlightPutsNothing) {
  SetWriteLog(1);
  d.EndDriverScanWaitProc();
  // With an empty extra queue and no filter thread there is no batch to close, so not even a
  // ScanDone is put.
  EXPECT_EQ(M().m_qExtra.Count(), 0u);
  EXPECT_EQ(TraceTexts(),
            (std::vector<std::string>{"EndDriverScanWaitProc start", "EndDriverScanWaitProc end"}));
}

TEST_F(DriverCommon, EndOfScanFlushWaitsForTheFilterThreadAndEndsTheBatch) {
  SetWriteLog(1);
  // With m_hFilterThread set the flush waits for the filter thread; the case before this one
  // leaves it alone and traces no wait.
  M().m_hFilterThread.Set();
  // The queue holds a page and two errors when the flush begins, and the thread adds another page
  // during the wait. The flush has to drop the pages from both sides of the wait and keep one
  // error.
  d.QueuePutBuffer(&M().m_qExtra, DataOf(2));
  d.QueuePutBuffer(&M().m_qExtra, std::make_unique<SDKMsgErrorC>(-4401));
  d.QueuePutBuffer(&M().m_qExtra, std::make_unique<SDKMsgErrorC>(-4402));
  // The filter thread puts one more page before it ends, once the flush
  // waits for it (its trace line is written just before the wait): a fixed
  // sleep here let a slow start of the flush find the thread already ended.
  std::thread filter([&] {
    const std::string waiting = "WaitForSingleObject(pM->m_hFilterThread)\r\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads the log file until the line appears, with a ten-second limit so that a flush that
    // never waits ends in a failed check and not in a hang.
    while (vxtest::ReadFile(TempFolder() / "Ruva_Driver.LOG").find(waiting) == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d.QueuePutBuffer(&M().m_qExtra, DataOf(1));
    d.FilterThreadEnded(false);
  });
  d.EndDriverScanWaitProc();
  filter.join();

  // Four messages went in and two are left: the error first, then the ScanDone that ends the
  // batch. A reader that stops at ScanDone would miss an error put after it.
  ASSERT_EQ(M().m_qExtra.Count(), 2u);
  SDKMsgPtr error = M().m_qExtra.Get();
  ASSERT_EQ(error->Kind(), SDKMsgKind::Error);
  EXPECT_EQ(static_cast<SDKMsgErrorC*>(error.get())->m_nCode, -4402) << "the last error seen";
  EXPECT_EQ(M().m_qExtra.Get()->Kind(), SDKMsgKind::ScanDone);
  const std::vector<std::string> lines = TraceTexts();
  EXPECT_TRUE(Contains(lines, "Flush m_qExtra"));
  EXPECT_TRUE(Contains(lines, "WaitForSingleObject(pM->m_hFilterThread)"));
  EXPECT_TRUE(Contains(lines, "Put SDKMsgErrorC and SDKMsgScanDoneC"));
  EXPECT_EQ(lines.back(), "EndDriverScanWaitProc end");
}

// A page alone is enough for the flush to close the batch. The page is dropped, and with no error
// seen the ScanDone stands by itself.
TEST_F(DriverCommon, EndOfScanFlushWithoutAnErrorPutsOnlyTheScanDone) {
  d.QueuePutBuffer(&M().m_qExtra, DataOf(2));
  d.EndDriverScanWaitProc();
  ASSERT_EQ(M().m_qExtra.Count(), 1u);
  EXPECT_EQ(M().m_qExtra.Get()->Kind(), SDKMsgKind::ScanDone);
}

// ------------------------------------------------------------ device lock

TEST_F(DriverCommon, DeviceLockIsTakenOnceAndOnlyWhileStartedAndConnected) {
  // Before the start the call returns without a lock and without throwing.
  d.TovDeviceLock();  // not started
  EXPECT_EQ(M().m_bDeviceLocked, 0);
  StartOnDevice();
  SetWriteLog(1);
  d.TovDeviceLock();
  d.TovDeviceLock();
  EXPECT_EQ(M().m_bDeviceLocked, 1);
  // The second call finds the lock already marked and changes nothing: the use count stays 1, and
  // the trace below shows a single TovDeviceLock. One unlock is therefore enough, however often
  // the lock was asked for.
  EXPECT_EQ(M().m_nDeviceLockUse, 1);
  EXPECT_EQ(d.Device().LockCount(), 1);
  d.TovDeviceUnlock();
  EXPECT_EQ(d.Device().LockCount(), 0);
  EXPECT_EQ(M().m_nDeviceLockUse, 0);
  // Here a surplus unlock does nothing and is not traced, while the counted DeviceUnlock of the
  // next case throws for it.
  d.TovDeviceUnlock();  // without a lock: nothing
  EXPECT_EQ(M().m_nDeviceLockUse, 0);
  const std::vector<std::string> expected = {"TovDeviceLock", "DoLockDeviceThrow", "TovDeviceUnlock",
                                             "DoUnlockDeviceThrow"};
  EXPECT_EQ(TraceTexts(), expected);
}

// DeviceLock, unlike TovDeviceLock, counts its calls. Two locks need two unlocks, and the device
// stays locked in between.
TEST_F(DriverCommon, NestedLocksAreCountedAndOneUnlockTooManyFails) {
  StartOnDevice();
  d.DeviceLock();
  d.DeviceLock();
  d.DeviceUnlock();
  EXPECT_GT(d.Device().LockCount(), 0) << "still held by the outer level";
  d.DeviceUnlock();
  EXPECT_EQ(d.Device().LockCount(), 0) << "the last unlock gives back every level";
  // A third unlock has no lock to match. It throws -4629, and the use count stays at 0 instead of
  // going negative, so a later lock starts from a correct count.
  EXPECT_EQ(Thrown([&] { d.DeviceUnlock(); }), -4629);
  EXPECT_EQ(M().m_nDeviceLockUse, 0);
}

TEST_F(DriverCommon, TheDeviceLockThreadHoldsTheLockForWhicheverThreadAsks) {
  StartOnDevice();  // NewDriver sets the trace from the settings
  SetWriteLog(1);
  // StartOnDevice stopped this thread, so from here on the lock requests have a thread to go to.
  ASSERT_TRUE(d.StartDeviceLockThread());
  // The start waits for the ready signal only so long (5 ms at the tests'
  // scale): a loaded machine may need longer.
  ASSERT_TRUE(M().m_hStiReady.Wait(vxtest::kWaitMs));
  EXPECT_NE(M().m_dwStiThreadId, 0u);
  d.TovDeviceLock();
  // Records who took the lock, so that the unlock is handed to the same thread.
  EXPECT_EQ(M().m_bLockedByStiThread, 1);
  EXPECT_EQ(d.Device().LockCount(), 1);
  // Unlocked from another thread than the one that locked.
  std::thread other([&] { d.TovDeviceUnlock(); });
  other.join();
  EXPECT_EQ(d.Device().LockCount(), 0);
  EXPECT_EQ(M().m_bLockedByStiThread, 0);
  d.StopDeviceLockThread();
  // The id goes back to 0 when the thread stops. A later lock is then taken by the caller, as in
  // the cases without the thread.
  EXPECT_EQ(M().m_dwStiThreadId, 0u);
  const std::vector<std::string> lines = TraceTexts();
  for (const char* text : {"StiThread ready", "DoLockDeviceThrow end 0", "DoUnlockDeviceThrow end 0",
                           "StiThread end"})
    EXPECT_TRUE(Contains(lines, text)) << text;
}

TEST_F(DriverCommon, ALockTheDeviceLockThreadCannotHaveIsThrownAndLeavesNothingMarked) {
  StartOnDevice();  // NewDriver sets the trace from the settings
  SetWriteLog(1);
  // The waits at their own length: at the tests' scale the wait for the
  // device-lock thread's answer is 60 ms, which a busy machine overruns,
  // and the request then fails for the wrong reason. The lock's own time-out
  // (10 ms) still decides the first request.
  struct RealDelays {
    double scale = platform::DelayScale();
    RealDelays() { platform::SetDelayScale(1); }
    ~RealDelays() { platform::SetDelayScale(scale); }
  } realDelays;
  // A second connection to the same emulated device that takes the lock first, so the driver's own
  // request meets a lock held by somebody else.
  auto holder = sti::Device::Create(sti::kDefaultInternalName);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(sti::Succeeded(holder->LockDevice(0)));
  // Set before the thread starts, so the first request already gives up after 10 ms instead of the
  // usual time-out.
  d.Device().SetLockTimeout(10);
  ASSERT_TRUE(d.StartDeviceLockThread());
  // The start waits for the ready signal only so long (5 ms at the tests'
  // scale): a loaded machine may need longer.
  ASSERT_TRUE(M().m_hStiReady.Wait(vxtest::kWaitMs));
  // The failure happens on the device-lock thread but is thrown to the caller as -4630.
  EXPECT_EQ(Thrown([&] { d.TovDeviceLock(); }), -4630);
  // Nothing may stay marked after the failure. A locked flag left at 1 would make the next
  // TovDeviceLock return at once without holding the device.
  EXPECT_EQ(M().m_bDeviceLocked, 0);
  EXPECT_EQ(M().m_nDeviceLockUse, 0);
  EXPECT_EQ(M().m_bLockedByStiThread, 0);
  EXPECT_TRUE(Contains(TraceTexts(), "DoLockDeviceThrow end -4630"));
  // Once the other holder lets go, the next page's lock succeeds.
  holder->UnLockDevice();
  d.TovDeviceLock();
  EXPECT_EQ(M().m_bDeviceLocked, 1);
  d.TovDeviceUnlock();
  EXPECT_EQ(d.Device().LockCount(), 0);
  d.StopDeviceLockThread();
}

TEST_F(DriverCommon, ALockRequestThatIsNeverAnsweredFailsWithTheLockCode) {
  StartOnDevice();  // NewDriver sets the trace from the settings
  SetWriteLog(1);
  // A thread with a message queue that never reads it until told to end.
  std::atomic<uint32_t> silentId{0};
  platform::Event finish(true, false);
  std::thread silent([&] {
    // Must come before the id is published: a request sent to a thread that has no message queue
    // yet could not be delivered.
    platform::EnsureMessageQueue();
    silentId = platform::CurrentThreadId();
    // The unread request goes with this thread's queue.
    finish.Wait(vxtest::kWaitMs);
  });
  ASSERT_TRUE(vxtest::WaitUntil([&] { return silentId != 0; }));
  // Makes the driver take the silent thread for its device-lock thread, so the request is posted
  // and no answer comes.
  M().m_dwStiThreadId = silentId.load();

  // The caller's wait for an answer runs out. The code is the same as for a lock that was refused,
  // so callers handle both in one way.
  EXPECT_EQ(Thrown([&] { d.TovDeviceLock(); }), -4630);
  EXPECT_EQ(M().m_bDeviceLocked, 0);
  EXPECT_EQ(M().m_nDeviceLockUse, 0);
  EXPECT_TRUE(Contains(TraceTexts(), "DoLockDeviceThrow end -4630"));
  // Cleared before the thread ends, so that the driver does not send a stop request to an id that
  // is no longer its device-lock thread.
  M().m_dwStiThreadId = 0;
  finish.Set();
  silent.join();
}

// ------------------------------------------------------------ error texts

TEST_F(DriverCommon, ErrorTextsOfPlainAndPackedCodes) {
  char text[SDK_DRIVERC::kErrorTextSize];
  // A packed code keeps the error in its upper 16 bits and something else in the lower ones. -4401
  // is 0xFFFFEECF, so the packed value is 0xEECF0007, and its upper half read as a signed number
  // is -4401 again.
  const uint32_t packed = (static_cast<uint32_t>(-4401) << 16) | 7;
  ASSERT_TRUE(d.GetErrorText(static_cast<int32_t>(packed), text));
  EXPECT_EQ(text, kit::ErrorText(-4401));
  ASSERT_TRUE(d.GetErrorText(-4401, text));
  EXPECT_EQ(text, kit::ErrorText(-4401));

  // A hardware error with its diagnostic code; the kit's text without one.
  ASSERT_TRUE(d.GetErrorText(-4431, text));
  EXPECT_EQ(text, kit::ErrorText(-4431));
  // The same code now gives another text, because the driver holds a diagnostic code. With the
  // member at 0 the kit's general text was used.
  M().m_dwHardwareErrorCode = 0x0A1;
  char hardware[kHardwareErrorTextMax] = {};
  GetHardwareErrorText(0x0A1, hardware);
  ASSERT_TRUE(d.GetErrorText(-4431, text));
  EXPECT_STREQ(text, hardware);

  // The model's own texts: this model has none.
  ASSERT_TRUE(d.GetErrorText(-4791, text));
  EXPECT_EQ(text, kit::ErrorText(-4791));

  // A small buffer gets a cut, terminated text.
  char small[6];
  // Of the six bytes one is the terminator, so five characters of the text remain. The call still
  // returns true, so a cut text is not reported as a failure.
  ASSERT_TRUE(d.GetErrorText(-4401, small, sizeof small));
  EXPECT_EQ(std::string(small), kit::ErrorText(-4401).substr(0, 5));
}

TEST_F(DriverCommon, ErrorBoxShowsTheErrorTextUnderTheKitsCaption) {
  // One answer for two boxes. The first returns the scripted Cancel, 2; the second finds the
  // script used up and returns 1.
  ui::ScriptMessageBoxAnswers({ui::Answer::Cancel});
  EXPECT_EQ(d.ShowErrorBox(0, -4401, nullptr, 1), 2);
  EXPECT_EQ(d.ShowErrorBox(0, -4630, "Mine", 0), 1);
  const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kit::ErrorText(-4401));
  // A null caption is replaced by the kit's text -129; a caption that is given, as in the second
  // box, is used as it is.
  EXPECT_EQ(boxes[0].caption, kit::ErrorText(-129));
  EXPECT_EQ(boxes[1].text, kit::ErrorText(-4630));
  EXPECT_EQ(boxes[1].caption, "Mine");
}

TEST_F(DriverCommon, ErrorBoxesAreShownUnlessTheRuntimeSaysNobodyIsThere) {
  // Before any answer has been set, boxes are allowed. That differs from an answer set to nullopt,
  // which the table expects to forbid them.
  EXPECT_TRUE(d.CanShowErrorBox());
  const struct {
    std::optional<int32_t> answer;
    bool shown;
  } cases[] = {{0, true}, {5, true}, {0x7FFF, false}, {0x7FFE, false}, {std::nullopt, false}};
  // 0x7FFF and 0x7FFE forbid the box, other numbers such as 0 and 5 allow it. The message prints
  // -1 for a missing answer.
  for (const auto& c : cases) {
    kit::SetErrorBoxAnswer(&d, c.answer);
    EXPECT_EQ(d.CanShowErrorBox(), c.shown) << (c.answer ? *c.answer : -1);
  }
}

// ------------------------------------------------------------ model, texts

TEST_F(DriverCommon, ModelInfoAnswersAsTheModelDescription) {
  std::unique_ptr<TovModelInfoC> info = d.CreateModelInfo();
  ASSERT_TRUE(info);
  // The info object and the driver must agree on a value, whatever the model has there. For an id
  // the model does not know, the caller's default comes back, both for numbers and for strings.
  EXPECT_EQ(info->GetLong(11100, -7), d.GetModelLong(11100, -7));
  EXPECT_EQ(info->GetLong(0x7FFFFF0, -7), -7);
  EXPECT_STREQ(info->GetString(0x7FFFFF0, "none"), "none");
}

// The two functions each work on their own end. "\x01value\x7F" loses its last byte in one and its
// first in the other. The bytes E3 80 80 are the UTF-8 form of a wide space and stay, since bytes
// of 0x80 and above are not counted as spaces or control characters.
TEST_F(DriverCommon, TrimsSpacesAndControlCharactersButNotMultiByteText) {
  const struct {
    const char* in;
    const char* end;
    const char* leading;
  } cases[] = {
      {"  a b \t\r\n", "  a b", "a b \t\r\n"},
      {"", "", ""},
      {" \t ", "", ""},
      {"\xE3\x80\x80x\xE3\x80\x80", "\xE3\x80\x80x\xE3\x80\x80", "\xE3\x80\x80x\xE3\x80\x80"},
      {"\x01value\x7F", "\x01value", "value\x7F"},
  };
  for (const auto& c : cases) {
    // Both functions change the text in place, so each gets its own writable copy.
    char end[32], leading[32];
    std::strcpy(end, c.in);
    std::strcpy(leading, c.in);
    SDK_DRIVERC::TrimEndSpaces(end);
    SDK_DRIVERC::TrimLeadingSpaces(leading);
    EXPECT_STREQ(end, c.end);
    EXPECT_STREQ(leading, c.leading);
  }
  // A null pointer is accepted and left alone; the case passes by returning.
  SDK_DRIVERC::TrimEndSpaces(nullptr);
  SDK_DRIVERC::TrimLeadingSpaces(nullptr);
}

// Only the first separator of a text is replaced: under 1031 "1.25.5" becomes "1,25.5", and the
// second point stays. Where the separator is a point, both directions leave the text as it is.
TEST_F(DriverCommon, DecimalTextFollowsTheDriversLanguage) {
  const struct {
    int language;
    int separator;
    const char* toLocale;    // of "1.25.5"
    const char* fromLocale;  // of "1,25,5"
  } cases[] = {
      {1033, '.', "1.25.5", "1,25,5"},
      {1031, ',', "1,25.5", "1.25,5"},
      {1041, '.', "1.25.5", "1,25,5"},
  };
  for (const auto& c : cases) {
    kit::SetCurrentLanguage(c.language);
    EXPECT_EQ(d.GetDecimalSeparator(), c.separator);
    char to[] = "1.25.5", from[] = "1,25,5";
    // The return value says that the language is known, not that the text changed; it is true for
    // 1033 as well.
    EXPECT_TRUE(d.ToLocaleDecimal(to));
    EXPECT_TRUE(d.FromLocaleDecimal(from));
    EXPECT_STREQ(to, c.toLocale) << c.language;
    EXPECT_STREQ(from, c.fromLocale) << c.language;
    EXPECT_FALSE(d.ToLocaleDecimal(nullptr));
  }
  kit::SetCurrentLanguage(9999);
  char text[] = "1.5";
  // A language without an entry gives -1 as its separator. Both conversions then return false and
  // leave the text untouched.
  EXPECT_EQ(d.GetDecimalSeparator(), -1);
  EXPECT_FALSE(d.ToLocaleDecimal(text));
  EXPECT_FALSE(d.FromLocaleDecimal(text));
  EXPECT_STREQ(text, "1.5");
}

// ------------------------------------------------------------ colours

#ifdef VX_TEST_RIRODO_LIB
TEST_F(DriverCommon, ColourConversionsThroughTheDialogLibrary) {
#ifdef VX_TEST_RIRODO_STAGED
  // Installed: the shared-files search finds it by its name.
  FreeDialogLibrary();
  // Called without a path.
  EXPECT_TRUE(LoadDialogLibrary());
#endif
  ASSERT_TRUE(LoadDialogLibrary(VX_TEST_RIRODO_LIB));
  // The colours have red in the lowest byte, so 0x000000FF is red with hue 0. For 0x00402080, red
  // is 128, green 32 and blue 64: the value is 128, the saturation 255 * 96 / 128 = 191, and the
  // hue 60 * (32 - 64) / 96 = -20, which becomes 340. Greys have no hue and report 0.
  const struct {
    uint32_t color;
    int hue, saturation, value;
  } known[] = {
      {0x000000FF, 0, 255, 255},   {0x0000FF00, 120, 255, 255}, {0x00FF0000, 240, 255, 255},
      {0x0000FFFF, 60, 255, 255},  {0x00FF00FF, 300, 255, 255}, {0x00808080, 0, 0, 128},
      {0x00000000, 0, 0, 0},       {0x00FFFFFF, 0, 0, 255},     {0x00402080, 340, 191, 128},
  };
  for (const auto& k : known) {
    int h = -1, s = -1, v = -1;
    EXPECT_EQ(d.CallColorRGBtoHSV(k.color, &h, &s, &v), 0);
    EXPECT_EQ(h, k.hue) << std::hex << k.color;
    EXPECT_EQ(s, k.saturation) << std::hex << k.color;
    EXPECT_EQ(v, k.value) << std::hex << k.color;
    // Starts as a value no row expects, so an output that was never written cannot pass.
    uint32_t back = 0xDEADBEEF;
    EXPECT_EQ(d.CallColorHSVtoRGB(k.hue, k.saturation, k.value, &back), 0);
    EXPECT_EQ(back, k.color);
  }
  // Any colour comes back within the rounding of whole degrees.
  for (uint32_t r = 0; r < 256; r += 15)
    for (uint32_t g = 0; g < 256; g += 17)
      for (uint32_t b = 0; b < 256; b += 51) {
        // The steps give 18 * 16 * 6 = 1728 colours, and both 0 and 255 occur in every channel.
        const uint32_t color = r | (g << 8) | (b << 16);
        int h, s, v;
        uint32_t back = 0;
        ASSERT_EQ(d.CallColorRGBtoHSV(color, &h, &s, &v), 0);
        ASSERT_TRUE(h >= 0 && h < 360 && s >= 0 && s <= 255 && v >= 0 && v <= 255);
        ASSERT_EQ(d.CallColorHSVtoRGB(h, s, v, &back), 0);
        for (int shift : {0, 8, 16}) {
          // Compares channel by channel, because a difference of one in blue would be 65536 in the
          // whole number.
          const int a = (color >> shift) & 0xFF, z = (back >> shift) & 0xFF;
          ASSERT_LE(std::abs(a - z), 3) << std::hex << color << " -> " << back;
        }
      }
  uint32_t unchanged = 7;
  // Hue runs from 0 to 359, so 360 is refused and not taken as 0; saturation ends at 255. A
  // refused call returns -1 and leaves the output as it was.
  EXPECT_EQ(d.CallColorHSVtoRGB(360, 0, 0, &unchanged), -1);
  EXPECT_EQ(d.CallColorHSVtoRGB(0, 256, 0, &unchanged), -1);
  EXPECT_EQ(unchanged, 7u);
  EXPECT_EQ(d.CallColorRGBtoHSV(0, nullptr, nullptr, nullptr), -1);
}
#endif

TEST_F(DriverCommon, ColourConversionsFailWithoutTheDialogLibrary) {
  // Frees the library first, because a case that ran earlier in the same process may have loaded
  // it.
  FreeDialogLibrary();
  EXPECT_FALSE(DialogLibraryLoaded());
  int h, s, v;
  uint32_t color;
  // A missing library is thrown as -4538, while bad arguments to a loaded one come back as -1, so
  // callers meet two kinds of failure.
  EXPECT_EQ(Thrown([&] { d.CallColorRGBtoHSV(0xFF, &h, &s, &v); }), -4538);
  EXPECT_EQ(Thrown([&] { d.CallColorHSVtoRGB(0, 0, 0, &color); }), -4538);
  EXPECT_FALSE(LoadDialogLibrary("/nonexistent/rirodo.dll"));
  // A failed load leaves the state as it was: still not loaded, and the call still throws.
  EXPECT_EQ(Thrown([&] { d.CallColorHSVtoRGB(0, 0, 0, &color); }), -4538);
}

// ------------------------------------------------------------ small records

TEST_F(DriverCommon, PageSidesTimerAndFlagRecord) {
  PageSides sides;
  EXPECT_TRUE(sides.IsNone());
  const struct {
    void (PageSides::*set)();
    uint8_t front, back;
  } cases[] = {{&PageSides::SetDuplex, 1, 1}, {&PageSides::SetFront, 1, 0}, {&PageSides::SetBack, 0, 1}};
  for (const auto& c : cases) {
    // Both sides are set first, so SetFront and SetBack have to clear the other side and not just
    // set their own.
    sides.SetDuplex();
    (sides.*c.set)();
    EXPECT_EQ(sides.front, c.front);
    EXPECT_EQ(sides.back, c.back);
    EXPECT_FALSE(sides.IsNone());
    sides.Clear();
    EXPECT_TRUE(sides.IsNone());
  }

  M().m_FlagRecord = {4, 1, 1};
  d.ClearFlagRecord();
  EXPECT_EQ(M().m_FlagRecord.count, 0);
  EXPECT_EQ(M().m_FlagRecord.flag1 | M().m_FlagRecord.flag2, 0);

  AddonParam addon;
  // The defaults of a new record: the two kinds differ, 2 for the add-on record and 3 for the
  // deskew record.
  EXPECT_EQ(addon.kind, 2);
  EXPECT_EQ(addon.ratValue1.denominator, 0);
  EXPECT_EQ(DeskewParam{}.kind, 3);
}

// The driver timer: armed by Start with its two words, running until its
// time-out has passed (elapsed equal to the time-out has passed), cleared
// by the first IsRunning that finds it expired or never armed; a full clear
// also resets the second id; the time-out survives every clear.
TEST(DriverTimer, RunsUntilItsTimeOutAndKeepsItAcrossClears) {
  CDriverTimer timer;
  // A timer that was never started has a time-out of 10000 ms already, -1 for both ids and 0 for
  // value and start tick.
  EXPECT_EQ(timer.TimeOut(), 10000u);
  EXPECT_FALSE(timer.IsSet());
  EXPECT_EQ(timer.Id(), -1);
  EXPECT_EQ(timer.SecondId(), -1);
  EXPECT_EQ(timer.Value(), 0);
  EXPECT_EQ(timer.StartTick(), 0u);

  const uint32_t before = platform::TickCount();
  timer.Start(3, 7);
  EXPECT_TRUE(timer.IsSet());
  EXPECT_EQ(timer.Id(), 3);
  EXPECT_EQ(timer.Value(), 7);
  // The difference is unsigned, so it stays right if the tick counter wraps in between. A start
  // tick earlier than before would give a huge number and fail as well.
  EXPECT_LE(timer.StartTick() - before, 1000u);
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.Id(), 3) << "a running timer keeps its words";

  const uint32_t now = platform::TickCount();
  // Each row moves the start tick back from now instead of sleeping. In the last row the time-out
  // is 0xFFFFFFFB and the elapsed time 0xFFFFFF00, so 251 ms are left.
  const struct Case {
    const char* name;
    uint32_t timeOut;
    uint32_t startBeforeNow;  // the start tick is now minus this, modulo 2^32
    bool running;
  } cases[] = {
      {"time-out 0 has passed at once", 0, 0, false},
      {"well within", 600000, 100, true},
      {"elapsed equal to the time-out has passed", 100, 100, false},
      {"elapsed beyond the time-out", 100, 5000, false},
      // A negative setting is kept as it stands: a time-out of 2^32 - 5 ms.
      {"negative setting", static_cast<uint32_t>(-5), 0xFFFFFF00u, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    timer.TimerSet(c.timeOut);
    timer.Start(4, 9);
    // Must follow Start, which writes the current tick and would overwrite this one.
    timer.SetStartTick(now - c.startBeforeNow);
    // Asked before IsRunning, since IsRunning clears an expired timer. Until then even a timer
    // whose time has passed counts as set.
    EXPECT_TRUE(timer.IsSet()) << "IsSet asks no clock";
    EXPECT_EQ(timer.IsRunning(), c.running);
    EXPECT_EQ(timer.IsSet(), c.running);
    // A running timer keeps its id and value, while an expired one goes back to the unarmed
    // values, -1 and 0.
    EXPECT_EQ(timer.Id(), c.running ? 4 : -1);
    EXPECT_EQ(timer.Value(), c.running ? 9 : 0);
    EXPECT_EQ(timer.TimeOut(), c.timeOut) << "expiry keeps the time-out";
  }
  // Started 16 ms before the tick counter wrapped: the start tick lies
  // numerically above the tick count, and the elapsed time is the count
  // plus 16, within a time-out a minute longer and past one a millisecond
  // shorter.
  const uint32_t wrapped = 0xFFFFFFF0u;
  for (const bool within : {true, false}) {
    SCOPED_TRACE(within);
    // Start tick 0xFFFFFFF0 is 16 below 2^32, so the tick count minus the start tick is the tick
    // count plus 16 in 32-bit arithmetic.
    const uint32_t elapsedNow = platform::TickCount() + 16u;
    // The minute leaves room for a slow machine. The other time-out is already 1 ms too short when
    // it is set, and passing time can only make it shorter still.
    timer.TimerSet(within ? elapsedNow + 60000u : elapsedNow - 1u);
    timer.Start(4, 9);
    timer.SetStartTick(wrapped);
    EXPECT_EQ(timer.IsRunning(), within);
  }

  // Never armed: IsRunning clears id, value and start tick, not the second
  // id; the time-out set before still holds for the next start.
  timer.TimerSet(600000);
  // A full clear, so the second id is back at -1 before the checks below.
  timer.ClearTimer(true);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.Id(), -1);
  EXPECT_EQ(timer.Value(), 0);
  EXPECT_EQ(timer.StartTick(), 0u);
  EXPECT_EQ(timer.SecondId(), -1);
  timer.Start(1, 2);
  // The partial clear disarms the timer as well, and the 600000 set above stays in force for the
  // next start.
  timer.ClearTimer(false);
  EXPECT_FALSE(timer.IsSet());
  EXPECT_EQ(timer.TimeOut(), 600000u);
  timer.Start(1, 2);
  EXPECT_TRUE(timer.IsRunning()) << "the time-out survives a clear";
  // Starting an armed timer starts it again from now.
  timer.SetStartTick(platform::TickCount() - 599999);
  // The start tick was just moved back 599999 ms, 1 ms short of the time-out. Starting again
  // stamps the current tick, so the full time-out lies ahead, and replaces the id.
  timer.Start(5, 6);
  EXPECT_LE(platform::TickCount() - timer.StartTick(), 1000u);
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.Id(), 5);
}

}  // namespace
