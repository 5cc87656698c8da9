// Document place, scanning side and read-side tags: rows and the choices
// that the model's feed capabilities give (feeder, duplex, no flatbed).
#include "tags/DocumentPlaceTags.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

std::vector<std::string> Texts(SDKTagBaseC& tag) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < tag.BuildChoices()->Count(); ++i)
    texts.push_back(tag.ChoiceToText(static_cast<int>(i), 0));
  return texts;
}

class DocumentPlaceTagsTest : public tagtest::ModelDriver {
 protected:
  DocumentPlaceTagsTest() { Caps().blankSkipSupported = 1; }
};

TEST_F(DocumentPlaceTagsTest, ChoicesOfAFeederOnlyDuplexModel) {
  const auto list = [](uint16_t number, bool saved, uint32_t twain, std::vector<long> values) {
    return tagtest::Built(number, saved, twain, ChoiceKind::List, std::move(values));
  };
  const tagtest::TagRow rows[] = {
      {driver.DocumentPlace, list(0, true, 0, {0, 2})},
      {driver.TwainScanTypeAuto, list(2175, false, 0x805e, {0})},
      {driver.TwainDocumentPlace, list(2177, false, 0x8062, {2})},
      {driver.ScanningSide, list(0, false, 0, {0, 1})},
      {driver.ReverseScanType, list(1797, true, 0x800e, {0, 1})},
      {driver.TagReadPage, list(0, false, 0, {0, 2, 6, 3, 7, 1})},
      {driver.ScanSide, list(0, false, 0, {0, 2, 6, 8})},
      {driver.TwainScanModeEx, list(0, false, 0, {0, 1, 2})},
      {driver.FrontBack, list(0, false, 0, {0, 1})},
  };
  tagtest::ExpectRows(rows);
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
