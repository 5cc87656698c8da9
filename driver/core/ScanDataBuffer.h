// CScanDataBuffer: one side's page data between the scan and the
// application, with the page's fields and the image attached to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "TovClassLib/LargeBuffer.h"

class CScanDataBuffer : public CLargeBuffer {
 public:
  // The page's flags and counters, cleared together by Reset.
  struct PageFields {
    uint8_t bHeldPage = 0;        // a whole page waits to be handed out
    uint8_t bPendingObject = 0;   // a page object waits to be written into the buffer
    uint8_t bLastPiece = 0;       // the last piece has been handed out
    uint8_t bFiltered = 0;        // the held page was filtered already
    uint8_t bJpegStream = 0;      // the data are a JPEG stream
    uint8_t bPrescanImage = 0;    // a prescanned image is present
    uint8_t bBlankChecked = 0;    // the blank check was done
    uint32_t dwBytesPerLine = 0;  // of the page held
  };

  CScanDataBuffer();
  ~CScanDataBuffer();

  // Empties the buffer for the next page: the data, the attached image,
  // both owned blocks and the page fields.
  void Reset();

  PageFields& Fields() { return m_Fields; }
  const PageFields& Fields() const { return m_Fields; }

  // The image attached to the page; the buffer owns it until Reset.
  template <class Image>
  void AttachImage(std::unique_ptr<Image> image) {
    m_pImage = ImagePtr(image.release(), [](void* p) { delete static_cast<Image*>(p); });
  }
  template <class Image>
  Image* AttachedImage() const {
    return static_cast<Image*>(m_pImage.get());
  }
  bool HasImage() const { return m_pImage != nullptr; }
  // The attached image handed to the caller, who names its type as it was
  // attached; the buffer keeps none.
  template <class Image>
  std::unique_ptr<Image> DetachImage() {
    std::unique_ptr<Image> image(static_cast<Image*>(m_pImage.release()));
    m_pImage = ImagePtr(nullptr, [](void*) {});
    return image;
  }

  // The two owned blocks: each a heap block with its length; null and 0
  // while there is none.
  uint8_t* Block(int index) const { return m_Blocks[index].data.get(); }
  size_t BlockLength(int index) const { return m_Blocks[index].length; }
  // Replaces a block by a new one of `length` zero bytes; throws
  // std::bad_alloc when it cannot be had.
  uint8_t* AllocateBlock(int index, size_t length);
  void FreeBlock(int index);

 private:
  using ImagePtr = std::unique_ptr<void, void (*)(void*)>;
  struct OwnedBlock {
    std::unique_ptr<uint8_t[]> data;
    size_t length = 0;
  };

  PageFields m_Fields;
  ImagePtr m_pImage{nullptr, [](void*) {}};
  OwnedBlock m_Blocks[2];
};
