// The wrappers over the image library's edge emphasis and median filter.
#include "FilterProcess/NeighbourLibraries.h"

#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace {
// Binds the edge emphasis and median entry points of the image library by name and hands them to
// the shared block filter base. A page goes through Start, Continue and Finish, or through Whole
// at once. The position word of the block carries the library's page handle between those calls,
// so one object serves one page at a time.
constexpr int32_t kLibraryHeldLines = 1;
}  // namespace

CNeighbourFilter::CNeighbourFilter(const char* start, const char* cont, const char* end, const char* whole,
                                   const char* create, const char* release, int32_t heldLines)
    : CBlockFunction(start, cont, end, whole, release) {
  m_pfnCreate = GetProcAs<CreateProc>(create, true);
  if (heldLines != kLibraryHeldLines) ThrowTraced("FilterProcess", __LINE__, PIX_ERR_SOFTWARE, ThrowTrace::Name);
}

int32_t CNeighbourFilter::SetPosition(int32_t value) {
  m_Block[kPosition] = value;
  return GetPosition();
}

// Clears the word before the call, or the library would meet the previous page's handle; Continue
// and Finish leave it alone.
int CNeighbourFilter::Start(CImageInfo* output, CImageInfo* input) {
  SetPosition(0);
  return Call(m_pfnStart, output, input);
}

CEdge::CEdge(int32_t level, int32_t heldLines)
    : CNeighbourFilter("EdgeFuncStartEx", "EdgeFuncContEx", "EdgeFuncFinishEx", "EdgeFuncEx",
                       "CreateEdgeFuncHandle", "ReleaseEdgeFuncHandle", heldLines) {
  m_Block[kValue] = level;
  TraceLifetime("constructor");
}

CEdge::~CEdge() {
  TraceLifetime("destructor");
  Release();
}

CMedian::CMedian(int32_t heldLines)
    : CNeighbourFilter("MedianFuncStart", "MedianFuncCont", "MedianFuncFinish", "MedianFunc",
                       "CreateMedianFuncHandle", "ReleaseMedianFuncHandle", heldLines) {
  TraceLifetime("constructor");
}

CMedian::~CMedian() {
  TraceLifetime("destructor");
  Release();
}
