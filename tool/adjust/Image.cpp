// The tool's images, the band queue and the bitmap writers.
#include "adjust/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "TovClassLib/SimpleFile.h"
#include "platform/tempfile.h"

namespace {

// Holds pixel images, joins page bands and writes bitmap files. An image keeps its record and
// memory block in step: Create sets both, Reset clears both and Take moves both to another image.
// The band queue uses Take on the way in and out and keeps the page's running height and size in
// its own record, from which Assemble sizes the joined image. SaveBmp and WriteBmpFile share the
// header helper and write to a temporary file that is renamed only after a successful close.
const tagTOVIMAGEINFO2 kDefaultInfo{};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// File header and information header of a bitmap, 54 bytes.
std::vector<uint8_t> BmpHeaders(uint32_t fileSize, uint32_t pixelOffset, int32_t width,
                                int32_t height, int32_t bitCount, uint32_t imageSize,
                                uint32_t pixelsPerMetre, uint32_t colours,
                                uint32_t coloursImportant) {
  std::vector<uint8_t> h;
  h.push_back('B');
  h.push_back('M');
  Put32(h, fileSize);
  Put32(h, 0);
  Put32(h, pixelOffset);
  Put32(h, 40);
  Put32(h, static_cast<uint32_t>(width));
  Put32(h, static_cast<uint32_t>(height));
  Put16(h, 1);
  Put16(h, static_cast<uint32_t>(bitCount));
  Put32(h, 0);
  Put32(h, imageSize);
  Put32(h, pixelsPerMetre);
  Put32(h, pixelsPerMetre);
  Put32(h, colours);
  Put32(h, coloursImportant);
  return h;
}

// A file written under a temporary name beside its place and renamed into
// place when whole, so that a failed write leaves no partial file.
class WholeFile {
 public:
  // The temporary file sits in the target's own folder so that the rename need not cross file
  // systems; a bare file name has an empty parent path and uses the current folder.
  explicit WholeFile(const char* path) : m_path(path) {
    std::filesystem::path folder = m_path.parent_path();
    m_temp = platform::MakeTempFileName("img", folder.empty() ? "." : folder);
  }
  ~WholeFile() {
    if (!m_temp.empty() && !m_done) {
      std::error_code ec;
      std::filesystem::remove(m_temp, ec);
    }
  }
  const std::filesystem::path& TempPath() const { return m_temp; }
  // Call it only after the file has been closed. When the rename fails m_done stays false and the
  // destructor removes the temporary file.
  bool Commit() {
    std::error_code ec;
    std::filesystem::rename(m_temp, m_path, ec);
    m_done = !ec;
    return m_done;
  }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_temp;
  bool m_done = false;
};

}  // namespace

CImage::~CImage() { Reset(); }

// m_bBlackIsOne lies outside the record, so it survives a Reset and therefore a Create.
void CImage::Reset() {
  m_Block.SetSize(0);
  static_cast<tagTOVIMAGEINFO2&>(*this) = kDefaultInfo;
}

// When it answers false the shape fields are already set, but lpData is null and dwDataSize 0, as
// Reset left them. Three separate planes of 100 bytes by 10 lines ask for 3000 bytes; with the
// samples together the same figures ask for 1000.
bool CImage::Create(int32_t width, int32_t lineBytes, int32_t height, int32_t bitsPerSample,
                    int32_t samplesPerPixel, int32_t planeOrder) {
  Reset();
  nWidth = width;
  nLineBytes = lineBytes;
  nHeight = height;
  nBitsPerSample = bitsPerSample;
  nSamplesPerPixel = samplesPerPixel;
  nPlaneOrder = planeOrder;
  if (lineBytes < 0 || height < 0 || samplesPerPixel < 0) return false;
  // A line holds every plane when they lie one after another: room for the
  // whole stride, or the last planes would run past the pixels.
  uint64_t stride = uint64_t(uint32_t(lineBytes));
  if (planeOrder == kPlanesPerLine) stride *= uint32_t(samplesPerPixel);
  uint64_t bytes = stride * uint32_t(height);
  if (bytes > UINT32_MAX) return false;
  return Allocate(static_cast<uint32_t>(bytes));
}

bool CImage::Allocate(uint32_t bytes) {
  if (!m_Block.SetSize(bytes)) return false;
  lpData = m_Block.GetData();
  dwDataSize = m_Block.GetSize();
  return true;
}

bool CImage::CreateLike(const CImage& other) {
  // The other's line length, so that stride and size come out as the other's.
  if (!Create(other.nWidth, other.nLineBytes, other.nHeight, other.nBitsPerSample,
              other.nSamplesPerPixel, other.nPlaneOrder))
    return false;
  m_bBlackIsOne = other.m_bBlackIsOne;
  SetResolution(other.nXResolution, other.nYResolution);
  return true;
}

void CImage::SetResolution(int32_t x, int32_t y) {
  nXResolution = x;
  nYResolution = y == -1 ? x : y;
}

// With separate planes nLineBytes covers one plane, so three planes of 100 bytes step 300. An
// order other than the two known ones answers -1, which makes SaveBmp copy nothing.
int32_t CImage::LineStride() const {
  if (nPlaneOrder == kPlanesTogether) return nLineBytes;
  if (nPlaneOrder == kPlanesPerLine) return nSamplesPerPixel * nLineBytes;
  return -1;
}

// x counts bytes, not pixels, and is not checked. With separate planes it reaches into the first
// one; plane p starts p * nLineBytes further on.
uint8_t* CImage::PixelAddress(int32_t x, int32_t y) const {
  return lpData + static_cast<ptrdiff_t>(y) * LineStride() + x;
}

void CImage::Take(CImage& other) {
  // Without this test an image given to itself would lose its own record below.
  if (&other == this) return;
  m_Block.Take(other.m_Block);
  m_bBlackIsOne = other.m_bBlackIsOne;
  static_cast<tagTOVIMAGEINFO2&>(*this) = other.Info();
  static_cast<tagTOVIMAGEINFO2&>(other) = kDefaultInfo;
  other.m_bBlackIsOne = false;
}

bool CImage::ExtractColumn(CMemoryBlock& block, int32_t x) const {
  if (nBitsPerSample != 8 || nSamplesPerPixel == 3) return false;
  if (nSamplesPerPixel != 1) return true;
  if (x < 0 || x >= nWidth || nHeight < 0) return false;
  if (!block.SetSize(static_cast<uint32_t>(nHeight))) return false;
  for (int32_t y = 0; y < nHeight; ++y) block.GetData()[y] = *PixelAddress(x, y);
  return true;
}

bool CImage::SaveBmp(const char* path) const {
  if (nWidth < 0 || nHeight < 0) return false;
  const int32_t bitCount = nBitsPerSample * nSamplesPerPixel;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, 16
  // bytes.
  const uint32_t rowBytes = static_cast<uint32_t>((int64_t(nWidth) * bitCount + 31) / 32 * 4);
  std::vector<uint8_t> palette;
  auto entry = [&](uint8_t v) { palette.insert(palette.end(), {v, v, v, 0}); };
  if (bitCount == 1) {
    // Entry 0 is the colour of a 0 bit, so the palette carries the meaning of the bits and the
    // rows are copied unchanged.
    entry(m_bBlackIsOne ? 255 : 0);
    entry(m_bBlackIsOne ? 0 : 255);
  } else if (bitCount == 4) {
    for (int i = 0; i < 16; ++i) entry(static_cast<uint8_t>(17 * i));
  } else if (bitCount == 8) {
    for (int i = 0; i < 256; ++i) entry(static_cast<uint8_t>(i));
  }
  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size());
  const uint32_t imageSize = uint32_t(nHeight) * rowBytes;
  std::vector<uint8_t> head =
      BmpHeaders(54 + paletteBytes + imageSize, 54 + paletteBytes, nWidth, nHeight, bitCount,
                 imageSize, 0, paletteBytes / 4, paletteBytes / 4);
  head.insert(head.end(), palette.begin(), palette.end());

  WholeFile whole(path);
  if (whole.TempPath().empty()) return false;
  const std::string temp = whole.TempPath().string();
  CSimpleFile file(temp.c_str());
  file.m_Params.dwCreationDisposition = CSimpleFile::kTruncateExisting;
  if (!file.Create()) return false;
  bool ok = file.Write(head.data(), uint32_t(head.size())) == head.size();
  std::vector<uint8_t> row(rowBytes);
  const int32_t plane = nLineBytes;
  for (int32_t y = nHeight - 1; ok && y >= 0; --y) {
    const uint8_t* line = PixelAddress(0, y);
    std::fill(row.begin(), row.end(), 0);
    if (nSamplesPerPixel == 3 && nPlaneOrder == kPlanesPerLine) {
      // Bitmaps store blue, green, red, so the third plane goes first: with planes of 100 bytes,
      // pixel 0 takes bytes 200, 100 and 0. The bound on rowBytes matters for samples of fewer
      // than 8 bits, whose rows are shorter.
      for (int32_t i = 0; i < nWidth && 3u * i + 2 < rowBytes && i < plane; ++i) {
        row[3 * i] = line[2 * plane + i];
        row[3 * i + 1] = line[plane + i];
        row[3 * i + 2] = line[i];
      }
    } else if (nSamplesPerPixel == 3 && nPlaneOrder == kPlanesTogether) {
      for (int32_t i = 0; i < nWidth && 3 * i + 2 < plane; ++i) {
        row[3 * i] = line[3 * i + 2];
        row[3 * i + 1] = line[3 * i + 1];
        row[3 * i + 2] = line[3 * i];
      }
    } else {
      int64_t n = (int64_t(nWidth) * nBitsPerSample + 7) / 8;
      n = std::min({n, int64_t(rowBytes), int64_t(LineStride())});
      if (n > 0) std::memcpy(row.data(), line, size_t(n));
    }
    ok = file.Write(row.data(), rowBytes) == rowBytes || rowBytes == 0;
  }
  // Close stands first so that it runs even after a failed write; its own failure also prevents
  // the rename.
  ok = file.Close() && ok;
  return ok && whole.Commit();
}

// The queue owns its nodes through raw pointers; popping them all is what frees them.
CImageBandQueue::~CImageBandQueue() {
  CImage band;
  while (Pop(band)) band.Reset();
}

// Empties the caller's band. Both allocations come before Take, so if one throws the band is still
// whole. The first band put into an empty queue sets the format; later bands only add height and
// bytes and are not compared with it.
bool CImageBandQueue::Push(CImage& band) {
  auto node = std::make_unique<Node>();
  node->pBand = std::make_unique<CImage>();
  node->pBand->Take(band);
  const CImage& b = *node->pBand;
  if (m_nCount == 0) {
    nWidth = b.nWidth;
    nLineBytes = b.nLineBytes;
    nBitsPerSample = b.nBitsPerSample;
    nSamplesPerPixel = b.nSamplesPerPixel;
    nPlaneOrder = b.nPlaneOrder;
    nXResolution = b.nXResolution;
    nYResolution = b.nYResolution;
  }
  nHeight += b.nHeight;
  dwDataSize += b.dwDataSize;
  Node* n = node.release();
  n->pPrev = m_pTail;
  (m_pTail ? m_pTail->pNext : m_pHead) = n;
  m_pTail = n;
  ++m_nCount;
  return true;
}

// Gives the oldest band and takes its height and bytes off the page totals. image is left alone
// when the queue is empty.
bool CImageBandQueue::Pop(CImage& image) {
  if (!m_pHead) return false;
  std::unique_ptr<Node> node(m_pHead);
  m_pHead = node->pNext;
  (m_pHead ? m_pHead->pPrev : m_pTail) = nullptr;
  --m_nCount;
  nHeight -= node->pBand->nHeight;
  dwDataSize -= node->pBand->dwDataSize;
  image.Take(*node->pBand);
  return true;
}

bool CImageBandQueue::Assemble(CImage& image) {
  // Must come before the first Pop, which shrinks the totals: bands of 100 and 60 lines need the
  // 160 still in nHeight. When it fails the queue keeps its bands.
  if (!image.CreateLike(*this)) return false;
  uint32_t at = 0;
  CImage band;
  while (Pop(band)) {
    // This test keeps at from passing dwDataSize, so the subtraction cannot wrap. On false the
    // bands popped so far are gone.
    if (band.dwDataSize > image.dwDataSize - at) return false;
    if (band.dwDataSize) std::memcpy(image.lpData + at, band.lpData, band.dwDataSize);
    at += band.dwDataSize;
  }
  return true;
}

int WriteBmpFile(const char* path, const uint8_t* data, int32_t width, int32_t height,
                 int32_t dpi, int32_t bitCount, int32_t lineStep) {
  if (bitCount != 1 && bitCount != 8 && bitCount != 24) return -1;
  if (width < 0 || height < 0 || (height > 0 && !data)) return -1;
  // Dots per inch to pixels per metre: 300 becomes 3000000 / 254 = 11811.
  const uint32_t ppm = static_cast<uint32_t>(int64_t(dpi) * 10000 / 254);
  uint32_t rowBytes, sourceBytes, offset, fileSize, colours = 0;
  std::vector<uint8_t> palette;
  if (bitCount == 24) {
    rowBytes = (3u * width + 3) / 4 * 4;
    sourceBytes = 3u * width;
    offset = 54;
    fileSize = 54 + height * rowBytes;
  } else if (bitCount == 8) {
    rowBytes = (uint32_t(width) + 3) / 4 * 4;
    sourceBytes = uint32_t(width);
    offset = 1078;
    fileSize = 1078 + height * rowBytes;
    colours = 256;
    for (int i = 0; i < 256; ++i)
      palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  } else {
    sourceBytes = (uint32_t(width) + 7) / 8;
    rowBytes = (sourceBytes + 3) / 4 * 4;
    offset = 62;
    fileSize = 62 + height * ((uint32_t(width) + 31) / 32 * 4);
    colours = 2;
    palette = {0, 0, 0, 0, 255, 255, 255, 0};
  }
  std::vector<uint8_t> head =
      BmpHeaders(fileSize, offset, width, height, bitCount, 0, ppm, colours, 0);
  head.insert(head.end(), palette.begin(), palette.end());

  WholeFile whole(path);
  if (whole.TempPath().empty()) return -1;
  FILE* f = std::fopen(whole.TempPath().c_str(), "wb");
  if (!f) return -1;
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = height - 1; ok && y >= 0; --y) {
    const uint8_t* line = data + static_cast<ptrdiff_t>(y) * lineStep;
    std::fill(row.begin(), row.end(), 0);
    std::memcpy(row.data(), line, sourceBytes);
    // A 1 bit in the source is black, but palette entry 0 is the black one, so the bits are turned
    // over. The padding bytes stay 0.
    if (bitCount == 1)
      for (uint32_t i = 0; i < sourceBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    ok = std::fwrite(row.data(), 1, rowBytes, f) == rowBytes;
  }
  ok = std::fclose(f) == 0 && ok;
  return ok && whole.Commit() ? 0 : -1;
}
