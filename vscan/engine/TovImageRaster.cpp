// Rasters of the virtual scanner and the image raster's operations.
#include "engine/TovImageRaster.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/TovFile.h"
#include "engine/TovFileBuffer.h"
#include "engine/TovListBuffer.h"
#include "engine/TovTraceLog.h"
#include "engine/TovVectorBuffer.h"
#include "platform/folders.h"

namespace rst {
namespace {

// Keeps bytes in an exchangeable buffer and treats them as an image described by a separate
// information block. The plain raster forwards calls to its buffer, which can be swapped for
// another kind or handed to another raster whole. The image raster keeps geometry and bytes in
// step: cutting and packing move rows inside one memory block, update the block and then call
// AllocateImage, which sizes the buffer from that geometry. Pages grow through PutContent and come
// apart through SplitFirstPiece. GetBuffer may convert or join the storage, so addresses taken
// earlier can go stale.
BufferPtr MakeBuffer(int kind) {
  switch (kind) {
    case VECTORBUFFER: return BufferPtr(new (std::nothrow) CTovVectorBuffer);
    case LISTBUFFER: return BufferPtr(new (std::nothrow) CTovListBuffer);
    case FILEBUFFER: return BufferPtr(new (std::nothrow) CTovFileBuffer);
    default: return nullptr;
  }
}

}  // namespace

CTovRaster::~CTovRaster() = default;

// Kind 0 and unknown kinds are refused. The old buffer is replaced only once the new one has taken
// its bytes, and a raster without a buffer simply gets an empty one.
bool CTovRaster::SetType(int kind) {
  if (kind == 0) return false;
  if (m_pBuffer && m_pBuffer->GetBufferTypeID() == kind) return true;
  BufferPtr fresh = MakeBuffer(kind);
  if (!fresh) return false;
  // Append receives the owning pointer itself, so a list can adopt the old buffer as its first
  // piece instead of copying it.
  if (m_pBuffer && !fresh->Append(m_pBuffer)) return false;
  m_pBuffer = std::move(fresh);
  return true;
}

int CTovRaster::GetBufferTypeID() const { return m_pBuffer ? m_pBuffer->GetBufferTypeID() : 0; }

void CTovRaster::SetBuffer(BufferPtr buffer) { m_pBuffer = std::move(buffer); }

// This raster's own buffer is released, even when the other raster has none to give.
void CTovRaster::TakeBuffer(CTovRaster& raster) {
  if (&raster != this) SetBuffer(raster.Detach());
}

// Leaves this raster without a buffer, so its size reads as 0 and seeks fail until it gets a new
// one.
BufferPtr CTovRaster::Detach() { return std::move(m_pBuffer); }

bool CTovRaster::Seek(int64_t offset, int origin) {
  return m_pBuffer && m_pBuffer->Seek(offset, origin);
}

size_t CTovRaster::GetRemaining() const { return m_pBuffer ? m_pBuffer->GetRemaining() : 0; }

size_t CTovRaster::Read(void* destination, size_t count) {
  return m_pBuffer ? m_pBuffer->Read(destination, count) : 0;
}

size_t CTovRaster::Write(const void* source, size_t count) {
  return m_pBuffer ? m_pBuffer->Write(source, count) : 0;
}

size_t CTovRaster::Consume(void* destination, size_t count) {
  return m_pBuffer ? m_pBuffer->Consume(destination, count) : 0;
}

bool CTovRaster::SetSize(size_t size) {
  if (!m_pBuffer) m_pBuffer = MakeBuffer(VECTORBUFFER);
  if (m_pBuffer && m_pBuffer->SetSize(size)) return true;
  CTovTraceLog::Instance().Printf("SetSize error size=%d", static_cast<int>(size));
  return false;
}

// Not virtual: on an image raster the vector path leaves the data size in the block alone, and the
// caller has to set it.
bool CTovRaster::SetSizeForOverwrite(size_t size) {
  if (!m_pBuffer) m_pBuffer = MakeBuffer(VECTORBUFFER);
  if (m_pBuffer && m_pBuffer->GetBufferTypeID() == VECTORBUFFER) {
    // The type check above is what makes this downcast valid.
    if (static_cast<CTovVectorBuffer&>(*m_pBuffer).SetSizeForOverwrite(size)) return true;
    CTovTraceLog::Instance().Printf("SetSize error size=%d", static_cast<int>(size));
    return false;
  }
  // Lists and files take the virtual SetSize, so for an image raster this path does update the
  // block.
  return SetSize(size);
}

size_t CTovRaster::GetSize() const { return m_pBuffer ? m_pBuffer->GetSize() : 0; }

// The pointer is taken by reference so that a caller can still hold the buffer after a failure,
// which AppendDetached and MoveFirstPiece count on.
bool CTovRaster::AppendBuffer(BufferPtr& buffer) {
  if (!buffer) return false;
  if (!m_pBuffer) m_pBuffer = MakeBuffer(LISTBUFFER);
  return m_pBuffer && m_pBuffer->Append(buffer);
}

// Without a buffer of its own, this raster takes the other's as it is and keeps its kind, where
// AppendBuffer would wrap it in a list.
bool CTovRaster::AppendRaster(std::unique_ptr<CTovRaster>& raster) {
  if (!raster || !raster->m_pBuffer || raster.get() == this) return false;
  if (m_pBuffer) {
    if (!m_pBuffer->Append(raster->m_pBuffer)) return false;
  } else {
    m_pBuffer = std::move(raster->m_pBuffer);
  }
  raster.reset();
  return true;
}

// On success the other raster has no buffer left.
bool CTovRaster::AppendDetached(CTovRaster& raster) {
  if (&raster == this) return false;
  BufferPtr buffer = raster.Detach();
  if (AppendBuffer(buffer)) return true;
  // The bytes go back where they came from rather than being lost.
  if (buffer) raster.SetBuffer(std::move(buffer));
  return false;
}

// Needs a buffer that can give up a front piece; a file buffer returns none, so the call fails
// with nothing moved.
bool CTovRaster::MoveFirstPiece(CTovRaster& raster) {
  if (&raster == this || raster.GetSize() != 0 || !m_pBuffer) return false;
  BufferPtr piece = m_pBuffer->PopFront();
  if (!piece) return false;
  if (!raster.AppendBuffer(piece) && piece) {
    // The target holds nothing, so the piece can simply become its buffer.
    raster.SetBuffer(std::move(piece));
  }
  return true;
}

// Gives out the member itself, so a caller can replace or empty the buffer through it.
BufferPtr& CTovRaster::GetBufferRef() { return m_pBuffer; }

// A file buffer has no address, so it is turned into a vector and stays one. A list joins its
// pieces when asked for its pointer.
uint8_t* CTovRaster::GetBuffer() {
  if (!m_pBuffer) return nullptr;
  if (m_pBuffer->GetBufferTypeID() == FILEBUFFER && !SetType(VECTORBUFFER)) return nullptr;
  return m_pBuffer->GetPointer();
}

}  // namespace rst

namespace {

constexpr int32_t kThreeSamples = 3;
constexpr int32_t kBitsPerByte = 8;

// Bitmap file layout.
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
// Blue, green, red and a fourth byte left at 0.
constexpr uint32_t kBmpPaletteEntrySize = 4;

CTovTraceLog& Trace() { return CTovTraceLog::Instance(); }

// Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The part after the last separator of either kind: whatever folder the
// caller names, the dump stays inside the temporary folder.
std::string FileNamePart(const char* path) {
  std::string name(path);
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  if (name == "." || name == "..") name.clear();
  return name;
}

}  // namespace

CTovImageRaster::CTovImageRaster() { ResetInfo(); }

// The size word is set again after the zeroing, because Create refuses a block without it.
void CTovImageRaster::ResetInfo() {
  m_Info = TovImageInfo{};
  m_Info.size = kImageInfoSize;
}

// The data size is written after the reset, which would otherwise wipe it. Code that must keep the
// geometry at size 0 calls the base version instead, as Allocate does.
bool CTovImageRaster::SetSize(size_t size) {
  if (!rst::CTovRaster::SetSize(size)) return false;
  if (size == 0) ResetInfo();
  m_Info.dataSize = static_cast<uint32_t>(size);
  return true;
}

// With 100 bytes per line, three line-sequential samples give 300 and interleaved ones 100. A
// negative width in bytes counts as 0.
size_t CTovImageRaster::GetRowBytes() const {
  const size_t bytes = m_Info.bytesPerLine > 0 ? static_cast<size_t>(m_Info.bytesPerLine) : 0;
  const bool planes = m_Info.planeOrder == kLineSequential && m_Info.samplesPerPixel == kThreeSamples;
  return planes ? bytes * kThreeSamples : bytes;
}

bool CTovImageRaster::CreateImageEx(const TovImageInfo& info) { return Create(info, true); }

bool CTovImageRaster::CreateImageForOverwrite(const TovImageInfo& info) { return Create(info, false); }

bool CTovImageRaster::Create(const TovImageInfo& info, bool fill) {
  // Refused before anything changes, so the present image survives a bad block.
  if (info.size != kImageInfoSize || info.width < 1 || info.lines < 1) return false;
  Trace().Printf("CTovImageRaster::CreateImageEx CopyMemory calling");
  m_Info = info;
  Trace().Printf("CTovImageRaster::CreateImageEx CopyMemory finished");
  // A row length of 0 asks for one to be worked out, rounded up to four bytes: 10 pixels of three
  // 8-bit samples are 240 bits, (240 + 31) / 32 * 4 = 32 bytes. That row already holds all
  // samples, so the order becomes interleaved; otherwise GetRowBytes would count it three times.
  if (m_Info.bytesPerLine == 0) {
    const int64_t bits = static_cast<int64_t>(m_Info.width) * m_Info.bitsPerSample *
                         m_Info.samplesPerPixel;
    const int64_t bytes = bits < 0 ? 0 : (bits + 31) / 32 * 4;
    // A depth or sample count of 0 or below ends here as 0 bytes.
    if (bytes == 0 || bytes > std::numeric_limits<int32_t>::max()) return false;
    m_Info.bytesPerLine = static_cast<int32_t>(bytes);
    m_Info.planeOrder = kPixelInterleaved;
  }
  Trace().Printf("CTovImageRaster::CreateImageEx Resize calling");
  const bool allocated = Allocate(fill);
  Trace().Printf("CTovImageRaster::CreateImageEx Resize finished");
  return allocated;
}

bool CTovImageRaster::AllocateImage() { return Allocate(true); }

// Sizes the buffer from the block, so callers must set lines and bytes per line first.
bool CTovImageRaster::Allocate(bool fill) {
  const size_t rowBytes = GetRowBytes();
  if (m_Info.lines <= 0) {
    // The base version is named so that the geometry outlives an image of no lines; this class's
    // SetSize would reset the block.
    if (!rst::CTovRaster::SetSize(0)) return false;
    m_Info.dataSize = 0;
    return true;
  }
  // Without a row length there is nothing to work out, and the buffer is left as it is.
  if (rowBytes == 0) return true;
  const size_t lines = static_cast<size_t>(m_Info.lines);
  // The data size word must be able to tell the size.
  if (rowBytes > std::numeric_limits<uint32_t>::max() / lines) return false;
  const size_t size = lines * rowBytes;
  if (!(fill ? rst::CTovRaster::SetSize(size) : rst::CTovRaster::SetSizeForOverwrite(size))) return false;
  m_Info.dataSize = static_cast<uint32_t>(GetSize());
  return true;
}

// More than a plain getter: asking for the address turns a file buffer into a vector. For a list
// the address and data size stay as last set.
const TovImageInfo& CTovImageRaster::GetImageInfo() {
  if (GetBufferTypeID() != rst::LISTBUFFER) {
    m_Info.data = GetBuffer();
    m_Info.dataSize = static_cast<uint32_t>(GetSize());
  }
  return m_Info;
}

bool CTovImageRaster::HoldsImage() {
  if (m_Info.lines < 0) return false;
  const size_t rowBytes = GetRowBytes();
  const size_t lines = static_cast<size_t>(m_Info.lines);
  // The size is tested before GetBuffer, so a buffer that is too short is not loaded or joined for
  // nothing. With rows of 300 bytes, 2999 bytes hold 9 lines, and a block claiming 10 is refused.
  if (rowBytes != 0 && lines > GetSize() / rowBytes) return false;
  return lines == 0 || rowBytes == 0 || GetBuffer() != nullptr;
}

// Reads the source piece by piece through its position, so a list source need not be joined. The
// result is a vector, and after success both rasters stand at their start.
bool CTovImageRaster::Copy(CTovImageRaster& source) {
  if (&source == this) return true;
  // Taken before the size and the seek, since this call may change the source's buffer kind.
  m_Info = source.GetImageInfo();
  const size_t size = source.GetSize();
  if (!SetType(rst::VECTORBUFFER)) {
    Trace().Printf("CTovImageRaster::Copy SetType Failed");
    return false;
  }
  // The source's bytes fill the buffer whole, so it is not cleared first;
  // a copy that fails clears it then, as if it had been.
  const auto clear = [&] {
    if (size != 0 && GetBuffer()) std::memset(GetBuffer(), 0, size);
  };
  if (!SetSizeForOverwrite(size)) {
    Trace().Printf("CTovImageRaster::Copy SetSize Failed (%d)", static_cast<int>(size));
    return false;
  }
  if (!source.Seek(0, rst::kSeekBegin)) {
    Trace().Printf("CTovImageRaster::Copy Seek Failed");
    clear();
    return false;
  }
  if (source.Read(GetBuffer(), size) != size) {
    Trace().Printf("CTovImageRaster::Copy Read Failed");
    clear();
    return false;
  }
  // The bytes went in by address and not through Write, so the position may still be where earlier
  // use left it.
  if (!Seek(0, rst::kSeekBegin)) {
    Trace().Printf("CTovImageRaster::Copy Seek SEEK_SET Failed");
    return false;
  }
  if (!source.Seek(0, rst::kSeekBegin)) {
    Trace().Printf("CTovImageRaster::Copy src.Seek SEEK_SET Failed");
    return false;
  }
  // The block came with the source's address.
  m_Info.data = GetBuffer();
  return true;
}

// Takes the source's bytes as one block, so a source list of several pieces is joined, unlike in
// Copy.
CTovImageRaster& CTovImageRaster::Assign(CTovImageRaster& source) {
  if (&source == this) return *this;
  m_Info = source.GetImageInfo();
  const size_t size = source.GetSize();
  SetType(rst::VECTORBUFFER);
  SetSize(size);
  Write(source.GetBuffer(), size);
  Seek(0, rst::kSeekBegin);
  m_Info.data = GetBuffer();
  return *this;
}

// Only the line count and data size grow; width and row length stay this raster's, so the source
// must share its row layout. An empty source succeeds and changes nothing.
bool CTovImageRaster::PutContent(CTovImageRaster& source) {
  if (&source == this) return false;
  const size_t added = source.GetSize();
  if (added == 0) return true;
  // Kept so that a failure further down can put the description back.
  const TovImageInfo before = m_Info;
  const size_t held = GetSize();
  // An empty page takes over the source's geometry, with lines and size at 0 so that the sums
  // below count the source once.
  if (held == 0) {
    m_Info = source.m_Info;
    m_Info.data = nullptr;
    m_Info.lines = 0;
    m_Info.dataSize = 0;
  }
  // Both sums are made in 64 bits, so an excess is seen before they are narrowed into the block.
  const uint64_t total = static_cast<uint64_t>(m_Info.dataSize) + added;
  const int64_t lines = static_cast<int64_t>(m_Info.lines) + source.m_Info.lines;
  if (total > std::numeric_limits<uint32_t>::max() || lines > std::numeric_limits<int32_t>::max()) {
    m_Info = before;
    return false;
  }
  // Applies only once the page is a list, so the first piece of a raster without a buffer stays in
  // its kind. The limit is exclusive: exactly 67108864 bytes stay in memory. Once the page itself
  // is above it, even small pieces go to files.
  if ((held > kRasterFileThreshold || added > kRasterFileThreshold) &&
      GetBufferTypeID() == rst::LISTBUFFER && source.GetBufferTypeID() != rst::LISTBUFFER) {
    Trace().Printf(
        "CTovImageRaster::PutContent threshold over and GetBufferTypeID() == LISTBUFFER && "
        "Buffer.GetBufferTypeID()!=LISTBUFFER");
    if (!source.SetType(rst::FILEBUFFER)) {
      m_Info = before;
      return false;
    }
  }
  if (!AppendDetached(source)) {
    m_Info = before;
    return false;
  }
  m_Info.lines = static_cast<int32_t>(lines);
  m_Info.dataSize = static_cast<uint32_t>(total);
  return true;
}

// An empty source counts as success too and is destroyed.
bool CTovImageRaster::PutOwnedContent(std::unique_ptr<CTovImageRaster>& source) {
  if (!source || !PutContent(*source)) return false;
  source.reset();
  return true;
}

// The buffer object changes hands without its bytes being copied, and whatever the target held is
// released.
void CTovImageRaster::MoveTo(CTovImageRaster& target) {
  if (&target == this) return;
  target.m_Info = m_Info;
  target.TakeBuffer(*this);
  ResetInfo();
}

bool CTovImageRaster::SplitFirstPiece(CTovImageRaster& target) {
  const size_t rowBytes = GetRowBytes();
  if (&target == this || rowBytes == 0 || GetBufferTypeID() != rst::LISTBUFFER) return false;
  if (!MoveFirstPiece(target)) return false;
  const size_t pieceBytes = target.GetSize();
  // Only whole rows count: a piece of 1000 bytes with rows of 300 gives 3 lines and a data size of
  // 900, while this raster's size drops by the full 1000.
  const size_t lines = pieceBytes / rowBytes;
  target.m_Info = m_Info;
  target.m_Info.lines = static_cast<int32_t>(lines);
  target.m_Info.dataSize = static_cast<uint32_t>(lines * rowBytes);
  target.m_Info.data = nullptr;
  // The subtraction is capped so that neither the line count nor the unsigned data size passes
  // below 0.
  m_Info.lines -= std::min<int32_t>(m_Info.lines, static_cast<int32_t>(lines));
  m_Info.dataSize -= std::min<uint32_t>(m_Info.dataSize, static_cast<uint32_t>(pieceBytes));
  return true;
}

// Cuts 8-bit samples in one or three channels; other layouts are left whole and reported as
// success.
bool CTovImageRaster::CutColumns(int32_t start, int32_t count) {
  if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > m_Info.width) return false;
  if (m_Info.bitsPerSample != kBitsPerByte) return true;
  size_t bytesPerPixel;
  size_t planes = 1;
  if (m_Info.samplesPerPixel == 1) {
    bytesPerPixel = 1;
  } else if (m_Info.samplesPerPixel == kThreeSamples && m_Info.planeOrder == kLineSequential) {
    // Each plane row is cut as a row of its own, so there are three times as many rows.
    bytesPerPixel = 1;
    planes = kThreeSamples;
  } else if (m_Info.samplesPerPixel == kThreeSamples && m_Info.planeOrder == kPixelInterleaved) {
    bytesPerPixel = kThreeSamples;
  } else {
    return true;
  }
  if (!HoldsImage()) return false;
  const size_t stride = static_cast<size_t>(m_Info.bytesPerLine);
  const size_t packed = static_cast<size_t>(count) * bytesPerPixel;
  const size_t skip = static_cast<size_t>(start) * bytesPerPixel;
  // Guards against a width that the row length cannot hold. For interleaved colour, start 10 and
  // count 50 give skip 30 and packed 150; with a stride of 300, row 1 moves from byte 330 to byte
  // 150.
  if (skip + packed > stride) return false;
  const size_t rows = static_cast<size_t>(m_Info.lines) * planes;
  uint8_t* bytes = GetBuffer();
  // Each kept segment lands at or before where it was read, so one pass
  // from the top never overwrites a row still to be read.
  for (size_t row = 0; row < rows && bytes; ++row)
    std::memmove(bytes + row * packed, bytes + row * stride + skip, packed);
  // The new geometry must be in the block before AllocateImage, which trims the buffer to it.
  m_Info.width = count;
  m_Info.bytesPerLine = static_cast<int32_t>(packed);
  return AllocateImage();
}

bool CTovImageRaster::CutLines(int32_t start, int32_t count) {
  if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > m_Info.lines) return false;
  if (!HoldsImage()) return false;
  const size_t rowBytes = GetRowBytes();
  uint8_t* bytes = GetBuffer();
  // Lines kept from the top are already in place. With rows of 100 bytes, start 2 and count 5 move
  // bytes 200 to 699 down to 0; the ranges may overlap, hence memmove.
  if (start > 0 && count > 0 && rowBytes > 0 && bytes)
    std::memmove(bytes, bytes + static_cast<size_t>(start) * rowBytes,
                 static_cast<size_t>(count) * rowBytes);
  m_Info.lines = count;
  return AllocateImage();
}

// A line-sequential row holds one sample per pixel, so it is not multiplied by three.
bool CTovImageRaster::PackLines() {
  const bool interleavedColour = m_Info.samplesPerPixel == kThreeSamples &&
                                 m_Info.planeOrder == kPixelInterleaved;
  const int64_t bits = static_cast<int64_t>(m_Info.width) * m_Info.bitsPerSample *
                       (interleavedColour ? kThreeSamples : 1);
  if (bits < 0 || m_Info.bytesPerLine < 0) return false;
  // Rounds up to whole bytes: 10 one-bit pixels take 2 bytes, 10 interleaved 24-bit pixels take
  // 30.
  const size_t packed = static_cast<size_t>((bits + kBitsPerByte - 1) / kBitsPerByte);
  const size_t stride = static_cast<size_t>(m_Info.bytesPerLine);
  if (packed > stride || !HoldsImage()) return false;
  // Yields 3 for line-sequential colour and 1 otherwise; the maximum avoids dividing by a stride
  // of 0.
  const size_t planes = GetRowBytes() / std::max<size_t>(stride, 1);
  const size_t rows = static_cast<size_t>(m_Info.lines) * (planes == 0 ? 1 : planes);
  if (packed < stride && packed > 0) {
    uint8_t* bytes = GetBuffer();
    // Row 0 is already in place. Going upward, each row lands before the rows still to be read.
    for (size_t row = 1; row < rows && bytes; ++row)
      std::memmove(bytes + row * packed, bytes + row * stride, packed);
  }
  m_Info.bytesPerLine = static_cast<int32_t>(packed);
  return AllocateImage();
}

// Flips the whole buffer, row padding included.
void CTovImageRaster::Invert() {
  uint8_t* bytes = GetBuffer();
  if (!bytes) return;
  const size_t size = GetSize();
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

bool CTovImageRaster::SaveBitmap(const char* path) {
  if (!path || GetSize() == 0 || m_Info.width < 1 || m_Info.lines < 1) return false;
  const uint32_t bitsPerPixel =
      static_cast<uint32_t>(m_Info.bitsPerSample) * static_cast<uint32_t>(m_Info.samplesPerPixel);
  uint32_t paletteEntries;
  switch (bitsPerPixel) {
    case 1: paletteEntries = 2; break;
    case 8: paletteEntries = 256; break;
    case 24: paletteEntries = 0; break;
    default: return false;
  }
  const std::string name = FileNamePart(path);
  const std::string folder = platform::FolderText(platform::Folder::Temp);
  // HoldsImage comes last because it may load or join the whole image.
  if (name.empty() || folder.empty() || !HoldsImage()) return false;

  const size_t width = static_cast<size_t>(m_Info.width);
  const size_t lines = static_cast<size_t>(m_Info.lines);
  // Bitmap rows end on a four-byte boundary: 10 pixels of 24 bits need 30 bytes and take 32.
  const size_t bmpRow = (bitsPerPixel * width + 31) / 32 * 4;
  const uint64_t imageSize = static_cast<uint64_t>(bmpRow) * lines;
  // Where the pixels begin: 62 for 1 bit, 1078 for 8 bits, 54 for 24 bits.
  const uint32_t offBits =
      static_cast<uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize) + kBmpPaletteEntrySize * paletteEntries;
  if (imageSize + offBits > std::numeric_limits<uint32_t>::max()) return false;

  // Fields not set below stay 0, which for the compression field means uncompressed.
  std::vector<uint8_t> head(offBits, 0);
  head[0] = 'B';
  head[1] = 'M';
  PutLe32(&head[2], static_cast<uint32_t>(offBits + imageSize));
  PutLe32(&head[10], offBits);
  uint8_t* info = &head[kBmpFileHeaderSize];
  PutLe32(info + 0, kBmpInfoHeaderSize);
  PutLe32(info + 4, static_cast<uint32_t>(m_Info.width));
  // A positive height means the bottom row is stored first, which is why the rows are written from
  // the last line up.
  PutLe32(info + 8, static_cast<uint32_t>(m_Info.lines));
  PutLe16(info + 12, 1);
  PutLe16(info + 14, static_cast<uint16_t>(bitsPerPixel));
  PutLe32(info + 20, static_cast<uint32_t>(imageSize));
  uint8_t* palette = info + kBmpInfoHeaderSize;
  if (paletteEntries == 2) {
    std::memset(palette, 0xFF, 3);  // 0 white, 1 black
  } else {
    // Equal blue, green and red values make a grey ramp for 8 bits; 24-bit images have no entries
    // and skip this.
    for (uint32_t i = 0; i < paletteEntries; ++i)
      std::memset(palette + i * kBmpPaletteEntrySize, static_cast<int>(i), 3);
  }

  // A dump of the same name replaces the old one, but is always created
  // anew: nothing already lying at the name is opened or followed.
  const std::string file = folder + name;
  ::unlink(file.c_str());
  CTovFile out;
  if (!out.Create(file, kTovFileWrite, TovFileDisposition::CreateNew)) return false;
  if (out.WriteBytes(head.size(), head.data()) != head.size()) return false;

  const uint8_t* bytes = GetBuffer();
  const size_t stride = static_cast<size_t>(m_Info.bytesPerLine);
  const size_t rowBytes = GetRowBytes();
  const bool planes = rowBytes != stride;
  // Starts at 0, so padding that the source does not fill is written as 0.
  std::vector<uint8_t> row(bmpRow, 0);
  for (size_t y = lines; y-- > 0;) {
    const uint8_t* src = bytes + y * rowBytes;
    if (bitsPerPixel != 24) {
      // The shorter length wins, so neither the source row nor the output row is overrun.
      std::memcpy(row.data(), src, std::min(stride, bmpRow));
    } else if (planes) {
      const size_t n = std::min(width, stride);
      for (size_t x = 0; x < n; ++x) {
        // Bitmaps store blue first, so the third plane row leads and the red one comes last.
        row[3 * x] = src[2 * stride + x];
        row[3 * x + 1] = src[stride + x];
        row[3 * x + 2] = src[x];
      }
    } else {
      const size_t n = std::min(width, stride / 3);
      for (size_t x = 0; x < n; ++x) {
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
    }
    if (out.WriteBytes(row.size(), row.data()) != row.size()) return false;
  }
  return true;
}
