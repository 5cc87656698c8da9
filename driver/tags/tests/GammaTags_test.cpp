// Gamma tags: the curve codes and names from the model description, the
// identity curve and the rows of the mode and factor tags.
#include "tags/GammaTags.h"

#include <gtest/gtest.h>

#include <utility>

#include <string>
#include <vector>

#include "core/ModelDescription.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "recording_dialog_host.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

// The model has grey and colour on both sides.
TEST(GammaTags, CurvesOfTheModel) {
  RuvaDriverC driver;
  driver.SetModelId(kRuvaModelId);
  BypassScope bypass(&driver);
  EXPECT_EQ(Values(*driver.GammaColor.GetChoices()),
            (std::vector<long>{1, 2, 3, 4, 129, 130, 131, 132}));
  EXPECT_EQ(driver.GammaColor.GetDefaultLong(0), 1);
  EXPECT_EQ(driver.GammaColor.ChoiceToText(0, 0), "Front - Gray");
  EXPECT_EQ(driver.GammaColor.ChoiceToText(7, 0), "Back - Blue");
}

TEST(GammaTags, TablesDefaultToTheIdentityCurve) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  for (SDKTagBaseC* table : {static_cast<SDKTagBaseC*>(&driver.GammaGrayFront),
                             static_cast<SDKTagBaseC*>(&driver.GammaBlueBack)}) {
    table->SetDefault();
    ASSERT_EQ(table->GetCount(), 256);
    for (int i : {0, 1, 128, 255}) EXPECT_EQ(table->GetLong(i), i);
    EXPECT_EQ(table->GetChoices()->Count(), 256u);
  }
  EXPECT_EQ(driver.GammaRedLength.GetDefaultLong(0), 256);
}

TEST(GammaTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"Gamma", {.number = 1295, .saved = true, .def = 0, .disabled = 0}},
      {"GammaGrayBack", {.number = 1801, .saved = true, .def = 0, .disabled = 0}},
      {"GammaGreenLength", {.number = 1369, .saved = true, .def = 256, .disabled = 0}},
      {"GammaMode", {.number = 0, .saved = false, .def = 1, .disabled = -1}},
      {"GammaModeRedBack", {.number = 0, .saved = true, .def = 1, .disabled = -1}},
      {"GammaFactorLong", {.number = 0, .saved = false, .def = 10, .disabled = 10}},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  EXPECT_EQ(driver.Gamma.ChoiceToText(1, 0), "Custom");
  EXPECT_EQ(driver.GammaFactor.GetType(), PIX_TYPE_RATIONAL);
  EXPECT_EQ(driver.GammaFactorGrayFront.GetDefaultRat(0), SDKRatC(1, 1));
  EXPECT_EQ(driver.GammaFactor.GetDisabledRat(), SDKRatC(1, 1));
  EXPECT_EQ(driver.GammaFactorBlueBack.GetChoices()->Kind(), ChoiceKind::Any);
}

// A started driver of this model with custom curves on.
class GammaCurves : public tagtest::StartedDriver {
 protected:
  void SetUp() override {
    tagtest::StartedDriver::SetUp();
    d.Gamma.SetLongValue(0, 1);
  }
};

// The model's scanner applies the curves: they are sent to it, and the
// host's own gamma step stays off.
TEST_F(GammaCurves, TheScannerAppliesTheCurves) {
  EXPECT_EQ(d.Members()->m_bGammaFlag, 1);
  EXPECT_EQ(d.Members()->m_ProcessingFlags[25], 1);
}

TEST_F(GammaCurves, AFactorCurveReadsAsComputedAnEditedOneAsStored) {
  d.GammaRedFront.SetLongValue(64, 70);
  d.GammaFactorRedFront.SetRatValue(0, SDKRatC(2, 1));
  // Curves are computed from their factor until edited.
  EXPECT_EQ(d.GammaModeRedFront.GetLongValue(0), 1);
  EXPECT_EQ(d.GammaRedFront.GetLongValue(64), 128);  // trunc(256 x 0.25^0.5)
  EXPECT_EQ(d.GammaRedFront.GetLongValue(255), 255);
  // The other curves keep the factor 1: the identity.
  EXPECT_EQ(d.GammaRedBack.GetLongValue(64), 64);
  d.GammaModeRedFront.SetLongValue(0, 0);
  EXPECT_EQ(d.GammaRedFront.GetLongValue(64), 70);
  // Without custom curves the stored table is what the tag holds.
  d.GammaModeRedFront.SetLongValue(0, 1);
  d.Gamma.SetLongValue(0, 0);
  EXPECT_EQ(d.GammaModeRedFront.GetLongValue(0), -1);
  EXPECT_EQ(d.GammaRedFront.GetLongValue(64), 70);
}

TEST_F(GammaCurves, TableSetsOutsideTheCurveAreIgnoredAndLevelsHeld) {
  const struct {
    int index;
    long value;
    long at10;
  } cases[] = {{10, 400, 255}, {10, -5, 0}, {10, 77, 77}, {300, 9, 77}, {-1, 9, 77}, {256, 9, 77}};
  d.GammaModeGrayFront.SetLongValue(0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    d.GammaGrayFront.SetLongValue(c.index, c.value);
    EXPECT_EQ(d.GammaGrayFront.GetLongValue(10), c.at10);
    EXPECT_EQ(d.GammaGrayFront.GetCount(), 256);
  }
  EXPECT_EQ(d.GammaGrayFront.GetLongValue(255), 255);
  SelectPreference();
  d.GammaGrayFront.SetLongValue(10, 77);
  EXPECT_FALSE(PreferenceKept());
}

// GammaMode and GammaFactor act on the curve GammaColor selects.
TEST_F(GammaCurves, TheProxiesAddressTheSelectedCurve) {
  const struct {
    long code;
    SDKTagBaseC& mode;
    SDKTagBaseC& factor;
  } curves[] = {{1, d.GammaModeGrayFront, d.GammaFactorGrayFront},
                {3, d.GammaModeGreenFront, d.GammaFactorGreenFront},
                {129, d.GammaModeGrayBack, d.GammaFactorGrayBack},
                {132, d.GammaModeBlueBack, d.GammaFactorBlueBack}};
  for (const auto& c : curves) {
    SCOPED_TRACE(c.code);
    d.GammaColor.SetLongValue(0, c.code);
    d.GammaMode.SetLongValue(0, 1);
    d.GammaFactor.SetRatValue(0, SDKRatC(3, 2));
    EXPECT_EQ(c.factor.GetRatValue(0), SDKRatC(3, 2));
    EXPECT_EQ(d.GammaFactorLong.GetLongValue(0), 15);
    d.GammaMode.SetLongValue(0, 0);
    EXPECT_EQ(c.mode.GetLongValue(0), 0);
    EXPECT_EQ(d.GammaMode.GetLongValue(0), 0);
    // An edited curve has no factor to set, but a curve file to load.
    EXPECT_FALSE(d.GammaFactor.IsEnabled());
    EXPECT_TRUE(d.GammaOpenDialogEnabled.IsEnabled());
    d.GammaMode.SetLongValue(0, 1);
    EXPECT_FALSE(d.GammaOpenDialogEnabled.IsEnabled());
  }
  EXPECT_EQ(d.GammaFactorGrayFront.GetRatValue(0), SDKRatC(3, 2));
  EXPECT_EQ(d.GammaFactorRedFront.GetRatValue(0), SDKRatC(1, 1));
  // A code of no curve selects nothing.
  EXPECT_EQ(GammaCurveOf(d.GammaColor, 0).mode, nullptr);
  EXPECT_EQ(GammaCurveOf(d.GammaColor, 5).factor, nullptr);
  EXPECT_EQ(GammaCurveOf(d.GammaColor, 130).table, &d.GammaRedBack);
  EXPECT_EQ(GammaCurveOf(d.GammaColor, 130).length, &d.GammaRedLength);
}

TEST_F(GammaCurves, FactorsAreHeldBetweenTwoTenthsAndFive) {
  const struct {
    SDKRatC set, stored;
  } cases[] = {{SDKRatC(7), SDKRatC(5)}, {SDKRatC(1, 10), SDKRatC(2, 10)},
               {SDKRatC(22, 10), SDKRatC(11, 5)}, {SDKRatC(-3), SDKRatC(1, 5)}};
  for (const auto& c : cases) {
    d.GammaFactorBlueFront.SetRatValue(0, c.set);
    EXPECT_EQ(d.GammaFactorBlueFront.GetRatValue(0), c.stored);
  }
  EXPECT_EQ(GammaFactorC::GetMaxFactor(), SDKRatC(5));
  EXPECT_EQ(GammaFactorC::GetMinFactor(), SDKRatC(1, 5));
}

TEST_F(GammaCurves, FactorTextsAndThePointOfTheCurve) {
  d.GammaColor.SetLongValue(0, 1);
  d.GammaFactor.TextToValue("1.46");
  EXPECT_EQ(d.GammaFactor.GetRatValue(0), SDKRatC(3, 2));
  d.GammaFactor.TextToValue("x2");
  EXPECT_EQ(d.GammaFactor.GetRatValue(0), SDKRatC(3, 2));
  d.GammaFactor.TextToValue(".5");
  EXPECT_EQ(d.GammaFactor.GetRatValue(0), SDKRatC(1, 2));
  d.GammaFactor.SetRatValue(0, SDKRatC(11, 5));
  EXPECT_EQ(d.GammaFactor.ValueToText(0, 0), "2.2");
  // The open dialogs are shown each new factor.
  tagtest::RecordingDialogHost dialogs;
  dialogs.look = [this] { return d.GammaFactorLong.GetLongValue(0); };
  EXPECT_EQ(d.GammaFactor.SetFromPoint(0, 64, 128), SDKRatC(2));
  EXPECT_EQ(dialogs.broadcasts, 1);
  EXPECT_EQ(dialogs.seen, 20);
  // A point on an edge of the graph leaves the factor.
  EXPECT_EQ(d.GammaFactor.SetFromPoint(0, 0, 128), SDKRatC(2));
  EXPECT_EQ(dialogs.broadcasts, 1);
  // The point that gives a = 128 and d = 191: ln(0.5) / ln(0.746) = 2.36.
  EXPECT_EQ(d.GammaFactor.SetFromPoint(0, 128, 191), SDKRatC(12, 5));
  EXPECT_EQ(dialogs.broadcasts, 2);
  EXPECT_EQ(dialogs.seen, 24);
  d.GammaFactorLong.SetLongValue(0, 25);
  EXPECT_EQ(d.GammaFactor.GetRatValue(0), SDKRatC(5, 2));
  EXPECT_EQ(d.GammaFactorLong.ChoiceToText(23, 0), "2.5");
  d.Gamma.SetLongValue(0, 0);
  EXPECT_EQ(d.GammaFactor.ValueToText(0, 0), "");
  EXPECT_EQ(d.GammaFactor.GetRatValue(0), SDKRatC(1, 1));
  EXPECT_EQ(d.GammaFactorLong.GetLongValue(0), 10);
}

// What custom curves offer, one letter a tag (1 available): the curve
// choice and its modes with the curves on, the factor for a computed curve,
// the curve file for an edited one; the manual brightness only without.
TEST_F(GammaCurves, AvailabilityFollowsTheSwitchAndTheCurvesMode) {
  d.GammaColor.SetLongValue(0, 2);  // the front's red curve
  SDKTagBaseC* const tags[] = {&d.GammaColor,       &d.GammaMode,          &d.GammaModeRedFront,
                               &d.GammaModeGrayBack, &d.GammaFactor,        &d.GammaFactorLong,
                               &d.GammaOpenDialogEnabled, &d.BrightnessManual, &d.Gamma};
  struct Case {
    long gamma, mode;
    const char* available;
  };
  const Case cases[] = {
      {0, 0, "000000011"},
      {0, 1, "000000011"},
      {1, 0, "111100101"},
      {1, 1, "111111001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << " mode " << c.mode);
    d.Gamma.SDKTagLongC::SetLong(0, c.gamma);
    d.GammaModeRedFront.SDKTagLongC::SetLong(0, c.mode);
    std::string available;
    for (SDKTagBaseC* tag : tags) available += tag->IsEnabled() ? '1' : '0';
    EXPECT_EQ(available, c.available);
  }
}

TEST_F(GammaCurves, TheCurveChoiceIsKeptWhileCustomCurvesAreOff) {
  d.GammaColor.SetLongValue(0, 130);
  d.Gamma.SetLongValue(0, 0);
  EXPECT_FALSE(d.GammaColor.IsEnabled());
  EXPECT_FALSE(d.GammaMode.IsEnabled());
  EXPECT_EQ(d.GammaColor.GetLongValue(0), 130);
  EXPECT_EQ(d.GammaMode.GetLongValue(0), -1);
  d.Gamma.SetLongValue(0, 1);
  d.GammaColor.SaveValue();
  d.GammaColor.SetLongValue(0, 2);
  d.GammaColor.RestoreValue();
  d.Gamma.SetLongValue(0, 0);
  EXPECT_EQ(d.GammaColor.GetLongValue(0), 130);
}

TEST_F(GammaCurves, SwitchingCustomCurvesDropsThePreference) {
  SelectPreference();
  d.Gamma.SetLongValue(0, 1);
  EXPECT_TRUE(PreferenceKept());
  d.Gamma.SetLongValue(0, 0);
  EXPECT_FALSE(PreferenceKept());
  EXPECT_EQ(d.Gamma.ChoiceToText(0, 0), "Standard");
}

// The texts in a language of its own: the curve names, and the factor
// with the language's decimal separator.
TEST_F(GammaCurves, TextsInAnotherLanguage) {
  // Italian, not Dutch: the tags' language-file test reads Dutch from a
  // file, and the runtime reads a language's file only once a process.
  constexpr int kItalian = 1040;
  for (const auto& [english, italian] :
       {std::pair{"Front", "Fronte"}, {"Back", "Retro"}, {"Gray", "Grigio"},
        {"Blue", "Blu"}, {"Custom", "Personalizzata"}})
    kit::AddTranslation(kItalian, english, italian);
  kit::SetCurrentLanguage(kItalian);
  EXPECT_EQ(d.GammaColor.ChoiceToText(0, 0), "Fronte - Grigio");
  EXPECT_EQ(d.GammaColor.ChoiceToText(7, 0), "Retro - Blu");
  EXPECT_EQ(d.Gamma.ChoiceToText(1, 0), "Personalizzata");
  d.GammaColor.SetLongValue(0, 1);
  d.GammaFactor.SetRatValue(0, SDKRatC(11, 5));
  EXPECT_EQ(d.GammaFactor.ValueToText(0, 0), "2,2");
  EXPECT_EQ(d.GammaFactorLong.ChoiceToText(0, 0), "0,2");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

}  // namespace
