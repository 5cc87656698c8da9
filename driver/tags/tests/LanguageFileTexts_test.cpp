// The texts of the image format, window, scan area, margin, brightness,
// contrast, text enhancement and gamma tags in a language read from a language
// file: translated formats and words, and numbers with the language's
// decimal separator.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/RuvaDriver.h"
#include "tags/TextEnhancementTags.h"
#include "tag_test_support.h"
#include "test_language.h"

namespace {

// Dutch: a language whose decimal separator is a comma. The runtime reads a
// language's file once a process, so every case shares one file.
constexpr int kDutch = 1043;
constexpr const char* kDutchTexts =
    "Black and White\tZwart-wit\n"
    "%d-level Gray\t%d grijstinten\n"
    "%d-bit Color\t%d-bits kleur\n"
    "Front Window %d\tVoorzijde, venster %d\n"
    "Back Window %d\tAchterzijde, venster %d\n"
    "Both\tBeide\n"
    "Auto\tAutomatisch\n"
    "%4.2f\"\t%4.2f duim\n"
    "%3.1fcm\t%3.1f cm\n"
    "%5.3fpt\t%5.3f punt\n"
    "%dmm\t%d mm\n"
    "None\tGeen\n"
    "Text Enhanced\tTekst verbeterd\n"
    "Advanced Text Enhancement\tGeavanceerde tekstverbetering\n"
    "Hi-Speed Text Enhancement\tSnelle tekstverbetering\n"
    "Advanced Text Enhancement II\tGeavanceerde tekstverbetering II\n"
    "Hard Advanced Text Enhancement II\tStrenge geavanceerde tekstverbetering II\n"
    "Front\tVoorzijde\n"
    "Back\tAchterzijde\n"
    "Gray\tGrijs\n"
    "Red\tRood\n"
    "Green\tGroen\n"
    "Blue\tBlauw\n"
    "Standard\tStandaard\n"
    "Custom\tAangepast\n";

class LanguageFileTexts : public tagtest::StartedDriver {};

TEST_F(LanguageFileTexts, FormatWindowAreaAndMarginTexts) {
  tagtest::TestLanguage dutch(kDutch, kDutchTexts);

  EXPECT_EQ(ModeC::ModeText(0x101), "Zwart-wit");
  EXPECT_EQ(ModeC::ModeText(0x108), "256 grijstinten");
  EXPECT_EQ(ModeC::ModeText(0x308), "24-bits kleur");
  EXPECT_EQ(d.Window.ChoiceToText(4, 0), "Voorzijde, venster 2");
  EXPECT_EQ(d.Window.ChoiceToText(0, 0), "Achterzijde, venster 2");
  EXPECT_EQ(d.Window.ChoiceToText(2, 0), "Beide");

  d.Members()->m_bCustomArea = 1;
  d.XResolution.SetRatValue(0, SDKRatC(200));
  struct Area {
    long units;
    const char* shown;  // 5/2 inches
    const char* typed;
    SDKRatC value;
  };
  const Area areas[] = {
      {0, "500", "300", SDKRatC(3, 2)},
      {1, "2,50", "3,25", SDKRatC(13, 4)},
      {2, "6,35", "2,54", SDKRatC(1)},
  };
  for (const Area& a : areas) {
    SCOPED_TRACE(a.units);
    d.Units.SetLongValue(0, a.units);
    d.ImageWidthInch.SetRatValue(0, SDKRatC(5, 2));
    EXPECT_EQ(d.ImageWidthInch.ValueToText(0, 0), a.shown);
    d.ImageWidthInch.TextToValue(a.typed);
    EXPECT_TRUE(d.ImageWidthInch.GetRatValue(0) == a.value);
  }
  d.TagAutoSize.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(d.ImageLengthInch.ValueToText(0, 0), "Automatisch");
  d.TagAutoSize.SDKTagLongC::SetLong(0, 0);

  Caps().marginMinMm = 0;
  Caps().marginMaxMm = 20;
  d.Margin.SDKTagLongC::SetLong(0, 1);
  d.XResolution.SetRatValue(0, SDKRatC(300));
  struct Margin {
    long units;
    const char* ten;  // 10 mm
  };
  for (const Margin& m : {Margin{0, "118 "}, Margin{1, "0,39 duim"}, Margin{2, "1,0 cm"},
                          Margin{3, "28,346 punt"}, Margin{4, "10 mm"}}) {
    // Points and millimetres are no choice of this model's Units: stored.
    d.Units.SDKTagLongC::SetLong(0, m.units);
    EXPECT_EQ(d.Marginmm.ChoiceToText(10, 0), m.ten) << m.units;
  }
}

TEST_F(LanguageFileTexts, BrightnessContrastAndTextEnhancementTexts) {
  tagtest::TestLanguage dutch(kDutch, kDutchTexts);
  Caps().textEnhancedModeDefault = 1;
  Caps().hiSpeedSupported = Caps().advanced2Supported = 1;
  Caps().hardMode[0] = Caps().hardMode[1] = Caps().hardMode[2] = 1;

  // A level is a number in every language; automatic is a word.
  d.Brightness.SetLongValue(0, 180);
  EXPECT_EQ(d.Brightness.ValueToText(0, 0), "180");
  d.Brightness.SetLongValue(0, -3);
  EXPECT_EQ(d.Brightness.ValueToText(0, 0), "Automatisch");
  d.Brightness.SetLongValue(0, 180);

  // Every mode of text enhancement by its name, in both lists.
  const std::map<long, std::string> names = {
      {0, "Tekst verbeterd"},
      {1, "Geavanceerde tekstverbetering"},
      {2, "Snelle tekstverbetering"},
      {3, "Geavanceerde tekstverbetering II"},
      {4, "Strenge geavanceerde tekstverbetering II"}};
  ChoicePtr modes = d.FilterTextEnhancedMode.GetChoices();
  ASSERT_EQ(modes->ListSize(), 4u);
  for (uint32_t n = 0; n < modes->ListSize(); ++n)
    EXPECT_EQ(d.FilterTextEnhancedMode.ChoiceToText(static_cast<int>(n), 0),
              names.at(modes->GetLong(n)))
        << n;
  ChoicePtr dialog = d.FilterTextEnhancedModeDlg.GetChoices();
  ASSERT_EQ(dialog->GetLong(0), -1);
  EXPECT_EQ(d.FilterTextEnhancedModeDlg.ChoiceToText(0, 0), "Geen");
  for (uint32_t n = 1; n < dialog->ListSize(); ++n)
    EXPECT_EQ(d.FilterTextEnhancedModeDlg.ChoiceToText(static_cast<int>(n), 0),
              names.at(dialog->GetLong(n)))
        << n;

  // The proxies on a bi-level page with Hi-Speed text enhancement under a
  // gamma curve: neither level is used, and both say so.
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 1);
  d.FilterTextEnhancedModeDlg.SetLongValue(0, 2);
  d.Gamma.SDKTagLongC::SetLong(0, 1);
  BrightnessExC::ForgetDecision();
  EXPECT_FALSE(d.BrightnessEx.IsEnabled());
  EXPECT_EQ(d.BrightnessEx.ValueToText(0, 0), "Automatisch");
  EXPECT_FALSE(d.ContrastEx.IsEnabled());
  EXPECT_EQ(d.ContrastEx.ValueToText(0, 0), "Automatisch");
  EXPECT_EQ(d.Brightness.ValueToText(0, 0), "Automatisch") << "a gamma curve decides the tone";
  // Without the curve the enhancement's own levels are numbers again.
  d.Gamma.SDKTagLongC::SetLong(0, 0);
  d.TextEnhanceContrast.SetLongValue(0, 200);
  BrightnessExC::ForgetDecision();
  ASSERT_TRUE(d.ContrastEx.IsEnabled());
  EXPECT_EQ(d.ContrastEx.ValueToText(0, 0), "200");
  BrightnessExC::ForgetDecision();
}

// The curves by side and colour, the switch's two choices and the factor
// with the language's decimal comma (read back in the C runtime's form).
TEST_F(LanguageFileTexts, GammaTexts) {
  tagtest::TestLanguage dutch(kDutch, kDutchTexts);
  EXPECT_EQ(d.Gamma.ChoiceToText(0, 0), "Standaard");
  EXPECT_EQ(d.Gamma.ChoiceToText(1, 0), "Aangepast");
  d.Gamma.SetLongValue(0, 1);
  ChoicePtr curves = d.GammaColor.GetChoices();
  ASSERT_EQ(curves->ListSize(), 8u);
  const char* const texts[] = {"Voorzijde - Grijs",   "Voorzijde - Rood",  "Voorzijde - Groen",
                               "Voorzijde - Blauw",   "Achterzijde - Grijs", "Achterzijde - Rood",
                               "Achterzijde - Groen", "Achterzijde - Blauw"};
  for (uint32_t n = 0; n < curves->ListSize(); ++n)
    EXPECT_EQ(d.GammaColor.ChoiceToText(static_cast<int>(n), 0), texts[n]) << n;
  d.GammaColor.SetLongValue(0, 1);
  d.GammaMode.SetLongValue(0, 1);
  d.GammaFactor.SetRatValue(0, SDKRatC(22, 10));
  EXPECT_EQ(d.GammaFactor.ValueToText(0, 0), "2,2");
  ChoicePtr tenths = d.GammaFactorLong.GetChoices();
  EXPECT_EQ(d.GammaFactorLong.ChoiceToText(static_cast<int>(15 - tenths->Minimum().ToLong()), 0),
            "1,5");
  // Typed as the C runtime reads numbers: "2,2" is 2.
  d.GammaFactor.TextToValue("2,2");
  const SDKRatC f = d.GammaFactor.GetRatValue(0);
  EXPECT_EQ(int64_t{f.Numerator()}, int64_t{f.Denominator()} * 2);
  d.Gamma.SetLongValue(0, 0);
}

}  // namespace
