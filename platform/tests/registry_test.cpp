// The registry: typed values in text hives, shared safely between threads
// and processes, with the staged-tree defaults and damaged hives kept.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/folders.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Each test gets a VX_HOME of its own, also when the test program runs
// all tests in one process.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before UseHome changes the variable, since setenv may invalidate the pointer from
    // getenv.
    if (const char* old = getenv("VX_HOME")) oldHome_ = old;
    UseHome(home_.path());
  }
  void TearDown() override {
    if (oldHome_.empty())
      unsetenv("VX_HOME");
    else
      setenv("VX_HOME", oldHome_.c_str(), 1);
    // Only one test sets VX_PREFIX, but it is cleared here so that it is also gone when a failed
    // ASSERT leaves that test early.
    unsetenv("VX_PREFIX");
  }
  static void UseHome(const fs::path& home) { setenv("VX_HOME", home.c_str(), 1); }
  // The path follows the VX_HOME in force at the time of the call: after ReopenFromText it names
  // the copied hive, not the one that was written first.
  static fs::path HiveFile(const char* name = "HKCU.reg") {
    return FolderPath(Folder::Registry) / name;
  }
  // Reads the hive as a new process would: its text copied to another
  // VX_HOME, so nothing cached from the writes is used.
  void ReopenFromText() {
    // This must be read before UseHome below, because FolderPath follows VX_HOME and would then
    // give the destination.
    fs::path from = FolderPath(Folder::Registry);
    // The name has to match the folder that FolderPath(Folder::Registry) gives below a home, or
    // the copied hives would not be found.
    fs::path to = second_.path() / "registry";
    fs::create_directories(to);
    // A hive gets a file only once something is stored in it, so either of them may be absent.
    for (const char* f : {"HKCU.reg", "HKLM.reg"})
      if (fs::exists(from / f))
        fs::copy_file(from / f, to / f, fs::copy_options::overwrite_existing);
    UseHome(second_.path());
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
  // caller gets a key that is not open. With `create` false, the call also checks that the key
  // exists already.
  static RegKey OpenKey(std::string_view path, bool create = true, Hive hive = Hive::CurrentUser) {
    RegKey k;
    EXPECT_EQ(RegKey::Open(hive, path, create, k), RegStatus::Ok) << path;
    return k;
  }

  vxtest::ScratchDir home_;
  vxtest::ScratchDir second_;
  std::string oldHome_;
};

// Runs `body` in a forked child; the child's exit status is its result.
template <class F>
pid_t Spawn(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Stays 1 if `body` throws, so an exception in the child is seen by the parent as a failure.
    // It must not leave this function, or the child would go on inside the test framework.
    int rc = 1;
    try {
      rc = body();
    } catch (...) {
    }
    // Skips the destructors and exit handlers the child got from the parent, among them those of
    // the fixture, which the parent still needs.
    _exit(rc);
  }
  return pid;
}

const uint8_t kBlob[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x0A, 0x25};

// Stores twelve values, which CheckAllTypes reads back; a change here needs the same change there.
// A failed ASSERT leaves only this function, so a caller that must know about it has to ask
// HasFailure.
void WriteAllTypes(RegKey& k) {
  ASSERT_EQ(k.SetDword("Dword", 0xDEADBEEF), RegStatus::Ok);
  ASSERT_EQ(k.SetQword("Qword", 0x0123456789ABCDEFull), RegStatus::Ok);
  ASSERT_EQ(k.SetString("String", "C:/Program Files/50% \"off\"\ttab"), RegStatus::Ok);
  // The empty name is the default value of the key, written as @ in the hive text.
  ASSERT_EQ(k.SetString("", "the default"), RegStatus::Ok);
  ASSERT_EQ(k.SetString("Empty", ""), RegStatus::Ok);
  ASSERT_EQ(k.SetBinary("Binary", kBlob, sizeof kBlob), RegStatus::Ok);
  // A null pointer is fine with length 0. The value then exists and has no bytes, which is not the
  // same as a missing value.
  ASSERT_EQ(k.SetBinary("NoBytes", nullptr, 0), RegStatus::Ok);
  // FromString only supplies the bytes, and the type is changed afterwards. The variable between
  // the percent signs must come back as text, not expanded.
  RegValue expand = RegValue::FromString("%VX_HOME%\\x");
  expand.type = RegType::ExpandString;
  ASSERT_EQ(k.SetValue("Expand", expand), RegStatus::Ok);
  // The length is passed because the data holds zero bytes: "one" and "two" with a zero each make
  // 8, and the zero that ends the list makes 9.
  RegValue multi = RegValue::FromBinary("one\0two\0\0", 9);
  multi.type = RegType::MultiString;
  ASSERT_EQ(k.SetValue("Multi", multi), RegStatus::Ok);
  RegValue odd = RegValue::FromBinary("\x01\x02\x03", 3);
  odd.type = RegType::Dword;  // a DWORD of the wrong size stays as it is
  ASSERT_EQ(k.SetValue("ShortDword", odd), RegStatus::Ok);
  RegValue other = RegValue::FromBinary("\x09", 1);
  other.type = static_cast<RegType>(9);  // a type this code does not know
  ASSERT_EQ(k.SetValue("Type9", other), RegStatus::Ok);
  // The literal is split before the "e" because a hex escape takes in as many hex digits as
  // follow, and "e" is one. The last two bytes are not valid UTF-8 and must survive as well.
  RegValue utf8 = RegValue::FromString(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC \xFF\xFE");
  ASSERT_EQ(k.SetValue("Utf8", utf8), RegStatus::Ok);
}

// Returns the number of mismatches (so that a child can report them).
int CheckAllTypes(const RegKey& k) {
  int bad = 0;
  // Counts the mismatch and also names the value in the test output, then goes on, so one run
  // shows all the values that differ.
  auto expect = [&](bool ok, const char* what) {
    if (!ok) {
      ++bad;
      ADD_FAILURE() << what;
    }
  };
  // The getters return optionals, and an empty one is never equal to a value, so a missing value
  // fails here like a wrong one. The other case of the name checks the lookup too.
  expect(k.GetDword("dword") == 0xDEADBEEFu, "dword");
  expect(k.GetQword("QWORD") == 0x0123456789ABCDEFull, "qword");
  expect(k.GetString("String") == std::string("C:/Program Files/50% \"off\"\ttab"), "string");
  expect(k.GetString("") == std::string("the default"), "default value");
  expect(k.GetString("Empty") == std::string(), "empty string");
  expect(k.GetBinary("Binary") == std::vector<uint8_t>(kBlob, kBlob + sizeof kBlob), "binary");
  expect(k.GetBinary("NoBytes") == std::vector<uint8_t>(), "empty binary");
  RegValue v;
  expect(k.GetValue("Expand", v) == RegStatus::Ok && v.type == RegType::ExpandString &&
             std::string(v.data.begin(), v.data.end()) == "%VX_HOME%\\x",
         "expand string");
  // GetString also accepts the expand type and returns the text as stored.
  expect(k.GetString("Expand") == std::string("%VX_HOME%\\x"), "expand string as string");
  expect(k.GetValue("Multi", v) == RegStatus::Ok && v.type == RegType::MultiString &&
             std::string(v.data.begin(), v.data.end()) == std::string("one\0two\0\0", 9),
         "multi string");
  expect(k.GetValue("ShortDword", v) == RegStatus::Ok && v.type == RegType::Dword &&
             v.data == std::vector<uint8_t>{1, 2, 3},
         "short dword kept as stored");
  // The typed getter needs the full size of the type. The three stored bytes can be read only
  // through GetValue, which returns type and data as they are.
  expect(!k.GetDword("ShortDword"), "short dword is no DWORD");
  expect(k.GetValue("Type9", v) == RegStatus::Ok && static_cast<uint32_t>(v.type) == 9 &&
             v.data == std::vector<uint8_t>{9},
         "unknown type");
  expect(k.GetValue("Utf8", v) == RegStatus::Ok && std::string(v.data.begin(), v.data.end()) ==
                                                       "Gr\xC3\xBC\xC3\x9F"
                                                       "e \xE6\x97\xA5\xE6\x9C\xAC \xFF\xFE",
         "utf-8 and raw bytes");
  return bad;
}

}  // namespace

TEST_F(Registry, ValuesOfEveryTypeSurviveAReopen) {
  RegKey k = OpenKey("Software\\Torvi Electronics Inc.\\VX2200A\\Settings");
  WriteAllTypes(k);
  // This first check may be answered from memory. The one after ReopenFromText has to parse the
  // text, so a fault in writing or reading the format shows up there.
  EXPECT_EQ(CheckAllTypes(k), 0);

  std::string text = vxtest::ReadFile(HiveFile());
  EXPECT_EQ(text.substr(0, text.find('\n')), "VX2200A-REGISTRY 1");
  // The header carries the full path in the case used at creation, although the key is opened
  // below with another case.
  EXPECT_NE(text.find("[Software\\Torvi Electronics Inc.\\VX2200A\\Settings]\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Dword\"=dword:deadbeef\n"), std::string::npos) << text;
  EXPECT_NE(text.find("@=string:\"the default\"\n"), std::string::npos) << text;

  ReopenFromText();
  RegKey again = OpenKey("SOFTWARE\\torvi electronics inc.\\vx2200a\\SETTINGS", false);
  EXPECT_EQ(CheckAllTypes(again), 0);
  // Twelve values were written, the unnamed default included. A value added to WriteAllTypes
  // changes this number.
  EXPECT_EQ(again.ValueNames().size(), 12u);
}

TEST_F(Registry, ASecondProcessSeesTheValuesAndItsWritesAreSeen) {
  RegKey k = OpenKey("Software\\Shared");
  ASSERT_EQ(k.SetDword("FromParent", 1), RegStatus::Ok);
  // The parent has read (and cached) the hive; a child changes it.
  pid_t child = Spawn([] {
    RegKey c;
    if (RegKey::Open(Hive::CurrentUser, "software\\shared", false, c) != RegStatus::Ok) return 2;
    if (c.GetDword("FromParent") != 1u) return 3;
    WriteAllTypes(c);
    // The ASSERTs in WriteAllTypes do not end this lambda, and failures recorded in the child do
    // not reach the parent, so they are turned into an exit status. The different numbers tell
    // which step failed.
    return ::testing::Test::HasFailure() ? 4 : 0;
  });
  ASSERT_EQ(vxtest::WaitForChild(child), 0);
  // `k` was opened before the child wrote, so it must notice that the file has changed and not
  // answer from what it had read.
  EXPECT_EQ(CheckAllTypes(k), 0);
  EXPECT_EQ(k.GetDword("FromParent"), 1u);

  // Replaces a value that the first child stored. The second child must find 7, not the older
  // number.
  ASSERT_EQ(k.SetDword("Dword", 7), RegStatus::Ok);
  child = Spawn([] {
    RegKey c;
    if (RegKey::Open(Hive::CurrentUser, "Software\\Shared", false, c) != RegStatus::Ok) return 2;
    return c.GetDword("Dword") == 7u ? 0 : 3;
  });
  EXPECT_EQ(vxtest::WaitForChild(child), 0);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNoUpdate) {
  RegKey k = OpenKey("Software\\Race");
  ASSERT_EQ(k.SetString("Parent", "kept"), RegStatus::Ok);
  constexpr int kWrites = 200;
  auto writer = [](const char* prefix) {
    // The inner lambda outlives the call that makes it, so `prefix` is captured by value; it
    // points to a string literal, which lives as long as the program.
    return [prefix] {
      RegKey c;
      if (RegKey::Open(Hive::CurrentUser, "Software\\Race", true, c) != RegStatus::Ok) return 2;
      for (int i = 0; i < kWrites; ++i)
        if (c.SetDword(prefix + std::to_string(i), static_cast<uint32_t>(i)) != RegStatus::Ok)
          return 3;
      return 0;
    };
  };
  pid_t a = Spawn(writer("a"));
  pid_t b = Spawn(writer("b"));
  // The parent writes too, meanwhile.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(k.SetDword("p" + std::to_string(i), 1), RegStatus::Ok);
  ASSERT_EQ(vxtest::WaitForChild(a), 0);
  ASSERT_EQ(vxtest::WaitForChild(b), 0);

  std::vector<std::string> names = k.ValueNames();
  // One value from before the race, 200 from each child and 50 from the parent: 451 in all. A
  // write that started from an outdated copy of the hive would make this smaller.
  EXPECT_EQ(names.size(), 1u + 2 * kWrites + 50);
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(k.GetDword("a" + std::to_string(i)), static_cast<uint32_t>(i));
    EXPECT_EQ(k.GetDword("b" + std::to_string(i)), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(k.GetString("Parent"), "kept");
  // RegistryError keeps its message for the whole process, so an earlier test may have left one.
  // Only a message that names this test's own home counts.
  EXPECT_EQ(RegistryError().find(home_.path().string()), std::string::npos) << RegistryError();
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNoUpdate) {
  RegKey k = OpenKey("Software\\Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      // The thread opens a key of its own with `create` false, so it relies on the parent having
      // made the key before the threads start.
      RegKey c;
      ASSERT_EQ(RegKey::Open(Hive::CurrentUser, "Software\\Threads", false, c), RegStatus::Ok);
      for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(c.SetDword("t" + std::to_string(t) + "_" + std::to_string(i), i), RegStatus::Ok);
        // Read back at once, while the other threads are writing: none of them may drop a value
        // that was just stored.
        ASSERT_EQ(c.GetDword("t" + std::to_string(t) + "_" + std::to_string(i)), uint32_t(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads with 50 names each, and no name is used twice.
  EXPECT_EQ(k.ValueNames().size(), 200u);
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
  RegKey k = OpenKey("Software\\MixedCase\\Sub");
  ASSERT_EQ(k.SetDword("ScanCount", 5), RegStatus::Ok);
  EXPECT_EQ(k.GetDword("scancount"), 5u);
  EXPECT_EQ(k.GetDword("SCANCOUNT"), 5u);
  ASSERT_EQ(k.SetDword("SCANCOUNT", 6), RegStatus::Ok);
  // The second write found the existing value by its name without case and replaced the data,
  // leaving one value with its first spelling.
  EXPECT_EQ(k.ValueNames(), std::vector<std::string>{"ScanCount"});
  EXPECT_EQ(k.GetDword("ScanCount"), 6u);

  RegKey same = OpenKey("SOFTWARE\\mixedcase\\SUB", true);
  EXPECT_EQ(same.GetDword("scanCount"), 6u);
  RegKey parent = OpenKey("software", false);
  // `same` was opened with `create` set and another case. A single entry here shows that it found
  // the existing key and did not add a second one.
  EXPECT_EQ(parent.SubKeyNames(), std::vector<std::string>{"MixedCase"});
  RegKey missing;
  EXPECT_EQ(RegKey::Open(Hive::CurrentUser, "Software\\Nowhere", false, missing),
            RegStatus::NotFound);
  // A failed open leaves the key object closed.
  EXPECT_FALSE(missing.IsOpen());
}

TEST_F(Registry, MissingValuesAndOtherTypesFallBack) {
  RegKey k = OpenKey("Software\\Defaults");
  RegValue v;
  EXPECT_EQ(k.GetValue("Absent", v), RegStatus::NotFound);
  EXPECT_FALSE(k.GetDword("Absent"));
  ASSERT_EQ(k.SetString("Text", "12"), RegStatus::Ok);
  // Types are not converted: the text "12" is no number for GetDword, and the DWORD below is no
  // text for GetString. The caller sees an empty result, as for a missing value.
  EXPECT_FALSE(k.GetDword("Text"));
  EXPECT_FALSE(k.GetQword("Text"));
  EXPECT_FALSE(k.GetBinary("Text"));
  ASSERT_EQ(k.SetDword("Number", 12), RegStatus::Ok);
  EXPECT_FALSE(k.GetString("Number"));
  EXPECT_EQ(k.DeleteValue("number"), RegStatus::Ok);
  // The first delete removed the value under another case, so the second finds nothing and says
  // so.
  EXPECT_EQ(k.DeleteValue("Number"), RegStatus::NotFound);
  EXPECT_FALSE(k.GetDword("Number"));
  // The other hive is another file.
  RegKey lm;
  // "Software\\Defaults" was created under the current user only. The same path in the other hive
  // stays unknown.
  EXPECT_EQ(RegKey::Open(Hive::LocalMachine, "Software\\Defaults", false, lm), RegStatus::NotFound);
  // A string stored with its terminating zero reads without it.
  RegValue z = RegValue::FromBinary("abc\0", 4);
  z.type = RegType::String;
  ASSERT_EQ(k.SetValue("Zero", z), RegStatus::Ok);
  EXPECT_EQ(k.GetString("Zero"), "abc");
}

TEST_F(Registry, EnumerationKeepsTheStoredOrder) {
  RegKey root = OpenKey("Software\\Enum");
  for (const char* n : {"Zeta", "alpha", "Mid"}) OpenKey(std::string("Software\\Enum\\") + n);
  // Creates "Deep" on the way to "Deeper". As "alpha" exists already, its place in the order does
  // not change.
  OpenKey("Software\\Enum\\alpha\\Deep\\Deeper");
  for (const char* n : {"z", "A", "m"}) ASSERT_EQ(root.SetDword(n, 1), RegStatus::Ok);
  // Neither a sort by bytes (Mid, Zeta, alpha) nor one without case (alpha, Mid, Zeta) gives this
  // order, so it can only be the order of creation.
  EXPECT_EQ(root.SubKeyNames(), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  EXPECT_EQ(root.ValueNames(), (std::vector<std::string>{"z", "A", "m"}));
  RegKey empty = OpenKey("Software\\Enum\\Zeta", false);
  EXPECT_TRUE(empty.SubKeyNames().empty());
  EXPECT_TRUE(empty.ValueNames().empty());

  ReopenFromText();  // empty keys and the order survive the text
  RegKey again = OpenKey("Software\\Enum", false);
  EXPECT_EQ(again.SubKeyNames(), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  EXPECT_EQ(again.ValueNames(), (std::vector<std::string>{"z", "A", "m"}));
  // "Deep" was made only as a parent and holds no values, and yet it must be found again after the
  // text is read.
  EXPECT_EQ(OpenKey("Software\\Enum\\alpha\\Deep", false).SubKeyNames(),
            std::vector<std::string>{"Deeper"});
}

TEST_F(Registry, NamesWithAnyCharacterRoundTrip) {
  // Characters with a meaning in the hive text, such as brackets, quotes and line breaks, must be
  // stored in a form that cannot be mistaken for it. "%41" must not come back as "A", and a value
  // named "@" must not become the default value. The last name has its length given because of the
  // zero byte inside.
  const std::vector<std::string> odd = {
      "a]b",         "x=y",       "new\nline",   "%41",
      "quote\"",     "[bracket",  "semi;colon",  "@",
      " spaced ",    "tab\there", "back\\slash", "\xE6\x97\xA5\xE6\x9C\xAC",
      "raw\xFF\x80", "cr\rlf",    "del\x7F",     std::string("nul\0byte", 8)};
  RegKey base = OpenKey("Software\\Odd");
  for (const auto& n : odd) {
    if (n.find('\\') != std::string::npos) continue;  // '\' separates key names
    RegKey sub = OpenKey("Software\\Odd\\" + n);
    // The name serves as key and as value name here, so both places in the text are tested with
    // it.
    ASSERT_EQ(sub.SetString(n, "value of " + n), RegStatus::Ok);
  }
  for (const auto& n : odd) ASSERT_EQ(base.SetString(n, n), RegStatus::Ok);

  ReopenFromText();
  RegKey again = OpenKey("Software\\Odd", false);
  std::vector<std::string> expectedKeys;
  for (const auto& n : odd)
    if (n.find('\\') == std::string::npos) expectedKeys.push_back(n);
  EXPECT_EQ(again.SubKeyNames(), expectedKeys);
  // Value names are compared with the full list: a backslash separates keys but is an ordinary
  // character in the name of a value.
  EXPECT_EQ(again.ValueNames(), odd);
  for (const auto& n : odd) {
    EXPECT_EQ(again.GetString(n), n);
    if (n.find('\\') != std::string::npos) continue;
    RegKey sub = OpenKey("Software\\Odd\\" + n, false);
    EXPECT_EQ(sub.GetString(n), "value of " + n);
  }
  // The new home is searched for, since it is the copied hive that was parsed last. A name stored
  // in a form the parser refuses would be reported with that path.
  EXPECT_EQ(RegistryError().find(second_.path().string()), std::string::npos) << RegistryError();
  // The text has one line per key and per value: no name broke a line.
  std::string text = vxtest::ReadFile(HiveFile());
  // There are 16 value names and 15 usable key names. The base key has 16 value lines, and each
  // key below it has one line for itself and one for its value; with the 4 fixed lines that makes
  // 50. A raw line break in a name would add to the count. The casts match the signed result of
  // std::count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
            2 + 2 + static_cast<long>(odd.size()) + 2 * static_cast<long>(expectedKeys.size()));
}

TEST_F(Registry, DeletingASubkeyDeletesEverythingBelowIt) {
  RegKey base = OpenKey("Software\\Tree");
  OpenKey("Software\\Tree\\Keep").SetDword("v", 1);
  OpenKey("Software\\Tree\\Gone\\Child\\Grandchild").SetDword("v", 2);
  OpenKey("Software\\Tree\\Gone").SetString("s", "x");
  // The stored name is "Gone", so the delete ignores case. It takes the values and both levels
  // below the key with it.
  EXPECT_EQ(base.DeleteSubKey("GONE"), RegStatus::Ok);
  EXPECT_EQ(base.SubKeyNames(), std::vector<std::string>{"Keep"});
  RegKey k;
  EXPECT_EQ(RegKey::Open(Hive::CurrentUser, "Software\\Tree\\Gone\\Child", false, k),
            RegStatus::NotFound);
  EXPECT_EQ(base.DeleteSubKey("Gone"), RegStatus::NotFound);
  EXPECT_EQ(OpenKey("Software\\Tree\\Keep", false).GetDword("v"), 1u);
  // A key deleted after it was opened takes no more values.
  RegKey keep = OpenKey("Software\\Tree\\Keep", false);
  EXPECT_EQ(base.DeleteSubKey("Keep"), RegStatus::Ok);
  // The write must fail and not create the key again, or an object opened earlier could bring a
  // deleted key back.
  EXPECT_EQ(keep.SetDword("v", 3), RegStatus::NotFound);
  // Searches the text as well, so no header of a deleted key can remain in the file unseen.
  EXPECT_EQ(vxtest::ReadFile(HiveFile()).find("Gone"), std::string::npos);
}

TEST_F(Registry, LocalMachineReadsTheStagedTreeWhenNothingIsStored) {
  // The staged values are built from this folder, so the expected paths below start with it.
  setenv("VX_PREFIX", "/opt/vx-stage", 1);
  RegKey cv;
  ASSERT_EQ(
      RegKey::Open(Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false, cv),
      RegStatus::Ok);
  EXPECT_EQ(cv.GetString("ProgramFilesDir"), "/opt/vx-stage/ProgramFiles");
  EXPECT_EQ(cv.GetString("commonfilesdir"), "/opt/vx-stage/CommonFiles");
  // Staged values are listed like stored ones, although there is no hive file yet.
  EXPECT_EQ(cv.ValueNames(), (std::vector<std::string>{"ProgramFilesDir", "CommonFilesDir"}));
  RegKey shared =
      OpenKey("Software\\Torvi Electronics Inc.\\Shared Files", false, Hive::LocalMachine);
  EXPECT_EQ(shared.GetString(""), "/opt/vx-stage/CommonFiles/Torvi Electronics");
  RegKey software = OpenKey("SOFTWARE", false, Hive::LocalMachine);
  // The parent keys of the staged values can be opened and listed too, down from "SOFTWARE".
  EXPECT_EQ(software.SubKeyNames(),
            (std::vector<std::string>{"Microsoft", "Torvi Electronics Inc."}));
  // Only HKLM has them, and nothing was written.
  RegKey cu;
  EXPECT_EQ(
      RegKey::Open(Hive::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false, cu),
      RegStatus::NotFound);
  // Opening and reading must not store the staged values.
  EXPECT_FALSE(fs::exists(HiveFile("HKLM.reg")));

  // A stored value wins; deleting it brings the staged one back.
  ASSERT_EQ(cv.SetString("ProgramFilesDir", "/elsewhere"), RegStatus::Ok);
  EXPECT_EQ(cv.GetString("ProgramFilesDir"), "/elsewhere");
  EXPECT_EQ(cv.GetString("CommonFilesDir"), "/opt/vx-stage/CommonFiles");
  // The stored and the staged "ProgramFilesDir" are merged into one entry, which keeps its place
  // in the order.
  EXPECT_EQ(cv.ValueNames(), (std::vector<std::string>{"ProgramFilesDir", "CommonFilesDir"}));
  ASSERT_EQ(cv.DeleteValue("ProgramFilesDir"), RegStatus::Ok);
  EXPECT_EQ(cv.GetString("ProgramFilesDir"), "/opt/vx-stage/ProgramFiles");
  setenv("VX_PREFIX", "/other", 1);
  // `shared` was opened under the old prefix and follows the new one, so the staged value is
  // worked out when it is read, not when the key is opened.
  EXPECT_EQ(shared.GetString(""), "/other/CommonFiles/Torvi Electronics");
  // A write must store only what was set. A staged path saved along with it would count as stored
  // and hide any later change of VX_PREFIX.
  EXPECT_EQ(vxtest::ReadFile(HiveFile("HKLM.reg")).find("/other"), std::string::npos);
}

TEST_F(Registry, ADamagedHiveIsReportedReadAndKeptAside) {
  fs::create_directories(FolderPath(Folder::Registry));
  const std::string damaged =
      "VX2200A-REGISTRY 1\n"
      "[Software\\Good]\n"
      "\"First\"=dword:00000001\n"
      "\"Broken\"=dword:xyz\n"
      "garbage line\n"
      "\"Second\"=string:\"two\"\n"
      "[Software\\Bad%zz]\n"
      "\"Lost\"=dword:00000009\n"
      "[Software\\Good\\Sub]\n"
      "\"Third\"=binary:01,02\n"
      "\"Cut\"=string:\"no end\n";
  vxtest::WriteFile(HiveFile(), damaged);

  ::testing::internal::CaptureStderr();
  // The hive is first loaded here, and the damage is reported at that time, so stderr is captured
  // around this call.
  RegKey good = OpenKey("Software\\Good", false);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(good.GetDword("First"), 1u);
  // "Second" follows two bad lines in the same section, so a bad line is skipped by itself and
  // does not end the section.
  EXPECT_EQ(good.GetString("Second"), "two");
  EXPECT_EQ(OpenKey("Software\\Good\\Sub", false).GetBinary("Third"), (std::vector<uint8_t>{1, 2}));
  RegValue v;
  EXPECT_EQ(good.GetValue("Broken", v), RegStatus::NotFound);

  std::string message = RegistryError();
  EXPECT_NE(message.find(HiveFile().string()), std::string::npos) << message;
  // The message names the first bad line and the number of them.
  EXPECT_NE(message.find("line 4"), std::string::npos) << message;
  EXPECT_NE(message.find("5 bad lines"), std::string::npos) << message;
  EXPECT_NE(err.find(HiveFile().string()), std::string::npos) << err;
  // Reading again does not repeat the message.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(good.GetDword("First"), 1u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Reading changed nothing on disk.
  EXPECT_EQ(vxtest::ReadFile(HiveFile()), damaged);

  // An older damaged copy is there already: it is not overwritten either.
  fs::path older = HiveFile().string() + ".damaged-1";
  vxtest::WriteFile(older, "older");
  // The first write after the damage keeps the old file aside. The name ending in 1 is taken, so
  // the next free number is used.
  ASSERT_EQ(good.SetDword("New", 5), RegStatus::Ok);
  fs::path aside = HiveFile().string() + ".damaged-2";
  EXPECT_EQ(vxtest::ReadFile(older), "older");
  EXPECT_EQ(vxtest::ReadFile(aside), damaged);
  EXPECT_NE(RegistryError().find(aside.string()), std::string::npos) << RegistryError();

  // The new hive holds every good value; further writes keep no more copies.
  ASSERT_EQ(good.SetDword("Newer", 6), RegStatus::Ok);
  EXPECT_FALSE(fs::exists(HiveFile().string() + ".damaged-3"));
  ReopenFromText();
  // Saved before the copied hive is loaded, so that the last check shows whether loading it added
  // a message.
  std::string before = RegistryError();
  RegKey again = OpenKey("Software\\Good", false);
  // The values that could be read keep their order and the new ones follow. Neither "Broken" nor
  // "Lost" is among them.
  EXPECT_EQ(again.ValueNames(), (std::vector<std::string>{"First", "Second", "New", "Newer"}));
  EXPECT_EQ(OpenKey("Software\\Good\\Sub", false).GetBinary("Third"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(RegistryError(), before);  // the rewritten hive is clean
}

TEST_F(Registry, AHiveOfAnotherFormatIsKeptAsideBeforeItIsReplaced) {
  fs::create_directories(FolderPath(Folder::Registry));
  // The text is readable apart from the number in its first line, so the number alone must lead to
  // the report and the copy.
  vxtest::WriteFile(HiveFile(), "VX2200A-REGISTRY 2\n[Software\\Future]\n\"A\"=dword:00000001\n");
  RegKey k = OpenKey("Software\\Future", false);
  // A hive with another number is still read as far as possible, not treated as empty.
  EXPECT_EQ(k.GetDword("A"), 1u);
  EXPECT_NE(RegistryError().find("version"), std::string::npos) << RegistryError();
  ASSERT_EQ(k.SetDword("B", 2), RegStatus::Ok);
  EXPECT_TRUE(fs::exists(HiveFile().string() + ".damaged-1"));
  std::string text = vxtest::ReadFile(HiveFile());
  // The write replaces the hive in format 1, which is why the old file has to be kept first.
  EXPECT_EQ(text.substr(0, text.find('\n')), "VX2200A-REGISTRY 1");
}

TEST_F(Registry, WritesReplaceTheFileAtomically) {
  RegKey k = OpenKey("Software\\Atomic");
  ASSERT_EQ(k.SetDword("v", 1), RegStatus::Ok);
  // No temporary file is left behind, and readers only ever see whole hives.
  pid_t writer = Spawn([] {
    RegKey c;
    RegKey::Open(Hive::CurrentUser, "Software\\Atomic", false, c);
    // The 200 writes go to 20 names with texts of 0 to 199 characters, so the length of the hive
    // keeps changing while the parent reads.
    for (int i = 0; i < 200; ++i)
      if (c.SetString("s" + std::to_string(i % 20), std::string(i, 'x')) != RegStatus::Ok) return 2;
    return 0;
  });
  std::string before = RegistryError();
  for (int i = 0; i < 300; ++i) {
    std::string text = vxtest::ReadFile(HiveFile());
    // Reads the raw file while the child replaces it. A file caught half written would lack its
    // first line or its last line end. This check also has to come before back(), which must not
    // be called on an empty string.
    ASSERT_EQ(text.substr(0, 18), "VX2200A-REGISTRY 1");
    ASSERT_EQ(text.back(), '\n');
    ASSERT_EQ(k.GetDword("v"), 1u);
  }
  ASSERT_EQ(vxtest::WaitForChild(writer), 0);
  // The parent's reads through `k` must not have met a hive that looked damaged.
  EXPECT_EQ(RegistryError(), before);
  for (const auto& e : fs::directory_iterator(FolderPath(Folder::Registry)))
    EXPECT_EQ(e.path().filename(), "HKCU.reg");
}
