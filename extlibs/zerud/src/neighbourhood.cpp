// The piece protocol of the 3 x 3 neighbourhood filters: lines shifted by
// the held one, filtered in place with the originals kept.
#include "neighbourhood.h"

#include <cstring>

namespace zerud {
namespace {

// The image's line pointers with the originals kept: lines are overwritten
// in place, so the two originals the next output needs are copied first.
class InPlaceLines {
 public:
  explicit InPlaceLines(const ImageView& v) : v_(v), ring_(3, std::vector<uint8_t>(v.lineBytes)) {}
  // Keeps line y's original before it is overwritten; returns the copy.
  const uint8_t* Keep(int y) {
    std::vector<uint8_t>& slot = ring_[size_t(y) % 3];
    std::memcpy(slot.data(), v_.Row(y), v_.lineBytes);
    return slot.data();
  }
  const uint8_t* Kept(int y) const { return ring_[size_t(y) % 3].data(); }

 private:
  const ImageView& v_;
  std::vector<std::vector<uint8_t>> ring_;
};

}  // namespace

HeldLines LayoutOf(const ImageView& v) {
  HeldLines page;
  page.width = v.width;
  page.samples = v.samples;
  page.planar = v.planar;
  page.rowBytes = v.rowBytes;
  page.lineBytes = v.lineBytes;
  return page;
}

void RunLines(HeldLines& page, const ImageView& src, const ImageView& dst, LineWork& work, bool flush) {
  InPlaceLines keep(src);
  std::vector<uint8_t> scratch(page.lineBytes);
  const int n = src.lines;
  // Line -1 (held) and its neighbour above.
  const uint8_t* above = page.hasAbove ? page.above.data() : page.held.data();
  int out = 0;
  if (page.holding) {
    const uint8_t* below = n > 0 ? src.Row(0) : page.held.data();
    work.Line(above, page.held.data(), below, scratch.data());
    if (n > 0) keep.Keep(0);
    std::memcpy(dst.Row(out++), scratch.data(), page.lineBytes);
  } else if (n > 0) {
    keep.Keep(0);
  }
  for (int y = 0; y < n; ++y) {
    // Filter source line y once line y + 1 is known, or at the end.
    const bool last = y + 1 == n;
    if (last && !flush) break;
    const uint8_t* mid = keep.Kept(y);
    const uint8_t* up = y > 0 ? keep.Kept(y - 1) : (page.holding ? page.held.data() : mid);
    const uint8_t* down = last ? mid : keep.Keep(y + 1);
    work.Line(up, mid, down, scratch.data());
    std::memcpy(dst.Row(out++), scratch.data(), page.lineBytes);
  }
  if (flush || n == 0) return;
  // The last line waits; the one above it (emitted already) stays known.
  if (n >= 2) {
    std::memcpy(page.above.data(), keep.Kept(n - 2), page.lineBytes);
    page.hasAbove = true;
  } else if (page.holding) {
    page.above.swap(page.held);
    page.hasAbove = true;
  }
  std::memcpy(page.held.data(), keep.Kept(n - 1), page.lineBytes);
  page.holding = true;
}

}  // namespace zerud
