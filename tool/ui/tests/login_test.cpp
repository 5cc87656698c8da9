// The login: its sources in order, the code check, the key file's rules and
// the password dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Scanner/Profile.h"
#include "test_support.h"
#include "ui/tests/rotated_codes.h"
#include "ui/Login.h"
#include "ui/PasswordDialog.h"
#include "ui/Resources.h"
#include "ui/testing.h"

namespace fs = std::filesystem;

namespace {

// Codes of our own for the tests, hashed as the program's are.
const std::vector<AccessCode> kTestCodes = {
    {"$y$j9T$yC34j/esMseGfE.bveigO0$cpIYspcoBJn2jQ/2qcUHdQ7S/oLQj/ngamG5v71pt4B", kLevelService},        // KESTREL
    {"$y$j9T$qnJ5qmw0fnFY9bD6C0aGB0$k27kTED4rzwVSRN190mQtbE82FCXSR.I9ErcmN16vB7", kLevelService},        // MARLIN
    {"$y$j9T$SK5UknHPjcfVgvJixVSz01$T5H14Aoyhx9ZQ5MSvuLRRaGXz6aoQe94JZS.R.C8W4C", kLevelService},        // OSPREY
    {"$y$j9T$8T7Oa7JaYMwDrKNno.PBC1$JZ34youkGJ0V7VRADNvaqrbZk8f96TG6lHGGeSnAQmB", kLevelFactory},        // HERON
    {"$y$j9T$fqpIVO/UPFJk9.id5RPxj.$fRd2wiaZpDk1i1X/6EdYvwt7f1sNOtnQGEnTbyH1q3C", kLevelChecker},        // PLUMB
    {"$y$j9T$b8mDNM52pnoqTeAxOHqkT.$4mgoH0Cy/4UDOF6v.xhyb29BIfXQm.eIzo74v.GzFU0", kLevelAdministrator},  // QUARTZ
};


// The candidate is given exactly as a user might type it, blanks and line ends included;
// kLevelNone means that no code matched.
struct CandidateCase {
  const char* candidate;
  int32_t level;
};

// Case is ignored because the candidate is upper-cased before the comparison, but nothing is
// trimmed. A blank at either end, a trailing "\r", a missing last letter or one letter too many
// each make a different text, and so no match.
TEST(Login, EachCandidateGetsTheLevelOfTheFirstCodeItMatchesUpperCased) {
  const CandidateCase cases[] = {
      {"KESTREL", kLevelService}, {"marlin", kLevelService},   {"OsPrEy", kLevelService},
      {"heron", kLevelFactory},   {"PLUMB", kLevelChecker},     {"quartz", kLevelAdministrator},
      {"KESTREL ", kLevelNone},   {" KESTREL", kLevelNone},     {"", kLevelNone},
      {"KESTRE", kLevelNone},     {"KESTRELS", kLevelNone},     {"KESTREL\r", kLevelNone},
  };
  // The quotes in the failure message make leading and trailing blanks visible.
  for (const CandidateCase& c : cases)
    EXPECT_EQ(LevelOfCandidate(c.candidate, kTestCodes), c.level) << '"' << c.candidate << '"';
}

// Both lists hold the same hash twice with different levels, so the result shows which entry was
// used. The first list gives the administrator level and the reversed one the checker level: the
// search ends at the first match and does not look for the highest level.
TEST(Login, TheFirstEqualCodeDecides) {
  const std::vector<AccessCode> twice = {kTestCodes[5], {kTestCodes[5].hash, kLevelService}};
  EXPECT_EQ(LevelOfCandidate("QUARTZ", twice), kLevelAdministrator);
  const std::vector<AccessCode> reversed = {{kTestCodes[5].hash, kLevelChecker}, kTestCodes[5]};
  EXPECT_EQ(LevelOfCandidate("QUARTZ", reversed), kLevelChecker);
}

TEST(Login, TheProgramHoldsSixHashesInItsOrderAndTheirCodesMatch) {
  const std::vector<AccessCode>& codes = BuiltInAccessCodes();
  // Has to be an ASSERT: the loop below indexes the six expected levels by the size of this list,
  // and a longer list would read past them.
  ASSERT_EQ(codes.size(), 6u);
  const int32_t levels[] = {1, 1, 1, 4, 3, 5};
  for (size_t i = 0; i < codes.size(); ++i) {
    // "$y$" is the crypt(3) prefix for yescrypt.
    EXPECT_EQ(std::string(codes[i].hash).substr(0, 3), "$y$");
    EXPECT_EQ(codes[i].level, levels[i]);
  }
  // The rotated codes, the hashes and the levels are parallel lists, so index i must mean the same
  // code in all three. Changing the order of one means changing the others.
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(LevelOfCandidate(tooltest::Rot13(tooltest::kRotatedCodes[i]), codes), levels[i]) << i;
  EXPECT_EQ(LevelOfCandidate(tooltest::ServiceCode() + " ", codes), kLevelNone);
}

// Level 2 lies between known levels and 6 above them; both fall back to "None", so a number
// without a word still gives a complete line.
TEST(Login, LevelsAreLoggedByTheirWords) {
  EXPECT_EQ(LevelLogLine(1), "User = SERVICE\n");
  EXPECT_EQ(LevelLogLine(3), "User = CHECKER\n");
  EXPECT_EQ(LevelLogLine(4), "User = FACTORY\n");
  EXPECT_EQ(LevelLogLine(5), "User = ADMIN\n");
  EXPECT_EQ(LevelLogLine(2), "User = None\n");
  EXPECT_EQ(LevelLogLine(6), "User = None\n");
}

// Which sources a login asked, and what it answered.
struct Outcome {
  int32_t level = -1;
  int profileReads = 0;
  int dialogs = 0;
};

// The two counts matter as much as the level: they show that a source which comes after the
// deciding one is not asked.
struct SourceCase {
  const char* name;
  const char* keyFile;  // null: no key file
  const char* profile;
  std::vector<const char*> typed;  // one per dialog; null: Cancel
  int32_t level;
  int profileReads, dialogs;
};

// Traced for the second case: the key file's text matches nothing, so the profile is read once,
// its lower-case code gives the administrator level, and no dialog opens. In the repeating case
// four dialogs open but the profile is still read just once. An empty text confirmed with OK
// counts as a wrong code, not as Cancel. From a key file only the first line counts, and its "\r"
// is dropped before the comparison, although LevelOfCandidate itself would refuse it.
TEST(Login, KeyFileThenProfileThenTheDialogUntilAKnownCodeOrCancel) {
  const SourceCase cases[] = {
      {"key file decides", "kestrel\n", "QUARTZ", {}, kLevelService, 0, 0},
      {"wrong key file, profile decides", "WRONG", "quartz", {}, kLevelAdministrator, 1, 0},
      {"no key file, profile decides", nullptr, "HERON", {}, kLevelFactory, 1, 0},
      {"both wrong, dialog", "WRONG", "ALSO WRONG", {"plumb"}, kLevelChecker, 1, 1},
      {"dialog repeats", nullptr, "", {"no", "", "KESTREL ", "marlin"}, kLevelService, 1, 4},
      {"cancel", nullptr, "", {nullptr}, kLevelNone, 1, 1},
      {"cancel after a wrong code", "", "", {"nope", nullptr}, kLevelNone, 1, 2},
      {"key file of two lines", "nope\nKESTREL\n", "", {nullptr}, kLevelNone, 1, 1},
      {"key file with CRLF", "QUARTZ\r\n", "", {}, kLevelAdministrator, 0, 0},
  };
  for (const SourceCase& c : cases) {
    // A new folder for each case, so that a key file written for one case cannot decide the next.
    vxtest::ScratchDir dir;
    LoginSources s;
    s.codes = &kTestCodes;
    // Without a key file the path stays empty, which Login must take as a missing source.
    if (c.keyFile) {
      s.keyFile = dir.path() / "2200Tool.KEY";
      vxtest::WriteFile(s.keyFile, c.keyFile);
    }
    Outcome o;
    s.profileKey = [&] {
      ++o.profileReads;
      return std::string(c.profile);
    };
    s.askPassword = [&](std::string& text) {
      // Counts the dialog before looking at its answer, so a cancelled one is included.
      const size_t i = static_cast<size_t>(o.dialogs++);
      // Running out of prepared answers acts like Cancel. If Login asked more often than expected,
      // the loop would still end, and the dialog count would report the difference.
      if (i >= c.typed.size() || !c.typed[i]) return false;
      text = c.typed[i];
      return true;
    };
    o.level = Login(s);
    EXPECT_EQ(o.level, c.level) << c.name;
    EXPECT_EQ(o.profileReads, c.profileReads) << c.name;
    EXPECT_EQ(o.dialogs, c.dialogs) << c.name;
  }
}

// Two logins write to one log: the first is decided by the profile, the second by the dialog after
// the profile's text was refused. The log must name both levels but hold no text that was tried.
TEST(Login, TheLevelIsLoggedAndTheCodeNever) {
  // A folder of this test's own: other test programs run at the same time.
  vxtest::ScratchDir dir;
  const fs::path log = dir.path() / "login_tool.log";
  SetLogFile(log);
  LoginSources s;
  s.codes = &kTestCodes;
  s.profileKey = [] { return std::string("Heron"); };
  EXPECT_EQ(Login(s), kLevelFactory);
  // Starts with a valid code but is longer, so it must not match; the search for that code in the
  // log below would also find this refused text.
  s.profileKey = [] { return std::string("plumbline"); };
  s.askPassword = [](std::string& text) {
    text = "plumb";
    return true;
  };
  EXPECT_EQ(Login(s), kLevelChecker);
  // The log target stays set until it is changed, so it is taken away before the file is read and
  // removed.
  SetLogFile({});
  const std::string text = vxtest::ReadFile(log);
  fs::remove(log);
  // LevelLogLine ends its line with "\n"; in the file the line ends with "\r\n".
  EXPECT_NE(text.find("User = FACTORY\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("User = CHECKER\r\n"), std::string::npos) << text;
  // The texts were given in mixed and lower case, so the log is upper-cased to find them in
  // whichever form they might appear.
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(upper.find("HERON"), std::string::npos) << text;
  EXPECT_EQ(upper.find("PLUMB"), std::string::npos) << text;
}

TEST(Login, TheKeyFileIsBesideTheProgramAsStartedThroughALinkInAnyCase) {
  vxtest::ScratchDir dir;
  fs::create_directories(dir.path() / "real");
  fs::create_directories(dir.path() / "bin");
  vxtest::WriteFile(dir.path() / "real" / "2200Tool", "#!/bin/sh\n");
  fs::permissions(dir.path() / "real" / "2200Tool", fs::perms::owner_all);
  fs::create_symlink(dir.path() / "real" / "2200Tool", dir.path() / "bin" / "2200Tool");
  vxtest::WriteFile(dir.path() / "real" / "2200Tool.KEY", "HERON\n");   // beside the link's target: not used
  vxtest::WriteFile(dir.path() / "bin" / "2200tool.Key", "quartz\n");  // beside the link, another case

  // The link must not be resolved here. Otherwise the key file would be looked for in "real",
  // where another one with a different code lies.
  const fs::path started = ProgramPathAsStarted((dir.path() / "bin" / "2200Tool").c_str());
  EXPECT_EQ(started, dir.path() / "bin" / "2200Tool");
  const fs::path key = SiblingFileAnyCase(started, ".KEY");
  EXPECT_EQ(key, dir.path() / "bin" / "2200tool.Key");
  EXPECT_EQ(ReadKeyFile(key), "quartz");
  // A whole path upper-cased is not how it is found.
  EXPECT_TRUE(SiblingFileAnyCase(dir.path() / "bin" / "OTHER", ".KEY").empty());
  // An extension on the program's name is replaced, not added to: 2200TOOL.EXE leads to
  // 2200TOOL.KEY, which matches 2200tool.Key when case is ignored.
  EXPECT_EQ(SiblingFileAnyCase(dir.path() / "bin" / "2200TOOL.EXE", ".KEY"), dir.path() / "bin" / "2200tool.Key");

  // Started by its bare name along PATH.
  const char* oldPath = std::getenv("PATH");
  // Copied into a string, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = oldPath ? oldPath : "";
  // The first folder does not exist, so the search has to go on to the second entry.
  setenv("PATH", ("/nonexistent:" + (dir.path() / "bin").string()).c_str(), 1);
  EXPECT_EQ(ProgramPathAsStarted("2200Tool"), dir.path() / "bin" / "2200Tool");
  setenv("PATH", saved.c_str(), 1);
}

// Whatever makes a key file unusable, ReadKeyFile answers with an empty text, so that Login can go
// on to its next source. The reason appears only in the log, and a file that is simply missing is
// not mentioned there at all.
TEST(Login, AKeyFileOthersMayWriteOrThatIsNoFileCountsAsMissing) {
  vxtest::ScratchDir dir;
  const fs::path log = dir.path() / "tool.log";
  SetLogFile(log);
  const fs::path key = dir.path() / "2200Tool.KEY";
  vxtest::WriteFile(key, "quartz\n");
  // Mode 0666 lets group and others write, which is refused; 0644 lets them read only, which is
  // accepted.
  chmod(key.c_str(), 0666);
  EXPECT_EQ(ReadKeyFile(key), "");
  chmod(key.c_str(), 0644);
  EXPECT_EQ(ReadKeyFile(key), "quartz");
  fs::create_directory(dir.path() / "folder.KEY");
  EXPECT_EQ(ReadKeyFile(dir.path() / "folder.KEY"), "");
  EXPECT_EQ(ReadKeyFile(dir.path() / "missing.KEY"), "");
  EXPECT_EQ(ReadKeyFile({}), "");
  // The first line is taken up to its limit.
  vxtest::WriteFile(key, std::string(300, 'A') + "\nB\n");
  // A line that is too long is cut, not refused: of its 300 characters the first kKeyFileLineMax
  // are returned.
  EXPECT_EQ(ReadKeyFile(key), std::string(kKeyFileLineMax, 'A'));
  SetLogFile({});
  const std::string text = vxtest::ReadFile(log);
  EXPECT_NE(text.find("may be written by others"), std::string::npos) << text;
  EXPECT_NE(text.find("is not a regular file"), std::string::npos) << text;
  EXPECT_EQ(text.find("missing.KEY"), std::string::npos) << text;
}

// The caller's text is passed by reference and must change with OK alone. Something is typed
// before Cancel too, so that there is a text which could wrongly be handed out.
TEST(Login, ThePasswordDialogHandsOutWhatWasTypedOnlyWithOk) {
  std::string text = "before";
  CPasswordDialog cancelled;
  // Run takes the modal call and the script that acts on its window, and returns what the modal
  // call returned.
  const int32_t r1 = ui::DialogScript::Run([&] { return static_cast<int32_t>(cancelled.RunModal(text)); },
                                           [](ui::DialogScript& s) {
                                             const ui::WindowId w = s.WaitForWindowWith(kIdcPassword, "password");
                                             EXPECT_EQ(ui::GetWindowText(w), "Password");
                                             ui::DialogScript::Type(ui::DialogScript::Control(w, kIdcPassword), "x");
                                             ui::DialogScript::Click(ui::DialogScript::Control(w, ui::kIdCancel));
                                           });
  EXPECT_EQ(r1, ui::kIdCancel);
  EXPECT_EQ(text, "before");
  CPasswordDialog accepted;
  const int32_t r2 = ui::DialogScript::Run([&] { return static_cast<int32_t>(accepted.RunModal(text)); },
                                           [](ui::DialogScript& s) {
                                             const ui::WindowId w = s.WaitForWindowWith(kIdcPassword, "password");
                                             ui::DialogScript::Type(ui::DialogScript::Control(w, kIdcPassword), "Heron");
                                             ui::DialogScript::Click(ui::DialogScript::Control(w, ui::kIdOk));
                                           });
  EXPECT_EQ(r2, ui::kIdOk);
  EXPECT_EQ(text, "Heron");
}

TEST(Login, AWrongCodeOpensTheDialogAgainEmpty) {
  LoginSources s;
  s.codes = &kTestCodes;
  s.profileKey = [] { return std::string(); };
  s.askPassword = [](std::string& text) {
    // A new dialog object for each question, so the text typed before has no place to survive; the
    // script checks this on the second window.
    CPasswordDialog dialog;
    return dialog.RunModal(text) == ui::kIdOk;
  };
  int32_t level = 0;
  // The assignment is also the lambda's value, so Run gets its result and the level is kept for
  // the check below.
  ui::DialogScript::Run([&] { return level = Login(s); },
                        [](ui::DialogScript& s) {
                          ui::WindowId w = s.WaitForWindowWith(kIdcPassword, "first password dialog");
                          ui::DialogScript::Type(ui::DialogScript::Control(w, kIdcPassword), "wrong");
                          ui::DialogScript::Click(ui::DialogScript::Control(w, ui::kIdOk));
                          w = s.WaitForWindowWith(kIdcPassword, "second password dialog");
                          EXPECT_EQ(ui::GetWindowText(ui::DialogScript::Control(w, kIdcPassword)), "");
                          ui::DialogScript::Type(ui::DialogScript::Control(w, kIdcPassword), "osprey");
                          ui::DialogScript::Click(ui::DialogScript::Control(w, ui::kIdOk));
                        });
  EXPECT_EQ(level, kLevelService);
}

TEST(Login, ThePasswordTemplatePassesTheDialogCheck) {
  ui::Dialog dialog(PasswordTemplate());
  const ui::WindowId w = dialog.Create();
  ASSERT_NE(w, 0u);
  ui::ShowWindow(w, true);
  const std::vector<std::string> problems = ui::CheckDialog(w);
  // The message is evaluated only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  dialog.Destroy();
}

}  // namespace
