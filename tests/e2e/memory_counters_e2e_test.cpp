// The service tool's counters and memory dialogs run as an engineer runs
// them, a script in the person's place: what one run writes to the
// counters and the flash, the next run reads back; a mistyped address is
// refused with the memory as it was; the saved range holds the device's
// bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "platform/folders.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace memory_counters_e2e_test {

namespace fs = std::filesystem;

using e2etool::kAdministrator;
using e2etool::Outcome;
using e2etool::ShotTaken;
constexpr const char* kScanner = "Image\\0000";

std::string Login() { return e2etool::Login(kAdministrator); }

Outcome RunTool(const std::string& script, const fs::path& shots = {}, const std::string& files = {}) {
  std::string environment = "VX_DELAY_SCALE=0.05";
  if (!files.empty()) environment += " VX_UI_FILES='" + files + "'";
  return e2etool::RunToolScript(script, environment, e2etool::ScreenshotsArgument(shots));
}

// The device's memory and counter page, read past the tool.
std::vector<uint8_t> DeviceMemory(uint32_t address, uint32_t count) {
  std::unique_ptr<devsim::Device> device = devsim::Device::Open(kScanner);
  std::vector<uint8_t> data(count, 0);
  if (!device) return {};
  const uint8_t cdb[10] = {0x3B, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
                           uint8_t(address), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0};
  EXPECT_EQ(device->Execute(cdb, 10, devsim::Direction::FromDevice, data.data(), data.size()).status,
            devsim::Status::Good);
  return data;
}

uint32_t CounterWord(size_t at) {
  std::unique_ptr<devsim::Device> device = devsim::Device::Open(kScanner);
  std::vector<uint8_t> page(128, 0);
  const uint8_t cdb[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  EXPECT_EQ(device->Execute(cdb, 10, devsim::Direction::FromDevice, page.data(), page.size()).status,
            devsim::Status::Good);
  return uint32_t(page[at]) << 24 | uint32_t(page[at + 1]) << 16 | uint32_t(page[at + 2]) << 8 | page[at + 3];
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < bytes.size(); ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

// Counters and flash written in one run; the next run finds them, and the
// work memory it wrote gone with the first run's device.
TEST(MemoryCountersE2e, CountersAndFlashWrittenInOneRunReadBackInTheNext) {
  const fs::path shots = platform::VxHome() / "shots";
  Outcome r = RunTool(Login() +
                          "click 1138\nwait Counter\n"
                          "type 1141 7\nclick 4\nclick 10\nexpect 1310 0\nshot counters\nclick 2\nwait 2200Tool\n"
                          "click 1024\nwait Hardware\n"
                          "type 1042 10150100\ntype 1045 12345678\nclick 1044\n"
                          "type 1026 2000\ntype 1029 5a\nclick 1028\ntype 1029 x\nclick 1027\nexpect 1029 5A\n"
                          "type 1030 10150104\ntype 1033 BEEF\nclick 1032\n"
                          "shot hardware\nclick 1\nwait 2200Tool\nkey Escape\n",
                      shots);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "counters"));
  EXPECT_TRUE(ShotTaken(shots, "hardware"));
  EXPECT_EQ(CounterWord(36), 7u);
  EXPECT_EQ(CounterWord(68), CounterWord(28));
  EXPECT_EQ(DeviceMemory(0x10150100, 6), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0xBE, 0xEF}));
  // The addresses OK kept come back; R reads what the first run wrote.
  r = RunTool(Login() +
              "click 1138\nwait Counter\nexpect 1141 7\nexpect 1310 0\nclick 2\nwait 2200Tool\n"
              "click 1024\nwait Hardware\nexpect 1042 10150100\nexpect 1030 10150104\n"
              "click 1043\nexpect 1045 12345678\nclick 1031\nexpect 1033 BEEF\n"
              "click 1027\nexpect 1029 00\nclick 2\nwait 2200Tool\nkey Escape\n");
  EXPECT_EQ(r.status, 0) << r.out;
}

// "Invalid param" in a box, nothing written: the mistyped address (the
// hexadecimal mark, a ninth digit) would once have written elsewhere.
TEST(MemoryCountersE2e, AMistypedAddressIsRefusedAndTheMemoryUnchanged) {
  const std::vector<uint8_t> before = DeviceMemory(0x10150200, 8);
  const std::vector<uint8_t> low = DeviceMemory(0x00150200, 8);
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunTool(Login() +
                                "click 1024\nwait Hardware\n"
                                "type 1034 0x10150200\ntype 1037 11111111\nclick 1036\n"
                                "wait 2200ATool\nexpect 65535 Invalid param\nshot invalid_param\nclick 1\nwait Hardware\n"
                                "type 1034 110150200\nclick 1036\n"
                                "wait 2200ATool\nexpect 65535 Invalid param\nclick 1\nwait Hardware\n"
                                "type 1034 10150200\ntype 1037 1111111G\nclick 1036\n"
                                "wait 2200ATool\nexpect 65535 Invalid param\nclick 1\nwait Hardware\n"
                                "type 1037 x\nclick 1035\nexpect 1037 " + Hex(before, 4) +
                                "\nclick 2\nwait 2200Tool\nkey Escape\n",
                            shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "invalid_param"));
  EXPECT_EQ(DeviceMemory(0x10150200, 8), before);
  EXPECT_EQ(DeviceMemory(0x00150200, 8), low);
}

// The range saved through the dump's Save holds what the device holds.
TEST(MemoryCountersE2e, TheSavedRangeHoldsTheDevicesBytes) {
  const fs::path saved = platform::VxHome() / "range.dat";
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunTool(Login() +
                                "click 1024\nwait Hardware\n"
                                "type 1034 10150000\ntype 1037 A1B2C3D4\nclick 1036\n"
                                "click 1089\nwait Memory Dump\ntype 1067 0x10150000\nclick 1064\n"
                                "contains 1066 A1 B2 C3 D4 FF\nshot dump\n"
                                "click 1065\nwait Restore\ntype 1129 10150100h\ntype 1131 0x10150000\nshot save\n"
                                "click 1130\nwait Memory Dump\nclick 1052\nwait Hardware\nclick 2\nwait 2200Tool\n"
                                "key Escape\n",
                            shots, saved.string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "dump"));
  EXPECT_TRUE(ShotTaken(shots, "save"));
  const std::vector<uint8_t> device = DeviceMemory(0x10150000, 256);
  ASSERT_EQ(device.size(), 256u);
  EXPECT_EQ(std::vector<uint8_t>(device.begin(), device.begin() + 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
  const std::string file = vxtest::ReadFile(saved);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), device);
}

}  // namespace memory_counters_e2e_test
