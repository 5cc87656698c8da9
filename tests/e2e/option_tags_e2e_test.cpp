// Gamma curves, edge emphasis and the clean-up switches asked for through
// the staged isisscan: what the page looks like when they reach the
// scanner, and what a settings file keeps of them in a fresh process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "platform/profile.h"
#include "test_support.h"

namespace option_tags_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
// The driver's own section of a settings file while no scanner is chosen.
constexpr const char* kDriverSection = "VX2200A-";
constexpr uint32_t kDpi = 100;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome Isisscan(const std::string& arguments) {
  Outcome r;
  r.status = vxtest::RunCommand(Quoted(kIsisscan) + " " + arguments + " 2>&1", &r.out);
  return r;
}

// The values of -A's listing by tag name.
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
    const size_t name = line.find_first_not_of(' ', line.find_first_not_of(' ') + 5);
    values[line.substr(name, line.find(' ', name) - name)] = line.substr(value + 7, def - value - 7);
  }
  return values;
}

std::map<std::string, std::string> Section(const fs::path& file) {
  std::map<std::string, std::string> entries;
  for (const std::string& line : platform::profile::GetSection(file.string(), kDriverSection)
                                     .value_or(std::vector<std::string>{})) {
    const size_t eq = line.find('=');
    entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

// Replaces the value of `key` in the driver's section, as the driver's
// own dialogs would have saved another.
void SetEntry(const fs::path& file, const std::string& key, const std::string& value) {
  std::string text = vxtest::ReadFile(file);
  const std::string head = "\n" + key + "=";
  const size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos) << key;
  const size_t from = at + head.size();
  text.replace(from, text.find('\n', from) - from, value);
  vxtest::WriteFile(file, text);
}

// A feeder folder of one A4 sheet of text, a grey ramp and colour patches.
struct Sheet {
  vxtest::ScratchDir dir;
  Sheet() { EXPECT_TRUE(e2e::WritePng(dir.path() / "sheet.png", e2e::MakeA4Side(5, kDpi), kDpi)); }
};

// The sheet's front scanned in grey with the options; the page written.
e2e::Image ScanGrey(const Sheet& sheet, const std::string& options) {
  vxtest::ScratchDir out;
  std::string output;
  const int status = vxtest::RunCommand(
      "VX_FEEDER=" + Quoted(sheet.dir.path()) + " " + Quoted(kIsisscan) + " --scan --out " +
          Quoted(out.path()) + " --mode gray --dpi " + std::to_string(kDpi) +
          " --page-size A4 --format png " + options + " 2>&1",
      &output);
  EXPECT_EQ(status, 0) << output;
  e2e::Image page;
  std::string error;
  EXPECT_TRUE(e2e::LoadPng(out.path() / "sheet001-front.png", &page, &error)) << error << output;
  return page;
}

// The page's level at each tenth of its pixels, darkest first: a curve
// maps these onto each other whatever the feed did to the geometry.
std::vector<int> Deciles(const e2e::Image& page) {
  std::vector<uint8_t> levels(page.pixels.begin(), page.pixels.end());
  std::sort(levels.begin(), levels.end());
  std::vector<int> at;
  if (levels.empty()) return at;
  for (int q = 1; q < 10; ++q) at.push_back(levels[levels.size() * q / 10]);
  return at;
}

class OptionTags : public ::testing::Test {
 protected:
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "setscan.ini";
};

// Custom curves kept in a settings file reach the scanner: the grey page
// of a curve of factor 2 is the page of factor 0.5 raised to the power
// 1/4, level by level.
TEST_F(OptionTags, AGammaCurveFromTheSettingsFileTonesThePage) {
  const Outcome saved = Isisscan("--set Gamma=1 --save-settings " + Quoted(file));
  ASSERT_EQ(saved.status, 0) << saved.out;
  {
    const auto e = Section(file);
    EXPECT_EQ(e.at("Gamma"), "1");
    EXPECT_EQ(e.at("GammaModeGrayFront"), "1");
    EXPECT_EQ(e.at("GammaFactorGrayFront"), "1");
    EXPECT_EQ(e.at("GammaGrayFront.Length"), "256");
    // The curve of factor 1: the identity.
    EXPECT_EQ(e.at("GammaGrayFront").substr(0, 12), "0 1 2 3 4 5 ");
  }
  const fs::path brighter = dir.path() / "brighter.ini", darker = dir.path() / "darker.ini";
  fs::copy_file(file, brighter);
  fs::copy_file(file, darker);
  ASSERT_NO_FATAL_FAILURE(SetEntry(brighter, "GammaFactorGrayFront", "2"));
  ASSERT_NO_FATAL_FAILURE(SetEntry(darker, "GammaFactorGrayFront", "1/2"));

  // In a fresh process the restored factor computes the table.
  const fs::path again = dir.path() / "again.ini";
  ASSERT_EQ(Isisscan("--restore-settings " + Quoted(brighter) + " --save-settings " +
                     Quoted(again))
                .status,
            0);
  const std::string table = Section(again).at("GammaGrayFront");
  std::vector<int> levels;
  for (size_t from = 0; from < table.size();) {
    size_t blank = table.find(' ', from);
    if (blank == std::string::npos) blank = table.size();
    levels.push_back(std::stoi(table.substr(from, blank - from)));
    from = blank + 1;
  }
  ASSERT_EQ(levels.size(), 256u);
  EXPECT_EQ(levels[64], 128);  // trunc(256 x 0.25^0.5)
  EXPECT_EQ(levels[255], 255);

  // The scanner emphasises edges after the curve: off, the curve alone
  // maps the levels.
  Sheet sheet;
  const std::string plain = " --set EdgeEmphasis=0";
  const e2e::Image up = ScanGrey(sheet, "--restore-settings " + Quoted(brighter) + plain);
  const e2e::Image down = ScanGrey(sheet, "--restore-settings " + Quoted(darker) + plain);
  const std::vector<int> u = Deciles(up), d = Deciles(down);
  ASSERT_EQ(u.size(), d.size());
  int compared = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    if (d[i] < 16 || d[i] > 240) continue;
    const double expected = 256 * std::pow(d[i] / 256.0, 0.25);
    EXPECT_NEAR(u[i], expected, 4) << "decile " << i + 1 << " of the darker page at " << d[i];
    ++compared;
  }
  EXPECT_GE(compared, 2) << "too few mid-tones on the page";

  // Without custom curves the factor is not used.
  SetEntry(brighter, "Gamma", "0");
  SetEntry(darker, "Gamma", "0");
  EXPECT_EQ(Deciles(ScanGrey(sheet, "--restore-settings " + Quoted(brighter))),
            Deciles(ScanGrey(sheet, "--restore-settings " + Quoted(darker))));
}

// Edge emphasis at the scanner: on at the strongest intensity the strokes'
// edges are steeper; off, the kept intensity does not reach the scanner.
TEST_F(OptionTags, EdgeEmphasisOffLeavesTheEdgesAsTheyCome) {
  Sheet sheet;
  const double off = e2e::Sharpness(ScanGrey(sheet, "--set EdgeEmphasis=0"));
  const double strong =
      e2e::Sharpness(ScanGrey(sheet, "--set EdgeEmphasis=1 --set EdgeEmphasisIntensity=5"));
  const double offKept = e2e::Sharpness(
      ScanGrey(sheet, "--set EdgeEmphasis=1 --set EdgeEmphasisIntensity=5 --set EdgeEmphasis=0"));
  EXPECT_GT(strong, off * 1.05);
  EXPECT_NEAR(offKept, off, off * 0.01);
}

// The switches an application sets come back from the settings file in a
// fresh process; the second name of deskew follows the first.
TEST_F(OptionTags, CleanUpSettingsComeBackInAFreshProcess) {
  const std::map<std::string, std::string> kept = {
      {"TagMoireRemove", "3"},
      {"MedianFilter", "1"},
      {"TovDeskew", "1"},
      {"DeskewCompatible", "1"},
      {"CropDetect", "2"},
      {"TagDeleteHole", "1"},
      {"EdgeEmphasisIntensity", "5"},
      {"TransparentAndGroundColorRemoveEnable", "1"},
      {"TransparentAndGroundColorRemoveManual", "6"},
      {"Gamma", "1"},
  };
  std::string sets;
  for (const auto& [name, value] : kept)
    if (name != "DeskewCompatible") sets += " --set " + name + "=" + value;
  const Outcome saved = Isisscan(sets + " --save-settings " + Quoted(file));
  ASSERT_EQ(saved.status, 0) << saved.out;
  EXPECT_EQ(Section(file).count("DeskewCompatible"), 0u);

  const Outcome fresh = Isisscan("-A");
  const Outcome restored = Isisscan("--restore-settings " + Quoted(file) + " -A");
  ASSERT_EQ(restored.status, 0) << restored.out;
  const auto before = ListedValues(fresh.out), after = ListedValues(restored.out);
  for (const auto& [name, value] : kept) {
    EXPECT_NE(before.at(name), value) << name << " is at its value without a restore";
    EXPECT_EQ(after.at(name), value) << name;
  }

  // Switched off, the level of the ground colour reads 0 and deskew's
  // second name reads what deskew reads.
  const auto off = ListedValues(Isisscan("--set TransparentAndGroundColorRemoveEnable=0 "
                                         "--set DeskewCompatible=1 -A")
                                    .out);
  EXPECT_EQ(off.at("TransparentAndGroundColorRemoveManual"), "0");
  EXPECT_EQ(off.at("TovDeskew"), "1");
}

}  // namespace option_tags_e2e_test
