// Gamma table files: a tone curve read from a small text file into a
// table tag and its size tag.
#include "core/GammaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "kit/choice.h"
#include "kit/pixerr.h"
#include "kit/tag.h"

namespace {

constexpr char kCarriageReturn = '\r';
constexpr uint32_t kEntryMask = 0xFFFF;  // entries are unsigned 16-bit
constexpr int kSkippedLines = 2;
// A table without a size tag to check it against: no curve has more
// entries than a 16-bit input has values.
constexpr long kMaxEntries = 0x10000;

// The file, read a byte at a time as the format asks, through a buffer of
// our own. Closed on every way out.
class GammaFileReader {
 public:
  explicit GammaFileReader(const char* path) {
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
  ~GammaFileReader() { Close(); }
  GammaFileReader(const GammaFileReader&) = delete;
  GammaFileReader& operator=(const GammaFileReader&) = delete;

  bool IsOpen() const { return m_fd >= 0; }

  // One line: up to and with a CR, or kLineBytes bytes, or what is left;
  // the byte after it (the LF) is dropped. The text is zero-ended.
  void ReadLine(char (&line)[gammafile::kLineBytes + 1]) {
    size_t n = 0;
    char c = 0;
    while (n < gammafile::kLineBytes && ReadByte(&c)) {
      line[n++] = c;
      if (c == kCarriageReturn) break;
    }
    line[n] = '\0';
    ReadByte(&c);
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

}  // namespace

namespace gammafile {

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

void CheckValueInChoices(SDKTagBaseC* tag, long value) {
  if (!tag) return;
  ChoicePtr choices = tag->GetChoices();
  if (choices)
    for (uint32_t i = 0; i < choices->Count(); ++i)
      if (choices->GetLong(i) == value) return;
  throw int{PIX_ERR_NOTSUPPORTED};
}

}  // namespace gammafile

void ReadGammaFile(const char* path, SDKTagBaseC& table, SDKTagBaseC* size) {
  GammaFileReader file(path);
  if (!file.IsOpen()) throw int{PIX_ERR_OPEN};
  char line[gammafile::kLineBytes + 1];
  for (int i = 0; i < kSkippedLines; ++i) file.ReadLine(line);
  file.ReadLine(line);
  const gammafile::LeadingNumber sizeLine = gammafile::ParseLeadingNumber(line);
  // A size past 32 bits is no choice, whatever its low bits say.
  if (sizeLine.wrapped) throw int{PIX_ERR_NOTSUPPORTED};
  const long count = sizeLine.value;
  // The size tag's choices bound how many lines are read.
  gammafile::CheckValueInChoices(size, count);
  if (count > kMaxEntries) throw int{PIX_ERR_NOTSUPPORTED};
  if (size) size->SetLongValue(0, count);
  table.SetLongValue(0, 0);
  table.SetCount(static_cast<int>(count));
  for (long i = 0; i < count; ++i) {
    file.ReadLine(line);
    const gammafile::LeadingNumber entry = gammafile::ParseLeadingNumber(line);
    if (entry.digits == 0) throw int{PIX_ERR_NOTSUPPORTED};
    table.SetLongValue(static_cast<int>(i), static_cast<long>(entry.value & kEntryMask));
  }
}
