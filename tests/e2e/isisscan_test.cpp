// The staged isisscan program runs from a fresh build.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

TEST(Isisscan, PrintsVersion) {
  std::string out;
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --version", &out), 0);
  EXPECT_EQ(out.rfind("isisscan ", 0), 0u) << out;
}

TEST(Isisscan, RefusesUnknownOption) {
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --bogus 2>/dev/null"), 2);
}

}  // namespace
