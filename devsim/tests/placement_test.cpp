// Folder sheets fed skewed, off the centre and turned: the settings, the
// turned images and the truth the feeder gives them; and the text pages.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "device_support.h"
#include "devsim/device.h"
#include "devsim/sheet.h"
#include "sensor_layout.h"
#include "test_support.h"

namespace {

using devsim::FolderPlacement;

// Each row checks the return value together with the error text: an accepted value leaves the
// error empty, a refused one fills it. The skew rows sit on both sides of the limit, with -5
// passing and 5.01 not, and a random skew's limit is held to the same range.
TEST(Placement, SettingsReadOrAreRefused) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {"skew", "2.5", true},          {"skew", "-5", true},         {"skew", "5.01", false},
      {"skew", "abc", false},         {"skew", "", false},          {"skew", "nan", false},
      {"skew", "random:3:7", true},   {"skew", "random:6:7", false}, {"skew", "random:3", false},
      {"skew", "random:-1:2", false}, {"skew", "random:2:x", false}, {"offset", "-12.5", true},
      {"offset", "101", false},       {"offset", "1mm", false},     {"turn", "90", true},
      {"turn", "270", true},          {"turn", "0", true},          {"turn", "45", false},
      {"turn", "360", false},
  };
  for (const Case& c : cases) {
    // A new placement and error for each row, so that a message left by one row can't satisfy the
    // check of the next.
    FolderPlacement p;
    std::string error;
    EXPECT_EQ(devsim::ParsePlacementSetting(c.key, c.value, &p, &error), c.ok)
        << c.key << "=" << c.value;
    EXPECT_EQ(error.empty(), c.ok) << c.key << "=" << c.value;
  }
  FolderPlacement p;
  std::string error;
  // An unknown key is a third outcome: false as for a bad value, but with no message, so a caller
  // can tell the two apart by the error.
  EXPECT_FALSE(devsim::ParsePlacementSetting("feeder", "x", &p, &error));
  EXPECT_TRUE(error.empty());  // not a placement setting at all
  // All three settings go into one placement and are checked afterwards, so parsing one must leave
  // the fields of the others alone.
  ASSERT_TRUE(devsim::ParsePlacementSetting("skew", "-1.25", &p, &error));
  ASSERT_TRUE(devsim::ParsePlacementSetting("offset", "7", &p, &error));
  ASSERT_TRUE(devsim::ParsePlacementSetting("turn", "180", &p, &error));
  EXPECT_EQ(p.skewDegrees, -1.25);
  EXPECT_EQ(p.offsetMm, 7);
  EXPECT_EQ(p.turnDegrees, 180);
  // A fixed skew is the same for every sheet index; a random one depends on the index.
  EXPECT_EQ(p.SkewFor(0), -1.25);
  EXPECT_EQ(p.SkewFor(9), -1.25);
}

// The setting reads random:limit:seed. Equal seeds must agree sheet by sheet, which lets a test
// work out the skew a feeder will use; another seed must give another series.
TEST(Placement, RandomSkewIsTheSeedsOwnWithinItsLimit) {
  FolderPlacement a, b, c;
  std::string error;
  ASSERT_TRUE(devsim::ParsePlacementSetting("skew", "random:4:11", &a, &error));
  ASSERT_TRUE(devsim::ParsePlacementSetting("skew", "random:4:11", &b, &error));
  ASSERT_TRUE(devsim::ParsePlacementSetting("skew", "random:4:12", &c, &error));
  std::set<double> seen;
  int differ = 0, negative = 0;
  for (uint32_t i = 0; i < 200; ++i) {
    const double s = a.SkewFor(i);
    EXPECT_LE(std::abs(s), 4.0);
    EXPECT_EQ(s, b.SkewFor(i));
    // Hundredths have no exact binary form, so the product is compared with a tolerance: 0.29 *
    // 100 comes out as 28.999999999999996.
    EXPECT_NEAR(s * 100, std::round(s * 100), 1e-6);  // hundredths of a degree
    differ += s != c.SkewFor(i);
    negative += s < 0;
    seen.insert(s);
  }
  // From -4.00 to 4.00 there are 801 possible values, so 200 even draws repeat some and give about
  // 177 different ones; 150 leaves room for that.
  EXPECT_GT(seen.size(), 150u);
  EXPECT_GT(differ, 190);
  // About half of 200 draws should be negative; 60 to 140 allows for chance but catches a skew
  // that leans to one side.
  EXPECT_GT(negative, 60);
  EXPECT_LT(negative, 140);
}

// A 3 x 2 sheet whose pixels say where they are; the back is its own.
devsim::Sheet Marked() {
  // Red holds the pixel's number on both sides, green adds 100 to it on the back, and blue is 7
  // throughout. Pixel 4 is {4, 4, 7} in front and {4, 104, 7} behind.
  devsim::Sheet s;
  for (devsim::SheetSide* side : {&s.front, &s.back}) {
    side->width = 3;
    side->height = 2;
    for (uint8_t i = 0; i < 6; ++i)
      side->rgb.insert(side->rgb.end(), {i, uint8_t(side == &s.back ? 100 + i : i), 7});
  }
  s.truth.widthMm = 30;
  s.truth.heightMm = 20;
  return s;
}

// The back is seen from behind, so paper turned clockwise turns anticlockwise there. At 90 the
// front becomes 3 0 / 4 1 / 5 2 and the back 2 5 / 1 4 / 0 3, the pattern the front shows at 270.
TEST(Placement, TurnsTurnTheFrontClockwiseAndTheBackTheOtherWay) {
  // Front pixel numbers (row-major, 3 wide, 2 high):  0 1 2 / 3 4 5.
  struct Case {
    int turn;
    uint32_t width;
    std::vector<uint8_t> front, back;
  };
  const Case cases[] = {
      {90, 2, {3, 0, 4, 1, 5, 2}, {102, 105, 101, 104, 100, 103}},
      {180, 3, {5, 4, 3, 2, 1, 0}, {105, 104, 103, 102, 101, 100}},
      {270, 2, {2, 5, 1, 4, 0, 3}, {103, 100, 104, 101, 105, 102}},
  };
  for (const Case& c : cases) {
    devsim::Sheet s = Marked();
    devsim::TurnSheet(&s, c.turn);
    EXPECT_EQ(s.front.width, c.width) << c.turn;
    EXPECT_EQ(s.front.height, 6 / c.width) << c.turn;
    EXPECT_EQ(s.truth.turnDegrees, c.turn);
    // A quarter turn swaps the true width and height along with the pixels; a half turn keeps
    // them.
    EXPECT_EQ(s.truth.widthMm, c.turn == 180 ? 30 : 20);
    EXPECT_EQ(s.truth.heightMm, c.turn == 180 ? 20 : 30);
    std::vector<uint8_t> front, back;
    for (size_t i = 0; i < 6; ++i) {
      // The front is read from red and the back from green, where the added 100 would give away
      // swapped sides.
      front.push_back(s.front.rgb[i * 3]);
      back.push_back(s.back.rgb[i * 3 + 1]);
      EXPECT_EQ(s.front.rgb[i * 3 + 2], 7);
    }
    EXPECT_EQ(front, c.front) << c.turn;
    EXPECT_EQ(back, c.back) << c.turn;
  }
  // Four quarter turns bring the sheet back.
  devsim::Sheet s = Marked();
  // The angles add up and wrap at 360: 90, 180, 270, 0.
  for (int i = 0; i < 4; ++i) devsim::TurnSheet(&s, 90);
  EXPECT_EQ(s.front.rgb, Marked().front.rgb);
  EXPECT_EQ(s.back.rgb, Marked().back.rgb);
  EXPECT_EQ(s.truth.turnDegrees, 0);
}

TEST(Placement, AFolderSheetGoesInSkewedOffsetAndTurned) {
  vxtest::ScratchDir dir;
  // An A5 page at 300 dpi (a PNM's), portrait.
  constexpr uint32_t kW = 1748, kH = 2480;
  std::string page = "P6\n1748 2480\n255\n";
  page.append(size_t(kW) * kH * 3, char(200));
  // Counting back from the end by the size of the pixel data finds the first pixel without
  // measuring the header.
  page[page.size() - size_t(kW) * kH * 3] = 0;  // the top left pixel marks the way round
  vxtest::WriteFile(dir.path() / "a.ppm", page);
  // The second file makes a second sheet, so the loop below also checks the skew for index 1.
  vxtest::WriteFile(dir.path() / "b.ppm", page);
  std::string error;

  FolderPlacement p;
  ASSERT_TRUE(devsim::ParsePlacementSetting("skew", "random:5:3", &p, &error));
  ASSERT_TRUE(devsim::ParsePlacementSetting("offset", "-20", &p, &error));
  ASSERT_TRUE(devsim::ParsePlacementSetting("turn", "90", &p, &error));
  auto feeder = devsim::Feeder::Create(dir.path().string(), &error, p);
  ASSERT_TRUE(feeder) << error;
  for (uint32_t i = 0; i < 2; ++i) {
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    const devsim::SheetTruth& t = sheet->truth;
    EXPECT_EQ(t.paper, "A5");  // the document's, though it went in landscape
    // After the quarter turn the page's height lies across the feeder: 2480 pixels at 300 dpi are
    // about 210 mm.
    EXPECT_NEAR(t.widthMm, kH * 25.4 / 300, 1e-9);
    EXPECT_NEAR(t.heightMm, kW * 25.4 / 300, 1e-9);
    EXPECT_EQ(t.turnDegrees, 90);
    EXPECT_EQ(t.skewDegrees, p.SkewFor(i));
    // The offset moves the sheet's middle, not its left edge, so it holds whatever the width after
    // turning.
    EXPECT_NEAR(t.leftMm + t.widthMm / 2, devsim::SensorWidthMm() / 2 - 20, 1e-9);
    EXPECT_EQ(sheet->front.width, kH);
    // The top left corner went to the top right.
    EXPECT_EQ(sheet->front.rgb[(kH - 1) * 3], 0);
    EXPECT_EQ(sheet->front.rgb[0], 200);
  }
  // Without a placement the same folder lies straight and centred.
  feeder = devsim::Feeder::Create(dir.path().string(), &error);
  auto plain = feeder->Take();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->truth.turnDegrees, 0);
  EXPECT_EQ(plain->truth.skewDegrees, 0);
  EXPECT_NEAR(plain->truth.leftMm + plain->truth.widthMm / 2, devsim::SensorWidthMm() / 2, 1e-9);
}

// The device logs a placed folder sheet with its skew, place and turn.
TEST(Placement, TheDeviceLogsThePlacedSheet) {
  vxtest::ScratchDir dir;
  std::string page = "P6\n400 600\n255\n";
  page.append(size_t(400) * 600 * 3, char(230));
  vxtest::WriteFile(dir.path() / "p.ppm", page);
  const std::string name = "placed-sheets";
  auto d = devtest::OpenDevice(name);
  d->SetFeederSource(dir.path().string());
  FolderPlacement p;
  p.skewDegrees = 3;
  p.offsetMm = 5;
  p.turnDegrees = 180;
  d->SetFeederPlacement(p);
  const devtest::Bytes load{0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  const devtest::Bytes eject{0x31, 0x04, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(devtest::Exec(*d, load).status, devsim::Status::Good);
  ASSERT_EQ(devtest::Exec(*d, eject).status, devsim::Status::Good);
  const auto fed = devsim::ReadFedSheets(name);
  // Loading and ejecting one sheet must leave exactly one entry, found under the name the device
  // was opened with.
  ASSERT_EQ(fed.size(), 1u);
  EXPECT_EQ(fed[0].skewDegrees, 3);
  EXPECT_EQ(fed[0].turnDegrees, 180);
  EXPECT_NEAR(fed[0].leftMm + fed[0].widthMm / 2, devsim::SensorWidthMm() / 2 + 5, 1e-9);
}

TEST(TextSheet, SetsLinesOfRealLettersInsideTheMargins) {
  // The sheet of index 2 is held to a lower count of text blocks than that of index 0: more than 3
  // instead of more than 20.
  for (uint32_t index : {0u, 2u}) {
    const devsim::Sheet s = devsim::GenerateTextSheet(4, index);
    const devsim::Sheet again = devsim::GenerateTextSheet(4, index);
    EXPECT_EQ(s.front.rgb, again.front.rgb);
    ASSERT_GT(s.truth.front.size(), index == 2 ? 3u : 20u);
    // The truth is in millimetres and the image in pixels; at 300 dpi one millimetre is about 11.8
    // pixels.
    const double pxPerMm = s.front.dpi / 25.4;
    size_t ink = 0, grey = 0, outside = 0;
    for (uint32_t y = 0; y < s.front.height; ++y)
      for (uint32_t x = 0; x < s.front.width; ++x) {
        const uint8_t v = s.front.rgb[(size_t(y) * s.front.width + x) * 3];
        // Anything short of pure white counts as ink, so even the faintest edge of a letter must
        // lie in a block, give or take the 2 pixels allowed below.
        if (v == 255) continue;
        ++ink;
        grey += v > 60 && v < 200;  // anti-aliased letter edges, not boxes
        bool inLine = false;
        for (const devsim::ContentBlock& b : s.truth.front)
          inLine = inLine || (x >= b.x * pxPerMm - 2 && x <= (b.x + b.width) * pxPerMm + 2 &&
                              y >= b.y * pxPerMm - 2 && y <= (b.y + b.height) * pxPerMm + 2);
        outside += !inLine;
      }
    const double area = double(s.front.width) * s.front.height;
    EXPECT_GT(ink / area, 0.01) << index;
    EXPECT_LT(ink / area, 0.25) << index;
    EXPECT_GT(grey, ink / 10) << index;
    EXPECT_EQ(outside, 0u) << index;
    // The back stays blank paper.
    for (uint8_t v : s.back.rgb) ASSERT_EQ(v, 255);
  }
}

}  // namespace
