// Auto size, margin, border and spread tags: rows and the method and border
// lists the model allows.
#include "tags/AutoSizeMarginTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

// Looks up tags by name on a new driver and compares their number, saved flag and twain code with
// the table. The three rows with saved false, TagAutoSizeMedthodEx, MarginLengthEx and BorderMode,
// are views worked out from other tags, so there is no value of their own to store. A number of 0
// does not imply unsaved: BorderModeMethod and BorderMarginMM have neither number nor twain code
// and are saved all the same.
TEST(AutoSizeMarginTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"TagAutoSize", {.number = 1403, .saved = true, .twain = 0x8000}},
      {"TagAutoSizeMedthod", {.number = 1839, .saved = true, .twain = 0x803C}},
      {"TagAutoSizeMedthodEx", {.number = 0, .saved = false, .twain = 0}},
      {"TagAutoSizeOption", {.number = 1842, .saved = true, .twain = 0x804C}},
      {"Margin", {.number = 5316, .saved = true, .twain = 0x8006}},
      {"Marginmm", {.number = 5317, .saved = true, .twain = 0x8007}},
      {"MarginLengthEx", {.number = 0, .saved = false, .twain = 0}},
      {"BorderModeMethod", {.number = 0, .saved = true, .twain = 0}},
      {"BorderMarginMM", {.number = 0, .saved = true, .twain = 0}},
      {"BorderMode", {.number = 1811, .saved = false, .twain = 0x8031}},
      {"TagSpreadSize", {.number = 1831, .saved = true, .twain = 0x8037}},
  };
  tagtest::ExpectRows(driver, rows);
}

// Checks the method list against two capabilities. With support for choosing the method, the list
// is 0, 1 and 2; without it, 0 and the model's autoSizeMethodDisabled remain, so a disabled value
// of 2 gives 0 and 2. The default stays 0 in all three cases, and the disabled value comes
// straight from the capability even where choosing is supported.
TEST(AutoSizeMarginTags, MethodListFollowsTheModel) {
  struct Case {
    uint8_t supported;
    long disabled;
    std::vector<long> methods;
  };
  for (const Case& c : {Case{1, 1, {0, 1, 2}}, Case{0, 1, {0, 1}}, Case{0, 2, {0, 2}}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.autoSizeMethodSupported = c.supported;
    caps.autoSizeMethodDisabled = c.disabled;
    EXPECT_EQ(Values(*driver.TagAutoSizeMedthodEx.GetChoices()), c.methods);
    EXPECT_EQ(driver.TagAutoSizeMedthodEx.GetDefaultLong(0), 0);
    EXPECT_EQ(driver.TagAutoSizeMedthod.GetDisabledLong(), c.disabled);
  }
}

// Both ends of a range count as choices: -10 to 10 gives 21 entries and 0 to 4 gives 5. The
// default is a value in millimetres and not a position in the list; 3 stands at index 13 when the
// minimum is -10.
TEST(AutoSizeMarginTags, MarginRangesComeFromTheModel) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.marginMinMm = -10;
  caps.marginMaxMm = 10;
  caps.marginDefaultMm = 3;
  caps.marginDisabled = 0;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.Marginmm),
                           static_cast<SDKTagBaseC*>(&driver.MarginLengthEx)}) {
    EXPECT_EQ(tag->GetChoices()->Count(), 21u);
    EXPECT_EQ(tag->GetDefaultLong(0), 3);
  }
  caps.borderMarginMin = 0;
  caps.borderMarginMax = 4;
  caps.borderMarginDefault = 2;
  EXPECT_EQ(driver.BorderMarginMM.GetChoices()->Count(), 5u);
  EXPECT_EQ(driver.BorderMarginMM.GetDefaultLong(0), 2);
}

// With automatic size prohibited only framing is left, and BorderMode names
// the other methods "unknown".
TEST(AutoSizeMarginTags, BorderMethodsAndTheirTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.autoSizeProhibited = 0;
  EXPECT_EQ(Values(*driver.BorderModeMethod.GetChoices()), (std::vector<long>{1, 2, 3}));
  // The position in this list is one less than the method's value, because the list starts at 1:
  // index 2 holds method 3. BorderMode also has an entry for 0, so the same text stands at index 3
  // there.
  EXPECT_EQ(driver.BorderModeMethod.ChoiceToText(2, 0), "Auto-detect with Margin");
  const std::vector<const char*> open{"Standard Page Size", "Framing", "Auto-detection",
                                      "Auto-detect with Margin"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(driver.BorderMode.ChoiceToText(n, 0), open[n]);
  // The capability changes on a driver whose choices were already asked for, so lists and texts
  // have to follow the current model data and not an earlier answer.
  caps.autoSizeProhibited = 1;
  ChoicePtr methods = driver.BorderModeMethod.GetChoices();
  EXPECT_EQ(methods->Kind(), ChoiceKind::One);
  EXPECT_EQ(methods->GetLong(0), 1);
  EXPECT_EQ(driver.BorderModeMethod.ChoiceToText(0, 0), "Framing");
  // BorderMode keeps its numbering when the other methods go: framing stays at index 1, while in
  // the one-entry method list above it has moved to index 0.
  EXPECT_EQ(driver.BorderMode.ChoiceToText(1, 0), "Framing");
  EXPECT_EQ(driver.BorderMode.ChoiceToText(2, 0), "unknown");
  EXPECT_EQ(driver.BorderModeMethod.GetDisabledLong(), 1);
}

// Each margin tag labels its choices in the unit Units selects: a choice i
// of value i + minimum.
TEST(AutoSizeMarginTags, MarginLabelsFollowTheUnits) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  // With a minimum of 0 a choice's index equals its length, so index 10 is 10 mm and index 3 is 3
  // mm for all three tags.
  caps.marginMinMm = 0;
  caps.marginMaxMm = 20;
  caps.borderMarginMin = 0;
  caps.borderMarginMax = 20;
  driver.XResolution.SDKTagRatC::SetRat(0, SDKRatC(300));
  struct Case {
    long units;
    const char* ten;  // 10 mm
    const char* three;  // 3 mm
  };
  // Worked from 25.4 mm to the inch: 10 mm is 118.11 dots at 300 dpi, 0.3937 inch and 28.346
  // points of 1/72 inch; 3 mm is 35.43 dots, 0.118 inch (shown rounded up as 0.12) and 8.504
  // points. Units 4 and 7 have no label of their own and fall back to millimetres.
  const Case cases[] = {
      {0, "118 ", "35 "},  // dots at 300 dpi, truncated
      {1, "0.39\"", "0.12\""},
      {2, "1.0cm", "0.3cm"},
      {3, "28.346pt", "8.504pt"},
      {4, "10mm", "3mm"},
      {7, "10mm", "3mm"},
  };
  for (const Case& c : cases) {
    // The base-class call stores the number directly, so 3, 4 and 7, which Units does not list
    // among its choices, still reach the label code.
    driver.Units.SDKTagLongC::SetLong(0, c.units);
    for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.Marginmm),
                             static_cast<SDKTagBaseC*>(&driver.MarginLengthEx),
                             static_cast<SDKTagBaseC*>(&driver.BorderMarginMM)}) {
      EXPECT_EQ(tag->ChoiceToText(10, 0), c.ten) << tag->GetName() << " " << c.units;
      EXPECT_EQ(tag->ChoiceToText(3, 0), c.three) << tag->GetName() << " " << c.units;
    }
  }
}

// Separates the tags that switch automatic size on from those that refine it. TagAutoSize and its
// Ex view depend on the prohibition alone and stay available while the size is off, or it could
// not be switched on again. The method and the option also need their capability and an automatic
// size that is on.
TEST(AutoSizeMarginTags, AvailabilityFollowsTheModelAndTheAutomaticSize) {
  struct Case {
    int prohibited;
    uint8_t method, option;
    long autoSize;
    bool autoSizeOn, methodOn, optionOn;
  };
  for (const Case& c : {Case{0, 0, 0, 1, true, false, false}, Case{0, 1, 1, 1, true, true, true},
                        Case{0, 1, 1, 0, true, false, false}, Case{1, 1, 1, 0, false, false, false}}) {
    SCOPED_TRACE(std::to_string(c.prohibited) + std::to_string(c.method) + std::to_string(c.autoSize));
    RuvaDriverC driver;
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.autoSizeProhibited = c.prohibited;
    caps.autoSizeMethodSupported = c.method;
    caps.autoSizeOptionSupported = c.option;
    driver.TagAutoSize.SDKTagLongC::SetLong(0, c.autoSize);
    EXPECT_EQ(driver.TagAutoSize.IsEnabled(), c.autoSizeOn);
    EXPECT_EQ(driver.TagAutoSizeMedthodEx.IsEnabled(), c.autoSizeOn);
    EXPECT_EQ(driver.TagAutoSizeMedthod.IsEnabled(), c.methodOn);
    EXPECT_EQ(driver.TagAutoSizeOption.IsEnabled(), c.optionOn);
  }
}

TEST(AutoSizeMarginTags, MethodExIsAViewOfTheAutomaticSize) {
  RuvaDriverC driver;
  driver.Members()->m_Caps.autoSizeMethodSupported = 1;
  // The method while the size is detected, else 0 whatever it holds.
  driver.TagAutoSizeMedthodEx.SetLong(0, 2);
  // One write to the view sets two tags: a method other than 0 switches automatic size on and is
  // stored as the method.
  EXPECT_EQ(driver.TagAutoSize.GetLongValue(0), 1);
  EXPECT_EQ(driver.TagAutoSizeMedthod.GetLongValue(0), 2);
  EXPECT_EQ(driver.TagAutoSizeMedthodEx.GetLong(0), 2);
  driver.TagAutoSizeMedthodEx.SetLong(0, 0);
  EXPECT_EQ(driver.TagAutoSize.GetLongValue(0), 0);
  // Read through the base class because the method tag is unavailable while automatic size is off.
  // The stored 2 shows that writing 0 to the view clears the switch and leaves the method alone.
  EXPECT_EQ(driver.TagAutoSizeMedthod.SDKTagLongC::GetLong(0), 2);
  EXPECT_EQ(driver.TagAutoSizeMedthodEx.GetLong(0), 0);
}

// BorderMode is the border method while the size is detected, else 0; it
// is never offered itself, nor is the method, and the border margin only
// with the method that has one.
TEST(AutoSizeMarginTags, BorderModeIsAViewOfTheAutomaticSizeAndTheBorderMethod) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.Members()->m_Caps.autoSizeProhibited = 0;
  EXPECT_FALSE(driver.BorderMode.IsEnabled());
  EXPECT_FALSE(driver.BorderModeMethod.IsEnabled());
  struct Step {
    const char* what;
    long border;       // set through BorderMode; -1 automatic size switched on instead
    long autoSize, method, reads;
    bool marginOffered;
  };
  // The steps run on one driver and build on each other, so their order matters. Detection stores
  // method 2, switching off leaves it stored while BorderMode reads 0, and switching on through
  // TagAutoSize alone brings the 2 back. In the last step the method is still 3, yet the margin is
  // not offered because automatic size is off.
  const Step steps[] = {
      {"framing", 1, 1, 1, 1, false},
      {"detection", 2, 1, 2, 2, false},
      {"off keeps the method", 0, 0, 2, 0, false},
      {"automatic size again", -1, 1, 2, 2, false},
      {"with margin", 3, 1, 3, 3, true},
      {"off again", 0, 0, 3, 0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.border >= 0)
      driver.BorderMode.SetLong(0, s.border);
    else
      driver.TagAutoSize.SetLong(0, 1);
    EXPECT_EQ(driver.TagAutoSize.GetLong(0), s.autoSize);
    EXPECT_EQ(driver.BorderModeMethod.GetLong(0), s.method);
    EXPECT_EQ(driver.BorderMode.GetLong(0), s.reads);
    EXPECT_EQ(driver.BorderMarginMM.IsEnabled(), s.marginOffered);
  }
}

TEST(AutoSizeMarginTags, AChangedAutomaticSizeClearsTheChosenPreferenceAndKeepsThePageSize) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.PageSize.SetAsciiValue("A5 - 148 x 210 mm");
  const std::string size = driver.PageSize.GetAscii();
  // The second 1 repeats the first, so the preference name must survive it; the 0 is a real change
  // and must clear it. The first pass compares with the value read beforehand and so does not
  // depend on the tag's initial setting.
  for (const long v : {1L, 1L, 0L}) {
    // Stores the name alone, past UserPreferenceC's own SetAscii, where setting a name can load
    // that preference. It is set again on each pass because a change clears it.
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    const long before = driver.TagAutoSize.GetLong(0);
    driver.TagAutoSize.SetLong(0, v);
    EXPECT_EQ(driver.TagAutoSize.GetLong(0), v);
    EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii().empty(), before != v) << v;
    EXPECT_EQ(driver.PageSize.GetAscii(), size);
  }
}

TEST(AutoSizeMarginTags, MarginLengthExIsMarginAndItsLength) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.marginMinMm = 0;
  caps.marginMaxMm = 20;
  driver.Margin.SDKTagLongC::SetLong(0, 0);
  driver.Marginmm.SDKTagLongC::SetLong(0, 4);
  // The stored length is 4, but with Margin off the view reads 0.
  EXPECT_EQ(driver.MarginLengthEx.GetLongValue(0), 0);
  driver.MarginLengthEx.SetLongValue(0, 6);
  EXPECT_EQ(driver.Margin.GetLongValue(0), 1);
  EXPECT_EQ(driver.Marginmm.GetLongValue(0), 6);
  EXPECT_EQ(driver.MarginLengthEx.GetLongValue(0), 6);
  // Off keeps the length for the next time the margin is switched on.
  driver.MarginLengthEx.SetLongValue(0, 0);
  // A 0 written to the view means off and not a length of 0 mm, even though the range set above
  // starts at 0.
  EXPECT_EQ(driver.Margin.GetLongValue(0), 0);
  EXPECT_EQ(driver.Marginmm.GetLongValue(0), 6);
  EXPECT_EQ(driver.MarginLengthEx.GetLongValue(0), 0);
}

}  // namespace

namespace {

TEST(AutoSizeMarginTags, TheFolioIsNotOfferedWithPatchCodes) {
  struct Case {
    long patchCodes;
    bool offered;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.patchCodes);
    RuvaDriverC driver;
    // Spread-size support is switched on in both cases, which leaves the patch codes to decide the
    // result.
    driver.Members()->m_Caps.spreadSizeSupported = 1;
    driver.PatchcodeEnable.SDKTagLongC::SetLong(0, c.patchCodes);
    EXPECT_EQ(driver.TagSpreadSize.IsEnabled(), c.offered);
  }
}

TEST(AutoSizeMarginTags, AFolioLeavesBlankPagesInAndReadsOffWhileAPrescanSkipsThem) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.Members()->m_Caps.spreadSizeRead = 1;
  driver.TagBlankSkip.SDKTagLongC::SetLong(0, 1);
  // Goes through the tag's own SetLong, since clearing blank skip is a side effect of that setter.
  // The base-class writes to TagBlankSkip below then rebuild the combination the setter prevents,
  // so that reading can be checked on its own.
  driver.TagSpreadSize.SetLong(0, 1);
  EXPECT_EQ(driver.TagBlankSkip.SDKTagLongC::GetLong(0), 0) << "a folio has no blank pages to drop";
  EXPECT_EQ(driver.TagSpreadSize.GetLong(0), 1);
  // While the panel's prescan runs, a folio with blank pages skipped, or a
  // side of its own, reads off; the stored value stays.
  driver.TagBlankSkip.SDKTagLongC::SetLong(0, 1);
  // The prescan flag affects what GetLong answers and not what is stored, so the 1 reappears as
  // soon as blank skip or the prescan ends.
  driver.Members()->m_bPanelPrescan = 1;
  EXPECT_EQ(driver.TagSpreadSize.GetLong(0), 0);
  driver.TagBlankSkip.SDKTagLongC::SetLong(0, 0);
  EXPECT_EQ(driver.TagSpreadSize.GetLong(0), 1);
  driver.Members()->m_bPanelPrescan = 0;
  driver.TagBlankSkip.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(driver.TagSpreadSize.GetLong(0), 1) << "outside a scan the stored value";
}

}  // namespace

namespace {

// Margin is offered where the model has one, its margin mode allows it and
// the scanner does not deskew; its length only while it is on, and the
// combined view exactly when Margin is offered.
TEST(AutoSizeMarginTags, TheMarginFollowsTheModelItsModeAndTheDeskew) {
  struct Case {
    uint8_t supported;
    long mode, deskew, margin;
    bool marginOn, lengthOn;
  };
  // Margin modes 0 and 1 leave the margin available and mode 2 withholds it, as does deskew. The
  // length looks at Margin's stored value alone: in the third case the model has no margin, yet
  // the length is available because Margin holds 1.
  const Case cases[] = {
      {1, 0, 0, 1, true, true},  {1, 1, 0, 0, true, false}, {0, 0, 0, 1, false, true},
      {1, 2, 0, 1, false, true}, {1, 0, 1, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.supported) + " mode " + std::to_string(c.mode) + " deskew " +
                 std::to_string(c.deskew) + " margin " + std::to_string(c.margin));
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.marginSupported = c.supported;
    caps.marginMode = c.mode;
    driver.TovDeskew.SDKTagLongC::SetLong(0, c.deskew);
    driver.Margin.SDKTagLongC::SetLong(0, c.margin);
    EXPECT_EQ(driver.Margin.IsEnabled(), c.marginOn);
    EXPECT_EQ(driver.MarginLengthEx.IsEnabled(), c.marginOn);
    EXPECT_EQ(driver.Marginmm.IsEnabled(), c.lengthOn);
  }
}

// A restore that brings another margin back drops the chosen preference.
TEST(AutoSizeMarginTags, ARestoredMarginDropsTheChosenPreference) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.marginMinMm = 0;
  caps.marginMaxMm = 20;
  caps.borderMarginMax = 5;
  struct Case {
    SDKTagLongC* tag;
    long first, other;
  };
  for (const Case& c : {Case{&driver.Margin, 0, 1}, Case{&driver.Marginmm, 2, 7},
                        Case{&driver.BorderMarginMM, 0, 4}}) {
    SCOPED_TRACE(c.tag->GetName());
    c.tag->SDKTagLongC::SetLong(0, c.first);
    // Saves the first value, then stores another one. The name is set after that write, so the
    // restore is what has to clear it.
    c.tag->SaveValue();
    c.tag->SDKTagLongC::SetLong(0, c.other);
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    c.tag->RestoreValue();
    EXPECT_EQ(c.tag->SDKTagLongC::GetLong(0), c.first);
    EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii(), "");
    // The same value again keeps it.
    c.tag->SaveValue();
    // The saved value now equals the current one, so this restore changes nothing and the name
    // must stay.
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    c.tag->RestoreValue();
    EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii(), "Mine");
  }
}

// The folio needs the model's spread-size support to be offered, and its
// read switch to read as stored.
TEST(AutoSizeMarginTags, TheFolioFollowsTheModelsTwoSwitches) {
  struct Case {
    uint8_t supported, read;
    bool offered;
    long reads;
  };
  // The two switches work independently. Without support the folio is not offered but its stored 1
  // still reads as 1; without the read switch it is offered but reads 0, although 1 is stored in
  // every case.
  for (const Case& c : {Case{1, 1, true, 1}, Case{0, 1, false, 1}, Case{1, 0, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.supported) + std::to_string(c.read));
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.spreadSizeSupported = c.supported;
    caps.spreadSizeRead = c.read;
    driver.TagSpreadSize.SDKTagLongC::SetLong(0, 1);
    EXPECT_EQ(driver.TagSpreadSize.IsEnabled(), c.offered);
    EXPECT_EQ(driver.TagSpreadSize.GetLong(0), c.reads);
  }
}

}  // namespace
