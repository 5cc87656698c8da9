// Gamma tags: the curve codes and names from the model description, the
// identity curve and the rows of the mode and factor tags.
#include "tags/GammaTags.h"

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
  struct Row {
    const char* name;
    uint16_t number;
    bool saved;
    long def, disabled;
  };
  for (const Row& r :
       {Row{"Gamma", 1295, true, 0, 0}, Row{"GammaGrayBack", 1801, true, 0, 0},
        Row{"GammaGreenLength", 1369, true, 256, 0}, Row{"GammaMode", 0, false, 1, -1},
        Row{"GammaModeRedBack", 0, true, 1, -1}, Row{"GammaFactorLong", 0, false, 10, 10}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
    EXPECT_EQ(tag->GetDefaultLong(0), r.def) << r.name;
    EXPECT_EQ(tag->GetDisabledLong(), r.disabled) << r.name;
  }
  EXPECT_EQ(driver.Gamma.ChoiceToText(1, 0), "Custom");
  EXPECT_EQ(driver.GammaFactor.GetType(), PIX_TYPE_RATIONAL);
  EXPECT_EQ(driver.GammaFactorGrayFront.GetDefaultRat(0), SDKRatC(1, 1));
  EXPECT_EQ(driver.GammaFactor.GetDisabledRat(), SDKRatC(1, 1));
  EXPECT_EQ(driver.GammaFactorBlueBack.GetChoices()->Kind(), ChoiceKind::Any);
}

}  // namespace
