// The kit's rational value: a signed 32-bit numerator and denominator.
#pragma once

#include <cstdint>

class SDKRatC {
 public:
  // Largest denominator kept: larger ones are scaled down by tens.
  static constexpr int32_t kMaxDenominator = 1000000;

  SDKRatC() = default;
  // Reduced by the greatest common divisor; the denominator is then kept at
  // most kMaxDenominator by dividing both parts by 10. A zero denominator
  // is kept as given (0/0 compares unequal to every value but itself).
  SDKRatC(int32_t numerator, int32_t denominator);
  explicit SDKRatC(int32_t whole) : num_(whole), den_(1) {}

  int32_t Numerator() const { return num_; }
  int32_t Denominator() const { return den_; }

  // The integer value, truncated toward zero (0 for a zero denominator).
  int32_t ToLong() const;
  // True when the denominator divides the numerator.
  bool IsWhole() const;

  // Both parts halved while the 64-bit products do not fit 32 bits.
  SDKRatC operator*(const SDKRatC& other) const;
  // a/b + c/d = (ad + cb)/bd, with 64-bit intermediates.
  SDKRatC operator+(const SDKRatC& other) const;
  SDKRatC operator-(const SDKRatC& other) const;

  // Exact comparison, cross-multiplied in 64 bits.
  int Compare(const SDKRatC& other) const;
  bool operator==(const SDKRatC& other) const { return Compare(other) == 0; }
  bool operator<(const SDKRatC& other) const { return Compare(other) < 0; }
  bool operator<=(const SDKRatC& other) const { return Compare(other) <= 0; }

 private:
  int32_t num_ = 0;
  int32_t den_ = 1;
};
