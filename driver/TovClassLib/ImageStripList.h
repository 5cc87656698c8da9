// Horizontal strips of one page, collected in arrival order and joined into
// one image.
#pragma once

#include <cstdint>
#include <memory>

#include "TovClassLib/ImageInfo.h"
#include "TovClassLib/PtrNodeList.h"

class CImageStripList {
 public:
  CImageStripList() = default;
  ~CImageStripList();
  CImageStripList(const CImageStripList&) = delete;
  CImageStripList& operator=(const CImageStripList&) = delete;

  // Takes the strip; false (the strip is released) when no node could be had.
  bool Add(std::unique_ptr<CImageInfo> strip);
  int32_t TotalLines() const;
  // Copies count bytes of the strips' data, one after another, from the
  // offset; returns the bytes copied.
  uint32_t ReadBytes(uint8_t* lpDestination, uint32_t dwOffset, uint32_t dwCount) const;
  // Reads count bytes from the start and drops what was read.
  uint32_t Consume(uint8_t* lpDestination, uint32_t dwCount);
  // One image of all strips one under the other, the list left empty; null
  // for an empty list. Throws PIX_ERR_NOMEM when memory stays short (the list is
  // then as it was).
  std::unique_ptr<CImageInfo> Join();

  int32_t Count() const { return m_List.Count(); }
  bool IsEmpty() const { return m_List.IsEmpty(); }

 private:
  static CImageInfo* Strip(const CPtrNode* node) { return static_cast<CImageInfo*>(node->pItem); }

  CPtrNodeList m_List;
};
