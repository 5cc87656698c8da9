// The tool's images: pixel records over the class library's memory blocks,
// the image message that carries a band between threads, the queue that
// joins the bands of a page, and the bitmap writers.
#pragma once

#include <cstdint>
#include <memory>

#include "Scanner/Message.h"
#include "TovClassLib/MemoryBlock.h"

// Plane order of an image: the samples of a pixel together, or each line
// holding its planes one after another.
enum : int32_t { kPlanesTogether = 0, kPlanesPerLine = 1 };

// The image information record. The data pointer is a pointer of the
// process, so the record is not the device-independent 68 bytes on 64-bit
// builds; its size field still says 68, which is what its readers check.
struct tagTOVIMAGEINFO2 {
  uint32_t dwSize = 68;
  uint8_t* lpData = nullptr;
  uint32_t dwReserved2 = 0;
  uint32_t dwReserved3 = 0;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nLineBytes = 0;  // of one plane when the planes are separate
  uint32_t dwDataSize = 0;
  int32_t nBitsPerSample = 0;
  int32_t nSamplesPerPixel = 0;
  int32_t nPlaneOrder = kPlanesPerLine;
  int32_t nXResolution = 0;
  int32_t nYResolution = 0;
  uint32_t dwReserved13[4] = {};
};

class CImage : public tagTOVIMAGEINFO2 {
 public:
  CImage() = default;
  virtual ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  void Reset();
  bool Create(int32_t width, int32_t lineBytes, int32_t height, int32_t bitsPerSample,
              int32_t samplesPerPixel, int32_t planeOrder);
  bool Allocate(uint32_t bytes);
  bool CreateLike(const CImage& other);
  void SetResolution(int32_t x, int32_t y = -1);
  int32_t LineStride() const;
  uint8_t* PixelAddress(int32_t x, int32_t y) const;
  void Take(CImage& other);
  bool ExtractColumn(CMemoryBlock& block, int32_t x) const;
  // The file appears only when every byte of it was written.
  bool SaveBmp(const char* path) const;

  const tagTOVIMAGEINFO2& Info() const { return *this; }
  bool m_bBlackIsOne = false;  // a 1 bit of a 1-bit image is black

 private:
  CMemoryBlock m_Block;
};

class CMessageImage : public CImage, public CMessage {
 public:
  CMessageImage() = default;
  CMessageImage(int32_t width, int32_t lineBytes, int32_t height, int32_t bitsPerSample,
                int32_t samplesPerPixel, int32_t planeOrder) {
    Create(width, lineBytes, height, bitsPerSample, samplesPerPixel, planeOrder);
  }
  int32_t GetType() const override { return kMsgImage; }
};

// The bands of one page, in order; the queue's own information describes
// the page so far.
class CImageBandQueue : public CImage {
 public:
  CImageBandQueue() = default;
  ~CImageBandQueue() override;

  bool Push(CImage& band);
  bool Pop(CImage& image);
  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  bool Assemble(CImage& image);

 private:
  struct Node {
    Node* pPrev = nullptr;
    Node* pNext = nullptr;
    std::unique_ptr<CImage> pBand;
  };
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  int m_nCount = 0;
};

// Writes a raw buffer as a bitmap file: bit count 1 (a 1 bit black), 8
// (grey) or 24 (blue, green, red), lines `lineStep` bytes apart, top line
// first. 0, or -1 when the file or the row buffer could not be made. No
// source line is read past its own width.
int WriteBmpFile(const char* path, const uint8_t* data, int32_t width, int32_t height,
                 int32_t dpi, int32_t bitCount, int32_t lineStep);
