// User preferences and page sizes of the user's own through isisscan,
// which keeps them through the driver's dialogs: what one process saves
// or adds, the next one lists, loads and scans with; what it deletes is
// gone for the next; names and sizes the driver refuses are refused with
// its words, and nothing is stored for them. A dither file is refused:
// this scanner has no dither patterns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "platform/folders.h"
#include "test_support.h"

namespace preference_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
// The test frame keeps its own windows headless; the driver's dialogs
// need the toolkit, which isisscan starts on its offscreen platform.
const std::string kWithWindows = "env -u VX_UI ";

struct Outcome {
  int status = -1;
  std::string out;  // standard output and error
};

// isisscan with `arguments` (already quoted for the shell).
Outcome Isisscan(const std::string& arguments, const std::string& environment = kWithWindows) {
  Outcome r;
  r.status = vxtest::RunCommand(environment + "'" + kIsisscan + "' " + arguments + " 2>&1", &r.out);
  return r;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

bool Says(const Outcome& r, const std::string& words) { return r.out.find(words) != std::string::npos; }

// The names --list-preferences prints, one a line.
std::vector<std::string> Listed() {
  Outcome r;
  r.status = vxtest::RunCommand(kWithWindows + "'" + kIsisscan + "' --list-preferences 2>/dev/null", &r.out);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> names;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

// One page of a generated sheet at the settings the arguments leave.
e2e::Image ScanOnePage(const std::string& arguments) {
  vxtest::ScratchDir out;
  const Outcome r = Isisscan("--scan --pages 1 --format png --out " + Q(out.path().string()) + " " + arguments,
                             "VX_FEEDER=generate:1 " + kWithWindows);
  e2e::Image page;
  EXPECT_EQ(r.status, 0) << r.out;
  std::string error;
  EXPECT_TRUE(e2e::LoadPng(out.path() / "sheet001-front.png", &page, &error)) << error << "\n" << r.out;
  return page;
}

// The dots of a size at a resolution: within the dot its rounding takes.
void ExpectDots(uint32_t dots, double inches, int dpi, const char* what) {
  EXPECT_LT(std::abs(double(dots) - inches * dpi), 1.0) << what << " " << dots;
}

// Saved in one process with the scan options given, a preference is
// listed by the next, and loading it scans as it says: colour at 150 dpi
// (a Letter page of 1275 x 1650 dots in three samples) where the
// driver's own settings scan one sample at 300 dpi; an option given with
// it still wins.
TEST(UserPreferenceOption, ASavedPreferenceComesBackInAFreshProcessAndScansAsItSays) {
  const Outcome saved = Isisscan("--save-preference 'Colour 150' --mode color --dpi 150");
  ASSERT_EQ(saved.status, 0) << saved.out;
  EXPECT_TRUE(Says(saved, "User preference 'Colour 150' saved")) << saved.out;
  EXPECT_EQ(Listed(), std::vector<std::string>{"Colour 150"});

  const e2e::Image own = ScanOnePage("");
  EXPECT_EQ(own.channels, 1u);
  EXPECT_EQ(own.width, 2550u);

  const e2e::Image preferred = ScanOnePage("--preference 'Colour 150'");
  EXPECT_EQ(preferred.channels, 3u);
  EXPECT_EQ(preferred.width, 1275u);
  EXPECT_EQ(preferred.height, 1650u);

  const e2e::Image overridden = ScanOnePage("--preference 'Colour 150' --dpi 100");
  EXPECT_EQ(overridden.channels, 3u);
  EXPECT_EQ(overridden.width, 850u);
}

// Saving under a name in use replaces the preference; a deleted one is
// listed no more and cannot be loaded, the other staying; deleting or
// loading a name never saved is refused with the names there are.
TEST(UserPreferenceOption, ADeletedPreferenceIsGoneAndTheOthersStay) {
  ASSERT_EQ(Isisscan("--save-preference Office --dpi 200").status, 0);
  ASSERT_EQ(Isisscan("--save-preference Home --dpi 100").status, 0);
  const Outcome again = Isisscan("--save-preference Office --dpi 150");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(Says(again, "'Office' saved in place of the one of that name")) << again.out;
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Home", "Office"}));
  EXPECT_EQ(ScanOnePage("--preference Office").width, 1275u);

  const Outcome deleted = Isisscan("--delete-preference Office");
  ASSERT_EQ(deleted.status, 0) << deleted.out;
  EXPECT_TRUE(Says(deleted, "User preference 'Office' deleted")) << deleted.out;
  EXPECT_EQ(Listed(), std::vector<std::string>{"Home"});
  EXPECT_EQ(ScanOnePage("--preference Home").width, 850u);
  for (const char* option : {"--preference", "--delete-preference"}) {
    SCOPED_TRACE(option);
    const Outcome r = Isisscan(std::string(option) + " Office");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(Says(r, "no such user preference; it has 'Home'")) << r.out;
  }
}

// Names the driver refuses keep its dialog open with its words, which
// isisscan passes on; a name longer than the dialog's field is refused
// before the field would cut it; blanks around a name are not kept.
TEST(UserPreferenceOption, NamesTheDriverRefusesAreRefusedAndNothingIsSaved) {
  struct Case {
    std::string name;
    std::string says;
  };
  const Case cases[] = {
      {"Back\\slash", "the driver refuses the name: Invalid name."},
      {"   ", "the driver refuses the name: Invalid name."},
      {"", "the driver refuses the name: Invalid name."},
      {std::string(33, 'n'), "a name takes at most 32 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Isisscan("--save-preference " + Q(c.name));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(Says(r, c.says)) << r.out;
  }
  EXPECT_TRUE(Listed().empty());
  const Outcome spaced = Isisscan("--save-preference '  Spaced out  '");
  ASSERT_EQ(spaced.status, 0) << spaced.out;
  EXPECT_TRUE(Says(spaced, "User preference 'Spaced out' saved")) << spaced.out;
  EXPECT_EQ(Listed(), std::vector<std::string>{"Spaced out"});
  // A control character inside a name is the driver's to keep; the list
  // shows it as a code, one name a line still.
  const Outcome tabbed = Isisscan("--save-preference \"$(printf 'Tab\\there')\"");
  ASSERT_EQ(tabbed.status, 0) << tabbed.out;
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Spaced out", "Tab\\x09here"}));
}

// With the driver's lists full (their most from the settings file), Save...
// and Custom... are offered no more and isisscan says so; once one is
// deleted there is room again.
TEST(UserPreferenceOption, AFullListTakesNoMoreUntilOneIsDeleted) {
  // One preference, and one page size beyond the scanner's eleven.
  const fs::path windows = platform::FolderPath(platform::Folder::Windows);
  fs::create_directories(windows);
  vxtest::WriteFile(windows / "setscan.ini",
                    "[VX2200A]\r\nUserPreferenceMaxCount=1\r\nCustomPageSizeMaxCount=12\r\n");
  ASSERT_EQ(Isisscan("--save-preference One").status, 0);
  ASSERT_EQ(Isisscan("--add-page-size Card:85.6x54").status, 0);
  const Outcome second = Isisscan("--save-preference Two");
  EXPECT_EQ(second.status, 2) << second.out;
  EXPECT_TRUE(Says(second, "the driver keeps no more user preferences; delete one first")) << second.out;
  const Outcome other = Isisscan("--add-page-size Ticket:60x60");
  EXPECT_EQ(other.status, 2) << other.out;
  EXPECT_TRUE(Says(other, "the driver keeps no more page sizes; delete one first")) << other.out;

  ASSERT_EQ(Isisscan("--delete-preference One --delete-page-size Card").status, 0);
  EXPECT_EQ(Isisscan("--save-preference Two --add-page-size Ticket:60x60").status, 0);
  EXPECT_EQ(Listed(), std::vector<std::string>{"Two"});
  ExpectDots(ScanOnePage("--mode gray --dpi 100 --page-size Ticket").width, 60 / 25.4, 100, "width");
}

// A size added in one process is offered to the next and scans at its
// size, in millimetres and in inches; a deleted one is offered no more,
// and deleting it again is refused.
TEST(CustomPageSizeOption, AnAddedSizeScansAtItsSizeInAFreshProcessAndADeletedOneIsGone) {
  const Outcome card = Isisscan("--add-page-size 'Index card:127x76.2'");
  ASSERT_EQ(card.status, 0) << card.out;
  EXPECT_TRUE(Says(card, "Page size 'Index card' added: 127 x 76.2 mm")) << card.out;
  const Outcome cheque = Isisscan("--add-page-size 'Cheque:6x3.5in'");
  ASSERT_EQ(cheque.status, 0) << cheque.out;

  const e2e::Image cardPage = ScanOnePage("--mode gray --dpi 200 --page-size 'Index card'");
  ExpectDots(cardPage.width, 5.0, 200, "width");
  ExpectDots(cardPage.height, 3.0, 200, "length");
  const e2e::Image chequePage = ScanOnePage("--mode gray --dpi 200 --page-size Cheque");
  EXPECT_EQ(chequePage.width, 1200u);
  EXPECT_EQ(chequePage.height, 700u);

  const Outcome deleted = Isisscan("--delete-page-size 'Index card'");
  ASSERT_EQ(deleted.status, 0) << deleted.out;
  EXPECT_TRUE(Says(deleted, "Page size 'Index card' deleted")) << deleted.out;
  const Outcome gone = Isisscan("--scan --page-size 'Index card'", "VX_FEEDER=generate:1 " + kWithWindows);
  EXPECT_EQ(gone.status, 2) << gone.out;
  const Outcome again = Isisscan("--delete-page-size 'Index card'");
  EXPECT_EQ(again.status, 2) << again.out;
  EXPECT_TRUE(Says(again, "the driver offers no such page size")) << again.out;
  EXPECT_TRUE(Says(again, "'Cheque'")) << again.out;
  EXPECT_EQ(ScanOnePage("--mode gray --dpi 100 --page-size Cheque").width, 600u);
}

// Names the driver keeps for its own sizes, sizes beyond what the scanner
// takes, malformed requests and the scanner's own sizes are refused with
// the reason, and none of them is offered afterwards.
TEST(CustomPageSizeOption, WhatTheDriverRefusesIsRefusedWithItsReason) {
  struct Case {
    std::string option;
    std::string says;
  };
  const Case cases[] = {
      {"--add-page-size 'a4 - 210 x 297 MM:100x100'", "the driver refuses the name: Invalid name."},
      {"--add-page-size 'Auto-detection:100x100'", "the driver refuses the name: Invalid name."},
      {"--add-page-size 'Back\\slash:100x100'", "the driver refuses the name: Invalid name."},
      {"--add-page-size 'Poster:300x100'", "keeps it at 216.1 mm, the largest it takes"},
      {"--add-page-size 'Stamp:100x20'", "keeps it at 53.9 mm, the smallest it takes"},
      {"--add-page-size 'Tall:5x20in'", "keeps it at 14.0 in, the largest it takes"},
      {"--add-page-size 'No size'", "--add-page-size takes NAME:WIDTHxLENGTH"},
      {"--add-page-size 'Minus:-5x100'", "--add-page-size takes NAME:WIDTHxLENGTH"},
      {"--add-page-size " + Q(std::string(33, 'n') + ":100x100"), "a name takes at most 32 characters"},
      {"--delete-page-size 'A4 - 210 x 297 mm'", "only a page size of the user's own can be deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const Outcome r = Isisscan(c.option);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(Says(r, c.says)) << r.out;
  }
  for (const char* name : {"Poster", "Stamp", "Tall", "Back"}) {
    const Outcome r = Isisscan(std::string("--delete-page-size ") + name);
    EXPECT_TRUE(Says(r, "the driver offers no such page size")) << r.out;
  }
}

// The file goes to the driver's dither request, which on this scanner finds
// no pattern to load it into: the driver's answer is what isisscan reports.
TEST(DitherFileOption, TheDriverFindsNoPatternToLoadOnThisScanner) {
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "pattern.pxh";
  vxtest::WriteFile(file, "dither\r\n\r\n2 2\r\n0 128 \r\n192 64 \r\n");
  const Outcome r = Isisscan("--dither-file " + Q(file.string()));
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Says(r, "(error -4502)")) << r.out;
  EXPECT_TRUE(Says(r, "This scanner has no dither patterns to load")) << r.out;
  EXPECT_TRUE(Says(r, "Error Diffusion")) << r.out;
}

// Without windows the dialogs cannot be worked; without a display a
// dialog for a person cannot wait beside them (nobody would see it).
TEST(UserPreferenceOption, WithoutWindowsTheDialogsCannotBeWorked) {
  struct Case {
    std::string environment, arguments, says;
  };
  const Case cases[] = {
      {"VX_UI=headless ", "--list-preferences", "VX_UI=headless asks for none"},
      {kWithWindows + "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ", "--dialog --list-preferences",
       "without a display --dialog cannot wait for a person"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome r = Isisscan(c.arguments, c.environment);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Says(r, c.says)) << r.out;
  }
}

}  // namespace preference_e2e_test
