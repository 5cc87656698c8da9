// Connecting: over Still Image by the accepted names, the device's identity,
// the worker shared by transports, and the ASPI side's walk.
#include <gtest/gtest.h>

#include <thread>

#include "Scanner/StiWorker.h"
#include "devsim/device.h"
#include "scanner_fixture.h"
#include "platform/folders.h"
#include "test_support.h"

namespace {

using tooltest::Failure;
using tooltest::RecordingScanner;

// The first accepted name fits no device here, so the connect has to pass over it and settle on
// the name added second. Without a boot program running, the start-up goes on past the flash map
// to the device's sizes and then sets its own defaults.
TEST(ToolConnect, StillImageStartUpReadsTheIdentityAndTheDeviceSizes) {
  RecordingScanner s;
  s.LoadProfileOptions();
  s.AddDeviceName("STI\\TORVI VX-2600A USB");
  ASSERT_EQ(s.AddDeviceAndConnect(tooltest::kStiName), 1);
  EXPECT_EQ(s.transport, kTransportSti);
  EXPECT_EQ(s.GetConnectedName(), tooltest::kStiName);
  // The identification is laid out as in a SCSI INQUIRY reply: 8 characters of vendor, padded with
  // spaces, 16 of product and 4 of revision. That makes 28, with the revision starting at 24.
  ASSERT_EQ(s.GetIdentification().size(), 28u);
  EXPECT_EQ(s.GetIdentification().substr(0, 16), "TORVI   VX-2200A");
  EXPECT_EQ(s.GetFirmwareRevision(), s.GetIdentification().substr(24));
  EXPECT_FALSE(s.IsBootMode());
  EXPECT_TRUE(s.IsNormalMode());
  ASSERT_NE(s.GetFlashMap(), nullptr);
  EXPECT_EQ(s.recordSize, 596);
  EXPECT_GT(s.basicXResolution, 0);
  EXPECT_GT(s.maxWidth, 0);
  EXPECT_EQ(s.xResolution, 600);
  EXPECT_EQ(s.width, 5104);
  EXPECT_EQ(s.windowMode, 16);
  EXPECT_NE(s.GetStatus(), 0u);  // the Still Image status word answers
  // The start-up's commands, in their order.
  std::vector<uint8_t> opcodes;
  // Service commands share the opcode 0xFF and differ in byte 2, so for them the sub-command is
  // listed in place of the opcode.
  for (const auto& c : s.TakeSent()) opcodes.push_back(c.cdb[0] == 0xFF ? c.cdb[2] : c.cdb[0]);
  EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x00, 0x12, 0x12, 0x12, 0x1E, 0x15}));
  s.Close();
  EXPECT_EQ(CStiInstance::Current(), nullptr);
}

TEST(ToolConnect, TheAcceptedNameIsTheStartOfTheLocalName) {
  RecordingScanner s;
  s.AddDeviceName("STI\\TORVI VX-2200A");
  // The qualified call opens the Still Image transport alone, without the choice between
  // transports that Connect makes.
  EXPECT_TRUE(s.CSTIIF::Open());
  // The name reported is the accepted one as it was added, not the longer local name that it
  // matched.
  EXPECT_EQ(s.CSTIIF::DeviceName(), "STI\\TORVI VX-2200A");
  s.CSTIIF::Close();
  EXPECT_EQ(CStiInstance::Current(), nullptr);
  RecordingScanner other;
  other.AddDeviceName("STI\\TORVI VX-2200B");
  other.AddDeviceName("ASPI\\TORVI   VX-2200A");  // an ASPI name is no Still Image name
  EXPECT_FALSE(other.CSTIIF::Open());
  EXPECT_EQ(CStiInstance::Current(), nullptr);
  // Asking for presence has to give back whatever it acquired for the look, just as a failed open
  // does.
  EXPECT_FALSE(other.CSTIIF::IsDevicePresent());
  EXPECT_EQ(CStiInstance::Current(), nullptr);  // nothing held after a failed open
}

TEST(ToolConnect, WithoutStillImageNothingOpens) {
  // This switch is global to the process. The checks below are EXPECT and not ASSERT, so a failed
  // one still reaches the line that puts the library back for later tests.
  sti::SetLibraryMissing(true);
  RecordingScanner s;
  s.AddDeviceName(tooltest::kStiName);
  EXPECT_FALSE(s.CSTIIF::Open());
  EXPECT_EQ(CStiInstance::Current(), nullptr);
  sti::SetLibraryMissing(false);
}

TEST(ToolConnect, TheWorkerAnswersUnknownKindsAndListsOnlyWithAnInstance) {
  CStiThread worker;
  ASSERT_TRUE(worker.Start());
  StiRequest r;
  r.kind = 15;
  EXPECT_EQ(worker.Call(r), kStiFail);
  std::vector<sti::DeviceInfo> list;
  r.kind = kStiGetDeviceList;
  // Request arguments are plain integers, so the list travels as its address and must outlive the
  // call that fills it.
  r.arg[2] = reinterpret_cast<uintptr_t>(&list);
  EXPECT_EQ(worker.Call(r), kStiFail);
  StiRequest create;
  create.kind = kStiCreateInstance;
  create.arg[1] = sti::kInstanceVersion;
  EXPECT_EQ(worker.Call(create), kStiOk);
  // The same request failed above; the instance created in between is what makes it succeed.
  EXPECT_EQ(worker.Call(r), kStiOk);
  EXPECT_EQ(list.size(), 1u);
  StiRequest release;
  release.kind = kStiReleaseInstance;
  EXPECT_EQ(worker.Call(release), kStiOk);
  // The first release gave up the only instance, so a second one finds nothing to release.
  EXPECT_EQ(worker.Call(release), kStiFail);
  worker.Stop();
}

TEST(ToolConnect, TwoTransportsShareOneWorkerUntilBothLetGo) {
  // Two scanners, two devices of the list: each opens its own from a thread
  // of its own and sends commands while the other does.
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                    "Image\\0000 localname=\"TORVI VX-2200A USB\"\nImage\\0001 localname=\"TORVI VX-2200A USB 2\"\n");
  RecordingScanner a, b;
  a.AddDeviceName(tooltest::kStiName);
  // The longer name fits only the second entry, because a local name must begin with the accepted
  // name and the first entry ends before the 2.
  b.AddDeviceName("STI\\TORVI VX-2200A USB 2");
  ASSERT_EQ(a.Connect(), 1);
  CStiInstance* shared = CStiInstance::Current();
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(b.Connect(), 1);
  EXPECT_EQ(CStiInstance::Current(), shared);
  // Both threads count here, hence the atomic. Each makes 20 rounds of two calls, 80 calls in all,
  // and any that throws adds one.
  std::atomic<int> failures{0};
  auto work = [&failures](CScanner& s) {
    for (int i = 0; i < 20; ++i) {
      if (Failure([&] { s.TestUnitReady(); })) ++failures;
      if (Failure([&] { s.GetPaperSupplyCount(); })) ++failures;
    }
  };
  std::thread ta(work, std::ref(a)), tb(work, std::ref(b));
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0);
  a.Close();
  EXPECT_EQ(CStiInstance::Current(), shared);  // b still holds it
  // The value itself does not matter. The calls show that b's commands still get through after a
  // has closed, since a throw would fail the test.
  EXPECT_EQ(b.GetPaperSupplyCount(), b.GetPaperSupplyCount());
  b.Close();
  EXPECT_EQ(CStiInstance::Current(), nullptr);
}

TEST(ToolConnect, NoDeviceAtAllConnectsNothing) {
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", "# none\n");
  RecordingScanner s;
  s.AddDeviceName(tooltest::kStiName);
  // When no Still Image name matches, the search ends on the ASPI transport, which is why the
  // transport below is ASPI although nothing is connected.
  EXPECT_EQ(s.Connect(), 0);
  EXPECT_EQ(s.transport, kTransportAspi);
  EXPECT_EQ(s.GetStatus(), 0xFFFFu);  // over ASPI, without a command
  EXPECT_TRUE(s.TakeSent().empty());
}

TEST(ToolConnect, MaximumWidthOfTheModel) {
  CScannerRuva s;
  s.basicXResolution = 600;
  s.maxWidth = 5104;
  const struct {
    uint16_t x;
    int32_t want;
  } cases[] = {{300, 2552 - 256}, {600, 5104 - 512}, {200, 1701}};
  // The width scales with the resolution, and a margin comes off at 300 and 600 but not at 200:
  // 5104 * 300 / 600 = 2552 less 256, 5104 less 512, and 5104 * 200 / 600 = 1701 rounded down.
  for (const auto& c : cases) {
    s.xResolution = c.x;
    EXPECT_EQ(s.GetMaxWidth(), c.want) << c.x;
  }
  // A basic resolution of 0, as before any device has been read, must give 0 and not a division by
  // zero.
  s.basicXResolution = 0;
  EXPECT_EQ(s.GetMaxWidth(), 0);
  s.basicXResolution = 600;
  s.basicYResolution = 600;
  s.maxLength = 14000;
  s.bitsPerPixel = 12;
  s.samplesPerPixel = 1;
  s.duplex = 1;
  // Here the width is scaled without the margin: 2552 dots, and 14000 * 300 / 600 = 7000 lines.
  s.SetResolution(300);
  EXPECT_EQ(s.width, 2552);
  EXPECT_EQ(s.length, 7000);
  // Two sides of 12 * 2552 bits make 61248, rounded up to whole 16-bit words, which is 7656 bytes.
  EXPECT_EQ(s.lineBytes, (2 * 12 * 2552 + 15) / 16 * 16 / 8);
}

}  // namespace

namespace {

// A read the device refuses leaves the reply buffer as it went out: the
// marks show through in the data handed back.
std::vector<size_t> MarksOfARefusedRead(CStiDevice& device, uint32_t length) {
  // The length goes into bytes 6 to 8, high byte first: 1024 becomes 00 04 00.
  const uint8_t read[10] = {0x28, 0, 0, 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
  // The fill of 0xEE is neither a mark nor 0, so a byte that was not copied back would fail the
  // check below.
  std::vector<uint8_t> data(length, 0xEE);
  EXPECT_LT(device.ExecIn(read, sizeof read, data.data(), length), 0);
  std::vector<size_t> marks;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == 'b') marks.push_back(i);
    else EXPECT_EQ(data[i], 0) << i;
  }
  return marks;
}

TEST(ToolConnect, ReplyBuffersOfLongReadsGoOutMarked) {
  CStiInstance* instance = nullptr;
  ASSERT_GE(CStiInstance::Acquire(&instance), 0);
  CStiDevice* device = nullptr;
  ASSERT_GE(instance->CreateDevice(sti::kDefaultInternalName, &device), 0);
  std::unique_ptr<sti::Device> peer = sti::Device::Create(sti::kDefaultInternalName);
  ASSERT_TRUE(peer);
  // The peer is a second handle on the same emulated device, so a fault set through it makes the
  // reads sent through the other handle fail.
  peer->Emulator().InjectFault(devsim::Fault::NotReady);
  // Marks stand on the first and last byte and from 256 on in steps of 512, but not where fewer
  // than 512 bytes remain. So 768 is left out of 1024, 1792 out of 2048 and 256 out of 512. Below
  // 512 bytes there are none.
  EXPECT_EQ(MarksOfARefusedRead(*device, 1024), (std::vector<size_t>{0, 256, 1023}));
  EXPECT_EQ(MarksOfARefusedRead(*device, 2048), (std::vector<size_t>{0, 256, 768, 1280, 2047}));
  EXPECT_EQ(MarksOfARefusedRead(*device, 512), (std::vector<size_t>{0, 511}));
  EXPECT_TRUE(MarksOfARefusedRead(*device, 511).empty());
  uint8_t sense[64] = {};
  device->CopySense(sense, sizeof sense);
  // The low four bits of byte 2 are the sense key, and 2 is NOT READY.
  EXPECT_EQ(sense[2] & 0x0F, 2);  // the refusal's own sense, fetched once
  peer->Emulator().ClearFault(devsim::Fault::NotReady);
  peer.reset();
  device->Release();
  instance->Release();
  EXPECT_EQ(CStiInstance::Current(), nullptr);
}

}  // namespace
