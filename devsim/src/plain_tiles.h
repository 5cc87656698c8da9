// Which squares of a sheet's images are one colour throughout. Where the
// four image pixels around a sensor pixel's place are all one colour, their
// weighted mean is that colour whatever the weights, so the reading head
// fills such runs of a line without sampling them: most of a page is plain
// paper.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "devsim/sheet.h"

namespace devsim {

// The squares of one side's image, each looked at the first time a render
// asks about its band of rows; any thread may ask at any time.
class PlainTiles {
 public:
  static constexpr uint32_t kTile = 16;  // pixels along each edge of a square

  // `side` must outlive the tiles.
  explicit PlainTiles(const SheetSide& side);
  ~PlainTiles();
  PlainTiles(const PlainTiles&) = delete;
  PlainTiles& operator=(const PlainTiles&) = delete;

  // Whether every pixel of columns x0..x1 and rows y0..y1 (both ends
  // included, within the image) is one colour; that colour, red | green << 8
  // | blue << 16, in *rgb. False for an image the reading head does not
  // sample.
  bool Plain(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t* rgb) const;

 private:
  static constexpr uint32_t kMixed = 0xFFFFFFFFu;  // no colour has this value
  // Looks at band `ty` of squares the first time it is asked for.
  void MakeBand(uint32_t ty) const;

  const SheetSide& side_;
  uint32_t columns_ = 0, bands_ = 0;  // squares across and down
  // Per square, band by band: its one colour or kMixed; then, from
  // run_ on, how many squares from it to the right have that same colour
  // (itself included).
  mutable std::vector<uint32_t> table_;
  size_t run_ = 0;
  // Per band, whether it is made; the mutex lets one thread make it while
  // the others wait. The flag alone is read on every look-up.
  mutable std::unique_ptr<std::atomic<bool>[]> made_;
  mutable std::mutex making_;
};

// A sheet shared with the render, and its sides' squares.
struct SheetTiles {
  explicit SheetTiles(std::shared_ptr<const Sheet> s)
      : sheet(std::move(s)), front(sheet->front), back(sheet->back) {}
  const PlainTiles& Side(int side) const { return side == 0 ? front : back; }

  const std::shared_ptr<const Sheet> sheet;
  const PlainTiles front, back;
};

}  // namespace devsim
