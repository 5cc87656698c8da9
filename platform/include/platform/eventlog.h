// The application event log: $VX_HOME/eventlog/Application.log, one line
// per entry, appended whole so that entries of several processes never mix.
//
// A line holds, separated by tabs: the type ("error", "warning",
// "information"), the source, the category, the event id as 0xC00003FF,
// then each insertion text. Within a text a backslash, a tab, a line end
// and every other control character are written as escapes (\\, \t, \n,
// \r, \xNN), so a text never breaks its line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

enum class EventType { Error, Warning, Information };

struct EventEntry {
  EventType type = EventType::Information;
  std::string source;
  uint16_t category = 0;
  uint32_t id = 0;
  std::vector<std::string> texts;
};

std::filesystem::path EventLogPath();

// Appends one entry; 0, or an errno when the log cannot be written.
int ReportEvent(const EventEntry& entry);

// The entries of the log in order (a line that is not an entry is passed
// over); none when there is no log.
std::vector<EventEntry> ReadEventLog();

}  // namespace platform
