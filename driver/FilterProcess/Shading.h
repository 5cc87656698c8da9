// Shading correction: every sample of a raw line rescaled by the black
// and white reference of its column (and, on the light-adjust path, by a
// main-scan and a sub-scan light curve). No division per sample: each
// white line carries a table of rounded-up reciprocals.
#pragma once

#include <cstdint>
#include <vector>

#include "FilterProcess/Unpack12.h"
#include "TovClassLib/MemoryBlock.h"

// One reference line: a primary buffer (the line) and a secondary one
// (the sub-scan curve of a white line), both resampled from the reference
// resolution to the image's.
class CShadingLine {
 public:
  CShadingLine() = default;
  CShadingLine(const CShadingLine&) = delete;
  CShadingLine& operator=(const CShadingLine&) = delete;

  // The reciprocal table for a white maximum m: 256 entries below 1024,
  // else 4096; entry i = m x count / i rounded up, entry 0 = 0. False
  // without memory.
  bool MakeTable(uint32_t maximum);
  void SetRatio(int32_t numerator, int32_t denominator);
  // 8 (bytes), 12 or 16 (16-bit words), 32 (32-bit words).
  void SetSampleBits(int32_t bits);

  // Copies the data into the buffers (null data: 0 bytes), then resamples
  // both. False without memory.
  bool SetLines(const void* primary, uint32_t primaryBytes, const void* secondary,
                uint32_t secondaryBytes);
  // Both buffers filled with the byte values.
  bool Fill(uint8_t primaryValue, uint32_t primaryBytes, uint8_t secondaryValue,
            uint32_t secondaryBytes);

  // Sample pointers; null when the buffer is missing or the index is not
  // one of its samples.
  void* PrimaryAt(int32_t index) const { return SampleAt(m_Primary, index); }
  void* SecondaryAt(int32_t index) const { return SampleAt(m_Secondary, index); }
  uint32_t PrimaryBytes() const { return m_Primary.GetSize(); }
  uint32_t SecondaryBytes() const { return m_Secondary.GetSize(); }
  // Samples that hold resampled data (the tail beyond keeps old values).
  uint32_t PrimarySamples() const { return m_nPrimaryKept; }
  uint32_t SecondarySamples() const { return m_nSecondaryKept; }
  uint32_t SampleBytes() const { return m_nSampleBytes; }

  const uint32_t* Table() const { return m_Table.empty() ? nullptr : m_Table.data(); }
  uint32_t TableEntries() const { return static_cast<uint32_t>(m_Table.size()); }

 private:
  void* SampleAt(const CMemoryBlock& block, int32_t index) const;
  // Keeps the samples of the ratio, packed to the front; returns how many.
  uint32_t Resample(CMemoryBlock& block);

  CMemoryBlock m_Primary;
  CMemoryBlock m_Secondary;
  uint32_t m_nPrimaryKept = 0;
  uint32_t m_nSecondaryKept = 0;
  int32_t m_nNumerator = 1;
  int32_t m_nDenominator = 1;
  uint32_t m_nSampleBytes = 1;
  std::vector<uint32_t> m_Table;
};

class CShadingCorrector {
 public:
  // The lines whose maximum is not 0 exist, each with its table; the black
  // line always exists. Throws PIX_ERR_NOMEM when a table cannot be had.
  CShadingCorrector(uint32_t whiteMaximum, uint32_t redMaximum, uint32_t greenMaximum,
                    uint32_t blueMaximum);
  CShadingCorrector(const CShadingCorrector&) = delete;
  CShadingCorrector& operator=(const CShadingCorrector&) = delete;

  // 1 when the sample form has a routine pair (the routines stay as they
  // were otherwise, and 0 is returned).
  int Configure(int32_t width, int32_t stride, int32_t bits, int32_t samplesPerPixel,
                int32_t ratioNumerator, int32_t ratioDenominator);

  // The line routine over bytes / stride lines (colour: bytes / (3 x
  // stride)); `line` is the first line's place on the sub-scan curve.
  void Correct(void* data, uint32_t bytes, int32_t line);
  // The combine routine over the same lines: each multiplied by this
  // corrector's white line.
  void Combine(void* data, uint32_t bytes, int32_t line);

  void SetStride(int32_t stride) { m_nStride = stride; }
  void SetCurrentLine(int32_t line, int32_t entries) {
    m_nCurrentLine = line;
    m_nCurveEntries = entries;
  }
  int32_t CurrentLine() const { return m_nCurrentLine; }
  int32_t Width() const { return m_nWidth; }
  int32_t Stride() const { return m_nStride; }

  CShadingLine& Black() { return m_Black; }
  // Null when the corrector has no such line.
  CShadingLine* White() { return m_bWhite ? &m_White : nullptr; }
  CShadingLine* Red() { return m_bRed ? &m_Red : nullptr; }
  CShadingLine* Green() { return m_bGreen ? &m_Green : nullptr; }
  CShadingLine* Blue() { return m_bBlue ? &m_Blue : nullptr; }

  // How many "No Code Here" boxes the per-line form of a routine without
  // one has shown (the 8-bit and combine routines).
  enum class Routine : uint8_t { kNone, kGrey8, kGrey12, kGrey16, kColour8, kRounded, kTruncated };

 private:
  void Grey8(uint8_t* line, const CShadingLine& white);
  void Grey12(uint16_t* line, const uint16_t* factor);
  void Grey16(uint16_t* line, const uint16_t* factor);
  void Product(uint16_t* line, bool rounded);
  // Columns every line involved holds samples for.
  int32_t Columns(const CShadingLine& white) const;
  // The sub-scan factor of the k-th line of a call, null without a curve.
  const uint16_t* Factor(int32_t k);

  int32_t m_nCurrentLine = -1;
  int32_t m_nCurveEntries = 0;
  int32_t m_nWidth = 0;
  int32_t m_nStride = 0;
  int32_t m_nBits = 8;
  int32_t m_nSamples = 1;
  int32_t m_nRatioNumerator = 1;
  int32_t m_nRatioDenominator = 1;
  Routine m_LineRoutine = Routine::kGrey8;
  Routine m_CombineRoutine = Routine::kNone;
  CShadingLine m_Black, m_White, m_Red, m_Green, m_Blue;
  bool m_bWhite = false, m_bRed = false, m_bGreen = false, m_bBlue = false;
};

