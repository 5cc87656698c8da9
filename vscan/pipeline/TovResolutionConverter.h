// Resolution change of a page line by line with integer replication
// tables: a source pixel or line is repeated to enlarge, runs of them are
// averaged to reduce. Fed one source line at a time across the pieces of a
// page; finished lines go to a buffer the caller provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CTovResCon {
 public:
  // Line types.
  enum : int32_t {
    kBiLevel = 0,  // 1 bit per pixel, most significant bit first
    kGray = 1,     // 8 bits
    kColor = 2,    // three bytes per pixel
  };

  CTovResCon() = default;
  virtual ~CTovResCon() = default;
  CTovResCon(const CTovResCon&) = delete;
  CTovResCon& operator=(const CTovResCon&) = delete;

  virtual void SetWritePointer(uint8_t* address) { m_pWrite = address; }
  virtual uint8_t* GetWritePointer() const { return m_pWrite; }
  // False when there is no write pointer; otherwise one stride on.
  virtual bool NextLine();
  virtual void SetLineStride(int32_t bytes) { m_Stride = bytes; }

  // The end of the buffer behind the write pointer: no line is written
  // past it (null: the caller sized the buffer for every line).
  void SetWriteLimit(const uint8_t* end) { m_pLimit = end; }

  void SetLineType(int32_t type) { m_LineType = type; }
  int32_t GetLineType() const { return m_LineType; }

  // The horizontal table; false when a size is not positive or the
  // buffers cannot be had.
  bool SetXRatio(int32_t dstWidth, int32_t srcWidth);
  // The vertical table; false as SetXRatio.
  bool SetYRatio(int32_t dstLines, int32_t srcLines);

  // One source line of `width` pixels, for enlargement or equal line
  // counts: the number of output lines written (0 when the line only
  // counts), -1 on failure.
  int WriteLine(const uint8_t* line, int32_t width);
  // One source line for reduction: 1 when it closed an output line, 0 when
  // it was only summed (or lay beyond the page), -1 on failure.
  int WriteReductLine(const uint8_t* line, int32_t width);

  int32_t GetDstWidth() const { return m_DstWidth; }
  int32_t GetSrcWidth() const { return m_SrcWidth; }
  int32_t GetDstLines() const { return m_DstLines; }
  int32_t GetSrcLines() const { return m_SrcLines; }
  int32_t GetSourceIndex() const { return m_SrcIndex; }
  void SetSourceIndex(int32_t index) { m_SrcIndex = index; }
  // Source lines summed into the output line not yet finished.
  int32_t GetAccumulatedLines() const { return m_Accumulated; }
  int32_t GetOutputLineCount() const { return m_OutputLines; }
  // Bytes of one output line of the current type and width.
  int32_t OutputLineBytes() const;

  // The replication table for n source and m destination elements: for a
  // reduction 1 closes an output element made of the run since the last 1;
  // for an enlargement the number of copies. The entries add up to m.
  static std::vector<int32_t> BuildTable(int32_t n, int32_t m);

 private:
  // Whether a whole output line fits at the write pointer.
  bool CanWrite() const;
  bool ConvertLine(const uint8_t* line, int32_t width, uint8_t* out) const;
  bool AccumulateLine(const uint8_t* line, int32_t width);
  bool EmitLine(uint8_t* out) const;
  void ClearSums();
  // The output columns a source line of `pixels` pixels completes: those
  // whose last source pixel lies within it (a run the line cuts short
  // gives no column).
  int32_t ColumnsFor(int32_t pixels) const;
  // The source pixels the first `columns` columns take their values from.
  int32_t PixelsOf(int32_t columns) const { return columns > 0 ? m_ColumnLast[columns - 1] + 1 : 0; }
  // Calls f with the sums in use.
  template <class F>
  auto WithSums(F&& f);
  template <class F>
  auto WithSums(F&& f) const;

  int32_t m_DstWidth = 0;
  int32_t m_SrcWidth = 1;
  int32_t m_DstLines = 0;
  int32_t m_SrcLines = 1;
  int32_t m_LineType = kGray;
  uint8_t* m_pWrite = nullptr;
  int32_t m_SrcIndex = 0;
  int32_t m_Stride = 0;
  int32_t m_Unused = 0;
  int32_t m_Accumulated = 0;
  int32_t m_OutputLines = 0;
  std::vector<int32_t> m_XTable;
  std::vector<int32_t> m_YTable;
  // The horizontal table walked once, for every line to use: output column
  // o averages the source pixels m_ColumnFirst[o] .. m_ColumnLast[o] (a
  // repeated pixel is a run of one, once for each of its copies).
  std::vector<int32_t> m_ColumnFirst;
  std::vector<int32_t> m_ColumnLast;
  std::vector<int32_t> m_ColumnLength;
  // With runs of at most a few pixels, each column's pixels as taps, the
  // same number for every column, -1 past its run (0 taps: runs too long).
  std::vector<int32_t> m_Taps;
  int32_t m_TapsPerColumn = 0;
  // The pending output line of a reduction, summed per source sample (not
  // per column: adding whole lines is a plain loop over bytes, and the runs
  // are summed once, when the line is emitted), after a pixel's room of
  // zeros. Samples from m_SummedSamples on hold nothing yet. The sums are
  // as narrow as the vertical table's longest run allows (16 bits up to
  // 257 lines), so that a colour line's sums stay in the nearest cache.
  std::vector<uint16_t> m_Sum16;
  std::vector<uint32_t> m_Sum32;
  std::vector<uint64_t> m_Sum64;
  int m_SumBits = 16;  // of the sums in use, the other two empty
  size_t m_SummedSamples = 0;
  // The columns each summed line completed: a column's count is its run's
  // length times the lines that reached it.
  std::vector<std::pair<int32_t, uint32_t>> m_LineColumns;  // {columns, lines}
  mutable int32_t m_LastPixels = -1;  // ColumnsFor's last question and answer
  mutable int32_t m_LastColumns = 0;
  const uint8_t* m_pLimit = nullptr;
};
