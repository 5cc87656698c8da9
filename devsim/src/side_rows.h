// A side of a fed sheet whose pixels are decoded as the reading head comes
// to them rather than all at once: a page's image is 26 MB at 300 dpi in
// colour, and a scan reads it top to bottom, so only the rows the lines in
// flight read need to be in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "devsim/sheet.h"
#include "plain_png.h"

namespace devsim {

// Rows of a side's image (8-bit RGB) as a reader sees them: row r lies in
// slot r % slots, `stride` bytes a slot. A whole image is one slot a row.
struct SideView {
  const uint8_t* data = nullptr;
  size_t size = 0;  // bytes at data
  size_t stride = 0;
  uint32_t slots = 0;
  const uint8_t* Row(uint32_t r) const { return data + size_t{r % slots} * stride; }
};

// The view of an image held whole.
SideView WholeView(const SheetSide& side);

// Whether a side has pixels to read: whole, or decoded as they are read.
bool HasPixels(const SheetSide& side);

class SideRows {
 public:
  // The rows of a plain PNG (see ReadPlainPng): takes its bytes and keeps
  // them. Null, the bytes left where they are, for any other file.
  static SideRowsRef Open(std::vector<uint8_t>* bytes);
  ~SideRows();
  SideRows(const SideRows&) = delete;
  SideRows& operator=(const SideRows&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

  // How many rows a reader may need at once, from the lowest row it has not
  // released: set before the first rows are asked for. A reader that asks
  // for more, for rows it released, or that never set it, gets the whole
  // image decoded apart: always the right pixels, only more memory.
  void Hold(uint32_t rows);
  // Rows `first` to `last` (within the image), decoded; the view holds them
  // until rows from `first` on are released.
  SideView Rows(uint32_t first, uint32_t last);
  // Rows before `row` are not asked for again: their memory may be used for
  // rows further down.
  void Release(uint32_t row);

  // For the tests: whether the image was decoded whole, and the bytes of
  // pixels held.
  bool Whole() const;
  size_t PixelBytes() const;

 private:
  friend class SideRowsRef;
  SideRows() = default;
  // With the lock held.
  SideView RingView() const;
  SideView DecodeWhole();
  void DecodeThrough(uint32_t last);

  std::atomic<uint32_t> refs_{1};  // the SideRowsRefs that hold it
  std::vector<uint8_t> bytes_;  // the file, read by the decoders
  uint32_t width_ = 0, height_ = 0;
  size_t rowBytes_ = 0;

  mutable std::mutex mutex_;  // guards everything below
  PlainPngRows decoder_;
  uint32_t slots_ = 0;      // 0 until Hold
  size_t stride_ = 0;
  std::vector<uint8_t> ring_;
  uint32_t decoded_ = 0;    // rows decoded into the ring
  uint32_t released_ = 0;   // rows before it are not asked for again
  bool damaged_ = false;    // the rest of the rows read as white paper
  bool whole_ = false;
  std::vector<uint8_t> image_;  // when whole_
};

}  // namespace devsim
