// The driver's image: a descriptor of its geometry and the pixel buffer it
// describes, with the whole-image operations of the page flow and filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The image descriptor handed to the image libraries by address. The data
// address is pointer-sized, so the block is larger than the 32-bit one; its
// size word says how large.
struct CImageDescriptor {
  uint32_t dwSize;
  uint8_t* lpData;
  int32_t lXOrigin;  // kept for callers; the class library does not use them
  int32_t lYOrigin;
  int32_t lWidth;
  int32_t lHeight;
  int32_t lSync;  // bytes of one line, of one plane row when the plane order is 1
  uint32_t dwDataSize;
  int32_t lBps;
  int32_t lSpp;
  int32_t lRGBOrder;
  int32_t lXResolution;
  int32_t lYResolution;
};
constexpr uint32_t kImageDescriptorSize = sizeof(CImageDescriptor);
static_assert(offsetof(CImageDescriptor, lWidth) == 24 && kImageDescriptorSize == 64,
              "the image libraries take this layout");

// Plane orders.
constexpr int32_t kPixelInterleaved = 0;
constexpr int32_t kLineInterleaved = 1;  // each line holds its plane rows one after another

class CImageInfo {
 public:
  // No descriptor.
  CImageInfo();
  // Over a caller's descriptor, which stays the caller's; its data size is
  // brought to samples x sync x height.
  explicit CImageInfo(CImageDescriptor* pDescriptor);
  // A second image over the same pixels: own descriptor, borrowed data.
  CImageInfo(const CImageInfo& other);
  CImageInfo& operator=(const CImageInfo&) = delete;
  virtual ~CImageInfo();

  // Takes n bytes of read-write memory as the owned buffer (an empty heap
  // block for 0); throws PIX_ERR_NOMEM when there is none.
  virtual uint8_t* AllocateMemory(uint32_t dwBytes);
  // Releases an owned buffer; the data pointer becomes null.
  virtual void FreeBuffer();
  // Uses a caller's buffer while none is owned.
  virtual void AttachData(uint8_t* lpData);
  // Hands an owned buffer to the caller; null when none is owned.
  virtual uint8_t* DetachData();
  // Sets the data pointer while no buffer is owned.
  virtual void SetData(uint8_t* lpData);
  virtual void SetWidth(int32_t lWidth);
  // Height and sync also bring the data size to line bytes x height.
  virtual void SetHeight(int32_t lHeight);
  virtual void SetSync(int32_t lSync);
  // Scales the sync with the bit depth, rounded up to 4 bytes.
  virtual void SetBps(int32_t lBps);
  virtual void SetSize(uint32_t dwSize);
  virtual void SetOrder(int32_t lOrder);
  // The y resolution is kept when the new one is not above 0.
  virtual void SetResolution(int32_t lX, int32_t lY);

  // Lines rounded up to 32 bits. These throw PIX_ERR_NOMEM when memory stays short.
  void CreateImage(int32_t lWidth, int32_t lHeight, int32_t lBps, int32_t lSpp, int32_t lOrder);
  void CreateImageSync(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps,
                       int32_t lSpp, int32_t lOrder);
  // Over a caller's pixels; a sync of 0 is the width's bits rounded up to
  // 32 bits.
  void CreateOverData(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps, int32_t lSpp,
                      int32_t lOrder, uint8_t* lpData, uint32_t dwSize);
  // One spare line beyond the image; waits and retries while memory is short.
  void AllocateBuffer(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps, int32_t lSpp,
                      int32_t lOrder);

  void Invert();
  // Records the polarity of pixels that are already in that form.
  void SetPolarityFlag(bool bNegative) { m_bNegative = bNegative; }
  bool SetNegative(bool bNegative);
  bool SetPositive(bool bPositive) { return !SetNegative(!bPositive); }

  // Drops the padding behind each line, taking the lines from a left offset
  // in pixels.
  void PackLines(int32_t lOffset);
  // Lines start at the left offset and are sized to the width, rounded up
  // to a multiple of `lMultiple` bytes.
  void AlignSync(int32_t lMultiple, int32_t lOffset);
  void ShiftLeft(int32_t lOffset);
  void DeleteLines(int32_t lFirst, int32_t lCount);
  // The same geometry, resolution and polarity without the pixels; null
  // when memory is short.
  std::unique_ptr<CImageInfo> Clone() const;
  bool Equals(const CImageInfo& other) const;
  void FlipVertical();
  bool MirrorHorizontal();
  // Keeps the centred share (0 <= fraction < 1) of width and height.
  void CropCentre(double fraction);
  void SetRegion(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight);
  void DrawVerticalLine(int32_t lX, int32_t lY, int32_t lCount, uint32_t dwColour);

  bool SaveBmp(const char* lpszPath) const;
  bool SaveTiff(const char* lpszPath) const;

  int32_t Width() const { return m_pInfo ? m_pInfo->lWidth : 0; }
  int32_t Height() const { return m_pInfo ? m_pInfo->lHeight : 0; }
  int32_t Sync() const { return m_pInfo ? m_pInfo->lSync : 0; }
  int32_t Bps() const { return m_pInfo ? m_pInfo->lBps : 0; }
  int32_t Spp() const { return m_pInfo ? m_pInfo->lSpp : 0; }
  int32_t Bpp() const { return Bps() * Spp(); }
  int32_t RGBOrder() const { return m_pInfo ? m_pInfo->lRGBOrder : 0; }
  int32_t LineBytes() const;
  uint32_t Size() const { return m_pInfo ? m_pInfo->dwDataSize : 0; }
  int32_t XResolution() const { return m_pInfo ? m_pInfo->lXResolution : 0; }
  int32_t YResolution() const { return m_pInfo ? m_pInfo->lYResolution : 0; }
  bool Polarity() const { return m_bNegative; }
  uint8_t* GetPtr() const { return m_pInfo ? m_pInfo->lpData : nullptr; }
  // Null for an image without descriptor.
  CImageDescriptor* GetDescriptor() const { return m_pInfo; }
  bool OwnsData() const { return m_bOwnData; }

 private:
  enum class BufferKind : uint8_t { kHeap, kVirtual };

  CImageDescriptor& Descriptor();
  void SetGeometry(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps, int32_t lSpp,
                   int32_t lOrder);
  // Plane rows in the buffer, and the bits of one of them.
  int32_t Rows() const;
  uint64_t RowBits() const;
  // Takes new storage of the image's kind; null when there is none.
  uint8_t* NewStorage(uint32_t dwBytes, BufferKind& kind) const;
  void TakeBuffer(uint8_t* lpData, uint32_t dwBytes, BufferKind kind);
  void MoveRowsInPlace(int32_t lNewSync, uint32_t dwLeftBytes);
  uint32_t LeftOffsetBytes(int32_t lOffset) const;

  CImageDescriptor* m_pInfo = nullptr;
  bool m_bOwnInfo = false;
  bool m_bOwnData = false;
  BufferKind m_Kind = BufferKind::kHeap;
  uint32_t m_dwAllocated = 0;  // bytes of the owned buffer
  bool m_bNegative = false;
};

// "No Code Here" for a layout an operation does not handle.
void ShowNoCodeHere(const char* lpszSource, int nPlace);
