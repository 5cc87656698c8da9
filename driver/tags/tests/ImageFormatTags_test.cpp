// Image format tags: the modes of the model, their texts, and the lists
// taken from the model description and the model's capabilities.
#include "tags/ImageFormatTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/ModelDescription.h"
#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

class ImageFormatTagsTest : public ::testing::Test {
 protected:
  ImageFormatTagsTest() { driver.SetModelId(kRuvaModelId); }
  ModelCapabilities& Caps() { return driver.Members()->m_Caps; }
  RuvaDriverC driver;
};

TEST_F(ImageFormatTagsTest, ModesOfTheModelAndTheirTexts) {
  ChoicePtr modes = driver.Mode.BuildChoices();
  EXPECT_EQ(Values(*modes), (std::vector<long>{0x101, 0x108, 0x308}));
  EXPECT_EQ(modes->DefaultLong(), 0x101);
  const char* texts[] = {"Black and White", "256-level Gray", "24-bit Color"};
  for (int n = 0; n < 3; ++n) EXPECT_EQ(driver.Mode.ChoiceToText(n, 0), texts[n]) << n;
  EXPECT_EQ(Values(*driver.SamplesPerPixel.BuildChoices()), (std::vector<long>{1, 3}));
  EXPECT_EQ(Values(*driver.BitsPerSample.BuildChoices()), (std::vector<long>{1, 8}));
}

TEST_F(ImageFormatTagsTest, RowsAndChoices) {
  Caps().group3Capability[0] = Caps().group3Capability[1] = 0;
  Caps().optimizedPalette = 0;
  struct Case {
    SDKTagBaseC& tag;
    uint16_t number;
    bool saved, forwarded;
    ChoiceKind kind;
    std::vector<long> values;
    long def, disabled;
  };
  const Case cases[] = {
      {driver.Compression, 259, false, false, ChoiceKind::List, {1}, 1, 0},
      {driver.PhotoMetric, 262, true, true, ChoiceKind::One, {0}, 0, 0},
      {driver.Group3Options, 0, false, true, ChoiceKind::One, {0}, 0, 0},
      {driver.PlanarConfiguration, 284, false, true, ChoiceKind::List, {1}, 1, 1},
      {driver.FillOrder, 266, false, true, ChoiceKind::One, {1}, 1, 0},
      {driver.ColorReductMethod, 4159, true, true, ChoiceKind::One, {3}, 3, 0},
      {driver.ModeLimit, 5371, false, true, ChoiceKind::Any, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    EXPECT_EQ(c.tag.GetNumber(), c.number);
    EXPECT_EQ(c.tag.IsSaved(), c.saved);
    EXPECT_EQ(c.tag.AcceptsForwardedValue(), c.forwarded);
    ChoicePtr choices = c.tag.BuildChoices();
    EXPECT_EQ(choices->Kind(), c.kind);
    EXPECT_EQ(Values(*choices), c.values);
    EXPECT_EQ(choices->DefaultLong(), c.def);
    EXPECT_EQ(c.tag.GetDisabledLong(), c.disabled);
  }
  ChoicePtr k = driver.KFactor.BuildChoices();
  EXPECT_EQ(k->Maximum().ToLong(), 255);
  EXPECT_EQ(k->DefaultLong(), 4);
  EXPECT_EQ(driver.KFactor.GetDisabledLong(), 4);
  EXPECT_EQ(driver.ColorMap.BuildChoices()->Maximum().ToLong(), 0xFFFF);
}

TEST_F(ImageFormatTagsTest, DitherNamesComeFromTheModel) {
  ChoicePtr names = driver.Dither.BuildChoices();
  ASSERT_EQ(names->Count(), 2u);
  EXPECT_EQ(names->GetAscii(0), "None");
  EXPECT_EQ(names->GetAscii(1), "Error Diffusion");
  EXPECT_EQ(names->DefaultAscii(), "None");
  EXPECT_EQ(driver.Dither.GetDisabledAscii(), "None");
  EXPECT_EQ(driver.Dither.GetNumber(), 1280);
}

TEST_F(ImageFormatTagsTest, GroupThreeOptionsAndPaletteFollowTheCapabilities) {
  struct Case {
    uint8_t first, second;
    uint16_t number;
    ChoiceKind kind;
    std::vector<long> values;
  };
  for (const Case& c :
       {Case{1, 1, 292, ChoiceKind::List, {0, 1}}, Case{0, 1, 292, ChoiceKind::One, {1}},
        Case{1, 0, 292, ChoiceKind::One, {0}}}) {
    Caps().group3Capability[0] = c.first;
    Caps().group3Capability[1] = c.second;
    EXPECT_EQ(driver.Group3Options.GetNumber(), c.number);
    ChoicePtr choices = driver.Group3Options.BuildChoices();
    EXPECT_EQ(choices->Kind(), c.kind);
    EXPECT_EQ(Values(*choices), c.values);
  }
  Caps().optimizedPalette = 1;
  ChoicePtr reduction = driver.ColorReductMethod.BuildChoices();
  EXPECT_EQ(Values(*reduction), (std::vector<long>{2, 3}));
  EXPECT_EQ(reduction->DefaultLong(), 3);
}

}  // namespace
