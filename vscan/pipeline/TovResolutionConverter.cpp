// Resolution change by replication tables, line by line.
#include "pipeline/TovResolutionConverter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/TovTraceLog.h"

namespace {

constexpr int32_t kColorChannels = 3;
constexpr int kBitsPerByte = 8;

CTovTraceLog& Trace() { return CTovTraceLog::Instance(); }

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

// One walk of a line along the horizontal table: a run of pixels closed by
// an entry 1 is handed over summed per channel with its length; a pixel
// that stands alone is handed over once for each of its copies.
template <class Close, class Repeat>
void WalkRuns(const uint8_t* line, int32_t pixels, const int32_t* t, int32_t k, int32_t columns,
              Close close, Repeat repeat) {
  uint64_t run[kColorChannels] = {0, 0, 0};
  int32_t column = 0;
  int32_t n = 0;
  for (int32_t j = 0; j < pixels && column < columns; ++j) {
    const uint8_t* p = line + static_cast<size_t>(j) * k;
    if (t[j] == 0) {
      for (int32_t c = 0; c < k; ++c) run[c] += p[c];
      ++n;
    } else if (n > 0) {
      for (int32_t c = 0; c < k; ++c) run[c] += p[c];
      close(column++, run, n + 1);
      std::fill(std::begin(run), std::end(run), 0);
      n = 0;
    } else {
      for (int32_t r = 0; r < t[j] && column < columns; ++r) repeat(column++, p);
    }
  }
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
  Trace().Printf("CTovResCon::SetXRatio(%d, %d)", dstWidth, srcWidth);
  if (dstWidth <= 0 || srcWidth <= 0) return false;
  std::vector<int32_t> table;
  try {
    table = BuildTable(srcWidth, dstWidth);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The sums have room for colour whatever the line type becomes.
  const size_t columns = static_cast<size_t>(dstWidth);
  if (!Resize(m_Sum, columns * kColorChannels) || !Resize(m_Count, columns + 1)) return false;
  m_XTable = std::move(table);
  m_DstWidth = dstWidth;
  m_SrcWidth = srcWidth;
  m_Unused = 0;
  m_Accumulated = 0;
  return true;
}

bool CTovResCon::SetYRatio(int32_t dstLines, int32_t srcLines) {
  Trace().Printf("CTovResCon::SetYRatio(%d, %d)", dstLines, srcLines);
  if (dstLines <= 0 || srcLines <= 0) return false;
  try {
    m_YTable = BuildTable(srcLines, dstLines);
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
  std::fill(m_Sum.begin(), m_Sum.end(), 0);
  std::fill(m_Count.begin(), m_Count.end(), 0);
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
  if (m_LineType != kGray && m_LineType != kColor) return false;
  const int32_t k = Channels(m_LineType);
  WalkRuns(line, pixels, t, k, m_DstWidth,
           [&](int32_t column, const uint64_t* run, int32_t count) {
             for (int32_t c = 0; c < k; ++c)
               out[static_cast<size_t>(column) * k + c] = static_cast<uint8_t>(run[c] / count);
           },
           [&](int32_t column, const uint8_t* p) {
             std::memcpy(out + static_cast<size_t>(column) * k, p, static_cast<size_t>(k));
           });
  return true;
}

bool CTovResCon::AccumulateLine(const uint8_t* line, int32_t width) {
  if (m_LineType != kGray && m_LineType != kColor) return false;
  const int32_t k = Channels(m_LineType);
  WalkRuns(line, std::min(width, m_SrcWidth), m_XTable.data(), k, m_DstWidth,
           [&](int32_t column, const uint64_t* run, int32_t count) {
             for (int32_t c = 0; c < k; ++c) m_Sum[static_cast<size_t>(column) * k + c] += run[c];
             m_Count[column] += static_cast<uint32_t>(count);
           },
           [&](int32_t column, const uint8_t* p) {
             for (int32_t c = 0; c < k; ++c) m_Sum[static_cast<size_t>(column) * k + c] += p[c];
             m_Count[column] += 1;
           });
  ++m_Accumulated;
  return true;
}

bool CTovResCon::EmitLine(uint8_t* out) const {
  if (m_LineType != kGray && m_LineType != kColor) return false;
  const int32_t k = Channels(m_LineType);
  // The count buffer ends with a 0 entry, so the loop stops at the width.
  for (size_t o = 0; m_Count[o] != 0; ++o)
    for (int32_t c = 0; c < k; ++c)
      out[o * k + c] = static_cast<uint8_t>(m_Sum[o * k + c] / m_Count[o]);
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
    Trace().Printf("WriteReductLine detects overrun error.");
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
