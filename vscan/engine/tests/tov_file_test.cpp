// The plain file handle: how Create treats existing and missing files, and
// that it never writes through a link.
#include "engine/TovFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace fs = std::filesystem;

namespace tov_file_test {

struct DispositionCase {
  TovFileDisposition disposition;
  bool exists;
  bool opens;
  const char* contentAfter;  // null: the file stays missing
};

// Each disposition runs against a missing and an existing file, except that none of them is tried
// twice on the same path: the counter gives each case a new name. All open for reading only, so
// emptying a file under CreateAlways or TruncateExisting must not depend on write access.
TEST(TovFileTest, DispositionsTreatExistingAndMissingFilesAsNamed) {
  const DispositionCase cases[] = {
      {TovFileDisposition::CreateNew, false, true, ""},
      {TovFileDisposition::CreateNew, true, false, "old"},
      {TovFileDisposition::CreateAlways, false, true, ""},
      {TovFileDisposition::CreateAlways, true, true, ""},
      {TovFileDisposition::OpenExisting, false, false, nullptr},
      {TovFileDisposition::OpenExisting, true, true, "old"},
      {TovFileDisposition::OpenAlways, false, true, ""},
      {TovFileDisposition::OpenAlways, true, true, "old"},
      {TovFileDisposition::TruncateExisting, false, false, nullptr},
      {TovFileDisposition::TruncateExisting, true, true, ""},
  };
  vxtest::ScratchDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const fs::path path = dir.path() / ("f" + std::to_string(n++));
    if (c.exists) vxtest::WriteFile(path, "old");
    CTovFile file;
    EXPECT_EQ(file.Create(path.string(), kTovFileRead, c.disposition), c.opens);
    EXPECT_EQ(file.IsOpen(), c.opens);
    // Content is checked after refusals too: CreateNew on an existing file has to fail and leave
    // "old" in place.
    if (c.contentAfter)
      EXPECT_EQ(vxtest::ReadFile(path), c.contentAfter);
    else
      EXPECT_FALSE(fs::exists(path));
  }
}

// Both calls must refuse the link itself, even OpenAlways, which would accept an ordinary existing
// file. The target's text shows that a refusal changes nothing behind the link.
TEST(TovFileTest, ALinkAtThePathIsNotFollowed) {
  vxtest::ScratchDir dir;
  const fs::path target = dir.path() / "target";
  const fs::path link = dir.path() / "link";
  vxtest::WriteFile(target, "keep");
  fs::create_symlink(target, link);
  CTovFile file;
  EXPECT_FALSE(file.Create(link.string()));
  EXPECT_FALSE(file.Create(link.string(), kTovFileWrite, TovFileDisposition::OpenAlways));
  EXPECT_EQ(vxtest::ReadFile(target), "keep");
}

TEST(TovFileTest, BytesWrittenAreCountedAndReadBack) {
  vxtest::ScratchDir dir;
  const fs::path path = dir.path() / "data";
  CTovFile file;
  uint8_t b[8] = {};
  EXPECT_EQ(file.WriteBytes(8, b), 0u) << "no handle yet";
  EXPECT_EQ(file.ReadBytes(8, b), 0u);
  ASSERT_TRUE(file.Create(path.string()));
  EXPECT_EQ(file.WriteBytes(5, "hello"), 5u);
  EXPECT_EQ(file.WriteBytes(3, "abc"), 3u);
  // The counter adds up over calls: 5 + 3 = 8.
  EXPECT_EQ(file.BytesWritten(), 8u);
  EXPECT_EQ(file.Length(), 8);
  ASSERT_TRUE(file.SetPointer(2, TovFileOrigin::Begin));
  char out[16] = {};
  // From position 2 six of the eight bytes are left, so a request for 16 returns the short count 6
  // and is no failure. The zeroed buffer supplies the end of the string for the comparison below.
  EXPECT_EQ(file.ReadBytes(16, out), 6u);
  EXPECT_STREQ(out, "lloabc");
  ASSERT_TRUE(file.SetLength(12));
  EXPECT_EQ(file.Length(), 12);
  // A second Create closes the first handle.
  ASSERT_TRUE(file.Create(path.string(), kTovFileRead, TovFileDisposition::OpenExisting));
  // All 12 bytes come back, so the new handle starts at the beginning and the 4 bytes added by
  // SetLength are in the file.
  EXPECT_EQ(file.ReadBytes(16, out), 12u);
}

}  // namespace tov_file_test
