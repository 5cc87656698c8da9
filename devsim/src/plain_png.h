// Reading the commonest sheet images, plain PNGs, in one pass per row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devsim/sheet.h"

namespace devsim {

// Decodes `bytes` into *side's pixels (8-bit RGB) and size when the file
// is a plain PNG: 8-bit grey or RGB, not interlaced, with no chunks before
// its image data but a pHYs, and every check (chunk CRCs, the zlib stream's
// header and check sum, the image data's length) as it should be. False,
// with *side as it was, for any other file: libpng's general reader then
// reads it or says what is wrong with it. The pixels are those libpng's
// reader gives for the same file; the resolution is the caller's to read.
bool ReadPlainPng(const std::vector<uint8_t>& bytes, SheetSide* side);

// A plain PNG decoded a row at a time, top to bottom, into 8-bit RGB: what
// ReadPlainPng does for the whole image, for a reader that keeps only the
// rows it needs. The bytes must outlive the decoder.
class PlainPngRows {
 public:
  PlainPngRows();
  ~PlainPngRows();
  PlainPngRows(const PlainPngRows&) = delete;
  PlainPngRows& operator=(const PlainPngRows&) = delete;

  // False when the bytes are not a plain PNG (see ReadPlainPng); its
  // chunks' check sums are checked here.
  bool Start(const std::vector<uint8_t>& bytes);
  uint32_t Width() const;
  uint32_t Height() const;
  // Decodes the next row into `out` (Width() * 3 bytes). `above` is the
  // row before as this decoder wrote it (ignored for the first row); it is
  // read, so it must be intact. False when the image data are damaged.
  bool Next(uint8_t* out, const uint8_t* above);
  // After the last row: whether the stream ends there and its check sum
  // holds.
  bool Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace devsim
