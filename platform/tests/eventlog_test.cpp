// The application event log: one line per entry in the documented form,
// texts that cannot break a line, entries of several writers kept whole.
#include "platform/eventlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "test_support.h"

using namespace platform;

namespace {

TEST(EventLog, OneLinePerEntryUnderTheHome) {
  EXPECT_EQ(EventLogPath(), VxHome() / "eventlog" / "Application.log");
  EventEntry entry{EventType::Error, "TovApplLog", 11, 0xC00003FF,
                   {"Can not connect to Lisvane.\n", "ModuleName : Morvane\n", "Error Code = 1023"}};
  ASSERT_EQ(ReportEvent(entry), 0);
  ASSERT_EQ(ReportEvent({EventType::Warning, "TovApplLog", 11, 0x800004C4, {"Job Button : 3"}}), 0);
  ASSERT_EQ(ReportEvent({EventType::Information, "TovApplLog", 11, 0x40000460, {}}), 0);
  // The whole file is compared, so the log must start empty. Fields are split by tabs, a line feed
  // inside a text appears as a backslash and an n, and an entry without texts ends right after its
  // id, with no trailing tab.
  EXPECT_EQ(vxtest::ReadFile(EventLogPath()),
            "error\tTovApplLog\t11\t0xC00003FF\tCan not connect to Lisvane.\\n\t"
            "ModuleName : Morvane\\n\tError Code = 1023\n"
            "warning\tTovApplLog\t11\t0x800004C4\tJob Button : 3\n"
            "information\tTovApplLog\t11\t0x40000460\n");
  const std::vector<EventEntry> read = ReadEventLog();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].type, EventType::Error);
  EXPECT_EQ(read[0].id, 0xC00003FFu);
  EXPECT_EQ(read[0].category, 11);
  // Reading must undo the escaping: these texts hold real line feeds again.
  EXPECT_EQ(read[0].texts, entry.texts);
  EXPECT_EQ(read[1].type, EventType::Warning);
  EXPECT_EQ(read[2].type, EventType::Information);
  EXPECT_TRUE(read[2].texts.empty());
}

TEST(EventLog, TextsNeverBreakTheirLine) {
  // Besides control characters, the list holds texts that already look like escapes: a literal
  // backslash followed by n, and "\x4" spelled out. Both must come back unchanged. The length 5 is
  // needed to carry the text past its embedded zero.
  const std::vector<std::string> texts = {"tab\there", "back\\slash\\n", "cr\r", std::string("nul\0x", 5),
                                          "bell\x07", "\\x4"};
  ASSERT_EQ(ReportEvent({EventType::Error, "Src\tX", 1, 1, texts}), 0);
  const std::string file = vxtest::ReadFile(EventLogPath());
  // The only line feed left is the one that ends the entry.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);
  const std::vector<EventEntry> read = ReadEventLog();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].source, "Src\tX");
  EXPECT_EQ(read[0].texts, texts);
}

TEST(EventLog, EntriesOfConcurrentWritersStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  const std::string text(300, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      // Ids repeat between writers; the category carries the writer's number.
      for (int i = 0; i < kEach; ++i)
        EXPECT_EQ(ReportEvent({EventType::Information, "W", static_cast<uint16_t>(t), 0x40000000u + i, {text}}), 0);
    });
  // All writers must be done before the log is read, or the count would depend on timing.
  for (std::thread& w : writers) w.join();
  const std::vector<EventEntry> read = ReadEventLog();
  // Exactly 4 * 50 = 200 entries: a lost entry or a line split in two would change the count, and
  // mixed lines would spoil the texts checked next.
  ASSERT_EQ(read.size(), static_cast<size_t>(kThreads * kEach));
  for (const EventEntry& e : read) EXPECT_EQ(e.texts, std::vector<std::string>{text});
}

// Holds only if entries written by other tests are not visible here.
TEST(EventLog, NoLogReadsAsNoEntries) { EXPECT_TRUE(ReadEventLog().empty()); }

}  // namespace
