// Clean-up, deskew, crop, edge and image-quality tags: rows and the ranges
// the model gives.
#include "tags/CleanUpTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

// Checks the fixed columns of each tag on a driver that is constructed but not started. In eight
// of the rows the default and the disabled value are the same; only
// TransparentAndGroundColorRemoveManual differs, with default 4 and disabled value 0, which lies
// outside its choices 1 to 7.
TEST(CleanUpTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // Takes the columns in the order number, saved, twain, choices, default, disabled. The choices
  // come in by value and are moved on, so each row owns its list. Since def and disabled are
  // neighbouring longs, swapping them in a row would still compile.
  const auto row = [](uint16_t number, bool saved, uint32_t twain, std::vector<long> choices,
                      long def, long disabled) {
    return tagtest::Columns{.number = number,
                            .saved = saved,
                            .twain = twain,
                            .values = std::move(choices),
                            .def = def,
                            .disabled = disabled};
  };
  const tagtest::Row rows[] = {
      {"TagGomiErase", row(5144, true, 0x800B, {0, 1}, 0, 0)},
      {"TovDeskew", row(4176, true, 0x800D, {0, 1}, 0, 0)},
      {"DeskewCompatible", row(2166, false, 0x701151, {0, 1}, 0, 0)},
      {"CropDetect", row(1821, true, 0x8025, {0, 2}, 0, 0)},
      {"CropMethod", row(4194, true, 0x8026, {0}, 0, 0)},
      {"TagDeleteHole", row(1891, true, 0x8065, {0, 1}, 0, 0)},
      {"TagImageQuality", row(4737, true, 0x8079, {0, 1}, 0, 0)},
      {"TagMoireRemove", row(4189, true, 0x8070, {1, 2, 3}, 1, 1)},
      {"TransparentAndGroundColorRemoveManual",
       row(1919, true, 0x8078, {1, 2, 3, 4, 5, 6, 7}, 4, 0)},
  };
  // A fatal failure inside a helper returns from that helper only; the macro makes it end this
  // test as well.
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  // The first argument is a position in the choices, not a value: position 1 of {1, 2, 3} is the
  // moire value 2, while position 1 of {0, 1} on the next line is the quality value 1.
  EXPECT_EQ(driver.TagMoireRemove.ChoiceToText(1, 0), "High Speed Moire Reduction");
  EXPECT_EQ(driver.TagImageQuality.ChoiceToText(1, 0), "Image quality priority");
}

// Writes the limits straight into the capability record and expects the tags to list every whole
// number between them, both ends included: 1 to 5 gives five choices, -2 to 2 also five.
TEST(CleanUpTags, IntensityAndExposureRangesComeFromTheModel) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.edgeIntensityMin = 1;
  caps.edgeIntensityMax = 5;
  caps.edgeIntensityDefault = 3;
  caps.aeMin = -2;
  caps.aeMax = 2;
  // The default is 1 rather than 0, the middle of -2 to 2, so a default worked out from the range
  // instead of read from the model would fail.
  caps.aeDefault = 1;
  // The casts give both elements one pointer type; a braced list of two different pointer types
  // could not be deduced here.
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.EdgeEmphasisIntensity),
                           static_cast<SDKTagBaseC*>(&driver.EdgeEmphasisEx)}) {
    EXPECT_EQ(Values(*tag->GetChoices()), (std::vector<long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(tag->GetDefaultLong(0), 3);
    // The disabled value follows the model's default too, so a tag that is unavailable reads 3 and
    // not 0.
    EXPECT_EQ(tag->GetDisabledLong(), 3);
  }
  EXPECT_EQ(Values(*driver.AEAdjustment.GetChoices()), (std::vector<long>{-2, -1, 0, 1, 2}));
  EXPECT_EQ(driver.AEAdjustment.GetDefaultLong(0), 1);
  EXPECT_EQ(driver.AEAdjustment.GetDisabledLong(), 1);
}

}  // namespace

namespace {

// Values for m_nDialogKind. MoireChoicesAtExactly300Dpi also uses 0, which stands for neither of
// the two.
constexpr int kDialogKindSet = 1, kDialogKindMore = 2;

// A started driver of this model (two windows on each side) with the
// settings the availability rules read: the page's kind, text enhancement,
// the dialogs and the resolutions.
struct Rig {
  // The member d is constructed before this body runs, although it is declared last. The window
  // limits are written before NewDriver and StartDriver are called, so change them here and not
  // after the start.
  Rig() {
    Caps().frontWindowLimit = 2;
    Caps().backWindowLimit = 2;
    d.NewDriver();
    d.StartDriver();
  }
  // Returns the live record by reference: what a test writes here counts at the next IsEnabled,
  // GetChoices or GetLongValue, with no restart of the driver.
  ModelCapabilities& Caps() { return d.Members()->m_Caps; }
  // Works on whichever window is selected. The Hi-Speed deskew test calls it with window 1
  // selected to reach the first front window only.
  void BiLevel() {
    d.BitsPerSample.SetLongValue(0, 1);
    d.SamplesPerPixel.SetLongValue(0, 1);
  }
  void Grey() {
    d.SamplesPerPixel.SetLongValue(0, 1);
    d.BitsPerSample.SetLongValue(0, 8);
  }
  void FirstWindowInColour() {
    d.SelectWindow(1);
    // The qualified calls go to the base class and pass by any SetLong of the tags themselves, so
    // 3 samples of 8 bits are stored as they are. Window 0 is selected afterwards, whatever was
    // selected before.
    d.SamplesPerPixel.SDKTagLongC::SetLong(0, 3);
    d.BitsPerSample.SDKTagLongC::SetLong(0, 8);
    d.SelectWindow(0);
  }
  // Text enhancement on in `mode` on a bi-level page (the modes the model
  // lacks are offered for the test; the hard mode reads as itself only with
  // its whole record).
  void TextEnhancement(long mode) {
    Caps().hiSpeedSupported = 1;
    Caps().hardMode[0] = Caps().hardMode[1] = Caps().hardMode[2] = 1;
    BiLevel();
    d.FilterTextEnhancedEx.SetLongValue(0, 1);
    d.FilterTextEnhancedMode.SetLongValue(0, mode);
    // Reading both settings back shows that the driver accepted them; otherwise a case that
    // expects a tag to be off could be judged under the wrong text mode. A failure here returns
    // from this helper only, so a test that must stop wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), 1);
    ASSERT_EQ(d.FilterTextEnhancedMode.GetLongValue(0), mode);
  }
  // Only the recorded kind changes; no dialog is opened. The kind stays until the next call, so a
  // test that goes through several kinds has to set it each time.
  void Dialog(int kind) { d.Members()->m_nDialogKind = kind; }
  // Front windows have positive numbers and back windows negative ones. The call ends with window
  // 0 selected, so a test that needs another window must select it again.
  void Resolution(long window, long x, long y) {
    d.SelectWindow(window);
    d.XResolution.SetRatValue(0, SDKRatC(x));
    d.YResolution.SetRatValue(0, SDKRatC(y));
    d.SelectWindow(0);
  }
  // Gives the first window of each side, 1 and -1, the same resolution, so the sides do not differ
  // by it.
  void Resolution(long x, long y) {
    Resolution(1, x, y);
    Resolution(-1, x, y);
  }
  // Both sides scanned, the front at `front` dpi, the back at `back`.
  void Sides(long front, long back) {
    d.ScanType.SetLongValue(0, 4);
    ASSERT_EQ(d.ScanType.GetLongValue(0), 4);
    Resolution(1, front, front);
    Resolution(-1, back, back);
    // The two resolutions must differ, or this assertion fails. The tests pass 200 for the front
    // with 300, 400 or 600 for the back.
    ASSERT_FALSE(d.IsSameFrontBackSettings());
  }
  // Stores just the name, through the base class, without running any SetAscii of UserPreference
  // itself. PreferenceKept then tells whether a later change removed the name, so call this right
  // before the change under test.
  void SelectPreference() { d.UserPreference.SDKTagAsciiC::SetAscii("Mine"); }
  bool PreferenceKept() { return d.UserPreference.GetAscii() == "Mine"; }
  RuvaDriverC d;
};

class CleanUpRules : public ::testing::Test {
 protected:
  // Must stay declared before d: members are initialised in the order of declaration, and d refers
  // into t. Googletest builds a new fixture for each test, so no settings carry over between
  // tests.
  Rig t;
  RuvaDriverC& d = t.d;
};

// The model's own switches after its start: no dust or notch removal,
// deskew, edge emphasis, moire reduction up to 300 dpi, ground colour
// removal, no quality mode.
TEST_F(CleanUpRules, TheModelsFunctions) {
  const ModelCapabilities& c = t.Caps();
  EXPECT_EQ(c.gomiEraseSupported, 0);
  EXPECT_EQ(c.notchEraseSupported, 0);
  EXPECT_EQ(c.deskewSupported, 1);
  EXPECT_EQ(c.edgeEmphasisSupported, 1);
  EXPECT_EQ(c.moireSupported, 1);
  // The moire cases of Availability depend on this limit: at 300 dpi the tag is still available,
  // at 600 dpi it is not.
  EXPECT_EQ(c.moireResolutionLimit, 300);
  EXPECT_EQ(c.groundColorRemovalSupported, 1);
  EXPECT_EQ(c.imageQualitySupported, 0);
  EXPECT_FALSE(d.TagGomiErase.IsEnabled());
  EXPECT_FALSE(d.TagNotchErase.IsEnabled());
  EXPECT_TRUE(d.MedianFilter.IsEnabled());
  EXPECT_TRUE(d.TovDeskew.IsEnabled());
  EXPECT_TRUE(d.EdgeEmphasis.IsEnabled());
  EXPECT_TRUE(d.TagDeleteHole.IsEnabled());
  EXPECT_TRUE(d.CropMethod.IsEnabled());
}

// One case per rule: the settings it needs and whether the tag is then
// available.
TEST(CleanUpTags, Availability) {
  // The tag is given by name because its driver does not exist until the case runs; a pointer
  // could not be stored in the table.
  struct Case {
    const char* what;
    const char* tag;
    std::function<void(Rig&)> setUp;
    bool enabled;
  };
  // The model has neither dust nor notch removal, so their cases must switch the capability on
  // first; without it the tag would be off whatever the page or dialog. The [=] lambdas below copy
  // these two helpers.
  auto gomi = [](Rig& t) { t.Caps().gomiEraseSupported = 1; };
  auto notch = [](Rig& t) { t.Caps().notchEraseSupported = 1; };
  const Case cases[] = {
      {"gomi offered", "TagGomiErase", gomi, true},
      {"gomi, set dialog, grey page without page type", "TagGomiErase",
       [=](Rig& t) { gomi(t), t.Grey(), t.Dialog(kDialogKindSet); }, false},
      {"gomi, set dialog, bi-level page", "TagGomiErase",
       [=](Rig& t) { gomi(t), t.BiLevel(), t.Dialog(kDialogKindSet); }, true},
      // Page-type detection is offered only with the first window in colour.
      {"gomi, set dialog, grey page with page type", "TagGomiErase",
       [=](Rig& t) {
         // The colour window has to be in place before DetectPageType is set on the next line,
         // since detection is not offered without it.
         gomi(t), t.Grey(), t.Dialog(kDialogKindSet), t.FirstWindowInColour();
         t.d.DetectPageType.SetLongValue(0, 1);
       },
       true},
      {"notch offered", "TagNotchErase", notch, true},
      {"notch, set dialog, grey page", "TagNotchErase",
       [=](Rig& t) { notch(t), t.Grey(), t.Dialog(kDialogKindSet); }, false},
      {"deskew, spread page", "TovDeskew",
       [](Rig& t) {
         // DeskewCompatibleIsTovDeskew builds the same state and checks the other half of the
         // rule: the unavailable tag reads 1, not 0.
         t.Caps().spreadSizeSupported = 1;
         t.d.TagSpreadSize.SDKTagLongC::SetLong(0, 1);
       },
       false},
      {"deskew, Hi-Speed text", "TovDeskew", [](Rig& t) { t.TextEnhancement(2); }, false},
      {"deskew, Advanced II text", "TovDeskew", [](Rig& t) { t.TextEnhancement(3); }, true},
      {"deskew, Hi-Speed text, more dialog", "TovDeskew",
       [](Rig& t) { t.TextEnhancement(2), t.Dialog(kDialogKindMore); }, true},
      {"deskew, Hi-Speed text, forced", "TovDeskew",
       [](Rig& t) { t.TextEnhancement(2), t.Caps().deskewForced = 1; }, true},
      {"deskew not offered", "TovDeskew", [](Rig& t) { t.Caps().deskewSupported = 0; },
       false},
      {"deskew compatible, Hi-Speed text", "DeskewCompatible",
       [](Rig& t) { t.TextEnhancement(2); }, false},
      {"crop, Hi-Speed text", "CropDetect", [](Rig& t) { t.TextEnhancement(2); }, false},
      {"crop, Hi-Speed text, more dialog", "CropDetect",
       [](Rig& t) { t.TextEnhancement(2), t.Dialog(kDialogKindMore); }, true},
      {"edge, text mode 1", "EdgeEmphasis", [](Rig& t) { t.TextEnhancement(1); }, true},
      {"edge, text mode 3", "EdgeEmphasis", [](Rig& t) { t.TextEnhancement(3); }, false},
      {"edge, text mode 4", "EdgeEmphasis", [](Rig& t) { t.TextEnhancement(4); }, false},
      {"edge, text mode 3, more dialog", "EdgeEmphasis",
       [](Rig& t) { t.TextEnhancement(3), t.Dialog(kDialogKindMore); }, true},
      {"edge ex follows edge", "EdgeEmphasisEx", [](Rig& t) { t.TextEnhancement(2); },
       false},
      {"edge not offered", "EdgeEmphasis",
       [](Rig& t) { t.Caps().edgeEmphasisSupported = 0; }, false},
      {"intensity, edge off", "EdgeEmphasisIntensity",
       [](Rig& t) { t.d.EdgeEmphasis.SetLongValue(0, 0); }, false},
      {"intensity, edge on", "EdgeEmphasisIntensity",
       [](Rig& t) { t.d.EdgeEmphasis.SetLongValue(0, 1); }, true},
      {"exposure without automatic brightness", "AEAdjustment", [](Rig&) {}, false},
      {"quality not offered, 600 dpi", "TagImageQuality",
       [](Rig& t) { t.Resolution(600, 600); }, false},
      {"quality, 300 dpi", "TagImageQuality",
       [](Rig& t) { t.Caps().imageQualitySupported = 1, t.Resolution(300, 300); }, false},
      {"quality, 400 dpi across", "TagImageQuality",
       [](Rig& t) { t.Caps().imageQualitySupported = 1, t.Resolution(400, 300); }, true},
      {"quality, 300 dpi, more dialog", "TagImageQuality",
       [](Rig& t) {
         // Differs from the refused 300 dpi case in the dialog kind alone, so that is what makes
         // the tag available. Outside this dialog 400 dpi in one direction is enough, as the 400
         // by 300 case shows.
         t.Caps().imageQualitySupported = 1, t.Resolution(300, 300), t.Dialog(kDialogKindMore);
       },
       true},
      {"quality, back at 600 dpi", "TagImageQuality",
       [](Rig& t) { t.Caps().imageQualitySupported = 1, t.Sides(200, 600); }, true},
      {"moire, 300 dpi", "TagMoireRemove", [](Rig& t) { t.Resolution(300, 300); }, true},
      {"moire, back at 600 dpi", "TagMoireRemove", [](Rig& t) { t.Sides(200, 600); }, false},
      {"moire, 600 dpi", "TagMoireRemove", [](Rig& t) { t.Resolution(600, 600); }, false},
      {"moire, 600 dpi, more dialog", "TagMoireRemove",
       [](Rig& t) { t.Resolution(600, 600), t.Dialog(kDialogKindMore); }, true},
      {"moire, Hi-Speed text on a bi-level page", "TagMoireRemove",
       [](Rig& t) { t.TextEnhancement(2); }, false},
      {"moire, Advanced II text", "TagMoireRemove", [](Rig& t) { t.TextEnhancement(3); },
       true},
      {"moire not offered", "TagMoireRemove", [](Rig& t) { t.Caps().moireSupported = 0; },
       false},
      {"ground colour", "TransparentAndGroundColorRemoveEnable", [](Rig&) {}, true},
      {"ground colour, bi-level text", "TransparentAndGroundColorRemoveEnable",
       [](Rig& t) { t.TextEnhancement(1); }, false},
      {"ground colour, not offered", "TransparentAndGroundColorRemoveEnable",
       [](Rig& t) { t.Caps().groundColorRemovalSupported = 0; }, false},
      {"ground colour, page loaded, sides differ", "TransparentAndGroundColorRemoveEnable",
       [](Rig& t) {
         // With a page loaded, sides that differ take the tag away. The next case loads a page too
         // but leaves m_bSameFrontBack as the start set it, and the tag stays available.
         t.d.Members()->InPageLoaded = 1;
         t.d.Members()->m_bSameFrontBack = 0;
       },
       false},
      {"ground colour, page loaded, sides alike", "TransparentAndGroundColorRemoveEnable",
       [](Rig& t) { t.d.Members()->InPageLoaded = 1; }, true},
      {"ground colour, kept out of the dialog", "TransparentAndGroundColorRemoveEnable",
       [](Rig& t) {
         t.d.DisableTags.SDKTagLongC::SetLong(0, 32);
         t.d.Members()->m_bTagDialog = 1;
       },
       false},
      {"ground colour level, removal off", "TransparentAndGroundColorRemoveManual",
       [](Rig&) {}, false},
      {"ground colour level, removal on", "TransparentAndGroundColorRemoveManual",
       [](Rig& t) { t.d.TransparentAndGroundColorRemoveEnable.SetLongValue(0, 1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a driver of its own: no case leaves settings behind.
    Rig fresh;
    // The tag is part of fresh.d, so the pointer is good for this iteration only. A null result
    // ends the whole test, not just this case.
    SDKTagBaseC* tag = fresh.d.FindTagByName(c.tag);
    ASSERT_NE(tag, nullptr);
    c.setUp(fresh);
    EXPECT_EQ(tag->IsEnabled(), c.enabled);
  }
}

// TovDeskew reads off, whatever it stores, while the side order is held for
// a page and a window uses Hi-Speed text enhancement. Both sides of a sheet
// in processing leave it on: a duplex page is deskewed too.
TEST_F(CleanUpRules, DeskewReadsOffWhileTheSideOrderIsHeldUnderHiSpeedText) {
  DriverMembersC& m = *d.Members();
  // Stores 1 past the tag's own SetLong. Below, GetLong gives what the tag reports and
  // SDKTagLongC::GetLong what it stores, which is how the two are told apart.
  d.TovDeskew.SDKTagLongC::SetLong(0, 1);
  // Hi-Speed text in the first front window only.
  t.Caps().hiSpeedSupported = 1;
  d.SelectWindow(1);
  t.BiLevel();
  d.FilterTextEnhancedEx.SetLongValue(0, 1);
  d.FilterTextEnhancedMode.SetLongValue(0, 2);
  d.SelectWindow(0);
  ASSERT_TRUE(d.HasTextEnhancedMode2());
  EXPECT_EQ(d.TovDeskew.GetLong(0), 1) << "the side order is not held";
  // This state is what holds the side order here. With Hi-Speed text already on in window 1, the
  // reading drops from 1 to 0.
  m.m_ScannerState[0] = 1;
  EXPECT_EQ(d.TovDeskew.GetLong(0), 0);
  EXPECT_EQ(d.DeskewCompatible.GetLong(0), 0);
  EXPECT_EQ(d.TovDeskew.SDKTagLongC::GetLong(0), 1) << "the stored value stays";
  d.SelectWindow(1);
  // The scanner state is still 1, so the return to 1 comes from the change of text mode from 2 to
  // 1 alone.
  d.FilterTextEnhancedMode.SetLongValue(0, 1);
  d.SelectWindow(0);
  EXPECT_EQ(d.TovDeskew.GetLong(0), 1) << "no window uses Hi-Speed text";
  m.m_ScannerState[0] = 0;
  m.m_PageProcessingSet.front = m.m_PageProcessingSet.back = 1;
  m.InPageLoaded = 1;
  EXPECT_EQ(d.TovDeskew.GetLong(0), 1) << "both sides in processing";
  m.InPageLoaded = 0;
  m.m_PageProcessingSet.Clear();
}

// Sets through one tag and reads through the other, in both directions, so a value kept separately
// in either of them would be noticed.
TEST_F(CleanUpRules, DeskewCompatibleIsTovDeskew) {
  d.DeskewCompatible.SetLongValue(0, 1);
  EXPECT_EQ(d.TovDeskew.GetLongValue(0), 1);
  d.TovDeskew.SetLongValue(0, 0);
  EXPECT_EQ(d.DeskewCompatible.GetLongValue(0), 0);
  // A spread page is deskewed by the model: both read 1 while unavailable.
  t.Caps().spreadSizeSupported = 1;
  d.TagSpreadSize.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(d.TovDeskew.GetLongValue(0), 1);
  EXPECT_EQ(d.DeskewCompatible.GetLongValue(0), 1);
  // The spread page is still set, yet the reading falls from 1 to 0: a model without deskew reads
  // off before the spread page counts.
  t.Caps().deskewSupported = 0;
  EXPECT_EQ(d.DeskewCompatible.GetLongValue(0), 0);
}

TEST_F(CleanUpRules, CropDetectReadsOnUnderHiSpeedTextOutsideTheScan) {
  EXPECT_EQ(Values(*d.CropDetect.GetChoices()), (std::vector<long>{0, 2}));
  ASSERT_NO_FATAL_FAILURE(t.TextEnhancement(2));
  // The test stores no crop value, yet the tag reads 2, its "on" choice, while Hi-Speed text makes
  // it unavailable. The 0 read further down shows that the stored value was left alone.
  EXPECT_EQ(d.CropDetect.GetLongValue(0), 2);
  t.Dialog(kDialogKindMore);
  // Available again in the detailed dialog, at its stored value.
  EXPECT_EQ(d.CropDetect.GetLongValue(0), 0);
}

TEST_F(CleanUpRules, EdgeEmphasisExSwitchesTheEmphasisOn) {
  d.EdgeEmphasis.SetLongValue(0, 0);
  // The 5 differs from the model's default of 3, so the next reading shows which of the two the
  // combined tag uses.
  d.EdgeEmphasisIntensity.SDKTagLongC::SetLong(0, 5);
  // Off: the model's intensity default, whatever the intensity stores.
  EXPECT_EQ(d.EdgeEmphasisEx.GetLongValue(0), 3);
  // One set does two things: EdgeEmphasis goes from 0 to 1, and the intensity of 5 is replaced by
  // 4. From then on the combined tag reads the intensity.
  d.EdgeEmphasisEx.SetLongValue(0, 4);
  EXPECT_EQ(d.EdgeEmphasis.GetLongValue(0), 1);
  EXPECT_EQ(d.EdgeEmphasisIntensity.GetLongValue(0), 4);
  EXPECT_EQ(d.EdgeEmphasisEx.GetLongValue(0), 4);
  // The intensity reads the model's default while the emphasis is off.
  d.EdgeEmphasis.SetLongValue(0, 0);
  EXPECT_EQ(d.EdgeEmphasisIntensity.GetLongValue(0), 3);
}

TEST_F(CleanUpRules, ImageQualityIsForcedWhenTheSidesDifferAt400DpiOrMore) {
  t.Caps().imageQualitySupported = 1;
  ASSERT_NO_FATAL_FAILURE(t.Sides(200, 400));
  // Stores 0 directly, so the 1 read next can only come from the rule that forces it, not from
  // storage.
  d.TagImageQuality.SDKTagLongC::SetLong(0, 0);
  EXPECT_EQ(d.TagImageQuality.GetLongValue(0), 1);
  EXPECT_EQ(Values(*d.TagImageQuality.GetChoices()), (std::vector<long>{1}));
  ASSERT_NO_FATAL_FAILURE(t.Sides(200, 300));
  // The sides still differ, 200 against 300, but neither reaches 400 dpi, so 0 is a choice again.
  EXPECT_EQ(Values(*d.TagImageQuality.BuildChoices()), (std::vector<long>{0, 1}));
  // Both sides at 400 dpi no longer differ: nothing is forced, and the 0 stored earlier is read
  // again.
  t.Resolution(400, 400);
  EXPECT_EQ(d.TagImageQuality.GetLongValue(0), 0);
  EXPECT_EQ(Values(*d.TagImageQuality.GetChoices()), (std::vector<long>{0, 1}));
  // Unavailable, it reads 1 with the high-quality moire reduction only.
  t.Resolution(200, 200);
  EXPECT_EQ(d.TagImageQuality.GetLongValue(0), 0);
  d.TagMoireRemove.SetLongValue(0, 3);
  EXPECT_EQ(d.TagImageQuality.GetLongValue(0), 1);
  // The moire reduction is still 3, but without the capability the tag reads 0 all the same.
  t.Caps().imageQualitySupported = 0;
  EXPECT_EQ(d.TagImageQuality.GetLongValue(0), 0);
}

// At exactly 300 dpi, the model's limit, value 2 drops out and {1, 3} is left; 200 dpi or the
// detailed dialog brings it back.
TEST_F(CleanUpRules, MoireChoicesAtExactly300Dpi) {
  const struct {
    long dpi;
    int dialog;
    std::vector<long> choices;
  } cases[] = {{300, 0, {1, 3}}, {200, 0, {1, 2, 3}}, {300, kDialogKindMore, {1, 2, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    t.Resolution(c.dpi, c.dpi);
    t.Dialog(c.dialog);
    EXPECT_EQ(Values(*d.TagMoireRemove.GetChoices()), c.choices);
  }
  // After the last case the choices are {1, 2, 3}, so position 0 is value 1: for this tag 1, not
  // 0, means no reduction.
  EXPECT_EQ(d.TagMoireRemove.ChoiceToText(0, 0), "None");
}

// A change of these settings drops the selected user preference; setting
// the same value keeps it.
TEST_F(CleanUpRules, AChangedSettingDropsTheSelectedPreference) {
  SDKTagBaseC* const tags[] = {&d.TagDeleteHole, &d.TagMoireRemove};
  for (SDKTagBaseC* tag : tags) {
    SCOPED_TRACE(tag->GetName());
    const long now = tag->GetLongValue(0);
    t.SelectPreference();
    tag->SetLongValue(0, now);
    EXPECT_TRUE(t.PreferenceKept());
    // One expression serves both tags from their defaults: TagMoireRemove goes from 1 to 3,
    // TagDeleteHole from 0 to 1, each a value the tag offers.
    tag->SetLongValue(0, now == 1 ? 3 : 1);
    EXPECT_FALSE(t.PreferenceKept());
  }
  t.Caps().imageQualitySupported = 1;
  // Makes the quality tag available without raising the resolution to 400 dpi.
  t.Dialog(kDialogKindMore);
  t.SelectPreference();
  d.TagImageQuality.SetLongValue(0, 1);
  EXPECT_FALSE(t.PreferenceKept());
}

// A restore that brings another value back drops the preference too.
TEST_F(CleanUpRules, ARestoredValueDropsTheSelectedPreference) {
  SDKTagBaseC* const tags[] = {&d.MedianFilter, &d.TovDeskew, &d.CropDetect, &d.EdgeEmphasis,
                               &d.TransparentAndGroundColorRemoveEnable};
  for (SDKTagBaseC* tag : tags) {
    SCOPED_TRACE(tag->GetName());
    const long first = tag->GetLongValue(0);
    // CropDetect switches between 0 and 2; the other tags hold 0 or 1, so 1 - first gives the
    // opposite value.
    const long other = tag == &d.CropDetect ? (first == 0 ? 2 : 0) : 1 - first;
    tag->SaveValue();
    tag->SetLongValue(0, other);
    // If the tag had refused the other value, the restore would bring back the same one and there
    // would be no change to detect.
    ASSERT_EQ(tag->GetLongValue(0), other);
    // Selected only after the change above, which would itself drop the preference; now the
    // restore alone can do so.
    t.SelectPreference();
    tag->RestoreValue();
    EXPECT_EQ(tag->GetLongValue(0), first);
    EXPECT_FALSE(t.PreferenceKept());
  }
}

TEST_F(CleanUpRules, GroundColourLevelTextAndTheWindowAfterTheTest) {
  d.TransparentAndGroundColorRemoveEnable.SetLongValue(0, 1);
  EXPECT_EQ(d.TransparentAndGroundColorRemoveManual.ChoiceToText(3, 0), "4");
  d.TransparentAndGroundColorRemoveEnable.SetLongValue(0, 0);
  // The 0 is the tag's disabled value, not one of its choices 1 to 7.
  EXPECT_EQ(d.TransparentAndGroundColorRemoveManual.GetLongValue(0), 0);
  // With page-type detection the test looks at the bi-level window and
  // puts the selection back.
  d.DetectPageType.SetLongValue(0, 1);
  // A back window is selected so that a selection left on another window by IsEnabled would show
  // in the Window tag.
  d.SelectWindow(-1);
  EXPECT_TRUE(d.TransparentAndGroundColorRemoveEnable.IsEnabled());
  EXPECT_EQ(d.Window.GetLongValue(0), -1);
  d.SelectWindow(0);
}

TEST_F(CleanUpRules, OnThePanelTheTagsGreyWhileThePanelWaits) {
  EXPECT_TRUE(d.TovDeskew.IsPanelEnabled());
  EXPECT_TRUE(d.TransparentAndGroundColorRemoveEnable.IsPanelEnabled());
  // State 4 is the panel waiting for paper. The first two arguments are the same in both calls, so
  // the last one alone decides whether a tag stays usable or is greyed.
  EXPECT_TRUE(tagutil::PanelGate(true, 4, tagutil::kPanelWaitKeeps));
  EXPECT_FALSE(tagutil::PanelGate(true, 4, tagutil::kPanelWaitGreys));
}

}  // namespace
