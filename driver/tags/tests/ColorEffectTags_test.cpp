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

// Set at the main window, the colour settings reach the second window of
// each side too, not only the first.
TEST_F(ColorEffectCodes, TheMainWindowsSettingsReachEveryWindow) {
  d.Members()->m_Caps.dropOutRgb = 1;
  struct Case {
    SDKTagBaseC* tag;
    long value;
  };
  for (const Case& c : {Case{&d.ColorEmphasis, 1}, Case{&d.DropOut, 2},
                        Case{&d.DropOutRGB, 0x123456}, Case{&d.DropOutRange, 100}}) {
    SCOPED_TRACE(c.tag->GetName());
    for (long w = -2; w <= 2; ++w)
      InWindow(w, [&] { d.DropOut.SDKTagLongC::SetLong(0, 0); c.tag->SetLong(0, 0); return 0; });
    d.SelectWindow(0);
    c.tag->SetLongValue(0, c.value);
    for (long w = -2; w <= 2; ++w) {
      if (w == 0) continue;
      EXPECT_EQ(InWindow(w, [&] { return c.tag->GetLong(0); }), c.value) << w;
    }
    EXPECT_EQ(d.CurrentWindow(), 0);
  }
}

// A started driver of this model whose page kind and dialog the case
// chooses.
class ColorEffectAvailability : public tagtest::StartedDriver {
 protected:
  void Kind(long samples, long bits) {
    d.SamplesPerPixel.SetLongValue(0, samples);
    d.BitsPerSample.SetLongValue(0, bits);
  }
  void MainDialog(bool up) { d.Members()->m_nDialogKind = up ? 1 : 0; }
};

// Drop-out and emphasis are not offered for a colour page while the main
// dialog is up (its own colour controls stand there); otherwise as the
// model's switches say, drop-out per side.
TEST_F(ColorEffectAvailability, DropOutAndEmphasisByKindDialogAndSide) {
  struct Case {
    const char* name;
    long samples, bits;
    bool mainDialog;
    uint8_t front, back, red;
    bool emphasis, dropOut, dropOutFront, dropOutBack, dropOutInBackWindow;
  };
  const Case cases[] = {
      {"grey, dialog up", 1, 8, true, 1, 1, 1, true, true, true, true, true},
      {"colour, no dialog", 3, 8, false, 1, 1, 1, true, true, true, true, true},
      {"colour, dialog up", 3, 8, true, 1, 1, 1, false, false, false, false, false},
      {"black and white, dialog up", 1, 1, true, 1, 1, 1, true, true, true, true, true},
      {"front only, no emphasis", 1, 8, false, 1, 0, 0, false, true, true, false, false},
      {"back only", 1, 8, false, 0, 1, 1, true, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caps().dropOutFront = c.front;
    Caps().dropOutBack = c.back;
    Caps().emphasisRed = c.red;
    Kind(c.samples, c.bits);
    MainDialog(c.mainDialog);
    EXPECT_EQ(d.ColorEmphasis.IsEnabled(), c.emphasis);
    EXPECT_EQ(d.DropOut.IsEnabled(), c.dropOut);
    EXPECT_EQ(d.DropOutFront.IsEnabled(), c.dropOutFront);
    EXPECT_EQ(d.DropOutBack.IsEnabled(), c.dropOutBack);
    EXPECT_EQ(InWindow(-1, [&] { return d.DropOut.IsEnabled(); }), c.dropOutInBackWindow);
    MainDialog(false);
  }
}

// A drop-out colour takes the emphasis' place; the per-side views set
// every window of their side and read the side's first window.
TEST_F(ColorEffectAvailability, PerSideViewsAndTheDropOutBeforeTheEmphasis) {
  Kind(1, 8);
  d.ColorEmphasisFront.SetLongValue(0, 1);
  EXPECT_EQ(InWindow(1, [&] { return d.ColorEmphasis.GetLongValue(0); }), 1);
  EXPECT_EQ(InWindow(2, [&] { return d.ColorEmphasis.GetLongValue(0); }), 1);
  EXPECT_EQ(InWindow(-1, [&] { return d.ColorEmphasis.GetLongValue(0); }), 0);
  d.DropOutFront.SetLongValue(0, 2);
  EXPECT_EQ(InWindow(1, [&] { return d.DropOut.GetLongValue(0); }), 2);
  EXPECT_EQ(InWindow(2, [&] { return d.DropOut.GetLongValue(0); }), 2);
  EXPECT_EQ(InWindow(-1, [&] { return d.DropOut.GetLongValue(0); }), 0);
  EXPECT_EQ(d.DropOutFront.GetLongValue(0), 2);
  EXPECT_EQ(d.DropOutBack.GetLongValue(0), 0);
  // The front's emphasis is hidden by its drop-out, not forgotten.
  EXPECT_EQ(InWindow(1, [&] { return d.ColorEmphasis.GetLongValue(0); }), 0);
  d.DropOutFront.SetLongValue(0, 0);
  EXPECT_EQ(InWindow(1, [&] { return d.ColorEmphasis.GetLongValue(0); }), 1);
  d.DropOutBack.SetLongValue(0, 3);
  EXPECT_EQ(d.DropOutBack.GetLongValue(0), 3);
  EXPECT_EQ(InWindow(-2, [&] { return d.DropOut.GetLongValue(0); }), 3);
  EXPECT_EQ(d.DropOutFront.GetLongValue(0), 0);
}

TEST_F(ColorEffectAvailability, ChangesDropTheChosenUserPreference) {
  Kind(1, 8);
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&d.ColorEmphasis), static_cast<SDKTagBaseC*>(&d.DropOut)}) {
    SCOPED_TRACE(tag->GetName());
    d.SelectWindow(1);
    tag->SetLongValue(0, 0);
    SelectPreference();
    tag->SetLongValue(0, 0);
    EXPECT_TRUE(PreferenceKept());
    tag->SetLongValue(0, 1);
    EXPECT_FALSE(PreferenceKept());
    tag->SetLongValue(0, 0);
    d.SelectWindow(0);
  }
}

// TransparencyType is the TWAIN bridge's, for a black-and-white page or
// with page-type detection.
TEST_F(ColorEffectAvailability, TransparencyTypeForTheBridgeOnBilevelPages) {
  struct Case {
    bool bridge;
    long bits;
    bool available;
  };
  for (const Case& c : {Case{false, 1, false}, Case{true, 1, true}, Case{true, 8, false}}) {
    d.Members()->m_bTwainBridge = c.bridge;
    Kind(1, c.bits);
    EXPECT_EQ(d.TransparencyType.IsEnabled(), c.available) << c.bridge << " " << c.bits;
  }
}

// The custom colour's buttons follow their side's custom drop-out or
// emphasis; the emphasis views read their side's window; the colour effect
// offers what the available effect tags offer and gives way to DisableTags
// in the dialogs; the custom colour's tags exist on a model that has it.
TEST_F(ColorEffectAvailability, ButtonsViewsAndTheEffectsOnOffer) {
  Kind(1, 8);
  Caps().dropOutRgb = Caps().emphasisCustom = 1;
  struct Button {
    long window, dropOut, emphasis;
    bool front, back;
  };
  for (const Button& b : {Button{1, 4, 0, true, false}, Button{-2, 0, 4, false, true},
                          Button{2, 3, 4, false, false}, Button{-1, 4, 4, false, true}}) {
    SCOPED_TRACE(testing::Message() << b.window << " " << b.dropOut << " " << b.emphasis);
    for (long w : {1L, 2L, -1L, -2L}) {
      d.SelectWindow(w);
      d.DropOut.SetLong(0, w == b.window ? b.dropOut : 0);
      d.ColorEmphasis.SetLong(0, w == b.window ? b.emphasis : 0);
    }
    // The buttons look at the windows that go with the selected one.
    d.SelectWindow(b.window);
    EXPECT_EQ(d.CustomDropoutDialogFrontEnabled.IsEnabled(), b.front);
    EXPECT_EQ(d.CustomDropoutDialogBackEnabled.IsEnabled(), b.back);
    d.SelectWindow(0);
  }
  // The emphasis views: the window of their side that goes with the
  // current one; window 0 goes with windows 1 and -1.
  d.ColorEmphasisFront.SetLongValue(0, 1);
  d.ColorEmphasisBack.SetLongValue(0, 0);
  EXPECT_EQ(InWindow(-2, [&] { return d.ColorEmphasisFront.GetLongValue(0); }), 1);
  EXPECT_EQ(InWindow(0, [&] { return d.ColorEmphasisBack.GetLongValue(0); }), 0);
  EXPECT_EQ(InWindow(2, [&] { return d.ColorEmphasis.GetLongValue(0); }), 1);

  struct Offer {
    const char* name;
    uint8_t rgb, emboss, emphasisRed;
    long disable;
    bool dialog;
    std::vector<long> effects;
    bool rgbTag, rangeTag, embossTag;
  };
  const Offer offers[] = {
      {"this model", 0, 0, 1, 0, false, {0, 66946, 132482, 198018, 67359}, false, false, false},
      {"custom drop-out and emboss",
       1, 1, 1, 0, false, {0, 66946, 132482, 198018, 263554, 67359, 67422}, true, true, true},
      {"no emphasis", 0, 0, 0, 0, false, {0, 66946, 132482, 198018}, false, false, false},
      {"DisableTags 4 outside the dialogs", 0, 0, 1, 4, false, {0, 66946, 132482, 198018, 67359},
       false, false, false},
      {"DisableTags 4 in the dialogs", 0, 0, 1, 4, true, {0}, false, false, false},
  };
  for (const Offer& o : offers) {
    SCOPED_TRACE(o.name);
    Caps().dropOutRgb = o.rgb;
    Caps().emphasisCustom = 0;
    Caps().embossSupported = o.emboss;
    Caps().emphasisRed = o.emphasisRed;
    d.DisableTags.SDKTagLongC::SetLong(0, o.disable);
    d.Members()->m_bTagDialog = o.dialog ? 1 : 0;
    EXPECT_EQ(d.ColorEffect.IsEnabled(), !(o.dialog && o.disable));
    EXPECT_EQ(d.ColorEffectFront.IsEnabled(), d.ColorEffect.IsEnabled());
    EXPECT_EQ(Values(*d.ColorEffect.GetChoices()), o.effects);
    EXPECT_EQ(d.DropOutRGB.IsEnabled(), o.rgbTag);
    EXPECT_EQ(d.DropOutRange.IsEnabled(), o.rangeTag);
    EXPECT_EQ(d.EmbossEnhance.IsEnabled(), o.embossTag);
    d.Members()->m_bTagDialog = 0;
  }
  Caps().emphasisCustom = 1;
  EXPECT_TRUE(d.DropOutRange.IsEnabled()) << "a custom emphasis has a tolerance too";
}

// A change of TransparencyType drops the chosen user preference.
TEST_F(ColorEffectAvailability, TransparencyTypeChangesDropTheUserPreference) {
  d.TransparencyType.SetLong(0, 0);
  SelectPreference();
  d.TransparencyType.SetLong(0, 0);
  EXPECT_TRUE(PreferenceKept());
  d.TransparencyType.SetLong(0, 1);
  EXPECT_FALSE(PreferenceKept());
  EXPECT_EQ(d.TransparencyType.GetLong(0), 1);
}

}  // namespace
