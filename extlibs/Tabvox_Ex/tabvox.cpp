// Tabvox_Ex: the table binariser. A level per tile, read between the
// tiles' centres, decides each pixel of the page.
#include "extlibs/tabvox.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "extlibs/export.h"
#include "threshold.h"

namespace {

// About a fifth of an inch at the resolutions the driver scans text at.
constexpr int kTile = 64;
// Tiles with two classes closer than this take the page's level.
constexpr int kTileGap = 64;
constexpr int kNeutralBrightness = 128;

}  // namespace

VX_EXTLIB_EXPORT int32_t Table_Bina_Ex(TabvoxInput in, TabvoxOutput out, int32_t brightness) {
  if (!in.data || !out.data || in.width <= 0 || in.height <= 0 || in.left < 0 || in.top < 0 ||
      in.sync <= 0 || in.lines <= 0 || in.width > 0x10000 || in.left > in.sync - in.width ||
      in.top > in.lines - in.height || out.sync <= 0)
    return kTabvoxBadArgument;
  const size_t outBytes = (size_t(in.width) + 7) / 8;
  if (size_t(out.sync) < outBytes || uint64_t(out.sync) * uint64_t(in.height) > out.size)
    return kTabvoxTooSmall;
  const int shift = brightness >= 1 && brightness <= 255 ? (kNeutralBrightness - brightness) / 2 : 0;
  try {
    zerud::GreyRows rows;
    rows.width = in.width;
    rows.rows.resize(size_t(in.height));
    for (int y = 0; y < in.height; ++y)
      rows.rows[size_t(y)] = in.data + size_t(in.top + y) * size_t(in.sync) + size_t(in.left);
    const zerud::LevelTable levels(rows, kTile, kTile, kTileGap);
    for (int y = 0; y < in.height; ++y) {
      const uint8_t* src = rows.rows[size_t(y)];
      uint8_t* dst = out.data + size_t(y) * size_t(out.sync);
      std::memset(dst, 0xFF, size_t(out.sync));
      for (int x = 0; x < in.width; ++x)
        if (src[x] < levels.At(x, y) + shift) dst[x >> 3] ^= uint8_t(0x80 >> (x & 7));
    }
  } catch (const std::bad_alloc&) {
    return kTabvoxNoMemory;
  }
  return kTabvoxDone;
}
