// Values the user asks for, checked against what the driver offers.
#include "TagValues.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "kit/choice.h"

namespace {

// Turns a value typed as text into one the driver's tag can take, and sets it. CheckTagValue picks
// the parsing by the tag's type, compares the result with the range or list the driver reports,
// and returns a TagValue whose kind tells which of its fields is filled; SetTagValue goes by that
// kind to choose the driver call. Checking calls no setter. A value that does not fit ends in
// Refuse, which throws UsageError with the text ChoicesText makes of the tag's choices.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The whole text as a number that fits the driver's 32-bit words.
std::optional<long> WholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Base 0 reads the prefixes of C: "0x10" is 16 and "010" is 8.
  const long n = std::strtol(text.c_str(), &end, 0);
  // A rest such as the "a" of "12a" refuses the text; errno catches what overflows a long, and the
  // bounds catch the rest where long is wider than 32 bits.
  if (*end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return n;
}

// "n" or "n/d" with a positive d.
std::optional<PixRational> RationalNumber(const std::string& text) {
  const size_t slash = text.find('/');
  // Without a slash, substr(0, npos) is the whole text, so "3" becomes 3/1; "3/" fails on its
  // empty denominator.
  const std::optional<long> n = WholeNumber(text.substr(0, slash));
  if (!n) return std::nullopt;
  long d = 1;
  if (slash != std::string::npos) {
    const std::optional<long> den = WholeNumber(text.substr(slash + 1));
    if (!den || *den <= 0) return std::nullopt;
    d = *den;
  }
  return PixRational{static_cast<int32_t>(*n), static_cast<int32_t>(d)};
}

// a < b, a == b, a > b as -1, 0, 1.
int Compare(PixRational a, PixRational b) {
  // Cross products in 64 bits compare without rounding: 1/3 and 2/6 both give 6. The order holds
  // only for positive denominators, which RationalNumber ensures for the user's value.
  const long long l = static_cast<long long>(a.numerator) * b.denominator;
  const long long r = static_cast<long long>(b.numerator) * a.denominator;
  return l < r ? -1 : l > r ? 1 : 0;
}

// Since this never returns, callers may use a parsed value right after their check.
[[noreturn]] void Refuse(IsisDriver& d, uint16_t tag, const std::string& name,
                         const std::string& value, const std::string& why) {
  throw UsageError("--set " + name + "=" + value + ": " + why + "; the tag takes " +
                   ChoicesText(d, tag));
}

}  // namespace

std::string ChoicesText(IsisDriver& d, uint16_t tag, int maxTexts) {
  IsisDriver::Choices c = d.GetChoices(tag, maxTexts);
  switch (c.flags) {
    case PIX_CHOICE_FLAG_RANGE: return c.minimum + ".." + c.maximum + " step " + c.step;
    case PIX_CHOICE_FLAG_ANY: return "any";
    default: break;
  }
  std::string s = c.flags == PIX_CHOICE_FLAG_ONE ? "one {" : "{";
  for (size_t i = 0; i < c.texts.size(); ++i) s += (i ? ", " : "") + Quote(c.texts[i]);
  // The total follows when the texts were capped: 40 choices with 16 texts fetched end in ", ...
  // (40)".
  if (c.count > static_cast<int>(c.texts.size()))
    s += ", ... (" + std::to_string(c.count) + ")";
  return s + "}";
}

TagValue CheckTagValue(IsisDriver& d, uint16_t tag, const std::string& name,
                       const std::string& value) {
  const int type = d.Type(tag);
  // Flags and count are enough here; the texts are fetched below, where they are compared.
  IsisDriver::Choices choices = d.GetChoices(tag, 0);
  const bool list = choices.flags == PIX_CHOICE_FLAG_LIST || choices.flags == PIX_CHOICE_FLAG_ONE;
  TagValue v;
  if (type == PIX_TYPE_LONG) {
    if (const std::optional<long> n = WholeNumber(value)) {
      v.kind = TagValue::Long;
      v.number = *n;
    } else {
      // A long tag takes its choices' texts too ("Duplex" for ScanType).
      const IsisDriver::Choices texts = d.GetChoices(tag, choices.count);
      if (list)
        for (const std::string& text : texts.texts)
          if (strcasecmp(text.c_str(), value.c_str()) == 0) {
            // The driver's own spelling is kept, so "duplex" is passed on as "Duplex".
            v.kind = TagValue::Text;
            v.text = text;
            return v;
          }
      Refuse(d, tag, name, value, "not a whole number");
    }
    if (choices.flags == PIX_CHOICE_FLAG_RANGE) {
      const long low = d.ChoiceLong(tag, PIX_CHOICE_INDEX_MIN);
      const long high = d.ChoiceLong(tag, PIX_CHOICE_INDEX_MAX);
      const long step = d.ChoiceLong(tag, PIX_CHOICE_INDEX_STEP);
      if (v.number < low || v.number > high) Refuse(d, tag, name, value, "out of range");
      // Steps count from the minimum: from 50 by 25, 75 passes and 80 leaves 5. Testing step > 1
      // first also keeps a zero step out of the division.
      if (step > 1 && (v.number - low) % step != 0)
        Refuse(d, tag, name, value, "not on a step of the range");
    } else if (list) {
      bool found = false;
      try {
        for (int i = 0; i < choices.count && !found; ++i)
          found = d.ChoiceLong(tag, static_cast<uint16_t>(i)) == v.number;
      } catch (const IsisError&) {
        found = true;  // choices the driver cannot answer as numbers: it decides
      }
      if (!found) Refuse(d, tag, name, value, "not one of the choices");
    }
    return v;
  }
  if (type == PIX_TYPE_RATIONAL) {
    const std::optional<PixRational> r = RationalNumber(value);
    if (!r) Refuse(d, tag, name, value, "not a number or a fraction n/d");
    v.kind = TagValue::Rational;
    v.rational = *r;
    if (choices.flags == PIX_CHOICE_FLAG_RANGE) {
      // Both ends belong to the range.
      if (Compare(*r, d.ChoiceRational(tag, PIX_CHOICE_INDEX_MIN)) < 0 ||
          Compare(*r, d.ChoiceRational(tag, PIX_CHOICE_INDEX_MAX)) > 0)
        Refuse(d, tag, name, value, "out of range");
    } else if (list) {
      bool found = false;
      try {
        for (int i = 0; i < choices.count && !found; ++i)
          found = Compare(d.ChoiceRational(tag, static_cast<uint16_t>(i)), *r) == 0;
      } catch (const IsisError&) {
        found = true;  // choices the driver cannot answer as numbers: it decides
      }
      if (!found) Refuse(d, tag, name, value, "not one of the choices");
    }
    return v;
  }
  // Any other type is taken as text, and without a list it passes as typed.
  v.kind = TagValue::Text;
  v.text = value;
  if (list) {
    const IsisDriver::Choices texts = d.GetChoices(tag, choices.count);
    for (const std::string& text : texts.texts)
      if (strcasecmp(text.c_str(), value.c_str()) == 0) {
        v.text = text;
        return v;
      }
    Refuse(d, tag, name, value, "not one of the choices");
  }
  return v;
}

void SetTagValue(IsisDriver& d, uint16_t tag, const TagValue& value) {
  // The kind decides, not the tag's type, since a long tag may carry a choice's text.
  switch (value.kind) {
    case TagValue::Long: d.SetLong(tag, value.number); break;
    case TagValue::Rational: d.SetRational(tag, value.rational); break;
    case TagValue::Text: d.SetText(tag, value.text); break;
  }
}
