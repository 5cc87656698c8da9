// The non-volatile store: a damaged file is reported and kept aside, never
// overwritten; device memory, adjust data and the speed mode persist.
#include <gtest/gtest.h>

#include <filesystem>

#include "device_support.h"
#include "platform/folders.h"
#include "store.h"
#include "test_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;
namespace fs = std::filesystem;

namespace store_test {

fs::path StoreOf(const std::string& name) {
  return platform::FolderPath(platform::Folder::Devices) / (name + ".nvs");
}

Bytes GetMemory(devsim::Device& d, uint32_t address, uint32_t length) {
  Bytes cdb{0x3B, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
            uint8_t(address), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
  Bytes data(length);
  devsim::Result r = Exec(d, cdb, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, Status::Good);
  EXPECT_EQ(r.transferred, length);
  return data;
}

struct Damage {
  const char* what;
  std::string (*apply)(std::string);
};

TEST(Store, DamagedFileIsReportedAndKeptAside) {
  const Damage damages[] = {
      {"not a store", [](std::string) { return std::string("hello"); }},
      {"empty", [](std::string) { return std::string(); }},
      {"cut short", [](std::string s) { return s.substr(0, s.size() - 1); }},
      {"a changed byte", [](std::string s) { s[40] ^= 0x01; return s; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const std::string name = std::string("dev-") + std::to_string(&damage - damages);
    const fs::path file = StoreOf(name);
    { OpenDevice(name); }
    const std::string bad = damage.apply(vxtest::ReadFile(file));
    vxtest::WriteFile(file, bad);

    std::string error;
    EXPECT_FALSE(devsim::Device::Open(name, &error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    fs::path aside = file;
    aside += ".damaged-1";
    EXPECT_NE(error.find(aside.string()), std::string::npos) << error;
    EXPECT_EQ(vxtest::ReadFile(aside), bad);
    // The damaged file stays where it was put; a new device starts afresh.
    EXPECT_TRUE(OpenDevice(name));
    EXPECT_EQ(vxtest::ReadFile(aside), bad);
  }
}

// Damage found while the device runs: the command fails as a hardware
// error, the file is kept aside and the last good contents are written back.
TEST(Store, DamageWhileRunningIsAHardwareErrorAndKeepsTheLastGoodPage) {
  auto d = OpenDevice();
  const Bytes counter = Pattern(128, 42);
  ASSERT_EQ(SendData(*d, 0x8C, 0, counter).status, Status::Good);
  vxtest::WriteFile(d->StorePath(), "garbage");

  EXPECT_EQ(Exec(*d, {0, 0, 0, 0, 0, 0}).status, Status::CheckCondition);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{4, 0x80, 0x01}));
  EXPECT_NE(d->StoreProblem().find("damaged"), std::string::npos);
  fs::path aside = d->StorePath();
  aside += ".damaged-1";
  EXPECT_EQ(vxtest::ReadFile(aside), "garbage");

  Bytes diag(8);
  ASSERT_EQ(Exec(*d, {0x1C, 0, 0, 0, 8, 0}, Direction::FromDevice, &diag).status, Status::Good);
  EXPECT_EQ(diag[0], 0x80);
  EXPECT_NE(Be32(diag, 4), 0u);  // the failure's diagnostic code
  EXPECT_EQ(ReadData(*d, 0x8C, 0, 128), counter);
  auto other = OpenDevice();
  EXPECT_EQ(ReadData(*other, 0x8C, 0, 128), counter);
}

TEST(Store, LightCurveAreaWritesPersist) {
  constexpr uint32_t kArea = 0x10080000;
  const Bytes curves = Pattern(10000, 9);
  {
    auto d = OpenDevice();
    EXPECT_NE(GetMemory(*d, kArea, 4), Bytes(4, 0xFF));  // the factory's light curves
    ASSERT_TRUE(d->WriteMemory(kArea, curves.data(), curves.size()));
    EXPECT_FALSE(d->WriteMemory(0x10200000 - 2, curves.data(), 4));
  }
  auto d = OpenDevice();
  EXPECT_EQ(GetMemory(*d, kArea, 4), Bytes(curves.begin(), curves.begin() + 4));
  Bytes area = GetMemory(*d, kArea, 0x80000);
  EXPECT_EQ(Bytes(area.begin(), area.begin() + curves.size()), curves);
  EXPECT_EQ(area.back(), 0xFF);
  EXPECT_EQ(GetMemory(*d, kArea + 4093, 6), Bytes(curves.begin() + 4093, curves.begin() + 4099));
}

TEST(Store, AdjustDataRoundTripAndPersist) {
  const Bytes factory{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes adjusted = Pattern(32, 200);
  const Bytes get{0xE0, 0, 0, 0, 0, 0, 0, 0, 32, 0};
  {
    auto d = OpenDevice();
    Bytes data(32);
    ASSERT_EQ(Exec(*d, get, Direction::FromDevice, &data).status, Status::Good);
    EXPECT_EQ(data, factory);
    data = adjusted;
    ASSERT_EQ(Exec(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Direction::ToDevice, &data).status,
              Status::Good);
  }
  auto d = OpenDevice();
  Bytes data(32);
  ASSERT_EQ(Exec(*d, get, Direction::FromDevice, &data).status, Status::Good);
  EXPECT_EQ(data, adjusted);
}

// The speed mode the service tool writes is read back by the next process
// that opens the device; one that never had it written reads no mode.
TEST(Store, TheSpeedModeOutlivesTheProcess) {
  const Bytes get{0xFF, 0, 0x24, 0, 0, 0, 0, 0, 1, 0};
  const Bytes set{0xFF, 0, 0x25, 0, 0, 0, 0, 0, 1, 0};
  const auto read = [&](devsim::Device& d) {
    Bytes mode(1, 0xA5);
    EXPECT_EQ(Exec(d, get, Direction::FromDevice, &mode).status, Status::Good);
    return mode;
  };
  for (const uint8_t mode : {45, 30}) {
    SCOPED_TRACE(int(mode));
    {
      auto d = OpenDevice("speed");
      Bytes data{mode};
      ASSERT_EQ(Exec(*d, set, Direction::ToDevice, &data).status, Status::Good);
      EXPECT_EQ(read(*d), Bytes{mode});
    }
    auto d = OpenDevice("speed");
    EXPECT_EQ(read(*d), Bytes{mode});
  }
  auto fresh = OpenDevice("speed-never-set");
  EXPECT_EQ(read(*fresh), Bytes{0});
}

// A save replaces the file whole at once, so another process reads the old
// contents or the new, never a mixture nor a leftover temporary; the wait
// for the disk comes once, at Sync, not with every save.
TEST(Store, SavesAreWholeAtOnceAndSyncedLater) {
  const fs::path folder = platform::FolderPath(platform::Folder::Devices) / "sync";
  fs::create_directories(folder);
  const fs::path file = folder / "dev.nvs";
  const fs::path lock = platform::FolderPath(platform::Folder::Run) / "sync.nvs.lock";
  devsim::NvStore writer(file, lock);
  devsim::NvStore reader(file, lock);
  devsim::NvData data = devsim::FactoryData("sync");
  std::string problem;
  for (uint8_t round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    data.counterPage[devsim::kFeedCountOffset + 3] = round;
    ASSERT_TRUE(writer.Save(data, &problem)) << problem;
    devsim::NvData seen;
    ASSERT_EQ(reader.Refresh(&seen, devsim::NvData{}, &problem), devsim::NvStore::Load::Ok)
        << problem;
    EXPECT_EQ(seen.counterPage, data.counterPage);
    EXPECT_EQ(vxtest::ReadFile(file), devsim::EncodeStore(data));
    EXPECT_TRUE(writer.SyncPending());
    EXPECT_EQ(writer.Syncs(), 0);
  }
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
  EXPECT_EQ(names.size(), 1u) << "a temporary was left behind";

  writer.Sync();
  EXPECT_FALSE(writer.SyncPending());
  EXPECT_EQ(writer.Syncs(), 1);
  writer.Sync();  // nothing new to wait for
  EXPECT_EQ(writer.Syncs(), 1);
  ASSERT_TRUE(writer.Save(data, &problem)) << problem;
  EXPECT_TRUE(writer.SyncPending());
  writer.Sync();
  EXPECT_EQ(writer.Syncs(), 2);
  EXPECT_FALSE(reader.SyncPending());  // a store that only read has nothing to sync
}

// The device name never takes the store outside its folder.
TEST(Store, NameStaysInsideTheDevicesFolder) {
  auto d = OpenDevice("../../escape/x");
  const fs::path folder = platform::FolderPath(platform::Folder::Devices);
  EXPECT_EQ(d->StorePath().parent_path(), folder);
  EXPECT_TRUE(fs::exists(d->StorePath()));
}

}  // namespace store_test
