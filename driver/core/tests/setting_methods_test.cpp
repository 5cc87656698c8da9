// The driver's setting and page methods: the answers the page flow and the
// model ask of the tags and the member block, and the identity gamma that
// goes to the device.
#include "core/SettingMethods.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "../../model/tests/model_test_support.h"
#include "../../model/tests/routed_driver_test_support.h"
#include "core/GammaRecord.h"
#include "core/PixProfile.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"

namespace {

using modeltest::Thrown;
using Bytes = std::vector<uint8_t>;

// Adds a shorthand for the window counts of the two sides, which several methods below use to work
// out how many images a sheet gives.
class SettingMethodsTest : public vstest::RoutedDriverTest {
 protected:
  static void SetWindows(RuvaDriverC& d, long front, long back) {
    SetLong(d.WindowCountFront, front);
    SetLong(d.WindowCountBack, back);
  }
};

TEST_F(SettingMethodsTest, SheetsForACountOfImages) {
  RuvaDriverC& d = *owner_;
  struct Case {
    long images, front, back;
    bool duplex;
    long sheets;
  };
  // Duplex divides by front plus back windows, simplex by the front windows alone, and both round
  // up. With 2 and 1 windows, 5 images take 5/3, so 2 sheets in duplex, and 5/2, so 3 sheets in
  // simplex.
  const Case cases[] = {
      {0, 1, 1, true, 0},  {5, 2, 1, true, 2},  {5, 2, 1, false, 3},
      {1, 2, 2, true, 1},  {6, 2, 1, true, 2},  {7, 2, 1, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.images);
    SetWindows(d, c.front, c.back);
    EXPECT_EQ(d.SheetCount(c.images, c.duplex), c.sheets);
  }
}

TEST_F(SettingMethodsTest, SliderValuesAndRationalsMapBothWays) {
  // The scale has a bend at 50. Up to there a step is one thousandth; above it a step is three, so
  // 51 gives 50 + 3 = 53 and 100 gives 50 + 3 * 50 = 200.
  EXPECT_EQ(SDK_DRIVERC::SliderValueToRat(50), SDKRatC(50, 1000));
  EXPECT_EQ(SDK_DRIVERC::SliderValueToRat(51), SDKRatC(53, 1000));
  EXPECT_EQ(SDK_DRIVERC::SliderValueToRat(100), SDKRatC(200, 1000));
  EXPECT_EQ(SDK_DRIVERC::RatToSliderValue(SDKRatC(200, 1000)), 100);
  // Each slider position must survive the trip there and back, so rounding in either direction may
  // not move it.
  for (long v = 0; v <= 100; ++v)
    EXPECT_EQ(SDK_DRIVERC::RatToSliderValue(SDK_DRIVERC::SliderValueToRat(v)), v) << v;
  // Equality is by value, not by numerator and denominator: 1/2 and 500/1000 are the same.
  EXPECT_TRUE(SDK_DRIVERC::RationalsEqual(SDKRatC(1, 2), SDKRatC(500, 1000)));
  EXPECT_FALSE(SDK_DRIVERC::RationalsEqual(SDKRatC(1, 2), SDKRatC(501, 1000)));
}

TEST_F(SettingMethodsTest, APageIsLargerThanItsImageFromFourDots) {
  RuvaDriverC& d = *owner_;
  // Automatic size has to be off first, since with it on the answer is false whatever the sizes
  // are, as the end of the test shows.
  SetLong(d.TagAutoSize, 0);
  d.PageSize.SDKTagAsciiC::SetAscii("Letter - 8.5 x 11 in");
  d.ImageLengthInch.SDKTagRatC::SetRat(0, SDKRatC(11));
  // Letter is 2550 dots wide at 300 dpi.
  d.ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(2547, 300));
  // 2550 - 2547 leaves 3 dots, still counted as the same width. The 2546 below leaves 4, the first
  // difference that counts.
  EXPECT_FALSE(d.IsPageLargerThanImage(true));
  d.ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(2546, 300));
  // The last answer stands until it is computed again.
  EXPECT_FALSE(d.IsPageLargerThanImage(false));
  // Passing true computes and stores the answer; passing false returns the stored one. A caller
  // that changes the tags must pass true once before relying on false.
  EXPECT_TRUE(d.IsPageLargerThanImage(true));
  EXPECT_TRUE(d.IsPageLargerThanImage(false));
  // The blank check follows the page answer just computed.
  EXPECT_TRUE(d.NeedsBlankCheck(false));
  SetLong(d.TagAutoSize, 1);
  EXPECT_FALSE(d.IsPageLargerThanImage(true));
}

TEST_F(SettingMethodsTest, JamLessCodesBecomeNoPage) {
  RuvaDriverC& d = *owner_;
  struct Case {
    long jamless, manual;
    int code;
    int returned, thrown;
  };
  // With jam-less feeding on, -4710, -4426 and -4709 become -4401. It is returned in automatic
  // feeding but thrown when manual feed is on. Other codes, such as -4500, pass through, and so
  // does everything when jam-less is off.
  const Case cases[] = {
      {1, 0, -4710, -4401, 0}, {1, 0, -4426, -4401, 0}, {1, 1, -4709, 0, -4401},
      {1, 0, -4500, -4500, 0}, {0, 0, -4710, -4710, 0},
  };
  // Any manual-feed value the model offers besides off.
  long manualOn = 0;
  ChoicePtr manual = d.ManualFeedEx.GetChoices();
  for (uint32_t i = 0; i < manual->Count() && !manualOn; ++i) manualOn = manual->GetLong(i);
  // Without a manual-feed value other than off, the thrown case could not be set up, so the test
  // stops here.
  ASSERT_NE(manualOn, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SetLong(d.FeederJamless, c.jamless);
    d.ManualFeedEx.SetLong(0, c.manual ? manualOn : 0);
    // Confirms that the model took the setting; a refused value would make the case test something
    // else.
    ASSERT_EQ(d.FeederJamless.GetLongValue(0), c.jamless);
    // Stays 0 when the call throws, which is what the manual-feed case expects as its returned
    // value.
    int returned = 0;
    EXPECT_EQ(Thrown([&] { returned = d.MapJamLessError(c.code); }), c.thrown);
    EXPECT_EQ(returned, c.returned);
  }
}

TEST_F(SettingMethodsTest, ScanAheadCountsDownTheSheetsWindows) {
  RuvaDriverC& d = *owner_;
  SetWindows(d, 2, 1);
  SetLong(d.ScanAhead, 0);
  SetLong(d.ScanType, 4);
  d.ScanAheadStart();
  // Window counts are 2 and 1, so a sheet gives 3 images in duplex. A model that does not keep
  // scan type 4 scans the front alone and gives 2.
  const long count = d.ScanType.GetLongValue(0) == 4 ? 3 : 2;
  // The countdown answers true on the sheet's last window only: for 3 windows the steps give
  // false, false, true, and a further step gives false again.
  for (long i = 1; i < count; ++i) EXPECT_FALSE(d.ScanAheadStep()) << i;
  EXPECT_TRUE(d.ScanAheadStep());
  EXPECT_FALSE(d.ScanAheadStep());
  SetLong(d.ScanAhead, 1);
  if (d.ScanAhead.GetLongValue(0) == 1) {
    d.ScanAheadStart();
    // With scan-ahead on, the steps do not report the end of a sheet, even past the 3 windows.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(d.ScanAheadStep());
  }
}

TEST_F(SettingMethodsTest, ProcessingFlagsDefaultOnAtTheirPositions) {
  RuvaDriverC& d = *owner_;
  // Filled with 7 beforehand, so a flag the method leaves alone shows. It has to write the zeros
  // as well as the ones.
  std::memset(d.Members()->m_ProcessingFlags, 7, DriverMembersC::kProcessingFlagCount);
  d.DefaultProcessingFlags();
  Bytes expected(DriverMembersC::kProcessingFlagCount, 0);
  for (int at : {1, 2, 4, 15, 20, 21, 23, 24, 25, 26, 30}) expected[at] = 1;
  EXPECT_EQ(Bytes(d.Members()->m_ProcessingFlags,
                  d.Members()->m_ProcessingFlags + DriverMembersC::kProcessingFlagCount),
            expected);
}

TEST_F(SettingMethodsTest, TheIdentityGammaGoesOutForBothSides) {
  RuvaDriverC& d = *owner_;
  d.Members()->m_bGammaFlag = 0;
  d.SendLinearGamma();
  // With the gamma flag off nothing reaches the device, so the two calls counted below come from
  // the second attempt alone.
  EXPECT_TRUE(Calls().empty());
  d.Members()->m_bGammaFlag = 1;
  d.SendLinearGamma();
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  Bytes identity(256);
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  // The two table ids differ by 0x40, the bit that tells the back from the front.
  const uint8_t ids[] = {0x82, 0xC2};
  for (size_t i = 0; i < 2; ++i) {
    // Bytes 6 to 8 of the command hold the length 0x000100, the 256 entries of the table.
    EXPECT_EQ(CdbOf(*calls[i]), (Bytes{0x2A, 0, 3, 0, ids[i], 0, 0, 1, 0, 0}));
    EXPECT_EQ(WrittenOf(*calls[i]), identity);
  }
}

// A batch with custom curves leaves them in the scanner: once the curves
// are off, each table goes back to the identity, once.
TEST_F(SettingMethodsTest, CurvesSwitchedOffGoBackToTheIdentityAtTheScanner) {
  RuvaDriverC& d = *owner_;
  d.Members()->m_bGammaFlag = 1;
  // Resetting before any curve was sent must cost no command, since the scanner has nothing to
  // undo.
  ASSERT_EQ(Thrown([&] { ResetGammaData(d); }), 0);
  EXPECT_TRUE(Calls().empty()) << "no curve was sent";
  // Only two of the eight tables get a curve, yet the reset further down restores all eight.
  for (SDKTagLongC* table : std::initializer_list<SDKTagLongC*>{&d.GammaGrayFront, &d.GammaBlueBack}) {
    table->SetCount(256);
    // An inverted curve (entry 0 is 255, entry 255 is 0) cannot be mistaken for the identity.
    for (int i = 0; i < 256; ++i) table->SDKTagLongC::SetLong(i, 255 - i);
  }
  ASSERT_EQ(Thrown([&] { SendGammaData(d); }), 0);
  // How many commands the sending takes is left open. The checks below count from here, so they
  // hold for the reset alone.
  const size_t sent = Calls().size();
  ASSERT_GT(sent, 0u);
  ASSERT_EQ(Thrown([&] { ResetGammaData(d); }), 0);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), sent + 8);
  Bytes identity(256);
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  // Four front and back pairs, each differing by 0x40. The order matters, as the calls are
  // compared one by one.
  const uint8_t ids[] = {0x82, 0xC2, 0x90, 0xD0, 0x88, 0xC8, 0x84, 0xC4};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(CdbOf(*calls[sent + i]), (Bytes{0x2A, 0, 3, 0, ids[i], 0, 0, 1, 0, 0}));
    EXPECT_EQ(WrittenOf(*calls[sent + i]), identity);
  }
  // The reset also drops the driver's own set, so a page record asked for afterwards has no gamma.
  EXPECT_EQ(GetGammaDataPointer(d, 0), nullptr);
  // The first reset cleared the note that curves were sent, so a second one sends nothing more.
  ASSERT_EQ(Thrown([&] { ResetGammaData(d); }), 0);
  EXPECT_EQ(Calls().size(), sent + 8);
}

TEST_F(SettingMethodsTest, GammaTablesByChannel) {
  RuvaDriverC& d = *owner_;
  // An unknown channel throws -4408 rather than giving an empty table.
  EXPECT_EQ(Thrown([&] { d.BuildGammaTable(10, nullptr); }), -4408);
  uint32_t length = 0;
  auto table = d.BuildGammaTable(2, &length);
  ASSERT_TRUE(table);
  // The length handed back is that of the red tag, so channel 2 takes its size from there.
  EXPECT_EQ(length, static_cast<uint32_t>(d.GammaRedLength.GetLongValue(0)));
}

// The batch's custom gamma: each side's set made from its gamma tags, and
// the page record of a side with the grey table second, then red, green
// and blue, each table the tag's curve.
TEST_F(SettingMethodsTest, GammaRecordOfEachSideHoldsItsTagsCurves) {
  RuvaDriverC& d = *owner_;
  EXPECT_EQ(GetGammaDataPointer(d, 0), nullptr) << "no set before the batch's gamma";
  // The place is the table's index in the page record's array of pointers, not the channel number
  // BuildGammaTable takes.
  struct Curve {
    SDKTagLongC& tag;
    int side, place;
    uint8_t seed;
  };
  // Each curve has its own seed, so a table from the wrong side or colour fails at its first
  // entry.
  const Curve curves[] = {
      {d.GammaGrayFront, 0, 1, 11}, {d.GammaRedFront, 0, 2, 23}, {d.GammaGreenFront, 0, 3, 37},
      {d.GammaBlueFront, 0, 4, 41}, {d.GammaGrayBack, 1, 1, 53},  {d.GammaRedBack, 1, 2, 67},
      {d.GammaGreenBack, 1, 3, 71}, {d.GammaBlueBack, 1, 4, 83},
  };
  // A curve that wraps within a byte: seed 11 at entry 99 gives 297 + 11 = 308, kept as 52.
  auto entry = [](uint8_t seed, int i) { return static_cast<uint8_t>((i * 3 + seed) & 0xFF); };
  for (const Curve& c : curves) {
    c.tag.SetCount(256);
    for (int i = 0; i < 256; ++i) c.tag.SDKTagLongC::SetLong(i, entry(c.seed, i));
  }
  // The device takes no tables here: the sets are made all the same.
  d.Members()->m_bGammaFlag = 0;
  ASSERT_EQ(Thrown([&] { SendGammaData(d); }), 0);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    // The caller owns the record and frees it as a byte array. It begins with the table pointers,
    // which is why it is read through a cast.
    std::unique_ptr<uint8_t[]> record(GetGammaDataPointer(d, side));
    ASSERT_TRUE(record);
    const auto* tables = reinterpret_cast<const uint8_t* const*>(record.get());
    for (const Curve& c : curves) {
      if (c.side != side) continue;
      ASSERT_NE(tables[c.place], nullptr) << c.place;
      for (int i = 0; i < 256; ++i) ASSERT_EQ(tables[c.place][i], entry(c.seed, i)) << c.place << " " << i;
    }
    // The first table is the grey channel too.
    EXPECT_EQ(tables[0][5], tables[1][5]);
  }
  // Sides are 0 and 1; any other index gives null instead of reading past the sets.
  EXPECT_EQ(GetGammaDataPointer(d, 2), nullptr);
  // The length tags answer only 256, so a shorter table comes only from a
  // set made otherwise: its missing entries go on as the identity.
  d.GammaGrayLength.SDKTagLongC::SetLong(0, 100);
  EXPECT_EQ(d.GammaGrayLength.GetLongValue(0), 256);
  DriverMembersC::GammaSet& front = d.Members()->m_GammaSets[0];
  // Index 1 is the grey table, matching its place in the record. Entry 99 is then the last taken
  // from the curve, and entries 100 to 255 equal their own index.
  front.lengths[1] = 100;
  std::unique_ptr<uint8_t[]> record(GetGammaDataPointer(d, 0));
  const auto* tables = reinterpret_cast<const uint8_t* const*>(record.get());
  EXPECT_EQ(tables[1][99], entry(11, 99));
  EXPECT_EQ(tables[1][100], 100);
  EXPECT_EQ(tables[1][255], 255);
  // Once both sets are freed a record can no longer be made, the same as before any gamma was
  // sent.
  for (auto& set : d.Members()->m_GammaSets) SDK_DRIVERC::FreeGammaSet(&set);
  EXPECT_EQ(GetGammaDataPointer(d, 1), nullptr);
}

TEST_F(SettingMethodsTest, ShadingRecordsCopyDeeply) {
  DriverMembersC::ShadingRecord record;
  record.count = 3;
  record.resolution = SDKRatC(300);
  // Two slots far apart are filled, so the copy has to walk the whole array and leave the empty
  // slots between them empty. Six bytes for a count of 3 means two bytes per entry.
  for (size_t i : {0, 18}) {
    record.buffers[i].reset(new uint8_t[6]);
    for (int b = 0; b < 6; ++b) record.buffers[i][b] = static_cast<uint8_t>(i + b);
  }
  auto copy = SDK_DRIVERC::CopyShadingRecord(record);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->count, 3u);
  EXPECT_EQ(copy->resolution, SDKRatC(300));
  for (size_t i = 0; i < DriverMembersC::ShadingRecord::kBuffers; ++i) {
    if (i != 0 && i != 18) {
      EXPECT_FALSE(copy->buffers[i]) << i;
      continue;
    }
    ASSERT_TRUE(copy->buffers[i]);
    // Different addresses with equal bytes show that the copy owns its buffers, so either record
    // can be freed without touching the other.
    EXPECT_NE(copy->buffers[i].get(), record.buffers[i].get());
    EXPECT_EQ(std::memcmp(copy->buffers[i].get(), record.buffers[i].get(), 6), 0);
  }
  // Empties the record's buffers but not the record itself, which the smart pointer still owns and
  // the next line reads.
  SDK_DRIVERC::FreeShadingRecord(copy.get());
  EXPECT_FALSE(copy->buffers[0]);
  EXPECT_EQ(Thrown([] { SDK_DRIVERC::FreeShadingRecord(nullptr); }), -4523);
  // The member block's record is never filled: its copy is empty too.
  auto empty = SDK_DRIVERC::CopyShadingRecord(owner_->Members()->m_ShadingRecord);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count, 0u);
  for (const auto& buffer : empty->buffers) EXPECT_FALSE(buffer);
}

HeavyImage Image(int bps, int spp, int res, int x, int y, int w, int h) {
  HeavyImage image{};
  image.lBps = bps;
  image.lSpp = spp;
  image.lXResolution = image.lYResolution = res;
  // A width of 0 stands for an image without a rectangle: bRect stays 0 and the position is
  // ignored.
  if (w) {
    image.bRect = 1;
    image.lXpos = x;
    image.lYpos = y;
    image.lWidth = w;
    image.lHeight = h;
  }
  return image;
}

TEST_F(SettingMethodsTest, HeaviestImagesMerge) {
  HeavyImage out;
  // Depth and resolution are the larger; rectangles join at the merged one.
  SDK_DRIVERC::MergeHeavyImages(Image(1, 1, 300, 0, 0, 300, 300),
                                Image(8, 1, 600, 600, 600, 600, 600), &out);
  EXPECT_EQ(out.lBps, 8);
  EXPECT_EQ(out.lSpp, 1);
  EXPECT_EQ(out.lXResolution, 600);
  // The first image is 300 dots at 300 dpi, so 600 at the merged 600. The second covers 600 to
  // 1200 as it is. The joined rectangle starts at 0 and is 1200 each way.
  EXPECT_EQ((std::vector<int>{out.bRect, out.lXpos, out.lYpos, out.lWidth, out.lHeight}),
            (std::vector<int>{1, 0, 0, 1200, 1200}));
  // Positions times resolutions pass 32 bits before they are divided.
  SDK_DRIVERC::MergeHeavyImages(Image(1, 1, 100, 2000000, 0, 100, 100),
                                Image(1, 1, 1200, 0, 0, 0, 0), &out);
  // 2000000 * 1200 is 2400000000, more than a signed 32-bit number holds; divided by 100 it is
  // 24000000. The second image has no rectangle, so it does not pull the position to 0.
  EXPECT_EQ(out.lXpos, 24000000);
  EXPECT_EQ(out.lWidth, 1200);
  // Drop-out colours that disagree need colour.
  HeavyImage red = Image(1, 1, 300, 0, 0, 0, 0), green = red;
  red.bDropOutFront = green.bDropOutFront = 1;
  red.lDropOutFront = 1;
  green.lDropOutFront = 2;
  SDK_DRIVERC::MergeHeavyImages(red, green, &out);
  EXPECT_EQ(out.lBps, 8);
  EXPECT_EQ(out.lSpp, 3);
  // When both sides name the same colour the merge keeps it and stays at one bit.
  SDK_DRIVERC::MergeHeavyImages(red, red, &out);
  EXPECT_EQ(out.lBps, 1);
  EXPECT_EQ(out.bDropOutFront, 1);
  EXPECT_EQ(out.lDropOutFront, 1);
  // A custom colour (4) always does.
  red.lDropOutFront = 4;
  SDK_DRIVERC::MergeHeavyImages(red, red, &out);
  EXPECT_EQ(out.lSpp, 3);
}

TEST_F(SettingMethodsTest, PageOffsetsTakeTheSideOfTheirSign) {
  struct Case {
    const char* name;
    int32_t offsetUm;
    bool option, useSide, swap, duplex;
    int32_t first, second;
  };
  // 254 um at 300 dpi is 3 dots.
  const Case cases[] = {
      {"negative: the second", -254, true, false, false, true, 0, 3},
      {"negative swapped: the first", -254, false, true, true, true, 3, 0},
      {"positive: the first", 254, true, false, false, true, 3, 0},
      {"positive swapped: the second", 254, true, false, true, true, 0, 3},
      {"zero changes nothing", 0, true, false, false, true, 11, 12},
      {"without option or flag: none", 254, false, false, false, true, 0, 0},
      {"simplex front: none", 254, true, false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuvaDriverC& d = *owner_;
    DriverMembersC& m = *d.Members();
    m.m_nPageOffsetUm = c.offsetUm;
    m.m_bSideOffsetOption = c.option;
    m.m_bDuplex = c.duplex;
    // Values no case computes, so the zero-offset case can show that the old offsets were left
    // alone rather than set to 0.
    m.m_nPageOffset1 = 11;
    m.m_nPageOffset2 = 12;
    d.TagReadPage.SetLongValue(0, 0);
    d.PageOffsets(c.useSide, c.swap);
    EXPECT_EQ(m.m_nPageOffset1, c.first);
    EXPECT_EQ(m.m_nPageOffset2, c.second);
  }
}

TEST_F(SettingMethodsTest, WindowQueriesPutTheWindowBack) {
  RuvaDriverC& d = Fresh(true);
  d.XResolution.ResolveIndexTags();
  SetWindows(d, 2, 2);
  SetLong(d.ScanType, 4);
  for (long w : {2L, 1L, -1L, -2L}) {
    // Positive numbers are front windows and negative ones back windows. Only -2 gets 600 dpi, so
    // the maximum must come from a window that is not the selected one.
    d.SelectWindow(w);
    // Y follows X on this model.
    SetResolution(d, w == -2 ? 600 : 300, w == -2 ? 600 : 300);
  }
  d.SelectWindow(1);
  SDK_DRIVERC::WindowResolutions r;
  d.MaxWindowResolutions(&r);
  EXPECT_EQ(r.x, 600);
  EXPECT_EQ(r.y, 600);
  EXPECT_EQ(r.xRational, SDKRatC(600));
  // The query has to visit the other windows to find the maximum, and a caller must find its own
  // window selected afterwards.
  EXPECT_EQ(d.CurrentWindow(), 1);
  EXPECT_TRUE(d.IsMultiWindow());
  // Window -2 differs from window 2 in resolution, which is enough to make the sides unlike.
  EXPECT_FALSE(d.IsFrontBackIdentical());
  d.SelectWindow(-1);
  EXPECT_FALSE(d.HasTextEnhancedMode2());
  // Checked from a back window too, so a method that simply went back to window 1 would fail.
  EXPECT_EQ(d.CurrentWindow(), -1);
}

}  // namespace

namespace {

TEST_F(SettingMethodsTest, PlainPageCheckOnlyWhereNothingElseFindsThePage) {
  struct Case {
    const char* name;
    std::function<void(RuvaDriverC&)> tags;
    bool expected;
  };
  // Each case changes one thing from a state in which the check is wanted, so a failure names the
  // condition that was missed.
  const Case cases[] = {
      {"plain", [](RuvaDriverC&) {}, true},
      {"without the option", [](RuvaDriverC& d) { d.Members()->m_bPlainPageOption = 0; }, false},
      {"automatic size", [](RuvaDriverC& d) { SetLong(d.TagAutoSize, 1); }, false},
      {"direction recognition", [](RuvaDriverC& d) { SetLong(d.RecognizeDirection, 1); }, false},
      {"deskew", [](RuvaDriverC& d) { SetLong(d.TovDeskew, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh driver for each case, so one case's setting does not carry over. The common state is
    // set before the case's own change, which then wins.
    RuvaDriverC& d = Fresh();
    SetLong(d.TagAutoSize, 0);
    d.Members()->m_bPlainPageOption = 1;
    c.tags(d);
    EXPECT_EQ(d.PlainPageCheck(), c.expected);
  }
}

TEST_F(SettingMethodsTest, TextEnhancementDefaultsComeFromTheSettingsFile) {
  RuvaDriverC& d = *owner_;
  const std::string section = vstest::DriverModuleName();
  d.Members()->m_nTextEnhancedBrightness = 77;
  // With no entry in the file the member's value is the answer; once an entry exists, the file
  // wins.
  EXPECT_EQ(d.GetTextEnhancedBrightness(), 77);
  PixProfile().WriteProfileString(section.c_str(), "TextEnhancedBrightness", "140");
  PixProfile().WriteProfileString(section.c_str(), "TextEnhancedContrast", "6");
  EXPECT_EQ(d.GetTextEnhancedBrightness(), 140);
  EXPECT_EQ(d.GetTextEnhancedContrast(), 6);
  // The gomi-erase mode is read once and kept.
  PixProfile().WriteProfileString(section.c_str(), "GomiEraseMode", "2");
  EXPECT_EQ(d.GetGomiEraseMode(), 2);
  PixProfile().WriteProfileString(section.c_str(), "GomiEraseMode", "3");
  // Still 2 although the file now says 3. The brightness above, by contrast, followed a change
  // made after its first read.
  EXPECT_EQ(d.GetGomiEraseMode(), 2);
  for (const char* key : {"TextEnhancedBrightness", "TextEnhancedContrast", "GomiEraseMode"})
    PixProfile().WriteProfileString(section.c_str(), key, nullptr);
}

TEST_F(SettingMethodsTest, ReverseScanAgreesWithTheSideOrder) {
  RuvaDriverC& d = *owner_;
  struct Case {
    uint8_t order, order2;
    long reverse;
    bool expected;
  };
  // Equal side orders agree with reverse scan on, differing orders with it off. So 1 and 1 want
  // reverse 1, while 1 and 0 want reverse 0.
  const Case cases[] = {{0, 0, 1, true}, {1, 1, 1, true}, {1, 0, 0, true}, {1, 0, 1, false},
                        {1, 1, 0, false}};
  d.Members()->m_Caps.reverseScanAllowed = 1;
  for (const Case& c : cases) {
    d.Members()->m_bSideOrder = c.order;
    d.Members()->m_bSideOrder2 = c.order2;
    SetLong(d.ReverseScanType, c.reverse);
    // The answer means something only if the tag really holds the case's value, so this is checked
    // before the method is asked.
    ASSERT_EQ(d.ReverseScanType.GetLongValue(0), c.reverse);
    EXPECT_EQ(d.CheckReverseScanType(), c.expected)
        << int{c.order} << int{c.order2} << c.reverse;
  }
}

TEST_F(SettingMethodsTest, TheFeedAndThePagesOfASheetAreCountedOnce) {
  // The generic driver counts a duplex sheet's two pages at once; this
  // model counts each side as it comes, and the sheet's feed with its back.
  SDK_DRIVERC generic;
  RuvaDriverC& model = *owner_;
  struct Case {
    bool model, duplex, front, spread;
    long pages, feeds;
  };
  // For a duplex front side the generic driver adds 2 pages and 1 feed, or 1 page when the spread
  // size joins the two sides. This model adds 1 page and no feed there, then 1 page and 1 feed at
  // the back.
  const Case cases[] = {
      {true, false, true, false, 1, 1},  {true, true, true, false, 1, 0},
      {true, true, false, false, 1, 1},  {false, false, true, false, 1, 1},
      {false, true, true, false, 2, 1},  {false, true, true, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << c.duplex << c.front << c.spread);
    // Both go through the base class, so the model's own way of counting is reached by the same
    // call as the generic one.
    SDK_DRIVERC& d = c.model ? static_cast<SDK_DRIVERC&>(model) : generic;
    // Starting from 5 and 3 shows that the method adds to the counts and does not overwrite them.
    d.TagScannedPageCount.SetLong(0, 5);
    d.TagFeedCount.SetLong(0, 3);
    d.Members()->m_bDuplex = c.duplex;
    d.Members()->m_bCurrentSideFront = c.front;
    d.Members()->m_Caps.spreadSizeSupported = d.Members()->m_Caps.spreadSizeRead = 1;
    d.TagSpreadSize.SDKTagLongC::SetLong(0, c.spread);
    d.CountScannedPage(true, true);
    EXPECT_EQ(d.TagScannedPageCount.GetLong(0), 5 + c.pages);
    EXPECT_EQ(d.TagFeedCount.GetLong(0), 3 + c.feeds);
    // With both arguments false neither count moves, so a side can be passed through without being
    // counted twice.
    d.CountScannedPage(false, false);
    EXPECT_EQ(d.TagScannedPageCount.GetLong(0), 5 + c.pages);
    EXPECT_EQ(d.TagFeedCount.GetLong(0), 3 + c.feeds);
  }
}

TEST_F(SettingMethodsTest, TheCountsAreOneValueForEveryBankAndWindow) {
  RuvaDriverC& d = *owner_;
  d.TagScannedPageCount.SetLong(0, 0);
  d.BeginScanBank();  // this thread scans
  d.TagScannedPageCount.SetLong(0, 7);
  long read = -1;
  // Another thread is not in the scan bank, yet must see the 7 written there. The join comes
  // before the check, so the value is complete when it is read.
  std::thread application([&] { read = d.TagScannedPageCount.GetLongValue(0); });
  application.join();
  EXPECT_EQ(read, 7);
  d.EndScanBank();
  // Leaving the scan bank must not bring back the 0 set before it.
  EXPECT_EQ(d.TagScannedPageCount.GetLongValue(0), 7);
}

TEST_F(SettingMethodsTest, TheHeaviestImageServesEveryWindowOfTheSheet) {
  RuvaDriverC& d = Fresh(true);
  for (SDKTagBaseC* tag : std::initializer_list<SDKTagBaseC*>{
           &d.XResolution, &d.YResolution, &d.SamplesPerPixel, &d.BitsPerSample, &d.DropOutFront,
           &d.DropOutBack})
    tag->ResolveIndexTags();
  SetWindows(d, 1, 1);
  // The front window is made light (one bit, 300 dpi) and the back one heavy (colour, 400 dpi), so
  // each merged value shows which window it came from.
  d.SelectWindow(1);
  SetMode(d, 1, 1);
  SetResolution(d, 300, 300);
  SetLong(d.DropOutFront, 2);
  d.SelectWindow(-1);
  SetMode(d, 3, 8);
  // Y follows X on this model.
  SetResolution(d, 400, 400);
  SetLong(d.DropOutBack, 0);
  d.SelectWindow(1);

  HeavyImage front{}, back{};
  d.GetHeavistImageOne(&front);
  EXPECT_EQ(front.lBps, 1);
  EXPECT_EQ(front.lSpp, 1);
  EXPECT_EQ(front.lXResolution, 300);
  EXPECT_EQ(front.bRect, 1);
  // A halftone is a black-and-white image's only.
  EXPECT_EQ(front.bDither, 1);
  EXPECT_EQ(front.lDither, d.Dither.GetLongValue(0));
  // Compared with the tag and not with the 2 set above, as the model decides whether it keeps that
  // value.
  EXPECT_EQ(front.bDropOutFront, d.DropOutFront.GetLongValue(0) != 0);
  // A window reports the drop-out of its own side; the other side's fields stay 0.
  EXPECT_EQ(front.bDropOutBack, 0);
  d.SelectWindow(-1);
  d.GetHeavistImageOne(&back);
  EXPECT_EQ(back.lSpp, 3);
  EXPECT_EQ(back.bDither, 0);
  EXPECT_EQ(back.bDropOutFront, 0);
  d.SelectWindow(1);

  // Duplex: the back window joins the merge; simplex: the front alone.
  HeavyImage expected{}, multi{};
  // The expected result is built from the two single images, so this checks which windows are
  // merged, while the merging rules have their own test above.
  SDK_DRIVERC::MergeHeavyImages(back, front, &expected);
  d.Members()->m_bDuplex = 1;
  d.GetHeavistImageMulti(&multi);
  EXPECT_EQ(std::memcmp(&multi, &expected, sizeof multi), 0);
  EXPECT_EQ(multi.lSpp, 3);
  EXPECT_EQ(multi.lYResolution, 400);
  // The merge visits the back window in duplex and has to return to the one the caller had
  // selected.
  EXPECT_EQ(d.CurrentWindow(), 1);
  d.Members()->m_bDuplex = 0;
  d.GetHeavistImageMulti(&multi);
  // With duplex off the result is the front image byte for byte, although the back window still
  // holds its heavier settings.
  EXPECT_EQ(std::memcmp(&multi, &front, sizeof multi), 0);
  EXPECT_EQ(Thrown([&] { d.GetHeavistImageMulti(nullptr); }), -4523);
}

TEST_F(SettingMethodsTest, ABatchSeparationCountsOnlyWhereJobsAreSeparated) {
  RuvaDriverC& d = *owner_;
  DriverMembersC& m = *d.Members();
  struct Case {
    long detect, partition;
    bool twainBridgeMode;
    uint32_t flags;
    bool separated;
    int32_t kind;
    int state;
  };
  // Without job detection, or in bridge mode, the partition does not separate. Flag 0x40000
  // separates with kind 1 and marks the next page, again only with detection on.
  const Case cases[] = {
      // The partition separates at once; the panel's button on the next page.
      {1, 1, false, 0, true, 2, CScannerSeparation::kNone},
      {0, 1, false, 0, false, 0, CScannerSeparation::kNone},
      {1, 1, true, 0, false, 0, CScannerSeparation::kNone},
      {1, 0, false, 0x40000, true, 1, CScannerSeparation::kNextPage},
      {0, 0, false, 0x40000, false, 0, CScannerSeparation::kNone},
      {1, 0, false, 0x10000, false, 0, CScannerSeparation::kThisPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detect << c.partition << c.twainBridgeMode << c.flags);
    SetLong(d.DetectJobSep, c.detect);
    SetLong(d.TagBatchPartition, c.partition);
    m.m_bTwainBridge = c.twainBridgeMode;
    m.m_nTwainBatchMode = c.twainBridgeMode ? 1 : 0;
    m.m_nSeparationKind = 0;
    // Set before every case, so an expected kNone shows that the method cleared the state itself.
    // In the last case it is still kThisPage after the call.
    m.m_ScannerSeparation.SetThisPage();
    m.m_bPageRequested = 0;
    uint32_t flags = c.flags;
    EXPECT_EQ(d.CheckBatchSeparation(&flags), c.separated);
    EXPECT_EQ(m.m_nSeparationKind, c.kind);
    EXPECT_EQ(m.m_ScannerSeparation.Get(), c.state);
    // The method may add flags of its own but must keep those it was given.
    EXPECT_EQ(flags & c.flags, c.flags);
  }
  m.m_bTwainBridge = 0;
}

TEST_F(SettingMethodsTest, APageTheDriverAskedForIsAnsweredOrEndsTheBatch) {
  RuvaDriverC& d = *owner_;
  DriverMembersC& m = *d.Members();
  m.m_ScannerSeparation.SetNone();
  // The batch's page limit: the model's most pages.
  const long most = d.MaxPages.GetLongValue(0);
  ASSERT_GT(most, 1);
  struct Case {
    long scanAhead;
    long pagesLeft;  // before the limit
    bool cancel;
    int kind;
    int answer, thrown;
    bool stillRequested;
  };
  // Kind 2 without scan-ahead throws -4401 and drops the request; kind 5 leaves the request
  // standing and answers 0. With scan-ahead the answer is 1 while the limit leaves a page, 0 at
  // the limit, and a cancel throws -4526.
  const Case cases[] = {
      // Without scan-ahead a page load that asked for a page finds none.
      {0, 5, false, 2, 0, -4401, false},
      {0, 5, false, 5, 0, 0, true},
      // With scan-ahead the page's availability answers.
      {1, 5, false, 5, 1, 0, false},
      {1, 1, false, 2, 1, 0, false},
      {1, 0, false, 2, 0, 0, false},
      {1, 5, true, 5, 0, -4526, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scanAhead << " " << c.pagesLeft << c.cancel << c.kind);
    SetLong(d.ScanAhead, c.scanAhead);
    ASSERT_EQ(d.ScanAhead.GetLongValue(0), c.scanAhead);
    // The count is set back from the limit: one page left means most - 1 already scanned, which
    // still allows a page, and none left means the count equals the limit.
    m.m_nScanPageCount = static_cast<uint32_t>(most - c.pagesLeft);
    d.CancelRequested = c.cancel;
    m.m_bPageRequested = 1;
    // Neither of the expected answers, so a call that threw cannot look as if it had returned 0.
    int answer = -1;
    EXPECT_EQ(Thrown([&] { answer = d.CheckStopOrNext(c.kind); }), c.thrown);
    if (c.thrown == 0) {
      EXPECT_EQ(answer, c.answer);
    }
    EXPECT_EQ(m.m_bPageRequested != 0, c.stillRequested);
  }
  d.CancelRequested = 0;
  // Nothing asked for: nothing to answer.
  m.m_bPageRequested = 0;
  SetLong(d.ScanAhead, 0);
  // The same kind and scan-ahead setting threw -4401 in the first case; without a pending request
  // it simply answers 0.
  EXPECT_EQ(d.CheckStopOrNext(2), 0);
}

}  // namespace
