// The device list: the default device, devices.conf and its bad lines, and
// the launch information.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "devsim/device.h"
#include "sti/sti.h"
#include "test_support.h"

namespace {

// Each case writes its own devices.conf and leaves none behind.
class DeviceList : public ::testing::Test {
 protected:
  // Removing a file that does not exist is no error, so cases that write none end here without
  // trouble as well.
  void TearDown() override { std::filesystem::remove(sti::DevicesConfPath()); }
};

TEST_F(DeviceList, WithoutConfigurationOneEmulatedDeviceIsListed) {
  std::vector<std::string> problems;
  auto list = sti::ListDevices(&problems);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(list[0].internalName, sti::kDefaultInternalName);
  EXPECT_EQ(list[0].description, "TORVI VX-2200A USB");
  EXPECT_EQ(list[0].localName, "TORVI VX-2200A USB");
  EXPECT_TRUE(list[0].feeder.empty());
  // The connection name takes the last four characters and the connection
  // check the text after the last backslash: both must be there.
  const std::string& name = list[0].internalName;
  // Asserted first because npos + 1 wraps round to 0, and the next line would then compare the
  // whole name.
  ASSERT_NE(name.rfind('\\'), std::string::npos);
  EXPECT_EQ(name.substr(name.rfind('\\') + 1), "0000");
}

TEST_F(DeviceList, ConfiguredDevicesInFileOrderWithTheirSettings) {
  // The first line uses a bare name. The second adds what the reader must also cope with: leading
  // blanks, quotes around the name and around values with blanks in them, and a CRLF line end.
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "# two scanners\n"
                    "\n"
                    "Image\\0003 feeder=sheets jam=3 doublefeed=4 doublefeedby=ultrasonic stop=2 "
                    "newfile=3 refill=2 refillkey=newfile\n"
                    "  \"Image\\0007\"  feeder=/tmp/abs description=\"TORVI VX-2600A USB\" "
                    "localname=\"Desk scanner\"\r\n");
  std::vector<std::string> problems;
  auto list = sti::ListDevices(&problems);
  EXPECT_TRUE(problems.empty()) << problems[0];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].internalName, "Image\\0003");
  // A relative folder is taken from the folder that holds devices.conf, not from the working
  // directory; the absolute one of the second device stays as written.
  EXPECT_EQ(list[0].feeder, sti::DevicesConfPath().parent_path() / "sheets");
  EXPECT_EQ(list[0].description, sti::kModelDescription);
  EXPECT_EQ(list[0].jamAtSheet, 3u);
  EXPECT_EQ(list[0].doubleFeedAtSheet, 4u);
  EXPECT_EQ(list[0].doubleFeedCatch, devsim::DoubleFeedCatch::Ultrasonic);
  EXPECT_EQ(list[0].stopAtSheet, 2u);
  EXPECT_EQ(list[0].newFileAtSheet, 3u);
  EXPECT_EQ(list[0].refills, 2u);
  EXPECT_TRUE(list[0].newFileWithRefill);
  EXPECT_EQ(list[1].internalName, "Image\\0007");
  // The second device sets none of the sheet keys, so these are the defaults: 0 for each number,
  // and a double feed catch of Always.
  EXPECT_EQ(list[1].newFileAtSheet, 0u);
  EXPECT_EQ(list[1].refills, 0u);
  EXPECT_FALSE(list[1].newFileWithRefill);
  EXPECT_EQ(list[1].jamAtSheet, 0u);
  EXPECT_EQ(list[1].doubleFeedAtSheet, 0u);
  EXPECT_EQ(list[1].doubleFeedCatch, devsim::DoubleFeedCatch::Always);
  EXPECT_EQ(list[1].stopAtSheet, 0u);
  EXPECT_EQ(list[1].feeder, "/tmp/abs");
  EXPECT_EQ(list[1].description, "TORVI VX-2600A USB");
  EXPECT_EQ(list[1].localName, "Desk scanner");
}

TEST_F(DeviceList, BadLinesAreLeftOutAndReported) {
  // One character over the limit, the shortest name that must be refused.
  const std::string longName(sti::kMaxNameLength + 1, 'x');
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0001\n"
                    "Image\\0001\n"                // listed before
                    "Image\\0002 speed=fast\n"     // unknown setting
                    "Image\\0003 feeder\n"         // no value
                    "\"Image\\0004\n"              // unclosed quote
                    + longName + "\n"
                    "Image\\0005 description=\n"   // empty text
                    "Image\\0007 jam=-1\n"         // not a sheet number
                    "Image\\0008 doublefeed=two\n" // not a sheet number
                    "Image\\0009 doublefeedby=thickness\n" // not a detector this model has
                    "Image\\0010 refill=many\n"         // not a count
                    "Image\\0011 refillkey=stop\n"      // not a key pressed with a refill
                    "Image\\0006\n");
  std::vector<std::string> problems;
  auto list = sti::ListDevices(&problems);
  // An unknown setting is passed over: its device stays.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].internalName, "Image\\0001");
  EXPECT_EQ(list[1].internalName, "Image\\0002");
  EXPECT_EQ(list[2].internalName, "Image\\0006");
  // Of the 13 lines only the first and the last pass without a report. Ten are dropped, and the
  // unknown setting is reported although its device stays, which makes 11 problems and 3 devices.
  ASSERT_EQ(problems.size(), 11u);
  EXPECT_NE(problems[0].find("devices.conf:2:"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("the line is left out"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("devices.conf:3: unknown setting \"speed\" ignored"), std::string::npos)
      << problems[1];
  // The text must tell the two outcomes apart: a line with an unknown setting must not claim to be
  // left out.
  EXPECT_EQ(problems[1].find("left out"), std::string::npos) << problems[1];
}

// How the folder's sheets lie: a fixed or drawn skew, a place across and a
// turn; a value out of range leaves the line out.
TEST_F(DeviceList, PlacementOfTheFolderSheets) {
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0001 feeder=a skew=-2.5 offset=12 turn=270\n"
                    "Image\\0002 feeder=b skew=random:4:99\n"
                    "Image\\0003 feeder=c skew=7\n"
                    "Image\\0004 feeder=d turn=45\n"
                    "Image\\0005 feeder=e\n");
  std::vector<std::string> problems;
  auto list = sti::ListDevices(&problems);
  ASSERT_EQ(list.size(), 3u);
  // Compared exactly, which works because -2.5 has an exact binary form.
  EXPECT_EQ(list[0].placement.skewDegrees, -2.5);
  EXPECT_EQ(list[0].placement.offsetMm, 12);
  EXPECT_EQ(list[0].placement.turnDegrees, 270);
  EXPECT_FALSE(list[0].placement.randomSkew);
  EXPECT_TRUE(list[1].placement.randomSkew);
  // random:4:99 gives the largest skew, 4 degrees, and then the seed, 99.
  EXPECT_EQ(list[1].placement.skewMaxDegrees, 4);
  EXPECT_EQ(list[1].placement.skewSeed, 99u);
  EXPECT_EQ(list[2].internalName, "Image\\0005");
  // A line without any placement key must equal a default FolderPlacement in every compared field.
  EXPECT_EQ(list[2].placement, devsim::FolderPlacement{});
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("devices.conf:3: the value of \"skew=7\""), std::string::npos)
      << problems[0];
  EXPECT_NE(problems[1].find("\"turn=45\""), std::string::npos) << problems[1];
}

TEST_F(DeviceList, AnEmptyConfigurationListsNoDevice) {
  // A file that lists nothing differs from no file at all: the default device appears only when
  // devices.conf is missing, so its name cannot be opened here.
  vxtest::WriteFile(sti::DevicesConfPath(), "# nothing attached\n");
  EXPECT_TRUE(sti::ListDevices().empty());
  sti::Result result = sti::Result::Ok;
  EXPECT_EQ(sti::Device::Create(sti::kDefaultInternalName, &result), nullptr);
  EXPECT_EQ(result, sti::Result::NoDevice);
}

TEST_F(DeviceList, CreateFindsOnlyListedNamesExactly) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0003\n");
  // Starts as a failure, so the Ok below must have been written by Create.
  sti::Result result = sti::Result::Failed;
  auto device = sti::Device::Create("Image\\0003", &result);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(result, sti::Result::Ok);
  EXPECT_EQ(device->Info().internalName, "Image\\0003");
  // A different case, a name cut short, an empty name and a trailing blank: each is close to the
  // listed name, and none may match.
  for (const char* other : {"image\\0003", "Image\\000", "", "Image\\0003 "}) {
    EXPECT_EQ(sti::Device::Create(other, &result), nullptr) << other;
    EXPECT_EQ(result, sti::Result::NoDevice) << other;
  }
}

TEST_F(DeviceList, LaunchInformationComesFromTheEnvironment) {
  unsetenv(sti::kLaunchVariable);
  EXPECT_FALSE(sti::LaunchDevice());
  setenv(sti::kLaunchVariable, "Image\\0003", 1);
  EXPECT_EQ(sti::LaunchDevice().value_or(""), "Image\\0003");
  // A name over the length limit is treated as if the variable were not set, and is not cut to
  // fit.
  setenv(sti::kLaunchVariable, std::string(sti::kMaxNameLength + 1, 'x').c_str(), 1);
  EXPECT_FALSE(sti::LaunchDevice());
  // The environment belongs to the whole process, so a value left behind would reach later tests.
  unsetenv(sti::kLaunchVariable);
}

}  // namespace

namespace {

// The firmware revision: four characters, answered in the standard
// inquiry's bytes 32-35 of each device opened; "0.02" without it.
TEST_F(DeviceList, TheFirmwareRevisionReachesTheInquiry) {
  // The last two values have three and five characters. Only exactly four are accepted, so both
  // lines are dropped and reported.
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0001 firmware=1.07\n"
                    "Image\\0002\n"
                    "Image\\0003 firmware=1.0\n"
                    "Image\\0004 firmware=1.070\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(list[0].firmware, "1.07");
  EXPECT_EQ(list[1].firmware, "0.02");
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
  for (const auto& [name, revision] : {std::pair{"Image\\0001", "1.07"}, std::pair{"Image\\0002", "0.02"}}) {
    // Lives for one round of the loop, so each device is closed before the next one is opened.
    auto device = sti::Device::Create(name);
    ASSERT_NE(device, nullptr);
    uint8_t data[36] = {};
    ASSERT_EQ(device->Emulator().Execute(inquiry, 6, devsim::Direction::FromDevice, data, 36).status,
              devsim::Status::Good);
    // The field has no terminating zero, so the length must be given; without it the string would
    // run past the array.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&data[32]), 4), revision);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&data[16]), 8), "VX-2200A");
  }
}

}  // namespace
