// Joining a page's filtered blocks.
#include "FilterProcess/ImageBlockList.h"

#include "TovClassLib/ImageStripList.h"
#include "kit/pixerr.h"

// Moves the blocks head first into a strip list that joins them; if an Add fails, blocks not yet
// taken stay queued.
std::unique_ptr<CImageInfo> CImageBlockList::Join() {
  if (m_Blocks.empty()) return nullptr;
  CImageStripList strips;
  while (!m_Blocks.empty()) {
    std::unique_ptr<CImageInfo> block = std::move(m_Blocks.front());
    m_Blocks.pop_front();
    if (!strips.Add(std::move(block))) throw int{PIX_ERR_NOMEM};
  }
  return strips.Join();
}
