// An array of unsigned 32-bit values in which the adjustment code sums scan
// lines column by column, averages, compares, splits and resizes profiles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The text-mode flag of Save: one signed decimal line per element.
inline constexpr uint32_t kSumBufTextMode = 0x4000;

class CSumBuf {
 public:
  CSumBuf() = default;
  explicit CSumBuf(int n) : m_values(n > 0 ? n : 0, 0) {}
  CSumBuf(const CSumBuf&) = default;
  CSumBuf& operator=(const CSumBuf&) = default;
  virtual ~CSumBuf() = default;

  // The array.
  int GetSize() const { return static_cast<int>(m_values.size()); }
  void SetSize(int n) { m_values.resize(n > 0 ? n : 0, 0); }
  uint32_t& operator[](int i) { return m_values[i]; }
  uint32_t operator[](int i) const { return m_values[i]; }
  uint32_t* GetData() { return m_values.data(); }
  const uint32_t* GetData() const { return m_values.data(); }
  int GetCount() const { return m_count; }
  void SetCount(int count) { m_count = count; }

  void Copy(const CSumBuf& other) { *this = other; }
  void ResetCount() { m_count = 0; }
  void Zero();
  void Fill(uint32_t value);

  // Accumulation: each added row adds one to the count.
  void AddBytes(const uint8_t* bytes, int length);
  void AddWords(const uint16_t* values, int length);
  void AddByteRows(const uint8_t* bytes, int length, int rowStep, int rows);
  void AddWordRows(const uint16_t* values, int length, int rowStepBytes, int rows);
  void Add(const CSumBuf& other);

  // Element by element over the elements both arrays have.
  void Subtract(const CSumBuf& other);
  void SubtractSaturating(const CSumBuf& other);
  void SubtractWithFloor(const CSumBuf& other, uint32_t floor);
  void Multiply(uint32_t factor);
  void Scale(uint32_t factor) { Multiply(factor); }
  // A divisor of 0 leaves the elements as they are.
  void Divide(uint32_t divisor);
  void DivideBy(const CSumBuf& other);
  void AverageSums();
  void Reverse();

  uint32_t GetMax(int* index = nullptr) const;
  uint32_t GetMin(int* index = nullptr) const;
  uint32_t MaxInRange(int start, int length) const;
  uint32_t MinInRange(int start, int length) const;
  uint32_t Sum() const;
  uint32_t GetAverage() const;

  void SplitPairs(CSumBuf& a, CSumBuf& b) const;
  void SplitTriples(CSumBuf& a, CSumBuf& b, CSumBuf& c) const;
  void SplitHalves(CSumBuf& a, CSumBuf& b) const;
  void SplitThirds(CSumBuf& a, CSumBuf& b, CSumBuf& c) const;
  void SplitPlanes(CSumBuf& a, CSumBuf& b, CSumBuf& c) const;
  void Join(const CSumBuf& a, const CSumBuf& b);

  // Modes of shrinking: 0 first, 1 rounded average, 2 largest, 3 smallest,
  // 4 largest and smallest by pairs of buckets.
  void Resize(int n, int mode);
  void Save(const std::filesystem::path& path, uint32_t flag) const;
  void SaveText(const std::filesystem::path& path) const { Save(path, kSumBufTextMode); }

  // How n items spread over m buckets (m >= 1): the count of each bucket.
  static std::vector<int> Distribute(int n, int m);

 private:
  std::vector<uint32_t> m_values;
  int m_count = 0;  // rows summed into the elements
};
