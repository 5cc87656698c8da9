// The prescan through the operation panel on the emulated scanner: the
// panel's view (answered by its script, "scan" when it says nothing) runs
// the driver's phases on the panel's thread while the page start waits.
// What the command log and the trace show of the prescan's own steps: the
// hole remover's re-scan of the page shown, a spread shown whole (both its
// sides read again), and the view's picture in a page buffer of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../core/tests/log_test_support.h"
#include "core/ScanDataBuffer.h"
#include "core/TovPanel.h"
#include "driver_library_fixture.h"
#include "kit/pixerr.h"

#ifdef VX_TEST_TOVVSRUVA_LIB

namespace prescan_flow_test {

using vslibtest::Bytes;
using vslibtest::DriverLibraryTest;
using vslibtest::PostedLists;
using vslibtest::Thrown;

constexpr uint8_t kRescan = 0xC3;
constexpr const char* kViewMark = "DriverPrescanProc(TOV_PRESCAN_FILTERIMAGE) Start";
constexpr const char* kHoleScanMark = "ReScanDeleteHole Proc Start";
constexpr const char* kScript = "VX_PANEL_PRESCAN";

class PrescanFlowTest : public DriverLibraryTest {
 protected:
  void SetUp() override {
    DriverLibraryTest::SetUp();
    SetWriteLog(1);
    RuvaDriverC& d = D();
    // The kit's part of the start (the panel is made for a started driver
    // only), before the tags are set.
    ASSERT_EQ(d.SDKDriverBaseC::StartDriver(), 0);
    PlainPageSettings(150);
    d.CreatePanelObject("VX2200A.DLG");
    d.m_bPanelSendAllowed = 1;
    ASSERT_NE(M().m_pTovPanel, nullptr);
    M().m_pTovPanel->UnlockNotificationMessage();
    ASSERT_EQ(d.CreateScanPanel(nullptr), 1);
    ::unsetenv(kScript);
  }
  void TearDown() override {
    ::unsetenv(kScript);
    D().DeletePanelObject();
    DriverLibraryTest::TearDown();
  }

  void Prescan(bool on) {
    D().PrescanMode.SetLongValue(0, 2);
    D().TagPreScan.SetLong(0, on ? 1 : 0);
    ASSERT_EQ(D().TagPreScan.GetLong(0), on ? 1 : 0);
  }

  // A batch of one sheet, whose start runs the prescan; the first code
  // that ended it (0 when the page went on to the application). A spread
  // is handed out joined from the page buffer, not read here.
  int ScanSheet() {
    RuvaDriverC& d = D();
    int code = Thrown([&] { d.ScanBatchStartProc(); });
    if (code == 0) code = Thrown([&] { d.ScanPageStartProc(); });
    if (code == 0) {
      if (d.TagSpreadSize.GetLongValue(0) == 0) ReadPage();
      EXPECT_EQ(Thrown([&] { d.ScanPageFinishProc(); }), 0);
    }
    // Nobody filters the page here: its list of extra images goes.
    PostedLists(M().m_qScan);
    Thrown([&] { d.ScanBatchFinishProc(); });
    return code;
  }

  // A batch of one sheet (the same sheet each time): whether the front
  // page buffer still held the view's page when the batch's start was
  // done, and otherwise the page read from the scanner (a held page goes
  // out through the kit's page read, which the end-to-end tests drive).
  Bytes SheetsPage(bool* held) {
    RuvaDriverC& d = D();
    Emulator().SetFeederSource("generate:0");
    Emulator().SetFeederSource("generate:1:3");
    Bytes page;
    EXPECT_EQ(Thrown([&] { d.ScanBatchStartProc(); }), 0);
    *held = M().m_pPageFrontImageBuffer->Fields().bHeldPage != 0;
    if (*held) {
      EXPECT_NE(M().m_pPageFrontImageBuffer->Fields().bPrescanImage, 0);
      d.DataEraseSides(false, true, true);
    } else if (Thrown([&] { d.ScanPageStartProc(); }) == 0) {
      page = ReadPage();
      EXPECT_EQ(Thrown([&] { d.ScanPageFinishProc(); }), 0);
    }
    PostedLists(M().m_qScan);
    Thrown([&] { d.ScanBatchFinishProc(); });
    return page;
  }

  // How many trace lines begin with `mark`.
  static size_t Traced(const std::string& mark) {
    size_t n = 0;
    for (const std::string& line : logtest::TraceTexts()) n += line.rfind(mark, 0) == 0 ? 1 : 0;
    return n;
  }

  // The size of the view's last picture, from the trace lines of `mark`;
  // 0x0 when there is none.
  static std::pair<int, int> Picture(const char* mark) {
    std::pair<int, int> last{0, 0};
    for (const std::string& line : logtest::TraceTexts()) {
      int w = 0, h = 0;
      if (line.rfind(mark, 0) == 0 && std::sscanf(line.c_str() + std::string(mark).size(), "%dx%d", &w, &h) == 2)
        last = {w, h};
    }
    return last;
  }
};

// With hole deletion the prescan reads the hole remover's image of the
// page it shows, as the page itself does later: one re-scan for the view
// and one for the page, where a scan without the view has one.
TEST_F(PrescanFlowTest, ThePageShownHasItsOwnHoleRemoversImage) {
  struct Case {
    const char* name;
    bool prescan, holes;
    size_t holeScans;
  };
  const Case cases[] = {
      {"holes without the view", false, true, 1},
      {"holes with the view", true, true, 2},
      {"the view without holes", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handed.clear();
    Emulator().SetFeederSource("generate:0");
    Emulator().SetFeederSource("generate:1:0:holes=2");
    SetLong(D().TagDeleteHole, c.holes ? 1 : 0);
    Prescan(c.prescan);
    const size_t holeScans = Traced(kHoleScanMark), views = Traced(kViewMark);
    ASSERT_EQ(ScanSheet(), 0);
    EXPECT_EQ(Traced(kHoleScanMark) - holeScans, c.holeScans);
    EXPECT_EQ(Traced(kViewMark) - views, c.prescan ? 1u : 0u);
    EXPECT_EQ(M().m_pPrescanScratchBuffer, nullptr) << "the view's buffer goes with the view";
  }
}

// A spread is shown whole: both sides read again from the scanner's memory
// and joined, twice as wide as the view of its front alone.
TEST_F(PrescanFlowTest, ASpreadIsShownWithBothItsSides) {
  Prescan(true);
  Emulator().SetFeederSource("generate:1:3");
  ASSERT_EQ(ScanSheet(), 0);
  const std::pair<int, int> single = Picture("PrescanSendImage ");
  ASSERT_GT(single.first, 0);
  EXPECT_EQ(Picture("PrescanSendImage spread ").first, 0);

  handed.clear();
  SetLong(D().TagSpreadSize, 1);
  Prescan(true);
  Emulator().SetFeederSource("generate:0");
  Emulator().SetFeederSource("generate:1:3");
  ASSERT_EQ(ScanSheet(), 0);
  const std::pair<int, int> spread = Picture("PrescanSendImage spread ");
  EXPECT_NEAR(spread.first, 2 * single.first, 4);
  // Each side read again from the scanner's memory for the view, and
  // again for the page: the back side twice.
  size_t backs = 0;
  for (const Bytes& data : DataOf(kRescan)) backs += data == Bytes{1} ? 1 : 0;
  EXPECT_EQ(backs, 2u);
}

// Before a side's prescan its page buffer is emptied of what an earlier
// step left there, so that the view shows the side as read now; a back
// page held whole stays (it may be the back's only copy), and the other
// side's buffer is never touched.
TEST_F(PrescanFlowTest, BeforeTheViewTheSidesBufferIsEmptiedButABackPageHeldStays) {
  struct Case {
    const char* name;
    bool frontSide;
    bool frontHeld, frontPart, backHeld, backPart;
    bool frontLeft, backLeft;
  };
  const Case cases[] = {
      {"front: its page goes, the back page stays", true, true, false, true, false, false, true},
      {"front: a part of a page goes", true, false, true, false, false, false, false},
      {"front: the back's part stays", true, false, false, false, true, false, true},
      {"back: its page held whole stays", false, false, false, true, false, false, true},
      {"back: the front page stays", false, true, false, true, false, true, true},
      {"back: a part of a page goes", false, false, false, false, true, false, false},
  };
  Prescan(true);
  RuvaDriverC& d = D();
  // A started batch (its first view taken): the prescan's step runs for
  // each further page set-up of the sheet.
  ASSERT_EQ(Thrown([&] { d.ScanBatchStartProc(); }), 0);
  ASSERT_EQ(Traced(kViewMark), 1u);
  const uint8_t bytes[64] = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.DataEraseSides(false, true, true);
    CScanDataBuffer* front = M().m_pPageFrontImageBuffer.get();
    CScanDataBuffer* back = M().m_pPageBackImageBuffer.get();
    for (auto [buffer, held, part] :
         {std::tuple{front, c.frontHeld, c.frontPart}, std::tuple{back, c.backHeld, c.backPart}}) {
      if (!held && !part) continue;
      buffer->Write(bytes, sizeof bytes);
      buffer->Fields().bHeldPage = held ? 1 : 0;
    }
    M().m_bCurrentSideFront = c.frontSide ? 1 : 0;
    auto list = std::make_unique<CImageRequestList>();
    ASSERT_EQ(Thrown([&] { d.IndispensablePictureProc(2, list); }), 0);
    EXPECT_EQ(front->GetSize() != 0, c.frontLeft);
    EXPECT_EQ(back->GetSize() != 0, c.backLeft);
    EXPECT_EQ(front->Fields().bHeldPage != 0, c.frontLeft && c.frontHeld);
    EXPECT_EQ(back->Fields().bHeldPage != 0, c.backLeft && c.backHeld);
  }
  EXPECT_EQ(Traced(kViewMark), 1u) << "one view a sheet";
  d.DataEraseSides(false, true, true);
  M().m_bCurrentSideFront = 1;
  Thrown([&] { d.ScanBatchFinishProc(); });
}

// "New scan" takes the settings back to what they were before the view,
// and the page is read again with them: the page the view read is not
// handed on (in "Auto" no later view would read it again).
TEST_F(PrescanFlowTest, ANewScanReadsThePageAgain) {
  bool held = true;
  ::setenv(kScript, "new", 1);
  D().PrescanMode.SetLongValue(0, 1);
  D().TagPreScan.SetLong(0, 1);
  const size_t views = Traced(kViewMark);
  const Bytes page = SheetsPage(&held);
  EXPECT_EQ(Traced(kViewMark) - views, 1u);
  EXPECT_FALSE(held);
  EXPECT_FALSE(page.empty());
}

// A stop in the view ends the batch; the view's buffer goes with it.
TEST_F(PrescanFlowTest, AStopInTheViewFreesItsBuffer) {
  Prescan(true);
  ::setenv(kScript, "stop", 1);
  Emulator().SetFeederSource("generate:1:3");
  EXPECT_EQ(ScanSheet(), PIX_ERR_CANCEL);
  EXPECT_EQ(Traced(kViewMark), 1u);
  EXPECT_EQ(M().m_pPrescanScratchBuffer, nullptr);
  EXPECT_EQ(Picture("PrescanSendImage ").first > 0, true) << "the page was shown before the stop";
}

}  // namespace prescan_flow_test

#endif  // VX_TEST_TOVVSRUVA_LIB
