// An array of unsigned 32-bit values for the adjustment code's profiles.
#include "Scanner/SumBuf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
// Every minimum search below starts from this value, so a search over no elements answers
// 0xFFFFFFFF.
constexpr uint32_t kLargest = std::numeric_limits<uint32_t>::max();
}

// Keeps the size and also clears the row count, so the next added row starts a new sum.
void CSumBuf::Zero() {
  std::fill(m_values.begin(), m_values.end(), 0u);
  m_count = 0;
}

// Leaves the row count alone: an average taken afterwards still divides by the rows counted
// before.
void CSumBuf::Fill(uint32_t value) { std::fill(m_values.begin(), m_values.end(), value); }

// Elements past the given length keep their sums, bytes past the array are not read, and a
// negative length counts as 0. The row count goes up by one even when nothing was added. A sum
// that passes 32 bits wraps.
void CSumBuf::AddBytes(const uint8_t* bytes, int length) {
  const int n = std::min(std::max(length, 0), GetSize());
  for (int i = 0; i < n; ++i) m_values[i] += bytes[i];
  ++m_count;
}

void CSumBuf::AddWords(const uint16_t* values, int length) {
  const int n = std::min(std::max(length, 0), GetSize());
  for (int i = 0; i < n; ++i) m_values[i] += values[i];
  ++m_count;
}

// The step is in bytes and may be larger than the length, to skip padding, or negative, to walk a
// bottom-up image. It is widened before the multiplication so that a large offset does not
// overflow an int.
void CSumBuf::AddByteRows(const uint8_t* bytes, int length, int rowStep, int rows) {
  for (int r = 0; r < rows; ++r) AddBytes(bytes + static_cast<ptrdiff_t>(r) * rowStep, length);
}

void CSumBuf::AddWordRows(const uint16_t* values, int length, int rowStepBytes, int rows) {
  const auto* base = reinterpret_cast<const uint8_t*>(values);
  for (int r = 0; r < rows; ++r) {
    // The step counts bytes here too, not words, so the row's address is formed on a byte pointer.
    const uint8_t* row = base + static_cast<ptrdiff_t>(r) * rowStepBytes;
    const int n = std::min(std::max(length, 0), GetSize());
    for (int i = 0; i < n; ++i) {
      uint16_t v;
      // An odd byte step puts rows at odd addresses; copying the two bytes avoids a misaligned
      // 16-bit read. The bytes are taken in the machine's own order.
      std::memcpy(&v, row + 2 * i, 2);
      m_values[i] += v;
    }
    ++m_count;
  }
}

void CSumBuf::Add(const CSumBuf& other) {
  // An empty array takes the other's size first; otherwise the overlap would be nothing and only
  // the count would grow.
  if (m_values.empty()) m_values.assign(other.m_values.size(), 0);
  const int n = std::min(GetSize(), other.GetSize());
  for (int i = 0; i < n; ++i) m_values[i] += other.m_values[i];
  m_count += other.m_count;
}

// A result below zero wraps: 3 - 5 gives 0xFFFFFFFE, which the text form of Save prints as -2. The
// count stays as it was.
void CSumBuf::Subtract(const CSumBuf& other) {
  const int n = std::min(GetSize(), other.GetSize());
  for (int i = 0; i < n; ++i) m_values[i] -= other.m_values[i];
}

void CSumBuf::SubtractSaturating(const CSumBuf& other) {
  const int n = std::min(GetSize(), other.GetSize());
  for (int i = 0; i < n; ++i) m_values[i] = m_values[i] > other.m_values[i] ? m_values[i] - other.m_values[i] : 0;
  // The count drops along with the sums but never below 1, so a later average still has a divisor:
  // 8 rows less 3 leave 5, 3 less 3 leave 1.
  m_count = std::max(1, m_count - other.m_count);
}

void CSumBuf::SubtractWithFloor(const CSumBuf& other, uint32_t floor) {
  const int n = std::min(GetSize(), other.GetSize());
  for (int i = 0; i < n; ++i) {
    // The limit is formed in 64 bits because the element plus the floor can pass 32. With 95 to
    // subtract and a floor of 10 the limit is 105: 100 becomes 10, 120 becomes 25.
    const uint64_t limit = uint64_t{other.m_values[i]} + floor;
    m_values[i] = m_values[i] < limit ? floor : m_values[i] - other.m_values[i];
  }
}

void CSumBuf::Multiply(uint32_t factor) {
  for (uint32_t& v : m_values) v *= factor;
}

void CSumBuf::Divide(uint32_t divisor) {
  if (divisor == 0) return;
  for (uint32_t& v : m_values) v /= divisor;
}

// Quotients are cut, not rounded, and an element whose divisor is 0 stays as it is.
void CSumBuf::DivideBy(const CSumBuf& other) {
  const int n = std::min(GetSize(), other.GetSize());
  for (int i = 0; i < n; ++i)
    if (other.m_values[i] != 0) m_values[i] /= other.m_values[i];
}

void CSumBuf::AverageSums() {
  // With one row the sums already are the averages; with none there is nothing to divide by.
  if (m_count == 1 || m_count <= 0) return;
  const uint64_t count = static_cast<uint64_t>(m_count);
  // Half the count is added first, so halves round up: a sum of 10 over 4 rows gives (10 + 2) / 4
  // = 3.
  for (uint32_t& v : m_values) v = static_cast<uint32_t>((v + count / 2) / count);
  // The elements now stand for a single row, which makes a second call do nothing.
  m_count = 1;
}

void CSumBuf::Reverse() { std::reverse(m_values.begin(), m_values.end()); }

// Of equal largest values the first one's index is given. An empty array answers 0 at index 0.
uint32_t CSumBuf::GetMax(int* index) const {
  uint32_t best = 0;
  int at = 0;
  for (int i = 0; i < GetSize(); ++i)
    if (i == 0 || m_values[i] > best) best = m_values[i], at = i;
  if (index) *index = at;
  return best;
}

// Ties go to the first index, as in GetMax.
uint32_t CSumBuf::GetMin(int* index) const {
  uint32_t best = kLargest;
  int at = 0;
  for (int i = 0; i < GetSize(); ++i)
    if (i == 0 || m_values[i] < best) best = m_values[i], at = i;
  if (index) *index = at;
  return best;
}

namespace {
// The elements start .. start + length - 1 that exist; a negative length
// runs to the last element.
std::pair<int, int> RangeOf(int size, int start, int length) {
  if (start < 0) start = 0;
  if (start >= size) return {0, 0};
  // Added in 64 bits so that a huge length cannot overflow; the end is then cut to the size.
  const int end = length < 0 ? size : static_cast<int>(std::min<int64_t>(size, int64_t{start} + length));
  return {start, end};
}
}  // namespace

uint32_t CSumBuf::MaxInRange(int start, int length) const {
  const auto [from, to] = RangeOf(GetSize(), start, length);
  uint32_t best = 0;
  for (int i = from; i < to; ++i) best = std::max(best, m_values[i]);
  return best;
}

uint32_t CSumBuf::MinInRange(int start, int length) const {
  const auto [from, to] = RangeOf(GetSize(), start, length);
  uint32_t best = kLargest;
  for (int i = from; i < to; ++i) best = std::min(best, m_values[i]);
  return best;
}

// Wraps past 32 bits; GetAverage keeps its own 64-bit sum for that reason.
uint32_t CSumBuf::Sum() const {
  uint32_t sum = 0;
  for (uint32_t v : m_values) sum += v;
  return sum;
}

uint32_t CSumBuf::GetAverage() const {
  // The divisor is elements times rows. Sums of 10 and 20 over 2 rows give n = 4 and (30 + 2) / 4
  // = 8.
  const uint64_t n = static_cast<uint64_t>(m_values.size()) * static_cast<uint64_t>(std::max(m_count, 0));
  if (n == 0) return 0;
  uint64_t sum = 0;
  for (uint32_t v : m_values) sum += v;
  return static_cast<uint32_t>((sum + n / 2) / n);
}

// Separates interleaved values; an odd last element is dropped. The targets must be other arrays
// than this one, because SetSize would cut the source before it is read.
void CSumBuf::SplitPairs(CSumBuf& a, CSumBuf& b) const {
  const int n = GetSize() / 2;
  a.SetSize(n), b.SetSize(n);
  for (int i = 0; i < n; ++i) a.m_values[i] = m_values[2 * i], b.m_values[i] = m_values[2 * i + 1];
  a.m_count = b.m_count = m_count;
}

void CSumBuf::SplitTriples(CSumBuf& a, CSumBuf& b, CSumBuf& c) const {
  const int n = GetSize() / 3;
  a.SetSize(n), b.SetSize(n), c.SetSize(n);
  for (int i = 0; i < n; ++i) {
    a.m_values[i] = m_values[3 * i];
    b.m_values[i] = m_values[3 * i + 1];
    c.m_values[i] = m_values[3 * i + 2];
  }
  a.m_count = b.m_count = c.m_count = m_count;
}

// Cuts the array into two consecutive runs: of 7 elements the first gets 0 to 2, the second 3 to
// 5, and the last is dropped.
void CSumBuf::SplitHalves(CSumBuf& a, CSumBuf& b) const {
  const int n = GetSize() / 2;
  a.m_values.assign(m_values.begin(), m_values.begin() + n);
  b.m_values.assign(m_values.begin() + n, m_values.begin() + 2 * n);
  a.m_count = b.m_count = m_count;
}

void CSumBuf::SplitThirds(CSumBuf& a, CSumBuf& b, CSumBuf& c) const {
  const int n = GetSize() / 3;
  a.m_values.assign(m_values.begin(), m_values.begin() + n);
  b.m_values.assign(m_values.begin() + n, m_values.begin() + 2 * n);
  c.m_values.assign(m_values.begin() + 2 * n, m_values.begin() + 3 * n);
  a.m_count = b.m_count = c.m_count = m_count;
}

// Gives the same result as SplitThirds, three consecutive runs, by indexing instead of copying
// ranges.
void CSumBuf::SplitPlanes(CSumBuf& a, CSumBuf& b, CSumBuf& c) const {
  const int n = GetSize() / 3;
  a.SetSize(n), b.SetSize(n), c.SetSize(n);
  for (int i = 0; i < n; ++i) {
    a.m_values[i] = m_values[i];
    b.m_values[i] = m_values[n + i];
    c.m_values[i] = m_values[2 * n + i];
  }
  a.m_count = b.m_count = c.m_count = m_count;
}

void CSumBuf::Join(const CSumBuf& a, const CSumBuf& b) {
  // Built aside, so either argument may be this array itself.
  std::vector<uint32_t> joined(a.m_values);
  joined.insert(joined.end(), b.m_values.begin(), b.m_values.end());
  m_values = std::move(joined);
  m_count = a.m_count;
}

// Walks the items with an error term, as a line-drawing algorithm does, so that the counts stay
// even and the shorter runs fall at the ends: 7 items over 3 buckets give 2, 3, 2. With one bucket
// d is 0, the error stays 0 and every item lands in it.
std::vector<int> CSumBuf::Distribute(int n, int m) {
  std::vector<int> counts(std::max(m, 1), 0);
  int64_t e = 0;
  const int64_t d = static_cast<int64_t>(counts.size()) - 1;
  size_t current = 0;
  for (int item = 0; item < n; ++item) {
    if (current < counts.size()) ++counts[current];
    if (e > 0) {
      e -= d;
    } else if (e == 0 && int64_t{n} - 1 >= 2 * d) {
      e -= d;
    } else {
      e += int64_t{n} - 1 - d;
      ++current;
    }
  }
  return counts;
}

// Growing repeats elements and shrinking merges runs of them, both by the counts of Distribute; 3
// elements grown to 7 are repeated 2, 3 and 2 times. The row count is not changed.
void CSumBuf::Resize(int n, int mode) {
  const int s = GetSize();
  if (n < 0) n = 0;
  if (n == s) return;
  const std::vector<uint32_t> old = m_values;
  m_values.resize(n, 0);
  if (n > s) {
    if (s == 0) return;
    const std::vector<int> counts = Distribute(n, s);
    int at = 0;
    for (int i = 0; i < s; ++i)
      for (int k = 0; k < counts[i] && at < n; ++k) m_values[at++] = old[i];
    return;
  }
  if (n == 0) return;
  const std::vector<int> counts = Distribute(s, n);
  // Bucket j covers the old elements runStart[j] up to but not including runStart[j + 1];
  // shrinking 7 to 3 gives the bounds 0, 2, 5, 7.
  std::vector<int> runStart(n + 1, 0);
  for (int j = 0; j < n; ++j) runStart[j + 1] = std::min(s, runStart[j] + counts[j]);
  auto runMax = [&](int from, int to) {
    uint32_t best = 0;
    for (int i = from; i < to; ++i) best = std::max(best, old[i]);
    return best;
  };
  auto runMin = [&](int from, int to) {
    uint32_t best = kLargest;
    for (int i = from; i < to; ++i) best = std::min(best, old[i]);
    return best;
  };
  switch (mode) {
    case 0:
      for (int j = 0; j < n; ++j)
        if (runStart[j] < runStart[j + 1]) m_values[j] = old[runStart[j]];
      break;
    case 1:
      for (int j = 0; j < n; ++j) {
        const uint64_t count = runStart[j + 1] - runStart[j];
        uint64_t sum = 0;
        for (int i = runStart[j]; i < runStart[j + 1]; ++i) sum += old[i];
        m_values[j] = count ? static_cast<uint32_t>((sum + count / 2) / count) : 0;
      }
      break;
    case 2:
      for (int j = 0; j < n; ++j) m_values[j] = runMax(runStart[j], runStart[j + 1]);
      break;
    case 3:
      for (int j = 0; j < n; ++j) m_values[j] = runMin(runStart[j], runStart[j + 1]);
      break;
    case 4: {
      int j = 0;
      while (n - j > 2) {
        // Both elements of a pair look at the same two buckets, so a peak and a dip there both
        // survive the shrinking.
        m_values[j] = runMax(runStart[j], runStart[j + 2]);
        m_values[j + 1] = runMin(runStart[j], runStart[j + 2]);
        j += 2;
      }
      m_values[j] = runMax(runStart[j], runStart[j + 1]);
      break;
    }
    default:
      break;
  }
}

// A path that cannot be opened is passed over silently, and a flag other than the text one writes
// binary.
void CSumBuf::Save(const std::filesystem::path& path, uint32_t flag) const {
  std::FILE* f = std::fopen(path.c_str(), flag == kSumBufTextMode ? "w" : "wb");
  if (!f) return;
  if (flag == kSumBufTextMode) {
    for (uint32_t v : m_values) std::fprintf(f, "%d\n", static_cast<int32_t>(v));
  } else {
    for (uint32_t v : m_values) {
      // Written low byte first whatever the machine's order: 0x12345678 becomes 78 56 34 12.
      const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      std::fwrite(le, 1, 4, f);
    }
  }
  std::fclose(f);
}
