// The devices.conf keys of the service tool's adjustments: the registration
// error and the dirt on the document sensor.
#include <gtest/gtest.h>

#include "sti/sti.h"
#include "test_support.h"

namespace {

// Writes small devices.conf files and checks what the registration-error and docsensor keys turn
// into. One test reads good values through ListDevices, one expects a problem for each bad line,
// and one opens two devices and compares sensor readings taken from their emulators. The tests
// share the one configuration file, so TearDown removes it after each of them.
class RegistrationKeys : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(sti::DevicesConfPath()); }
};

TEST_F(RegistrationKeys, AreReadIntoTheDeviceInformation) {
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0000 registration-error=2 docsensor=60\n"
                    "Image\\0001 registration-error=-1.5 docsensor=0\n"
                    "Image\\0002 registration-error=10\n"
                    "Image\\0003\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  // The streamed text is evaluated only when the check fails, so problems[0] is not touched while
  // the vector is empty.
  EXPECT_TRUE(problems.empty()) << problems[0];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_DOUBLE_EQ(list[0].registrationErrorMm, 2.0);
  EXPECT_EQ(list[0].documentSensorDirt, 60u);
  EXPECT_DOUBLE_EQ(list[1].registrationErrorMm, -1.5);
  EXPECT_EQ(list[1].documentSensorDirt, 0u);
  // 10 is still accepted, while the next test has 10.1 refused.
  EXPECT_DOUBLE_EQ(list[2].registrationErrorMm, 10.0);
  // A line without the keys gives zero for both.
  EXPECT_DOUBLE_EQ(list[3].registrationErrorMm, 0.0);
  EXPECT_EQ(list[3].documentSensorDirt, 0u);
}

TEST_F(RegistrationKeys, ValuesThatDoNotFitLeaveTheLineOut) {
  // Many values sit just past a limit or a format: 1.25 has one decimal more than the accepted
  // -1.5, and .5 lacks its leading digit.
  const char* bad[] = {
      "registration-error=",      "registration-error=10.1", "registration-error=-11",
      "registration-error=2mm",   "registration-error=1.25", "registration-error=.5",
      "registration-error=--1",   "docsensor=201",           "docsensor=-1",
      "docsensor=",               "docsensor=1000",          "docsensor=6x",
  };
  std::string conf;
  // Each setting gets a line of its own after a valid device name, so the setting alone can be
  // what spoils the line.
  for (const char* setting : bad) conf += std::string("Image\\0000 ") + setting + "\n";
  vxtest::WriteFile(sti::DevicesConfPath(), conf);
  std::vector<std::string> problems;
  EXPECT_TRUE(sti::ListDevices(&problems).empty());
  ASSERT_EQ(problems.size(), std::size(bad));
  for (size_t i = 0; i < problems.size(); ++i) {
    // Problems come in file order and lines count from 1, so bad[0] is reported with ":1: the
    // value of".
    EXPECT_NE(problems[i].find(":" + std::to_string(i + 1) + ": the value of"), std::string::npos)
        << problems[i];
    EXPECT_NE(problems[i].find(bad[i]), std::string::npos) << problems[i];
  }
}

TEST_F(RegistrationKeys, ReachTheEmulatedDevice) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0000 docsensor=60 feeder=generate:0\n"
                                             "Image\\0001 feeder=generate:0\n");
  // The document sensor's channel of the AD converter, averaged over some
  // readings: dirt raises it by its steps.
  auto mean = [](const char* name) {
    sti::Result result;
    auto device = sti::Device::Create(name, sti::CreateMode::StatusAndData, &result);
    EXPECT_TRUE(device) << int(result);
    if (!device) return 0.0;
    double sum = 0;
    constexpr int kReadings = 20;
    for (int i = 0; i < kReadings; ++i) {
      // The 16 in the command matches the size of `data`.
      const uint8_t cdb[10] = {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 16, 0};
      uint8_t data[16] = {};
      const devsim::Result r = device->Emulator().Execute(cdb, sizeof cdb, devsim::Direction::FromDevice,
                                                          data, sizeof data);
      EXPECT_EQ(r.status, devsim::Status::Good);
      sum += data[2];
    }
    return sum / kReadings;
  };
  // Both devices are read in the same way, so the subtraction cancels their common level and
  // leaves the 60 steps, give or take the spread left after 20 readings.
  const double dirty = mean("Image\\0000"), clean = mean("Image\\0001");
  EXPECT_NEAR(dirty - clean, 60, 1.5);
}

}  // namespace
