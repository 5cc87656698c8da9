// sticpl on the emulated scanner: scripted runs of its Maintenance page,
// checked against what isisscan --info reads through the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "test_support.h"

namespace sticpl_e2e_test {

const std::string kBin = std::string(VX_STAGE_DIR) + "/bin/";
// The test program's main sets VX_UI to headless and its children inherit that, so it is taken out
// again here for sticpl to bring up its windows, which Qt then draws off screen.
const std::string kWithWindows = "env -u VX_UI QT_QPA_PLATFORM=offscreen ";
constexpr const char* kSheet = "wait TORVI VX-2200A USB Properties\nuntil 1003\n";

// Finds the value behind a label that starts a line. The line break put in front of the text lets
// the first line match like the others, while a label in mid-line is passed over. "Firmware: 1.07"
// gives "1.07"; a missing label gives a text that names it, so the failed comparison shows which
// line was absent.
std::string Field(const std::string& screen, const std::string& label) {
  const std::string text = "\n" + screen;
  const size_t at = text.find("\n" + label + ":");
  if (at == std::string::npos) return "(no line " + label + ")";
  size_t value = at + label.size() + 2;
  while (value < text.size() && text[value] == ' ') ++value;
  // On a last line without a line break find gives npos, and substr cuts the huge count at the end
  // of the text.
  return text.substr(value, text.find('\n', value) - value);
}

std::string Info() {
  std::string out;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a string.
  EXPECT_EQ(vxtest::RunCommand("'" + kBin + "isisscan' --info 2>&1", &out), 0) << out;
  return out;
}

// The number before " sheets".
std::string Count(const std::string& field) { return field.substr(0, field.find(' ')); }

// Plays `lines` on sticpl; its exit status, with what it said in *out.
int Play(const std::string& lines, std::string* out, const std::string& shots = "") {
  // Has to outlive RunCommand, since the script is removed together with this folder.
  vxtest::ScratchDir dir;
  const std::filesystem::path script = dir.path() / "script";
  vxtest::WriteFile(script, lines);
  std::string command = kWithWindows + "'" + kBin + "sticpl' --script '" + script.string() + "'";
  if (!shots.empty()) command += " --screenshots '" + shots + "'";
  return vxtest::RunCommand(command + " 2>&1", out);
}

void Configure(const std::string& settings) {
  // Replaces the whole file, so the settings of an earlier call do not carry over.
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                    "Image\\0000 " + settings + "\n");
}

TEST(Sticpl, ThePageShowsTheCountsOfInfoAndBothGrowByTheSheetsOfAScan) {
  // Round 0 compares the page with --info and then feeds three sheets; round 1 compares again on
  // the new counts, so a page that showed fixed numbers would fail there.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string screen = Info();
    const std::string total = Count(Field(screen, "Total counter"));
    const std::string rollers = Count(Field(screen, "Roller counter"));
    std::string out;
    EXPECT_EQ(Play(std::string(kSheet) + "expect 1003 " + total + "\nexpect 1004 " + rollers +
                       "\ncontains 1007 Feed long documents in Manual Feed Mode.\nkey Escape\n",
                   &out),
              0)
        << out;
    if (round == 0) {
      vxtest::ScratchDir pages;
      ASSERT_EQ(vxtest::RunCommand("VX_FEEDER=generate:3 '" + kBin + "isisscan' --scan --mode bw --dpi 100 "
                                   "--discard --out '" + pages.path().string() + "' 2>&1", &out),
                0)
          << out;
      // A total of 120 before the scan has to read 123 after it.
      EXPECT_EQ(Count(Field(Info(), "Total counter")), std::to_string(std::stoul(total) + 3));
    }
  }
}

TEST(Sticpl, ResetAnsweredYesLeavesNoSheetsOnTheRollers) {
  std::string out;
  // The sheet is left with Escape and --info must still read 0 afterwards: the reset counts from
  // the moment it is answered, not from accepting the sheet.
  EXPECT_EQ(Play(std::string(kSheet) + "click 1000\nwait Torvi VX-2200A\nexpect 65535 Reset the counter?\n"
                 "click 6\nwait TORVI VX-2200A USB Properties\nexpect 1004 0\nkey Escape\n", &out),
            0)
      << out;
  EXPECT_EQ(Field(Info(), "Roller counter"), "0 sheets since the rollers were changed");
}

TEST(Sticpl, TheLongestDocumentIsChosenAndReadBack) {
  vxtest::ScratchDir shots;
  std::string out;
  // Enter accepts the choice. The later run that only reads the page back leaves with Escape, so
  // it finds what was stored here.
  EXPECT_EQ(Play(std::string(kSheet) + "checked 1001\nhidden 1005\nclick 1002\nenabled 1007\nshot chosen\nkey Enter\n",
                 &out, shots.path().string()),
            0)
      << out;
  EXPECT_EQ(Field(Info(), "Longest document"), "1000 mm (long paper: yes)");
  EXPECT_TRUE(std::filesystem::exists(shots.path() / "02-chosen.png"));
  EXPECT_EQ(Play(std::string(kSheet) + "checked 1002\nunchecked 1001\nkey Escape\n", &out), 0) << out;

  // Choice 1005 was hidden under the default settings; with this firmware it must be shown and can
  // be picked.
  Configure("firmware=1.07");
  EXPECT_EQ(Field(Info(), "Firmware"), "1.07");
  EXPECT_EQ(Play(std::string(kSheet) + "shown 1005\nclick 1005\nkey Enter\n", &out), 0) << out;
  EXPECT_EQ(Count(Field(Info(), "Longest document")), "3000");

  // 3000000 stays stored, but firmware 1.06 has no such length.
  Configure("firmware=1.06");
  EXPECT_EQ(Play(std::string(kSheet) + "hidden 1005\nchecked 1001\ndisabled 1007\nkey Escape\n", &out), 0)
      << out;
}

TEST(Sticpl, WhatCannotBeShownIsRefused) {
  struct Case {
    const char* arguments;
    int status;
    const char* said;
  } cases[] = {
      {"--device Image\\\\9999 --script /dev/null", 1, "the device Image\\9999 is not listed"},
      {"--screenshots x", 2, "--screenshots needs --script"},
      {"--bogus", 2, "unknown or incomplete argument --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string out;
    // The arguments are not quoted, so the shell splits them and takes one level of backslashes:
    // four in the source are two in the string and one in Image\9999. Status 1 stands for a device
    // that is not listed, 2 for an unusable command line.
    EXPECT_EQ(vxtest::RunCommand(kWithWindows + "'" + kBin + "sticpl' " + c.arguments + " 2>&1", &out), c.status);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
  }
}

}  // namespace sticpl_e2e_test
