// Scaling an 8-bit grey page.
#include "FilterProcess/ImageStretch.h"

#include <algorithm>
#include <cstddef>

#include "TovClassLib/ImageInfo.h"
#include "kit/pixerr.h"

namespace geometry {

std::vector<int32_t> DistributionTable(int32_t n, int32_t a) {
  if (n < 1 || a < 1) return {};
  std::vector<int32_t> table(size_t(a), 0);
  const int64_t N = n - 1, A = a - 1;
  const bool diagonal = (A > N && A < 2 * N) || (N > A && N < 2 * A);
  int64_t p = 0, q = 0;
  size_t i = 0;
  table[0] = 1;
  // Each step adds to the current slot or moves to the next; a diagonal
  // step does both and counts as two.
  auto add = [&] {
    if (i < table.size()) ++table[i];
  };
  for (int64_t steps = N + A; steps > 0;) {
    if (p > q) {
      add();
      q += A;
      --steps;
    } else if (p < q) {
      p += N;
      ++i;
      --steps;
    } else if (A > N) {
      if (diagonal) {
        add();
        q += A;
        p += N;
        ++i;
        steps -= 2;
      } else {
        p += N;
        ++i;
        --steps;
      }
    } else if (A < N) {
      add();
      q += A;
      if (diagonal) {
        p += N;
        ++i;
        steps -= 2;
      } else {
        --steps;
      }
    } else {
      ++i;
      add();
      steps -= 2;
    }
  }
  return table;
}

namespace {

// One direction of the scale: target index t takes `count` source indices
// from `first`, or, growing, one source index repeated.
struct Span {
  int32_t first;
  int32_t count;
};

std::vector<Span> Spans(int32_t source, int32_t target) {
  std::vector<Span> spans;
  spans.reserve(size_t(target));
  if (target >= source) {
    const std::vector<int32_t> table = DistributionTable(target, source);
    for (int32_t i = 0; i < source; ++i)
      for (int32_t k = 0; k < table[size_t(i)] && int32_t(spans.size()) < target; ++k) spans.push_back({i, 1});
  } else {
    const std::vector<int32_t> table = DistributionTable(source, target);
    int32_t first = 0;
    for (int32_t j = 0; j < target; ++j) {
      const int32_t count = std::max(1, std::min(table[size_t(j)], source - first));
      spans.push_back({std::min(first, source - 1), count});
      first += table[size_t(j)];
    }
  }
  // A table that came out short (it cannot for sizes of at least 1) keeps
  // the last source pixel rather than leaving target pixels unset.
  while (int32_t(spans.size()) < target) spans.push_back({source - 1, 1});
  return spans;
}

}  // namespace

void StretchGrey(CImageInfo& target, const CImageInfo& source) {
  if (source.Bps() != 8 || source.Spp() != 1 || target.Bps() != 8 || target.Spp() != 1 || !source.GetPtr() ||
      !target.GetPtr() || source.Width() < 1 || source.Height() < 1 || target.Width() < 1 || target.Height() < 1)
    throw PIX_ERR_SOFTWARE;
  const std::vector<Span> across = Spans(source.Width(), target.Width());
  const std::vector<Span> along = Spans(source.Height(), target.Height());
  const size_t sourceSync = size_t(source.Sync()), targetSync = size_t(target.Sync());
  std::vector<uint32_t> columns(size_t(source.Width()));
  int32_t summedFirst = -1, summedCount = 0;
  for (int32_t r = 0; r < target.Height(); ++r) {
    const Span rows = along[size_t(r)];
    uint8_t* out = target.GetPtr() + size_t(r) * targetSync;
    // A grown page repeats the line it just made.
    if (rows.first == summedFirst && rows.count == summedCount && r > 0) {
      std::copy_n(out - targetSync, size_t(target.Width()), out);
      continue;
    }
    std::fill(columns.begin(), columns.end(), 0u);
    for (int32_t k = 0; k < rows.count; ++k) {
      const uint8_t* in = source.GetPtr() + size_t(rows.first + k) * sourceSync;
      for (int32_t x = 0; x < source.Width(); ++x) columns[size_t(x)] += in[x];
    }
    summedFirst = rows.first, summedCount = rows.count;
    const uint32_t down = uint32_t(rows.count);
    for (int32_t c = 0; c < target.Width(); ++c) {
      const Span cols = across[size_t(c)];
      uint32_t sum = 0;
      for (int32_t k = 0; k < cols.count; ++k) sum += columns[size_t(cols.first + k)];
      const uint32_t n = uint32_t(cols.count);
      const uint32_t value = (sum + n / 2) / n;
      out[c] = uint8_t(std::min<uint32_t>(255, (value + down / 2) / down));
    }
  }
}

}  // namespace geometry
