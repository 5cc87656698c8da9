// Helpers of the localized-text tests: .LOC files as the tool reads them.
#pragma once

#include <filesystem>
#include <string>

#include "test_support.h"

namespace tooltest {

// The UTF-16LE bytes of UTF-8 text (with a byte-order mark when asked).
inline std::string Utf16Le(const std::string& utf8, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = static_cast<unsigned char>(utf8[i]);
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (extra) cp &= 0x3F >> extra;
    for (int k = 1; k <= extra; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    auto unit = [&](uint32_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

inline void WriteLoc(const std::filesystem::path& path, const std::string& utf8Lines) {
  std::filesystem::create_directories(path.parent_path());
  vxtest::WriteFile(path, Utf16Le(utf8Lines));
}

// A German table with the tool's error texts and a dialog font.
inline const char* kGermanLoc =
    "; the tool's texts\r\n"
    "1033=English\r\n"
    "1031=German\r\n"
    "\r\n"
    "English=Scanner hardware problem.\r\n"
    "German=Hardwareproblem des Scanners.\r\n"
    "\r\n"
    "English=MS Sans Serif/8\r\n"
    "German=DejaVu Sans/9\r\n"
    "\r\n";

}  // namespace tooltest
