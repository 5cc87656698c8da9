// The mechanism as the service tool drives it: what each motor, switch and
// lamp command leaves in the device's state, the forms of one sub-command
// kept apart by their length, a restart stopping everything, and the
// ultrasonic sensor's wave of the last feed in the configuration memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Fault;
using devsim::MechanismState;
using devsim::MotorDrive;
using devsim::Status;

namespace mechanism_test {

Bytes Service(uint8_t sub, uint32_t length = 0) {
  return {0xFF, 0, sub, 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

Bytes ConfigRead(uint32_t offset, uint32_t count) {
  return {0xFF, 0, 0x80, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset),
          uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0};
}

void Send(devsim::Device& d, uint8_t sub, Bytes data) {
  ASSERT_EQ(Exec(d, Service(sub, static_cast<uint32_t>(data.size())), Direction::ToDevice, &data).status,
            Status::Good);
}

Bytes Wave(devsim::Device& d) {
  Bytes wave(1024, 0xA5);
  EXPECT_EQ(Exec(d, ConfigRead(255, 1024), Direction::FromDevice, &wave).status, Status::Good);
  return wave;
}

// How far the wave strays from its resting level at most.
int Swing(const Bytes& wave) {
  int most = 0;
  for (uint8_t b : wave) most = std::max(most, std::abs(int(b) - 128));
  return most;
}

const Bytes kLoadSheet{0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kUnload{0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(Mechanism, EachCommandSetsItsOwnPartOnly) {
  struct Case {
    const char* what;
    uint8_t sub;
    Bytes data;
    std::function<void(MechanismState&)> expect;  // what changes from the resting state
  };
  const Case cases[] = {
      {"feed motor", 0x50, {0x00, 0xC8, 0x03},
       [](MechanismState& m) { m.feedMotor = {true, 200, 3}; }},
      {"pickup drive", 0x5E, {0x01, 0x2C, 0x02},
       [](MechanismState& m) { m.pickupMotor = {true, 300, 2}; }},
      {"pickup speed test", 0x5E, {0x11, 0, 0x01, 0xF4, 0x00, 0x64, 0, 1},
       [](MechanismState& m) {
         m.pickupSpeedTest = {0x11, 0, 0x01, 0xF4, 0x00, 0x64, 0, 1};
         m.pickupSpeedTestRunning = true;
       }},
      {"flatbed motor", 0x5F, {0x00, 0x01, 0x02},
       [](MechanismState& m) { m.flatbedMotor = {true, 1, 2}; }},
      {"switch byte", 0x5F, {0x05}, [](MechanismState& m) { m.switchByte = 0x05; }},
      {"LED outputs", 0x53, {0x44, 0, 1, 0, 0},
       [](MechanismState& m) {
         m.ledOutputs = 0x44;
         m.ledFlag = true;
       }},
      {"AD monitor", 0xC9, {0x01}, [](MechanismState& m) { m.adMonitor = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = OpenDevice(c.what);
    Send(*d, c.sub, c.data);
    MechanismState want;
    c.expect(want);
    const MechanismState got = d->Mechanism();
    EXPECT_EQ(got.feedMotor, want.feedMotor);
    EXPECT_EQ(got.pickupMotor, want.pickupMotor);
    EXPECT_EQ(got.pickupSpeedTest, want.pickupSpeedTest);
    EXPECT_EQ(got.pickupSpeedTestRunning, want.pickupSpeedTestRunning);
    EXPECT_EQ(got.flatbedMotor, want.flatbedMotor);
    EXPECT_EQ(got.switchByte, want.switchByte);
    EXPECT_EQ(got.ledOutputs, want.ledOutputs);
    EXPECT_EQ(got.ledFlag, want.ledFlag);
    EXPECT_EQ(got.adMonitor, want.adMonitor);
    EXPECT_FALSE(got.powerLedBlinking);
  }
}

TEST(Mechanism, TheTwoFormsOfOneSubCommandDriveDifferentParts) {
  auto d = OpenDevice();
  Send(*d, 0x5E, {0x00, 0x64, 0x01});
  Send(*d, 0x5E, {0x12, 0, 0, 0x10, 0, 0x20, 0, 0});  // the speed test stopped
  Send(*d, 0x5F, {0x00, 0x01, 0x03});
  Send(*d, 0x5F, {0x04});
  MechanismState m = d->Mechanism();
  EXPECT_EQ(m.pickupMotor, (MotorDrive{true, 100, 1}));
  EXPECT_FALSE(m.pickupSpeedTestRunning);
  EXPECT_EQ(m.pickupSpeedTest[5], 0x20);
  EXPECT_EQ(m.flatbedMotor, (MotorDrive{true, 1, 3}));
  EXPECT_EQ(m.switchByte, 0x04);

  // Stopping each motor leaves the other form's setting as it was.
  Send(*d, 0x5E, {0, 0, 0});
  Send(*d, 0x5F, {0, 0, 0});
  m = d->Mechanism();
  EXPECT_EQ(m.pickupMotor, MotorDrive{});
  EXPECT_EQ(m.flatbedMotor, MotorDrive{});
  EXPECT_EQ(m.pickupSpeedTest[5], 0x20);
  EXPECT_EQ(m.switchByte, 0x04);

  // A length neither form has is refused and changes nothing.
  Bytes two{1, 1};
  EXPECT_EQ(Exec(*d, Service(0x5F, 2), Direction::ToDevice, &two).status, Status::CheckCondition);
  EXPECT_EQ(d->Mechanism().switchByte, 0x04);
}

TEST(Mechanism, ThePowerLampBlinksWhileThePanelPageSaysSo) {
  auto d = OpenDevice();
  EXPECT_FALSE(d->Mechanism().powerLedBlinking);
  ASSERT_EQ(SendData(*d, 0x84, 0, {0, 0, 2, 0, 0, 0, 0, 0}).status, Status::Good);
  EXPECT_TRUE(d->Mechanism().powerLedBlinking);
  ASSERT_EQ(SendData(*d, 0x84, 0, {0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);
  EXPECT_FALSE(d->Mechanism().powerLedBlinking);
}

TEST(Mechanism, ARestartStopsEverything) {
  struct Case {
    const char* what;
    std::function<void(devsim::Device&)> restart;
  };
  const Case cases[] = {
      {"power-on reset", [](devsim::Device& d) { d.InjectFault(Fault::PowerOnReset); }},
      {"reselect", [](devsim::Device& d) {
         ASSERT_EQ(Exec(d, Service(0xC7)).status, Status::Good);
         EXPECT_TRUE(d.TakeRestart());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = OpenDevice(c.what);
    Send(*d, 0x50, {0x00, 0xC8, 0x01});
    Send(*d, 0x5E, {0x00, 0x64, 0x01});
    Send(*d, 0x5E, {0x11, 0, 0, 0x10, 0, 0x20, 0, 0});
    Send(*d, 0x5F, {0x00, 0x01, 0x01});
    Send(*d, 0x5F, {0x07});
    Send(*d, 0x53, {0x77, 0, 1, 0, 0});
    Send(*d, 0xC9, {0x01});
    ASSERT_EQ(SendData(*d, 0x84, 0, {0, 0, 2, 0, 0, 0, 0, 0}).status, Status::Good);
    ASSERT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
    ASSERT_NE(Wave(*d), Bytes(1024, 0));
    c.restart(*d);
    const MechanismState m = d->Mechanism();
    EXPECT_EQ(m.feedMotor, MotorDrive{});
    EXPECT_EQ(m.pickupMotor, MotorDrive{});
    EXPECT_EQ(m.pickupSpeedTest, (std::array<uint8_t, 8>{}));
    EXPECT_FALSE(m.pickupSpeedTestRunning);
    EXPECT_EQ(m.flatbedMotor, MotorDrive{});
    EXPECT_EQ(m.switchByte, 0);
    EXPECT_EQ(m.ledOutputs, 0);
    EXPECT_FALSE(m.ledFlag);
    EXPECT_FALSE(m.powerLedBlinking);
    EXPECT_FALSE(m.adMonitor);
    Exec(*d, kTestUnitReady);  // the unit attention of the restart
    EXPECT_EQ(Wave(*d), Bytes(1024, 0));
  }
}

TEST(Mechanism, TheWaveOfTheLastFeedFollowsTheSettingsFromOffset255) {
  auto d = OpenDevice();
  // Nothing measured yet.
  EXPECT_EQ(Wave(*d), Bytes(1024, 0));
  // The area ends with the wave: one byte more is refused.
  Bytes over(1025, 0);
  EXPECT_EQ(Exec(*d, ConfigRead(255, 1025), Direction::FromDevice, &over).status, Status::CheckCondition);
  Bytes settings(255, 0xA5);
  EXPECT_EQ(Exec(*d, ConfigRead(0, 255), Direction::FromDevice, &settings).status, Status::Good);

  ASSERT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
  const Bytes single = Wave(*d);
  // A wave before the burst arrives rests at the middle level.
  EXPECT_EQ(single[0], 128);
  EXPECT_GT(Swing(single), 80);
  ASSERT_EQ(Exec(*d, kUnload).status, Status::Good);

  d->InjectFault(Fault::DoubleFeed);
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::CheckCondition);
  const Bytes doubled = Wave(*d);
  EXPECT_NE(doubled, single);
  EXPECT_GT(Swing(doubled), 5);
  EXPECT_LT(Swing(doubled), 20);
  // The settings before the wave stay as they were.
  Bytes after(255, 0xA5);
  EXPECT_EQ(Exec(*d, ConfigRead(0, 255), Direction::FromDevice, &after).status, Status::Good);
  EXPECT_EQ(after, settings);

  // The sheets put back go through one at a time again.
  ASSERT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
  EXPECT_EQ(Wave(*d), single);
}

TEST(Mechanism, ADoubleSheetNoDetectorStopsStillMeasuresAsDouble) {
  auto d = OpenDevice();
  d->SetDoubleFeedAtSheet(1, devsim::DoubleFeedCatch::Length);  // the length detector is off by default
  const Bytes before = Wave(*d);
  ASSERT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
  const Bytes wave = Wave(*d);
  EXPECT_NE(wave, before);
  EXPECT_LT(Swing(wave), 20);
}

}  // namespace mechanism_test
