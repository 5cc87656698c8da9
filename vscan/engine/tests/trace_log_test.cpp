// The trace log: its file, the line prefix, dumps, command lines, thread
// names and the rotation of full logs.
#include "engine/TovTraceLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "home_fixture.h"
#include "platform/thread.h"

namespace fs = std::filesystem;

namespace trace_log_test {

class TraceLogTest : public OwnHomeTest {
 protected:
  // The log is a single shared instance, so the reference stays valid after this returns. EXPECT
  // is used because ASSERT cannot stand in a function that returns a value.
  CTovTraceLog& OpenLog(const char* name = "x.log") {
    CTovTraceLog& log = CTovTraceLog::Instance();
    EXPECT_TRUE(log.Open(name));
    return log;
  }
  // Reads the file anew at each call, so lines written since the last call are included. The
  // entries are the bare texts, without stamp and thread prefix.
  std::vector<std::string> Texts(const std::string& name = "x.log") const {
    return TraceTexts(Temp(name));
  }
};

// "yyyy/mm/dd hh:mm:ss.mmm"
constexpr size_t kStampLength = 23;
// Checks the shape and not the values: each 'd' stands for one digit and the other characters must
// match exactly, so a month of 99 would pass. The cast matters because isdigit is undefined for
// negative characters.
bool IsStamp(const std::string& s) {
  const std::string shape = "dddd/dd/dd dd:dd:dd.ddd";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i])
      return false;
  }
  return true;
}

// Builds the dump text of a buffer in which byte i holds i modulo 256, so indexes 268 to 299 print
// as 0C to 2B. Each entry is two digits and a space, which with the terminator fills the 4-byte
// buffer.
std::string Hex(size_t from, size_t to) {
  std::string s;
  char b[4];
  for (size_t i = from; i < to; ++i) {
    std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned>(i & 0xFF));
    s += b;
  }
  return s;
}

TEST_F(TraceLogTest, AClosedLogWritesNothing) {
  CTovTraceLog& log = CTovTraceLog::Instance();
  EXPECT_FALSE(log.IsEnabled());
  EXPECT_FALSE(log.Write("text"));
  EXPECT_FALSE(log.Printf("%d", 1));
  uint8_t b[2] = {};
  EXPECT_FALSE(log.Dump(b, "label", 2));
  EXPECT_FALSE(log.TraceCommand("label", b, nullptr, 0));
  // A null name must fail without enabling the log or creating a file.
  EXPECT_FALSE(log.Open(nullptr));
  EXPECT_FALSE(log.IsEnabled());
  EXPECT_FALSE(fs::exists(home_.path() / "Temp" / "x.log"));
}

TEST_F(TraceLogTest, LinesCarryTheTimeTheThreadAndCrLf) {
  CTovTraceLog& log = OpenLog();
  EXPECT_EQ(log.Path(), Temp("x.log").string());
  ASSERT_TRUE(log.Write("first"));
  ASSERT_TRUE(log.Printf("value %d and %s", 42, "text"));
  // A null text still gives a full line: stamp and prefix with nothing after them.
  ASSERT_TRUE(log.Write(nullptr));

  char id[16];
  std::snprintf(id, sizeof id, "%08x", platform::CurrentThreadId());
  const std::string all = vxtest::ReadFile(Temp("x.log"));
  const std::string texts[] = {"first", "value 42 and text", ""};
  size_t at = 0;
  for (const auto& text : texts) {
    const size_t end = all.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = all.substr(at, end - at);
    EXPECT_TRUE(IsStamp(line.substr(0, kStampLength))) << line;
    // After the stamp come two spaces, then the name padded to 8 characters, a colon, the thread
    // id in 8 hex digits and two more spaces. VUSK is the name of a thread that has set none.
    EXPECT_EQ(line.substr(kStampLength), "  [VUSK    :" + std::string(id) + "]  " + text);
    at = end + 2;
  }
  // Nothing may follow the last line end, neither a stray byte nor a fourth line.
  EXPECT_EQ(at, all.size());
}

TEST_F(TraceLogTest, EachThreadShowsItsOwnName) {
  CTovTraceLog& log = OpenLog();
  CTovTraceLog::SetThreadName("APPLI");
  std::thread scan([&] {
    CTovTraceLog::SetThreadName("MALVORIN");
    log.Write("edit");
  });
  // Joining each thread before the next write fixes the order of the lines, which the list of
  // names at the end depends on.
  scan.join();
  // A new thread does not take over APPLI from the thread that starts it. Release brings that
  // thread back to VUSK as well.
  std::thread unnamed([&] { log.Write("unnamed"); });
  unnamed.join();
  log.Write("appli");
  CTovTraceLog::ReleaseThreadName();
  log.Write("released");

  const std::string all = vxtest::ReadFile(Temp("x.log"));
  EXPECT_NE(all.find("[MALVORIN:"), std::string::npos);
  EXPECT_NE(all.find("[APPLI   :"), std::string::npos);
  std::istringstream in(all);
  std::string line;
  std::vector<std::string> names;
  while (std::getline(in, line)) names.push_back(line.substr(line.find('[') + 1, 8));
  EXPECT_EQ(names, (std::vector<std::string>{"MALVORIN", "VUSK    ", "APPLI   ", "VUSK    "}));
}

TEST_F(TraceLogTest, DumpsLongerThan64BytesShowHeadAndTail) {
  CTovTraceLog& log = OpenLog();
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(log.Dump(bytes.data(), "sixty-four", 64));
  ASSERT_TRUE(log.Dump(bytes.data(), "sixty-five", 65));
  ASSERT_TRUE(log.Dump(bytes.data(), "", 3));
  ASSERT_TRUE(log.Dump(bytes.data(), "none", 0));
  ASSERT_TRUE(log.Dump(bytes.data(), "long", 300));
  // 64 bytes are still shown in full. With 65 the head is bytes 0 to 31 and the tail 33 to 64, so
  // just byte 32 is left out. An empty label drops its separator too, while a length of 0 keeps
  // the label and separator.
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "sixty-four   " + Hex(0, 64),
                         "sixty-five   " + Hex(0, 32) + "... " + Hex(33, 65),
                         Hex(0, 3),
                         "none   ",
                         "long   " + Hex(0, 32) + "... " + Hex(268, 300),
                     }));
}

TEST_F(TraceLogTest, CommandLinesDumpAsManyBytesAsTheOperationCodeHas) {
  CTovTraceLog& log = OpenLog();
  std::vector<uint8_t> block(16);
  const uint8_t data[2] = {0xAA, 0xBB};
  struct Case {
    uint8_t opcode;
    const char* name;
    size_t length;
  };
  // The length belongs to the single code and not to its top three bits: 0x00 has 6 bytes but 0x01
  // has none. Nor does an unknown name mean an empty dump, as 0x3B shows 10.
  const Case cases[] = {
      {0x28, "Read", 10},          {0x3B, "UnknownCommand", 10}, {0x01, "UnknownCommand", 0},
      {0x12, "Inquiry", 6},        {0xC6, "CheckScanSize", 0},   {0xE7, "UnknownCommand", 10},
      {0xD9, "SleepControl", 6},   {0xFF, "Service", 10},        {0x00, "TestUnitReady", 6},
  };
  for (const auto& c : cases) {
    block[0] = c.opcode;
    // Bytes after the code hold their own index, so a dump that is too long or shifted shows at
    // once. Inquiry gives "In: Inquiry   12 01 02 03 04 05 ".
    for (size_t i = 1; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(log.TraceCommand("In", block.data(), nullptr, 0));
    std::string expected = std::string("In: ") + c.name + "   ";
    char b[4];
    for (size_t i = 0; i < c.length; ++i) {
      std::snprintf(b, sizeof b, "%02X ", block[i]);
      expected += b;
    }
    EXPECT_EQ(Texts().back(), expected);
  }
  const size_t before = Texts().size();
  block[0] = 0x01;
  ASSERT_TRUE(log.TraceCommand("Out", block.data(), data, sizeof data));
  const auto texts = Texts();
  // A data block adds a second line of its own, even when the command has no bytes to dump.
  // Without a command block the call fails although there is data.
  ASSERT_EQ(texts.size(), before + 2);
  EXPECT_EQ(texts[before], "Out: UnknownCommand   ");
  EXPECT_EQ(texts[before + 1], "Out: UnknownCommand: Data   AA BB ");
  EXPECT_FALSE(log.TraceCommand("Out", nullptr, data, 2));
}

TEST_F(TraceLogTest, FormattedTextIsCutAt1023Characters) {
  CTovTraceLog& log = OpenLog();
  const std::string longText(3000, 'z');
  ASSERT_TRUE(log.Printf("%s", longText.c_str()));
  EXPECT_EQ(Texts().at(0), std::string(kTraceLineMax, 'z'));
}

TEST_F(TraceLogTest, ALogAboveTheLimitIsMovedAsideBeforeTheNextLine) {
  CTovTraceLog& log = OpenLog();
  // Replaces the file under the open log, so the limit has to be checked against the size on disk
  // and not against a count kept by the log.
  vxtest::WriteFile(Temp("x.log"), std::string(kTraceLogSizeLimit, 'a'));
  ASSERT_TRUE(log.Write("at the limit"));
  EXPECT_FALSE(fs::exists(Temp("x0.log")));
  // The size is checked before the line is written, and a log exactly at the limit is not yet too
  // big. The file may therefore end up above the limit by one line until the next write moves it.
  EXPECT_GT(fs::file_size(Temp("x.log")), kTraceLogSizeLimit);

  vxtest::WriteFile(Temp("x.log"), std::string(kTraceLogSizeLimit + 1, 'b'));
  ASSERT_TRUE(log.Write("after rotation"));
  EXPECT_EQ(vxtest::ReadFile(Temp("x0.log")), std::string(kTraceLogSizeLimit + 1, 'b'));
  EXPECT_EQ(Texts(), std::vector<std::string>{"after rotation"});
}

TEST_F(TraceLogTest, RotationKeepsTenOldLogsNewestAsNumberZero) {
  CTovTraceLog& log = OpenLog();
  // All ten numbers are taken beforehand, so the rotation must drop one file to make room.
  for (int k = 0; k < kTraceLogOldFiles; ++k)
    vxtest::WriteFile(Temp("x" + std::to_string(k) + ".log"), "old" + std::to_string(k));
  vxtest::WriteFile(Temp("x.log"), std::string(kTraceLogSizeLimit + 1, 'c'));
  ASSERT_TRUE(log.Write("new"));
  EXPECT_EQ(vxtest::ReadFile(Temp("x0.log")), std::string(kTraceLogSizeLimit + 1, 'c'));
  // Each old log moves up by one: x1 now holds "old0" and x9 holds "old8", while "old9" is gone.
  // The moves must run from the highest number down, or one file would overwrite the next.
  for (int k = 1; k < kTraceLogOldFiles; ++k)
    EXPECT_EQ(vxtest::ReadFile(Temp("x" + std::to_string(k) + ".log")), "old" + std::to_string(k - 1));
  EXPECT_FALSE(fs::exists(Temp("x10.log")));
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(home_.path() / "Temp")) {
    (void)entry;
    ++files;
  }
  // Ten old logs and the current one; a leftover temporary file would make it twelve.
  EXPECT_EQ(files, 11u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"new"});
}

TEST_F(TraceLogTest, NumberedNamesGoBeforeTheExtensionOfTheFileName) {
  EXPECT_EQ(TraceLogNumberedPath("/t/x.log", 0), "/t/x0.log");
  EXPECT_EQ(TraceLogNumberedPath("/t/a.b.log", 9), "/t/a.b9.log");
  // The dot belongs to the directory, so the name has no extension and the number goes at its end.
  EXPECT_EQ(TraceLogNumberedPath("/t.d/x", 3), "/t.d/x3");
  // A percent sign in the path stays as it is, so the path must not be used as a format string.
  EXPECT_EQ(TraceLogNumberedPath("/t/%s.log", 1), "/t/%s1.log");
}

TEST_F(TraceLogTest, LinesFromManyThreadsStayWhole) {
  CTovTraceLog& log = OpenLog();
  constexpr int kThreads = 4;
  constexpr int kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The log is captured by reference but t by value, since the loop changes t while the threads
    // run.
    threads.emplace_back([&log, t] {
      CTovTraceLog::SetThreadName(("T" + std::to_string(t)).c_str());
      for (int i = 0; i < kLines; ++i) log.Printf("thread %d line %d", t, i);
    });
  }
  // The file may be read only after all writers have finished.
  for (auto& th : threads) th.join();
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const auto& text : texts) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d", &t, &i), 2) << text;
    // Protects the index into next below from a number out of a damaged line.
    ASSERT_TRUE(t >= 0 && t < kThreads) << text;
    // Rebuilding the text catches what sscanf lets through, such as the rest of another line stuck
    // to the end.
    EXPECT_EQ(text, "thread " + std::to_string(t) + " line " + std::to_string(i));
    // Each thread's numbers must come as 0, 1, 2 and so on. Together with the total of 4 * 150 =
    // 600 lines this also rules out lost and doubled lines.
    EXPECT_EQ(i, next[t]++) << "each thread's lines in its own order";
  }
}

}  // namespace trace_log_test
