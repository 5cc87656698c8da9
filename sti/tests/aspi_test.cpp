// The ASPI library as the service tool loads it: its exports, the bus that
// devices.conf makes, commands completed on the library's thread, restarts
// and the requests it refuses.
#include "sti/aspi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "platform/sync.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds the loaded module together with the entry points looked up in it. The pointers lead into
// the module, so they may be called only while it is held. Load fills the struct, Execute sends a
// single command through it and waits for the end, and tests that need other requests call the
// pointers directly.
struct Library {
  std::unique_ptr<platform::Module> module;
  sti::aspi::GetASPI32SupportInfoFn supportInfo = nullptr;
  sti::aspi::SendASPI32CommandFn send = nullptr;
  sti::aspi::GetASPI32BufferFn getBuffer = nullptr;
  sti::aspi::FreeASPI32BufferFn freeBuffer = nullptr;
  sti::aspi::TranslateASPI32AddressFn translate = nullptr;
};

// Found by name, as the tool finds it: in the staged system folder.
Library Load() {
  Library lib;
  std::string error;
  lib.module = platform::Module::LoadByName(sti::aspi::kLibraryName,
                                            reinterpret_cast<const void*>(&Load), &error);
  // EXPECT does not leave the function, so the next line returns a Library whose pointers are all
  // null. This is why each test asserts a member before it makes a call.
  EXPECT_NE(lib.module, nullptr) << error;
  if (!lib.module) return lib;
  lib.supportInfo = lib.module->Function<sti::aspi::GetASPI32SupportInfoFn>("GetASPI32SupportInfo");
  lib.send = lib.module->Function<sti::aspi::SendASPI32CommandFn>("SendASPI32Command");
  lib.getBuffer = lib.module->Function<sti::aspi::GetASPI32BufferFn>("GetASPI32Buffer");
  lib.freeBuffer = lib.module->Function<sti::aspi::FreeASPI32BufferFn>("FreeASPI32Buffer");
  lib.translate = lib.module->Function<sti::aspi::TranslateASPI32AddressFn>("TranslateASPI32Address");
  return lib;
}

// A copy of the results, needed because the request itself lives on Execute's stack and is gone
// when it returns.
struct Outcome {
  uint8_t status = 0xFF;
  uint8_t adapterStatus = 0xFF;
  uint8_t targetStatus = 0xFF;
  Bytes sense;
};

// One command as the tool sends it: with a completion event, waited for
// when the library answers pending.
Outcome Execute(Library& lib, uint8_t adapter, uint8_t target, const Bytes& cdb, uint8_t flags,
                Bytes* data = nullptr) {
  platform::Event done(true, false);
  sti::aspi::ExecScsiRequest r{};
  r.command = sti::aspi::kCommandExecute;
  r.adapter = adapter;
  r.flags = flags | sti::aspi::kFlagEventNotify;
  r.target = target;
  r.dataLength = data ? uint32_t(data->size()) : 0;
  r.data = data ? data->data() : nullptr;
  // Fourteen bytes reach up to offset 13, so the sense code at 12 and its qualifier at 13 are
  // included.
  r.senseLength = 14;
  r.cdbLength = uint8_t(cdb.size());
  std::memcpy(r.cdb, cdb.data(), cdb.size());
  r.event = &done;
  const uint32_t answer = lib.send(&r);
  // While the answer is pending, the library still uses the request, the event and the data
  // buffer. All of them belong to this call or its caller, so returning before completion would
  // leave it with dangling pointers. Any other answer is final and signals nothing to wait for.
  if (answer == sti::aspi::kStatusPending) {
    EXPECT_TRUE(done.Wait(vxtest::kWaitMs));
  }
  Outcome o;
  // Read atomically because the library's own thread writes this byte.
  o.status = std::atomic_ref<uint8_t>(r.status).load();
  o.adapterStatus = r.adapterStatus;
  o.targetStatus = r.targetStatus;
  o.sense.assign(r.sense, r.sense + 14);
  return o;
}

const Bytes kTestUnitReady{0, 0, 0, 0, 0, 0};
// Byte 4 is the allocation length: 36 bytes cover the standard inquiry data up to the end of the
// revision at 32-35.
const Bytes kInquiry{0x12, 0, 0, 0, 36, 0};

class AspiBus : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(sti::DevicesConfPath()); }
};

TEST_F(AspiBus, TheStagedLibraryExportsItsFiveEntryPoints) {
  Library lib = Load();
  ASSERT_NE(lib.module, nullptr);
  EXPECT_EQ(lib.module->Path().parent_path().filename(), "System32");
  EXPECT_NE(lib.supportInfo, nullptr);
  EXPECT_NE(lib.send, nullptr);
  EXPECT_NE(lib.getBuffer, nullptr);
  EXPECT_NE(lib.freeBuffer, nullptr);
  EXPECT_NE(lib.translate, nullptr);
}

TEST_F(AspiBus, WithoutADeviceOnTheBusThereIsNoAdapter) {
  Library lib = Load();
  ASSERT_NE(lib.supportInfo, nullptr);
  // The status is in the second byte and the adapter count in the lowest, which is 0 here.
  EXPECT_EQ(lib.supportInfo(), uint32_t(sti::aspi::kStatusNoAdapters) << 8);  // the default device is USB
  sti::aspi::HostAdapterInquiry inquiry{};
  // Even adapter 0 is refused while no configured device has a bus position.
  EXPECT_EQ(lib.send(&inquiry), sti::aspi::kStatusInvalidAdapter);
}

TEST_F(AspiBus, ADeviceOnTheBusLeavesTheStillImageListAndAnswersAtItsPosition) {
  // aspi=1:6 means adapter 1, target 6. The first line has no such key and so stays a still image
  // device.
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0000\nScsi\\0001 aspi=1:6\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].internalName, "Image\\0000");
  sti::Result r = sti::Result::Ok;
  // The name is configured, yet a device on the bus cannot be opened through the still image
  // interface.
  EXPECT_EQ(sti::Device::Create("Scsi\\0001", &r), nullptr);
  EXPECT_EQ(r, sti::Result::NoDevice);
  const auto onBus = sti::ListAspiDevices();
  ASSERT_EQ(onBus.size(), 1u);
  EXPECT_EQ(onBus[0].aspi, (sti::AspiAddress{1, 6}));

  Library lib = Load();
  ASSERT_NE(lib.send, nullptr);
  // The count follows from the highest adapter in use: with a device on adapter 1 it is 2, and
  // adapter 0 exists with nothing attached.
  EXPECT_EQ(lib.supportInfo(), uint32_t(sti::aspi::kStatusCompleted) << 8 | 2);
  for (uint8_t adapter : {0, 1}) {
    sti::aspi::HostAdapterInquiry inquiry{};
    inquiry.adapter = adapter;
    ASSERT_EQ(lib.send(&inquiry), sti::aspi::kStatusCompleted);
    EXPECT_EQ(inquiry.adapterCount, 2);
    EXPECT_EQ(inquiry.unique[3], 8);
    sti::aspi::RescanBus rescan{};
    rescan.command = sti::aspi::kCommandRescanBus;
    rescan.adapter = adapter;
    EXPECT_EQ(lib.send(&rescan), sti::aspi::kStatusCompleted);
  }

  // The tool's walk: every position gets TEST UNIT READY and INQUIRY.
  int found = 0;
  // Targets stop at 6 because 7 is by custom the host adapter's own SCSI id. That makes 2 x 7 = 14
  // positions, of which one answers.
  for (uint8_t adapter = 0; adapter < 2; ++adapter)
    for (uint8_t target = 0; target < 7; ++target) {
      SCOPED_TRACE(std::to_string(adapter) + ":" + std::to_string(target));
      Execute(lib, adapter, target, kTestUnitReady, 0);
      Bytes data(36, 0);
      const Outcome o = Execute(lib, adapter, target, kInquiry, sti::aspi::kFlagDataIn, &data);
      if (adapter == 1 && target == 6) {
        ASSERT_EQ(o.status, sti::aspi::kStatusCompleted);
        EXPECT_EQ(o.adapterStatus, 0);
        // The vendor field is bytes 8-15, padded with blanks, and the product starts at 16: five
        // letters and three blanks, then the eight characters of the model.
        EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 24), "TORVI   VX-2200A");
        ++found;
      } else {
        EXPECT_EQ(o.status, sti::aspi::kStatusNoDevice);
      }
    }
  EXPECT_EQ(found, 1);
  // An adapter past the last is refused at once.
  sti::aspi::ExecScsiRequest late{};
  // With two adapters the valid numbers are 0 and 1, so 2 is the first one past the end. The
  // refusal is the return value of send itself, so no event is needed.
  late.command = sti::aspi::kCommandExecute;
  late.adapter = 2;
  late.cdbLength = 6;
  EXPECT_EQ(lib.send(&late), sti::aspi::kStatusInvalidAdapter);
}

TEST_F(AspiBus, AFailedCommandCarriesItsSenseAndDataGoBothWays) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Scsi\\0001 aspi=0:3 hwfault=main-motor\n");
  Library lib = Load();
  ASSERT_NE(lib.send, nullptr);
  Bytes motor{0, 100, 0};
  // Byte 8 holds the transfer length, 3, which has to agree with the size of the buffer sent
  // along.
  const Bytes mainMotor{0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0};
  const Outcome failed = Execute(lib, 0, 3, mainMotor, sti::aspi::kFlagDataOut, &motor);
  EXPECT_EQ(failed.status, sti::aspi::kStatusError);
  // The adapter status stays 0 because the transport worked: it was the device that failed the
  // command. The sense data arrive in the same request, without a REQUEST SENSE from the caller.
  EXPECT_EQ(failed.adapterStatus, 0);
  EXPECT_EQ(failed.targetStatus, sti::aspi::kTargetCheckCondition);
  // The low four bits of byte 2 are the sense key, and 4 is HARDWARE ERROR. Codes from 0x80 on, as
  // in byte 12, are vendor specific.
  EXPECT_EQ(failed.sense[2] & 0x0F, 4);
  EXPECT_EQ(failed.sense[12], 0x80);
  EXPECT_EQ(failed.sense[13], 0x04);
  Bytes diag(8, 0);
  // 0x1C is RECEIVE DIAGNOSTIC RESULTS, with the length 8 in byte 4.
  ASSERT_EQ(Execute(lib, 0, 3, {0x1C, 0, 0, 0, 8, 0}, sti::aspi::kFlagDataIn, &diag).status,
            sti::aspi::kStatusCompleted);
  EXPECT_EQ(diag[6], 0x0E);
  EXPECT_EQ(diag[7], 0x20);

  // Out and back in: the panel's display digit.
  Bytes panel{0, 0, 2, 5, 0, 0, 0, 0};
  // SEND (0x2A) and READ (0x28) name the same 0x84 in byte 2, so the READ returns what the SEND
  // stored: the 5 at index 3.
  const Bytes send{0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  const Bytes read{0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  ASSERT_EQ(Execute(lib, 0, 3, send, sti::aspi::kFlagDataOut, &panel).status, sti::aspi::kStatusCompleted);
  // Prefilled with a value other than the expected 5, so that a READ which delivers nothing cannot
  // pass.
  Bytes back(8, 0xA5);
  ASSERT_EQ(Execute(lib, 0, 3, read, sti::aspi::kFlagDataIn, &back).status, sti::aspi::kStatusCompleted);
  EXPECT_EQ(back[3], 5);
}

TEST_F(AspiBus, ARestartedDeviceDoesNotAnswerUntilItIsBack) {
  // The restart takes 200 ms, long enough for the next command to fall into it as a rule and short
  // enough to wait out.
  vxtest::WriteFile(sti::DevicesConfPath(), "Scsi\\0001 aspi=0:0 restart=200\n");
  Library lib = Load();
  ASSERT_NE(lib.send, nullptr);
  const Bytes boot{0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(Execute(lib, 0, 0, boot, 0).status, sti::aspi::kStatusCompleted);
  const Outcome away = Execute(lib, 0, 0, kTestUnitReady, 0);
  // Unless the restart was over already (a slow machine), nobody answers.
  if (away.status != sti::aspi::kStatusCompleted && away.targetStatus != sti::aspi::kTargetCheckCondition) {
    EXPECT_EQ(away.status, sti::aspi::kStatusError);
    EXPECT_EQ(away.adapterStatus, sti::aspi::kAdapterSelectionTimeout);
  }
  ASSERT_TRUE(vxtest::WaitUntil([&] {
    // Only a selection timeout counts as away. A CHECK CONDITION is already an answer, so it ends
    // the wait as well.
    return Execute(lib, 0, 0, kTestUnitReady, 0).adapterStatus != sti::aspi::kAdapterSelectionTimeout;
  }));
  Execute(lib, 0, 0, kTestUnitReady, 0);  // the power-on reset, if still pending
  Bytes data(36, 0);
  ASSERT_EQ(Execute(lib, 0, 0, kInquiry, sti::aspi::kFlagDataIn, &data).status, sti::aspi::kStatusCompleted);
  // Byte 32 is the first character of the revision. A device without a firmware setting normally
  // reports "0.02", so the B shows that the device came back in another state.
  EXPECT_EQ(data[32], 'B');
}

TEST_F(AspiBus, RequestsItCannotTakeAreRefusedAtOnce) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Scsi\\0001 aspi=0:1\n");
  Library lib = Load();
  ASSERT_NE(lib.send, nullptr);
  EXPECT_EQ(lib.send(nullptr), sti::aspi::kStatusInvalidRequest);
  struct Case {
    const char* what;
    uint8_t flags;
    uint8_t cdbLength;
    uint8_t lun;
    uint32_t dataLength;
    uint8_t expected;
  };
  // Each row breaks a single rule. The data pointer is never set below, so the fourth row needs
  // only a length to be refused.
  const Case cases[] = {
      {"both directions", sti::aspi::kFlagDataIn | sti::aspi::kFlagDataOut, 6, 0, 0, sti::aspi::kStatusInvalidRequest},
      {"no command block", 0, 0, 0, 0, sti::aspi::kStatusInvalidRequest},
      {"a command block longer than ten", 0, 12, 0, 0, sti::aspi::kStatusInvalidRequest},
      {"data without a buffer", sti::aspi::kFlagDataIn, 6, 0, 36, sti::aspi::kStatusInvalidRequest},
      {"a logical unit the device lacks", 0, 6, 1, 0, sti::aspi::kStatusNoDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sti::aspi::ExecScsiRequest r{};
    r.command = sti::aspi::kCommandExecute;
    r.flags = c.flags;
    // The configured device sits at this target, so the last row's "no device" comes from its
    // logical unit and not from an empty position.
    r.target = 1;
    r.lun = c.lun;
    r.cdbLength = c.cdbLength;
    r.dataLength = c.dataLength;
    EXPECT_EQ(lib.send(&r), c.expected);
    // The answer is also written into the request, so a caller that only looks at the status byte
    // does not wait for a completion that will not come.
    EXPECT_EQ(r.status, c.expected);
  }
  sti::aspi::RescanBus unknown{};
  // The structure only carries the command byte here; a number the library does not know gets its
  // own status, distinct from a malformed request.
  unknown.command = 5;
  EXPECT_EQ(lib.send(&unknown), sti::aspi::kStatusInvalidCommand);
}

TEST_F(AspiBus, APolledRequestCompletesWithoutAnEvent) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Scsi\\0001 aspi=0:2\n");
  Library lib = Load();
  ASSERT_NE(lib.send, nullptr);
  Bytes data(36, 0);
  sti::aspi::ExecScsiRequest r{};
  r.command = sti::aspi::kCommandExecute;
  // Without the notify flag no event is used: the caller watches the status byte until it leaves
  // the pending value.
  r.flags = sti::aspi::kFlagDataIn;
  r.target = 2;
  r.dataLength = 36;
  r.data = data.data();
  r.cdbLength = 6;
  std::memcpy(r.cdb, kInquiry.data(), 6);
  ASSERT_EQ(lib.send(&r), sti::aspi::kStatusPending);
  ASSERT_TRUE(vxtest::WaitUntil(
      [&] { return std::atomic_ref<uint8_t>(r.status).load() != sti::aspi::kStatusPending; }));
  EXPECT_EQ(std::atomic_ref<uint8_t>(r.status).load(), sti::aspi::kStatusCompleted);
  // Read only after the status showed completion, since until then the library may still be
  // writing the buffer. T is the first letter of the vendor name.
  EXPECT_EQ(data[8], 'T');
}

TEST_F(AspiBus, CommandsFromManyThreadsAllCompleteAndUnloadingWaitsForThem) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Scsi\\0001 aspi=0:0\n");
  Library lib = Load();
  ASSERT_NE(lib.send, nullptr);
  constexpr int kThreads = 4, kCommands = 20;
  std::atomic<int> completed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // The threads share only the library and the counter: Execute makes a request and an event
      // for each command, and the buffer is local to the loop. All 4 x 20 = 80 commands must
      // succeed.
      for (int i = 0; i < kCommands; ++i) {
        Bytes data(36, 0);
        if (Execute(lib, 0, 0, kInquiry, sti::aspi::kFlagDataIn, &data).status == sti::aspi::kStatusCompleted &&
            data[8] == 'T')
          ++completed;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(completed, kThreads * kCommands);

  // Queued and then unloaded: the request is still completed.
  platform::Event done(true, false);
  Bytes data(36, 0);
  sti::aspi::ExecScsiRequest r{};
  r.command = sti::aspi::kCommandExecute;
  r.flags = sti::aspi::kFlagDataIn | sti::aspi::kFlagEventNotify;
  r.dataLength = 36;
  r.data = data.data();
  r.cdbLength = 6;
  std::memcpy(r.cdb, kInquiry.data(), 6);
  r.event = &done;
  ASSERT_EQ(lib.send(&r), sti::aspi::kStatusPending);
  // Assigning an empty Library lets go of the module and clears the pointers, so nothing may be
  // called through lib afterwards. The request, its buffer and the event are still in scope, as
  // the pending command has yet to complete into them.
  lib = Library{};
  EXPECT_TRUE(done.Wait(vxtest::kWaitMs));
  EXPECT_EQ(r.status, sti::aspi::kStatusCompleted);
}

TEST_F(AspiBus, BuffersAndAddressTranslation) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Scsi\\0001 aspi=0:4\nScsi\\0002 aspi=2:5\n");
  Library lib = Load();
  ASSERT_NE(lib.getBuffer, nullptr);
  sti::aspi::Buffer buffer{};
  // Not a multiple of 4096 (two pages and 1808 bytes), so the alignment checked below cannot be
  // due to the size.
  buffer.size = 10000;
  buffer.zeroFill = 1;
  ASSERT_EQ(lib.getBuffer(&buffer), 1);
  ASSERT_NE(buffer.buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.buffer) % 4096, 0u);
  const uint8_t* bytes = buffer.buffer;
  EXPECT_EQ(std::count(bytes, bytes + buffer.size, 0), 10000);
  EXPECT_EQ(lib.freeBuffer(&buffer), 1);
  EXPECT_EQ(buffer.buffer, nullptr);
  // Freeing sets the pointer to null, by which a second call is recognised and answered with 0.
  EXPECT_EQ(lib.freeBuffer(&buffer), 0);
  sti::aspi::Buffer none{};
  EXPECT_EQ(lib.getBuffer(&none), 0);
  // The limit itself is the largest size allowed; one byte more is refused, as the size 0 was
  // above.
  none.size = sti::aspi::kLargestBuffer + 1;
  EXPECT_EQ(lib.getBuffer(&none), 0);

  // Node 0 asks for the node of a path, any other node for its path. Nodes count from 1, so 0:4 is
  // node 1 and 2:5 is node 2. Node 3 and the empty position 1:1 both give 0.
  uint32_t path = sti::aspi::Path(2, 5), node = 0;
  ASSERT_EQ(lib.translate(&path, &node), 1);
  EXPECT_EQ(node, 2u);
  path = 0;
  node = 1;
  ASSERT_EQ(lib.translate(&path, &node), 1);
  EXPECT_EQ(path, sti::aspi::Path(0, 4));
  node = 3;
  EXPECT_EQ(lib.translate(&path, &node), 0);
  path = sti::aspi::Path(1, 1);
  node = 0;
  EXPECT_EQ(lib.translate(&path, &node), 0);
}

}  // namespace

TEST_F(AspiBus, TheChecksKeysReachTheDevice) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Scsi\\0001 aspi=0:4 uss=weak imprinter=off\n");
  Library lib = Load();
  ASSERT_NE(lib.send, nullptr);
  // The fill value is 165, above the limit of 118, so a buffer the library left untouched fails
  // the check.
  Bytes analog(128, 0xA5);
  ASSERT_EQ(Execute(lib, 0, 4, {0xFF, 0, 0x29, 0, 0, 0, 0, 0, 128, 0}, sti::aspi::kFlagDataIn, &analog).status,
            sti::aspi::kStatusCompleted);
  EXPECT_LT(analog[7], 118) << "a weak ultrasonic level";
  Bytes imprinter(10, 0xA5);
  ASSERT_EQ(Execute(lib, 0, 4, {0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 10, 0}, sti::aspi::kFlagDataIn, &imprinter).status,
            sti::aspi::kStatusCompleted);
  // The fill value has this bit set, so a clear bit must come from the device. The head is
  // reported as present although the setting turned the imprinter off.
  EXPECT_EQ(imprinter[3] & 0x20, 0) << "the imprinter's head is there";
  EXPECT_EQ(imprinter[2] & 0x80, 0x80) << "its supply is off";
}
