// The settings store: each query over windows, pages and inquiry data laid
// down as the driver and the device send them, and the sample statistics
// over 16-bit rasters.
#include "engine/TovSetting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/TovImageRaster.h"

namespace setting_test {

using Bytes = std::vector<uint8_t>;

// Stores the high byte first, so 1200 (0x04B0) becomes 04 B0. Bits above the low 16 are dropped.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

// The same byte order for four bytes: the shift runs 24, 16, 8, 0 as i grows. A negative value
// cast to uint32_t goes in as its two's complement, which is how the signed cases below are laid
// down.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves Load alone: the calling
// test runs on with the block as Copy left it.
void Load(CTovCdbData& block, const Bytes& bytes) { ASSERT_TRUE(block.Copy(bytes.data(), bytes.size())); }

// A window as SET WINDOW carries it: the 8-byte header with the descriptor
// length, then one descriptor.
struct WindowSpec {
  uint32_t id = 0;
  uint32_t xres = 300, yres = 300;
  uint32_t ulx = 0, uly = 0;
  uint32_t width = 10200, length = 13200;
  uint32_t composition = 2, bitsPerPixel = 8;
};

// The 52 bytes are the 8 of the header plus the 44 that bytes 6 and 7 announce. An offset here is
// therefore the descriptor's own offset plus 8: the x resolution at 10 is descriptor byte 2, the
// composition at 33 is byte 25.
Bytes WindowBytes(const WindowSpec& w) {
  Bytes b(52, 0);
  Put16(b, 6, 44);
  b[8] = static_cast<uint8_t>(w.id);
  Put16(b, 10, w.xres);
  Put16(b, 12, w.yres);
  Put32(b, 14, w.ulx);
  Put32(b, 18, w.uly);
  Put32(b, 22, w.width);
  Put32(b, 26, w.length);
  b[33] = static_cast<uint8_t>(w.composition);
  b[34] = static_cast<uint8_t>(w.bitsPerPixel);
  return b;
}

// A 20-byte scan-mode page after its 4-byte header; `set` writes bytes.
Bytes PageBytes(uint8_t code, std::initializer_list<std::pair<size_t, uint8_t>> set = {}) {
  Bytes b(20, 0);
  b[4] = code;
  b[5] = 14;
  // These offsets count from the start of the block, header included, so {6, x} is the first byte
  // after the page's code and length. They are written last and could overwrite both. The length
  // 14 fits the block: 4 + 2 + 14 = 20.
  for (auto [at, v] : set) b[at] = v;
  return b;
}

Bytes ModeSelectBytes(uint32_t mud) {
  Bytes b(12, 0);
  b[3] = 8;
  b[4] = 0x03;
  b[5] = 6;
  // The MUD, the number of window units to an inch, is a 16-bit field at byte 8 of the block. With
  // 1200 a window width of 10200 is 8.5 inches.
  Put16(b, 8, mud);
  return b;
}

// The extended inquiry page: basic resolutions and the largest window.
Bytes InquiryExBytes(uint32_t basicX, uint32_t basicY, uint32_t maxWidth, uint32_t maxLength) {
  // The two resolutions are 16-bit fields at the odd offsets 5 and 7, the two maxima 32-bit fields
  // at 20 and 24. A maximum counts in units of its basic resolution: 16800 at 1200 dpi is 14
  // inches.
  Bytes b(30, 0);
  b[2] = 0xF0;
  Put16(b, 5, basicX);
  Put16(b, 7, basicY);
  Put32(b, 20, maxWidth);
  Put32(b, 24, maxLength);
  return b;
}

// A store with MUD 1200, a device of 8.5 x 14 inches at a basic 1200 dpi
// and a letter-size grey window for every party and side.
class SettingTest : public testing::Test {
 protected:
  // RESAMPLING gets windows and pages but no extended inquiry, and the maxima test relies on that
  // gap. The pages hold zeros apart from code and length, so each flag starts off until a test
  // loads its own page.
  SettingTest() {
    Load(s.m_ModeSelect, ModeSelectBytes(1200));
    for (TovWho who : {DRIVER, SCANNER}) Load(s.m_InquiryEx[who], InquiryExBytes(1200, 1200, 10200, 16800));
    for (TovWho who : {DRIVER, SCANNER, RESAMPLING}) {
      for (TovSide side : {FRONT, BACK}) SetWindow(who, side, {});
      Load(s.m_ReadControl[who], PageBytes(0x32));
      Load(s.m_FilterControl[who], PageBytes(0x36));
      Load(s.m_AddOn[who], PageBytes(0x30));
    }
  }

  void SetWindow(TovWho who, TovSide side, WindowSpec w) {
    // The id follows the party and side: the resampling windows count from 2, while driver and
    // scanner windows both use the side itself. The spec is taken by value, so filling in the id
    // leaves the caller's case table as it was.
    w.id = static_cast<uint32_t>(who == RESAMPLING ? 2 + side : side);
    Load(s.m_WindowData[who][side], WindowBytes(w));
  }

  CTovSetting s;
};

TEST_F(SettingTest, WindowGeometryOfEachPartyAndSide) {
  const struct {
    TovWho who;
    TovSide side;
    WindowSpec window;
    // Expected sizes are units * resolution / MUD with the fraction dropped: 10200 * 300 / 1200 =
    // 2550, and 1199 * 150 / 1200 = 149.875 gives 149. The width at 600 dpi ignores the window's
    // own resolution, so 9600 units give 4800 even where xres is 200.
    uint32_t pixelWidth, lines, widthAt600;
  } cases[] = {
      {DRIVER, FRONT, {.xres = 300, .yres = 300, .width = 10200, .length = 13200}, 2550, 3300, 5100},
      {DRIVER, BACK, {.xres = 200, .yres = 100, .width = 9600, .length = 12000}, 1600, 1000, 4800},
      {SCANNER, FRONT, {.xres = 600, .yres = 1200, .width = 10200, .length = 600}, 5100, 600, 5100},
      {SCANNER, BACK, {.xres = 150, .yres = 75, .width = 1199, .length = 1199}, 149, 74, 599},
      {RESAMPLING, FRONT, {.xres = 400, .yres = 300, .width = 3, .length = 5}, 1, 1, 1},
      {RESAMPLING, BACK, {.xres = 72, .yres = 72, .width = 0, .length = 0}, 0, 0, 0},
  };
  // All six windows are laid down before the first query, so a query that reads another party's or
  // side's window meets different numbers and fails.
  for (const auto& c : cases) SetWindow(c.who, c.side, c.window);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "who " << c.who << " side " << c.side);
    EXPECT_EQ(s.GetXResolution(c.who, c.side), c.window.xres);
    EXPECT_EQ(s.GetYResolution(c.who, c.side), c.window.yres);
    EXPECT_EQ(s.GetPixelWidth(c.who, c.side), c.pixelWidth);
    EXPECT_EQ(s.GetImageWidth(c.who, c.side), c.pixelWidth);
    EXPECT_EQ(s.GetLineCount(c.who, c.side), c.lines);
    EXPECT_EQ(s.GetPixelWidthAt(c.who, c.side, 600), c.widthAt600);
    // The side-first forms read the same window.
    EXPECT_EQ(s.GetXResolution(c.side, c.who), c.window.xres);
    EXPECT_EQ(s.GetYResolution(c.side, c.who), c.window.yres);
    EXPECT_EQ(s.GetPixelWidth(c.side, c.who), c.pixelWidth);
    EXPECT_EQ(s.GetLineCount(c.side, c.who), c.lines);
    EXPECT_EQ(s.GetWindowWidthAt(c.side, c.who, 600), c.widthAt600);
  }
  EXPECT_EQ(s.GetMUD(), 1200u);
}

TEST_F(SettingTest, OffsetsOfTheScannerAndResamplingWindows) {
  SetWindow(SCANNER, FRONT, {.xres = 600, .ulx = 2400});
  SetWindow(SCANNER, BACK, {.xres = 300, .ulx = 100});
  // The left edge is converted at the window's own x resolution: 2400 * 600 / 1200 = 1200 pixels
  // on the front, 100 * 300 / 1200 = 25 on the back.
  EXPECT_EQ(s.GetScannerLeftPixels(FRONT), 1200u);
  EXPECT_EQ(s.GetScannerLeftPixels(BACK), 25u);

  const struct {
    uint32_t driverX, driverY, resamplingX, resamplingY;
    // Offsets are (resampling - driver) * 300 / MUD and keep their sign. From 1200 to 2400 gives
    // 1200 / 4 = 300. From -472 to -100 gives 372 / 4 = 93, which comes out right only if the
    // fields are read as signed before the subtraction.
    int32_t x300, y300;
  } cases[] = {
      {1200, 600, 2400, 1800, 300, 300},
      {2400, 1800, 1200, 600, -300, -300},  // resampling window left of and above the driver's
      {1200, 1200, 1200, 1201, 0, 0},
      {0, 0, 1199, 4, 299, 1},
      {1199, 5, 0, 0, -299, -1},  // truncated toward 0
      // A driver window that starts ahead of the paper (automatic size):
      // the fields are signed.
      {0, static_cast<uint32_t>(-472), 0, 0, 0, 118},
      {static_cast<uint32_t>(-8), static_cast<uint32_t>(-472), 4, static_cast<uint32_t>(-100), 3, 93},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driverX << " -> " << c.resamplingX);
    SetWindow(DRIVER, BACK, {.ulx = c.driverX, .uly = c.driverY});
    SetWindow(RESAMPLING, BACK, {.ulx = c.resamplingX, .uly = c.resamplingY});
    EXPECT_EQ(s.GetResamplingOffsetX(BACK, 300), c.x300);
    EXPECT_EQ(s.GetResamplingOffsetY(BACK, 300), c.y300);
    // The second pair of names takes the reference party as an argument. With DRIVER it has to
    // agree with the pair above.
    EXPECT_EQ(s.GetResampleOffsetX(BACK, DRIVER, 300), c.x300);
    EXPECT_EQ(s.GetResampleOffsetY(BACK, DRIVER, 300), c.y300);
    // Both front windows still start at 0, so a value other than 0 here would mean that the back
    // windows were read.
    EXPECT_EQ(s.GetResamplingOffsetX(FRONT, 300), 0);
  }
}

// A model that narrows the image as its sensor requires.
class NarrowingSetting : public CTovSetting {
 public:
  // The base result is unsigned, so a width below 256 would wrap round to a huge number. The test
  // asks at 300 dpi, where the base gives 2550.
  uint32_t GetMaxImageWidth(TovWho index, uint32_t resolution) const override {
    return CTovSetting::GetMaxImageWidth(index, resolution) - 256;
  }
};

TEST_F(SettingTest, DeviceMaximaFromTheExtendedInquiry) {
  // A device of 1200 dpi basic resolution reporting 10200 x 16800.
  EXPECT_EQ(s.GetMaxScanWidth(SCANNER), 10200u);
  EXPECT_EQ(s.GetMaxScanLength(), 16800u);
  // 10200 units at a basic 1200 dpi are 8.5 inches, hence 2550 pixels at 300 dpi and 5100 at 600
  // dpi.
  EXPECT_EQ(s.GetMaxImageWidth(SCANNER, 300), 2550u);
  EXPECT_EQ(s.GetMaxWidthPixels(SCANNER, BACK, 600), 5100u);

  // The driver's copy counts in its own units; MUD 300 scales the window units.
  Load(s.m_InquiryEx[DRIVER], InquiryExBytes(600, 400, 5100, 5600));
  Load(s.m_ModeSelect, ModeSelectBytes(300));
  // Each party's maximum is divided by its own basic resolution and then scaled by the MUD. The
  // driver's 5100 / 600 and the scanner's 10200 / 1200 are both 8.5 inches, so both give 2550 at
  // MUD 300.
  EXPECT_EQ(s.GetMaxScanWidth(DRIVER), 2550u);
  EXPECT_EQ(s.GetMaxScanWidth(SCANNER), 2550u);
  // 16800 / 1200 * 300 = 4200. The driver's 5600 / 400 is 14 inches as well, so this line cannot
  // tell the two parties apart; the next load can.
  EXPECT_EQ(s.GetMaxScanLength(), 4200u);
  EXPECT_EQ(s.GetMaxImageWidth(DRIVER, 200), 1700u);
  // The length is always the scanner's.
  Load(s.m_InquiryEx[SCANNER], InquiryExBytes(1200, 600, 10200, 4200));
  // The scanner now says 4200 / 600 = 7 inches, which is 2100 units, while the driver's copy still
  // stands for 4200.
  EXPECT_EQ(s.GetMaxScanLength(), 2100u);
  // No extended inquiry for resampling.
  EXPECT_EQ(s.GetMaxScanWidth(RESAMPLING), 0u);

  // This is a store of its own, without the fixture's data, so it needs its own MUD and scanner
  // inquiry before a maximum can be other than 0.
  NarrowingSetting model;
  Load(model.m_ModeSelect, ModeSelectBytes(1200));
  Load(model.m_InquiryEx[SCANNER], InquiryExBytes(1200, 1200, 10200, 16800));
  // The query goes through a reference to the base class, so 2550 - 256 = 2294 comes out only if
  // GetMaxWidthPixels calls GetMaxImageWidth virtually. A model that overrides the one thereby
  // changes the other.
  const CTovSetting& base = model;
  EXPECT_EQ(base.GetMaxWidthPixels(SCANNER, FRONT, 300), 2550u - 256);
}

TEST_F(SettingTest, ServiceOffsetInLinesOfTheScannedSideAndInWindowUnits) {
  // Front and back differ in y resolution, so the line count shows which side's window was used
  // for the conversion.
  SetWindow(SCANNER, FRONT, {.yres = 600});
  SetWindow(SCANNER, BACK, {.yres = 300});
  const struct {
    int32_t micrometres;
    uint8_t scannerScanSide;
    // Lines are micrometres * yres / 25400: 355600 is 14 inches, so 4200 at 300 dpi and 8400 at
    // 600. The MUD form uses 1200 whatever the side. For -100 the exact values are -2.36 and
    // -4.72, cut to -2 and -4. Side 0 takes the front window; 1, 2 and 3 take the back.
    int32_t lines, mud;
  } cases[] = {
      {355600, 1, 4200, 16800},  // 14 inches on the back at 300 dpi
      {355600, 0, 8400, 16800},  // the front window at 600 dpi
      {355600, 2, 4200, 16800},
      {-25400, 3, -300, -1200},
      {-100, 0, -2, -4},         // toward 0
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.micrometres << " side " << int(c.scannerScanSide));
    Bytes service(128, 0);
    // The offset is the first four bytes of the service data, a signed number with the high byte
    // first.
    Put32(service, 0, static_cast<uint32_t>(c.micrometres));
    Load(s.m_ReadServiceData, service);
    Load(s.m_ReadControl[SCANNER], PageBytes(0x32, {{6, c.scannerScanSide}}));
    // Only the scanner's page says which side was scanned.
    Load(s.m_ReadControl[DRIVER], PageBytes(0x32, {{6, static_cast<uint8_t>(c.scannerScanSide ? 0 : 1)}}));
    EXPECT_EQ(s.LengthToLines(), c.lines);
    EXPECT_EQ(s.LengthToMUD(), c.mud);
  }
}

TEST_F(SettingTest, ImageFormatOfAWindow) {
  const struct {
    uint32_t composition, bits;
    uint32_t colorMode, samples, pixelBits;
    // Only composition 5 has three samples, so its pixel is three times the window's bits: 3 * 12
    // = 36. Compositions 3 and 6 share colour mode 0 with the binary ones yet are not binary, so
    // the mode alone does not tell whether a pixel is one bit.
    bool halftone, notBinary;
  } cases[] = {
      {0, 1, 0, 1, 1, false, false}, {1, 1, 0, 1, 1, true, false},  {2, 8, 1, 1, 8, false, true},
      {2, 12, 1, 1, 12, false, true}, {3, 8, 0, 1, 8, false, true}, {5, 8, 2, 3, 24, false, true},
      {5, 12, 2, 3, 36, false, true}, {6, 8, 0, 1, 8, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "composition " << c.composition << " bits " << c.bits);
    SetWindow(SCANNER, BACK, {.composition = c.composition, .bitsPerPixel = c.bits});
    EXPECT_EQ(s.GetColorMode(SCANNER, BACK), c.colorMode);
    EXPECT_EQ(s.GetColorMode(BACK, SCANNER), c.colorMode);
    EXPECT_EQ(s.GetSamplesPerPixel(SCANNER, BACK), c.samples);
    EXPECT_EQ(s.GetPixelBits(SCANNER, BACK), c.pixelBits);
    EXPECT_EQ(s.GetBitsPerPixel(BACK, SCANNER), c.pixelBits);
    EXPECT_EQ(s.IsHalftone(SCANNER, BACK), c.halftone);
    EXPECT_EQ(s.IsHalftone(BACK, SCANNER), c.halftone);
    EXPECT_EQ(s.IsNotBinary(SCANNER, BACK), c.notBinary);
    // The other windows keep their grey 8 bits.
    EXPECT_EQ(s.GetColorMode(SCANNER, FRONT), 1u);
    EXPECT_EQ(s.GetColorMode(DRIVER, BACK), 1u);
  }
}

TEST_F(SettingTest, ReadControlFlags) {
  const struct {
    uint8_t scanSide, byte10;
    // Byte 6 picks the sides: 1 is back only, 2 and 3 are duplex, 0 and 4 are neither. In byte 10,
    // 0x10 is the flatbed and 0x20 the automatic size. 0xCF sets all the other bits and must raise
    // neither flag.
    bool duplex, backOnly, flatbed, autoSize;
  } cases[] = {
      {0, 0x00, false, false, false, false}, {1, 0x00, false, true, false, false},
      {2, 0x00, true, false, false, false},  {3, 0x00, true, false, false, false},
      {4, 0x10, false, false, true, false},  {0, 0x20, false, false, false, true},
      {2, 0xCF, true, false, false, false},  {1, 0xFF, false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ScanSide " << int(c.scanSide) << " byte 10 " << int(c.byte10));
    Load(s.m_ReadControl[DRIVER], PageBytes(0x32, {{6, c.scanSide}, {10, c.byte10}}));
    EXPECT_EQ(s.IsDuplex(), c.duplex);
    EXPECT_EQ(s.IsBackOnly(), c.backOnly);
    EXPECT_EQ(s.IsFlatbed(), c.flatbed);
    EXPECT_EQ(s.IsAutoSize(DRIVER), c.autoSize);
    // The scanner's page is still the zero page of the fixture, so a flag set for the driver must
    // not show here.
    EXPECT_FALSE(s.IsAutoSize(SCANNER));
  }
  Load(s.m_ReadControl[RESAMPLING], PageBytes(0x32, {{10, 0x20}}));
  EXPECT_TRUE(s.IsAutoSize(RESAMPLING));
}

TEST_F(SettingTest, DuplexAreaChangeWhenTheScannerWindowIsOffCentre) {
  const struct {
    uint8_t scanSide, byte10;
    uint32_t ulx, width;
    // A window is centred when the margins match, that is 2 * ulx + width equals the device's
    // width: 2 * 100 + 10000 = 10200. With 200 and 1000 the left margin is 200 and the right one
    // 9000, so the area has to change. Automatic size or a one-sided scan switches the answer off
    // whatever the window is.
    bool needed;
  } cases[] = {
      {2, 0x00, 0, 10200, false},    // the full width
      {2, 0x00, 100, 10000, false},  // centred
      {2, 0x00, 0, 1000, true},
      {3, 0x00, 200, 1000, true},
      {2, 0x20, 0, 1000, false},  // automatic size
      {0, 0x00, 0, 1000, false},  // simplex
      {1, 0x00, 0, 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ScanSide " << int(c.scanSide) << " ulx " << c.ulx << " width " << c.width);
    Load(s.m_ReadControl[DRIVER], PageBytes(0x32, {{6, c.scanSide}, {10, c.byte10}}));
    SetWindow(SCANNER, FRONT, {.ulx = c.ulx, .width = c.width});
    EXPECT_EQ(s.NeedsDuplexAreaChange(), c.needed);
  }
}

TEST_F(SettingTest, FilterControlQueriesPerPartyAndSide) {
  // Byte 7 is one edge intensity for both sides. The others come in front and back pairs: 11 and
  // 12 drop-out, 13 and 14 emphasis, 15 and 16 filter mode. Byte 15 is left out of the scanner's
  // page, so its front mode is 0 while its back mode is 7.
  Load(s.m_FilterControl[DRIVER],
       PageBytes(0x36, {{7, 3}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 1}, {16, 2}}));
  Load(s.m_FilterControl[SCANNER], PageBytes(0x36, {{7, 9}, {11, 5}, {12, 6}, {13, 7}, {14, 8}, {16, 7}}));
  const struct {
    TovWho who;
    TovSide side;
    uint32_t edge, mode, dropOut, emphasis;
  } cases[] = {
      {DRIVER, FRONT, 3, 1, 1, 3}, {DRIVER, BACK, 3, 2, 2, 4},  {SCANNER, FRONT, 9, 0, 5, 7},
      {SCANNER, BACK, 9, 7, 6, 8}, {RESAMPLING, BACK, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "who " << c.who << " side " << c.side);
    EXPECT_EQ(s.GetEdgeEmphasisIntensity(c.who), c.edge);
    EXPECT_EQ(s.GetEdgeIntensity(c.who), c.edge);
    EXPECT_EQ(s.GetFilterMode(c.who, c.side), c.mode);
    EXPECT_EQ(s.GetSideDropOutColor(c.who, c.side), c.dropOut);
    EXPECT_EQ(s.GetDropOutColor(c.who, c.side), c.dropOut);
    EXPECT_EQ(s.GetSideEmphasisColor(c.who, c.side), c.emphasis);
    EXPECT_EQ(s.GetEmphasisColor(c.who, c.side), c.emphasis);
  }
}

TEST_F(SettingTest, AddOnQueries) {
  const struct {
    uint8_t byte9;
    // Bit 0x40 gives mode 1 and 0x80 mode 2; with both set, 0x40 decides. Bit 0x08 alone is the
    // resampling flag. 0x37 sets the bits outside these three and must change nothing.
    uint32_t moire;
    bool resampling;
  } moire[] = {
      {0x00, 0, false}, {0x40, 1, false}, {0x80, 2, false}, {0xC0, 1, false},  // high quality wins
      {0x08, 0, true},  {0x37, 0, false}, {0xFF, 1, true},
  };
  for (const auto& c : moire) {
    SCOPED_TRACE(testing::Message() << "byte 9 " << int(c.byte9));
    Load(s.m_AddOn[DRIVER], PageBytes(0x30, {{9, c.byte9}}));
    EXPECT_EQ(CTovSetting::GetMoireMode(s.m_AddOn[DRIVER]), c.moire);
    EXPECT_EQ(s.IsResampling(), c.resampling);
    EXPECT_EQ(s.IsReSampling(), c.resampling);
  }

  Load(s.m_AddOn[DRIVER], PageBytes(0x30, {{7, 0x40}, {8, 0x80}, {10, 12}, {11, 34}, {14, 5}}));
  // 0xBF and 0x7F are the complements of 0x40 and 0x80: each bit of the byte is set except the one
  // asked for. A query that tests the whole byte for non-zero fails on them.
  Load(s.m_AddOn[SCANNER], PageBytes(0x30, {{7, 0xBF}, {8, 0x7F}, {14, 6}}));
  EXPECT_TRUE(s.IsDetectColorOrGray());
  // Without an argument the answer is the driver's, true here, while the scanner's page would give
  // false.
  EXPECT_TRUE(s.IsDeskewDetect());
  EXPECT_TRUE(s.IsDeskewDetect(DRIVER));
  EXPECT_FALSE(s.IsDeskewDetect(SCANNER));
  uint32_t first = 0, second = 0;
  s.GetDetectColorOrGraySettings(first, second);
  EXPECT_EQ(first, 12u);
  EXPECT_EQ(second, 34u);
  // The outputs are cleared so that the second getter has to write both itself and cannot pass on
  // the first one's results.
  first = second = 0;
  s.GetColorOrGrayThresholds(first, second);
  EXPECT_EQ(first, 12u);
  EXPECT_EQ(second, 34u);
  EXPECT_EQ(s.GetRemoveBackPageSetting(DRIVER), 5u);
  EXPECT_EQ(s.GetRemoveBackPageLevel(SCANNER), 6u);

  // Now the driver's own page holds the complements, so both flags must go off although the bytes
  // are not zero.
  Load(s.m_AddOn[DRIVER], PageBytes(0x30, {{7, 0xBF}, {8, 0x7F}}));
  EXPECT_FALSE(s.IsDetectColorOrGray());
  EXPECT_FALSE(s.IsDeskewDetect());
}

TEST(SettingStoreTest, AFreshStoreAnswersZeroWithoutDividingByZero) {
  CTovSetting s;
  EXPECT_EQ(s.GetMUD(), 0u);
  // The values 7 and -1, and side 2 below, lie outside the arrays. A query must answer them like
  // an empty party instead of indexing with them.
  for (TovWho who : {DRIVER, SCANNER, RESAMPLING, static_cast<TovWho>(7), static_cast<TovWho>(-1)}) {
    for (TovSide side : {FRONT, BACK, static_cast<TovSide>(2)}) {
      EXPECT_EQ(s.GetPixelWidth(who, side), 0u);
      EXPECT_EQ(s.GetLineCount(who, side), 0u);
      EXPECT_EQ(s.GetImageWidth(who, side), 0u);
      EXPECT_EQ(s.GetColorMode(who, side), 0u);
      // A window without data counts as not binary, so this answer cannot be used as a sign that a
      // window was loaded.
      EXPECT_TRUE(s.IsNotBinary(who, side));
      EXPECT_EQ(s.GetFilterMode(who, side), 0u);
    }
    EXPECT_EQ(s.GetMaxScanWidth(who), 0u);
    EXPECT_EQ(s.GetMaxImageWidth(who, 300), 0u);
    EXPECT_FALSE(s.IsAutoSize(who));
  }
  EXPECT_EQ(s.GetMaxScanLength(), 0u);
  EXPECT_EQ(s.GetScannerLeftPixels(FRONT), 0u);
  EXPECT_EQ(s.GetResamplingOffsetX(FRONT, 300), 0);
  EXPECT_EQ(s.LengthToLines(), 0);
  EXPECT_EQ(s.LengthToMUD(), 0);
  EXPECT_FALSE(s.IsDuplex());
  EXPECT_FALSE(s.NeedsDuplexAreaChange());
  EXPECT_EQ(s.m_ResamplingSide, FRONT);
  EXPECT_EQ(s.m_TopMargin, 0);
  EXPECT_FALSE(s.IsComplexedDuplexImageScanner());
  // The decoded values start at 1200 although no inquiry bytes have arrived, yet the maxima above
  // are 0. A basic resolution of 1200 is therefore no proof that the device has reported.
  EXPECT_EQ(s.m_InquiryEx[SCANNER].m_Values[0], 1200u);
  EXPECT_EQ(s.m_InquiryEx[DRIVER].m_Values[1], 1200u);

  // A window and a MUD but no inquiry: the maxima still divide by nothing.
  Load(s.m_ModeSelect, ModeSelectBytes(1200));
  EXPECT_EQ(s.GetMaxScanWidth(SCANNER), 0u);
  EXPECT_EQ(s.GetMaxScanLength(), 0u);
}

TEST(SettingStoreTest, SendTablesByCodeAndSide) {
  CTovSetting s;
  const struct {
    uint32_t code;
    CTovSendData* front;
    CTovSendData* back;
  } cases[] = {
      {16, &s.m_RedGamma[FRONT], &s.m_RedGamma[BACK]},
      {8, &s.m_GreenGamma[FRONT], &s.m_GreenGamma[BACK]},
      {4, &s.m_BlueGamma[FRONT], &s.m_BlueGamma[BACK]},
      {2, &s.m_GrayGamma[FRONT], &s.m_GrayGamma[BACK]},
      {29, &s.m_CustomDropOut[FRONT], &s.m_CustomDropOut[BACK]},
      {60, &s.m_CustomEmphasis[FRONT], &s.m_CustomEmphasis[BACK]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The result is the address of the store's own table and not a copy, so writing through it
    // changes the store. Side 0 means the front and the other sides tried, 1 and 5, give the back.
    EXPECT_EQ(s.FindSendTable(c.code, 0), c.front);
    EXPECT_EQ(s.FindSendTable(c.code, 1), c.back);
    EXPECT_EQ(s.FindSendTable(c.code, 5), c.back);
    // A fresh table already has 256 entries. The assertion stops the test before byte 200 of a
    // shorter table could be read; that byte must map to itself.
    ASSERT_EQ(c.front->GetCDBLen(), 256u);
    EXPECT_EQ(c.back->Bytes()[200], 200);
  }
  // An unknown code gives null, so a caller has to test the pointer before use.
  EXPECT_EQ(s.FindSendTable(5, 0), nullptr);
  EXPECT_EQ(s.FindSendTable(0, 1), nullptr);
}

// A raster of 16-bit samples of one line (and a second line of noise that
// the line statistics must not look at).
struct RasterSpec {
  int32_t width;
  int32_t samplesPerPixel;
  int32_t planeOrder;
  int32_t bytesPerLine;
};

// Samples go in with the machine's own byte order, unlike the window fields above. Whatever they
// do not cover stays 0xFFFF, which would win a maximum if a line query ran past the first line.
void MakeRaster(CTovImageRaster& raster, const RasterSpec& spec, const std::vector<uint16_t>& samples) {
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = spec.width;
  info.lines = 2;
  info.bitsPerSample = 16;
  info.samplesPerPixel = spec.samplesPerPixel;
  info.planeOrder = spec.planeOrder;
  info.bytesPerLine = spec.bytesPerLine;
  ASSERT_TRUE(raster.CreateImageEx(info));
  std::vector<uint8_t> bytes(raster.GetSize(), 0xFF);  // noise: 0xFFFF
  // This guards the copy below: more samples than the raster has room for would run past the
  // buffer.
  ASSERT_LE(samples.size() * 2, bytes.size());
  std::memcpy(bytes.data(), samples.data(), samples.size() * 2);
  ASSERT_TRUE(raster.Seek(0, rst::kSeekBegin));
  ASSERT_EQ(raster.Write(bytes.data(), bytes.size()), bytes.size());
}

TEST(SettingStatisticsTest, LineSequentialColourPerPlane) {
  CTovImageRaster raster;
  // Width 3, planes of 4 samples (one of padding, which is not looked at).
  MakeRaster(raster, {3, 3, kLineSequential, 8},
             {10, 700, 30, 0xFFFF, 5, 6, 4000, 0xFFFF, 300, 200, 100, 0});
  uint16_t a = 0, b = 0, c = 0;
  // The first two planes end in 0xFFFF, which would win the maximum, and the third ends in 0,
  // which would win the minimum. The results 700, 4000, 300 and 10, 5, 100 show that the width of
  // 3 bounds each plane, not its stride of 8 bytes.
  EXPECT_EQ(CTovSetting::GetLineMaximum(raster, a, b, c), 4000);
  EXPECT_EQ(std::vector<uint16_t>({a, b, c}), std::vector<uint16_t>({700, 4000, 300}));
  EXPECT_EQ(CTovSetting::GetLineMinimum(raster, a, b, c), 5);
  EXPECT_EQ(std::vector<uint16_t>({a, b, c}), std::vector<uint16_t>({10, 5, 100}));
  EXPECT_EQ(CTovSetting::GetLineMinimumOfPlanes(raster), 5);
  // The whole-raster maximum has no such bounds: it takes in padding and the second line, hence
  // 0xFFFF.
  EXPECT_EQ(CTovSetting::GetRasterMaximum(raster), 0xFFFF);
}

TEST(SettingStatisticsTest, InterleavedOrGreyLeavesTheOutputs) {
  CTovImageRaster raster;
  MakeRaster(raster, {2, 3, kPixelInterleaved, 0}, {9, 8, 7, 6, 900, 5});
  uint16_t a = 1, b = 2, c = 3;
  EXPECT_EQ(CTovSetting::GetLineMaximum(raster, a, b, c), 900);
  EXPECT_EQ(CTovSetting::GetLineMinimum(raster, a, b, c), 5);
  // Single-plane data has no maximum per plane, so the three outputs keep what the caller put
  // there. A caller must use the return value, or set the outputs first.
  EXPECT_EQ(std::vector<uint16_t>({a, b, c}), std::vector<uint16_t>({1, 2, 3}));
  EXPECT_EQ(CTovSetting::GetLineMinimumOfPlanes(raster), 5);

  CTovImageRaster grey;
  MakeRaster(grey, {4, 1, kPixelInterleaved, 0}, {400, 3, 500, 2});
  EXPECT_EQ(CTovSetting::GetLineMaximum(grey, a, b, c), 500);
  EXPECT_EQ(CTovSetting::GetLineMinimumOfPlanes(grey), 2);
  EXPECT_EQ(CTovSetting::GetRasterMaximum(grey), 0xFFFF);
}

TEST(SettingStatisticsTest, NeverReadsPastTheRastersBytes) {
  // The block claims planes that the bytes do not hold.
  CTovImageRaster raster;
  MakeRaster(raster, {3, 3, kLineSequential, 6}, {10, 20, 30, 1, 2, 3, 7, 8, 9});
  // Planes take 6 bytes each and start at 0, 6 and 12, so 14 bytes leave the third plane its first
  // sample, 7.
  ASSERT_TRUE(raster.SetSize(14));  // the third plane has one sample left
  uint16_t a = 0, b = 0, c = 0;
  EXPECT_EQ(CTovSetting::GetLineMaximum(raster, a, b, c), 30);
  EXPECT_EQ(c, 7);
  ASSERT_TRUE(raster.SetSize(8));  // no third plane at all
  // With 8 bytes the third plane would start past the end. It then counts as 0, and that 0 also
  // becomes the minimum of the line, although the smallest sample present is 1.
  EXPECT_EQ(CTovSetting::GetLineMinimum(raster, a, b, c), 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(CTovSetting::GetRasterMaximum(raster), 30);

  CTovImageRaster empty;
  EXPECT_EQ(CTovSetting::GetLineMaximum(empty, a, b, c), 0);
  EXPECT_EQ(CTovSetting::GetRasterMaximum(empty), 0);
  // One byte is less than a 16-bit sample, so nothing may be read and the answer stays 0.
  ASSERT_TRUE(empty.SetSize(1));
  EXPECT_EQ(CTovSetting::GetRasterMaximum(empty), 0);
}

}  // namespace setting_test
