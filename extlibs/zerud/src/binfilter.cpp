// The 1-bit filters of a bilevel page: notch erase, dust erase and
// thin-line increase in one 3 x 3 pass, and the isolated-dot eraser. Both
// take a page in pieces: the lines whose neighbourhood reaches into the
// next piece are held back and come out with it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"

namespace zerud {
namespace {

enum Phase { kStart, kCont, kEnd, kWhole };

// Pixels as bytes, 1 for ink: the piece's rows and the rows around them.
struct Grid {
  int width = 0;
  int lines = 0;
  std::vector<uint8_t> px;
  uint8_t At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= lines ? 0 : px[size_t(y) * size_t(width) + size_t(x)];
  }
  uint8_t* Row(int y) { return px.data() + size_t(y) * size_t(width); }
};

// What a page keeps between its pieces: its ink rows not yet given out
// (`held`) and, above them, the rows already given out that their
// neighbourhood still reaches (`context`).
struct PieceState {
  int width = 0;
  std::vector<uint8_t> context;  // rows of width bytes
  std::vector<uint8_t> held;
  int ContextRows() const { return width ? int(context.size() / size_t(width)) : 0; }
  int HeldRows() const { return width ? int(held.size() / size_t(width)) : 0; }
};

HandleTable<PieceState>& BinfilterStates() {
  static HandleTable<PieceState> table;
  return table;
}

void Unpack(const ImageView& v, int line, bool inkIsSet, uint8_t* out) {
  const uint8_t* row = v.Row(line);
  for (int x = 0; x < v.width; ++x) {
    const bool set = (row[x >> 3] >> (7 - (x & 7))) & 1;
    out[x] = set == inkIsSet ? 1 : 0;
  }
}

void Pack(const uint8_t* ink, int width, bool inkIsSet, uint8_t* row) {
  std::memset(row, inkIsSet ? 0x00 : 0xFF, size_t((width + 7) / 8));
  for (int x = 0; x < width; ++x)
    if (ink[x] != 0) row[x >> 3] ^= uint8_t(0x80 >> (x & 7));
}

// The piece-wise frame of both filters. `reach` is how many rows above and
// below a row its result depends on; `filter` computes the result rows
// [first, first + count) of a grid whose rows outside it are page white
// only where the page ends. Returns the number of lines given out, or the
// error.
template <class Filter>
int32_t RunPiece(Phase phase, ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                 uint32_t* handle, bool inkIsSet, int reach, Filter filter) {
  ImageRules bits1;
  bits1.allow1 = true;
  bits1.allow8 = false;
  bits1.allowColour = false;
  bits1.allowEmpty = phase != kWhole;
  ImageView src;
  int32_t rc = CheckImage(srcInfo, bits1, &src);
  if (rc != kZerudOk) return Fail(rc);
  // A page's first piece starts afresh; later ones need its state.
  std::shared_ptr<PieceState> state;
  if (phase == kCont || phase == kEnd) {
    state = *handle ? BinfilterStates().Find(*handle) : nullptr;
    if (!state) return Fail(kZerudBadState);
    if (src.lines > 0 && src.width != state->width) return Fail(kZerudBadImage);
  } else {
    if (*handle) BinfilterStates().Remove(*handle);
    *handle = 0;
    if (src.Empty() && phase == kStart) return Fail(kZerudBadImage);
    state = std::make_shared<PieceState>();
    state->width = src.width;
  }
  const int width = state->width;
  const int contextRows = state->ContextRows(), heldRows = state->HeldRows();
  const int total = heldRows + src.lines;
  const bool last = phase == kEnd || phase == kWhole;
  const int out = last ? total : std::max(0, total - reach);
  // Without a destination the call only tells how many lines it gives.
  if (!dstInfo) return out;
  ImageView dst;
  ImageRules dstRules = bits1;
  dstRules.allowEmpty = true;
  rc = CheckImage(dstInfo, dstRules, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (out > 0 && (dst.width != width || dst.lines < out)) return Fail(kZerudTooSmall);

  Grid grid;
  grid.width = width;
  grid.lines = contextRows + total;
  try {
    grid.px.resize(size_t(grid.lines) * size_t(width));
  } catch (const std::bad_alloc&) {
    return Fail(kZerudNoMemory);
  }
  std::copy(state->context.begin(), state->context.end(), grid.px.begin());
  std::copy(state->held.begin(), state->held.end(), grid.px.begin() + ptrdiff_t(state->context.size()));
  for (int y = 0; y < src.lines; ++y) Unpack(src, y, inkIsSet, grid.Row(contextRows + heldRows + y));

  Grid result;
  result.width = width;
  result.lines = out;
  result.px.assign(size_t(out) * size_t(width), 0);
  if (out > 0) filter(grid, contextRows, out, result);
  for (int y = 0; y < out; ++y) Pack(result.Row(y), width, inkIsSet, dst.Row(y));
  dstInfo->lines = out;

  if (last) {
    if (*handle) BinfilterStates().Remove(*handle);
    *handle = 0;
    return out;
  }
  // Keep the rows not given out and the given-out rows they reach.
  const int firstHeld = contextRows + out;
  const int firstContext = std::max(0, firstHeld - reach);
  state->context.assign(grid.px.begin() + ptrdiff_t(size_t(firstContext) * size_t(width)),
                        grid.px.begin() + ptrdiff_t(size_t(firstHeld) * size_t(width)));
  state->held.assign(grid.px.begin() + ptrdiff_t(size_t(firstHeld) * size_t(width)), grid.px.end());
  if (!*handle) {
    *handle = BinfilterStates().Add(state);
    if (!*handle) return Fail(kZerudNoMemory);
  }
  return out;
}

// ------------------------------------------------------------ 1-bit filters

constexpr int32_t kNotchErase = 0x3;
constexpr int32_t kDustErase = 0xC;
constexpr int32_t kThinLine = 0x300;
constexpr int kMaxPasses = 3;

bool CheckBinFilter(const ZerudBinFilterParam* p) {
  return p && p->size == sizeof(ZerudBinFilterParam) &&
         (p->mode & ~(kNotchErase | kDustErase | kThinLine)) == 0 && p->passes >= 1 &&
         p->passes <= kMaxPasses;
}

// One pass over rows [from, to) of `in` into the same rows of `out`.
void BinFilterPass(const Grid& in, int32_t mode, int from, int to, Grid& out) {
  for (int y = from; y < to; ++y) {
    uint8_t* o = out.Row(y);
    for (int x = 0; x < in.width; ++x) {
      const uint8_t l = in.At(x - 1, y), r = in.At(x + 1, y), u = in.At(x, y - 1),
                    d = in.At(x, y + 1);
      const int sides = l + r + u + d;
      uint8_t v = in.At(x, y);
      if (v) {
        // A dust dot has no ink around it; a burr sticks out of a straight
        // edge by one pixel: one side of ink whose own neighbours across
        // are ink too.
        const bool alone = sides == 0 && !in.At(x - 1, y - 1) && !in.At(x + 1, y - 1) &&
                           !in.At(x - 1, y + 1) && !in.At(x + 1, y + 1);
        bool burr = false;
        if (sides == 1) {
          if (u || d) {
            const int ny = u ? y - 1 : y + 1;
            burr = in.At(x - 1, ny) && in.At(x + 1, ny);
          } else {
            const int nx = l ? x - 1 : x + 1;
            burr = in.At(nx, y - 1) && in.At(nx, y + 1);
          }
        }
        if (((mode & kDustErase) && alone) || ((mode & kNotchErase) && burr)) v = 0;
      } else {
        // A notch is white with ink on three sides; a stroke grows to the
        // right and downwards where that closes no gap.
        if ((mode & kNotchErase) && sides >= 3) v = 1;
        if ((mode & kThinLine) && ((l && !r) || (u && !d))) v = 1;
      }
      o[x] = v;
    }
  }
}

int32_t BinFilterPiece(Phase phase, ZerudImageInfo* dst, const ZerudImageInfo* src,
                       ZerudBinFilterParam* p) {
  BeginCall();
  if (!CheckBinFilter(p)) return Fail(kZerudBadBlock);
  const int32_t mode = p->mode, passes = p->passes;
  return RunPiece(phase, dst, src, &p->handle, p->inkIsSet != 0, passes,
                  [mode, passes](const Grid& grid, int first, int count, Grid& result) {
                    // Each pass needs the rows around it as the last pass
                    // left them: run every pass over the whole grid.
                    Grid a = grid, b = grid;
                    for (int i = 0; i < passes; ++i) {
                      BinFilterPass(a, mode, 0, a.lines, b);
                      std::swap(a, b);
                    }
                    std::copy(a.px.begin() + ptrdiff_t(size_t(first) * size_t(a.width)),
                              a.px.begin() + ptrdiff_t(size_t(first + count) * size_t(a.width)),
                              result.px.begin());
                  });
}

// ------------------------------------------------------------ isolated dots

// The largest dot, in pixels across, at a resolution: about a quarter of a
// millimetre.
int DotSize(int xResolution) { return std::max(1, (xResolution > 0 ? xResolution : 300) / 100); }

// Whether the ink pixel (x, y) lies in a dot: a group of ink that fits in a
// size x size box with white all around it.
bool InDot(const Grid& g, const std::vector<uint16_t>& inkBefore, int x, int y, int size) {
  // Ink in [x0, x1) of row y, by the row's running counts; outside is white.
  auto rowInk = [&](int row, int x0, int x1) {
    if (row < 0 || row >= g.lines) return false;
    x0 = std::max(0, x0);
    x1 = std::min(g.width, x1);
    if (x0 >= x1) return false;
    const uint16_t* counts = inkBefore.data() + size_t(row) * size_t(g.width + 1);
    return counts[x1] != counts[x0];
  };
  for (int by = y - size + 1; by <= y; ++by) {
    for (int bx = x - size + 1; bx <= x; ++bx) {
      // The ring around [bx, bx + size) x [by, by + size).
      if (rowInk(by - 1, bx - 1, bx + size + 1) || rowInk(by + size, bx - 1, bx + size + 1)) continue;
      bool side = false;
      for (int row = by; row < by + size && !side; ++row)
        side = g.At(bx - 1, row) || g.At(bx + size, row);
      if (!side) return true;
    }
  }
  return false;
}

int32_t EraseDotPiece(Phase phase, ZerudImageInfo* dst, const ZerudImageInfo* src,
                      ZerudEraseDotParam* p) {
  BeginCall();
  if (!p || p->size != sizeof(ZerudEraseDotParam)) return Fail(kZerudBadBlock);
  const int size = DotSize(src ? src->xResolution : 0);
  return RunPiece(phase, dst, src, &p->handle, p->inkIsSet != 0, size + 1,
                  [size](const Grid& grid, int first, int count, Grid& result) {
                    const size_t stride = size_t(grid.width) + 1;
                    std::vector<uint16_t> inkBefore(stride * size_t(grid.lines), 0);
                    for (int y = 0; y < grid.lines; ++y) {
                      uint16_t* counts = inkBefore.data() + size_t(y) * stride;
                      for (int x = 0; x < grid.width; ++x)
                        counts[x + 1] = uint16_t(counts[x] + grid.At(x, y));
                    }
                    for (int y = 0; y < count; ++y) {
                      uint8_t* out = result.Row(y);
                      for (int x = 0; x < grid.width; ++x)
                        out[x] = grid.At(x, first + y) && !InDot(grid, inkBefore, x, first + y, size);
                    }
                  });
}

int32_t ReleasePieces(uint32_t* handle) {
  if (*handle) BinfilterStates().Remove(*handle);
  *handle = 0;
  return kZerudOk;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t BinFilterStart(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                        ZerudBinFilterParam* p) {
  return BinFilterPiece(kStart, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t BinFilterCont(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                       ZerudBinFilterParam* p) {
  return BinFilterPiece(kCont, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t BinFilterEnd(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                      ZerudBinFilterParam* p) {
  return BinFilterPiece(kEnd, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t BinFilter(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                   ZerudBinFilterParam* p) {
  return BinFilterPiece(kWhole, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t ReleaseBinFilterHandle(ZerudBinFilterParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudBinFilterParam)) return Fail(kZerudBadBlock);
  return ReleasePieces(&p->handle);
}

VX_EXTLIB_EXPORT int32_t EraseDotStart(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                       ZerudEraseDotParam* p) {
  return EraseDotPiece(kStart, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t EraseDotCont(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                      ZerudEraseDotParam* p) {
  return EraseDotPiece(kCont, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t EraseDotEnd(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                     ZerudEraseDotParam* p) {
  return EraseDotPiece(kEnd, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t EraseDot(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                  ZerudEraseDotParam* p) {
  return EraseDotPiece(kWhole, dst, src, p);
}
VX_EXTLIB_EXPORT int32_t ReleaseEraseDotHandle(ZerudEraseDotParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudEraseDotParam)) return Fail(kZerudBadBlock);
  return ReleasePieces(&p->handle);
}
