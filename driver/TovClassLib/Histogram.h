// Counts of the sample values of an image.
#pragma once

#include <cstdint>
#include <vector>

class CImageInfo;

class CHistogram {
 public:
  CHistogram() = default;
  explicit CHistogram(int32_t lBits) { Create(lBits, true); }
  virtual ~CHistogram() = default;

  // 2^bits counters, all 0. `bNative`: the samples are stored at this
  // depth (12-bit samples that are not native sit in 16-bit words).
  bool Create(int32_t lBits, bool bNative);
  // Counts the first width samples of every line. A depth of 0 is the
  // image's. Returns the counters.
  const uint32_t* Build(const CImageInfo& image, int32_t lBits);

  uint32_t EntryCount() const { return static_cast<uint32_t>(m_Counts.size()); }
  uint32_t* GetData() { return m_Counts.data(); }
  const uint32_t* GetData() const { return m_Counts.data(); }
  int32_t Bits() const { return m_lBits; }
  // One "%d\n" line per counter.
  bool SaveText(const char* lpszPath) const;

 private:
  enum class Counting : uint8_t { kNone, kBytes, kLow12Of16 };

  std::vector<uint32_t> m_Counts;
  int32_t m_lBits = 0;
  Counting m_Counting = Counting::kNone;
};
