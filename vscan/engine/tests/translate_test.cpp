// The model's translation of the driver's windows and scan-mode pages into
// what the scanner is sent, on the model object and through the exports to
// the emulated device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulated_device_fixture.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "vscan/exports.h"

namespace translate_test {

using Bytes = std::vector<uint8_t>;
using Page = CTovDefineScanModeData;
using W = CTovWindowData;

// Units per inch of the window coordinates: kMud * 8 is eight inches, and at 300 dpi 1200 units
// make 300 pixels. It has to stay a constant expression, because its two bytes go into braced
// lists of uint8_t, where a run-time value would be a narrowing error.
constexpr uint32_t kMud = 1200;
constexpr uint32_t kMaxWidth = 10000;  // window units: the scanner's full width

// Returns a copy, so a snapshot taken before a call keeps its bytes when the block is changed
// afterwards.
Bytes Get(const CTovCdbData& block) { return Bytes(block.Bytes().begin(), block.Bytes().end()); }

template <typename Block>
void Put(Block& block, const Bytes& bytes) {
  // A failed ASSERT returns from this helper alone: the failure is recorded, but the calling test
  // runs on with the block as it is.
  ASSERT_TRUE(block.Copy(bytes.data(), bytes.size()));
}

// Filled by position in braces, so the order of the fields matters to the cases below. Fields left
// out keep their defaults: {0, 150, 150} is a window of 150 by 150 dpi at the left edge, 9600
// units wide, in 8-bit grey.
struct WindowSpec {
  uint8_t id = 0;
  uint32_t x = 300, y = 300;
  uint32_t left = 0;
  uint32_t width = kMud * 8;
  uint32_t composition = W::kCompositionGray;
  uint32_t bits = 8;
};

// SET WINDOW data: the 8-byte header and one descriptor, with fields the
// translation must leave alone set as well.
Bytes WindowBytes(const WindowSpec& s) {
  Bytes bytes(52, 0);
  // The descriptor's length in the header: 52 bytes in total less the 8 of the header itself.
  bytes[7] = 44;
  W w;
  // The fields are set inside bytes the block already holds, so the zeroed array goes in before
  // the first SetDataContent.
  w.Copy(bytes.data(), bytes.size());
  w.SetDataContent(W::WindowIdentifier, s.id);
  w.SetDataContent(W::XAxisResolution, s.x);
  w.SetDataContent(W::YAxisResolution, s.y);
  w.SetDataContent(W::XAxisUpperLeft, s.left);
  w.SetDataContent(W::YAxisUpperLeft, 240);
  w.SetDataContent(W::WindowWidth, s.width);
  w.SetDataContent(W::Length, kMud * 11);
  w.SetDataContent(W::Brightness, 128);
  w.SetDataContent(W::Threshold, 100);
  w.SetDataContent(W::ImageComposition, s.composition);
  w.SetDataContent(W::BitsPerPixel, s.bits);
  // RGBFormat is left at 0 on purpose of the comparison: the 1 expected after ChangeSetWindow can
  // then come from nowhere but the translation.
  w.SetDataContent(W::PaddingType, 3);
  return Get(w);
}

// DEFINE SCAN MODE data: the 4-byte header and one page of 16 bytes.
Bytes PageBytes(uint8_t code) {
  Bytes bytes(20, 0);
  bytes[4] = code;
  // The number of page bytes after this one: 4 of header, 2 of code and length and 14 more make
  // the 20. Byte numbers in the tests count from the header, not from the page code.
  bytes[5] = 14;
  return bytes;
}

// The scanner's extended inquiry: full width kMaxWidth at MUD 1200.
Bytes InquiryEx() {
  Bytes bytes(48, 0);
  CTovInquiryExData page;
  page.Copy(bytes.data(), bytes.size());
  page.SetDataContent(CTovInquiryExData::Basic_X_Resolution, kMud);
  page.SetDataContent(CTovInquiryExData::Basic_Y_Resolution, kMud);
  page.SetDataContent(CTovInquiryExData::WindowWidth, kMaxWidth);
  page.SetDataContent(CTovInquiryExData::WindowLength, 14028);
  return Get(page);
}

// The model object with the units, the scanner's limits and the driver's
// pages as the set-up and the driver would leave them.
class TranslateTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    // Bytes 8 and 9 carry the MUD with the high byte first: 1200 is 0x04B0, so 0x04 and 0xB0.
    Put(s_.m_ModeSelect, {0, 0, 0, 0, 0x03, 0x06, 0, 0, kMud >> 8, kMud & 0xFF, 0, 0});
    Put(s_.m_InquiryEx[SCANNER], InquiryEx());
    Put(s_.m_AddOn[DRIVER], PageBytes(0x30));
    Put(s_.m_ReadControl[DRIVER], PageBytes(0x32));
    // The expected widths below rest on this limit, so a set-up that did not deliver it stops here
    // instead of failing in each case.
    ASSERT_EQ(s_.GetMaxScanWidth(SCANNER), kMaxWidth);
  }

  // Sets bits and clears none, so a test that loops over cases has to put a fresh page 0x30 first
  // or the features of the previous case stay on.
  void SetAddOn(const std::vector<int>& fields) {
    for (const int field : fields) ASSERT_TRUE(s_.m_AddOn[DRIVER].SetModeField(field, 1));
  }
  // The cases use 0 for a scan of the front alone and 2 or 3 for both sides, 3 being the reverse
  // order. The page starts zeroed, so a test that does not call this scans the front.
  void SetScanSide(uint32_t side) { ASSERT_TRUE(s_.m_ReadControl[DRIVER].SetModeField(Page::ScanSide, side)); }
  // The value lives in the registry and not in s_, so it outlasts a case: a loop has to write the
  // 0 as well as the 1, and before it calls the translation.
  void Set12BitTransfer(uint32_t value) {
    platform::RegKey general;
    ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, general));
    WriteRegDword(value, kRegValueIs12BitTransfer, general);
  }

  CTovVSRuva s_;
};

// --- SET WINDOW -------------------------------------------------------------------

struct WindowCase {
  const char* what;
  WindowSpec driver;
  std::vector<int> addOn;  // fields set in the driver's add-on page
  bool twelveBits;
  uint32_t x, y, composition, bits;  // of the scanner's window
};

// Across, the table gives 300 dpi up to 300 and 600 above it; down, 150 and 199 rise to 200 while
// 250 or 1200 stay. High-speed moire forces 300 both ways, high-quality moire 600. Detection asks
// for colour and at least 300 down, so 150 becomes 300 but 400 stays; back-page removal asks for
// colour too but leaves the down resolution at the usual 200.
TEST_F(TranslateTest, TheScannerScansGreyOrColourAt300Or600AcrossItsFullWidth) {
  const WindowCase cases[] = {
      {"black and white 1200 dpi at an offset", {0, 1200, 1200, 500, kMud * 4, 0, 1}, {}, false, 600, 1200, 2, 8},
      {"150 dpi", {0, 150, 150}, {}, false, 300, 200, 2, 8},
      {"300 dpi stays", {0, 300, 300}, {}, false, 300, 300, 2, 8},
      {"just above 300 across", {0, 301, 199}, {}, false, 600, 200, 2, 8},
      {"above 600 across", {0, 2400, 600}, {}, false, 600, 600, 2, 8},
      {"halftone", {1, 400, 400, 0, kMud, 1, 1}, {}, false, 600, 400, 2, 8},
      {"colour", {0, 200, 250, 0, kMud, 5, 24}, {}, false, 300, 250, 5, 8},
      {"high-speed moire", {0, 1200, 1200}, {Page::HighSpdReduceMoire}, false, 300, 300, 2, 8},
      {"high-quality moire", {0, 150, 150}, {Page::HighQtyReduceMoire}, false, 600, 600, 2, 8},
      {"both moire bits: quality wins",
       {0, 150, 150},
       {Page::HighSpdReduceMoire, Page::HighQtyReduceMoire},
       false,
       600,
       600,
       2,
       8},
      {"colour or grey detection", {0, 150, 150}, {Page::DetectColorOrGray}, false, 300, 300, 5, 8},
      {"detection above 300 down", {0, 150, 400}, {Page::DetectColorOrGray}, false, 300, 400, 5, 8},
      {"detection after high-speed moire",
       {0, 1200, 150},
       {Page::DetectColorOrGray, Page::HighSpdReduceMoire},
       false,
       300,
       300,
       5,
       8},
      {"back-page removal", {0, 150, 150, 0, kMud, 0, 1}, {Page::RemoveBackPage}, false, 300, 200, 5, 8},
      {"12-bit grey", {0, 300, 300, 0, kMud, 0, 1}, {}, true, 300, 300, 2, 12},
      {"12-bit colour", {0, 600, 600, 0, kMud, 5, 24}, {}, true, 600, 600, 5, 12},
      {"12-bit detection", {0, 150, 150}, {Page::DetectColorOrGray}, true, 300, 300, 5, 12},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put(s_.m_AddOn[DRIVER], PageBytes(0x30));
    SetAddOn(c.addOn);
    // Written for the 8-bit cases too, so the result does not depend on where a 12-bit case stands
    // in the table.
    Set12BitTransfer(c.twelveBits ? 1 : 0);

    // Kept apart from the window, which is translated in place, because the expected window is
    // built from the same bytes.
    const Bytes sent = WindowBytes(c.driver);
    W window;
    Put(window, sent);
    ASSERT_TRUE(s_.ChangeSetWindow(window));

    // Everything else of the driver's window stays as sent.
    W expected;
    Put(expected, sent);
    // Expected for grey windows as well as for colour ones.
    expected.SetDataContent(W::RGBFormat, 1);
    expected.SetDataContent(W::XAxisResolution, c.x);
    expected.SetDataContent(W::YAxisResolution, c.y);
    expected.SetDataContent(W::ImageComposition, c.composition);
    expected.SetDataContent(W::BitsPerPixel, c.bits);
    // Width and left edge do not depend on the request: the first case asks for 4800 units from
    // 500 and gets 10000 from 0.
    expected.SetDataContent(W::WindowWidth, kMaxWidth);
    expected.SetDataContent(W::XAxisUpperLeft, 0);
    // The whole block is compared, so a stray write to brightness, threshold, padding or the
    // vertical area fails the case too.
    EXPECT_EQ(Get(window), Get(expected));
  }
}

TEST_F(TranslateTest, AWindowTooShortForAFieldIsNotTranslated) {
  // With detection on, the grey window has to become a colour one, so the composition is a field
  // the translation must write.
  SetAddOn({Page::DetectColorOrGray});
  // Long enough for the identifier and the resolutions, but not for the
  // composition (byte 33), the RGB format (37) or the upper left (14 to 17).
  for (const size_t length : {size_t{0}, size_t{16}, size_t{33}, size_t{37}}) {
    SCOPED_TRACE(length);
    Bytes sent = WindowBytes({});
    // Cutting the array leaves the 44 in byte 7 as it was, so in the longer cases the refusal has
    // to follow from the block's real size and not from the length the header announces. Sizes 33
    // and 37 each end one byte before the field they lack; 16 cuts the four-byte upper left in
    // half.
    sent.resize(length);
    W window;
    window.Copy(sent.data(), sent.size());
    EXPECT_FALSE(s_.ChangeSetWindow(window));
  }
}

// With resampling the driver's windows describe what the pipeline delivers
// before it resamples.
TEST_F(TranslateTest, ResamplingChangesTheDriversWindows) {
  // The requested 150 by 400 dpi stays unless a moire bit replaces it, without the scanner's rise
  // to 300 across. Composition and depth turn to 8-bit colour for detection or back-page removal
  // and otherwise stay at 0 and 1. Without the resampling bit the other features change nothing
  // here.
  struct {
    const char* what;
    std::vector<int> addOn;
    uint32_t x, y, composition, bits;  // of both driver windows afterwards
  } cases[] = {
      {"no resampling", {Page::DetectColorOrGray, Page::HighQtyReduceMoire}, 150, 400, 0, 1},
      {"resampling alone", {Page::ReSampling}, 150, 400, 0, 1},
      {"with detection", {Page::ReSampling, Page::DetectColorOrGray}, 150, 400, 5, 8},
      {"with back-page removal", {Page::ReSampling, Page::RemoveBackPage}, 150, 400, 5, 8},
      {"with high-speed moire", {Page::ReSampling, Page::HighSpdReduceMoire}, 300, 300, 0, 1},
      {"with high-quality moire and detection",
       {Page::ReSampling, Page::HighQtyReduceMoire, Page::DetectColorOrGray},
       600,
       600,
       5,
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(s_.m_AddOn[DRIVER], PageBytes(0x30));
    SetAddOn(c.addOn);
    // Both windows are put anew in each round, because AdjustDriverWindows overwrites them in
    // place and a later case would start from the earlier result.
    for (const TovSide side : {FRONT, BACK})
      Put(s_.m_WindowData[DRIVER][side], WindowBytes({static_cast<uint8_t>(side), 150, 400, 300, kMud, 0, 1}));
    s_.AdjustDriverWindows();
    for (const TovSide side : {FRONT, BACK}) {
      const CTovWindowData& window = s_.m_WindowData[DRIVER][side];
      EXPECT_EQ(window.GetDataContent(W::XAxisResolution), c.x);
      EXPECT_EQ(window.GetDataContent(W::YAxisResolution), c.y);
      EXPECT_EQ(window.GetDataContent(W::ImageComposition), c.composition);
      EXPECT_EQ(window.GetDataContent(W::BitsPerPixel), c.bits);
      EXPECT_EQ(window.GetDataContent(W::XAxisUpperLeft), 300u) << "the area stays";
    }
  }
  // A window that cannot hold the composition keeps its depth as well.
  Put(s_.m_AddOn[DRIVER], PageBytes(0x30));
  SetAddOn({Page::ReSampling, Page::DetectColorOrGray});
  Put(s_.m_WindowData[DRIVER][FRONT], WindowBytes({0, 150, 400, 300, kMud, 0, 1}));
  // Thirty bytes still hold both resolutions (bytes 10 to 13) but end before the composition at
  // byte 33. The back is emptied to show that a missing window is not created.
  s_.m_WindowData[DRIVER][FRONT].SetSize(30);
  s_.m_WindowData[DRIVER][BACK].SetSize(0);
  // Taken after the cut, so the comparison shows nothing but what AdjustDriverWindows does.
  const Bytes before = Get(s_.m_WindowData[DRIVER][FRONT]);
  s_.AdjustDriverWindows();
  EXPECT_EQ(Get(s_.m_WindowData[DRIVER][FRONT]), before);
  EXPECT_EQ(s_.m_WindowData[DRIVER][BACK].GetSize(), 0u);
}

// --- DEFINE SCAN MODE pages ------------------------------------------------------

TEST_F(TranslateTest, BothSidesAreAlwaysRead) {
  // Byte 7 has to become 1 for each scan side the driver can put in byte 6, and byte 6 itself goes
  // on as sent: side 0 leaves as 0 followed by 1.
  for (const uint32_t side : {0u, 1u, 2u, 3u}) {
    Bytes sent = PageBytes(0x32);
    sent[6] = static_cast<uint8_t>(side);
    // Bits the translation has no business with; they have to come through unchanged.
    sent[10] = 0xF0;
    Page page;
    Put(page, sent);
    ASSERT_TRUE(s_.ChangeReadControlData(page));
    Bytes expected = sent;
    expected[7] = 1;
    EXPECT_EQ(Get(page), expected);
  }
  // Seven bytes end at byte 6, one short of the byte that has to be written.
  Page shortPage;
  Put(shortPage, Bytes(7, 0));
  EXPECT_FALSE(s_.ChangeReadControlData(shortPage));
}

TEST_F(TranslateTest, TheAddOnFeaturesOfThePipelineAreSwitchedOff) {
  Page page;
  // A page full of ones shows both sides of the rule: each bit that must go is seen to go, and a
  // bit cleared by mistake is seen as well.
  Put(page, Bytes(20, 0xFF));
  ASSERT_TRUE(s_.ChangeAddOnData(page));
  Bytes expected(20, 0xFF);
  expected[7] = 0xFF & ~0x40;                     // deskew detection
  expected[8] = 0xFF & ~0x80;                     // colour or grey detection
  expected[9] = 0xFF & ~(0x80 | 0x40 | 0x20 | 0x08);  // moire, back page, resampling
  // The four masks add up to 0xE8, so 0x17 is left of this byte.
  expected[10] = expected[11] = expected[14] = 0;  // their settings
  EXPECT_EQ(Get(page), expected);

  // The writes stop at the first field the page cannot hold; those before
  // it are done.
  struct {
    // The last byte to be written is 14, so 15 bytes are the shortest page that succeeds and 14
    // fail on that one byte.
    size_t length;
    bool result;
  } cases[] = {{0, false}, {9, false}, {10, false}, {14, false}, {15, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Restores the full page, since the previous round has both translated and shortened it.
    Put(page, Bytes(20, 0xFF));
    page.SetSize(c.length);
    EXPECT_EQ(s_.ChangeAddOnData(page), c.result);
    // At 10 bytes the call returns false, yet byte 9 is already translated. A caller that gets
    // false must therefore not take the page for unchanged.
    if (c.length >= 10) {
      EXPECT_EQ(page.Bytes()[9], expected[9]);
    }
  }
}

struct FilterCase {
  const char* what;
  // Decides whether the back counts: with 0 the back's window and colours are ignored, with 2 or 3
  // they weigh as much as the front's.
  uint32_t scanSide;
  // Scanner windows: composition and bits, 0 bits for no window.
  uint32_t frontComposition, frontBits, backComposition, backBits;
  // Page: front and back drop-out, front and back emphasis.
  uint8_t colours[4];
  // One colour the scanner cannot apply, on either side in use, clears the settings of both sides.
  bool cleared;     // colour filters cleared
  // Expected for 24-bit colour windows, not for a colour value of 4, which leaves these bits
  // alone.
  bool sideFlags;   // bit 0x40 of bytes 17 and 18 cleared
};

// Two things switch the filters off: the value 4 as drop-out or emphasis colour of a side that is
// scanned, and a scanner window of composition 5 with 8 bits, which is 24 bits over three
// channels. At 12 bits the same composition leaves them on.
TEST_F(TranslateTest, ColourFiltersTheScannerCannotApplyAreSwitchedOff) {
  const FilterCase cases[] = {
      {"drop-out 1 on grey", 0, 2, 8, 2, 8, {1, 0, 0, 0}, false, false},
      {"drop-out 4 on the front", 0, 2, 8, 2, 8, {4, 0, 0, 0}, true, false},
      {"emphasis 4 on the front", 0, 2, 8, 2, 8, {0, 0, 4, 0}, true, false},
      {"drop-out 4 on an unused back", 0, 2, 8, 2, 8, {1, 4, 0, 0}, false, false},
      {"emphasis 4 on the back of a duplex scan", 2, 2, 8, 2, 8, {1, 0, 0, 4}, true, false},
      {"drop-out 4 on the back in reverse order", 3, 2, 8, 2, 8, {0, 4, 0, 0}, true, false},
      {"24-bit colour front", 0, 5, 8, 2, 8, {1, 0, 0, 0}, true, true},
      {"24-bit colour on an unused back", 0, 2, 8, 5, 8, {1, 0, 0, 0}, false, false},
      {"24-bit colour back of a duplex scan", 2, 2, 8, 5, 8, {1, 0, 0, 0}, true, true},
      {"colour without a scanner window", 0, 5, 0, 5, 0, {1, 0, 0, 0}, false, false},
      {"12-bit colour is not 24 bits", 0, 5, 12, 5, 12, {1, 0, 0, 0}, false, false},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetScanSide(c.scanSide);
    // Indexed by the side itself below, so the rows have to follow the values of FRONT and BACK.
    const uint32_t windows[2][2] = {{c.frontComposition, c.frontBits}, {c.backComposition, c.backBits}};
    for (const TovSide side : {FRONT, BACK}) {
      // The window of the previous case is still stored, so a case without one has to empty it.
      if (windows[side][1] == 0) {
        s_.m_WindowData[SCANNER][side].SetSize(0);
        continue;
      }
      Put(s_.m_WindowData[SCANNER][side],
          WindowBytes({static_cast<uint8_t>(side), 300, 300, 0, kMud, windows[side][0], windows[side][1]}));
    }

    Bytes sent = PageBytes(0x36);
    sent[7] = 5;   // edge emphasis
    sent[9] = 3;   // automatic emphasis
    // Stands between the two intensities that are zeroed, so a write that spills over from byte 7
    // or 9 shows.
    sent[8] = 0x77;
    std::copy(c.colours, c.colours + 4, sent.begin() + 11);
    sent[15] = 2, sent[16] = 1;   // filter modes
    sent[17] = sent[18] = 0xC1;   // colour-filter flags, side flags, a bit of the device's
    Page page;
    Put(page, sent);
    ASSERT_TRUE(s_.ChangeFilterControlData(page));

    Bytes expected = sent;
    // Both intensities go to zero in each case, also where the colours are kept.
    expected[7] = expected[9] = 0;
    if (c.cleared) {
      // Bytes 11 to 16: the four colours and the two filter modes. Of the 0xC1 in bytes 17 and 18,
      // 0x41 is left when the colour flag goes and 0x01 when the side flag goes too.
      std::fill(expected.begin() + 11, expected.begin() + 17, 0);
      expected[17] &= ~0x80;
      expected[18] &= ~0x80;
    }
    if (c.sideFlags) {
      expected[17] &= ~0x40;
      expected[18] &= ~0x40;
    }
    EXPECT_EQ(Get(page), expected);
  }
}

TEST_F(TranslateTest, AFilterPageTooShortIsRefused) {
  // A 24-bit colour front takes the longest path, down to the flags in byte 18. Hence 18 bytes are
  // one too few and 19 are enough, and 10 fail although they hold both intensities.
  Put(s_.m_WindowData[SCANNER][FRONT], WindowBytes({0, 300, 300, 0, kMud, 5, 8}));
  struct {
    size_t length;
    bool result;
  } cases[] = {{0, false}, {9, false}, {10, false}, {18, false}, {19, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Page page;
    Put(page, Bytes(20, 0x41));
    // Cuts the page after it is filled, which also allows the empty case.
    page.SetSize(c.length);
    EXPECT_EQ(s_.ChangeFilterControlData(page), c.result);
  }
  // Without a colour window nothing beyond the intensities is needed.
  s_.m_WindowData[SCANNER][FRONT].SetSize(0);
  Page page;
  Put(page, Bytes(10, 0x41));
  EXPECT_TRUE(s_.ChangeFilterControlData(page));
}

// --- Duplex area -------------------------------------------------------------------

struct AreaCase {
  const char* what;
  uint32_t scanSide;
  // With automatic size the area is left alone even in a duplex scan.
  bool autoSize;
  uint32_t frontLeft, frontWidth, backLeft, backWidth;
  uint32_t left, width;  // of both windows afterwards
};

// The back is mirrored on the full width: its left edge becomes 10000 - left - width, and the
// result spans from the smaller left edge to the larger right one. In the third case the back,
// 8000 to 9500, turns into 500 to 2000; with the front's 8000 to 9000 that makes 500 to 9000, a
// width of 8500.
TEST_F(TranslateTest, OneWindowCoversBothSidesOfADuplexScan) {
  const AreaCase cases[] = {
      // The back seen from the front spans 8800 to 9800.
      {"front at the left edge", 2, false, 0, 1000, 200, 1000, 0, 9800},
      {"front inside", 3, false, 3000, 1000, 200, 1000, 3000, 6800},
      {"back left of the front", 2, false, 8000, 1000, 8000, 1500, 500, 8500},
      {"centred on the full width", 2, false, 4000, 2000, 4000, 2000, 4000, 2000},
      {"simplex", 0, false, 0, 1000, 200, 1000, 0, 1000},
      {"automatic size", 2, true, 0, 1000, 200, 1000, 0, 1000},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetScanSide(c.scanSide);
    ASSERT_TRUE(s_.m_ReadControl[DRIVER].SetModeField(Page::AUTO_SIZE, c.autoSize ? 1 : 0));
    Put(s_.m_WindowData[SCANNER][FRONT], WindowBytes({0, 300, 300, c.frontLeft, c.frontWidth}));
    Put(s_.m_WindowData[SCANNER][BACK], WindowBytes({1, 300, 300, c.backLeft, c.backWidth}));
    const Bytes backBefore = Get(s_.m_WindowData[SCANNER][BACK]);

    ASSERT_TRUE(s_.DuplexAreaChangeWindowData());
    const CTovWindowData& front = s_.m_WindowData[SCANNER][FRONT];
    EXPECT_EQ(front.GetDataContent(W::XAxisUpperLeft), c.left);
    EXPECT_EQ(front.GetDataContent(W::WindowWidth), c.width);
    // Judged by the front: where its area already is the result, the back has to keep its own. In
    // the simplex case the back therefore stays at 200 and 1000 instead of taking over 0 and 1000.
    if (c.left == c.frontLeft && c.width == c.frontWidth) {
      EXPECT_EQ(Get(s_.m_WindowData[SCANNER][BACK]), backBefore) << "nothing to change";
    } else {
      Bytes backExpected = backBefore;
      W b;
      Put(b, backExpected);
      // Left edge and width alone are copied to the back; its identifier, resolutions and
      // remaining fields stay.
      b.SetDataContent(W::XAxisUpperLeft, c.left);
      b.SetDataContent(W::WindowWidth, c.width);
      EXPECT_EQ(Get(s_.m_WindowData[SCANNER][BACK]), Get(b));
    }
  }
}

// ChangeSetWindow turns 2000 units from 700 into 10000 from 0 on both sides. Mirrored, the back
// starts at 10000 - 0 - 10000 = 0, so the common area equals the front's and both windows stay
// byte for byte.
TEST_F(TranslateTest, ScannerWindowsOfTheFullWidthNeedNoDuplexChange) {
  SetScanSide(2);
  for (const TovSide side : {FRONT, BACK}) {
    W window;
    Put(window, WindowBytes({static_cast<uint8_t>(side), 300, 300, 700, 2000}));
    ASSERT_TRUE(s_.ChangeSetWindow(window));
    Put(s_.m_WindowData[SCANNER][side], Get(window));
  }
  const Bytes front = Get(s_.m_WindowData[SCANNER][FRONT]);
  const Bytes back = Get(s_.m_WindowData[SCANNER][BACK]);
  ASSERT_TRUE(s_.DuplexAreaChangeWindowData());
  EXPECT_EQ(Get(s_.m_WindowData[SCANNER][FRONT]), front);
  EXPECT_EQ(Get(s_.m_WindowData[SCANNER][BACK]), back);
}

TEST_F(TranslateTest, TheDuplexChangeIsTracedAndFailsOnAWindowItCannotWrite) {
  ASSERT_TRUE(CTovTraceLog::Instance().Open("translate.log"));
  SetScanSide(2);
  Put(s_.m_WindowData[SCANNER][FRONT], WindowBytes({0, 300, 300, 0, 1000}));
  Put(s_.m_WindowData[SCANNER][BACK], WindowBytes({1, 300, 300, 200, 1000}));
  ASSERT_TRUE(s_.DuplexAreaChangeWindowData());
  // The complete list is compared, so a further trace line or another wording fails the test. The
  // old and new values are the front window's.
  EXPECT_EQ(TraceTexts(Temp("translate.log")),
            (std::vector<std::string>{"CTovVSRuva::DuplexAreaChangeWindowData start",
                                      "CTovVSRuva::DuplexAreaChangeWindowData old ULX = 0, new ULX = 0, "
                                      "old Width = 1000, new Width = 9800"}));

  // The first call has widened the front to 9800, so the original area is put back before the
  // failing one.
  Put(s_.m_WindowData[SCANNER][FRONT], WindowBytes({0, 300, 300, 0, 1000}));
  // Sixteen bytes end in the middle of the left edge, bytes 14 to 17, and lack the width
  // altogether.
  s_.m_WindowData[SCANNER][BACK].SetSize(16);
  EXPECT_FALSE(s_.DuplexAreaChangeWindowData());
}

// --- Image width ------------------------------------------------------------------

TEST_F(TranslateTest, TheImageIsNarrowerThanTheWindowByTheSensorsJoints) {
  // Reading through a const reference to the settings class requires these getters to be const.
  const CTovSetting& store = s_;
  struct {
    uint32_t resolution;
    uint32_t image, maxImage;
  } cases[] = {
      // 10200 units at MUD 1200: 2550 pixels at 300 dpi; the full width
      // 10000 units: 2500.
      {300, 2550 - 256, 2500 - 256},
      {600, 5100 - 512, 5000 - 512},
      {200, 1700 - 256, 1666 - 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    // The down resolution stays at 300 in each case, so the width has to follow the resolution
    // across. GetImageWidth takes that from the stored window, while the two maximum getters get
    // it as an argument.
    Put(s_.m_WindowData[SCANNER][BACK], WindowBytes({1, c.resolution, 300, 0, 10200}));
    EXPECT_EQ(store.GetImageWidth(SCANNER, BACK), c.image);
    // Pixels are units * dpi / 1200, rounded down, less the joints: at 200 dpi 10000 units give
    // 1666.7, so 1666 - 256 = 1410.
    EXPECT_EQ(store.GetMaxImageWidth(SCANNER, c.resolution), c.maxImage);
    EXPECT_EQ(store.GetMaxWidthPixels(SCANNER, FRONT, c.resolution), c.maxImage);
  }
  // Narrower than the joints: nothing is left, not a wrapped width.
  Put(s_.m_WindowData[DRIVER][FRONT], WindowBytes({0, 600, 600, 0, 1000}));
  // 1000 units at 600 dpi are 500 pixels, fewer than the 512 of the joints; a plain unsigned
  // subtraction would give a number just below 2^32.
  EXPECT_EQ(store.GetImageWidth(DRIVER, FRONT), 0u);
  EXPECT_EQ(store.GetImageWidth(RESAMPLING, FRONT), 0u) << "no window";
  EXPECT_EQ(store.GetMaxImageWidth(DRIVER, 600), 0u) << "no inquiry";
}

// --- Through the exports to the emulated device --------------------------------------

class TranslateDeviceTest : public OwnHomeTest {
 protected:
  // The order matters: the device is open before its information is handed over, the scanner
  // object is fetched after CreateVirtualScan, and the MODE SELECT comes last, since it already
  // travels through the library to the device.
  void SetUp() override {
    OwnHomeTest::SetUp();
    std::string error;
    ASSERT_TRUE(device_.Open(&error)) << error;
    ASSERT_EQ(CreateVirtualScan(), 1);
    const VirtualScanInfo info = device_.Info();
    ASSERT_EQ(SetDriverInformation(&info), 1);
    scanner_ = GetVirtualScanner();
    ASSERT_NE(scanner_, nullptr);
    const Bytes modeSelect = {0x15, 0x10, 0, 0, 12, 0};
    ASSERT_EQ(Write(modeSelect, {0, 0, 0, 0, 0x03, 0x06, 0, 0, kMud >> 8, kMud & 0xFF, 0, 0}), 0);
  }
  void TearDown() override {
    // Ends the life of the object scanner_ points to, so the pointer must not be used after this.
    DestroyVirtualScan();
    OwnHomeTest::TearDown();
  }

  // Emptying the list first makes forwarded show what this one write caused. The data is taken by
  // value, so the export works on a copy and the test can still compare its own bytes with the
  // library's.
  int Write(const Bytes& cdb, Bytes data) {
    device_.forwarded.clear();
    return ExecWrite(cdb.data(), data.data(), static_cast<uint32_t>(data.size()));
  }
  // The window the device holds, by GET WINDOW of its identifier.
  Bytes HeldWindow(uint8_t id) {
    const Bytes held = device_.Direct({0x25, 0, 0, 0, 0, id, 0, 0, 52, 0}, 52);
    // Dropping the 8 header bytes shifts the offsets: the composition is byte 25 here and byte 33
    // in the data of SET WINDOW.
    return Bytes(held.begin() + 8, held.end());
  }
  // The 4 header bytes stay in the answer, so offsets agree with those of PageBytes and the two
  // can be compared directly.
  Bytes HeldPage(uint8_t code) { return device_.Direct({0xD5, 0, code, 0, 20, 0}, 20); }

  // The lengths in both commands, 52 here and 20 in the next, have to match what WindowBytes and
  // PageBytes build.
  const Bytes kSetWindow = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
  const Bytes kDefineScanMode = {0xD6, 0x10, 0, 0, 20, 0};
  vstest::EmulatedDevice device_;
  // Borrowed from the library, not owned by the fixture.
  CTovVSRuva* scanner_ = nullptr;
};

TEST_F(TranslateDeviceTest, TheDeviceHoldsTheTranslatedWindow) {
  // Asked from the library after its set-up, because the emulated device has a limit of its own
  // and kMaxWidth applies to the stored inquiry of the other fixture.
  const uint32_t maxWidth = scanner_->GetMaxScanWidth(SCANNER);
  ASSERT_GT(maxWidth, 0u);
  for (const uint8_t id : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(id));
    const Bytes sent = WindowBytes({id, 1200, 1200, 500, kMud * 4, 0, 1});
    ASSERT_EQ(Write(kSetWindow, sent), 0);
    EXPECT_EQ(device_.forwarded, std::vector<uint8_t>{0x24});

    const Bytes held = HeldWindow(id);
    // CTovWindowData counts its fields from the header, so 8 zero bytes take the place of the one
    // HeldWindow cut off.
    Bytes whole(8, 0);
    whole.insert(whole.end(), held.begin(), held.end());
    W window;
    Put(window, whole);
    EXPECT_EQ(window.GetDataContent(W::WindowIdentifier), id);
    EXPECT_EQ(window.GetDataContent(W::XAxisResolution), 600u);
    EXPECT_EQ(window.GetDataContent(W::YAxisResolution), 1200u);
    EXPECT_EQ(window.GetDataContent(W::XAxisUpperLeft), 0u);
    EXPECT_EQ(window.GetDataContent(W::WindowWidth), maxWidth);
    EXPECT_EQ(window.GetDataContent(W::ImageComposition), W::kCompositionGray);
    EXPECT_EQ(window.GetDataContent(W::BitsPerPixel), 8u);
    EXPECT_EQ(window.GetDataContent(W::RGBFormat), 1u);
    // The library's copies: the driver's as sent, the scanner's as held.
    const TovSide side = id == 0 ? FRONT : BACK;
    EXPECT_EQ(Get(scanner_->m_WindowData[DRIVER][side]), sent);
    const Bytes scanner = Get(scanner_->m_WindowData[SCANNER][side]);
    // Compared from the descriptor on, since the held bytes come without a header.
    EXPECT_EQ(Bytes(scanner.begin() + 8, scanner.end()), held);
  }
}

TEST_F(TranslateDeviceTest, TheDriversAddOnPageDecidesTheScannersWindow) {
  // The add-on page stays with the library; the next window follows it.
  Bytes addOn = PageBytes(0x30);
  addOn[8] = 0x80;  // colour or grey detection
  ASSERT_EQ(Write(kDefineScanMode, addOn), 0);
  // Without the detection bit this window would go out as 300 by 200 dpi in grey; with it the
  // device has to hold 300 by 300 in colour.
  ASSERT_EQ(Write(kSetWindow, WindowBytes({0, 150, 150, 0, kMud * 4, 2, 8})), 0);
  const Bytes held = HeldWindow(0);
  EXPECT_EQ(held[2] << 8 | held[3], 300);  // across
  EXPECT_EQ(held[4] << 8 | held[5], 300);  // down
  EXPECT_EQ(held[25], W::kCompositionColor);
  EXPECT_EQ(held[26], 8);
}

TEST_F(TranslateDeviceTest, TheDeviceHoldsTheTranslatedPages) {
  Bytes readControl = PageBytes(0x32);
  // Also prepares the filter page below: with a one-sided scan the back's colour would be ignored
  // and the filters would stay on.
  readControl[6] = 2;  // duplex
  ASSERT_EQ(Write(kDefineScanMode, readControl), 0);
  EXPECT_EQ(HeldPage(0x32)[7], 1) << "both sides";

  Bytes filter = PageBytes(0x36);
  filter[7] = 4, filter[9] = 2;
  filter[11] = 1, filter[12] = 4;  // the back's drop-out colour cannot be applied
  ASSERT_EQ(Write(kDefineScanMode, filter), 0);
  EXPECT_EQ(device_.forwarded, std::vector<uint8_t>{0xD6});
  // Both intensities and the colours are gone, so what is left equals an empty page, while the
  // driver's copy keeps what was sent.
  EXPECT_EQ(HeldPage(0x36), PageBytes(0x36));
  EXPECT_EQ(Get(scanner_->m_FilterControl[DRIVER]), filter);
  EXPECT_EQ(Get(scanner_->m_FilterControl[SCANNER]), PageBytes(0x36));
}

}  // namespace translate_test
