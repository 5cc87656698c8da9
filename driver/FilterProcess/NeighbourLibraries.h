// The wrappers over the image library's neighbourhood filters: edge
// emphasis (CEdge) and the median filter (CMedian). Both look at the lines
// above and below, so the library holds one line back between the blocks
// of a page (Start gives a line less, Finish a line more).
#pragma once

#include <cstdint>

#include "FilterProcess/BinaryLibraries.h"

// Block words of both: 0 size, 1 the filter's own value, 2 the position
// value, which the library also keeps its page's handle in (0 before a
// page's first block), 3 the library's.
class CNeighbourFilter : public CBlockFunction<4> {
 public:
  enum : int { kValue = 1, kPosition = 2 };

  bool IsAvailable() const override { return TovCFilter::IsAvailable() && ProcessingBound(); }
  int32_t SetPosition(int32_t value) override;
  int32_t GetPosition() const override { return m_Block[kPosition]; }
  // A page starts with no handle of the library's.
  int Start(CImageInfo* output, CImageInfo* input) override;
  int Continue(CImageInfo* output, CImageInfo* input) override { return Call(m_pfnCont, output, input); }
  int Finish(CImageInfo* output, CImageInfo* input) override { return Call(m_pfnEnd, output, input); }
  int Whole(CImageInfo* output, CImageInfo* input) override { return Call(m_pfnWhole, output, input); }

 protected:
  // `heldLines`: the lines the caller's block protocol expects the library
  // to hold back; its filters are 3 x 3 and hold one, so any other count
  // is refused (PIX_ERR_SOFTWARE).
  CNeighbourFilter(const char* start, const char* cont, const char* end, const char* whole,
                   const char* create, const char* release, int32_t heldLines);
  ~CNeighbourFilter() override = default;

  using CreateProc = int32_t (*)(int32_t*);
  CreateProc m_pfnCreate = nullptr;  // bound, not called: the library makes a page's state itself
};

// Edge emphasis. The level word: bits 0-7 the level, bits 8-15 the
// library's options (see FltEdge).
class CEdge : public CNeighbourFilter {
 public:
  CEdge(int32_t level, int32_t heldLines);
  ~CEdge() override;
  const char* ClassName() const override { return "CEdge"; }
};

class CMedian : public CNeighbourFilter {
 public:
  explicit CMedian(int32_t heldLines);
  ~CMedian() override;
  const char* ClassName() const override { return "CMedian"; }
};
