// Brightness and contrast reach the operation panel's controls when the
// application changes them; with the panel ready, exposure changes have the
// open dialogs show the settings anew.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../../core/tests/model_panel_test_support.h"
#include "recording_dialog_host.h"
#include "tags/SideBrightnessTags.h"
#include "tags/TextEnhancementTags.h"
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

// The panel's own controls follow the gates: the brightness value by its
// tag's gate and the automatic switch by its own, the paper source by its
// tag's, each greyed while the panel is busy.
TEST_F(BrightnessPanel, ThePanelsControlsAreOfferedAsTheGatesSay) {
  const ui::WindowId panel = MakePanel(nullptr);
  ASSERT_NE(panel, 0u);
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 8);
  auto offered = [&](int id) { return ui::IsWindowEnabled(ui::GetDlgItem(panel, id)); };
  struct Case {
    int state;
    bool level, side;
  };
  const Case cases[] = {{1, true, true}, {4, true, false}, {2, false, false}, {8, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    d.SetPanelState(c.state, false);
    BrightnessExC::ForgetDecision();
    ASSERT_EQ(d.SendSettingsToPanel(0, 23), 0);
    ASSERT_TRUE(d.BrightnessEx.IsEnabled());
    EXPECT_EQ(offered(kPanelBrightness), c.level);
    EXPECT_EQ(offered(kPanelBrightnessLabel), c.level);
    EXPECT_EQ(offered(kPanelBrightnessAuto), c.level && d.BrightnessAuto.IsEnabled());
    EXPECT_EQ(offered(kPanelScanningSide), c.side && d.ScanningSide.IsEnabled());
  }
}

// A model whose automatic brightness has an exposure adjustment, 0 to 9
// around the reference level 5, on a bi-level page.
class ExposureDialogs : public BrightnessPanel {
 protected:
  void SetUp() override {
    BrightnessPanel::SetUp();
    ModelCapabilities& c = d.Members()->m_Caps;
    c.autoBrightnessSupported = 1;
    c.aeMin = 0, c.aeMax = 9, c.aeDefault = kReference;
    c.aeLevel = kReference;
    d.SamplesPerPixel.SetLongValue(0, 1);
    d.BitsPerSample.SetLongValue(0, 1);
    ASSERT_NE(MakePanel(nullptr), 0u);
    // After the start, which registers the real engine.
    recorder.emplace();
    recorder->look = [this] { return d.AEAdjustment.GetLongValue(0); };
  }
  void TearDown() override {
    recorder.reset();
    BrightnessPanel::TearDown();
  }
  static constexpr long kReference = 5;
  std::optional<tagtest::RecordingDialogHost> recorder;
  tagtest::RecordingDialogHost& host() { return *recorder; }
};

// Switching automatic brightness while the exposure sits at its reference
// level moves the exposure one step for the dialogs to see, then back;
// without the link, switching the filter brightness's model on at its top
// brightness still has them refresh. (The switch is set in every window;
// each window's change refreshes alike.)
TEST_F(ExposureDialogs, SwitchingAutomaticBrightnessRefreshesTheDialogs) {
  struct Case {
    const char* what;
    uint8_t link, filterAsc;
    long exposure;
    int panelState;
    long filterBrightness;
    long from, to;
    bool refreshed;
    long seen;  // the exposure the dialogs were shown
  };
  const Case cases[] = {
      {"at the reference", 1, 0, kReference, 1, 5, 0, 1, true, kReference - 1},
      // Switched off, the exposure is not offered: the step is refused.
      {"switched off at the reference", 1, 0, kReference, 1, 5, 1, 0, true, kReference},
      {"away from the reference", 1, 0, kReference + 1, 1, 5, 0, 1, false, 0},
      {"panel busy", 1, 0, kReference, 2, 5, 0, 1, false, 0},
      {"no link, filter at its top", 0, 1, kReference, 1, 9, 0, 1, true, kReference},
      {"no link, filter below its top", 0, 1, kReference, 1, 8, 0, 1, false, 0},
      {"no link, switched off at the top", 0, 1, kReference, 1, 9, 1, 0, false, 0},
      // A model without the filter reads no filter brightness.
      {"no link, no filter", 0, 0, kReference, 1, 9, 0, 1, false, 0},
      {"no change", 1, 0, kReference, 1, 9, 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelCapabilities& caps = d.Members()->m_Caps;
    caps.aeLink = c.link;
    caps.filterAscSupported = c.filterAsc;
    d.SetPanelState(c.panelState, false);
    d.SetLongForWindowsRaw(d.FilterAscBrightness, 0, c.filterBrightness);
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, c.from);
    d.AEAdjustment.SDKTagLongC::SetLong(0, c.exposure);
    host().broadcasts = 0;
    host().seen = 0;
    d.BrightnessAuto.SetLongValue(0, c.to);
    EXPECT_EQ(d.BrightnessAuto.GetLongValue(0), c.to);
    EXPECT_EQ(host().broadcasts > 0, c.refreshed) << host().broadcasts;
    EXPECT_EQ(host().seen, c.seen);
    EXPECT_EQ(d.AEAdjustment.SDKTagLongC::GetLong(0), c.exposure);  // back where it was
  }
  d.Members()->m_Caps.filterAscSupported = 0;
}

// A model that sends the exposure to the scanner has the dialogs refresh
// before each new exposure while its panel is ready.
TEST_F(ExposureDialogs, AnExposureSentToTheScannerRefreshesTheDialogsFirst) {
  d.SetLongForWindowsRaw(d.BrightnessAuto, 0, 1);
  struct Case {
    uint8_t sendAe;
    int panelState;
    int broadcasts;
  };
  const Case cases[] = {{1, 1, 1}, {1, 2, 0}, {0, 1, 0}};
  long exposure = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "send " << int{c.sendAe} << " state " << c.panelState);
    d.Members()->m_Caps.sendAe = c.sendAe;
    d.SetPanelState(c.panelState, false);
    const long before = d.AEAdjustment.GetLongValue(0);
    host().broadcasts = 0;
    host().seen = -1;
    d.AEAdjustment.SetLongValue(0, ++exposure);
    EXPECT_EQ(d.AEAdjustment.GetLongValue(0), exposure);
    EXPECT_EQ(host().broadcasts, c.broadcasts);
    if (c.broadcasts) {
      EXPECT_EQ(host().seen, before);
    }
  }
  d.Members()->m_Caps.sendAe = 0;
}

}  // namespace

namespace {

// While the panel waits for paper (state 4) the sides' settings stay
// adjustable; while it scans (2) or is stopped (8) none is.
TEST_F(BrightnessPanel, TheSidesSettingsAreAdjustableWhileThePanelWaits) {
  ASSERT_NE(MakePanel(nullptr), 0u);
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 8);
  d.BrightnessBackEnabled.SetLongValue(0, 1);
  d.ContrastBackEnabled.SetLongValue(0, 1);
  SideSettingC* settings[] = {&d.BrightnessManualFront, &d.BrightnessAutoFront, &d.BrightnessBackEnabled,
                              &d.BrightnessManualBack, &d.BrightnessAutoBack, &d.ContrastManualFront,
                              &d.ContrastAutoFront, &d.ContrastBackEnabled, &d.ContrastManualBack,
                              &d.ContrastAutoBack, &d.ContrastAutoUser, &d.ContrastManualUser};
  SideViewC* views[] = {&d.BrightnessFront, &d.BrightnessBack, &d.ContrastFront, &d.ContrastBack,
                        &d.ContrastUser};
  for (const int state : {1, 4, 2, 8}) {
    SCOPED_TRACE(state);
    d.SetPanelState(state, false);
    const bool waits = state == 1 || state == 4;
    for (SideSettingC* tag : settings)
      EXPECT_EQ(tag->IsPanelAdjustable(), waits && tag->IsEnabled()) << tag->GetName();
    for (SideViewC* tag : views)
      EXPECT_EQ(tag->IsPanelAdjustable(), waits && tag->IsEnabled()) << tag->GetName();
  }
}

}  // namespace
