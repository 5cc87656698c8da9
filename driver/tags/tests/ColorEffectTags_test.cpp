// Colour emphasis, drop-out and colour effect tags: rows, the effects the
// model offers per side, and the combined effect codes and their texts.
#include "tags/ColorEffectTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(ColorEffectTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    tagtest::Columns is;
    TagIndex index;
  };
  for (const Row& r :
       {Row{"ColorEmphasis", {.number = 1823, .saved = true, .twain = 0x8032}, TagIndex::Window},
        Row{"ColorEmphasisBack", {.number = 0, .saved = false, .twain = 0}, TagIndex::None},
        Row{"DropOut", {.number = 1410, .saved = true, .twain = 0x8008}, TagIndex::Window},
        Row{"ColorEffect", {.number = 0, .saved = false, .twain = 0}, TagIndex::Window},
        Row{"ColorEffectFront", {.number = 0, .saved = false, .twain = 0}, TagIndex::None},
        Row{"CustomDropoutDialogBackEnabled",
            {.number = 0, .saved = false, .twain = 0},
            TagIndex::None},
        Row{"TransparencyType", {.number = 4736, .saved = true, .twain = 0}, TagIndex::None}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    tagtest::ExpectColumns(*tag, r.is);
    EXPECT_EQ(tag->Row().index, r.index) << r.name;
  }
  EXPECT_EQ(driver.ColorEffectTitle.ChoiceToText(0, 0), "Drop-out color");
  ChoicePtr range = driver.DropOutRange.GetChoices();
  EXPECT_EQ(range->Minimum().ToLong(), 6);
  EXPECT_EQ(range->Maximum().ToLong(), 358);
  EXPECT_EQ(range->Step().ToLong(), 2);
  EXPECT_EQ(driver.DropOutRange.GetDefaultLong(0), 40);
  EXPECT_EQ(driver.DropOutRGB.GetChoices()->Maximum().ToLong(), 0xFFFFFF);
}

// The custom colour and emboss exist as TWAIN capabilities only where the
// model has them.
TEST(ColorEffectTags, CapabilitiesFollowTheModel) {
  RuvaDriverC driver;
  ModelCapabilities& caps = driver.Members()->m_Caps;
  for (uint8_t on : {0, 1}) {
    caps.dropOutRgb = caps.embossSupported = on;
    EXPECT_EQ(driver.DropOutRGB.GetTwainCapability(), on ? 0x8066u : 0u);
    EXPECT_EQ(driver.DropOutRange.GetTwainCapability(), on ? 0x8067u : 0u);
    EXPECT_EQ(driver.EmbossEnhance.GetTwainCapability(), on ? 0x805Cu : 0u);
    EXPECT_EQ(driver.EmbossEnhance.IsSaved(), on != 0);
  }
}

TEST(ColorEffectTags, DropOutAndEmphasisPerSide) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.dropOutFront = 1;
  caps.dropOutBack = 0;
  caps.dropOutRgb = 0;
  caps.emphasisRed = caps.emphasisBlue = 1;
  caps.emphasisGreen = caps.emphasisCustom = 0;
  EXPECT_EQ(Values(*driver.DropOutFront.GetChoices()), (std::vector<long>{0, 1, 2, 3}));
  EXPECT_EQ(driver.DropOutBack.GetChoices()->Kind(), ChoiceKind::One);
  EXPECT_EQ(Values(*driver.DropOutBack.GetChoices()), (std::vector<long>{0}));
  EXPECT_EQ(driver.DropOutFront.ChoiceToText(3, 0), "Blue");
  caps.dropOutRgb = 1;
  EXPECT_EQ(driver.DropOutFront.ChoiceToText(4, 0), "Custom");
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.ColorEmphasis),
                           static_cast<SDKTagBaseC*>(&driver.ColorEmphasisFront)})
    EXPECT_EQ(Values(*tag->GetChoices()), (std::vector<long>{0, 1, 3}));
  EXPECT_EQ(driver.ColorEmphasisBack.ChoiceToText(2, 0), "Blue Enhance");
}

// This model: drop-out red, green and blue on the front, red emphasis.
TEST(ColorEffectTags, EffectCodesAndTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.dropOutFront = caps.dropOutBack = 1;
  caps.dropOutRgb = 0;
  caps.emphasisRed = 1;
  caps.emphasisGreen = caps.emphasisBlue = caps.emphasisCustom = 0;
  caps.embossSupported = 0;
  const std::vector<long> effects{0, 66946, 132482, 198018, 67359};
  EXPECT_EQ(Values(*driver.ColorEffect.GetChoices()), effects);
  EXPECT_EQ(Values(*driver.ColorEffectBack.GetChoices()), effects);
  caps.embossSupported = 1;
  caps.embossDisabled = 0;
  ChoicePtr c = driver.ColorEffect.GetChoices();
  ASSERT_EQ(c->Count(), 6u);
  EXPECT_EQ(c->GetLong(5), 67422);
  const std::vector<const char*> texts{
      "None",        "Drop-out color Red", "Drop-out color Green", "Drop-out color Blue",
      "Red Enhance", "Emboss Enhancement"};
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(driver.ColorEffect.ChoiceToText(static_cast<int>(i), 0), texts[i]) << i;
}

// The one effect a code names goes to every window, the other two are
// cleared; a custom colour set while no dialog of the driver runs asks
// nothing and keeps each window's colour. Reading, drop-out wins over
// emphasis and emphasis over emboss.
class ColorEffectCodes : public tagtest::StartedDriver {};

TEST_F(ColorEffectCodes, ACodeSetsItsEffectInEveryWindowAndClearsTheOthers) {
  for (long w = -2; w <= 2; ++w) {
    d.SelectWindow(w);
    d.DropOutRGB.SetLong(0, 0x101010 * (w + 3));
  }
  d.SelectWindow(0);
  struct Case {
    long code;
    long dropOut, emphasis, emboss;
  };
  for (const Case& c :
       {Case{132482, 2, 0, 0}, Case{67359, 0, 1, 0}, Case{67422, 0, 0, 1}, Case{1886, 0, 0, 1},
        Case{263554, 4, 0, 0}, Case{263967, 0, 4, 0}, Case{0, 0, 0, 0}, Case{12345, 0, 0, 0}}) {
    SCOPED_TRACE(c.code);
    d.ColorEffect.SetLongValue(0, c.code);
    for (long w = -2; w <= 2; ++w) {
      if (w == 0) continue;
      SCOPED_TRACE(w);
      EXPECT_EQ(InWindow(w, [&] { return d.DropOut.GetLong(0); }), c.dropOut);
      EXPECT_EQ(InWindow(w, [&] { return d.ColorEmphasis.GetLong(0); }), c.emphasis);
      EXPECT_EQ(InWindow(w, [&] { return d.EmbossEnhance.GetLong(0); }), c.emboss);
      EXPECT_EQ(InWindow(w, [&] { return d.DropOutRGB.GetLong(0); }), 0x101010 * (w + 3));
    }
  }
  // The front view sets the front windows alone and reads the front
  // window of the current one.
  d.ColorEffectFront.SetLongValue(0, 198018);
  EXPECT_EQ(InWindow(2, [&] { return d.DropOut.GetLong(0); }), 3);
  EXPECT_EQ(InWindow(-1, [&] { return d.DropOut.GetLong(0); }), 0);
  EXPECT_EQ(InWindow(-2, [&] { return d.ColorEffectFront.GetLong(0); }), 198018);
  EXPECT_EQ(d.ColorEffectBack.GetLong(0), 0);
  d.ColorEffectBack.SetLongValue(0, 67359);
  EXPECT_EQ(InWindow(-2, [&] { return d.ColorEmphasis.GetLong(0); }), 1);
  EXPECT_EQ(InWindow(1, [&] { return d.ColorEffectBack.GetLong(0); }), 67359);
  // Drop-out, then emphasis, then emboss.
  d.SelectWindow(1);
  d.DropOut.SetLong(0, 2);
  d.ColorEmphasis.SetLong(0, 1);
  d.EmbossEnhance.SetLong(0, 1);
  EXPECT_EQ(d.ColorEffect.GetLong(0), 132482);
  d.DropOut.SetLong(0, 0);
  EXPECT_EQ(d.ColorEffect.GetLong(0), 67359);
  d.ColorEmphasis.SetLong(0, 0);
  EXPECT_EQ(d.ColorEffect.GetLong(0), 67422);
  d.SelectWindow(0);
}

}  // namespace
