// Binarisation: line art by a fixed threshold, halftone by error diffusion
// whose error runs on from one piece of a page to the next, and adaptive
// binarisation for text. A set bit is ink (black), as the image chain's
// one-bit rasters hold it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"
#include "threshold.h"

namespace zerud {
namespace {

constexpr int kLineArt = 0;
constexpr int kHalftone = 1;
constexpr int kAdaptive = 8;
// Adaptive: the sensitivity's default and range, and the window, about a
// twentieth of an inch across.
constexpr int kDefaultSensitivity = 4;
constexpr int kMaxSensitivity = 31;
constexpr int kSensitivityScale = 40;  // 4 gives Sauvola's usual 0.1
constexpr int kWindowPerInch = 20;
constexpr double kDeviationRange = 128;
constexpr double kFlatDeviation = 16;
// The threshold at which halftone keeps the grey level as it is.
constexpr int kNeutralThreshold = 132;
constexpr int kWhite = 255;

// What a halftone page carries from one piece to the next: the error
// owed to the next line (in 1/16 units) and the direction of the next line.
struct DiffusionState {
  std::vector<int32_t> error;  // width + 2, index x + 1
  bool reverse = false;
};

HandleTable<DiffusionState>& States() {
  static HandleTable<DiffusionState> table;
  return table;
}

bool CheckBlock(const ZerudBinalizeParam* p) {
  return p && p->size == sizeof(ZerudBinalizeParam) &&
         (p->mode == kLineArt || p->mode == kHalftone || p->mode == kAdaptive) && p->threshold >= 0 &&
         p->threshold <= 256 &&
         (p->mode != kAdaptive || (p->threshold2 >= 0 && p->threshold2 <= kMaxSensitivity));
}

// The piece binarised against each pixel's surroundings within the piece.
int32_t Adaptive(const ImageView& src, const ImageView& dst, const ZerudBinalizeParam* p) {
  std::vector<uint8_t> grey;
  GreyRows rows;
  rows.width = src.width;
  rows.rows.resize(size_t(src.lines));
  if (src.bits == 8 && src.samples == 1) {
    for (int y = 0; y < src.lines; ++y) rows.rows[size_t(y)] = src.Row(y);
  } else {
    grey.resize(size_t(src.width) * size_t(src.lines));
    for (int y = 0; y < src.lines; ++y) {
      uint8_t* row = grey.data() + size_t(y) * size_t(src.width);
      ReadBrightness(src, y, Brightness::Luma, row);
      rows.rows[size_t(y)] = row;
    }
  }
  AdaptiveParams a;
  const int dpi = src.xResolution > 0 ? src.xResolution : 300;
  a.radius = std::max(2, dpi / kWindowPerInch / 2);
  a.sensitivity = double(p->threshold2 ? p->threshold2 : kDefaultSensitivity) / kSensitivityScale;
  a.range = kDeviationRange;
  a.minDeviation = kFlatDeviation;
  a.globalLevel = p->threshold;
  for (int y = 0; y < dst.lines; ++y) std::memset(dst.Row(y), 0, (size_t(dst.width) + 7) / 8);
  AdaptiveThreshold(rows, a, [&](int x, int y) { dst.Row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7)); });
  return kZerudOk;
}

void PackLineArt(const uint8_t* grey, int width, int threshold, uint8_t* out) {
  const int bytes = (width + 7) / 8;
  std::memset(out, 0, size_t(bytes));
  for (int x = 0; x < width; ++x)
    if (grey[x] < threshold) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Floyd and Steinberg, serpentine. `carry` holds the error owed to this
// line and receives the one owed to the next.
void DiffuseLine(const uint8_t* grey, int width, int shift, DiffusionState* st, uint8_t* out,
                 std::vector<int32_t>* next) {
  std::fill(next->begin(), next->end(), 0);
  std::memset(out, 0, size_t((width + 7) / 8));
  int32_t* cur = st->error.data() + 1;
  int32_t* nxt = next->data() + 1;
  const int dir = st->reverse ? -1 : 1;
  int x = st->reverse ? width - 1 : 0;
  int32_t run = 0;  // error to the next pixel on this line, 1/16 units
  for (int i = 0; i < width; ++i, x += dir) {
    const int v = std::clamp(int(grey[x]) + shift, 0, kWhite) * 16 + cur[x] + run;
    const bool white = v >= 128 * 16;
    if (!white) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    const int e = v - (white ? kWhite * 16 : 0);
    run = (e * 7) / 16;
    nxt[x - dir] += (e * 3) / 16;
    nxt[x] += (e * 5) / 16;
    nxt[x + dir] += e / 16;
  }
  st->error.swap(*next);
  st->reverse = !st->reverse;
}

std::shared_ptr<DiffusionState> StateFor(ZerudBinalizeParam* p, int width) {
  std::shared_ptr<DiffusionState> st = p->handle ? States().Find(p->handle) : nullptr;
  if (st && st->error.size() == size_t(width) + 2) return st;
  if (st) States().Remove(p->handle);
  st = std::make_shared<DiffusionState>();
  st->error.assign(size_t(width) + 2, 0);
  p->handle = States().Add(st);  // 0 when full: the page goes on without a carry
  return st;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t BinalizeRectEx(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                        ZerudBinalizeParam* p) {
  zerud::BeginCall();
  if (!CheckBlock(p)) return Fail(kZerudBadBlock);
  ImageRules bits1;
  bits1.allow1 = true;
  bits1.allow8 = false;
  bits1.allowColour = false;
  ImageView src, dst;
  const int32_t rc = CheckImages(srcInfo, ImageRules{}, &src, dstInfo, bits1, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (dst.width != src.width || dst.lines != src.lines) return Fail(kZerudTooSmall);
  if (p->mode == kAdaptive) {
    try {
      return Adaptive(src, dst, p);
    } catch (const std::bad_alloc&) {
      return Fail(kZerudNoMemory);
    }
  }
  std::vector<uint8_t> grey(size_t(src.width));
  if (p->mode == kLineArt) {
    for (int y = 0; y < src.lines; ++y) {
      ReadBrightness(src, y, Brightness::Luma, grey.data());
      PackLineArt(grey.data(), src.width, p->threshold, dst.Row(y));
    }
    return kZerudOk;
  }
  std::shared_ptr<DiffusionState> st = StateFor(p, src.width);
  std::vector<int32_t> next(st->error.size());
  const int shift = kNeutralThreshold - p->threshold;
  for (int y = 0; y < src.lines; ++y) {
    ReadBrightness(src, y, Brightness::Luma, grey.data());
    DiffuseLine(grey.data(), src.width, shift, st.get(), dst.Row(y), &next);
  }
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t CreateBinalizeHandle(ZerudBinalizeParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudBinalizeParam)) return Fail(kZerudBadBlock);
  return kZerudOk;  // the carry is made by the first halftone piece, at its width
}

VX_EXTLIB_EXPORT int32_t ReleaseBinalizeHandle(ZerudBinalizeParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudBinalizeParam)) return Fail(kZerudBadBlock);
  if (p->handle) States().Remove(p->handle);
  p->handle = 0;
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t BrightnessToSlicelevel(int32_t brightness) {
  zerud::BeginCall();
  return std::clamp(brightness, 0, kWhite);
}
