// MODE SELECT, the default window and SET WINDOW: the bytes the model
// hands to the virtual scanner library for sets of tag values, and what it
// keeps of the window for the page steps.
#include "model/SetWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SettingMethods.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "routed_driver_test_support.h"
#include "vscan_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using modeltest::Thrown;

// The simulated scanner: 8.5 inches wide, 8400 / 600 inches long.
constexpr int32_t kMaxWidth1200 = 10208;
// In 1/1200 inch: 8400 / 600 is 14 inches, and 14 x 1200 is 16800.
constexpr int32_t kMaxLength1200 = 16800;
// Negative because the window starts before the sheet's edge. Taking it off twice lengthens the
// window: 16800 + 944 = 17744.
constexpr int32_t kLeadIn = -472;
// The window that finds the paper: the longest sheet with the lead-in
// before and after it, so that a sheet of the maximum length ends inside.
constexpr int32_t kAutoSizeLength1200 = kMaxLength1200 - 2 * kLeadIn;

// Bytes as hex, so that a failing case shows where it differs.
using modeltest::Hex;

// Writes the low width bytes of v, high byte first, so 44 in two bytes is 00 2C. The caller must
// leave room for them, as nothing is checked. A negative position arrives in two's complement,
// -472 being FF FF FE 28.
void Put(Bytes& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}

// A window page written out field by field, as the device reads it.
struct Window {
  // The defaults describe a grey 300 dpi front page with automatic size, so a case states only
  // what differs. The id is 0 for the front and 1 for the back; a re-scan of the back is expected
  // as 3.
  int id = 0;
  int xRes = 300, yRes = 300;
  int32_t x = 0, y = kLeadIn, width = kMaxWidth1200, length = kAutoSizeLength1200;
  int brightness = 128, threshold = 128, contrast = 128;
  int composition = 2, bits = 8;
  int compression = 0, argument = 0;
  uint8_t flags50 = 0;

  Bytes ToBytes() const {
    Bytes b(52, 0);
    // The length field counts what follows the first 8 bytes: 52 - 8 = 44.
    Put(b, 6, 44, 2);
    b[8] = static_cast<uint8_t>(id);
    Put(b, 10, xRes, 2);
    Put(b, 12, yRes, 2);
    Put(b, 14, static_cast<uint32_t>(x), 4);
    Put(b, 18, static_cast<uint32_t>(y), 4);
    Put(b, 22, static_cast<uint32_t>(width), 4);
    Put(b, 26, static_cast<uint32_t>(length), 4);
    b[30] = static_cast<uint8_t>(brightness);
    b[31] = static_cast<uint8_t>(threshold);
    b[32] = static_cast<uint8_t>(contrast);
    b[33] = static_cast<uint8_t>(composition);
    b[34] = static_cast<uint8_t>(bits);
    b[37] = 0x20;  // RGBFormat 2
    b[40] = static_cast<uint8_t>(compression);
    b[41] = static_cast<uint8_t>(argument);
    b[50] = flags50;
    return b;
  }
};

// Adds one filter over the recorded calls. The tests set tags, call SetWindow, and compare either
// the bytes sent or the record that the driver keeps of them.
class SetWindowTest : public vstest::RoutedDriverTest {
 protected:
  // The data of every SET WINDOW the library was handed, in order.
  std::vector<Bytes> SentWindows() {
    std::vector<Bytes> windows;
    for (const vstest::Call* call : Calls()) {
      if (call->kind != vstest::CallKind::Write || call->cdb[0] != 0x24) continue;
      // Byte 8 is 0x34, the 52 bytes of a window. A wrong CDB is reported, but its data is still
      // collected so that the counts stay right.
      EXPECT_EQ(CdbOf(*call), (Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}));
      windows.push_back(WrittenOf(*call));
    }
    return windows;
  }

};

TEST_F(SetWindowTest, ModeSelectSendsTheUnitsPageAtTheMemberDivisor) {
  RuvaDriverC& driver = *owner_;
  driver.ModeSelectAndDefaultWindow();
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(CdbOf(*calls[0]), (Bytes{0x15, 0x10, 0, 0, 0x0C, 0}));
  // The last value is 0x04B0, which is 1200, the divisor that makes a unit 1/1200 inch. The page
  // is 12 bytes long, matching the 0x0C in the CDB.
  EXPECT_EQ(WrittenOf(*calls[0]), (Bytes{0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0}));
  EXPECT_EQ(CdbOf(*calls[1]), (Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}));
  const Bytes window = WrittenOf(*calls[1]);
  ASSERT_EQ(window.size(), 52u);
  // Bytes 6 to 29 run from the length field to the window's length. They hold 44, then 100 dpi
  // both ways, a zero position, width 10221 (0x27ED) and length 14028 (0x36CC).
  const Bytes middle(window.begin() + 6, window.begin() + 30);
  EXPECT_EQ(middle, (Bytes{0x00, 0x2C, 0x00, 0x00, 0x00, 0x64, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x27, 0xED, 0x00, 0x00, 0x36, 0xCC}));
  // Grey at 8 bits, nothing else set.
  Bytes rest(52, 0);
  rest[33] = 2;
  rest[34] = 8;
  for (size_t i : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(window[i], 0) << i;
  // Covers the bytes after the geometry. Unlike the pages of SetWindow, the default window has 0
  // for brightness, threshold, contrast and byte 37.
  for (size_t i = 30; i < 52; ++i) EXPECT_EQ(window[i], rest[i]) << i;
}

TEST_F(SetWindowTest, WindowsForSetsOfTagValuesAreByteExact) {
  struct Case {
    const char* name;
    std::function<void(RuvaDriverC&)> tags;
    // Runs from side, samples and bits through the resolutions to brightness and contrast. An
    // empty condition takes the format from the tags, and a resolution of 0 takes the tags'
    // resolution.
    WindowCondition condition;
    Window expected;
  };
  const Case cases[] = {
      {"grey 300 dpi front, letter", [](RuvaDriverC& driver) { driver.PageSize.SDKTagAsciiC::SetAscii("Letter - 8.5 x 11 in"); },
       {0, 0, 1, 8}, {}},
      {"grey 300 dpi front, A4: the automatic size ignores the page size",
       [](RuvaDriverC& driver) { driver.PageSize.SDKTagAsciiC::SetAscii("A4 - 210 x 297 mm"); }, {0, 0, 1, 8}, {}},
      {"colour 600 dpi back", [](RuvaDriverC& driver) { SetResolution(driver, 600, 600); },
       {1, 0, 3, 8}, {.id = 1, .xRes = 600, .yRes = 600, .composition = 5}},
      {"the request's resolutions before the tags'", [](RuvaDriverC&) {}, {0, 0, 1, 8, 150, 200},
       {.xRes = 150, .yRes = 200}},
      {"black and white: the manual brightness and contrast 7",
       [](RuvaDriverC& driver) {
         // The brightness goes into the threshold byte as well. Contrast is rescaled: 7 is sent as
         // 255, while 1 in the next row stays 1.
         SetLong(driver.BrightnessManual, 100);
         SetLong(driver.ContrastManual, 7);
       },
       {0, 0, 1, 1},
       {.brightness = 100, .threshold = 100, .contrast = 255, .composition = 0, .bits = 1}},
      {"black and white: the request's brightness and contrast 1", [](RuvaDriverC&) {}, {0, 0, 1, 1, 0, 0, 0, 90, 1},
       {.brightness = 90, .threshold = 90, .contrast = 1, .composition = 0, .bits = 1}},
      {"black and white with deskew scans grey", [](RuvaDriverC& driver) { SetLong(driver.TovDeskew, 1); }, {0, 0, 1, 1},
       {.composition = 2, .bits = 8}},
      {"halftone", [](RuvaDriverC&) {}, {0, 0, 1, 1, 0, 0, 2}, {.composition = 1, .bits = 1}},
      {"text-enhanced binarisation: the settings' defaults",
       [](RuvaDriverC& driver) {
         // The levels come from the two members, not from the manual tags, and contrast 7 is again
         // sent as 255.
         driver.Members()->m_nTextEnhancedBrightness = 60;
         driver.Members()->m_nTextEnhancedContrast = 7;
       },
       {0, 0, 1, 1, 0, 0, 1}, {.brightness = 60, .threshold = 60, .contrast = 255}},
      // A bilevel page that the driver binarises itself is scanned grey,
      // at the text enhancement's levels, once the batch knows the page's
      // output depth; without it the scanner binarises.
      {"black and white from the tags, text-enhanced by the driver",
       [](RuvaDriverC& driver) {
         // Tells the two bilevel paths apart together with the next row. Knowing the output depth
         // of 1 gives a grey window at 60; without it the window is bilevel with all three tone
         // bytes at 0.
         SetMode(driver, 1, 1);
         driver.FilterTextEnhanced.SetLongValue(0, 1);
         driver.Members()->m_nTextEnhancedBrightness = 60;
         driver.Members()->m_nOutputBitsPerSample = 1;
       },
       {}, {.brightness = 60, .threshold = 60}},
      {"black and white from the tags, output depth unknown",
       [](RuvaDriverC& driver) {
         SetMode(driver, 1, 1);
         driver.FilterTextEnhanced.SetLongValue(0, 1);
       },
       {}, {.brightness = 0, .threshold = 0, .contrast = 0, .composition = 0, .bits = 1}},
      {"colour from the tags", [](RuvaDriverC& driver) { SetMode(driver, 3, 8); }, {},
       {.composition = 5}},
      {"grey from the tags, JPEG by the device",
       [](RuvaDriverC& driver) {
         // Compression 6 turns into code 0x80, with the JPEG factor as its argument.
         driver.Members()->m_nCompression = 6;
         SetLong(driver.JpegCompressionFactor, 80);
       },
       {}, {.compression = 0x80, .argument = 80}},
      {"high-quality JPEG transfer",
       [](RuvaDriverC& driver) {
         // The same code 0x80 without any compression set; the argument then comes from the
         // transfer's own quality, 90.
         SetLong(driver.TransferMode, 1);
         SetLong(driver.TransferHighJpegQuality, 90);
       },
       {0, 0, 1, 8}, {.compression = 0x80, .argument = 90}},
      // The prescan is the panel's: without the panel's window the page
      // is no prescan, and its JPEG goes with the window.
      {"a prescan without the panel is no prescan",
       [](RuvaDriverC& driver) {
         driver.Members()->m_nCompression = 6;
         SetLong(driver.JpegCompressionFactor, 80);
         driver.TagPreScan.SetLong(0, 1);
       },
       {0, 0, 3, 8}, {.composition = 5, .compression = 0x80, .argument = 80}},
      {"black and white from the tags, deskewed output",
       [](RuvaDriverC& driver) {
         SetMode(driver, 1, 1);
         SetLong(driver.TovDeskew, 1);
         driver.Members()->m_nOutputBitsPerSample = 1;
       },
       {}, {.composition = 2, .bits = 8}},
      {"back settings on the back side",
       [](RuvaDriverC& driver) {
         // The back's own levels; BrightnessBack and ContrastBack show them.
         SetLong(driver.BrightnessBackEnabled, 1);
         // The back's own levels count only with their enabling tags on, so each level is written
         // together with its switch.
         SetLong(driver.BrightnessManualBack, 200);
         SetLong(driver.ContrastBackEnabled, 1);
         SetLong(driver.ContrastManualBack, 1);
       },
       {1, 0, 1, 8}, {.id = 1, .brightness = 200, .threshold = 200, .contrast = 1}},
      // A model with the filter, which it keeps in BrightnessAuto: a
      // bi-level setting of the tags.
      {"FilterAsc brightness 3 of 9",
       [](RuvaDriverC& driver) {
         // Brightness 3 is sent as 64 in both the brightness and threshold bytes, and contrast as
         // 0. The condition asks for 8 bits, so the window stays grey although the tags are
         // bilevel.
         driver.Members()->m_Caps.filterAscSupported = 1;
         SetMode(driver, 1, 1);
         driver.SetLongForWindowsRaw(driver.BrightnessAuto, 0, 1);
         SetLong(driver.FilterAscBrightness, 3);
       },
       {0, 0, 1, 8}, {.brightness = 64, .threshold = 64, .contrast = 0}},
      // A gamma curve decides the tone: manual contrast is not offered and
      // the window leaves the scanner at its own.
      {"speed and gamma",
       [](RuvaDriverC& driver) {
         // Both settings share byte 50, where 0x80 and 0x08 make 0x88.
         SetLong(driver.TagImageQuality, 0);
         SetLong(driver.Gamma, 1);
       },
       {0, 0, 1, 8}, {.contrast = 0, .flags50 = 0x88}},
      {"re-scan of the back side", [](RuvaDriverC& driver) { driver.Members()->m_bReScan = 1; }, {1, 0, 1, 8}, {.id = 3}},
      {"an area and a format as an application sets them",
       [](RuvaDriverC& driver) {
         // Positions and sizes are in pixels and are scaled by 1200 / 200 = 6: 100 becomes 600,
         // 300 becomes 1800, 800 becomes 4800 and 500 becomes 3000. With automatic size off no
         // lead-in is added. Only the X resolution is written, yet both are expected to be 200.
         SetLong(driver.TagAutoSize, 0);
         driver.Mode.SetLongValue(0, 0x308);
         driver.XResolution.SetRatValue(0, SDKRatC(200));
         driver.XPosition.SetLongValue(0, 100);
         driver.YPosition.SetLongValue(0, 300);
         driver.ImageWidth.SetLongValue(0, 800);
         driver.ImageLength.SetLongValue(0, 500);
       },
       {},
       {.xRes = 200, .yRes = 200, .x = 600, .y = 1800, .width = 4800, .length = 3000,
        .composition = 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuvaDriverC& driver = Fresh();
    DriverMembersC& m = *driver.Members();
    c.tags(driver);
    EXPECT_EQ(driver.SetWindow(c.condition), 0);
    const auto windows = SentWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(Hex(windows[0]), Hex(c.expected.ToBytes()));
    // The driver must keep the very bytes it sent.
    EXPECT_EQ(Hex(Bytes(m.m_LastWindow.bytes, m.m_LastWindow.bytes + 52)),
              Hex(c.expected.ToBytes()));
  }
}

TEST_F(SetWindowTest, TheSideKeepsItsAreaAndImageRecord) {
  RuvaDriverC& driver = *owner_;
  struct Case {
    const char* name;
    WindowCondition condition;
    // The width is 10208 x 300 / 1200 = 2552 pixels. Grey takes a byte for each, colour three, and
    // one bit each gives 319 bytes, rounded up to 320.
    int32_t lineBytes;
  };
  const Case cases[] = {
      {"grey", {0, 0, 1, 8}, 2552},
      {"colour", {1, 0, 3, 8}, 2552 * 3},
      {"black and white: 319 bytes, kept even", {0, 0, 1, 1}, 320},
  };
  // One driver serves all three rows, so the last one also shows that a second front window
  // replaces the front's earlier record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverMembersC& m = *driver.Members();
    driver.SetWindow(c.condition);
    const int side = c.condition.side;
    const auto& image = side ? m.m_BackWindowImage : m.m_FrontWindowImage;
    EXPECT_EQ(image.resolution, 300);
    EXPECT_EQ(image.pixelWidth, 2552);
    EXPECT_EQ(image.pixelLength, 4436);  // 17744 / 1200 x 300
    EXPECT_EQ(image.lineBytes, c.lineBytes);
    // The buffer has 4452 lines, 16 more than the 4436 of the image. The product is formed in 64
    // bits.
    EXPECT_EQ(image.bufferSize, int64_t{4452} * c.lineBytes);
    const auto& area = m.m_rcSideArea[side];
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, kLeadIn);
    EXPECT_EQ(area.right, kMaxWidth1200);
    // The bottom edge is the start plus the length, -472 + 17744 = 17272, not the length itself.
    EXPECT_EQ(area.bottom, kLeadIn + kAutoSizeLength1200);
  }
}

TEST_F(SetWindowTest, TheSideWindowIsSelectedAndRestored) {
  RuvaDriverC& driver = Fresh(true);
  for (long w : {2L, -2L, 1L, -1L}) {
    driver.SelectWindow(w);
    // Gives each window its own brightness, 102, 98, 101 and 99, so the brightness byte sent tells
    // which window was read.
    SetLong(driver.BrightnessManual, 100 + w);
  }
  struct Case {
    const char* name;
    long window, reverse, readPage;
    uint8_t side;
    int brightness;
  };
  // The side picks the sign and the selected window the magnitude: window 2 with the back side
  // reads -2, hence 98. Reversing flips the sign, and read page 6 skips the choice, so -1 stays
  // and gives 99.
  const Case cases[] = {
      {"window 2, back side", 2, 0, 0, 1, 98},
      {"window 2, front side", 2, 0, 0, 0, 102},
      {"window -2, front side: the magnitude counts", -2, 0, 0, 0, 102},
      {"reverse scan swaps the sides", 2, 1, 0, 0, 98},
      {"blank-skip read pages keep the current window", -1, 0, 6, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tags are written in every row, including with 0, because the driver is shared and an
    // earlier value would carry over.
    driver.TagReadPage.SetLongValue(0, c.readPage);
    SetLong(driver.ReverseScanType, c.reverse);
    driver.SelectWindow(c.window);
    WindowCondition condition{c.side, 0, 1, 8};
    driver.SetWindow(condition);
    EXPECT_EQ(driver.CurrentWindow(), c.window);
    EXPECT_EQ(driver.Members()->m_LastWindow.bytes[30], c.brightness);
  }
}

TEST_F(SetWindowTest, APageSizeIsSentAsItsAreaOnTheSensor) {
  RuvaDriverC& driver = *owner_;
  // The area of a page size comes from the page geometry, at 1/1200 inch,
  // on the first pass and again on a re-scan, clamped into the first.
  SetLong(driver.TagAutoSize, 0);
  // The qualified call runs the base class's SetRat itself, so an override in the tag's own class
  // is not used.
  driver.XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
  driver.YPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
  driver.ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(17, 2));
  driver.ImageLengthInch.SDKTagRatC::SetRat(0, SDKRatC(11));
  // The calls are not reset between the two passes, so the sends are counted from this point.
  const size_t before = SentWindows().size();
  EXPECT_EQ(Thrown([&] { driver.SetWindow({0, 0, 1, 8}); }), 0);
  ASSERT_EQ(SentWindows().size(), before + 1);
  const auto& kept = driver.Members()->m_rcSideArea[0];
  // 8.5 x 1200 = 10200 and 11 x 1200 = 13200, with two units of tolerance for rounding.
  EXPECT_NEAR(kept.right - kept.left, 10200, 2);  // 8.5 in
  EXPECT_NEAR(kept.bottom - kept.top, 13200, 2);  // 11 in
  driver.Members()->m_bReScan = 1;
  EXPECT_EQ(Thrown([&] { driver.SetWindow({0, 0, 1, 8}); }), 0);
  // The re-scan must send a window of its own rather than rely on the one already sent.
  EXPECT_EQ(SentWindows().size(), before + 2);
  EXPECT_EQ(driver.CurrentWindow(), 0);
}

TEST_F(SetWindowTest, TheExecutorsCodePassesThrough) {
  RuvaDriverC& driver = *owner_;
  SetResult(0x24, -4999);
  SetSense(vstest::Sense(5, 0x2400));
  // A non-zero code means that the failed command surfaced as an exception instead of a return
  // value.
  EXPECT_NE(Thrown([&] { driver.SetWindow({0, 0, 1, 8}); }), 0);
  // The side's window is selected during the call, so the former selection has to be restored on
  // the way out of the exception too.
  EXPECT_EQ(driver.CurrentWindow(), 0);
}

}  // namespace
