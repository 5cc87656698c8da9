// Units, option, user preference, mode and auto colour tags: rows and the
// mode codes built from the model.
#include "tags/UnitsModeTags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

// Checks the mode code tags from three sides: which codes the model offers, what setting a code
// writes into the scan windows, and which code is then read back. The first fixture looks tags up
// by name on a driver that was created but not started, with a bypass in force for the whole test.
// The second starts a driver with two windows on each side and reads tags by selecting a window
// and returning to window 0. Many tests store a value through the base class's SetLong or SetAscii
// to prepare a state, and use SetLongValue where the setting itself is under test.
struct Code {
  long value;
  const char* text;  // null: not checked
};

class UnitsModeTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.NewDriver();
    // The capabilities are written after NewDriver(), and one test changes them again later, so
    // ModeEx must read them when its choices are asked for and not when the driver is created.
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.acdSupported = 1;
    caps.textEnhanceSupported = 1;
    caps.advanced2Supported = 1;
    caps.hiSpeedSupported = 0;
    caps.hardMode[0] = caps.hardMode[1] = caps.hardMode[2] = 0;
  }
  SDKTagBaseC& Tag(const char* name) {
    SDKTagBaseC* tag = driver.FindTagByName(name);
    EXPECT_NE(tag, nullptr) << name;
    return *tag;
  }
  // Compares the whole list in order, then the default held by the list itself. The ASSERT lines
  // leave only this helper, before an index could run past a shorter list; the calling test goes
  // on.
  void ExpectCodes(const char* name, const std::vector<Code>& expected, long def) {
    SDKTagBaseC& tag = Tag(name);
    ChoicePtr c = tag.GetChoices();
    ASSERT_EQ(c->Kind(), ChoiceKind::List) << name;
    ASSERT_EQ(c->ListSize(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(c->GetLong(static_cast<uint32_t>(i)), expected[i].value) << name << " " << i;
      if (expected[i].text) {
        EXPECT_EQ(tag.ChoiceToText(static_cast<int>(i), 0), expected[i].text) << name << " " << i;
      }
    }
    EXPECT_EQ(c->DefaultLong(), def) << name;
  }
  RuvaDriverC driver;
  // Declared after the driver because members are built in order and destroyed in reverse: the
  // scope gets a constructed driver and ends before the driver does.
  BypassScope bypass{&driver};  // the rows, whatever the availability
};

TEST_F(UnitsModeTagsTest, Rows) {
  // Fills the columns these four tags share, a long type and acceptance of forwarded values. The
  // kind and values columns stay empty, so ExpectRows does not check them.
  const auto row = [](uint16_t number, bool saved, uint32_t twain, long def, uint32_t count) {
    return tagtest::Columns{.number = number,
                            .type = PIX_TYPE_LONG,
                            .saved = saved,
                            .forwarded = true,
                            .twain = twain,
                            .count = count,
                            .def = def};
  };
  // The default is a value and the last column a number of choices: "Units" has 3 choices and
  // default 1, which is "Inches" in the texts checked below.
  const tagtest::Row rows[] = {
      {"Units", row(296, true, 0, 1, 3)},
      {"OptionUnit", row(1816, false, 0x18028, 0, 1)},
      {"AddUserPreferenceEnabled", row(0, false, 0, 0, 2)},
      {"UserPreferenceEnabled", row(0, false, 0, 0, 2)},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  EXPECT_EQ(Tag("Units").ChoiceToText(2, 0), "Centimeters");
}

TEST_F(UnitsModeTagsTest, UnitsTexts) {
  const std::vector<std::string> texts{"Pixels", "Inches", "Centimeters"};
  for (int n = 0; n < 3; ++n) EXPECT_EQ(driver.Units.ChoiceToText(n, 0), texts[n]);
}

// The default unit is the one the default page size is given in: inches
// for Letter, centimetres for A4.
TEST_F(UnitsModeTagsTest, TheDefaultUnitIsTheDefaultPageSizes) {
  struct Case {
    const char* size;
    long units;
  };
  for (const Case& c : {Case{"A4 - 210 x 297 mm", 2}, Case{"Letter - 8.5 x 11 in", 1}}) {
    SCOPED_TRACE(c.size);
    // The page size default is asserted before the unit is looked at, so a size text the driver
    // does not offer fails here and not as a wrong unit.
    driver.DefaultPageSize.SetAsciiValue(c.size);
    ASSERT_EQ(driver.PageSize.GetChoices()->DefaultAscii(), c.size);
    // Starts from 0, which neither case expects, so a 1 or 2 afterwards can only come from
    // SetDefaultValue().
    driver.Units.SDKTagLongC::SetLong(0, 0);
    driver.Units.SetDefaultValue();
    EXPECT_EQ(driver.Units.GetLongValue(0), c.units);
  }
}

TEST_F(UnitsModeTagsTest, ARestoredUnitDropsTheChosenPreference) {
  driver.Units.SDKTagLongC::SetLong(0, 1);
  driver.Units.SaveValue();
  // The saved unit is 1 and the current one 2, so the restore really changes the value. The
  // preference is stored last, which leaves RestoreValue() as the only step that can empty it.
  driver.Units.SDKTagLongC::SetLong(0, 2);
  driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
  driver.Units.RestoreValue();
  EXPECT_EQ(driver.Units.GetLongValue(0), 1);
  EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii(), "");
}

TEST_F(UnitsModeTagsTest, UserPreferenceIsEmptyByDefaultAndWhileDisabled) {
  SDKTagBaseC& pref = Tag("UserPreference");
  EXPECT_EQ(pref.GetType(), PIX_TYPE_ASCII);
  EXPECT_TRUE(pref.IsSaved());
  EXPECT_EQ(pref.BuildChoices()->DefaultAscii(), "");
  EXPECT_EQ(pref.GetDisabledAscii(), "");
}

TEST_F(UnitsModeTagsTest, ModeCodesFollowTheModelAndItsSupport) {
  // Two halftones (1050, 1051), text enhancement and Advanced Text
  // Enhancement II; automatic colour detection first, never the default.
  // The codes without a name of the model's are named by the Mode choice
  // of their samples and bits, text enhancement by its first mode.
  ExpectCodes("ModeEx",
              {{0x10000000, "Auto Color Detection"},
               {0x110000, "Black and White"},
               {0x110010, "Error Diffusion"},
               {0x110100, "Advanced Text Enhancement"},
               {0x110200, "Advanced Text Enhancement II"},
               {0x180000, "256-level Gray"},
               {0x380000, "24-bit Color"}},
              0x110000);

  // Swaps the support around: 0x110100 and 0x110200 must go, 0x110400 and 0x110800 must come, and
  // the plain, halftone, grey and colour codes must stay.
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.textEnhanceSupported = 0;
  caps.advanced2Supported = 0;
  caps.hiSpeedSupported = 1;
  caps.hardMode[0] = caps.hardMode[1] = caps.hardMode[2] = 1;
  // With this value set the automatic detection code leaves the list although acdSupported is
  // still 1. It is copied as a whole int32_t because the application information is a plain run of
  // bytes.
  const int32_t withhold = 1;
  std::memcpy(driver.Members()->m_AppInfo.bytes + ApplicationInformation::kAcdWithholdOffset,
              &withhold, sizeof withhold);
  ExpectCodes("ModeEx",
              {{0x110000, nullptr},
               {0x110010, nullptr},
               {0x110400, "Hard Advanced Text Enhancement II"},
               {0x110800, "Hi-Speed Text Enhancement"},
               {0x180000, nullptr},
               {0x380000, nullptr}},
              0x110000);
}

TEST_F(UnitsModeTagsTest, AcdBinaryModesAreBuiltOnce) {
  const std::vector<Code> codes{{0x110000, "Black and White"},
                                {0x110010, "Error Diffusion"},
                                {0x110100, nullptr},
                                {0x110200, "Advanced Text Enhancement II"}};
  ExpectCodes("ACDBinaryMode", codes, 0x110000);
  // Unlike ModeEx, this tag keeps the set from its first GetChoices(): 0x110200 is still listed
  // after its support is withdrawn. A test that needs other capabilities must set them before the
  // first call.
  driver.Members()->m_Caps.advanced2Supported = 0;
  ExpectCodes("ACDBinaryMode", codes, 0x110000);
}

// What a mode code writes: the format of windows 1 and -1, the halftone,
// text enhancement and its mode, the windows and the code read back.
struct ModeCase {
  const char* what;
  long code;
  long samples, bits;
  const char* dither;  // null: not checked
  long textOn, textMode;  // textMode -1: not checked
  long readBack;
};

class ModeExSetTest : public tagtest::StartedDriver {
 protected:
  // SetUp() calls this before NewDriver() and StartDriver(), so both already see these
  // capabilities. acdSupported is left as the model has it; the test that needs it off clears it
  // itself.
  void BeforeStart() override {
    Caps().textEnhanceSupported = 1;
    Caps().advanced2Supported = 1;
    Caps().hiSpeedSupported = 0;
  }
  // Every window of each side with its format, as (samples, bits).
  std::vector<std::pair<long, long>> Formats(std::initializer_list<long> windows) {
    // The results keep the order of the windows asked for, so a test can compare them with a
    // literal list. InWindow() selects window 0 again after each read.
    std::vector<std::pair<long, long>> out;
    for (long w : windows)
      out.push_back(InWindow(w, [&] {
        return std::pair{d.SamplesPerPixel.GetLongValue(0), d.BitsPerSample.GetLongValue(0)};
      }));
    return out;
  }
};

TEST_F(ModeExSetTest, EachCodeWritesItsFormatHalftoneAndTextEnhancement) {
  // The digits above the low four show the format: 0x380000 begins with 3 and 8 and writes 3
  // samples of 8 bits, 0x180000 writes 1 of 8, and the 0x11 codes write 1 of 1.
  const ModeCase cases[] = {
      {"bi-level", 0x110000, 1, 1, "None", 0, -1, 0x110000},
      {"error diffusion", 0x110010, 1, 1, "Error Diffusion", 0, -1, 0x110010},
      {"stored text mode", 0x110100, 1, 1, "None", 1, -1, 0x110100},
      {"advanced II", 0x110200, 1, 1, "None", 1, 3, 0x110200},
      // Neither hi-speed nor the hard mode on this model: plain bi-level.
      {"hi-speed unsupported", 0x110800, 1, 1, "None", 0, -1, 0x110000},
      {"hard unsupported", 0x110400, 1, 1, "None", 0, -1, 0x110000},
      {"grey", 0x180000, 1, 8, nullptr, 0, -1, 0x180000},
      {"colour", 0x380000, 3, 8, nullptr, 0, -1, 0x380000},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // From automatic colour detection, whose windows each code undoes.
    d.ModeEx.SetLongValue(0, ModeExC::kAutoColorDetection);
    // Detection left two windows a side and page-type detection on, so the counts of 1 and the 0
    // below show that the code took them back.
    d.ModeEx.SetLongValue(0, c.code);
    EXPECT_EQ(d.CurrentWindow(), 0);
    EXPECT_EQ(d.WindowCountFront.GetLongValue(0), 1);
    EXPECT_EQ(d.WindowCountBack.GetLongValue(0), 1);
    EXPECT_EQ(d.DetectPageType.GetLongValue(0), 0);
    const std::pair<long, long> format{c.samples, c.bits};
    EXPECT_EQ(Formats({1, -1}), (std::vector{format, format}));
    // A null halftone leaves out the text enhancement check as well: the grey and colour rows are
    // checked by their windows, format and code.
    if (c.dither) {
      EXPECT_EQ(InWindow(1, [&] { return d.Dither.GetAsciiValue(); }), c.dither);
      EXPECT_EQ(InWindow(1, [&] { return d.FilterTextEnhancedEx.GetLongValue(0); }), c.textOn);
    }
    if (c.textMode >= 0) {
      EXPECT_EQ(InWindow(1, [&] { return d.FilterTextEnhancedMode.GetLongValue(0); }), c.textMode);
    }
    EXPECT_EQ(d.ModeEx.GetLongValue(0), c.readBack);
  }
}

TEST_F(ModeExSetTest, AutoColorDetectionScansEachSideInColourAndInBiLevel) {
  // Turns text enhancement on in the first window beforehand, so the 0 expected further down shows
  // that detection switches it off there.
  d.ModeEx.SetLongValue(0, 0x110100);
  d.ModeEx.SetLongValue(0, ModeExC::kAutoColorDetection);
  EXPECT_EQ(d.CurrentWindow(), 0);
  EXPECT_EQ(d.WindowCountFront.GetLongValue(0), 2);
  EXPECT_EQ(d.WindowCountBack.GetLongValue(0), 2);
  EXPECT_EQ(d.DetectPageType.GetLongValue(0), 1);
  EXPECT_EQ(Formats({1, -1, 2, -2}),
            (std::vector<std::pair<long, long>>{{3, 8}, {3, 8}, {1, 1}, {1, 1}}));
  EXPECT_EQ(InWindow(1, [&] { return d.FilterTextEnhancedEx.GetLongValue(0); }), 0);
  EXPECT_EQ(d.ModeEx.GetLongValue(0), ModeExC::kAutoColorDetection);
  // Whatever the second windows say, the detection reads as its code.
  d.SelectWindow(2);
  // Gives a second window 8 bits, so it no longer has the bi-level format that detection wrote;
  // the code read back must not depend on it.
  d.BitsPerSample.SDKTagLongC::SetLong(0, 8);
  d.SelectWindow(0);
  EXPECT_EQ(d.ModeEx.GetLongValue(0), ModeExC::kAutoColorDetection);
}

TEST_F(ModeExSetTest, WithoutAutoColorSupportTheCodeChangesNoWindow) {
  Caps().acdSupported = 0;
  // Grey first, so that there is one window a side and no detection; the refused code must leave
  // both as they are.
  d.ModeEx.SetLongValue(0, 0x180000);
  d.ModeEx.SetLongValue(0, ModeExC::kAutoColorDetection);
  EXPECT_EQ(d.DetectPageType.GetLongValue(0), 0);
  EXPECT_EQ(d.WindowCountFront.GetLongValue(0), 1);
}

TEST_F(ModeExSetTest, ModeLimitLeavesOnlyBiLevelCodes) {
  // Each stored limit is followed by BuildChoices(), which makes a fresh set. The three bits
  // together remove detection, grey and colour; 0x80 alone removes only 0x180000; 0x800000 alone
  // removes at least the detection code that otherwise comes first.
  d.ModeLimit.SDKTagLongC::SetLong(0, 0x1 | 0x80 | 0x800000);
  EXPECT_EQ(tagtest::Values(*d.ModeEx.BuildChoices()),
            (std::vector<long>{0x110000, 0x110010, 0x110100, 0x110200}));
  d.ModeLimit.SDKTagLongC::SetLong(0, 0x80);
  EXPECT_EQ(tagtest::Values(*d.ModeEx.BuildChoices()),
            (std::vector<long>{0x10000000, 0x110000, 0x110010, 0x110100, 0x110200, 0x380000}));
  d.ModeLimit.SDKTagLongC::SetLong(0, 0x800000);
  // Without colour there is nothing to detect.
  EXPECT_EQ(tagtest::Values(*d.ModeEx.BuildChoices()).front(), 0x110000);
}

TEST_F(ModeExSetTest, AcdBinaryModeSetsAndReadsTheBiLevelWindows) {
  EXPECT_TRUE(d.ACDBinaryMode.IsEnabled());  // no detection
  d.ModeEx.SetLongValue(0, ModeExC::kAutoColorDetection);
  // Detection has just set up the second windows without halftone or text enhancement, which reads
  // as the plain bi-level code.
  EXPECT_EQ(d.ACDBinaryMode.GetLongValue(0), 0x110000);
  // The order matters, since each row starts from what the row before left. 0x110200 must clear
  // the error diffusion of the first row, and the closing 0x110000 must switch off the text
  // enhancement of 0x110100.
  const struct {
    long code;
    const char* dither;
    long textOn, textMode, readBack;
  } cases[] = {{0x110010, "Error Diffusion", 0, -1, 0x110010},
               {0x110200, "None", 1, 3, 0x110200},
               {0x110100, "None", 1, -1, 0x110100},
               {0x110000, "None", 0, -1, 0x110000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    d.ACDBinaryMode.SetLongValue(0, c.code);
    EXPECT_EQ(d.CurrentWindow(), 0);
    // The second windows as stored: their availability follows the main
    // window, which reads colour.
    BypassScope stored(&d);
    // One setting has to reach both sides, so the front and back bi-level windows are read
    // separately.
    for (long w : {2L, -2L}) {
      EXPECT_EQ(InWindow(w, [&] { return d.Dither.GetAsciiValue(); }), c.dither) << w;
      EXPECT_EQ(InWindow(w, [&] { return d.FilterTextEnhancedEx.GetLongValue(0); }), c.textOn) << w;
      if (c.textMode >= 0) {
        EXPECT_EQ(InWindow(w, [&] { return d.FilterTextEnhancedMode.GetLongValue(0); }), c.textMode) << w;
      }
    }
    // The bypass object lives until the end of this pass, so these reads are made under it too,
    // while the next SetLongValue() comes after its destruction.
    EXPECT_EQ(d.ACDBinaryMode.GetLongValue(0), c.readBack);
    // The colour windows keep their halftone.
    EXPECT_EQ(InWindow(1, [&] { return d.Dither.GetAsciiValue(); }), "None");
  }
}

TEST_F(ModeExSetTest, AcdLevelsAreTheBiLevelWindowsTextEnhancementLevels) {
  d.ModeEx.SetLongValue(0, ModeExC::kAutoColorDetection);
  // The levels are offered with the bi-level windows' text enhancement.
  EXPECT_FALSE(d.ACDBrightness.IsEnabled());
  // This code turns text enhancement on in windows 2 and -2, which is what makes both level tags
  // available.
  d.ACDBinaryMode.SetLongValue(0, 0x110200);
  EXPECT_TRUE(d.ACDBrightness.IsEnabled());
  EXPECT_TRUE(d.ACDContrast.IsEnabled());
  // Another window is selected on purpose: the levels must land in windows 2 and -2, and the
  // selection must still be 1 afterwards.
  d.SelectWindow(1);
  // Three above the default, so a window left at its default would not pass the comparison.
  const long brightness = d.TextEnhanceBrightness.GetDefaultLong(0) + 3;
  d.ACDBrightness.SetLongValue(0, brightness);
  d.ACDContrast.SetLongValue(0, 6);
  EXPECT_EQ(d.CurrentWindow(), 1);
  d.SelectWindow(0);
  BypassScope stored(&d);
  for (long w : {2L, -2L}) {
    EXPECT_EQ(InWindow(w, [&] { return d.TextEnhanceBrightness.GetLongValue(0); }), brightness) << w;
    EXPECT_EQ(InWindow(w, [&] { return d.TextEnhanceContrast.GetLongValue(0); }), 6) << w;
  }
  EXPECT_EQ(d.ACDBrightness.GetLongValue(0), brightness);
  EXPECT_EQ(d.ACDContrast.GetLongValue(0), 6);
  // The contrast choices must equal those TextEnhanceContrast builds with window 2 selected, so a
  // change to one tag's range has to reach the other.
  const std::vector<long> own = tagtest::Values(*d.ACDContrast.BuildChoices());
  EXPECT_EQ(own, InWindow(2, [&] { return tagtest::Values(*d.TextEnhanceContrast.BuildChoices()); }));
}

}  // namespace
