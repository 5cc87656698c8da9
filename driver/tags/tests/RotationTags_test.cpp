// Rotation and direction tags: rows.
#include "tags/RotationTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(RotationTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"TagRotationPage", {.number = 0, .saved = true, .twain = 0, .count = 2, .def = 0}},
      {"RecognizeDirection",
       {.number = 1840, .saved = true, .twain = 0x803B, .count = 2, .def = 0}},
      {"RecognizedAngle", {.number = 1841, .saved = false, .twain = 0, .count = 5, .def = 1}},
      {"LastPageSide", {.number = 1791, .saved = false, .twain = 0x18063, .count = 2, .def = 0}},
  };
  tagtest::ExpectRows(driver, rows);
}

}  // namespace
