// Double-feed detection tags: rows, and the band ranges the model gives.
#include "tags/DoubleFeedTags.h"

#include <gtest/gtest.h>

#include <functional>

#include "../../core/tests/model_panel_test_support.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(DoubleFeedTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"DetectDoubleFeedThickness",
       {.number = 5318, .saved = true, .twain = 0x803e, .count = 2, .def = 0}},
      {"DetectDoubleFeedUltrasonic",
       {.number = 1844, .saved = true, .twain = 0x8040, .count = 2, .def = 0}},
      {"DetectStaple", {.number = 1845, .saved = true, .twain = 0x8042, .count = 2, .def = 0}},
      {"DetectDoubleFeedLength",
       {.number = 5319, .saved = true, .twain = 0x803f, .count = 2, .def = 0}},
      {"DetectDoubleFeedPosition", {.number = 0, .saved = true, .twain = 0, .count = 8, .def = 7}},
      {"VerifyCount", {.number = 5337, .saved = true, .twain = 0x8043, .count = 2, .def = 0}},
  };
  tagtest::ExpectRows(driver, rows);
}

// Each band tag reads its own four longs of the member block.
TEST(DoubleFeedTags, EachBandHasItsOwnRange) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  RangeCapability(&bands)[3][2] = driver.Members()->m_Caps.doubleFeedBand;
  for (int b = 0; b < 3; ++b)
    for (int e = 0; e < 2; ++e) {
      const long base = 100 * (2 * b + e + 1);
      bands[b][e] = RangeCapability{1, base, base + 50, base + 10, 0, 5};
    }
  const char* names[3][2] = {{"DetectDoubleFeedIndifferentStartPositionY_Left",
                              "DetectDoubleFeedIndifferentEndPositionY_Left"},
                             {"DetectDoubleFeedIndifferentStartPositionY_Center",
                              "DetectDoubleFeedIndifferentEndPositionY_Center"},
                             {"DetectDoubleFeedIndifferentStartPositionY_Right",
                              "DetectDoubleFeedIndifferentEndPositionY_Right"}};
  for (int b = 0; b < 3; ++b)
    for (int e = 0; e < 2; ++e) {
      SDKTagBaseC& tag = *driver.FindTagByName(names[b][e]);
      ChoicePtr c = tag.GetChoices();
      const long base = 100 * (2 * b + e + 1);
      EXPECT_EQ(c->Minimum().ToLong(), base) << names[b][e];
      EXPECT_EQ(c->Maximum().ToLong(), base + 50) << names[b][e];
      EXPECT_EQ(c->Step().ToLong(), 5) << names[b][e];
      EXPECT_EQ(tag.GetDefaultLong(0), base + 10) << names[b][e];
    }
}

}  // namespace

namespace {

// This model's detectors: by length and ultrasonic; no thickness, staple
// or count verification.
class DoubleFeedAvailability : public tagtest::ModelDriver {
 protected:
  void SetUp() override {
    ModelCapabilities& c = Caps();
    c.doubleFeedThickness = 0, c.doubleFeedLength = 1, c.doubleFeedUltrasonic = 1;
    c.doubleFeedStaple = 0, c.verifyCount = 0;
  }
  // The band tags: left start and end, centre, right.
  SDKTagLongC* Bands(int i) {
    SDKTagLongC* bands[] = {&driver.DetectDoubleFeedIndifferentStartPositionY_Left,
                            &driver.DetectDoubleFeedIndifferentEndPositionY_Left,
                            &driver.DetectDoubleFeedIndifferentStartPositionY_Center,
                            &driver.DetectDoubleFeedIndifferentEndPositionY_Center,
                            &driver.DetectDoubleFeedIndifferentStartPositionY_Right,
                            &driver.DetectDoubleFeedIndifferentEndPositionY_Right};
    return bands[i];
  }
};

TEST_F(DoubleFeedAvailability, DetectorsTheModelLacksOfferOnlyZeroAndIgnoreSets) {
  struct Case {
    const char* name;
    SDKTagLongC& tag;
    bool enabled;
  } cases[] = {
      {"thickness", driver.DetectDoubleFeedThickness, false},
      {"staple", driver.DetectStaple, false},
      {"count verification", driver.VerifyCount, false},
      {"length", driver.DetectDoubleFeedLength, true},
      {"ultrasonic", driver.DetectDoubleFeedUltrasonic, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tag.IsEnabled(), c.enabled);
    ChoicePtr choices = c.tag.GetChoices();
    EXPECT_EQ(choices->Count(), c.enabled ? 2u : 1u);
    c.tag.SetLongValue(0, 1);
    EXPECT_EQ(c.tag.GetLongValue(0), c.enabled ? 1 : 0);
    c.tag.SetLongValue(0, 0);
  }
  // The spread scan has no ultrasonic detection.
  Caps().spreadSizeSupported = Caps().spreadSizeRead = 1;
  driver.TagSpreadSize.SDKTagLongC::SetLong(0, 1);
  EXPECT_FALSE(driver.DetectDoubleFeedUltrasonic.IsEnabled());
}

TEST_F(DoubleFeedAvailability, TheSensorsPlaceAndBandsFollowTheUltrasonicDetection) {
  // Off: the place and every band are unavailable and read 0.
  driver.DetectDoubleFeedUltrasonic.SetLongValue(0, 0);
  EXPECT_FALSE(driver.DetectDoubleFeedPosition.IsEnabled());
  EXPECT_EQ(driver.DetectDoubleFeedPosition.GetLongValue(0), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(Bands(i)->IsEnabled()) << i;
    EXPECT_EQ(Bands(i)->GetLongValue(0), 0) << i;
  }
  // On: the sensors that listen have their bands, left and right of 5.
  driver.DetectDoubleFeedUltrasonic.SetLongValue(0, 1);
  ASSERT_TRUE(driver.DetectDoubleFeedPosition.IsEnabled());
  driver.DetectDoubleFeedPosition.SetLongValue(0, 7);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Bands(i)->IsEnabled()) << i;
  driver.DetectDoubleFeedPosition.SetLongValue(0, 5);
  const bool listens[] = {true, true, false, false, true, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Bands(i)->IsEnabled(), listens[i]) << i;
  // This model's bands hold the single value 0.
  for (int i = 0; i < 6; ++i)
    if (listens[i]) {
      EXPECT_EQ(Bands(i)->GetChoices()->Count(), 1u) << i;
    }
}

}  // namespace

namespace {

// Each double-feed setting that changes, set or restored, drops the chosen
// user preference; the same value again keeps it.
TEST_F(DoubleFeedAvailability, ChangesDropTheChosenUserPreference) {
  // Every detector offered, and bands of more than one value.
  ModelCapabilities& c = Caps();
  c.doubleFeedThickness = c.doubleFeedStaple = c.verifyCount = 1;
  for (auto& band : c.doubleFeedBand)
    for (RangeCapability& edge : band) edge = RangeCapability{1, 0, 20, 0, 0, 1};
  driver.DetectDoubleFeedUltrasonic.SDKTagLongC::SetLong(0, 1);
  driver.DetectDoubleFeedPosition.SDKTagLongC::SetLong(0, 7);
  auto chosen = [&] { return driver.UserPreference.SDKTagAsciiC::GetAscii() == "Mine"; };
  auto choose = [&] { driver.UserPreference.SDKTagAsciiC::SetAscii("Mine"); };
  // The bands first: the detectors after them switch them off.
  SDKTagLongC* const tags[] = {Bands(0), Bands(1), Bands(2), Bands(3), Bands(4), Bands(5),
                               &driver.DetectDoubleFeedThickness,
                               &driver.DetectStaple,
                               &driver.DetectDoubleFeedLength,
                               &driver.VerifyCount,
                               &driver.DetectDoubleFeedPosition,
                               &driver.DetectDoubleFeedUltrasonic};
  for (SDKTagLongC* tag : tags) {
    SCOPED_TRACE(tag->GetName());
    ASSERT_TRUE(tag->IsEnabled());
    const long first = tag->GetLongValue(0);
    ChoicePtr choices = tag->GetChoices();
    ASSERT_GE(choices->Count(), 2u);
    const long other = choices->GetLong(0) != first ? choices->GetLong(0) : choices->GetLong(1);
    choose();
    tag->SetLong(0, first);
    EXPECT_TRUE(chosen()) << "the same value";
    tag->SetLong(0, other);
    EXPECT_FALSE(chosen()) << "a set";
    tag->SaveValue();
    tag->SetLong(0, first);
    choose();
    tag->RestoreValue();
    EXPECT_EQ(tag->GetLongValue(0), other);
    EXPECT_FALSE(chosen()) << "a restore";
  }
}

}  // namespace

namespace {

// The operation panel's gate over the setting tags that carry one: busy
// (2), waiting for the user (4) and ended (8) grey them; ready (1) keeps
// the low bit of their availability; any other state leaves them as their
// tag allows; without a panel object the tag alone decides.
using SettingPanelGates = paneltest::ModelPanelTest;

TEST_F(SettingPanelGates, FollowTheStateOfTheOperationPanel) {
  ASSERT_NE(MakePanel(nullptr), 0u);
  d.Members()->m_Caps.dropOutRgb = 1;
  struct Gate {
    const char* name;
    SDKTagBaseC& tag;
    std::function<bool()> open;
  };
#define VX_GATE(t) Gate{#t, d.t, [&] { return d.t.IsPanelEnabled(); }}
  const Gate gates[] = {
      VX_GATE(DetectDoubleFeedThickness),
      VX_GATE(DetectDoubleFeedUltrasonic),
      VX_GATE(DetectStaple),
      VX_GATE(DetectDoubleFeedLength),
      VX_GATE(DetectDoubleFeedPosition),
      VX_GATE(DetectDoubleFeedIndifferentStartPositionY_Left),
      VX_GATE(DetectDoubleFeedIndifferentEndPositionY_Left),
      VX_GATE(DetectDoubleFeedIndifferentStartPositionY_Center),
      VX_GATE(DetectDoubleFeedIndifferentEndPositionY_Center),
      VX_GATE(DetectDoubleFeedIndifferentStartPositionY_Right),
      VX_GATE(DetectDoubleFeedIndifferentEndPositionY_Right),
      VX_GATE(VerifyCount),
      VX_GATE(DuplexOrientation),
      VX_GATE(AutoDeskew),
      VX_GATE(DetectPageType),
      VX_GATE(DetectPageTypeAmount),
      VX_GATE(DetectPageTypeThreshold),
      VX_GATE(Margin),
      VX_GATE(Marginmm),
      VX_GATE(BorderMarginMM),
      VX_GATE(ColorEmphasis),
      VX_GATE(DropOut),
      VX_GATE(DropOutRGB),
      VX_GATE(DropOutRange),
      VX_GATE(Units),
  };
#undef VX_GATE
  size_t offered = 0;
  for (const Gate& g : gates) offered += g.tag.IsEnabled();
  EXPECT_GE(offered, 6u) << "too few tags offered to tell the gates apart";
  struct State {
    int state;
    bool open;
  };
  for (const State& s : {State{1, true}, State{2, false}, State{4, false}, State{8, false},
                         State{3, true}, State{0x14, false}}) {
    d.SetPanelState(s.state, false);
    for (const Gate& g : gates)
      EXPECT_EQ(g.open(), g.tag.IsEnabled() && s.open) << g.name << " in state " << s.state;
  }
  d.SetPanelState(2, false);
  d.DeletePanelObject();
  for (const Gate& g : gates) EXPECT_EQ(g.open(), g.tag.IsEnabled()) << g.name;
}

}  // namespace
