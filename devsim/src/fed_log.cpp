// The log of fed sheets, written by the device, read by tests.
#include "fed_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/folders.h"

namespace devsim {
namespace {

// Turns the truth of one sheet into a line of text and back, and keeps those lines in one file per
// device name. RecordFedSheet encodes a sheet and appends it; ReadFedSheets walks the file,
// decodes each line and tries the tail of one that fails. The order in which EncodeFedLine appends
// the fields and the indices DecodeFedLine reads are tied only by position, so they must change
// together. The file is the only state shared between calls.
constexpr char kTag[] = "VXFED1";
constexpr char kTurnedTag[] = "VXFED2";  // the same with the turn after the skew
constexpr size_t kFieldCount = 12;  // the tag, ten values and the check
constexpr size_t kBlockFieldCount = 8;
constexpr int kCheckDigits = 16;

// The same file name the device's store gets for this device name.
std::string FedLogFileNameFor(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  // Covers an empty name as well as "." and "..", which become "_." and "_..". Different names can
  // share a file: "a b" and "a_b" both give "a_b".
  if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
  return out;
}

uint64_t Fnv1a(const char* p, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < n; ++i) {
    // Without the cast a byte above 0x7F could be sign-extended where char is signed, and the hash
    // would differ.
    h ^= static_cast<uint8_t>(p[i]);
    h *= 0x100000001B3ull;
  }
  return h;
}

// TAB, CR and LF fall under the first test. Bytes from 0x80 up pass unchanged, so UTF-8 text stays
// as it is.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == ';' || c == ',';
}

void AppendText(std::string* out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (NeedsEscape(c)) {
      *out += '%';
      *out += kHex[c >> 4];
      *out += kHex[c & 0x0F];
    } else {
      *out += static_cast<char>(c);
    }
  }
}

bool ParseText(const std::string& field, std::string* text) {
  text->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      *text += field[i];
      continue;
    }
    unsigned value = 0;
    // Both digits must be there: "%3B" passes with 2 < 3, while "%3" stops here with 2 >= 2.
    if (i + 2 >= field.size()) return false;
    const char* begin = field.data() + i + 1;
    auto [end, ec] = std::from_chars(begin, begin + 2, value, 16);
    // from_chars stops at the first character that is no hex digit, so "%3G" parses as 3 and only
    // the end pointer gives it away.
    if (ec != std::errc() || end != begin + 2) return false;
    *text += static_cast<char>(value);
    i += 2;
  }
  return true;
}

void AppendNumber(std::string* out, double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out->append(buffer, ec == std::errc() ? end : buffer);
}

void AppendNumber(std::string* out, uint64_t v) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out->append(buffer, ec == std::errc() ? end : buffer);
}

template <typename T>
bool ParseNumber(const std::string& field, T* v) {
  if (field.empty()) return false;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *v);
  // The whole field must be used up, so "12x" is refused. On failure *v may already have been
  // overwritten.
  return ec == std::errc() && end == field.data() + field.size();
}

// Keeps empty parts, so the field counts can be relied on: "a,,b" gives three parts, and an empty
// string gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

void AppendBlocks(std::string* out, const std::vector<ContentBlock>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    const ContentBlock& b = blocks[i];
    if (i) *out += ';';
    AppendText(out, b.kind);
    for (double v : {b.x, b.y, b.width, b.height}) {
      *out += ',';
      AppendNumber(out, v);
    }
    for (uint8_t c : {b.r, b.g, b.b}) {
      *out += ',';
      // The braces pick the integer overload; a bare uint8_t converts equally well to double and
      // uint64_t, and the call would be ambiguous.
      AppendNumber(out, uint64_t{c});
    }
  }
}

bool ParseBlocks(const std::string& field, std::vector<ContentBlock>* blocks) {
  blocks->clear();
  // A side without blocks is written as an empty field. Split would return one empty item for it,
  // which fails the count of eight.
  if (field.empty()) return true;
  for (const std::string& item : Split(field, ';')) {
    const std::vector<std::string> f = Split(item, ',');
    if (f.size() != kBlockFieldCount) return false;
    ContentBlock b;
    // Colours are read wider than a byte and checked before narrowing, as 256 would otherwise turn
    // into 0.
    unsigned r = 0, g = 0, bl = 0;
    if (!ParseText(f[0], &b.kind) || !ParseNumber(f[1], &b.x) || !ParseNumber(f[2], &b.y) ||
        !ParseNumber(f[3], &b.width) || !ParseNumber(f[4], &b.height) ||
        !ParseNumber(f[5], &r) || !ParseNumber(f[6], &g) || !ParseNumber(f[7], &bl) ||
        r > 255 || g > 255 || bl > 255)
      return false;
    b.r = static_cast<uint8_t>(r);
    b.g = static_cast<uint8_t>(g);
    b.b = static_cast<uint8_t>(bl);
    blocks->push_back(std::move(b));
  }
  return true;
}

}  // namespace

std::filesystem::path FedLogPath(const std::string& deviceName) {
  const std::filesystem::path devices = platform::FolderPath(platform::Folder::Devices);
  if (devices.empty()) return {};
  return devices / (FedLogFileNameFor(deviceName) + ".fed");
}

std::string EncodeFedLine(const SheetTruth& t) {
  const bool turned = t.turnDegrees != 0;
  std::string line = turned ? kTurnedTag : kTag;
  line += '\t';
  AppendNumber(&line, uint64_t{t.index});
  line += '\t';
  AppendText(&line, t.paper);
  for (double v : {t.widthMm, t.heightMm, t.leftMm, t.leadMm, t.skewDegrees}) {
    line += '\t';
    AppendNumber(&line, v);
  }
  if (turned) {
    line += '\t';
    AppendNumber(&line, uint64_t(t.turnDegrees));
  }
  line += '\t';
  AppendBlocks(&line, t.front);
  line += '\t';
  AppendBlocks(&line, t.back);
  line += '\t';
  AppendText(&line, t.source);
  line += '\t';
  char check[kCheckDigits + 1];
  // Zero padding keeps the check at the fixed width DecodeFedLine insists on. The hash is taken
  // before the check is appended, so it covers the TAB just added.
  std::snprintf(check, sizeof check, "%016llx",
                static_cast<unsigned long long>(Fnv1a(line.data(), line.size())));
  line += check;
  line += '\n';
  return line;
}

bool DecodeFedLine(const std::string& line, SheetTruth* truth) {
  // The line must come without its LF, as getline delivers it; with it, 17 characters would follow
  // the last TAB and the line would be refused.
  const size_t last = line.rfind('\t');
  if (last == std::string::npos || line.size() - last - 1 != kCheckDigits) return false;
  uint64_t check = 0;
  const char* digits = line.data() + last + 1;
  auto [end, ec] = std::from_chars(digits, digits + kCheckDigits, check, 16);
  if (ec != std::errc() || end != digits + kCheckDigits) return false;
  if (check != Fnv1a(line.data(), last + 1)) return false;
  std::vector<std::string> f = Split(line.substr(0, last), '\t');
  // Filled apart from *truth, which stays untouched when a field is bad.
  SheetTruth t;
  // The check is already cut off, so a turned line has the tag and eleven values, 12 parts, and a
  // plain one 11.
  if (!f.empty() && f[0] == kTurnedTag && f.size() == kFieldCount) {
    // The turn out of the way, the rest reads as the first form.
    unsigned turn = 0;
    if (!ParseNumber(f[8], &turn) || (turn != 90 && turn != 180 && turn != 270)) return false;
    t.turnDegrees = static_cast<int>(turn);
    f.erase(f.begin() + 8);
  } else if (f.size() + 1 != kFieldCount || f[0] != kTag) {
    return false;
  }
  if (!ParseNumber(f[1], &t.index) || !ParseText(f[2], &t.paper) ||
      !ParseNumber(f[3], &t.widthMm) || !ParseNumber(f[4], &t.heightMm) ||
      !ParseNumber(f[5], &t.leftMm) || !ParseNumber(f[6], &t.leadMm) ||
      !ParseNumber(f[7], &t.skewDegrees) || !ParseBlocks(f[8], &t.front) ||
      !ParseBlocks(f[9], &t.back) || !ParseText(f[10], &t.source))
    return false;
  *truth = std::move(t);
  return true;
}

void RecordFedSheet(const std::string& deviceName, const SheetTruth& truth) {
  const std::filesystem::path file = FedLogPath(deviceName);
  const std::string line = EncodeFedLine(truth);
  const int fd = file.empty() ? -1
                              : ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                                       0644);
  bool written = false;
  if (fd >= 0) {
    ssize_t n;
    // Only a write interrupted before any byte went out is repeated. A short one is not continued,
    // since another process's line could land in between; it is reported, and ReadFedSheets copes
    // with the fragment.
    do {
      n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    written = n == static_cast<ssize_t>(line.size());
    ::close(fd);
  }
  if (!written)
    std::fprintf(stderr, "devsim: the log of fed sheets %s cannot be written\n", file.c_str());
}

std::vector<SheetTruth> ReadFedSheets(const std::string& deviceName) {
  std::vector<SheetTruth> sheets;
  const std::filesystem::path file = FedLogPath(deviceName);
  if (file.empty()) return sheets;
  // A log that does not exist yet reads as no sheets, without an error.
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    SheetTruth t;
    if (DecodeFedLine(line, &t)) {
      sheets.push_back(std::move(t));
      continue;
    }
    // A write cut short runs into the next line; that line may still be whole.
    const size_t plain = line.rfind(std::string(kTag) + '\t');
    // The last tag counts, as the whole line is at the end: in "VXFED1, TAB, 3, TAB, A4VXFED2,
    // TAB, ..." the second tag starts it. Texts escape TAB, so a tag followed by one cannot come
    // from a text.
    const size_t turned = line.rfind(std::string(kTurnedTag) + '\t');
    size_t next = std::string::npos;
    if (plain != std::string::npos) next = plain;
    if (turned != std::string::npos && (next == std::string::npos || turned > next)) next = turned;
    // A tag at 0 would only decode the same failed line again.
    if (next != std::string::npos && next > 0 && DecodeFedLine(line.substr(next), &t))
      sheets.push_back(std::move(t));
  }
  return sheets;
}

}  // namespace devsim
