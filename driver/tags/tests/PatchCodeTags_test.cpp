// Patch code tags: rows, orientation texts and disabled values.
#include "tags/PatchCodeTags.h"

#include <gtest/gtest.h>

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

}  // namespace
