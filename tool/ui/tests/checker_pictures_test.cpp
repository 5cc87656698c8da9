// The checker wizard's pages as the toolkit draws them on the emulated
// scanner: each page passes the dialog check and leaves a picture.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/CheckerResources.h"
#include "ui/CheckerWizard.h"
#include "ui/Login.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/tests/checker_fixture.h"
#include "ui/testing.h"

namespace checker_pictures_test {

// Pictures must not depend on a display.
const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

class StopGuiAtEnd : public ::testing::Environment {
 public:
  void TearDown() override { ui::StopGui(); }
};
[[maybe_unused]] ::testing::Environment* const kStopGui = ::testing::AddGlobalTestEnvironment(new StopGuiAtEnd);

class CheckerPictures : public checkertest::CheckerOnTheDevice {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kOffscreen);
    ASSERT_TRUE(ui::StartGui());
    checkertest::CheckerOnTheDevice::SetUp();
  }
};

// Each page alone in the wizard, its check held at its first wait (the
// motor and firmware pages run theirs at once), until it shows `ready`.
TEST_F(CheckerPictures, EveryPagePassesTheDialogCheckAndIsPictured) {
  Connect();
  const CCheckerSettings settings(WriteSettings(
      "[Sensor Check]\nWaitTime=2000000000\n[USS Check]\nWaitTime=2000000000\n[CMOS Check]\nWaitTime=2000000000\n"
      "[Motor Check]\nWaitTime=1\n[Firmware Version Check]\nMAIN=0.02\nDCON=1.03\nDFD SUB=1.01\n"
      "SDRAM size=134217728\n"));
  struct Page {
    const char* name;
    std::function<std::unique_ptr<ui::PropertyPage>(CheckerContext&)> make;
    int ready;  // a control whose text shows the page has done its part
  };
  const Page pages[] = {
      {"sensor", [](CheckerContext& c) { return std::make_unique<CPspSensorCheckDlg>(c); }, 0},
      {"ultrasonic", [](CheckerContext& c) { return std::make_unique<CPspUssCheckDlg>(c); }, 0},
      {"motor", [](CheckerContext& c) { return std::make_unique<CPspMotorCheckDlg>(c); }, kIdcResultList},
      {"cmos", [](CheckerContext& c) { return std::make_unique<CPspCmosCheckDlg>(c); }, 0},
      {"firmware", [](CheckerContext& c) { return std::make_unique<CPspFirmwareVersionCheckDlg>(c); },
       kIdcCheckStatus},
      {"final", [](CheckerContext& c) { return std::make_unique<CPspFinalPageDlg>(c); }, kIdcVerdict},
  };
  for (const Page& p : pages) {
    CheckerContext context{scanner_, {}, settings, kLevelAdministrator};
    context.results.SetResult(kSensorCheck, "OK");
    context.results.SetResult(kUssCheck, "OK");
    std::unique_ptr<ui::PropertyPage> page = p.make(context);
    ui::PropertySheet sheet("QA7-2228 checker", true);
    sheet.AddPage(page.get());
    const std::filesystem::path file = dir_.path() / (std::string(p.name) + ".png");
    ui::DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](ui::DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdcCheckStatus, p.name);
      if (p.ready) {
        const ui::WindowId ready = checkertest::ShownControl(w, p.ready);
        EXPECT_TRUE(vxtest::WaitUntil([&] { return !ui::GetWindowText(ready).empty(); })) << p.name;
      }
      EXPECT_EQ(ui::CheckDialog(w, file), std::vector<std::string>{}) << p.name;
      ui::PressKey(w, *ui::ParseKey("Escape"));
    });
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << p.name;
    EXPECT_GT(image.width, 400u) << p.name;
    EXPECT_GT(image.height, 300u) << p.name;
    png_image_free(&image);
  }
}

}  // namespace checker_pictures_test
