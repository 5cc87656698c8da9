// The trace log: line format, thread tags, rotation and concurrent writers.
#include "core/TraceLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "platform/thread.h"

namespace fs = std::filesystem;
using logtest::FilesMatching;
using logtest::ReadLines;
using logtest::TempFolder;

namespace {

// Writes trace lines, reads the log files back and checks their format, their rotation and their
// order under several threads. WriteTrace and TraceFormat add one line each to the current file,
// with a time stamp and the tag of the calling thread; rotation moves that file to generation 0
// and shifts the older ones up to 10. The mode, the line counter and the open file outlast a
// single call, so a case that tries several modes resets the log state and removes the files at
// the start of each pass. The time cases check the arithmetic of the stamps without any file.
constexpr uintmax_t kRotateSize = 0x80000;

// The suffix goes in front of the extension: "0" gives the newest rotated generation, and an empty
// one the current file.
fs::path TraceFile(const std::string& suffix = "") {
  return TempFolder() / ("Ruva_Driver" + suffix + ".LOG");
}

std::string ThreadIdHex() {
  char id[16];
  std::snprintf(id, sizeof id, "%08x", platform::CurrentThreadId());
  return id;
}

// The time-of-day stamp, as a POSIX extended expression.
const std::string kTimeOfDay = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}  ";

// The digits in the pattern are optional, so the current file goes together with all its
// generations.
void RemoveTraceFiles() {
  for (const auto& name : FilesMatching(TempFolder(), "Ruva_Driver[0-9]*\\.LOG"))
    fs::remove(TempFolder() / name);
}

void TraceLines(int count, const char* text = "line") {
  for (int i = 0; i < count; ++i) WriteTrace(text);
}

class TraceLog : public logtest::LogTest {};

}  // namespace

TEST_F(TraceLog, TimeOfDayStampNamedThreadAndText) {
  SetWriteLog(1);
  SetTraceThreadName("APPLI   ");
  EXPECT_EQ(WriteTrace("NewDriver Start"), 0);
  EXPECT_EQ(TraceFormat("Error %d occurred in VirtualScanner", -4997), 0);
  WriteTrace(nullptr);
  // The name stays with the thread, which also runs the cases that follow, so it has to be taken
  // back.
  ClearTraceThreadName();

  auto lines = ReadLines(TraceFile());
  ASSERT_EQ(lines.size(), 3u);
  const std::string stamp = kTimeOfDay;
  const std::string tag = R"(\[APPLI   :)" + ThreadIdHex() + R"(\]  )";
  EXPECT_THAT(lines[0], testing::MatchesRegex(stamp + tag + "NewDriver Start"));
  EXPECT_THAT(lines[1], testing::MatchesRegex(stamp + tag + "Error -4997 occurred in VirtualScanner"));
  EXPECT_EQ(lines[2], "") << "a null text writes only the line end";
}

TEST_F(TraceLog, PageTimeStampIsRightAlignedAndStartsNearZero) {
  SetWriteLog(1);
  SetLogTimeMode(1);
  SetTraceThreadName("SCAN    ");
  // Reset right before the write, because the pattern below accepts only a stamp of less than one
  // second.
  ResetTimeReference();
  WriteTrace("ScanPageStart");
  ClearTraceThreadName();

  auto lines = ReadLines(TraceFile());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], testing::MatchesRegex(R"(       0\.[0-9]{3}  \[SCAN    :)" + ThreadIdHex() +
                                              R"(\]  ScanPageStart)"));
}

TEST_F(TraceLog, ThreadWithoutNameShowsUnknown) {
  SetWriteLog(1);
  // Filled in by the other thread and read only after join, so it needs no lock.
  std::string otherId;
  std::thread other([&] {
    otherId = ThreadIdHex();
    WriteTrace("from a thread never named");
  });
  other.join();
  SetTraceThreadName("FILTER  ");
  ClearTraceThreadName();
  WriteTrace("after the name was cleared");

  auto lines = ReadLines(TraceFile());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("  [unknown :" + otherId + "]  from a thread never named"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("  [unknown :" + ThreadIdHex() + "]  after the name"), std::string::npos)
      << lines[1];
  EXPECT_EQ(TraceThreadTag(), "unknown :" + ThreadIdHex());
}

TEST_F(TraceLog, OffWritesNothing) {
  EXPECT_EQ(WriteTrace("not written"), 0);
  EXPECT_EQ(TraceFormat("%s", "not written"), 0);
  EXPECT_FALSE(fs::exists(TraceFile()));
}

TEST_F(TraceLog, FormattedTextLongerThanTheBufferIsCut) {
  SetWriteLog(1);
  TraceFormat("%s", std::string(2000, 'x').c_str());
  auto lines = ReadLines(TraceFile());
  ASSERT_EQ(lines.size(), 1u);
  // The text starts after the three characters that close the tag.
  const size_t text = lines[0].find("]  ") + 3;
  // 1023 characters are what a buffer of 1024 holds besides the terminating zero; the other 977
  // are dropped.
  EXPECT_EQ(lines[0].substr(text), std::string(1023, 'x'));
}

TEST_F(TraceLog, ThrowTracedWritesItsLineAndThrowsTheCodeAsInt) {
  SetWriteLog(1);
  // Catches int only and returns 0 if nothing was thrown, so a code thrown as another type would
  // escape and fail the case.
  auto thrown = [](auto raise) {
    try {
      raise();
    } catch (int code) {
      return code;
    }
    return 0;
  };
  EXPECT_EQ(thrown([] { ThrowTraced("PageScanCommon", 304, -4426); }), -4426);
  EXPECT_EQ(thrown([] { ThrowTraced("RVVirtualScan.cpp", 12, -4523, ThrowTrace::Name); }), -4523);
  // A code the error list lacks is written as its number either way.
  EXPECT_EQ(thrown([] { ThrowTraced("Thread", 7, -4402, ThrowTrace::Name); }), -4402);
  auto lines = ReadLines(TraceFile());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(lines[0].find("]  ") + 3), "PageScanCommon(304) : throw -4426");
  EXPECT_EQ(lines[1].substr(lines[1].find("]  ") + 3), "RVVirtualScan.cpp(12) : PIX_ERR_UNKNOWN");
  EXPECT_EQ(lines[2].substr(lines[2].find("]  ") + 3), "Thread(7) : throw -4402");
}

// WriteLog 1 measures the file on the 101st, 202nd, ... line of the process
// and rotates it from 0x80000 bytes on.
TEST_F(TraceLog, ModeOneMeasuresEvery101stLine) {
  struct Case {
    uintmax_t sizeBefore101st;
    bool rotated;
  };
  for (const Case& c : {Case{kRotateSize - 1, false}, Case{kRotateSize, true}}) {
    SCOPED_TRACE(c.sizeBefore101st);
    // Sets the line counter back as well; otherwise the second pass would not have its 101st line
    // where it expects it.
    ResetLogState();
    RemoveTraceFiles();
    SetWriteLog(1);

    TraceLines(100);
    ASSERT_EQ(ReadLines(TraceFile()).size(), 100u);
    fs::resize_file(TraceFile(), c.sizeBefore101st);
    WriteTrace("line 101");
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(TraceFile("0")), c.sizeBefore101st);
      auto lines = ReadLines(TraceFile());
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("line 101"), std::string::npos);
    } else {
      EXPECT_FALSE(fs::exists(TraceFile("0")));
      EXPECT_GT(fs::file_size(TraceFile()), c.sizeBefore101st);
    }

    // The counter starts again: lines 102 to 201 are not measured.
    fs::resize_file(TraceFile(), kRotateSize);
    const bool zeroBefore = fs::exists(TraceFile("0"));
    TraceLines(100);
    EXPECT_EQ(fs::exists(TraceFile("0")), zeroBefore);
    EXPECT_FALSE(fs::exists(TraceFile("1")));
    WriteTrace("line 202");
    EXPECT_TRUE(fs::exists(TraceFile("0")));
    EXPECT_EQ(fs::exists(TraceFile("1")), zeroBefore);
    EXPECT_EQ(ReadLines(TraceFile()).size(), 1u);
  }
}

// WriteLog 2 rotates when the file is first opened, whatever its size, and
// keeps it open from then on; a later value keeps it open, never rotated.
TEST_F(TraceLog, KeptOpenModesRotateOnlyAtFirstOpenInModeTwo) {
  struct Case {
    uint16_t mode;
    bool rotatesAtOpen;
  };
  for (const Case& c : {Case{2, true}, Case{3, false}}) {
    SCOPED_TRACE(c.mode);
    ResetLogState();
    RemoveTraceFiles();
    vxtest::WriteFile(TraceFile(), "old\r\n");
    SetWriteLog(c.mode);

    TraceLines(150);
    // The file is now above the limit that would rotate it in mode 1. The zero bytes added hold no
    // line end, so the count of lines below is not affected.
    fs::resize_file(TraceFile(), kRotateSize + 100);  // still never measured
    TraceLines(150);
    auto lines = ReadLines(TraceFile());
    if (c.rotatesAtOpen) {
      EXPECT_EQ(vxtest::ReadFile(TraceFile("0")), "old\r\n");
      EXPECT_EQ(lines.size(), 300u);
    } else {
      EXPECT_FALSE(fs::exists(TraceFile("0")));
      // 150 + 150 new lines after the old one, which mode 3 leaves in place.
      EXPECT_EQ(lines.size(), 301u);
      EXPECT_EQ(lines.front(), "old");
    }
    EXPECT_FALSE(fs::exists(TraceFile("1")));
    EXPECT_NE(lines.back().find("]  line"), std::string::npos);

    // As in a new process: the file is opened again, so mode 2 rotates again.
    CloseTraceLog();
    WriteTrace("next process");
    // In mode 2 the second opening moves the old generation 0 to 1; mode 3 just goes on in the
    // same file.
    EXPECT_EQ(fs::exists(TraceFile("1")), c.rotatesAtOpen);
  }
}

TEST_F(TraceLog, FullRotationShiftsEveryGenerationAndDropsTheOldest) {
  vxtest::WriteFile(TraceFile(), "current");
  // Fills every generation from 0 to 10, so the shift has to drop one: afterwards file 10 holds
  // gen9, and gen10 is gone.
  for (int n = 0; n <= 10; ++n) vxtest::WriteFile(TraceFile(std::to_string(n)), "gen" + std::to_string(n));
  SetWriteLog(2);
  WriteTrace("first line");

  EXPECT_EQ(vxtest::ReadFile(TraceFile("0")), "current");
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(vxtest::ReadFile(TraceFile(std::to_string(n))), "gen" + std::to_string(n - 1)) << n;
  EXPECT_FALSE(fs::exists(TraceFile("11")));
  auto lines = ReadLines(TraceFile());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("first line"), std::string::npos);
}

TEST(TraceTime, CarryStopsAtTheFirstFieldThatDoesNotOverflow) {
  struct Case {
    int h, m, s, ms;
    uint32_t add;
    int wantH, wantM, wantS, wantMs;
  };
  // The last row is 4294967295 ms, or 1193 h 2 min 47.295 s. Added to 12:00 that makes 1205 hours,
  // and 1205 modulo 24 is 5.
  const Case cases[] = {
      {23, 59, 59, 999, 1, 0, 0, 0, 0},           // wraps the day, date kept
      {10, 20, 30, 500, 400, 10, 20, 30, 900},    // no carry
      {10, 20, 30, 500, 600, 10, 20, 31, 100},    // into seconds only
      {10, 58, 59, 999, 1, 10, 59, 0, 0},         // stops at the minutes
      {10, 59, 59, 0, 1000, 11, 0, 0, 0},         // into the hours
      {0, 0, 0, 0, 90061001, 1, 1, 1, 1},         // a day and more: hours modulo 24
      {12, 0, 0, 0, 0xFFFFFFFFu, 5, 2, 47, 295},  // the largest count
  };
  for (const Case& c : cases) {
    platform::LocalTime ref;
    // The date must come back unchanged in every row, even in those where the hours wrap past
    // midnight.
    ref.year = 2024;
    ref.month = 2;
    ref.day = 29;
    ref.dayOfWeek = 4;
    ref.hour = c.h;
    ref.minute = c.m;
    ref.second = c.s;
    ref.milliseconds = c.ms;
    const platform::LocalTime t = AddElapsedToLocalTime(ref, c.add);
    SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.ms << " + " << c.add);
    EXPECT_EQ(t.hour, c.wantH);
    EXPECT_EQ(t.minute, c.wantM);
    EXPECT_EQ(t.second, c.wantS);
    EXPECT_EQ(t.milliseconds, c.wantMs);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.dayOfWeek, 4);
  }
}

TEST(TraceTime, ElapsedCountsFromTheLastReset) {
  ResetTimeReference();
  const int32_t start = ElapsedMilliseconds();
  EXPECT_GE(start, 0);
  EXPECT_LT(start, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(ElapsedMilliseconds(), 20);
  ResetTimeReference();
  // At least 20 ms had passed before the reset, so a smaller value shows that the count started
  // again.
  EXPECT_LT(ElapsedMilliseconds(), 20);
}

// Lines of different threads never mix, in either way of keeping the file.
TEST_F(TraceLog, ConcurrentThreadsWriteWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 150;
  // Long enough to make a torn line likely to show, and short enough that the formatted text stays
  // below the 1023 characters where it would be cut.
  const std::string filler(300, 'x');
  for (uint16_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    ResetLogState();
    RemoveTraceFiles();
    SetWriteLog(mode);

    std::vector<std::thread> threads;
    // Has its full size before the threads start. Each thread writes only its own element, so no
    // lock is needed.
    std::vector<std::string> ids(kThreads);
    for (int k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        char name[16];
        // T and seven places make the eight characters of a thread name: thread 3 becomes a T, a 3
        // and six blanks.
        std::snprintf(name, sizeof name, "T%-7d", k);
        SetTraceThreadName(name);
        ids[k] = ThreadIdHex();
        for (int i = 0; i < kLinesEach; ++i) TraceFormat("%d %d %s end", k, i, filler.c_str());
        ClearTraceThreadName();
      });
    }
    for (auto& t : threads) t.join();
    CloseTraceLog();

    // Oldest generation first, so each thread's lines come in order.
    std::vector<std::string> lines;
    // -1 stands for the current file, which is the newest and therefore comes last.
    for (int n = 10; n >= -1; --n) {
      fs::path file = TraceFile(n < 0 ? "" : std::to_string(n));
      if (!fs::exists(file)) continue;
      auto part = ReadLines(file);
      lines.insert(lines.end(), part.begin(), part.end());
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
    const std::string whole = kTimeOfDay + "\\[T[0-9]      :[0-9a-f]{8}\\]  [0-9] [0-9]+ x{300} end";
    // Holds the index expected next from each thread. Lines of different threads may alternate
    // freely, but those of one thread must neither be missing nor change places.
    std::vector<int> next(kThreads, 0);
    for (const std::string& text : lines) {
      ASSERT_THAT(text, testing::MatchesRegex(whole));
      int k = -1, textK = -1, index = -1;
      char id[9] = {};
      // The blank in the format skips the padding of the name, however long. The id takes at most
      // 8 digits, which leaves room for the terminating zero in id.
      ASSERT_EQ(std::sscanf(text.c_str() + text.find("[T"), "[T%d :%8[0-9a-f]]  %d %d", &k, id, &textK, &index), 4);
      // Must stop the case here, since k is used as an index just below.
      ASSERT_TRUE(k >= 0 && k < kThreads) << k;
      EXPECT_EQ(textK, k);
      EXPECT_EQ(id, ids[k]);
      EXPECT_EQ(index, next[k]++);
    }
  }
}
