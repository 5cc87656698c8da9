// Values the user asks for, checked against what the driver offers before
// any of them is set: a value the driver would round, clamp or ignore is
// refused with the choices it offers instead.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "IsisDriver.h"

// A request on the command line that cannot be carried out as given; the
// program ends with the usage status (2) and scans nothing.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The tag's choices as one line of text: "a..b step s", "any", or the list.
std::string ChoicesText(IsisDriver& d, uint16_t tag, int maxTexts = 40);

// What `value` is as a setting of `tag`.
struct TagValue {
  enum Kind { Long, Rational, Text } kind = Text;
  long number = 0;                        // Long
  PixRational rational{0, 1};             // Rational
  std::string text;                       // Text, or a choice's text of a long tag
};

// Checks `value` against the tag's type and its current choices: a whole
// number for a long tag (or one of its choices' texts), a number or "n/d"
// for a rational one, and within the range or one of the list. Throws
// UsageError naming the tag's choices when it is not.
TagValue CheckTagValue(IsisDriver& d, uint16_t tag, const std::string& name,
                       const std::string& value);

// Sets the tag to a value CheckTagValue returned.
void SetTagValue(IsisDriver& d, uint16_t tag, const TagValue& value);
