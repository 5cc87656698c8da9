// Event identifiers: 128-bit GUIDs as the event service and its plug-ins
// exchange them, and their braced text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sti {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  bool IsNull() const { return *this == Guid{}; }
  friend bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::string_view(reinterpret_cast<const char*>(a.data4), 8) ==
               std::string_view(reinterpret_cast<const char*>(b.data4), 8);
  }
};

// "{F4AF591A-5F1A-4292-B0E0-5DD9FF7E6496}", upper-case hex.
std::string FormatGuid(const Guid& guid);
// The braced form (either case); nothing for any other text.
std::optional<Guid> ParseGuid(std::string_view text);

}  // namespace sti
