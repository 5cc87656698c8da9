// The kit's rational value.
#include "kit/rat.h"

#include <cstdlib>
#include <limits>
#include <numeric>

namespace {

bool Fits32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Reduces a 64-bit pair into a rational that fits: first by the common
// divisor, then halving both parts until they fit.
SDKRatC Narrow(int64_t num, int64_t den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  int64_t g = std::gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  while (!Fits32(num) || !Fits32(den)) {
    num /= 2;
    den /= 2;
  }
  return SDKRatC(static_cast<int32_t>(num), static_cast<int32_t>(den));
}

}  // namespace

SDKRatC::SDKRatC(int32_t numerator, int32_t denominator) : num_(numerator), den_(denominator) {
  if (den_ == 0) return;
  int64_t n = num_, d = den_;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  int64_t g = std::gcd(n, d);
  if (g > 1) {
    n /= g;
    d /= g;
  }
  while (d > kMaxDenominator) {
    n /= 10;
    d /= 10;
  }
  if (d == 0) d = 1;
  // -INT32_MIN / 1 is the one value that cannot be negated into 32 bits.
  if (!Fits32(n)) n = std::numeric_limits<int32_t>::max();
  num_ = static_cast<int32_t>(n);
  den_ = static_cast<int32_t>(d);
}

int32_t SDKRatC::ToLong() const { return den_ == 0 ? 0 : num_ / den_; }

bool SDKRatC::IsWhole() const { return den_ != 0 && num_ % den_ == 0; }

SDKRatC SDKRatC::operator*(const SDKRatC& o) const {
  int64_t num = static_cast<int64_t>(num_) * o.num_;
  int64_t den = static_cast<int64_t>(den_) * o.den_;
  // Both parts halved while they do not fit.
  while (!Fits32(num) || !Fits32(den)) {
    num /= 2;
    den /= 2;
  }
  return SDKRatC(static_cast<int32_t>(num), static_cast<int32_t>(den));
}

SDKRatC SDKRatC::operator+(const SDKRatC& o) const {
  int64_t num = static_cast<int64_t>(num_) * o.den_ + static_cast<int64_t>(o.num_) * den_;
  int64_t den = static_cast<int64_t>(den_) * o.den_;
  SDKRatC r = Narrow(num, den);
  return SDKRatC(r.num_, r.den_);
}

SDKRatC SDKRatC::operator-(const SDKRatC& o) const { return *this + SDKRatC(-o.num_, o.den_); }

int SDKRatC::Compare(const SDKRatC& o) const {
  // Cross-multiplied with both denominators made positive.
  int64_t a = num_, b = den_, c = o.num_, d = o.den_;
  if (b < 0) {
    a = -a;
    b = -b;
  }
  if (d < 0) {
    c = -c;
    d = -d;
  }
  int64_t l = a * d, r = c * b;
  return l < r ? -1 : (l > r ? 1 : 0);
}
