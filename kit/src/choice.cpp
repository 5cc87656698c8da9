// The kit's choice objects.
#include "kit/choice.h"

#include <algorithm>

namespace {

// Ceiling on what Count reports for a range: one with more values than this still answers 32767,
// so walking it by Count stops before max_.
constexpr uint32_t kMaxRangeCount = 0x7FFF;

}  // namespace

long SDKChoiceC::Flags() const {
  switch (kind_) {
    case ChoiceKind::Range: return PIX_CHOICE_FLAG_RANGE;
    case ChoiceKind::List: return PIX_CHOICE_FLAG_LIST;
    case ChoiceKind::One: return PIX_CHOICE_FLAG_ONE;
    case ChoiceKind::Any: break;
  }
  return PIX_CHOICE_FLAG_ANY;
}

// A list counts the vector of its value type and may give 0. The other kinds give at least one
// value here: Any, One, a range with a zero step and a range whose max_ lies below min_ all answer
// 1.
uint32_t SDKChoiceC::Count() const {
  switch (kind_) {
    case ChoiceKind::List: return static_cast<uint32_t>(ListSize());
    case ChoiceKind::Range: {
      // The zero-step test must come first, as the step's numerator is a divisor below.
      if (step_.Numerator() == 0 || max_ < min_) return 1;
      // (max - min) / step + 1 whole steps.
      SDKRatC span = max_ - min_;
      // Dividing span by step is done crosswise in 64 bits, since a product of two 32-bit parts
      // may not fit 32. From 0 to 1 by 1/4 this is 1 * 4 / (1 * 1) = 4 steps, so 5 values. A part
      // step is dropped: 0 to 10 by 3 gives 3 steps and 4 values, the last being 9.
      int64_t steps = static_cast<int64_t>(span.Numerator()) * step_.Denominator() /
                      (static_cast<int64_t>(span.Denominator()) * step_.Numerator());
      return static_cast<uint32_t>(std::min<int64_t>(steps + 1, kMaxRangeCount));
    }
    case ChoiceKind::Any:
    case ChoiceKind::One: break;
  }
  return 1;
}

// For a range, three reserved indexes ask for the limits and the step, and must be tested before n
// is used as a position. Other indexes are not held to Count, so the caller keeps n below it.
SDKRatC SDKChoiceC::GetRat(uint32_t n) const {
  switch (kind_) {
    case ChoiceKind::Range:
      if (n == PIX_CHOICE_INDEX_MIN) return min_;
      if (n == PIX_CHOICE_INDEX_MAX) return max_;
      if (n == PIX_CHOICE_INDEX_STEP) return step_;
      // With min_ 1/2, step_ 1/4 and n = 2 this gives 1/2 + 2/4 = 1.
      return min_ + step_ * SDKRatC(static_cast<int32_t>(n));
    case ChoiceKind::List:
      // An index past the end of a list answers the default instead of reading outside the vector.
      if (type_ == PIX_TYPE_RATIONAL) return n < rats_.size() ? rats_[n] : defaultRat_;
      return SDKRatC(static_cast<int32_t>(n < longs_.size() ? longs_[n] : defaultLong_));
    case ChoiceKind::Any:
    case ChoiceKind::One: break;
  }
  return type_ == PIX_TYPE_RATIONAL ? defaultRat_ : SDKRatC(static_cast<int32_t>(defaultLong_));
}

// Long sets are answered from longs_ or by whole-number arithmetic. A rational set goes through
// GetRat and loses its fraction toward zero, so 7/2 reads as 3.
long SDKChoiceC::GetLong(uint32_t n) const {
  if (type_ == PIX_TYPE_LONG) {
    if (kind_ == ChoiceKind::List) return n < longs_.size() ? longs_[n] : defaultLong_;
    if (kind_ == ChoiceKind::Range) {
      if (n == PIX_CHOICE_INDEX_MIN) return min_.ToLong();
      if (n == PIX_CHOICE_INDEX_MAX) return max_.ToLong();
      if (n == PIX_CHOICE_INDEX_STEP) return step_.ToLong();
      // Range values are worked out on demand, not stored: min 100, step 50 and n = 3 give 250.
      return min_.ToLong() + static_cast<long>(n) * step_.ToLong();
    }
    return defaultLong_;
  }
  return GetRat(n).ToLong();
}

std::string SDKChoiceC::GetAscii(uint32_t n) const {
  if (kind_ == ChoiceKind::List && n < texts_.size()) return texts_[n];
  return defaultText_;
}

// Null means that the item has no text of its own. A returned pointer refers to a string this
// object holds, so it must not be used after the object is gone.
const char* SDKChoiceC::ItemText(uint32_t n) const {
  if (kind_ != ChoiceKind::List || n >= itemTexts_.size() || itemTexts_[n].empty()) return nullptr;
  return itemTexts_[n].c_str();
}

// A rational default is truncated toward zero: 5/2 gives 2.
long SDKChoiceC::DefaultLong() const {
  return type_ == PIX_TYPE_RATIONAL ? defaultRat_.ToLong() : defaultLong_;
}

SDKRatC SDKChoiceC::DefaultRat() const {
  return type_ == PIX_TYPE_RATIONAL ? defaultRat_ : SDKRatC(static_cast<int32_t>(defaultLong_));
}

// The constructors fill just the vector that matches type_, so the type decides which one is
// measured.
size_t SDKChoiceC::ListSize() const {
  if (type_ == PIX_TYPE_RATIONAL) return rats_.size();
  if (type_ == PIX_TYPE_ASCII) return texts_.size();
  return longs_.size();
}

// Searches list items only: a range, Any or One set answers -1 even for a value it would accept.
// With duplicates the first position wins.
int SDKChoiceC::FindLong(long v) const {
  auto it = std::find(longs_.begin(), longs_.end(), v);
  return it == longs_.end() ? -1 : static_cast<int>(it - longs_.begin());
}

// Equality is SDKRatC's cross-multiplied comparison, so values match by ratio and not by identical
// parts.
int SDKChoiceC::FindRat(const SDKRatC& v) const {
  auto it = std::find(rats_.begin(), rats_.end(), v);
  return it == rats_.end() ? -1 : static_cast<int>(it - rats_.begin());
}

int SDKChoiceC::FindAscii(const std::string& v) const {
  auto it = std::find(texts_.begin(), texts_.end(), v);
  return it == texts_.end() ? -1 : static_cast<int>(it - texts_.begin());
}

// An Any set stores no items or limits, just the default that every index then answers.
SDKChoiceAnyLongC::SDKChoiceAnyLongC(long def) : SDKChoiceC(ChoiceKind::Any, PIX_TYPE_LONG) {
  defaultLong_ = def;
}

SDKChoiceAnyRatC::SDKChoiceAnyRatC(const SDKRatC& def)
    : SDKChoiceC(ChoiceKind::Any, PIX_TYPE_RATIONAL) {
  defaultRat_ = def;
}

SDKChoiceAnyAsciiC::SDKChoiceAnyAsciiC(std::string def)
    : SDKChoiceC(ChoiceKind::Any, PIX_TYPE_ASCII) {
  defaultText_ = std::move(def);
}

// Limits and step are kept as rationals over 1, so that both range constructors share the same
// fields and Count. They are narrowed to 32 bits and must fit; the default stays a long and is not
// checked against the limits.
SDKChoiceRangeC::SDKChoiceRangeC(long min, long max, long step, long def)
    : SDKChoiceC(ChoiceKind::Range, PIX_TYPE_LONG) {
  min_ = SDKRatC(static_cast<int32_t>(min));
  max_ = SDKRatC(static_cast<int32_t>(max));
  step_ = SDKRatC(static_cast<int32_t>(step));
  defaultLong_ = def;
}

SDKChoiceRangeC::SDKChoiceRangeC(const SDKRatC& min, const SDKRatC& max, const SDKRatC& step,
                                 const SDKRatC& def)
    : SDKChoiceC(ChoiceKind::Range, PIX_TYPE_RATIONAL) {
  min_ = min;
  max_ = max;
  step_ = step;
  defaultRat_ = def;
}

SDKChoiceListLongC::SDKChoiceListLongC(const std::vector<LongItem>& items, long def)
    : SDKChoiceC(ChoiceKind::List, PIX_TYPE_LONG) {
  for (const LongItem& item : items) {
    longs_.push_back(item.value);
    // A null text is stored as an empty string to keep itemTexts_ in step with longs_; ItemText
    // turns it back into null.
    itemTexts_.emplace_back(item.text ? item.text : "");
  }
  defaultLong_ = def;
}

SDKChoiceListLongC::SDKChoiceListLongC(const std::vector<long>& values, long def)
    : SDKChoiceC(ChoiceKind::List, PIX_TYPE_LONG) {
  longs_ = values;
  // Empty texts, one per value, make ItemText answer null for each.
  itemTexts_.resize(values.size());
  defaultLong_ = def;
}

SDKChoiceListRatC::SDKChoiceListRatC(const std::vector<SDKRatC>& values, const SDKRatC& def)
    : SDKChoiceC(ChoiceKind::List, PIX_TYPE_RATIONAL) {
  rats_ = values;
  itemTexts_.resize(values.size());
  defaultRat_ = def;
}

SDKChoiceListAsciiC::SDKChoiceListAsciiC(const std::vector<std::string>& values, std::string def)
    : SDKChoiceC(ChoiceKind::List, PIX_TYPE_ASCII) {
  texts_ = values;
  itemTexts_.resize(values.size());
  defaultText_ = std::move(def);
}

// The single value is stored as the default, so GetLong at any index and DefaultLong both return
// it.
SDKChoiceOneLongC::SDKChoiceOneLongC(long v) : SDKChoiceC(ChoiceKind::One, PIX_TYPE_LONG) {
  defaultLong_ = v;
}

SDKChoiceOneRatC::SDKChoiceOneRatC(const SDKRatC& v)
    : SDKChoiceC(ChoiceKind::One, PIX_TYPE_RATIONAL) {
  defaultRat_ = v;
}

SDKChoiceOneAsciiC::SDKChoiceOneAsciiC(std::string v)
    : SDKChoiceC(ChoiceKind::One, PIX_TYPE_ASCII) {
  defaultText_ = std::move(v);
}
