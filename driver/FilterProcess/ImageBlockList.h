// The filtered blocks of a page that is sent as a whole, joined into one
// image at the window's end.
#pragma once

#include <deque>
#include <memory>

#include "TovClassLib/ImageInfo.h"

class CImageBlockList {
 public:
  void AddHead(std::unique_ptr<CImageInfo> block) { m_Blocks.push_front(std::move(block)); }
  void AddTail(std::unique_ptr<CImageInfo> block) { m_Blocks.push_back(std::move(block)); }
  bool IsEmpty() const { return m_Blocks.empty(); }
  // One image of every block one under the other, in list order, with the
  // first block's geometry, resolution and polarity; the list is emptied.
  // Null for an empty list; throws PIX_ERR_NOMEM when memory stays short.
  std::unique_ptr<CImageInfo> Join();

 private:
  std::deque<std::unique_ptr<CImageInfo>> m_Blocks;
};
