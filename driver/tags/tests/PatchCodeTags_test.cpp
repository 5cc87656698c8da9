// Patch code tags: rows, orientation texts and disabled values.
#include "tags/PatchCodeTags.h"

#include <gtest/gtest.h>

#include <string>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(PatchCodeTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // All saved; the kind is of a built set.
  const auto row = [](uint16_t number, uint32_t twain, ChoiceKind kind, long def, long disabled) {
    return tagtest::Columns{.number = number,
                            .saved = true,
                            .twain = twain,
                            .built = true,
                            .kind = kind,
                            .def = def,
                            .disabled = disabled};
  };
  const tagtest::Row rows[] = {
      {"PatchcodeEnable", row(5314, 0x801B, ChoiceKind::List, 0, 0)},
      {"PatchOrientation", row(1813, 0x801C, ChoiceKind::List, 1, 1)},
      {"DetectPatchType", row(1814, 0x8024, ChoiceKind::Any, 63, 0)},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  SDKTagBaseC& orientation = *driver.FindTagByName("PatchOrientation");
  const char* texts[] = {"0 degrees", "90 degrees", "180 degrees", "270 degrees"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(orientation.ChoiceToText(n, 0), texts[n]);
}

// The orientation and the types are settings of the search: offered while
// patch codes are looked for, the orientation reading 1 otherwise; a set
// is ignored while they are not offered.
TEST(PatchCodeTags, OrientationAndTypesFollowTheSwitch) {
  RuvaDriverC driver;
  driver.PatchOrientation.SDKTagLongC::SetLong(0, 3);
  driver.DetectPatchType.SDKTagLongC::SetLong(0, 5);
  for (long on : {0L, 1L}) {
    SCOPED_TRACE(on);
    driver.PatchcodeEnable.SDKTagLongC::SetLong(0, on);
    EXPECT_EQ(driver.PatchOrientation.IsEnabled(), on != 0);
    EXPECT_EQ(driver.DetectPatchType.IsEnabled(), on != 0);
    EXPECT_EQ(driver.PatchOrientation.IsPanelEnabled(), on != 0);
    EXPECT_EQ(driver.DetectPatchType.IsPanelEnabled(), on != 0);
    EXPECT_EQ(driver.PatchOrientation.GetLongValue(0), on ? 3 : 1);
    EXPECT_EQ(driver.DetectPatchType.GetLongValue(0), on ? 5 : 0);
  }
  driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 0);
  driver.PatchOrientation.SetLongValue(0, 2);
  driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(driver.PatchOrientation.GetLongValue(0), 3) << "a set while off is ignored";
}

// A change of any of the three drops the chosen user preference, by a set
// or by a restore; the same value keeps it.
TEST(PatchCodeTags, ChangesDropTheChosenUserPreference) {
  struct Case {
    const char* tag;
    long before, value;
    bool restore, dropped;
  };
  for (const Case& c : {Case{"PatchOrientation", 1, 4, false, true}, Case{"PatchOrientation", 2, 2, false, false},
                        Case{"DetectPatchType", 63, 7, false, true}, Case{"DetectPatchType", 7, 7, false, false},
                        Case{"PatchOrientation", 1, 3, true, true}, Case{"PatchOrientation", 3, 3, true, false},
                        Case{"DetectPatchType", 63, 2, true, true}, Case{"PatchcodeEnable", 1, 0, true, true},
                        Case{"PatchcodeEnable", 1, 1, true, false}}) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.before) + " -> " + std::to_string(c.value) +
                 (c.restore ? " restored" : " set"));
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
    driver.DetectJobSep.SDKTagLongC::SetLong(0, 2);
    auto* tag = static_cast<SDKTagLongC*>(driver.FindTagByName(c.tag));
    ASSERT_NE(tag, nullptr);
    if (c.restore) {
      // The value saved is restored over the one set since.
      tag->SDKTagLongC::SetLong(0, c.value);
      tag->SaveValue();
      tag->SDKTagLongC::SetLong(0, c.before);
      driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
      tag->RestoreValue();
    } else {
      tag->SDKTagLongC::SetLong(0, c.before);
      driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
      tag->SetLongValue(0, c.value);
    }
    EXPECT_EQ(tag->SDKTagLongC::GetLong(0), c.value);
    EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii().empty(), c.dropped);
  }
}

}  // namespace
