// Rasters of the virtual scanner: a byte buffer that can change its kind
// without losing its bytes, and the image raster that describes those bytes
// as an image and cuts, joins and dumps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/TovBuffer.h"

namespace rst {

class CTovRaster {
 public:
  CTovRaster() = default;
  virtual ~CTovRaster();
  CTovRaster(const CTovRaster&) = delete;
  CTovRaster& operator=(const CTovRaster&) = delete;

  // Kind 1 vector, 2 list, 3 file. The bytes move into the new buffer.
  virtual bool SetType(int kind);
  // 0 without a buffer.
  virtual int GetBufferTypeID() const;
  virtual void SetBuffer(BufferPtr buffer);
  virtual void TakeBuffer(CTovRaster& raster);
  virtual BufferPtr Detach();
  virtual bool Seek(int64_t offset, int origin);
  virtual size_t GetRemaining() const;
  virtual size_t Read(void* destination, size_t count);
  virtual size_t Write(const void* source, size_t count);
  virtual size_t Consume(void* destination, size_t count);
  // A raster without a buffer gets a vector first.
  virtual bool SetSize(size_t size);
  // As SetSize, but a vector's gained bytes are not cleared: for a caller
  // that writes them all.
  bool SetSizeForOverwrite(size_t size);
  virtual size_t GetSize() const;
  // A raster without a buffer first takes an empty list, so that the
  // buffer becomes a piece of it without being copied.
  virtual bool AppendBuffer(BufferPtr& buffer);
  // On success the other raster is destroyed and `raster` is null.
  virtual bool AppendRaster(std::unique_ptr<CTovRaster>& raster);
  virtual bool AppendDetached(CTovRaster& raster);
  // Only into an empty raster.
  virtual bool MoveFirstPiece(CTovRaster& raster);
  virtual BufferPtr& GetBufferRef();
  // The bytes in one block: a file is read into memory, a list joined.
  virtual uint8_t* GetBuffer();

 protected:
  BufferPtr m_pBuffer;
};

}  // namespace rst

// The description of an image that travels with its bytes and is handed to
// the image libraries by address. The data address is pointer-sized, so the
// block is larger than the 32-bit one; its size word says how large.
struct TovImageInfo {
  uint32_t size;
  uint8_t* data;
  uint32_t reserved1;
  uint32_t reserved2;
  int32_t width;
  int32_t lines;
  // Of one plane row in line-sequential colour.
  int32_t bytesPerLine;
  uint32_t dataSize;
  int32_t bitsPerSample;
  int32_t samplesPerPixel;
  int32_t planeOrder;
  int32_t xResolution;
  int32_t yResolution;
};

// The only size word an image-information block is accepted with.
constexpr uint32_t kImageInfoSize = sizeof(TovImageInfo);

enum : int32_t {
  kPixelInterleaved = 0,
  // Three plane rows, red, green and blue, per line.
  kLineSequential = 1,
};

// A piece or a page above this size goes to a temporary file when it joins
// a page held as a list, so that the library's memory stays bounded.
constexpr size_t kRasterFileThreshold = 0x4000000;

class CTovImageRaster : public rst::CTovRaster {
 public:
  CTovImageRaster();
  ~CTovImageRaster() override = default;

  // Also keeps the data size; a resize to 0 forgets the image.
  bool SetSize(size_t size) override;

  bool CreateImageEx(const TovImageInfo& info);
  bool AllocateImage();
  // As CreateImageEx, with the image's bytes left uncleared: for a caller
  // that writes every byte of it before anything reads it.
  bool CreateImageForOverwrite(const TovImageInfo& info);
  // The block with the data address and size brought up to date (not for a
  // list, whose bytes would have to be joined).
  const TovImageInfo& GetImageInfo();
  // The block as it stands, for reading and setting the geometry.
  TovImageInfo& ImageInfo() { return m_Info; }
  // Bytes of one line: three plane rows for line-sequential colour.
  size_t GetRowBytes() const;

  bool Copy(CTovImageRaster& source);
  CTovImageRaster& Assign(CTovImageRaster& source);
  // Appends the source's image below this one; the source gives up its bytes.
  bool PutContent(CTovImageRaster& source);
  // PutContent, then the source raster is destroyed and `source` null; on
  // failure it stays with the caller.
  bool PutOwnedContent(std::unique_ptr<CTovImageRaster>& source);
  bool Put(std::unique_ptr<CTovImageRaster>& source) { return PutOwnedContent(source); }
  void MoveTo(CTovImageRaster& target);
  // The first piece of this raster's list becomes the (empty) target's image.
  bool SplitFirstPiece(CTovImageRaster& target);
  bool DetachPiece(CTovImageRaster& piece) { return SplitFirstPiece(piece); }
  // Keeps the pixels start .. start + count - 1 of every line.
  bool CutColumns(int32_t start, int32_t count);
  // Keeps the lines start .. start + count - 1.
  bool CutLines(int32_t start, int32_t count);
  // Drops the padding at the end of every row.
  bool PackLines();
  bool RemoveLinePadding() { return PackLines(); }
  void Invert();
  // A bitmap file of the image in the temporary folder, named by the
  // file-name part of `path`.
  bool SaveBitmap(const char* path);

 private:
  void ResetInfo();
  bool Create(const TovImageInfo& info, bool fill);
  bool Allocate(bool fill);
  // Whether the buffer holds every row the block describes.
  bool HoldsImage();

  TovImageInfo m_Info;
};
