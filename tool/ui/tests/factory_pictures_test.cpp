// The factory dialog and Check Imprinter as the toolkit shows them, each
// opened as its user opens it: the factory dialog as the factory level's
// whole tool, Check Imprinter from Check Device in the main dialog. The
// dialog check of the ui layer finds nothing wrong with their pictures,
// with a lamp lit and with the imprinter's head detected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Scanner/Profile.h"
#include "devsim/device.h"
#include "sti/sti.h"
#include "test_support.h"
#include "ui/PanelResources.h"
#include "ui/Resources.h"
#include "ui/ToolApp.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/paint.h"
#include "ui/testing.h"
#include "ui/tests/rotated_codes.h"

namespace factory_pictures_test {

namespace fs = std::filesystem;
using ui::DialogScript;

// Pictures must not depend on a display.
const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

class StopGuiAtEnd : public ::testing::Environment {
 public:
  void TearDown() override { ui::StopGui(); }
};
[[maybe_unused]] ::testing::Environment* const kStopGui = ::testing::AddGlobalTestEnvironment(new StopGuiAtEnd);

class FactoryPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kOffscreen);
    ASSERT_TRUE(ui::StartGui());
    peer_ = sti::Device::Create(sti::kDefaultInternalName);
    ASSERT_TRUE(peer_);
  }
  void TearDown() override {
    peer_->Emulator().Hold(devsim::PanelElement::Idle);
    peer_->Emulator().SetImprinter(devsim::ImprinterState::Absent);
  }
  void Check(ui::WindowId w, const std::string& name) {
    const fs::path file = dir_.path() / (name + ".png");
    EXPECT_EQ(ui::CheckDialog(w, file), std::vector<std::string>{}) << name;
    EXPECT_TRUE(fs::is_regular_file(file)) << name;
  }
  // The program at the level of `code`, while `script` acts on its first window.
  void RunProgram(const std::string& code, int id, const std::function<void(DialogScript&, ui::WindowId)>& script) {
    WriteProfileString("General", "Key", code);
    CRuvaToolApp app;
    const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [&](DialogScript& s) {
      script(s, s.WaitForWindowWith(id, "the level's dialog"));
    });
    EXPECT_EQ(status, kExitDone);
  }
  std::unique_ptr<sti::Device> peer_;
  vxtest::ScratchDir dir_;
};

TEST_F(FactoryPictures, TheFactoryDialogWithALampLit) {
  RunProgram(tooltest::FactoryCode(), kIdcLampStart, [&](DialogScript&, ui::WindowId w) {
    peer_->Emulator().Hold(devsim::PanelElement::Door);
    const ui::WindowId door = DialogScript::Control(w, kIdcLampDoor);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetImage(door) == ui::ResourceName(kIdbDoorLit); }));
    Check(w, "factory");
    ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey("Numpad9")));
  });
}

TEST_F(FactoryPictures, CheckImprinterFromCheckDevice) {
  RunProgram(tooltest::ServiceCode(), kIdcInfo, [&](DialogScript& s, ui::WindowId main) {
    peer_->Emulator().SetImprinter(devsim::ImprinterState::Off);
    const ui::WindowId device = s.ClickOpening(DialogScript::Control(main, kIdcCheckDevice), kIdcDeviceList, "Check Device");
    ui::PostMessage(device, ui::kMsgCommand, (uintptr_t{ui::kNotifyClicked} << 16) | kIdcImprinterCheck,
                    static_cast<intptr_t>(DialogScript::Control(device, kIdcImprinterCheck)));
    const ui::WindowId imprinter = s.WaitForWindowWith(kIdcImprinterHead, "Check Imprinter");
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(imprinter, kIdcImprinterHead)), "Detected");
    Check(imprinter, "check-imprinter");
    DialogScript::Click(DialogScript::Control(imprinter, kIdcImprinterClose));
    EXPECT_TRUE(vxtest::WaitUntil([&] { return !ui::IsWindow(imprinter); }));
    DialogScript::Click(DialogScript::Control(device, kIdcClose));
    s.FinishOpened();
    ASSERT_TRUE(ui::PressKey(main, *ui::ParseKey("Escape")));
  });
}

}  // namespace factory_pictures_test
