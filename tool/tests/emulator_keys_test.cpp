// The tool against the emulator's service keys: a broken motor and its
// diagnosis in English and German, the boot program and its restarts, a
// scanner on the ASPI bus, and the adjustment block's per-colour copies.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Scanner/LocText.h"
#include "Scanner/tests/loc_test_support.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "scanner_fixture.h"
#include "sti/sti.h"
#include "test_support.h"

namespace {

using tooltest::Bytes;
using tooltest::Failure;
using tooltest::RecordingScanner;

void DevicesConf(const std::string& lines) {
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", lines);
}

// Runs the motor check on a scanner whose main motor is broken.
std::string MotorCheckFailure() {
  RecordingScanner s;
  s.LoadProfileOptions();
  EXPECT_EQ(s.AddDeviceAndConnect(tooltest::kStiName), 1);
  const auto error = Failure([&] { s.MotorCheck(); });
  s.Close();
  return error ? error->GetErrorMessage() : "(no error)";
}

class ToolCommandErrorsOnTheDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    DevicesConf("Image\\0000 hwfault=main-motor\n");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    LocResetForTesting();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    LocSetLanguage(platform::kLanguageEnglishUS);
    LocResetForTesting();
    unsetenv("LANG");
  }
  vxtest::ScratchDir dir_;
  std::filesystem::path previous_;
};

TEST_F(ToolCommandErrorsOnTheDevice, ABrokenMainMotorIsDiagnosed) {
  EXPECT_EQ(MotorCheckFailure(), "Scanner hardware problem. - Main Motor Error");
}

TEST_F(ToolCommandErrorsOnTheDevice, InGermanFromEachOfTheThreePlaces) {
  setenv("LANG", "de_DE.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  LocSetLanguage(platform::UserLanguageId());
  const std::string loc = tooltest::kGermanLoc;
  const std::filesystem::path places[] = {
      platform::FolderPath(platform::Folder::Windows) / "Daroved" / "ServiceTool.LOC",
      dir_.path() / "ServiceTool.LOC",
      dir_.path() / "2200ATool.LOC",
  };
  // Each place is found alone, the later ones in the list first.
  for (const auto& place : places) {
    for (const auto& other : places) std::filesystem::remove(other);
    tooltest::WriteLoc(place, loc);
    LocResetForTesting();
    EXPECT_EQ(MotorCheckFailure(), "Hardwareproblem des Scanners. - Main Motor Error") << place;
  }
}

TEST(ToolConnectBoot, ADeviceInItsBootProgramIsReadNoFurtherThanTheFlashMap) {
  DevicesConf("Image\\0000 boot=1\n");
  RecordingScanner s;
  s.LoadProfileOptions();
  ASSERT_EQ(s.AddDeviceAndConnect(tooltest::kStiName), 1);
  EXPECT_TRUE(s.IsBootMode());
  EXPECT_EQ(s.GetFirmwareRevision()[0], 'B');
  ASSERT_NE(s.GetFlashMap(), nullptr);
  std::vector<uint8_t> opcodes;
  for (const auto& c : s.TakeSent()) opcodes.push_back(c.cdb[0]);
  EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x00, 0x12, 0x12}));  // TEST UNIT READY, INQUIRY, page 0xF0
  EXPECT_EQ(s.basicXResolution, 0);
  s.Close();
}

TEST(ToolConnectBoot, BootThenAReconnectAfterTheRestartFindsTheBootProgram) {
  DevicesConf("Image\\0000 restart=200\n");
  RecordingScanner s;
  s.LoadProfileOptions();
  ASSERT_EQ(s.AddDeviceAndConnect(tooltest::kStiName), 1);
  ASSERT_FALSE(s.IsBootMode());
  Failure([&] { s.Boot(); });  // the device may go before it answers
  s.Close();
  ASSERT_TRUE(vxtest::WaitUntil([] {
    for (const auto& d : sti::ListDevices())
      if (d.internalName == sti::kDefaultInternalName) return true;
    return false;
  }));
  // It may still be on its way back: try again as the connect dialog does.
  bool connected = false;
  for (int i = 0; i < 100 && !connected; ++i) {
    connected = s.Connect() == 1;
    if (!connected) platform::SleepScaled(100);
  }
  ASSERT_TRUE(connected);
  EXPECT_TRUE(s.IsBootMode());
  // The last connect read no further than the flash map.
  const auto sent = s.TakeSent();
  ASSERT_GE(sent.size(), 3u);
  std::vector<uint8_t> last;
  for (size_t i = sent.size() - 3; i < sent.size(); ++i) last.push_back(sent[i].cdb[0]);
  EXPECT_EQ(last, (std::vector<uint8_t>{0x00, 0x12, 0x12}));
  s.Reselect();
  s.Close();
}

TEST(ToolConnectAspi, AScannerOnTheAspiBusIsFoundByItsIdentification) {
  DevicesConf("Image\\0000 aspi=1:6\n");
  {
    RecordingScanner stiOnly;
    stiOnly.AddDeviceName(tooltest::kStiName);
    EXPECT_EQ(stiOnly.Connect(), 0);  // the Still Image names alone find nothing
  }
  RecordingScanner s;
  s.LoadProfileOptions();
  s.AddDeviceName(tooltest::kStiName);
  ASSERT_EQ(s.AddDeviceAndConnect("ASPI\\TORVI   VX-2200A"), 1);
  EXPECT_EQ(s.transport, kTransportAspi);
  EXPECT_EQ(s.GetConnectedName(), "TORVI   VX-2200A");
  EXPECT_EQ(s.CScsi::CurrentAdapter(), 1);
  EXPECT_EQ(s.CScsi::CurrentTarget(), 6);
  EXPECT_EQ(s.GetStatus(), 0xFFFFu);
  EXPECT_FALSE(s.IsBootMode());
  EXPECT_GT(s.basicXResolution, 0);
  s.SetSerialNumber("ASPI000000000042");
  EXPECT_EQ(s.GetSerialNumber(), "ASPI000000000042");
  // A failure over ASPI carries the request image with the device's sense.
  int16_t a = 0, b = 0;
  const auto error = Failure([&] { s.GetImprinterResistData(a, b); });  // no imprinter on this model
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->IsRequestImage());
  EXPECT_EQ(error->GetSenseKey(), 5);
  s.Close();
}

TEST(ToolServicePagesOnTheDevice, TheAdjustmentBlockCarriesItsFields) {
  RecordingScanner scanner_;
  scanner_.LoadProfileOptions();
  ASSERT_EQ(scanner_.AddDeviceAndConnect(tooltest::kStiName), 1);
  scanner_.TakeSent();
  tagSETTING r{};
  for (int i = 0; i < 9; ++i) r.gain[kEntryCurrent].b[i] = uint8_t(10 + i), r.offset[kEntryCurrent].b[i] = uint8_t(30 + i);
  for (int w = 0; w < 3; ++w) r.group[kGroupCurrentFront].w[w] = uint16_t(1000 + w), r.group[kGroupCurrentBack].w[w] = uint16_t(2000 + w);
  scanner_.SendAdjustData(&r);
  const auto sent = scanner_.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  const Bytes& b = sent[0].data;
  for (int i : {3, 7, 14, 15, 16, 17, 18, 19, 23, 27, 34, 35, 36, 37, 38, 39}) EXPECT_EQ(b[i], 0) << i;
  tagSETTING back{};
  scanner_.ReadAdjustData(&back);
  for (int i = 3; i < 9; ++i) {
    EXPECT_EQ(back.gain[kEntryCurrent].b[i], r.gain[kEntryCurrent].b[i]) << i;
    EXPECT_EQ(back.offset[kEntryCurrent].b[i], r.offset[kEntryCurrent].b[i]) << i;
  }
  for (int w = 0; w < 3; ++w) {
    EXPECT_EQ(back.group[kGroupCurrentFront].w[w], r.group[kGroupCurrentFront].w[w]);
    EXPECT_EQ(back.group[kGroupCurrentBack].w[w], r.group[kGroupCurrentBack].w[w]);
  }
  scanner_.Close();
}

}  // namespace
