// The resolutions and the page-size choice reach the operation panel: the
// tags the driver sends it when they change, the controls that show them,
// and the panel's wait while the page-size list is rebuilt.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../core/tests/model_panel_test_support.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "tags/PageSizeTags.h"
#include "ui/window.h"

namespace resolution_panel_test {

using Names = std::vector<std::string>;

class ResolutionPanel : public paneltest::ModelPanelTest {
 protected:
  // The driver sends its settings to the panel only on a connected device.
  void SetUp() override {
    ModelPanelTest::SetUp();
    d.Device().Open("STI - 0000");
    window_ = MakePanel(nullptr);
    SetWriteLog(1);
    Sent();
  }
  // The tags sent to the panel since the last call, by name, as the
  // driver's trace names them; a tag sent again at once counts once (a set
  // of X sets Y first, and each sends).
  Names Sent() {
    constexpr const char* kSend = "SendSettingsToPanel ";
    constexpr const char* kReturn = "SendSettingsToPanel return";
    Names names;
    const std::vector<std::string> lines = logtest::TraceTexts();
    for (size_t i = seen_; i < lines.size(); ++i)
      if (lines[i].rfind(kSend, 0) == 0 && lines[i].rfind(kReturn, 0) != 0)
        if (const std::string name = lines[i].substr(std::string(kSend).size());
            names.empty() || names.back() != name)
          names.push_back(name);
    seen_ = lines.size();
    return names;
  }
  std::string Shown(int id) { return ui::GetWindowText(ui::GetDlgItem(window_, id)); }
  TovPanelC& Panel() { return *d.Members()->m_pTovPanel; }

  uintptr_t window_ = 0;
  size_t seen_ = 0;
};

// A set of either resolution that changes it sends XResolution, whose
// control is the panel's resolution; a set of the same value sends nothing.
// A restore that changes what the tag reads sends that tag. On this model
// YResolution reads XResolution's value: restoring Y alone changes nothing
// it reads and sends nothing.
TEST_F(ResolutionPanel, AChangedResolutionIsSentAndShown) {
  ASSERT_NE(window_, 0u);
  ASSERT_TRUE(d.XResolution.GetRatValue(0) == SDKRatC(300));
  d.XResolution.SaveValue();
  d.YResolution.SaveValue();
  struct Step {
    const char* what;
    std::function<void()> act;
    Names sent;
    const char* shown;
  };
  const Step steps[] = {
      {"X to 200", [&] { d.XResolution.SetRatValue(0, SDKRatC(200)); }, {"XResolution"}, "200"},
      {"X to 200 again", [&] { d.XResolution.SetRatValue(0, SDKRatC(200)); }, {}, "200"},
      {"Y to 150", [&] { d.YResolution.SetRatValue(0, SDKRatC(150)); }, {"XResolution"}, "200"},
      {"Y to 150 again", [&] { d.YResolution.SetRatValue(0, SDKRatC(150)); }, {}, "200"},
      {"Y restored", [&] { d.YResolution.RestoreValue(); }, {}, "200"},
      {"X restored", [&] { d.XResolution.RestoreValue(); }, {"XResolution"}, "300"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    try {
      s.act();
    } catch (int code) {
      ADD_FAILURE() << "throw " << code;
    }
    EXPECT_EQ(Sent(), s.sent);
    EXPECT_EQ(Shown(kPanelResolution), s.shown);
  }
}

// A choice of the page-size list sends PageSize, and the panel's page-size
// control shows the choice.
TEST_F(ResolutionPanel, AChosenPageSizeIsSentAndShown) {
  ASSERT_NE(window_, 0u);
  d.SetLongForWindows(d.TagAutoSize, 0, 0);
  d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  Sent();
  for (const char* text : {"A5 - 148 x 210 mm", "Auto-detection", "Legal - 8.5 x 14 in"}) {
    SCOPED_TRACE(text);
    d.PageSizeEx.SetAsciiValue(text);
    const Names sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "PageSize");
    EXPECT_EQ(Shown(kPanelPageSize), text);
  }
}

// While the list is rebuilt the panel does not read it; afterwards the
// panel is as busy as it was before.
TEST_F(ResolutionPanel, ThePanelWaitsWhileThePageSizeListIsRebuilt) {
  ASSERT_NE(window_, 0u);
  for (const bool busyBefore : {false, true}) {
    SCOPED_TRACE(busyBefore ? "busy before" : "idle before");
    Panel().SetBusy(busyBefore);
    d.PageSizeEx.BuildList();
    EXPECT_EQ(Panel().IsReceiving(), busyBefore);
    // A busy panel refuses the update and keeps what it showed.
    const std::string shown = Shown(kPanelPageSize);
    const char* size = busyBefore ? "A5 - 148 x 210 mm" : "A4 - 210 x 297 mm";
    d.SetLongForWindows(d.TagAutoSize, 0, 0);
    d.PageSize.SDKTagAsciiC::SetAscii(size);
    EXPECT_EQ(Panel().SendControlStates(1294, 23), busyBefore ? PIX_ERR_DRIVERBUSY : 0);
    EXPECT_EQ(Shown(kPanelPageSize), busyBefore ? shown : size);
    Panel().SetBusy(false);
  }
}

// The page-size list is offered on the panel as the page size is, and both
// resolutions as each other: with the panel ready, not while it scans,
// waits for paper or is stopped.
TEST_F(ResolutionPanel, TheListAndTheResolutionsAreOfferedAsThePanelsStateSays) {
  ASSERT_NE(window_, 0u);
  struct Gate {
    const char* name;
    std::function<bool()> open;
  };
  const Gate gates[] = {
      {"PageSizeEx", [&] { return d.PageSizeEx.IsPanelEnabled(); }},
      {"PageSize", [&] { return d.PageSize.IsPanelEnabled(); }},
      {"XResolution", [&] { return d.XResolution.IsPanelEnabled(); }},
      {"YResolution", [&] { return d.YResolution.IsPanelEnabled(); }},
  };
  struct State {
    int state;
    bool open;
  };
  const State states[] = {{1, true}, {2, false}, {4, false}, {8, false}, {3, true}, {0x14, false}};
  for (const State& s : states) {
    d.SetPanelState(s.state, false);
    for (const Gate& g : gates) EXPECT_EQ(g.open(), s.open) << g.name << " in state " << s.state;
  }
  d.SetPanelState(1, false);
}

}  // namespace resolution_panel_test
