// sklev: slant measure and removal over the page geometry: the sheet's
// outline on the dark path or the slant of the text lines, then the page
// turned straight.
#include "extlibs/sklev.h"

#include <cmath>

#include "extlibs/export.h"
#include "pagegeom.h"

namespace {

// What the last sk_lev of this thread found.
struct SlantState {
  // Set by skv_modeset and kept from call to call, while sk_lev resets the other fields each time.
  int32_t mode = 0;
  double slant = 0;
  int32_t width = 0, height = 0;
  int32_t left = 0, top = 0;
  int32_t method = 0;
};
// Per thread, so the mode must be set and the results read on the thread that calls sk_lev.
thread_local SlantState state;

constexpr int32_t kInfoWords = 7;
constexpr int32_t kMethodOutline = 1;
constexpr int32_t kMethodText = 2;

bool RasterOf(uint8_t* data, int32_t bytesPerLine, int32_t width, int32_t lines, int32_t bits,
              pagegeom::Raster* r) {
  r->data = data;
  r->width = width;
  r->height = lines;
  r->bytesPerLine = bytesPerLine;
  // The line-sequential code is not itself a bit count; it is translated into 24 bits with the
  // planar flag.
  r->planar = bits == kSklevBits24LineSequential;
  r->bitsPerPixel = r->planar ? 24 : bits;
  return r->Valid();
}

}  // namespace

VX_EXTLIB_EXPORT int32_t skv_modeset(int32_t mode) {
  state.mode = mode < 0 ? 0 : mode;
  return state.mode;
}

VX_EXTLIB_EXPORT int32_t sk_lev(uint8_t* in, uint8_t* out, int32_t bytesPerLine, int32_t width,
                                int32_t lines, int32_t bits, int32_t level) {
  // Cleared before the arguments are tested, so after any failure the getters give zeros and not
  // the previous page's results.
  state.slant = 0;
  state.width = state.height = state.left = state.top = state.method = 0;
  pagegeom::Raster src, dst;
  if (!RasterOf(in, bytesPerLine, width, lines, bits, &src) ||
      !RasterOf(out, bytesPerLine, width, lines, bits, &dst) || in == out)
    return kSklevBadArgument;
  // The deep flag must agree with the raster: one-bit pages need it off, all other depths need it
  // on.
  const bool deep = (state.mode & kSklevModeDeep) != 0;
  if (deep != (src.bitsPerPixel != 1)) return kSklevBadArgument;
  if (state.mode & kSklevModeOutline) {
    pagegeom::SheetOutline o;
    if (!pagegeom::FindSheet(src, &o)) return kSklevNoSlant;
    // The sheet straight, its top left corner at the output's.
    if (!pagegeom::Turn(src, o.centreX, o.centreY, dst, o.width / 2, o.height / 2, o.skewDegrees,
                        true))
      return kSklevBadArgument;
    // Results are stored only once the turn has succeeded.
    state.slant = o.skewDegrees;
    state.width = static_cast<int32_t>(std::lround(o.width));
    state.height = static_cast<int32_t>(std::lround(o.height));
    // This is the edge of the straightened sheet around its centre, not a corner of the slanted
    // one: centre 1000 and width 1600 give 200.
    state.left = static_cast<int32_t>(std::lround(o.centreX - o.width / 2));
    state.top = static_cast<int32_t>(std::lround(o.centreY - o.height / 2));
    state.method = kMethodOutline;
    return 0;
  }
  double skew = 0;
  if (!pagegeom::FindTextSkew(src, level, &skew)) return kSklevNoSlant;
  // Turns about the middle of the page into an output of equal size, so width and lines are
  // reported unchanged and left and top stay 0.
  if (!pagegeom::Turn(src, width / 2.0, lines / 2.0, dst, width / 2.0, lines / 2.0, skew, false))
    return kSklevBadArgument;
  state.slant = skew;
  state.width = width;
  state.height = lines;
  state.method = kMethodText;
  return 0;
}

VX_EXTLIB_EXPORT double get_slant() { return state.slant; }
VX_EXTLIB_EXPORT int32_t skv_getwidth() { return state.width; }
VX_EXTLIB_EXPORT int32_t skv_getheight() { return state.height; }

VX_EXTLIB_EXPORT int32_t skv_getinfo(int32_t* info) {
  if (!info) return kSklevBadArgument;
  // The first word is the size of the block in bytes, 28, and the slant is in hundredths of a
  // degree, so 1.25 becomes 125. The caller must provide room for seven words.
  const int32_t words[kInfoWords] = {kInfoWords * 4,
                                     static_cast<int32_t>(std::lround(state.slant * 100)),
                                     state.width,
                                     state.height,
                                     state.left,
                                     state.top,
                                     state.method};
  for (int i = 0; i < kInfoWords; ++i) info[i] = words[i];
  return 0;
}
