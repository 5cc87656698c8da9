// The drive-controller check and the monitors as the toolkit shows them,
// each opened from the main dialog on the emulated scanner at the
// administrator's level: the dialog check of the ui layer finds nothing
// wrong with their pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/AnalogDlg.h"
#include "ui/FeedSensorDlg.h"
#include "ui/MonitorResources.h"
#include "ui/gui.h"
#include "ui/tests/monitor_fixture.h"

namespace monitor_pictures_test {

namespace fs = std::filesystem;
using monitortest::DialogScript;

// Pictures must not depend on a display.
const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

class StopGuiAtEnd : public ::testing::Environment {
 public:
  // Runs once after all tests of the program, so the toolkit is not stopped while a later test
  // still needs it.
  void TearDown() override { ui::StopGui(); }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. Registering it in
// an initializer puts it in place before the tests run.
[[maybe_unused]] ::testing::Environment* const kStopGui =
    ::testing::AddGlobalTestEnvironment(new StopGuiAtEnd);

class MonitorPictures : public monitortest::MonitorTest {
 protected:
  // The check also writes the picture to the file. Comparing its list with an empty one prints
  // every problem found when it fails, and `name` must differ between calls or one picture
  // replaces another.
  void Check(ui::WindowId w, const std::string& name) {
    const fs::path file = dir_.path() / (name + ".png");
    EXPECT_EQ(ui::CheckDialog(w, file), std::vector<std::string>{}) << name;
    EXPECT_TRUE(fs::is_regular_file(file)) << name;
  }
  vxtest::ScratchDir dir_;
};

TEST_F(MonitorPictures, EachDialogPassesTheCheckInItsPicture) {
  // Using the constant here ties the test to the setting of the platform variable, which has to be
  // made before the toolkit starts.
  ASSERT_TRUE(kOffscreen);
  ASSERT_TRUE(ui::StartGui());
  FromMainDialog(
      kLevelAdministrator, kIdcDconCheck, kIdcDconFeedMotor,
      [&](DialogScript& s, ui::WindowId dcon) {
        Check(dcon, "dcon");
        const ui::WindowId analog = s.ClickOpening(DialogScript::Control(dcon, kIdcDconUss),
                                                   kIdcAnalogPages, "the Analog frame");
        // The value is filled in after the frame opens, so the picture waits for a reading instead
        // of showing an empty field.
        EXPECT_TRUE(vxtest::WaitUntil([&] {
          return !ui::GetWindowText(DialogScript::Control(analog, kIdcUssPageSonic)).empty();
        }));
        Check(analog, "analog");
        DialogScript::Click(DialogScript::Control(analog, kIdcAnalogClose));
        const ui::WindowId feed = s.ClickOpening(DialogScript::Control(dcon, kIdcDconFeedSensor),
                                                 kIdcFeedSensorValue, "the feed sensor");
        Check(feed, "feed-sensor");
        DialogScript::Click(DialogScript::Control(feed, kIdcFeedSensorClose));
        // The check dialog is closed last, after both dialogs opened from it.
        DialogScript::Click(DialogScript::Control(dcon, kIdcDconClose));
      });
  FromMainDialog(
      kLevelAdministrator, kIdcAdcon, kIdcAdConDepth, [&](DialogScript&, ui::WindowId w) {
        EXPECT_TRUE(vxtest::WaitUntil([&] {
          return !ui::GetWindowText(DialogScript::Control(w, kIdcAdConFirstChannel)).empty();
        }));
        Check(w, "adcon");
        DialogScript::Click(DialogScript::Control(w, kIdcAdConClose));
      });
}

}  // namespace monitor_pictures_test
