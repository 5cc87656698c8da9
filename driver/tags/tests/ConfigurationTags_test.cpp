// Configuration, scan control and window tags: rows, choices from the
// model's feed capabilities and window limits, and their texts.
#include "tags/ConfigurationTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../core/tests/model_panel_test_support.h"
#include "core/PixProfile.h"
#include "core/ScanHookState.h"
#include "core/SDK_DRIVERC.h"
#include "kit/model.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "sti/sti.h"
#include "test_support.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

class ConfigurationTagsTest : public tagtest::ModelDriver {
 protected:
  ConfigurationTagsTest() {
    Caps().frontWindowLimit = 2;
    Caps().backWindowLimit = 2;
  }
};

TEST_F(ConfigurationTagsTest, RowsAndChoicesOfThisModel) {
  const tagtest::TagRow rows[] = {
      {driver.Rescan, tagtest::Built(0, false, 0, ChoiceKind::Range, {0, 1}, 0)},
      {driver.Feeder, tagtest::Built(1283, false, 0, ChoiceKind::One, {0x200005}, 0x200005)},
      {driver.ScanType,
       tagtest::Built(1300, true, 0, ChoiceKind::List, {0, 3, 4}, 0)},  // no flatbed
      {driver.ManualTimeout, tagtest::Built(0, true, 0, ChoiceKind::List, {0, -1}, -1)},
      {driver.MaxPages, tagtest::Built(1284, false, 0, ChoiceKind::List, {50}, 50)},
      {driver.ScanAhead, tagtest::Built(1293, true, 0, ChoiceKind::List, {0, 1}, 0)},
      {driver.Window, tagtest::Built(1690, false, 0x8034, ChoiceKind::Range, {-2, -1, 0, 1, 2}, 0)},
      {driver.SubWindow, tagtest::Built(1709, false, 0, ChoiceKind::List, {0}, 0)},
      {driver.SubWindowCount, tagtest::Built(1711, true, 0, ChoiceKind::Range, {0}, 0)},
      {driver.WindowCountFront, tagtest::Built(1708, true, 0x8049, ChoiceKind::Range, {1, 2}, 1)},
      {driver.WindowCountBack, tagtest::Built(1707, true, 0x804A, ChoiceKind::Range, {1, 2}, 1)},
  };
  tagtest::ExpectRows(rows);
  ChoicePtr range = driver.NopageTimeout.BuildChoices();
  EXPECT_EQ(range->Minimum().ToLong(), 100);
  EXPECT_EQ(range->Maximum().ToLong(), 32000);
  EXPECT_EQ(range->DefaultLong(), 250);
  EXPECT_EQ(driver.NopageTimeout.GetTwainCapability(), 0x18019u);
  EXPECT_EQ(driver.ScanAheadMaxPages.BuildChoices()->Maximum().ToLong(), 50);
  EXPECT_EQ(driver.ScanType.GetDisabledLong(), 3);
  EXPECT_EQ(driver.ManualTimeout.GetDisabledLong(), 0);  // the model has no 0x10000 flag
  EXPECT_EQ(driver.Configurations.BuildChoices()->DefaultAscii(), "Select Device");
  EXPECT_EQ(driver.Config_1.GetNumber(), 1537);
  EXPECT_EQ(driver.ScannerID.GetNumber(), 1290);
}

TEST_F(ConfigurationTagsTest, WindowTextsFollowTheWindowLimits) {
  const char* texts[] = {"Back Window 2", "Back", "Both", "Front", "Front Window 2"};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(driver.Window.ChoiceToText(n, 0), texts[n]) << n;
  EXPECT_EQ(driver.Window.ValueToText(0, 0), " ");

  driver.Members()->m_Caps.frontWindowLimit = 1;
  driver.Members()->m_Caps.backWindowLimit = 1;
  EXPECT_EQ(Values(*driver.Window.BuildChoices()), (std::vector<long>{-1, 0, 1}));  // duplex
  EXPECT_EQ(Values(*driver.WindowCountFront.BuildChoices()), std::vector<long>{1});
}

TEST_F(ConfigurationTagsTest, TwainScanModeOffersPageModeToTheTwainBridgeOnly) {
  ChoicePtr isis = driver.TwainScanMode.BuildChoices();
  EXPECT_EQ(isis->Kind(), ChoiceKind::One);
  EXPECT_EQ(driver.TwainScanMode.ChoiceToText(0, 0), "Batch");
  driver.Members()->m_bTwainBridge = 1;
  EXPECT_EQ(Values(*driver.TwainScanMode.BuildChoices()), (std::vector<long>{0, 1}));
  EXPECT_EQ(driver.TwainScanMode.ChoiceToText(1, 0), "Page");
}

TEST_F(ConfigurationTagsTest, TranslatedTextsAndTheLanguageOfThePageSize) {
  EXPECT_EQ(driver.DefaultPageSize.GetDisabledAscii(), "Letter - 8.5 x 11 in");
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "Front Window %d", "Vorderseite, Fenster %d");
  kit::AddTranslation(1031, "Back Window %d", "Rueckseite %s");  // not trusted: other conversion
  EXPECT_EQ(driver.DefaultPageSize.GetDisabledAscii(), "A4 - 210 x 297 mm");
  EXPECT_EQ(driver.Window.ChoiceToText(4, 0), "Vorderseite, Fenster 2");
  EXPECT_EQ(driver.Window.ChoiceToText(0, 0), "Back Window 2");
  kit::SetCurrentLanguage(4105);
  EXPECT_EQ(driver.DefaultPageSize.GetDisabledAscii(), "Letter - 8.5 x 11 in");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

class StartedConfiguration : public tagtest::StartedDriver {};

TEST_F(StartedConfiguration, ScanTypeIsAViewOfPlaceAndSide) {
  struct Case {
    long set;
    long place, side, reads;
  };
  // 3 from duplex clears the back side; 2 (flatbed) is not on this model.
  const Case cases[] = {{4, 2, 1, 4}, {3, 2, 0, 3}, {4, 2, 1, 4}, {0, 0, 0, 0}, {3, 2, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    d.ScanType.SetLongValue(0, c.set);
    EXPECT_EQ(d.DocumentPlace.GetLongValue(0), c.place);
    EXPECT_EQ(d.ScanningSide.GetLongValue(0), c.side);
    EXPECT_EQ(d.ScanType.GetLongValue(0), c.reads);
  }
  EXPECT_EQ(d.ScanType.ChoiceToText(2, 0), "Duplex");
  EXPECT_EQ(d.ScanType.ChoiceToText(0, 0), "Automatic");
}

TEST_F(StartedConfiguration, ScanTypeChangesDropTheUserPreferenceOnlyWhenTheyChangeSomething) {
  d.ScanType.SetLongValue(0, 3);
  SelectPreference();
  d.ScanType.SetLongValue(0, 3);
  EXPECT_TRUE(PreferenceKept());
  d.ScanType.SaveValue();
  d.ScanType.RestoreValue();
  EXPECT_TRUE(PreferenceKept());
  d.ScanType.SetLongValue(0, 4);
  EXPECT_FALSE(PreferenceKept());

  // A restore that brings back another value drops it too.
  for (SDKTagBaseC* tag : std::vector<SDKTagBaseC*>{&d.ScanAhead, &d.TwainScanMode}) {
    SCOPED_TRACE(tag->GetName());
    d.Members()->m_bTwainBridge = 1;
    tag->SaveValue();
    tag->SetLongValue(0, 1);
    SelectPreference();
    tag->RestoreValue();
    EXPECT_EQ(tag->GetLongValue(0), 0);
    EXPECT_FALSE(PreferenceKept());
  }
}

TEST_F(StartedConfiguration, PageModeOfTheTwainBridge) {
  d.Members()->m_bTwainBridge = 1;
  d.ScanType.SetLongValue(0, 3);
  d.TagBlankSkip.SetLongValue(0, 1);
  const long blankSkip = d.TagBlankSkip.GetLongValue(0);
  d.TwainScanMode.SetLongValue(0, 0);
  EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), blankSkip);
  d.TwainScanMode.SetLongValue(0, 1);
  EXPECT_EQ(d.TwainScanMode.GetLongValue(0), 1);
  EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), 0);
  // Page by page: no feeder-and-flatbed device, so ScanType is fixed.
  EXPECT_FALSE(d.ScanType.IsEnabled());
  EXPECT_FALSE(d.ScanType.IsPanelEnabled());
  EXPECT_EQ(d.ScanType.GetLongValue(0), 3);
  d.TwainScanMode.SetLongValue(0, 0);
  EXPECT_TRUE(d.ScanType.IsEnabled());
  EXPECT_EQ(Values(*d.ScanType.GetChoices()), (std::vector<long>{0, 3, 4}));
  EXPECT_EQ(d.TwainScanMode.GetDisabledLong(), 0);
  d.Members()->m_bTwainBridge = 0;
  EXPECT_TRUE(d.ScanType.IsEnabled());
}

TEST_F(StartedConfiguration, RescanTriggersADeviceSearchAndStoresNothing) {
  d.Config_1.ResolveIndexTags();
  EXPECT_TRUE(d.Rescan.IsEnabled());
  d.Rescan.SetLongValue(0, 1);
  EXPECT_EQ(d.Rescan.GetLongValue(0), 0);
  EXPECT_FALSE(d.Config_1.IsDeviceListValid(0));
  EXPECT_FALSE(d.Config_1.IsDeviceListValid(1));
  d.Rescan.SetLongValue(0, 0);
  EXPECT_EQ(d.Rescan.GetLongValue(0), 0);
}

// The device list names every scanner of the model that Still Image lists,
// as the device search found it last; a view that is no longer current
// searches again, and Rescan searches at once and makes both views stale.
TEST_F(StartedConfiguration, TheDeviceListNamesTheScannersTheDeviceSearchFinds) {
  using Strings = std::vector<std::string>;
  struct RemoveConf {
    ~RemoveConf() { std::filesystem::remove(sti::DevicesConfPath()); }
  } removeConf;
  const std::string model = "Torvi VX-2200A on ";
  d.Rescan.SetLongValue(0, 1);
  EXPECT_EQ(d.Config_1.DeviceList(0), (Strings{model + "STI - 0000"}));
  EXPECT_TRUE(d.Config_1.IsDeviceListValid(0));
  EXPECT_FALSE(d.Config_1.IsDeviceListValid(1));

  // Another scanner of the model and one of another make.
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0003\n"
                    "Image\\0001\n"
                    "Image\\0007 description=\"OTHER SCANNER\"\n");
  EXPECT_EQ(d.Config_1.DeviceList(0), (Strings{model + "STI - 0000"})) << "still current";
  const Strings both{model + "STI - 0003", model + "STI - 0001"};
  EXPECT_EQ(d.Config_1.DeviceList(1), both);
  EXPECT_EQ(d.Config_1.DeviceList(0), both) << "the search filled the one list";
  d.Rescan.SetLongValue(0, 1);
  EXPECT_FALSE(d.Config_1.IsDeviceListValid(0));
  EXPECT_EQ(d.Config_1.DeviceList(0), both);

  vxtest::WriteFile(sti::DevicesConfPath(), "# no devices\n");
  d.Rescan.SetLongValue(0, 1);
  EXPECT_EQ(d.Config_1.DeviceList(0), (Strings{"No Devices Found"}));
  d.Rescan.SetLongValue(0, 0);  // nothing but 1 searches
  vxtest::WriteFile(sti::DevicesConfPath(), "Image\\0002\n");
  EXPECT_EQ(d.Config_1.DeviceList(0), (Strings{"No Devices Found"}));
}

TEST_F(StartedConfiguration, ConfigTextKeepsModelAndConnectionInTheSettings) {
  struct Case {
    const char* text;
    const char* model;
    const char* connection;
  };
  // The last " on " splits; one that ends at the last character does not.
  const Case cases[] = {
      {"VX-2200A on STI - 1", "VX-2200A", "STI - 1"},
      {"A on B on None", "A on B", "None"},
      {"Scanner on ", "A on B", "None"},
  };
  char buf[64];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    d.Config_1.SetAsciiValue(c.text);
    EXPECT_EQ(d.Config_1.GetAsciiValue(), c.text);
    PixProfile().GetProfileString("VX2200A", "Model", "?", buf, sizeof buf);
    EXPECT_STREQ(buf, c.model);
    PixProfile().GetProfileString("VX2200A", "Connection", "?", buf, sizeof buf);
    EXPECT_STREQ(buf, c.connection);
  }
  d.Config_1.SetAsciiValue("No Devices Found");
  PixProfile().GetProfileString("VX2200A", "Connection", "?", buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  PixProfile().WriteProfileString("VX2200A", "Connection", "None");
  d.Config_1.SetDefault();
  EXPECT_EQ(d.Config_1.GetAsciiValue(), "A on B on None");
}

TEST_F(StartedConfiguration, ManualTimeoutNeedsAManualFeedTag) {
  EXPECT_EQ(d.ManualTimeout.GetNumber(), 0);
  EXPECT_FALSE(d.ManualTimeout.IsEnabled());
  d.ManualTimeout.SetLongValue(0, 0);
  EXPECT_EQ(d.ManualTimeout.GetLongValue(0), 0);
  EXPECT_EQ(d.ManualTimeout.GetChoices()->Kind(), ChoiceKind::One);
}

TEST_F(StartedConfiguration, WindowCountsAndTheirRequestedCount) {
  d.WindowCountFront.SetRequestedCount(0, 2);
  EXPECT_EQ(d.WindowCountFront.GetLongValue(0), 2);
  EXPECT_EQ(d.WindowCountFront.RequestedCount(), 2);
  // A count outside the choices is not remembered; the set itself is made
  // and reads snapped into the range.
  struct Outside {
    long count, reads;
  };
  for (const Outside& c : {Outside{0, 1}, Outside{3, 2}}) {
    d.WindowCountBack.SetRequestedCount(0, c.count);
    EXPECT_EQ(d.WindowCountBack.RequestedCount(), 1) << c.count;
    EXPECT_EQ(d.WindowCountBack.GetLongValue(0), c.reads) << c.count;
  }
  d.WindowCountFront.SetDefault();
  EXPECT_EQ(d.WindowCountFront.RequestedCount(), 1);
  EXPECT_EQ(d.WindowCountFront.GetLongValue(0), 1);
  FirstWindowsInColour();
  d.DetectPageType.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(d.WindowCountFront.GetLongValue(0), 2);
  EXPECT_EQ(d.WindowCountBack.GetLongValue(0), 2);
}

// The windows scanned on a side: those up to the largest choice, counted
// once when they detect the page type (which holds for every window), at
// most as many as requested.
TEST_F(StartedConfiguration, EffectiveWindowCountsCountPageTypeWindowsOnce) {
  struct Case {
    long detectPageType, requested, effective;
  };
  const Case cases[] = {{1, 2, 1}, {0, 1, 1}, {0, 2, 2}, {1, 1, 1}};
  FirstWindowsInColour();
  for (const Case& c : cases) {
    for (WindowCountC* tag : {static_cast<WindowCountC*>(&d.WindowCountFront),
                              static_cast<WindowCountC*>(&d.WindowCountBack)}) {
      SCOPED_TRACE(testing::Message() << tag->GetName() << " " << c.detectPageType << " "
                                      << c.requested);
      d.DetectPageType.SDKTagLongC::SetLong(0, c.detectPageType);
      tag->SetRequestedCount(0, c.requested);
      d.SelectWindow(-2);
      EXPECT_EQ(tag->GetEffectiveCount(), c.effective);
      EXPECT_EQ(d.CurrentWindow(), -2) << "the window is put back";
      d.SelectWindow(0);
    }
  }
  d.DetectPageType.SDKTagLongC::SetLong(0, 0);
  d.Members()->m_Caps.singleWindow = 1;
  d.WindowCountFront.SetRequestedCount(0, 2);  // ignored on a single-window model
  EXPECT_EQ(d.WindowCountFront.RequestedCount(), 1);
  EXPECT_EQ(d.WindowCountFront.GetEffectiveCount(), 1);
  d.Members()->m_Caps.singleWindow = 0;
}

// An application's view of ScanType while a manual feed is chosen:
// Automatic and Flatbed read as Feeder; setting Feeder over them changes
// nothing, setting Flatbed ends the manual feed first.
TEST_F(StartedConfiguration, ScanTypeAsTheApplicationSeesItWithManualFeeding) {
  struct Case {
    long manualFeed, stored, set;
    long reads, place, manualFeedAfter;
  };
  const Case cases[] = {
      {0, 0, -1, 0, 0, 0},  // -1: nothing set
      {2, 0, -1, 3, 0, 2},
      {3, 4, -1, 4, 2, 3},  // duplex is duplex whatever the feed
      {2, 0, 3, 3, 0, 2},   // Feeder over Automatic: nothing changes
      {2, 0, 4, 4, 2, 2},
      {2, 0, 2, 0, 1, 0},   // Flatbed ends the manual feed; this model reads it as Automatic
      {0, 0, 3, 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.manualFeed << " " << c.stored << " " << c.set);
    d.ManualFeedEx.SetLongValue(0, 0);
    d.ScanType.SetLongValue(0, c.stored);
    d.ManualFeedEx.SetLongValue(0, c.manualFeed);
    if (c.set >= 0) d.ScanType.SetEffective(0, c.set);
    EXPECT_EQ(d.ScanType.GetEffective(0), c.reads);
    EXPECT_EQ(d.DocumentPlace.SDKTagLongC::GetLong(0), c.place);
    EXPECT_EQ(d.ManualFeedEx.GetLongValue(0), c.manualFeedAfter);
  }
}

// While a manual-feed scan waits between its pages (the page loop on the
// scan thread, no step of a page under way, manual feeding chosen),
// Automatic reads as Feeder and a set to Feeder leaves the document place
// alone. Each condition missing undoes it.
TEST_F(StartedConfiguration, AManualFeedScanBetweenPagesKeepsThePlace) {
  struct Case {
    const char* what;
    bool pageLoop, scanThread, pageStep;
    long manualFeed;
    bool held;
  };
  const Case cases[] = {
      {"the manual-feed state", true, true, false, 2, true},
      {"no page loop", false, true, false, 2, false},
      {"another thread", true, false, false, 2, false},
      {"a page step runs", true, true, true, 2, false},
      {"no manual feed", true, true, false, 0, false},
  };
  DriverMembersC& m = *d.Members();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.ManualFeedEx.SetLongValue(0, 0);
    d.ScanType.SetLongValue(0, 0);
    d.ManualFeedEx.SetLongValue(0, c.manualFeed);
    ASSERT_EQ(d.DocumentPlace.SDKTagLongC::GetLong(0), 0);
    // The scan's values, read on the scan thread (or on another).
    d.BeginScanBank();
    m.InScanPages = c.pageLoop ? 1 : 0;
    const std::thread::id before =
        d.ExchangeScanThread(c.scanThread ? std::this_thread::get_id() : std::thread::id());
    {
      std::optional<CScanHookState::Running> step;
      if (c.pageStep) step.emplace(m.m_ScanHooks, 0x01);
      EXPECT_EQ(d.ScanType.GetLong(0), c.held ? 3 : 0);
      d.ScanType.SetLong(0, 3);
      EXPECT_EQ(d.DocumentPlace.SDKTagLongC::GetLong(0), c.held ? 0 : 2);
    }
    d.ExchangeScanThread(before);
    m.InScanPages = 0;
    d.EndScanBank();
  }
}

// Switching scanning ahead off stops the driver's scanning ahead but leaves
// the kit's own stop request as it was.
TEST_F(StartedConfiguration, ScanAheadOffLeavesTheKitsStopRequestAlone) {
  for (const uint8_t requested : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{requested});
    d.ScanAhead.SetLongValue(0, 1);
    d.StopRequested = requested;
    d.ScanAhead.SetLongValue(0, 0);
    EXPECT_EQ(d.ScanAhead.GetLongValue(0), 0);
    EXPECT_EQ(d.StopRequested.load(), requested);
  }
  d.StopRequested = 0;
}

TEST_F(StartedConfiguration, ScanAheadPagesCountsThePagesWaitingInTheScanQueue) {
  TovQueueC& queue = d.Members()->m_qScan;
  EXPECT_EQ(d.ScanAheadPages.GetLongValue(0), 0);
  for (int page = 0; page < 2; ++page) {
    queue.Put(std::make_unique<SDKMsgWindowStartC>(true));
    queue.Put(std::make_unique<SDKMsgDataC>(8));
    queue.Put(std::make_unique<SDKMsgWindowDoneC>());
    queue.Put(std::make_unique<SDKMsgNextPageC>());
  }
  queue.Put(std::make_unique<SDKMsgWindowStartC>(true));  // a page still being read
  EXPECT_EQ(d.ScanAheadPages.GetLongValue(0), 2);
  EXPECT_EQ(d.ScanAheadPages.GetChoices()->DefaultLong(), 2);
  d.ScanAheadPages.SetLongValue(0, 7);  // an application cannot change the count
  EXPECT_EQ(d.ScanAheadPages.GetLongValue(0), 2);
  queue.Clear();
  EXPECT_EQ(d.ScanAheadPages.GetLongValue(0), 0);
}

TEST_F(StartedConfiguration, AWindowChangeReturnsToTheScanArea) {
  d.SubWindow.SDKTagLongC::SetLong(0, 1);
  d.Window.SetLongValue(0, -2);
  EXPECT_EQ(d.Window.GetLongValue(0), -2);
  EXPECT_EQ(d.SubWindow.SDKTagLongC::GetLong(0), 0);
  EXPECT_EQ(d.SubWindow.ChoiceToText(0, 0), "Scan Area");
  d.Window.SetLongValue(0, 0);
}

// A driver whose memory estimate the test sets, and whose say over the
// feeder it gives.
class EstimateDriver final : public SDK_DRIVERC {
 public:
  EstimateDriver() { SetModelId(kGroup); }
  const SDKModelEntry* GetModelDescription() const override { return m_record; }
  bool WillBeMemoryNotEnough(bool wholeBatch) override {
    asked.push_back(wholeBatch);
    return notEnough;
  }
  bool AllowsFeeder() override { return feederAllowed; }
  bool notEnough = false, feederAllowed = true;
  std::vector<bool> asked;

 private:
  static constexpr int32_t kGroup = 7;
  SDKModelEntry m_record[3] = {{kModelGroup, kGroup}, {11100, 0xDFB4}, {kModelEnd, 0}};
};

// Scanning ahead stands unless the driver's estimate finds too little
// memory: for the whole batch while a page is asked for or loaded, for
// the running scan on the scan thread; otherwise nothing is asked.
TEST(ScanAheadMemory, TheDriversEstimateDecides) {
  struct Case {
    long stored;
    bool requested, loaded, scanThread, notEnough;
    std::vector<bool> asked;
    long reads;
  };
  const Case cases[] = {
      {0, true, true, false, true, {}, 0},          {1, false, false, false, true, {}, 1},
      {1, true, false, false, false, {true}, 1},    {1, true, false, false, true, {true}, 0},
      {1, false, true, false, true, {true}, 0},     {1, false, false, true, true, {false}, 0},
      {1, false, false, true, false, {false}, 1},   {1, false, true, true, true, {true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << c.requested << c.loaded << c.scanThread
                                    << c.notEnough);
    EstimateDriver d;
    d.ScanAhead.SDKTagLongC::SetLong(0, c.stored);
    d.Members()->m_bPageRequested = c.requested ? 1 : 0;
    d.Members()->InPageLoaded = c.loaded ? 1 : 0;
    d.notEnough = c.notEnough;
    if (c.scanThread) d.BeginScanBank();
    EXPECT_EQ(d.ScanAhead.GetLong(0), c.reads);
    if (c.scanThread) d.EndScanBank();
    EXPECT_EQ(d.asked, c.asked);
  }
}

// A driver that refuses the feeder offers no feeding at all: of the
// model's 0xDFB4 only the flatbed bit would remain, and it has none.
TEST(FeederHook, ADriverThatRefusesTheFeederDropsItsBits) {
  EstimateDriver d;
  EXPECT_EQ(d.Feeder.BuildChoices()->GetLong(0), 0x200005);
  d.feederAllowed = false;
  EXPECT_EQ(d.Feeder.BuildChoices()->GetLong(0), 0);
}

TEST(DefaultPageSize, TheSettingsNameItUntilTheListExists) {
  PixProfile().WriteProfileString("VX2200A", "DefaultPageSize", "A4 - 210 x 297 mm");
  RuvaDriverC d;
  ChoicePtr before = d.DefaultPageSize.GetChoices();
  ASSERT_EQ(before->Count(), 1u);
  EXPECT_EQ(before->DefaultAscii(), "A4 - 210 x 297 mm");
  d.NewDriver();
  d.StartDriver();
  EXPECT_EQ(d.DefaultPageSize.GetAsciiValue(), "A4 - 210 x 297 mm");

  ChoicePtr list = d.DefaultPageSize.GetChoices();
  const std::vector<std::string> names = tagtest::Texts(*list);
  EXPECT_NE(std::find(names.begin(), names.end(), "Letter - 8.5 x 11 in"), names.end());
  EXPECT_EQ(list->DefaultAscii(), "A4 - 210 x 297 mm");
  EXPECT_EQ(d.DefaultPageSize.GetEntryFlag(0), 0);
  EXPECT_EQ(d.DefaultPageSize.GetEntryFlag(-1), 0);

  // An empty name stands for Letter, and the settings keep it.
  d.DefaultPageSize.SetAsciiValue("");
  EXPECT_EQ(d.DefaultPageSize.GetAsciiValue(), "Letter - 8.5 x 11 in");
  char buf[64];
  PixProfile().GetProfileString("VX2200A", "DefaultPageSize", "?", buf, sizeof buf);
  EXPECT_STREQ(buf, "Letter - 8.5 x 11 in");

  d.Members()->m_nPageSizeLock = 1;
  d.DefaultPageSize.SetAsciiValue("A4 - 210 x 297 mm");
  EXPECT_FALSE(d.DefaultPageSize.IsEnabled());
  PixProfile().GetProfileString("VX2200A", "DefaultPageSize", "?", buf, sizeof buf);
  EXPECT_STREQ(buf, "Letter - 8.5 x 11 in");
}

TEST(PanelGate, StatesOfTheOperationPanel) {
  struct Case {
    long state;
    bool state4LikeState1;
    bool enabled, expected;
  };
  const Case cases[] = {
      {1, false, true, true},     {1, false, false, false}, {2, true, true, false},
      {4, false, true, false},    {4, true, true, true},    {4, true, false, false},
      {8, true, true, false},     {0, false, true, true},   {0x31, false, true, true},
      {0x12, false, true, false}, {5, false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tagutil::PanelGate(c.enabled, c.state, c.state4LikeState1), c.expected)
        << c.state << " " << c.state4LikeState1 << " " << c.enabled;
}

// The tags' panel gates read the operation panel: while it waits for the
// user (4) some controls stay usable, the others grey; busy (2) and ended
// (8) grey them all; ready (1) leaves each as the tag allows.
using PanelGateOfTags = paneltest::ModelPanelTest;

TEST_F(PanelGateOfTags, TagsFollowTheStateOfTheOperationPanel) {
  ASSERT_NE(MakePanel(nullptr), 0u);
  struct Gate {
    const char* name;
    std::function<bool()> open;
    bool waitKeeps;
  };
  const Gate gates[] = {
      {"ScanAhead", [&] { return d.ScanAhead.IsPanelEnabled(); }, false},
      {"XResolution", [&] { return d.XResolution.IsPanelEnabled(); }, false},
      {"ManualFeedEx", [&] { return d.ManualFeedEx.IsPanelEnabled(); }, false},
      {"ScanType", [&] { return d.ScanType.IsPanelEnabled(); }, true},
      {"SamplesPerPixel", [&] { return d.SamplesPerPixel.IsPanelEnabled(); }, true},
  };
  struct State {
    int state;
    bool open, openWhereWaitKeeps;
  };
  const State states[] = {{1, true, true},  {2, false, false}, {4, false, true},
                          {8, false, false}, {3, true, true},   {0x14, false, true}};
  for (const State& s : states) {
    d.SetPanelState(s.state, false);
    for (const Gate& g : gates)
      EXPECT_EQ(g.open(), g.waitKeeps ? s.openWhereWaitKeeps : s.open)
          << g.name << " in state " << s.state;
  }
  // A tag the settings disable stays closed whatever the panel says.
  d.Members()->m_bTwainBridge = 1;
  d.TwainScanMode.SetLongValue(0, 1);
  ASSERT_FALSE(d.ScanType.IsEnabled());
  for (int state : {1, 3, 4}) {
    d.SetPanelState(state, false);
    EXPECT_FALSE(d.ScanType.IsPanelEnabled()) << state;
  }
  d.TwainScanMode.SetLongValue(0, 0);
  d.Members()->m_bTwainBridge = 0;
  // Without a panel object the tags' own availability decides.
  d.SetPanelState(2, false);
  d.DeletePanelObject();
  for (const Gate& g : gates) EXPECT_TRUE(g.open()) << g.name;
}

}  // namespace
