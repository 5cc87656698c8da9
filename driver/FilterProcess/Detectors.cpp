// The detectors over the image library.
#include "FilterProcess/Detectors.h"

#include <algorithm>
#include <cstring>

namespace {

// Block offsets of the blank-page test.
constexpr int kFirstValue = 20, kCountLimit = 22, kSecondValue = 12, kPolarity = 24;
// Stored as 16 bits at offset 22, between the 16-bit first value at 20 and the polarity word at
// 24; a 4-byte write here would run into the polarity.
constexpr uint16_t kCountLimitValue = 30000;

// Words of the page-edge block.
constexpr int kEdgeMinWidth = 8, kEdgeMinLength = 9, kEdgeLevel = 10;
constexpr int kEdgeBlockWords = 12;

// Words and phases of the sheet finder's block.
constexpr int kSheetState = 1, kSheetPhase = 2, kSheetCorners = 3;
// Find runs the phases 0, 1 and 5 in that order on one block; phase 4 is left to the destructor.
constexpr int32_t kSheetInit = 0, kSheetFirst = 1, kSheetRelease = 4, kSheetResult = 5;

// Words of the outline block.
constexpr int kOutlineWidth = 1, kOutlineLength = 2, kOutlineLevel = 8, kOutlineOffset = 9;
constexpr int kOutlineBlockWords = 11;

}  // namespace

// ------------------------------------------------------------ CZerudDetector

CZerudDetector::CZerudDetector() { m_Library.Load(); }

CZerudDetector::~CZerudDetector() = default;

ImageRequestParam* CZerudDetector::GetRequest() { return DetectorRequest(RequestResolution()); }

// ------------------------------------------------------------ CBlankPageLibrary

CBlankPageLibrary::CBlankPageLibrary(int32_t first, int32_t second, bool polarity) {
  m_pfnIsBlankPageEx2 = Bind<TestProc>("IsBlankPageEx2");
  WriteWord(0, kBlockBytes);
  // Only the low 16 bits are kept, so 70000 would be stored as 4464.
  const uint16_t firstValue = static_cast<uint16_t>(first);
  std::memcpy(m_Block + kFirstValue, &firstValue, sizeof firstValue);
  std::memcpy(m_Block + kCountLimit, &kCountLimitValue, sizeof kCountLimitValue);
  WriteWord(kSecondValue, second);
  WriteWord(kPolarity, polarity ? 1 : 0);
}

// Offsets count bytes, not words, and memcpy makes any alignment acceptable. An offset whose four
// bytes do not fit inside the block reads as 0.
int32_t CBlankPageLibrary::ReadWord(int offset) const {
  int32_t value = 0;
  if (offset >= 0 && offset + 4 <= kBlockBytes) std::memcpy(&value, m_Block + offset, sizeof value);
  return value;
}

// A word that would not fit entirely inside the block is silently dropped.
void CBlankPageLibrary::WriteWord(int offset, int32_t value) {
  if (offset >= 0 && offset + 4 <= kBlockBytes) std::memcpy(m_Block + offset, &value, sizeof value);
}

int32_t CBlankPageLibrary::Test(const CImageDescriptor* descriptor) {
  // The library reads the flag as "ink is dark" for grey samples, the
  // opposite of what the flag records for them.
  if (descriptor && descriptor->lBps != 1) WriteWord(kPolarity, ReadWord(kPolarity) ? 0 : 1);
  return m_pfnIsBlankPageEx2(descriptor, m_Block);
}

// ------------------------------------------------------------ CPageEdgeLibrary

CPageEdgeLibrary::CPageEdgeLibrary(bool width) {
  m_pfnDetect = Bind<DetectProc>(width ? "DetectWidth" : "DetectWaku");
  // Both are required, whichever the page edge uses.
  Bind<DetectProc>(width ? "DetectWaku" : "DetectWidth");
  // Word 0 holds the block's size in bytes, here 12 words or 48.
  m_Block[0] = kEdgeBlockWords * static_cast<int32_t>(sizeof(int32_t));
}

// The library's four values are copied into the object, and a null answer counts as an empty
// rectangle. Each axis falls back by itself: with width 0 and height 3000 found, left and width
// come from the default while top and height stay as found. The returned reference is to the
// stored result, so later Enlarge and ClipTo calls show through it.
const CPageEdgeLibrary::Rect& CPageEdgeLibrary::Detect(const CImageDescriptor* descriptor) {
  const int32_t* found = m_pfnDetect(descriptor, m_Block);
  m_Result = found ? Rect{found[0], found[1], found[2], found[3]} : Rect{};
  if (m_Result.width == 0) {
    m_Result.left = m_Default.left;
    m_Result.width = m_Default.width;
  }
  if (m_Result.height == 0) {
    m_Result.top = m_Default.top;
    m_Result.height = m_Default.height;
  }
  return m_Result;
}

// Takes effect at the next Detect; a result already stored is not changed.
void CPageEdgeLibrary::SetDefault(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_Default = {left, top, width, height};
}

void CPageEdgeLibrary::SetMinimum(int32_t width, int32_t length) {
  m_Block[kEdgeMinWidth] = width;
  m_Block[kEdgeMinLength] = length;
}

void CPageEdgeLibrary::SetLevel(int32_t percent) { m_Block[kEdgeLevel] = percent; }

// Moves all four edges outwards, hence the doubled growth: left 100 and width 800 with dx 10
// become 90 and 820. Nothing is bounded here; ClipTo does that.
void CPageEdgeLibrary::Enlarge(int32_t dx, int32_t dy) {
  m_Result.left -= dx;
  m_Result.top -= dy;
  m_Result.width += 2 * dx;
  m_Result.height += 2 * dy;
}

void CPageEdgeLibrary::ClipTo(const Rect& bound) {
  // The far edges are taken before left and top move, since they depend on the old origin. Left
  // -10 and width 100 against a bound from 0 to 80 give right 80, left 0 and width 80.
  const int32_t right = std::min(m_Result.left + m_Result.width, bound.left + bound.width);
  const int32_t bottom = std::min(m_Result.top + m_Result.height, bound.top + bound.height);
  m_Result.left = std::max(m_Result.left, bound.left);
  m_Result.top = std::max(m_Result.top, bound.top);
  // Without an overlap the difference is negative, and the size becomes 0.
  m_Result.width = std::max(0, right - m_Result.left);
  m_Result.height = std::max(0, bottom - m_Result.top);
}

// ------------------------------------------------------------ COutlineLibrary

COutlineLibrary::COutlineLibrary() {
  m_pfnDetectOutline = Bind<ImageProc>("DetectOutline");
  m_pfnImageMask = Bind<ImageProc>("ImageMask");
  m_pfnReleaseOutline = Bind<ReleaseProc>("ReleaseOutline");
  m_Block[0] = kOutlineBlockWords * static_cast<int32_t>(sizeof(int32_t));
}

// Detection, masking and release all pass the same block, so anything the library records there
// carries over between them. The release is called even if no detection ran.
COutlineLibrary::~COutlineLibrary() { m_pfnReleaseOutline(m_Block); }

bool COutlineLibrary::DetectOutline(CImageDescriptor* descriptor) {
  // The library returns 0 for success, which becomes true here.
  return m_pfnDetectOutline(descriptor, m_Block) == 0;
}

bool COutlineLibrary::ImageMask(CImageDescriptor* descriptor) {
  return m_pfnImageMask(descriptor, m_Block) == 0;
}

void COutlineLibrary::SetSizes(int32_t width, int32_t length) {
  m_Block[kOutlineWidth] = width;
  m_Block[kOutlineLength] = length;
}

void COutlineLibrary::SetLevelOffset(int32_t level, int32_t offset) {
  m_Block[kOutlineLevel] = level;
  m_Block[kOutlineOffset] = offset;
}

// ------------------------------------------------------------ CSheetFinder

CSheetFinder::CSheetFinder() {
  m_pfnDetect = Bind<DetectProc>("DetectSlantAndSize");
  m_Block[0] = kBlockWords * static_cast<int32_t>(sizeof(int32_t));
}

CSheetFinder::~CSheetFinder() {
  // A state word other than 0 means the library has left something in the block to release; a
  // finder that was never used skips the call. The release phase takes no image.
  if (m_Block[kSheetState] != 0) {
    m_Block[kSheetPhase] = kSheetRelease;
    m_pfnDetect(nullptr, m_Block);
  }
}

// Failure in any of the three phases returns false and leaves the corners untouched. The block is
// not released here, so the destructor still does it after an early return.
bool CSheetFinder::Find(const CImageDescriptor* descriptor, Corners* corners) {
  if (!descriptor || !corners) return false;
  // The whole page is described first, then read as one piece.
  CImageDescriptor page = *descriptor;
  // Clearing the data fields on a copy leaves the caller's descriptor whole for the two later
  // calls, which need its pixels.
  page.lpData = nullptr;
  page.dwDataSize = 0;
  m_Block[kSheetPhase] = kSheetInit;
  if (m_pfnDetect(&page, m_Block) != 0) return false;
  m_Block[kSheetPhase] = kSheetFirst;
  if (m_pfnDetect(descriptor, m_Block) != 0) return false;
  m_Block[kSheetPhase] = kSheetResult;
  if (m_pfnDetect(descriptor, m_Block) != 0) return false;
  // Words 3 to 10 hold the four corners as consecutive pairs.
  const int32_t* c = m_Block + kSheetCorners;
  *corners = Corners{{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}};
  return true;
}
