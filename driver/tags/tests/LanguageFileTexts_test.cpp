// The texts of the image format, window, scan area and margin tags in a
// language read from a language file: translated formats, and numbers with
// the language's decimal separator.
#include <gtest/gtest.h>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"
#include "test_language.h"

namespace {

// Dutch: a language whose decimal separator is a comma.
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
    "%dmm\t%d mm\n";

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

}  // namespace
