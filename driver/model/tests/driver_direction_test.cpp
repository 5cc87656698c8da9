// The reading direction of each page recognised by the driver on the
// emulated scanner: the side read again from the scanner's memory as a
// bilevel 300 dpi image only while RecognizeDirection is on, the direction
// of its text found there (a second try on half the width where the whole
// gives no answer), and the result where the page flow takes it: the turn
// the filter thread gives the page, the angle tag and the scan area of a
// page that lies sideways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/TraceLog.h"
#include "devsim/sheet.h"
#include "driver_library_fixture.h"
#include "driver_test_libs.h"
#include "test_support.h"

#ifdef VX_TEST_TOVVSRUVA_LIB

namespace driver_direction_test {

using vslibtest::Bytes;
using vslibtest::DriverLibraryTest;
using vslibtest::Thrown;

constexpr uint8_t kSetWindow = 0x24, kRescan = 0xC3;
// The window page: resolutions at bytes 10 and 12, composition and bits
// per pixel at 33 and 34 (after the 8-byte header).
constexpr size_t kXResolutionAt = 10, kYResolutionAt = 12, kCompositionAt = 33, kBitsAt = 34;
constexpr uint8_t kBilevel = 0, kGrey = 2;

uint16_t Big16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// A window the driver set before a RESCAN, as the scanner reads it.
struct WindowSet {
  uint16_t xDpi = 0, yDpi = 0;
  uint8_t composition = 0, bits = 0;
  bool operator==(const WindowSet&) const = default;
};

void PrintTo(const WindowSet& w, std::ostream* os) {
  *os << w.xDpi << "x" << w.yDpi << " dpi, composition " << int(w.composition) << ", " << int(w.bits) << " bits";
}

// The sheets of the feeder folder: text pages (an A5, which lies across
// the path turned as well) turned by `turns`, and blank pages for -1.
void WriteSheets(const std::filesystem::path& folder, const std::vector<int>& turns) {
  for (size_t i = 0; i < turns.size(); ++i) {
    devsim::Sheet sheet = devsim::GenerateTextSheet(0, 3);
    if (turns[i] < 0)
      std::fill(sheet.front.rgb.begin(), sheet.front.rgb.end(), uint8_t{0xFF});
    else
      devsim::TurnSheet(&sheet, turns[i]);
    char name[32];
    std::snprintf(name, sizeof name, "sheet%02zu.ppm", i + 1);
    std::string ppm = "P6\n" + std::to_string(sheet.front.width) + " " + std::to_string(sheet.front.height) + "\n255\n";
    ppm.append(sheet.front.rgb.begin(), sheet.front.rgb.end());
    vxtest::WriteFile(folder / name, ppm);
  }
}

class DriverDirectionTest : public DriverLibraryTest {
 protected:
  static constexpr int kDpi = 150;

  void SetUp() override {
    DriverLibraryTest::SetUp();
    PlainPageSettings(kDpi);
    D().PageSize.SetAsciiValue("A4 - 210 x 297 mm");
  }

  // A page as the page flow left it when its data were read.
  struct Page {
    std::vector<WindowSet> rescans;  // the window of each RESCAN, in order
    uint8_t recognised = 0, done = 0;
    int32_t angle = 0;
    long angleTag = 0;
    int turn = 0;  // the filter thread's
    SDKRatC width, length;  // the window's area after it is restored
    int32_t sideWidth = 0, sideLength = 0;
  };

  // A simplex batch of the folder's sheets with RecognizeDirection as
  // given.
  std::vector<Page> ScanBatch(size_t pages, long recognize) {
    RuvaDriverC& d = D();
    // A fresh hopper of the folder's sheets.
    Emulator().SetFeederSource("");
    Emulator().SetFeederSource(folder_.path().string());
    SetLong(d.RecognizeDirection, recognize);
    handed.clear();
    std::vector<Page> read;
    EXPECT_EQ(Thrown([&] { d.ScanBatchStartProc(); }), 0);
    for (size_t page = 0; page < pages; ++page) {
      EXPECT_EQ(Thrown([&] { d.ScanPageStartProc(); }), 0);
      Page p;
      const WindowSet* last = nullptr;
      WindowSet current;
      for (const vslibtest::Handed& h : handed) {
        if (h.cdb.empty()) continue;
        if (h.cdb[0] == kSetWindow && h.data.size() > kBitsAt) {
          current = {Big16(h.data, kXResolutionAt), Big16(h.data, kYResolutionAt), h.data[kCompositionAt],
                     h.data[kBitsAt]};
          last = &current;
        }
        if (h.cdb[0] == kRescan && last) p.rescans.push_back(*last);
      }
      handed.clear();
      DriverMembersC& m = M();
      p.recognised = m.m_bDirectionRecognized;
      p.done = m.m_bDirectionDone;
      p.angle = m.m_nRecognizedAngle;
      p.angleTag = d.RecognizedAngle.GetLongValue(0);
      p.turn = d.GetDirectionAngle(nullptr, true);
      d.RestoreScanArea(1, nullptr, 0, 0);
      p.width = d.ImageWidthInch.GetRatValue(0);
      p.length = d.ImageLengthInch.GetRatValue(0);
      p.sideWidth = m.m_ScanArea[0].width;
      p.sideLength = m.m_ScanArea[0].length;
      read.push_back(p);
      ReadPage();
      EXPECT_EQ(Thrown([&] { d.ScanPageFinishProc(); }), 0);
    }
    EXPECT_EQ(Thrown([&] { d.ScanBatchFinishProc(); }), 0);
    return read;
  }

  static size_t Lines(const std::vector<std::string>& trace, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : trace) n += line.starts_with(prefix);
    return n;
  }

  vxtest::ScratchDir folder_;
};

const WindowSet kDirectionWindow{300, 300, kBilevel, 1};
const WindowSet kPageWindow{150, 150, kGrey, 8};

TEST_F(DriverDirectionTest, EachSideIsReadForItsDirectionOnABilevelReScanWhileTheTagIsOn) {
  // Sheets fed turned by a quarter, a half, three quarters and not at all:
  // each page's own direction, the one before it forgotten.
  const struct {
    int turn;
    long code;  // RecognizedAngle
    int filterTurn;
  } sheets[] = {{90, 2, 270}, {180, 3, 180}, {270, 4, 90}, {0, 1, 0}};
  std::vector<int> turns;
  for (const auto& s : sheets) turns.push_back(s.turn);
  WriteSheets(folder_.path(), turns);
  SetWriteLog(1);

  // Off: the pages are read as they are, nothing again.
  const std::vector<Page> off = ScanBatch(std::size(sheets), 0);
  for (const Page& p : off) {
    EXPECT_TRUE(p.rescans.empty());
    EXPECT_EQ(p.done, 0);
  }
  EXPECT_EQ(Lines(TraceTexts(), "ReScanDirectionNotice"), 0u);  // nor any of its lines

  const std::vector<Page> on = ScanBatch(std::size(sheets), 1);
  ASSERT_EQ(on.size(), std::size(sheets));
  for (size_t i = 0; i < on.size(); ++i) {
    SCOPED_TRACE(sheets[i].turn);
    const Page& p = on[i];
    // First the direction's bilevel re-scan at 300 dpi, then the page's own.
    EXPECT_EQ(p.rescans, (std::vector<WindowSet>{kDirectionWindow, kPageWindow}));
    EXPECT_EQ(p.done, 1);
    EXPECT_EQ(p.recognised, 1);
    EXPECT_EQ(p.angle, sheets[i].turn);
    EXPECT_EQ(p.angleTag, sheets[i].code);
    EXPECT_EQ(p.turn, sheets[i].filterTurn);
  }
  // One try each: every page had text enough on its whole width.
  const std::vector<std::string> trace = TraceTexts();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "ReScanDirectionNotice"), std::ssize(sheets));
  EXPECT_EQ(Lines(trace, "CRecognizeDirection return 0 (direction="), std::size(sheets));
  EXPECT_EQ(Lines(trace, "CRecognizeDirection return"), std::size(sheets));
  // The batch's end forgets the last page's.
  EXPECT_EQ(M().m_bDirectionRecognized, 0);
  EXPECT_EQ(M().m_bDirectionDone, 0);
}

TEST_F(DriverDirectionTest, ASideWithoutTextIsTriedTwiceAndTakesTheTotalOrientation) {
  WriteSheets(folder_.path(), {-1});
  // The page's orientation 1 and the feed's 3: orientation 3.
  D().TotalOrientation.SetLong(0, 3);
  ASSERT_EQ(D().TotalOrientation.GetLong(0), 3);
  SetWriteLog(1);
  const std::vector<Page> on = ScanBatch(1, 1);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].rescans, (std::vector<WindowSet>{kDirectionWindow, kPageWindow}));
  EXPECT_EQ(on[0].done, 1);
  EXPECT_EQ(on[0].recognised, 0);
  EXPECT_EQ(on[0].angleTag, 3);
  // Not known, the page keeps its scan orientation's turn: none.
  EXPECT_EQ(on[0].turn, 0);
  const std::vector<std::string> trace = TraceTexts();
  EXPECT_EQ(Lines(trace, "CRecognizeDirection return"), 2u);
  EXPECT_EQ(Lines(trace, "CRecognizeDirection return 0"), 0u);
}

TEST_F(DriverDirectionTest, APageRecognisedSidewaysHasItsScanAreaExchanged) {
  // The sheet's size as the scanner measured it (across and along the
  // path) becomes the page's area the other way round for a quarter turn.
  const int turns[] = {90, 180, 270};
  WriteSheets(folder_.path(), {turns[0], turns[1], turns[2]});
  SetLong(D().TagAutoSize, 1);
  const std::vector<Page> on = ScanBatch(std::size(turns), 1);
  ASSERT_EQ(on.size(), std::size(turns));
  for (size_t i = 0; i < on.size(); ++i) {
    SCOPED_TRACE(turns[i]);
    const Page& p = on[i];
    ASSERT_EQ(p.recognised, 1);
    const bool sideways = turns[i] != 180;
    const SDKRatC across(p.sideWidth, kDpi), along(p.sideLength, kDpi);
    EXPECT_EQ(p.width, sideways ? along : across);
    EXPECT_EQ(p.length, sideways ? across : along);
    // The sheet itself lies across the path as fed: an A5 turned is 210 mm
    // wide, upright 148.
    const double acrossMm = p.sideWidth * 25.4 / kDpi;
    EXPECT_NEAR(acrossMm, sideways ? 210 : 148, 3);
  }
}

}  // namespace driver_direction_test

#endif  // VX_TEST_TOVVSRUVA_LIB
