// Helpers shared by the command-layer tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace modeltest {

// Runs `step` and returns the int it throws; 0 when it throws nothing.
template <class Step>
int Thrown(Step step) {
  try {
    step();
  } catch (int code) {
    return code;
  }
  return 0;
}

// Whether a recorded trace holds the line.
inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The bytes as two hex digits each, a blank between them.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%s%02X", i ? " " : "", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace modeltest
