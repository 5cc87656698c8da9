// Brightness and contrast reach the operation panel's controls when the
// application changes them.
#include <gtest/gtest.h>

#include <string>

#include "../../core/tests/model_panel_test_support.h"
#include "ui/window.h"

namespace {

class BrightnessPanel : public paneltest::ModelPanelTest {
 protected:
  // The driver sends its settings to the panel only on a connected device.
  void SetUp() override {
    ModelPanelTest::SetUp();
    d.Device().Open("STI - 0000");
  }
  std::string Shown(uintptr_t window, int id) {
    return ui::GetWindowText(ui::GetDlgItem(window, id));
  }
};

TEST_F(BrightnessPanel, TheControlsShowTheMainWindowsNewLevels) {
  const uintptr_t window = MakePanel(nullptr);
  ASSERT_NE(window, 0u);
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 8);
  d.Brightness.SetLongValue(0, 200);
  EXPECT_EQ(Shown(window, kPanelBrightness), "200");
  d.Contrast.SetLongValue(0, 6);
  EXPECT_EQ(Shown(window, kPanelContrast), "6");
  // A sub-window's level is not the panel's.
  d.SelectWindow(2);
  d.Brightness.SetLongValue(0, 50);
  d.Contrast.SetLongValue(0, 2);
  d.SelectWindow(0);
  EXPECT_EQ(Shown(window, kPanelBrightness), "200");
  EXPECT_EQ(Shown(window, kPanelContrast), "6");
  // The front's first window is the panel's.
  d.SelectWindow(1);
  d.Brightness.SetLongValue(0, 70);
  d.SelectWindow(0);
  EXPECT_EQ(Shown(window, kPanelBrightness), "70");
}

}  // namespace
