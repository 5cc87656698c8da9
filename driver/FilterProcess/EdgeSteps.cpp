// The neighbourhood steps of the filter chain: edge emphasis and the
// median filter. The pixel work is the image library's (CEdge, CMedian);
// a page may come in blocks, between which the library holds one line.
#include <memory>
#include <new>

#include "FilterProcess/BlockProtocol.h"
#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/NeighbourLibraries.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"

namespace {

// Bits of lScannerState these steps read.
constexpr uint32_t kEdgeOptions = 1u << 14;
constexpr uint32_t kMedianFilter = 1u << 17;
constexpr uint32_t kEdgeOff = 1u << 26;

// The library's edge options (bits 8-15 of the level word): a page that is
// to become bilevel keeps its paper grain out of the emphasis; a grey page
// also keeps haloes away from its edges.
constexpr int32_t kEdgeOptionsBilevel = 0x04;
constexpr int32_t kEdgeOptionsGrey = 0x0C;
constexpr int kEdgeOptionsShift = 8;

// The library holds one line back between blocks.
constexpr int32_t kHeldLines = 1;
constexpr int32_t kFilteredBits = 8;

int32_t EdgeLevelWord(const TIP& tip) {
  int32_t word = tip.lFilterEdgeEmphasisIntensity;
  if (static_cast<uint32_t>(tip.lScannerState) & kEdgeOptions)
    word |= (tip.lTrueBitsPerSample == 1 ? kEdgeOptionsBilevel : kEdgeOptionsGrey) << kEdgeOptionsShift;
  return word;
}

// Runs one block through the step's filter object, made at the page's
// first block; null when the library or the memory fails.
template <class Slot, class Make>
SDK_DRIVERC::FilterImage RunFilter(Slot& filter, const TIP& tip, int flags, SDK_DRIVERC::FilterImage image,
                                   Make make) {
  try {
    if ((flags & blocks::kFirstBlock) || !filter) filter.reset(make());
    return blocks::HoldingOneLine(*filter, flags, std::move(image), kFilteredBits, tip.lTrueSamplesPerPixel);
  } catch (int) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FilterProcess(%d) : PIX_ERR_NOMEM", __LINE__);
    return nullptr;
  }
}

}  // namespace

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltEdge(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip) return image;
  if (ReadFilterSwitch("Edge Cancel", 0) != 0 || (static_cast<uint32_t>(tip->lScannerState) & kEdgeOff))
    return image;
  // No level asks for no emphasis; the library filters 8-bit samples only
  // and holds no line of others, so their last block must not grow one.
  if (tip->lFilterEdgeEmphasisIntensity <= 0 || image->Bps() != kFilteredBits) return image;
  auto& filter = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterEdge];
  return RunFilter(filter, *tip, flags, std::move(image), [&] { return new CEdge(EdgeLevelWord(*tip), kHeldLines); });
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltMedian(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip) return image;
  if (!(static_cast<uint32_t>(tip->lScannerState) & kMedianFilter) && ReadFilterSwitch("Median", 0) == 0)
    return image;
  if (image->Bps() != kFilteredBits) return image;
  auto& filter = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterMedian];
  return RunFilter(filter, *tip, flags, std::move(image), [] { return new CMedian(kHeldLines); });
}
