// Document place, scanning side and read-side tags: the choices that the feed
// capabilities give, and the views over ScanType, TagBlankSkip,
// ReverseScanType, TagSpreadSize, ScanAhead and TwainScanMode.
#include "tags/DocumentPlaceTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "kit/model.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;
using Longs = std::vector<long>;

std::vector<std::string> Texts(SDKTagBaseC& tag) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < tag.BuildChoices()->Count(); ++i)
    texts.push_back(tag.ChoiceToText(static_cast<int>(i), 0));
  return texts;
}

class DocumentPlaceTagsTest : public tagtest::ModelDriver {
 protected:
  // The model skips blank pages and scans folios.
  DocumentPlaceTagsTest() {
    Caps().blankSkipSupported = 1;
    Caps().spreadSizeSupported = 1;
  }
};

TEST_F(DocumentPlaceTagsTest, ChoicesOfAFeederOnlyDuplexModel) {
  const auto list = [](uint16_t number, bool saved, uint32_t twain, Longs values) {
    return tagtest::Built(number, saved, twain, ChoiceKind::List, std::move(values));
  };
  const tagtest::TagRow rows[] = {
      {driver.DocumentPlace, list(0, true, 0, {0, 2})},
      {driver.TwainScanTypeAuto, list(2175, false, 0x805e, {0})},
      {driver.TwainDocumentPlace, list(2177, false, 0x8062, {2})},
      {driver.ReverseScanType, list(1797, true, 0x800e, {0, 1})},
      {driver.TagReadPage, list(0, false, 0, {0, 2, 6, 3, 7, 1})},
      {driver.ScanSide, list(0, false, 0, {0, 2, 6, 8})},
      {driver.TwainScanModeEx, list(0, false, 0, {0, 1, 2})},
      {driver.FrontBack, list(0, false, 0, {0, 1})},
  };
  tagtest::ExpectRows(rows);
  // Duplex is offered only once the feeder is the place.
  EXPECT_EQ(Values(*driver.ScanningSide.BuildChoices()), Longs{0});
  driver.DocumentPlace.SetLongValue(0, 2);
  EXPECT_EQ(Values(*driver.ScanningSide.BuildChoices()), (Longs{0, 1}));
  // Without the model's blank skip neither offers it: the read page asks
  // the blank-skip tag, the scan side the model's byte.
  driver.Members()->m_Caps.blankSkipSupported = 0;
  EXPECT_EQ(Values(*driver.TagReadPage.BuildChoices()), (Longs{0, 2, 3, 1}));
  EXPECT_EQ(Values(*driver.ScanSide.BuildChoices()), (Longs{0, 2, 8}));
  EXPECT_EQ(driver.ScanAheadEx.BuildChoices()->Kind(), ChoiceKind::Any);
}

TEST_F(DocumentPlaceTagsTest, ChoiceTexts) {
  using Strings = std::vector<std::string>;
  driver.DocumentPlace.SetLongValue(0, 2);
  EXPECT_EQ(Texts(driver.DocumentPlace), (Strings{"Auto", "Feeder"}));
  EXPECT_EQ(Texts(driver.ScanningSide), (Strings{"Simplex", "Duplex"}));
  EXPECT_EQ(Texts(driver.TagReadPage),
            (Strings{"Front", "Duplex(Front-Back)", "BlankSkip(Front-Back)", "Duplex(Back-Front)",
                     "BlankSkip(Back-Front)", "Back"}));
  EXPECT_EQ(Texts(driver.ScanSide), (Strings{"Simplex", "Duplex", "Skip blank page", "Folio"}));
  driver.Members()->m_bTwainBridge = 1;  // only the bridge has the choices
  EXPECT_EQ(Texts(driver.TwainScanModeEx), (Strings{"Standard", "Scan Ahead", "Scan Single Page"}));
}

// A driver whose model has the feed-capability word the test gives, on a
// scanner that reports its flatbed unit unless told otherwise.
class SourcesDriver final : public SDK_DRIVERC {
 public:
  explicit SourcesDriver(long word, bool flatbedUnit = true) : m_bFlatbedUnit(flatbedUnit) {
    m_record[1].value = static_cast<uintptr_t>(word);
    SetModelId(kGroup);
  }
  const SDKModelEntry* GetModelDescription() const override { return m_record; }
  InquiryInformation* Inquiry(InquiryInformation* out, bool) override {
    ++inquiries;
    if (out) {
      *out = InquiryInformation{};
      out->flatbedUnit = m_bFlatbedUnit ? 1 : 0;
    }
    return out;
  }
  int inquiries = 0;

 private:
  bool m_bFlatbedUnit;
  static constexpr int32_t kGroup = 7;
  SDKModelEntry m_record[3] = {{kModelGroup, kGroup}, {11100, 0}, {kModelEnd, 0}};
};

TEST(DocumentPlaceSources, ChoicesAndReadsByTheModelsSources) {
  struct Case {
    const char* model;
    long word;
    Longs place, placeAuto, twainPlace, readPage, scanSide;
    long twainPlaceAtAuto;
  };
  const Case cases[] = {
      // Blank pages are not skipped while the source is chosen
      // automatically: no 6 and 7 then (below with the feeder).
      {"both, duplex", 0xDFB5, {0, 1, 2}, {0, 1}, {0, 1, 2}, {32, 33, 16, 0, 2, 3, 1},
       {32, 16, 0, 2, 6, 8}, 0},
      {"flatbed only", 0x01, {0, 1}, {0}, {1}, {16}, {16}, 1},
      {"feeder, simplex", 0x04, {0, 2}, {0}, {2}, {0, 4}, {0, 4}, 2},
      {"no source", 0x00, {0}, {0}, {0}, {0}, {0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SourcesDriver d(c.word);
    d.Members()->m_Caps.spreadSizeSupported = 1;  // the folio is this model's
    EXPECT_EQ(Values(*d.DocumentPlace.BuildChoices()), c.place);
    EXPECT_EQ(Values(*d.TwainScanTypeAuto.BuildChoices()), c.placeAuto);
    EXPECT_EQ(Values(*d.TwainDocumentPlace.BuildChoices()), c.twainPlace);
    EXPECT_EQ(Values(*d.TagReadPage.BuildChoices()), c.readPage);
    EXPECT_EQ(Values(*d.ScanSide.BuildChoices()), c.scanSide);
    EXPECT_EQ(d.TwainDocumentPlace.GetLong(0), c.twainPlaceAtAuto);
  }
  SourcesDriver both(0xDFB5);
  both.ScanType.SetLongValue(0, 3);
  EXPECT_EQ(Values(*both.TagReadPage.BuildChoices()), (Longs{32, 33, 16, 0, 2, 6, 3, 7, 1})) << "the feeder";
  SourcesDriver simplex(0x04);
  EXPECT_EQ(simplex.ScanSide.ChoiceToText(0, 0), "Feeder");
  EXPECT_FALSE(SourcesDriver(0x01).ScanningSide.IsEnabled());
}

// The model's word says what the model may have; the scanner's inquiry
// says whether this one has its flatbed, and a spread page asked about
// while the driver runs is never a flatbed page.
TEST(DocumentPlaceSources, TheScannerAndTheSpreadPageNarrowTheFlatbed) {
  bool feeder = false, flatbed = false;
  SourcesDriver without(0xDFB5, false);
  EXPECT_EQ(without.GetFeedCapabilities(&feeder, &flatbed, false), 0xDFB5);
  EXPECT_TRUE(feeder);
  EXPECT_FALSE(flatbed);
  EXPECT_EQ(Values(*without.DocumentPlace.BuildChoices()), (Longs{0, 2}));

  SourcesDriver with(0xDFB5);
  with.GetFeedCapabilities(&feeder, &flatbed, true);
  EXPECT_TRUE(flatbed) << "not started: the spread page is not asked";
  with.TagSpreadSize.SDKTagLongC::SetLong(0, 1);
  with.GetFeedCapabilities(&feeder, &flatbed, true);
  EXPECT_TRUE(flatbed);

  // No flatbed in the word: the scanner is not asked.
  SourcesDriver feederOnly(0x04);
  feederOnly.GetFeedCapabilities(&feeder, &flatbed, true);
  EXPECT_FALSE(flatbed);
  EXPECT_EQ(feederOnly.inquiries, 0);
}

TEST(DocumentPlaceSources, AutomaticSourceOfAFeederAndFlatbedModel) {
  SourcesDriver d(0xDFB5);
  EXPECT_TRUE(d.ScanSide.IsEnabled());
  EXPECT_FALSE(d.ScanningSide.IsEnabled());  // until the feeder is the place
  EXPECT_EQ(d.TwainScanTypeAuto.GetLongValue(0), 1);
  EXPECT_EQ(d.TagReadPage.GetLong(0), 32);
  EXPECT_EQ(d.ScanSide.GetLong(0), 32);
  EXPECT_EQ(d.ScanSide.GetDisabledLong(), 32);
  // Blank pages are not skipped while the source is chosen automatically.
  d.TagBlankSkip.SetLongValue(0, 1);
  EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), 0);
  EXPECT_EQ(d.TagReadPage.GetLong(0), 32);
  // 0 leaves the automatic choice for the feeder, and only then.
  d.TwainScanTypeAuto.SetLongValue(0, 0);
  EXPECT_EQ(d.DocumentPlace.GetLongValue(0), 2);
  EXPECT_EQ(d.TwainScanTypeAuto.SDKTagLongC::GetLong(0), 0);  // nothing of its own
  EXPECT_TRUE(d.ScanningSide.IsEnabled());
  d.DocumentPlace.SetLongValue(0, 1);
  d.TwainScanTypeAuto.SetLongValue(0, 0);
  EXPECT_EQ(d.DocumentPlace.GetLongValue(0), 1);
  EXPECT_EQ(d.TwainDocumentPlace.GetLongValue(0), 1);
  d.TwainScanTypeAuto.SetLongValue(0, 1);
  EXPECT_EQ(d.DocumentPlace.GetLongValue(0), 0);
  d.TwainDocumentPlace.SetLongValue(0, 1);
  EXPECT_EQ(d.ScanType.GetLongValue(0), 2);
  EXPECT_EQ(d.TagReadPage.GetLong(0), 16);
  EXPECT_EQ(d.ScanSide.GetLong(0), 16);
  // Scan ahead is not offered for the flatbed.
  EXPECT_EQ(Values(*d.TwainScanModeEx.BuildChoices()), (Longs{0, 2}));
}

class StartedDocumentPlace : public tagtest::StartedDriver {
 protected:
  void BeforeStart() override { Caps().blankSkipSupported = 1; }
  // The model allows no reverse scan; the tests that need it allow it.
  void AllowReverseScan() { Caps().reverseScanAllowed = 1; }
};

TEST_F(StartedDocumentPlace, TagReadPageIsAViewOfScanTypeBlankSkipAndOrder) {
  AllowReverseScan();
  struct Case {
    long set;
    long scanType, blankSkip, reverse, reads, scanSide;
  };
  const Case cases[] = {
      {2, 4, 0, 0, 2, 2},   {3, 4, 0, 1, 3, 2},   {0, 3, 0, 0, 0, 0}, {1, 3, 0, 1, 1, 0},
      {6, 3, 1, 0, 6, 6},   {7, 3, 1, 1, 7, 6},   {4, 3, 1, 0, 6, 6},  // a duplex model skips on both
      {32, 0, 0, 0, 0, 0},  {2, 4, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    d.TagReadPage.SetLongValue(0, c.set);
    EXPECT_EQ(d.ScanType.GetLongValue(0), c.scanType);
    EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), c.blankSkip);
    EXPECT_EQ(d.ReverseScanType.GetLongValue(0), c.reverse);
    EXPECT_EQ(d.TagReadPage.GetLongValue(0), c.reads);
    EXPECT_EQ(d.ScanSide.GetLongValue(0), c.scanSide);
    EXPECT_EQ(d.TagReadPage.SDKTagLongC::GetLong(0), 0);  // nothing of its own
  }
  // The other way: the tags set directly read back through the view.
  d.ScanType.SetLongValue(0, 4);
  d.ReverseScanType.SetLongValue(0, 1);
  EXPECT_EQ(d.TagReadPage.GetLongValue(0), 3);
  EXPECT_EQ(d.TagReadPage.GetDisabledLong(), 1);
  d.ReverseScanType.SetLongValue(0, 0);
  EXPECT_EQ(d.TagReadPage.GetDisabledLong(), 0);
}

TEST_F(StartedDocumentPlace, WithoutReverseScanTheBackFirstBitIsLost) {
  d.TagReadPage.SetLongValue(0, 3);
  EXPECT_FALSE(d.ReverseScanType.IsEnabled());
  EXPECT_EQ(d.ReverseScanType.GetLongValue(0), 0);
  EXPECT_EQ(d.TagReadPage.GetLongValue(0), 2);
  EXPECT_EQ(d.ScanType.GetLongValue(0), 4);
  // Folio scanning turns reverse scanning off as well.
  AllowReverseScan();
  EXPECT_TRUE(d.ReverseScanType.IsEnabled());
  d.TagSpreadSize.SetLongValue(0, 1);
  EXPECT_FALSE(d.ReverseScanType.IsEnabled());
}

TEST_F(StartedDocumentPlace, ScanSideIsAViewWithFolio) {
  struct Case {
    long set;
    long scanType, spread, blankSkip, reads, readPage;
  };
  const Case cases[] = {
      {2, 4, 0, 0, 2, 2}, {6, 3, 0, 1, 6, 6}, {8, 3, 1, 0, 8, 0},  {0, 3, 0, 0, 0, 0},
      {4, 3, 0, 1, 6, 6}, {8, 3, 1, 0, 8, 0}, {99, 3, 1, 0, 8, 0},  // unknown: nothing changes
      {32, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    d.ScanSide.SetLongValue(0, c.set);
    EXPECT_EQ(d.ScanType.GetLongValue(0), c.scanType);
    EXPECT_EQ(d.TagSpreadSize.GetLongValue(0), c.spread);
    EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), c.blankSkip);
    EXPECT_EQ(d.ScanSide.GetLongValue(0), c.reads);
    EXPECT_EQ(d.TagReadPage.GetLongValue(0), c.readPage);
  }
  // Folio reads back whatever ScanType then holds, and is the disabled value.
  d.ScanSide.SetLongValue(0, 8);
  d.ScanType.SetLongValue(0, 4);
  EXPECT_EQ(d.ScanSide.GetLongValue(0), 8);
  EXPECT_EQ(d.ScanSide.GetDisabledLong(), 8);
  d.TagSpreadSize.SetLongValue(0, 0);
  EXPECT_EQ(d.ScanSide.GetDisabledLong(), 0);
}

TEST_F(StartedDocumentPlace, PageModeOfTheBridgeDisablesTheReadSide) {
  d.Members()->m_bTwainBridge = 1;
  d.TagReadPage.SetLongValue(0, 2);
  d.TwainScanMode.SetLongValue(0, 1);
  EXPECT_FALSE(d.TagReadPage.IsEnabled());
  EXPECT_EQ(d.TagReadPage.GetLongValue(0), 0);  // the disabled value
  EXPECT_FALSE(d.ScanSide.IsEnabled());
  EXPECT_EQ(Values(*d.ScanSide.BuildChoices()), Longs{0});
  d.TagReadPage.SetLongValue(0, 6);  // ignored while disabled
  EXPECT_EQ(d.ScanningSide.GetLongValue(0), 1);
  EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), 0);
}

TEST_F(StartedDocumentPlace, FrontBackSettlesTheSideOrderBytes) {
  AllowReverseScan();
  DriverMembersC& m = *d.Members();
  struct Case {
    const char* what;
    long readPage, spread, deleteHole;
    uint8_t frontFirst, front, secondSide;
  };
  const Case cases[] = {
      {"duplex", 2, 0, 0, 1, 1, 1},
      {"duplex, back first", 3, 0, 0, 0, 0, 1},
      {"blank skip, back first", 7, 0, 0, 0, 0, 1},
      {"front only", 0, 0, 0, 1, 1, 0},
      {"back only", 1, 0, 0, 0, 0, 0},
      {"front only, folio", 0, 1, 0, 1, 1, 1},
      {"front only, hole deletion", 0, 0, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.TagSpreadSize.SetLongValue(0, 0);
    d.TagReadPage.SetLongValue(0, c.readPage);
    d.TagSpreadSize.SetLongValue(0, c.spread);
    d.TagDeleteHole.SetLongValue(0, c.deleteHole);
    m.m_bSecondSide = 7;
    EXPECT_EQ(d.FrontBack.GetLongValue(0), c.front);
    EXPECT_EQ(m.m_bFrontFirst, c.frontFirst);
    EXPECT_EQ(m.m_bTov_Front, c.front);
    EXPECT_EQ(m.m_bSecondSide, c.secondSide);
  }
  d.TagDeleteHole.SetLongValue(0, 0);

  // While a sheet is in the scanner the order set for it stays.
  d.TagReadPage.SetLongValue(0, 7);
  d.FrontBack.SetLongValue(0, 1);
  EXPECT_EQ(m.m_bFrontFirst, 1);
  EXPECT_EQ(d.FrontBack.SDKTagLongC::GetLong(0), 0);  // nothing of its own
  m.m_ScannerState[0] = 1;
  EXPECT_EQ(d.FrontBack.GetLongValue(0), 1);
  m.m_ScannerState[0] = 0;
  EXPECT_EQ(d.FrontBack.GetLongValue(0), 0);
  d.FrontBack.SetLongValue(0, 0);
  EXPECT_EQ(m.m_bTov_Front, 0);
}

// The side, mode and page-size sets recompute the scan-side mode word from
// the model's state behind its conflict check (never set on this model,
// set here as a model that sets it would).
TEST_F(StartedDocumentPlace, TheSideModeAndPageSizeSetsRecomputeTheScanSideMode) {
  DriverMembersC& m = *d.Members();
  const long mode = d.ModeEx.GetLongValue(0);
  const std::string size = d.PageSizeEx.GetAsciiValue();
  const std::function<void()> sets[] = {
      [&] { d.ScanSide.SetLongValue(0, 0); },
      [&] { d.ModeEx.SetLongValue(0, mode); },
      [&] { d.PageSizeEx.SetAsciiValue(size); },
  };
  for (size_t i = 0; i < std::size(sets); ++i) {
    SCOPED_TRACE(i);
    for (uint8_t state : {1, 0}) {
      m.m_bScanImpossible = state;
      m.m_nScanSideMode = 0;
      sets[i]();
      EXPECT_EQ(m.m_nScanSideMode, state ? 2 : 3);
      EXPECT_EQ(d.GetScanSideMode(false), state ? 2 : 3);
    }
  }
  m.m_bScanImpossible = 0;
}

// Hole deletion compares the two sides only while the page is not checked
// for blanks: a window at least 4 dots narrower than the page is.
TEST_F(StartedDocumentPlace, HoleDeletionReadsNoSecondSideWhileThePageIsCheckedForBlanks) {
  DriverMembersC& m = *d.Members();
  d.TagSpreadSize.SetLongValue(0, 0);
  d.TagAutoSize.SetLongValue(0, 0);
  d.TagReadPage.SetLongValue(0, 0);
  d.TagDeleteHole.SetLongValue(0, 1);
  ASSERT_EQ(d.TagBlankSkip.GetLongValue(0), 0);
  const SDKRatC width = d.ImageWidthInch.GetRatValue(0);
  struct Case {
    const char* what;
    SDKRatC width;
    uint8_t secondSide;
  } cases[] = {
      {"the page's width", width, 1},
      {"an inch narrower", SDKRatC(width.Numerator() - width.Denominator(), width.Denominator()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.ImageWidthInch.SetRatValue(0, c.width);
    ASSERT_EQ(d.ImageWidthInch.GetRatValue(0), c.width);
    m.m_bSecondSide = 7;
    EXPECT_EQ(d.FrontBack.GetLongValue(0), 1);
    EXPECT_EQ(m.m_bSecondSide, c.secondSide);
  }
  d.ImageWidthInch.SetRatValue(0, width);
  d.TagDeleteHole.SetLongValue(0, 0);
}

TEST_F(StartedDocumentPlace, PlaceAndSideKeepTheDocumentSourceAndDropThePreference) {
  DriverMembersC& m = *d.Members();
  d.ScanType.SetLongValue(0, 4);
  EXPECT_EQ(m.m_nDocumentSource, 2);
  EXPECT_EQ(d.ScanningSide.GetLongValue(0), 1);
  d.ScanType.SetLongValue(0, 0);
  EXPECT_EQ(m.m_nDocumentSource, 0);

  SelectPreference();
  d.DocumentPlace.SetLongValue(0, 0);
  EXPECT_TRUE(PreferenceKept());
  d.DocumentPlace.SaveValue();
  d.DocumentPlace.SetLongValue(0, 2);
  EXPECT_FALSE(PreferenceKept());
  EXPECT_EQ(m.m_nDocumentSource, 2);
  SelectPreference();
  d.DocumentPlace.RestoreValue();
  EXPECT_FALSE(PreferenceKept());
  EXPECT_EQ(m.m_nDocumentSource, 0);

  // A side restored to another value sets the source from the scan type.
  d.DocumentPlace.SetLongValue(0, 2);
  d.ScanningSide.SaveValue();
  d.ScanningSide.SetLongValue(0, 1);
  EXPECT_EQ(d.ScanType.GetLongValue(0), 4);
  m.m_nDocumentSource = 9;
  SelectPreference();
  d.ScanningSide.RestoreValue();
  EXPECT_EQ(d.ScanType.GetLongValue(0), 3);
  EXPECT_EQ(m.m_nDocumentSource, 2);
  EXPECT_FALSE(PreferenceKept());

  // The reverse order alone drops it too, and only on a change.
  AllowReverseScan();
  SelectPreference();
  d.ReverseScanType.SetLongValue(0, 0);
  EXPECT_TRUE(PreferenceKept());
  d.ReverseScanType.SetLongValue(0, 1);
  EXPECT_FALSE(PreferenceKept());
}

TEST_F(StartedDocumentPlace, TwainScanModeExSetsScanAheadAndPageMode) {
  // Only the TWAIN bridge sees it.
  EXPECT_FALSE(d.TwainScanModeEx.IsEnabled());
  d.ScanAhead.SetLongValue(0, 1);
  EXPECT_EQ(d.TwainScanModeEx.GetLongValue(0), 1);  // the disabled value
  d.ScanAhead.SetLongValue(0, 0);
  EXPECT_EQ(d.TwainScanModeEx.GetDisabledLong(), 0);

  d.Members()->m_bTwainBridge = 1;
  ASSERT_TRUE(d.TwainScanModeEx.IsEnabled());
  struct Case {
    long set;
    long scanAhead, pageMode, reads;
  };
  const Case cases[] = {{1, 1, 0, 1}, {2, 0, 1, 2}, {0, 0, 0, 0}, {1, 1, 0, 1}, {5, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    d.TwainScanModeEx.SetLongValue(0, c.set);
    EXPECT_EQ(d.ScanAhead.GetLongValue(0), c.scanAhead);
    EXPECT_EQ(d.TwainScanMode.GetLongValue(0), c.pageMode);
    EXPECT_EQ(d.TwainScanModeEx.GetLongValue(0), c.reads);
  }
  SelectPreference();
  d.TwainScanModeEx.SetLongValue(0, 1);
  EXPECT_TRUE(PreferenceKept());
  d.TwainScanModeEx.SetLongValue(0, 2);
  EXPECT_FALSE(PreferenceKept());
  // Defaults go through the set, so both tags follow.
  d.TwainScanModeEx.SetDefaultValue();
  EXPECT_EQ(d.TwainScanMode.GetLongValue(0), 0);
  EXPECT_EQ(d.ScanAhead.GetLongValue(0), 0);
  EXPECT_EQ(d.TwainScanModeEx.GetCount(), 1);
}

TEST_F(StartedDocumentPlace, ScanAheadExReadsScanAheadButStoresApart) {
  d.ScanAhead.SetLongValue(0, 1);
  EXPECT_EQ(d.ScanAheadEx.GetLongValue(0), 1);
  EXPECT_EQ(d.ScanAheadEx.GetDefaultLong(0), 1);
  d.ScanAheadEx.SetLongValue(0, 0);
  EXPECT_EQ(d.ScanAhead.GetLongValue(0), 1);
  EXPECT_EQ(d.ScanAheadEx.SDKTagLongC::GetLong(0), 0);
}

// The scan thread reads the values the tags had when the scan began, so the
// views must answer from those too, whatever the application sets meanwhile.
TEST_F(StartedDocumentPlace, ViewsAnswerTheScanTimeValuesOnTheScanThread) {
  d.ScanType.SetLongValue(0, 4);
  d.BeginScanBank();  // this thread scans
  std::thread application([this] { d.ScanType.SetLongValue(0, 3); });
  application.join();
  EXPECT_EQ(d.TagReadPage.GetLongValue(0), 2);
  EXPECT_EQ(d.ScanSide.GetLongValue(0), 2);
  EXPECT_EQ(d.FrontBack.GetLongValue(0), 1);
  EXPECT_EQ(d.Members()->m_bSecondSide, 1);
  long applicationReads = -1;
  std::thread reader([&] { applicationReads = d.TagReadPage.GetLongValue(0); });
  reader.join();
  EXPECT_EQ(applicationReads, 0);
  d.EndScanBank();
  EXPECT_EQ(d.TagReadPage.GetLongValue(0), 0);
}

}  // namespace
