// Private-profile (.ini) files: the semantics Windows programs rely on,
// writes that keep the rest of the file, and damaged files kept aside.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/folders.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;
namespace pf = platform::profile;

namespace {

// Points VX_HOME at a scratch directory for the length of one test, so FolderPath(Folder::Windows)
// leads into that directory and the bare .ini names used below cannot meet files of a real home or
// of another test.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer that getenv returned. An empty oldHome_ stands for "was not set" and makes TearDown
    // unset the variable.
    if (const char* old = getenv("VX_HOME")) oldHome_ = old;
    setenv("VX_HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    if (oldHome_.empty())
      unsetenv("VX_HOME");
    else
      setenv("VX_HOME", oldHome_.c_str(), 1);
  }
  // Writes `text` as the file `name` of the Windows folder.
  static void Put(const std::string& name, const std::string& text) {
    vxtest::WriteFile(FolderPath(Folder::Windows) / name, text);
  }
  // Returns the file as it is on disk, not as the profile code parses it, so the tests can compare
  // line ends, comments and blank lines exactly.
  static std::string Text(const std::string& name) {
    return vxtest::ReadFile(FolderPath(Folder::Windows) / name);
  }

  vxtest::ScratchDir home_;
  std::string oldHome_;
};

// The order of these lines matters. "top" comes before any header, the second "Name" follows the
// first, and "[SETTINGS]" repeats an earlier section in another case, so a lookup that took the
// last match instead of the first would return the wrong text.
const char* const kSample =
    "; settings of the scanner\n"
    "top=ignored before any section\n"
    "[Settings]\n"
    "  Name  =  Value with blanks  \n"
    "Double=\"  quoted  \"\n"
    "Single='single'\n"
    "Mismatch=\"open'\n"
    "OneQuote=\"\n"
    "Empty=\n"
    "Spaces=    \n"
    "; Commented=1\n"
    "No equals sign here\n"
    "Name=second, not seen\n"
    "Num1=42\n"
    "Num2=  -17\n"
    "Num3=+8\n"
    "Num4=12abc\n"
    "Num5=abc\n"
    "Num6=\"99\"\n"
    "Num7=-\n"
    "Num8=4294967297\n"
    "Num9=\t 5 6\n"
    "\n"
    "[ Other ]\n"
    "Key=other\n"
    "[SETTINGS]\n"
    "Late=a later section of the same name is not seen\n";

}  // namespace

TEST_F(Profile, AFileNameWithoutAFolderIsInTheWindowsFolder) {
  // Only a bare name is placed in the Windows folder. A name with a separator keeps its own
  // folder, even a relative one, and a backslash counts as a separator and becomes a slash. An
  // empty name gives an empty path, not the Windows folder itself.
  EXPECT_EQ(pf::ResolvePath("VX2200A.ini"), FolderPath(Folder::Windows) / "VX2200A.ini");
  EXPECT_EQ(pf::ResolvePath("/etc/x.ini"), fs::path("/etc/x.ini"));
  EXPECT_EQ(pf::ResolvePath("sub/x.ini"), fs::path("sub/x.ini"));
  EXPECT_EQ(pf::ResolvePath("sub\\x.ini"), fs::path("sub/x.ini"));
  EXPECT_TRUE(pf::ResolvePath("").empty());
  ASSERT_TRUE(pf::WriteString("Plain.ini", "S", "k", "v"));
  // A write to a file that does not exist creates it with just the section header and the key,
  // with no blanks around the equals sign and no leading blank line.
  EXPECT_EQ(Text("Plain.ini"), "[S]\nk=v\n");
  fs::path elsewhere = home_.path() / "elsewhere.ini";
  ASSERT_TRUE(pf::WriteString(elsewhere.string(), "S", "k", "w"));
  EXPECT_EQ(vxtest::ReadFile(elsewhere), "[S]\nk=w\n");
  EXPECT_EQ(pf::GetString(elsewhere.string(), "s", "K", ""), "w");
  // A folder that does not exist is not made.
  EXPECT_FALSE(pf::WriteString((home_.path() / "none/x.ini").string(), "S", "k", "v"));
}

TEST_F(Profile, LookUpsFollowTheWindowsRules) {
  Put("Sample.ini", kSample);
  // "<def>" is a value that the sample never holds, so a result of "" can only mean that the key
  // was found and is empty.
  auto get = [](const char* section, const char* key) {
    return pf::GetString("Sample.ini", section, key, "<def>");
  };
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Settings", "Name", "Value with blanks"},       // blanks around key and value dropped
      {"settings", "NAME", "Value with blanks"},       // case-insensitive, first match wins
      {"  Settings ", " name ", "Value with blanks"},  // the names given are trimmed too
      {"Settings", "Double", "  quoted  "},            // matching quotes stripped, inside kept
      {"Settings", "Single", "single"},
      {"Settings", "Mismatch", "\"open'"},  // quotes that do not match stay
      {"Settings", "OneQuote", "\""},
      {"Settings", "Empty", ""},  // present but empty: not the default
      {"Settings", "Spaces", ""},
      {"Settings", "Commented", "<def>"},  // comments are no keys
      {"Settings", "; Commented", "<def>"},
      {"Settings", "No equals sign here", "<def>"},
      {"Settings", "top", "<def>"},   // text before any section
      {"Settings", "Late", "<def>"},  // only the first section counts
      {"Other", "Key", "other"},      // "[ Other ]"
      {"Settings", "Missing", "<def>"},
      {"Missing", "Name", "<def>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  // A missing file reads like a missing key: the default comes back, and the read must not create
  // the file as a side effect.
  EXPECT_EQ(pf::GetString("NoSuchFile.ini", "Settings", "Name", "dflt"), "dflt");
  EXPECT_FALSE(fs::exists(FolderPath(Folder::Windows) / "NoSuchFile.ini"));

  // Leading blanks and a sign are accepted, then digits are read up to the first other character:
  // "12abc" gives 12 and "5 6" gives 5. Text without digits, such as "abc" or "-", gives 0, not
  // the default. The default -5 is for a key that is missing or has an empty value. Num8 is 2^32 +
  // 1 and wraps around to 1 in 32 bits. Num6 shows that quotes are stripped before the number is
  // read.
  struct IntCase {
    const char* key;
    int32_t expected;
  } ints[] = {
      {"Num1", 42},   {"Num2", -17},   {"Num3", 8}, {"Num4", 12}, {"Num5", 0},
      {"Num6", 99},   {"Num7", 0},     {"Num8", 1}, {"Num9", 5},  {"Empty", -5},
      {"Spaces", -5}, {"Missing", -5}, {"Name", 0},
  };
  for (const auto& c : ints)
    EXPECT_EQ(pf::GetInt("Sample.ini", "Settings", c.key, -5), c.expected) << c.key;
  EXPECT_EQ(pf::GetInt("NoSuchFile.ini", "Settings", "Num1", 77), 77);
}

TEST_F(Profile, TheBufferFormTruncatesAsWindowsDoes) {
  Put("Buf.ini", "[S]\nk=abcdef\n");
  char buf[16];
  // The fill makes stray writes visible: a byte that is still 'X' afterwards was not touched by
  // the call.
  memset(buf, 'X', sizeof buf);
  EXPECT_EQ(pf::GetString("Buf.ini", "S", "k", "", buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "abcdef");
  memset(buf, 'X', sizeof buf);
  // The result counts characters without the terminating zero. With size 4 there is room for "abc"
  // and the zero, so 3 is returned and buf[4] must still hold its 'X'.
  EXPECT_EQ(pf::GetString("Buf.ini", "S", "k", "", buf, 4), 3u);  // size - 1
  EXPECT_EQ(std::string(buf, 4), std::string("abc\0", 4));
  EXPECT_EQ(buf[4], 'X');
  EXPECT_EQ(pf::GetString("Buf.ini", "S", "k", "", buf, 7), 6u);  // just fits
  EXPECT_STREQ(buf, "abcdef");
  // One byte less than the exact fit: 7 holds six characters and the zero, while 6 costs the last
  // character.
  EXPECT_EQ(pf::GetString("Buf.ini", "S", "k", "", buf, 6), 5u);
  EXPECT_STREQ(buf, "abcde");
  memset(buf, 'X', sizeof buf);
  // With size 1 only the terminating zero fits, so the buffer becomes an empty string.
  EXPECT_EQ(pf::GetString("Buf.ini", "S", "k", "", buf, 1), 0u);
  EXPECT_EQ(buf[0], '\0');
  buf[0] = 'X';
  // With size 0 not even the terminating zero may be written, so the 'X' stays.
  EXPECT_EQ(pf::GetString("Buf.ini", "S", "k", "", buf, 0), 0u);
  EXPECT_EQ(buf[0], 'X');
  // The default is cut by the same rule as a stored value: size 5 leaves four characters of
  // "default".
  EXPECT_EQ(pf::GetString("Buf.ini", "S", "missing", "default", buf, 5), 4u);
  EXPECT_STREQ(buf, "defa");
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
  const std::string original =
      "; header comment\n"
      "[First]\n"
      "; about A\n"
      "A = 1\n"
      "odd line kept\n"
      "B=2\n"
      "\n"
      "[Second]\n"
      "C=3\n";
  Put("Keep.ini", original);
  ASSERT_TRUE(pf::WriteString("Keep.ini", "first", "a", "10"));     // key keeps its case
  ASSERT_TRUE(pf::WriteString("Keep.ini", "FIRST", "New", "x y"));  // after the last line
  ASSERT_TRUE(pf::WriteString("Keep.ini", "Third", "D", "4"));      // a new section at the end
  // The line "A = 1" is rewritten as "A=10": the stored spelling of the key stays, but the blanks
  // around the equals sign go. "New" lands before the blank line that ends the section, not after
  // it, and a blank line is put before the new "[Third]".
  EXPECT_EQ(Text("Keep.ini"),
            "; header comment\n"
            "[First]\n"
            "; about A\n"
            "A=10\n"
            "odd line kept\n"
            "B=2\n"
            "New=x y\n"
            "\n"
            "[Second]\n"
            "C=3\n"
            "\n"
            "[Third]\n"
            "D=4\n");
  EXPECT_EQ(pf::GetInt("Keep.ini", "First", "A", 0), 10);
  EXPECT_EQ(pf::GetString("Keep.ini", "First", "new", ""), "x y");

  // Writing the same value again changes nothing; deletes of what is not
  // there succeed and write nothing.
  fs::file_time_type before = fs::last_write_time(FolderPath(Folder::Windows) / "Keep.ini");
  // The value is unchanged, so the file must not be rewritten; even identical contents written
  // again could alter the time compared below.
  EXPECT_TRUE(pf::WriteString("Keep.ini", "First", "B", "2"));
  // A null value deletes the key. In the next line a null key deletes the whole section.
  EXPECT_TRUE(pf::WriteString("Keep.ini", "First", "Nope", std::nullopt));
  EXPECT_TRUE(pf::WriteString("Keep.ini", "Nope", std::nullopt, std::nullopt));
  EXPECT_TRUE(pf::WriteString("Absent.ini", "Nope", std::nullopt, std::nullopt));
  EXPECT_FALSE(fs::exists(FolderPath(Folder::Windows) / "Absent.ini"));
  EXPECT_EQ(fs::last_write_time(FolderPath(Folder::Windows) / "Keep.ini"), before);

  // Key delete, then section delete.
  ASSERT_TRUE(pf::WriteString("Keep.ini", "First", "b", std::nullopt));
  // The key is stored as "B" but was deleted as "b", so deletes ignore case as lookups do.
  EXPECT_EQ(pf::GetString("Keep.ini", "First", "B", "gone"), "gone");
  ASSERT_TRUE(pf::WriteString("Keep.ini", "second", std::nullopt, std::nullopt));
  EXPECT_FALSE(pf::GetSection("Keep.ini", "Second"));
  // The deleted section took the blank line after it along, so just one blank line is left between
  // "New" and "[Third]". Comments and the odd line of "[First]" are untouched.
  EXPECT_EQ(Text("Keep.ini"),
            "; header comment\n"
            "[First]\n"
            "; about A\n"
            "A=10\n"
            "odd line kept\n"
            "New=x y\n"
            "\n"
            "[Third]\n"
            "D=4\n");
  EXPECT_EQ(pf::SectionNames("Keep.ini"), (std::vector<std::string>{"First", "Third"}));
  EXPECT_EQ(pf::KeyNames("Keep.ini", "FIRST"), (std::vector<std::string>{"A", "New"}));
}

TEST_F(Profile, LineEndsAndAMissingLastNewlineAreKept) {
  Put("Crlf.ini", "[S]\r\nA=1\r\n[T]\r\nB=2");
  // An added line takes the line end the file already uses, here \r\n.
  ASSERT_TRUE(pf::WriteString("Crlf.ini", "S", "C", "3"));
  // "B=2" is the last line and has no line end. It must get one before "D=4" is added, or both
  // would run together into a single value.
  ASSERT_TRUE(pf::WriteString("Crlf.ini", "T", "D", "4"));
  EXPECT_EQ(Text("Crlf.ini"), "[S]\r\nA=1\r\nC=3\r\n[T]\r\nB=2\r\nD=4\r\n");
  Put("Bom.ini", "\xEF\xBB\xBF[S]\nA=1\n");
  // The three bytes before "[S]" are a UTF-8 byte order mark. If they were read as part of the
  // first line, that line would not be seen as a header and the section would not be found.
  EXPECT_EQ(pf::GetString("Bom.ini", "S", "A", ""), "1");
  ASSERT_TRUE(pf::WriteString("Bom.ini", "S", "A", "2"));
  EXPECT_EQ(Text("Bom.ini"), "\xEF\xBB\xBF[S]\nA=2\n");
}

TEST_F(Profile, WritesThatWouldBreakTheFileAreRefused) {
  Put("Safe.ini", "[S]\nA=1\n");
  // Written as it is, the line break would end the value and turn the rest of it into a section of
  // its own.
  EXPECT_FALSE(pf::WriteString("Safe.ini", "S", "A", "1\n[Evil]\nX=1"));
  // The first equals sign ends the key, so this would be read back as the key "K" with the value
  // "ey=1".
  EXPECT_FALSE(pf::WriteString("Safe.ini", "S", "K=ey", "1"));
  EXPECT_FALSE(pf::WriteString("Safe.ini", "S\nT", "K", "1"));
  EXPECT_FALSE(pf::WriteString("Safe.ini", "S", "[K]", "1"));
  // One bad line refuses the whole call. The next call hides a second line inside a single entry,
  // which is refused as well.
  EXPECT_FALSE(pf::WriteSection("Safe.ini", "S", {"A=1", "[Evil]"}));
  EXPECT_FALSE(pf::WriteSection("Safe.ini", "S", {"A=1\nB=2"}));
  EXPECT_EQ(Text("Safe.ini"), "[S]\nA=1\n");
}

TEST_F(Profile, WholeSectionsAreReadAndWritten) {
  Put("Sec.ini",
      "[A]\n"
      "; note\n"
      "x = 1\n"
      "y=\"two\"\n"
      "bare line\n"
      "\n"
      "[B]\n"
      "z=3\n");
  // Entries come back as "key=value" with the blanks around the equals sign dropped, but with
  // quotes kept, unlike GetString. The comment and the line without an equals sign are left out.
  EXPECT_EQ(pf::GetSection("Sec.ini", "a"), (std::vector<std::string>{"x=1", "y=\"two\""}));
  EXPECT_FALSE(pf::GetSection("Sec.ini", "C"));
  ASSERT_TRUE(pf::WriteSection("Sec.ini", "A", {"p=9", "q=8"}));
  // WriteSection replaces the old keys and also drops "bare line", but keeps the comment and the
  // blank line that ends the section.
  EXPECT_EQ(Text("Sec.ini"),
            "[A]\n"
            "; note\n"
            "p=9\n"
            "q=8\n"
            "\n"
            "[B]\n"
            "z=3\n");
  EXPECT_EQ(pf::GetString("Sec.ini", "A", "x", "gone"), "gone");
  EXPECT_EQ(pf::GetInt("Sec.ini", "A", "p", 0), 9);
  ASSERT_TRUE(pf::WriteSection("Sec.ini", "C", {"r=7"}));  // created when missing
  EXPECT_EQ(pf::GetSection("Sec.ini", "C"), std::vector<std::string>{"r=7"});
  ASSERT_TRUE(pf::WriteSection("Sec.ini", "B", {}));  // emptied, still there
  // An emptied section gives an empty list, while a missing one gives no list at all, as "C" did
  // above. Callers can tell the two apart.
  EXPECT_EQ(pf::GetSection("Sec.ini", "B"), std::vector<std::string>{});
  EXPECT_EQ(Text("Sec.ini"),
            "[A]\n"
            "; note\n"
            "p=9\n"
            "q=8\n"
            "\n"
            "[B]\n"
            "\n"
            "[C]\n"
            "r=7\n");
}

TEST_F(Profile, ALineWithoutAnEqualsSignIsNoDamage) {
  Put("Plain.ini", "[S]\njust words\nA=1\n");
  // The message may stem from an earlier test in the same process, so the test checks that it does
  // not change instead of expecting it to be empty.
  std::string before = pf::ProfileError();
  EXPECT_EQ(pf::GetString("Plain.ini", "S", "A", ""), "1");
  ASSERT_TRUE(pf::WriteString("Plain.ini", "S", "B", "2"));
  EXPECT_EQ(pf::ProfileError(), before);
  EXPECT_EQ(Text("Plain.ini"), "[S]\njust words\nA=1\nB=2\n");
  EXPECT_FALSE(fs::exists(FolderPath(Folder::Windows) / "Plain.ini.damaged-1"));
}

TEST_F(Profile, ADamagedFileIsReportedReadAndKeptAside) {
  static const char raw[] =
      "[S]\n"
      "A=1\n"
      "B=\0\0\0\0\n"
      "C=3\n"
      "\x01\x02\x03garbage\n"
      "[T]\n"
      "D=4\n";
  // The text holds zero bytes, so its length must come from the array. The 1 taken off is the zero
  // that ends the literal.
  const std::string damaged(raw, sizeof raw - 1);
  Put("Bad.ini", damaged);
  ::testing::internal::CaptureStderr();
  // The first read loads the file and reports the damage, so stderr is captured around this call.
  EXPECT_EQ(pf::GetString("Bad.ini", "S", "A", ""), "1");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pf::GetString("Bad.ini", "S", "B", "none"), "none");
  EXPECT_EQ(pf::GetInt("Bad.ini", "S", "C", 0), 3);
  EXPECT_EQ(pf::GetInt("Bad.ini", "T", "D", 0), 4);
  fs::path file = FolderPath(Folder::Windows) / "Bad.ini";
  std::string message = pf::ProfileError();
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  EXPECT_NE(message.find("line 3"), std::string::npos) << message;
  EXPECT_NE(message.find("NUL"), std::string::npos) << message;
  EXPECT_NE(message.find("2 bad lines"), std::string::npos) << message;
  EXPECT_NE(err.find(file.string()), std::string::npos) << err;
  EXPECT_EQ(Text("Bad.ini"), damaged);  // reads change nothing

  ASSERT_TRUE(pf::WriteString("Bad.ini", "T", "E", "5"));
  // Before the first write replaces the file, its old bytes are kept in the copy, so the lines
  // dropped from the new file are not lost.
  EXPECT_EQ(vxtest::ReadFile(file.string() + ".damaged-1"), damaged);
  EXPECT_NE(pf::ProfileError().find(file.string() + ".damaged-1"), std::string::npos);
  EXPECT_EQ(Text("Bad.ini"), "[S]\nA=1\nC=3\n[T]\nD=4\nE=5\n");
  ASSERT_TRUE(pf::WriteString("Bad.ini", "T", "F", "6"));
  // The write before this one left a file without damage, so there was nothing more to keep aside.
  EXPECT_FALSE(fs::exists(file.string() + ".damaged-2"));

  // Damaged again, with a copy of the old damage still there: a new name.
  Put("Bad.ini", damaged);
  ASSERT_TRUE(pf::WriteSection("Bad.ini", "S", {"A=7"}));
  EXPECT_EQ(vxtest::ReadFile(file.string() + ".damaged-1"), damaged);
  EXPECT_EQ(vxtest::ReadFile(file.string() + ".damaged-2"), damaged);
  EXPECT_EQ(pf::GetInt("Bad.ini", "S", "A", 0), 7);
  // Only "[S]" was replaced. "D" was read from the damaged text and carried over into the new
  // file.
  EXPECT_EQ(pf::GetInt("Bad.ini", "T", "D", 0), 4);
}

TEST_F(Profile, TwoProcessesWritingAtOnceLoseNoUpdate) {
  ASSERT_TRUE(pf::WriteString("Race.ini", "Parent", "kept", "yes"));
  constexpr int kWrites = 200;
  auto spawn = [](const char* prefix) {
    // The child must leave through _exit. Returning would run the rest of the test a second time
    // in the child, with the destructors of the fixture.
    pid_t pid = fork();
    if (pid == 0) {
      // A write reads the file, changes one key and stores the whole file again. If the processes
      // did not exclude each other during all three steps, one would overwrite the key the other
      // had just added.
      for (int i = 0; i < kWrites; ++i)
        if (!pf::WriteString("Race.ini", "Race", prefix + std::to_string(i), std::to_string(i)))
          _exit(2);
      _exit(0);
    }
    return pid;
  };
  pid_t a = spawn("a");
  pid_t b = spawn("b");
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(pf::WriteString("Race.ini", "Parent", "p" + std::to_string(i), "1"));
  ASSERT_EQ(vxtest::WaitForChild(a), 0);
  ASSERT_EQ(vxtest::WaitForChild(b), 0);
  EXPECT_EQ(pf::KeyNames("Race.ini", "Race").size(), 2u * kWrites);
  // "kept" and the 20 keys the parent wrote while the children were running.
  EXPECT_EQ(pf::KeyNames("Race.ini", "Parent").size(), 21u);
  for (int i = 0; i < kWrites; ++i) {
    // The default -1 sets a lost key apart from the key whose value is 0.
    EXPECT_EQ(pf::GetInt("Race.ini", "Race", "a" + std::to_string(i), -1), i);
    EXPECT_EQ(pf::GetInt("Race.ini", "Race", "b" + std::to_string(i), -1), i);
  }
}

TEST_F(Profile, ThreadsWritingAtOnceLoseNoUpdate) {
  std::vector<std::thread> threads;
  // With t % 2, two threads share each section, so they compete within a section as well as for
  // the file. Four threads with 25 keys each make the 100 expected below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(pf::WriteString("Threads.ini", "S" + std::to_string(t % 2),
                                    "k" + std::to_string(t) + "_" + std::to_string(i), "v"));
    });
  // The threads must be joined before the count, and before the vector goes: destroying a joinable
  // thread ends the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(pf::KeyNames("Threads.ini", "S0").size() + pf::KeyNames("Threads.ini", "S1").size(),
            100u);
}

TEST_F(Profile, AValueWrittenByAnotherProcessIsReadAtOnce) {
  ASSERT_TRUE(pf::WriteString("Seen.ini", "S", "v", "1"));
  EXPECT_EQ(pf::GetInt("Seen.ini", "S", "v", 0), 1);  // cached now
  pid_t pid = fork();
  if (pid == 0) _exit(pf::WriteString("Seen.ini", "S", "v", "2") ? 0 : 1);
  ASSERT_EQ(vxtest::WaitForChild(pid), 0);
  // Both versions of the file have the same length, so the size alone cannot show that the cached
  // copy is out of date.
  EXPECT_EQ(pf::GetInt("Seen.ini", "S", "v", 0), 2);
}
