// The driver's Still Image connection: the check whether the model's
// scanner is there, losing and finding it again through Still Image's
// removal and arrival events, and the device state notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../model/tests/model_test_support.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/TraceLog.h"
#include "log_test_support.h"
#include "model/RuvaDriver.h"
#include "sti/escape.h"
#include "sti/sti.h"
#include "test_support.h"

namespace {

using modeltest::Thrown;

// A key that is not in the section reads as the empty default, so comparing with "" shows that the
// check has stored nothing there.
std::string Setting(const char* key) {
  char value[256] = {};
  PixProfile().GetProfileString(DriverSettingsSection().c_str(), key, "", value, sizeof value);
  return value;
}

void WriteDevicesConf(const std::string& text) { vxtest::WriteFile(sti::DevicesConfPath(), text); }

// The ready state of a device as another user reads it with escape 2.
uint32_t ReadyStateOf(const char* internalName) {
  std::unique_ptr<sti::Device> device = sti::Device::Create(internalName);
  // A missing device and a refused escape both answer 0xFFFFFFFF, so a failed read is not taken
  // for the zeros the buffer starts with.
  if (!device) return 0xFFFFFFFF;
  uint8_t out[4] = {};
  if (!sti::Succeeded(device->Escape(sti::kEscapeGetState, nullptr, 0, out, sizeof out)))
    return 0xFFFFFFFF;
  // The state arrives with its lowest byte first: 01 00 00 00 gives 1. The casts come before the
  // shifts so that a high top byte is not shifted into the sign of an int.
  return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

// The escapes other than commands that reach a device: code, input
// pointer and input length.
struct RawEscape {
  uint32_t code;
  // Kept as a bare value and not followed, since the state notice puts a number here instead of an
  // address.
  void* in;
  uint32_t inLength;
};
// The escape function is a plain function without a context argument, so the running case hands
// over its list through this pointer; null means nothing is noted.
std::vector<RawEscape>* g_escapes = nullptr;

sti::Result Recorded(sti::Device& device, uint32_t code, void* in, uint32_t inLength, void* out,
                     uint32_t outLength, uint32_t* returned) {
  // Commands are left out so that a case can count the state notices alone. The escape is passed
  // on unchanged afterwards, so the device really changes its state.
  if (g_escapes && code != sti::kEscapeCommand) g_escapes->push_back({code, in, inLength});
  return device.Escape(code, in, inLength, out, outLength, returned);
}

// Every case starts with the scanner believed connected, the trace on and
// the default devices plugged in.
class ConnectionTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // The section is cleared before WriteLog is stored in it; the other way round the trace
    // setting would be lost again.
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), nullptr, nullptr);
    // The flag belongs to the class, not to a driver object, so a case that ended with the scanner
    // lost would otherwise pass that on to the next.
    SDK_DRIVERC::SetScannerConnectedFlag(1);
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "WriteLog", "1");
    SetWriteLog(1);
  }
  void TearDown() override {
    // The recorder and its list are detached before the devices are plugged in again, because the
    // list was a local of the case and is gone by now.
    ScsiIoTypeSTI::SetEscapeFunction(nullptr);
    ScsiIoTypeSTI::ForceOwnerThread(false);
    g_escapes = nullptr;
    // A case may end with a device removed. The result is not looked at, since the device may just
    // as well still be there.
    for (const char* name : {"Image\\0000", "Image\\0001"}) sti::SimulateArrival(name);
    SDK_DRIVERC::SetScannerConnectedFlag(1);
    LogTest::TearDown();
  }
  // How many trace lines end with `text`.
  static size_t Traced(const std::string& text) {
    const auto lines = logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG");
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      // The length test comes first: for a line shorter than the text the subtraction would wrap
      // round and compare would throw.
      return line.size() >= text.size() &&
             line.compare(line.size() - text.size(), text.size(), text) == 0;
    });
  }
  // A started driver with the scanner open.
  void Start(RuvaDriverC& d) {
    // NewDriver alone is not enough for these cases: a driver that has not gone through
    // StartDriver ignores removals and arrivals.
    d.NewDriver();
    d.StartDriver();
    d.Device().Open("STI - 0000");
  }
  static int TestUnitReady(RuvaDriverC& d) {
    // Six zero bytes are the SCSI command TEST UNIT READY. The cases read 0 as success and another
    // value as the code the command threw.
    static const uint8_t kTestUnitReady[6] = {};
    return Thrown([&] { d.Device().NoData(kTestUnitReady, sizeof kTestUnitReady); });
  }
};

TEST_F(ConnectionTest, TheCheckFindsTheModelsScannerAndKeepsItsConnection) {
  RuvaDriverC d;
  // The named checks run before the one with null, because that one stores the connection and
  // would hide a named check that wrote the setting too.
  EXPECT_EQ(d.CheckScannerConnection("STI - 0000"), 1);
  EXPECT_EQ(Setting("Connection"), "");  // a named check writes nothing
  EXPECT_EQ(d.CheckScannerConnection("STI - 0001"), 0);
  EXPECT_EQ(d.CheckScannerConnection("sti - 0000"), 0);  // exact comparison
  EXPECT_EQ(d.CheckScannerConnection(nullptr), 1);
  EXPECT_EQ(Setting("Connection"), "STI - 0000");
  EXPECT_EQ(Setting("Model"), "Torvi VX-2200A");
  // The generic driver knows no device of its own.
  SDK_DRIVERC generic;
  EXPECT_EQ(generic.CheckScannerConnection(nullptr), 0);
}

TEST_F(ConnectionTest, TheFirstUsableDeviceOfTheModelIsTaken) {
  WriteDevicesConf(
      "Loose description=\"TORVI VX-2200A USB\"\n"        // no backslash: skipped
      "Image\\0007 description=\"TORVI VX-2600A USB\"\n"  // another model
      "Image\\0003\n"
      "Image\\0004\n");
  RuvaDriverC d;
  // The first two entries are passed over and 0003 wins over 0004 by standing first. The part
  // after the backslash becomes the end of the connection name, so Image\0003 is found as "STI -
  // 0003". An entry without a description is accepted.
  EXPECT_EQ(d.CheckScannerConnection(nullptr), 1);
  EXPECT_EQ(Setting("Connection"), "STI - 0003");
  EXPECT_EQ(d.CheckScannerConnection("STI - 0004"), 1);
  EXPECT_EQ(d.CheckScannerConnection("STI - 0007"), 0);
  EXPECT_EQ(d.CheckScannerConnection("STI - Loose"), 0);
}

TEST_F(ConnectionTest, WithoutDevicesTheCheckFindsNothingAndKeepsTheSetting) {
  WriteDevicesConf("# no scanner\n");
  // Stored beforehand so that a failed search that wiped or replaced the connection would show.
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "Connection", "STI - 0000");
  RuvaDriverC d;
  EXPECT_EQ(d.CheckScannerConnection(nullptr), 0);
  EXPECT_EQ(Setting("Connection"), "STI - 0000");
}

TEST_F(ConnectionTest, TheScannerIsLostAndFoundAgainOnce) {
  WriteDevicesConf("Image\\0000\nImage\\0001 description=\"TORVI VX-2600A USB\"\n");
  RuvaDriverC d;
  Start(d);
  ASSERT_EQ(TestUnitReady(d), 0);

  // No command runs between the removal and the checks, so the flag and the trace line come from
  // the event itself.
  ASSERT_TRUE(sti::SimulateRemoval("Image\\0000"));
  EXPECT_EQ(SDK_DRIVERC::ScannerConnectedFlag(), 0);
  EXPECT_EQ(Traced("RestartDriver disconnect"), 1u);
  EXPECT_NE(TestUnitReady(d), 0);

  ASSERT_TRUE(sti::SimulateArrival("Image\\0000"));
  EXPECT_EQ(SDK_DRIVERC::ScannerConnectedFlag(), 1);
  EXPECT_EQ(Traced("RestartDriver connect start"), 1u);
  EXPECT_EQ(Traced("RestartDriver success"), 1u);
  EXPECT_EQ(TestUnitReady(d), 0);

  // Another model's device going while the scanner stays: no second
  // reconnect.
  ASSERT_TRUE(sti::SimulateRemoval("Image\\0001"));
  // The removal of Image\0001 raises an event as well. A driver that reconnected on it without
  // asking about its own scanner would bring the trace count to 2.
  EXPECT_EQ(SDK_DRIVERC::ScannerConnectedFlag(), 1);
  EXPECT_EQ(Traced("RestartDriver connect start"), 1u);
  EXPECT_EQ(TestUnitReady(d), 0);
}

TEST_F(ConnectionTest, DeviceChangesAreIgnoredWhileBusyOrNotStarted) {
  RuvaDriverC idle;
  idle.NewDriver();  // not started
  ASSERT_TRUE(sti::SimulateRemoval("Image\\0000"));
  EXPECT_EQ(SDK_DRIVERC::ScannerConnectedFlag(), 1);
  // Plugged in again before the second driver starts, which needs the device for its Open.
  ASSERT_TRUE(sti::SimulateArrival("Image\\0000"));

  RuvaDriverC d;
  Start(d);
  d.Members()->m_bKitBusy = 1;  // a scan runs
  ASSERT_TRUE(sti::SimulateRemoval("Image\\0000"));
  EXPECT_EQ(SDK_DRIVERC::ScannerConnectedFlag(), 1);
  // Nothing traced means that the busy driver did not even begin the check, rather than checking
  // and keeping its flag.
  EXPECT_EQ(Traced("CheckScannerConnection"), 0u);
  // The arrival comes while the busy flag is still up, so it is passed over like the removal.
  ASSERT_TRUE(sti::SimulateArrival("Image\\0000"));
  d.Members()->m_bKitBusy = 0;
}

TEST_F(ConnectionTest, AGoneDriverHearsNoMoreDeviceChanges) {
  {
    RuvaDriverC d;
    Start(d);
  }
  // The driver went with the inner block. Had it stayed registered for device events, this removal
  // would call into a destroyed object; the flag keeps the 1 from SetUp.
  ASSERT_TRUE(sti::SimulateRemoval("Image\\0000"));
  EXPECT_EQ(SDK_DRIVERC::ScannerConnectedFlag(), 1);
}

TEST_F(ConnectionTest, TheDeviceStateNoticeCarriesItsValueInThePointer) {
  // Declared before the driver and so destroyed after it: an escape sent while the driver goes
  // still finds the list alive.
  std::vector<RawEscape> escapes;
  g_escapes = &escapes;
  ScsiIoTypeSTI::SetEscapeFunction(Recorded);
  RuvaDriverC d;
  d.Device().Open("STI - 0000");
  ASSERT_EQ(ReadyStateOf("Image\\0000"), sti::kStateNotReady);

  d.SetStiDeviceState();
  // One entry, although the state was read before: ReadyStateOf talks to a device object of its
  // own and does not pass through the recorder.
  ASSERT_EQ(escapes.size(), 1u);
  EXPECT_EQ(escapes[0].code, sti::kEscapeSetState);
  EXPECT_EQ(escapes[0].in, reinterpret_cast<void*>(uintptr_t{1}));
  EXPECT_EQ(escapes[0].inLength, 0u);
  EXPECT_EQ(d.Device().StatusCode(), SDKDevC::kStatusInitialise);
  EXPECT_EQ(ReadyStateOf("Image\\0000"), sti::kStateReady);
  EXPECT_TRUE(d.Device().ReadyState());

  // Given up for the adjustment program: another user may take the lock.
  d.CloseStiDevice();
  EXPECT_FALSE(d.Device().Worker()->IsOpen());
  {
    std::unique_ptr<sti::Device> tool = sti::Device::Create("Image\\0000");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->LockDevice(10), sti::Result::Ok);
    tool->UnLockDevice();
  }
  d.ReopenStiDevice();
  EXPECT_TRUE(d.Device().Worker()->IsOpen());
  // SetStiDeviceState sent the first notice; closing and reopening together add exactly one more.
  EXPECT_EQ(std::count_if(escapes.begin(), escapes.end(),
                          [](const RawEscape& e) { return e.code == sti::kEscapeSetState; }),
            2);
  EXPECT_EQ(TestUnitReady(d), 0);
}

TEST_F(ConnectionTest, UnderEmulationOnlyTheStatusIsRecorded) {
  // Set before Open, which creates the worker; the assertion on HasOwnerThread makes sure that the
  // case really runs on that path.
  ScsiIoTypeSTI::ForceOwnerThread(true);
  RuvaDriverC d;
  d.Device().Open("STI - 0000");
  ASSERT_TRUE(d.Device().Worker()->HasOwnerThread());
  d.SetStiDeviceState();
  EXPECT_EQ(d.Device().StatusCode(), SDKDevC::kStatusInitialise);
  EXPECT_EQ(ReadyStateOf("Image\\0000"), sti::kStateNotReady);
}

TEST_F(ConnectionTest, WithoutAWorkerTheStateIsOnlyRecorded) {
  RuvaDriverC d;
  // Without Open there is no worker, and the three calls below have to cope with that null
  // pointer.
  ASSERT_EQ(d.Device().Worker(), nullptr);
  d.SetStiDeviceState();
  d.CloseStiDevice();
  d.ReopenStiDevice();
  EXPECT_EQ(d.Device().StatusCode(), SDKDevC::kStatusInitialise);
}

}  // namespace
