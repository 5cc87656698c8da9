// The driver's device transport over the emulated scanner: the listing of
// connections, opening by name, commands through the executors, failures
// reaching the driver as its codes, and the owner thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../model/tests/model_test_support.h"
#include "device_test_support.h"
#include "core/ErrorTable.h"
#include "core/SCSICmd.h"
#include "core/SDK_DRIVERC.h"
#include "core/StiPassthrough.h"
#include "devsim/device.h"
#include "kit/pixerr.h"
#include "log_test_support.h"
#include "model/CommandBlock.h"
#include "model/RuvaDriver.h"
#include "model/SenseData.h"
#include "platform/folders.h"
#include "platform/keystate.h"
#include "sti/sti.h"

namespace {

using modeltest::Thrown;

// Drives RuvaDriverC against an emulated scanner and checks both ends: the bytes and codes the
// driver gets, and the escape records the device is sent. Opening a name on driver.Device()
// selects the simulated connection or a worker with an emulated device; commands then go through
// the Exec calls, and a failure comes back as a thrown int, which Thrown turns into a value, 0 if
// nothing was thrown. The owner thread setting, the escape function and the key states are shared
// by every driver, so the fixture resets them before and after each case. Faults are set through a
// second handle on the same emulated device.
constexpr uint8_t kInquiry[6] = {0x12, 0, 0, 0, 36, 0};
constexpr uint8_t kTestUnitReadyCdb[6] = {0x00, 0, 0, 0, 0, 0};
// OBJECT POSITION with the load function in byte 1. It moves a sheet, so the paper faults are
// provoked with it, while TEST UNIT READY is enough for the not-ready ones.
constexpr uint8_t kLoadSheet[10] = {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
// READ(10) with 0x001000 = 4096 in its length bytes 6 to 8. Only the simulated case reads that
// many; the others use the same block with smaller buffers and pass their own length.
constexpr uint8_t kRead10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0x10, 0, 0};

// Describes the same six bytes as kInquiry: 1 + 3 + 1 + 1, with opcode 0x12 and length 36 preset.
// The entries of kFields stand in the order of the enum and end with End().
struct InquiryCdb {
  enum Field : int {
    OpCode,
    reserved,
    Length,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OpCode, "OpCode", 0x12),
      field::Array(reserved, "reserved", 3),
      field::Byte(Length, "Length", 36),
      field::Byte(Control, "Control"),
      field::End(),
  };
};

// The widths add up to the 36 bytes the command asks for: 8 + 8 + 16 + 4. Vendor therefore starts
// at byte 8 and Product at byte 16, the offsets the raw reads use.
struct InquiryData {
  enum Field : int {
    Head,
    Vendor,
    Product,
    Revision,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Array(Head, "Head", 8),
      field::Array(Vendor, "Vendor", 8),
      field::Array(Product, "Product", 16),
      field::Array(Revision, "Revision", 4),
      field::End(),
  };
};

// Takes exactly count bytes, since the fields of an inquiry reply have no terminating zero. The
// cases compare leading characters only, such as 5 of the 8 vendor bytes.
std::string Text(const uint8_t* bytes, size_t count) {
  return std::string(reinterpret_cast<const char*>(bytes), count);
}

// Every case starts with the keys up, the native worker, no escape filter,
// the default device list and a device without faults.
class TransportTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    Reset();
  }
  void TearDown() override {
    // With an error code passed in, remove does not throw when the case wrote no device list.
    std::error_code ec;
    std::filesystem::remove(sti::DevicesConfPath(), ec);
    // Faults belong to the emulated device and not to a handle, so they would reach the next case.
    // A case that injects a fault missing from this list must clear it itself.
    for (devsim::Fault f : {devsim::Fault::NotReady, devsim::Fault::NoPaper, devsim::Fault::Jam,
                            devsim::Fault::Disconnect})
      Emulator().ClearFault(f);
    emulator_.reset();
    Reset();
    LogTest::TearDown();
  }
  static void Reset() {
    platform::SetKeyDown(platform::Key::Shift, false);
    platform::SetKeyDown(platform::Key::Control, false);
    ScsiIoTypeSTI::ForceOwnerThread(false);
    ScsiIoTypeSTI::SetEscapeFunction(nullptr);
  }
  // The emulated device behind "STI - 0000", for faults.
  devsim::Device& Emulator() {
    // Created on first use and kept until TearDown. The driver opens the same device through a
    // handle of its own, and a fault set here shows up in the driver's commands.
    if (!emulator_) emulator_ = sti::Device::Create(sti::kDefaultInternalName);
    return emulator_->Emulator();
  }
  // Walks the listing as a caller has to: ListFirst once, then ListNext until it returns false. If
  // ListFirst already returns false, the result is empty.
  static std::vector<std::pair<std::string, std::string>> List(SDKSTIPassthroughC& device) {
    std::vector<std::pair<std::string, std::string>> names;
    std::string name, description;
    for (bool more = device.ListFirst(name, description); more;
         more = device.ListNext(name, description))
      names.emplace_back(name, description);
    return names;
  }
  static void WriteDevicesConf(const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a listing reads it. Earlier content is replaced.
    std::ofstream(sti::DevicesConfPath()) << text;
  }

  std::unique_ptr<sti::Device> emulator_;
};

TEST_F(TransportTest, ListsTheSimulatedConnectionOnlyWithShiftAndCtrlHeld) {
  RuvaDriverC driver;
  using Names = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(List(driver.Device()), (Names{{"STI - 0000", ""}}));
  // The same driver is listed three times with different keys, so the key state has to be read at
  // each listing and not when the driver is made.
  platform::SetKeyDown(platform::Key::Shift, true);
  EXPECT_EQ(List(driver.Device()), (Names{{"STI - 0000", ""}}));
  platform::SetKeyDown(platform::Key::Control, true);
  EXPECT_EQ(List(driver.Device()), (Names{{"None", "Simulated Connection"}, {"STI - 0000", ""}}));
}

TEST_F(TransportTest, ListsTheModelsDevicesByTheirLastFourCharactersAndSkipsSilentOnes) {
  WriteDevicesConf(
      "Image\\0001\n"
      "Image\\0003\n"
      "Camera\\0007 description=\"Another Camera\"\n");
  auto silent = sti::Device::Create("Image\\0001");
  ASSERT_TRUE(silent);
  silent->Emulator().InjectFault(devsim::Fault::Disconnect);

  RuvaDriverC driver;
  using Names = std::vector<std::pair<std::string, std::string>>;
  // The probe finds 0001 not answering; 0007 is not the model's.
  EXPECT_EQ(List(driver.Device()), (Names{{"STI - 0003", ""}}));
  // Without the probe the silent 0001 is listed too, but 0007 still is not: the check for the
  // model is separate from the check for an answer.
  driver.Device().SetProbeListed(false);
  EXPECT_EQ(List(driver.Device()), (Names{{"STI - 0001", ""}, {"STI - 0003", ""}}));
  // TearDown clears the faults of the default device only, so this one has to be cleared here.
  silent->Emulator().ClearFault(devsim::Fault::Disconnect);

  driver.Device().Open("sti - 0003");  // any case
  uint8_t data[36] = {};
  driver.ExecReadRaw(kInquiry, data, sizeof data);
  EXPECT_EQ(Text(data + 8, 5), "TORVI");
  // 0007 stands in the device list but belongs to another model, and opening it fails with the
  // same code as a name that does not exist.
  EXPECT_EQ(Thrown([&] { driver.Device().Open("STI - 0007"); }), -4501);
}

TEST_F(TransportTest, OpensByNameOrFailsWithTheTransportsCode) {
  RuvaDriverC driver;
  SDKSTIPassthroughC& device = driver.Device();
  EXPECT_FALSE(device.IsSetUp());
  device.Open("none");
  EXPECT_TRUE(device.IsSimulated());
  EXPECT_TRUE(device.IsSetUp());
  device.Close();
  EXPECT_FALSE(device.IsSimulated());

  EXPECT_EQ(Thrown([&] { device.Open("STI - 1234"); }), -4501);
  EXPECT_EQ(Thrown([&] { device.Open("Adapter 0, Target 2"); }), -4437);  // no host adapter
  // The form of the name alone makes it a host adapter, and that stays so after the failed open.
  // The next Open with an STI name takes it back.
  EXPECT_TRUE(device.IsHostAdapter());
  device.Open("STI - 0000");
  EXPECT_FALSE(device.IsHostAdapter());
  ASSERT_NE(device.Worker(), nullptr);
  EXPECT_TRUE(device.Worker()->IsOpen());
  device.Close();
  EXPECT_EQ(device.Worker(), nullptr);

  // A device that left the system is no longer listed.
  ASSERT_TRUE(sti::SimulateRemoval(sti::kDefaultInternalName));
  // The code is stored and checked only after the device has arrived again, because other cases
  // open the same default device.
  const int removed = Thrown([&] { device.Open("STI - 0000"); });
  sti::SimulateArrival(sti::kDefaultInternalName);
  EXPECT_EQ(removed, -4501);
}

// The driver's question whether a Still Image session is open: a worker
// with its device open, never the simulated connection.
TEST_F(TransportTest, AStillImageSessionIsOpenOnlyWhileItsDeviceIs) {
  RuvaDriverC driver;
  EXPECT_FALSE(driver.StiSessionOpen());
  // A worker that found no such device has none open.
  EXPECT_EQ(Thrown([&] { driver.Device().Open("STI - 1234"); }), -4501);
  // The failed open leaves a worker behind, so a worker that is not null does not prove an open
  // session; its device must be open as well.
  EXPECT_NE(driver.Device().Worker(), nullptr);
  EXPECT_FALSE(driver.StiSessionOpen());
  driver.Device().Open("STI - 0000");
  EXPECT_TRUE(driver.StiSessionOpen());
  driver.Device().Close();
  EXPECT_FALSE(driver.StiSessionOpen());
  driver.Device().Open("None");
  EXPECT_FALSE(driver.StiSessionOpen());
}

TEST_F(TransportTest, TheSimulatedConnectionReadsZerosAndSendsNothing) {
  RuvaDriverC driver;
  driver.Device().Open("None");
  // Filled with 0xAB so that the zeros expected below must have been written by the read.
  std::vector<uint8_t> data(4096, 0xAB);
  driver.ExecReadRaw(kRead10, data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(data, std::vector<uint8_t>(4096, 0));
  driver.ExecNoData(kTestUnitReadyCdb, 6);
  EXPECT_EQ(driver.Device().Worker(), nullptr);
}

TEST_F(TransportTest, InquiryThroughTheExecutorsGivesTheEmulatorsStrings) {
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  // Nothing is set in the block: the opcode and the length of 36 come from the presets in its
  // field list.
  CommandBlockOf<InquiryCdb> cdb("InquiryCDB");
  CommandBlockOf<InquiryData> data("InquiryData");
  driver.ExecReadToBlock(&cdb, &data, 0);
  EXPECT_EQ(Text(data.Bytes(InquiryData::Vendor), 5), "TORVI");
  EXPECT_EQ(Text(data.Bytes(InquiryData::Product), 8), "VX-2200A");

  uint8_t raw[36] = {};
  driver.ExecReadRaw(kInquiry, raw, sizeof raw);
  // 24 bytes are the 8 of Vendor and the 16 of Product, which follow each other in the block as
  // they do in the raw reply from byte 8.
  EXPECT_EQ(std::memcmp(raw + 8, data.Bytes(InquiryData::Vendor), 24), 0);
}

// Each fault of the emulator, reaching the driver through CheckError as the
// code of its sense data.
TEST_F(TransportTest, InjectedFaultsReachTheDriverAsTheirCodes) {
  struct Case {
    devsim::Fault fault;
    const uint8_t* cdb;
    uint32_t length;
    int code;
    uint8_t senseKey;
  };
  // NotReady and PowerOnReset share code -4400 and differ only in the sense key, 2 or 6. The three
  // paper faults share key 3 and differ only in the code, so both columns are needed to tell the
  // rows apart.
  const Case cases[] = {
      {devsim::Fault::NoPaper, kLoadSheet, 10, PIX_ERR_NOPAGE, 3},
      {devsim::Fault::NotReady, kTestUnitReadyCdb, 6, -4400, 2},
      {devsim::Fault::Jam, kLoadSheet, 10, -4426, 3},
      {devsim::Fault::DoubleFeed, kLoadSheet, 10, -4619, 3},
      {devsim::Fault::PowerOnReset, kTestUnitReadyCdb, 6, -4400, 6},
  };
  for (bool owner : {false, true}) {
    ScsiIoTypeSTI::ForceOwnerThread(owner);
    RuvaDriverC driver;
    driver.Device().Open("STI - 0000");
    uint8_t data[36];
    driver.ExecReadRaw(kInquiry, data, sizeof data);  // past a power-on report
    // The result is dropped on purpose: whether a power-on report is still waiting or not, the
    // device is ready for the table afterwards.
    Thrown([&] { driver.ExecNoData(kTestUnitReadyCdb, 6); });
    for (const Case& c : cases) {
      Emulator().InjectFault(c.fault);
      EXPECT_EQ(Thrown([&] { driver.ExecNoData(c.cdb, c.length); }), c.code)
          << "owner " << owner << " code " << c.code;
      // Cleared before the sense data is asked for: the key checked below must still be that of
      // the command that failed.
      Emulator().ClearFault(c.fault);
      SenseData sense;
      driver.RequestSense(&sense);
      EXPECT_EQ(sense.SenseKey(), c.senseKey);
    }
    // The device is fine again.
    driver.ExecNoData(kTestUnitReadyCdb, 6);
  }
}

// A failed command is followed by exactly one REQUEST SENSE, which fetches
// its sense data; a command that went well by none, and the sense request
// is not asked for again by the commands after it.
TEST_F(TransportTest, AFailedCommandIsFollowedByExactlyOneRequestSense) {
  for (bool owner : {false, true}) {
    SCOPED_TRACE(owner ? "owner thread" : "caller's thread");
    ScsiIoTypeSTI::ForceOwnerThread(owner);
    RuvaDriverC driver;
    driver.Device().Open("STI - 0000");
    uint8_t data[36];
    driver.ExecReadRaw(kInquiry, data, sizeof data);
    Thrown([&] { driver.ExecNoData(kTestUnitReadyCdb, 6); });  // past a power-on report
    // Recording starts only after the two warm-up commands, so a power-on report and its sense
    // request cannot get into the list.
    std::vector<devtest::SentCommand> sent;
    devtest::RecordCommands(&sent);
    driver.ExecNoData(kTestUnitReadyCdb, 6);
    Emulator().InjectFault(devsim::Fault::Jam);
    EXPECT_EQ(Thrown([&] { driver.ExecNoData(kLoadSheet, 10); }), -4426);
    Emulator().ClearFault(devsim::Fault::Jam);
    driver.ExecNoData(kTestUnitReadyCdb, 6);
    // Ends the recording into sent, a local of this pass, before it is evaluated and goes out of
    // scope.
    devtest::RecordCommands(nullptr);
    std::vector<uint8_t> opcodes;
    // An empty command block is noted as 0xFF, so it shows as a mismatch instead of being read
    // past its end.
    for (const devtest::SentCommand& c : sent) opcodes.push_back(c.cdb.empty() ? 0xFF : c.cdb[0]);
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x00, 0x31, 0x03, 0x00}));
  }
  ScsiIoTypeSTI::ForceOwnerThread(false);
}

TEST_F(TransportTest, TheOwnerThreadMakesEveryDeviceCallWhenForcedOn) {
  ScsiIoTypeSTI::ForceOwnerThread(true);
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  ScsiIoTypeSTI* worker = driver.Device().Worker();
  ASSERT_TRUE(worker->HasOwnerThread());
  uint8_t data[36] = {};
  driver.ExecReadRaw(kInquiry, data, sizeof data);
  EXPECT_EQ(Text(data + 16, 8), "VX-2200A");
  EXPECT_EQ(worker->LastCallThread(), worker->OwnerThreadId());
  EXPECT_NE(worker->LastCallThread(), std::this_thread::get_id());

  // Callers on several threads are served one after the other.
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        // Each read has its own zeroed buffer, so the text can only come from that read's reply.
        uint8_t answer[36] = {};
        // A failing read throws, and an exception that leaves a thread's function ends the
        // process. It would show as a crash and not as a count below 4 * 5 = 20.
        driver.ExecReadRaw(kInquiry, answer, sizeof answer);
        if (Text(answer + 8, 5) == "TORVI") ++good;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good, 20);

  // The first driver is still open with its owner thread here; the changed setting counts for the
  // worker the next driver makes.
  ScsiIoTypeSTI::ForceOwnerThread(false);
  RuvaDriverC native;
  native.Device().Open("STI - 0000");
  native.ExecReadRaw(kInquiry, data, sizeof data);
  EXPECT_FALSE(native.Device().Worker()->HasOwnerThread());
  EXPECT_EQ(native.Device().Worker()->LastCallThread(), std::this_thread::get_id());
}

TEST_F(TransportTest, ADisconnectOrATooShortReplyFailsAndLeavesTheBufferAlone) {
  for (bool owner : {false, true}) {
    ScsiIoTypeSTI::ForceOwnerThread(owner);
    RuvaDriverC driver;
    driver.Device().Open("STI - 0000");

    // Injected after Open, so that it is the command and not the opening that meets the dead
    // device.
    Emulator().InjectFault(devsim::Fault::Disconnect);
    uint8_t data[36];
    std::memset(data, 0xCD, sizeof data);
    EXPECT_EQ(Thrown([&] { driver.ExecReadRaw(kInquiry, data, sizeof data); }), -4560);
    Emulator().ClearFault(devsim::Fault::Disconnect);

    // A minidriver that answers one byte short.
    ScsiIoTypeSTI::SetEscapeFunction([](sti::Device& d, uint32_t code, void* in, uint32_t inLength,
                                        void* out, uint32_t outLength, uint32_t* returned) {
      const sti::Result r = d.Escape(code, in, inLength, out, outLength, returned);
      // The device has filled the whole buffer and only the count is lowered. The test for zero
      // keeps the unsigned count from wrapping round to 0xFFFFFFFF.
      if (returned && *returned) --*returned;
      return r;
    });
    const int code = Thrown([&] { driver.ExecReadRaw(kInquiry, data, sizeof data); });
    EXPECT_EQ(code, -4556);
    // The pattern was written before the disconnect and not renewed, so these two checks cover
    // both failed reads.
    EXPECT_EQ(data[0], 0xCD);
    EXPECT_EQ(data[35], 0xCD);
    ScsiIoTypeSTI::SetEscapeFunction(nullptr);
    // The same driver reads again without a new Open: neither failure has spoiled the session.
    driver.ExecReadRaw(kInquiry, data, sizeof data);
    EXPECT_EQ(Text(data + 8, 5), "TORVI");
  }
}

TEST_F(TransportTest, EscapeRecordsCarryTheCdbLengthAndMarkedBuffers) {
  struct Seen {
    // 99 matches none of the directions expected below, so a field that was never filled in is
    // noticed.
    uint32_t direction = 99;
    uint8_t cdb[10] = {};
    uint16_t cdbLength = 0;
    std::vector<uint8_t> outBefore;
    uint32_t inLength = 0;
  };
  // Declared before the driver and therefore destroyed after it, since the escape function refers
  // to it for as long as the driver may send.
  std::vector<Seen> seen;
  ScsiIoTypeSTI::SetEscapeFunction([&](sti::Device& d, uint32_t code, void* in, uint32_t inLength,
                                       void* out, uint32_t outLength, uint32_t* returned) {
    if (code == sti::kEscapeCommand) {
      const uint8_t* p = static_cast<const uint8_t*>(in);
      Seen s;
      std::memcpy(&s.direction, p, 4);
      std::memcpy(s.cdb, p + 4, 10);
      // The record starts with 4 bytes of direction and 10 of command block; the block's length
      // follows at bytes 14 and 15, low byte first.
      s.cdbLength = static_cast<uint16_t>(p[14] | p[15] << 8);
      // Copied before the device is called, because its answer overwrites the marks.
      s.outBefore.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + outLength);
      s.inLength = inLength;
      seen.push_back(s);
    }
    return d.Escape(code, in, inLength, out, outLength, returned);
  });
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  std::vector<uint8_t> data(1024);
  Thrown([&] { driver.ExecReadRaw(kRead10, data.data(), 1024); });  // length from the opcode
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].direction, 1u);
  EXPECT_EQ(seen[0].cdbLength, 10);
  EXPECT_EQ(seen[0].inLength, 28u);
  const std::vector<uint8_t>& out = seen[0].outBefore;
  ASSERT_EQ(out.size(), 68u + 1024u);
  // The output has 68 + 1024 = 1092 bytes. Marks are due at both ends and at 256 and 768; the next
  // place, 1280, lies outside.
  for (size_t i : {size_t(0), size_t(256), size_t(768), out.size() - 1})
    EXPECT_EQ(out[i], 0x62) << i;

  seen.clear();
  driver.Device().StatusNotification(14);
  EXPECT_TRUE(seen.empty());
  driver.Device().StatusNotification(15);
  ASSERT_EQ(seen.size(), 1u);
  // A notification goes out with direction 3, where the read above had 1, and with a command block
  // of only 2 bytes.
  EXPECT_EQ(seen[0].direction, 3u);
  EXPECT_EQ(seen[0].cdbLength, 2);
  EXPECT_EQ(seen[0].cdb[0], 0x0F);
  EXPECT_EQ(seen[0].cdb[1], 0x00);

  // Opcodes without a length the record can carry are refused unsent.
  seen.clear();
  // The top three bits give the group. 0x60 is in group 3, which has no length, and 0xA8 in group
  // 5 needs 12 bytes where the record has room for 10.
  const uint8_t group3[10] = {0x60}, group5[12] = {0xA8};
  EXPECT_EQ(Thrown([&] { driver.ExecReadRaw(group3, data.data(), 16); }), -4501);
  EXPECT_EQ(Thrown([&] { driver.ExecReadRaw(group5, data.data(), 16); }), -4501);
  EXPECT_TRUE(seen.empty());
}

// The escape records are kept from command to command, so what one device
// answer wrote is still there at the next: every command must mark them
// again before the device sees them, whatever their size.
TEST_F(TransportTest, EveryCommandMarksItsReusedBuffersAgain) {
  struct Seen {
    const uint8_t* in = nullptr;
    const uint8_t* out = nullptr;
    uint32_t inLength = 0;
    uint32_t outLength = 0;
    std::vector<size_t> unmarked;  // mark places of the output without the mark
    bool inTailMarked = false;     // the read record's four spare bytes end in a mark
  };
  std::vector<Seen> seen;
  ScsiIoTypeSTI::SetEscapeFunction([&](sti::Device& d, uint32_t code, void* in, uint32_t inLength,
                                       void* out, uint32_t outLength, uint32_t* returned) {
    if (code != sti::kEscapeCommand) return d.Escape(code, in, inLength, out, outLength, returned);
    auto* i = static_cast<uint8_t*>(in);
    auto* o = static_cast<uint8_t*>(out);
    Seen s{i, o, inLength, outLength, {}, inLength == 28 && i[27] == 0x62};
    std::vector<size_t> places{0, outLength - 1};
    // For the 2048-byte read the output is 2116 bytes long and the loop adds 256, 768, 1280 and
    // 1792. For the 36-byte inquiry it is 104 bytes long, and only the two ends count.
    for (size_t k = 256; k + 256 < outLength; k += 512) places.push_back(k);
    for (size_t k : places)
      if (o[k] != 0x62) s.unmarked.push_back(k);
    seen.push_back(s);
    const sti::Result r = d.Escape(code, in, inLength, out, outLength, returned);
    // A device that wrote every byte: no mark of this command is left.
    std::memset(i, 0, inLength);
    // The reply in front of the data is spared because the driver still takes the status from it;
    // a status of 0 would fail the command with -4556.
    if (outLength > sti::kReplySize) std::memset(o + sti::kReplySize, 0, outLength - sti::kReplySize);
    return r;
  });
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  std::vector<uint8_t> data(2048);
  const uint8_t* firstIn = nullptr;
  const uint8_t* firstOut = nullptr;
  // READs outside a scan fail; each is still sent whole, then its sense read.
  for (uint32_t length : {2048u, 2048u, 1024u, 36u}) {
    SCOPED_TRACE(length);
    seen.clear();
    if (length == 36)
      driver.ExecReadRaw(kInquiry, data.data(), length);
    else
      Thrown([&] { driver.ExecReadRaw(kRead10, data.data(), length); });
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
      // The text after << is evaluated only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(s.unmarked.empty()) << "first unmarked place " << s.unmarked.front();
      EXPECT_TRUE(s.inTailMarked);
    }
    EXPECT_EQ(seen[0].outLength, sti::kReplySize + length);
    // The same memory throughout: the largest record made so far.
    if (!firstOut) {
      firstIn = seen[0].in;
      firstOut = seen[0].out;
    }
    // A failed READ has recorded its sense request here too, which must use the same two buffers.
    for (const Seen& s : seen) {
      EXPECT_EQ(s.in, firstIn);
      EXPECT_EQ(s.out, firstOut);
    }
  }
  // A send carries its data in the input; its reply record is marked too.
  seen.clear();
  // Length bytes 6 to 8 hold 8, the size of the data sent.
  const uint8_t sendCdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 8, 0};
  const uint8_t sent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Thrown([&] { driver.ExecWriteRaw(sendCdb, sent, sizeof sent); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].inLength, sti::kFlatHeaderSize + sizeof sent);
  EXPECT_EQ(seen[0].outLength, sti::kFlatOtherOutputSize);
  EXPECT_TRUE(seen[0].unmarked.empty());
  EXPECT_EQ(seen[0].out, firstOut);
}

TEST_F(TransportTest, AHeldDeviceLockFailsTheCommandWithTheLockCode) {
  auto holder = sti::Device::Create(sti::kDefaultInternalName);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(sti::Succeeded(holder->LockDevice(0)));
  RuvaDriverC driver;
  // Opening works while another handle holds the lock; only the command needs it.
  driver.Device().Open("STI - 0000");
  driver.Device().SetLockTimeout(10);
  EXPECT_EQ(Thrown([&] { driver.ExecNoData(kTestUnitReadyCdb, 6); }), -4630);
  // The failed attempt must not be counted, or the driver would believe it holds a lock it never
  // got.
  EXPECT_EQ(driver.Device().LockCount(), 0);
  holder->UnLockDevice();
  uint8_t data[36];
  driver.ExecReadRaw(kInquiry, data, sizeof data);
}

TEST(StiReplyStatus, MapsEveryStatusToItsCode) {
  const std::pair<uint32_t, int> cases[] = {
      {1, 0},     {3, 0},        {0xE0, 0},     {0xE4, 0},     {0xE6, 0},  {0, -4556},
      {2, -4557}, {0x80, -4558}, {0x81, -4559}, {0x82, -4560}, {4, -4561}, {0x1234, -4561},
  };
  SDKSTIPassthroughC device;
  for (const auto& [status, code] : cases) {
    // Statuses are stored low byte first: 0x1234 becomes 0x34, 0x12, 0, 0. It has no code of its
    // own and ends at -4561, as 4 does.
    const uint8_t bytes[4] = {uint8_t(status), uint8_t(status >> 8), 0, 0};
    EXPECT_EQ(Thrown([&] { device.CheckStatus(0, bytes); }), code) << std::hex << status;
  }
  // A code passed in is thrown as it is, before the reply is looked at, so the reply may be null.
  EXPECT_EQ(Thrown([&] { device.CheckStatus(-4401, nullptr); }), -4401);
  // One opcode each from group 1 and groups 3 to 7, the group being the top three bits: 0x28 is in
  // group 1, 0xE1 in group 7. A length of 0 means that the opcode cannot be sent.
  EXPECT_EQ(CdbLengthOfOpcode(0x28), 10u);
  EXPECT_EQ(CdbLengthOfOpcode(0x60), 0u);
  EXPECT_EQ(CdbLengthOfOpcode(0x80), 0u);
  EXPECT_EQ(CdbLengthOfOpcode(0xA8), 12u);
  EXPECT_EQ(CdbLengthOfOpcode(0xD8), 6u);
  EXPECT_EQ(CdbLengthOfOpcode(0xE1), 10u);
}

TEST(StiEscapeBuffer, IsMarkedAtItsEndsAndEvery512BytesFrom256) {
  // The lengths sit on the limits of the rule. With 1 the two ends are the same byte; with 512
  // place 256 stays unmarked because 256 + 256 is not below 512, while 513 marks it. With 2048 the
  // last inner mark is at 1280.
  for (size_t length : {size_t(1), size_t(28), size_t(512), size_t(513), size_t(2048)}) {
    std::vector<uint8_t> buffer(length, 0);
    MarkEscapeBuffer(buffer.data(), length);
    for (size_t i = 0; i < length; ++i) {
      const bool marked =
          i == 0 || i == length - 1 || (i >= 256 && (i - 256) % 512 == 0 && i + 256 < length);
      EXPECT_EQ(buffer[i], marked ? 0x62 : 0) << length << " at " << i;
    }
  }
}

}  // namespace
