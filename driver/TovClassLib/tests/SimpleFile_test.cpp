// The file class: opening by parameters, closed-object reads and edits.
#include "TovClassLib/SimpleFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The letters repeat every 26 bytes, so lost or shifted bytes show up in a comparison. A shorter
// result is a prefix of a longer one: Bytes(12) equals the first 12 bytes of Bytes(20).
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// The default disposition is kOpenAlways, which creates files, yet reading, sizing or asking the
// time through an object that was never opened must leave the disk untouched. The existence check
// stands before the Write, so it covers the queries alone.
TEST(SimpleFileTest, ClosedReadOfAMissingPathOpensNothing) {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "missing.bin";
  CSimpleFile file(path.c_str());
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_EQ(file.GetLastWriteTime(), nullptr);
  EXPECT_FALSE(file.GetHandle());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(file.Write("x", 1), 0u);
}

// Each Read on a closed object starts again at offset 0 and leaves no handle behind. After a first
// read of 10 bytes the second still returns all 30, not the remaining 20.
TEST(SimpleFileTest, ClosedReadReadsFromTheStartOfThePath) {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "data.bin";
  vxtest::WriteFile(path, Bytes(30));
  CSimpleFile file(path.c_str());
  char buffer[40] = {};
  EXPECT_EQ(file.Read(buffer, 10), 10u);
  EXPECT_EQ(std::string(buffer, 10), Bytes(10));
  EXPECT_EQ(file.Read(buffer, 40), 30u);  // a short file gives what it has
  EXPECT_EQ(file.GetSize(), 30u);
  EXPECT_FALSE(file.GetHandle());
}

// Positions are unsigned 32-bit numbers, and kInvalidPosition is the answer to a seek that would
// leave that range. The steps depend on one another, since each relative seek counts from where
// the last successful one ended.
TEST(SimpleFileTest, WriteSeekTellAndEnd) {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "rw.bin";
  CSimpleFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  EXPECT_STREQ(file.GetPath(), path.c_str());
  EXPECT_EQ(file.Write(Bytes(20).data(), 20), 20u);
  EXPECT_EQ(file.Tell(), 20u);
  EXPECT_EQ(file.Seek(5, CSimpleFile::kFromBegin), 5u);
  EXPECT_EQ(file.Seek(-2, CSimpleFile::kFromCurrent), 3u);
  EXPECT_EQ(file.Seek(-4, CSimpleFile::kFromEnd), 16u);
  EXPECT_EQ(file.Seek(-1, CSimpleFile::kFromBegin), CSimpleFile::kInvalidPosition);
  // The end is at 20, or 0x14, so the target is 0x7FFFFFFF + 0x14 = 0x80000013. Seeking past the
  // end is allowed, and a position above the signed range is still valid.
  EXPECT_EQ(file.Seek(0x7FFFFFFF, CSimpleFile::kFromEnd), 0x80000013u);
  EXPECT_EQ(file.Seek(0x7FFFFFEB, CSimpleFile::kFromCurrent), 0xFFFFFFFEu);
  // 0xFFFFFFFE + 2 no longer fits in 32 bits. The seek is refused, and the Tell below shows that
  // the position did not move.
  EXPECT_EQ(file.Seek(2, CSimpleFile::kFromCurrent), CSimpleFile::kInvalidPosition);
  EXPECT_EQ(file.Tell(), 0xFFFFFFFEu);
  EXPECT_EQ(file.Seek(12, CSimpleFile::kFromBegin), 12u);
  // The file is cut at the current position, so the seek to 12 has to come first; it turns the 20
  // bytes into 12.
  EXPECT_TRUE(file.SetEndOfFile());
  EXPECT_TRUE(file.Flush());
  EXPECT_EQ(file.GetSize(), 12u);
  EXPECT_EQ(file.Seek(0, CSimpleFile::kFromBegin), 0u);
  char buffer[20] = {};
  EXPECT_EQ(file.Read(buffer, 20), 12u);
  EXPECT_EQ(std::string(buffer, 12), Bytes(12));
  EXPECT_TRUE(file.Close());
  // Only the Close that really closes something answers true.
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(vxtest::ReadFile(path), Bytes(12));
}

// Each row gives a disposition and access, whether the file is there beforehand, whether Open
// succeeds, and what is on disk afterwards. Truncating needs write access, kOpenAlways creates the
// file even for reading only, and the unknown disposition 0 is refused without harming the file.
TEST(SimpleFileTest, DispositionsAndAccess) {
  vxtest::ScratchDir dir;
  fs::path existing = dir.path() / "existing.bin";
  fs::path absent = dir.path() / "absent.bin";
  struct Case {
    uint32_t disposition;
    uint32_t access;
    bool onExisting;
    bool opens;
    std::string contentAfter;  // of the file afterwards; "-" when none
  };
  const uint32_t rw = CSimpleFile::kAccessRead | CSimpleFile::kAccessWrite;
  const Case cases[] = {
      {CSimpleFile::kCreateNew, rw, true, false, "old"},
      {CSimpleFile::kCreateNew, rw, false, true, ""},
      {CSimpleFile::kCreateAlways, rw, true, true, ""},
      {CSimpleFile::kCreateAlways, CSimpleFile::kAccessWrite, false, true, ""},
      {CSimpleFile::kOpenExisting, rw, true, true, "old"},
      {CSimpleFile::kOpenExisting, rw, false, false, "-"},
      {CSimpleFile::kOpenAlways, rw, true, true, "old"},
      {CSimpleFile::kOpenAlways, CSimpleFile::kAccessAll, false, true, ""},
      {CSimpleFile::kOpenAlways, CSimpleFile::kAccessRead, false, true, ""},
      {CSimpleFile::kTruncateExisting, rw, true, true, ""},
      {CSimpleFile::kTruncateExisting, CSimpleFile::kAccessRead, true, false, "old"},
      {CSimpleFile::kTruncateExisting, rw, false, false, "-"},
      {0, rw, true, false, "old"},
  };
  for (const Case& c : cases) {
    // Earlier rows may have emptied the one file or created the other, so both are put back before
    // each case.
    vxtest::WriteFile(existing, "old");
    fs::remove(absent);
    fs::path path = c.onExisting ? existing : absent;
    CSimpleFile file;
    // Open takes its settings from m_Params, so they must be filled in before the call.
    file.m_Params.dwCreationDisposition = c.disposition;
    file.m_Params.dwDesiredAccess = c.access;
    EXPECT_EQ(static_cast<bool>(file.Open(path.c_str())), c.opens)
        << c.disposition << "/" << c.access << "/" << c.onExisting;
    file.Close();
    std::string after = fs::exists(path) ? vxtest::ReadFile(path) : "-";
    EXPECT_EQ(after, c.contentAfter) << c.disposition << "/" << c.access << "/" << c.onExisting;
  }
}

// Close puts all six parameters back to their defaults but keeps the path, which is why Create can
// open the same file again without being given one.
TEST(SimpleFileTest, CloseRestoresTheDefaultParameters) {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "p.bin";
  vxtest::WriteFile(path, "keep");
  CSimpleFile file(path.c_str());
  file.m_Params.dwCreationDisposition = CSimpleFile::kCreateAlways;
  file.m_Params.dwDesiredAccess = CSimpleFile::kAccessWrite;
  file.m_Params.dwShareMode = CSimpleFile::kShareNone;
  ASSERT_TRUE(file.Create());
  file.Close();
  EXPECT_EQ(file.m_Params.dwCreationDisposition, CSimpleFile::kOpenAlways);
  EXPECT_EQ(file.m_Params.dwDesiredAccess, CSimpleFile::kAccessRead | CSimpleFile::kAccessWrite);
  EXPECT_EQ(file.m_Params.dwShareMode, CSimpleFile::kShareRead);
  EXPECT_EQ(file.m_Params.dwFlagsAndAttributes, CSimpleFile::kAttributeNormal);
  EXPECT_EQ(file.m_Params.lpSecurityAttributes, nullptr);
  EXPECT_EQ(file.m_Params.hTemplateFile, nullptr);
  // Reopening with the defaults keeps the (now emptied) file as it is.
  ASSERT_TRUE(file.Create());
  // Writing starts at offset 0 and replaces only two bytes. Had the first Create not emptied the
  // file, the final content would be "abep" instead of "ab".
  EXPECT_EQ(file.Write("ab", 2), 2u);
  file.Close();
  EXPECT_EQ(vxtest::ReadFile(path), "ab");
}

// Opening with write access makes the parent folder when only that one is missing. With two levels
// missing Open fails, and the outer folder "x" must not be left behind either.
TEST(SimpleFileTest, WritingCreatesOneFolderLevel) {
  vxtest::ScratchDir dir;
  fs::path oneLevel = dir.path() / "dump" / "a.bmp";
  fs::path twoLevels = dir.path() / "x" / "y" / "a.bmp";
  CSimpleFile file;
  ASSERT_TRUE(file.Open(oneLevel.c_str()));
  file.Close();
  EXPECT_TRUE(fs::is_regular_file(oneLevel));
  // An existing folder is fine.
  EXPECT_TRUE(file.Open(oneLevel.c_str()));
  file.Close();
  EXPECT_FALSE(file.Open(twoLevels.c_str()));
  EXPECT_FALSE(fs::exists(twoLevels.parent_path().parent_path()));
  // Reading never creates a folder.
  fs::path readOnly = dir.path() / "r" / "a.bmp";
  // The opens above ran with the default parameters, which include write access. With reading
  // alone, even the default kOpenAlways must not make the folder.
  file.m_Params.dwDesiredAccess = CSimpleFile::kAccessRead;
  EXPECT_FALSE(file.Open(readOnly.c_str()));
  EXPECT_FALSE(fs::exists(readOnly.parent_path()));
}

// The folder is what stands before the last slash, without that slash. A path with no slash and a
// file directly under the root both give an empty string, and multi-byte UTF-8 names pass through
// unchanged.
TEST(SimpleFileTest, GetFolder) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/dump/a.bmp", "/dump"},
      {"a.bmp", ""},
      {"/a.bmp", ""},
      {"rel/sub/a.bmp", "rel/sub"},
      {"/dump/", "/dump"},
      {"/d\xC3\xA9j\xC3\xA0/\xE6\x96\x87.bmp", "/d\xC3\xA9j\xC3\xA0"},
  };
  for (const Case& c : cases) {
    CSimpleFile file(c.path);
    // The preset text shows that GetFolder overwrites the string even when the result is empty.
    std::string folder = "stale";
    file.GetFolder(folder);
    EXPECT_EQ(folder, c.folder) << c.path;
  }
  CSimpleFile none;
  std::string folder = "stale";
  none.GetFolder(folder);
  EXPECT_EQ(folder, "");
  EXPECT_EQ(none.GetPath(), nullptr);
  none.SetPath("/x/y");
  none.SetPath(nullptr);  // nothing to copy: the old path stays
  EXPECT_STREQ(none.GetPath(), "/x/y");
}

// CutRange removes count bytes at the given place, closes the gap and leaves the position at the
// new end of the file. A range reaching past the end is clipped: 10 bytes from offset 20 of 25
// remove only 5. A start beyond the end removes nothing but extends the file with zeros up to that
// start, here from 25 to 30.
TEST(SimpleFileTest, CutRange) {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "cut.bin";
  const std::string content = Bytes(25);
  struct Case {
    int32_t offset;
    uint32_t count;
    uint32_t method;
    uint32_t position;
    std::string after;
  };
  const Case cases[] = {
      {0, 10, CSimpleFile::kFromBegin, 15, content.substr(10)},
      {5, 10, CSimpleFile::kFromBegin, 15, content.substr(0, 5) + content.substr(15)},
      {20, 10, CSimpleFile::kFromBegin, 20, content.substr(0, 20)},
      {-5, 2, CSimpleFile::kFromEnd, 23, content.substr(0, 20) + content.substr(22)},
      {-3, 1, CSimpleFile::kFromCurrent, 24, content.substr(0, 7) + content.substr(8)},
      {30, 1, CSimpleFile::kFromBegin, 30, content + std::string(5, '\0')},
      {0, 0, CSimpleFile::kFromBegin, 25, content},
  };
  for (const Case& c : cases) {
    vxtest::WriteFile(path, content);
    CSimpleFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    // This matters for the kFromCurrent row: 10 - 3 = 7, so the byte at offset 7 is the one cut
    // out.
    file.Seek(10, CSimpleFile::kFromBegin);
    EXPECT_EQ(file.CutRange(c.offset, c.count, c.method), c.position) << c.offset;
    EXPECT_EQ(file.Tell(), c.position);
    file.Close();
    EXPECT_EQ(vxtest::ReadFile(path), c.after) << c.offset << "/" << c.count;
  }
  // Unlike Read and GetSize, which work from the path alone, cutting needs an open file.
  CSimpleFile closed(path.c_str());
  EXPECT_EQ(closed.CutRange(0, 1, CSimpleFile::kFromBegin), CSimpleFile::kInvalidPosition);
}

// A size that does not fit in 32 bits is reported as 0, not as its low half; 0x100000001 would
// otherwise look like a one-byte file. 0xFFFFFFFF still fits and is returned as it is.
TEST(SimpleFileTest, SizesBeyond32BitsReadAsZero) {
  vxtest::ScratchDir dir;
  struct Case {
    uint64_t size;
    uint32_t reported;
  };
  const Case cases[] = {
      {0xFFFFFFFFull, 0xFFFFFFFFu},
      {0x100000000ull, 0},
      {0x100000001ull, 0},
  };
  for (const Case& c : cases) {
    fs::path path = dir.path() / "sparse.bin";
    {
      int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
      ASSERT_GE(fd, 0);
      // Setting the length this way writes no data, so files of 4 GiB cost little time, and little
      // space where the file system supports holes.
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
      ::close(fd);
    }
    CSimpleFile closed(path.c_str());
    EXPECT_EQ(closed.GetSize(), c.reported) << c.size;
    CSimpleFile open;
    ASSERT_TRUE(open.Open(path.c_str()));
    EXPECT_EQ(open.GetSize(), c.reported) << c.size;
    open.Close();
    fs::remove(path);
  }
}

// The time is read once through the path alone and once through an open handle, with the same
// result. Months count from 1 and weekdays from Sunday as 0, so Thursday is 4, which here happens
// to equal the day of the month.
TEST(SimpleFileTest, LastWriteTimeInUtc) {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "t.bin";
  vxtest::WriteFile(path, "x");
  // 2021-03-04 05:06:07.890 UTC, a Thursday.
  struct timespec times[2] = {{1614834367, 890000000}, {1614834367, 890000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  for (bool open : {false, true}) {
    CSimpleFile file(path.c_str());
    if (open) {
      ASSERT_TRUE(file.Create());
    }
    const CSimpleFileTime* t = file.GetLastWriteTime();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->wYear, 2021);
    EXPECT_EQ(t->wMonth, 3);
    EXPECT_EQ(t->wDay, 4);
    EXPECT_EQ(t->wDayOfWeek, 4);
    EXPECT_EQ(t->wHour, 5);
    EXPECT_EQ(t->wMinute, 6);
    EXPECT_EQ(t->wSecond, 7);
    EXPECT_EQ(t->wMilliseconds, 890);
  }
}

// LockRange takes an offset and a length. The first object holds bytes 10 to 29, so 25 to 34
// collides while 30 to 39 does not. Both objects live in one process, so the locks must belong to
// each open file; classic per-process fcntl locks would let the second object in.
TEST(SimpleFileTest, LockedRangesKeepASecondOpenOut) {
  vxtest::ScratchDir dir;
  fs::path path = dir.path() / "lock.bin";
  vxtest::WriteFile(path, Bytes(100));
  CSimpleFile first, second;
  ASSERT_TRUE(first.Open(path.c_str()));
  ASSERT_TRUE(second.Open(path.c_str()));
  EXPECT_TRUE(first.LockRange(10, 20));
  EXPECT_FALSE(second.LockRange(25, 10));  // overlaps
  EXPECT_TRUE(second.LockRange(30, 10));   // touches only
  EXPECT_TRUE(first.UnlockRange(10, 20));
  EXPECT_TRUE(second.LockRange(25, 5));
  // Closing gives the locks up.
  second.Close();
  // The second object held 25 to 29 and 30 to 39 until it closed. Locking the whole 100 bytes
  // succeeds only if both ranges were released.
  EXPECT_TRUE(first.LockRange(0, 100));
  CSimpleFile closed(path.c_str());
  EXPECT_FALSE(closed.LockRange(0, 1));
}

}  // namespace
