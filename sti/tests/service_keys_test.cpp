// The service tool's devices.conf keys: broken parts, the boot program,
// the restart time, the units and the ASPI bus position; the adjustments'
// front end, lamp faults, registration error and document sensor dirt; the
// checks' operator, ultrasonic sensor and imprinter.
#include <gtest/gtest.h>

#include "sti/aspi.h"
#include "sti/sti.h"
#include "test_support.h"

namespace {

// Checks how devices.conf settings for the service tool are read and refused. Each test writes the
// file, then lists the devices with ListDevices, ListAspiDevices or both, and looks at the
// resulting fields and the collected problems. One test goes further and opens two devices to see
// the sensor dirt in the emulator's answers. The file is shared by the tests, so TearDown removes
// it each time and none starts with another's lines.
class ServiceKeys : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(sti::DevicesConfPath()); }
};

TEST_F(ServiceKeys, EveryKeyIsReadIntoTheDeviceInformation) {
  // The quotes let the units value hold a space, as in "DFD SUB".
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0000 hwfault=main-motor boot=1 restart=250 "
                    "units=\"MAIN:1.07,DFD SUB:1.01,X:\"\n"
                    "Image\\0001 hwfault=uss boot=0\n"
                    "Image\\0002 hwfault=pickup-motor\n"
                    "Image\\0003 hwfault=flatbed-motor aspi=7:6\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  EXPECT_TRUE(problems.empty()) << problems[0];
  // Four lines give three devices here: the one with an aspi position is listed by ListAspiDevices
  // instead.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].hardwareFault, devsim::HardwareFault::MainMotor);
  EXPECT_TRUE(list[0].bootProgram);
  EXPECT_EQ(list[0].restartMs, 250u);
  ASSERT_TRUE(list[0].units);
  // The list is split at commas and each entry at its colon. "X:" is a full entry with an empty
  // version, whereas an entry without a colon, such as units=MAIN, is refused in the next test.
  ASSERT_EQ(list[0].units->size(), 3u);
  EXPECT_EQ((*list[0].units)[1].name, "DFD SUB");
  EXPECT_EQ((*list[0].units)[1].version, "1.01");
  EXPECT_EQ((*list[0].units)[2].version, "");
  EXPECT_EQ(list[1].hardwareFault, devsim::HardwareFault::Ultrasonic);
  EXPECT_FALSE(list[1].bootProgram);
  // Without the key `units` stays unset, which differs from an empty list.
  EXPECT_FALSE(list[1].units);
  // A line without restart falls back to the default rather than to 0.
  EXPECT_EQ(list[1].restartMs, sti::kDefaultRestartMs);
  EXPECT_EQ(list[2].hardwareFault, devsim::HardwareFault::PickupMotor);
  EXPECT_FALSE(list[2].aspi);
  const auto bus = sti::ListAspiDevices();
  ASSERT_EQ(bus.size(), 1u);
  EXPECT_EQ(bus[0].hardwareFault, devsim::HardwareFault::FlatbedMotor);
  EXPECT_EQ(bus[0].aspi, (sti::AspiAddress{7, 6}));
}

TEST_F(ServiceKeys, ValuesThatDoNotFitLeaveTheLineOut) {
  // Builds "operator=idle:1,idle:1,..." with 65 steps. Each step is well formed, so it is their
  // number that does not fit.
  std::string tooMany = "operator=";
  for (int i = 0; i < 65; ++i) tooMany += std::string(i ? "," : "") + "idle:1";
  // Several entries lie just past values accepted in other tests: aspi=8:0 and aspi=0:7 against
  // 7:6, and 600001 ms for an operator step against 600000. Case counts too, as "Front" and
  // "Start" are refused, and so is a trailing comma.
  const std::string bad[] = {
      "hwfault=lamp",      "hwfault=",          "boot=2",
      "boot=yes",          "restart=-1",        "restart=12345678",
      "restart=1s",        "units=MAIN",        "units=:1.0",
      "units=MAIN:1.0,",   "units=ABCDEFGHIJKLMNOPQ:1", "units=MAIN:123456789",
      "aspi=8:0",          "aspi=0:7",          "aspi=1",
      "aspi=a:b",          "aspi=10:1",
      // The adjustments' keys.
      "frontend=2",          "frontend=",             "frontend=first",
      "weakled=front:green", "weakled=side:green:0.5", "weakled=front:pink:0.5",
      "weakled=front:green:1.5", "weakled=front:green:-1", "weakled=front:green:abc",
      "weakled=front:green:0.5:1", "weakled=front:green:.", "weakled=front:green:0.1.2",
      "weakled=",            "deadchannel=front",     "deadchannel=front:green:0.5",
      "deadchannel=up:red",  "deadchannel=Front:red", "deadchannel=",
      "registration-error=",      "registration-error=10.1", "registration-error=-11",
      "registration-error=2mm",   "registration-error=1.25", "registration-error=.5",
      "registration-error=--1",   "docsensor=201",           "docsensor=-1",
      "docsensor=",               "docsensor=1000",          "docsensor=6x",
      // The checks' keys.
      "operator=",           "operator=start",      "operator=start:",    "operator=start:0",
      "operator=start:600001", "operator=Start:10", "operator=lamp:10",   "operator=start:10,",
      "operator=:10",        "operator=start:1x",   "operator=start:-1",  tooMany,
      "uss=sound",           "uss=",                "imprinter=on",       "imprinter=",
  };
  std::string conf;
  // The device name is valid on each line, so a refusal can only come from the setting.
  for (const std::string& setting : bad) conf += "Image\\0000 " + setting + "\n";
  vxtest::WriteFile(sti::DevicesConfPath(), conf);
  std::vector<std::string> problems;
  EXPECT_TRUE(sti::ListDevices(&problems).empty());
  // A refused line must not turn up in the other list either, which matters for the bad aspi
  // values.
  EXPECT_TRUE(sti::ListAspiDevices().empty());
  // One problem a line is what lets the loop below pair problems[i] with bad[i].
  ASSERT_EQ(problems.size(), std::size(bad));
  for (size_t i = 0; i < problems.size(); ++i) {
    // Lines count from 1, so the setting at index 0 is reported with ":1:".
    EXPECT_NE(problems[i].find(":" + std::to_string(i + 1) + ": the value of"), std::string::npos)
        << problems[i];
    // 40 characters are enough to know a setting by, and the check then does not depend on the
    // very long operator list being quoted whole. substr gives shorter settings back unchanged.
    EXPECT_NE(problems[i].find(bad[i].substr(0, 40)), std::string::npos) << problems[i];
  }
}

TEST_F(ServiceKeys, OneDeviceAnAspiPosition) {
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Scsi\\0001 aspi=0:1\nScsi\\0002 aspi=0:1\nScsi\\0003 aspi=1:1\n");
  std::vector<std::string> problems;
  const auto bus = sti::ListAspiDevices(&problems);
  ASSERT_EQ(bus.size(), 2u);
  // The second place belongs to the third line, which shows that the duplicate left no gap.
  EXPECT_EQ(bus[1].internalName, "Scsi\\0003");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find(":2: ASPI position 0:1 is taken"), std::string::npos) << problems[0];
}

TEST_F(ServiceKeys, TheAdjustmentKeysAreRead) {
  // weakled may be repeated on a line, and each use adds a fault instead of replacing the one
  // before.
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0000 frontend=1 weakled=front:green:0.5 weakled=back:red:0 deadchannel=back:blue\n"
                    "Image\\0001 frontend=0 weakled=back:blue:1\n"
                    "Image\\0002\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  EXPECT_TRUE(problems.empty()) << problems[0];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].frontEnd, 1);
  // Both keys fill the same list in the order written: the two weakled entries, then the
  // deadchannel.
  ASSERT_EQ(list[0].lampFaults.size(), 3u);
  EXPECT_EQ(list[0].lampFaults[0].first, devsim::Fault::WeakLed);
  // Sides are numbered front 0 and back 1, colours red 0, green 1 and blue 2, so front:green:0.5
  // becomes side 0, colour 1, share 0.5.
  EXPECT_EQ(list[0].lampFaults[0].second.side, 0);
  EXPECT_EQ(list[0].lampFaults[0].second.colour, 1);
  EXPECT_DOUBLE_EQ(list[0].lampFaults[0].second.share, 0.5);
  EXPECT_EQ(list[0].lampFaults[1].second.side, 1);
  EXPECT_EQ(list[0].lampFaults[1].second.colour, 0);
  EXPECT_DOUBLE_EQ(list[0].lampFaults[1].second.share, 0);
  // A dead channel has a side and a colour but no share; the refused list has
  // deadchannel=front:green:0.5.
  EXPECT_EQ(list[0].lampFaults[2].first, devsim::Fault::DeadChannel);
  EXPECT_EQ(list[0].lampFaults[2].second.side, 1);
  EXPECT_EQ(list[0].lampFaults[2].second.colour, 2);
  EXPECT_EQ(list[1].frontEnd, 0);
  ASSERT_EQ(list[1].lampFaults.size(), 1u);
  // The shares 0 and 1 are both accepted, while 1.5 and -1 are refused.
  EXPECT_DOUBLE_EQ(list[1].lampFaults[0].second.share, 1);
  // A missing frontend reads the same as an explicit 0.
  EXPECT_EQ(list[2].frontEnd, 0);
  EXPECT_TRUE(list[2].lampFaults.empty());
}

TEST_F(ServiceKeys, TheRegistrationAndDocumentSensorKeysAreRead) {
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0000 registration-error=2 docsensor=60\n"
                    "Image\\0001 registration-error=-1.5 docsensor=0\n"
                    "Image\\0002 registration-error=10\n"
                    "Image\\0003\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  EXPECT_TRUE(problems.empty()) << problems[0];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_DOUBLE_EQ(list[0].registrationErrorMm, 2.0);
  EXPECT_EQ(list[0].documentSensorDirt, 60u);
  // The registration error is signed and may have one decimal; -11 and 1.25 are refused.
  EXPECT_DOUBLE_EQ(list[1].registrationErrorMm, -1.5);
  EXPECT_EQ(list[1].documentSensorDirt, 0u);
  EXPECT_DOUBLE_EQ(list[2].registrationErrorMm, 10.0);
  // The bare device line shows the defaults, zero for both values.
  EXPECT_DOUBLE_EQ(list[3].registrationErrorMm, 0.0);
  EXPECT_EQ(list[3].documentSensorDirt, 0u);
}

TEST_F(ServiceKeys, TheDocumentSensorDirtReachesTheDevice) {
  // The two lines differ only in docsensor, so a difference between the readings comes from the
  // dirt.
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0000 docsensor=60 feeder=generate:0\n"
                                             "Image\\0001 feeder=generate:0\n");
  // The document sensor's channel of the AD converter, averaged over some
  // readings: dirt raises it by its steps.
  auto mean = [](const char* name) {
    sti::Result result;
    auto device = sti::Device::Create(name, sti::CreateMode::StatusAndData, &result);
    EXPECT_TRUE(device) << int(result);
    // Written 0.0 because the lambda's return statements must agree on one type, here double.
    // EXPECT_TRUE has already marked the failure, and this return keeps the null device from being
    // used.
    if (!device) return 0.0;
    double sum = 0;
    constexpr int kReadings = 20;
    for (int i = 0; i < kReadings; ++i) {
      // The command asks for 16 bytes, the size of `data`.
      const uint8_t cdb[10] = {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 16, 0};
      uint8_t data[16] = {};
      const devsim::Result r = device->Emulator().Execute(cdb, sizeof cdb, devsim::Direction::FromDevice,
                                                          data, sizeof data);
      EXPECT_EQ(r.status, devsim::Status::Good);
      // Only byte 2 of the answer takes part in the mean.
      sum += data[2];
    }
    return sum / kReadings;
  };
  const double dirty = mean("Image\\0000"), clean = mean("Image\\0001");
  // The level common to both devices drops out in the subtraction. The tolerance of 1.5 allows for
  // what still varies in the means of 20 readings.
  EXPECT_NEAR(dirty - clean, 60, 1.5);
}

TEST_F(ServiceKeys, TheOperatorTheUltrasonicSensorAndTheImprinterAreRead) {
  // Step times run from 1 to 600000 here, both accepted; 0 and 600001 are refused in the test of
  // bad values.
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0000 operator=idle:500,start:200,door:1000,regist:1,feed:600000 "
                    "uss=weak imprinter=off\n"
                    "Image\\0001 uss=noisy imprinter=absent operator=stop:5,down:6,up:7\n"
                    "Image\\0002\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  EXPECT_TRUE(problems.empty()) << problems[0];
  ASSERT_EQ(list.size(), 3u);
  using devsim::PanelElement;
  // Steps keep the order in which they are written, each with its own time.
  EXPECT_EQ(list[0].operatorSteps,
            (std::vector<devsim::OperatorStep>{{PanelElement::Idle, 500}, {PanelElement::Start, 200},
                                               {PanelElement::Door, 1000}, {PanelElement::Regist, 1},
                                               {PanelElement::Feed, 600000}}));
  EXPECT_EQ(list[0].uss, devsim::UssCondition::Weak);
  EXPECT_EQ(list[0].imprinter, devsim::ImprinterState::Off);
  EXPECT_EQ(list[1].operatorSteps,
            (std::vector<devsim::OperatorStep>{
                {PanelElement::Stop, 5}, {PanelElement::Down, 6}, {PanelElement::Up, 7}}));
  EXPECT_EQ(list[1].uss, devsim::UssCondition::Noisy);
  EXPECT_EQ(list[1].imprinter, devsim::ImprinterState::Absent);
  // Without the keys there are no operator steps, the sensor is sound and the imprinter is absent,
  // the same state that imprinter=absent gives.
  EXPECT_TRUE(list[2].operatorSteps.empty());
  EXPECT_EQ(list[2].uss, devsim::UssCondition::Sound);
  EXPECT_EQ(list[2].imprinter, devsim::ImprinterState::Absent);
}

}  // namespace
