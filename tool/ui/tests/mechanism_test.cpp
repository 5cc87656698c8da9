// Mechanism elements on the emulated scanner: what each switch sends, what
// destroying an element sends, and that a failed command leaves the element
// as it was set.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "devsim/device.h"
#include "tests/scanner_fixture.h"
#include "ui/Mechanism.h"

namespace {

using tooltest::Bytes;
using tooltest::Sent;

// Switches motors and lamps through their element objects and checks two things: the bytes that
// went out and the state the emulator holds afterwards. Commands() empties the scanner's list of
// sent commands, so a call sees only what is new and the order of the checks matters;
// ExpectAtRest() looks at the emulator alone. Destroying an element can send a stop, so the inner
// blocks in the tests decide when that happens, and a check after the closing brace covers the
// destruction.
class MechanismElements : public tooltest::ConnectedScanner {
 protected:
  // The vendor commands that went out since the last call (sense requests
  // after a failure left aside), as operation code and data.
  std::vector<std::pair<uint8_t, Bytes>> Commands() {
    std::vector<std::pair<uint8_t, Bytes>> out;
    for (const Sent& s : scanner_.TakeSent()) {
      // A vendor command has ten bytes and begins with 0xFF; its third byte is the operation code
      // and its ninth the length of the data.
      if (s.cdb.size() == 10 && s.cdb[0] == 0xFF) {
        EXPECT_EQ(s.direction, 'o');
        EXPECT_EQ(s.cdb[8], s.data.size());
        out.emplace_back(s.cdb[2], s.data);
      }
    }
    return out;
  }
  using Commands_t = std::vector<std::pair<uint8_t, Bytes>>;
  // Every motor stopped and every lamp output off, as the emulator holds them.
  void ExpectAtRest() {
    const devsim::MechanismState m = Emulator().Mechanism();
    EXPECT_EQ(m.feedMotor, devsim::MotorDrive{});
    EXPECT_EQ(m.pickupMotor, devsim::MotorDrive{});
    EXPECT_EQ(m.flatbedMotor, devsim::MotorDrive{});
    EXPECT_EQ(m.ledOutputs, 0);
    EXPECT_FALSE(m.ledFlag);
  }
};

constexpr uint8_t kMain = 0x50, kOutputs = 0x53, kPick = 0x5E, kFlatbed = 0x5F;
// Motor data are the speed's high byte, its low byte and the flags, so three zeros mean a stop.
const Bytes kStop = {0, 0, 0};

TEST_F(MechanismElements, FeedMotorStartsTwiceWithTheSameValuesAndStopsEvenWhenOff) {
  {
    CMainMotor motor(&scanner_);
    EXPECT_EQ(motor.m_on, 0);
    motor.Off();
    motor.On();
    motor.On();
    EXPECT_EQ(motor.m_on, 1);
    EXPECT_EQ(Emulator().Mechanism().feedMotor, (devsim::MotorDrive{true, 200, 1}));
    motor.Off();
    ExpectAtRest();
    // No switch is left out for being redundant: the Off before the first start and the second On
    // both go out. The default speed of 200 is sent as 0x00 0xC8, with flag value 1.
    EXPECT_EQ(Commands(), (Commands_t{{kMain, kStop}, {kMain, {0x00, 0xC8, 0x01}}, {kMain, {0x00, 0xC8, 0x01}},
                                       {kMain, kStop}}));
  }
  // Destroyed while off: nothing more goes out.
  EXPECT_TRUE(Commands().empty());
}

// Flag A has the value 2 and flag B the value 1. Setting a flag or the speed changes the object
// alone, and the next On() sends it. A on and B off gives 2; with B on again, the next start sends
// 3. Switching A off after that start leaves the running motor at 3.
TEST_F(MechanismElements, FlagsAndSpeedTakeEffectAtTheNextStart) {
  CPickMotor pick(&scanner_);
  pick.m_speed = 0x1234;
  pick.FlagAOn();
  pick.FlagBOff();
  EXPECT_TRUE(Commands().empty());
  pick.On();
  EXPECT_EQ(Emulator().Mechanism().pickupMotor, (devsim::MotorDrive{true, 0x1234, 2}));
  pick.Off();
  pick.FlagBOn();
  pick.On();
  pick.FlagAOff();
  EXPECT_EQ(Emulator().Mechanism().pickupMotor, (devsim::MotorDrive{true, 0x1234, 3}));
  EXPECT_EQ(Commands(), (Commands_t{{kPick, {0x12, 0x34, 0x02}}, {kPick, kStop}, {kPick, {0x12, 0x34, 0x03}}}));

  CMainMotor feed(&scanner_);
  feed.FlagBOff();
  // 600 is 0x0258, which shows that the high byte goes first.
  feed.m_speed = 600;
  feed.On();
  EXPECT_EQ(Commands(), (Commands_t{{kMain, {0x02, 0x58, 0x00}}}));
  EXPECT_EQ(Emulator().Mechanism().feedMotor, (devsim::MotorDrive{true, 600, 0}));
}

// The elements differ: the pickup and flatbed motors send their stop even if they were not
// started, the feed motor just when it is marked on. A pickup motor that was already stopped
// therefore sends a second stop.
TEST_F(MechanismElements, DestroyingAnElementSwitchesItsPartOff) {
  struct Case {
    const char* what;
    // Creates the element and lets it go again within the call, so the commands of its destruction
    // are there when this returns.
    std::function<void(CScanner*)> make;
    Commands_t sent;
    // The emulator's parts afterwards: the pickup and flatbed motors run
    // before each case, the feed motor and the lamps do not.
    bool pickupRuns, flatbedRuns;
  };
  const Case cases[] = {
      {"pickup never started", [](CScanner* s) { CPickMotor m(s); }, {{kPick, kStop}}, false, true},
      {"flatbed never started", [](CScanner* s) { CFlatBetMotor m(s); }, {{kFlatbed, kStop}}, true, false},
      {"feed never started", [](CScanner* s) { CMainMotor m(s); }, {}, true, true},
      {"feed left running",
       [](CScanner* s) {
         CMainMotor m(s);
         m.On();
       },
       {{kMain, {0x00, 0xC8, 0x01}}, {kMain, kStop}}, true, true},
      {"pickup stopped", [](CScanner* s) {
         CPickMotor m(s);
         m.m_speed = 100;
         m.On();
         m.Off();
       },
       {{kPick, {0x00, 0x64, 0x01}}, {kPick, kStop}, {kPick, kStop}}, false, true},
      {"LEDs lit", [](CScanner* s) {
         CLED led(s);
         led.m_extra = 1;
         led.RedOn();
       },
       {{kOutputs, {0x44, 0, 1, 0, 0}}, {kOutputs, {0, 0, 0, 0, 0}}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both motors are started past the elements, so that a stop from an element which was never
    // started shows in the emulator's state. This is repeated for each case, as the one before may
    // have stopped them.
    ASSERT_EQ(tooltest::Failure([&] {
                scanner_.PickMotorOn(100, false, true);
                scanner_.FlatbedMotorOn(true, false);
              }),
              nullptr);
    // Drops the commands of the preparation, which would otherwise be counted as the element's.
    scanner_.TakeSent();
    c.make(&scanner_);
    EXPECT_EQ(Commands(), c.sent);
    const devsim::MechanismState m = Emulator().Mechanism();
    EXPECT_EQ(m.feedMotor, devsim::MotorDrive{});
    EXPECT_EQ(m.ledOutputs, 0);
    EXPECT_FALSE(m.ledFlag);
    EXPECT_EQ(m.pickupMotor.running, c.pickupRuns);
    EXPECT_EQ(m.flatbedMotor.running, c.flatbedRuns);
  }
  // The last case leaves both motors running.
  ASSERT_EQ(tooltest::Failure([&] {
              scanner_.PickMotorOff();
              scanner_.FlatbedMotorOff();
            }),
            nullptr);
}

// Stopping the flatbed must not clear the flapper's bit in the switch byte, and stopping the
// pickup motor must not end its speed test, although both were started before the elements
// existed.
TEST_F(MechanismElements, TheFlatbedStopLeavesTheSwitchByteAndTheSpeedTestAlone) {
  ASSERT_EQ(tooltest::Failure([&] {
              scanner_.FlatbedMotorOn(true, true);
              scanner_.FlapperOn();
              scanner_.PickMotorSpeedOn(500, 100, 0);
            }),
            nullptr);
  {
    CFlatBetMotor flatbed(&scanner_);
    CPickMotor pick(&scanner_);
    // Creating the elements sends no stop: the motor still runs as it was started directly.
    EXPECT_EQ(Emulator().Mechanism().flatbedMotor, (devsim::MotorDrive{true, 1, 3}));
  }
  const devsim::MechanismState m = Emulator().Mechanism();
  EXPECT_EQ(m.flatbedMotor, devsim::MotorDrive{});
  EXPECT_EQ(m.pickupMotor, devsim::MotorDrive{});
  EXPECT_EQ(m.switchByte, 0x04);
  EXPECT_TRUE(m.pickupSpeedTestRunning);
  ASSERT_EQ(tooltest::Failure([&] {
              scanner_.FlapperOff();
              scanner_.PickMotorSpeedOff(500, 100, 0);
            }),
            nullptr);
}

// The front lamp takes the high four bits and the back lamp the low four; within each, red is 4,
// green 2 and blue 1. Front alone with red and blue gives 0x50, back alone with green gives 0x02.
// Without a lamp or without a colour the result is 0.
TEST_F(MechanismElements, ColoursLightOnlyTheLampsThatAreOn) {
  struct Case {
    bool front, back, red, green, blue;
    uint8_t output;
  };
  const Case cases[] = {
      {true, true, true, false, false, 0x44},  {true, true, false, true, false, 0x22},
      {true, true, false, false, true, 0x11},  {true, true, true, true, true, 0x77},
      {false, true, true, true, true, 0x07},   {true, false, true, true, true, 0x70},
      {false, false, true, true, true, 0x00},  {false, true, false, true, false, 0x02},
      {true, false, true, false, true, 0x50},  {true, true, false, false, false, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.front << c.back << c.red << c.green << c.blue);
    {
      CLED led(&scanner_);
      c.front ? led.FrontOn() : led.FrontOff();
      c.back ? led.BackOn() : led.BackOff();
      c.red ? led.RedOn() : led.RedOff();
      c.green ? led.GreenOn() : led.GreenOff();
      c.blue ? led.BlueOn() : led.BlueOff();
      const Commands_t sent = Commands();
      // Each of the five switches sends the whole state at once, even one that changes nothing, so
      // the last command holds the finished combination.
      ASSERT_EQ(sent.size(), 5u);
      EXPECT_EQ(sent.back(), (std::pair<uint8_t, Bytes>{kOutputs, {c.output, 0, 0, 0, 0}}));
      EXPECT_EQ(Emulator().Mechanism().ledOutputs, c.output);
    }
    EXPECT_EQ(Commands(), (Commands_t{{kOutputs, {0, 0, 0, 0, 0}}}));
    ExpectAtRest();
  }
}

// An element marks itself as on even if the device refused the start. That way a stop still goes
// out later, should the motor be running after all.
TEST_F(MechanismElements, AFailedStartLeavesTheMotorOnSoItsStopStillGoesOut) {
  {
    CMainMotor feed(&scanner_);
    CPickMotor pick(&scanner_);
    pick.m_speed = 300;
    Emulator().InjectFault(devsim::Fault::NotReady);
    // Shows that the injected fault really makes a start fail when the scanner is called directly;
    // the same failure does not get out of the elements' On().
    ASSERT_NE(tooltest::Failure([&] { scanner_.PickMotorOn(300, false, true); }), nullptr);
    scanner_.TakeSent();
    feed.On();
    pick.On();
    EXPECT_EQ(feed.m_on, 1);
    EXPECT_EQ(pick.m_on, 1);
    EXPECT_EQ(Commands(), (Commands_t{{kMain, {0x00, 0xC8, 0x01}}, {kPick, {0x01, 0x2C, 0x01}}}));
    ExpectAtRest();  // the device took neither start
    Emulator().ClearFault(devsim::Fault::NotReady);
    pick.Off();
    EXPECT_EQ(pick.m_on, 0);
    EXPECT_EQ(Commands(), (Commands_t{{kPick, kStop}}));
  }
  // The feed motor, still marked on, is stopped as it goes; the pickup motor
  // always is.
  ExpectAtRest();
  const Commands_t sent = Commands();
  ASSERT_EQ(sent.size(), 2u);
  // Looks for each stop without fixing the order in which the two elements go.
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<uint8_t, Bytes>{kMain, kStop}), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<uint8_t, Bytes>{kPick, kStop}), sent.end());
}

// Elements made without a scanner must still keep their state. Commands() reads the fixture's own
// scanner, which is connected, so an empty list shows that they did not reach it either.
TEST_F(MechanismElements, WithoutAScannerNothingIsSentAndTheStateStillChanges) {
  ASSERT_EQ(FindScanner(), nullptr);
  {
    CMainMotor feed;
    CPickMotor pick;
    CFlatBetMotor flatbed;
    CLED led;
    feed.On();
    pick.On();
    led.BlueOn();
    EXPECT_EQ(feed.m_on, 1);
    EXPECT_EQ(pick.m_on, 1);
    EXPECT_EQ(led.m_blue, 1);
  }
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
