// The driver's dialog callbacks and window set-up: the open-dialog table,
// each start's registration and each exit's release, the conflict check
// of the basic pages, the push-button exports, and the finish of the
// engine's controls (slider ticks, edit limits, the Area button, the
// tabbed dialog's buttons).
#include "core/DialogSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/DialogWindowTable.h"
#include "core/DriverStrings.h"
#include "core/GammaDialog.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/choice.h"
#include "kit/dialog.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "kit/translate.h"
#include "log_test_support.h"
#include "model/RuvaDriver.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "test_support.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;
// An upper limit for waiting on another thread or process, not a delay: the polling loops stop as
// soon as the awaited thing is there.
constexpr auto kWait = std::chrono::seconds(20);

// The conflict check's answer is the case's.
class CheckDriver : public SDK_DRIVERC {
 public:
  // Set by the case: 1 makes the basic pages refuse their OK, 0 lets them close.
  int impossible = 0;
  // Counts the questions, so a case can tell a refusal that came from the check from one made
  // without asking.
  int asked = 0;
  // The timer is stopped while the object is still whole. In the base class's destructor the
  // CheckDriver part, with its override, would already be gone.
  ~CheckDriver() override { StopKeepAliveTimer(); }
  int IsScanImpossible(int which) override {
    ++asked;
    EXPECT_EQ(which, 0);
    return impossible;
  }
};

// A top-level window, as its parent is 0. The default size is 300 x 200, which matters where a
// preview is fitted into it.
ui::WindowId Dialog(const char* caption, ui::Rect rect = {100, 100, 400, 300}) {
  return ui::CreateWindow(0, {ui::ControlKind::Window, 0, caption, rect, true});
}

// Gives each case a started driver of its own with the trace written to the log. The driver is a
// member, so it outlives TearDown, which first destroys the top-level windows whose procedures may
// still refer to it. Message boxes are kept outside the driver and are cleared on both sides of a
// case.
class DialogCallbackTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "WriteLog", "1");
    SetWriteLog(1);
    ui::ClearMessageBoxes();
    d.NewDriver();
    d.StartDriver();
  }
  void TearDown() override {
    for (ui::WindowId w : ui::TopLevelWindows()) ui::DestroyWindow(w);
    ui::ClearMessageBoxes();
    LogTest::TearDown();
  }
  size_t Traced(const std::string& text) {
    const auto lines = logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG");
    // The text ends the line and is no tail of a longer name.
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      if (line.size() < text.size()) return false;
      const size_t at = line.size() - text.size();
      if (line.compare(at, text.size(), text) != 0) return false;
      // MOREDIALOG_start is also the end of EXTENDEDMOREDIALOG_start; the D in front of it keeps
      // that line out of the count. Text at the very start of a line has nothing before it and
      // counts.
      return at == 0 || !(std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_');
    });
  }
  CDialogWindowTable& Table() { return d.Members()->m_DialogWindows; }

  CheckDriver d;
};

// ------------------------------------------------------------ the table

TEST_F(DialogCallbackTest, OpeningRegistersInTheFirstFreeEntryAndIdZeroNowhere) {
  const ui::WindowId a = Dialog("A"), b = Dialog("B"), c = Dialog("C");
  Table().OpenDialog(d, a, 2);
  Table().OpenDialog(d, b, 0);
  Table().OpenDialog(d, c, 2);  // a second dialog of one id
  EXPECT_EQ(Table().GetDialogId(a), 2);
  EXPECT_EQ(Table().GetDialogId(b), 0);
  EXPECT_EQ(Table().GetDialogId(c), 2);
  // Two windows now carry id 2, and looking the id up gives the one in the earlier entry.
  EXPECT_EQ(Table().GetWindow(2), a);
  EXPECT_TRUE(Table().IsAnyOpen());
  // The last opened window comes to the front.
  EXPECT_EQ(ui::WindowOrder().front(), c);

  std::vector<ui::WindowId> more;
  // Starts at 2 because A and C hold an entry each and B, opened with id 0, holds none. After the
  // loop the table is exactly full.
  for (size_t i = 2; i < CDialogWindowTable::kEntries; ++i) {
    more.push_back(Dialog("more"));
    Table().OpenDialog(d, more.back(), 7);
  }
  const ui::WindowId full = Dialog("full");
  // A full table raises no error: the dialog still opens, but lookups by window or by id do not
  // find it.
  Table().OpenDialog(d, full, 8);  // no entry left: prepared, not registered
  EXPECT_EQ(Table().GetDialogId(full), 0);
  EXPECT_FALSE(Table().IsOpen(8));
}

TEST_F(DialogCallbackTest, ClosingWithAWindowFreesItAndTheDeadOnesWithoutOneTheWholeId) {
  const ui::WindowId a = Dialog("A"), a2 = Dialog("A2"), dead = Dialog("dead"),
                     other = Dialog("other");
  Table().OpenDialog(d, a, 2);
  Table().OpenDialog(d, a2, 2);
  Table().OpenDialog(d, dead, 6);
  Table().OpenDialog(d, other, 7);
  // Destroyed behind the table's back, so its entry for id 6 still stands until the next close
  // tidies up.
  ui::DestroyWindow(dead);
  // With a window given, only that window's entry for id 2 goes and A2 keeps its own. The same
  // call also frees entries whose windows no longer exist.
  Table().CloseDialog(d, a, 2);
  EXPECT_EQ(Table().GetDialogId(a), 0);
  EXPECT_EQ(Table().GetDialogId(a2), 2);
  EXPECT_FALSE(Table().IsOpen(6));  // its window died without an exit
  EXPECT_EQ(Table().GetDialogId(other), 7);
  Table().OpenDialog(d, a, 2);
  // Without a window the id alone decides, so the entries of both A and A2 go, while the living
  // window under id 7 stays.
  Table().CloseDialog(d, 0, 2);  // an exitcancel: every copy of the id
  EXPECT_FALSE(Table().IsOpen(2));
  EXPECT_TRUE(Table().IsOpen(7));
  // The window is registered under 7, but a close with id 0 must not fall back on the window and
  // free that entry.
  Table().CloseDialog(d, other, 0);  // id 0 was never registered
  EXPECT_TRUE(Table().IsOpen(7));
}

TEST_F(DialogCallbackTest, TheExtendedDialogsWindowLastsUntilThatWindowIsReleased) {
  const ui::WindowId ext = Dialog("Extended");
  Table().OpenDialog(d, ext, kDialogIdExtended);
  EXPECT_EQ(CDialogWindowTable::ExtendedDialogWindow(), ext);
  // Closing by id frees the table entry, yet the remembered extended window stays; it is cleared
  // when the close names the window itself.
  Table().CloseDialog(d, 0, kDialogIdExtended);
  EXPECT_EQ(CDialogWindowTable::ExtendedDialogWindow(), ext);
  Table().OpenDialog(d, ext, kDialogIdExtended);
  // This also leaves the remembered window at 0 for the cases that follow, since it is kept for
  // the class and not for one table.
  Table().CloseDialog(d, ext, kDialogIdExtended);
  EXPECT_EQ(CDialogWindowTable::ExtendedDialogWindow(), 0u);
}

TEST_F(DialogCallbackTest, MessagesGoToTheLivingWindowsOfAnIdOrOfAll) {
  std::map<ui::WindowId, int> got;
  auto counting = [&](const char* caption) {
    const ui::WindowId w = Dialog(caption);
    ui::SetWindowProc(w, [&got](ui::WindowId w, uint32_t message, uintptr_t, intptr_t) {
      // Opening a dialog may send messages of its own, so just the one message under test is
      // counted.
      if (message == ui::kMsgUser) ++got[w];
      return intptr_t{0};
    });
    return w;
  };
  const ui::WindowId a = counting("A"), b = counting("B");
  Table().OpenDialog(d, a, 2);
  Table().OpenDialog(d, b, 3);
  Table().SendToDialog(3, ui::kMsgUser, 0, 0);
  EXPECT_EQ(got[a], 0);
  EXPECT_EQ(got[b], 1);
  // The second round reaches both windows: A goes from 0 to 1, and B, which already had the
  // message sent to its id, from 1 to 2.
  Table().SendToAll(ui::kMsgUser, 0, 0);
  EXPECT_EQ(got[a], 1);
  EXPECT_EQ(got[b], 2);
}

TEST_F(DialogCallbackTest, OpeningKeepsTheWindowOnTheDesktopAndSquaresThePreview) {
  ui::SetDesktopRect({0, 0, 800, 600});
  // The window is 300 x 200 and sticks out at the left and at the bottom of the 800 x 600 desktop.
  // It is moved 50 to the right and 100 up and keeps its size, which gives {0, 400, 300, 600}.
  const ui::WindowId w = Dialog("Area", {-50, 500, 250, 700});
  // The control starts at 50 x 30. Its top left corner stays where it is while both sides become
  // 196 / 4 * 4 + 6 = 202.
  ui::CreateWindow(w, {ui::ControlKind::Custom, kCtrlSquarePreview, "", {10, 10, 60, 40}, true});
  Table().OpenDialog(d, w, 2);
  EXPECT_EQ(ui::GetWindowRect(w), (ui::Rect{0, 400, 300, 600}));
  // (smaller of 301 and 201 - 5) / 4 * 4 + 6
  EXPECT_EQ(ui::GetWindowRect(ui::GetDlgItem(w, kCtrlSquarePreview)),
            (ui::Rect{10, 10, 10 + 202, 10 + 202}));
  // The desktop size is shared by the whole program, so it is set back for the cases that follow.
  ui::SetDesktopRect({0, 0, 1920, 1080});
}

// The driver's own procedure over each dialog it opens: the curve preview
// drawn into a control 1234, the close box as Cancel, everything else on
// to the dialog's procedure; the settings file can turn it off.
TEST_F(DialogCallbackTest, OpeningPutsTheDriversProcedureOverTheDialogsOwn) {
  struct Seen {
    uint32_t message;
    uintptr_t wParam;
  };
  std::vector<Seen> seen;
  auto dialogProc = [&seen](ui::WindowId, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
    seen.push_back({m, wp});
    // The 7 marks an answer as the dialog's own; where the driver's procedure deals with a message
    // itself, the answer is 0.
    return 7;
  };
  const ui::WindowId w = Dialog("Curves");
  const ui::WindowId preview =
      ui::CreateWindow(w, {ui::ControlKind::Custom, kCtrlSquarePreview, "", {10, 10, 90, 90}, true});
  // Set before the dialog is opened, because opening stores the procedure it finds in the property
  // and calls on it later.
  ui::SetWindowProc(w, dialogProc);
  Table().OpenDialog(d, w, kDialogIdTabBrightness);
  EXPECT_NE(ui::GetProp(w, "TovPrevWndProc"), 0u);
  EXPECT_EQ(Traced("hwnd=0x" + [&] {
              char text[16];
              std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(w));
              return std::string(text);
            }() + ", PrevWndProc=0x" + [&] {
              char text[16];
              std::snprintf(text, sizeof text, "%08x",
                            static_cast<unsigned>(ui::GetProp(w, "TovPrevWndProc")));
              return std::string(text);
            }()),
            1u);

  // Custom curves off: the diagonal, from the bottom left to the top right.
  const int side = ui::GetWindowRect(preview)->Width();
  ui::Surface s = ui::GetSurface(preview);
  ASSERT_EQ(s.width, side);
  // Rows count downwards, so the lowest output is in the last row. The diagonal therefore runs
  // from (0, side - 1) upwards to the right.
  EXPECT_EQ(s.At(0, side - 1), 0x000000u);
  EXPECT_EQ(s.At(side / 2, side - 1 - side / 2), 0x000000u);
  EXPECT_EQ(s.At(side / 4 + 5, side / 4 + 3), 0xFFFFFFu);  // the window colour off the curve
  // A curve computed from the factor 2: the preview follows at once.
  d.Gamma.SetLongValue(0, 1);
  d.GammaColor.SetLongValue(0, 1);
  // Mode 1 computes the curve from the factor, so setting the factor below is enough to fill the
  // table and redraw the preview.
  d.GammaMode.SetLongValue(0, 1);
  d.GammaFactor.SetRatValue(0, SDKRatC(2, 1));
  // Taken anew after the change, as the first surface was read before the new curve was drawn.
  s = ui::GetSurface(preview);
  const int H = side, W = side;
  for (int i : {16, 64, 128, 200}) {
    SCOPED_TRACE(i);
    const long level = d.GammaGrayFront.GetLongValue(i);
    // With the factor 2 the curve is a square root: input 16 gives 64, and input 64 gives 256 *
    // 0.5 = 128.
    ASSERT_EQ(level, static_cast<long>(256 * std::sqrt(i / 256.0)));
    // Input and level are scaled from 256 steps to the side of the square, and the row is counted
    // from the bottom. With a side of 202, input 64 and level 128 give x = 50 and y = 202 - 100 =
    // 102, so the pixel is looked for in row 101.
    const int x = i * (W - 1) / 256, y = static_cast<int>(H - level * (H - 1) / 256);
    EXPECT_EQ(s.At(x, y - 1), 0x000000u);
    // The identity's place at that input is off the curve.
    EXPECT_NE(s.At(x, H - i * (H - 1) / 256 - 1), 0x000000u);
  }

  // Messages: the dialog's own go on; the close box cancels through the
  // dialog's Cancel; the preview's timer stays the driver's.
  seen.clear();
  EXPECT_EQ(ui::SendMessage(w, ui::kMsgUser + 3, 5, 0), 7);
  // The close message does not reach the dialog as such: its procedure gets a command for control
  // 2 instead, and the sender gets the driver's 0.
  EXPECT_EQ(ui::SendMessage(w, ui::kMsgClose, 0, 0), 0);
  // Timer 0 is the preview's own and ends in the driver's procedure. Timer 1055 on the next line
  // is the dialog's and goes through, as its answer 7 shows.
  EXPECT_EQ(ui::SendMessage(w, ui::kMsgTimer, 0, 0), 0);
  EXPECT_EQ(ui::SendMessage(w, ui::kMsgTimer, 1055, 0), 7);
  // Four messages were sent and three arrived; the preview's timer is the missing one.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, ui::kMsgUser + 3);
  EXPECT_EQ(seen[1].message, ui::kMsgCommand);
  // The low 16 bits of a command's wParam hold the control id, and 2 is Cancel.
  EXPECT_EQ(seen[1].wParam & 0xFFFF, 2u);
  EXPECT_EQ(seen[2].message, ui::kMsgTimer);
  EXPECT_EQ(seen[2].wParam, 1055u);
  // A driver whose dialogs close only through their buttons ignores it.
  d.Members()->m_nNoClose = 1;
  seen.clear();
  // With m_nNoClose set the message is swallowed: the answer is still 0, but no Cancel follows.
  EXPECT_EQ(ui::SendMessage(w, ui::kMsgClose, 0, 0), 0);
  EXPECT_TRUE(seen.empty());
  d.Members()->m_nNoClose = 0;
  // The first dialog is released before the setting changes, so that what follows concerns the
  // second one alone.
  Table().CloseDialog(d, w, kDialogIdTabBrightness);
  ui::DestroyWindow(w);

  // Turned off in the settings file: the dialog keeps its own alone.
  PixProfile().WriteProfileString("Options", "SetWndProc", "0");
  const ui::WindowId plain = Dialog("Plain");
  ui::SetWindowProc(plain, dialogProc);
  Table().OpenDialog(d, plain, kDialogIdTabBrightness);
  // No stored procedure means that the driver put nothing over the dialog's own.
  EXPECT_EQ(ui::GetProp(plain, "TovPrevWndProc"), 0u);
  seen.clear();
  ui::SendMessage(plain, ui::kMsgClose, 0, 0);
  ASSERT_EQ(seen.size(), 1u);
  // Without the driver's procedure the close message arrives as itself and is not turned into a
  // Cancel.
  EXPECT_EQ(seen[0].message, ui::kMsgClose);
  // A null value takes the key out again, so the dialogs opened after this case get the driver's
  // procedure as usual.
  PixProfile().WriteProfileString("Options", "SetWndProc", nullptr);
  Table().CloseDialog(d, plain, kDialogIdTabBrightness);
}

// The preview takes the curve from the mouse: in a curve computed from its
// factor a click sets the factor whose curve runs through the point; in an
// edited curve it sets the entries under the pixel, and a drag draws a
// straight segment back to the last point.
TEST_F(DialogCallbackTest, ThePreviewTakesTheCurveFromTheMouse) {
  // A 300 x 256 dialog squares its preview to 258 pixels, which the mouse
  // reads as 259 steps for the curve's 256.
  const ui::WindowId w = Dialog("Curves", {100, 100, 400, 356});
  // The dialog is 300 x 256, so the side follows from the height: (257 - 5) / 4 * 4 + 6 = 258. The
  // mouse positions below are worked out for exactly this size, which the assertion guards.
  ui::CreateWindow(w, {ui::ControlKind::Custom, kCtrlSquarePreview, "", {10, 10, 60, 60}, true});
  Table().OpenDialog(d, w, kDialogIdTabBrightness);
  ASSERT_EQ(ui::GetWindowRect(ui::GetDlgItem(w, kCtrlSquarePreview))->Width(), 258);
  // Takes a point inside the preview and adds the control's corner at (10, 10), because the
  // messages go to the dialog and carry its coordinates.
  auto at = [](int x, int y) { return ui::MousePoint({10 + x, 10 + y}); };
  auto entry = [&](int i) { return d.GammaGrayFront.GetLongValue(i); };
  d.Gamma.SetLongValue(0, 1);
  d.GammaColor.SetLongValue(0, 1);

  // (130, 65) is input 128 and output 191: ln(0.5) / ln(0.746) rounds to 2.4.
  d.GammaMode.SetLongValue(0, 1);
  // Across, 130 * 256 / 259 gives input 128. Down, 65 * 256 / 259 gives 64, and 255 - 64 is output
  // 191. The 0.746 of the logarithm is 191 / 256.
  ui::SendMessage(w, ui::kMsgLButtonDown, ui::kMouseLeftDown, at(130, 65));
  ui::SendMessage(w, ui::kMsgLButtonUp, 0, at(130, 65));
  const SDKRatC f = d.GammaFactor.GetRatValue(0);
  // Multiplied crosswise so that the fraction need not be in one particular form: 12/5 and 24/10
  // both pass. The 64 bits keep the products from overflowing.
  EXPECT_EQ(int64_t{f.Numerator()} * 10, int64_t{f.Denominator()} * 24);

  // In mode 0 the entries are edited directly, and the curve starts from the identity again, as
  // the assertion checks.
  d.GammaMode.SetLongValue(0, 0);
  ASSERT_EQ(entry(128), 128);
  ui::SendMessage(w, ui::kMsgLButtonDown, ui::kMouseLeftDown, at(130, 65));
  // A single press moves entry 128 alone; its neighbours on both sides keep the identity.
  EXPECT_EQ(entry(127), 127);
  EXPECT_EQ(entry(128), 191);
  EXPECT_EQ(entry(129), 129);
  // The preview shows it at once.
  EXPECT_EQ(ui::GetSurface(ui::GetDlgItem(w, kCtrlSquarePreview)).At(128, 66), 0x000000u);
  // Dragged right to input 187, output 127: the line between the points.
  ui::SendMessage(w, ui::kMsgMouseMove, ui::kMouseLeftDown, at(190, 130));
  EXPECT_EQ(entry(128), 191);
  for (int i = 129; i <= 187; ++i) {
    // The line runs from (128, 191) to (187, 127), a fall of 64 over 59 entries. Entry 157, for
    // example, should be near 191 - 29 * 64 / 59 = 159.5.
    const double line = 191 - (i - 128) * 64.0 / 59.0;
    // The entries are whole numbers, so they may lie up to 1 off the exact line; the next check
    // makes sure that the rounding does not let the curve rise again.
    EXPECT_NEAR(static_cast<double>(entry(i)), line, 1.0) << i;
    EXPECT_LE(entry(i), entry(i - 1)) << i;
  }
  // The drag ended at input 187, so the entry behind it is still the identity's.
  EXPECT_EQ(entry(188), 188);
  // A move without the button ends the drag: the next press sets its own
  // entries alone.
  ui::SendMessage(w, ui::kMsgMouseMove, 0, at(10, 250));
  ui::SendMessage(w, ui::kMsgLButtonDown, ui::kMouseLeftDown, at(10, 250));
  // (10, 250) is input 9, and 255 - 247 gives output 8.
  EXPECT_EQ(entry(9), 8);
  EXPECT_EQ(entry(10), 10);
  // Had the drag gone on, a line back to (187, 127) would have brought this entry down to about
  // 69.
  EXPECT_EQ(entry(100), 100);
  ui::SendMessage(w, ui::kMsgLButtonUp, 0, at(10, 250));
  // While a scan runs the mouse changes nothing.
  d.m_bScanning = true;
  ui::SendMessage(w, ui::kMsgLButtonDown, ui::kMouseLeftDown, at(60, 10));
  d.m_bScanning = false;
  // The point (60, 10) stands for input 59 and output 246, so an accepted press would show here.
  EXPECT_EQ(entry(59), 59);
  ui::SendMessage(w, ui::kMsgLButtonUp, 0, at(60, 10));
  Table().CloseDialog(d, w, kDialogIdTabBrightness);
}

// A gamma table file into the chosen curve through the button's export:
// the file the user picks is read, a file that cannot be read leaves the
// curve, and a cancelled choice changes nothing.
TEST_F(DialogCallbackTest, OpenGammaReadsTheChosenFileIntoTheChosenCurve) {
  vxtest::ScratchDir dir;
  auto write = [&](const std::string& name, const std::string& body) {
    const fs::path path = dir.path() / name;
    // Opened in binary mode so that the \r\n line ends reach the file exactly as they are written
    // here.
    std::ofstream(path, std::ios::binary) << body;
    return path.string();
  };
  std::string curve = "gamma\r\nfront red\r\n256\r\n";
  // The file holds the inverse curve, so entry 10 becomes 245 and entry 255 becomes 0, both far
  // from the identity they replace.
  for (int i = 0; i < 256; ++i) curve += std::to_string(255 - i) + "\r\n";
  const std::string good = write("inverse.pxg", curve);
  // Announces 256 entries, but the second of them is no number, so the reading fails after it has
  // begun.
  const std::string bad = write("short.pxg", "x\r\ny\r\n256\r\n1\r\nnot a number\r\n");
  ui::ClearFileDialogs();
  d.Gamma.SetLongValue(0, 1);
  d.GammaColor.SetLongValue(0, 1);  // front grey
  d.GammaModeGrayFront.SetLongValue(0, 0);
  ASSERT_EQ(d.GammaGrayFront.GetLongValue(10), 10);
  const long otherBefore = d.GammaGrayBack.GetLongValue(10);
  // The answers are used up in this order, one for each of the three calls below.
  ui::ScriptFileDialogAnswers({good, bad, ui::kFileDialogCancel});
  EXPECT_EQ(SDKOpenGammaFunc(&d, 0), 0);
  EXPECT_EQ(d.GammaGrayFront.GetLongValue(10), 245);
  EXPECT_EQ(d.GammaGrayFront.GetLongValue(255), 0);
  EXPECT_EQ(d.GammaGrayBack.GetLongValue(10), otherBefore);  // only the chosen curve
  // The failed file must leave no trace: entries 0 and 10 still hold the inverse curve, not the
  // file's 1 or a half-read table.
  EXPECT_EQ(SDKOpenGammaFunc(&d, 0), PIX_ERR_NOTSUPPORTED);
  EXPECT_EQ(d.GammaGrayFront.GetLongValue(10), 245);
  EXPECT_EQ(d.GammaGrayFront.GetLongValue(0), 255);
  // A cancelled choice counts as success here and returns 0, unlike the dither pattern's reader,
  // which throws for it.
  EXPECT_EQ(SDKOpenGammaFunc(&d, 0), 0);
  EXPECT_EQ(d.GammaGrayFront.GetLongValue(10), 245);
  const std::vector<ui::FileDialogRecord> shown = ui::ShownFileDialogs();
  // The cancelled dialog is counted too, so one was shown for each call.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].request.kind, ui::FileDialogKind::Open);
  EXPECT_EQ(shown[0].request.filters,
            (std::vector<ui::FileFilter>{{"Gamma Table (*.PXG)", "*.pxg"}, {"All Files (*.*)", "*.*"}}));
  ui::ClearFileDialogs();
}

// A dither pattern through the driver's open dialog ("*.pxh"): the file
// the user picks fills the pattern, its width and its height; a cancelled
// choice is -4526 and changes nothing.
TEST_F(DialogCallbackTest, ADitherPatternIsReadFromTheFileChosenInTheOpenDialog) {
  struct Pattern final : SDKTagLongC {
    Pattern() : SDKTagLongC(TagRow{"Pattern", 0, false, false, 0, TagIndex::None}) {}
  };
  struct Side final : SDKTagLongC {
    Side() : SDKTagLongC(TagRow{"Side", 0, false, false, 0, TagIndex::None}) {}
    // Both sides offer 2 and 4, so the 4 and the 2 that the file names are values these tags can
    // take.
    ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceListLongC>(std::vector<long>{2, 4}, 2); }
  };
  Pattern pattern;
  Side width, height;
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "bayer.pxh";
  // The third line gives the width and then the height; 4 by 2 makes eight values, which follow
  // row by row.
  std::ofstream(file, std::ios::binary) << "dither\r\nbayer\r\n4 2\r\n0 8 2 10 \r\n12 4 14 6 \r\n";
  ui::ClearFileDialogs();
  ui::ScriptFileDialogAnswers({file.string(), ui::kFileDialogCancel});
  // The height is passed before the width, the other way round from the file. The unequal sides
  // would show if the two were swapped.
  EXPECT_EQ(d.ReadDitherPatternFile(pattern, &height, &width, 0), 0);
  EXPECT_EQ(width.GetLong(0), 4);
  EXPECT_EQ(height.GetLong(0), 2);
  ASSERT_EQ(pattern.GetCount(), 8);
  const long expected[] = {0, 8, 2, 10, 12, 4, 14, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pattern.GetLong(i), expected[i]) << i;
  int code = 0;
  // Here the cancel arrives as an exception, so the code is caught to be compared.
  try {
    d.ReadDitherPatternFile(pattern, &height, &width, 0);
  } catch (int c) {
    code = c;
  }
  EXPECT_EQ(code, PIX_ERR_CANCEL);
  EXPECT_EQ(pattern.GetCount(), 8);
  const std::vector<ui::FileDialogRecord> shown = ui::ShownFileDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].request.kind, ui::FileDialogKind::Open);
  EXPECT_EQ(shown[0].request.filters,
            (std::vector<ui::FileFilter>{{"Dither Pattern (*.PXH)", "*.pxh"}, {"All Files (*.*)", "*.*"}}));
  ui::ClearFileDialogs();
}

// The sheet's Default button takes the focus from a field being edited
// before its command goes on; the sheet's pass-through keeps the driver.
// Each subclass goes in once and leaves with its window.
TEST_F(DialogCallbackTest, TheDefaultButtonTakesTheFocusBeforeItsCommandGoesOn) {
  const ui::WindowId sheet = Dialog("Sheet");
  const ui::WindowId edit = ui::CreateWindow(sheet, {ui::ControlKind::Edit, 1100, "", {10, 10, 90, 30}, true});
  const ui::WindowId def =
      ui::CreateWindow(sheet, {ui::ControlKind::Button, kCtrlSheetDefault, "&Default", {10, 40, 90, 60}, true});
  std::vector<ui::WindowId> focusSeen;
  ui::SetWindowProc(def, [&](ui::WindowId, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    // Notes who has the focus at the moment the command reaches the button's own procedure, which
    // is what proves the order.
    if (message == ui::kMsgCommand) focusSeen.push_back(ui::GetFocus());
    return 7;
  });
  size_t sheetMessages = 0;
  ui::SetWindowProc(sheet, [&](ui::WindowId, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    if (message == ui::kMsgUser) ++sheetMessages;
    return 0;
  });
  SubclassDefaultButton(def);
  // The second call must change nothing. If it stored the driver's procedure as the original one,
  // that procedure would go on calling itself.
  SubclassDefaultButton(def);
  SubclassTabSheet(sheet, &d);
  SubclassTabSheet(sheet, &d);
  EXPECT_NE(ui::GetProp(def, "OrigProcForLostFocus"), 0u);
  EXPECT_NE(ui::GetProp(sheet, "MainTabProcChangeWind"), 0u);
  // The focus starts in the edit field, so finding it on the button later can only be the
  // subclass's work.
  ui::SetFocus(edit);
  EXPECT_EQ(ui::SendMessage(def, ui::kMsgCommand, kCtrlSheetDefault, static_cast<intptr_t>(def)), 7);
  EXPECT_EQ(focusSeen, (std::vector<ui::WindowId>{def}));
  ui::SendMessage(sheet, ui::kMsgUser, 0, 0);
  // One count for one message: it passed through the sheet's procedure once, although the subclass
  // was asked for twice.
  EXPECT_EQ(sheetMessages, 1u);
  // The button goes with its parent, so the subclass on both windows has to end cleanly in this
  // one call.
  ui::DestroyWindow(sheet);
  EXPECT_FALSE(ui::IsWindow(def));
}

// ------------------------------------------------------------ callbacks

TEST_F(DialogCallbackTest, EachStartRegistersItsIdAndEachExitReleasesIt) {
  struct Case {
    const char* name;
    int (*start)(SDKDriverBaseC*, ui::WindowId);
    int (*exit)(SDKDriverBaseC*, ui::WindowId);
    int (*cancel)(SDKDriverBaseC*, ui::WindowId);
    int id;
  };
  // Two of the callbacks share id 2. That works here because each round frees its id before the
  // next one starts.
  const Case cases[] = {
      {"AREADIALOG", AREADIALOG_start, AREADIALOG_exit, AREADIALOG_exitcancel, 2},
      {"FILTERDIALOGEX", FILTERDIALOGEX_start, FILTERDIALOGEX_exit, FILTERDIALOGEX_exitcancel, 22},
      {"TAB_SCANAREA_SETTING", TAB_SCANAREA_SETTING_start, TAB_SCANAREA_SETTING_exit,
       TAB_SCANAREA_SETTING_exitcancel, 2},
      {"EXTENDEDMOREDIALOG", EXTENDEDMOREDIALOG_start, EXTENDEDMOREDIALOG_exit,
       EXTENDEDMOREDIALOG_exitcancel, 6},
      {"MOREDIALOGEX", MOREDIALOGEX_start, MOREDIALOGEX_exit, MOREDIALOGEX_exitcancel, 8},
      {"ORIENTATIONDIALOG", ORIENTATIONDIALOG_start, ORIENTATIONDIALOG_exit,
       ORIENTATIONDIALOG_exitcancel, 16},
      {"OCRDIALOG", OCRDIALOG_start, OCRDIALOG_exit, OCRDIALOG_exitcancel, 23},
      {"EXTENDEDAREADIALOG", EXTENDEDAREADIALOG_start, EXTENDEDAREADIALOG_exit,
       EXTENDEDAREADIALOG_exitcancel, 5},
      {"SETDIALOG", SETDIALOG_start, SETDIALOG_exit, SETDIALOG_exitcancel, 10},
      {"MOREDIALOG", MOREDIALOG_start, MOREDIALOG_exit, MOREDIALOG_exitcancel, 7},
      {"TAB_IMAGEPROCESSING_SETTING", TAB_IMAGEPROCESSING_SETTING_start,
       TAB_IMAGEPROCESSING_SETTING_exit, TAB_IMAGEPROCESSING_SETTING_exitcancel, 32},
      {"TAB_OTHERS_SETTING", TAB_OTHERS_SETTING_start, TAB_OTHERS_SETTING_exit,
       TAB_OTHERS_SETTING_exitcancel, 33},
      {"TAB_BRIGHTNESS_SETTING", TAB_BRIGHTNESS_SETTING_start, TAB_BRIGHTNESS_SETTING_exit,
       TAB_BRIGHTNESS_SETTING_exitcancel, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::WindowId w = Dialog(c.name);
    EXPECT_EQ(c.start(&d, w), 0);
    EXPECT_EQ(Table().GetDialogId(w), c.id);
    // Counted right after the first start, since the second start further down writes the same
    // line again.
    EXPECT_EQ(Traced(std::string(c.name) + "_start"), 1u);
    EXPECT_EQ(c.exit(&d, w), 0);
    EXPECT_FALSE(Table().IsOpen(c.id));
    EXPECT_EQ(Traced(std::string(c.name) + "_exit"), 1u);
    // Opened a second time so that the cancel has an entry to release.
    EXPECT_EQ(c.start(&d, w), 0);
    EXPECT_EQ(c.cancel(&d, 0), 0);  // the engine's cancel passes no window
    EXPECT_FALSE(Table().IsOpen(c.id));
    EXPECT_EQ(Traced(std::string(c.name) + "_exitcancel"), 1u);
  }
}

TEST_F(DialogCallbackTest, TheSettingsDialogsKeepTheirWindowAsTheSettingsWindow) {
  const ui::WindowId w = Dialog("Settings");
  EXPECT_EQ(SETDIALOG_start(&d, w), 0);
  // The member is atomic, hence the load.
  EXPECT_EQ(d.Members()->m_hDriverDialog.load(), w);
  const ui::WindowId ext = Dialog("Extended");
  ui::CreateWindow(ext, {ui::ControlKind::Button, 1, "OK", {10, 10, 60, 30}, true});
  EXPECT_EQ(EXTENDEDDIALOG_start(&d, ext), 0);
  EXPECT_EQ(d.Members()->m_hDriverDialog.load(), ext);
  // Its OK button says what it does: the settings only, or a scan.
  EXPECT_EQ(ui::GetDlgItemText(ext, 1), "Scan");
  // With this flag at 0 the button read "Scan"; with 1 the dialog just changes the settings and
  // the button reads "OK". The dialog is started again because the text is set by its start.
  d.Members()->m_ScanFlag[3] = 1;
  EXPECT_EQ(EXTENDEDDIALOG_start(&d, ext), 0);
  EXPECT_EQ(ui::GetDlgItemText(ext, 1), "OK");
  // Shows that the trace is still empty for this page, so the 2 below comes from the single start
  // that follows.
  EXPECT_EQ(Traced("TAB_BASIC_SETTING_start"), 0u);
  const ui::WindowId page = Dialog("Basic");
  TAB_BASIC_SETTING_start(&d, page);
  EXPECT_EQ(Traced("TAB_BASIC_SETTING_start"), 2u);  // written twice
  EXPECT_EQ(Table().GetDialogId(page), kDialogIdTabBasic);
}

TEST_F(DialogCallbackTest, TheBasicPagesOkIsRefusedWhileTheSettingsCannotBeScanned) {
  const ui::WindowId page = Dialog("Basic");
  TAB_BASIC_SETTING_start(&d, page);
  d.impossible = 1;
  // The exit gets no window, yet a refusal must not release the id, because the page stays on the
  // screen.
  EXPECT_EQ(TAB_BASIC_SETTING_exit(&d, 0), PIX_ERR_CANCEL);
  EXPECT_EQ(d.asked, 1);
  EXPECT_TRUE(Table().IsOpen(kDialogIdTabBasic));  // still open, still registered
  const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "ATTENTION");
  EXPECT_EQ(boxes[0].style.icon, ui::Icon::Warning);
  // rfind with position 0 tests whether the text begins with this heading. The lines after it
  // depend on the driver's current settings and are not compared here.
  EXPECT_EQ(boxes[0].text.rfind("With the present setting, it is not possible to scan.\r\n"
                                "Please change the following item.\r\n\r\n",
                                0),
            0u);
  d.impossible = 0;
  EXPECT_EQ(TAB_BASIC_SETTING_exit(&d, 0), 0);
  EXPECT_FALSE(Table().IsOpen(kDialogIdTabBasic));
  // Still the one box from the refusal: an exit that goes through shows none.
  EXPECT_EQ(ui::ShownMessageBoxes().size(), 1u);
  // The two TWAIN pages run the same check on their way out, and they need no start before it.
  for (auto exit : {TAB_TWAIN_BASIC_SETTING_exit, TAB_TWAIN_IMAGEPROCESSING_SETTING_exit}) {
    d.impossible = 1;
    EXPECT_EQ(exit(&d, 0), PIX_ERR_CANCEL);
    d.impossible = 0;
    EXPECT_EQ(exit(&d, 0), 0);
  }
}

TEST_F(DialogCallbackTest, TheModelCanScanEverySetting) {
  RuvaDriverC model;
  // Set to 1 first, so the 0 afterwards shows that the model's answer also clears the member.
  model.Members()->m_bScanImpossible = 1;
  EXPECT_EQ(model.IsScanImpossible(0), 0);
  EXPECT_EQ(model.Members()->m_bScanImpossible, 0);
}

TEST_F(DialogCallbackTest, TheConflictMessageListsWhatIsNotAtItsLeastDemandingValue) {
  // Writes through the tag found by its name. The assertion ends the lambda and not the case, so
  // the name is printed to show which tag was missing.
  auto raw = [&](const char* name, long v) {
    SDKTagBaseC* t = d.FindTagByName(name);
    ASSERT_NE(t, nullptr) << name;
    t->SetLong(0, v);
  };
  // Together with the two resolutions these values silence each line of the message that depends
  // on one setting; just the line about the size is left.
  raw("SamplesPerPixel", 1);
  raw("BitsPerSample", 1);
  raw("ScanSide", 1);
  raw("TagDeleteHole", 0);
  raw("TransparentAndGroundColorRemoveEnable", 0);
  raw("TagImageQuality", 0);
  d.FindTagByName("XResolution")->SetRat(0, SDKRatC(100));
  d.FindTagByName("YResolution")->SetRat(0, SDKRatC(100));
  // The page area is far beyond 64 x 64 pixels: its line stays.
  ASSERT_GT(d.FindTagByName("ImageWidth")->GetLong(0), 64);
  const std::string heading =
      "With the present setting, it is not possible to scan.\r\nPlease change the following "
      "item.\r\n\r\n";
  const std::string size = "Please reduce the size or the scanning area.\r\n";
  EXPECT_EQ(BuildScanImpossibleMessage(&d), heading + size);
  raw("BitsPerSample", 8);
  raw("ScanSide", 2);
  raw("TagImageQuality", 1);
  d.FindTagByName("XResolution")->SetRat(0, SDKRatC(75));
  // Four changed settings bring four lines, and they come in the message's own order: mode, side,
  // quality, resolution and then the size. The settings left at 0 add nothing.
  EXPECT_EQ(BuildScanImpossibleMessage(&d),
            heading +
                "Please change the mode.\r\nPlease change scanning side.\r\nPlease set the image "
                "quality from the image quality priority to the speed priority.\r\nPlease reduce "
                "the dots per inch.\r\nPlease reduce the size or the scanning area.\r\n");
}

TEST_F(DialogCallbackTest, TheConfigurationDialogsCancelPutsTheDefaultPageSizeBack) {
  SDKTagBaseC* size = d.FindTagByName("DefaultPageSize");
  ASSERT_NE(size, nullptr);
  const std::string before = size->GetAsciiValue();
  const ui::WindowId w = Dialog("Configure");
  EXPECT_EQ(CONFIGUREDIALOG_start(&d, w), 0);
  EXPECT_EQ(Table().GetDialogId(w), kDialogIdConfigure);
  // Stands for a change made in the open dialog. The old value has to come from what the start
  // saved, as the cancel gets neither a window nor a text.
  size->SetAscii("changed meanwhile");
  EXPECT_EQ(CONFIGUREDIALOG_exitcancel(&d, 0), 0);
  EXPECT_EQ(size->GetAsciiValue(), before);
  EXPECT_FALSE(Table().IsOpen(kDialogIdConfigure));
}

TEST_F(DialogCallbackTest, TheTabbedDialogsEndClearsTheDialogMode) {
  // Closing and cancelling both set the kind back to 0, while opening leaves the value it finds.
  for (auto end : {OnSDKDialogClose, OnSDKDialogCancel}) {
    d.Members()->m_nDialogKind = 1;
    EXPECT_EQ(end(&d, 0), 0);
    EXPECT_EQ(d.Members()->m_nDialogKind, 0);
  }
  d.Members()->m_nDialogKind = 2;
  EXPECT_EQ(OnSDKDialogOpen(&d, 0), 0);
  EXPECT_EQ(d.Members()->m_nDialogKind, 2);
}

TEST_F(DialogCallbackTest, RescanAsksForANewDeviceSearch) {
  // The tag's raw set of 1 searches the devices again and drops the lists
  // the configuration shows.
  d.Config_1.DeviceList(0);
  // Without a valid list beforehand the last check would hold even if the rescan did nothing.
  ASSERT_TRUE(d.Config_1.IsDeviceListValid(0));
  EXPECT_EQ(SDKRescanFunc(&d, 0), 0);
  EXPECT_FALSE(d.Config_1.IsDeviceListValid(0));
}

// One run of the utility stand-in: its argument lines.
size_t UtilityRuns() {
  const std::string text = vxtest::ReadFile(platform::VxHome() / "stand-ins" / "utility.exe.args");
  size_t runs = 0;
  // Stepping one character past each hit is enough to find the next "run ", since the text cannot
  // overlap itself.
  for (size_t at = 0; (at = text.find("run ", at)) != std::string::npos; ++at) {
    ++runs;
    // Six characters cover "run 0" and the line end, so a count such as "run 01" or trailing text
    // does not pass.
    EXPECT_EQ(text.compare(at, 6, "run 0\n"), 0) << "the utility is started without arguments";
  }
  return runs;
}

TEST_F(DialogCallbackTest, TheScannerUtilityStartsAloneAndAFailureOnlyReachesTheTrace) {
  EXPECT_EQ(SDKRunScannerUtility(&d, 0), 0);
  const auto end = std::chrono::steady_clock::now() + kWait;
  // The utility is a process of its own and SDKRunScannerUtility does not wait for it, so its
  // record is polled for up to kWait.
  while (UtilityRuns() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(UtilityRuns(), 1u);

  // A Program Files folder without the utility.
  const fs::path empty = platform::VxHome() / "NoProgramFiles";
  // The folders exist and just the program is missing, so the failure comes from the start itself.
  fs::create_directories(empty / "Torvi Electronics" / "Shared Files");
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", true, key),
            platform::RegStatus::Ok);
  // The registry value names the Program Files folder, so pointing it at the empty tree sends the
  // next start there.
  ASSERT_EQ(key.SetString("ProgramFilesDir", empty.string()), platform::RegStatus::Ok);
  // The caller gets 0 as before; the failure is seen in the trace alone. 0x80070002 is the Windows
  // code for a file that was not found.
  EXPECT_EQ(SDKRunScannerUtility(&d, 0), 0);
  EXPECT_EQ(Traced("CreateProcess (utility.exe) error 0x80070002"), 1u);
}

TEST_F(DialogCallbackTest, ClearingTheScanAheadClosesTheWindowAboveTheExtendedDialog) {
  int closes = 0;
  const ui::WindowId ext = Dialog("Extended");
  Table().OpenDialog(d, ext, kDialogIdExtended);
  const ui::WindowId above = Dialog("Above");  // a new window goes on top
  const ui::WindowId other = Dialog("Other");
  ui::SetWindowProc(above, [&closes](ui::WindowId, uint32_t message, uintptr_t, intptr_t) {
    if (message == ui::kMsgClose) ++closes;
    return intptr_t{0};
  });
  ui::SetWindowProc(other, [&closes](ui::WindowId, uint32_t message, uintptr_t, intptr_t) {
    // Adds 100 where the other window adds 1, so a single number tells which of them was closed
    // and how often.
    if (message == ui::kMsgClose) closes += 100;
    return intptr_t{0};
  });
  // Other was created last and lay on top; after this the window directly over the extended dialog
  // is Above, with Other over it.
  ui::PlaceAfter(above, other);  // the order: Other, Above, Extended
  ASSERT_EQ(ui::WindowOrder()[1], above);
  PixInstance instance;
  instance.driver = &d;
  d.HandleMessage(&instance, PIX_DRV_SCANAHEADCLEAR, 0, nullptr);
  EXPECT_EQ(closes, 0);  // an ISIS application: nothing is closed
  d.Members()->m_bTwainBridge = 1;
  // The same message now closes exactly one window, the one next above the extended dialog, and
  // leaves the one at the top alone.
  d.HandleMessage(&instance, PIX_DRV_SCANAHEADCLEAR, 0, nullptr);
  EXPECT_EQ(closes, 1);
  // Closed with its window, because a close by id alone would keep the extended window remembered
  // and the next message could still act on it.
  Table().CloseDialog(d, ext, kDialogIdExtended);
  d.HandleMessage(&instance, PIX_DRV_SCANAHEADCLEAR, 0, nullptr);
  EXPECT_EQ(closes, 1);  // no extended dialog open
  d.Members()->m_bTwainBridge = 0;
}

TEST(SplitTrailingNumberTest, TheNumberAfterTheLastSlashAndTheTextBeforeIt) {
  struct Case {
    const char* text;
    int number;
    const char* out;
  };
  const Case cases[] = {
      {"Red/12", 12, "Red"},
      {"a/b/7", 7, "a/b"},
      {"Drop/", 0, "Drop"},
      {"Green/-3", -3, "Green"},
      {"NoSlash", 0, "unchanged"},
  };
  // The split is at the last slash, so "a/b/7" keeps "a/b". With nothing behind the slash the
  // number is 0 and the text is still cut; without a slash the output is not touched.
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(SplitTrailingNumber(c.text, out), c.number) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
  }
  std::string out = "kept";
  // A null text is treated like one without a slash.
  EXPECT_EQ(SplitTrailingNumber(nullptr, out), 0);
  EXPECT_EQ(out, "kept");
}

// The barcode dialog names the reader's library version; without a loaded
// library it is unknown. A translated format is taken only with the one
// "%s" the English has.
TEST_F(DialogCallbackTest, TheBarcodeDialogShowsTheReadersVersion) {
  // 1031 is the Windows language number of German.
  constexpr int kGerman = 1031;
  kit::AddTranslation(kGerman, "Barcode module Ver.%s", "Strichcode-Modul Version %s");
  const int before = kit::CurrentLanguage();
  struct Restore {
    int language;
    // Put back in a destructor so that the language is restored even when an assertion leaves the
    // case early; it applies to the whole program.
    ~Restore() { kit::SetCurrentLanguage(language); }
  } restore{before};
  struct Case {
    int language;
    const char* format;  // the German format, when one is given
    const char* shown;
  };
  // The last two formats have two places and none. Just one text is supplied, so a second place
  // would have nothing to fill it, and the English format is used in both cases.
  const Case cases[] = {
      {before, nullptr, "Barcode module Ver.Unknown"},
      {kGerman, nullptr, "Strichcode-Modul Version Unknown"},
      {kGerman, "Version %s von %d", "Barcode module Ver.Unknown"},
      {kGerman, "Version ohne Zahl", "Barcode module Ver.Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format ? c.format : "(as given)");
    // Replaces the translation given before, so the order of the cases matters: the good format is
    // tested before the unusable ones.
    if (c.format) kit::AddTranslation(kGerman, "Barcode module Ver.%s", c.format);
    kit::SetCurrentLanguage(c.language);
    const ui::WindowId w = Dialog("Barcode");
    const ui::WindowId version =
        ui::CreateWindow(w, {ui::ControlKind::Static, kCtrlBarcodeVersion, "", {10, 10, 200, 20}, true});
    EXPECT_EQ(BARCODEDIALOG_start(&d, w), 0);
    EXPECT_EQ(ui::GetWindowText(version), c.shown);
    EXPECT_EQ(Table().GetDialogId(w), kDialogIdBarcode);
    // Releases the id and removes the window, so that the next round starts with a fresh version
    // field.
    EXPECT_EQ(BARCODEDIALOG_exitcancel(&d, w), 0);
    ui::DestroyWindow(w);
  }
}

// The maker's dialog libraries translate through the driver: a whole
// dialog as it opens, and single texts into the caller's buffer.
TEST(TranslateCallbacksTest, DialogsAndTextsComeInTheRuntimesLanguage) {
  constexpr int kGerman = 1031;
  kit::AddTranslation(kGerman, "Cancel", "Abbrechen");
  kit::AddTranslation(kGerman, "Colour", "Farbe");
  const int before = kit::CurrentLanguage();
  kit::SetCurrentLanguage(kGerman);
  struct Restore {
    int language;
    // Restored by the destructor, as later tests compare English texts.
    ~Restore() { kit::SetCurrentLanguage(language); }
  } restore{before};

  struct Case {
    const char* text;
    int size;  // -1: no buffer
    int answer;
    const char* copied;
  };
  // The answer is the length of the whole translation, however little was copied: size 4 takes
  // "Abb" and the terminator and still says 9. Without a buffer it is the room needed, 9 + 1 = 10.
  // Size 0 and a null text leave the buffer as it was.
  const Case cases[] = {
      {"Cancel", 32, 9, "Abbrechen"}, {"Cancel", 4, 9, "Abb"},  {"Cancel", 1, 9, ""},
      {"Cancel", -1, 10, nullptr},    {"Untranslated", 32, 12, "Untranslated"},
      {nullptr, 32, 0, "kept"},       {"Cancel", 0, 9, "kept"},
  };
  RuvaDriverC driver;
  const DialogTextContext context{&driver, kDialogIdBarcode};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " " + std::to_string(c.size));
    char buffer[32] = "kept";
    EXPECT_EQ(TranslateTextCallback(c.text, c.size < 0 ? nullptr : buffer, c.size, &context),
              c.answer);
    if (c.copied) {
      EXPECT_STREQ(buffer, c.copied);
    }
  }
  // A missing context is allowed: "Farbe" has 5 letters, and with the terminator that makes 6.
  EXPECT_EQ(TranslateTextCallback("Colour", nullptr, 0, nullptr), 6);

  const ui::WindowId w = Dialog("Colour");
  const ui::WindowId button =
      ui::CreateWindow(w, {ui::ControlKind::Button, 2, "Cancel", {10, 10, 60, 30}, true});
  // Another message than the one that opens the dialog leaves the texts alone.
  EXPECT_EQ(TranslateDialogCallback(w, kMsgInitDialog + 1, 0, 0), 0);
  EXPECT_EQ(ui::GetWindowText(button), "Cancel");
  EXPECT_EQ(TranslateDialogCallback(w, kMsgInitDialog, 0, 0), 0);
  // Both the dialog's own caption and the texts of its controls are translated in the one call.
  EXPECT_EQ(ui::GetWindowText(w), "Farbe");
  EXPECT_EQ(ui::GetWindowText(button), "Abbrechen");
  ui::DestroyWindow(w);
}

// ----------------------------------------------- the engine's controls

struct FiveC final : SDKTagLongC {
  FiveC() : SDKTagLongC({"Five", 0, false, true, 0, TagIndex::None}) {}
  // Only 3 to 7 are allowed, so the stored 0 that the tag starts with lies below the range; the
  // slider case relies on that.
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(3, 7, 1, 5); }
};
struct ByteC final : SDKTagLongC {
  ByteC() : SDKTagLongC({"Byte", 0, false, true, 0, TagIndex::None}) {}
  // A range with far more values than marks, so the slider has to choose its own spacing.
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(0, 255, 1, 128); }
};
struct WaitC final : SDKTagLongC {
  WaitC() : SDKTagLongC({"Wait", 0, false, true, 0, TagIndex::None}) {}
  // The dialog row asks for a mark at every 10, and the range ends on that grid.
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(0, 30, 1, 0); }
};
struct OffC final : SDKTagLongC {
  OffC() : SDKTagLongC({"Off", 0, false, true, 0, TagIndex::None}) {}
  // A tag that is switched off: its slider shows the minimum without marks, whatever value is
  // stored.
  bool IsEnabled() override { return false; }
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(2, 9, 1, 5); }
};
struct NameC final : SDKTagAsciiC {
  NameC() : SDKTagAsciiC({"Name", 0, false, true, 0, TagIndex::None}) {}
};
// Carries one tag for each kind of slider under test. The rows of the dialog below refer to these
// tags by their names, not by the member names.
struct SliderDriver final : SDKDriverBaseC {
  FiveC five;
  ByteC byte;
  WaitC wait;
  OffC off;
  NameC name;
};

ui::DialogItem Row(int id, const char* cls, const char* text, int x, int y, int cx, int cy) {
  return ui::DialogItem{id, cls, text, x, y, cx, cy, 0x10010000};
}

// A row's text starts with the tag's name, and a comma may add an option: "Wait,10" sets the
// spacing of the marks and "Name,<Limit:32>" the length of an edit field. The up-down at 1006 sits
// at the right end of the limited edit, while the plain edit 1007 has none beside it.
const ui::DialogTemplate kSliders{"SLIDERS",
                                  "Sliders",
                                  200,
                                  150,
                                  "MS Sans Serif",
                                  8,
                                  0,
                                  {Row(1001, "SDKHSlider", "Five", 7, 7, 100, 15),
                                   Row(1002, "SDKHSlider", "Byte", 7, 27, 100, 15),
                                   Row(1003, "SDKHSlider", "Wait,10", 7, 47, 100, 15),
                                   Row(1004, "SDKHSlider", "Off", 7, 67, 100, 15),
                                   Row(1005, "SDKEdit", "Name,<Limit:32>", 7, 87, 60, 12),
                                   Row(1006, "msctls_updown32", "", 60, 87, 10, 12),
                                   Row(1007, "SDKEdit", "Name", 7, 107, 60, 12),
                                   Row(1243, "BUTTON", "&Area...", 100, 107, 50, 14),
                                   Row(1, "BUTTON", "OK", 90, 130, 50, 14),
                                   Row(2, "BUTTON", "Cancel", 145, 130, 50, 14)}};
const ui::DialogTemplate kPage{"PAGE1", "Page", 150, 100, "MS Sans Serif", 8, 0,
                               {Row(1243, "BUTTON", "&Area...", 7, 7, 50, 14)}};

// The start callback gets just a base-class pointer, and with SliderDriver that is no SDK_DRIVERC.
// The case with the Area button therefore hands over its driver here; null leaves the button
// alone.
SDK_DRIVERC* g_areaDriver = nullptr;

extern "C" {
const ui::DialogTemplate* FindTestResource(const char* name) {
  if (std::string(name) == "SLIDERS") return &kSliders;
  if (std::string(name) == "PAGE1") return &kPage;
  return nullptr;
}
int SlidersStart(SDKDriverBaseC*, ui::WindowId w) {
  // Runs over the children because neither call needs to know the ids: sliders are recognised by
  // their binding, and the edits are left to FitEditToUpDown.
  for (ui::WindowId c : ui::GetChildren(w)) {
    if (const kit::ControlBinding* b = kit::BindingOf(c);
        b && b->kind == kit::BindingKind::HSlider)
      SyncSliderTrackbar(c);
    FitEditToUpDown(c);
  }
  if (g_areaDriver) HideAreaButton(g_areaDriver, w);
  return 0;
}
int PageStart(SDKDriverBaseC* driver, ui::WindowId page) {
  // Valid because the one case that opens this page does so with the fixture's SDK_DRIVERC.
  auto* d = static_cast<SDK_DRIVERC*>(driver);
  FitTabSheetToPage(page);
  SetTabSheetButtons(d, ui::GetParent(page));
  KeepDefaultButtonOrder(ui::GetParent(page));
  return 0;
}
}

void* Resolve(const char* name) {
  const std::string n = name;
  // Stands in for the exports of a library. The engine finds the dialog templates under one fixed
  // name and a dialog's start callback under the template's name with "_start"; other names give
  // null, so those callbacks are left out.
  if (n == kit::kResourceExport) return reinterpret_cast<void*>(&FindTestResource);
  if (n == "SLIDERS_start") return reinterpret_cast<void*>(&SlidersStart);
  if (n == "PAGE1_start") return reinterpret_cast<void*>(&PageStart);
  return nullptr;
}

class EngineControlsTest : public DialogCallbackTest {
 protected:
  void SetUp() override {
    DialogCallbackTest::SetUp();
    kit::SetDialogExportResolver(Resolve);
    // Makes a dialog stay open until it is closed, although there is no screen. That is why the
    // cases open it on a second thread and work on it from this one.
    kit::SetDialogsWaitHeadless(true);
  }
  void TearDown() override {
    // The hooks belong to the whole program and are taken back before the base class clears the
    // windows and the log.
    g_areaDriver = nullptr;
    kit::SetDialogsWaitHeadless(false);
    kit::SetDialogExportResolver(nullptr);
    DialogCallbackTest::TearDown();
  }
  template <class Driver>
  std::future<int> Open(Driver* driver, const std::string& name, uint32_t flags = 0) {
    // RunDialogWithFlags returns when the dialog ends, so it gets a thread of its own. The name is
    // captured by value because the caller's string may be gone before that thread reads it.
    return std::async(std::launch::async, [driver, name, flags] {
      return kit::RunDialogWithFlags(driver, name, 0, flags);
    });
  }
  static ui::WindowId Shown(const std::string& caption) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
      const ui::WindowId w = ui::FindWindow(caption);
      // Being found is not enough: the window may exist before the opening thread has finished
      // preparing it, so it must also be shown.
      if (w && ui::IsShown(w)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The callers test for 0 first, since the ids below would be looked up in no window at all.
    return 0;
  }
  static int Finish(ui::WindowId w, std::future<int>& f) {
    ui::CloseByUser(w);
    // The result is fetched only when it is ready; a dialog that does not close in time gives
    // -99999, which no case expects.
    return f.wait_for(kWait) == std::future_status::ready ? f.get() : -99999;
  }
};

TEST_F(EngineControlsTest, SliderTicksFollowTheTagsRangeAndSpacing) {
  SliderDriver s;
  // Both values are stored before the dialog opens, as the sliders are set up while it starts.
  s.off.SetLong(0, 7);
  s.byte.SetLong(0, 200);
  auto f = Open(&s, "SLIDERS");
  const ui::WindowId w = Shown("Sliders");
  ASSERT_NE(w, 0u);
  struct Case {
    int id;
    ui::Range range;
    std::vector<int> ticks;
    int page;
    int pos;
  };
  // 0 to 255 is cut into ten intervals of 25 or 26, which leaves nine marks between the ends. The
  // 7 stored for the unavailable tag does not show; its slider stands at 2.
  const Case cases[] = {
      // The ends always carry a mark of their own: the marks between them.
      {1001, {3, 7}, {4, 5, 6}, 1, 0},  // five values: five intervals
      {1002, {0, 255}, {25, 51, 76, 102, 128, 153, 179, 204, 230}, 25, 200},
      {1003, {0, 30}, {10, 20}, 10, 0},  // the mark on the grid at 30 is the end's
      {1004, {2, 9}, {}, 1, 2},              // unavailable: no ticks, at its minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const ui::WindowId slider = ui::GetDlgItem(w, c.id);
    EXPECT_EQ(ui::GetRange(slider), c.range);
    EXPECT_EQ(ui::GetTicks(slider), c.ticks);
    EXPECT_EQ(ui::GetPageSize(slider), c.page);
    EXPECT_EQ(ui::GetLineSize(slider), 1);
    EXPECT_TRUE(ui::GetStyle(slider) & ui::kStyleTicksTop);
    // Two positions are left out here: the first slider's is checked below the loop, so its 0 in
    // the table has no meaning.
    if (c.id != 1001 && c.id != 1003) {
      EXPECT_EQ(ui::GetPos(slider), c.pos);
    }
  }
  EXPECT_EQ(ui::GetPos(ui::GetDlgItem(w, 1001)), 0 + 3);  // the stored 0 is below the range
  EXPECT_EQ(Finish(w, f), kit::kDialogCancel);
}

TEST_F(EngineControlsTest, AnEditTakesItsLimitAndReachesIntoItsUpDown) {
  SliderDriver s;
  auto f = Open(&s, "SLIDERS");
  const ui::WindowId w = Shown("Sliders");
  ASSERT_NE(w, 0u);
  const ui::WindowId limited = ui::GetDlgItem(w, 1005), plain = ui::GetDlgItem(w, 1007);
  EXPECT_EQ(ui::GetTextLimit(limited), 32u);
  EXPECT_EQ(ui::GetTextLimit(plain), 0u);  // the engine's default
  // The edit's right edge is drawn 2 pixels into the up-down beside it, so that no gap shows
  // between the two.
  EXPECT_EQ(ui::GetWindowRect(limited)->right,
            ui::GetWindowRect(ui::GetDlgItem(w, 1006))->left + 2);
  ASSERT_TRUE(ui::TypeText(limited, std::string(40, 'x')));
  // Of 40 characters typed, those past the limit are dropped and the first 32 stay.
  EXPECT_EQ(ui::GetWindowText(limited).size(), 32u);
  EXPECT_EQ(Finish(w, f), kit::kDialogCancel);
}

TEST_F(EngineControlsTest, TheAreaButtonShowsOnlyWhenTheDialogRequestAsksForIt) {
  // Set before the dialog opens, because SlidersStart reads it on the dialog's thread.
  g_areaDriver = &d;
  for (uint32_t flags : {0u, 2u}) {
    SCOPED_TRACE(flags);
    auto f = Open(&d, "SLIDERS", flags);
    const ui::WindowId w = Shown("Sliders");
    ASSERT_NE(w, 0u);
    const ui::WindowId area = ui::GetDlgItem(w, kCtrlAreaButton);
    // Both states are checked: a button that was hidden but still enabled could be reached from
    // the keyboard.
    EXPECT_EQ(ui::IsShown(area), flags == 2);
    EXPECT_EQ(ui::IsWindowEnabled(area), flags == 2);
    EXPECT_EQ(Finish(w, f), kit::kDialogCancel);
  }
}

TEST_F(EngineControlsTest, TheTabbedDialogsButtonsSayWhatTheyDo) {
  for (bool twain : {false, true}) {
    SCOPED_TRACE(twain);
    d.Members()->m_bTwainBridge = twain;
    // The template's name comes first and the caption of the tabbed dialog after the comma, which
    // is the name Shown looks for.
    auto f = Open(&d, "PAGE1,Sheet");
    const ui::WindowId w = Shown("Sheet");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(ui::GetDlgItemText(w, 1), twain ? "Scan" : "OK");
    EXPECT_EQ(ui::GetDlgItemText(w, 2), "Cancel");
    EXPECT_EQ(ui::GetDlgItemText(w, kCtrlSheetDefault), "&Default");
    EXPECT_TRUE(ui::IsShown(ui::GetDlgItem(w, kCtrlSheetHelp)));
    EXPECT_EQ(ui::GetDlgItem(w, kCtrlSheetApply), 0u);
    // The page's start stores the tab control here and not the outer window, so the sheet is its
    // parent.
    const ui::WindowId tab = d.Members()->m_hDriverDialog;
    EXPECT_EQ(ui::GetKind(tab), ui::ControlKind::Tab);
    EXPECT_EQ(ui::GetParent(tab), w);
    // The Default button follows Cancel in the tab order.
    const std::vector<ui::WindowId> order = ui::GetChildren(w);
    const auto cancel = std::find(order.begin(), order.end(), ui::GetDlgItem(w, 2));
    ASSERT_NE(cancel, order.end());
    // Makes sure that there is a control after Cancel before the next line looks at it.
    ASSERT_NE(cancel + 1, order.end());
    EXPECT_EQ(*(cancel + 1), ui::GetDlgItem(w, kCtrlSheetDefault));
    EXPECT_EQ(Finish(w, f), kit::kDialogCancel);
  }
  // Left on, the flag would make later uses of this driver in the case act as if TWAIN had opened
  // it.
  d.Members()->m_bTwainBridge = 0;
}

}  // namespace
