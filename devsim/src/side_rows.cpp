#include "side_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "buffer_pool.h"

namespace devsim {
namespace {

// Bytes after each slot's row: the reading head reads a pixel's three bytes
// as a word, one byte past the row's last pixel, and that byte must not be
// one a decoder writes meanwhile.
constexpr size_t kSlotPad = 4;
// The decoder reads the row above the one it writes.
constexpr uint32_t kLeastSlots = 2;
// What rows past damage in the image data read as: white paper. The feeder
// checked the whole file when it was loaded, so only a file rewritten to
// the same size and time since reaches this.
constexpr uint8_t kWhiteByte = 0xFF;

}  // namespace

SideView WholeView(const SheetSide& side) {
  SideView v;
  v.data = side.rgb.data();
  v.size = side.rgb.size();
  v.stride = size_t{side.width} * 3;
  v.slots = std::max<uint32_t>(side.height, 1);
  return v;
}

bool HasPixels(const SheetSide& side) {
  if (side.width == 0 || side.height == 0) return false;
  if (side.rows) return side.rows->Width() == side.width && side.rows->Height() == side.height;
  return side.rgb.size() >= size_t{side.width} * side.height * 3;
}

SideRowsRef::SideRowsRef() noexcept = default;

SideRowsRef::SideRowsRef(SideRows* owned) : rows_(owned) {}

SideRowsRef::SideRowsRef(const SideRowsRef& other) noexcept : rows_(other.rows_) {
  if (rows_) rows_->refs_.fetch_add(1, std::memory_order_relaxed);
}

SideRowsRef::SideRowsRef(SideRowsRef&& other) noexcept : rows_(std::exchange(other.rows_, nullptr)) {}

SideRowsRef& SideRowsRef::operator=(const SideRowsRef& other) noexcept {
  SideRowsRef copy(other);
  std::swap(rows_, copy.rows_);
  return *this;
}

SideRowsRef& SideRowsRef::operator=(SideRowsRef&& other) noexcept {
  if (this != &other) {
    Drop();
    rows_ = std::exchange(other.rows_, nullptr);
  }
  return *this;
}

SideRowsRef::~SideRowsRef() { Drop(); }

void SideRowsRef::Drop() noexcept {
  if (rows_ && rows_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rows_;
  rows_ = nullptr;
}

SideRowsRef SideRows::Open(std::vector<uint8_t>* bytes) {
  SideRowsRef rows(new SideRows);
  rows->bytes_ = std::move(*bytes);
  // The decoder points into the bytes' buffer, which stays where it is.
  if (!rows->decoder_.Start(rows->bytes_)) {
    *bytes = std::move(rows->bytes_);
    return SideRowsRef();
  }
  rows->width_ = rows->decoder_.Width();
  rows->height_ = rows->decoder_.Height();
  rows->rowBytes_ = size_t{rows->width_} * 3;
  return rows;
}

SideRows::~SideRows() {
  GiveBuffer(std::move(ring_));
  GiveBuffer(std::move(image_));
  GiveBuffer(std::move(bytes_));
}

void SideRows::Hold(uint32_t rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (whole_) return;
  rows = std::clamp(rows, kLeastSlots, std::max(height_, kLeastSlots));
  if (rows <= slots_) return;
  if (decoded_ > 0) {
    // The rows decoded would have to move under a reader: held whole instead.
    DecodeWhole();
    return;
  }
  GiveBuffer(std::move(ring_));
  slots_ = rows;
  stride_ = rowBytes_ + kSlotPad;
  ring_ = TakeBuffer(size_t{slots_} * stride_);
  for (uint32_t s = 0; s < slots_; ++s) std::memset(ring_.data() + s * stride_ + rowBytes_, 0, kSlotPad);
}

SideView SideRows::Rows(uint32_t first, uint32_t last) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (whole_) return DecodeWhole();
  last = std::min(last, height_ - 1);
  first = std::min(first, last);
  // Rows from released_ on are intact: decoding a row writes over the one
  // `slots_` before it, and only up to released_ + slots_ - 1.
  if (slots_ == 0 || first < released_ || last >= uint64_t{released_} + slots_) return DecodeWhole();
  DecodeThrough(last);
  return RingView();
}

void SideRows::Release(uint32_t row) {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = std::max(released_, std::min(row, height_));
}

bool SideRows::Whole() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return whole_;
}

size_t SideRows::PixelBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ring_.size() + image_.size();
}

SideView SideRows::RingView() const {
  SideView v;
  v.data = ring_.data();
  v.size = ring_.size();
  v.stride = stride_;
  v.slots = slots_;
  return v;
}

void SideRows::DecodeThrough(uint32_t last) {
  for (; decoded_ <= last; ++decoded_) {
    const uint32_t y = decoded_;
    uint8_t* out = ring_.data() + size_t{y % slots_} * stride_;
    const uint8_t* above = y == 0 ? nullptr : ring_.data() + size_t{(y - 1) % slots_} * stride_;
    if (!damaged_ && !decoder_.Next(out, above)) damaged_ = true;
    if (damaged_) std::memset(out, kWhiteByte, rowBytes_);
  }
}

SideView SideRows::DecodeWhole() {
  if (!whole_) {
    whole_ = true;
    image_ = TakeBuffer(size_t{height_} * rowBytes_);
    PlainPngRows decoder;
    bool ok = decoder.Start(bytes_);
    for (uint32_t y = 0; y < height_; ++y) {
      uint8_t* out = image_.data() + size_t{y} * rowBytes_;
      ok = ok && decoder.Next(out, y == 0 ? nullptr : out - rowBytes_);
      if (!ok) std::memset(out, kWhiteByte, rowBytes_);
    }
  }
  SideView v;
  v.data = image_.data();
  v.size = image_.size();
  v.stride = rowBytes_;
  v.slots = height_;
  return v;
}

}  // namespace devsim
