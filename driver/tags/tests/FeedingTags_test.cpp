// Feeding tags: rows, the feeding choices of the model's capability word,
// the scan wait and the rows that follow the model's support flags.
#include "tags/FeedingTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/DeviceQueries.h"
#include "core/InquiryInformation.h"
#include "core/SDK_DRIVERC.h"
#include "kit/model.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "platform/clock.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

class FeedingTagsTest : public tagtest::ModelDriver {};

TEST_F(FeedingTagsTest, RowsAndChoices) {
  const tagtest::TagRow rows[] = {
      {driver.ManualFeedEx,
       tagtest::Built(2140, false, 0x8003, ChoiceKind::List, {0, 2, 3})},  // no button
      {driver.ManualFeedDlg, tagtest::Built(0, false, 0, ChoiceKind::List, {0, 2, 3})},
      {driver.FeedOption, tagtest::Built(0, true, 0, ChoiceKind::List, {0, 2, 3})},
      {driver.NotSeparateButton, tagtest::Built(0, true, 0, ChoiceKind::List, {0, 1})},
      {driver.DocumentDetected, tagtest::Built(1837, false, 0x18051, ChoiceKind::List, {0, 1})},
      // No scanner yet: the model's standard 8.5 x 14 inches, the length
      // with 10 mm at each end.
      {driver.FeederMaxWidth, tagtest::Built(1887, false, 0x1805f, ChoiceKind::One, {216})},
      {driver.FeederMaxLength, tagtest::Built(5045, false, 0x18060, ChoiceKind::One, {376})},
      {driver.FeederPauseType, tagtest::Built(5284, false, 0, ChoiceKind::One, {1})},
      {driver.NonSeparationFeed, tagtest::Built(0, true, 0, ChoiceKind::List, {0, 1})},
  };
  tagtest::ExpectRows(rows);
  const char* texts[] = {"Standard Feeding", "Panel-Feeding", "Automatic Feeding"};
  for (int n = 0; n < 3; ++n) EXPECT_EQ(driver.ManualFeedEx.ChoiceToText(n, 0), texts[n]);
}

// Across and along the feed in millimetres plus 1; a scan turned a
// quarter exchanges the two.
TEST_F(FeedingTagsTest, FeederMaximaFollowTheScanOrientation) {
  // The model offers the page in the four data orientations.
  Caps().dataOrientationList = 1;
  struct Case {
    long orientation, width, length;
  };
  for (const Case& c : {Case{1, 216, 376}, Case{2, 376, 216}, Case{3, 216, 376},
                        Case{4, 376, 216}}) {
    driver.TovScanOrientation.SetLong(0, c.orientation);
    EXPECT_EQ(driver.FeederMaxWidth.GetChoices()->GetLong(0), c.width) << c.orientation;
    EXPECT_EQ(driver.FeederMaxLength.GetChoices()->GetLong(0), c.length) << c.orientation;
  }
  Caps().feederLengthAllowanceMm = 0;
  Caps().standardMaxLength = SDKRatC(11, 1);
  driver.TovScanOrientation.SetLong(0, 1);
  EXPECT_EQ(driver.FeederMaxLength.GetChoices()->GetLong(0), 280);  // 279.4 mm
}

TEST_F(FeedingTagsTest, ScanWaitRangeAndText) {
  // The wait is offered with automatic feeding.
  Caps().scanWaitSupported = 1;
  driver.FeedOption.SDKTagLongC::SetLong(0, 3);
  Caps().scanWaitMin = 0;
  Caps().scanWaitMax = 60;
  Caps().scanWaitDefault = 0;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.TagScanWait),
                           static_cast<SDKTagBaseC*>(&driver.TagScanWaitDlg)}) {
    ChoicePtr range = tag->BuildChoices();
    EXPECT_EQ(range->Maximum().ToLong(), 60) << tag->GetName();
    EXPECT_EQ(range->DefaultLong(), 0) << tag->GetName();
    EXPECT_EQ(tag->ChoiceToText(5, 0), "5 sec") << tag->GetName();
  }
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "%d sec", "%d s");
  EXPECT_EQ(driver.TagScanWait.ChoiceToText(30, 0), "30 s");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  EXPECT_EQ(driver.TagScanWait.GetNumber(), 1792);
  EXPECT_EQ(driver.TagScanWait.GetTwainCapability(), 0x8004u);
}

TEST_F(FeedingTagsTest, SupportFlagsDecideSavingAndTheTwainAnswer) {
  for (uint8_t supported : {0, 1}) {
    Caps().mixedScanSupported = Caps().jamlessSupported = Caps().transferModeSupported = supported;
    EXPECT_EQ(driver.ScanMixture.IsSaved(), supported != 0);
    EXPECT_EQ(driver.ScanMixture.GetTwainCapability(), supported ? 0x805bu : 0u);
    EXPECT_EQ(driver.FeederJamless.IsSaved(), supported != 0);
    EXPECT_EQ(driver.TransferMode.IsSaved(), supported != 0);
  }
  Caps().mixedScanDefault = 1;
  Caps().mixedScanDisabled = 1;
  EXPECT_EQ(driver.ScanMixture.BuildChoices()->DefaultLong(), 1);
  EXPECT_EQ(driver.ScanMixture.GetDisabledLong(), 1);
  EXPECT_EQ(Values(*driver.FeederJamless.BuildChoices()), (std::vector<long>{0, 1, 2}));
  EXPECT_EQ(driver.FeederJamless.GetTwainCapability(), 0x8068u);
  EXPECT_EQ(driver.TransferMode.GetTwainCapability(), 0x806au);
}

// This model: no non-separation button, panel and automatic feeding.
// ManualFeedEx is the view of the feed option; the button cannot be set.
TEST_F(FeedingTagsTest, ManualFeedingOfThisModelIsTheFeedOption) {
  for (long v : {2L, 3L, 0L}) {
    driver.ManualFeedEx.SetLongValue(0, v);
    EXPECT_EQ(driver.FeedOption.GetLongValue(0), v);
    EXPECT_EQ(driver.NotSeparateButton.GetLongValue(0), 0);
    EXPECT_EQ(driver.ManualFeedEx.GetLongValue(0), v);
    EXPECT_EQ(driver.ManualFeedDlg.GetLongValue(0), v);
  }
  EXPECT_FALSE(driver.NotSeparateButton.IsEnabled());
  driver.ManualFeedEx.SetLongValue(0, 1);
  EXPECT_EQ(driver.ManualFeedEx.GetLongValue(0), 0);
  // The dialog's tag sets the same two.
  driver.ManualFeedDlg.SetLongValue(0, 3);
  EXPECT_EQ(driver.FeedOption.GetLongValue(0), 3);
  EXPECT_EQ(driver.ManualFeedEx.GetLongValue(0), 3);
  EXPECT_EQ(driver.ManualFeedDlg.ChoiceToText(2, 0), "Automatic Feeding");
}

// A driver whose model has the feed-capability word the test gives, over a
// scanner that records what the feeding tags tell it.
class FeedDriver final : public SDK_DRIVERC {
 public:
  explicit FeedDriver(long word) {
    m_record[1].value = static_cast<uintptr_t>(word);
    SetModelId(kGroup);
  }
  const SDKModelEntry* GetModelDescription() const override { return m_record; }
  // The scanner has every unit the word names.
  InquiryInformation* Inquiry(InquiryInformation* out, bool) override {
    if (out) {
      *out = InquiryInformation{};
      out->flatbedUnit = 1;
    }
    return out;
  }
  int DoLockDeviceThrow() override { return 0; }
  int DoUnlockDeviceThrow() override { return 0; }
  void ReadOperationPanel(OperationPanelData* record) override {
    ++panelReads;
    if (panelFails) throw static_cast<int>(PIX_ERR_NOTSUPPORTED);
    *record = OperationPanelData{};
    record->PanelCounter = 77;
    record->MFKey = keyDown ? 1 : 0;
  }
  void SendOperationPanel(const OperationPanelData* record) override {
    sent.push_back(*record);
    lockedWhenSent.push_back(Members()->m_nDeviceLockUse.load());
  }
  int ScanModeManualFeed(int value, bool query) override {
    if (!query) manualFeed.push_back(value);
    return value;
  }
  int ObjectPosition(int function) override {
    positions.push_back(function);
    if (noPaper) throw static_cast<int>(PIX_ERR_NOPAGE);
    return 0;
  }

  bool keyDown = false, panelFails = false, noPaper = false;
  int panelReads = 0;
  std::vector<OperationPanelData> sent;
  std::vector<int> lockedWhenSent;
  std::vector<int> manualFeed;
  std::vector<int> positions;

 private:
  static constexpr int32_t kGroup = 7;
  SDKModelEntry m_record[3] = {{kModelGroup, kGroup}, {11100, 0}, {kModelEnd, 0}};
};

// Feeder (bit 2), non-separation button (13), panel (14) and automatic
// feeding (15), and a flatbed (bit 0) where a case asks for it.
constexpr long kFeeder = 0x4, kFlatbed = 0x1, kButton = 0x2000, kPanel = 0x4000, kAuto = 0x8000;

class ManualFeedView : public ::testing::Test {
 protected:
  void SetUp() override {
    NotSeparateButtonC::ForgetDeviceState();
    scale_ = platform::DelayScale();
  }
  void TearDown() override {
    platform::SetDelayScale(scale_);
    NotSeparateButtonC::ForgetDeviceState();
  }
  double scale_ = 1;
};

TEST_F(ManualFeedView, ManualFeedingTakesItsPlaceAmongTheFeedOptions) {
  struct Case {
    long word;
    std::vector<long> options, manual;
  };
  const Case cases[] = {
      {kFeeder | kButton | kPanel | kAuto, {0, 2, 3}, {0, 1, 2, 3}},
      {kFeeder | kButton, {0}, {0, 1}},
      {kFeeder | kButton | kAuto, {0, 3}, {0, 1, 3}},
      {kFeeder | kPanel | kAuto, {0, 2, 3}, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    FeedDriver d(c.word);
    EXPECT_EQ(Values(*d.FeedOption.GetChoices()), c.options);
    EXPECT_EQ(Values(*d.ManualFeedEx.GetChoices()), c.manual);
    EXPECT_EQ(Values(*d.ManualFeedDlg.GetChoices()), c.manual);
    EXPECT_EQ(d.NotSeparateButton.IsEnabled(), (c.word & kButton) != 0);
  }
  // A flatbed page is never fed automatically.
  FeedDriver both(kFlatbed | kFeeder | kPanel | kAuto);
  both.DocumentPlace.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(Values(*both.FeedOption.GetChoices()), (std::vector<long>{0, 2}));
}

TEST_F(ManualFeedView, SetsGoToTheButtonAndTheFeedOptionAndTheButtonToTheScanner) {
  FeedDriver d(kFeeder | kButton | kPanel | kAuto);
  d.ManualFeedEx.SetLongValue(0, 1);
  EXPECT_EQ(d.NotSeparateButton.GetLongValue(0), 1);
  EXPECT_EQ(d.ManualFeedEx.GetLongValue(0), 1);
  // The scanner's panel record keeps everything but the key it is told,
  // under the device lock, and its scan mode feeds by hand.
  ASSERT_EQ(d.sent.size(), 1u);
  EXPECT_EQ(d.sent[0].MFKey, 1u);
  EXPECT_EQ(d.sent[0].PanelCounter, 77u);
  EXPECT_EQ(d.lockedWhenSent[0], 1);
  EXPECT_EQ(d.Members()->m_nDeviceLockUse.load(), 0);
  EXPECT_EQ(d.manualFeed, (std::vector<int>{1}));

  d.ManualFeedEx.SetLongValue(0, 2);
  EXPECT_EQ(d.NotSeparateButton.GetLongValue(0), 0);
  EXPECT_EQ(d.FeedOption.GetLongValue(0), 2);
  EXPECT_EQ(d.ManualFeedEx.GetLongValue(0), 2);
  ASSERT_EQ(d.sent.size(), 2u);
  EXPECT_EQ(d.sent[1].MFKey, 0u);
  EXPECT_EQ(d.manualFeed, (std::vector<int>{1, 0}));

  // No change, nothing sent; the feed option alone sends nothing.
  d.ManualFeedEx.SetLongValue(0, 3);
  EXPECT_EQ(d.ManualFeedEx.GetLongValue(0), 3);
  EXPECT_EQ(d.sent.size(), 2u);

  // A scanner that cannot be told leaves the setting as set.
  d.panelFails = true;
  d.ManualFeedEx.SetLongValue(0, 1);
  EXPECT_EQ(d.ManualFeedEx.GetLongValue(0), 1);
  EXPECT_EQ(d.sent.size(), 2u);
  EXPECT_EQ(d.Members()->m_nDeviceLockUse.load(), 0);
}

TEST_F(ManualFeedView, AChangedButtonThatIsRestoredGoesToTheScannerToo) {
  FeedDriver d(kFeeder | kButton);
  d.NotSeparateButton.SaveValue();
  d.NotSeparateButton.SetLongValue(0, 1);
  ASSERT_EQ(d.sent.size(), 1u);
  d.NotSeparateButton.RestoreValue();
  EXPECT_EQ(d.NotSeparateButton.GetLongValue(0), 0);
  ASSERT_EQ(d.sent.size(), 2u);
  EXPECT_EQ(d.sent[1].MFKey, 0u);
  EXPECT_EQ(d.manualFeed, (std::vector<int>{1, 0}));
}

// With panel-forced feeding the scanner's key decides: while it is down
// manual feeding is the only feeding, and the application cannot change it.
TEST_F(ManualFeedView, TheScannersKeyDecidesInPanelForcedFeeding) {
  platform::SetDelayScale(1000);  // the key is read once for the whole test
  FeedDriver d(kFeeder | kButton | kPanel | kAuto);
  d.Members()->m_Caps.panelForcedFeeding = 1;
  d.keyDown = true;
  EXPECT_EQ(Values(*d.NotSeparateButton.BuildChoices()), (std::vector<long>{1}));
  EXPECT_EQ(Values(*d.FeedOption.BuildChoices()), (std::vector<long>{0}));
  EXPECT_FALSE(d.ManualFeedEx.IsEnabled());
  EXPECT_EQ(d.ManualFeedEx.GetDisabledLong(), 1);
  EXPECT_EQ(d.ManualFeedEx.GetLongValue(0), 1);
  // Its set is stored but goes nowhere.
  d.NotSeparateButton.SetLongValue(0, 1);
  EXPECT_TRUE(d.sent.empty());
  EXPECT_EQ(d.panelReads, 1);

  // Released by the model, the choice is the application's again.
  d.Members()->m_Caps.panelForcedFeedingRelease = 1;
  EXPECT_EQ(Values(*d.NotSeparateButton.BuildChoices()), (std::vector<long>{0, 1}));
  EXPECT_TRUE(d.ManualFeedEx.IsEnabled());
}

TEST_F(ManualFeedView, TheKeyIsReadAtMostOnceASecond) {
  FeedDriver d(kFeeder | kButton);
  platform::SetDelayScale(1000);
  d.keyDown = true;
  EXPECT_TRUE(d.NotSeparateButton.IsDeviceNotSeparate());
  d.keyDown = false;
  EXPECT_TRUE(d.NotSeparateButton.IsDeviceNotSeparate());
  EXPECT_EQ(d.panelReads, 1);
  // Once the second has passed the scanner is asked again; a failed read
  // counts as the key up.
  platform::SetDelayScale(0.001);
  platform::SleepScaled(5000);  // 5 ms, past the 1 ms the second now lasts
  d.panelFails = true;
  EXPECT_FALSE(d.NotSeparateButton.IsDeviceNotSeparate());
  EXPECT_EQ(d.panelReads, 2);
}

// Automatic feeding reads as panel feeding on a scanner with both sources
// while a flatbed page is chosen or the panel's manual-feed wait runs.
TEST_F(ManualFeedView, AutomaticFeedingReadsAsPanelFeedingWhileAManualWaitRuns) {
  struct Case {
    long word, place;
    bool waiting;
    long reads;
  };
  const Case cases[] = {
      {kFlatbed | kFeeder | kPanel | kAuto, 2, false, 3},
      {kFlatbed | kFeeder | kPanel | kAuto, 2, true, 2},
      {kFlatbed | kFeeder | kPanel | kAuto, 1, false, 2},
      {kFeeder | kPanel | kAuto, 2, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.word << " " << c.place << " " << c.waiting);
    FeedDriver d(c.word);
    d.DocumentPlace.SDKTagLongC::SetLong(0, c.place);
    d.FeedOption.SDKTagLongC::SetLong(0, 3);
    if (c.waiting) d.Members()->m_ManualFeedPanelWait.Start(2, 3);
    EXPECT_EQ(d.FeedOption.GetLong(0), c.reads);
    d.Members()->m_ManualFeedPanelWait.ClearTimer(true);
    EXPECT_EQ(d.FeedOption.GetLong(0), c.place == 1 && (c.word & kFlatbed) ? 2 : 3);
  }
  // A wait that has run out reads as automatic feeding again, and the read
  // disarms it.
  FeedDriver d(kFlatbed | kFeeder | kPanel | kAuto);
  d.DocumentPlace.SDKTagLongC::SetLong(0, 2);
  d.FeedOption.SDKTagLongC::SetLong(0, 3);
  CDriverTimer& wait = d.Members()->m_ManualFeedPanelWait;
  wait.TimerSet(0);
  wait.Start(2, 3);
  EXPECT_EQ(d.FeedOption.GetLong(0), 3);
  EXPECT_FALSE(wait.IsSet());
  EXPECT_EQ(wait.Id(), -1);
}

TEST_F(ManualFeedView, NonSeparationFeedTellsTheScannerOfAChange) {
  FeedDriver d(kFeeder | kButton);
  EXPECT_FALSE(d.NonSeparationFeed.IsEnabled());
  d.NonSeparationFeed.SetLongValue(0, 1);
  EXPECT_EQ(d.NonSeparationFeed.GetLong(0), 0);  // ignored while not manual
  d.ManualFeedEx.SetLongValue(0, 1);
  d.manualFeed.clear();
  ASSERT_TRUE(d.NonSeparationFeed.IsEnabled());
  d.NonSeparationFeed.SetLongValue(0, 1);
  EXPECT_EQ(d.manualFeed, (std::vector<int>{1}));
  d.NonSeparationFeed.SetLongValue(0, 1);
  EXPECT_EQ(d.manualFeed, (std::vector<int>{1}));
  d.NonSeparationFeed.SetLongValue(0, 0);
  EXPECT_EQ(d.manualFeed, (std::vector<int>{1, 1}));
}

// The scanner takes a sheet in to tell whether paper is there; an empty
// feeder reads 0 and is no error.
TEST_F(ManualFeedView, DocumentDetectedAsksTheScannerToFeed) {
  FeedDriver d(kFeeder);
  EXPECT_EQ(d.DocumentDetected.GetLongValue(0), 1);
  d.noPaper = true;
  EXPECT_EQ(d.DocumentDetected.GetLongValue(0), 0);
  EXPECT_EQ(d.positions, (std::vector<int>{1, 1}));
  // Its default and its choices ask nothing.
  EXPECT_EQ(d.DocumentDetected.GetDefaultLong(0), 0);
  EXPECT_EQ(d.DocumentDetected.GetChoices()->Count(), 2u);
  EXPECT_EQ(d.positions.size(), 2u);
}

// The wait for the next sheet is a setting of automatic feeding.
TEST_F(FeedingTagsTest, ScanWaitOnlyWithAutomaticFeeding) {
  struct Case {
    long feed;
    uint8_t supported;
    bool enabled;
  };
  const Case cases[] = {{3, 1, true}, {2, 1, false}, {0, 1, false}, {3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.feed << " " << int(c.supported));
    Caps().scanWaitSupported = c.supported;
    driver.FeedOption.SDKTagLongC::SetLong(0, c.feed);
    EXPECT_EQ(driver.TagScanWait.IsEnabled(), c.enabled);
    EXPECT_EQ(driver.TagScanWaitDlg.IsEnabled(), c.enabled);
  }
  Caps().scanWaitSupported = 1;
  driver.FeedOption.SDKTagLongC::SetLong(0, 3);
  driver.TagScanWaitDlg.SetLongValue(0, 7);
  EXPECT_EQ(driver.TagScanWait.GetLongValue(0), 7);
  EXPECT_EQ(driver.TagScanWaitDlg.GetLongValue(0), 7);
  driver.FeedOption.SDKTagLongC::SetLong(0, 0);
  driver.TagScanWait.SetLongValue(0, 9);
  driver.FeedOption.SDKTagLongC::SetLong(0, 3);
  EXPECT_EQ(driver.TagScanWait.GetLongValue(0), 7);  // the set was ignored
}

// A flatbed page is not fed automatically, so neither face of the wait is
// offered for it.
TEST_F(ManualFeedView, NoScanWaitForAFlatbedPage) {
  FeedDriver d(kFlatbed | kFeeder | kAuto);
  d.Members()->m_Caps.scanWaitSupported = 1;
  d.FeedOption.SDKTagLongC::SetLong(0, 3);
  d.DocumentPlace.SDKTagLongC::SetLong(0, 2);
  EXPECT_TRUE(d.TagScanWait.IsEnabled());
  EXPECT_TRUE(d.TagScanWaitDlg.IsEnabled());
  d.DocumentPlace.SDKTagLongC::SetLong(0, 1);
  EXPECT_FALSE(d.TagScanWait.IsEnabled());
  EXPECT_FALSE(d.TagScanWaitDlg.IsEnabled());
}

// A change of these settings drops the selected user preference; a set of
// the same value or a restore of the same value keeps it.
TEST_F(FeedingTagsTest, ChangedFeedSettingsDropTheSelectedPreference) {
  Caps().scanWaitSupported = Caps().jamlessSupported = Caps().transferModeSupported = 1;
  Caps().mixedScanSupported = 1;
  driver.FeedOption.SDKTagLongC::SetLong(0, 3);
  driver.BitsPerSample.SDKTagLongC::SetLong(0, 8);  // a grey page may use the transfer mode
  SDKTagBaseC* tags[] = {&driver.FeedOption, &driver.TagScanWait, &driver.FeederJamless,
                         &driver.TransferMode, &driver.ScanMixture};
  for (SDKTagBaseC* tag : tags) {
    SCOPED_TRACE(tag->GetName());
    const long now = tag->GetLong(0);
    const long other = now == 1 ? 0 : 1;
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    tag->SetLong(0, now);
    EXPECT_EQ(driver.UserPreference.GetAscii(), "Mine");
    tag->SaveValue();
    tag->SetLong(0, other);
    EXPECT_EQ(driver.UserPreference.GetAscii(), "");
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    tag->RestoreValue();
    EXPECT_EQ(driver.UserPreference.GetAscii(), "");
    tag->SaveValue();
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    tag->RestoreValue();
    EXPECT_EQ(driver.UserPreference.GetAscii(), "Mine");
  }
}

TEST_F(FeedingTagsTest, AvailabilityFollowsTheModelsSupport) {
  for (uint8_t supported : {0, 1}) {
    Caps().jamlessSupported = Caps().mixedScanSupported = supported;
    EXPECT_EQ(driver.FeederJamless.IsEnabled(), supported != 0);
    EXPECT_EQ(driver.ScanMixture.IsEnabled(), supported != 0);
  }
}

// The transfer mode needs the model's support, a page whose type the
// scanner decides when it is black and white (unless the detailed
// settings are up), and no spread page; the scan reads a stored 1 as 0 for
// a page it cannot transfer that way. The page-type detection itself is
// offered only for a page read in colour, outside the detailed settings: a
// black-and-white page reads it off, whatever is stored, and so does not
// transfer this way there.
TEST_F(FeedingTagsTest, TransferModeAvailabilityAndItsScanView) {
  struct Case {
    uint8_t supported;
    long bits, detectPageType, spread;
    int dialogKind;
    bool enabled;
  };
  const Case cases[] = {
      {0, 8, 0, 0, 0, false}, {1, 8, 0, 0, 0, true},  {1, 1, 0, 0, 0, false},
      {1, 1, 1, 0, 0, false}, {1, 1, 0, 0, 2, true},  {1, 8, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.supported) << " " << c.bits << " "
                                    << c.detectPageType << " " << c.spread << " " << c.dialogKind);
    Caps().transferModeSupported = c.supported;
    Caps().spreadSizeSupported = Caps().spreadSizeRead = 1;
    driver.BitsPerSample.SDKTagLongC::SetLong(0, c.bits);
    driver.DetectPageType.SDKTagLongC::SetLong(0, c.detectPageType);
    driver.TagSpreadSize.SDKTagLongC::SetLong(0, c.spread);
    driver.Members()->m_nDialogKind = c.dialogKind;
    EXPECT_EQ(driver.TransferMode.IsEnabled(), c.enabled);
  }
  driver.Members()->m_nDialogKind = 0;
  // Either dialog of the detailed settings, open, counts as shown.
  driver.BitsPerSample.SDKTagLongC::SetLong(0, 1);
  driver.TagSpreadSize.SDKTagLongC::SetLong(0, 0);
  for (int dialog : {7, 34}) {
    const ui::WindowId window = 0x5000 + static_cast<ui::WindowId>(dialog);
    ASSERT_TRUE(driver.Members()->m_DialogWindows.Register(window, dialog));
    EXPECT_TRUE(driver.TransferMode.IsEnabled()) << dialog;
    driver.Members()->m_DialogWindows.Unregister(window);
    EXPECT_FALSE(driver.TransferMode.IsEnabled()) << dialog;
  }
}

// The scan reads a stored 1 as 0 for a black-and-white or compressed page;
// the application reads what it stored.
class StartedFeedingTags : public tagtest::StartedDriver {};

TEST_F(StartedFeedingTags, TheScanReadsTheTransferModeOfItsPage) {
  Caps().transferModeSupported = 1;
  // This model compresses no page in the scanner: an uncompressed grey
  // page keeps the mode, a black-and-white one does not.
  struct Case {
    long bits, scanReads;
  };
  for (const Case& c : {Case{8, 1}, Case{1, 0}}) {
    SCOPED_TRACE(c.bits);
    d.TransferMode.SDKTagLongC::SetLong(0, 1);
    d.BitsPerSample.SetLongValue(0, c.bits);
    ASSERT_EQ(d.BitsPerSample.GetLongValue(0), c.bits);
    ASSERT_EQ(d.Compression.GetLongValue(0), 1);
    EXPECT_EQ(d.TransferMode.GetLong(0), 1);
    d.BeginScanBank();
    EXPECT_EQ(d.TransferMode.GetLong(0), c.scanReads);
    d.EndScanBank();
  }
}

}  // namespace
