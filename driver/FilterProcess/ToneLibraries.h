// The wrappers over the image library's tone functions: the tone tables
// (CGamma), the polarity judge (CNPJudge) and the automatic exposure
// (CAutoExposure), the last two histograms themselves, and the averaging
// filter (CAvgFilter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FilterProcess/BinaryLibraries.h"
#include "TovClassLib/Histogram.h"
#include "core/TovCFilter.h"
#include "TovClassLib/ImageInfo.h"

// Three tone tables of 2^bits entries, each entry an 8-bit output level.
// The page's samples of 8 bits go through the library's 8-bit map, those
// of 12 or 16 bits through its 16-bit one; a width that names no map fails
// the binding (PIX_ERR_LIB_NOPROC).
class CGamma : public TovCFilter {
 public:
  // The library's block: its size and the three tables' addresses.
  struct Block {
    uint32_t size;
    const uint8_t* table[3];
  };
  using GammaProc = int32_t (*)(CImageDescriptor*, const CImageDescriptor*, const Block*);
  using GetGammaDataProc = int32_t (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
  static constexpr int32_t kLower = 0;
  static constexpr int32_t kUpper = 255;

  // `tables` of the first `length` entries (the second and third are taken
  // as 256 long); null ones and lengths that do not fit give the ramp.
  CGamma(int32_t bits, const uint8_t* first = nullptr, const uint8_t* second = nullptr,
         const uint8_t* third = nullptr, int32_t length = 256);
  ~CGamma() override;

  const char* ClassName() const override { return "CGamma"; }
  bool IsAvailable() const override;
  // The page in one call: the output is 8 bits of the input's samples.
  int Whole(CImageInfo* output, CImageInfo* input) override;

  // Every entry of the three tables moved by `offset`, held to the bounds.
  void AddOffset(int32_t offset);
  // Every entry of the three tables complemented.
  void Complement();
  // The library computes the tables over what they hold: GetGammaData with
  // (a, b, c + 65536 when `flag`, d) for each.
  void SetGammaData(int32_t a, int32_t b, int32_t c, int32_t d, bool flag);

  int32_t Bits() const { return m_nBits; }
  int32_t Entries() const { return m_nEntries; }
  const uint8_t* Table(int i) const { return m_Tables[i].data(); }

 private:
  void FillTable(int i, const uint8_t* given, int32_t length);

  int32_t m_nBits;
  int32_t m_nEntries;
  std::vector<uint8_t> m_Tables[3];
  Block m_Block{};
  GammaProc m_pfnGamma = nullptr;
  GetGammaDataProc m_pfnGetGammaData = nullptr;
};

// Whether a page is a positive, from its histogram.
class CNPJudge : public TovCFilter, public CHistogram {
 public:
  // Size word, the counters and their number, then the library's words.
  struct Block {
    uint32_t size;
    uint32_t reserved;
    const uint32_t* counts;
    int32_t entries;
    int32_t library[3];
  };
  using JudgeProc = int32_t (*)(Block*);
  static constexpr const char* kLibrary = "zerud.dll";

  CNPJudge();
  ~CNPJudge() override;
  const char* ClassName() const override { return "CNPJudge"; }
  // True unless the library finds the page a negative (answer 1); a
  // failure of the library leaves the page a positive.
  bool Judge(const CHistogram& histogram);

 private:
  Block m_Block{};
  JudgeProc m_pfnJudge = nullptr;
};

// The brightness that brings a page's paper to white, from its histogram.
class CAutoExposure : public TovCFilter, public CHistogram {
 public:
  struct Block {
    uint32_t size;
    uint32_t reserved;
    const uint32_t* counts;
    int32_t entries;
    int32_t library[2];
    int32_t positive;  // 2 for a positive page, 1 for a negative
    int32_t value;     // the faint adjustment
    int32_t reserved2;
  };
  using BrightnessProc = int32_t (*)(Block*);
  static constexpr const char* kLibrary = "zerud.dll";

  CAutoExposure(int32_t faintAdjustment, bool positive);
  ~CAutoExposure() override;
  const char* ClassName() const override { return "CAutoExposure"; }
  // The library's answer: the brightness, or its (negative) failure.
  int32_t Brightness(const CHistogram& histogram);
  const Block& GetBlock() const { return m_Block; }

 private:
  Block m_Block{};
  BrightnessProc m_pfnBrightness = nullptr;
};

static_assert(sizeof(CNPJudge::Block) == 32 && sizeof(CAutoExposure::Block) == 40 &&
              offsetof(CAutoExposure::Block, positive) == 28,
              "the image library's histogram blocks");

// The averaging filter: each sample the mean of its 3 x 3 neighbourhood,
// the sample itself weighing the filter value. Block words: 0 size, 1 the
// filter value, 2 the library's handle of a page in blocks (0 before its
// first), 3 the library's. Looking at the lines above and below, the
// library holds one line back between the blocks of a page.
class CAvgFilter : public CBlockFunction<4> {
 public:
  enum : int { kValue = 1 };
  // `heldLines`: the lines the caller expects the library to hold back
  // between blocks; it holds one, so any other count is refused
  // (PIX_ERR_SOFTWARE).
  CAvgFilter(int32_t value, int32_t heldLines);
  ~CAvgFilter() override;

  const char* ClassName() const override { return "CAvgFilter"; }
  int Start(CImageInfo* output, CImageInfo* input) override { return Call(m_pfnStart, output, input); }
  int Continue(CImageInfo* output, CImageInfo* input) override { return Call(m_pfnCont, output, input); }
  int Finish(CImageInfo* output, CImageInfo* input) override { return Call(m_pfnEnd, output, input); }
  int Whole(CImageInfo* output, CImageInfo* input) override { return Call(m_pfnWhole, output, input); }
};
