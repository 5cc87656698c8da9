// Placing two page images side by side on one: the two halves of a
// folded spread become the one page the application receives.
#include "FilterProcess/SideBySide.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "FilterProcess/DebugDump.h"
#include "TovClassLib/ImageInfo.h"
#include "TovClassLib/LargeBuffer.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace sidebyside {

namespace {

// Bits count from the most significant end, so bit 0 is the leftmost pixel. For n = 10 the byte is
// 1 and the mask 0x20. The other seven bits keep their value, which lets two halves share a byte.
inline void PutBit(uint8_t* buffer, uint64_t n, bool on) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (n % 8));
  if (on)
    buffer[n / 8] |= mask;
  else
    buffer[n / 8] &= static_cast<uint8_t>(~mask);
}

inline bool GetBit(const uint8_t* buffer, uint64_t n) { return (buffer[n / 8] >> (7 - n % 8)) & 1u; }

// A leading part byte bit by bit, whole bytes at once, the rest bit by bit.
void FillBits(uint8_t* buffer, uint64_t offset, uint64_t count, bool on) {
  // Past this point count is at least 9. Aligning takes at most 7 bits, so the run cannot end
  // inside the leading part byte.
  if (count <= 8) {
    for (uint64_t i = 0; i < count; ++i) PutBit(buffer, offset + i, on);
    return;
  }
  while (offset % 8 != 0 && count > 0) {
    PutBit(buffer, offset++, on);
    --count;
  }
  // Offset is now a multiple of 8. A run of 30 bits from bit 13 has set 3 bits singly, takes 3
  // whole bytes from byte 2 and leaves 3 bits from bit 40.
  const uint64_t bytes = count / 8;
  std::memset(buffer + offset / 8, on ? 0xFF : 0x00, bytes);
  offset += bytes * 8;
  count -= bytes * 8;
  for (uint64_t i = 0; i < count; ++i) PutBit(buffer, offset + i, on);
}

}  // namespace

// The source is read from its bit 0 while the destination may start inside a byte, so the bits are
// moved singly. Destination bits outside the run stay as they were.
void CopyBits(uint8_t* destination, uint64_t offset, const uint8_t* source, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) PutBit(destination, offset + i, GetBit(source, i));
}

void SetBits(uint8_t* buffer, uint64_t offset, uint64_t count) { FillBits(buffer, offset, count, true); }

void ClearBits(uint8_t* buffer, uint64_t offset, uint64_t count) { FillBits(buffer, offset, count, false); }

}  // namespace sidebyside

namespace {

constexpr const char* kUnit = "FilterProcess";
// The joined rows wait in memory up to this much, then in a temporary file.
constexpr uint32_t kRowStoreMemory = 32u << 20;
constexpr long kBackgroundBlack = 1;

void Trace(int line, const char* name) { TraceFormat("%s(%d) : %s", kUnit, line, name); }

// The line number and name go only to the trace; what the caller catches is the bare int code.
[[noreturn]] void SideBySideFail(int line, const char* name, int code) {
  Trace(line, name);
  throw code;
}

// The bytes of a row's pixels: a pixel-interleaved colour row holds every
// sample, a plane row one.
uint64_t RowPixelBits(const CImageInfo& image) {
  // The result is in bits, and callers round it up to bytes. Negative widths or depths count as 0.
  uint64_t bits = uint64_t(std::max(image.Width(), 0)) * uint64_t(std::max(image.Bps(), 0));
  if (image.RGBOrder() != kLineInterleaved) bits *= uint64_t(std::max(image.Spp(), 1));
  return bits;
}

// With line-interleaved colour each sample of a line is a row of its own: 100 lines of 3 samples
// give 300 rows.
int32_t RowsOf(const CImageInfo& image) {
  return image.RGBOrder() == kLineInterleaved ? image.Height() * image.Spp() : image.Height();
}

}  // namespace

// Joins the halves row by row into a store, frees both inputs, then builds the result from the
// store. A missing half returns the other unchanged, and two missing halves return null.
SDK_DRIVERC::FilterImage SDK_DRIVERC::PutImageOnSide(FilterImage left, FilterImage right, int alignment,
                                                     long colour) {
  TraceFormat("PutImageOnSide background color is %ld(%s)", colour, colour == 0 ? "White" : "not white");
  if (!left) return right;
  if (!right) return left;
  try {
    DebugDump(*this, left.get(), "DebugTulvekLeft");
    DebugDump(*this, right.get(), "DebugTulvekRight");
    if (left->Bps() != right->Bps()) SideBySideFail(4591, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    if (left->Spp() != right->Spp()) SideBySideFail(4593, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    if (left->RGBOrder() != right->RGBOrder())
      SideBySideFail(4595, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    // The left half is converted to the right's polarity, so the flag read from left further down
    // holds for both halves. Only one-bit pixels can be converted this way.
    if (left->Polarity() != right->Polarity()) {
      if (left->Bpp() != 1) SideBySideFail(4605, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
      left->Invert();
      left->SetPolarityFlag(right->Polarity());
    }
    const int32_t bits = left->Bps();
    if (bits != 8 && bits != 1) SideBySideFail(4720, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    const int32_t width = left->Width() + right->Width();
    const int32_t height = std::max(left->Height(), right->Height());
    const bool chunky = left->RGBOrder() != kLineInterleaved && left->Spp() == 3;
    const uint64_t rowBits = uint64_t(bits) * uint64_t(width) * (chunky ? 3 : 1);
    // Bit 0 of alignment selects byte-aligned lines, otherwise lines are padded to 4 bytes. 1001
    // one-bit pixels take 126 or 128 bytes.
    const uint64_t lineBytes = (alignment & 1) ? (rowBits + 7) / 8 : (rowBits + 31) / 32 * 4;
    if (lineBytes > INT32_MAX) SideBySideFail(4629, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
    const uint64_t leftBytes = (RowPixelBits(*left) + 7) / 8, rightBytes = (RowPixelBits(*right) + 7) / 8;
    std::vector<uint8_t> row;
    try {
      // Each half is rounded up to bytes separately, so their sum can exceed the line: 9 + 9
      // one-bit pixels fit in 3 bytes, but the halves count 2 + 2.
      row.assign(std::max(lineBytes, leftBytes + rightBytes), 0);
    } catch (const std::bad_alloc&) {
      SideBySideFail(4629, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
    }
    // Only the value 1 gives black; every other colour gives white.
    const uint8_t backgroundByte = colour == kBackgroundBlack ? 0x00 : 0xFF;
    // A bilevel image's dark dots are set unless its polarity flag says
    // that white is set.
    const bool backgroundBit = left->Polarity() == (colour == kBackgroundBlack);
    const int32_t leftRows = RowsOf(*left), rightRows = RowsOf(*right);
    const int32_t rows = std::max(leftRows, rightRows);
    CLargeBuffer store;
    store.SetMemoryLimit(kRowStoreMemory);
    for (int32_t r = 0; r < rows; ++r) {
      // Clears what the previous row left, so alignment padding is written as zeros.
      std::fill(row.begin(), row.end(), uint8_t{0});
      // Once the shorter half runs out of rows its pointer is null, and its area is filled with
      // background.
      const uint8_t* leftRow = r < leftRows ? left->GetPtr() + size_t(r) * size_t(left->Sync()) : nullptr;
      const uint8_t* rightRow = r < rightRows ? right->GetPtr() + size_t(r) * size_t(right->Sync()) : nullptr;
      if (bits == 8) {
        if (leftRow)
          std::memcpy(row.data(), leftRow, leftBytes);
        else
          std::memset(row.data(), backgroundByte, leftBytes);
        if (rightRow)
          std::memcpy(row.data() + leftBytes, rightRow, rightBytes);
        else
          std::memset(row.data() + leftBytes, backgroundByte, rightBytes);
      } else {
        // The left half must come first: its whole-byte copy also brings the unused bits of its
        // last byte, which the right half then overwrites from bit `at` on.
        if (leftRow)
          std::memcpy(row.data(), leftRow, leftBytes);
        else
          std::memset(row.data(), backgroundBit ? 0xFF : 0x00, leftBytes);
        const uint64_t at = uint64_t(left->Width());
        if (rightRow)
          sidebyside::CopyBits(row.data(), at, rightRow, uint64_t(right->Width()));
        else if (backgroundBit)
          sidebyside::SetBits(row.data(), at, uint64_t(right->Width()));
        else
          sidebyside::ClearBits(row.data(), at, uint64_t(right->Width()));
      }
      store.Write(row.data(), static_cast<uint32_t>(lineBytes));
    }
    // These values are taken before the resets below, since the result needs them after both
    // inputs are gone.
    const int32_t resolutionX = left->XResolution(), resolutionY = left->YResolution();
    const int32_t spp = left->Spp(), order = left->RGBOrder();
    const bool polarity = left->Polarity();
    // Freeing the inputs before the joined image is allocated keeps all three from being in memory
    // together.
    left.reset();
    right.reset();
    auto joined = std::make_unique<CImageInfo>();
    try {
      joined->CreateImageSync(width, static_cast<int32_t>(lineBytes), height, bits, spp, order);
    } catch (int) {
      SideBySideFail(4729, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
    }
    // A null buffer is accepted only when there are no rows to read back.
    if (!joined->GetPtr() && rows > 0) SideBySideFail(4729, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
    joined->SetResolution(resolutionX, resolutionY);
    joined->SetPolarityFlag(polarity);
    // Rows are read back in the order they were written, lineBytes at a time, so the store must be
    // rewound first.
    store.SetPointer(0);
    const size_t sync = size_t(joined->Sync());
    for (int32_t r = 0; r < rows; ++r) store.Read(joined->GetPtr() + size_t(r) * sync, static_cast<uint32_t>(lineBytes));
    return joined;
  } catch (int) {
    Trace(4741, "nErr");
    throw;
  }
}
