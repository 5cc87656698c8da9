// Barcode result and log tags: the result tags keep what was stored through
// a reset to defaults, the log file name does not.
#include "tags/BarcodeResultTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(BarcodeResultTags, ResultsKeepTheirValueAndTheLogFileResets) {
  RuvaDriverC driver;
  struct Row {
    const char* name;
    uint16_t number;
  };
  for (const Row& r :
       {Row{"BarDataType", 1730}, Row{"BarDataXPosition", 1731}, Row{"BarDataYPosition", 1732},
        Row{"BarDataWidth", 1733}, Row{"BarDataLength", 1734}}) {
    SDKTagBaseC& tag = *driver.FindTagByName(r.name);
    tagtest::ExpectColumns(tag, {.number = r.number, .saved = false, .forwarded = true});
    tag.SetLongValue(0, 42);
    tag.SetDefault();
    EXPECT_EQ(tag.GetLongValue(0), 42) << r.name;
  }
  SDKTagBaseC& text = *driver.FindTagByName("BarDataText");
  text.SetAsciiValue("4006381333931");
  text.SetDefault();
  EXPECT_EQ(text.GetAsciiValue(), "4006381333931");

  SDKTagBaseC& log = *driver.FindTagByName("BarLogFile");
  EXPECT_EQ(log.GetNumber(), 1888);
  EXPECT_TRUE(log.IsSaved());
  log.SetAsciiValue("/tmp/barcodes.csv");
  log.SetDefault();
  EXPECT_EQ(log.GetAsciiValue(), "");
}

}  // namespace
