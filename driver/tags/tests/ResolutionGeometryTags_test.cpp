// Resolution, page geometry and orientation tags: rows, the model's
// resolution blocks, the orientation lists and the scan area limits.
#include "tags/ResolutionGeometryTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/translate.h"
#include "model/ModelDescription.h"
#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

class ResolutionGeometryTagsTest : public ::testing::Test {
 protected:
  ResolutionGeometryTagsTest() { driver.SetModelId(kRuvaModelId); }
  ModelCapabilities& Caps() { return driver.Members()->m_Caps; }
  RuvaDriverC driver;
};

TEST_F(ResolutionGeometryTagsTest, Rows) {
  struct Case {
    SDKTagBaseC& tag;
    uint16_t number;
    int type;
    bool saved, forwarded;
    uint32_t twain;
  };
  const Case cases[] = {
      {driver.PageSize, 1294, PIX_TYPE_ASCII, true, false, 0},
      {driver.XResolution, 282, PIX_TYPE_RATIONAL, true, false, 0},
      {driver.DataOrientation, 276, PIX_TYPE_LONG, true, false, 0x8069},
      {driver.PageOrientation, 0, PIX_TYPE_LONG, false, true, 0},
      {driver.SnapCoords, 0, PIX_TYPE_LONG, true, true, 0},
      {driver.ImageLengthInch, 0, PIX_TYPE_RATIONAL, true, false, 0},
      {driver.XPosition, 286, PIX_TYPE_LONG, false, false, 0},
      {driver.ImageLength, 257, PIX_TYPE_LONG, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    EXPECT_EQ(c.tag.GetNumber(), c.number);
    EXPECT_EQ(c.tag.GetType(), c.type);
    EXPECT_EQ(c.tag.IsSaved(), c.saved);
    EXPECT_EQ(c.tag.AcceptsForwardedValue(), c.forwarded);
    EXPECT_EQ(c.tag.GetTwainCapability(), c.twain);
  }
}

TEST_F(ResolutionGeometryTagsTest, ResolutionsComeFromTheModelBlocks) {
  const std::vector<long> dpi{100, 150, 200, 240, 300, 400, 600};
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.XResolution),
                           static_cast<SDKTagBaseC*>(&driver.YResolution)}) {
    ChoicePtr choices = tag->BuildChoices();
    EXPECT_EQ(choices->Kind(), ChoiceKind::List) << tag->GetName();
    EXPECT_EQ(Values(*choices), dpi) << tag->GetName();
    EXPECT_TRUE(choices->DefaultRat() == SDKRatC(300)) << tag->GetName();
    EXPECT_EQ(tag->ChoiceToText(4, 0), "300 dpi") << tag->GetName();
  }
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "%d dpi", "%s dpi");  // a conversion of another kind is not used
  EXPECT_EQ(driver.XResolution.ChoiceToText(0, 0), "100 dpi");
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
  EXPECT_EQ(driver.FeedOrientation.ChoiceToText(0, 0), "Top edge first");
  EXPECT_EQ(driver.SnapCoords.BuildChoices()->DefaultLong(), 1);
}

TEST_F(ResolutionGeometryTagsTest, AreaLimitsAndTheWholeAreaWhileDisabled) {
  struct Case {
    SDKTagBaseC& tag;
    SDKRatC min, max, def;
  };
  const SDKRatC width(5104, 600), length(8400, 600), minimum(64, 600);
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

}  // namespace
