// The reading head: what each sensor pixel sees of the sheet, the white
// reference or the dark, through the analog model into the raw layout.
//
// Geometry. The front sensor's axis runs from its left end; the paper lies
// at leftMm across and leadMm down, then turns by its skew about its centre.
// The back sensor faces the other way: its axis starts at the front's right
// end. A sheet's back image is the back as one sees it after turning the
// sheet over about its long side, so the back streams carry that image
// unmirrored, its left edge SensorWidthMm() - leftMm - widthMm from the back
// sensor's left end, and the skew shows there the other way round.
#include "optics.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "plain_tiles.h"
#include "sensor_layout.h"
#include "side_rows.h"
#include "sensor_model.h"

namespace devsim {
namespace {

constexpr double kOpticsMmPerInch = 25.4;
// Reflectance against the white reference of the paper path behind the
// sheet (the sheet's own white is the sheet's): nearly black.
constexpr float kPathBackground = 0.04f;
constexpr double kOpticsPi = 3.14159265358979323846;

// Reflectance per colour of each pixel of one side's line.
struct LineReflectance {
  std::array<std::vector<float>, kColours> colour;
  void Resize(uint32_t pixels) {
    for (auto& c : colour) c.resize(pixels);
  }
  void Fill(float value) { Fill(0, colour[0].size(), value); }
  void Fill(size_t from, size_t to, float value) {
    for (auto& c : colour) std::fill(c.begin() + long(from), c.begin() + long(to), value);
  }
};

// Narrows [*begin, *end) to the pixels of 0 .. n-1 where `holds` is true.
// `holds` is monotone along the line (false then true, or true then
// false), so where it holds is one run, found by halving.
template <typename Holds>
void Narrow(size_t n, const Holds& holds, size_t* begin, size_t* end) {
  if (n == 0) return;
  const bool first = holds(size_t{0}), last = holds(n - 1);
  if (first && last) return;
  if (!first && !last) {
    *begin = *end = 0;
    return;
  }
  size_t lo = 0, hi = n - 1;  // holds(lo) == first, holds(hi) == last
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (holds(mid) == first ? lo : hi) = mid;
  }
  if (first)
    *end = std::min(*end, hi);
  else
    *begin = std::max(*begin, hi);
}

// A run of pixels along a line, each the bilinear mean of the four image
// pixels around its place: column c0 + dc * p and row r0 + dr * p (image
// coordinates plus one), in fixed point of 8 fraction bits.
struct BilinearRun {
  const uint8_t* data;  // RGB, row r in slot r % slots of `stride` bytes
  size_t size;          // bytes of data
  int32_t width, height;
  int32_t stride, slots;
  // A multiple of slots at or below every row the run reads, all of which
  // lie within slots of it: a row's slot is found without a division.
  int32_t base;
  double c0, dc, r0, dr;
  float scale;  // from the weighted sum to reflectance

  size_t SlotOf(int64_t row) const {
    const int64_t s = row - base;
    return static_cast<size_t>(s >= slots ? s - slots : s);
  }
};

// Whether the processor has the vector kernel's instructions; asked once.
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#define VX_AVX2 __attribute__((target("avx2"), always_inline)) inline

// (start + step * p) * fixed of the eight pixels pa, pb, truncated.
VX_AVX2 __m256i FixedPoint(__m256d start, __m256d step, __m256d pa, __m256d pb, __m256d fixed) {
  const __m256d a = _mm256_mul_pd(_mm256_add_pd(start, _mm256_mul_pd(step, pa)), fixed);
  const __m256d b = _mm256_mul_pd(_mm256_add_pd(start, _mm256_mul_pd(step, pb)), fixed);
  return _mm256_set_m128i(_mm256_cvttpd_epi32(b), _mm256_cvttpd_epi32(a));
}

// The two samples each of eight fixed-point positions (8 fraction bits)
// falls between, clamped to 0..last, and the second one's weight of 256.
struct Neighbours {
  __m256i first, second, weight;
};

VX_AVX2 Neighbours NeighboursOf(__m256i position, __m256i last) {
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i before = _mm256_sub_epi32(_mm256_srai_epi32(position, 8), one);
  return {_mm256_min_epi32(_mm256_max_epi32(before, _mm256_setzero_si256()), last),
          _mm256_min_epi32(_mm256_add_epi32(before, one), last),
          _mm256_and_si256(position, _mm256_set1_epi32(255))};
}

// The byte offset of pixel x of the row whose slot starts at byte `row`.
VX_AVX2 __m256i Offset(__m256i row, __m256i x) {
  return _mm256_add_epi32(row, _mm256_add_epi32(_mm256_add_epi32(x, x), x));
}

// The byte where the slot of each row starts (BilinearRun::SlotOf).
VX_AVX2 __m256i SlotStart(__m256i row, __m256i base, __m256i lastSlot, __m256i slots, __m256i stride) {
  const __m256i s = _mm256_sub_epi32(row, base);
  return _mm256_mullo_epi32(_mm256_sub_epi32(s, _mm256_and_si256(_mm256_cmpgt_epi32(s, lastSlot), slots)), stride);
}

// One channel's byte of each gathered word.
VX_AVX2 __m256i Channel(__m256i words, __m128i shift, __m256i byte) {
  return _mm256_and_si256(_mm256_srl_epi32(words, shift), byte);
}

// The word at each of the eight byte offsets. Loaded one by one: the
// vector gather instruction is slower than that on many processors.
VX_AVX2 __m256i Words(const uint8_t* data, __m256i offsets) {
  alignas(32) int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
  int32_t w[8];
  for (int i = 0; i < 8; ++i) std::memcpy(&w[i], data + at[i], sizeof w[i]);
  return _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// Eight pixels from the words at their four neighbours' byte offsets and
// the right and lower neighbours' weights, stored at pixel p of each colour.
VX_AVX2 void Blend8(const uint8_t* data, __m256i o00, __m256i o01, __m256i o10, __m256i o11,
                    __m256i fx, __m256i fy, __m256 scale, float* const* outs, size_t p) {
  const __m256i byte = _mm256_set1_epi32(255);
  const __m256i whole = _mm256_set1_epi32(256);
  const __m256i g00 = Words(data, o00), g01 = Words(data, o01);
  const __m256i g10 = Words(data, o10), g11 = Words(data, o11);
  const __m256i wx = _mm256_sub_epi32(whole, fx), wy = _mm256_sub_epi32(whole, fy);
  for (int c = 0; c < 3; ++c) {
    const __m128i shift = _mm_cvtsi32_si128(8 * c);
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(Channel(g00, shift, byte), wx),
                                         _mm256_mullo_epi32(Channel(g01, shift, byte), fx));
    const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(Channel(g10, shift, byte), wx),
                                            _mm256_mullo_epi32(Channel(g11, shift, byte), fx));
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(top, wy), _mm256_mullo_epi32(bottom, fy));
    _mm256_storeu_ps(outs[c] + p, _mm256_mul_ps(_mm256_cvtepi32_ps(sum), scale));
  }
}

#undef VX_AVX2

// The run's pixels from `p` to `end` eight at a time, each exactly as the
// pixel-by-pixel sampler makes it (the same double positions, the same
// integer weights, the same float product). Stops early where a pixel's
// last neighbour would be read as a whole word past the image's end; the
// first pixel it did not do.
__attribute__((target("avx2"))) size_t BilinearAvx2(const BilinearRun& k, size_t p, size_t end,
                                                     float* r, float* g, float* b) {
  const __m256d c0 = _mm256_set1_pd(k.c0), dc = _mm256_set1_pd(k.dc);
  const __m256d r0 = _mm256_set1_pd(k.r0), dr = _mm256_set1_pd(k.dr);
  const __m256d fixed = _mm256_set1_pd(256.0);
  const __m256d lanes = _mm256_set_pd(3, 2, 1, 0);
  const __m256d four = _mm256_set1_pd(4);
  const __m256i lastColumn = _mm256_set1_epi32(k.width - 1);
  const __m256i lastRow = _mm256_set1_epi32(k.height - 1);
  const __m256i base = _mm256_set1_epi32(k.base);
  const __m256i slots = _mm256_set1_epi32(k.slots);
  const __m256i lastSlot = _mm256_set1_epi32(k.slots - 1);
  const __m256i stride = _mm256_set1_epi32(k.stride);
  const __m256i lastWord = _mm256_set1_epi32(static_cast<int32_t>(k.size) - 4);
  const __m256 scale = _mm256_set1_ps(k.scale);
  float* outs[3] = {r, g, b};
  for (; p + 8 <= end; p += 8) {
    const __m256d pa = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(p)), lanes);
    const __m256d pb = _mm256_add_pd(pa, four);
    const Neighbours x = NeighboursOf(FixedPoint(c0, dc, pa, pb, fixed), lastColumn);
    const Neighbours y = NeighboursOf(FixedPoint(r0, dr, pa, pb, fixed), lastRow);
    const __m256i y0 = SlotStart(y.first, base, lastSlot, slots, stride);
    const __m256i y1 = SlotStart(y.second, base, lastSlot, slots, stride);
    const __m256i o00 = Offset(y0, x.first), o01 = Offset(y0, x.second);
    const __m256i o10 = Offset(y1, x.first), o11 = Offset(y1, x.second);
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(o11, lastWord)) != 0) break;
    Blend8(k.data, o00, o01, o10, o11, x.weight, y.weight, scale, outs, p);
  }
  return p;
}

// The columns a line reads, where its rows are the same all along it (a
// sheet fed straight): per pixel from `from`, the byte offsets in a row
// of the left and right neighbour and the weight of the right one, as
// BilinearAvx2 works them out. Lines of a straight sheet share them.
struct StraightColumns {
  double c0 = 0, dc = 0;
  int32_t width = 0;
  size_t from = 0, to = 0;  // the pixels they are for; none while from == to
  std::vector<int32_t> left, right, weight;  // indexed by pixel - from

  bool For(double c, double d, int32_t w, size_t a, size_t b) const {
    return from < to && c == c0 && d == dc && w == width && a == from && b == to;
  }
};

// Works out the columns of pixels `from` to `to` - 1 of a run; the run's
// rows do not matter.
__attribute__((target("avx2"))) void MakeStraightColumns(const BilinearRun& k, size_t from,
                                                          size_t to, StraightColumns* out) {
  const size_t n = to - from, padded = (n + 7) / 8 * 8;
  out->left.resize(padded);
  out->right.resize(padded);
  out->weight.resize(padded);
  const __m256d c0 = _mm256_set1_pd(k.c0), dc = _mm256_set1_pd(k.dc);
  const __m256d fixed = _mm256_set1_pd(256.0);
  const __m256d lanes = _mm256_set_pd(3, 2, 1, 0);
  const __m256d four = _mm256_set1_pd(4);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lastColumn = _mm256_set1_epi32(k.width - 1);
  for (size_t i = 0; i < padded; i += 8) {
    const __m256d pa = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(from + i)), lanes);
    const __m256d pb = _mm256_add_pd(pa, four);
    const Neighbours x = NeighboursOf(FixedPoint(c0, dc, pa, pb, fixed), lastColumn);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out->left.data() + i), Offset(zero, x.first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out->right.data() + i), Offset(zero, x.second));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out->weight.data() + i), x.weight);
  }
  out->c0 = k.c0;
  out->dc = k.dc;
  out->width = k.width;
  out->from = from;
  out->to = to;
}

// BilinearAvx2 for a run whose rows are the same at every pixel (dr 0),
// with its columns worked out before: the same pixels.
__attribute__((target("avx2"))) size_t BilinearStraightAvx2(const BilinearRun& k,
                                                            const StraightColumns& cols, size_t p,
                                                            size_t end, float* r, float* g, float* b) {
  // The rows as BilinearAvx2 finds them at every pixel: r0 + 0 * p is r0.
  const auto rf = static_cast<int32_t>(k.r0 * 256.0);
  const int32_t rt = (rf >> 8) - 1;
  const int32_t row0 = std::min(std::max(rt, 0), k.height - 1), row1 = std::min(rt + 1, k.height - 1);
  const __m256i y0 = _mm256_set1_epi32(static_cast<int32_t>(k.SlotOf(row0)) * k.stride);
  const __m256i y1 = _mm256_set1_epi32(static_cast<int32_t>(k.SlotOf(row1)) * k.stride);
  const __m256i fy = _mm256_set1_epi32(rf & 255);
  const __m256i lastWord = _mm256_set1_epi32(static_cast<int32_t>(k.size) - 4);
  const __m256 scale = _mm256_set1_ps(k.scale);
  float* outs[3] = {r, g, b};
  for (; p + 8 <= end; p += 8) {
    const size_t i = p - cols.from;
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.left.data() + i));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.right.data() + i));
    const __m256i fx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.weight.data() + i));
    const __m256i o00 = _mm256_add_epi32(y0, x0), o01 = _mm256_add_epi32(y0, x1);
    const __m256i o10 = _mm256_add_epi32(y1, x0), o11 = _mm256_add_epi32(y1, x1);
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(o11, lastWord)) != 0) break;
    Blend8(k.data, o00, o01, o10, o11, fx, fy, scale, outs, p);
  }
  return p;
}

// Samples one side of a sheet along the sensor's lines.
class SideSampler {
 public:
  // `delayMm`: how much later than the scan's start this side's sensor
  // sees the sheet's lead.
  // `tiles`, when given, are those of this side's image.
  SideSampler(const Sheet& sheet, int side, const SensorGeometry& g, uint16_t yResolution,
              double delayMm, const PlainTiles* tiles)
      : image_(side == 0 ? sheet.front : sheet.back),
        tiles_(tiles),
        back_(side != 0),
        paperWhite_(static_cast<float>(sheet.paperWhite)),
        backingAhead_(static_cast<float>(sheet.backingAhead)),
        scale_(static_cast<float>(sheet.paperWhite / 255 / (kOne * kOne))) {
    const SheetTruth& t = sheet.truth;
    width_ = t.widthMm;
    height_ = t.heightMm;
    centreX_ = t.leftMm + width_ / 2;
    centreY_ = t.leadMm + delayMm + height_ / 2;
    const double angle = t.skewDegrees * kOpticsPi / 180;
    cos_ = std::cos(angle);
    sin_ = std::sin(angle);
    pitch_ = kOpticsMmPerInch / g.dpi;
    lineMm_ = kOpticsMmPerInch / (yResolution ? yResolution : 300);
    sensorWidth_ = g.pixels * pitch_;
    usable_ = HasPixels(image_) && width_ > 0 && height_ > 0;
    if (usable_ && !image_.rows) whole_ = WholeView(image_);
    if (usable_) {
      colScale_ = image_.width / width_;
      rowScale_ = image_.height / height_;
    }
  }

  // Where line `line` lies on the paper and in the image.
  struct LinePlace {
    double u0, du, v0, dv;  // paper coordinates of pixel p: u0 + du * p, v0 + dv * p
    double c0, dc, r0, dr;  // image coordinates plus one
  };
  LinePlace Place(uint32_t line) const {
    LinePlace l;
    const double y = (line + 0.5) * lineMm_;
    // The sensor position across, in the front's frame, as a + b * pixel.
    const double xa = back_ ? sensorWidth_ - 0.5 * pitch_ : 0.5 * pitch_;
    const double xb = back_ ? -pitch_ : pitch_;
    const double dx0 = xa - centreX_, dy = y - centreY_;
    // Paper coordinates (from its top left corner, before the skew).
    l.u0 = width_ / 2 + cos_ * dx0 + sin_ * dy;
    l.du = cos_ * xb;
    l.v0 = height_ / 2 - sin_ * dx0 + cos_ * dy;
    l.dv = -sin_ * xb;
    // Image coordinates, shifted by one pixel so that they stay positive:
    // the back image is the back seen from behind, its columns run from the
    // front's right edge.
    l.c0 = (back_ ? (width_ - l.u0) : l.u0) * colScale_ + 0.5;
    l.dc = (back_ ? -l.du : l.du) * colScale_;
    l.r0 = l.v0 * rowScale_ + 0.5;
    l.dr = l.dv * rowScale_;
    return l;
  }

  // Where a straight sheet's columns are kept from one line to the next.
  void KeepColumnsIn(StraightColumns* columns) { straight_ = columns; }

  // Image rows that line `line` may read anywhere along the sensor's
  // `pixels`: from *lo to *hi, not yet limited to the image.
  void RowsRead(uint32_t line, uint32_t pixels, int64_t* lo, int64_t* hi) const {
    const LinePlace l = Place(line);
    const double a = l.r0, b = l.r0 + l.dr * (pixels > 0 ? pixels - 1 : 0);
    // A place reads the row before its own and its own (Bilinear).
    *lo = static_cast<int64_t>(std::floor(std::min(a, b))) - 2;
    *hi = static_cast<int64_t>(std::floor(std::max(a, b))) + 1;
  }

  // The pixels of a line ahead of the sheet's leading edge show the
  // sheet's backing there, when it brings one.
  void FillAhead(size_t n, double v0, double dv, LineReflectance* out) const {
    if (backingAhead_ <= 0) return;
    size_t begin = 0, end = n;
    Narrow(n, [&](size_t p) { return v0 + dv * p < 0; }, &begin, &end);
    if (begin < end) out->Fill(begin, end, backingAhead_);
  }

  void Line(uint32_t line, LineReflectance* out) const {
    const size_t n = out->colour[0].size();
    const LinePlace l = Place(line);
    const double u0 = l.u0, du = l.du, v0 = l.v0, dv = l.dv;
    const double c0 = l.c0, dc = l.dc, r0 = l.r0, dr = l.dr;
    // The paper's pixels along the line: each of its four edges bounds them
    // from one side, as the position moves steadily along the line.
    size_t begin = 0, end = n;
    Narrow(n, [&](size_t p) { return !(u0 + du * p < 0); }, &begin, &end);
    Narrow(n, [&](size_t p) { return !(v0 + dv * p < 0); }, &begin, &end);
    Narrow(n, [&](size_t p) { return !(u0 + du * p >= width_); }, &begin, &end);
    Narrow(n, [&](size_t p) { return !(v0 + dv * p >= height_); }, &begin, &end);
    if (begin >= end) {
      out->Fill(kPathBackground);
      FillAhead(n, v0, dv, out);
      return;
    }
    out->Fill(0, begin, kPathBackground);
    out->Fill(end, n, kPathBackground);
    FillAhead(n, v0, dv, out);
    if (!usable_) {
      out->Fill(begin, end, paperWhite_);
      return;
    }
    float* r = out->colour[0].data();
    float* gr = out->colour[1].data();
    float* b = out->colour[2].data();
    // The rows the line reads are those its two ends read and the ones
    // between: its places run steadily along it. A row more each way, so
    // that no rounding of a place can reach past them.
    int64_t ya = 0, yb = 0, yc = 0, yd = 0;
    Neighbours(r0 + dr * begin, image_.height, &ya, &yb);
    Neighbours(r0 + dr * (end - 1), image_.height, &yc, &yd);
    const auto lo = static_cast<uint32_t>(std::max<int64_t>(0, std::min(ya, yc) - 1));
    const auto hi = static_cast<uint32_t>(std::clamp<int64_t>(std::max(yb, yd) + 1, 0, image_.height - 1));
    const SideView view = image_.rows ? image_.rows->Rows(lo, hi) : whole_;
    // Eight pixels at a time on the vector kernel where every position fits
    // its 32-bit fixed point (it always does for an image the feeder takes;
    // both ends suffice, the positions run steadily).
    const auto fits = [](double v) { return v > -1 && v * kOne < 2147483647.0; };
    const size_t lastPixel = end - 1;
    const bool vector = HasAvx2() && fits(c0 + dc * begin) && fits(c0 + dc * lastPixel) &&
                        fits(r0 + dr * begin) && fits(r0 + dr * lastPixel);
    // A straight sheet's line reads two rows throughout, and the columns
    // of one line are those of the next.
    const bool straight = vector && dr == 0 && straight_ != nullptr;
    const BilinearRun run{view.data,
                          view.size,
                          static_cast<int32_t>(image_.width),
                          static_cast<int32_t>(image_.height),
                          static_cast<int32_t>(view.stride),
                          static_cast<int32_t>(view.slots),
                          static_cast<int32_t>(lo - lo % view.slots),
                          c0,
                          dc,
                          r0,
                          dr,
                          scale_};
    if (straight && !straight_->For(c0, dc, run.width, begin, end))
      MakeStraightColumns(run, begin, end, straight_);
    for (size_t p = begin; p < end;) {
      const size_t to = std::min(end, p + kPlainRun);
      uint32_t rgb = 0;
      if (tiles_ && Plain(c0, dc, r0, dr, p, to - 1, &rgb)) {
        // Four equal neighbours: the weighted sum is the colour times
        // kOne squared whatever the weights, made into reflectance as the
        // sampler makes it.
        float* outs[3] = {r, gr, b};
        for (int c = 0; c < 3; ++c) {
          const int32_t sum = static_cast<int32_t>(rgb >> (8 * c) & 0xFF) * static_cast<int32_t>(kOne * kOne);
          std::fill(outs[c] + p, outs[c] + to, static_cast<float>(sum) * scale_);
        }
        p = to;
        continue;
      }
      if (straight)
        p = BilinearStraightAvx2(run, *straight_, p, to, r, gr, b);
      else if (vector)
        p = BilinearAvx2(run, p, to, r, gr, b);
      for (; p < to; ++p) Bilinear(run, c0 + dc * p, r0 + dr * p, &r[p], &gr[p], &b[p]);
    }
  }

 private:
  static constexpr int kFractionBits = 8;
  static constexpr int64_t kOne = 1 << kFractionBits;

  // How many pixels of a line are looked up in the tiles at once: a run
  // that is not all plain paper is sampled whole.
  static constexpr size_t kPlainRun = 32;

  // The image pixels that a sampled place at `pos` (image coordinate plus
  // one) reads, as Bilinear picks them: from *lo to *hi of `limit`.
  static void Neighbours(double pos, int64_t limit, int64_t* lo, int64_t* hi) {
    const int64_t before = (static_cast<int64_t>(pos * kOne) >> kFractionBits) - 1;
    *lo = std::min(std::max<int64_t>(before, 0), limit - 1);
    *hi = std::min(before + 1, limit - 1);
  }

  // Whether every image pixel that pixels `first` to `last` of the line
  // read is one colour (in *rgb). Their places run steadily along the line,
  // so the pixels the two ends read bound those of the pixels between.
  bool Plain(double c0, double dc, double r0, double dr, size_t first, size_t last,
             uint32_t* rgb) const {
    const int64_t w = image_.width, h = image_.height;
    int64_t xa, xb, xc, xd, ya, yb, yc, yd;
    Neighbours(c0 + dc * first, w, &xa, &xb);
    Neighbours(c0 + dc * last, w, &xc, &xd);
    Neighbours(r0 + dr * first, h, &ya, &yb);
    Neighbours(r0 + dr * last, h, &yc, &yd);
    const int64_t x0 = std::min(xa, xc), x1 = std::max(xb, xd);
    const int64_t y0 = std::min(ya, yc), y1 = std::max(yb, yd);
    if (x0 < 0 || y0 < 0) return false;
    return tiles_->Plain(static_cast<uint32_t>(x0), static_cast<uint32_t>(x1),
                         static_cast<uint32_t>(y0), static_cast<uint32_t>(y1), rgb);
  }

  // `col` and `row` are image coordinates plus one, so at least 0.5.
  void Bilinear(const BilinearRun& k, double col, double row, float* r, float* g, float* b) const {
    const int64_t cf = static_cast<int64_t>(col * kOne), rf = static_cast<int64_t>(row * kOne);
    const int64_t fx = cf & (kOne - 1), fy = rf & (kOne - 1);
    const int64_t w = image_.width, h = image_.height;
    const int64_t cl = (cf >> kFractionBits) - 1, rt = (rf >> kFractionBits) - 1;
    const int64_t c0 = std::min(std::max<int64_t>(cl, 0), w - 1);
    const int64_t c1 = std::min(cl + 1, w - 1);
    const int64_t r0 = std::min(std::max<int64_t>(rt, 0), h - 1);
    const int64_t r1 = std::min(rt + 1, h - 1);
    const uint8_t* top = k.data + k.SlotOf(r0) * size_t(k.stride);
    const uint8_t* under = k.data + k.SlotOf(r1) * size_t(k.stride);
    const uint8_t* p00 = top + c0 * 3;
    const uint8_t* p01 = top + c1 * 3;
    const uint8_t* p10 = under + c0 * 3;
    const uint8_t* p11 = under + c1 * 3;
    float* outs[3] = {r, g, b};
    const int32_t wx = static_cast<int32_t>(fx), wy = static_cast<int32_t>(fy);
    const int32_t one = static_cast<int32_t>(kOne);
    for (int c = 0; c < 3; ++c) {
      const int32_t top = p00[c] * (one - wx) + p01[c] * wx;
      const int32_t bottom = p10[c] * (one - wx) + p11[c] * wx;
      *outs[c] = static_cast<float>(top * (one - wy) + bottom * wy) * scale_;
    }
  }

  const SheetSide& image_;
  SideView whole_;  // of an image held whole
  const PlainTiles* tiles_;
  StraightColumns* straight_ = nullptr;
  bool back_;
  bool usable_ = false;
  double width_ = 0, height_ = 0, centreX_ = 0, centreY_ = 0;
  double cos_ = 1, sin_ = 0, pitch_ = 0, lineMm_ = 0, sensorWidth_ = 0;
  double colScale_ = 1, rowScale_ = 1;
  float paperWhite_;
  float backingAhead_;
  // From an interpolated byte, in units of 1/kOne squared, to reflectance.
  float scale_;
};

inline uint16_t ToSample(float v) {
  const int s = static_cast<int>(v + 0.5f);
  return static_cast<uint16_t>(s < 0 ? 0 : s > kFullScale ? kFullScale : s);
}

// One row of samples of one side: the sum of the lit colours' light on the
// line, the dark level and the noise, limited to the converter's range;
// from pixel `from` on.
__attribute__((always_inline)) inline void SideRowOf(const ColumnTables& t,
                                                     const LineReflectance& refl, int colour,
                                                     uint8_t lamps, const float* noise,
                                                     uint16_t* out, size_t from = 0) {
  const size_t n = t.base.size();
  const float* base = t.base.data();
  const float amp = t.noise;
  if (colour >= 0) {
    const float* lit = t.lit[colour].data();
    const float* re = refl.colour[colour].data();
    for (size_t p = from; p < n; ++p) {
      out[p] = ToSample(base[p] + lit[p] * re[p] + amp * noise[p]);
    }
    return;
  }
  if (lamps != RawFormat::kAllLamps) {
    // Grey with some of the colours only: a colour that is off gives no
    // light.
    for (size_t p = from; p < n; ++p) {
      float v = base[p];
      for (int c = 0; c < kColours; ++c)
        if ((lamps >> c & 1) != 0) v += t.lit[c][p] * refl.colour[c][p];
      out[p] = ToSample(v + amp * noise[p]);
    }
    return;
  }
  // Grey: all three colours light the line at once.
  const float *l0 = t.lit[0].data(), *l1 = t.lit[1].data(), *l2 = t.lit[2].data();
  const float *r0 = refl.colour[0].data(), *r1 = refl.colour[1].data(),
              *r2 = refl.colour[2].data();
  for (size_t p = from; p < n; ++p) {
    out[p] = ToSample(base[p] + l0[p] * r0[p] + l1[p] * r1[p] + l2[p] * r2[p] + amp * noise[p]);
  }
}

// Eight samples of ToSample at once: rounded as it rounds (the half added,
// then cut towards zero) and limited to the converter's range.
__attribute__((target("avx2"), always_inline)) inline void StoreSamples(__m256 v, uint16_t* out) {
  const __m256i s = _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
  const __m256i limited = _mm256_min_epi32(_mm256_max_epi32(s, _mm256_setzero_si256()),
                                           _mm256_set1_epi32(kFullScale));
  const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(limited),
                                          _mm256_extracti128_si256(limited, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

__attribute__((target("avx2"), always_inline)) inline __m256 Load8(const float* p) {
  return _mm256_loadu_ps(p);
}

// The same row on the wider vector instructions, written out rather than
// left to the compiler, which leaves the loop one sample at a time in the
// address-checked build: the same operations in the same order, so the
// same samples. Chosen by the caller, once per render (not through the
// loader, which runs it before a sanitizer is ready).
__attribute__((target("avx2"))) void SideRowAvx2(const ColumnTables& t,
                                                  const LineReflectance& refl, int colour,
                                                  uint8_t lamps, const float* noise,
                                                  uint16_t* out) {
  const size_t n = t.base.size();
  const float* base = t.base.data();
  const __m256 amp = _mm256_set1_ps(t.noise);
  size_t p = 0;
  if (colour >= 0) {
    const float* lit = t.lit[colour].data();
    const float* re = refl.colour[colour].data();
    for (; p + 8 <= n; p += 8) {
      const __m256 light = _mm256_add_ps(Load8(base + p), _mm256_mul_ps(Load8(lit + p), Load8(re + p)));
      StoreSamples(_mm256_add_ps(light, _mm256_mul_ps(amp, Load8(noise + p))), out + p);
    }
  } else if (lamps != RawFormat::kAllLamps) {
    for (; p + 8 <= n; p += 8) {
      __m256 v = Load8(base + p);
      for (int c = 0; c < kColours; ++c)
        if ((lamps >> c & 1) != 0)
          v = _mm256_add_ps(v, _mm256_mul_ps(Load8(t.lit[c].data() + p), Load8(refl.colour[c].data() + p)));
      StoreSamples(_mm256_add_ps(v, _mm256_mul_ps(amp, Load8(noise + p))), out + p);
    }
  } else {
    const float *l0 = t.lit[0].data(), *l1 = t.lit[1].data(), *l2 = t.lit[2].data();
    const float *r0 = refl.colour[0].data(), *r1 = refl.colour[1].data(),
                *r2 = refl.colour[2].data();
    for (; p + 8 <= n; p += 8) {
      __m256 v = _mm256_add_ps(Load8(base + p), _mm256_mul_ps(Load8(l0 + p), Load8(r0 + p)));
      v = _mm256_add_ps(v, _mm256_mul_ps(Load8(l1 + p), Load8(r1 + p)));
      v = _mm256_add_ps(v, _mm256_mul_ps(Load8(l2 + p), Load8(r2 + p)));
      StoreSamples(_mm256_add_ps(v, _mm256_mul_ps(amp, Load8(noise + p))), out + p);
    }
  }
  // The last few samples, when the row is not a whole number of eights.
  if (p < n) SideRowOf(t, refl, colour, lamps, noise, out, p);
}

void SideRowPlain(const ColumnTables& t, const LineReflectance& refl, int colour, uint8_t lamps,
                  const float* noise, uint16_t* out) {
  SideRowOf(t, refl, colour, lamps, noise, out);
}

}  // namespace

size_t RawRowBytes(const RawFormat& format) {
  const size_t samples = RawRowSamples(format);
  return format.bits == 12 ? (3 * samples + 1) / 2 : samples;
}

size_t RawLineBytes(const RawFormat& format) {
  return RawRowBytes(format) * (format.colour ? kColours : 1);
}

namespace {

// An 8-bit row is copied out of the sides' rows in blocks of this many
// samples where it can be: every stream's samples of a block are then
// consecutive pixels, from the last down, as the chips read them, or one
// pixel throughout, where a joint loses the stream's steps.
constexpr size_t kBlockSamples = 48;
// A block that cannot be copied whole.
constexpr uint8_t kPieceByPiece = 0xFF;

// Where each byte of a block comes from, for the three or six streams of a
// row: the block's streams are first laid side by side, stream j's K =
// 48 / streams samples from byte K * j on, in the order of their pixels
// (so its step u at byte K * j + K - 1 - u); output byte i is then step
// i / streams of stream i % streams. Per 16 bytes of output and 16 bytes
// of streams, the byte to take (0x80: none).
struct BlockShuffle {
  alignas(16) uint8_t take[3][3][16];
  explicit BlockShuffle(int streams) {
    const int steps = static_cast<int>(kBlockSamples) / streams;
    for (int i = 0; i < static_cast<int>(kBlockSamples); ++i) {
      const int q = (i % streams) * steps + steps - 1 - i / streams;
      for (int x = 0; x < 3; ++x) take[i / 16][x][i % 16] = q / 16 == x ? static_cast<uint8_t>(q % 16) : 0x80;
    }
  }
};

const BlockShuffle kSimplexShuffle(3), kDuplexShuffle(6);

// Eight samples of a block's stream, its top 8 bits in 16: from `pixel`
// down to `pixel` - 7, or that one pixel eight times.
__attribute__((target("avx2"), always_inline)) inline __m128i StreamSamples(
    const uint16_t* image, int32_t pixel, bool constant) {
  const __m128i v = constant ? _mm_set1_epi16(static_cast<int16_t>(image[pixel]))
                             : _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + pixel - 7));
  return _mm_srli_epi16(v, 4);
}

// One block of an 8-bit row: `from` is the sides' pixel of each of its
// samples, known to run downwards by one per step in every stream but
// those of `constant` (bit j: stream j), which stay on one pixel.
__attribute__((target("avx2"))) void CopyBlock(const uint16_t* image, const int32_t* from,
                                                int streams, uint8_t constant, uint8_t* out) {
  const auto same = [constant](int j) { return (constant >> j & 1) != 0; };
  __m128i lane[3];
  for (int x = 0; x < 3; ++x) {
    if (streams == 6) {  // eight steps of two streams
      lane[x] = _mm_packus_epi16(StreamSamples(image, from[2 * x], same(2 * x)),
                                 StreamSamples(image, from[2 * x + 1], same(2 * x + 1)));
    } else {  // sixteen steps of one stream
      const int32_t top = from[x];
      lane[x] = _mm_packus_epi16(StreamSamples(image, same(x) ? top : top - 8, same(x)),
                                 StreamSamples(image, top, same(x)));
    }
  }
  const BlockShuffle& shuffle = streams == 6 ? kDuplexShuffle : kSimplexShuffle;
  for (int m = 0; m < 3; ++m) {
    __m128i o = _mm_setzero_si128();
    for (int x = 0; x < 3; ++x)
      o = _mm_or_si128(o, _mm_shuffle_epi8(lane[x], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                         shuffle.take[m][x]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * m), o);
  }
}

}  // namespace

// What a render needs besides the sheet, made once for a format and the
// adjust data, and kept while they stay the same: a page is read in many
// small pieces.
struct RenderSetup {
  RenderSetup() = default;
  RenderSetup(const RenderSetup&) = delete;  // rowTables point into it
  RenderSetup& operator=(const RenderSetup&) = delete;

  uint32_t dpi = 0;
  bool duplex = false;
  uint32_t firstPixel = 0, pixelCount = 0;
  Lighting lighting = Lighting::Dark;
  std::array<FrontEndSettings, 2> settings;
  LampFaults faults;
  ColumnTables tables[2];
  // Per side, the tables each colour's row is read through: the side's own
  // where the channel's registers are the first channel's (always in the
  // adjust data's form), else channelTables'.
  ColumnTables channelTables[2][kColours];
  const ColumnTables* rowTables[2][kColours] = {};
  // For each raw sample, the pixel of the sides' row it carries; past the
  // sensor's end, the zero that follows the sides' pixels.
  std::vector<int32_t> gather;
  // The blocks of an 8-bit row that are copied whole: the streams, the
  // first sample whose stream is the row's first, and per block from
  // there its streams that stay on one pixel, or kPieceByPiece.
  int streams = 3;
  size_t blockStart = 0;
  std::vector<uint8_t> blocks;

  // The 8-bit row of the sides' rows `image`.
  void Copy8(const uint16_t* image, uint8_t* out) const {
    const int32_t* from = gather.data();
    const size_t samples = gather.size();
    size_t k = 0;
    if (HasAvx2()) {
      for (size_t b = 0; b < blocks.size(); ++b) {
        const size_t at = blockStart + b * kBlockSamples;
        if (blocks[b] == kPieceByPiece) continue;
        for (; k < at; ++k) out[k] = static_cast<uint8_t>(image[from[k]] >> 4);
        CopyBlock(image, from + at, streams, blocks[b], out + at);
        k = at + kBlockSamples;
      }
    }
    for (; k < samples; ++k) out[k] = static_cast<uint8_t>(image[from[k]] >> 4);
  }

  bool Fits(uint32_t d, const RawFormat& f, Lighting l, const std::array<FrontEndSettings, 2>& s,
            const LampFaults& lf) const {
    return dpi == d && duplex == f.duplex && firstPixel == f.firstPixel &&
           pixelCount == f.pixelCount && lighting == l && settings[0] == s[0] &&
           (!duplex || settings[1] == s[1]) && faults == lf;
  }
};

struct Optics::Impl {
  explicit Impl(uint64_t seed) : model(seed) {}

  std::shared_ptr<const RenderSetup> Setup(const RawFormat& f, Lighting lighting,
                                           const std::array<FrontEndSettings, 2>& settings,
                                           const LampFaults& faults) {
    const SensorGeometry g = GeometryFor(f.xResolution);
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (last && last->Fits(g.dpi, f, lighting, settings, faults)) return last;
    }
    auto s = std::make_shared<RenderSetup>();
    s->dpi = g.dpi;
    s->duplex = f.duplex;
    s->firstPixel = f.firstPixel;
    s->pixelCount = f.pixelCount;
    s->lighting = lighting;
    s->settings = settings;
    s->faults = faults;
    for (int side = 0; side < (f.duplex ? 2 : 1); ++side) {
      const FrontEndSettings& own = settings[side];
      s->tables[side] = model.Columns(side, lighting, g, own, faults);
      for (int c = 0; c < kColours; ++c) {
        s->rowTables[side][c] = &s->tables[side];
        if (own.gain[c] == own.gain[0] && own.offset[c] == own.offset[0]) continue;
        s->channelTables[side][c] =
            model.Columns(side, lighting, g, ThroughChannel(own, c), faults);
        s->rowTables[side][c] = &s->channelTables[side][c];
      }
    }
    const int32_t zero = static_cast<int32_t>(g.pixels * (f.duplex ? 2 : 1));
    s->gather = RawSampleMap(f);
    for (int32_t& k : s->gather)
      if (k < 0) k = zero;
    s->streams = f.duplex ? 6 : 3;
    const size_t first = size_t{f.firstPixel} * (f.duplex ? 2 : 1);
    const size_t streams = static_cast<size_t>(s->streams), steps = kBlockSamples / streams;
    s->blockStart = (streams - first % streams) % streams;
    for (size_t at = s->blockStart; at + kBlockSamples <= s->gather.size(); at += kBlockSamples) {
      uint8_t constant = 0;
      bool whole = true;
      for (size_t j = 0; j < streams && whole; ++j) {
        const int32_t top = s->gather[at + j];
        bool down = top < zero && top >= static_cast<int32_t>(steps - 1), same = top < zero;
        for (size_t u = 1; u < steps; ++u) {
          const int32_t pixel = s->gather[at + streams * u + j];
          down = down && pixel == top - static_cast<int32_t>(u);
          same = same && pixel == top;
        }
        whole = down || same;
        if (!down && same) constant |= static_cast<uint8_t>(1u << j);
      }
      s->blocks.push_back(whole ? constant : kPieceByPiece);
    }
    std::lock_guard<std::mutex> lock(mutex);
    last = s;
    return s;
  }

  SensorModel model;
  // Guards last; the model is only read, and a setup is made outside it.
  std::mutex mutex;
  std::shared_ptr<const RenderSetup> last;
};

Optics::Optics(uint64_t seed) : impl_(new Impl(seed)) {}

Optics::~Optics() { delete impl_; }

void Optics::Render(Target target, const Sheet* sheet, const RawFormat& format, uint32_t first,
                    uint32_t count, const uint8_t* adjustData, size_t adjustSize,
                    uint8_t* out) const {
  Render(target, sheet, format, first, count, adjustData, adjustSize, CurrentLampFaults(), out);
}

namespace {

// A side's line over paper held still: the paper's white across the
// paper's width (the back's axis runs from the front's right end), the path
// beside it; the path alone without paper.
void FillHeldPaper(const Sheet* sheet, int side, const SensorGeometry& g, LineReflectance* refl) {
  refl->Fill(kPathBackground);
  if (!sheet) return;
  const double pitch = kOpticsMmPerInch / g.dpi;
  const double sensorWidth = g.pixels * pitch;
  const SheetTruth& t = sheet->truth;
  for (uint32_t p = 0; p < g.pixels; ++p) {
    const double x = side == 0 ? (p + 0.5) * pitch : sensorWidth - (p + 0.5) * pitch;
    if (x >= t.leftMm && x < t.leftMm + t.widthMm)
      for (auto& c : refl->colour) c[p] = static_cast<float>(sheet->paperWhite);
  }
}

// What a thread renders with, kept from one call to the next.
struct RenderScratch {
  LineReflectance refl[2];
  StraightColumns straight[2];  // per side
  std::vector<uint16_t> image;  // the sides' rows, then a zero
  std::vector<uint16_t> raw;
};

}  // namespace

void Optics::Render(Target target, const Sheet* sheet, const RawFormat& format, uint32_t first,
                    uint32_t count, const uint8_t* adjustData, size_t adjustSize,
                    const LampFaults& lamps, uint8_t* out, const SheetTiles* tiles) const {
  const SensorGeometry g = GeometryFor(format.xResolution);
  const int sides = format.duplex ? 2 : 1;
  const Lighting lighting = target == Target::DarkReference  ? Lighting::Dark
                            : target == Target::WhiteReference ? Lighting::Reference
                                                               : Lighting::Document;
  const auto setup =
      impl_->Setup(format, lighting, ParseAdjustData(adjustData, adjustSize), lamps);
  const std::vector<int32_t>& gather = setup->gather;
  thread_local RenderScratch scratch;
  const auto sideRow = HasAvx2() ? SideRowAvx2 : SideRowPlain;
  LineReflectance* refl = scratch.refl;
  std::vector<SideSampler> samplers;
  samplers.reserve(2);
  for (int s = 0; s < sides; ++s) {
    refl[s].Resize(g.pixels);
    if (target == Target::DarkReference) refl[s].Fill(0.0f);
    if (target == Target::WhiteReference) refl[s].Fill(1.0f);
    if (target == Target::HeldPaper) FillHeldPaper(sheet, s, g, &refl[s]);
    if (target == Target::Document) {
      if (sheet) {
        samplers.emplace_back(*sheet, s, g, format.yResolution, SideDelayMm(format, s),
                              tiles && tiles->sheet.get() == sheet ? &tiles->Side(s) : nullptr);
        samplers.back().KeepColumnsIn(&scratch.straight[s]);
      } else {
        refl[s].Fill(kPathBackground);
      }
    }
  }
  const size_t rowBytes = RawRowBytes(format);
  const int rows = format.colour ? kColours : 1;
  const size_t sidePixels = size_t{g.pixels} * sides;
  scratch.image.resize(sidePixels + 1);
  scratch.image[sidePixels] = 0;
  scratch.raw.resize(gather.size());
  uint16_t* image = scratch.image.data();
  uint16_t* raw = scratch.raw.data();
  const int32_t* from = gather.data();
  const size_t samples = gather.size();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t line = first + i;
    for (size_t s = 0; s < samplers.size(); ++s) samplers[s].Line(line, &refl[s]);
    for (int row = 0; row < rows; ++row) {
      for (int s = 0; s < sides; ++s)
        sideRow(*setup->rowTables[s][format.colour ? row : 0], refl[s], format.colour ? row : -1,
                format.greyLamps[s],
                impl_->model.NoiseRow(line, s, row), image + size_t{g.pixels} * s);
      if (format.bits != 12) {
        // The top 8 bits of each sample, straight into the row.
        setup->Copy8(image, out);
      } else {
        for (size_t k = 0; k < samples; ++k) raw[k] = image[from[k]];
        PackSamples(raw, samples, format.bits, out);
      }
      out += rowBytes;
    }
  }
}

double SideDelayMm(const RawFormat& format, int side) {
  if (!format.duplex) return 0;
  const double delay = side == 0 ? -format.backDelayMm : format.backDelayMm;
  return std::max(delay, 0.0);
}

void SideRowsRead(const Sheet& sheet, int side, const RawFormat& format, uint32_t first,
                  uint32_t last, int64_t* lo, int64_t* hi) {
  const SensorGeometry g = GeometryFor(format.xResolution);
  const SideSampler sampler(sheet, side, g, format.yResolution, SideDelayMm(format, side), nullptr);
  int64_t a = 0, b = 0, c = 0, d = 0;
  sampler.RowsRead(first, g.pixels, &a, &b);
  sampler.RowsRead(last, g.pixels, &c, &d);
  *lo = std::min(a, c);
  *hi = std::max(b, d);
}

double HalfExtentAlongPathMm(const SheetTruth& t) {
  const double angle = t.skewDegrees * kOpticsPi / 180;
  return std::abs(std::sin(angle)) * t.widthMm / 2 + std::abs(std::cos(angle)) * t.heightMm / 2;
}

uint32_t Optics::SheetLines(const Sheet& sheet, uint16_t yResolution) const {
  const SheetTruth& t = sheet.truth;
  // The lowest corner after the turn about the centre.
  const double bottom = t.leadMm + t.heightMm / 2 + HalfExtentAlongPathMm(t);
  const double lines = std::ceil(std::max(bottom, 0.0) * yResolution / kOpticsMmPerInch);
  return static_cast<uint32_t>(std::clamp(lines, 1.0, 1e9));
}

}  // namespace devsim
