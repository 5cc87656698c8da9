// What the driver hands the virtual scanner library before a scan, on the
// emulated scanner: the scan-mode, drop-out and add-on pages and the
// window of each side for sets of tag values (resolution, mode, sides,
// page size), byte for byte; and the custom gamma tables sent with SCAN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_library_fixture.h"
#include "driver_test_libs.h"

#ifdef VX_TEST_TOVVSRUVA_LIB

namespace {

using vslibtest::Bytes;
using vslibtest::DriverLibraryTest;
using vslibtest::PutBig;
using vslibtest::Thrown;

constexpr uint8_t kSetWindow = 0x24, kDefineScanMode = 0xD6, kSend = 0x2A, kScan = 0x1B;

// A window area in 1/1200 inch.
struct Area {
  uint32_t x, y, width, length;
};

struct Mode {
  const char* name;
  long samples, bits;
  uint8_t composition, bitsPerPixel;
};

// The window page as the model lays it out: descriptor length 44, the RGB
// format 2 and every field the cases do not set at its default 0.
Bytes ExpectedWindow(uint8_t id, uint16_t dpi, const Area& a, const Mode& mode, uint8_t brightness,
                     uint8_t contrast) {
  Bytes w(52, 0);
  PutBig(w, 6, 44, 2);
  w[8] = id;
  PutBig(w, 10, dpi, 2);
  PutBig(w, 12, dpi, 2);
  PutBig(w, 14, a.x, 4);
  PutBig(w, 18, a.y, 4);
  PutBig(w, 22, a.width, 4);
  PutBig(w, 26, a.length, 4);
  w[30] = brightness;  // Brightness
  w[31] = brightness;  // Threshold
  w[32] = contrast;
  w[33] = mode.composition;
  w[34] = mode.bitsPerPixel;
  w[37] = 2 << 4;  // RGBFormat
  return w;
}

// The three pages of DEFINE SCAN MODE, each 20 bytes with page code and
// page length 14 at bytes 4 and 5.
Bytes Page(uint8_t code) {
  Bytes p(20, 0);
  p[4] = code;
  p[5] = 14;
  return p;
}

class DriverLibraryWindowsTest : public DriverLibraryTest {
 protected:
  void SetUp() override {
    DriverLibraryTest::SetUp();
    RuvaDriverC& d = D();
    // The neutral set the cases start from: a fixed page size, no
    // detection, no filters.
    SetLong(d.TagAutoSize, 0);
    SetLong(d.ScanAhead, 0);
    d.ManualFeedEx.SetLong(0, 0);
    SetLong(d.DocumentPlace, 2);
    SetLong(d.Gamma, 0);
    SetLong(d.TagImageQuality, 1);
    SetLong(d.TovDeskew, 0);
    SetLong(d.DetectPageType, 0);
    SetLong(d.ReverseScanType, 0);
    SetLong(d.TagPreScan, 0);
    SetLong(d.TagMoireRemove, 0);
    SetLong(d.FeederJamless, 0);
    SetLong(d.AutoDeskew, 0);
    SetLong(d.DetectStaple, 0);
    SetLong(d.DetectDoubleFeedThickness, 0);
    SetLong(d.DetectDoubleFeedUltrasonic, 0);
    SetLong(d.VerifyCount, 0);
    SetLong(d.TransparentAndGroundColorRemoveEnable, 0);
    d.Brightness.SetLongValue(0, 128);
    d.Contrast.SetLongValue(0, 4);
  }
};

// Where the page lies on the 10208-unit sensor, centred in whole dots of
// the scan; the A4 and A5 inch areas start a dot above the paper.
struct Placed {
  const char* page;
  uint16_t dpi;
  Area area;
};
const Placed kPlaced[] = {
    {"A4 - 210 x 297 mm", 150, {144, uint32_t(-8), 9920, 14032}},
    {"A4 - 210 x 297 mm", 300, {144, uint32_t(-4), 9920, 14032}},
    {"A4 - 210 x 297 mm", 600, {142, uint32_t(-2), 9922, 14032}},
    {"Letter - 8.5 x 11 in", 150, {0, 0, 10200, 13200}},
    {"Letter - 8.5 x 11 in", 300, {4, 0, 10200, 13200}},
    {"Letter - 8.5 x 11 in", 600, {4, 0, 10200, 13200}},
    {"A5 - 148 x 210 mm", 150, {1608, 0, 6992, 9920}},
    {"A5 - 148 x 210 mm", 300, {1608, 0, 6992, 9920}},
    {"A5 - 148 x 210 mm", 600, {1608, uint32_t(-2), 6992, 9922}},
};

// One page size a case, at each resolution, mode and sides.
class DriverLibraryPageSizeTest : public DriverLibraryWindowsTest,
                                  public testing::WithParamInterface<const char*> {};

TEST_P(DriverLibraryPageSizeTest, PagesAndWindowsForResolutionModeAndSides) {
  const Mode modes[] = {
      {"grey", 1, 8, 2, 8},
      {"colour", 3, 8, 5, 8},
      {"black and white", 1, 1, 0, 1},
  };
  // Brightness 128 as it is; contrast 4 of 1..7 spread over 1..255.
  constexpr uint8_t kBrightness = 128, kContrast = 128;
  // Five pages asked for: five sheets simplex, three duplex.
  M().m_wBatchPageCount = 5;
  // Drop-out red on the front and green on the back, edge emphasis 2,
  // double feed by length: grey and black-and-white carry the colours of
  // the sides scanned, colour none.
  M().m_Caps.dropOutFront = M().m_Caps.dropOutBack = 1;
  SetLong(D().EdgeEmphasis, 1);
  SetLong(D().EdgeEmphasisIntensity, 2);
  SetLong(D().DetectDoubleFeedLength, 1);
  // The colours are kept per window, as after the driver's start.
  D().DropOut.ResolveIndexTags();
  D().ColorEmphasis.ResolveIndexTags();
  D().DropOutFront.SetLongValue(0, 1);
  D().DropOutBack.SetLongValue(0, 2);
  D().ColorEmphasisFront.SetLongValue(0, 0);
  D().ColorEmphasisBack.SetLongValue(0, 0);

  for (const Placed& p : kPlaced) {
    if (std::string(p.page) != GetParam()) continue;
    for (const Mode& mode : modes) {
      for (bool duplex : {false, true}) {
        SCOPED_TRACE(std::string(p.page) + " " + std::to_string(p.dpi) + " dpi " + mode.name +
                     (duplex ? " duplex" : " simplex"));
        D().PageSize.SetAsciiValue(p.page);
        SetResolution(p.dpi);
        SetMode(mode.samples, mode.bits);
        D().TagReadPage.SetLongValue(0, duplex ? 2 : 0);
        D().AllReset(0, 0xFFFF);
        handed.clear();
        ASSERT_EQ(Thrown([&] { D().ScanConditionSetup(); }), 0);

        // Every write was taken by the library.
        for (const vslibtest::Handed& h : handed) EXPECT_EQ(h.result, 0) << int(h.cdb[0]);

        const std::vector<Bytes> windows = DataOf(kSetWindow);
        ASSERT_EQ(windows.size(), duplex ? 2u : 1u);
        for (size_t side = 0; side < windows.size(); ++side)
          EXPECT_EQ(windows[side], ExpectedWindow(static_cast<uint8_t>(side), p.dpi, p.area,
                                                  mode, kBrightness, kContrast))
              << "side " << side;

        Bytes scanMode = Page(0x32);
        scanMode[6] = duplex ? 2 : 0;  // ScanSide
        PutBig(scanMode, 12, duplex ? 3 : 5, 2);
        Bytes dropOut = Page(0x36);
        dropOut[7] = 2;  // EdgeEmphasisIntensity
        if (mode.samples == 1) {
          dropOut[11] = 1;                // FrontDropOutColor
          dropOut[12] = duplex ? 2 : 0;  // BackDropOutColor
        }
        Bytes addOn = Page(0x30);
        addOn[7] = 0x01;  // DFDlength
        EXPECT_EQ(DataOf(kDefineScanMode), (std::vector<Bytes>{scanMode, dropOut, addOn}));
        // The mode pages follow the windows; no custom cells without a
        // custom colour.
        ASSERT_FALSE(handed.empty());
        EXPECT_EQ(handed.back().cdb, (Bytes{0xD6, 0x10, 0, 0, 20, 0}));
        EXPECT_TRUE(DataOf(kSend).empty());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PageSizes, DriverLibraryPageSizeTest,
                         testing::Values("A4 - 210 x 297 mm", "Letter - 8.5 x 11 in",
                                         "A5 - 148 x 210 mm"));

TEST_F(DriverLibraryWindowsTest, BrightnessContrastAndWindowOptionsOfTheTags) {
  struct Case {
    const char* name;
    long brightness, contrast, gamma, quality;
    uint8_t brightnessByte, contrastByte, byte50;
  } cases[] = {
      {"contrast 1", 40, 1, 0, 1, 40, 1, 0},
      {"contrast 7", 200, 7, 0, 1, 200, 255, 0},
      // A custom gamma curve decides the tone: no manual level, and the
      // scanner keeps its own contrast.
      {"custom gamma sets GRC", 128, 4, 1, 1, 128, 0, 0x08},
      {"speed before quality sets HighSpeed", 128, 4, 0, 0, 128, 128, 0x80},
  };
  D().PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  SetResolution(300);
  SetMode(1, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D().Brightness.SetLongValue(0, c.brightness);
    D().Contrast.SetLongValue(0, c.contrast);
    SetLong(D().Gamma, c.gamma);
    SetLong(D().TagImageQuality, c.quality);
    D().AllReset(0, 0xFFFF);
    handed.clear();
    ASSERT_EQ(Thrown([&] { D().ScanConditionSetup(); }), 0);
    const std::vector<Bytes> windows = DataOf(kSetWindow);
    ASSERT_EQ(windows.size(), 1u);
    const Mode grey{"grey", 1, 8, 2, 8};
    Bytes expected =
        ExpectedWindow(0, 300, {4, 0, 10200, 13200}, grey, c.brightnessByte, c.contrastByte);
    expected[50] = c.byte50;
    EXPECT_EQ(windows[0], expected);
  }
}

// The custom gamma tables go to the library with the SCAN of the sheet:
// the grey table, then red, green and blue when the model has colour
// curves; the front's unless the scan is duplex with the sides reversed,
// the back's on every duplex scan.
TEST_F(DriverLibraryWindowsTest, CustomGammaTablesAreHandedOverWithTheScan) {
  RuvaDriverC& d = D();
  // Each table its own curve, so that a table sent under the wrong
  // identification shows.
  struct Table {
    SDKTagLongC& tag;
    uint16_t identification;
  };
  const Table tables[] = {
      {d.GammaGrayFront, 0x8200}, {d.GammaRedFront, 0x9000},  {d.GammaGreenFront, 0x8800},
      {d.GammaBlueFront, 0x8400}, {d.GammaGrayBack, 0xC200},  {d.GammaRedBack, 0xD000},
      {d.GammaGreenBack, 0xC800}, {d.GammaBlueBack, 0xC400},
  };
  auto curve = [](uint16_t identification, int i) {
    return static_cast<uint8_t>((i * 7 + (identification >> 8)) & 0xFF);
  };
  // Point-edited curves: a computed curve would not read back what is set.
  for (const char* mode : {"GammaModeGrayFront", "GammaModeRedFront", "GammaModeGreenFront",
                           "GammaModeBlueFront", "GammaModeGrayBack", "GammaModeRedBack",
                           "GammaModeGreenBack", "GammaModeBlueBack"})
    d.FindTagByName(mode)->SetLongValue(0, 0);
  for (const Table& t : tables) {
    t.tag.SetDefaultValue();
    for (int i = 0; i < 256; ++i) t.tag.SDKTagLongC::SetLong(i, curve(t.identification, i));
  }
  struct Case {
    const char* name;
    bool duplex;
    long reverse;
    std::vector<uint16_t> sent;
  } cases[] = {
      {"simplex", false, 0, {0x8200, 0x9000, 0x8800, 0x8400}},
      {"duplex", true, 0, {0x8200, 0x9000, 0x8800, 0x8400, 0xC200, 0xD000, 0xC800, 0xC400}},
      {"duplex reversed", true, 1, {0xC200, 0xD000, 0xC800, 0xC400}},
  };
  d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  SetResolution(300);
  SetMode(3, 8);
  SetLong(d.Gamma, 1);
  M().m_bGammaFlag = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The read-page flags set the side order too: the order goes second.
    d.TagReadPage.SetLongValue(0, c.duplex ? 2 : 0);
    SetLong(d.ReverseScanType, c.reverse);
    d.AllReset(0, 0xFFFF);
    ASSERT_EQ(Thrown([&] { d.ScanConditionSetup(); }), 0);
    handed.clear();
    ASSERT_EQ(Thrown([&] { d.StartScan(c.duplex, true); }), 0);
    std::vector<uint16_t> sent;
    for (const vslibtest::Handed& h : handed) {
      if (h.cdb[0] != kSend) continue;
      ASSERT_EQ(h.cdb.size(), 10u);
      EXPECT_EQ(h.cdb[2], 3);  // gamma data
      const auto identification = static_cast<uint16_t>(h.cdb[4] << 8 | h.cdb[5]);
      EXPECT_EQ(h.cdb[6] << 16 | h.cdb[7] << 8 | h.cdb[8], 256);
      ASSERT_EQ(h.data.size(), 256u);
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(h.data[i], curve(identification, i)) << std::hex << identification << " " << i;
      EXPECT_EQ(h.result, 0);
      sent.push_back(identification);
    }
    EXPECT_EQ(sent, c.sent);
    // The tables go before the SCAN.
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().cdb[0], kScan);
    ASSERT_EQ(Thrown([&] { d.ScanBatchFinishProc(); }), 0);
  }

  // Without the driver's gamma flag nothing goes, whatever the tags say.
  M().m_bGammaFlag = 0;
  handed.clear();
  ASSERT_EQ(Thrown([&] { d.SendScanGamma(); }), 0);
  EXPECT_TRUE(handed.empty());
}

}  // namespace

#endif  // VX_TEST_TOVVSRUVA_LIB
