// Tone tables: building a curve from brightness and contrast, and applying
// one table per colour to an image.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "extlibs/export.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int32_t kTableLength = 256;
constexpr int32_t kTable12Length = 4096;
constexpr int32_t kTable16Length = 65536;
constexpr int32_t kModeColour = 24;
constexpr int32_t kModeGrey = 8;
constexpr int32_t kModeGrey12 = 12;
constexpr int32_t kModeGrey16 = 16;
constexpr int32_t kModeHalftone = 129;
constexpr int32_t kModeLineArt = 1;
constexpr int32_t kMinContrast = 1;
constexpr int32_t kMaxContrast = 7;
constexpr int32_t kContrastMask = 0xFFFF;
// The mode's additions the kind of page is read without.
constexpr int32_t kModeSmoothed = 0x100;
constexpr int32_t kModeTextEnhanced = 0x200;
// A negative page's brightness comes with this added.
constexpr int32_t kNegativeBrightness = 0x10000;
constexpr int32_t kGammaMinBrightness = -128;
constexpr int32_t kGammaMaxBrightness = 127;
// Slope of the curve about mid-grey for contrast steps 1..7.
constexpr double kSlope[] = {0.55, 0.7, 0.85, 1.0, 1.2, 1.45, 1.75};
constexpr double kMid = 127.5;

// Line art is thresholded afterwards, so its curve works on the middle
// tones harder; halftone keeps a little of the highlights.
double Curve(int32_t mode, double x, int32_t brightness, int32_t contrast) {
  double slope = kSlope[contrast - kMinContrast];
  if (mode == kModeLineArt) slope *= 1.25;
  double y = (x - kMid) * slope + kMid + brightness;
  if (mode == kModeHalftone) y += 4;
  return y;
}

bool KnownLength(int32_t length) {
  return length == kTableLength || length == kTable12Length || length == kTable16Length;
}

bool KnownPixelBits(int32_t bits) {
  for (int32_t sample : {8, 12, 16})
    if (bits == sample || bits == 3 * sample) return true;
  return false;
}

// A 12- or 16-bit sample's entry: only the low 12 bits count at 12 bits.
template <int Bits>
inline uint8_t Map(const uint8_t* table, const uint8_t* sample) {
  uint16_t v;
  std::memcpy(&v, sample, sizeof v);
  if constexpr (Bits == 12) v &= 0x0FFF;
  return table[v];
}

template <int Bits>
void MapRows(const ImageView& src, const ImageView& dst, const ZerudGammaParam& p) {
  const size_t w = size_t(src.width);
  // Forward through each row: the 8-bit output never overtakes the 16-bit
  // input it lies over.
  for (int y = 0; y < src.lines; ++y) {
    for (int k = 0; k < src.Planes(); ++k) {
      const uint8_t* in = src.Row(y, k);
      uint8_t* out = dst.Row(y, k);
      if (src.samples == 1 || src.planar) {
        const uint8_t* t = p.table[src.planar ? k : 0];
        for (size_t x = 0; x < w; ++x) out[x] = Map<Bits>(t, in + 2 * x);
      } else {
        for (size_t x = 0; x < w; ++x)
          for (size_t c = 0; c < 3; ++c) out[3 * x + c] = Map<Bits>(p.table[c], in + 6 * x + 2 * c);
      }
    }
  }
}

// Bytes through tables, `count` bytes from `in` to `out`: byte i through
// table[i % 3] (one table given three times for one table throughout).
// `in` and `out` are the same bytes or do not overlap.
struct TableRun {
  const uint8_t* in;
  uint8_t* out;
  size_t count;
  const uint8_t* table[3];
};

using MapFn = void (*)(const TableRun&);

void MapPlain(const TableRun& r) {
  const uint8_t* __restrict t0 = r.table[0];
  const uint8_t* __restrict t1 = r.table[1];
  const uint8_t* __restrict t2 = r.table[2];
  const size_t n = r.count;
  size_t i = 0;
  if (t0 == t1 && t1 == t2) {
    for (; i < n; ++i) r.out[i] = t0[r.in[i]];
    return;
  }
  for (; i + 3 <= n; i += 3) {
    r.out[i] = t0[r.in[i]];
    r.out[i + 1] = t1[r.in[i + 1]];
    r.out[i + 2] = t2[r.in[i + 2]];
  }
  for (; i < n; ++i) r.out[i] = r.table[i % 3][r.in[i]];
}

#if defined(__x86_64__) || defined(__i386__)
#define ZERUD_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A whole table in four registers.
struct WideTable {
  __m512i q[4];
};

ZERUD_VBMI inline WideTable LoadTable(const uint8_t* t) {
  WideTable w;
  for (int k = 0; k < 4; ++k) w.q[k] = _mm512_loadu_si512(t + 64 * k);
  return w;
}

// Each byte of `v` through the table: its low seven bits pick an entry of
// the table's first or second half, its top bit the half.
ZERUD_VBMI inline __m512i Look(const WideTable& t, __m512i v) {
  const __m512i low = _mm512_permutex2var_epi8(t.q[0], v, t.q[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.q[2], v, t.q[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// 64 bytes at a time, the last few under a mask. With three tables each
// vector is looked up in all three and the bytes taken by their place: a
// vector's first byte moves on one colour from one vector to the next
// (64 = 3 * 21 + 1).
ZERUD_VBMI void MapVbmi(const TableRun& r) {
  const size_t n = r.count;
  const bool one = r.table[0] == r.table[1] && r.table[1] == r.table[2];
  const WideTable t0 = LoadTable(r.table[0]);
  const WideTable t1 = one ? t0 : LoadTable(r.table[1]);
  const WideTable t2 = one ? t0 : LoadTable(r.table[2]);
  // Bytes of colour 1 and of colour 2 in a vector whose first byte is of
  // colour `phase`.
  __mmask64 second[3] = {0, 0, 0}, third[3] = {0, 0, 0};
  for (int phase = 0; phase < 3; ++phase)
    for (int i = 0; i < 64; ++i) {
      const int colour = (phase + i) % 3;
      if (colour == 1) second[phase] |= __mmask64{1} << i;
      if (colour == 2) third[phase] |= __mmask64{1} << i;
    }
  int phase = 0;
  for (size_t i = 0; i < n; i += 64) {
    const __mmask64 keep = n - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(keep, r.in + i);
    __m512i m = Look(t0, v);
    if (!one) {
      m = _mm512_mask_blend_epi8(second[phase], m, Look(t1, v));
      m = _mm512_mask_blend_epi8(third[phase], m, Look(t2, v));
      phase = phase == 2 ? 0 : phase + 1;
    }
    _mm512_mask_storeu_epi8(r.out + i, keep, m);
  }
}

#undef ZERUD_VBMI
#endif

// The kernel for this processor, chosen once a call.
MapFn PickMap() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    return &MapVbmi;
#endif
  return &MapPlain;
}

// Rows of bytes through the tables: the vector kernel where a row's output
// is its input or lies apart from it, byte by byte where one overlaps the
// other otherwise (each byte then reads what the bytes before it wrote).
void MapRow(MapFn map, const uint8_t* in, uint8_t* out, size_t n, const uint8_t* t0,
            const uint8_t* t1, const uint8_t* t2) {
  const TableRun run{in, out, n, {t0, t1, t2}};
  const auto a = reinterpret_cast<uintptr_t>(in), b = reinterpret_cast<uintptr_t>(out);
  if (a == b || a + n <= b || b + n <= a)
    map(run);
  else
    MapPlain(run);
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t GetGammaData(uint8_t* table, int32_t length, int32_t bitsPerPixel,
                                      int32_t mode, int32_t brightness, int32_t contrast) {
  zerud::BeginCall();
  contrast &= kContrastMask;
  if (!table || !KnownLength(length) || !KnownPixelBits(bitsPerPixel)) return Fail(kZerudBadBlock);
  if (mode & ~(kModeSmoothed | kModeTextEnhanced | 0xFF)) return Fail(kZerudBadBlock);
  const bool textEnhanced = (mode & kModeTextEnhanced) != 0;
  mode &= 0xFF;
  // The deeper samples' grey tones are grey.
  if (mode == kModeGrey12 || mode == kModeGrey16) mode = kModeGrey;
  if (mode != kModeColour && mode != kModeGrey && mode != kModeHalftone && mode != kModeLineArt)
    return Fail(kZerudBadBlock);
  if (textEnhanced && mode == kModeLineArt) mode = kModeGrey;
  const bool negative = brightness > kGammaMaxBrightness;
  if (negative) brightness -= kNegativeBrightness;
  if (brightness < kGammaMinBrightness || brightness > kGammaMaxBrightness)
    return Fail(kZerudBadBlock);
  // The caller complements a negative page's table: brightening it here
  // would darken the page it delivers.
  if (negative) brightness = -brightness;
  contrast = std::clamp(contrast, kMinContrast, kMaxContrast);
  // The curve goes over what the table already holds (an identity from the
  // caller, or a curve of its own).
  for (int32_t i = 0; i < length; ++i)
    table[i] = Clamp8(int(std::lround(Curve(mode, table[i], brightness, contrast))));
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t GammaFuncEx(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                     const ZerudGammaParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudGammaParam) || !p->table[0]) return Fail(kZerudBadBlock);
  ImageView src, dst;
  const int32_t rc = CheckImages(srcInfo, dstInfo, ImageRules{}, &src, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (dst.width != src.width || dst.lines != src.lines || dst.samples != src.samples ||
      dst.planar != src.planar)
    return Fail(kZerudTooSmall);
  if (src.samples == 3 && (!p->table[1] || !p->table[2])) return Fail(kZerudBadBlock);
  const size_t w = size_t(src.width);
  const MapFn map = PickMap();
  // Colours whose tables hold the same curve (the usual case) go through
  // one table: an interleaved row is then one run of bytes.
  const uint8_t *tr = p->table[0], *tg = p->table[1], *tb = p->table[2];
  if (src.samples == 3 && !src.planar) {
    if (tg != tr && std::memcmp(tg, tr, size_t{kTableLength}) == 0) tg = tr;
    if (tb != tr && std::memcmp(tb, tr, size_t{kTableLength}) == 0) tb = tr;
  }
  for (int y = 0; y < src.lines; ++y) {
    if (src.samples == 1) {
      const uint8_t* t = p->table[0];
      MapRow(map, src.Row(y), dst.Row(y), w, t, t, t);
    } else if (src.planar) {
      for (int k = 0; k < 3; ++k) {
        const uint8_t* t = p->table[k];
        MapRow(map, src.Row(y, k), dst.Row(y, k), w, t, t, t);
      }
    } else {
      MapRow(map, src.Row(y), dst.Row(y), 3 * w, tr, tg, tb);
    }
  }
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t GammaFunc16Ex(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                       const ZerudGammaParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudGammaParam) || !p->table[0]) return Fail(kZerudBadBlock);
  if (!srcInfo || !dstInfo) return Fail(kZerudBadImage);
  const int32_t bits = srcInfo->bitsPerSample;
  if (bits != 12 && bits != 16) return Fail(kZerudUnsupported);
  // The samples are 16-bit words either way.
  ZerudImageInfo words = *srcInfo;
  words.bitsPerSample = 16;
  ImageRules srcRules;
  srcRules.allow8 = false;
  srcRules.allow16 = true;
  ImageView src, dst;
  const int32_t rc = CheckImages(&words, srcRules, &src, dstInfo, ImageRules{}, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (dst.width != src.width || dst.lines != src.lines || dst.samples != src.samples ||
      dst.planar != src.planar)
    return Fail(kZerudTooSmall);
  // Over the source, a destination row may not start behind its source row.
  if (SameData(src, dst) && dst.rowBytes > src.rowBytes) return Fail(kZerudTooSmall);
  if (src.samples == 3 && (!p->table[1] || !p->table[2])) return Fail(kZerudBadBlock);
  if (bits == 12)
    MapRows<12>(src, dst, *p);
  else
    MapRows<16>(src, dst, *p);
  return kZerudOk;
}
