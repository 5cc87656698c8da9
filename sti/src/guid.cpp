// Event identifiers in their braced text form.
#include "sti/guid.h"

#include <cstdio>

namespace sti {
namespace guid_text {

// Offsets of the hex digits' groups in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr size_t kTextLength = 38;

// Accepts both cases, so 'B' and 'b' give 11. ParseGuid takes the negative answer as a malformed
// text.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace guid_text

std::string FormatGuid(const Guid& g) {
  char text[guid_text::kTextLength + 1];
  // Zero padding keeps the length fixed: a data2 of 0x1A is written "001A". ParseGuid depends on
  // that length.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

std::optional<Guid> ParseGuid(std::string_view text) {
  // The length is tested first, since front and back need a text that is not empty.
  if (text.size() != guid_text::kTextLength || text.front() != '{' || text.back() != '}')
    return std::nullopt;
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 1; i + 1 < text.size();) {
    // The dashes' places, counting the brace as 0: eight digits fill 1 to 8, so the first dash is
    // at 9.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = guid_text::Hex(text[i]);
    const int lo = guid_text::Hex(text[i + 1]);
    if (hi < 0 || lo < 0 || n == sizeof bytes) return std::nullopt;
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  if (n != sizeof bytes) return std::nullopt;
  Guid g;
  // The leading digits are the high ones, as FormatGuid writes them: "12345678" becomes 0x12345678
  // on any byte order.
  g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  g.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  return g;
}

}  // namespace sti
