// The section buffer a save collects entries in, and the section reader of
// a restore.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TovClassLib/IniSection.h"
#include "platform/profile.h"
#include "test_support.h"

namespace {

// Tests both directions of section handling against files in a scratch directory. The buffer tests
// add entries, inspect the raw block through Entries, and write it out to see what the file then
// holds. The reader tests go the other way: they prepare a file, read one section, and query it by
// key or walk it entry by entry.
std::string File(const vxtest::ScratchDir& dir) { return (dir.path() / "s.ini").string(); }

// The entries of the buffer's block, and whether the rest of it is zero.
std::vector<std::string> Entries(const CIniSectionBuffer& b, bool* restZero) {
  std::vector<std::string> entries;
  uint32_t at = 0;
  // Used counts each entry's closing zero, hence size() + 1: "Key(1)=1 2 3" takes 13 bytes.
  while (at < b.Used()) {
    entries.emplace_back(b.Data() + at);
    at += static_cast<uint32_t>(entries.back().size() + 1);
  }
  *restZero = true;
  for (uint32_t i = b.Used(); i < b.Capacity(); ++i) *restZero = *restZero && b.Data()[i] == 0;
  return entries;
}

TEST(IniSectionBuffer, EntriesEndInZeroesAndTheBlockDoublesWhenFull) {
  CIniSectionBuffer b;
  EXPECT_EQ(b.Capacity(), 8192u);
  EXPECT_EQ(b.Add("Key(1)", "1 2 3"), 0);
  EXPECT_EQ(b.Add("Text", ""), 0);
  bool restZero = false;
  EXPECT_EQ(Entries(b, &restZero), (std::vector<std::string>{"Key(1)=1 2 3", "Text="}));
  EXPECT_TRUE(restZero);
  // An entry grows the block when the free space is not more than its key,
  // its value and 20 bytes.
  CIniSectionBuffer fits, grows;
  // With an empty key, 8171 + 20 = 8191 is below the 8192 free bytes and fits; one character more
  // makes 8192, which is not below, and the block doubles.
  fits.Add("", std::string(8192 - 21, 'x').c_str());
  grows.Add("", std::string(8192 - 20, 'x').c_str());
  EXPECT_EQ(fits.Capacity(), 8192u);
  EXPECT_EQ(grows.Capacity(), 16384u);
  // The 2 bytes are the equals sign and the closing zero.
  EXPECT_EQ(grows.Used(), 8192u - 20 + 2);
  const std::string huge(40000, 'y');
  b.Add("H", huge.c_str());
  // The entry asks for more than 1 + 40000 + 20 free bytes, and 19 are in use, so 32768 is still
  // too small and doubling goes on to 65536.
  EXPECT_EQ(b.Capacity(), 65536u);
  const auto entries = Entries(b, &restZero);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "Key(1)=1 2 3");
  EXPECT_EQ(entries[2], "H=" + huge);
  EXPECT_TRUE(restZero);
}

TEST(IniSectionBuffer, WriteReplacesTheWholeSectionAndEmptiesTheBuffer) {
  vxtest::ScratchDir dir;
  const std::string file = File(dir);
  // Old has to vanish with the rewritten section, while the entry in Other must survive.
  platform::profile::WriteString(file, "S", "Old", "gone");
  platform::profile::WriteString(file, "Other", "Kept", "1");
  CIniSectionBuffer b;
  b.Add("A", "1");
  b.Add("B(0)", "x y");
  EXPECT_EQ(b.Write("S", file.c_str()), 0);
  EXPECT_EQ(b.Used(), 0u);
  EXPECT_EQ(platform::profile::GetSection(file, "S"),
            (std::vector<std::string>{"A=1", "B(0)=x y"}));
  EXPECT_EQ(platform::profile::GetString(file, "Other", "Kept", ""), "1");
}

TEST(IniSection, LastEntryOfAKeyWinsAndKeysIgnoreCase) {
  vxtest::ScratchDir dir;
  const std::string file = File(dir);
  vxtest::WriteFile(file, "[S]\r\nA=first\r\nB=b\r\na=last\r\nEmpty=\r\n[T]\r\nA=t\r\n");
  CIniSection s;
  ASSERT_EQ(s.Read("S", file.c_str()), 0);
  char buffer[16];
  EXPECT_EQ(s.Find("A", "def", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "last");
  EXPECT_EQ(s.Find("missing", "def", buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "def");
  // A buffer of one byte has room for the closing zero alone, so the value "b" is cut to nothing
  // and the length is 0.
  EXPECT_EQ(s.Find("b", "", buffer, 1), 0u);
  EXPECT_STREQ(buffer, "");
  // Starts non-null so that the check shows a failed Lookup clearing the pointer.
  const char* value = "x";
  EXPECT_EQ(s.Lookup("nope", &value), -1);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(s.Lookup("EMPTY", &value), 0);
  EXPECT_STREQ(value, "");
  // The walk runs from the file's last entry to its first.
  std::vector<std::string> keys;
  const char* key;
  // The walk keeps duplicates, so both "a" and "A" appear, each spelled as in the file.
  for (int r = s.Rewind(&key, &value); r == 0; r = s.Next(&key, &value)) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Empty", "a", "B", "A"}));
  // A new read forgets the old section.
  ASSERT_EQ(s.Read("T", file.c_str()), 0);
  EXPECT_EQ(s.Count(), 1u);
  // A section that does not exist reads as an empty one, not as an error.
  ASSERT_EQ(s.Read("Missing", file.c_str()), 0);
  EXPECT_EQ(s.Count(), 0u);
}

TEST(IniSection, ASectionBeyondTheFirstBufferIsReadWhole) {
  vxtest::ScratchDir dir;
  const std::string file = File(dir);
  std::vector<std::string> lines;
  // About 55,000 characters in total.
  for (int i = 0; i < 2000; ++i) lines.push_back("Key" + std::to_string(i) + "=" + std::string(20, 'v'));
  ASSERT_TRUE(platform::profile::WriteSection(file, "S", lines));
  CIniSection s;
  s.Read("S", file.c_str());
  EXPECT_EQ(s.Count(), 2000u);
  char buffer[64];
  // The first and last keys are looked up to show that neither end was cut off.
  s.Find("Key0", "", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(20, 'v'));
  s.Find("Key1999", "", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(20, 'v'));
}

}  // namespace
