// OBJECT POSITION, SCAN and STOP BATCH: the bytes each hands to the
// executors, the confirmation before paper moves and the page-type skip,
// the re-sampling counters, and the emulated device's answers.
#include "model/ScanCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "core/PixProfile.h"
#include "core/TraceLog.h"
#include "devsim/device.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "ui/messagebox.h"
#include "vscan_test_support.h"

namespace {

using modeltest::Thrown;
using vstest::CallKind;

using Bytes = std::vector<uint8_t>;

// The check only asks whether the page flow's detector exists; it never
// looks inside it.
char g_detectorStandIn;
// The address of one char serves only as a non-null value to put in m_pAutoColor; nothing may be
// read through it. The test that plants it sets the member back to nullptr at its end, before the
// driver goes.
CAutoColor* ADetector() { return reinterpret_cast<CAutoColor*>(&g_detectorStandIn); }

using modeltest::Contains;

// The commands reach the recording library, as they do while routing is
// on; the connection is the driver's simulated one.
class ScanCommandsTest : public vstest::VirtualScanTest {
 protected:
  // The recording library has to be planted before StartRouted, so that the commands the tests
  // send end up at the recorder.
  void SetUp() override {
    VirtualScanTest::SetUp();
    Plant(vstest::kRecorderLib);
    StartRouted(driver, "None");
    SetWriteLog(1);
  }
  // The profile setting is written outside the driver object, so it is taken away here; otherwise
  // a "1" left by one test would make another test's load or next sheet ask for confirmation.
  void TearDown() override {
    SetConfirmation(nullptr);
    VirtualScanTest::TearDown();
  }
  // Passing nullptr stands for a setting that is missing, which the driver treats like "0": no
  // question is asked.
  void SetConfirmation(const char* value) {
    PixProfile().WriteProfileString(vstest::DriverModuleName().c_str(), "ObjectPosition", value);
  }
  // Two windows a side, as the page-type detection scans them.
  void UseTwoWindows() {
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.frontWindowLimit = caps.backWindowLimit = 2;
    // The qualified calls run SDKTagLongC's own SetLong, whatever the tags' own types may do in
    // theirs.
    driver.WindowCountFront.SDKTagLongC::SetLong(0, 2);
    driver.WindowCountBack.SDKTagLongC::SetLong(0, 2);
  }

  RuvaDriverC driver;
};

// Byte 4 of the command block is the number of window identifiers and the data lists them, 0 for
// the front and 1 for the back. In duplex the list is {0, 1} in both orders; the front flag then
// decides only which side's re-sampling counter is cleared.
TEST_F(ScanCommandsTest, ScanSendsTheWindowListOfItsSides) {
  struct Case {
    const char* name;
    int duplex, front;
    Bytes cdb, data;
    const char* trace;
    int32_t frontCount, backCount;  // after the SCAN, both 7 before
  } cases[] = {
      {"duplex", 1, 1, {0x1B, 0, 0, 0, 2, 0}, {0, 1}, "ReSampling Front Counter Clear", 0, 7},
      {"duplex, back first", 1, 0, {0x1B, 0, 0, 0, 2, 0}, {0, 1},
       "ReSampling Back Counter Clear", 7, 0},
      {"simplex front", 0, 1, {0x1B, 0, 0, 0, 1, 0}, {0}, "ReSampling Front Counter Clear", 0, 7},
      {"simplex back", 0, 0, {0x1B, 0, 0, 0, 1, 0}, {1}, "ReSampling Back Counter Clear", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is emptied for each case, so that the single call expected below is the one
    // this case made.
    Control<vstest::ResetFn>("VsTestReset")();
    DriverMembersC& m = *driver.Members();
    // Both counters start at 7 so that a cleared one (0) can be told from one left alone (still
    // 7).
    m.m_iReSamplingFrontCount = m.m_iReSamplingBackCount = 7;
    EXPECT_EQ(driver.Scan(c.duplex, c.front), 0);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->kind, CallKind::Write);
    EXPECT_EQ(CdbOf(*calls[0]), c.cdb);
    EXPECT_EQ(WrittenOf(*calls[0]), c.data);
    EXPECT_EQ(TraceTexts().back(), c.trace);
    EXPECT_EQ(m.m_iReSamplingFrontCount, c.frontCount);
    EXPECT_EQ(m.m_iReSamplingBackCount, c.backCount);
  }
}

// The position function goes out unchanged in byte 1, even 3, which has no special handling here.
// Neither command carries data, hence CallKind::None. With no confirmation set, loading and the
// next sheet show no box.
TEST_F(ScanCommandsTest, StopBatchAndObjectPositionGoOutAsTheirBlocks) {
  struct Case {
    const char* name;
    std::function<int()> run;
    Bytes cdb;
  } cases[] = {
      {"stop batch", [&] { return driver.StopBatch(); }, {0xD8, 0, 0, 0, 0, 0}},
      {"load", [&] { return driver.ObjectPosition(1); }, {0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"next sheet", [&] { return driver.ObjectPosition(2); }, {0x31, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"unload", [&] { return driver.ObjectPosition(0); }, {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"another function", [&] { return driver.ObjectPosition(3); },
       {0x31, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control<vstest::ResetFn>("VsTestReset")();
    EXPECT_EQ(c.run(), 0);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->kind, CallKind::None);
    EXPECT_EQ(CdbOf(*calls[0]), c.cdb);
  }
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  const auto trace = TraceTexts();
  EXPECT_TRUE(Contains(trace, "SCSI ObjectPosition Start"));
  EXPECT_EQ(trace.back(), "SCSI ObjectPosition End");
}

// The confirmation is switched on here to show the order: the command goes out first, and when it
// fails its error is thrown without a question.
TEST_F(ScanCommandsTest, AFailedPaperCommandIsTracedAndPassedOn) {
  SetResult(0x31, PIX_ERR_NOPAGE);
  SetConfirmation("1");
  EXPECT_EQ(Thrown([&] { driver.ObjectPosition(1); }), PIX_ERR_NOPAGE);
  EXPECT_EQ(TraceTexts().back(), "ObjectPosition throw -4401");
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());

  // A function the field cannot hold is refused before anything is sent,
  // never cut to another function.
  Control<vstest::ResetFn>("VsTestReset")();
  // 8 is the first value that a three-bit field cannot hold: cut to three bits it would become 0,
  // the unload, and -1 would become 7.
  for (int function : {8, -1}) {
    EXPECT_EQ(Thrown([&] { driver.ObjectPosition(function); }), PIX_ERR_INVALID_PARAM) << function;
    EXPECT_EQ(TraceTexts().back(), "ObjectPosition throw -4408");
  }
  EXPECT_EQ(Recorded().callCount, 0u);

  // The device's failures of the other two pass unchanged.
  SetResult(0x1B, -4400);
  SetResult(0xD8, -4400);
  // The counter is cleared only once the SCAN has succeeded, so after the failure it still holds
  // 3.
  driver.Members()->m_iReSamplingFrontCount = 3;
  EXPECT_EQ(Thrown([&] { driver.Scan(1, 1); }), -4400);
  EXPECT_EQ(driver.Members()->m_iReSamplingFrontCount, 3);
  EXPECT_EQ(Thrown([&] { driver.StopBatch(); }), -4400);
}

// The question comes after the command has gone out, and only for functions 1 and 2, outside a
// re-scan, with a setting that is not zero as a number. "No" is reported as PIX_ERR_NOPAGE, the
// same code as a feeder without paper, so a caller cannot tell the two apart by the code.
TEST_F(ScanCommandsTest, TheSettingAsksBeforePaperIsMoved) {
  struct Case {
    const char* name;
    const char* setting;
    int function;
    uint8_t rescan;
    std::vector<ui::Answer> answers;
    bool boxShown;
    int result;
  } cases[] = {
      {"setting off", "0", 1, 0, {}, false, 0},
      {"setting missing", nullptr, 2, 0, {}, false, 0},
      {"yes", "1", 1, 0, {ui::Answer::Yes}, true, 0},
      {"yes, next sheet", "1", 2, 0, {ui::Answer::Yes}, true, 0},
      {"no", "1", 1, 0, {ui::Answer::No}, true, PIX_ERR_NOPAGE},
      {"any non-zero setting", "-3", 2, 0, {ui::Answer::No}, true, PIX_ERR_NOPAGE},
      {"during a re-scan", "1", 1, 1, {}, false, 0},
      {"another function", "1", 3, 0, {}, false, 0},
      {"unload", "1", 0, 0, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control<vstest::ResetFn>("VsTestReset")();
    ui::ClearMessageBoxes();
    SetConfirmation(c.setting);
    driver.Members()->m_bReScan = c.rescan;
    ui::ScriptMessageBoxAnswers(c.answers);
    EXPECT_EQ(Thrown([&] { driver.ObjectPosition(c.function); }), c.result);
    // The sheet has moved whatever the answer.
    EXPECT_EQ(Recorded().callCount, 1u);
    const auto boxes = ui::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), c.boxShown ? 1u : 0u);
    if (c.boxShown) {
      EXPECT_EQ(boxes[0].text, "Paper is detected. Really?");
      EXPECT_EQ(boxes[0].caption, "ObjectPosition");
      EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::YesNo);
    }
    // Both sides are booleans: the closing trace line must be the last one exactly when the call
    // succeeded, and must not be when the operator answered "No".
    EXPECT_EQ(TraceTexts().back() == "SCSI ObjectPosition End", c.result == 0);
  }
  driver.Members()->m_bReScan = 0;
}

// With a detector present, the question is skipped when the window number, taken without its sign,
// is the last of the side that m_bSimplexFront names. Both sides have two windows here, so 2 and
// -2 skip while 1 and -1 ask. The setting is "1" throughout, so a missing box can only come from
// the skip.
TEST_F(ScanCommandsTest, TheDetectorsLastWindowSkipsTheConfirmation) {
  UseTwoWindows();
  SetConfirmation("1");
  struct Case {
    const char* name;
    bool detector;
    uint8_t simplexFront;
    long window;
    bool skipped;
  } cases[] = {
      {"front, its last window", true, 1, 2, true},
      {"back, its last window", true, 0, -2, true},
      {"back counts without sign", true, 0, 2, true},
      {"front, its first window", true, 1, 1, false},
      {"back, its first window", true, 0, -1, false},
      {"no detector", false, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control<vstest::ResetFn>("VsTestReset")();
    ui::ClearMessageBoxes();
    driver.Members()->m_pAutoColor = c.detector ? ADetector() : nullptr;
    driver.Members()->m_bSimplexFront = c.simplexFront;
    driver.Window.SDKTagLongC::SetLong(0, c.window);
    ui::ScriptMessageBoxAnswers({ui::Answer::Yes});
    EXPECT_EQ(driver.ObjectPosition(2), 0);
    // Only the question is skipped; the paper command itself is still sent.
    EXPECT_EQ(Recorded().callCount, 1u);
    EXPECT_EQ(ui::ShownMessageBoxes().size(), c.skipped ? 0u : 1u);
    EXPECT_EQ(TraceTexts().back(),
              c.skipped ? "SCSI_ObjectPosition 2ndWindow Skip" : "SCSI ObjectPosition End");
  }
  // Only the page flow's two functions are skipped or confirmed.
  driver.Members()->m_pAutoColor = ADetector();
  driver.Members()->m_bSimplexFront = 1;
  driver.Window.SDKTagLongC::SetLong(0, 2);
  ui::ClearMessageBoxes();
  // Detector, side and window are as in the first skipped case, so the normal closing line shows
  // that the function alone rules out the skip.
  EXPECT_EQ(driver.ObjectPosition(0), 0);
  EXPECT_EQ(TraceTexts().back(), "SCSI ObjectPosition End");
  driver.Members()->m_pAutoColor = nullptr;
}

// ---------------------------------------------------------------------------
// The emulated device, with routing off.

class ScanCommandsDeviceTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    driver.Device().Open("STI - 0000");
    // A sheet for each case.
    Emulator().SetFeederSource("generate:3");
    // Recording starts after Open, so that `sent` holds only what a test sends; the paper test
    // counts one command without clearing the list first.
    devtest::RecordCommands(&sent);
  }
  // Sets a grey window of one inch for each identifier.
  void SetWindows(std::initializer_list<uint8_t> ids) {
    for (uint8_t id : ids) {
      // The block is an 8-byte header, whose byte 7 gives the 44 bytes that follow, and one window
      // descriptor starting at byte 8. Numbers are stored high byte first: 300 becomes 0x01, 0x2C.
      Bytes w(52, 0);
      w[7] = 44;
      w[8] = id;
      w[10] = w[12] = 300 >> 8;
      w[11] = w[13] = 300 & 0xFF;
      // Both are in 1/1200 inch: 11232 is 9.36 inches, or 2808 pixels at 300 dpi, and 1200 is one
      // inch, or 300 lines.
      const uint32_t width = 11232, length = 1200;
      for (int i = 0; i < 4; ++i) {
        w[22 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        w[26 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
      }
      w[33] = 2;
      w[34] = 8;
      // Byte 8 is the length of the data and has to agree with the 52 bytes passed below.
      const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
      driver.ExecWriteRaw(setWindow, w.data(), 52);
    }
  }
  // Whether the device delivers image data for the scan just started.
  bool DeliversData() {
    // One small read is enough to tell. A side is 2808 x 300 = 842400 bytes at 8 bits, so most of
    // it is still unread when the caller stops the batch.
    Bytes chunk(4096);
    int error = 0;
    return driver.ReadImageData(chunk.data(), static_cast<uint32_t>(chunk.size()), &error) == 0;
  }

  RuvaDriverC driver;
  std::vector<devtest::SentCommand> sent;
};

TEST_F(ScanCommandsDeviceTest, TheDeviceScansTheSidesOfTheList) {
  struct Case {
    const char* name;
    int duplex, front;
    std::initializer_list<uint8_t> windows;
    Bytes data;
  } cases[] = {
      {"duplex", 1, 1, {0, 1}, {0, 1}},
      {"simplex front", 0, 1, {0}, {0}},
      {"simplex back", 0, 0, {1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Thrown([&] { SetWindows(c.windows); }), 0);
    // The window commands are dropped from the list, so that the SCAN is the only command counted.
    sent.clear();
    ASSERT_EQ(Thrown([&] { driver.Scan(c.duplex, c.front); }), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdb[4], c.data.size());
    EXPECT_EQ(sent[0].data, c.data);
    EXPECT_TRUE(DeliversData());
    ASSERT_EQ(Thrown([&] { driver.StopBatch(); }), 0);
    EXPECT_EQ(sent.back().cdb, (Bytes{0xD8, 0, 0, 0, 0, 0}));
  }
}

TEST_F(ScanCommandsDeviceTest, PaperIsLoadedOrItsLackPassedOn) {
  // This fixture does not turn the log on in its set-up, and the test reads the log file at its
  // end.
  SetWriteLog(1);
  EXPECT_EQ(driver.ObjectPosition(1), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cdb, (Bytes{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

  EXPECT_EQ(driver.ObjectPosition(0), 0);
  Emulator().InjectFault(devsim::Fault::NoPaper);
  EXPECT_EQ(Thrown([&] { driver.ObjectPosition(1); }), PIX_ERR_NOPAGE);
  Emulator().ClearFault(devsim::Fault::NoPaper);
  const auto trace = logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG");
  ASSERT_FALSE(trace.empty());
  // Only the end of the line is compared, so anything the log writes before the text does not
  // matter.
  EXPECT_TRUE(trace.back().ends_with("ObjectPosition throw -4401")) << trace.back();
}

}  // namespace
