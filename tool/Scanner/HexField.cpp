/*
 * Turns the text of an input field into a 32-bit number, or into nullopt when any part of it does
 * not fit. Both parsers settle the empty field first and then build the value digit by digit,
 * keeping no state between calls.
 */
#include "Scanner/HexField.h"

namespace {

constexpr size_t kMostHexDigits = 8;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<uint32_t> ParseHexField(std::string_view text, HexMarks marks, EmptyField empty) {
  if (text.empty()) return empty == EmptyField::Zero ? std::optional<uint32_t>(0) : std::nullopt;
  if (marks == HexMarks::Allowed) {
    // With the marks allowed, "0x1Fh" shrinks to "1F" and gives 31. Either mark may stand alone.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.remove_suffix(1);
  }
  // The marks alone are no number.
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  size_t significant = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    // Leading zeros are skipped before counting, so "0000000012345678" passes while "123456789"
    // fails at its ninth digit.
    if (significant == 0 && digit == 0) continue;
    if (++significant > kMostHexDigits) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

std::optional<uint32_t> ParseDecimalField(std::string_view text, EmptyField empty) {
  if (text.empty()) return empty == EmptyField::Zero ? std::optional<uint32_t>(0) : std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value stays below about 43 billion and cannot
    // overflow however long the text is.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}
