// Gamma table and dither pattern files: read a byte at a time to a bound
// per line, numbers taken from the start of a line or after a separator.
#include "core/TableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "kit/pixerr.h"

namespace gammafile {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr uint32_t kEntryMask = 0xFFFF;  // entries and pattern values are unsigned 16-bit
constexpr int kSkippedLines = 2;

using Line = char[kLineBytes + 1];

// The file, read a byte at a time as the format asks, through a buffer of
// our own. Closed on every way out.
class TableFileReader {
 public:
  explicit TableFileReader(const char* path) {
    if (!path) return;
    const size_t length = strnlen(path, PATH_MAX);
    if (length == 0 || length == PATH_MAX) return;
    // Not blocking on open, so that a named pipe cannot hold the
    // application; only a regular file is read.
    m_fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) return;
    struct stat info {};
    if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      Close();
      return;
    }
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) Close();
  }
  ~TableFileReader() { Close(); }
  TableFileReader(const TableFileReader&) = delete;
  TableFileReader& operator=(const TableFileReader&) = delete;

  bool IsOpen() const { return m_fd >= 0; }

  // One line: up to and with a CR, or kLineBytes bytes, or what is left;
  // the byte after it (the LF) is dropped. The text is zero-ended.
  void ReadLine(Line& line) {
    size_t n = 0;
    char c = 0;
    while (n < kLineBytes && ReadByte(&c)) {
      line[n++] = c;
      if (c == kCarriageReturn) break;
    }
    line[n] = '\0';
    ReadByte(&c);
  }

  // Opens the file, or throws PIX_ERR_OPEN, and reads past the two lines
  // that only name the file.
  static void SkipHeader(TableFileReader& file) {
    if (!file.IsOpen()) throw int{PIX_ERR_OPEN};
    Line line;
    for (int i = 0; i < kSkippedLines; ++i) file.ReadLine(line);
  }

 private:
  // False at the end of the file; a read error throws.
  bool ReadByte(char* c) {
    if (m_next == m_filled) {
      ssize_t got;
      do {
        got = read(m_fd, m_buffer, sizeof m_buffer);
      } while (got < 0 && errno == EINTR);
      if (got < 0) throw int{PIX_ERR_OPEN};
      m_next = 0;
      m_filled = static_cast<size_t>(got);
      if (m_filled == 0) return false;
    }
    *c = m_buffer[m_next++];
    return true;
  }

  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

  int m_fd = -1;
  char m_buffer[4096];
  size_t m_next = 0, m_filled = 0;
};

// The number at `pos` of a line, moving `pos` past its digits and one
// separator; the separator is not looked for past the line's end.
LeadingNumber NumberAt(const Line& line, size_t& pos) {
  const LeadingNumber number = ParseLeadingNumber(line + pos);
  pos += number.digits;
  if (line[pos] != '\0') ++pos;
  return number;
}

}  // namespace

LeadingNumber ParseLeadingNumber(const char* text) {
  LeadingNumber number;
  uint64_t whole = 0;
  for (; text && text[number.digits] >= '0' && text[number.digits] <= '9'; ++number.digits) {
    const uint32_t digit = static_cast<uint32_t>(text[number.digits] - '0');
    number.value = number.value * 10u + digit;
    whole = whole * 10u + digit;
    if (whole > UINT32_MAX) {
      number.wrapped = true;
      whole = UINT32_MAX + uint64_t{1};  // stays past the bound
    }
  }
  return number;
}

void ReadGammaTable(const char* path, const GammaTarget& target) {
  TableFileReader file(path);
  TableFileReader::SkipHeader(file);
  Line line;
  file.ReadLine(line);
  const LeadingNumber sizeLine = ParseLeadingNumber(line);
  // A size past 32 bits is no choice, whatever its low bits say.
  if (sizeLine.wrapped) throw int{PIX_ERR_NOTSUPPORTED};
  const long count = sizeLine.value;
  // The target's choices bound how many lines are read.
  target.size(count);
  if (count > kMaxGammaEntries) throw int{PIX_ERR_NOTSUPPORTED};
  for (long i = 0; i < count; ++i) {
    file.ReadLine(line);
    const LeadingNumber entry = ParseLeadingNumber(line);
    if (entry.digits == 0) throw int{PIX_ERR_NOTSUPPORTED};
    target.entry(i, static_cast<uint16_t>(entry.value & kEntryMask));
  }
}

void ReadDitherPattern(const char* path, const DitherTarget& target) {
  TableFileReader file(path);
  TableFileReader::SkipHeader(file);
  Line line;
  file.ReadLine(line);
  size_t pos = 0;
  const LeadingNumber width = NumberAt(line, pos);
  const LeadingNumber height = NumberAt(line, pos);
  if (width.wrapped || height.wrapped) throw int{PIX_ERR_NOTSUPPORTED};
  const long w = width.value, h = height.value;
  // The size tags' choices are meant to keep a pattern within the store;
  // one that is not is refused before any tag is touched.
  if (uint64_t{width.value} * height.value > kPatternValues) throw int{PIX_ERR_NOTSUPPORTED};
  target.size(w, h);
  std::vector<uint16_t> store;
  try {
    store.assign(kPatternValues, 0);
  } catch (const std::bad_alloc&) {
    throw int{PIX_ERR_NOMEM};
  }
  for (long r = 0; r < h; ++r) {
    file.ReadLine(line);
    pos = 0;
    for (long c = 0; c < w; ++c)
      store[static_cast<size_t>(r * w + c)] = static_cast<uint16_t>(NumberAt(line, pos).value & kEntryMask);
  }
  store.resize(static_cast<size_t>(w * h));
  target.pattern(w, h, store);
}

}  // namespace gammafile
