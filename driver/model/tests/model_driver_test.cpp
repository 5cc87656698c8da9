// The model driver class's own answers: dialog and tab names, the kit's
// lists, routing always on, the unit-ready wait, the transfer limit and the
// paths of the adjustment program and the shading file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/PixProfile.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "vscan_test_support.h"

namespace {

using modeltest::Thrown;
using vstest::Sense;

// Fixture for tests that build a RuvaDriverC and compare its answers with fixed expected values.
// Some tests call the base SDK_DRIVERC as well, to separate what the model overrides from what it
// inherits. State is prepared through the member block, the profile, the current language or the
// name given to Device().Open, and the getter is called afterwards. The unit-ready test also
// plants a recorder library, so that the commands sent can be counted.
class ModelDriverTest : public vstest::VirtualScanTest {};

// One driver serves all four kinds, so each call has to replace the page table left by the call
// before it.
TEST_F(ModelDriverTest, DialogNamesOfEachKind) {
  // The pages joined by "|", then "," and the dialog's caption; the pages
  // are also kept in the member block's table.
  const std::string title = ",Properties for %1";
  // The flag starts at 7 in every pass. Kinds 0, 1 and 3 must set it to 1, while kind 2 must not
  // write it, so 7 is expected back.
  struct Case {
    int kind;
    std::vector<std::string> pages;
    uint8_t flag;
  } cases[] = {
      {0, {"TAB_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING", "TAB_IMAGEPROCESSING_SETTING",
           "TAB_OTHERS_SETTING"}, 1},
      {1, {"TAB_OPENDIRECT_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING", "TAB_IMAGEPROCESSING_SETTING",
           "TAB_OTHERS_SETTING"}, 1},
      {2, {"TAB_TWAIN_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING",
           "TAB_TWAIN_IMAGEPROCESSING_SETTING", "TAB_TWAIN_OTHERS_SETTING"}, 7},  // left as it was
      {3, {"TAB_BRIGHTNESS_SETTING", "TAB_IMAGEPROCESSING_SETTING", "TAB_OTHERS_SETTING"}, 1},
  };
  RuvaDriverC driver;
  // Five stale pages are more than any kind has, so a table that was only overwritten from the
  // front or appended to would fail the comparison.
  driver.Members()->m_TabPageNames = {"OLD_PAGE", "OLDER_PAGE", "A", "B", "C"};
  for (const Case& c : cases) {
    std::string name = "old";
    uint8_t flag = 7;
    driver.GetDialogName(c.kind, name, flag);
    std::string joined;
    // The separator goes before every page but the first: "A" and "B" give "A|B", with no trailing
    // bar before the comma of the title.
    for (const std::string& page : c.pages) joined += (joined.empty() ? "" : "|") + page;
    EXPECT_EQ(name, joined + title) << c.kind;
    EXPECT_EQ(flag, c.flag) << c.kind;
    EXPECT_EQ(driver.Members()->m_TabPageNames, c.pages) << c.kind;
  }
  EXPECT_EQ(driver.UseStandardIsisUi(), 0);

  // The title is the runtime's translation.
  kit::AddTranslation(1031, "Properties for %1", "Eigenschaften von %1");
  kit::SetCurrentLanguage(1031);
  std::string name;
  uint8_t flag = 0;
  driver.GetDialogName(0, name, flag);
  // The language is set outside the driver object, so it is put back before the result is checked.
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  EXPECT_TRUE(name.ends_with("|TAB_OTHERS_SETTING,Eigenschaften von %1")) << name;
}

TEST_F(ModelDriverTest, TheStandardDialogWhateverTheKind) {
  // The setting is written before the driver is constructed, so the test holds whether it is read
  // then or at the call.
  PixProfile().WriteProfileString("Scanner", "UseStandardISISUI", "1");
  RuvaDriverC driver;
  for (int kind : {0, 1, 2, 3}) {
    std::string name;
    uint8_t flag = 5;
    driver.GetDialogName(kind, name, flag);
    EXPECT_EQ(name, "STANDARD_DLG");
    EXPECT_EQ(flag, 0);
  }
  EXPECT_EQ(driver.UseStandardIsisUi(), 1);
  PixProfile().WriteProfileString("Scanner", "UseStandardISISUI", nullptr);
}

TEST_F(ModelDriverTest, TheKitsListsAndTheGenericDefaults) {
  RuvaDriverC driver;
  const uint32_t* list = driver.GetSupportedList();
  ASSERT_NE(list, nullptr);
  // Exactly six values are read, the closing 0 among them, so the list must never become shorter
  // than that.
  EXPECT_EQ(std::vector<uint32_t>(list, list + 6), (std::vector<uint32_t>{8466, 1, 2, 6, 9, 0}));
  const SDK_DRIVERC::StiDeviceEntry* devices = driver.GetStiDeviceList();
  ASSERT_NE(devices, nullptr);
  EXPECT_STREQ(devices[0].text, "TORVI VX-2200A USB");
  EXPECT_EQ(devices[0].value, 150u);
  EXPECT_EQ(devices[0].busKind, 2u);
  // A null text marks the end of the table after its single device.
  EXPECT_EQ(devices[1].text, nullptr);

  SDK_DRIVERC generic;
  EXPECT_EQ(generic.GetSupportedList(), nullptr);
  EXPECT_EQ(generic.GetStiDeviceList(), nullptr);
  std::string name;
  uint8_t flag = 1;
  generic.GetDialogName(1, name, flag);
  EXPECT_EQ(name, "MOREDIALOG");
  EXPECT_EQ(flag, 0);
  // Both buffers start non-empty, so the empty strings below prove that the refusing call cleared
  // them.
  char program[16] = "x", arguments[16] = "y";
  EXPECT_EQ(generic.MaintenanceCommand(program, sizeof program, arguments, sizeof arguments),
            nullptr);
  EXPECT_STREQ(program, "");
  EXPECT_STREQ(arguments, "");
}

TEST_F(ModelDriverTest, RoutingStaysOn) {
  RuvaDriverC driver;
  for (int i = 0; i < 3; ++i) {
    // Clearing the member in each pass shows that every call sets it to 1 again, not just the
    // first.
    driver.Members()->UsedVirtualScanner = 0;
    EXPECT_EQ(driver.UsedVirtualScanner(), 1);
    EXPECT_EQ(driver.Members()->UsedVirtualScanner, 1);
  }
}

TEST_F(ModelDriverTest, UnitReadyIsAskedAgainWhileNotReady) {
  Plant(vstest::kRecorderLib);
  RuvaDriverC driver;
  driver.Device().Open("None");
  ASSERT_EQ(driver.LoadVirtualScanner(), 0);
  driver.Members()->UsedVirtualScanner = 1;
  // The commands field is the number of calls one check may cost: 4 when the unit stays not ready,
  // but 1 when it is ready or fails for another reason.
  struct Case {
    const char* name;
    int result;
    std::vector<uint8_t> sense;
    int code;
    uint32_t commands;
  } cases[] = {
      {"ready", 0, {}, 0, 1},
      {"stays not ready", -4999, Sense(2, 0x0401), -4400, 4},
      {"other failure", -4999, Sense(3, 0x3A00), PIX_ERR_NOPAGE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder's count runs on across the cases, so only the difference belongs to this one.
    const uint32_t before = Recorded().callCount;
    SetResult(0x00, c.result);
    SetSense(c.sense);
    EXPECT_EQ(driver.CheckUnitReady(), c.code);
    EXPECT_EQ(Recorded().callCount - before, c.commands);
  }
}

TEST_F(ModelDriverTest, TransferLimitedToFourMegabytes) {
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  // The qualified call bypasses the override. The base offers 8388604, which is 8 MiB less 4
  // bytes, and the model caps it at 4194304, or 4 * 1024 * 1024.
  EXPECT_EQ(driver.SDK_DRIVERC::GetMaxTransfer(0), 8388604);
  EXPECT_EQ(driver.GetMaxTransfer(0), 4194304);
  driver.Device().Open("None");
  EXPECT_LE(driver.GetMaxTransfer(0), 4194304);
  // The model's limit is a ceiling, not a fixed value: a smaller base limit has to come through
  // unchanged.
  EXPECT_EQ(driver.GetMaxTransfer(0), std::min(driver.SDK_DRIVERC::GetMaxTransfer(0), 4194304));
}

TEST_F(ModelDriverTest, AdjustmentProgramAndItsArguments) {
  RuvaDriverC driver;
  char program[260], arguments[64];
  ASSERT_EQ(driver.MaintenanceCommand(program, sizeof program, arguments, sizeof arguments),
            program);
  EXPECT_EQ(std::string(program), (DriverFolder() / "shading.exe").string());
  EXPECT_STREQ(arguments, "-card 0 -target 0 -lang 1033 -ignore_multiple");

  // Neither is ever cut: a buffer that is too small gives no command.
  const size_t programLength = std::strlen(program), argumentsLength = std::strlen(arguments);
  // A size equal to the string length leaves no room for the terminating null. Both outputs are
  // emptied, although the arguments would have fitted.
  EXPECT_EQ(driver.MaintenanceCommand(program, programLength, arguments, sizeof arguments),
            nullptr);
  EXPECT_STREQ(program, "");
  EXPECT_STREQ(arguments, "");
  EXPECT_EQ(driver.MaintenanceCommand(program, sizeof program, arguments, argumentsLength),
            nullptr);
  // Length plus one is the smallest size that works, for both buffers at once.
  EXPECT_EQ(driver.MaintenanceCommand(program, programLength + 1, arguments, argumentsLength + 1),
            program);
  EXPECT_EQ(driver.MaintenanceCommand(nullptr, 0, arguments, sizeof arguments), nullptr);
}

TEST_F(ModelDriverTest, ShadingFileByConnection) {
  RuvaDriverC driver;
  char buffer[260];
  driver.Device().Open("None");
  ASSERT_EQ(driver.GetShadingFileName(buffer, sizeof buffer), buffer);
  EXPECT_EQ(std::string(buffer), (DriverFolder() / "Shading0.dat").string());
  driver.Device().Open("STI - 0000");
  ASSERT_EQ(driver.GetShadingFileName(buffer, sizeof buffer), buffer);
  EXPECT_EQ(std::string(buffer), (DriverFolder() / "ShadingSTI.dat").string());
  EXPECT_EQ(driver.GetShadingFileName(nullptr, 260), nullptr);
  // The length is measured before the call and is one byte short, as the terminating null needs
  // its place too.
  EXPECT_EQ(driver.GetShadingFileName(buffer, std::strlen(buffer)), nullptr);
  EXPECT_STREQ(buffer, "");
  // A program-files folder too long for the maker's path: no file.
  vstest::SetProgramFilesDir(platform::RegValue::FromString(std::string(300, 'p')));
  EXPECT_EQ(driver.GetShadingFileName(buffer, sizeof buffer), nullptr);
}

}  // namespace
