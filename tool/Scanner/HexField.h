// Numbers as a person types them into the tool's fields: hexadecimal
// addresses and values, and decimal counts. Every dialog reads its fields
// here, so that a text is taken whole or refused whole: a stray character
// or a digit too many never turns into another number that is then sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Whether a hexadecimal field also takes the marks people add to say that
// a number is hexadecimal: "0x" or "0X" in front, "h" or "H" behind.
enum class HexMarks : uint8_t { None, Allowed };

// What an empty field means: nothing (refused), or 0 where the field's
// dialog reads it so.
enum class EmptyField : uint8_t { Refused, Zero };

// The 32-bit value of a hexadecimal text: digits 0-9, a-f and A-F, with
// the marks when they are allowed. Leading zeros do not count; more than
// eight digits after them, any other character (a blank too) or a text
// without digits is refused.
std::optional<uint32_t> ParseHexField(std::string_view text, HexMarks marks,
                                      EmptyField empty = EmptyField::Refused);

// The 32-bit value of a decimal text: digits only, at most 4294967295;
// anything else is refused as above.
std::optional<uint32_t> ParseDecimalField(std::string_view text, EmptyField empty = EmptyField::Refused);
