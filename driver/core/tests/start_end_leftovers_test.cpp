// What the start and the end of the driver do besides the device and the
// threads: the host program's own settings file at start, the scan state
// reset after the scanner is initialised, the dialogs cancelled and the
// gamma sets freed at the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "device_test_support.h"
#include "kit/pixmsg.h"
#include "model/RuvaDriver.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "child_test_support.h"
#include "pix_test_support.h"
#include "test_support.h"
#include "ui/window.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLeftoverHome = "VX_SE_SHARED_HOME";
constexpr const char* kLeftoverExpect = "VX_SE_EXPECT";
constexpr uint16_t kTagNopageTimeout = 5361;
constexpr long kNopageTimeoutDefault = 250;
constexpr uintptr_t kIdCancel = 2;

using pixtest::EndAndClose;
using pixtest::OpenAndStart;
using pixtest::Send;

SDK_DRIVERC* Driver(PixInstance& inst) { return static_cast<SDK_DRIVERC*>(inst.driver); }

class StartEndLeftoversTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "Connection", "STI - 0000");
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "MaxTransferBytes", nullptr);
  }
  void TearDown() override {
    unsetenv(kLeftoverHome);
    unsetenv(kLeftoverExpect);
    DeviceTest::TearDown();
  }
  // Runs `program` (this test program under another path) as a host that
  // starts the driver and finds NopageTimeout at `expected`: its exit code
  // is 0 when it did.
  static int RunHost(const fs::path& program, long expected) {
    return childtest::RunDisabledTest(program,
                                      "StartEndLeftoversHost.DISABLED_StartsAndReadsNopageTimeout",
                                      kLeftoverHome, kLeftoverExpect, expected);
  }
};

// The host program's settings file sits beside the program, so the test
// program runs again from a folder of its own where that file can be put.
TEST_F(StartEndLeftoversTest, TheHostProgramsSettingsFileIsRestoredAtStart) {
  vxtest::ScratchDir folder;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path host = folder.path() / self.filename();
  std::error_code error;
  fs::create_hard_link(self, host, error);
  if (error) fs::copy_file(self, host);
  const fs::path file = host.string() + "." + DriverSettingsSection() + ".ini";

  {
    PixInstance inst;
    ASSERT_EQ(OpenAndStart(inst), 0);
    long value = 777;
    ASSERT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(kTagNopageTimeout), &value), 0);
    ASSERT_EQ(Driver(inst)->SaveSettingsToFile(DriverSettingsSection().c_str(),
                                               file.string().c_str()),
              0);
    EndAndClose(inst);
  }
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(RunHost(host, 777), 0);
  // Without the file the start keeps the defaults.
  fs::remove(file);
  EXPECT_EQ(RunHost(host, kNopageTimeoutDefault), 0);
}

// A process that has never asked the device its widest line still starts
// with a MaxTransferBytes of 0.
TEST_F(StartEndLeftoversTest, AFreshProcessStartsWithAMaxTransferBytesOfZero) {
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "MaxTransferBytes", "0");
  EXPECT_EQ(RunHost(fs::read_symlink("/proc/self/exe"), kNopageTimeoutDefault), 0);
}

// Run only as the host program of the cases above.
TEST(StartEndLeftoversHost, DISABLED_StartsAndReadsNopageTimeout) {
  const char* home = std::getenv(kLeftoverHome);
  const char* expect = std::getenv(kLeftoverExpect);
  ASSERT_NE(home, nullptr);
  ASSERT_NE(expect, nullptr);
  setenv("VX_HOME", home, 1);
  PixInstance inst;
  ASSERT_EQ(OpenAndStart(inst), 0);
  long value = 0;
  EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(kTagNopageTimeout), &value), 0);
  EXPECT_EQ(value, std::atol(expect));
  EndAndClose(inst);
}

TEST_F(StartEndLeftoversTest, TheStartInitialisesTheScannerAndResetsTheScanState) {
  std::vector<devtest::SentCommand> sent;
  PixInstance inst;
  ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
  ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
  DriverMembersC& m = *Driver(inst)->Members();
  // What a batch cut short before an earlier end could have left.
  const uint8_t bytes[16] = {1, 2, 3};
  m.m_pPageFrontImageBuffer->Write(bytes, sizeof bytes);
  m.m_pPageBackImageBuffer->AttachImage(std::make_unique<int>(7));
  m.m_ScannerState[0] = 1;
  m.m_bDuplex = 1;
  m.StopBatchSent = 1;
  m.m_bDirectionRecognized = 1;
  m.m_nRecognizedAngle = 90;
  m.m_ScannerSeparation.SetNextPage();
  m.m_PageProcessingSet.front = m.m_PageProcessingSet.back = 1;
  m.m_PageProcessingSet.area[0] = SDKRatC(3, 1);
  m.m_PageProcessingSet.area[5] = SDKRatC(0, 1);
  m.m_PageParameters[0].width = 2480;
  m.m_PageParameters[1].lineBytes = 7440;
  m.StopPending = 1;
  SDK_DRIVERC& d = *Driver(inst);
  d.DocumentPlace.SDKTagLongC::SetLong(0, 2);
  m.m_nLoadDocumentPlace = 0;
  // Settings kept from a device that offered other values.
  d.SelectWindow(1);
  d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(7));
  d.SelectWindow(0);
  d.UserPreference.SDKTagAsciiC::SetAscii("A preference since deleted");
  devtest::RecordCommands(&sent);
  ASSERT_EQ(Send(inst, PIX_DRV_SDRIVER), 0);
  devtest::RecordCommands(nullptr);

  EXPECT_EQ(m.m_PageProcessingSet.front, 0);
  EXPECT_EQ(m.m_PageProcessingSet.back, 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(m.m_PageProcessingSet.area[i], SDKRatC(i < 4 ? 0 : 1, 1)) << i;
  EXPECT_EQ(m.m_PageParameters[0].width, 0);
  EXPECT_EQ(m.m_PageParameters[1].lineBytes, 0);
  EXPECT_EQ(m.StopPending, 0);
  EXPECT_EQ(m.m_nLoadDocumentPlace, d.DocumentPlace.GetLongValue(0));
  d.SelectWindow(1);
  EXPECT_EQ(d.XResolution.GetRatChecked(0, false), d.XResolution.GetDefaultRat(0))
      << "a resolution the device does not offer goes back to the default";
  d.SelectWindow(0);
  EXPECT_EQ(d.UserPreference.GetAscii(), "");

  EXPECT_EQ(m.m_pPageFrontImageBuffer->GetSize(), 0u);
  EXPECT_FALSE(m.m_pPageBackImageBuffer->HasImage());
  EXPECT_EQ(m.m_ScannerState[0], 0u);
  EXPECT_EQ(m.m_bDuplex, 0);
  EXPECT_EQ(m.StopBatchSent, 0);
  EXPECT_EQ(m.m_bDirectionRecognized, 0);
  EXPECT_EQ(m.m_nRecognizedAngle, 0);
  EXPECT_TRUE(m.m_ScannerSeparation.IsNone());
  // The scanner was made ready: a TEST UNIT READY answered, then the
  // paper path was emptied (OBJECT POSITION, unload).
  bool ready = false, unloaded = false;
  for (const devtest::SentCommand& c : sent) {
    if (c.cdb.empty()) continue;
    if (c.cdb[0] == 0x00) ready = true;
    if (c.cdb[0] == 0x31 && ready && (c.cdb[1] & 0x07) == 0) unloaded = true;
  }
  EXPECT_TRUE(unloaded);
  EndAndClose(inst);
}

TEST_F(StartEndLeftoversTest, TheEndCancelsTheDriversOpenDialogs) {
  RuvaDriverC d;
  d.NewDriver();
  DriverMembersC& m = *d.Members();
  std::vector<std::pair<ui::WindowId, uintptr_t>> commands;
  auto record = [&](ui::WindowId w, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
    if (message == ui::kMsgCommand) commands.emplace_back(w, wParam);
    return 0;
  };
  auto window = [&](ui::WindowId parent) {
    const ui::WindowId w = ui::CreateWindow(parent, ui::WindowSpec{});
    ui::SetWindowProc(w, record);
    return w;
  };
  // Two registered dialogs; the second ends itself on Cancel, as a dialog
  // does, and so leaves the table while the end works through it.
  const ui::WindowId first = window(0), second = window(0);
  ui::SetWindowProc(second, [&](ui::WindowId w, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message != ui::kMsgCommand) return intptr_t{0};
    commands.emplace_back(w, wParam);
    m.m_DialogWindows.Unregister(w);
    ui::DestroyWindow(w);
    return intptr_t{0};
  });
  m.m_DialogWindows.Register(first, 3);
  m.m_DialogWindows.Register(second, 5);
  // A registered dialog whose window has gone gets nothing.
  const ui::WindowId gone = window(0);
  m.m_DialogWindows.Register(gone, 7);
  ui::DestroyWindow(gone);
  // The modal dialog is a page of a sheet: the sheet is cancelled.
  const ui::WindowId sheet = window(0);
  const ui::WindowId page = window(sheet);
  m.m_hDriverDialog = page;
  const ui::WindowId bystander = window(0);

  EXPECT_EQ(d.EndDriver(), 0);
  const std::vector<std::pair<ui::WindowId, uintptr_t>> expected = {
      {first, kIdCancel}, {second, kIdCancel}, {sheet, kIdCancel}};
  EXPECT_EQ(commands, expected);
  EXPECT_FALSE(ui::IsWindow(second));
  for (ui::WindowId w : {first, sheet, bystander}) ui::DestroyWindow(w);
  m.m_hDriverDialog = 0;
}

TEST_F(StartEndLeftoversTest, TheEndFreesBothGammaSets) {
  RuvaDriverC d;
  d.NewDriver();
  DriverMembersC& m = *d.Members();
  for (DriverMembersC::GammaSet& set : m.m_GammaSets)
    for (int channel : {0, 2, 3, 4}) {
      const size_t at = channel == 0 ? 0 : channel - 1;
      set.tables[at] = d.BuildGammaTable(channel, &set.lengths[at]);
    }
  ASSERT_NE(m.m_GammaSets[1].tables[3], nullptr);
  EXPECT_EQ(d.EndDriver(), 0);
  for (const DriverMembersC::GammaSet& set : m.m_GammaSets)
    for (size_t i = 0; i < DriverMembersC::GammaSet::kTables; ++i) {
      EXPECT_EQ(set.tables[i], nullptr);
      EXPECT_EQ(set.lengths[i], 0u);
    }
  EXPECT_EQ(devtest::Thrown([] { SDK_DRIVERC::FreeGammaSet(nullptr); }), -4523);
}

// The end frees the private tags' number index; the next start's tag
// set-up fills it again.
TEST_F(StartEndLeftoversTest, TheEndEmptiesThePrivateTagIndexAndTheStartFillsIt) {
  PixInstance inst;
  ASSERT_EQ(OpenAndStart(inst), 0);
  SDK_DRIVERC* d = Driver(inst);
  ASSERT_EQ(d->Members()->m_PrivateTags.size(), 1u);
  EXPECT_EQ(d->FindPrivateTag(259), &d->TextEnhanceContrastExtended);
  ASSERT_EQ(Send(inst, PIX_DRV_EDRIVER), 0);
  EXPECT_TRUE(d->Members()->m_PrivateTags.empty());
  EXPECT_EQ(d->Members()->m_PrivateTags.capacity(), 0u);
  EXPECT_EQ(d->FindPrivateTag(259), nullptr);
  ASSERT_EQ(Send(inst, PIX_DRV_SDRIVER), 0);
  EXPECT_EQ(d->Members()->m_PrivateTags.size(), 1u);
  EXPECT_EQ(d->FindPrivateTag(259), &d->TextEnhanceContrastExtended);
  EndAndClose(inst);
}

TEST_F(StartEndLeftoversTest, AGammaSetCopyHoldsItsOwnTablesOfTheSetsLengths) {
  DriverMembersC::GammaSet set;
  EXPECT_EQ(SDK_DRIVERC::CopyGammaSet(set), nullptr);
  // Gray and blue only, of different lengths.
  set.lengths[0] = 256;
  set.tables[0] = std::make_unique<uint8_t[]>(256);
  for (int i = 0; i < 256; ++i) set.tables[0][i] = static_cast<uint8_t>(255 - i);
  set.lengths[3] = 4;
  set.tables[3] = std::make_unique<uint8_t[]>(4);
  std::memcpy(set.tables[3].get(), "\x01\x02\x03\x04", 4);

  std::unique_ptr<DriverMembersC::GammaSet> copy = SDK_DRIVERC::CopyGammaSet(set);
  ASSERT_NE(copy, nullptr);
  for (size_t i : {size_t{0}, size_t{3}}) {
    ASSERT_NE(copy->tables[i], nullptr);
    EXPECT_NE(copy->tables[i].get(), set.tables[i].get());
    EXPECT_EQ(copy->lengths[i], set.lengths[i]);
    EXPECT_EQ(std::memcmp(copy->tables[i].get(), set.tables[i].get(), set.lengths[i]), 0);
  }
  for (size_t i : {size_t{1}, size_t{2}, size_t{4}}) EXPECT_EQ(copy->tables[i], nullptr);
  SDK_DRIVERC::FreeGammaSet(&set);
  EXPECT_EQ(copy->tables[0][0], 255);
}

}  // namespace
