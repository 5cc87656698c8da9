// The tool's number fields: a text is read whole or refused whole.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Scanner/HexField.h"

namespace {

// An empty optional means the text is refused, which keeps a refusal apart from a field that
// really reads 0.
struct HexCase {
  const char* text;
  std::optional<uint32_t> plain;   // without the marks
  std::optional<uint32_t> marked;  // with 0x and h allowed
};

// Allowing the marks only adds accepted texts: a row that reads without them reads to the same
// number with them. Both marks may stand together, as in 0X1000H, but each needs digits beside it,
// and no row with a blank or a sign is read.
TEST(HexField, DigitsOfEitherCaseMarksOnlyWhereAllowedAndAtMostEightSignificant) {
  const HexCase cases[] = {
      {"10f0", 0x10F0, 0x10F0},
      {"10F0", 0x10F0, 0x10F0},
      {"aBcDeF", 0xABCDEF, 0xABCDEF},
      {"0x1000", std::nullopt, 0x1000},
      {"0X1000H", std::nullopt, 0x1000},
      {"1000h", std::nullopt, 0x1000},
      {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
      {"00000000FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},  // leading zeros are not digits too many
      {"123456789", std::nullopt, std::nullopt},      // nine: the first would shift out
      {"0x123456789", std::nullopt, std::nullopt},
      {"0", 0, 0},
      {"10 00", std::nullopt, std::nullopt},
      {" 1000", std::nullopt, std::nullopt},
      {"1000 ", std::nullopt, std::nullopt},
      {"12G", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"h", std::nullopt, std::nullopt},
      {"0xh", std::nullopt, std::nullopt},
      {"x10", std::nullopt, std::nullopt},
      {"10hh", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const HexCase& c : cases) {
    // Each text goes through both modes, and the quotes in the failure message make leading and
    // trailing blanks visible.
    EXPECT_EQ(ParseHexField(c.text, HexMarks::None), c.plain) << '"' << c.text << '"';
    EXPECT_EQ(ParseHexField(c.text, HexMarks::Allowed), c.marked) << '"' << c.text << '"';
  }
}

// EmptyField::Zero changes the answer for a text of no characters at all and leaves the other
// refusals alone. Without that argument both parsers refuse the empty text.
TEST(HexField, AnEmptyFieldIsZeroOnlyWhereItsDialogReadsItSo) {
  EXPECT_EQ(ParseHexField("", HexMarks::None, EmptyField::Zero), 0u);
  EXPECT_EQ(ParseHexField("", HexMarks::Allowed, EmptyField::Zero), 0u);
  EXPECT_EQ(ParseDecimalField("", EmptyField::Zero), 0u);
  EXPECT_EQ(ParseHexField("", HexMarks::None), std::nullopt);
  EXPECT_EQ(ParseDecimalField(""), std::nullopt);
  // The marks without digits stay refused.
  EXPECT_EQ(ParseHexField("0x", HexMarks::Allowed, EmptyField::Zero), std::nullopt);
}

// The limit is 2^32 - 1. One more, 4294967296, must be refused and not wrap round to 0. The row of
// twenty nines exceeds 64 bits too, so a parser that only checks a 64-bit total at the end could
// be fooled by it.
TEST(HexField, DecimalTextsUpToTheLargest32BitNumber) {
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"0", 0},
      {"1500", 1500},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"1,000", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimalField(text), value) << '"' << text << '"';
}

}  // namespace
