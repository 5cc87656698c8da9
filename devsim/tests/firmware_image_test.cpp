// The firmware image in the device's flash: the program it runs at
// power-on and at a restart, the revision it reports, the second flash
// bank, the flash fault of devices.conf and the log of flash commands.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "device_support.h"
#include "firmware_image.h"
#include "platform/folders.h"
#include "store.h"
#include "sti/sti.h"
#include "test_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Program;
using devsim::Status;

namespace firmware_image_test {

Bytes Service(uint8_t sub) { return {0xFF, 0, sub, 0, 0, 0, 0, 0, 0, 0}; }
Bytes FlashCdb(uint8_t opcode, uint32_t address, uint32_t length) {
  return {opcode, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address),
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

Status Erase(devsim::Device& d, uint32_t address) { return Exec(d, FlashCdb(0x2C, address, 0)).status; }

// Writes in pieces of 1024 bytes as the service tool does; the status of the first that fails.
Status Write(devsim::Device& d, uint32_t address, const Bytes& bytes) {
  for (size_t done = 0; done < bytes.size(); done += 1024) {
    Bytes piece(bytes.begin() + done, bytes.begin() + std::min(bytes.size(), done + 1024));
    const Status s = Exec(d, FlashCdb(0x2D, address + uint32_t(done), uint32_t(piece.size())),
                          Direction::ToDevice, &piece).status;
    if (s != Status::Good) return s;
  }
  return Status::Good;
}

Bytes Read(devsim::Device& d, uint32_t address, uint32_t length) {
  Bytes data(length, 0);
  EXPECT_EQ(Exec(d, FlashCdb(0x2E, address, length), Direction::FromDevice, &data).status, Status::Good);
  return data;
}

std::string Revision(devsim::Device& d) {
  Exec(d, kTestUnitReady);  // a power-on reset, if pending
  Bytes data(36, 0);
  EXPECT_EQ(Exec(d, {0x12, 0, 0, 0, 36, 0}, Direction::FromDevice, &data).status, Status::Good);
  return std::string(data.begin() + 32, data.end());
}

uint32_t ZlibCrc(const Bytes& b) { return uint32_t(crc32(crc32(0L, Z_NULL, 0), b.data(), uInt(b.size()))); }

// An image as a firmware file carries it.
Bytes Image(const char* revision, const Bytes& body) {
  Bytes image(32, 0xFF);
  const char magic[] = "VX2200FW";
  std::copy(magic, magic + 8, image.begin());
  std::copy(revision, revision + 4, image.begin() + 8);
  PutBe(image, 12, uint32_t(body.size()), 4);
  PutBe(image, 16, ZlibCrc(body), 4);
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// The device opened anew by another process: a power-on.
std::unique_ptr<devsim::Device> PowerOn(const std::string& name) {
  const auto record = platform::FolderPath(platform::Folder::Run) / (name + ".program");
  if (std::filesystem::exists(record)) vxtest::WriteFile(record, "normal another-process\n");
  return OpenDevice(name);
}

// Puts an image into the flash from the boot program, as the service tool does.
void Load(devsim::Device& d, const Bytes& image) {
  ASSERT_EQ(Erase(d, 0x10000000), Status::Good);
  ASSERT_EQ(Write(d, 0x10000000, image), Status::Good);
}

TEST(FirmwareImage, ANewDeviceRunsTheFactoryImageOfRevision002) {
  auto d = OpenDevice("factory");
  EXPECT_EQ(d->CurrentProgram(), Program::Normal);
  EXPECT_EQ(Revision(*d), "0.02");
  const Bytes header = Read(*d, 0x10000000, 32);
  EXPECT_EQ(std::string(header.begin(), header.begin() + 12), "VX2200FW0.02");
  const uint32_t length = Be32(header, 12);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, 0x70000u - 32);
  EXPECT_EQ(Be32(header, 16), ZlibCrc(Read(*d, 0x10000020, length)));
  EXPECT_EQ(Bytes(header.begin() + 20, header.end()), Bytes(12, 0xFF));
}

TEST(FirmwareImage, AWholeImageRunsAtTheNextRestartAndPowerOnWithItsRevision) {
  {
    auto d = OpenDevice("fw");
    ASSERT_EQ(Exec(*d, Service(0x65)).status, Status::Good);
    ASSERT_EQ(Revision(*d), "B0.1");
    Load(*d, Image("1.23", Pattern(5000, 3)));
    EXPECT_EQ(Revision(*d), "B0.1");  // the boot program runs until a restart
    ASSERT_EQ(Exec(*d, Service(0xC7)).status, Status::Good);
    EXPECT_EQ(d->CurrentProgram(), Program::Normal);
    EXPECT_EQ(Revision(*d), "1.23");
    EXPECT_EQ(d->RunningRevision(), "1.23");
    ASSERT_EQ(Exec(*d, Service(0x66)).status, Status::Good);
  }
  // A new process powers the device on: the image runs, whatever program
  // the last restart of another process chose.
  auto again = PowerOn("fw");
  EXPECT_EQ(again->CurrentProgram(), Program::Normal);
  EXPECT_EQ(Revision(*again), "1.23");
  // devices.conf's revision is reported whatever the image; without it the image's again.
  ASSERT_TRUE(again->SetFirmwareRevision("1.07"));
  EXPECT_EQ(Revision(*again), "1.07");
  ASSERT_TRUE(again->SetFirmwareRevision(""));
  EXPECT_EQ(Revision(*again), "1.23");
  EXPECT_FALSE(again->SetFirmwareRevision("1.0"));
}

TEST(FirmwareImage, ADamagedImageKeepsTheBootProgram) {
  const Bytes body = Pattern(3000, 9);
  struct Case {
    const char* what;
    Bytes image;
  };
  std::vector<Case> cases;
  cases.push_back({"erased", {}});
  Bytes image = Image("1.50", body);
  image[3] = 'X';
  cases.push_back({"wrong magic", image});
  image = Image("1.50", body);
  image[32 + 1500] ^= 0x40;
  cases.push_back({"body changed", image});
  image = Image("1.50", body);
  image.resize(32 + 2000);
  cases.push_back({"cut short", image});
  image = Image("1.50", body);
  PutBe(image, 12, 0x70000 - 31, 4);
  cases.push_back({"longer than the program area", image});
  image = Image("1.50", body);
  image[25] = 0;
  cases.push_back({"padding written", image});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("damaged-") + std::to_string(&c - cases.data());
    {
      auto d = OpenDevice(name);
      ASSERT_EQ(Exec(*d, Service(0x65)).status, Status::Good);
      ASSERT_EQ(Revision(*d), "B0.1");
      ASSERT_EQ(Erase(*d, 0x10000000), Status::Good);
      if (!c.image.empty()) {
        ASSERT_EQ(Write(*d, 0x10000000, c.image), Status::Good);
      }
      // A restart into the normal program finds no whole image.
      ASSERT_EQ(Exec(*d, Service(0xC7)).status, Status::Good);
      EXPECT_EQ(d->CurrentProgram(), Program::Boot);
      EXPECT_EQ(Revision(*d), "B0.1");
    }
    auto again = PowerOn(name);
    EXPECT_EQ(again->CurrentProgram(), Program::Boot);
    ASSERT_TRUE(again->SetFirmwareRevision("1.07"));  // names no image that runs
    EXPECT_EQ(Revision(*again), "B0.1");
    // A whole image mends it.
    Exec(*again, kTestUnitReady);
    Load(*again, Image("1.51", body));
    ASSERT_EQ(Exec(*again, Service(0xC7)).status, Status::Good);
    ASSERT_TRUE(again->SetFirmwareRevision(""));
    EXPECT_EQ(Revision(*again), "1.51");
  }
}

// The store as the second format wrote it: curves, no image.
TEST(FirmwareImage, AStoreMadeBeforeTheImageGetsItWhenRead) {
  const std::string name = "older";
  devsim::NvData old = devsim::FactoryData(name);
  for (auto it = old.memory.begin(); it != old.memory.end();)
    it = it->first < 0x10070000 ? old.memory.erase(it) : std::next(it);
  std::string bytes = devsim::EncodeStore(old);
  bytes[11] = 2;
  const size_t check = bytes.size() - 12;
  bytes.resize(check + 8);
  const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(check)));
  for (int i = 3; i >= 0; --i) bytes.push_back(char(crc >> (8 * i)));
  const auto file = platform::FolderPath(platform::Folder::Devices) / (name + ".nvs");
  std::filesystem::create_directories(file.parent_path());
  vxtest::WriteFile(file, bytes);

  auto d = OpenDevice(name);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CurrentProgram(), Program::Normal);
  EXPECT_EQ(Revision(*d), "0.02");
  devsim::NvData now;
  std::string reason;
  bool migrated = true;
  ASSERT_TRUE(devsim::DecodeStore(vxtest::ReadFile(file), &now, &reason, &migrated)) << reason;
  EXPECT_FALSE(migrated);  // written back in the current format
  const Bytes image = devsim::FactoryFirmwareImage();
  Bytes stored(image.size());
  now.ReadMemory(0x10000000, stored.data(), stored.size());
  EXPECT_EQ(stored, image);
  EXPECT_EQ(now.counterPage, old.counterPage);
}

TEST(FirmwareImage, TheSecondBankHoldsBlocks20To31) {
  const uint32_t blocks[] = {0x40000000, 0x40001000, 0x40002000, 0x40003000, 0x40004000, 0x40005000,
                             0x40006000, 0x40007000, 0x40008000, 0x40010000, 0x40020000, 0x40030000};
  {
    auto d = OpenDevice("bank");
    for (uint32_t at : blocks) {
      SCOPED_TRACE(at);
      EXPECT_EQ(Erase(*d, at), Status::Good);
    }
    EXPECT_EQ(Erase(*d, 0x40000800), Status::CheckCondition);  // not where a block starts
    EXPECT_EQ(Erase(*d, 0x40040000), Status::CheckCondition);  // past the bank
    EXPECT_EQ(Write(*d, 0x4003FFF0, Pattern(16, 1)), Status::Good);
    EXPECT_EQ(Write(*d, 0x4003FFF8, Pattern(16, 1)), Status::CheckCondition);
    EXPECT_EQ(Write(*d, 0x40008000, Pattern(3000, 2)), Status::Good);
  }
  auto again = OpenDevice("bank");  // kept by the store
  EXPECT_EQ(Read(*again, 0x4003FFF0, 16), Pattern(16, 1));
  EXPECT_EQ(Read(*again, 0x40008000, 3000), Pattern(3000, 2));
  ASSERT_EQ(Erase(*again, 0x40008000), Status::Good);
  EXPECT_EQ(Read(*again, 0x40008000, 16), Bytes(16, 0xFF));
}

TEST(FirmwareImage, TheNthFlashEraseOrWriteOfAProcessFailsAndEachDoneIsLogged) {
  auto d = OpenDevice("failing");
  d->SetFlashFailAt(4);
  const auto log = platform::FolderPath(platform::Folder::Devices) / "failing.flash";
  ASSERT_EQ(Erase(*d, 0x10100000), Status::Good);                       // 1
  ASSERT_EQ(Write(*d, 0x10100000, Pattern(2048, 5)), Status::Good);      // 2, 3
  Read(*d, 0x10100000, 16);                                              // not counted
  EXPECT_EQ(Write(*d, 0x10100800, Pattern(100, 6)), Status::CheckCondition);  // 4
  EXPECT_EQ(LastSense(*d), (Code{4, 0x80, 0x01}));
  EXPECT_EQ(Read(*d, 0x10100800, 100), Bytes(100, 0xFF));  // nothing written
  // The count is the process's: another opening of the device, set as
  // before, goes on from it.
  auto other = OpenDevice("failing");
  other->SetFlashFailAt(4);
  EXPECT_EQ(Erase(*other, 0x40000000), Status::Good);  // 5
  // Another setting counts from there, as a new process would.
  other->SetFlashFailAt(2);
  EXPECT_EQ(Erase(*other, 0x40001000), Status::Good);            // 1
  EXPECT_EQ(Erase(*other, 0x10100001), Status::CheckCondition);  // refused, not counted, not logged
  EXPECT_EQ(Erase(*other, 0x40002000), Status::CheckCondition);  // 2
  EXPECT_EQ(Erase(*other, 0x40002000), Status::Good);            // 3
  EXPECT_EQ(vxtest::ReadFile(log),
            "erase 0x10100000\n"
            "write 0x10100000 1024\n"
            "write 0x10100400 1024\n"
            "erase 0x40000000\n"
            "erase 0x40001000\n"
            "erase 0x40002000\n");
}

TEST(FirmwareImage, DevicesConfNamesTheFlashFaultAndTheRevision) {
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0000 flashfail=2\nImage\\0001 firmware=1.07\n"
                                            "Image\\0002 flashfail=x\nImage\\0003 flashfail=12345678\n");
  std::vector<std::string> problems;
  const auto list = sti::ListDevices(&problems);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(list[0].flashFailAt, 2u);
  EXPECT_FALSE(list[0].firmwareGiven);
  EXPECT_EQ(list[1].flashFailAt, 0u);
  EXPECT_TRUE(list[1].firmwareGiven);
  auto failing = sti::Device::Create("Image\\0000");
  auto named = sti::Device::Create("Image\\0001");
  ASSERT_TRUE(failing && named);
  EXPECT_EQ(Erase(failing->Emulator(), 0x10100000), Status::Good);
  EXPECT_EQ(Erase(failing->Emulator(), 0x10100000), Status::CheckCondition);
  EXPECT_EQ(named->Emulator().RunningRevision(), "1.07");
  EXPECT_EQ(failing->Emulator().RunningRevision(), "0.02");
  std::filesystem::remove(sti::DevicesConfPath());
}

}  // namespace firmware_image_test
