// The adjustment's devices.conf keys: the front end's generation, weak
// LEDs and dead channels.
#include <gtest/gtest.h>

#include "sti/sti.h"
#include "test_support.h"

namespace {

class AdjustKeys : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(sti::DevicesConfPath()); }
};

TEST_F(AdjustKeys, EveryKeyIsReadIntoTheDeviceInformation) {
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0000 frontend=1 weakled=front:green:0.5 weakled=back:red:0 deadchannel=back:blue\n"
                    "Image\\0001 frontend=0 weakled=back:blue:1\n"
                    "Image\\0002\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  // The message is evaluated only when the check fails, so an empty list is never indexed.
  EXPECT_TRUE(problems.empty()) << problems[0];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].frontEnd, 1);
  ASSERT_EQ(list[0].lampFaults.size(), 3u);
  EXPECT_EQ(list[0].lampFaults[0].first, devsim::Fault::WeakLed);
  // Side 0 is the front and 1 the back; red, green and blue count 0, 1, 2. So front:green:0.5
  // becomes 0, 1 and 0.5.
  EXPECT_EQ(list[0].lampFaults[0].second.side, 0);
  EXPECT_EQ(list[0].lampFaults[0].second.colour, 1);
  EXPECT_DOUBLE_EQ(list[0].lampFaults[0].second.share, 0.5);
  EXPECT_EQ(list[0].lampFaults[1].second.side, 1);
  EXPECT_EQ(list[0].lampFaults[1].second.colour, 0);
  EXPECT_DOUBLE_EQ(list[0].lampFaults[1].second.share, 0);
  EXPECT_EQ(list[0].lampFaults[2].first, devsim::Fault::DeadChannel);
  EXPECT_EQ(list[0].lampFaults[2].second.side, 1);
  EXPECT_EQ(list[0].lampFaults[2].second.colour, 2);
  EXPECT_EQ(list[1].frontEnd, 0);
  ASSERT_EQ(list[1].lampFaults.size(), 1u);
  // With the 0 above, this shows that both ends of the range are accepted.
  EXPECT_DOUBLE_EQ(list[1].lampFaults[0].second.share, 1);
  EXPECT_EQ(list[2].frontEnd, 0);
  EXPECT_TRUE(list[2].lampFaults.empty());
}

TEST_F(AdjustKeys, ValuesThatDoNotFitLeaveTheLineOut) {
  const char* bad[] = {
      "frontend=2",          "frontend=",             "frontend=first",
      "weakled=front:green", "weakled=side:green:0.5", "weakled=front:pink:0.5",
      "weakled=front:green:1.5", "weakled=front:green:-1", "weakled=front:green:abc",
      "weakled=front:green:0.5:1", "weakled=front:green:.", "weakled=front:green:0.1.2",
      "weakled=",            "deadchannel=front",     "deadchannel=front:green:0.5",
      "deadchannel=up:red",  "deadchannel=Front:red", "deadchannel=",
  };
  std::string conf;
  // The same name on every line is no repeat here, since no earlier line was accepted.
  for (const char* setting : bad) conf += std::string("Image\\0000 ") + setting + "\n";
  vxtest::WriteFile(sti::DevicesConfPath(), conf);
  std::vector<std::string> problems;
  EXPECT_TRUE(sti::ListDevices(&problems).empty());
  ASSERT_EQ(problems.size(), std::size(bad));
  for (size_t i = 0; i < problems.size(); ++i) {
    // Each line gives exactly one problem, in file order, and lines count from 1: entry 0,
    // frontend=2, is reported with ":1: the value of".
    EXPECT_NE(problems[i].find(":" + std::to_string(i + 1) + ": the value of"), std::string::npos)
        << problems[i];
    EXPECT_NE(problems[i].find(bad[i]), std::string::npos) << problems[i];
  }
}

}  // namespace
