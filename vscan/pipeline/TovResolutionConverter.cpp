// Resolution change by replication tables, line by line.
#include "pipeline/TovResolutionConverter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/TovTraceLog.h"

namespace {

constexpr int32_t kColorChannels = 3;
// Runs up to this long are summed by taps.
constexpr int32_t kMostTaps = 4;
constexpr int kBitsPerByte = 8;

CTovTraceLog& TovResolutionConverterTrace() { return CTovTraceLog::Instance(); }

int32_t Channels(int32_t type) { return type == CTovResCon::kColor ? kColorChannels : 1; }

bool Bit(const uint8_t* line, int32_t index) {
  return (line[index / kBitsPerByte] >> (kBitsPerByte - 1 - index % kBitsPerByte)) & 1;
}

void SetBit(uint8_t* line, int32_t index) {
  line[index / kBitsPerByte] |= static_cast<uint8_t>(0x80u >> (index % kBitsPerByte));
}

template <class T>
bool Resize(std::vector<T>& buffer, size_t count) {
  try {
    buffer.assign(count, T{});
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// A sum of 8-bit samples over their count, truncated, as the division
// gives it: by a multiplication with the count's reciprocal wherever that is
// exact (the sum of c samples is at most 255 c, and for c up to 4096 the
// 32-bit reciprocal's error stays below one unit), by a division beyond.
class SampleMean {
 public:
  static constexpr uint64_t kMostCount = 4096;
  SampleMean() {
    m_Reciprocal[0] = 0;
    for (uint64_t c = 1; c <= kMostCount; ++c) m_Reciprocal[c] = ((uint64_t{1} << 32) + c - 1) / c;
  }
  // The multiplier for a count up to kMostCount.
  uint64_t Reciprocal(uint64_t count) const { return m_Reciprocal[count]; }
  uint8_t operator()(uint64_t sum, uint64_t count) const {
    if (count <= kMostCount) return static_cast<uint8_t>((sum * m_Reciprocal[count]) >> 32);
    return static_cast<uint8_t>(sum / count);
  }

 private:
  uint64_t m_Reciprocal[kMostCount + 1];
};

const SampleMean& Mean() {
  static const SampleMean mean;
  return mean;
}

// Lines a 16-bit and a 32-bit sum of 8-bit samples hold without overflowing.
constexpr uint64_t kMostLinesIn16Bits = UINT16_MAX / 255;
constexpr uint64_t kMostLinesIn32Bits = UINT32_MAX / 255;

// Output columns [0, columns) of one line, each the mean of its source
// run over `lines` lines; `sums` holds a run's samples already summed over
// the lines, `lines` is 1 for a line converted as it is. K samples a pixel.
template <int K, class Sum>
void MeanColumns(const Sum* sums, const int32_t* first, const int32_t* last, int32_t columns,
                 const uint32_t* lines, uint32_t sameLines, uint8_t* out) {
  const SampleMean& mean = Mean();
  for (int32_t o = 0; o < columns; ++o, out += K) {
    const Sum* p = sums + static_cast<size_t>(first[o]) * K;
    const int32_t length = last[o] - first[o] + 1;
    uint64_t acc[K] = {};
    for (int32_t i = 0; i < length; ++i, p += K)
      for (int c = 0; c < K; ++c) acc[c] += p[c];
    const uint64_t count = static_cast<uint64_t>(length) * (lines ? lines[o] : sameLines);
    for (int c = 0; c < K; ++c) out[c] = mean(acc[c], count);
  }
}

// The same for runs of at most R pixels over one line count: each column
// sums R taps, those past its run pointing at pixel -1, which holds zeros
// (the sums keep a pixel's room before the first), and takes
// the reciprocal of its run's length from `reciprocal` - no branch and no
// division per column.
template <int K, int R, class Sum>
void MeanTaps(const Sum* sums, const int32_t* taps, const int32_t* length, int32_t columns,
              const uint64_t* reciprocal, uint8_t* out) {
  for (int32_t o = 0; o < columns; ++o, out += K, taps += R) {
    uint64_t acc[K];
    for (int c = 0; c < K; ++c) acc[c] = sums[static_cast<ptrdiff_t>(taps[0]) * K + c];
    for (int r = 1; r < R; ++r)
      for (int c = 0; c < K; ++c) acc[c] += sums[static_cast<ptrdiff_t>(taps[r]) * K + c];
    const uint64_t m = reciprocal[length[o]];
    for (int c = 0; c < K; ++c) out[c] = static_cast<uint8_t>((acc[c] * m) >> 32);
  }
}

template <int K, class Sum>
void MeanTaps(int32_t taps, const Sum* sums, const int32_t* tap, const int32_t* length, int32_t columns,
              const uint64_t* reciprocal, uint8_t* out) {
  switch (taps) {
    case 1: return MeanTaps<K, 1>(sums, tap, length, columns, reciprocal, out);
    case 2: return MeanTaps<K, 2>(sums, tap, length, columns, reciprocal, out);
    case 3: return MeanTaps<K, 3>(sums, tap, length, columns, reciprocal, out);
    default: return MeanTaps<K, 4>(sums, tap, length, columns, reciprocal, out);
  }
}

// Output columns [0, columns) that each take one source pixel (an
// enlargement, or equal widths).
template <int K>
void CopyColumns(const uint8_t* line, const int32_t* first, int32_t columns, uint8_t* out) {
  for (int32_t o = 0; o < columns; ++o, out += K)
    for (int c = 0; c < K; ++c) out[c] = line[static_cast<size_t>(first[o]) * K + c];
}

// Adds a line's first `samples` samples to the sums; those from `summed` on
// held nothing before and take the line's values.
template <class Sum>
void AddSamples(Sum* sums, const uint8_t* line, size_t samples, size_t summed) {
  // The narrow sums, those of all but the longest runs, take sixteen
  // samples at a time.
  const size_t both = std::min(samples, summed);
  size_t x = 0;
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Sum, uint16_t>) {
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= both; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
      __m128i* to = reinterpret_cast<__m128i*>(sums + x);
      _mm_storeu_si128(to, _mm_add_epi16(_mm_loadu_si128(to), _mm_unpacklo_epi8(bytes, zero)));
      _mm_storeu_si128(to + 1, _mm_add_epi16(_mm_loadu_si128(to + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
  }
#endif
  for (; x < both; ++x) sums[x] += line[x];
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Sum, uint16_t>) {
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= samples; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
      __m128i* to = reinterpret_cast<__m128i*>(sums + x);
      _mm_storeu_si128(to, _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi8(bytes, zero));
    }
  }
#endif
  for (; x < samples; ++x) sums[x] = line[x];
}

}  // namespace

std::vector<int32_t> CTovResCon::BuildTable(int32_t n, int32_t m) {
  if (n <= 0 || m <= 0) return {};
  std::vector<int32_t> t(static_cast<size_t>(n), 0);
  const int64_t a = n - 1;
  const int64_t b = m - 1;
  if (n == m) {
    std::fill(t.begin(), t.end(), 1);
  } else if (n > m) {
    const int64_t d = a - b;
    int64_t acc = 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      acc += b;
      if (acc - sum >= d) {
        sum += a;
        t[i] += 1;
      }
    }
    if (!(m < n && n < 2 * static_cast<int64_t>(m))) t[n - 1] += 1;
  } else {
    const int64_t d = b - a;
    int64_t acc = 0;
    int64_t sum = 0;
    int32_t j = 0;
    for (int32_t k = 0; k < m; ++k) {
      t[j] += 1;
      sum += a;
      if (sum - acc >= d) {
        acc += b;
        // The last copies stay with the last element.
        if (j + 1 < n) ++j;
      }
    }
  }
  return t;
}

template <class F>
auto CTovResCon::WithSums(F&& f) {
  if (m_SumBits == 16) return f(m_Sum16);
  if (m_SumBits == 32) return f(m_Sum32);
  return f(m_Sum64);
}

template <class F>
auto CTovResCon::WithSums(F&& f) const {
  if (m_SumBits == 16) return f(m_Sum16);
  if (m_SumBits == 32) return f(m_Sum32);
  return f(m_Sum64);
}

bool CTovResCon::NextLine() {
  if (!m_pWrite) return false;
  m_pWrite += m_Stride;
  return true;
}

int32_t CTovResCon::OutputLineBytes() const {
  if (m_LineType == kBiLevel) return (m_DstWidth + kBitsPerByte - 1) / kBitsPerByte;
  return m_DstWidth * Channels(m_LineType);
}

bool CTovResCon::SetXRatio(int32_t dstWidth, int32_t srcWidth) {
  TovResolutionConverterTrace().Printf("CTovResCon::SetXRatio(%d, %d)", dstWidth, srcWidth);
  if (dstWidth <= 0 || srcWidth <= 0) return false;
  std::vector<int32_t> table, first, last;
  try {
    table = BuildTable(srcWidth, dstWidth);
    // The walk every line takes along the table: a run of pixels closed by
    // an entry 1 is one column; a pixel standing alone is one column for
    // each of its copies; a run the table leaves open gives none.
    first.reserve(static_cast<size_t>(dstWidth));
    last.reserve(static_cast<size_t>(dstWidth));
    int32_t runFirst = 0, run = 0;
    for (int32_t j = 0; j < srcWidth && static_cast<int32_t>(first.size()) < dstWidth; ++j) {
      if (table[j] == 0) {
        if (run++ == 0) runFirst = j;
      } else if (run > 0) {
        first.push_back(runFirst);
        last.push_back(j);
        run = 0;
      } else {
        for (int32_t r = 0; r < table[j] && static_cast<int32_t>(first.size()) < dstWidth; ++r) {
          first.push_back(j);
          last.push_back(j);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Short runs are summed by taps: R per column, those past the run at
  // pixel -1.
  std::vector<int32_t> length(first.size()), taps;
  int32_t longest = 0;
  for (size_t o = 0; o < first.size(); ++o) {
    length[o] = last[o] - first[o] + 1;
    longest = std::max(longest, length[o]);
  }
  try {
    if (longest <= kMostTaps) {
      taps.assign(first.size() * static_cast<size_t>(longest), -1);
      for (size_t o = 0; o < first.size(); ++o)
        for (int32_t r = 0; r < length[o]; ++r) taps[o * longest + r] = first[o] + r;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The sums have room for colour whatever the line type becomes, and a
  // pixel of zeros before the first.
  const size_t samples = (static_cast<size_t>(srcWidth) + 1) * kColorChannels;
  if (!WithSums([&](auto& sums) { return Resize(sums, samples); })) return false;
  m_XTable = std::move(table);
  m_ColumnFirst = std::move(first);
  m_ColumnLast = std::move(last);
  m_ColumnLength = std::move(length);
  m_Taps = std::move(taps);
  m_TapsPerColumn = m_Taps.empty() ? 0 : longest;
  m_LastPixels = -1;
  m_DstWidth = dstWidth;
  m_SrcWidth = srcWidth;
  m_Unused = 0;
  m_Accumulated = 0;
  m_SummedSamples = 0;
  m_LineColumns.clear();
  return true;
}

bool CTovResCon::SetYRatio(int32_t dstLines, int32_t srcLines) {
  TovResolutionConverterTrace().Printf("CTovResCon::SetYRatio(%d, %d)", dstLines, srcLines);
  if (dstLines <= 0 || srcLines <= 0) return false;
  try {
    std::vector<int32_t> table = BuildTable(srcLines, dstLines);
    // The most lines one output line sums; a run too long for 32-bit sums
    // (a page of millions of lines made one) takes 64-bit ones.
    uint64_t longest = 0, run = 0;
    for (int32_t v : table) {
      ++run;
      if (v != 0) {
        longest = std::max(longest, run);
        run = 0;
      }
    }
    longest = std::max(longest, run);
    const int bits = longest <= kMostLinesIn16Bits ? 16 : longest <= kMostLinesIn32Bits ? 32 : 64;
    // Sums pending keep their width unless it grows.
    if (bits > m_SumBits || (bits < m_SumBits && m_SummedSamples == 0)) {
      const auto widen = [&](auto& to) {
        WithSums([&](auto& from) {
          to.assign(from.begin(), from.end());
          from.clear();
          from.shrink_to_fit();
        });
      };
      if (bits == 16) {
        widen(m_Sum16);
      } else if (bits == 32) {
        widen(m_Sum32);
      } else {
        widen(m_Sum64);
      }
      m_SumBits = bits;
    }
    m_YTable = std::move(table);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_DstLines = dstLines;
  m_SrcLines = srcLines;
  return true;
}

bool CTovResCon::CanWrite() const {
  if (!m_pWrite) return false;
  const int32_t bytes = OutputLineBytes();
  if (bytes <= 0 || m_Stride < bytes) return false;
  if (!m_pLimit) return true;
  const uintptr_t at = reinterpret_cast<uintptr_t>(m_pWrite);
  const uintptr_t end = reinterpret_cast<uintptr_t>(m_pLimit);
  return at <= end && end - at >= static_cast<uintptr_t>(bytes);
}

void CTovResCon::ClearSums() {
  // The next line's samples are taken, not added: nothing to fill.
  m_SummedSamples = 0;
  m_LineColumns.clear();
}

int32_t CTovResCon::ColumnsFor(int32_t pixels) const {
  if (pixels != m_LastPixels) {
    m_LastColumns = static_cast<int32_t>(std::lower_bound(m_ColumnLast.begin(), m_ColumnLast.end(), pixels) -
                                         m_ColumnLast.begin());
    m_LastPixels = pixels;
  }
  return m_LastColumns;
}

bool CTovResCon::ConvertLine(const uint8_t* line, int32_t width, uint8_t* out) const {
  const int32_t pixels = std::min(width, m_SrcWidth);
  const int32_t* t = m_XTable.data();
  int32_t o = 0;
  int32_t n = 0;
  if (m_LineType == kBiLevel) {
    std::memset(out, 0, static_cast<size_t>(OutputLineBytes()));
    int32_t set = 0;  // set bits among the run's earlier pixels
    for (int32_t j = 0; j < pixels && o < m_DstWidth; ++j) {
      const bool bit = Bit(line, j);
      if (t[j] == 0) {
        set += bit;
        ++n;
      } else if (n > 0) {
        ++n;
        if (2 * static_cast<int32_t>(bit) + set > n) SetBit(out, o);
        ++o;
        n = set = 0;
      } else {
        for (int32_t c = 0; c < t[j] && o < m_DstWidth; ++c, ++o)
          if (bit) SetBit(out, o);
      }
    }
    return true;
  }
  const int32_t columns = ColumnsFor(pixels);
  const int32_t* first = m_ColumnFirst.data();
  if (m_LineType == kGray) {
    if (m_TapsPerColumn == 1)
      CopyColumns<1>(line, first, columns, out);
    else
      MeanColumns<1>(line, first, m_ColumnLast.data(), columns, nullptr, 1, out);
  } else if (m_LineType == kColor) {
    if (m_TapsPerColumn == 1)
      CopyColumns<kColorChannels>(line, first, columns, out);
    else
      MeanColumns<kColorChannels>(line, first, m_ColumnLast.data(), columns, nullptr, 1, out);
  } else {
    return false;
  }
  return true;
}

bool CTovResCon::AccumulateLine(const uint8_t* line, int32_t width) {
  if (m_LineType != kGray && m_LineType != kColor) return false;
  const int32_t k = Channels(m_LineType);
  const int32_t columns = ColumnsFor(std::min(width, m_SrcWidth));
  // Only the pixels of the columns the line completes count.
  const size_t samples = static_cast<size_t>(PixelsOf(columns)) * k;
  try {
    if (m_LineColumns.empty() || m_LineColumns.back().first != columns)
      m_LineColumns.emplace_back(columns, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ++m_LineColumns.back().second;
  WithSums([&](auto& sums) { AddSamples(sums.data() + kColorChannels, line, samples, m_SummedSamples); });
  m_SummedSamples = std::max(m_SummedSamples, samples);
  ++m_Accumulated;
  return true;
}

bool CTovResCon::EmitLine(uint8_t* out) const {
  if (m_LineType != kGray && m_LineType != kColor) return false;
  // Every column that some summed line completed is written; a column's
  // count is its run's length times the lines that completed it.
  int32_t columns = 0;
  uint32_t lines = 0;
  for (const auto& [reached, count] : m_LineColumns) {
    columns = std::max(columns, reached);
    lines += count;
  }
  std::vector<uint32_t> perColumn;  // lines per column, when lines differ in width
  if (m_LineColumns.size() > 1) {
    try {
      perColumn.assign(static_cast<size_t>(columns) + 1, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (const auto& [reached, count] : m_LineColumns) perColumn[reached] += count;
    // Lines that reach column o are those that reach beyond it.
    uint32_t reaching = 0;
    uint32_t exactly = perColumn[columns];
    for (int32_t o = columns; o-- > 0;) {
      reaching += exactly;
      exactly = perColumn[o];
      perColumn[o] = reaching;
    }
  }
  const uint32_t* linesOf = perColumn.empty() ? nullptr : perColumn.data();
  const int32_t taps = m_TapsPerColumn;
  const bool tapped = !linesOf && taps > 0 && uint64_t{lines} * taps <= SampleMean::kMostCount;
  uint64_t reciprocal[kMostTaps + 1] = {};
  if (tapped)
    for (int32_t n = 1; n <= taps; ++n) reciprocal[n] = Mean().Reciprocal(static_cast<uint64_t>(n) * lines);
  const int32_t* first = m_ColumnFirst.data();
  const int32_t* last = m_ColumnLast.data();
  const int32_t* tap = m_Taps.data();
  const int32_t* length = m_ColumnLength.data();
  WithSums([&](const auto& all) {
    const auto* sums = all.data() + kColorChannels;
    if (m_LineType == kGray) {
      if (tapped)
        MeanTaps<1>(taps, sums, tap, length, columns, reciprocal, out);
      else
        MeanColumns<1>(sums, first, last, columns, linesOf, lines, out);
    } else {
      if (tapped)
        MeanTaps<kColorChannels>(taps, sums, tap, length, columns, reciprocal, out);
      else
        MeanColumns<kColorChannels>(sums, first, last, columns, linesOf, lines, out);
    }
  });
  return true;
}

int CTovResCon::WriteLine(const uint8_t* line, int32_t width) {
  if (!m_pWrite) return -1;
  if (m_SrcIndex < 0 || static_cast<size_t>(m_SrcIndex) >= m_YTable.size()) {
    ++m_SrcIndex;
    return 0;
  }
  const int32_t r = m_YTable[m_SrcIndex];
  if (r == 0) {
    ++m_SrcIndex;
    return 0;
  }
  if (!line || !CanWrite() || !ConvertLine(line, width, m_pWrite)) return -1;
  ++m_OutputLines;
  const size_t bytes = static_cast<size_t>(OutputLineBytes());
  for (int32_t copy = 1; copy < r; ++copy) {
    if (!NextLine() || !CanWrite()) return -1;
    // A repeated line is copied, not converted again.
    std::memcpy(m_pWrite, m_pWrite - m_Stride, bytes);
    ++m_OutputLines;
  }
  if (!NextLine()) return -1;
  ++m_SrcIndex;
  return r;
}

int CTovResCon::WriteReductLine(const uint8_t* line, int32_t width) {
  if (!m_pWrite) return -1;
  if (m_SrcIndex < 0 || static_cast<size_t>(m_SrcIndex) >= m_YTable.size()) {
    TovResolutionConverterTrace().Printf("WriteReductLine detects overrun error.");
    return 0;
  }
  if (!line || !AccumulateLine(line, width)) return -1;
  if (m_YTable[m_SrcIndex] == 0) {
    ++m_SrcIndex;
    return 0;
  }
  if (!CanWrite() || !EmitLine(m_pWrite)) return -1;
  ++m_OutputLines;
  m_Accumulated = 0;
  if (!NextLine()) return -1;
  ClearSums();
  ++m_SrcIndex;
  return 1;
}
