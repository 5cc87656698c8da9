// Resolution, page geometry and orientation tags: rows, the model's
// resolution blocks, the orientation lists and the scan area limits.
#include "tags/ResolutionGeometryTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ModelDescription.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

class ResolutionGeometryTagsTest : public tagtest::ModelDriver {};

TEST_F(ResolutionGeometryTagsTest, Rows) {
  const auto row = [](uint16_t number, int type, bool saved, bool forwarded, uint32_t twain) {
    return tagtest::Columns{
        .number = number, .type = type, .saved = saved, .forwarded = forwarded, .twain = twain};
  };
  const tagtest::TagRow rows[] = {
      {driver.PageSize, row(1294, PIX_TYPE_ASCII, true, false, 0)},
      {driver.XResolution, row(282, PIX_TYPE_RATIONAL, true, false, 0)},
      {driver.YResolution, row(283, PIX_TYPE_RATIONAL, true, false, 0)},
      {driver.DataOrientation, row(276, PIX_TYPE_LONG, true, false, 0x8069)},
      {driver.PageOrientation, row(0, PIX_TYPE_LONG, false, true, 0)},
      {driver.SnapCoords, row(0, PIX_TYPE_LONG, true, true, 0)},
      {driver.ImageLengthInch, row(0, PIX_TYPE_RATIONAL, true, false, 0)},
      {driver.XPosition, row(286, PIX_TYPE_LONG, false, false, 0)},
      {driver.ImageLength, row(257, PIX_TYPE_LONG, false, false, 0)},
  };
  tagtest::ExpectRows(rows);
}

// Both offer X's list of the image class (the model's Y blocks list fewer);
// X's choices read in dots per inch, Y's as the kit's plain numbers.
TEST_F(ResolutionGeometryTagsTest, ResolutionsComeFromTheModelBlocks) {
  const std::vector<long> dpi{100, 150, 200, 240, 300, 400, 600};
  const std::vector<std::string> xTexts{"100 dpi", "150 dpi", "200 dpi", "240 dpi",
                                        "300 dpi", "400 dpi", "600 dpi"};
  const std::vector<std::string> yTexts{"100", "150", "200", "240", "300", "400", "600"};
  struct Case {
    const char* imageClass;
    long samples, bits;
  };
  const Case classes[] = {{"black and white", 1, 1}, {"grey", 1, 8}, {"colour", 3, 8}};
  struct Tag {
    SDKTagBaseC& tag;
    const std::vector<std::string>& texts;
  };
  const Tag tags[] = {{driver.XResolution, xTexts}, {driver.YResolution, yTexts}};
  for (const Case& c : classes) {
    driver.SamplesPerPixel.SDKTagLongC::SetLong(0, c.samples);
    driver.BitsPerSample.SDKTagLongC::SetLong(0, c.bits);
    for (const Tag& t : tags) {
      SCOPED_TRACE(std::string(c.imageClass) + " " + t.tag.GetName());
      ChoicePtr choices = t.tag.BuildChoices();
      EXPECT_EQ(choices->Kind(), ChoiceKind::List);
      EXPECT_EQ(Values(*choices), dpi);
      EXPECT_TRUE(choices->DefaultRat() == SDKRatC(300));
      std::vector<std::string> texts;
      for (uint32_t i = 0; i < choices->Count(); ++i)
        texts.push_back(t.tag.ChoiceToText(static_cast<int>(i), 0));
      EXPECT_EQ(texts, t.texts);
    }
  }
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "%d dpi", "%s dpi");  // a conversion of another kind is not used
  EXPECT_EQ(driver.XResolution.ChoiceToText(0, 0), "100 dpi");
  kit::AddTranslation(1031, "%d dpi", "%d dpi (de)");
  EXPECT_EQ(driver.XResolution.ChoiceToText(4, 0), "300 dpi (de)");
  EXPECT_EQ(driver.YResolution.ChoiceToText(4, 0), "300");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

TEST_F(ResolutionGeometryTagsTest, OrientationListsFollowTheModel) {
  Caps().scanOrientationList = 0;
  ChoicePtr scan = driver.ScanOrientation.BuildChoices();
  EXPECT_EQ(scan->Kind(), ChoiceKind::One);
  EXPECT_EQ(scan->DefaultLong(), 1);
  EXPECT_EQ(driver.ScanOrientation.ChoiceToText(0, 0), "0 degrees");

  Caps().dataOrientationList = 1;
  Caps().dataOrientationListDefault = 2;
  ChoicePtr data = driver.DataOrientation.BuildChoices();
  EXPECT_EQ(Values(*data), (std::vector<long>{1, 2, 3, 4}));
  EXPECT_EQ(data->DefaultLong(), 2);
  EXPECT_EQ(driver.DataOrientation.ChoiceToText(3, 0), "270-Degrees");

  EXPECT_EQ(Values(*driver.PageOrientation.BuildChoices()), (std::vector<long>{1, 2}));
  EXPECT_EQ(driver.PageOrientation.ChoiceToText(1, 0), "Landscape");
  EXPECT_EQ(Values(*driver.TotalOrientation.BuildChoices()), (std::vector<long>{1, 3, 6, 8}));
  EXPECT_EQ(driver.FeedOrientation.GetDisabledLong(), 1);
  driver.DataOrientation.SetLong(0, 1);  // fed as the data lie
  EXPECT_EQ(driver.FeedOrientation.ChoiceToText(0, 0), "Top edge first");
  EXPECT_EQ(driver.SnapCoords.BuildChoices()->DefaultLong(), 1);
}

TEST_F(ResolutionGeometryTagsTest, AreaLimitsAndTheWholeAreaWhileDisabled) {
  struct Case {
    SDKTagBaseC& tag;
    SDKRatC min, max, def;
  };
  // The smallest extent is the model's 64 dots at the resolution (300 dpi
  // here), the largest the model's extent on its 1/600 inch grid.
  ASSERT_TRUE(driver.XResolution.GetRatValue(0) == SDKRatC(300));
  const SDKRatC width(5104, 600), length(8400, 600), minimum(64, 300);
  const Case cases[] = {
      {driver.XPositionInch, SDKRatC(0), width - minimum, SDKRatC(0)},
      {driver.YPositionInch, SDKRatC(0), length - minimum, SDKRatC(0)},
      {driver.ImageWidthInch, minimum, width, width},
      {driver.ImageLengthInch, minimum, length, length},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    ChoicePtr range = c.tag.BuildChoices();
    EXPECT_TRUE(range->Minimum() == c.min);
    EXPECT_TRUE(range->Maximum() == c.max);
    EXPECT_TRUE(range->DefaultRat() == c.def);
    EXPECT_TRUE(c.tag.GetDisabledRat() == c.def);
  }
  EXPECT_TRUE(length == SDKRatC(14));
}

// With the lists of both orientation tags.
class StartedGeometry : public tagtest::StartedDriver {
 protected:
  void BeforeStart() override {
    Caps().scanOrientationList = 1;
    Caps().dataOrientationList = 1;
    d.SetModelId(kRuvaModelId);
  }
  SDKRatC XAt(long window) {
    return InWindow(window, [&] { return d.XResolution.GetRatValue(0); });
  }
};

TEST_F(StartedGeometry, ResolutionSetsGoToEveryWindowAndYFollows) {
  EXPECT_TRUE(d.XResolution.GetRatValue(0) == SDKRatC(300));
  d.XResolution.SetRatValue(0, SDKRatC(200));
  for (long w : {-2L, -1L, 1L, 2L}) EXPECT_TRUE(XAt(w) == SDKRatC(200)) << w;
  EXPECT_TRUE(d.YResolution.GetRatValue(0) == SDKRatC(200));
  EXPECT_EQ(d.Members()->m_nPanelResolution, 200);

  // A sub-window keeps its own resolution.
  d.SelectWindow(2);
  d.XResolution.SetRatValue(0, SDKRatC(400));
  EXPECT_TRUE(d.YResolution.GetRatValue(0) == SDKRatC(400));
  d.SelectWindow(0);
  EXPECT_TRUE(XAt(2) == SDKRatC(400));
  EXPECT_TRUE(XAt(1) == SDKRatC(200));
  EXPECT_TRUE(XAt(-2) == SDKRatC(200));
}

// The hard text enhancement's first switch follows the resolution that
// changed last, X or Y: on below 400 dpi. A set that changes nothing leaves
// it.
TEST_F(StartedGeometry, TheHardTextSwitchFollowsTheResolutionSetLast) {
  struct Step {
    const char* what;
    SDKTagBaseC& tag;
    long dpi;
    uint8_t hard;
  };
  const Step steps[] = {
      {"X to 600", d.XResolution, 600, 0}, {"X to 300", d.XResolution, 300, 1},
      {"Y to 400", d.YResolution, 400, 0}, {"Y to 240", d.YResolution, 240, 1},
      {"X to 400", d.XResolution, 400, 0}, {"Y to 200", d.YResolution, 200, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.tag.SetRatValue(0, SDKRatC(static_cast<int32_t>(s.dpi)));
    EXPECT_EQ(Caps().hardMode[0], s.hard);
  }
  // Unchanged values: the switch stays as a changed one left it.
  Caps().hardMode[0] = 7;
  d.YResolution.SetRatValue(0, SDKRatC(200));
  EXPECT_EQ(Caps().hardMode[0], 7);
  // The other two switches are the model's.
  EXPECT_EQ(Caps().hardMode[1], 0);
  EXPECT_EQ(Caps().hardMode[2], 0);
}

TEST_F(StartedGeometry, OnlyAChangedResolutionDropsThePreference) {
  struct Case {
    const char* what;
    std::function<void()> act;
    bool kept;
  };
  const Case cases[] = {
      {"same value", [&] { d.XResolution.SetRatValue(0, SDKRatC(300)); }, true},
      {"new value", [&] { d.XResolution.SetRatValue(0, SDKRatC(150)); }, false},
      {"restore of the same value",
       [&] {
         d.XResolution.SaveValue();
         d.XResolution.RestoreValue();
       },
       true},
      {"restore of another value",
       [&] {
         d.XResolution.SaveValue();
         d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(600));
         d.SelectWindow(1);
         d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(600));
         d.SelectWindow(0);
         d.XResolution.RestoreValue();
       },
       false},
      {"scan orientation restored to another value",
       [&] {
         d.ScanOrientation.SaveValue();
         d.ScanOrientation.SDKTagLongC::SetLong(0, 3);
         d.ScanOrientation.RestoreValue();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectPreference();
    c.act();
    EXPECT_EQ(PreferenceKept(), c.kept);
  }
}

TEST_F(StartedGeometry, DisableTagsTakesTheResolutionsAwayOnlyInTheDialog) {
  d.XResolution.SetRatValue(0, SDKRatC(200));
  d.DisableTags.SetLongValue(0, 2);
  EXPECT_TRUE(d.XResolution.IsEnabled());  // no dialog: nothing is taken away

  d.Members()->m_bTagDialog = 1;
  for (SDKTagBaseC* tag :
       {static_cast<SDKTagBaseC*>(&d.XResolution), static_cast<SDKTagBaseC*>(&d.YResolution)}) {
    SCOPED_TRACE(tag->GetName());
    EXPECT_FALSE(tag->IsEnabled());
    ChoicePtr one = tag->GetChoices();
    EXPECT_EQ(one->Kind(), ChoiceKind::One);
    EXPECT_TRUE(one->DefaultRat() == SDKRatC(200));
  }
  d.XResolution.SetRatValue(0, SDKRatC(600));
  EXPECT_TRUE(XAt(1) == SDKRatC(200));

  d.DisableTags.SDKTagLongC::SetLong(0, 1);  // another bit
  EXPECT_TRUE(d.XResolution.IsEnabled());
}

// The orientation views, read through the classes' own reads.
TEST_F(StartedGeometry, OrientationViews) {
  struct Case {
    const char* what;
    std::function<void()> set;
    long scan, data, page, feed, total;
  };
  const Case cases[] = {
      {"data 4 reads as landscape",
       [&] {
         d.ScanOrientation.SetLong(0, 4);
         d.DataOrientation.SetLong(0, 4);
       },
       4, 4, 2, 1, 5},
      {"page 3 turns scan and data", [&] { d.PageOrientation.SetLong(0, 3); }, 3, 3, 3, 1, 9},
      {"scan 2 over upright data",
       [&] {
         d.ScanOrientation.SetLong(0, 2);
         d.DataOrientation.SetLong(0, 1);
       },
       2, 1, 1, 4, 4},
      {"scan 3 sets the page upright",
       [&] {
         d.DataOrientation.SetLong(0, 2);
         d.ScanOrientation.SetLong(0, 3);
       },
       3, 1, 1, 3, 3},
      {"total 7: landscape fed bottom edge first", [&] { d.TotalOrientation.SetLong(0, 7); }, 4, 2,
       2, 3, 7},
      // Scan 1 comes out of it, and a scan of 1 sets the page upright.
      {"feed 2 over landscape data",
       [&] {
         d.PageOrientation.SetLong(0, 2);
         d.FeedOrientation.SetLong(0, 2);
       },
       1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_EQ(d.ScanOrientation.GetLong(0), c.scan);
    EXPECT_EQ(d.DataOrientation.GetLong(0), c.data);
    EXPECT_EQ(d.PageOrientation.GetLong(0), c.page);
    EXPECT_EQ(d.FeedOrientation.GetLong(0), c.feed);
    EXPECT_EQ(d.TotalOrientation.GetLong(0), c.total);
  }
}

// The orientation the driver turns pages by follows the data orientation
// an application sets, with the two quarter turns exchanged.
TEST_F(StartedGeometry, TheDriversOrientationFollowsTheDataOrientation) {
  const struct {
    long data, own;
  } cases[] = {{4, 2}, {2, 4}, {3, 3}, {1, 1}};
  for (const auto& c : cases) {
    d.DataOrientation.SetLong(0, c.data);
    EXPECT_EQ(d.TovScanOrientation.GetLongValue(0), c.own) << c.data;
  }
}

// The scan reads the data orientation of the side it is on, and so does
// any reader while a page is loaded: with the back side turned the other
// way, a back page exchanges 90 and 270 degrees.
TEST_F(StartedGeometry, TheScanReadsTheBackSidesOwnDataOrientation) {
  struct Case {
    bool scanThread, pageLoaded, front;
    long duplexOrientation, stored, reads;
  };
  const Case cases[] = {
      {true, false, false, 1, 2, 4},  {true, false, false, 1, 4, 2},
      {true, false, false, 1, 3, 3},  {true, false, true, 1, 2, 2},
      {true, false, false, 2, 2, 2},  {false, false, false, 1, 2, 2},
      {false, true, false, 1, 2, 4},  {false, true, false, 1, 4, 2},
      {false, true, true, 1, 2, 2},   {false, true, false, 2, 4, 4},
  };
  // A model that lets the back side be turned as the front is.
  Caps().duplexOrientationSupported = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scanThread << c.pageLoaded << c.front
                                    << c.duplexOrientation << c.stored);
    d.DuplexOrientation.SDKTagLongC::SetLong(0, c.duplexOrientation);
    d.ScanOrientation.SDKTagLongC::SetLong(0, c.stored);
    d.DataOrientation.SDKTagLongC::SetLong(0, c.stored);
    d.Members()->m_bCurrentSideFront = c.front ? 1 : 0;
    d.Members()->InPageLoaded = c.pageLoaded ? 1 : 0;
    if (c.scanThread) d.BeginScanBank();
    EXPECT_EQ(d.DataOrientation.GetLong(0), c.reads);
    if (c.scanThread) d.EndScanBank();
  }
  d.Members()->InPageLoaded = 0;
  d.Members()->m_bCurrentSideFront = 1;
}

TEST_F(StartedGeometry, OrientationViewsSaveAndRestoreTheirSources) {
  d.ScanOrientation.SetLong(0, 1);
  d.DataOrientation.SetLong(0, 1);
  d.TotalOrientation.SaveValue();
  d.PageOrientation.SaveValue();
  d.PageOrientation.SetLong(0, 2);
  EXPECT_EQ(d.TotalOrientation.GetLong(0), 5);
  d.PageOrientation.RestoreValue();
  EXPECT_EQ(d.DataOrientation.GetLong(0), 1);
  EXPECT_EQ(d.ScanOrientation.GetLong(0), 2);  // the page's own restore left scan alone
  d.TotalOrientation.RestoreValue();
  EXPECT_EQ(d.TotalOrientation.GetLong(0), 1);
  EXPECT_THROW(d.FeedOrientation.RestoreValue(), int);  // nothing saved on scan any more
}

TEST_F(StartedGeometry, AreaIsEditableOnlyWhenNothingElseSetsIt) {
  struct Case {
    uint8_t areaSwitch, customArea;
    long autoSize, spread, side;
    bool editable, inchEnabled;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, false, false}, {1, 0, 0, 0, 0, true, true},   {1, 0, 1, 0, 0, false, false},
      {1, 1, 1, 0, 0, false, true},  {1, 0, 0, 1, 0, false, false}, {1, 0, 0, 1, 1, true, true},
  };
  // A spread page switches deskew on where the model has it, and deskew
  // finds the area itself: a model without deskew here.
  Caps().deskewSupported = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int{c.areaSwitch} << int{c.customArea} << c.autoSize << c.spread << c.side);
    d.Members()->m_bAreaSwitch = c.areaSwitch;
    d.Members()->m_bCustomArea = c.customArea;
    d.TagAutoSize.SDKTagLongC::SetLong(0, c.autoSize);
    d.TagSpreadSize.SDKTagLongC::SetLong(0, c.spread);
    d.ScanningSide.SDKTagLongC::SetLong(0, c.side);
    EXPECT_EQ(d.IsAreaEditable(), c.editable);
    EXPECT_EQ(d.ImageWidthInch.IsEnabled(), c.inchEnabled);
    EXPECT_EQ(d.XPositionInch.IsPanelEnabled(), c.inchEnabled);
  }
}

TEST_F(StartedGeometry, PixelTagsAreTheInchAreaAtTheResolution) {
  d.Members()->m_bCustomArea = 1;
  d.XResolution.SetRatValue(0, SDKRatC(300));
  d.ImageWidthInch.SetRatValue(0, SDKRatC(17, 2));
  EXPECT_EQ(d.ImageWidth.GetLongValue(0), 2550);
  d.ImageWidth.SetLongValue(0, 1200);
  EXPECT_TRUE(d.ImageWidthInch.GetRatValue(0) == SDKRatC(4));
  d.XPosition.SetLongValue(0, 150);
  EXPECT_TRUE(d.XPositionInch.GetRatValue(0) == SDKRatC(1, 2));
  // The size may not reach past the scanner's width from the new position.
  EXPECT_TRUE(d.ImageWidthInch.BuildChoices()->Maximum() == SDKRatC(5104 - 300, 600));

  // Off the 1/600 inch grid: kept on the nearest grid line.
  d.YPositionInch.SetRatValue(0, SDKRatC(1, 1199));
  EXPECT_TRUE(d.YPositionInch.GetRatValue(0) == SDKRatC(1, 600));

  d.ImageWidth.SaveValue();
  d.ImageWidth.SetLongValue(0, 600);
  d.ImageWidth.RestoreValue();
  EXPECT_TRUE(d.ImageWidthInch.GetRatValue(0) == SDKRatC(4));
}

TEST_F(StartedGeometry, InchTextsFollowUnits) {
  d.Members()->m_bCustomArea = 1;
  d.XResolution.SetRatValue(0, SDKRatC(200));
  d.ImageWidthInch.SetRatValue(0, SDKRatC(5, 2));
  struct Case {
    long units;
    const char* shown;
    const char* typed;
    SDKRatC value;
  };
  const Case cases[] = {
      {0, "500", "300", SDKRatC(3, 2)},
      {1, "2.50", "3,25", SDKRatC(13, 4)},
      {2, "6.35", "2.54", SDKRatC(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    d.ImageWidthInch.SetRatValue(0, SDKRatC(5, 2));
    d.Units.SetLongValue(0, c.units);
    EXPECT_EQ(d.SnapCoords.IsEnabled(), c.units != 0);
    EXPECT_EQ(d.ImageWidthInch.ValueToText(0, 0), c.shown);
    d.ImageWidthInch.TextToValue(c.typed);
    EXPECT_TRUE(d.ImageWidthInch.GetRatValue(0) == c.value);
  }
  for (const char* typed : {"wide", "1e30", "nan"}) {  // no usable number: unchanged
    d.ImageWidthInch.TextToValue(typed);
    EXPECT_TRUE(d.ImageWidthInch.GetRatValue(0) == SDKRatC(1)) << typed;
  }
}

TEST_F(StartedGeometry, PageSizeListAndDefault) {
  ChoicePtr sizes = d.PageSize.GetChoices();
  ASSERT_EQ(sizes->Count(), 11u);  // the model's ten sizes and the scanner's maximum
  EXPECT_EQ(sizes->GetAscii(0), "Legal - 8.5 x 14 in");
  EXPECT_EQ(sizes->GetAscii(10), "Scanner's Maximum");
  EXPECT_EQ(d.PageSize.GetEntryUnits(2), 2);
  EXPECT_EQ(d.PageSize.GetEntryUnits(1), 1);

  d.DefaultPageSize.SDKTagAsciiC::SetAscii("A5 - 148 x 210 mm");
  EXPECT_EQ(d.PageSize.GetChoices()->DefaultAscii(), "A5 - 148 x 210 mm");
  d.DefaultPageSize.SDKTagAsciiC::SetAscii("No such size");
  EXPECT_EQ(d.PageSize.GetChoices()->DefaultAscii(), "Legal - 8.5 x 14 in");
  d.Members()->m_bTwainBridge = 1;
  EXPECT_EQ(d.PageSize.GetChoices()->DefaultAscii(), "Letter - 8.5 x 11 in");
  kit::SetCurrentLanguage(1031);
  EXPECT_EQ(d.PageSize.GetChoices()->DefaultAscii(), "A4 - 210 x 297 mm");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

TEST_F(StartedGeometry, PageSizeChangeLaysOutTheArea) {
  d.Members()->m_bCustomArea = 1;
  d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  struct Case {
    const char* size;
    long data;
    SDKRatC width, length;
  };
  const Case cases[] = {
      {"A4 - 210 x 297 mm", 1, SDKRatC(4961, 600), SDKRatC(7016, 600)},
      // Landscape data: exchanged, and then limited to the scanner's width.
      {"Letter - 8.5 x 11 in", 2, SDKRatC(5104, 600), SDKRatC(17, 2)},
      // Longer than the scanner: limited to its length.
      {"Legal - 8.5 x 14 in", 1, SDKRatC(17, 2), SDKRatC(14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    d.DataOrientation.SDKTagLongC::SetLong(0, c.data);
    SelectPreference();
    d.PageSize.SetAsciiValue(c.size);
    EXPECT_TRUE(d.ImageWidthInch.GetRatValue(0) == c.width);
    EXPECT_TRUE(d.ImageLengthInch.GetRatValue(0) == c.length);
    EXPECT_FALSE(PreferenceKept());
  }
  // The same size again changes nothing.
  d.ImageLengthInch.SetRatValue(0, SDKRatC(3));
  SelectPreference();
  d.PageSize.SetAsciiValue("Legal - 8.5 x 14 in");
  EXPECT_TRUE(d.ImageLengthInch.GetRatValue(0) == SDKRatC(3));
  EXPECT_TRUE(PreferenceKept());

  // A back window keeps its own resolution.
  d.SelectWindow(-1);
  d.XResolution.SetRatValue(0, SDKRatC(600));
  d.SelectWindow(0);
  d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  EXPECT_TRUE(XAt(-1) == SDKRatC(600));
  EXPECT_TRUE(XAt(1) == SDKRatC(300));

  // A restored name lays the area out again.
  d.PageSize.SaveValue();
  d.PageSize.SetAsciiValue("A4 - 210 x 297 mm");
  d.PageSize.RestoreValue();
  EXPECT_TRUE(d.ImageLengthInch.GetRatValue(0) == SDKRatC(11));
}

// An application may choose the page size before or after it turns the
// data: either way every window's area is the size turned, and turning the
// data back stands it upright again. An area typed after the size is left
// as typed.
TEST_F(StartedGeometry, TheAreaIsTheSizeTurnedWhicheverIsSetFirst) {
  d.Members()->m_bCustomArea = 1;
  using Area = std::pair<SDKRatC, SDKRatC>;
  const auto areaAt = [&](long window) {
    return InWindow(window, [&] {
      return Area{d.ImageWidthInch.GetRatValue(0), d.ImageLengthInch.GetRatValue(0)};
    });
  };
  const auto same = [](const Area& a, const Area& b) {
    return a.first == b.first && a.second == b.second;
  };
  const auto start = [&] {
    d.DataOrientation.SetLong(0, 1);
    d.PageSize.SetAsciiValue("Legal - 8.5 x 14 in");
  };
  struct Case {
    const char* size;
    long data;
    Area turned;  // of the main window
  };
  const Case cases[] = {
      {"A5 - 148 x 210 mm", 2, {SDKRatC(4961, 600), SDKRatC(3496, 600)}},
      {"A5 - 148 x 210 mm", 4, {SDKRatC(4961, 600), SDKRatC(3496, 600)}},
      {"A6 (Rotated) - 148 x 105 mm", 2, {SDKRatC(2480, 600), SDKRatC(3496, 600)}},
      // Upside down is no quarter turn: the area stays upright.
      {"B6 (JIS) - 128 x 182 mm", 3, {SDKRatC(3024, 600), SDKRatC(4299, 600)}},
      // Turned, Letter is wider than the scanner: limited to its width.
      {"Letter - 8.5 x 11 in", 2, {SDKRatC(5104, 600), SDKRatC(17, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.data);
    start();
    d.DataOrientation.SetLong(0, c.data);
    d.PageSize.SetAsciiValue(c.size);
    for (long w : {0L, 1L, -1L}) EXPECT_TRUE(same(areaAt(w), c.turned)) << "orientation first " << w;

    start();
    d.PageSize.SetAsciiValue(c.size);
    const Area upright = areaAt(0);
    d.DataOrientation.SetLong(0, c.data);
    for (long w : {0L, 1L, -1L}) EXPECT_TRUE(same(areaAt(w), c.turned)) << "size first " << w;
    d.DataOrientation.SetLong(0, 1);
    for (long w : {0L, 1L, -1L}) EXPECT_TRUE(same(areaAt(w), upright)) << "upright again " << w;
  }

  start();
  d.PageSize.SetAsciiValue("A5 - 148 x 210 mm");
  d.SetValueForWindows(d.ImageWidthInch, 0, SDKRatC(4));
  d.SetValueForWindows(d.ImageLengthInch, 0, SDKRatC(5));
  d.DataOrientation.SetLong(0, 2);
  EXPECT_TRUE(same(areaAt(0), Area{SDKRatC(4), SDKRatC(5)}));
}

TEST_F(StartedGeometry, InchValuesAreKeptInSixteenBitsAndMarkThePreference) {
  d.Members()->m_bCustomArea = 1;
  struct Case {
    SDKRatC given;
    int32_t numerator, denominator;  // as stored
  };
  // On the 1/600 inch grid first, then both parts halved together until
  // each fits 16 bits.
  const Case cases[] = {
      {SDKRatC(300001, 100000), 3, 1},
      {SDKRatC(17, 2), 17, 2},
      {SDKRatC(1, 1199), 1, 600},
      {SDKRatC(99999, 40000), 5, 2},
      {SDKRatC(0, 1), 0, 1},
      {SDKRatC(100, 7), 2857, 200},                  // 14.285 inches: 8571/600
      {SDKRatC(-70001, 7), -23437, 2},               // -6000086/600, halved seven times
      {SDKRatC(70001), 32767, 1},                    // more halvings than the denominator has
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.given.Numerator() << "/" << c.given.Denominator());
    d.XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(5, 7));
    SelectPreference();
    d.XPositionInch.SetRat(0, c.given);
    const SDKRatC stored = d.XPositionInch.SDKTagRatC::GetRat(0);
    EXPECT_EQ(stored.Numerator(), c.numerator);
    EXPECT_EQ(stored.Denominator(), c.denominator);
    EXPECT_FALSE(PreferenceKept());
    // The same value again is no change.
    SelectPreference();
    d.XPositionInch.SetRat(0, c.given);
    EXPECT_TRUE(PreferenceKept());
  }
}

TEST_F(StartedGeometry, InchTextsShowAutoWhileThePageIsDetected) {
  d.Members()->m_bCustomArea = 1;
  d.XResolution.SetRatValue(0, SDKRatC(300));
  d.Units.SetLongValue(0, 0);
  d.XPositionInch.SetRatValue(0, SDKRatC(1, 2));
  d.YPositionInch.SetRatValue(0, SDKRatC(1));
  d.ImageWidthInch.SetRatValue(0, SDKRatC(8));
  d.ImageLengthInch.SetRatValue(0, SDKRatC(11));
  struct Case {
    long autoSize;
    const char *x, *y, *width, *length;
  };
  for (const Case& c : {Case{0, "150", "300", "2400", "3300"}, Case{1, "150", "300", "Auto", "Auto"}}) {
    d.TagAutoSize.SDKTagLongC::SetLong(0, c.autoSize);
    EXPECT_EQ(d.XPositionInch.ValueToText(0, 0), c.x) << c.autoSize;
    EXPECT_EQ(d.YPositionInch.ValueToText(0, 0), c.y) << c.autoSize;
    EXPECT_EQ(d.ImageWidthInch.ValueToText(0, 0), c.width) << c.autoSize;
    EXPECT_EQ(d.ImageLengthInch.ValueToText(0, 0), c.length) << c.autoSize;
  }
}

TEST_F(StartedGeometry, PixelChoicesFollowTheInchTagsAvailability) {
  d.XResolution.SetRatValue(0, SDKRatC(300));
  d.Members()->m_bCustomArea = 1;
  d.XPositionInch.SetRatValue(0, SDKRatC(0));
  d.ImageWidthInch.SetRatValue(0, SDKRatC(4));
  d.YPositionInch.SetRatValue(0, SDKRatC(1));
  struct Case {
    AreaPixelTagC& tag;
    long editMin, editMax, fixed;
  };
  // The scanner: 5104 x 8400 of 1/600 inch, at least 64 dots at 300 dpi.
  const Case cases[] = {
      {d.XPosition, 0, 5104 / 2 - 64, 0},
      {d.YPosition, 0, 8400 / 2 - 64, 0},
      // While the area cannot be edited it reads as the whole remaining area.
      {d.ImageWidth, 64, 5104 / 2, 5104 / 2},
      {d.ImageLength, 64, (8400 - 600) / 2, 8400 / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    d.Members()->m_bCustomArea = 1;
    ChoicePtr editable = c.tag.BuildChoices();
    EXPECT_EQ(editable->Kind(), ChoiceKind::Range);
    EXPECT_EQ(editable->Minimum().ToLong(), c.editMin);
    EXPECT_EQ(editable->Maximum().ToLong(), c.editMax);
    d.Members()->m_bCustomArea = 0;
    d.Members()->m_bAreaSwitch = 0;
    ChoicePtr fixed = c.tag.BuildChoices();
    EXPECT_EQ(fixed->Minimum().ToLong(), c.fixed);
    EXPECT_EQ(fixed->Maximum().ToLong(), c.fixed);
    EXPECT_EQ(fixed->DefaultLong(), c.fixed);
    d.Members()->m_bAreaSwitch = 1;
  }
}

TEST_F(StartedGeometry, DeviceValuesOfTheArea) {
  d.Members()->m_bCustomArea = 1;
  d.XResolution.SetRatValue(0, SDKRatC(200));
  d.ImageWidth.SetDevicePixels(0, 1300);
  EXPECT_TRUE(d.ImageWidthInch.GetRatValue(0) == SDKRatC(13, 2));
  EXPECT_TRUE(d.ImageWidthInch.GetDeviceInches(0) == SDKRatC(13, 2));
  EXPECT_EQ(d.ImageWidth.GetDevicePixels(0), 1300);
  d.YPositionInch.SetDeviceInches(0, SDKRatC(300001, 100000));
  EXPECT_TRUE(d.YPositionInch.GetRatValue(0) == SDKRatC(3));
  EXPECT_EQ(d.YPosition.GetDevicePixels(0), 600);
}

}  // namespace
