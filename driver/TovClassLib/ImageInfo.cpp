// The driver's image: a descriptor of its geometry and the pixel buffer it
// describes, with the whole-image operations of the page flow and filters.
#include "TovClassLib/ImageInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "TovClassLib/AllocRetry.h"
#include "TovClassLib/ByteRoutines.h"
#include "TovClassLib/SimpleFile.h"
#include "TovClassLib/VirtualMemory.h"
#include "kit/pixerr.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "ui/messagebox.h"

namespace {

// Keeps a geometry descriptor together with a pixel buffer that is owned or borrowed, and creates,
// reshapes, edits and saves images through the two. lSync is the step in bytes from row to row; a
// line-interleaved image holds lSpp plane rows per line, so a line is then lSpp rows long. Buffer
// changes go through TakeBuffer, which frees the old buffer, so new contents are copied before it
// is called. The operations that move rows do so first and update the descriptor afterwards,
// because the moves still need the old step and height.
constexpr const char* kSourceName = "ImageInfo.cpp";

uint32_t CeilBytes(uint64_t bits) { return static_cast<uint32_t>((bits + 7) / 8); }
// The multiple need not be a power of two but must not be 0: 10 rounded to 4 gives 13 / 4 * 4 =
// 12.
uint32_t RoundUp(uint64_t value, uint32_t multiple) {
  return static_cast<uint32_t>((value + multiple - 1) / multiple * multiple);
}

// Little-endian fields of the file headers.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low half first: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A file written from the start, empty if it existed.
bool CreateForWriting(CSimpleFile& file, const char* path) {
  file.m_Params.dwDesiredAccess = CSimpleFile::kAccessWrite;
  file.m_Params.dwShareMode = CSimpleFile::kShareNone;
  file.m_Params.dwCreationDisposition = CSimpleFile::kCreateAlways;
  return static_cast<bool>(file.Open(path));
}

bool WriteAll(CSimpleFile& file, const void* bytes, size_t count) {
  // Nothing to write counts as success without a call; a short write counts as failure.
  return count == 0 || file.Write(bytes, static_cast<uint32_t>(count)) == count;
}

}  // namespace

void ShowNoCodeHere(const char* lpszSource, int nPlace) {
  char text[256];
  std::snprintf(text, sizeof text, "No Code Here %s : %d", lpszSource, nPlace);
  ui::ShowMessageBox(0, text, std::nullopt, ui::MessageBoxStyle{});
}

// --- Construction

CImageInfo::CImageInfo() = default;

CImageInfo::CImageInfo(CImageDescriptor* pDescriptor) : m_pInfo(pDescriptor) {
  if (m_pInfo)
    m_pInfo->dwDataSize = static_cast<uint32_t>(m_pInfo->lSpp) *
                          static_cast<uint32_t>(m_pInfo->lSync) *
                          static_cast<uint32_t>(m_pInfo->lHeight);
}

// The descriptor is duplicated, including its lpData, so both objects refer to the same pixels.
// The copy is not marked as owner of the buffer and must not use it after the owner has freed it.
CImageInfo::CImageInfo(const CImageInfo& other) : m_bNegative(other.m_bNegative) {
  if (!other.m_pInfo) return;
  m_pInfo = new CImageDescriptor(*other.m_pInfo);
  m_bOwnInfo = true;
}

CImageInfo::~CImageInfo() {
  // Comes before the descriptor is deleted, since FreeBuffer reads the buffer's address from it.
  FreeBuffer();
  if (m_bOwnInfo) delete m_pInfo;
}

// Creates a zeroed descriptor on first need and marks it as owned, so that the destructor deletes
// it.
CImageDescriptor& CImageInfo::Descriptor() {
  if (!m_pInfo) {
    m_pInfo = new CImageDescriptor{};
    m_pInfo->dwSize = kImageDescriptorSize;
    m_bOwnInfo = true;
  }
  return *m_pInfo;
}

// Three planes with a sync of 100 make a line of 300 bytes; a pixel-interleaved line is just
// lSync, since its sync already spans all samples.
int32_t CImageInfo::LineBytes() const {
  if (!m_pInfo) return 0;
  return m_pInfo->lRGBOrder == kLineInterleaved ? m_pInfo->lSpp * m_pInfo->lSync : m_pInfo->lSync;
}

// Unlike LineBytes this needs a descriptor, so callers check for one first.
int32_t CImageInfo::Rows() const {
  return m_pInfo->lRGBOrder == kLineInterleaved ? m_pInfo->lHeight * m_pInfo->lSpp
                                                : m_pInfo->lHeight;
}

// The bits a row really uses, without padding: 100 pixels of three 8-bit samples give 2400, or 800
// for one plane row of a line-interleaved image. Negative fields count as 0.
uint64_t CImageInfo::RowBits() const {
  uint64_t bits = uint64_t(std::max(m_pInfo->lWidth, 0)) * uint64_t(std::max(m_pInfo->lBps, 0));
  if (m_pInfo->lRGBOrder != kLineInterleaved) bits *= uint64_t(std::max(m_pInfo->lSpp, 0));
  return bits;
}

// --- Buffer

uint8_t* CImageInfo::AllocateMemory(uint32_t dwBytes) {
  BufferKind kind = BufferKind::kHeap;
  uint8_t* data = nullptr;
  if (dwBytes > 0) {
    data = static_cast<uint8_t*>(classlib::AllocateReusable(dwBytes));
    kind = BufferKind::kVirtual;
    if (!data) throw PIX_ERR_NOMEM;
  } else {
    // An empty block still has an address of its own.
    data = static_cast<uint8_t*>(std::malloc(1));
    if (!data) throw PIX_ERR_NOMEM;
  }
  // The old buffer is freed only here, so a throw above leaves the image as it was.
  TakeBuffer(data, dwBytes, kind);
  return data;
}

// FreeBuffer must run before lpData is overwritten, as the descriptor holds the only record of the
// old address. Kind and size are stored because the release depends on them.
void CImageInfo::TakeBuffer(uint8_t* lpData, uint32_t dwBytes, BufferKind kind) {
  FreeBuffer();
  m_bOwnData = true;
  m_Kind = kind;
  m_dwAllocated = dwBytes;
  Descriptor().lpData = lpData;
}

void CImageInfo::FreeBuffer() {
  if (!m_bOwnData) return;
  uint8_t* data = m_pInfo ? m_pInfo->lpData : nullptr;
  // Each kind goes back to the allocator it came from; a block from malloc must not reach
  // ReleaseReusable, nor the other way round.
  if (m_Kind == BufferKind::kVirtual)
    classlib::ReleaseReusable(data, m_dwAllocated);
  else
    std::free(data);
  // With the flag cleared a second call does nothing, and borrowed pixels are never freed here.
  m_bOwnData = false;
  m_dwAllocated = 0;
  if (m_pInfo) m_pInfo->lpData = nullptr;
}

void CImageInfo::AttachData(uint8_t* lpData) {
  // An owned buffer blocks the attachment, since overwriting its address would lose it.
  if (m_bOwnData) return;
  m_Kind = BufferKind::kVirtual;
  Descriptor().lpData = lpData;
}

// Hands ownership to the caller, who must then release the buffer in the way its kind requires.
// lpData keeps pointing at it, so the image can still be read while the buffer lives. Borrowed
// pixels give null.
uint8_t* CImageInfo::DetachData() {
  if (!m_bOwnData) return nullptr;
  m_bOwnData = false;
  m_dwAllocated = 0;
  return m_pInfo->lpData;
}

void CImageInfo::SetData(uint8_t* lpData) {
  if (!m_bOwnData && m_pInfo) m_pInfo->lpData = lpData;
}

uint8_t* CImageInfo::NewStorage(uint32_t dwBytes, BufferKind& kind) const {
  // A replacement keeps the kind of the owned buffer it will succeed; without an owned buffer it
  // is virtual.
  kind = m_bOwnData ? m_Kind : BufferKind::kVirtual;
  if (kind == BufferKind::kVirtual) return static_cast<uint8_t*>(classlib::AllocateReusable(dwBytes));
  // At least one byte, because malloc(0) may return null and would look like a failure.
  return static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(dwBytes, 1)));
}

// --- Fields

void CImageInfo::SetWidth(int32_t lWidth) {
  if (m_pInfo) m_pInfo->lWidth = lWidth;
}

void CImageInfo::SetHeight(int32_t lHeight) {
  if (!m_pInfo) return;
  m_pInfo->lHeight = lHeight;
  m_pInfo->dwDataSize = static_cast<uint32_t>(LineBytes()) * static_cast<uint32_t>(lHeight);
}

void CImageInfo::SetSync(int32_t lSync) {
  if (!m_pInfo) return;
  m_pInfo->lSync = lSync;
  // LineBytes reads lSync, so the new value has to be stored before the size is computed.
  m_pInfo->dwDataSize = static_cast<uint32_t>(LineBytes()) * static_cast<uint32_t>(m_pInfo->lHeight);
}

void CImageInfo::SetBps(int32_t lBps) {
  if (!m_pInfo || lBps == m_pInfo->lBps) return;
  // Scales the step by the ratio of the depths and rounds up to 4 bytes: 100 bytes at 8 bits
  // become 150 at 12 bits, stored as 152. From a depth of 0 there is no ratio and the step stays.
  // The pixels themselves are not converted.
  if (m_pInfo->lBps > 0)
    SetSync(static_cast<int32_t>(
        RoundUp(uint64_t(std::max(m_pInfo->lSync, 0)) * uint64_t(std::max(lBps, 0)) /
                    uint64_t(m_pInfo->lBps),
                4)));
  // Stored last, since the scaling above divides by the old depth.
  m_pInfo->lBps = lBps;
}

void CImageInfo::SetSize(uint32_t dwSize) {
  if (m_pInfo) m_pInfo->dwDataSize = dwSize;
}

void CImageInfo::SetOrder(int32_t lOrder) {
  if (m_pInfo) m_pInfo->lRGBOrder = lOrder;
}

void CImageInfo::SetResolution(int32_t lX, int32_t lY) {
  if (!m_pInfo) return;
  m_pInfo->lXResolution = lX;
  // A Y of 0 or less keeps the earlier one, while X is taken as given.
  if (lY > 0) m_pInfo->lYResolution = lY;
}

// --- Creation

void CImageInfo::CreateImage(int32_t lWidth, int32_t lHeight, int32_t lBps, int32_t lSpp,
                             int32_t lOrder) {
  // Rows are padded to 32 bits: 33 pixels of 1 bit need 33 bits, rounded to 64, so 8 bytes. For
  // line interleaving the step covers one plane row and lSpp stays out of it.
  uint64_t bits = uint64_t(std::max(lWidth, 0)) * uint64_t(std::max(lBps, 0));
  if (lOrder != kLineInterleaved) bits *= uint64_t(std::max(lSpp, 0));
  AllocateBuffer(lWidth, static_cast<int32_t>(RoundUp(bits, 32) / 8), lHeight, lBps, lSpp, lOrder);
}

void CImageInfo::CreateImageSync(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps,
                                 int32_t lSpp, int32_t lOrder) {
  AllocateBuffer(lWidth, lSync, lHeight, lBps, lSpp, lOrder);
}

void CImageInfo::CreateOverData(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps,
                                int32_t lSpp, int32_t lOrder, uint8_t* lpData, uint32_t dwSize) {
  FreeBuffer();
  SetGeometry(lWidth, lSync, lHeight, lBps, lSpp, lOrder);
  // The row of a pixel-interleaved colour image holds every sample.
  if (!lSync) m_pInfo->lSync = static_cast<int32_t>(RoundUp(RowBits(), 32) / 8);
  // The image does not own this memory, as ownership was dropped above, so the caller must keep it
  // alive and free it.
  m_pInfo->lpData = lpData;
  m_pInfo->dwDataSize = dwSize;
}

void CImageInfo::SetGeometry(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps,
                             int32_t lSpp, int32_t lOrder) {
  CImageDescriptor& d = Descriptor();
  d.dwSize = kImageDescriptorSize;
  d.lWidth = lWidth;
  d.lHeight = lHeight;
  d.lSync = lSync;
  d.lBps = lBps;
  d.lSpp = lSpp;
  d.lRGBOrder = lOrder;
}

void CImageInfo::AllocateBuffer(int32_t lWidth, int32_t lSync, int32_t lHeight, int32_t lBps,
                                int32_t lSpp, int32_t lOrder) {
  uint64_t lineBytes = uint64_t(std::max(lSync, 0)) *
                       (lOrder == kLineInterleaved ? uint64_t(std::max(lSpp, 0)) : 1u);
  // One spare line is allocated beyond the height; dwDataSize below does not count it.
  uint64_t need = lineBytes * (uint64_t(std::max(lHeight, 0)) + 1);
  // Refused at once, without retries, because the buffer size is a 32-bit value and the cast below
  // would cut it.
  if (need > UINT32_MAX) throw PIX_ERR_NOMEM;
  const uint32_t attempts = classlib::AllocationAttempts();
  for (uint32_t attempt = 1;; ++attempt) {
    try {
      AllocateMemory(static_cast<uint32_t>(need));
      break;
    } catch (int code) {
      // Only a lack of memory is worth waiting for. Other codes pass straight through, and so does
      // the last failed attempt: with 12 attempts there are 11 waits.
      if (code != PIX_ERR_NOMEM || attempt >= attempts) throw;
    }
    platform::SleepScaled(classlib::kAllocationRetryWaitMs);
    platform::DebugOutput("retry CImageInfo::AllocateBuffer\r\n");
  }
  // The geometry is set only after the allocation has succeeded, so when it fails the old image
  // keeps both its pixels and its description.
  SetGeometry(lWidth, lSync, lHeight, lBps, lSpp, lOrder);
  m_pInfo->dwDataSize = static_cast<uint32_t>(lineBytes * uint64_t(std::max(lHeight, 0)));
}

// --- Pixels

void CImageInfo::Invert() { classlib::InvertBytes(GetPtr(), Size()); }

bool CImageInfo::SetNegative(bool bNegative) {
  // Inverts only when the state changes, so that repeated calls with the same value do not flip
  // the pixels back.
  if (bNegative != m_bNegative) {
    Invert();
    m_bNegative = bNegative;
  }
  return m_bNegative;
}

uint32_t CImageInfo::LeftOffsetBytes(int32_t lOffset) const {
  // A pixel of an interleaved image is all its samples.
  uint64_t samples = uint64_t(std::max(lOffset, 0));
  if (m_pInfo->lRGBOrder != kLineInterleaved) samples *= uint64_t(std::max(m_pInfo->lSpp, 1));
  // Part bytes are dropped: at 1 bit an offset of 10 gives 1 byte. Ten pixels of three interleaved
  // 8-bit samples give 30.
  return static_cast<uint32_t>(samples * uint64_t(std::max(m_pInfo->lBps, 0)) / 8);
}

void CImageInfo::MoveRowsInPlace(int32_t lNewSync, uint32_t dwLeftBytes) {
  uint8_t* data = GetPtr();
  const uint32_t sync = static_cast<uint32_t>(m_pInfo->lSync);
  const uint32_t newSync = static_cast<uint32_t>(lNewSync);
  // Never reads past the old row: with a step of 100, a left offset of 10 and a new step of 96, 90
  // bytes are copied and 6 cleared.
  const uint32_t take = dwLeftBytes < sync ? std::min(newSync, sync - dwLeftBytes) : 0;
  const int32_t rows = Rows();
  // Rows go from first to last. As long as the new step is not larger than the old one, each
  // destination ends before the next source row begins, so no row is overwritten before it has
  // moved.
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* dst = data + size_t(r) * newSync;
    std::memmove(dst, data + size_t(r) * sync + dwLeftBytes, take);
    if (take < newSync) std::memset(dst + take, 0, newSync - take);
  }
}

void CImageInfo::PackLines(int32_t lOffset) {
  if (!GetPtr()) return;
  const int32_t newSync = static_cast<int32_t>(CeilBytes(RowBits()));
  // Only ever narrows the step; rows that are already tight are left alone.
  if (newSync >= m_pInfo->lSync) return;
  MoveRowsInPlace(newSync, LeftOffsetBytes(lOffset));
  // Must follow the move, which reads the old step from the descriptor.
  SetSync(newSync);
}

void CImageInfo::AlignSync(int32_t lMultiple, int32_t lOffset) {
  if (!GetPtr()) return;
  // RoundUp divides by the multiple, so anything below 1 is taken as 1.
  const uint32_t multiple = static_cast<uint32_t>(std::max(lMultiple, 1));
  const uint32_t newSync = RoundUp(CeilBytes(RowBits()), multiple);
  const uint32_t sync = static_cast<uint32_t>(m_pInfo->lSync);
  const uint32_t left = LeftOffsetBytes(lOffset);
  if (newSync <= sync) {
    // Rows of the right step with no left offset need no move.
    if (newSync < sync || left > 0) MoveRowsInPlace(static_cast<int32_t>(newSync), left);
  } else {
    const uint64_t bytes = uint64_t(newSync) * uint64_t(std::max(Rows(), 0));
    if (bytes > UINT32_MAX) throw PIX_ERR_NOMEM;
    BufferKind kind;
    // Wider rows do not fit the old buffer, so they are gathered in a fresh one of the same kind.
    uint8_t* fresh = NewStorage(static_cast<uint32_t>(bytes), kind);
    if (!fresh) throw PIX_ERR_NOMEM;
    const uint8_t* old = GetPtr();
    const uint32_t take = left < sync ? std::min(newSync, sync - left) : 0;
    for (int32_t r = Rows(); r-- > 0;) {
      uint8_t* dst = fresh + size_t(r) * newSync;
      std::memcpy(dst, old + size_t(r) * sync + left, take);
      std::memset(dst + take, 0, newSync - take);
    }
    // Frees the old rows, so it has to come after the copy loop.
    TakeBuffer(fresh, static_cast<uint32_t>(bytes), kind);
  }
  SetSync(static_cast<int32_t>(newSync));
}

void CImageInfo::ShiftLeft(int32_t lOffset) {
  uint8_t* data = GetPtr();
  if (!data || lOffset < 0 || lOffset > m_pInfo->lWidth) return;
  const int32_t bps = m_pInfo->lBps;
  if (bps == 1) {
    for (int32_t y = 0; y < m_pInfo->lHeight; ++y)
      classlib::ShiftBits(data + size_t(y) * uint32_t(LineBytes()), -lOffset,
                          static_cast<uint32_t>(LineBytes()));
    return;
  }
  // Samples of one pixel step in a row.
  const uint32_t samples =
      m_pInfo->lRGBOrder == kLineInterleaved ? 1u : static_cast<uint32_t>(std::max(m_pInfo->lSpp, 1));
  uint32_t distance = 0;
  if (bps == 8 && (samples == 1 || samples == 3)) {
    distance = samples * uint32_t(lOffset);
  } else if (bps == 16 && (samples == 1 || samples == 3)) {
    distance = 2 * samples * uint32_t(lOffset);
  } else if (bps == 12 && (samples == 1 || samples == 3) && lOffset % 2 == 0) {
    // Two 12-bit samples share three bytes, so only an even offset starts on a whole byte: 2
    // pixels of 3 samples are 3 * 3 * 2 / 2 = 9 bytes.
    distance = 3 * samples * uint32_t(lOffset) / 2;
  } else {
    ShowNoCodeHere(kSourceName, __LINE__);
    return;
  }
  const uint32_t size = Size();
  // One move serves all rows, because they keep their step and each starts the same distance
  // earlier. Bytes of the following row that slide into a row's end fall outside the width reduced
  // below.
  if (distance < size) std::memmove(data, data + distance, size - distance);
  SetWidth(m_pInfo->lWidth - lOffset);
}

void CImageInfo::DeleteLines(int32_t lFirst, int32_t lCount) {
  if (!m_pInfo || lCount <= 0) return;
  const int32_t height = m_pInfo->lHeight;
  const int32_t first = std::max(lFirst, 0);
  const int64_t last = std::min<int64_t>(int64_t(lFirst) + lCount - 1, height - 1);
  if (first >= height || last < first) return;
  const int32_t removed = static_cast<int32_t>(last - first + 1);
  const size_t lineBytes = static_cast<uint32_t>(LineBytes());
  uint8_t* data = GetPtr();
  // Without a pixel buffer only the height changes.
  if (data)
    std::memmove(data + first * lineBytes, data + (first + removed) * lineBytes,
                 size_t(height - first - removed) * lineBytes);
  // Also recomputes the data size; the buffer keeps its allocated length.
  SetHeight(height - removed);
}

// Gives a new image with the same geometry, resolution and negative flag and a buffer of its own.
// The pixels are not copied, so the caller has to fill them. A failed allocation gives null, an
// image without a descriptor an empty object.
std::unique_ptr<CImageInfo> CImageInfo::Clone() const {
  auto copy = std::make_unique<CImageInfo>();
  if (!m_pInfo) return copy;
  try {
    copy->CreateImageSync(Width(), Sync(), Height(), Bps(), Spp(), RGBOrder());
  } catch (int) {
    return nullptr;
  }
  copy->SetResolution(XResolution(), YResolution());
  copy->m_bNegative = m_bNegative;
  return copy;
}

bool CImageInfo::Equals(const CImageInfo& other) const {
  if (Width() != other.Width() || Height() != other.Height() || Bps() != other.Bps() ||
      Spp() != other.Spp() || RGBOrder() != other.RGBOrder())
    return false;
  if (!m_pInfo) return true;
  // Only the used bits of a row are compared, so images that differ just in step or padding are
  // equal: 10 pixels of 1 bit compare 10 bits.
  const uint32_t bits = static_cast<uint32_t>(RowBits());
  const int32_t rows = Rows();
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* a = GetPtr() + size_t(r) * uint32_t(Sync());
    const uint8_t* b = other.GetPtr() + size_t(r) * uint32_t(other.Sync());
    if (classlib::CompareBits(a, b, bits) != 0) return false;
  }
  return true;
}

void CImageInfo::FlipVertical() {
  uint8_t* data = GetPtr();
  if (!data) return;
  const uint32_t size = Size();
  auto* flipped = static_cast<uint8_t*>(classlib::AllocateReusable(size));
  // When memory is short the image stays unflipped and the caller is not told.
  if (!flipped) return;
  const size_t lineBytes = static_cast<uint32_t>(LineBytes());
  const int32_t height = Height();
  // Whole lines change places, so the plane rows within a line-interleaved line keep their order.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(flipped + size_t(y) * lineBytes, data + size_t(height - 1 - y) * lineBytes, lineBytes);
  TakeBuffer(flipped, size, BufferKind::kVirtual);
}

bool CImageInfo::MirrorHorizontal() {
  uint8_t* data = GetPtr();
  if (!data) return false;
  const int32_t bps = Bps();
  const int32_t spp = Spp();
  const uint32_t width = static_cast<uint32_t>(std::max(Width(), 0));
  const uint32_t sync = static_cast<uint32_t>(Sync());
  if (bps == 8 && spp == 3 && RGBOrder() != kLineInterleaved) {
    for (int32_t y = 0; y < Height(); ++y) classlib::ReverseTriplets(data + size_t(y) * sync, 3 * width);
  } else if (bps == 8 && (spp == 1 || RGBOrder() == kLineInterleaved)) {
    // Each plane row is mirrored on its own, so its samples stay in their plane.
    for (int32_t r = 0; r < Rows(); ++r) classlib::ReverseBytes(data + size_t(r) * sync, width);
  } else if (bps == 1 && spp == 1) {
    const uint32_t bytes = (width + 7) / 8;
    // Mirroring brings the padding bits to the front of the line: 10 pixels fill 2 bytes with 6
    // bits to spare, and shifting left by 6 puts the last pixel at the start.
    const int32_t padding = static_cast<int32_t>(bytes * 8 - width);
    for (int32_t y = 0; y < Height(); ++y) {
      uint8_t* line = data + size_t(y) * sync;
      classlib::MirrorBits(line, bytes);
      classlib::ShiftBits(line, -padding, bytes);
    }
  } else {
    // Other formats are refused with their pixels untouched.
    return false;
  }
  return true;
}

void CImageInfo::CropCentre(double fraction) {
  // Written as a negated range so that a NaN is refused as well.
  if (!m_pInfo || !(fraction >= 0.0 && fraction < 1.0)) return;
  // Half of what is cut goes to each side: 0.5 of a width of 1000 gives a margin of 0.25, so left
  // is 250 and 500 columns remain.
  const double margin = (1.0 - fraction) / 2.0;
  const int32_t left = static_cast<int32_t>(margin * Width());
  const int32_t top = static_cast<int32_t>(margin * Height());
  SetRegion(left, top, Width() - 2 * left, Height() - 2 * top);
}

void CImageInfo::SetRegion(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight) {
  if (!m_pInfo) return;
  // With 300-byte lines of three interleaved 8-bit samples, position (10, 2) is 2 * 300 + 30 = 630
  // bytes into the data.
  uint8_t* at = GetPtr() ? GetPtr() + size_t(std::max(lY, 0)) * uint32_t(LineBytes()) +
                               LeftOffsetBytes(lX)
                         : nullptr;
  SetWidth(lWidth);
  SetHeight(lHeight);
  SetData(at);
}

void CImageInfo::DrawVerticalLine(int32_t lX, int32_t lY, int32_t lCount, uint32_t dwColour) {
  uint8_t* data = GetPtr();
  if (!data || lX < 0 || lY < 0) return;
  const int32_t bps = Bps();
  const int32_t spp = Spp();
  const size_t lineBytes = static_cast<uint32_t>(LineBytes());
  const size_t sync = static_cast<uint32_t>(Sync());
  // Lines below the bottom edge are cut off.
  const int32_t end = std::min(lY + lCount, Height());
  // The first sample comes from bits 16 to 23 of the colour: 0x112233 gives 11, 22, 33. Grey
  // images use the lowest byte alone.
  const uint8_t samples[3] = {static_cast<uint8_t>(dwColour >> 16), static_cast<uint8_t>(dwColour >> 8),
                              static_cast<uint8_t>(dwColour)};
  if (bps == 1 && spp == 1) {
    // At 1 bit the line is drawn by setting bits, whatever the colour.
    for (int32_t y = lY; y < end; ++y) data[y * lineBytes + size_t(lX) / 8] |= uint8_t(0x80 >> (lX % 8));
  } else if (bps == 8 && spp == 1) {
    for (int32_t y = lY; y < end; ++y) data[y * lineBytes + size_t(lX)] = samples[2];
  } else if (bps == 8 && spp == 3) {
    for (int32_t y = lY; y < end; ++y)
      for (int k = 0; k < 3; ++k) {
        if (RGBOrder() == kLineInterleaved)
          data[y * lineBytes + k * sync + size_t(lX)] = samples[k];
        else
          data[y * lineBytes + 3 * size_t(lX) + k] = samples[k];
      }
  } else {
    ShowNoCodeHere(kSourceName, __LINE__);
  }
}

// --- Files

bool CImageInfo::SaveBmp(const char* lpszPath) const {
  if (!GetPtr() || Width() <= 0 || Height() <= 0) return false;
  CSimpleFile file;
  if (!CreateForWriting(file, lpszPath)) return false;
  const uint32_t bpp = static_cast<uint32_t>(Bpp());
  if (!(bpp == 1 || bpp == 8 || (bpp == 24 && Bps() == 8))) return false;
  constexpr uint32_t kFileHeader = 14;
  constexpr uint32_t kInfoHeader = 40;
  const uint32_t width = static_cast<uint32_t>(Width());
  const uint32_t height = static_cast<uint32_t>(Height());
  // BMP rows are padded to 4 bytes: 10 pixels of 24 bits need 30 bytes and take 271 / 32 * 4 = 32.
  const uint32_t rowLength = (bpp * width + 31) / 32 * 4;
  const uint32_t imageSize = rowLength * height;
  const uint32_t paletteEntries = bpp == 1 ? 2 : bpp == 8 ? 256 : 0;
  // The pixels follow the headers and palette: 54 bytes in for colour, 62 for 1 bit and 1078 for 8
  // bits.
  const uint32_t bitsOffset = kFileHeader + kInfoHeader + 4 * paletteEntries;

  std::vector<uint8_t> head(bitsOffset, 0);
  head[0] = 'B';
  head[1] = 'M';
  Put32(head, 2, bitsOffset + imageSize);
  Put32(head, 10, bitsOffset);
  Put32(head, 14, kInfoHeader);
  Put32(head, 18, width);
  Put32(head, 22, height);
  Put16(head, 26, 1);
  Put16(head, 28, bpp);
  Put32(head, 30, 0);
  Put32(head, 34, imageSize);
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    uint8_t grey = static_cast<uint8_t>(i);
    // Normally bit 0 is black and bit 1 white; a negative image swaps the two entries, so its
    // pixels need no inversion.
    if (bpp == 1) grey = (i == 0) == m_bNegative ? 0xFF : 0x00;
    uint8_t* entry = &head[kFileHeader + kInfoHeader + 4 * i];
    entry[0] = entry[1] = entry[2] = grey;
  }
  if (!WriteAll(file, head.data(), head.size())) return false;

  std::vector<uint8_t> row(rowLength, 0);
  const size_t lineBytes = static_cast<uint32_t>(LineBytes());
  const size_t sync = static_cast<uint32_t>(Sync());
  // A positive height in the header means the bottom row is stored first.
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* line = GetPtr() + y * lineBytes;
    if (bpp == 24) {
      // BMP pixels are stored blue first, so the third plane supplies the first byte.
      if (RGBOrder() == kLineInterleaved) {
        for (uint32_t x = 0; x < width; ++x)
          for (int k = 0; k < 3; ++k) row[3 * x + k] = line[(2 - k) * sync + x];
      } else {
        classlib::SwapRedBlue(row.data(), line, width);
      }
    } else {
      // Copies no more than either row holds; when the image line is the shorter one, the rest of
      // the file row stays 0.
      std::memcpy(row.data(), line, std::min<size_t>(lineBytes, rowLength));
    }
    if (!WriteAll(file, row.data(), row.size())) return false;
  }
  return true;
}

bool CImageInfo::SaveTiff(const char* lpszPath) const {
  if (!GetPtr() || Width() <= 0 || Height() <= 0) return false;
  CSimpleFile file;
  if (!CreateForWriting(file, lpszPath)) return false;
  const int32_t bps = Bps();
  const int32_t spp = Spp();
  if (!((bps == 8 || bps == 16) && (spp == 1 || spp == 3))) {
    ShowNoCodeHere(kSourceName, __LINE__);
    return false;
  }
  constexpr uint32_t kStripOffset = 256;
  constexpr uint32_t kXResolutionAt = 160;
  constexpr uint32_t kYResolutionAt = 168;
  constexpr uint32_t kBitsPerSampleAt = 224;
  constexpr uint16_t kShort = 3;
  constexpr uint16_t kLong = 4;
  constexpr uint16_t kRational = 5;
  constexpr uint16_t kResolutionUnitInch = 2;
  const uint32_t width = static_cast<uint32_t>(Width());
  const uint32_t height = static_cast<uint32_t>(Height());
  const uint32_t sampleBytes = static_cast<uint32_t>(bps) / 8;
  // File rows carry no padding, so the whole image is one strip of rowBytes * height bytes.
  const uint32_t rowBytes = width * uint32_t(spp) * sampleBytes;

  std::vector<uint8_t> head(kStripOffset, 0);
  // "II" declares little-endian fields, the order Put16 and Put32 write.
  head[0] = head[1] = 'I';
  Put16(head, 2, 42);
  Put32(head, 4, 8);
  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
  };
  // Tags must stay in ascending order. The 12 entries end at 10 + 12 * 12 = 154 and the link after
  // them at 158, just below the resolution at 160, so another entry needs the offsets above moved.
  const Entry entries[] = {
      {254, kLong, 1, 0},
      {256, kLong, 1, width},
      {257, kLong, 1, height},
      {258, kShort, uint32_t(spp), spp == 1 ? uint32_t(bps) : kBitsPerSampleAt},
      {259, kShort, 1, 1},
      {262, kShort, 1, spp == 1 ? 1u : 2u},
      {273, kLong, 1, kStripOffset},
      {277, kShort, 1, uint32_t(spp)},
      {279, kLong, 1, rowBytes * height},
      {282, kRational, 1, kXResolutionAt},
      {283, kRational, 1, kYResolutionAt},
      {296, kShort, 1, kResolutionUnitInch},
  };
  Put16(head, 8, static_cast<uint32_t>(std::size(entries)));
  size_t at = 10;
  for (const Entry& e : entries) {
    Put16(head, at, e.tag);
    Put16(head, at + 2, e.type);
    Put32(head, at + 4, e.count);
    // A short value sits in the first two bytes of the value field.
    if (e.type == kShort && e.count == 1)
      Put16(head, at + 8, e.value);
    else
      Put32(head, at + 8, e.value);
    at += 12;
  }
  Put32(head, at, 0);  // no further directory
  // A rational is a numerator and a denominator, here the resolution over 1.
  Put32(head, kXResolutionAt, static_cast<uint32_t>(XResolution()));
  Put32(head, kXResolutionAt + 4, 1);
  Put32(head, kYResolutionAt, static_cast<uint32_t>(YResolution()));
  Put32(head, kYResolutionAt + 4, 1);
  // With three samples the depths do not fit the entry's value field, so it points here; for grey
  // the entry holds the depth itself.
  for (int k = 0; k < 3; ++k) Put16(head, kBitsPerSampleAt + 2 * k, uint32_t(bps));
  if (!WriteAll(file, head.data(), head.size())) return false;

  std::vector<uint8_t> row(rowBytes);
  const size_t lineBytes = static_cast<uint32_t>(LineBytes());
  const size_t sync = static_cast<uint32_t>(Sync());
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = GetPtr() + y * lineBytes;
    if (spp == 3 && RGBOrder() == kLineInterleaved) {
      // TIFF rows are pixel-interleaved: gather the three plane rows.
      for (uint32_t x = 0; x < width; ++x)
        for (uint32_t k = 0; k < 3; ++k)
          std::memcpy(&row[(3 * x + k) * sampleBytes], line + k * sync + x * sampleBytes, sampleBytes);
    } else {
      std::memcpy(row.data(), line, rowBytes);
    }
    if (bps == 16) {
      // 12-bit data scaled to the 16-bit range.
      for (uint32_t i = 0; i < width * uint32_t(spp); ++i) {
        uint16_t v;
        std::memcpy(&v, &row[2 * i], 2);
        // Done on the row copy, so the image keeps its values: 0x0FFF becomes 0xFFF0.
        v = static_cast<uint16_t>(v << 4);
        std::memcpy(&row[2 * i], &v, 2);
      }
    }
    if (!WriteAll(file, row.data(), row.size())) return false;
  }
  return true;
}
