// The ISIS tag numbers an application knows by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The name of a tag number, or null when the application does not know it.
const char* TagName(uint16_t number);
// The number of a tag name (without regard to case).
std::optional<uint16_t> TagNumber(std::string_view name);
