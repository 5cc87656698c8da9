// Document place, scanning side and read-side tags: rows and the choices
// that the model's feed capabilities give (feeder, duplex, no flatbed).
#include "tags/DocumentPlaceTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ModelDescription.h"
#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

std::vector<std::string> Texts(SDKTagBaseC& tag) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < tag.BuildChoices()->Count(); ++i)
    texts.push_back(tag.ChoiceToText(static_cast<int>(i), 0));
  return texts;
}

class DocumentPlaceTagsTest : public ::testing::Test {
 protected:
  DocumentPlaceTagsTest() {
    driver.SetModelId(kRuvaModelId);
    driver.Members()->m_Caps.blankSkipSupported = 1;
  }
  RuvaDriverC driver;
};

TEST_F(DocumentPlaceTagsTest, ChoicesOfAFeederOnlyDuplexModel) {
  struct Case {
    SDKTagBaseC& tag;
    uint16_t number;
    bool saved;
    uint32_t twain;
    std::vector<long> values;
  };
  const Case cases[] = {
      {driver.DocumentPlace, 0, true, 0, {0, 2}},
      {driver.TwainScanTypeAuto, 2175, false, 0x805e, {0}},
      {driver.TwainDocumentPlace, 2177, false, 0x8062, {2}},
      {driver.ScanningSide, 0, false, 0, {0, 1}},
      {driver.ReverseScanType, 1797, true, 0x800e, {0, 1}},
      {driver.TagReadPage, 0, false, 0, {0, 2, 6, 3, 7, 1}},
      {driver.ScanSide, 0, false, 0, {0, 2, 6, 8}},
      {driver.TwainScanModeEx, 0, false, 0, {0, 1, 2}},
      {driver.FrontBack, 0, false, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    EXPECT_EQ(c.tag.GetNumber(), c.number);
    EXPECT_EQ(c.tag.IsSaved(), c.saved);
    EXPECT_EQ(c.tag.GetTwainCapability(), c.twain);
    ChoicePtr choices = c.tag.BuildChoices();
    EXPECT_EQ(choices->Kind(), ChoiceKind::List);
    EXPECT_EQ(Values(*choices), c.values);
    EXPECT_EQ(choices->DefaultLong(), c.values.front());
  }
  driver.Members()->m_Caps.blankSkipSupported = 0;
  EXPECT_EQ(Values(*driver.TagReadPage.BuildChoices()), (std::vector<long>{0, 2, 3, 1}));
  EXPECT_EQ(Values(*driver.ScanSide.BuildChoices()), (std::vector<long>{0, 2, 8}));
}

TEST_F(DocumentPlaceTagsTest, ChoiceTexts) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(Texts(driver.DocumentPlace), (Strings{"Auto", "Feeder"}));
  EXPECT_EQ(Texts(driver.ScanningSide), (Strings{"Simplex", "Duplex"}));
  EXPECT_EQ(Texts(driver.TagReadPage),
            (Strings{"Front", "Duplex(Front-Back)", "BlankSkip(Front-Back)", "Duplex(Back-Front)",
                     "BlankSkip(Back-Front)", "Back"}));
  EXPECT_EQ(Texts(driver.ScanSide), (Strings{"Simplex", "Duplex", "Skip blank page", "Folio"}));
  EXPECT_EQ(Texts(driver.TwainScanModeEx), (Strings{"Standard", "Scan Ahead", "Scan Single Page"}));
}

}  // namespace
