// The library's exports driven as the driver drives them: the single
// object's life, the driver-information record, the argument checks, the
// sense data and the module's binding by name.
#include "vscan/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "devsim/device.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSRuva.h"
#include "emulated_device_fixture.h"
#include "home_fixture.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "vs_device_fixture.h"

namespace fs = std::filesystem;
using vstest::Bytes;
using vstest::Kind;

namespace exports_test {

// Each test starts with a fresh library object made by the fixture and drives it through the plain
// exports, with a recording or an emulated device standing behind the three callbacks.
// SetDriverInformation has to come before the Exec calls, since it hands over the callbacks
// through which commands travel. Results come back by three routes that are checked separately:
// the return code, the notification callback and the sense blocks kept in the object. The object
// and the list of notifications are shared by the whole process, so set-up and tear-down reset
// them around each test.
const Bytes kTestUnitReady = {0x00, 0, 0, 0, 0, 0};
// The block lengths follow from the operation codes: 0x31 lies in the SCSI group with ten-byte
// blocks, while 0x00 and 0x12 lie in the group with six-byte blocks.
const Bytes kUnload = {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kInquiry = {0x12, 0, 0, 0, 36, 0};

// The library object is destroyed in TearDown, before the member device_ goes, so the context
// pointer kept in the object does not outlive the device it points to.
class ExportsTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    vstest::Notified().clear();
    ASSERT_EQ(CreateVirtualScan(), 1);
  }
  void TearDown() override {
    DestroyVirtualScan();
    OwnHomeTest::TearDown();
  }
  // The record is a local variable, so the library must keep its own copy. SetDriverInformation
  // sends commands of its own; clearing the calls afterwards lets a test count only the commands
  // it causes itself.
  void Connect() {
    const VirtualScanInfo info = device_.Info();
    ASSERT_EQ(SetDriverInformation(&info), 1);
    SetNotifyErrorInfo(&vstest::RecordNotification, &vstest::Notified());
    device_.calls.clear();
  }

  vstest::RecordingDevice device_;
};

TEST_F(ExportsTest, OneObjectLivesFromTheFirstExportToDestroy) {
  CTovVSRuva* first = GetVirtualScanner();
  ASSERT_NE(first, nullptr);
  // A second create succeeds without replacing the object: the pointer fetched before stays valid.
  EXPECT_EQ(CreateVirtualScan(), 1);
  EXPECT_EQ(GetVirtualScanner(), first);

  EXPECT_EQ(IsSimulationMode(), 0u);
  SetSimulationMode(7);
  EXPECT_EQ(IsSimulationMode(), 7u) << "the flag is kept as given";

  EXPECT_EQ(DestroyVirtualScan(), 1);
  // With no object left, destroy answers 0. TearDown relies on this, because it calls destroy
  // again after this test has already done so.
  EXPECT_EQ(DestroyVirtualScan(), 0);
  // A later export makes a fresh object, which knows nothing of the old one.
  EXPECT_EQ(IsSimulationMode(), 0u);
  ASSERT_NE(GetVirtualScanner(), nullptr);
  EXPECT_EQ(GetVirtualScanner()->DriverInformation().write, nullptr);
  EXPECT_EQ(DestroyVirtualScan(), 1);
}

TEST_F(ExportsTest, SetDriverInformationKeepsTheRecordAndProbesTheDevice) {
  platform::RegKey general;
  const std::string generalPath = GetRegKeyPath() + "\\General";
  platform::RegKey library;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, GetRegKeyPath(), false, library),
            platform::RegStatus::Ok);
  // The key is removed first, so that opening it after SetDriverInformation shows that the call
  // made it anew.
  ASSERT_EQ(library.DeleteSubKey("General"), platform::RegStatus::Ok);
  const VirtualScanInfo info = device_.Info(4096);
  ASSERT_EQ(SetDriverInformation(&info), 1);
  EXPECT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, generalPath, false, general),
            platform::RegStatus::Ok)
      << "the switches' key is made for the object";

  const VirtualScanInfo& kept = GetVirtualScanner()->DriverInformation();
  EXPECT_EQ(kept.write, info.write);
  EXPECT_EQ(kept.read, info.read);
  EXPECT_EQ(kept.none, info.none);
  EXPECT_EQ(kept.context, &device_);
  EXPECT_EQ(kept.maxTransferBytes, 4096u);

  // The probes come first; the model's set-up follows them.
  ASSERT_GE(device_.calls.size(), 2u);
  // Both probes carry no data and therefore arrive at the none callback, each with the length of
  // its own block. How many commands follow depends on the model's set-up, so only the first two
  // are pinned down.
  EXPECT_EQ(device_.calls[0].kind, Kind::None);
  EXPECT_EQ(device_.calls[0].cdb, kTestUnitReady);
  EXPECT_EQ(device_.calls[0].cdbLength, 6u);
  EXPECT_EQ(device_.calls[1].kind, Kind::None);
  EXPECT_EQ(device_.calls[1].cdb, kUnload);
  EXPECT_EQ(device_.calls[1].cdbLength, 10u);
}

TEST_F(ExportsTest, TheProbesMayFail) {
  // Only the probes fail; the model's set-up after them is answered.
  device_.answer = [](const vstest::DeviceCall& call) {
    // Commands are told apart by their first byte alone; whatever is not a probe gets the default
    // answer, which counts as success.
    if (call.cdb[0] != kTestUnitReady[0] && call.cdb[0] != kUnload[0]) return vstest::Answer{};
    return vstest::Answer{-4711, {}, vstest::Sense(2, 0x04, 0x01)};
  };
  const VirtualScanInfo info = device_.Info();
  // A device that is not ready at this moment must not prevent the connection: both probes return
  // -4711 here and the result is still 1. The second probe is sent even though the first one
  // failed.
  EXPECT_EQ(SetDriverInformation(&info), 1);
  ASSERT_GE(device_.calls.size(), 2u);
  EXPECT_EQ(device_.calls[0].cdb, kTestUnitReady);
  EXPECT_EQ(device_.calls[1].cdb, kUnload);
}

// Connect is deliberately not called, so the stored record is still empty and a write pointer in
// it could only come from a refused record.
TEST_F(ExportsTest, AnIncompleteRecordIsRefusedBeforeAnyCommand) {
  EXPECT_EQ(SetDriverInformation(nullptr), 0);
  const std::vector<std::function<void(VirtualScanInfo&)>> holes = {
      [](VirtualScanInfo& i) { i.write = nullptr; },
      [](VirtualScanInfo& i) { i.read = nullptr; },
      [](VirtualScanInfo& i) { i.none = nullptr; },
      [](VirtualScanInfo& i) { i.context = nullptr; },
      [](VirtualScanInfo& i) { i.maxTransferBytes = 0; },
  };
  // Each round starts from a complete record and spoils exactly one field, so a refusal can be put
  // down to that field.
  for (size_t word = 0; word < holes.size(); ++word) {
    VirtualScanInfo info = device_.Info();
    holes[word](info);
    EXPECT_EQ(SetDriverInformation(&info), 0) << "word " << word;
    EXPECT_TRUE(device_.calls.empty()) << "word " << word;
    EXPECT_EQ(GetVirtualScanner()->DriverInformation().write, nullptr) << "nothing is copied";
  }
}

// Connecting first makes sure that the refusal comes from the null argument and not from absent
// callbacks. The same four calls then run twice, with and without a notification callback, and
// must return the same code both times.
TEST_F(ExportsTest, NullPointersAreRefusedWithNotification) {
  Connect();
  uint8_t data[4] = {};
  struct Case {
    const char* name;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"write without block", [&] { return ExecWrite(nullptr, data, sizeof data); }},
      {"write without data", [&] { return ExecWrite(kInquiry.data(), nullptr, 4); }},
      {"read without block", [&] { return ExecRead(nullptr, data, sizeof data); }},
      {"read without data", [&] { return ExecRead(kInquiry.data(), nullptr, 4); }},
  };
  for (const Case& c : cases) {
    vstest::Notified().clear();
    EXPECT_EQ(c.call(), kTovErrBadArgument) << c.name;
    // Comparing with a one-element list also rules out a code that is notified twice.
    EXPECT_EQ(vstest::Notified(), std::vector<int>{kTovErrBadArgument}) << c.name;
  }
  // Without a registered callback the code is only returned.
  SetNotifyErrorInfo(nullptr, nullptr);
  vstest::Notified().clear();
  for (const Case& c : cases) EXPECT_EQ(c.call(), kTovErrBadArgument) << c.name;
  EXPECT_TRUE(vstest::Notified().empty());
  EXPECT_TRUE(device_.calls.empty());
}

// Unlike the null checks of ExecRead and ExecWrite, these refusals have a code of their own and
// are returned without notification. The length given must cover the block that the operation code
// calls for.
TEST_F(ExportsTest, ExecNoneRefusesAMissingOrShortBlock) {
  Connect();
  EXPECT_EQ(ExecNone(nullptr, 6), kTovErrBadCommand);
  // An OBJECT POSITION block is ten bytes long; six would be read past.
  EXPECT_EQ(ExecNone(kUnload.data(), 6), kTovErrBadCommand);
  EXPECT_EQ(ExecNone(kTestUnitReady.data(), 0), kTovErrBadCommand);
  EXPECT_TRUE(vstest::Notified().empty());
  EXPECT_TRUE(device_.calls.empty());
}

// The export called does not decide the direction; the operation code does.
TEST_F(ExportsTest, TheOperationCodeDecidesTheTransfer) {
  Connect();
  uint8_t data[36] = {};
  // TEST UNIT READY transfers no data, so even through ExecRead it ends at the none callback. That
  // callback must cope with a length of 0 and find the length from the operation code, as
  // EmulatedDevice::Forward does.
  EXPECT_EQ(ExecRead(kTestUnitReady.data(), data, sizeof data), 0);
  EXPECT_EQ(ExecNone(kTestUnitReady.data(), 6), 0);
  // INQUIRY fetches data, so the buffer handed to ExecWrite is passed to the read callback as the
  // destination.
  EXPECT_EQ(ExecWrite(kInquiry.data(), data, sizeof data), 0);
  ASSERT_EQ(device_.calls.size(), 3u);
  EXPECT_EQ(device_.calls[0].kind, Kind::None);
  EXPECT_EQ(device_.calls[0].cdbLength, 0u) << "ExecRead gives no block length";
  EXPECT_EQ(device_.calls[1].kind, Kind::None);
  EXPECT_EQ(device_.calls[1].cdbLength, 6u);
  EXPECT_EQ(device_.calls[2].kind, Kind::Read);
  EXPECT_EQ(device_.calls[2].length, 36u);
}

TEST_F(ExportsTest, TheDevicesCodeAndSenseReachTheDriver) {
  Connect();
  const Bytes sense = vstest::Sense(3, 0x80, 0x00);
  device_.answer = [&](const vstest::DeviceCall&) { return vstest::Answer{-4321, {}, sense}; };
  uint8_t data[36] = {};
  // The callback's code comes back unchanged, while the reason for the failure travels separately
  // as the scanner's sense block.
  EXPECT_EQ(ExecRead(kInquiry.data(), data, sizeof data), -4321);
  EXPECT_EQ(GetVirtualScanner()->SenseSnapshot(SCANNER), sense);
  EXPECT_TRUE(vstest::Notified().empty()) << "the device's own codes are not notified";
}

TEST_F(ExportsTest, AThrowingCallbackDoesNotLeaveTheLibrary) {
  Connect();
  device_.answer = [](const vstest::DeviceCall&) -> vstest::Answer {
    throw std::runtime_error("transport gone");
  };
  uint8_t data[36] = {};
  EXPECT_EQ(ExecRead(kInquiry.data(), data, sizeof data), kTovErrHandlerThrew);
  // The command lock was left: another thread gets in.
  device_.answer = nullptr;
  // The second command has to come from another thread: a lock that its owner may enter again
  // would let this thread in even if it had never been released. A lock still held would show as a
  // hang in get(), not as a failed comparison.
  auto other = std::async(std::launch::async, [] { return ExecNone(kTestUnitReady.data(), 6); });
  EXPECT_EQ(other.get(), 0);
}

TEST_F(ExportsTest, GetSenseDataServesTheDriversBlock) {
  Connect();
  const Bytes shortRead = vstest::Sense(0, 0, 0, true, 1234);
  // DRIVER and SCANNER name separate blocks. GetSenseData serves the first, so it is filled
  // directly here instead of through SetSenseData, which stores the second.
  ASSERT_TRUE(GetVirtualScanner()->RequestSense(DRIVER).Copy(shortRead.data(), shortRead.size()));

  struct Case {
    uint32_t length;
    int result;
  };
  // The result is 1 only when more is asked for than the 14 bytes held. For 20, 14 bytes are
  // copied, the last 6 keep their 0xEE and the result is 1; for 14 and 4 the request is filled
  // completely and the result is 0.
  for (const Case c : {Case{14, 0}, Case{20, 1}, Case{4, 0}}) {
    Bytes buffer(c.length, 0xEE);
    EXPECT_EQ(GetSenseData(buffer.data(), c.length), c.result) << c.length;
    const size_t copied = std::min<size_t>(c.length, 14);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + copied, shortRead.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + copied, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
  }
  EXPECT_EQ(GetSenseData(nullptr, 14), 0);

  GetVirtualScanner()->RequestSense(DRIVER).Clear();
  Bytes buffer(14, 0xEE);
  // The result 0 also stands for a null buffer and for an empty block, so only the untouched
  // filler shows that nothing was copied.
  EXPECT_EQ(GetSenseData(buffer.data(), 14), 0);
  EXPECT_EQ(buffer, Bytes(14, 0xEE)) << "an empty block copies nothing";
}

// Storing sense data needs no connected driver. A null pointer is refused with 0 and leaves the
// earlier block in place.
TEST_F(ExportsTest, SetSenseDataStoresTheScannersBlock) {
  const Bytes sense = vstest::Sense(6, 0x29, 0x00);
  EXPECT_EQ(SetSenseData(sense.data(), static_cast<uint32_t>(sense.size())), 1);
  EXPECT_EQ(GetVirtualScanner()->SenseSnapshot(SCANNER), sense);
  EXPECT_EQ(SetSenseData(nullptr, 14), 0);
  EXPECT_EQ(GetVirtualScanner()->SenseSnapshot(SCANNER), sense);
}

TEST_F(ExportsTest, ANullNotificationCallbackSwitchesNotificationOff) {
  Connect();
  uint8_t data[1];
  ExecRead(nullptr, data, 1);
  EXPECT_EQ(vstest::Notified().size(), 1u);
  // The context is still passed, so it is the null function alone that stops the notifications;
  // the count stays at 1.
  SetNotifyErrorInfo(nullptr, &vstest::Notified());
  ExecRead(nullptr, data, 1);
  EXPECT_EQ(vstest::Notified().size(), 1u);
}

// The driver's threads may all send commands; the device sees one at a time.
TEST_F(ExportsTest, CommandsFromSeveralThreadsReachTheDeviceOneAtATime) {
  static std::atomic<int> inside{0};
  static std::atomic<int> overlaps{0};
  static std::atomic<int> count{0};
  // Only a lambda without captures converts to the plain function pointer in the record, which is
  // why the counters are static. fetch_add returns the old value, so anything but 0 means another
  // thread is already inside; the yield makes such an overlap more likely to show.
  auto none = [](const uint8_t*, uint32_t, void*) -> int {
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::yield();
    count.fetch_add(1);
    inside.fetch_sub(1);
    return 0;
  };
  VirtualScanInfo info = device_.Info();
  info.none = none;
  ASSERT_EQ(SetDriverInformation(&info), 1);
  // Connecting has already sent its probes through this callback, so the count starts again before
  // the 4 * 200 = 800 commands.
  count = 0;
  constexpr int kThreads = 4;
  constexpr int kCommands = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kCommands; ++i) ExecNone(kTestUnitReady.data(), 6);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(count.load(), kThreads * kCommands);
  EXPECT_EQ(overlaps.load(), 0);
}

// --- The emulated device behind the callbacks ---------------------------

using vstest::kDeviceCheckCondition;

// The device_ declared here hides the recording one of the base class. The inherited Connect would
// still hook up the recording device, so SetUp passes the emulated device's record itself, after
// the base has created the library object.
class EmulatedDeviceTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    std::string error;
    ASSERT_TRUE(device_.Open(&error)) << error;
    const VirtualScanInfo info = device_.Info();
    ASSERT_EQ(SetDriverInformation(&info), 1);
  }
  vstest::EmulatedDevice device_;
};

TEST_F(EmulatedDeviceTest, CommandsPassThroughToTheDevice) {
  Bytes through(36, 0);
  ASSERT_EQ(ExecRead(kInquiry.data(), through.data(), 36), 0);
  Bytes direct(36, 0);
  device_->Execute(kInquiry.data(), kInquiry.size(), devsim::Direction::FromDevice, direct.data(),
                   direct.size());
  EXPECT_EQ(through, direct);
  // Two buffers left at zero would also compare equal, so the text after the first 8 bytes must
  // hold something.
  EXPECT_NE(std::string(through.begin() + 8, through.end()).find_first_not_of('\0'),
            std::string::npos);
}

TEST_F(EmulatedDeviceTest, ServiceCommandsPassThroughToTheDevice) {
  // All three blocks here share the operation code 0xFF and differ in byte 2, yet one sends data,
  // one fetches data and one moves none. Byte 8 gives the 4 bytes transferred.
  Bytes setRegistration = {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 4, 0};
  Bytes getRegistration = {0xFF, 0, 0x47, 0, 0, 0, 0, 0, 4, 0};
  Bytes registration = {1, 2, 3, 4};
  ASSERT_EQ(ExecWrite(setRegistration.data(), registration.data(), 4), 0);
  Bytes back(4, 0);
  ASSERT_EQ(ExecRead(getRegistration.data(), back.data(), 4), 0);
  EXPECT_EQ(back, registration);

  const Bytes initialize = {0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ExecNone(initialize.data(), 10), 0);
}

TEST_F(EmulatedDeviceTest, AFailedDeviceCommandsSenseReachesTheCaller) {
  device_->InjectFault(devsim::Fault::NotReady);
  // On the failure, Forward fetches the device's sense and calls SetSenseData while ExecNone is
  // still running. Any change to the library's locking must keep that export callable from inside
  // a callback.
  EXPECT_EQ(ExecNone(kTestUnitReady.data(), 6), kDeviceCheckCondition);
  const std::vector<uint8_t> sense = GetVirtualScanner()->SenseSnapshot(SCANNER);
  ASSERT_EQ(sense.size(), 14u);
  CTovRequestSenseData& kept = GetVirtualScanner()->RequestSense(SCANNER);
  EXPECT_EQ(kept.GetDataContent(CTovRequestSenseData::SenseKey), 2u);
  EXPECT_EQ(kept.GetDataContent(CTovRequestSenseData::AdditionalSenseCode), 0x04u);
  EXPECT_EQ(kept.GetDataContent(CTovRequestSenseData::AdditionalSenseCodeQualifier), 0x01u);
  EXPECT_TRUE(kept.IsError());

  device_->ClearFault(devsim::Fault::NotReady);
  EXPECT_EQ(ExecNone(kTestUnitReady.data(), 6), 0);
}

// --- The module as the driver loads it -----------------------------------

TEST_F(ExportsTest, TheModuleIsBoundByName) {
  const fs::path module = platform::FolderPath(platform::Folder::ProgramFiles) /
                          "Torvi Electronics" / "VX2200A" / "TovVSRuva.so";
  if (!fs::exists(module)) GTEST_SKIP() << "TovVSRuva.so is not built";
  std::string error;
  auto loaded = platform::Module::LoadPath(module, &error);
  ASSERT_NE(loaded, nullptr) << error;
  for (const char* name :
       {"ExecWrite", "ExecRead", "ExecNone", "CreateVirtualScan", "SetDriverInformation",
        "DestroyVirtualScan", "SetSenseData", "GetSenseData", "SetNotifyErrorInfo",
        "SetSimulationMode", "IsSimulationMode"})
    EXPECT_NE(loaded->Symbol(name), nullptr) << name;

  auto create = loaded->Function<vscan::CreateVirtualScanFn>("CreateVirtualScan");
  auto connect = loaded->Function<vscan::SetDriverInformationFn>("SetDriverInformation");
  auto read = loaded->Function<vscan::ExecReadFn>("ExecRead");
  auto destroy = loaded->Function<vscan::DestroyVirtualScanFn>("DestroyVirtualScan");
  ASSERT_TRUE(create && connect && read && destroy);
  vstest::RecordingDevice device;
  device.answer = [](const vstest::DeviceCall&) { return vstest::Answer{0, Bytes(36, 0x41), {}}; };
  const VirtualScanInfo info = device.Info();
  EXPECT_EQ(create(), 1);
  EXPECT_EQ(connect(&info), 1);
  device.calls.clear();
  uint8_t data[36] = {};
  EXPECT_EQ(read(kInquiry.data(), data, sizeof data), 0);
  // The last of the 36 bytes is checked, so a transfer that stopped early would be noticed.
  EXPECT_EQ(data[35], 0x41);
  EXPECT_EQ(device.calls.size(), 1u) << "the inquiry, which the device answers";
  EXPECT_EQ(destroy(), 1);
  EXPECT_EQ(destroy(), 0);
}

}  // namespace exports_test
