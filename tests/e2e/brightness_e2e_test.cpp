// Brightness, contrast and text enhancement asked for through the staged
// isisscan: what the emulated scanner's window and scan-mode pages carry
// (its log of scans), what the page looks like, and what a settings file
// keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace brightness_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

constexpr uint32_t kDpi = 150;
constexpr int kMaxShift = 3;
// Bytes of a window descriptor: brightness, threshold, contrast, image
// composition and bits per pixel.
constexpr size_t kBrightnessAt = 22, kThresholdAt = 23, kContrastAt = 24, kCompositionAt = 25,
                 kBitsAt = 26;
constexpr uint8_t kFrontWindow = 0;
// Scan-mode pages as the emulator keeps them (the page block after its
// 4-byte header): the add-on, read-control and drop-out pages, and in the
// drop-out page the edge emphasis and the automatic-exposure intensity.
constexpr uint8_t kAddOnPage = 0x30, kReadControlPage = 0x32, kDropOutPage = 0x36;
constexpr size_t kEdgeEmphasisAt = 3, kExposureIntensityAt = 5;
constexpr uint8_t kCompositionGrey = 2;

int Mm(double mm) { return static_cast<int>(mm / 25.4 * kDpi + 0.5); }

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A feeder folder of one A4 sheet of text, a grey ramp and colour patches.
struct Sheet {
  vxtest::ScratchDir dir;
  e2e::Image side = e2e::MakeA4Side(3, kDpi);
  Sheet() { EXPECT_TRUE(e2e::WritePng(dir.path() / "sheet.png", side, kDpi)); }
};

struct Scan {
  int status = -1;
  std::string output;
  e2e::Image page;
};

// Scans the sheet's front with the options; the page as it was written.
Scan ScanSheet(const Sheet& sheet, const std::string& options) {
  Scan s;
  vxtest::ScratchDir out;
  s.status = vxtest::RunCommand(
      "VX_FEEDER=" + Quoted(sheet.dir.path()) + " " + Quoted(kIsisscan) + " --scan --out " +
          Quoted(out.path()) + " --dpi " + std::to_string(kDpi) +
          " --page-size A4 --format png " + options + " 2>&1",
      &s.output);
  std::string error;
  const fs::path file = out.path() / "sheet001-front.png";
  if (fs::exists(file)) {
    EXPECT_TRUE(e2e::LoadPng(file, &s.page, &error)) << error;
  }
  return s;
}

// What the emulated scanner held for its last SCAN, from its log of scans
// in this test's VX_HOME: the windows by identifier and the scan-mode pages
// by page code (code, length and the fourteen parameter bytes).
struct ScanRecord {
  std::map<uint8_t, std::vector<uint8_t>> windows;
  std::map<uint8_t, std::vector<uint8_t>> pages;
};

// "id:bytes;id:bytes", every number in two hex digits.
std::map<uint8_t, std::vector<uint8_t>> DecodeEntries(const std::string& field) {
  std::map<uint8_t, std::vector<uint8_t>> entries;
  for (size_t from = 0; from < field.size();) {
    size_t end = field.find(';', from);
    if (end == std::string::npos) end = field.size();
    const std::string entry = field.substr(from, end - from);
    from = end + 1;
    if (entry.size() < 3 || entry[2] != ':') continue;
    const auto id = static_cast<uint8_t>(std::stoul(entry.substr(0, 2), nullptr, 16));
    std::vector<uint8_t>& bytes = entries[id];
    for (size_t i = 3; i + 1 < entry.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoul(entry.substr(i, 2), nullptr, 16)));
  }
  return entries;
}

ScanRecord LastScan() {
  ScanRecord record;
  const char* home = std::getenv("VX_HOME");
  if (!home) return record;
  std::string last;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(home) / "devices", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() != ".scans") continue;
    const std::string text = vxtest::ReadFile(it->path());
    const size_t lineStart = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    last = text.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
  }
  if (!last.empty() && last.back() == '\n') last.pop_back();
  // VXSCAN1 <list> <id:descriptor;...> <code:page;...>
  std::vector<std::string> fields;
  for (size_t from = 0, tab;; from = tab + 1) {
    tab = last.find('\t', from);
    fields.push_back(last.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) break;
  }
  if (fields.size() < 4 || fields[0] != "VXSCAN1") return record;
  record.windows = DecodeEntries(fields[2]);
  record.pages = DecodeEntries(fields[3]);
  return record;
}

std::map<uint8_t, std::vector<uint8_t>> LastScanWindows() { return LastScan().windows; }

// The front window's brightness, threshold and contrast bytes.
struct Levels {
  int brightness = -1, threshold = -1, contrast = -1;
  bool operator==(const Levels&) const = default;
};

void PrintTo(const Levels& l, std::ostream* os) {
  *os << "brightness " << l.brightness << ", threshold " << l.threshold << ", contrast "
      << l.contrast;
}

Levels FrontWindowLevels() {
  const auto windows = LastScanWindows();
  auto it = windows.find(kFrontWindow);
  if (it == windows.end() || it->second.size() <= kBitsAt) return {};
  return {it->second[kBrightnessAt], it->second[kThresholdAt], it->second[kContrastAt]};
}

// 1..7 on the scanner's 1..255.
int DeviceContrast(int c) { return (c * 254 - 254) / 6 + 1; }

using Pages = std::map<uint8_t, std::vector<uint8_t>>;

// Brightness and contrast travel in the window alone: the scanner's
// scan-mode pages of two scans that differ only in a level are the same
// bytes, and neither asks for the scanner's automatic exposure or edge
// emphasis (their intensities stay 0).
void ExpectTheLevelsOutsideThePages(const Pages& low, const Pages& high) {
  for (uint8_t code : {kAddOnPage, kReadControlPage, kDropOutPage}) {
    SCOPED_TRACE(testing::Message() << "page 0x" << std::hex << int{code});
    ASSERT_TRUE(low.count(code)) << "not in the emulator's log";
    ASSERT_TRUE(high.count(code)) << "not in the emulator's log";
    EXPECT_EQ(low.at(code), high.at(code));
  }
  for (const Pages* pages : {&low, &high}) {
    const std::vector<uint8_t>& dropOut = pages->at(kDropOutPage);
    ASSERT_GT(dropOut.size(), kExposureIntensityAt);
    EXPECT_EQ(dropOut[kExposureIntensityAt], 0);
    EXPECT_EQ(dropOut[kEdgeEmphasisAt], 0);
  }
}

TEST(BrightnessE2e, AHigherBrightnessGivesALighterPage) {
  Sheet sheet;
  std::map<int, double> mean;
  std::map<int, Pages> pages;
  for (int brightness : {50, 200}) {
    SCOPED_TRACE(brightness);
    const Scan s = ScanSheet(sheet, "--mode gray --brightness " + std::to_string(brightness));
    ASSERT_EQ(s.status, 0) << s.output;
    EXPECT_NE(s.output.find("Brightness (1282) = " + std::to_string(brightness) + "\n"),
              std::string::npos)
        << s.output;
    ASSERT_GT(s.page.width, 0u) << s.output;
    EXPECT_EQ(FrontWindowLevels(), (Levels{brightness, brightness, DeviceContrast(4)}));
    pages[brightness] = LastScan().pages;
    // The text and the ramp, where the paper does not saturate.
    mean[brightness] = e2e::MeanLevel(s.page, Mm(20), Mm(30), Mm(170), Mm(160));
  }
  EXPECT_GT(mean[200], mean[50] + 20) << "50: " << mean[50] << ", 200: " << mean[200];
  ExpectTheLevelsOutsideThePages(pages[50], pages[200]);
}

TEST(BrightnessE2e, AHigherContrastSpreadsTheLevels) {
  Sheet sheet;
  std::map<int, double> gap;
  std::map<int, Pages> pages;
  for (int contrast : {1, 7}) {
    SCOPED_TRACE(contrast);
    const Scan s = ScanSheet(sheet, "--mode gray --contrast " + std::to_string(contrast));
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_GT(s.page.width, 0u) << s.output;
    EXPECT_EQ(FrontWindowLevels(), (Levels{128, 128, DeviceContrast(contrast)}));
    pages[contrast] = LastScan().pages;
    // Two steps of the grey ramp (sixteen steps from black to white, 10.5
    // mm each from 20 mm): a dark grey and a light grey, inside their edges.
    auto step = [&](int i) {
      return e2e::MeanLevel(s.page, Mm(20 + i * 10.5 + 2), Mm(164), Mm(6), Mm(12));
    };
    gap[contrast] = step(11) - step(4);
  }
  EXPECT_GT(gap[7], gap[1] + 10) << "1: " << gap[1] << ", 7: " << gap[7];
  ExpectTheLevelsOutsideThePages(pages[1], pages[7]);
}

TEST(BrightnessE2e, OutOfRangeValuesAreRefusedWithTheRange) {
  struct Case {
    const char* options;
    const char* message;
  };
  const Case cases[] = {
      {"--brightness 256", "isisscan: --brightness takes -2 to 255 here, not 256"},
      {"--contrast 8", "isisscan: --contrast takes 1 to 7 here, not 8"},
      {"--contrast x", "isisscan: --contrast needs a whole number, not 'x'"},
  };
  for (const Case& c : cases) {
    std::string out;
    const int status =
        vxtest::RunCommand(Quoted(kIsisscan) + " --scan --out /nonexistent --mode gray " +
                               c.options + " 2>&1",
                           &out);
    EXPECT_EQ(status, 2) << c.options << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// Both settle in the settings file and come back in a fresh process: the
// restored scan's window carries them.
TEST(BrightnessE2e, BrightnessAndContrastSurviveTheSettingsFile) {
  Sheet sheet;
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "levels.ini";
  std::string out;
  ASSERT_EQ(vxtest::RunCommand(Quoted(kIsisscan) +
                                   " --brightness 200 --contrast 6 "
                                   "--save-settings " + Quoted(file) + " 2>&1",
                               &out),
            0)
      << out;
  const Scan s = ScanSheet(sheet, "--mode gray --restore-settings " + Quoted(file) +
                                      " --get Brightness --get Contrast");
  ASSERT_EQ(s.status, 0) << s.output;
  EXPECT_NE(s.output.find("Brightness (1282) = 200\n"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("Contrast (1281) = 6\n"), std::string::npos) << s.output;
  EXPECT_EQ(FrontWindowLevels(), (Levels{200, 200, DeviceContrast(6)}));
}

// How a bi-level page agrees with the sheet thresholded at its mid level,
// at the best shift of up to kMaxShift pixels.
struct Agreement {
  double share = 0;     // pixels that agree, of the overlap
  double minInk = 1;    // the least share of a text line's ink kept
  double paperInk = 1;  // black in the blank band along the top
};

Agreement Agree(const e2e::Image& page, const e2e::Image& side) {
  const e2e::Image grey = e2e::ToGrey(side);
  const int w = static_cast<int>(std::min(page.width, grey.width));
  const int h = static_cast<int>(std::min(page.height, grey.height));
  const int border = Mm(3);
  auto black = [](uint8_t v) { return v < 128; };
  Agreement best;
  int bestDx = 0, bestDy = 0;
  for (int dy = -kMaxShift; dy <= kMaxShift; ++dy) {
    for (int dx = -kMaxShift; dx <= kMaxShift; ++dx) {
      size_t same = 0, all = 0;
      for (int y = border; y < h - border; y += 2) {
        for (int x = border; x < w - border; x += 2) {
          ++all;
          same += black(page.At(x + dx, y + dy, 0)) == black(grey.At(x, y, 0));
        }
      }
      const double share = all ? static_cast<double>(same) / all : 0;
      if (share > best.share) {
        best.share = share;
        bestDx = dx;
        bestDy = dy;
      }
    }
  }
  // Every line of text: the page's ink against the sheet's in its band.
  auto inkShare = [&](double topMm, double leftMm, double rightMm) {
    size_t sheetInk = 0, pageInk = 0;
    for (int y = Mm(topMm); y < Mm(topMm + 5.5); ++y)
      for (int x = Mm(leftMm); x < Mm(rightMm); ++x) {
        sheetInk += black(grey.At(x, y, 0));
        pageInk += black(page.At(x + bestDx, y + bestDy, 0));
      }
    return sheetInk ? static_cast<double>(pageInk) / sheetInk : 1.0;
  };
  for (double y = 30; y < 150; y += 8) best.minInk = std::min(best.minInk, inkShare(y, 20, 190));
  for (double y = 225; y < 265; y += 8) best.minInk = std::min(best.minInk, inkShare(y, 20, 170));
  size_t paperBlack = 0, paper = 0;
  for (int y = Mm(5); y < Mm(25); ++y)
    for (int x = Mm(5); x < w - Mm(5); ++x) {
      ++paper;
      paperBlack += black(page.At(x, y, 0));
    }
  best.paperInk = paper ? static_cast<double>(paperBlack) / paper : 1;
  return best;
}

class TextEnhancementE2e : public ::testing::TestWithParam<long> {};

// Text enhancement on, in each of the model's modes: the scanner sends
// grey for the driver's own binarisation, which keeps every line of text
// and clean paper.
TEST_P(TextEnhancementE2e, KeepsTheTextAndCleanPaper) {
  Sheet sheet;
  const std::string mode = std::to_string(GetParam());
  const Scan s = ScanSheet(sheet, "--mode bw --set FilterTextEnhancedMode=" + mode +
                                      " --set FilterTextEnhancedEx=1");
  ASSERT_EQ(s.status, 0) << s.output;
  EXPECT_NE(s.output.find("FilterTextEnhancedMode (1848) = " + mode + "\n"), std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("FilterTextEnhancedEx (4880) = 1\n"), std::string::npos) << s.output;
  ASSERT_GT(s.page.width, 0u) << s.output;
  ASSERT_EQ(s.page.channels, 1u);
  const auto windows = LastScanWindows();
  ASSERT_TRUE(windows.count(kFrontWindow)) << "no scan in the emulator's log";
  EXPECT_EQ(windows.at(kFrontWindow).at(kCompositionAt), kCompositionGrey);
  EXPECT_EQ(windows.at(kFrontWindow).at(kBitsAt), 8);
  const Agreement a = Agree(s.page, sheet.side);
  EXPECT_GE(a.share, 0.97);
  EXPECT_GE(a.minInk, 0.5);
  EXPECT_LE(a.paperInk, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Modes, TextEnhancementE2e, ::testing::Values(1L, 3L),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

}  // namespace brightness_e2e_test
