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

namespace {

TEST(Isisscan, ListsEveryNumberedTagOfTheDriver) {
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' -A", &out), 0) << out;
  // The first line counts the tags, then one line per tag in driver order.
  ASSERT_EQ(out.rfind("219 tags\n", 0), 0u) << out.substr(0, 200);
  EXPECT_NE(out.find(" 1536  Configurations "), std::string::npos);
  EXPECT_NE(out.find(" 1690  Window "), std::string::npos);
  EXPECT_NE(out.find("  282  XResolution "), std::string::npos);
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 1u + 219u);
  EXPECT_EQ(out.find("  ?  "), std::string::npos) << "a tag the application cannot name";
}

TEST(Isisscan, SetsTagsByNameOrNumberAndRefusesUnknownNames) {
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set NopageTimeout=400 --set 5361=17", &out), 0);
  EXPECT_NE(out.find("NopageTimeout (5361) = 400"), std::string::npos) << out;
  EXPECT_NE(out.find("NopageTimeout (5361) = 100"), std::string::npos) << out;  // snapped to its range
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set NoSuchTag=1 2>&1", &out), 2);
  EXPECT_NE(out.find("unknown tag 'NoSuchTag'"), std::string::npos) << out;
}

}  // namespace
