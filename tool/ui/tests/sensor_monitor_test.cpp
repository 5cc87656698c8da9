// The sensor monitor: its scroll-bar steps, the LED text file, the raw
// scan's file order and the statistics of a line; and the dialog on the
// emulated scanner: live lines from the sensor, a bar moved shows in the
// next line of its colour and side, the LED values round-trip through the
// file, the device and the flash, and the refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Scanner/Scanner.h"
#include "adjust/SensorMonitor.h"
#include "platform/folders.h"
#include "test_support.h"
#include "tests/scanner_fixture.h"
#include "ui/MoniSnsDlg.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"
#include "ui/paint.h"
#include "ui/testing.h"

namespace sensor_monitor_test {

namespace fs = std::filesystem;
using ui::DialogScript;

// The averages a statistics text shows, one a line.
std::vector<int> Averages(const std::string& text) {
  // A line without the mark adds nothing, so the size tells what was shown: one entry for a grey
  // line, three for a colour line, none while the text is still empty. Callers check the size
  // before they index.
  std::vector<int> averages;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("Avg = ");
    // The 6 is the length of "Avg = ". Small averages are padded, as in "Avg =  20", and stoi
    // skips the blank that is left in front of the number.
    if (at != std::string::npos) averages.push_back(std::stoi(line.substr(at + 6)));
  }
  return averages;
}

// The tolerance is a fixed 12 plus a twenty-fifth of the larger value, in whole numbers. For 1000
// and 1050 it is 12 + 42 = 54, so a difference of 50 passes; near zero the fixed 12 alone decides.
bool Near(int a, int b) { return std::abs(a - b) <= 12 + std::max(a, b) / 25; }

// Grey lines are lit by all three colours at once: this much of each
// keeps them well below full scale, also at a higher gain.
constexpr uint16_t kLed = 150;

// The fixture for all tests here, including those that never connect. Members are destroyed in
// reverse order, so the application goes before the scanner, and TearDown has closed the
// connection before either of them.
class SensorMonitor : public ::testing::Test {
 protected:
  // The shown message boxes and file dialogs are kept outside the fixture. Without clearing them,
  // a test that expects no box, or exactly two dialogs, would also count those of the test before
  // it.
  void SetUp() override {
    ui::ClearMessageBoxes();
    ui::ClearFileDialogs();
  }
  void TearDown() override {
    if (connected_) scanner_.Close();
  }
  // The scanner on the emulator, its profile loaded as at start-up, with
  // the values the dialog tests start from.
  void Connect() {
    scanner_.LoadProfileOptions();
    // A failed ASSERT leaves only this helper, not the test that called it. The flag below is then
    // still false, and TearDown does not close a scanner that never connected.
    ASSERT_EQ(scanner_.AddDeviceAndConnect(tooltest::kStiName), 1);
    connected_ = true;
    // Drops what connecting has sent, so that a later TakeSent starts from an empty record.
    scanner_.TakeSent();
    scanner_.xResolution = 300;
    scanner_.samplesPerPixel = 1;
    // Places 3 to 8 are the ones behind the dialog's gain and offset bars: bar 1008 writes gain 3,
    // bar 1031 gain 4 and bar 1046 gain 8. The file tests without the dialog use places 0 to 2
    // instead.
    for (int i = 3; i < 9; ++i) {
      scanner_.gain[kEntryCurrent].b[i] = 1;
      scanner_.offset[kEntryCurrent].b[i] = 1;
    }
    // The LEDs go into the saved groups, because the dialog starts its bars from those and not
    // from the current ones. A test that wants other start values has to change them before Open.
    for (int w = 0; w < 6; ++w) {
      scanner_.group[kGroupSavedFront].w[w] = kLed;
      scanner_.group[kGroupSavedBack].w[w] = kLed;
    }
  }
  // Runs the dialog modally while the script works its controls, then presses Cancel. A failed
  // ASSERT in a script returns from the script alone, so Cancel is still pressed and the dialog
  // ends; the checks a test makes after Open run as well.
  void Open(const std::function<void(DialogScript&, ui::WindowId)>& script) {
    CMoniSnsDlg dialog(scanner_);
    DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                      [&](DialogScript& s) {
                        const ui::WindowId w =
                            s.WaitForWindowWith(kIdcMoniGraph, "the sensor monitor");
                        script(s, w);
                        DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
                      });
    // The dialog object outlives RunModal, so its monitor can still be asked here whether the
    // worker has ended, also when the script left it monitoring.
    EXPECT_FALSE(dialog.Monitor().Running());
  }
  static std::string Text(ui::WindowId w, int id) {
    return ui::GetWindowText(DialogScript::Control(w, id));
  }
  // Waits for statistics of the front and back that `done` accepts.
  static bool StatsUntil(
      ui::WindowId w,
      const std::function<bool(const std::vector<int>&, const std::vector<int>&)>& done) {
    // Both texts are read afresh at each poll. A predicate may copy its arguments into the
    // caller's variables; what stays there is from the last poll, the accepted one if the wait
    // succeeded. It has to check the sizes first, as the texts can hold no averages yet.
    return vxtest::WaitUntil([&] {
      return done(Averages(Text(w, kIdcMoniFrontStats)), Averages(Text(w, kIdcMoniBackStats)));
    });
  }
  // An unknown id yields kMoniBarCount, one past the last entry, so a caller that indexes the
  // table with the result must pass an id that is in it.
  static size_t Bar(int id) {
    for (size_t i = 0; i < kMoniBarCount; ++i)
      if (kMoniBars[i].bar == id) return i;
    return kMoniBarCount;
  }
  static bool GraphHas(ui::WindowId w, uint32_t colour) {
    // Only the inside counts: the outermost pixels and the middle column are left out, so a line
    // drawn there in the same colour is not taken for a curve. At a width of 101 the columns 1 to
    // 99 except 50 are searched. The colour must match exactly.
    const ui::Surface s = ui::GetSurface(DialogScript::Control(w, kIdcMoniGraph));
    for (int y = 1; y + 1 < s.height; ++y)
      for (int x = 1; x + 1 < s.width; ++x)
        if (x != s.width / 2 && s.At(x, y) == colour) return true;
    return false;
  }
  tooltest::RecordingScanner scanner_;
  bool connected_ = false;
  ui::Application app_{"2200ATool"};
};

// Codes 0 and 1 step by one, 2 and 3 by a page, 4 and 5 take the thumb, 6 and 7 go to the ends. In
// the step and end cases the thumb is 99 while another result is expected, which shows that it is
// ignored there. A thumb of 300 is held to 255.
TEST_F(SensorMonitor, ScrollCodesStepFromThePositionBefore) {
  struct Case {
    uint16_t code;
    int previous, thumb, expected;
  };
  // A gain bar (0-255, page 25) and the limits it stops at.
  const Case cases[] = {{0, 10, 99, 9},  {0, 0, 99, 0},     {1, 10, 99, 11}, {1, 255, 99, 255},
                        {2, 30, 99, 5},  {2, 20, 99, 0},    {3, 30, 99, 55}, {3, 240, 99, 255},
                        {4, 30, 99, 99}, {5, 30, 300, 255}, {6, 30, 99, 0},  {7, 30, 99, 255}};
  for (const Case& c : cases)
    EXPECT_EQ(ScrollBarTarget(c.code, c.previous, c.thumb, 0, 255), c.expected)
        << c.code << " " << c.previous;
  // Code 8 ends a scroll and moves nothing. The empty result keeps it apart from a move to
  // position 0.
  EXPECT_FALSE(ScrollBarTarget(8, 30, 99, 0, 255).has_value());
  // A page is a tenth of the range, rounded down, but at least 1: a range of 0 to 5 would
  // otherwise give 0 and a page step would not move the bar.
  EXPECT_EQ(ScrollBarPage(0, 255), 25);
  EXPECT_EQ(ScrollBarPage(0, 8191), 819);
  EXPECT_EQ(ScrollBarPage(0, 5), 1);
  // With the page of 819, 8000 + 819 = 8819 is held to 8191, while 1000 - 819 = 181 needs no
  // limit.
  EXPECT_EQ(ScrollBarTarget(3, 8000, 0, 0, 8191), 8191);
  EXPECT_EQ(ScrollBarTarget(2, 1000, 0, 0, 8191), 181);
}

// Neighbouring fields get different values, so that two values swapped in the file or on reading
// it show up. Only the current entries are filled; everything else stays zero.
tagSETTING NumberedRecord() {
  tagSETTING r{};
  for (int i = 0; i < 3; ++i) {
    r.gain[kEntryCurrent].b[i] = static_cast<uint8_t>(10 + i);
    r.offset[kEntryCurrent].b[i] = static_cast<uint8_t>(250 + i);
  }
  for (int w = 0; w < 6; ++w) {
    r.group[kGroupCurrentFront].w[w] = static_cast<uint16_t>(1000 + w);
    // The words run from 8186 to 8191, so the last one is also the highest LED value the file
    // accepts.
    r.group[kGroupCurrentBack].w[w] = static_cast<uint16_t>(8186 + w);
  }
  return r;
}

// Compares just the values the LED file carries: three gains, three offsets and six LED words for
// each side, eighteen in all. Other differences between the records go unnoticed.
bool SameLedValues(const tagSETTING& a, const tagSETTING& b) {
  for (int i = 0; i < 3; ++i)
    if (a.gain[kEntryCurrent].b[i] != b.gain[kEntryCurrent].b[i] ||
        a.offset[kEntryCurrent].b[i] != b.offset[kEntryCurrent].b[i])
      return false;
  for (int w = 0; w < 6; ++w)
    if (a.group[kGroupCurrentFront].w[w] != b.group[kGroupCurrentFront].w[w] ||
        a.group[kGroupCurrentBack].w[w] != b.group[kGroupCurrentBack].w[w])
      return false;
  return true;
}

TEST_F(SensorMonitor, TheLedFileHoldsEighteenPairsAndReadsBackWhole) {
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / kLedFileName;
  const tagSETTING written = NumberedRecord();
  ASSERT_EQ(WriteLedFile(file, written), 0);
  const std::string text = vxtest::ReadFile(file);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with these pairs.
  EXPECT_EQ(
      text.rfind(
          "Gain Front and Red\r\n10\r\nOffset Front and Red\r\n250\r\nGain Back and Blue\r\n11\r\n",
          0),
      0u)
      << text;
  EXPECT_NE(text.find("Gain Green\r\n12\r\nOffset Green\r\n252\r\nLED Front Red\r\n1000\r\n"),
            std::string::npos);
  // Words 0 to 2 are the plain LEDs and 3 to 5 the opposite ones, with both sides' plain sets
  // written first: 8186 + 2 = 8188 for the back's blue is followed by 1000 + 3 = 1003 for the
  // front's opposite red.
  EXPECT_NE(text.find("LED Back Blue\r\n8188\r\nLED Front Opposite Red\r\n1003\r\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 30), "LED Back Opposite Blue\r\n8191\r\n");
  // Starts from zeros, so the values compared below can only have come from the file.
  tagSETTING read{};
  const LedFileResult r = ReadLedFile(file, read);
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(r.refusedKey.empty());
  EXPECT_TRUE(SameLedValues(read, written));
  // Nothing beside it is left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(SensorMonitor, OtherKeysAndLinesAreIgnoredAndALastKeyWithoutValueReadsZero) {
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / kLedFileName;
  vxtest::WriteFile(file,
                    "Comment\nanything\nLED Back Green\n4000\nGain Green\n 7 \nLED Front Red\n");
  // The record starts with numbers of its own, so that a value read, a value set to zero and a
  // value left alone can be told apart: word 0 of the front goes from 1000 to 0, while word 1
  // keeps its 1001.
  tagSETTING r = NumberedRecord();
  const LedFileResult read = ReadLedFile(file, r);
  EXPECT_TRUE(read.found && read.refusedKey.empty());
  EXPECT_EQ(r.group[kGroupCurrentBack].w[1], 4000);
  EXPECT_EQ(r.gain[kEntryCurrent].b[2], 7);
  EXPECT_EQ(r.group[kGroupCurrentFront].w[0], 0);
  EXPECT_EQ(r.group[kGroupCurrentFront].w[1], 1001);  // untouched
  tagSETTING missing = NumberedRecord();
  EXPECT_FALSE(ReadLedFile(dir.path() / "none.txt", missing).found);
}

TEST_F(SensorMonitor, AValueOutsideItsFieldRefusesTheFileAndNamesItsKey) {
  struct Case {
    const char* line;
    const char* key;
  };
  // One above the LED limit, one above the byte limit, a negative number, trailing letters and an
  // empty value line. The last differs from a key at the very end of the file, which reads as
  // zero: here another key follows the empty line.
  const Case cases[] = {{"LED Front Blue\r\n8192", "LED Front Blue"},
                        {"Gain Back and Blue\r\n256", "Gain Back and Blue"},
                        {"Offset Green\r\n-1", "Offset Green"},
                        {"LED Back Opposite Red\r\n12abc", "LED Back Opposite Red"},
                        {"LED Back Red\r\n", "LED Back Red"}};
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / kLedFileName;
  for (const Case& c : cases) {
    // A good value before the bad one is not stored either.
    vxtest::WriteFile(
        file, std::string("LED Front Green\r\n77\r\n") + c.line + "\r\nGain Green\r\n5\r\n");
    // A fresh record for each case. Its green front LED must stay 1001 and not become the 77 of
    // the good pair, so nothing may be stored before the whole file has been accepted.
    tagSETTING r = NumberedRecord();
    const LedFileResult read = ReadLedFile(file, r);
    EXPECT_EQ(read.refusedKey, c.key) << c.line;
    EXPECT_TRUE(SameLedValues(r, NumberedRecord())) << c.line;
  }
  tagSETTING r = NumberedRecord();
  // The limits themselves are valid: 8191 for an LED, 255 and 0 for the byte values.
  vxtest::WriteFile(file, "LED Front Blue\r\n8191\r\nGain Green\r\n255\r\nOffset Green\r\n0\r\n");
  EXPECT_TRUE(ReadLedFile(file, r).refusedKey.empty());
  EXPECT_EQ(r.group[kGroupCurrentFront].w[2], 8191);
  EXPECT_EQ(r.gain[kEntryCurrent].b[2], 255);
  EXPECT_EQ(r.offset[kEntryCurrent].b[2], 0);
}

TEST_F(SensorMonitor, TheLedFileReplacesALinkInsteadOfWritingThroughIt) {
  vxtest::ScratchDir dir;
  const fs::path target = dir.path() / "elsewhere.txt";
  vxtest::WriteFile(target, "keep me");
  fs::create_symlink(target, dir.path() / kLedFileName);
  // The link's name must end up as a regular file with the new text, while the file it pointed to
  // keeps its own.
  ASSERT_EQ(WriteLedFile(dir.path() / kLedFileName, NumberedRecord()), 0);
  EXPECT_EQ(vxtest::ReadFile(target), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir.path() / kLedFileName));
  EXPECT_EQ(vxtest::ReadFile(dir.path() / kLedFileName), LedFileText(NumberedRecord()));
}

TEST_F(SensorMonitor, TheSheetFilesTakeTheThirdsAsReversedTriples) {
  CSumBuf scan(6);
  for (int i = 0; i < 6; ++i) scan[i] = static_cast<uint32_t>(i + 1);  // thirds 1 2 | 3 4 | 5 6
  // Each triple takes one value from each third, the last third first. Position 0 of the thirds
  // gives 5, 3, 1 and position 1 gives 6, 4, 2.
  const std::vector<uint32_t> triples = {5, 3, 1, 6, 4, 2};
  for (const char* name : {"cwhite.txt", "cblack.txt"}) {
    const CSumBuf out = RawScanForFile(scan, name);
    ASSERT_EQ(out.GetSize(), 6) << name;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], triples[size_t(i)]) << name << " " << i;
  }
  // The name must match as a whole and in its case; under another name the scan keeps its order.
  for (const char* name : {"CWhite.txt", "white.txt", "cwhite.txt.txt"}) {
    const CSumBuf out = RawScanForFile(scan, name);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], scan[i]) << name;
  }
}

TEST_F(SensorMonitor, ALineShowsItsCurvesAndTheStatisticsOfEachSide) {
  CSumBuf grey(4);
  // The first half of a plane is the front and the second half the back: 10 and 30 average 20,
  // 1000 and 3000 average 2000. Numbers are padded to three places.
  grey[0] = 10, grey[1] = 30, grey[2] = 1000, grey[3] = 3000;
  grey.SetCount(1);  // an averaged scan
  MonitorDisplay d = ComposeMonitorDisplay(grey, 1);
  ASSERT_EQ(d.curves.size(), 1u);
  EXPECT_EQ(d.curves[0].GetSize(), 4);
  EXPECT_EQ(d.front, "F : Max =  30, Min =  10, Avg =  20");
  EXPECT_EQ(d.back, "B : Max = 3000, Min = 1000, Avg = 2000");
  CSumBuf colour(12);
  // Three planes of four values, each split into front and back. The first plane is 100 to 400, so
  // red averages 150 in front and 350 at the back; the third begins at 900.
  for (int i = 0; i < 12; ++i) colour[i] = static_cast<uint32_t>(100 * (i + 1));
  colour.SetCount(1);
  d = ComposeMonitorDisplay(colour, 3);
  ASSERT_EQ(d.curves.size(), 3u);
  EXPECT_EQ(d.curves[2][0], 900u);
  EXPECT_EQ(d.front,
            "R : Max = 200, Min = 100, Avg = 150\nG : Max = 600, Min = 500, Avg = 550\nB : Max = "
            "1000, Min = 900, Avg = 950");
  EXPECT_EQ(d.back.substr(0, 36), "R : Max = 400, Min = 300, Avg = 350\n");
  EXPECT_TRUE(ComposeMonitorDisplay(CSumBuf(), 3).curves.empty());
}

TEST_F(SensorMonitor, ItsLayoutHoldsAndTheBarsStartFromTheRecordWithTheSavedLeds) {
  Connect();
  scanner_.gain[kEntryCurrent].b[4] = 77;
  scanner_.offset[kEntryCurrent].b[8] = 66;
  scanner_.group[kGroupSavedBack].w[4] = 4321;
  // Differs from the saved 4321 on purpose: if the bar started from the current group, it would
  // show 1.
  scanner_.group[kGroupCurrentBack].w[4] = 1;
  scanner_.xResolution = 250;
  Open([&](DialogScript&, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "RuvaTool");
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    EXPECT_EQ(ui::GetPos(DialogScript::Control(w, 1031)), 77);
    EXPECT_EQ(Text(w, 1032), "77");
    EXPECT_EQ(ui::GetPos(DialogScript::Control(w, 1048)), 66);
    EXPECT_EQ(ui::GetPos(DialogScript::Control(w, 1062)), 4321);
    EXPECT_EQ(Text(w, 1063), "4321");
    EXPECT_EQ(ui::GetRange(DialogScript::Control(w, 1062)), (ui::Range{0, 8191}));
    EXPECT_EQ(ui::GetRange(DialogScript::Control(w, 1008)), (ui::Range{0, 255}));
    const ui::WindowId resolution = DialogScript::Control(w, kIdcMoniResolution);
    EXPECT_EQ(DialogScript::Items(resolution),
              (std::vector<std::string>{"100", "200", "300", "600"}));
    EXPECT_EQ(ui::GetCurSel(resolution), 1);  // 250 is none of them: 200
    EXPECT_EQ(ui::GetItemData(resolution, 3), 600u);
    EXPECT_EQ(ui::GetCurSel(DialogScript::Control(w, kIdcMoniColor)), 1);
    EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcMoniBlack)));
    EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcMoniLedQuality)));
  });
  // The resolution chosen in place of 250 is also written back to the scanner, not just shown in
  // the list.
  EXPECT_EQ(scanner_.xResolution, 200);
  EXPECT_EQ(scanner_.windowMode, kSourceFeeder);
}

TEST_F(SensorMonitor, AGainBarMovedChangesTheNextLinesOfItsSideOnly) {
  Connect();
  Open([&](DialogScript&, ui::WindowId w) {
    DialogScript::Click(DialogScript::Control(w, kIdcMoniMonitor));
    std::vector<int> front, back;
    ASSERT_TRUE(StatsUntil(w, [&](const std::vector<int>& f, const std::vector<int>& b) {
      front = f, back = b;
      return f.size() == 1 && b.size() == 1 && f[0] > 1000 && b[0] > 1000;
    })) << Text(w, kIdcMoniFrontStats);
    EXPECT_EQ(Text(w, kIdcMoniFrontStats).rfind("F : Max = ", 0), 0u);
    EXPECT_EQ(Text(w, kIdcMoniBackStats).rfind("B : Max = ", 0), 0u);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return GraphHas(w, kGraphCurve); }));
    // Gain(FrontP1) from 1 to 60: the front brightens by about half.
    ASSERT_TRUE(ui::Scroll(DialogScript::Control(w, 1008), 60));
    EXPECT_EQ(Text(w, 1018), "60");
    // The limit of 1.3 times leaves room below the expected rise of about a half: from an average
    // of 2000 the front has to pass 2600. Waiting is needed because lines measured before the move
    // may still be shown.
    ASSERT_TRUE(StatsUntil(w, [&](const std::vector<int>& f, const std::vector<int>&) {
      return f.size() == 1 && f[0] > front[0] * 13 / 10;
    })) << Text(w, kIdcMoniFrontStats);
    const std::vector<int> after = Averages(Text(w, kIdcMoniBackStats));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(Near(after[0], back[0])) << after[0] << " " << back[0];
    // Closed while monitoring: the worker goes with the dialog.
  });
  EXPECT_EQ(scanner_.gain[kEntryCurrent].b[3], 60);
}

TEST_F(SensorMonitor, InColourAGainBarChangesTheNextLinesOfItsColourAndSideOnly) {
  Connect();
  // Colours are lit apart in a colour line, so each can take more than the grey value. The dialog
  // copies the saved set when it opens, hence this comes before Open.
  for (int w = 0; w < 3; ++w)
    scanner_.group[kGroupSavedFront].w[w] = scanner_.group[kGroupSavedBack].w[w] = 300;
  struct Case {
    int bar, text;
    size_t side, colour;
    int record;  // the gain's place in the settings record
  };
  // Front green and back blue. Both records fit 3 + 3 * side + colour: 3 + 0 + 1 = 4 and 3 + 3 + 2
  // = 8. The scanner keeps the first round's gain of 60 in the second, which does no harm, as each
  // round measures its own values before the move.
  for (const Case c : {Case{1031, 1032, 0, 1, 4}, Case{1046, 1047, 1, 2, 8}}) {
    SCOPED_TRACE(kMoniBars[Bar(c.bar)].label);
    Open([&](DialogScript&, ui::WindowId w) {
      DialogScript::Choose(DialogScript::Control(w, kIdcMoniColor), 0);
      DialogScript::Click(DialogScript::Control(w, kIdcMoniMonitor));
      std::array<std::vector<int>, 2> before;
      ASSERT_TRUE(StatsUntil(w, [&](const std::vector<int>& f, const std::vector<int>& b) {
        before = {f, b};
        return f.size() == 3 && b.size() == 3 && f[c.colour] > 300 && b[c.colour] > 300;
      })) << Text(w, kIdcMoniFrontStats) << "\n" << Text(w, kIdcMoniBackStats);
      // From 1 to 60: that colour of that side brightens by about half.
      ASSERT_TRUE(ui::Scroll(DialogScript::Control(w, c.bar), 60));
      EXPECT_EQ(Text(w, c.text), "60");
      std::array<std::vector<int>, 2> after;
      ASSERT_TRUE(StatsUntil(w, [&](const std::vector<int>& f, const std::vector<int>& b) {
        after = {f, b};
        return f.size() == 3 && b.size() == 3 &&
               after[c.side][c.colour] > before[c.side][c.colour] * 13 / 10;
      })) << Text(w, kIdcMoniFrontStats) << "\n" << Text(w, kIdcMoniBackStats);
      for (size_t s = 0; s < 2; ++s)
        for (size_t k = 0; k < 3; ++k) {
          // Leaves out the one average that was meant to change; the other five must stay near
          // their earlier values.
          if (s == c.side && k == c.colour) continue;
          EXPECT_TRUE(Near(after[s][k], before[s][k])) << s << " " << k;
        }
      DialogScript::Click(DialogScript::Control(w, kIdcMoniMonitor));
    });
    EXPECT_EQ(scanner_.gain[kEntryCurrent].b[c.record], 60);
  }
}

TEST_F(SensorMonitor, InColourAnLedBarChangesItsColourAndSideAndTheGraphShowsThreeCurves) {
  Connect();
  for (int w = 0; w < 3; ++w)
    scanner_.group[kGroupSavedFront].w[w] = scanner_.group[kGroupSavedBack].w[w] = 300;
  Open([&](DialogScript&, ui::WindowId w) {
    DialogScript::Choose(DialogScript::Control(w, kIdcMoniColor), 0);
    DialogScript::Click(DialogScript::Control(w, kIdcMoniMonitor));
    std::vector<int> front, back;
    ASSERT_TRUE(StatsUntil(w, [&](const std::vector<int>& f, const std::vector<int>& b) {
      front = f, back = b;
      return f.size() == 3 && b.size() == 3 && b[1] > 300;
    })) << Text(w, kIdcMoniBackStats);
    EXPECT_EQ(Text(w, kIdcMoniFrontStats).rfind("R : Max = ", 0), 0u);
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      return GraphHas(w, kGraphRed) && GraphHas(w, kGraphGreen) && GraphHas(w, kGraphBlue);
    }));
    // Green(Back) from 300 up a page (819) and down two lines.
    const ui::WindowId bar = DialogScript::Control(w, 1006);
    // 300 + 819 = 1119, then two lines up give 1117. The position passed stays 1119 for the line
    // steps too, so the text can reach 1117 only if the dialog steps from the position it held
    // before.
    ASSERT_TRUE(ui::Scroll(bar, 1119, ui::kScrollPageDown));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(ui::Scroll(bar, 1119, ui::kScrollLineUp));
    EXPECT_EQ(Text(w, 1026), "1117");
    ASSERT_TRUE(StatsUntil(w, [&](const std::vector<int>&, const std::vector<int>& b) {
      return b.size() == 3 && b[1] > back[1] * 3 / 2;
    })) << Text(w, kIdcMoniBackStats);
    const std::vector<int> f = Averages(Text(w, kIdcMoniFrontStats)),
                           b = Averages(Text(w, kIdcMoniBackStats));
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(Near(f[size_t(c)], front[size_t(c)])) << "front " << c;
    EXPECT_TRUE(Near(b[0], back[0]));
    EXPECT_TRUE(Near(b[2], back[2]));
    DialogScript::Click(DialogScript::Control(w, kIdcMoniMonitor));
  });
  EXPECT_EQ(scanner_.group[kGroupCurrentBack].w[1], 1117);
  EXPECT_EQ(scanner_.samplesPerPixel, 3);
}

TEST_F(SensorMonitor, LedValuesRoundTripThroughTheFileTheDeviceAndTheFlash) {
  Connect();
  const fs::path file = platform::FolderPath(platform::Folder::Temp) / kLedFileName;
  Open([&](DialogScript&, ui::WindowId w) {
    // The front's red and blue LEDs, the back's red and blue LEDs, then a gain and an offset. The
    // order matters: the loops below that stop at 4 check the LEDs alone.
    const int ids[] = {1002, 1004, 1005, 1007, 1008, 1048};
    const int values[] = {1234, 2345, 3456, 4567, 33, 44};
    for (size_t i = 0; i < 6; ++i)
      ASSERT_TRUE(ui::Scroll(DialogScript::Control(w, ids[i]), values[i]));
    DialogScript::Click(DialogScript::Control(w, kIdcMoniSaveLed));
    EXPECT_NE(vxtest::ReadFile(file).find("LED Front Red\r\n1234\r\n"), std::string::npos);
    // Saved before the bars are moved to 10 and 20, so the values found in the flash at the end
    // must stem from this click.
    DialogScript::Click(DialogScript::Control(w, kIdcMoniSaveFlash));
    for (int id : {1002, 1004, 1005, 1007})
      ASSERT_TRUE(ui::Scroll(DialogScript::Control(w, id), 10));
    DialogScript::Click(DialogScript::Control(w, kIdcMoniReadLed));
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(ui::GetPos(DialogScript::Control(w, ids[i])), values[i]) << ids[i];
    EXPECT_EQ(Text(w, 1025), "3456");
    // Read LED sent them: Get LED reads the same back from the device.
    for (int id : {1002, 1004, 1005, 1007})
      ASSERT_TRUE(ui::Scroll(DialogScript::Control(w, id), 20));
    // The bars stand at 20, but moving them has not changed the device: Get LED brings back the
    // values that Read LED sent.
    DialogScript::Click(DialogScript::Control(w, kIdcMoniGetLed));
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(ui::GetPos(DialogScript::Control(w, ids[i])), values[i]) << ids[i];
    // Set LED keeps them as the saved set.
    DialogScript::Click(DialogScript::Control(w, kIdcMoniSetLed));
  });
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  EXPECT_EQ(scanner_.group[kGroupSavedFront].w[2], 2345);
  EXPECT_EQ(scanner_.gain[kEntrySaved].b[3], 33);
  // Read from the device into an empty record. The values are in the grey groups, the dialog
  // having run with one sample a pixel.
  tagSETTING flash{};
  scanner_.ReadLightAdjustData(&flash);
  EXPECT_EQ(flash.group[kGroupGrayFront].w[0], 1234);
  EXPECT_EQ(flash.group[kGroupGrayFront].w[2], 2345);
  EXPECT_EQ(flash.group[kGroupGrayBack].w[0], 3456);
  EXPECT_EQ(flash.group[kGroupGrayBack].w[2], 4567);
}

TEST_F(SensorMonitor, AFileValueOutsideItsFieldIsNamedAndNothingIsSent) {
  Connect();
  const fs::path file = platform::FolderPath(platform::Folder::Temp) / kLedFileName;
  // The first value is valid and the second is above 8191. The bar and the current group must keep
  // kLed and not show the 100.
  vxtest::WriteFile(file, "LED Front Red\r\n100\r\nLED Back Blue\r\n9000\r\n");
  Open([&](DialogScript& s, ui::WindowId w) {
    // Opening the dialog may itself send something; emptied here, the record checked below covers
    // the click alone.
    scanner_.TakeSent();
    DialogScript::Click(DialogScript::Control(w, kIdcMoniReadLed));
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"LED Back Blue\""), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("9000"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(ui::GetPos(DialogScript::Control(w, 1002)), kLed);
    EXPECT_TRUE(scanner_.TakeSent().empty());
  });
  EXPECT_EQ(scanner_.group[kGroupCurrentFront].w[0], kLed);
}

TEST_F(SensorMonitor, ARawScanSavedAsTheWhiteSheetFileHoldsReorderedTriples) {
  Connect();
  vxtest::ScratchDir dir;
  scanner_.samplesPerPixel = 3;
  // Red, green and blue lit apart, so that each plane has a level of its own.
  for (int side : {kGroupSavedFront, kGroupSavedBack})
    for (int c = 0; c < 3; ++c)
      scanner_.group[side].w[c] = std::vector<uint16_t>{200, 500, 900}[size_t(c)];
  // The answers are used in order, one for each click. The names differ only in case, so the first
  // file is reordered and the second keeps its planes.
  ui::ScriptFileDialogAnswers(
      {(dir.path() / "cwhite.txt").string(), (dir.path() / "CWhite.txt").string()});
  Open([&](DialogScript&, ui::WindowId w) {
    DialogScript::Click(DialogScript::Control(w, kIdcMoniSaveFile));
    DialogScript::Click(DialogScript::Control(w, kIdcMoniSaveFile));
  });
  auto values = [](const fs::path& p) {
    std::vector<long> v;
    std::istringstream in(vxtest::ReadFile(p));
    for (long x; in >> x;) v.push_back(x);
    return v;
  };
  const std::vector<long> triples = values(dir.path() / "cwhite.txt"),
                          planes = values(dir.path() / "CWhite.txt");
  ASSERT_EQ(triples.size(), planes.size());
  ASSERT_EQ(triples.size() % 3, 0u);
  const size_t n = triples.size() / 3;
  ASSERT_GT(n, 1000u);
  // Blue is lit the most: first in each triple, last of the planes.
  size_t ordered = 0;
  // Each comparison adds 1 when blue is above green and green above red. Nine in ten triples are
  // enough, so single pixels may break the order.
  for (size_t i = 0; i < n; ++i)
    ordered += triples[3 * i] > triples[3 * i + 1] && triples[3 * i + 1] > triples[3 * i + 2];
  EXPECT_GT(ordered, n * 9 / 10);
  // Compares the planes at their middles: with n = 2000 these are the values 5000, 3000 and 1000
  // for blue, green and red.
  EXPECT_GT(planes[2 * n + n / 2], planes[n + n / 2]);
  EXPECT_GT(planes[n + n / 2], planes[n / 2]);
  const std::vector<ui::FileDialogRecord> dialogs = ui::ShownFileDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].request.defaultExtension, "txt");
  EXPECT_EQ(dialogs[0].request.kind, ui::FileDialogKind::Save);
}

TEST_F(SensorMonitor, WithShadingNeedsShadingDataOfTheLinesSize) {
  Connect();
  Open([&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId shading = DialogScript::Control(w, kIdcMoniShading);
    DialogScript::Click(shading);
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No Shading Data.");
    EXPECT_EQ(boxes[0].caption, " PzTool.exe");
    // The refused click must not leave the box checked, nor the resolution locked.
    EXPECT_EQ(ui::GetCheck(shading), 0);
    EXPECT_TRUE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcMoniResolution)));
  });
  // Arrays of a grey 300 dpi line of both sides: available.
  const int n = MonitorPlanePixels(300) * 2;
  scanner_.ValueArrays(kArrayBlack).SetSize(n);
  scanner_.ValueArrays(kArrayWhite).SetSize(n);
  scanner_.ValueArrays(kArrayWhite).Fill(256);
  Open([&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId shading = DialogScript::Control(w, kIdcMoniShading);
    DialogScript::Click(shading);
    EXPECT_TRUE(s.NewBoxes().empty());
    EXPECT_EQ(ui::GetCheck(shading), 1);
    // Resolution and colour are locked while shading is on, since either would change the line's
    // size and the arrays would no longer fit it. Unchecking the box frees them again.
    EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcMoniResolution)));
    EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcMoniColor)));
    DialogScript::Click(DialogScript::Control(w, kIdcMoniMonitor));
    EXPECT_TRUE(StatsUntil(
        w, [](const std::vector<int>& f, const std::vector<int>&) { return f.size() == 1; }));
    DialogScript::Click(shading);
    EXPECT_TRUE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcMoniColor)));
  });
}

}  // namespace sensor_monitor_test
