// isisscan --info and --set-counter on the emulated scanner: every text
// and count is the scanner's own, the counts grow by the sheets a batch
// feeds, and a count written stays on the scanner for the next process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "e2e_paths.h"
#include "test_support.h"

namespace device_info_e2e_test {

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
// The emulated scanner that isisscan finds without a devices.conf.
constexpr const char* kScanner = "Image\\0000";

constexpr uint8_t kReadCounterPage[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
constexpr uint8_t kSendSettingPage[10] = {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};
constexpr uint8_t kReadSettingPage[10] = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};

uint32_t Be32(const std::vector<uint8_t>& page, size_t at) {
  return uint32_t(page[at]) << 24 | uint32_t(page[at + 1]) << 16 | uint32_t(page[at + 2]) << 8 |
         page[at + 3];
}

// The scanner's own pages, read past the driver.
struct Store {
  std::unique_ptr<devsim::Device> device = devsim::Device::Open(kScanner);
  std::vector<uint8_t> Page(const uint8_t* cdb) {
    std::vector<uint8_t> page(128);
    const devsim::Result r = device->Execute(cdb, 10, devsim::Direction::FromDevice,
                                             page.data(), page.size());
    EXPECT_EQ(r.status, devsim::Status::Good);
    return page;
  }
  uint32_t Total() { return Be32(Page(kReadCounterPage), 4); }
  uint32_t RollersAt() { return Be32(Page(kReadCounterPage), 68); }
};

// One line of the --info screen: what follows its label.
std::string Field(const std::string& screen, const std::string& label) {
  const std::string text = "\n" + screen;
  const size_t at = text.find("\n" + label + ":");
  if (at == std::string::npos) return "(no line " + label + ")";
  size_t value = at + label.size() + 2;
  while (value < text.size() && text[value] == ' ') ++value;
  return text.substr(value, text.find('\n', value) - value);
}

std::string Info(const std::string& options = "") {
  std::string out;
  EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --info " + options + " 2>&1", &out), 0) << out;
  return out;
}

TEST(DeviceInfo, EveryTextAndCountIsTheScannersOwn) {
  Store store;
  ASSERT_TRUE(store.device);
  const uint32_t total = store.Total(), rollersAt = store.RollersAt();
  ASSERT_GT(rollersAt, 0u);
  const std::string screen = Info();
  EXPECT_EQ(Field(screen, "Model"), "VX-2200A") << screen;
  EXPECT_EQ(Field(screen, "Serial number"), store.device->SerialNumber()) << screen;
  EXPECT_EQ(Field(screen, "Firmware"), "0.02") << screen;
  EXPECT_EQ(Field(screen, "Driver version"), VX_PROJECT_VERSION) << screen;
  EXPECT_EQ(Field(screen, "Total counter"), std::to_string(total) + " sheets") << screen;
  EXPECT_EQ(Field(screen, "Panel counter"), "not on this scanner") << screen;
  EXPECT_EQ(Field(screen, "Roller counter"),
            std::to_string(total - rollersAt) + " sheets since the rollers were changed")
      << screen;
  EXPECT_EQ(Field(screen, "Longest document"), "356 mm (long paper: no)") << screen;
}

// The option units the driver reports are the scanner's own: the emulated
// scanner has its ultrasonic sensor and image memory (the unit that lets
// page sizes turn). The driver's library holds the extended dialog.
TEST(DeviceInfo, TheOptionUnitsAreTheScannersAndTheExtendedDialogIsOffered) {
  std::string out;
  const std::string command =
      "'" + kIsisscan + "' -d 'STI - 0000' --get OptionUnit --get ExtendedDialog 2>&1";
  ASSERT_EQ(vxtest::RunCommand(command, &out), 0) << out;
  EXPECT_NE(out.find("OptionUnit (1816) = 12\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ExtendedDialog (1680) = 1\n"), std::string::npos) << out;
}

// The scanner is set for 1 m documents, as its maintenance page does: the
// driver reads the longer length and calls it long paper.
TEST(DeviceInfo, TheLongestDocumentIsTheScannersSetting) {
  Store store;
  ASSERT_TRUE(store.device);
  std::vector<uint8_t> setting = store.Page(kReadSettingPage);
  const uint32_t oneMetre = 1000000;
  for (int i = 0; i < 4; ++i) setting[16 + i] = static_cast<uint8_t>(oneMetre >> (24 - 8 * i));
  ASSERT_EQ(store.device->Execute(kSendSettingPage, 10, devsim::Direction::ToDevice,
                                  setting.data(), setting.size())
                .status,
            devsim::Status::Good);
  EXPECT_EQ(Field(Info(), "Longest document"), "1000 mm (long paper: yes)");
}

// Each sheet fed counts once, one side or two: the total and the roller
// counts grow by the sheets of the batch.
TEST(DeviceInfo, CountersGrowByTheSheetsOfABatch) {
  struct Case {
    const char* sides;
    int sheets;
  } cases[] = {{"", 3}, {"--duplex", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sides);
    Store store;
    ASSERT_TRUE(store.device);
    const uint32_t total = store.Total(), rollersAt = store.RollersAt();
    vxtest::ScratchDir out;
    std::string screen;
    ASSERT_EQ(vxtest::RunCommand("VX_FEEDER=generate:" + std::to_string(c.sheets) + " '" +
                                     kIsisscan + "' --scan " + c.sides +
                                     " --mode bw --dpi 100 --discard --info --out '" +
                                     out.path().string() + "' 2>&1",
                                 &screen),
              0)
        << screen;
    const uint32_t now = total + static_cast<uint32_t>(c.sheets);
    EXPECT_EQ(store.Total(), now);
    EXPECT_EQ(Field(screen, "Total counter"), std::to_string(now) + " sheets") << screen;
    EXPECT_EQ(Field(screen, "Roller counter"),
              std::to_string(now - rollersAt) + " sheets since the rollers were changed")
        << screen;
  }
}

TEST(DeviceInfo, AWrittenTotalCountReadsBackInTheNextProcess) {
  std::string out;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set-counter total 123456 2>&1", &out), 0)
      << out;
  EXPECT_NE(out.find("Total counter = 123456\n"), std::string::npos) << out;
  EXPECT_EQ(Field(Info(), "Total counter"), "123456 sheets");
  Store store;
  ASSERT_TRUE(store.device);
  EXPECT_EQ(store.Total(), 123456u);
}

// Only what the tags offer: the panel counter is not this scanner's, and a
// count outside the total counter's range or not a number is refused; the
// scanner's count stays.
TEST(DeviceInfo, SetCounterRefusesWhatTheScannerDoesNotOffer) {
  Store store;
  ASSERT_TRUE(store.device);
  const uint32_t total = store.Total();
  struct Case {
    const char* arguments;
    int status;
    const char* message;
  } cases[] = {
      {"panel 5", 2, "this scanner has no panel counter that can be set"},
      {"total -1", 2, "the total counter takes 0 to 2147483647, not -1"},
      {"total 2147483648", 2, "the total counter takes 0 to 2147483647, not 2147483648"},
      {"roller 5", 2, "--set-counter takes total or panel, not 'roller'"},
      {"total 12x", 2, "--set-counter total needs a whole number, not '12x'"},
      {"total", 2, "--set-counter total needs a whole number, not ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string out;
    EXPECT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --set-counter " + c.arguments + " 2>&1", &out),
              c.status);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  EXPECT_EQ(store.Total(), total);
}

}  // namespace device_info_e2e_test
