// JPEG quality, TWAIN bridge and special tags: rows, the JPEG default read
// at driver start and the defaults of the record-address tags.
#include "tags/SpecialTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(SpecialTags, JpegQualitiesDefaultToTheDriversCompressionArgument) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.Members()->m_iJpegCompression = 60;
  struct Case {
    const char* name;
    tagtest::Columns is;
    long min;
  };
  for (const Case& c :
       {Case{"JpegCompressionFactor", {.number = 4992, .saved = false, .twain = 0}, 0},
        Case{"TwainJpegQuality", {.number = 2172, .saved = false, .twain = 0x201153}, -3},
        Case{"TransferHighJpegQuality", {.number = 1923, .saved = true, .twain = 0x807A}, 0}}) {
    SDKTagBaseC& tag = *driver.FindTagByName(c.name);
    tagtest::ExpectColumns(tag, c.is);
    ChoicePtr range = tag.BuildChoices();
    EXPECT_EQ(range->Minimum().ToLong(), c.min) << c.name;
    EXPECT_EQ(range->Maximum().ToLong(), 100) << c.name;
    EXPECT_EQ(range->DefaultLong(), 60) << c.name;
  }
}

TEST(SpecialTags, RecordAddressTagsResetToZero) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  for (const char* name :
       {"TwainBatchsepDlg", "TwainYieldProc", "DisableTags", "CustomDialog", "ExtendedTag"}) {
    SDKTagBaseC& tag = *driver.FindTagByName(name);
    ChoicePtr any = tag.BuildChoices();
    EXPECT_EQ(any->Kind(), ChoiceKind::Any) << name;
    EXPECT_EQ(any->DefaultLong(), 0) << name;
    EXPECT_EQ(tag.GetDisabledLong(), 0) << name;
  }
  EXPECT_EQ(driver.FindTagByName("ExtendedTag")->GetNumber(), 1879);
  EXPECT_EQ(driver.FindTagByName("E_DocumentTag")->GetNumber(), 0);
}

TEST(SpecialTags, TwainBrightnessIsAWholeRational) {
  RuvaDriverC driver;
  SDKTagBaseC& tag = *driver.FindTagByName("TwainBrightness");
  EXPECT_EQ(tag.GetType(), PIX_TYPE_RATIONAL);
  EXPECT_EQ(tag.GetTwainCapability(), 0x801123u);
  ChoicePtr range = tag.BuildChoices();
  EXPECT_EQ(range->Minimum(), SDKRatC(0));
  EXPECT_EQ(range->Maximum(), SDKRatC(255));
  EXPECT_EQ(range->Step(), SDKRatC(1));
  EXPECT_EQ(range->DefaultRat(), SDKRatC(128));
  EXPECT_EQ(tag.GetDisabledRat(), SDKRatC(128));
}

}  // namespace
