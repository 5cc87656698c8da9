// The boot program and the restarts into it and out of it, as the device
// itself answers them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "device_support.h"
#include "platform/clock.h"
#include "sti/sti.h"
#include "test_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Program;
using devsim::Status;

namespace boot_program_test {

// Builds a ten-byte command with opcode 0xFF, the service number in byte 2 and the data length
// big-endian in bytes 6 to 8. BootService(0x1E, 176) puts 0, 0, 176 there. Only the low 24 bits of
// the length are carried. The default of 0 suits the restart commands, which move no data.
Bytes BootService(uint8_t sub, uint32_t length = 0) {
  return {0xFF, 0, sub, 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

// Both use opcode 0x12 but meet different answers in the boot program: the plain inquiry works in
// either program, while page 0xF0, asked for by the set low bit of byte 1, is refused there.
const Bytes kInquiry{0x12, 0, 0, 0, 36, 0};
const Bytes kModelPage{0x12, 0x01, 0xF0, 0, 30, 0};

// The last four of the 36 inquiry bytes hold the revision, which is how these tests tell the
// programs apart: "0.02" for the normal one and "B0.1" for the boot one.
std::string Revision(devsim::Device& d) {
  Bytes data(36, 0);
  EXPECT_EQ(Exec(d, kInquiry, Direction::FromDevice, &data).status, Status::Good);
  return std::string(data.begin() + 32, data.end());
}

// The first command after a restart sees the power-on reset.
void ClearUnitAttention(devsim::Device& d) {
  // Call this once after each restart. With no reset pending, the first command would succeed and
  // the expectation would fail.
  EXPECT_EQ(Exec(d, kTestUnitReady).status, Status::CheckCondition);
  EXPECT_EQ(LastSense(d), (Code{6, 0x29, 0}));
  EXPECT_EQ(Exec(d, kTestUnitReady).status, Status::Good);
}

TEST(BootProgram, BothBootCommandsRestartIntoTheBootProgramAndReselectOutOfIt) {
  // Both passes open the same named device, whose chosen program outlives the object. The second
  // pass finds the normal program because the first one ends with the reselect 0xC7.
  for (uint8_t boot : {0x65, 0x66}) {
    SCOPED_TRACE(int(boot));
    auto d = OpenDevice("restarts");
    ASSERT_EQ(d->CurrentProgram(), Program::Normal);
    EXPECT_EQ(Revision(*d), "0.02");
    EXPECT_FALSE(d->TakeRestart());

    ASSERT_EQ(Exec(*d, BootService(boot)).status, Status::Good);
    EXPECT_EQ(d->CurrentProgram(), Program::Boot);
    // Taking the restart also clears it, so the owner of the device acts on each one once.
    // CurrentProgram has already changed by then and does not depend on the restart being taken.
    EXPECT_EQ(d->TakeRestart(), Program::Boot);
    EXPECT_FALSE(d->TakeRestart());  // handed on once
    ClearUnitAttention(*d);
    EXPECT_EQ(Revision(*d), "B0.1");

    ASSERT_EQ(Exec(*d, BootService(0xC7)).status, Status::Good);
    EXPECT_EQ(d->TakeRestart(), Program::Normal);
    ClearUnitAttention(*d);
    EXPECT_EQ(Revision(*d), "0.02");
    // The model page is refused by the boot program, so a good answer here shows that the normal
    // command set is back, not just the revision text.
    Bytes page(30, 0);
    EXPECT_EQ(Exec(*d, kModelPage, Direction::FromDevice, &page).status, Status::Good);
  }
}

TEST(BootProgram, OnlyItsOwnCommandsAnswerTheRestEndWithInvalidOpcode) {
  auto d = OpenDevice("boot");
  // Chooses the boot program without a restart, so no power-on reset is pending and the first case
  // below can expect Good from test unit ready.
  d->SetPowerUpProgram(Program::Boot);
  ASSERT_EQ(d->CurrentProgram(), Program::Boot);
  EXPECT_EQ(Revision(*d), "B0.1");

  struct Case {
    const char* what;
    Bytes cdb;
    Direction direction;
    size_t length;
    Status status;
  };
  const Bytes flashRead{0x2E, 0, 0x10, 0x07, 0, 0, 0, 0, 4, 0};
  // The cases run in order on one device. Erase, write and read name the same flash location, so
  // the read-back after the loop depends on the erase and write having run before it. The refused
  // commands follow, to show that the boot program does not take them.
  const Case cases[] = {
      {"test unit ready", kTestUnitReady, Direction::None, 0, Status::Good},
      {"request sense", {0x03, 0, 0, 0, 14, 0}, Direction::FromDevice, 14, Status::Good},
      {"flash erase", {0x2C, 0, 0x10, 0x07, 0, 0, 0, 0, 0, 0}, Direction::None, 0, Status::Good},
      {"flash write", {0x2D, 0, 0x10, 0x07, 0, 0, 0, 0, 4, 0}, Direction::ToDevice, 4, Status::Good},
      {"flash read", flashRead, Direction::FromDevice, 4, Status::Good},
      {"model page", kModelPage, Direction::FromDevice, 30, Status::CheckCondition},
      {"mode select", {0x15, 0x10, 0, 0, 12, 0}, Direction::ToDevice, 12, Status::CheckCondition},
      {"counter page", Read10(0x8C, 0, 128), Direction::FromDevice, 128, Status::CheckCondition},
      {"memory read", {0x3B, 0, 0x10, 0x07, 0, 0, 0, 0, 4, 0}, Direction::FromDevice, 4,
       Status::CheckCondition},
      {"memory write", {0x3C, 0, 0x10, 0x07, 0, 0, 0, 0, 4, 0}, Direction::ToDevice, 4,
       Status::CheckCondition},
      {"light page", BootService(0x1E, 176), Direction::FromDevice, 176, Status::CheckCondition},
      {"initialize", BootService(0xFC), Direction::None, 0, Status::CheckCondition},
      {"diagnostic", {0x1C, 0, 0, 0, 8, 0}, Direction::FromDevice, 8, Status::CheckCondition},
      {"scan", {0x1B, 0, 0, 0, 1, 0}, Direction::ToDevice, 1, Status::CheckCondition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data(c.length, 0);
    EXPECT_EQ(Exec(*d, c.cdb, c.direction, &data).status, c.status);
    if (c.status == Status::CheckCondition) {
      // The two refusals differ. Opcode 0x12 is known to the boot program, so the unsupported page
      // gives 0x24, an invalid field in the command. The other refused opcodes and service numbers
      // give 0x20, an invalid opcode.
      const Code expected = c.cdb == kModelPage ? Code{5, 0x24, 0} : Code{5, 0x20, 0};
      EXPECT_EQ(LastSense(*d), expected);
    }
  }
  Bytes written(4, 0);
  ASSERT_EQ(Exec(*d, flashRead, Direction::FromDevice, &written).status, Status::Good);
  EXPECT_EQ(written, Bytes(4, 0));  // what the write put into the erased block
}

TEST(BootProgram, ARestartForgetsWhatTheDeviceHeldWhilePowered) {
  auto d = OpenDevice("volatile");
  // The last four bytes are a big-endian counter, 0x3039 or 12345. Nonzero settings are needed so
  // that the eight zeros read after the restart show that they were dropped.
  Bytes panel{0, 0x01, 0x01, 7, 0, 0, 0x30, 0x39};
  ASSERT_EQ(SendData(*d, 0x84, 0, panel).status, Status::Good);
  Bytes speedMode{3};
  ASSERT_EQ(Exec(*d, BootService(0x25, 1), Direction::ToDevice, &speedMode).status, Status::Good);
  // The device is already in its normal program here. Reselecting it still counts as a restart,
  // with its power-on reset and the loss of the panel state.
  ASSERT_EQ(Exec(*d, BootService(0xC7)).status, Status::Good);
  ClearUnitAttention(*d);
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), Bytes(8, 0));
  // What the store keeps stays: the serial number, the speed mode.
  EXPECT_FALSE(d->SerialNumber().empty());
  // Starts from a value other than the 3 that was stored, so the comparison passes only if the
  // device filled the byte in.
  Bytes speed(1, 0xA5);
  ASSERT_EQ(Exec(*d, BootService(0x24, 1), Direction::FromDevice, &speed).status, Status::Good);
  EXPECT_EQ(speed, Bytes{3});
}

TEST(BootProgram, TheProgramChosenByARestartHoldsForTheSessionOverThePowerUpChoice) {
  {
    // The inner scope closes the first device before the next one opens, so the choice has to
    // survive outside the object that made it.
    auto d = OpenDevice("session");
    d->SetPowerUpProgram(Program::Boot);
    ASSERT_EQ(d->CurrentProgram(), Program::Boot);
    ASSERT_EQ(Exec(*d, BootService(0xC7)).status, Status::Good);
  }
  auto again = OpenDevice("session");
  again->SetPowerUpProgram(Program::Boot);  // only for a device not restarted yet
  EXPECT_EQ(again->CurrentProgram(), Program::Normal);
  ASSERT_EQ(Exec(*again, BootService(0x66)).status, Status::Good);
  // This one opens while the previous device is still open and sets no power-up choice. It can
  // learn of the boot program only from the state shared under the name.
  auto other = OpenDevice("session");  // another process's view
  EXPECT_EQ(other->CurrentProgram(), Program::Boot);
}

// Through Still Image, as the service tool meets it: the restart takes the
// device out of the list for its time and brings it back with an arrival.
class Restarts : public ::testing::Test {
 protected:
  void SetUp() override {
    subscription_ = sti::SubscribeDeviceEvents([this](sti::DeviceEvent e, const std::string& name) {
      std::lock_guard<std::mutex> guard(mutex_);
      events_.push_back((e == sti::DeviceEvent::Arrival ? "arrival " : "removal ") + name);
      // The time is taken in the handler and not where the test polls, since polling delay would
      // make an arrival that came too early look late enough.
      if (e == sti::DeviceEvent::Arrival) arrivedAt_ = std::chrono::steady_clock::now();
    });
  }
  void TearDown() override {
    // A restart still under way ends before the next case's home is made.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return !sti::ListDevices().empty(); }));
    // The handler captures this fixture, so it is removed before the mutex and the event list are
    // destroyed.
    sti::UnsubscribeDeviceEvents(subscription_);
    std::filesystem::remove(sti::DevicesConfPath());
  }
  // Returns a copy made under the lock, so callers can poll and compare while the handler goes on
  // adding events.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
  }

  std::mutex mutex_;  // guards events_ and arrivedAt_
  std::vector<std::string> events_;
  std::chrono::steady_clock::time_point arrivedAt_;
  uint64_t subscription_ = 0;
};

// Sends one command through the flat escape layout and splits the reply: the first byte is the
// status, and the data starts after kReplySize bytes. The result tells whether the escape got
// through, the status how the command ended, so a caller may need both. The data is copied into
// the caller's buffer whatever the outcome.
sti::Result Command(sti::Device& d, const Bytes& cdb, Bytes* in = nullptr,
                    uint32_t* status = nullptr) {
  const uint32_t length = in ? uint32_t(in->size()) : 0;
  Bytes request(sti::kFlatReadInputSize, 0);
  request[sti::kFlatDirectionOffset] = in ? sti::kDirectionFromDevice : sti::kDirectionNone;
  std::copy(cdb.begin(), cdb.end(), request.begin() + sti::kFlatCdbOffset);
  request[sti::kFlatCdbLengthOffset] = uint8_t(cdb.size());
  // The length goes in little-endian here, unlike in the command bytes: 128 becomes 0x80, 0, 0, 0.
  for (int i = 0; i < 4; ++i) request[sti::kFlatDataLengthOffset + i] = uint8_t(length >> (8 * i));
  // A command without data still gets a reply buffer of at least kFlatOtherOutputSize.
  Bytes reply(std::max<size_t>(sti::kReplySize + length, sti::kFlatOtherOutputSize), 0);
  const sti::Result r = d.Escape(sti::kEscapeCommand, request.data(), uint32_t(request.size()),
                                 reply.data(), uint32_t(reply.size()));
  if (status) *status = reply[0];
  if (in) std::copy(reply.begin() + sti::kReplySize, reply.begin() + sti::kReplySize + length,
                    in->begin());
  return r;
}

std::string StiRevision(sti::Device& d) {
  Command(d, kTestUnitReady);  // the power-on reset, if pending
  Bytes data(36, 0);
  uint32_t status = 0;
  EXPECT_EQ(Command(d, kInquiry, &data, &status), sti::Result::Ok);
  EXPECT_EQ(status, sti::kReplyCompleted);
  return std::string(data.begin() + 32, data.end());
}

TEST_F(Restarts, ARestartTakesTheDeviceAwayForItsTimeAndBringsItBack) {
  // Two seconds of real time away: at the tests' scaled time the device
  // came back before the checks of its absence ran on a loaded machine.
  struct RealTime {
    // The member initializer saves the current scale before the constructor body sets 1.0. The
    // destructor puts it back even when a failed ASSERT leaves the test early.
    double scale = platform::DelayScale();
    RealTime() { platform::SetDelayScale(1.0); }
    ~RealTime() { platform::SetDelayScale(scale); }
  } realTime;
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0000 restart=2000\n");
  auto d = sti::Device::Create("Image\\0000");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(StiRevision(*d), "0.02");
  // Taken before the command is sent, so a slow machine can only lengthen the measured absence and
  // never push it below the two seconds.
  const auto sent = std::chrono::steady_clock::now();
  uint32_t status = 0;
  ASSERT_EQ(Command(*d, BootService(0x66), nullptr, &status), sti::Result::Ok);
  EXPECT_EQ(status, sti::kReplyCompleted);
  // Away at once: out of the list, not to be opened, its handles unanswered.
  EXPECT_TRUE(sti::ListDevices().empty());
  // Starts as Ok so that Disconnected can only have come from the failed Create.
  sti::Result r = sti::Result::Ok;
  EXPECT_EQ(sti::Device::Create("Image\\0000", &r), nullptr);
  EXPECT_EQ(r, sti::Result::Disconnected);
  EXPECT_EQ(Command(*d, kTestUnitReady, nullptr, &status), sti::Result::Disconnected);
  EXPECT_EQ(status, sti::kReplyNoDevice);

  ASSERT_TRUE(vxtest::WaitUntil([&] { return Events().size() == 2; }));
  EXPECT_EQ(Events(), (std::vector<std::string>{"removal Image\\0000", "arrival Image\\0000"}));
  {
    std::lock_guard<std::mutex> guard(mutex_);
    EXPECT_GE(arrivedAt_ - sent, std::chrono::milliseconds(2000));
  }
  ASSERT_EQ(sti::ListDevices().size(), 1u);
  // The handle opened before the restart works again without being reopened, and reaches the new
  // program just as a fresh handle does.
  EXPECT_EQ(StiRevision(*d), "B0.1");
  auto fresh = sti::Device::Create("Image\\0000");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(StiRevision(*fresh), "B0.1");

  // Reselect brings the normal program back, with its own restart.
  ASSERT_EQ(Command(*fresh, BootService(0xC7), nullptr, &status), sti::Result::Ok);
  // The event list is never emptied, so the second restart brings the total from two to four.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return Events().size() == 4; }));
  EXPECT_EQ(StiRevision(*fresh), "0.02");
}

TEST_F(Restarts, TheRestartTimeIsThreeSecondsScaledUnlessConfigured) {
  // The first device leaves the restart time out and gets 3000 ms. The second gives 0, which is
  // kept as a real value and not replaced by the default.
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0000\nImage\\0001 restart=0\n");
  const auto list = sti::ListDevices();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].restartMs, 3000u);
  EXPECT_EQ(list[1].restartMs, 0u);
  const double scale = platform::DelayScale();
  // At this scale the three seconds shrink to about 150 ms. The check below uses ScaledDelay for
  // its bound so that both sides follow the same scale.
  platform::SetDelayScale(0.05);
  auto d = sti::Device::Create("Image\\0000");
  ASSERT_NE(d, nullptr);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(Command(*d, BootService(0x65)), sti::Result::Ok);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return Events().size() == 2; }));
  {
    std::lock_guard<std::mutex> guard(mutex_);
    EXPECT_GE(arrivedAt_ - sent, std::chrono::milliseconds(platform::ScaledDelay(3000)));
  }
  platform::SetDelayScale(scale);
}

TEST_F(Restarts, BootOneStartsTheDeviceInItsBootProgram) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0000 boot=1 restart=50\nImage\\0001 boot=0\n");
  auto booting = sti::Device::Create("Image\\0000");
  auto normal = sti::Device::Create("Image\\0001");
  ASSERT_NE(booting, nullptr);
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(booting->Emulator().CurrentProgram(), Program::Boot);
  EXPECT_EQ(StiRevision(*booting), "B0.1");
  EXPECT_EQ(StiRevision(*normal), "0.02");
  uint32_t status = 0;
  Bytes page(128, 0);
  EXPECT_EQ(Command(*booting, Read10(0x8C, 0, 128), &page, &status), sti::Result::Ok);
  // A command refused by the device still gets through the escape: the call returns Ok and only
  // the status byte reports the error.
  EXPECT_EQ(status, sti::kReplyError);

  ASSERT_EQ(Command(*booting, BootService(0xC7)), sti::Result::Ok);
  // The arrival has to come first, because opening a device that is away fails. The configuration
  // still says boot=1 when the device is reopened, so the revision checked there shows that the
  // restart's choice outranks it.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return Events().size() == 2; }));
  // Opened again after the restart, the device stays in the program chosen.
  booting.reset();
  auto again = sti::Device::Create("Image\\0000");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(StiRevision(*again), "0.02");
}

}  // namespace boot_program_test
