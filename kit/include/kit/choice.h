// The kit's choice objects: the values a tag permits, with a default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/rat.h"

// Value types, numbered as TIFF field types are.
enum : int {
  PIX_TYPE_ASCII = 2,
  PIX_TYPE_LONG = 4,
  PIX_TYPE_RATIONAL = 5,
};

// What PIX_CHOICE_GET_FLAGS answers for each kind of choice set.
enum : long {
  PIX_CHOICE_FLAG_ANY = 0x00000,
  PIX_CHOICE_FLAG_LIST = 0x10000,
  PIX_CHOICE_FLAG_RANGE = 0x20000,
  PIX_CHOICE_FLAG_ONE = 0x40000,
};

// Choice indices of a range that ask for its bounds and step.
enum : uint32_t {
  PIX_CHOICE_INDEX_STEP = 0xFFFD,
  PIX_CHOICE_INDEX_MAX = 0xFFFE,
  PIX_CHOICE_INDEX_MIN = 0xFFFF,
};

enum class ChoiceKind { Any, Range, List, One };

// One choice set. A tag builds a new one on every request; the caller owns
// it. Long values are 64-bit, so that tags carrying an address hold it.
class SDKChoiceC {
 public:
  virtual ~SDKChoiceC() = default;

  ChoiceKind Kind() const { return kind_; }
  int GetType() const { return type_; }
  long Flags() const;

  // The number of values: 1 for Any and One, the items of a List, the
  // steps of a Range (capped at 0x7FFF).
  uint32_t Count() const;

  // The n-th value; a Range also answers the bound and step indices.
  long GetLong(uint32_t n) const;
  SDKRatC GetRat(uint32_t n) const;
  std::string GetAscii(uint32_t n) const;
  // The display text of the n-th list item, or null when it has none.
  const char* ItemText(uint32_t n) const;

  long DefaultLong() const;
  SDKRatC DefaultRat() const;
  const std::string& DefaultAscii() const { return defaultText_; }

  // Range parameters (rational; whole numbers for a long range).
  const SDKRatC& Minimum() const { return min_; }
  const SDKRatC& Maximum() const { return max_; }
  const SDKRatC& Step() const { return step_; }

  // List items.
  size_t ListSize() const;
  // The position of a value in the list, or -1.
  int FindLong(long v) const;
  int FindRat(const SDKRatC& v) const;
  int FindAscii(const std::string& v) const;

 protected:
  SDKChoiceC(ChoiceKind kind, int type) : kind_(kind), type_(type) {}

  ChoiceKind kind_;
  int type_;
  // Any / One / List default and One value.
  long defaultLong_ = 0;
  SDKRatC defaultRat_{0, 1};
  std::string defaultText_;
  // Range.
  SDKRatC min_{0, 1}, max_{0, 1}, step_{1, 1};
  // List items; texts parallel to the values, empty when none.
  std::vector<long> longs_;
  std::vector<SDKRatC> rats_;
  std::vector<std::string> texts_;
  std::vector<std::string> itemTexts_;
};

class SDKChoiceAnyLongC final : public SDKChoiceC {
 public:
  explicit SDKChoiceAnyLongC(long def);
};
class SDKChoiceAnyRatC final : public SDKChoiceC {
 public:
  explicit SDKChoiceAnyRatC(const SDKRatC& def);
};
class SDKChoiceAnyAsciiC final : public SDKChoiceC {
 public:
  explicit SDKChoiceAnyAsciiC(std::string def);
};

// A range of longs or of rationals, from minimum to maximum by step.
class SDKChoiceRangeC final : public SDKChoiceC {
 public:
  SDKChoiceRangeC(long min, long max, long step, long def);
  SDKChoiceRangeC(const SDKRatC& min, const SDKRatC& max, const SDKRatC& step,
                  const SDKRatC& def);
};

// A list item: a value and an optional display text (null: none).
struct LongItem {
  long value;
  const char* text = nullptr;
};

class SDKChoiceListLongC final : public SDKChoiceC {
 public:
  SDKChoiceListLongC(const std::vector<LongItem>& items, long def);
  SDKChoiceListLongC(const std::vector<long>& values, long def);
};
class SDKChoiceListRatC final : public SDKChoiceC {
 public:
  SDKChoiceListRatC(const std::vector<SDKRatC>& values, const SDKRatC& def);
};
class SDKChoiceListAsciiC final : public SDKChoiceC {
 public:
  SDKChoiceListAsciiC(const std::vector<std::string>& values, std::string def);
};

class SDKChoiceOneLongC final : public SDKChoiceC {
 public:
  explicit SDKChoiceOneLongC(long v);
};
class SDKChoiceOneRatC final : public SDKChoiceC {
 public:
  explicit SDKChoiceOneRatC(const SDKRatC& v);
};
class SDKChoiceOneAsciiC final : public SDKChoiceC {
 public:
  explicit SDKChoiceOneAsciiC(std::string v);
};

using ChoicePtr = std::unique_ptr<SDKChoiceC>;
