// Gamma tags: the curve codes and names from the model description, the
// identity curve and the rows of the mode and factor tags.
#include "tags/GammaTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ModelDescription.h"
#include "model/RuvaDriver.h"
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

}  // namespace
