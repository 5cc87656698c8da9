// The application event log as a text file under VX_HOME.
#include "platform/eventlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/folders.h"

namespace platform {
namespace event_log {

// Appends application events to a text log, one line per event, and parses that log back into
// entries. A line holds tab-separated fields: type name, source, decimal category, hexadecimal id,
// then the texts. Source and texts are escaped when written, so a raw tab or newline in the file
// is a separator; reading must therefore split first and unescape afterwards. The order of these
// names must match the values of EventType, because writing indexes the array by type and reading
// turns the index back into one.
constexpr const char* kTypeNames[] = {"error", "warning", "information"};

void AppendEscaped(std::string& line, std::string_view text) {
  for (unsigned char ch : text) {
    switch (ch) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      default:
        if (ch < 0x20 || ch == 0x7F) {
          char hex[8];
          // Two digits, since Unescape reads exactly two: byte 0x1B becomes \x1B. Bytes from 0x80
          // up are not escaped, which leaves UTF-8 text readable.
          std::snprintf(hex, sizeof hex, "\\x%02X", ch);
          line += hex;
        } else {
          line += static_cast<char>(ch);
        }
    }
  }
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// Reverses AppendEscaped. A backslash at the very end is kept, and an unknown escape yields its
// second character, which is also how a doubled backslash becomes one.
std::string Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char next = field[++i];
    switch (next) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x':
        // Here i stands on the x, so both digits must lie at i + 1 and i + 2. For \x41 the result
        // is 4 * 16 + 1 = 65, and the loop's own step then leaves the second digit.
        if (i + 2 < field.size() && HexDigit(field[i + 1]) >= 0 && HexDigit(field[i + 2]) >= 0) {
          out += static_cast<char>(HexDigit(field[i + 1]) * 16 + HexDigit(field[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default: out += next;
    }
  }
  return out;
}

// Empty fields are kept, so positions stay fixed: "a", tab, tab, "b" gives three fields. The views
// point into the caller's line and last only as long as it does.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace event_log

std::filesystem::path EventLogPath() {
  return FolderPath(Folder::Home) / "eventlog" / "Application.log";
}

int ReportEvent(const EventEntry& entry) {
  const std::filesystem::path home = FolderPath(Folder::Home);
  if (home.empty()) return ENOENT;
  const std::filesystem::path folder = home / "eventlog";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  std::string line = event_log::kTypeNames[static_cast<int>(entry.type)];
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "\t%u\t0x%08X", static_cast<unsigned>(entry.category),
                static_cast<unsigned>(entry.id));
  line += '\t';
  event_log::AppendEscaped(line, entry.source);
  line += numbers;
  for (const std::string& text : entry.texts) {
    line += '\t';
    event_log::AppendEscaped(line, text);
  }
  line += '\n';
  const std::filesystem::path path = folder / "Application.log";
  int fd;
  do {
    // O_APPEND puts the write at the current end of the file, and O_NOFOLLOW makes the open fail
    // when the log's name is a symbolic link.
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // One write: an appended line never interleaves with another process's.
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  // A short write counts as EIO and is not continued, because a second write could land after
  // another process's line.
  const int result = n == static_cast<ssize_t>(line.size()) ? 0 : (n < 0 ? errno : EIO);
  ::close(fd);
  return result;
}

std::vector<EventEntry> ReadEventLog() {
  std::vector<EventEntry> entries;
  std::ifstream in(EventLogPath());
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string_view> fields = event_log::SplitTabs(line);
    if (fields.size() < 4) continue;
    EventEntry entry;
    bool known = false;
    for (int t = 0; t < 3; ++t) {
      if (fields[0] == event_log::kTypeNames[t]) {
        entry.type = static_cast<EventType>(t);
        known = true;
      }
    }
    if (!known) continue;
    entry.source = event_log::Unescape(fields[1]);
    char* end = nullptr;
    const std::string category(fields[2]);
    const std::string id(fields[3]);
    entry.category = static_cast<uint16_t>(std::strtoul(category.c_str(), &end, 10));
    // For an empty field strtoul also stops at the terminator, so emptiness needs its own test.
    if (category.empty() || *end != '\0') continue;
    entry.id = static_cast<uint32_t>(std::strtoul(id.c_str(), &end, 16));
    // Base 16 accepts the 0x prefix that ReportEvent writes: 0x0000002A gives 42.
    if (id.size() < 3 || *end != '\0') continue;
    for (size_t i = 4; i < fields.size(); ++i) entry.texts.push_back(event_log::Unescape(fields[i]));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace platform
