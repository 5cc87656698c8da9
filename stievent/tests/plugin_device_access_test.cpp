// The plug-in's pass-through: block sizes of the flat request form, the
// device name, the roller counters in the shared memory, failures as the
// integer exception, and the wait for the start key's release.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StiScsi.h"
#include "UserMessageMemory.h"
#include "plugin_support.h"
#include "sti/escape.h"

namespace {

// A case with the plug-in loaded and the scanner open.
class PluginDeviceAccess : public plugintest::PluginTest {};

TEST_F(PluginDeviceAccess, RequestAndReplyBlocksFollowTheDirectionAndLength) {
  struct Case {
    uint32_t direction;
    uint32_t length;
    size_t request;
    size_t reply;
  };
  const Case cases[] = {
      {sti::kDirectionFromDevice, 2, 28, 72},   {sti::kDirectionFromDevice, 4, 28, 72},
      {sti::kDirectionFromDevice, 8, 28, 76},   {sti::kDirectionFromDevice, 128, 28, 196},
      {sti::kDirectionToDevice, 4, 28, 72},     {sti::kDirectionToDevice, 5, 29, 72},
      {sti::kDirectionToDevice, 128, 152, 72},  {sti::kDirectionNone, 0, 28, 72},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlatRequestSize(c.direction, c.length), c.request) << c.direction << "/" << c.length;
    EXPECT_EQ(FlatReplySize(c.direction, c.length), c.reply) << c.direction << "/" << c.length;
  }
}

TEST_F(PluginDeviceAccess, ShortAndLongReadsCopyWhatTheDeviceAnswered) {
  uint8_t two[2] = {0xA5, 0xA5};
  const uint8_t inquiry2[6] = {0x12, 0, 0, 0, 2, 0};
  StiScsiExecute(device_.get(), inquiry2, sizeof inquiry2, two, sizeof two,
                 sti::kDirectionFromDevice);
  EXPECT_EQ(two[0], 0x06);  // a scanner
  EXPECT_EQ(two[1], 0x00);
  uint8_t inquiry[36] = {};
  StiScsiExecute(device_.get(), kCdbInquiry, sizeof kCdbInquiry, inquiry, sizeof inquiry,
                 sti::kDirectionFromDevice);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 16), 16), "VX-2200A        ");
}

TEST_F(PluginDeviceAccess, TheDeviceNameLosesItsTrailingBlanks) {
  char name[kDeviceNameSize];
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(ReadDeviceName(device_.get(), name), 1);
  EXPECT_STREQ(name, "VX-2200A");
  // A device that does not answer leaves the name as it was.
  device_->Emulator().InjectFault(devsim::Fault::Disconnect);
  std::strcpy(name, "before");
  EXPECT_EQ(ReadDeviceName(device_.get(), name), 0);
  EXPECT_STREQ(name, "before");
}

TEST_F(PluginDeviceAccess, RollerCountersReachTheSharedMemory) {
  plugintest::SetCounters(*device_, 150000, 50000, 0x5F000000);
  ReadRollerCounters(device_.get());
  EXPECT_EQ(GetSharedRollerCount(), 100000u);
  EXPECT_EQ(GetSharedRollerResetTime(), 0x5F000000);
  EXPECT_EQ(GetSharedShowFlag(), 1u);
  // A reset time past 2^31 is taken as the signed word it is.
  plugintest::SetCounters(*device_, 10, 20, 0xFFFFFFFE);
  ReadRollerCounters(device_.get());
  EXPECT_EQ(GetSharedRollerResetTime(), -2);
  // A total below the roller's base is a new roller, not 4 billion sheets.
  EXPECT_EQ(GetSharedRollerCount(), 0u);
}

TEST_F(PluginDeviceAccess, AFailedPageReadStoresNothing) {
  plugintest::SetCounters(*device_, 300, 100, 7);
  ReadRollerCounters(device_.get());
  SetSharedShowFlag(0);
  plugintest::SetCounters(*device_, 900, 100, 8);
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_THROW(ReadRollerCounters(device_.get()), int);
  EXPECT_EQ(GetSharedRollerCount(), 200u);
  EXPECT_EQ(GetSharedRollerResetTime(), 7);
  EXPECT_EQ(GetSharedShowFlag(), 0u);
}

TEST_F(PluginDeviceAccess, AFailedCommandThrowsFourAndTheNextOneWorks) {
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  try {
    StiScsiExecute(device_.get(), kCdbTestUnitReady, 6, nullptr, 0, sti::kDirectionNone);
    ADD_FAILURE() << "no exception";
  } catch (int e) {
    EXPECT_EQ(e, kDeviceFailure);
  }
  // A device gone altogether fails REQUEST SENSE too: still the integer 4,
  // and no flag left set behind it.
  device_->Emulator().ClearFault(devsim::Fault::NotReady);
  device_->Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_THROW(StiScsiExecute(device_.get(), kCdbTestUnitReady, 6, nullptr, 0, sti::kDirectionNone), int);
  device_->Emulator().ClearFault(devsim::Fault::Disconnect);
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_THROW(StiScsiExecute(device_.get(), kCdbTestUnitReady, 6, nullptr, 0, sti::kDirectionNone), int);
  device_->Emulator().ClearFault(devsim::Fault::NotReady);
  EXPECT_NO_THROW(StiScsiExecute(device_.get(), kCdbTestUnitReady, 6, nullptr, 0, sti::kDirectionNone));
  // TEST UNIT READY's quiet form swallows the failure.
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_NO_THROW(TestUnitReadyQuiet(device_.get()));
}

TEST_F(PluginDeviceAccess, WaitButtonReleaseReadsAtMostFourTimes) {
  uint8_t page[8];
  // Held for 6 reads: the wait takes 4, the key is still down for 2 more.
  device_->Emulator().PressStart(3, 6);
  WaitButtonRelease(device_.get());
  for (int read = 0; read < 2; ++read) {
    ReadButtonPage(device_.get(), page);
    EXPECT_EQ(page[0] & 0x80, 0x80) << read;
  }
  ReadButtonPage(device_.get(), page);
  EXPECT_EQ(page[0] & 0x80, 0);
  // A page that cannot be read ends the wait at once.
  device_->Emulator().PressStart(3, 6);
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  WaitButtonRelease(device_.get());
  device_->Emulator().ClearFault(devsim::Fault::NotReady);
  ReadButtonPage(device_.get(), page);
  EXPECT_EQ(page[0] & 0x80, 0x80);
}

}  // namespace
