// Where a page's frame starts: the window's top counted from the paper's
// most forward point, and the lead that gives in the log of fed sheets and
// the page's results.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "devsim/sheet.h"
#include "device_support.h"
#include "test_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace frame_start_test {

constexpr uint32_t kRow300 = 3 * 936;  // raw samples of one side at 300 dpi
constexpr uint32_t kUnitsPerInch = 1200;
constexpr double kMmPerInch = 25.4;
// A raw 8-bit sample above this sees paper; the paper path stays far below.
constexpr uint8_t kPaperLevel = 100;
// The card the folder holds: white, 100 x 50 mm at 300 dpi.
constexpr uint32_t kCardWidth = 1181, kCardHeight = 591;
constexpr double kCardHeightMm = kCardHeight * kMmPerInch / 300;
// Of a two-sided raw row, the samples of each group of six that the back
// chips give.
constexpr bool kBackSample[6] = {false, false, true, false, true, true};

double UnitsToMm(int32_t units) { return units * kMmPerInch / kUnitsPerInch; }
int32_t MmToUnits(double mm) { return static_cast<int32_t>(std::lround(mm * kUnitsPerInch / kMmPerInch)); }
double LinesToMm(uint32_t lines) { return lines * kMmPerInch / 300; }

void WriteWhiteCard(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P5\n" << kCardWidth << ' ' << kCardHeight << "\n255\n";
  out << std::string(size_t{kCardWidth} * kCardHeight, '\xFF');
}

// Reads the page in flight to its end.
Bytes ReadPage(devsim::Device& d) {
  Bytes page;
  for (;;) {
    Bytes chunk(1 << 20);
    const devsim::Result r = Exec(d, Read10(0x00, 0, uint32_t(chunk.size())), Direction::FromDevice, &chunk);
    page.insert(page.end(), chunk.begin(), chunk.begin() + r.transferred);
    if (r.status == Status::Good) continue;
    EXPECT_EQ(SenseCodeOf(RequestSense(d)), (Code{0, 0, 0})) << "the page ends with a short read";
    return page;
  }
}

// The first line of a grey 300 dpi page where a side's sensor sees paper.
std::optional<uint32_t> FirstPaperLine(const Bytes& page, bool duplex, bool back) {
  const size_t rowBytes = size_t{kRow300} * (duplex ? 2 : 1);
  for (size_t line = 0; line * rowBytes < page.size(); ++line)
    for (size_t i = 0; i < rowBytes; ++i)
      if ((!duplex || kBackSample[i % 6] == back) && page[line * rowBytes + i] > kPaperLevel)
        return static_cast<uint32_t>(line);
  return std::nullopt;
}

// The lamps of both sides lit, so that the paper shows against its path.
std::unique_ptr<devsim::Device> LitDevice(const std::string& name, const std::string& feeder) {
  constexpr uint16_t kLedPower = 700;
  Bytes block{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t side : {4u, 20u})
    for (size_t led = 0; led < 6; ++led) PutBe(block, side + 2 * led, kLedPower, 2);
  auto d = OpenDevice(name);
  EXPECT_EQ(Exec(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, uint8_t(block.size()), 0}, Direction::ToDevice, &block).status,
            Status::Good);
  d->SetFeederSource(feeder);
  return d;
}

std::unique_ptr<devsim::Device> CardDevice(const std::string& name, const vxtest::ScratchDir& dir) {
  WriteWhiteCard(dir.path() / "a.pgm");
  WriteWhiteCard(dir.path() / "a-back.pgm");
  return LitDevice(name, dir.path().string());
}

// A straight card fed with windows of every kind of top: paper path first,
// paper from the first line, the frame starting inside the paper, and a
// frame that starts after the paper has passed.
TEST(FrameStart, TheWindowsTopCountsFromThePapersLeadingEdge) {
  struct Case {
    const char* what;
    int32_t top;  // window units
  };
  const Case cases[] = {
      {"10 mm of paper path first", -472},
      {"one line before the paper", -4},
      {"the paper's edge", 0},
      {"5 mm into the paper", 236},
      {"after the paper's end", MmToUnits(kCardHeightMm + 10)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxtest::ScratchDir dir;
    const std::string name = "frame-start-" + std::to_string(n++);
    auto d = CardDevice(name, dir);
    ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, uint32_t(c.top), 11232, 0, 2, 8}).status, Status::Good);
    ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
    const Bytes page = ReadPage(*d);
    const auto lines = static_cast<uint32_t>(page.size() / kRow300);
    const double topMm = UnitsToMm(c.top);
    const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(name);
    ASSERT_EQ(fed.size(), 1u);
    // The truth is where the paper lay in this frame.
    EXPECT_NEAR(fed[0].leadMm, -topMm, 1e-9);
    const Bytes autoSize = ReadData(*d, 0x80, 0, 16);
    const std::optional<uint32_t> first = FirstPaperLine(page, false, false);
    if (topMm >= kCardHeightMm) {
      // Nothing of the paper: one line of paper path, and no paper in the
      // results.
      EXPECT_EQ(lines, 1u);
      EXPECT_FALSE(first);
      EXPECT_EQ(Be32(autoSize, 4), 0u);
      EXPECT_EQ(Be32(autoSize, 12), 0u);
      continue;
    }
    // The frame ends with the paper.
    EXPECT_NEAR(LinesToMm(lines), kCardHeightMm - topMm, 0.1);
    ASSERT_TRUE(first);
    EXPECT_NEAR(LinesToMm(*first), std::max(-topMm, 0.0), 0.1);
    // The results report the paper inside the frame: what passed before it
    // started is not there.
    EXPECT_NEAR(Be32(autoSize, 4), std::max(-c.top, 0), 1);
    EXPECT_NEAR(Be32(autoSize, 12), MmToUnits(kCardHeightMm) - std::max(c.top, 0), 1);
  }
}

// A skewed sheet keeps its skew: its most forward corner is what the sensor
// sees, so the first line with paper is the window's top from it, and the
// logged lead puts the unturned paper's edge where the turn leaves it.
TEST(FrameStart, ASkewedSheetIsFramedFromItsMostForwardCorner) {
  const devsim::Sheet generated = devsim::GenerateSheet(0, 0);
  ASSERT_GT(std::abs(generated.truth.skewDegrees), 0.5) << "a visibly skewed sheet";
  for (int32_t top : {-472, 0}) {
    SCOPED_TRACE(top);
    const std::string name = "frame-skew" + std::to_string(top);
    auto d = LitDevice(name, "generate:1");
    ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, uint32_t(top), 11232, 0, 2, 8}).status, Status::Good);
    ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
    const Bytes page = ReadPage(*d);
    const devsim::SheetTruth t = devsim::ReadFedSheets(name).at(0);
    EXPECT_EQ(t.skewDegrees, generated.truth.skewDegrees);
    EXPECT_EQ(t.leftMm, generated.truth.leftMm);
    const double angle = t.skewDegrees * 3.14159265358979323846 / 180;
    const double corner = t.leadMm + t.heightMm / 2 - std::abs(std::sin(angle)) * t.widthMm / 2 -
                          std::cos(angle) * t.heightMm / 2;
    EXPECT_NEAR(corner, -UnitsToMm(top), 1e-9);
    const std::optional<uint32_t> first = FirstPaperLine(page, false, false);
    ASSERT_TRUE(first);
    // The corner is a point: the bilinear head sees it within a line or two.
    EXPECT_NEAR(LinesToMm(*first), -UnitsToMm(top), 0.25);
  }
}

// Two-sided: the frame starts by the front window's top, and the back
// sensor still sees the sheet its distance later.
TEST(FrameStart, TheBackKeepsItsDelayBehindTheFront) {
  vxtest::ScratchDir dir;
  auto d = CardDevice("frame-duplex", dir);
  for (uint8_t id : {0, 1})
    ASSERT_EQ(SetWindow(*d, Window{id, 300, 300, 0, uint32_t(-472), 11232, 0, 2, 8}).status, Status::Good);
  ASSERT_EQ(Scan(*d, {0, 1}).status, Status::Good);
  const Bytes page = ReadPage(*d);
  const std::optional<uint32_t> front = FirstPaperLine(page, true, false);
  const std::optional<uint32_t> back = FirstPaperLine(page, true, true);
  ASSERT_TRUE(front && back);
  const double delayMm = Be32(ReadData(*d, 0x8C, 0, 128), 0) / 1000.0;  // FrontBackOffset, micrometres
  EXPECT_NEAR(LinesToMm(*front), UnitsToMm(472), 0.1);
  EXPECT_NEAR(LinesToMm(*back), UnitsToMm(472) + delayMm, 0.1);
  EXPECT_NEAR(devsim::ReadFedSheets("frame-duplex").at(0).leadMm, UnitsToMm(472), 1e-9);
}

// A sheet loaded before its window is set is placed when its frame starts,
// by the window in force then; an adjustment between its load and its scan
// does not move it, nor log it.
TEST(FrameStart, ALoadedSheetIsPlacedByTheWindowOfItsFrame) {
  vxtest::ScratchDir dir;
  const std::string name = "frame-loaded";
  auto d = CardDevice(name, dir);
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, 0, 11232, kUnitsPerInch / 4, 2, 8}).status, Status::Good);
  ASSERT_EQ(Exec(*d, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);  // load
  ASSERT_EQ(Scan(*d, {0xFE}).status, Status::Good);                                 // lit reference
  EXPECT_EQ(ReadPage(*d).size(), 75u * kRow300);
  ASSERT_EQ(Exec(*d, {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);  // unload
  EXPECT_TRUE(devsim::ReadFedSheets(name).empty());
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, uint32_t(-472), 11232, 0, 2, 8}).status, Status::Good);
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  const Bytes page = ReadPage(*d);
  const std::optional<uint32_t> first = FirstPaperLine(page, false, false);
  ASSERT_TRUE(first);
  EXPECT_NEAR(LinesToMm(*first), UnitsToMm(472), 0.1);
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(name);
  ASSERT_EQ(fed.size(), 1u);
  EXPECT_EQ(fed[0].index, 0u);
  EXPECT_NEAR(fed[0].leadMm, UnitsToMm(472), 1e-9);
}

}  // namespace frame_start_test
