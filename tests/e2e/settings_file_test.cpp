// Settings saved to a file by the staged isisscan come back in a fresh
// process: the tag-file messages through the kit and the driver's
// whole-driver save and restore.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/profile.h"
#include "test_support.h"

namespace settings_file_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
// The driver's own section: its module name and "-", then ScannerID, which
// is empty while no scanner has been chosen.
constexpr const char* kDriverSection = "VX2200A-";

struct Outcome {
  int status;
  std::string out;
};

Outcome Isisscan(const std::string& arguments) {
  Outcome r;
  r.status = vxtest::RunCommand("'" + kIsisscan + "' " + arguments + " 2>&1", &r.out);
  return r;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The values of -A's listing by tag name, as the listing writes them.
std::map<std::string, std::string> ListedValues(const std::string& out) {
  std::map<std::string, std::string> values;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    const size_t value = line.find(" value=");
    const size_t def = line.find(" default=", value);
    if (value == std::string::npos || def == std::string::npos) continue;
    // "%5u  NAME TYPE value=..."
    const size_t name = line.find_first_not_of(' ', line.find_first_not_of(' ') + 5);
    values[line.substr(name, line.find(' ', name) - name)] = line.substr(value + 7, def - value - 7);
  }
  return values;
}

std::map<std::string, std::string> Section(const fs::path& file, const std::string& section) {
  std::map<std::string, std::string> entries;
  for (const std::string& line : platform::profile::GetSection(file.string(), section)
                                     .value_or(std::vector<std::string>{})) {
    const size_t eq = line.find('=');
    entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

// Tags of every kind, away from their defaults: a long, a rational that
// is kept per window (window 1 first: a set there reaches window -1 too),
// a text and a long with a range (text enhancement's brightness, which
// counts only while text enhancement is on).
const std::string kSets =
    "--set FilterTextEnhancedEx=1 --set TextEnhanceBrightness=77 --set NopageTimeout=400 "
    "--set Window=1 --set XResolution=400 --set Window=-1 --set XResolution=150 "
    "--set Window=0 --set 'PageSizeEx=A5 - 148 x 210 mm' --set ScanAhead=1";
// What the listing shows of them at window 0, and at windows 1 and -1.
const std::map<std::string, std::string> kListed = {
    {"TextEnhanceBrightness", "77"},
    {"NopageTimeout", "400"},
    {"PageSizeEx", "\"A5 - 148 x 210 mm\""},
    {"ScanAhead", "1"}};
const std::map<long, std::string> kXResolutionAt = {{1, "400"}, {-1, "150"}};

class IsisscanSettings : public ::testing::Test {
 protected:
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "setscan.ini";

  // The listing at a window after the given options.
  std::map<std::string, std::string> Listing(const std::string& options, long window = 0) {
    const Outcome r = Isisscan(options + " --set Window=" + std::to_string(window) + " -A");
    EXPECT_EQ(r.status, 0) << r.out;
    return ListedValues(r.out);
  }
};

TEST_F(IsisscanSettings, SavedSettingsComeBackInAFreshProcess) {
  const Outcome saved = Isisscan(kSets + " --save-settings " + Quoted(file));
  ASSERT_EQ(saved.status, 0) << saved.out;
  EXPECT_NE(saved.out.find("Settings saved to " + file.string()), std::string::npos) << saved.out;

  // Without the file a fresh process has other values; with it, the saved.
  const auto fresh = Listing("");
  const auto restored = Listing("--restore-settings " + Quoted(file));
  for (const auto& [name, value] : kListed) {
    EXPECT_NE(fresh.at(name), value) << name << " is at its value without a restore";
    EXPECT_EQ(restored.at(name), value) << name;
  }
  for (const auto& [window, value] : kXResolutionAt) {
    EXPECT_NE(Listing("", window).at("XResolution"), value) << window;
    EXPECT_EQ(Listing("--restore-settings " + Quoted(file), window).at("XResolution"), value)
        << "window " << window;
  }
}

TEST_F(IsisscanSettings, TheFileHoldsTheDriversSectionWithAKeyPerValue) {
  vxtest::WriteFile(file, "[Other]\nKept=1\n\n[VX2200A-]\nNoSuchTag=5\n");
  ASSERT_EQ(Isisscan(kSets + " --save-settings " + Quoted(file)).status, 0);
  const auto e = Section(file, kDriverSection);
  EXPECT_EQ(e.at("TextEnhanceBrightness"), "77");
  EXPECT_EQ(e.at("NopageTimeout"), "400");
  // PageSizeEx is a face of PageSize, which keeps the text.
  EXPECT_EQ(e.at("PageSize"), "A5 - 148 x 210 mm");
  // A tag kept per window has a key per window; a rational with the
  // denominator 1 is written as its numerator.
  EXPECT_EQ(e.at("XResolution(1)"), "400");
  EXPECT_EQ(e.at("XResolution(-1)"), "150");
  EXPECT_EQ(e.count("XResolution"), 0u);
  // A count entry for a tag of more than one value.
  EXPECT_EQ(e.at("ColorMap.Length"), "768");
  EXPECT_EQ(e.count("NoSuchTag"), 0u) << "the section is replaced as a whole";
  EXPECT_EQ(platform::profile::GetString(file.string(), "Other", "Kept", ""), "1");

  // A section of the user's choice, beside the driver's own.
  ASSERT_EQ(Isisscan("--set FilterTextEnhancedEx=1 --set TextEnhanceBrightness=20 "
                     "--settings-section Mine --save-settings " +
                     Quoted(file))
                .status,
            0);
  EXPECT_EQ(Section(file, "Mine").at("TextEnhanceBrightness"), "20");
  EXPECT_EQ(Section(file, kDriverSection).at("TextEnhanceBrightness"), "77");
  EXPECT_EQ(Listing("--settings-section Mine --restore-settings " + Quoted(file))
                .at("TextEnhanceBrightness"),
            "20");
}

TEST_F(IsisscanSettings, TheCommandLineWinsOverTheRestoredSettings) {
  ASSERT_EQ(Isisscan(kSets + " --save-settings " + Quoted(file)).status, 0);
  const auto listed =
      Listing("--restore-settings " + Quoted(file) + " --set TextEnhanceBrightness=30");
  EXPECT_EQ(listed.at("TextEnhanceBrightness"), "30");
  EXPECT_EQ(listed.at("NopageTimeout"), "400");
  // Restore and save in one run: the file gets the restored values with
  // the command line's on top.
  const fs::path copy = dir.path() / "copy.ini";
  ASSERT_EQ(Isisscan("--restore-settings " + Quoted(file) +
                     " --set NopageTimeout=300 --save-settings " + Quoted(copy))
                .status,
            0);
  EXPECT_EQ(Section(copy, kDriverSection).at("TextEnhanceBrightness"), "77");
  EXPECT_EQ(Section(copy, kDriverSection).at("NopageTimeout"), "300");
}

TEST_F(IsisscanSettings, AFileWithoutTheSectionOrItsKeysLeavesTheTags) {
  vxtest::WriteFile(file, "[Other]\nTextEnhanceBrightness=12\n[VX2200A-]\nNopageTimeout=\n");
  const auto fresh = Listing("");
  const auto restored = Listing("--restore-settings " + Quoted(file));
  EXPECT_EQ(restored.at("TextEnhanceBrightness"), fresh.at("TextEnhanceBrightness"));
  EXPECT_EQ(restored.at("NopageTimeout"), fresh.at("NopageTimeout")) << "an empty value";
}

TEST_F(IsisscanSettings, FilesThatCannotBeReadOrWrittenAreReportedNotTakenForSettings) {
  struct Case {
    std::string options;
    std::string message;
  } cases[] = {
      {"--restore-settings " + Quoted(dir.path() / "missing.ini"),
       "cannot read the settings file " + (dir.path() / "missing.ini").string() +
           ": No such file or directory"},
      {"--restore-settings " + Quoted(dir.path()),
       "cannot read the settings file " + dir.path().string() + ": Is a directory"},
      {"--save-settings " + Quoted(dir.path() / "no" / "folder.ini"),
       "cannot write the settings file " + (dir.path() / "no" / "folder.ini").string() +
           ": No such file or directory"},
      {"--save-settings " + Quoted(dir.path()),
       "cannot write the settings file " + dir.path().string() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    const Outcome r = Isisscan("--set TextEnhanceBrightness=10 " + c.options);
    EXPECT_EQ(r.status, 1) << c.options << "\n" << r.out;
    EXPECT_NE(r.out.find("isisscan: " + c.message + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("TextEnhanceBrightness (1850)"), std::string::npos)
        << "nothing is done with the driver";
  }
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST_F(IsisscanSettings, ABareFileNameIsTheCurrentFoldersAndBadSectionNamesAreRefused) {
  // A bare name is a file of the current folder, not of the Windows folder.
  ASSERT_EQ(vxtest::RunCommand("cd " + Quoted(dir.path()) + " && '" + kIsisscan +
                               "' --set FilterTextEnhancedEx=1 --set TextEnhanceBrightness=55 --save-settings here.ini "
                               ">/dev/null"),
            0);
  EXPECT_EQ(Section(dir.path() / "here.ini", kDriverSection).at("TextEnhanceBrightness"), "55");

  for (const std::string& options :
       {std::string("--settings-section Mine -A"),
        "--settings-section 'a]b' --save-settings " + Quoted(file),
        "--settings-section '' --save-settings " + Quoted(file),
        std::string("--save-settings ''")}) {
    const Outcome bad = Isisscan(options);
    EXPECT_EQ(bad.status, 2) << options << "\n" << bad.out;
  }
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace settings_file_test
