// Whole-driver settings save and restore: every persistent tag into one
// section of "setscan.ini" and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "settings/SettingsFile.h"
#include "settings/TagFileWalk.h"
#include "settings_test_support.h"

namespace {

using settingstest::Contains;
using settingstest::TraceTexts;
using Entries = std::map<std::string, std::string>;

// Every key and value the save walk hands out, in the walk's order.
struct Walked {
  std::vector<std::string> keys;
  // Sorted by key, so two snapshots compare equal by content alone; a key handed out twice would
  // keep its last value.
  Entries values;
};

// The walk's callback, with the Walked to fill passed as context. It returns 0 each time because a
// negative result would end the walk early.
int32_t Collect(void*, const char* key, const char* value, void* context) {
  auto* w = static_cast<Walked*>(context);
  w->keys.push_back(key);
  w->values[key] = value;
  return 0;
}

// Reads the driver's state through the save walk itself, with no file in between. The check is an
// EXPECT because gtest's ASSERT macros need a function that returns void.
Walked Snapshot(SDK_DRIVERC& d) {
  Walked w;
  EXPECT_EQ(SaveTagsWalk(d, &Collect, nullptr, &w), 0);
  return w;
}

// A section that does not exist reads as no lines, so a save that wrote nothing shows up as
// missing keys in the checks.
std::vector<std::string> SectionLines(const std::string& file, const std::string& section) {
  return platform::profile::GetSection(file, section).value_or(std::vector<std::string>{});
}

Entries SectionEntries(const std::string& file, const std::string& section) {
  Entries entries;
  for (const std::string& line : SectionLines(file, section)) {
    // Splits at the first equals sign, so a value may hold more of them: "BarType=1 2 3" gives
    // "BarType" and "1 2 3". For a line without one, npos + 1 wraps to 0 and the whole line
    // becomes both key and value.
    const size_t eq = line.find('=');
    entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

// Puts the driver into one of two clearly different states, so that a restore has something to
// undo in each tag it checks.
class SaveRestore : public settingstest::DriverTest {
 protected:
  // Values that differ from the defaults in every window and both sides,
  // in tags of every value type, single and multi-valued.
  void SetMany() {
    // Each window gets its own numbers, so a mix-up between windows shows: brightness runs 80 to
    // 120, contrast 62 down to 58 and resolution 100 to 500.
    for (long w = -2; w <= 2; ++w) {
      SetLongAt(d.BrightnessManual, w, 100 + 10 * w);
      SetLongAt(d.ContrastManual, w, 60 - w);
      // XResolution and Dither are written for the selected window. SetLongAt does its own
      // selecting and puts the previous window back, so it needs no such step.
      d.SelectWindow(w);
      d.XResolution.SetRat(0, SDKRatC(static_cast<int32_t>(300 + 100 * w), 1));
      d.Dither.SetAscii("Dither of window " + std::to_string(w));
    }
    // The loop ends on window 2; the tags below are set with window 0 current.
    d.SelectWindow(0);
    // An edited curve: one computed from its factor reads as computed.
    d.GammaModeGrayFront.SetLong(0, 0);
    d.GammaGrayFront.SetCount(256);
    for (int i = 0; i < 256; ++i) d.GammaGrayFront.SetLong(i, 255 - i);
    d.BarType.SetCount(3);
    for (int i = 0; i < 3; ++i) d.BarType.SetLong(i, i + 1);
    // The qualified name calls the base class function directly, past any override in the tag's
    // own class. One third has no exact decimal form, so it only survives if the file keeps it as
    // a fraction.
    d.XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(1, 3));
    // An area inside the one the scanner reads: a restore checks the area
    // again at the restored resolutions.
    d.ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(8));
    d.PageSize.SDKTagAsciiC::SetAscii("Custom size text");
  }
  // Something else in every one of them.
  void ChangeAll() {
    for (long w = -2; w <= 2; ++w) {
      SetLongAt(d.BrightnessManual, w, 1);
      SetLongAt(d.ContrastManual, w, 2);
      d.SelectWindow(w);
      d.XResolution.SetRat(0, SDKRatC(75, 1));
      d.Dither.SetAscii("changed");
    }
    d.SelectWindow(0);
    // Relies on the count of 256 that SetMany gave the curve, so call this after SetMany.
    for (int i = 0; i < 256; ++i) d.GammaGrayFront.SetLong(i, 7);
    // Shrinks the list from three entries to one, so the restore has to bring back the count as
    // well as the values.
    d.BarType.SetCount(1);
    d.BarType.SetLong(0, 9);
    d.XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(5, 1));
    d.PageSize.SDKTagAsciiC::SetAscii("changed");
  }
  std::string Section() { return d.DefaultSettingsSection(); }
};

TEST_F(SaveRestore, SavedSettingsComeBackAfterTheyWereChanged) {
  SetMany();
  const Walked before = Snapshot(d);
  ASSERT_EQ(d.SaveSettingsToFile(nullptr, nullptr), 0);
  ChangeAll();
  // Without a real difference here, the comparison after the restore would pass even if the
  // restore did nothing.
  ASSERT_NE(Snapshot(d).values, before.values);
  // A window other than 0 is selected, so a restore that simply ended on window 0 would be
  // noticed.
  d.SelectWindow(1);
  ASSERT_EQ(d.RestoreSettingsFromFile(nullptr, nullptr), 0);
  EXPECT_EQ(d.CurrentWindow(), 1) << "the walk puts Window back";
  EXPECT_FALSE(d.Bypass());
  const Walked after = Snapshot(d);
  // A key that has gone missing makes at() throw, which fails the test too. Keys that appear only
  // afterwards are not looked for here.
  for (const auto& [key, value] : before.values) EXPECT_EQ(after.values.at(key), value) << key;
  // The snapshots compare text made by the same walk, so an error in that walk could hide in both.
  // These checks read the tags directly against the numbers SetMany used.
  for (long w = -2; w <= 2; ++w) {
    EXPECT_EQ(LongAt(d.BrightnessManual, w), 100 + 10 * w) << w;
    EXPECT_EQ(LongAt(d.ContrastManual, w), 60 - w) << w;
    d.SelectWindow(w);
    EXPECT_EQ(d.XResolution.GetRat(0), SDKRatC(static_cast<int32_t>(300 + 100 * w), 1)) << w;
    EXPECT_EQ(d.Dither.GetAscii(), "Dither of window " + std::to_string(w));
  }
  d.SelectWindow(0);
  ASSERT_EQ(d.GammaGrayFront.GetCount(), 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(d.GammaGrayFront.GetLong(i), 255 - i) << i;
  ASSERT_EQ(d.BarType.GetCount(), 3);
  EXPECT_EQ(d.BarType.GetLong(2), 3);
  EXPECT_EQ(d.XPositionInch.GetRat(0), SDKRatC(1, 3));
  EXPECT_EQ(d.PageSize.SDKTagAsciiC::GetAscii(), "Custom size text");
}

TEST_F(SaveRestore, TheSectionHoldsOneKeyValueLinePerValueEntryInRegistryOrder) {
  SetMany();
  ASSERT_EQ(d.SaveSettingsToFile(nullptr, nullptr), 0);
  const std::string section = Section();
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(section.rfind("driver_tests-", 0), 0u) << section;
  EXPECT_EQ(section, "driver_tests-" + d.ScannerID.GetAsciiValue());
  const std::vector<std::string> lines = SectionLines(GetUserSetScanPath(), section);
  const Entries e = SectionEntries(GetUserSetScanPath(), section);
  // Window-indexed tags: one key per window; others their bare name.
  for (long w = -2; w <= 2; ++w) {
    // Window -2 gives the key "BrightnessManual(-2)", with the value 80.
    const std::string at = "(" + std::to_string(w) + ")";
    EXPECT_EQ(e.at("BrightnessManual" + at), std::to_string(100 + 10 * w));
    EXPECT_EQ(e.at("Dither" + at), "Dither of window " + std::to_string(w));
    // A ratio over 1 is written as a plain whole number, "100" for window -2, while the 1/3
    // further down keeps its denominator.
    EXPECT_EQ(e.at("XResolution" + at), std::to_string(300 + 100 * w));
  }
  EXPECT_EQ(e.count("BrightnessManual"), 0u);
  EXPECT_EQ(e.at("XPositionInch"), "1/3");
  EXPECT_EQ(e.at("PageSize"), "Custom size text");
  // A count entry before a value entry of other than one value.
  EXPECT_EQ(e.at("BarType.Length"), "3");
  EXPECT_EQ(e.at("BarType"), "1 2 3");
  EXPECT_EQ(e.at("GammaGrayFront.Length"), "256");
  std::string curve;
  for (int i = 0; i < 256; ++i) curve += (i ? " " : "") + std::to_string(255 - i);
  EXPECT_EQ(e.at("GammaGrayFront"), curve);
  // Both counts must be 0 for the sum to be 0: tags with a single value get no count entry.
  EXPECT_EQ(e.count("XPositionInch.Length") + e.count("PageSize.Length"), 0u);
  // Index of the complete line for a key, so the order of the lines can be compared as well as
  // their content.
  const auto position = [&](const std::string& key) {
    return std::find(lines.begin(), lines.end(), key + "=" + e.at(key)) - lines.begin();
  };
  EXPECT_EQ(position("BarType.Length") + 1, position("BarType"));
  EXPECT_LT(position("BrightnessManual(-2)"), position("BrightnessManual(2)"));
  // Only persistent tags, in registration order, and nothing else.
  std::vector<std::string> saved;
  // The expected names come from the registry itself, so a newly registered persistent tag needs
  // no change here.
  for (size_t i = 0; i < d.TagCount(); ++i)
    if (d.TagAt(i)->IsSaved()) saved.push_back(d.TagAt(i)->GetName());
  std::vector<std::string> order;
  for (const std::string& line : lines) {
    // Cuts "BrightnessManual(-2)=80" and "BarType.Length=3" down to the tag's name. Neighbouring
    // lines of one tag merge into one entry; a tag whose lines were scattered would appear twice
    // and fail the comparison.
    std::string name = line.substr(0, line.find_first_of("(.="));
    if (order.empty() || order.back() != name) order.push_back(name);
  }
  EXPECT_EQ(order, saved);
  EXPECT_EQ(e.count("ScannerID"), 0u);
}

TEST_F(SaveRestore, ASaveReplacesTheWholeSectionOfTheFileGiven) {
  vxtest::ScratchDir dir;
  const std::string file = (dir.path() / "settings.ini").string();
  // One stale key in the section to be replaced and one in a neighbouring section, which has to
  // survive.
  platform::profile::WriteString(file, "Mine", "NoLongerATag", "1");
  platform::profile::WriteString(file, "Other", "Kept", "1");
  ASSERT_EQ(d.SaveSettingsToFile("Mine", file.c_str()), 0);
  const Entries e = SectionEntries(file, "Mine");
  EXPECT_EQ(e.count("NoLongerATag"), 0u);
  // Equal sizes mean that nothing beyond the walk's own keys is left in the section.
  EXPECT_EQ(e.size(), Snapshot(d).values.size());
  EXPECT_EQ(platform::profile::GetString(file, "Other", "Kept", ""), "1");
  // A save to a named file must not create the driver's own section in the user's settings file as
  // well.
  EXPECT_FALSE(platform::profile::GetSection(GetUserSetScanPath(), Section()));
}

TEST_F(SaveRestore, KeysMissingOrEmptyLeaveTheirTagsAndACountKeyResizes) {
  SetMany();
  vxtest::ScratchDir dir;
  const std::string file = (dir.path() / "settings.ini").string();
  platform::profile::WriteSection(file, "S",
                                  {"BrightnessManual(1)=42", "BrightnessManual(2)=",
                                   "BarType.Length=2", "BarType=5 6 7", "XResolution(-1)=150/2",
                                   "Dither(-2)=restored text", "PageSize="});
  ASSERT_EQ(d.RestoreSettingsFromFile("S", file.c_str()), 0);
  EXPECT_EQ(LongAt(d.BrightnessManual, 1), 42);
  // 120 is what SetMany gave window 2, 100 + 10 * 2.
  EXPECT_EQ(LongAt(d.BrightnessManual, 2), 120) << "an empty value keeps the tag";
  EXPECT_EQ(LongAt(d.BrightnessManual, -1), 90) << "a missing key keeps the tag";
  // The count key says 2 while the value line lists three numbers: 5 and 6 are stored and the 7 is
  // dropped.
  ASSERT_EQ(d.BarType.GetCount(), 2);
  EXPECT_EQ(d.BarType.GetLong(0), 5);
  EXPECT_EQ(d.BarType.GetLong(1), 6);
  d.SelectWindow(-1);
  EXPECT_EQ(d.XResolution.GetRat(0), SDKRatC(150, 2));
  d.SelectWindow(-2);
  EXPECT_EQ(d.Dither.GetAscii(), "restored text");
  d.SelectWindow(0);
  EXPECT_EQ(d.PageSize.SDKTagAsciiC::GetAscii(), "Custom size text");
  // The section has no key for the curve, so its first entry is still the 255 from SetMany.
  EXPECT_EQ(d.GammaGrayFront.GetLong(0), 255);
}

TEST_F(SaveRestore, ACountKeyBeyondAnyTagOrNotANumberLeavesTheCount) {
  SetMany();
  vxtest::ScratchDir dir;
  const std::string file = (dir.path() / "settings.ini").string();
  // 65536 is the largest count taken. 4294967298 is 2 to the power 32 plus 2 and would pass for 2
  // if cut to 32 bits; the twenty-digit number does not fit 64 bits either. A sign or trailing
  // text rejects the whole key.
  struct Case {
    const char* count;
    int expected;  // the count after the restore; 3 is the one before it
  } cases[] = {
      {"2", 2},          {"0", 0},          {"65536", 65536}, {"65537", 3},
      {"2147483648", 3}, {"4294967298", 3}, {"99999999999999999999", 3},
      {"-5", 3},         {"+2", 3},         {"2x", 3},        {"x", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The case before may have left the count at 0 or 65536, so each one starts again from three
    // known values.
    d.BarType.SetCount(3);
    for (int i = 0; i < 3; ++i) d.BarType.SetLong(i, i + 1);
    platform::profile::WriteSection(file, "S",
                                    {std::string("BarType.Length=") + c.count, "BarType=5 6 7"});
    ASSERT_EQ(d.RestoreSettingsFromFile("S", file.c_str()), 0);
    ASSERT_EQ(d.BarType.GetCount(), c.expected);
    // The file offers three values, so a count of 2 stores 5 and 6, and a count of 65536 stores
    // all three. Entries past those must read 0; looking as far as index 7 is enough to see it.
    const int stored = std::min(c.expected, 3);
    for (int i = 0; i < stored; ++i) EXPECT_EQ(d.BarType.GetLong(i), 5 + i) << i;
    for (int i = stored; i < std::min(c.expected, 8); ++i) EXPECT_EQ(d.BarType.GetLong(i), 0) << i;
  }
}

TEST_F(SaveRestore, ANegativeCallbackResultStopsTheWalkAndIsTheResult) {
  struct Count {
    int calls = 0;
    std::string first;
  };
  // A lambda converts to a plain function pointer only if it captures nothing; a static variable
  // can be used without a capture.
  static Count count;
  count = {};
  auto save = [](void* first, const char*, const char*, void*) -> int32_t {
    count.first = static_cast<const char*>(first);
    // The third call answers -7, so a total of exactly 3 calls shows that the walk went no
    // further.
    return ++count.calls == 3 ? -7 : 0;
  };
  EXPECT_EQ(d.TagSaveFileEx(save, nullptr), -7);
  EXPECT_EQ(count.calls, 3);
  // Outside a whole-driver save the first argument is the section name.
  EXPECT_EQ(count.first, Section());
  count = {};
  // Hands back an empty text for each key, which leaves the tags as they are, until the fifth call
  // answers -9.
  auto restore = [](void*, const char*, const char*, char* buffer, uint32_t, void*) -> int32_t {
    buffer[0] = '\0';
    return ++count.calls == 5 ? -9 : 0;
  };
  EXPECT_EQ(d.TagRestoreFileEx(restore, nullptr), -9);
  EXPECT_EQ(count.calls, 5);
  // An aborted restore has to leave Bypass off too, just like a complete one.
  EXPECT_FALSE(d.Bypass());
}

TEST_F(SaveRestore, ValuesAreTracedWhileTheTraceIsOn) {
  // Comes before the save and restore, since their values are traced only while the log is on.
  SetWriteLog(1);
  ASSERT_EQ(d.SaveSettingsToFile(nullptr, nullptr), 0);
  ASSERT_EQ(d.RestoreSettingsFromFile(nullptr, nullptr), 0);
  const auto lines = TraceTexts();
  EXPECT_TRUE(Contains(lines, "  PageSize=" + d.PageSize.SDKTagAsciiC::GetAscii()));
  // Every selected barcode type, as the file keeps them.
  std::string types;
  // Joins the selected types with single spaces, because Contains matches whole trace lines and
  // not parts of them.
  for (const long t : d.BarType.Selected()) types += (types.empty() ? "" : " ") + std::to_string(t);
  EXPECT_TRUE(Contains(lines, "  BarType=" + types + " (default=)"));
}

// Built on LogTest and not on DriverTest, whose SetUp would already start the driver.
class SaveRestoreBeforeStart : public logtest::LogTest {};

TEST_F(SaveRestoreBeforeStart, NothingIsSavedOrRestoredBeforeTheDriverHasStarted) {
  RuvaDriverC d;
  d.NewDriver();
  SetWriteLog(1);
  // The planted 42 serves both halves: a save that ran would replace the section, and a restore
  // that ran would read it.
  platform::profile::WriteString(GetUserSetScanPath(), d.DefaultSettingsSection(),
                                 "BrightnessManual(1)", "42");
  // Skipping is no error: the call answers 0, and only the trace tells that nothing was done.
  EXPECT_EQ(d.SaveSettingsToFile(nullptr, nullptr), 0);
  EXPECT_EQ(platform::profile::GetString(GetUserSetScanPath(), d.DefaultSettingsSection(),
                                         "BrightnessManual(1)", ""),
            "42")
      << "the section is left as it was";
  const long before = d.BrightnessManual.GetLong(0);
  EXPECT_EQ(d.RestoreSettingsFromFile(nullptr, nullptr), 0);
  EXPECT_EQ(d.BrightnessManual.GetLong(0), before);
  const auto lines = TraceTexts();
  // The whole line is compared, including the file name and the number in brackets, so changing
  // any part of that text fails this test.
  EXPECT_TRUE(Contains(lines, "SaveRestore.cpp(415) : Skip TagSaveFileEx because of not DriverStarted"));
  EXPECT_TRUE(
      Contains(lines, "SaveRestore.cpp(390) : Skip TagRestoreFileEx because of not DriverStarted"));
}

}  // namespace
