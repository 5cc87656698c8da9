// DEFINE SCAN MODE: the scan-mode, drop-out and add-on pages the model
// hands to the virtual scanner library for sets of tag values, the custom
// colour cells that follow them, and the manual-feed bit read and written
// through GET SCAN MODE.
#include "driver_test_libs.h"
#include "model/ScanModePages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/TovDriverCommon.h"
#include "core/TraceLog.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "routed_driver_test_support.h"
#include "vscan_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using modeltest::Thrown;
using vstest::CallKind;

// Byte 4 is 0x14, which is 20, the length of the data that ModePage builds.
const Bytes kDefineCdb = {0xD6, 0x10, 0x00, 0x00, 0x14, 0x00};

using modeltest::Hex;

// A 20-byte page: the 4-byte header, the page code and length 14, then
// the bytes given by offset.
Bytes ModePage(uint8_t code, std::vector<std::pair<int, uint8_t>> bytes = {}) {
  // Offsets count from the start of the data, not from the page. The header takes 0 to 3, code and
  // length take 4 and 5, and the first byte that a caller fills is 6. That adds up as 4 + 2 + 14 =
  // 20.
  Bytes page(20, 0);
  page[4] = code;
  page[5] = 14;
  // The offsets are not range-checked, so they must stay within 0 to 19. Because the pairs are
  // written last, an offset of 4 or 5 would replace the code or the length.
  for (auto [at, value] : bytes) page[at] = value;
  return page;
}

// The scan-mode page: side, the flags byte (MF 0x80, BATCH 0x40,
// AUTO_SIZE 0x20, Platen 0x10) and the documents of the batch.
Bytes ScanMode(uint8_t side, uint8_t flags, uint16_t documents, bool renewal = false) {
  // A renewal is the same page with 0x80 added to its code. The document count goes high byte
  // first, so 300 (0x012C) would put 0x01 at 12 and 0x2C at 13.
  return ModePage(renewal ? 0xB2 : 0x32, {{6, side},
                                      {10, flags},
                                      {12, static_cast<uint8_t>(documents >> 8)},
                                      {13, static_cast<uint8_t>(documents)}});
}

// The expected drop-out page. Its defaults are what Baseline's tags produce, so a case names only
// the fields that its own tags change.
struct DropOut {
  uint8_t edge = 1;  // the intensity's least value
  uint8_t frontColour = 0, backColour = 0, frontEmphasis = 0, backEmphasis = 0;
  uint8_t frontFilter = 0, backFilter = 0;
  bool renewal = false;
  Bytes ToBytes() const {
    // Like the scan-mode page, a renewal adds 0x80 to the code, turning 0x36 into 0xB6. The bytes
    // not listed, such as 6 and 8 to 10, are expected to be 0.
    return ModePage(renewal ? 0xB6 : 0x36, {{7, edge},
                                        {11, frontColour},
                                        {12, backColour},
                                        {13, frontEmphasis},
                                        {14, backEmphasis},
                                        {15, frontFilter},
                                        {16, backFilter}});
  }
};

// The add-on page: bytes 7 (deskew, staple, double feed), 8 (colour or
// grey), 9 (moire, removal, continue, re-sampling, verify) and 10 to 14.
struct Addon {
  // All fields start at 0 because Baseline switches the page options off. There is no renewal
  // form, since a re-scan sends no add-on page.
  uint8_t b7 = 0, b8 = 0, b9 = 0;
  uint8_t detect[4] = {0, 0, 0, 0};
  uint8_t removeSetting = 0;
  Bytes ToBytes() const {
    return ModePage(0x30, {{7, b7},
                       {8, b8},
                       {9, b9},
                       {10, detect[0]},
                       {11, detect[1]},
                       {12, detect[2]},
                       {13, detect[3]},
                       {14, removeSetting}});
  }
};

constexpr uint8_t kBatch = 0x40, kAutoSize = 0x20, kManualFeed = 0x80;

// Puts the driver in a known state and reads back what it sent. A test changes tags or members,
// calls the driver, then picks the pages or cells out of the recorded calls by opcode.
class ScanModePagesTest : public vstest::RoutedDriverTest {
 protected:
  // The base set-up has to run first, because Baseline works on the driver that owner_ refers to.
  void SetUp() override {
    RoutedDriverTest::SetUp();
    Baseline(*owner_);
  }

  // Simplex front, no size yet, every page option off; both sides offer
  // every drop-out and emphasis colour.
  static void Baseline(RuvaDriverC& d) {
    DriverMembersC& m = *d.Members();
    ModelCapabilities& caps = m.m_Caps;
    caps.dropOutFront = caps.dropOutBack = caps.dropOutRgb = 1;
    caps.emphasisRed = caps.emphasisGreen = caps.emphasisBlue = caps.emphasisCustom = 1;
    // The colours and the custom colour's RGB and range are kept per
    // window, front and back.
    for (SDKTagBaseC* tag : std::initializer_list<SDKTagBaseC*>{&d.DropOut, &d.ColorEmphasis,
                                                                &d.DropOutRGB, &d.DropOutRange})
      tag->ResolveIndexTags();
    // Side selection rests on two members. The duplex cases set only m_bDuplex and leave
    // m_bSimplexFront at 1, so duplex takes precedence over the simplex side.
    m.m_bSimplexFront = 1;
    m.m_bDuplex = 0;
    m.m_wBatchPageCount = 0;
    // One window on each side. A test that gives windows 2 and -2 a meaning of their own must
    // raise both counts.
    SetLong(d.WindowCountFront, 1);
    SetLong(d.WindowCountBack, 1);
    // Each tag is cleared through SetAll in windows -2 to 2, so no value that depends on the
    // window can show through when a test selects another one.
    for (SDKTagLongC* tag :
         std::initializer_list<SDKTagLongC*>{&d.EdgeEmphasisIntensity,
                                             &d.DropOut,
                                             &d.ColorEmphasis,
                                             &d.DropOutRGB,
                                             &d.DropOutRange,
                                             &d.DetectPageType,
                                             &d.TovDeskew,
                                             &d.TagMoireRemove,
                                             &d.TransparentAndGroundColorRemoveEnable,
                                             &d.FeederJamless,
                                             &d.DetectDoubleFeedLength,
                                             &d.DetectDoubleFeedThickness,
                                             &d.DetectDoubleFeedUltrasonic,
                                             &d.AutoDeskew,
                                             &d.DetectStaple,
                                             &d.VerifyCount,
                                             &d.ManualFeedEx,
                                             &d.ScanType,
                                             &d.TagPreScan,
                                             &d.TagSpreadSize,
                                             &d.ReverseScanType})
      SetAll(d, *tag, 0);
    // Edge emphasis on at its least intensity.
    SetLong(d.EdgeEmphasis, 1);
    // The loop above cleared the intensity, and a least value of 1 must be written again to match
    // the default edge byte of DropOut. With the emphasis off, the page would carry 0 instead.
    SetLong(d.EdgeEmphasisIntensity, 1);
  }
  // A value in every window, front and back.
  static void SetAll(RuvaDriverC& d, SDKTagLongC& tag, long v) {
    // SetLong writes through the selected window, so the selection has to move for each write and
    // is put back afterwards. Tests depend on that, because DefineScanMode works from the current
    // window.
    const long window = d.CurrentWindow();
    for (long w = -2; w <= 2; ++w) {
      d.SelectWindow(w);
      SetLong(tag, v);
    }
    d.SelectWindow(window);
  }
  // The tag in every front (back) window, as the per-side views set it.
  static void SetSide(RuvaDriverC& d, SDKTagLongC& tag, long v, bool front) {
    // Front windows are positive and back windows negative, so front gives 1 and 2, back gives -1
    // and -2. Window 0 is not written.
    for (long w : {1L, 2L}) SetIn(d, front ? w : -w, tag, v);
  }
  static void SetIn(RuvaDriverC& d, long window, SDKTagLongC& tag, long v) {
    // The selection is saved and restored, so calls for different windows can follow one another
    // without affecting what the test itself selected.
    const long current = d.CurrentWindow();
    d.SelectWindow(window);
    SetLong(tag, v);
    d.SelectWindow(current);
  }

  // The data of the DEFINE SCAN MODE writes, in order.
  std::vector<Bytes> Pages() {
    // Collects from all recorded calls, so a test that calls the driver twice resets the library
    // in between. The checks inside do not stop the loop: a page with a wrong CDB is reported and
    // still returned.
    std::vector<Bytes> pages;
    for (const vstest::Call* call : Calls()) {
      if (call->cdb[0] != 0xD6) continue;
      EXPECT_EQ(call->kind, CallKind::Write);
      EXPECT_EQ(CdbOf(*call), kDefineCdb);
      pages.push_back(WrittenOf(*call));
    }
    return pages;
  }
  // The SENDs of colour cells: the CDB byte 4 and the data.
  std::vector<std::pair<uint8_t, Bytes>> CellSends() {
    // Cells are recognised by opcode 0x2A alone. The operation panel's state is sent back with the
    // same opcode, so in a test with a separation that transfer would be listed here too.
    std::vector<std::pair<uint8_t, Bytes>> sends;
    for (const vstest::Call* call : Calls())
      if (call->cdb[0] == 0x2A) sends.emplace_back(call->cdb[4], WrittenOf(*call));
    return sends;
  }
};

// One row of the table: changes to make on top of Baseline, the arguments for DefineScanMode and
// the three pages expected. The last two pages may be left out, which means that they stay as
// Baseline makes them.
struct PageCase {
  PageCase(const char* n, std::function<void(RuvaDriverC&)> s, int b, int samplesValue, int colour,
           Bytes page, DropOut d = {}, Addon a = {})
      : name(n),
        setup(std::move(s)),
        batch(b),
        samples(samplesValue),
        dropOutColor(colour),
        scanMode(std::move(page)),
        dropOut(d),
        addon(a) {}
  const char* name;
  // Runs after Baseline and after the library's reset, so it needs to hold only the differences
  // and must not cause device traffic, which would upset the count of three calls.
  std::function<void(RuvaDriverC&)> setup;
  int batch;
  // 1 is a grey scan and 3 a colour scan. A value of 0 leaves the choice to the tags.
  int samples;
  // 0 keeps the colours of the tags. Other values are one above the code in the page: 3 is sent as
  // 2, and 5 as 4.
  int dropOutColor;
  Bytes scanMode;
  DropOut dropOut;
  Addon addon;
};

// Each row runs on a driver of its own and is checked for the bytes and order of the three pages,
// and for the batch state that the driver keeps for later calls.
TEST_F(ScanModePagesTest, PagesForSetsOfTagValues) {
  const std::vector<PageCase> cases = {
      {"simplex front, automatic size before a size is known",
       [](RuvaDriverC& d) { d.Members()->m_wBatchPageCount = 5; }, 1, 0, 0,
       ScanMode(0, kBatch | kAutoSize, 5)},
      {"simplex front with the front's size known",
       [](RuvaDriverC& d) {
         // Index 0 is the front's record and index 1 the back's. The front's known size is enough
         // to drop AUTO_SIZE, leaving only the batch bit, 0x40.
         d.Members()->m_ScanArea[0].bSizeNotice = 1;
         d.Members()->m_ScanArea[1].bSizeNotice = 0;
       },
       1, 0, 0, ScanMode(0, kBatch, 0)},
      {"simplex back takes the back's size record",
       [](RuvaDriverC& d) {
         // Only the front's size is known, yet AUTO_SIZE stays, because a back scan looks at index
         // 1. The batch argument is 0, so the flags come to 0x20 alone.
         d.Members()->m_bSimplexFront = 0;
         d.Members()->m_ScanArea[0].bSizeNotice = 1;
       },
       0, 0, 0, ScanMode(1, kAutoSize, 0)},
      {"automatic size off, a batch of 7 pages",
       [](RuvaDriverC& d) {
         // Clearing the tag removes AUTO_SIZE even though no size is known. The cases that expect
         // the bit rely on the tag's initial value, as Baseline does not write it.
         SetLong(d.TagAutoSize, 0);
         d.Members()->m_wBatchPageCount = 7;
       },
       1, 0, 0, ScanMode(0, kBatch, 7)},
      {"duplex counts sheets of a front and a back page",
       [](RuvaDriverC& d) {
         // The count is halved and rounded up, since an odd last page still takes a sheet: 7 pages
         // make 4 documents.
         SetLong(d.TagAutoSize, 0);
         d.Members()->m_bDuplex = 1;
         d.Members()->m_wBatchPageCount = 7;
       },
       1, 0, 0, ScanMode(2, kBatch, 4)},
      {"duplex reversed",
       [](RuvaDriverC& d) {
         // Reversing changes the side byte from 2 to 3 but not the count, so 6 pages are 3 sheets.
         SetLong(d.TagAutoSize, 0);
         d.Members()->m_bDuplex = 1;
         d.Members()->m_wBatchPageCount = 6;
         SetLong(d.ReverseScanType, 1);
       },
       1, 0, 0, ScanMode(3, kBatch, 3)},
      {"a spread duplex page counts as one",
       [](RuvaDriverC& d) {
         // Both capability fields are set along with the tag. The halving is then skipped and 6
         // pages stay 6 documents, while the side byte remains 2 for duplex.
         SetLong(d.TagAutoSize, 0);
         d.Members()->m_bDuplex = 1;
         d.Members()->m_wBatchPageCount = 6;
         d.Members()->m_Caps.spreadSizeSupported = d.Members()->m_Caps.spreadSizeRead = 1;
         SetLong(d.TagSpreadSize, 1);
       },
       1, 0, 0, ScanMode(2, kBatch, 6)},
      // The prescan is the panel's: without the panel's window the batch
      // is no prescan's.
      {"a prescan without the panel is no prescan",
       [](RuvaDriverC& d) {
         // Batch bit, AUTO_SIZE and the count of 9 go out as they would for an ordinary page.
         d.TagPreScan.SetLong(0, 1);
         d.Members()->m_wBatchPageCount = 9;
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 9)},
      {"feeder scan types are no platen",
       [](RuvaDriverC& d) {
         // Neither the manual-feed bit 0x80 nor the platen bit 0x10 may appear, so with batch 0
         // only AUTO_SIZE is left.
         d.ManualFeedEx.SetLong(0, 2);
         SetLong(d.ScanType, 3);
       },
       0, 0, 0, ScanMode(0, kAutoSize, 0)},
      {"drop-out and emphasis colours of a grey scan; a drop-out hides its side's emphasis",
       [](RuvaDriverC& d) {
         // The front has no drop-out, so its emphasis 3 is sent. The back has drop-out 2, so its
         // emphasis 1 is sent as 0.
         SetLong(d.EdgeEmphasisIntensity, 3);
         d.Members()->m_bDuplex = 1;
         SetSide(d, d.ColorEmphasis, 3, true);
         SetSide(d, d.DropOut, 2, false);
         SetSide(d, d.ColorEmphasis, 1, false);
       },
       1, 1, 0, ScanMode(2, kBatch | kAutoSize, 0),
       DropOut{.edge = 3, .backColour = 2, .frontEmphasis = 3}},
      {"edge emphasis off sends no intensity, whatever the intensity keeps",
       [](RuvaDriverC& d) {
         SetLong(d.EdgeEmphasisIntensity, 4);
         SetLong(d.EdgeEmphasis, 0);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{.edge = 0}},
      {"the drop-out argument replaces both sides' colour",
       [](RuvaDriverC& d) {
         // Argument 3 becomes code 2 on both sides. The front shows the replacement, since its tag
         // says 1.
         d.Members()->m_bDuplex = 1;
         SetSide(d, d.DropOut, 1, true);
         SetSide(d, d.DropOut, 2, false);
       },
       1, 1, 3, ScanMode(2, kBatch | kAutoSize, 0), DropOut{.frontColour = 2, .backColour = 2}},
      {"a simplex scan sets its own side's colours only",
       [](RuvaDriverC& d) {
         // The front's colours are set as well but must come out as 0, leaving the back's emphasis
         // as the one colour in the page.
         d.Members()->m_bSimplexFront = 0;
         SetSide(d, d.DropOut, 1, true);
         SetSide(d, d.ColorEmphasis, 3, true);
         SetSide(d, d.ColorEmphasis, 3, false);
       },
       1, 1, 0, ScanMode(1, kBatch | kAutoSize, 0), DropOut{.backEmphasis = 3}},
      {"a colour scan sends no colours",
       [](RuvaDriverC& d) {
         // With samples 3 both the tags' colours and the drop-out argument 2 are ignored, so the
         // plain drop-out page is expected.
         d.Members()->m_bDuplex = 1;
         SetSide(d, d.DropOut, 1, true);
         SetSide(d, d.ColorEmphasis, 2, false);
       },
       1, 3, 2, ScanMode(2, kBatch | kAutoSize, 0)},
      {"the samples argument below 1 takes the tag's colour mode",
       [](RuvaDriverC& d) {
         // Samples is 0 and the tags say three samples of 8 bits, so the scan counts as colour and
         // the front's drop-out 1 is left out, just as with an explicit 3.
         SetMode(d, 3, 8);
         SetSide(d, d.DropOut, 1, true);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0)},
      {"colour-or-grey detection clears the colours",
       [](RuvaDriverC& d) {
         // Threshold 5 and amount 3 become the first two detection bytes. The 16 and 2 after them
         // come from no tag set in this row, and the other row with detection expects the same
         // two.
         SetSide(d, d.DropOut, 1, true);
         SetSide(d, d.ColorEmphasis, 2, true);
         SetLong(d.DetectPageType, 1);
         SetLong(d.DetectPageTypeThreshold, 5);
         SetLong(d.DetectPageTypeAmount, 3);
       },
       1, 1, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{},
       Addon{.b8 = 0x80, .detect = {5, 3, 16, 2}}},
      {"moire reduction 1 sets neither bit", [](RuvaDriverC& d) { SetLong(d.TagMoireRemove, 1); },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0)},
      // High-speed reduction is not offered at exactly 300 dpi.
      {"moire reduction 2: high speed",
       [](RuvaDriverC& d) {
         // The resolution must be changed before the option is chosen, because the choice depends
         // on it.
         d.XResolution.SetRatValue(0, SDKRatC(200));
         SetLong(d.TagMoireRemove, 2);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{}, Addon{.b9 = 0x80}},
      {"moire reduction 3: high quality", [](RuvaDriverC& d) { SetLong(d.TagMoireRemove, 3); }, 1,
       0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{}, Addon{.b9 = 0x40}},
      {"back-page removal, re-sampling, jam-less feed and verify",
       [](RuvaDriverC& d) {
         // The options share byte 9, where 0x20, 0x10, 0x08 and 0x02 add up to 0x3A. The manual
         // removal setting travels separately, as the 7 in byte 14.
         SetLong(d.TransparentAndGroundColorRemoveEnable, 1);
         SetLong(d.TransparentAndGroundColorRemoveManual, 7);
         d.Members()->m_ReSamplingState = {1, 1};
         SetLong(d.FeederJamless, 1);
         SetLong(d.VerifyCount, 1);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{},
       Addon{.b9 = 0x20 | 0x10 | 0x08 | 0x02, .removeSetting = 7}},
      {"an undecided re-sampling state sets no bit",
       [](RuvaDriverC& d) {
         // The first element decides: {0, 1} leaves byte 9 at 0, while {1, 1} in the row above
         // contributes its bit.
         d.Members()->m_ReSamplingState = {0, 1};
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0)},
      {"double feed, staple and the device's deskew",
       [](RuvaDriverC& d) {
         // Five switches are turned on together, and the expected 0x37 has five bits set.
         SetLong(d.DetectDoubleFeedLength, 1);
         SetLong(d.DetectDoubleFeedThickness, 1);
         SetLong(d.DetectDoubleFeedUltrasonic, 1);
         SetLong(d.DetectStaple, 1);
         SetLong(d.AutoDeskew, 1);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{}, Addon{.b7 = 0x37}},
      {"the driver's deskew of a grey page: skew detection only",
       [](RuvaDriverC& d) { SetLong(d.TovDeskew, 1); }, 1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0),
       DropOut{}, Addon{.b7 = 0x40}},
      {"the driver's deskew of a black-and-white page",
       [](RuvaDriverC& d) {
         // ModeEx 0x110000 selects filter 1. Both filter bytes carry it although the scan is
         // simplex, unlike the colours, which follow the scanned side.
         SetLong(d.TovDeskew, 1);
         SetMode(d, 1, 1);
         d.ModeEx.SetLong(0, 0x110000);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{.frontFilter = 1, .backFilter = 1},
       Addon{.b7 = 0x40}},
      {"the driver's deskew of an error-diffused page",
       [](RuvaDriverC& d) {
         // Same tags as the row before except for ModeEx, whose 0x10 moves the filter from 1 to 2.
         SetLong(d.TovDeskew, 1);
         SetMode(d, 1, 1);
         d.ModeEx.SetLong(0, 0x110010);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{.frontFilter = 2, .backFilter = 2},
       Addon{.b7 = 0x40}},
      {"a dithered page keeps the device's own filter",
       [](RuvaDriverC& d) {
         // With 0x100 in ModeEx both filter bytes stay 0, while the skew-detection bit 0x40 is
         // still sent.
         SetLong(d.TovDeskew, 1);
         SetMode(d, 1, 1);
         d.ModeEx.SetLong(0, 0x110100);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{}, Addon{.b7 = 0x40}},
      {"with detection the mode is the ACD binary mode's",
       [](RuvaDriverC& d) {
         // The two modes are made to disagree. ModeEx would give filter 2 and ACDBinaryMode gives
         // 1, so the expected 1 shows which of them was used.
         SetLong(d.TovDeskew, 1);
         SetMode(d, 1, 1);
         d.ModeEx.SetLong(0, 0x110010);
         SetLong(d.DetectPageType, 1);
         d.ACDBinaryMode.SetLong(0, 0x110000);
         SetLong(d.DetectPageTypeThreshold, 2);
         SetLong(d.DetectPageTypeAmount, 2);
       },
       1, 0, 0, ScanMode(0, kBatch | kAutoSize, 0), DropOut{.frontFilter = 1, .backFilter = 1},
       Addon{.b7 = 0x40, .b8 = 0x80, .detect = {2, 2, 16, 2}}},
  };
  // Fresh gives each row a new driver, so tags and members changed by an earlier row cannot reach
  // a later one.
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    RuvaDriverC& d = Fresh();
    // The scanner's options are read once, before the case: a resolution
    // set asks for them (the page sizes that may turn).
    d.OptionUnit.GetLong(0);
    // Drops the calls made so far, including those of the option read just above. Without this
    // they would be counted with the three pages.
    Control<vstest::ResetFn>("VsTestReset")();
    Baseline(d);
    c.setup(d);
    // The last two arguments are the custom colour's RGB and range, which matter only with a
    // custom drop-out and are 0 for the table.
    EXPECT_EQ(d.DefineScanMode(c.batch, c.samples, 0, c.dropOutColor, 0, 0), 0);
    const std::vector<Bytes> pages = Pages();
    // Has to be an ASSERT, because the lines below index the three pages.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(Hex(pages[0]), Hex(c.scanMode));
    EXPECT_EQ(Hex(pages[1]), Hex(c.dropOut.ToBytes()));
    EXPECT_EQ(Hex(pages[2]), Hex(c.addon.ToBytes()));
    EXPECT_EQ(Calls().size(), 3u) << "no colour cells without a custom colour";
    // Compared with the flag in the expected page rather than with the argument, as this member is
    // what a re-scan sends again.
    EXPECT_EQ(d.Members()->m_bBatchMode, (c.scanMode[10] & kBatch) ? 1 : 0);
    // Joins the two count bytes again; the shift binds tighter than the or. For the duplex row of
    // 7 pages this is 0 << 8 | 4, so the member holds sheets, not pages.
    EXPECT_EQ(d.Members()->m_wBatchDocuments, c.scanMode[12] << 8 | c.scanMode[13]);
  }
}

TEST_F(ScanModePagesTest, AReScanRenewsThePagesAndSendsNoAddOnPage) {
  RuvaDriverC& d = *owner_;
  SetLong(d.TagAutoSize, 0);
  SetLong(d.TagMoireRemove, 2);
  d.Members()->m_bReScan = 1;
  // The member and the argument are set to opposite values, here 1 against 0 and further down 0
  // against 1, so each page shows which of the two was followed.
  d.Members()->m_bBatchMode = 1;
  EXPECT_EQ(d.DefineScanMode(0, 0, 0, 0, 0, 0), 0);
  const std::vector<Bytes> pages = Pages();
  ASSERT_EQ(pages.size(), 2u);
  // The batch bit last sent, not the argument.
  EXPECT_EQ(Hex(pages[0]), Hex(ScanMode(0, kBatch, 0, true)));
  EXPECT_EQ(Hex(pages[1]), Hex(DropOut{.renewal = true}.ToBytes()));

  // m_bReScan is not set again: the second call is still expected to send the renewal code, so the
  // call itself leaves the re-scan state on.
  d.Members()->m_bBatchMode = 0;
  Control<vstest::ResetFn>("VsTestReset")();
  EXPECT_EQ(d.DefineScanMode(1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Hex(Pages()[0]), Hex(ScanMode(0, 0, 0, true)));
}

// A job that ends with this page: the device takes its operation panel
// anew, the scan-mode page marks the separation, and the mark is used up.
TEST_F(ScanModePagesTest, ASeparationAtThisPageIsSentOnceWithThePanelStateResent) {
  RuvaDriverC& d = *owner_;
  SetLong(d.TagAutoSize, 0);
  d.Members()->m_ScannerSeparation.SetThisPage();
  EXPECT_EQ(d.DefineScanMode(1, 0, 0, 0, 0, 0), 0);
  const std::vector<const vstest::Call*> calls = Calls();
  // Guards the indexing of the first two calls, the panel exchange that comes before any page.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0]->cdb[0], 0x28) << "the panel is read";
  EXPECT_EQ(calls[1]->cdb[0], 0x2A) << "and sent back";
  // The state must go back at the length at which it was read.
  EXPECT_EQ(calls[1]->length, calls[0]->length);
  Bytes separated = ScanMode(0, kBatch, 0);
  // The separation mark is bit 0x80 of byte 14, which ScanMode leaves at 0.
  separated[14] = 0x80;
  EXPECT_EQ(Hex(Pages()[0]), Hex(separated));
  EXPECT_TRUE(d.Members()->m_ScannerSeparation.IsNone());

  // The same driver is called again without touching the separation, so a mark left over from the
  // first call would show up in this page.
  Control<vstest::ResetFn>("VsTestReset")();
  EXPECT_EQ(d.DefineScanMode(1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Calls()[0]->cdb[0], 0xD6) << "no panel exchange without a separation";
  EXPECT_EQ(Hex(Pages()[0]), Hex(ScanMode(0, kBatch, 0)));
}

// A separation by the batch partition is carried out with the next scan
// mode; one by the panel's button stays for the page flow.
TEST_F(ScanModePagesTest, APartitionSeparationIsUsedUpByTheScanMode) {
  RuvaDriverC& d = *owner_;
  struct Case {
    int32_t kind, after;
  };
  // Kind 2 is cleared to 0 by the call, while 1 and 0 come out as they went in. The member is
  // written afresh on each round, so the order of the rows does not matter.
  for (const Case& c : {Case{2, 0}, Case{1, 1}, Case{0, 0}}) {
    d.Members()->m_nSeparationKind = c.kind;
    EXPECT_EQ(d.DefineScanMode(1, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(d.Members()->m_nSeparationKind, c.after) << c.kind;
  }
}

TEST_F(ScanModePagesTest, AFailedPageLeavesTheLaterPagesUnsent) {
  RuvaDriverC& d = *owner_;
  // The result applies to the DEFINE SCAN MODE opcode, so the scan-mode page, being the first of
  // the three, is the one that fails.
  SetResult(0xD6, -4999);
  SetSense(vstest::Sense(5, 0x2400));
  d.SelectWindow(0);
  // Thrown runs the call and gives 0 when nothing was thrown, so any other value means that the
  // failure reached the caller as an exception.
  EXPECT_NE(Thrown([&] { d.DefineScanMode(1, 1, 0, 0, 0, 0); }), 0);
  EXPECT_EQ(Calls().size(), 1u);
  // The window selection must be as before even when the call leaves by an exception.
  EXPECT_EQ(d.CurrentWindow(), 0);
}

TEST_F(ScanModePagesTest, TheDeskewFilterModeIsTraced) {
  RuvaDriverC& d = *owner_;
  // Logging has to be on before the call, or there would be no trace to compare.
  SetWriteLog(1);
  SetLong(d.TovDeskew, 1);
  SetMode(d, 1, 1);
  d.ModeEx.SetLong(0, 0x110010);
  d.DefineScanMode(1, 0, 0, 0, 0, 0);
  const std::vector<std::string> trace = TraceTexts();
  // The mode is traced in decimal: 0x110010 is 1114112 + 16 = 1114128.
  const std::vector<std::string> expected = {"SCSI_DefineScanMode lModeExValue = 1114128",
                                             "Filter mode is ErrorDiffusion", "DefineScanMode"};
  // Only the last three entries are compared, because the tag writes above may leave traces of
  // their own. The size check keeps end() - 3 within the vector.
  ASSERT_GE(trace.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(trace.end() - 3, trace.end()), expected);
}

TEST_F(ScanModePagesTest, ManualFeedIsReadAndWrittenOnTheDevicesPage) {
  RuvaDriverC& d = *owner_;
  // Byte 2 names page 0x32, the scan-mode page, and byte 4 asks for its 20 bytes.
  const Bytes getCdb = {0xD5, 0x00, 0x32, 0x00, 0x14, 0x00};
  // The device's page: both sides, BATCH and AUTO_SIZE, 12 documents.
  const Bytes device = ScanMode(2, kBatch | kAutoSize | kManualFeed, 12);
  SetReadData(0xD5, device);

  // With true as the second argument the value is not used, and the result is the manual-feed bit
  // of the page read, which is set in this one.
  EXPECT_EQ(d.ScanModeManualFeed(0, true), 1);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u) << "a query writes nothing";
  EXPECT_EQ(calls[0]->kind, CallKind::Read);
  EXPECT_EQ(CdbOf(*calls[0]), getCdb);
  EXPECT_EQ(calls[0]->length, 20u);

  // Values 0 and 2 both clear the bit and 1 sets it. The call returns the value it was given, so 2
  // comes back as 2 although it writes the same page as 0.
  struct {
    int value;
    uint8_t flags;
  } const cases[] = {
      {0, kBatch | kAutoSize}, {1, kBatch | kAutoSize | kManualFeed}, {2, kBatch | kAutoSize}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Control<vstest::ResetFn>("VsTestReset")();
    // The reset also drops the prepared read data, so it must be supplied again before each call.
    SetReadData(0xD5, device);
    // Starts at 0 so that the 1 checked below can only come from the BATCH bit of the device's
    // page.
    d.Members()->m_bBatchMode = 0;
    EXPECT_EQ(d.ScanModeManualFeed(c.value, false), c.value);
    calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(CdbOf(*calls[0]), getCdb);
    EXPECT_EQ(CdbOf(*calls[1]), kDefineCdb);
    // The page is read, changed in one bit and written back. Side 2, both other flags and the 12
    // documents must survive, or a change of manual feed would alter the rest of the scan mode.
    EXPECT_EQ(Hex(WrittenOf(*calls[1])), Hex(ScanMode(2, c.flags, 12)));
    EXPECT_EQ(d.Members()->m_bBatchMode, 1);
  }

  Control<vstest::ResetFn>("VsTestReset")();
  SetReadData(0xD5, ScanMode(0, 0, 0));
  EXPECT_EQ(d.ScanModeManualFeed(0, true), 0);
}

#ifdef VX_TEST_RIRODO_LIB

// Red is the lowest byte: pure red is 0x000000FF and pure blue 0x00FF0000.
constexpr uint32_t PackedRgb(uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; }

// The target colour and the range close the cell data as two 32-bit values. The data must hold at
// least 8 bytes, as the iterator would otherwise start before its beginning.
Bytes Tail(const Bytes& data) { return Bytes(data.end() - 8, data.end()); }
// Both values go high byte first. Red with range 40 gives 00 00 00 FF 00 00 00 28.
Bytes TargetAndRange(uint32_t target, uint32_t range) {
  Bytes b;
  for (uint32_t v : {target, range})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  return b;
}

class CustomColourPagesTest : public ScanModePagesTest {
 protected:
  void SetUp() override {
    ScanModePagesTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // library.
    ASSERT_TRUE(LoadDialogLibrary(VX_TEST_RIRODO_LIB));
  }
};

TEST_F(CustomColourPagesTest, EachSidesCustomColourSendsItsCells) {
  RuvaDriverC& d = *owner_;
  d.Members()->m_bDuplex = 1;
  SetLong(d.WindowCountFront, 2);
  SetLong(d.WindowCountBack, 2);
  // Front: a custom drop-out (it wins over the custom emphasis); back: a
  // custom emphasis; each with the RGB and range of its side's window.
  SetSide(d, d.DropOut, 4, true);
  // The front gets both custom colours on purpose, so that two sends instead of three show that
  // its emphasis was dropped.
  SetSide(d, d.ColorEmphasis, 4, true);
  SetSide(d, d.ColorEmphasis, 4, false);
  // Windows 1 and -1 are given green, which is expected nowhere. If the cells were built from the
  // wrong window of a side, the compared tail would show it.
  SetIn(d, 1, d.DropOutRGB, PackedRgb(0, 255, 0));
  SetIn(d, -1, d.DropOutRGB, PackedRgb(0, 255, 0));
  SetIn(d, 2, d.DropOutRGB, PackedRgb(255, 0, 0));
  SetIn(d, 2, d.DropOutRange, 40);
  SetIn(d, -2, d.DropOutRGB, PackedRgb(0, 0, 255));
  SetIn(d, -2, d.DropOutRange, 20);
  // Window 2 and window -2 both name the sheet's second front and back
  // windows.
  for (long window : {2L, -2L}) {
    SCOPED_TRACE(window);
    Control<vstest::ResetFn>("VsTestReset")();
    d.SelectWindow(window);
    EXPECT_EQ(d.DefineScanMode(1, 1, 0, 0, 0, 0), 0);

    const std::vector<Bytes> pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1][11], 4);
    EXPECT_EQ(pages[1][13], 0) << "the front's emphasis reads 0 under its drop-out";
    EXPECT_EQ(pages[1][14], 4);
    const auto sends = CellSends();
    // One send for each side, the front's first, which the indexing below depends on.
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].first, 0x80 | 29) << "front drop-out cells";
    EXPECT_EQ(Hex(Tail(sends[0].second)), Hex(TargetAndRange(PackedRgb(255, 0, 0), 40)));
    // More than the 8 bytes of target and range, so there is cell data in front of them.
    EXPECT_GT(sends[0].second.size(), 10u);
    EXPECT_EQ(sends[1].first, 0x80 | 0x40 | 60) << "back emphasis cells";
    EXPECT_EQ(Hex(Tail(sends[1].second)), Hex(TargetAndRange(PackedRgb(0, 0, 255), 20)));
    // The cells come after the pages.
    EXPECT_EQ(Calls()[0]->cdb[0], 0xD6);
    // The third call is still a page, so no cells were sent between the pages.
    EXPECT_EQ(Calls()[2]->cdb[0], 0xD6);
    EXPECT_EQ(d.CurrentWindow(), window) << "the window selection is restored";
  }
}

TEST_F(CustomColourPagesTest, TheArgumentsReplaceTheColourAndItsCells) {
  RuvaDriverC& d = *owner_;
  // Simplex front on window 0, which reads window 1: the cells still go
  // as the front's.
  d.SelectWindow(0);
  // The tags say red with range 40 and the arguments green with range 30, so the tail of the cells
  // shows which were used.
  SetAll(d, d.DropOutRGB, PackedRgb(255, 0, 0));
  SetAll(d, d.DropOutRange, 40);
  EXPECT_EQ(d.DefineScanMode(1, 1, 0, 5, PackedRgb(0, 255, 0), 30), 0);
  EXPECT_EQ(Pages()[1][11], 4);
  const auto sends = CellSends();
  ASSERT_EQ(sends.size(), 1u);
  // The same code as for a front drop-out from window 2, although window 0 is neither a front nor
  // a back number.
  EXPECT_EQ(sends[0].first, 0x80 | 29);
  EXPECT_EQ(Hex(Tail(sends[0].second)), Hex(TargetAndRange(PackedRgb(0, 255, 0), 30)));
}

TEST_F(CustomColourPagesTest, AColourScanSendsNoCells) {
  RuvaDriverC& d = *owner_;
  d.Members()->m_bDuplex = 1;
  // Both sides ask for a custom colour, so the samples value of 3 is what holds the cells back.
  // The three pages themselves are still sent.
  SetSide(d, d.DropOut, 4, true);
  SetSide(d, d.ColorEmphasis, 4, false);
  EXPECT_EQ(d.DefineScanMode(1, 3, 0, 0, 0, 0), 0);
  EXPECT_TRUE(CellSends().empty());
  EXPECT_EQ(Calls().size(), 3u);
}

#endif  // VX_TEST_RIRODO_LIB

}  // namespace
