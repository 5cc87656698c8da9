// The sensor array rearrangement: the contact sensor reads a line as three
// chips in parallel and sends their samples interleaved, each chip's
// stream mirrored, 12-bit samples packed two in three bytes; a two-sided
// row interleaves both sides' chips. Every raw row becomes an image row in
// one pass from its streams.
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/TovTraceLog.h"
#include "pipeline/TovRuvaFilter.h"

namespace {

CTovTraceLog& TovRuvaArrayTrace() { return CTovTraceLog::Instance(); }

constexpr int32_t kFineResolution = 600;
constexpr int32_t kPackedBits = 12;
constexpr int32_t kByteBits = 8;
constexpr int32_t kWideBits = 16;
constexpr int32_t kColourSamples = 3;

// Steps of each chip's stream in a raw row, and the samples each stream
// loses at the chip joints (the first and last stream lose the same).
struct SensorGeometry {
  uint32_t steps;
  uint32_t lost[3];
  uint32_t Pixels() const { return 3 * steps - (lost[0] + lost[1] + lost[2]); }
};
constexpr SensorGeometry kGeometry300 = {936, {11, 234, 11}};
constexpr SensorGeometry kGeometry600 = {1872, {22, 468, 22}};

// The sensor samples at 600 or at 300 dots per inch; any other resolution
// is a 300 dpi row.
const SensorGeometry& GeometryFor(int32_t xResolution) {
  return xResolution == kFineResolution ? kGeometry600 : kGeometry300;
}

// Which streams of a raw row feed the right, middle and left segments of a
// side's row, and how many streams the row interleaves.
struct StreamRoles {
  uint32_t right, middle, left, count;
};
constexpr StreamRoles kOneSided = {1, 0, 2, 3};
constexpr StreamRoles kTwoSidedFront = {0, 3, 1, 6};
constexpr StreamRoles kTwoSidedBack = {4, 2, 5, 6};

// One segment: `length` steps of a stream from step `from`, written
// backwards so that the first lands on `last`. The number of streams is
// fixed for the compiler, so that the strided reads run over vectors.
template <class T, uint32_t Streams>
[[gnu::always_inline]] inline void Segment(const T* __restrict raw, uint32_t stream, uint32_t from, uint32_t length,
                                           T* __restrict last) {
  const T* __restrict in = raw + size_t{from} * Streams + stream;
  for (uint32_t j = 0; j < length; ++j) last[-static_cast<ptrdiff_t>(j)] = in[size_t{j} * Streams];
}

// `raw` holds Streams x steps samples, `out` Pixels() samples.
template <class T, uint32_t Streams>
[[gnu::always_inline]] inline void RearrangeRun(const T* raw, const SensorGeometry& g, const StreamRoles& roles,
                                                T* out) {
  const uint32_t t = g.steps;
  const uint32_t n = g.Pixels();
  const uint32_t rightLength = t - g.lost[2];
  Segment<T, Streams>(raw, roles.right, g.lost[0], rightLength, out + n - 1);
  Segment<T, Streams>(raw, roles.middle, 0, t - g.lost[1], out + (n - rightLength) - 1);
  Segment<T, Streams>(raw, roles.left, 0, t - g.lost[0], out + (t - g.lost[0]) - 1);
}

template <class T>
using RearrangeFn = void (*)(const T*, const SensorGeometry&, const StreamRoles&, T*);

template <class T, uint32_t Streams>
void RearrangeBase(const T* raw, const SensorGeometry& g, const StreamRoles& roles, T* out) {
  RearrangeRun<T, Streams>(raw, g, roles, out);
}

#if defined(__x86_64__) || defined(__i386__)
// For 8-bit samples, sixteen steps of a stream at a time: the compiler
// built each vector of the strided reads a byte at a time. The sixteen
// samples lie within kChunks blocks of 16 bytes from the first; a byte
// shuffle of each block puts those it holds in their reversed places.
template <uint32_t Streams>
struct ReversedStream {
  static constexpr uint32_t kSteps = 16;
  static constexpr uint32_t kChunks = ((kSteps - 1) * Streams + 16) / 16;
  alignas(16) int8_t mask[kChunks][16];
  constexpr ReversedStream() : mask() {
    for (uint32_t c = 0; c < kChunks; ++c)
      for (uint32_t i = 0; i < kSteps; ++i) {
        const int at = static_cast<int>(Streams * (kSteps - 1 - i)) - static_cast<int>(16 * c);
        mask[c][i] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -1);
      }
  }
};

// As Segment, for bytes; `steps` the steps of every stream in the row, so
// that the blocks are read within it: a block of 16 steps is taken while
// one more step follows it (the blocks reach at most 16 x Streams + 5
// bytes past the first sample).
template <uint32_t Streams>
[[gnu::target("avx2")]] void SegmentBytesAvx2(const uint8_t* raw, uint32_t stream, uint32_t from,
                                              uint32_t length, uint8_t* last, uint32_t steps) {
  using Layout = ReversedStream<Streams>;
  static constexpr Layout kLayout;
  static_assert(Layout::kChunks * 16 <= (Layout::kSteps + 1) * Streams - (Streams - 1),
                "the blocks stay within the step after the sixteen");
  __m128i masks[Layout::kChunks];
  for (uint32_t c = 0; c < Layout::kChunks; ++c)
    masks[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kLayout.mask[c]));
  uint32_t j = 0;
  for (; j + Layout::kSteps <= length && from + j + Layout::kSteps + 1 <= steps;
       j += Layout::kSteps) {
    const uint8_t* in = raw + size_t{from + j} * Streams + stream;
    __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), masks[0]);
    for (uint32_t c = 1; c < Layout::kChunks; ++c)
      v = _mm_or_si128(
          v, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * c)),
                              masks[c]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last - j - (Layout::kSteps - 1)), v);
  }
  if (j < length) Segment<uint8_t, Streams>(raw, stream, from + j, length - j, last - j);
}

template <class T, uint32_t Streams>
[[gnu::target("avx2")]] void RearrangeAvx2(const T* raw, const SensorGeometry& g,
                                           const StreamRoles& roles, T* out) {
  if constexpr (sizeof(T) == 1) {
    const uint32_t t = g.steps;
    const uint32_t n = g.Pixels();
    const uint32_t rightLength = t - g.lost[2];
    SegmentBytesAvx2<Streams>(raw, roles.right, g.lost[0], rightLength, out + n - 1, t);
    SegmentBytesAvx2<Streams>(raw, roles.middle, 0, t - g.lost[1], out + (n - rightLength) - 1, t);
    SegmentBytesAvx2<Streams>(raw, roles.left, 0, t - g.lost[0], out + (t - g.lost[0]) - 1, t);
  } else {
    RearrangeRun<T, Streams>(raw, g, roles, out);
  }
}
#endif

// The kernel for the row's streams (3 one-sided, 6 two-sided) and the
// processor, chosen once for a piece.
template <class T>
RearrangeFn<T> PickRearrange(const StreamRoles& roles) {
  const bool six = roles.count == kTwoSidedFront.count;
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return six ? &RearrangeAvx2<T, 6> : &RearrangeAvx2<T, 3>;
#endif
  return six ? &RearrangeBase<T, 6> : &RearrangeBase<T, 3>;
}
static_assert(kOneSided.count == 3 && kTwoSidedFront.count == 6 && kTwoSidedBack.count == 6,
              "the kernels know rows of 3 and of 6 streams");

size_t PackedBytes(size_t samples) { return (3 * samples + 1) / 2; }

// Two samples in every three bytes; an odd last sample is the first of a
// group.
void Unpack12(const uint8_t* packed, size_t samples, uint16_t* out) {
  size_t i = 0;
  for (; i + 1 < samples; i += 2, packed += 3) {
    out[i] = static_cast<uint16_t>(packed[0] | ((packed[1] & 0x0F) << 8));
    out[i + 1] = static_cast<uint16_t>((packed[1] >> 4) | (packed[2] << 4));
  }
  if (i < samples) out[i] = static_cast<uint16_t>(packed[0] | ((packed[1] & 0x0F) << 8));
}

size_t Rows(const TovImageInfo& info) {
  return static_cast<size_t>(info.samplesPerPixel > 0 ? info.samplesPerPixel : 0) *
         static_cast<size_t>(info.lines > 0 ? info.lines : 0);
}

// Whether `raster` holds `rows` rows of `stride` bytes: the rows are read
// only where they are.
bool HoldsRows(CTovImageRaster& raster, size_t rows, size_t stride) {
  if (rows == 0) return true;
  return stride != 0 && raster.GetSize() / stride >= rows && raster.GetBuffer() != nullptr;
}

// The raw bytes of a piece's rows, unpacked when packed: each row of
// `samples` samples is handed to `use` as 8-bit or 16-bit samples.
class RawRows {
 public:
  RawRows(CTovImageRaster& raster, int32_t bits, size_t samples)
      : m_Bytes(raster.GetBuffer()), m_Stride(static_cast<size_t>(raster.ImageInfo().bytesPerLine)),
        m_Bits(bits), m_Samples(samples) {
    if (bits == kPackedBits) m_Unpacked.resize(samples);
  }
  // Whether every row holds its samples.
  bool Fits() const { return (m_Bits == kPackedBits ? PackedBytes(m_Samples) : m_Samples) <= m_Stride; }
  const uint8_t* Bytes(size_t row) const { return m_Bytes + row * m_Stride; }
  const uint16_t* Wide(size_t row) {
    Unpack12(Bytes(row), m_Samples, m_Unpacked.data());
    return m_Unpacked.data();
  }

 private:
  const uint8_t* m_Bytes;
  size_t m_Stride;
  int32_t m_Bits;
  size_t m_Samples;
  std::vector<uint16_t> m_Unpacked;
};

// A new raster of the piece's form with other width, bits and bytes per
// line, for `rows` rows: only what lies past the rows is cleared here. The
// rearrangement writes the first bytes of each row and clears the row's
// rest (ClearRowTail) while the row is still in the cache: a pass over
// every row's tail before the rows are written made the cache fetch each
// row's end twice.
bool CreateLike(CTovImageRaster& made, const TovImageInfo& like, int32_t width, int32_t bits, int32_t stride,
                size_t rows) {
  TovImageInfo info = like;
  info.size = kImageInfoSize;
  info.data = nullptr;
  info.width = width;
  info.bitsPerSample = bits;
  info.bytesPerLine = stride;
  const size_t rowBytes = static_cast<size_t>(stride);
  if (!made.CreateImageForOverwrite(info) || !HoldsRows(made, rows, rowBytes)) return false;
  uint8_t* bytes = made.GetBuffer();
  const size_t used = rows * rowBytes;
  if (made.GetSize() > used) std::memset(bytes + used, 0, made.GetSize() - used);
  return true;
}

// The bytes of a row of `stride` bytes past the `written` the
// rearrangement gave it.
inline void ClearRowTail(uint8_t* row, size_t written, size_t stride) {
  if (written < stride) std::memset(row + written, 0, stride - written);
}

// The width the scanner's window gives a side; false when the rows are too
// short for it.
bool SetWindowWidth(CTovImageRaster& raster, uint32_t width) {
  TovImageInfo& info = raster.ImageInfo();
  if (raster.GetSize() != 0) {
    const int32_t bytesPerSample = info.bitsPerSample == kWideBits ? 2 : 1;
    const int32_t perRow = info.planeOrder == kPixelInterleaved && info.samplesPerPixel == kColourSamples
                               ? kColourSamples * bytesPerSample
                               : bytesPerSample;
    if (uint64_t{width} * static_cast<uint32_t>(perRow) > static_cast<uint64_t>(info.bytesPerLine)) return false;
  }
  info.width = static_cast<int32_t>(width);
  return true;
}

// The rows of a one-sided raw piece rearranged into a new raster that
// replaces it: 8-bit rows stay 8-bit, 12-bit rows become 16-bit of the
// width rounded down to even. `samples` is how many samples a raw row
// holds.
bool CollectOneSided(CTovImageRaster& raster, size_t rows, size_t samples, int32_t outWidth) {
  const TovImageInfo info = raster.GetImageInfo();
  const SensorGeometry& g = GeometryFor(info.xResolution);
  const bool packed = info.bitsPerSample == kPackedBits;
  const size_t outStride = packed ? size_t{2} * static_cast<uint32_t>(outWidth) : static_cast<size_t>(info.bytesPerLine);
  RawRows in(raster, info.bitsPerSample, samples);
  if (!in.Fits() || samples < size_t{3} * g.steps || outStride / (packed ? 2 : 1) < g.Pixels() ||
      !HoldsRows(raster, rows, static_cast<size_t>(info.bytesPerLine))) {
    TovRuvaArrayTrace().Printf("CTovRuvaFilter::ArrayCollect raw row too short (%d bytes)",
                               info.bytesPerLine);
    return false;
  }
  CTovImageRaster made;
  if (!CreateLike(made, info, packed ? outWidth : info.width, packed ? kWideBits : info.bitsPerSample,
                  static_cast<int32_t>(outStride), rows)) {
    return false;
  }
  uint8_t* out = made.GetBuffer();
  const size_t written = size_t{g.Pixels()} * (packed ? 2 : 1);
  const RearrangeFn<uint16_t> wide = PickRearrange<uint16_t>(kOneSided);
  const RearrangeFn<uint8_t> bytes = PickRearrange<uint8_t>(kOneSided);
  for (size_t row = 0; row < rows; ++row) {
    uint8_t* to = out + row * outStride;
    if (packed) {
      wide(in.Wide(row), g, kOneSided, reinterpret_cast<uint16_t*>(to));
    } else {
      bytes(in.Bytes(row), g, kOneSided, to);
    }
    ClearRowTail(to, written, outStride);
  }
  made.MoveTo(raster);
  return true;
}

}  // namespace

bool CTovRuvaFilter::ArrayCollect(CTovImageRaster& raster) {
  TovRuvaArrayTrace().Printf("CTovRuvaFilter::ArrayCollect Start");
  const TovImageInfo& info = raster.ImageInfo();
  if (raster.GetSize() != 0 && info.width > 0) {
    const size_t rows = Rows(info);
    if (info.bitsPerSample == kByteBits) {
      TovRuvaArrayTrace().Printf("RuvaSimplexArrayCorrect Start");
      if (!CollectOneSided(raster, rows, static_cast<size_t>(info.bytesPerLine), info.width)) return false;
    } else if (info.bitsPerSample == kPackedBits) {
      TovRuvaArrayTrace().Printf("Extend12To16BitandArrayCollect Start");
      if (!CollectOneSided(raster, rows, static_cast<size_t>(info.width), info.width & ~1)) return false;
    }
  }
  return SetWindowWidth(raster, m_pSetting->GetPixelWidth(FRONT, SCANNER));
}

bool CTovRuvaFilter::Separate(CTovImageRaster& both, CTovImageRaster& back) {
  const TovImageInfo info = both.GetImageInfo();
  const SensorGeometry& g = GeometryFor(info.xResolution);
  const bool packed = info.bitsPerSample == kPackedBits;
  if (both.GetSize() != 0 && info.width > 0 && (packed || info.bitsPerSample == kByteBits)) {
    if (!packed && info.bytesPerLine % 2 != 0) return false;
    const size_t rows = Rows(info);
    const int32_t halfWidth = info.width / 2;
    const size_t samples = packed ? static_cast<size_t>(info.width) : static_cast<size_t>(info.bytesPerLine);
    const int32_t outStride = packed ? 2 * halfWidth : info.bytesPerLine / 2;
    RawRows in(both, info.bitsPerSample, samples);
    if (!in.Fits() || samples < size_t{6} * g.steps ||
        static_cast<uint32_t>(outStride) / (packed ? 2 : 1) < g.Pixels() ||
        !HoldsRows(both, rows, static_cast<size_t>(info.bytesPerLine))) {
      TovRuvaArrayTrace().Printf("CTovRuvaFilter::Separate raw row too short (%d bytes)",
                                 info.bytesPerLine);
      return false;
    }
    const int32_t bits = packed ? kWideBits : kByteBits;
    CTovImageRaster front;
    CTovImageRaster rear;
    const size_t written = size_t{g.Pixels()} * (packed ? 2 : 1);
    if (!CreateLike(front, info, halfWidth, bits, outStride, rows) ||
        !CreateLike(rear, info, halfWidth, bits, outStride, rows)) {
      return false;
    }
    TovRuvaArrayTrace().Printf(packed ? "Extend12To16BitAndSeparate Start" : "RuvaSeparate Start");
    uint8_t* frontBytes = front.GetBuffer();
    uint8_t* rearBytes = rear.GetBuffer();
    const size_t stride = static_cast<size_t>(outStride);
    const RearrangeFn<uint16_t> wide = PickRearrange<uint16_t>(kTwoSidedFront);
    const RearrangeFn<uint8_t> narrow = PickRearrange<uint8_t>(kTwoSidedFront);
    for (size_t row = 0; row < rows; ++row) {
      uint8_t* frontRow = frontBytes + row * stride;
      uint8_t* rearRow = rearBytes + row * stride;
      if (packed) {
        const uint16_t* raw = in.Wide(row);
        wide(raw, g, kTwoSidedFront, reinterpret_cast<uint16_t*>(frontRow));
        wide(raw, g, kTwoSidedBack, reinterpret_cast<uint16_t*>(rearRow));
      } else {
        narrow(in.Bytes(row), g, kTwoSidedFront, frontRow);
        narrow(in.Bytes(row), g, kTwoSidedBack, rearRow);
      }
      ClearRowTail(frontRow, written, stride);
      ClearRowTail(rearRow, written, stride);
    }
    front.MoveTo(both);
    rear.MoveTo(back);
  }
  return SetWindowWidth(both, m_pSetting->GetPixelWidth(FRONT, SCANNER)) &&
         SetWindowWidth(back, m_pSetting->GetPixelWidth(BACK, SCANNER));
}

bool CTovRuvaFilter::ImageExtend12To16(CTovImageRaster& raster, int32_t, TovWho, TovWho, TovSide) {
  const TovImageInfo info = raster.GetImageInfo();
  if (raster.GetSize() == 0 || info.bitsPerSample != kPackedBits || info.width <= 0) return true;
  const bool interleaved = info.samplesPerPixel == kColourSamples && info.planeOrder == kPixelInterleaved;
  const size_t samples = static_cast<size_t>(info.width) * (interleaved ? kColourSamples : 1);
  const size_t rows = interleaved ? static_cast<size_t>(info.lines) : Rows(info);
  const SensorGeometry& g = GeometryFor(info.xResolution);
  const size_t outStride = 2 * samples;
  RawRows in(raster, kPackedBits, samples);
  CTovImageRaster made;
  if (!in.Fits() || samples < size_t{3} * g.steps || !HoldsRows(raster, rows, static_cast<size_t>(info.bytesPerLine)) ||
      !CreateLike(made, info, info.width, kWideBits, static_cast<int32_t>(outStride), rows)) {
    TovRuvaArrayTrace().Printf("CreateImage failed");
    return false;
  }
  uint8_t* out = made.GetBuffer();
  const size_t written = size_t{2} * g.Pixels();
  const RearrangeFn<uint16_t> wide = PickRearrange<uint16_t>(kOneSided);
  for (size_t row = 0; row < rows; ++row) {
    uint8_t* to = out + row * outStride;
    wide(in.Wide(row), g, kOneSided, reinterpret_cast<uint16_t*>(to));
    ClearRowTail(to, written, outStride);
  }
  made.MoveTo(raster);
  return true;
}
