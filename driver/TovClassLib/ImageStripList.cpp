// Horizontal strips of one page, collected in arrival order and joined into
// one image.
#include "TovClassLib/ImageStripList.h"

#include <algorithm>
#include <cstring>

// The list holds plain pointers, so every strip still in it is deleted here, and before its node,
// since the pointer is read from the node.
CImageStripList::~CImageStripList() {
  while (CPtrNode* node = m_List.GetHead()) {
    delete Strip(node);
    m_List.RemoveNode(node);
  }
}

bool CImageStripList::Add(std::unique_ptr<CImageInfo> strip) {
  // Ownership passes only once AddTail has succeeded; on failure the unique_ptr still holds the
  // strip and frees it on return.
  if (!strip || !m_List.AddTail(strip.get())) return false;
  strip.release();
  return true;
}

int32_t CImageStripList::TotalLines() const {
  int32_t lines = 0;
  for (const CPtrNode* node = m_List.GetHead(); node; node = node->pNext)
    lines += Strip(node)->Height();
  return lines;
}

uint32_t CImageStripList::ReadBytes(uint8_t* lpDestination, uint32_t dwOffset,
                                    uint32_t dwCount) const {
  uint32_t copied = 0;
  uint64_t start = 0;  // of the current strip within the joined data
  for (const CPtrNode* node = m_List.GetHead(); node && copied < dwCount; node = node->pNext) {
    const CImageInfo* strip = Strip(node);
    const uint64_t size = strip->GetPtr() ? strip->Size() : 0;
    const uint64_t from = uint64_t(dwOffset) + copied;
    // With strips of 100 and 50 bytes, offset 90 and count 30, the first gives 10 bytes from 90
    // and the second 20 from its start. A strip wholly before the offset only moves start on.
    if (from < start + size) {
      const uint64_t within = from - start;
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(size - within, dwCount - copied));
      std::memcpy(lpDestination + copied, strip->GetPtr() + within, take);
      copied += take;
    }
    start += size;
  }
  return copied;
}

uint32_t CImageStripList::Consume(uint8_t* lpDestination, uint32_t dwCount) {
  uint32_t copied = 0;
  while (CPtrNode* node = m_List.GetHead()) {
    CImageInfo* strip = Strip(node);
    const uint32_t size = strip->GetPtr() ? strip->Size() : 0;
    const uint32_t take = std::min(size, dwCount - copied);
    if (take) std::memcpy(lpDestination + copied, strip->GetPtr(), take);
    copied += take;
    // A strip that is used up, or has no pixels (size 0), is freed with its node; stopping once
    // the count is met leaves the next strip untouched.
    if (take == size) {
      delete strip;
      m_List.RemoveNode(node);
      if (copied == dwCount) break;
      continue;
    }
    // Read in part: the rest moves to the front of the strip.
    const uint32_t left = size - take;
    // Source and destination overlap within one buffer, hence memmove.
    std::memmove(strip->GetPtr(), strip->GetPtr() + take, left);
    const int32_t lineBytes = strip->LineBytes();
    strip->SetHeight(lineBytes > 0 ? static_cast<int32_t>(left / uint32_t(lineBytes)) : 0);
    break;
  }
  return copied;
}

std::unique_ptr<CImageInfo> CImageStripList::Join() {
  const CPtrNode* head = m_List.GetHead();
  if (!head) return nullptr;
  const CImageInfo* first = Strip(head);
  auto joined = std::make_unique<CImageInfo>();
  // The geometry is the first strip's and the bytes are joined unconverted, so all strips must
  // share its sync, depth and order. This call can throw, so it runs before Consume takes anything
  // from the list.
  joined->CreateImageSync(first->Width(), first->Sync(), TotalLines(), first->Bps(), first->Spp(),
                          first->RGBOrder());
  joined->SetResolution(first->XResolution(), first->YResolution());
  if (first->Polarity()) joined->SetNegative(true);
  Consume(joined->GetPtr(), joined->Size());
  return joined;
}
