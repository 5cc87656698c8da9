// Shading: the black level subtracted from every sample, then a per-sample
// gain from the device's white and black references, into 8-bit samples.
// Integer arithmetic only; 8-bit rows go through vector kernels chosen
// once for the processor, with the same result as sample by sample.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "engine/TovFile.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "pipeline/TovRuvaFilter.h"
#include "platform/folders.h"

namespace {

CTovTraceLog& TovRuvaShadingTrace() { return CTovTraceLog::Instance(); }

constexpr int32_t kTovRuvaShadingByteBits = 8;
constexpr int32_t kTovRuvaShadingWideBits = 16;
constexpr int32_t kTovRuvaShadingColourSamples = 3;
constexpr int kReferenceBits = 12;
// A gain of 1.0, and the largest gain.
constexpr uint32_t kUnitShift = 12;
constexpr uint32_t kUnitGain = 1u << kUnitShift;
constexpr uint16_t kMaxGain = 0xFFFF;
// The target of a cancelled shading: a white reference is taken as it is.
constexpr uint32_t kPassThroughTarget = 4095;
constexpr uint16_t kFullScale12 = 4095;
constexpr uint32_t kMaxByte = 255;

constexpr char kRegValueCancelShading[] = "CancelShading";
constexpr char kRegValueShadingDebug[] = "ShadingDebug";

struct Target {
  const char* name;
  uint32_t value;
};
constexpr Target kGreyTarget = {"ShadingTarget.Feeder.Gray", 4996};
constexpr Target kColourTargets[3] = {
    {"ShadingTarget.Feeder.Red", 4636}, {"ShadingTarget.Feeder.Green", 4740}, {"ShadingTarget.Feeder.Blue", 4800}};

uint16_t* Samples(CTovImageRaster& raster) { return reinterpret_cast<uint16_t*>(raster.GetBuffer()); }
size_t SampleCount(CTovImageRaster& raster) { return raster.GetBuffer() ? raster.GetSize() / 2 : 0; }

// The gain that scales a white-minus-black difference to the target.
uint16_t Gain(uint32_t difference, uint32_t target) {
  if (difference == 0 || target >= 16 * difference) return kMaxGain;
  return static_cast<uint16_t>(target * kUnitGain / difference);
}

// One corrected sample: x and b at the same scale, `shift` 12 for 8-bit
// input and 16 for 16-bit input.
inline uint8_t Correct(uint32_t x, uint32_t b, uint32_t g, uint32_t shift) {
  const uint64_t v = (uint64_t{x > b ? x - b : 0} * g) >> shift;
  return static_cast<uint8_t>(std::min<uint64_t>(v, kMaxByte));
}

// A raster whose buffer holds every row its header gives, `samples`
// samples of `bytes` bytes each within a row.
bool RowsHold(CTovImageRaster& raster, size_t lines, size_t samples, size_t bytes) {
  const TovImageInfo& info = raster.ImageInfo();
  const size_t stride = static_cast<size_t>(std::max(info.bytesPerLine, 0));
  const size_t rowBytes = raster.GetRowBytes();
  if (samples * bytes > stride) return false;
  if (lines == 0) return true;
  return rowBytes != 0 && raster.GetSize() / rowBytes >= lines && raster.GetBuffer() != nullptr;
}

// Reads a sample of 8 or 16 bits.
inline uint32_t Sample(const uint8_t* row, size_t index, bool wide) {
  return wide ? reinterpret_cast<const uint16_t*>(row)[index] : row[index];
}


// The 8-bit kernels: (x - b) x g >> 12, at most 255, with b the black
// level brought to byte scale. Every product fits 32 bits (a difference of
// at most 255 times a 16-bit gain). Written without branches so that the
// compiler runs them over vectors of samples.
struct ByteRows {
  const uint8_t* in[kTovRuvaShadingColourSamples];  // one plane row each (one for grey)
  const uint16_t* gain[kTovRuvaShadingColourSamples];
  const uint16_t* black;
  int blackShift;
  uint8_t* out;
  size_t n;
};

[[gnu::always_inline]] inline uint8_t CorrectByte(uint32_t x, uint32_t black, int shift, uint32_t gain) {
  const uint32_t b = black >> shift;
  const uint32_t d = x > b ? x - b : 0;
  const uint32_t v = (d * gain) >> kUnitShift;
  return static_cast<uint8_t>(v > kMaxByte ? kMaxByte : v);
}

// In place (the output is the input) or into a separate row.
template <bool InPlace>
[[gnu::always_inline]] inline void GreyRowRun(const ByteRows& r) {
  const uint16_t* __restrict gain = r.gain[0];
  const uint16_t* __restrict black = r.black;
  const size_t n = r.n;
  const int shift = r.blackShift;
  if constexpr (InPlace) {
    uint8_t* __restrict p = r.out;
    for (size_t x = 0; x < n; ++x) p[x] = CorrectByte(p[x], black[x], shift, gain[x]);
  } else {
    const uint8_t* __restrict in = r.in[0];
    uint8_t* __restrict out = r.out;
    for (size_t x = 0; x < n; ++x) out[x] = CorrectByte(in[x], black[x], shift, gain[x]);
  }
}

// Three plane rows into one row of pixels, red, green and blue side by side.
[[gnu::always_inline]] inline void ColourRowRun(const ByteRows& r) {
  const uint8_t* __restrict in0 = r.in[0];
  const uint8_t* __restrict in1 = r.in[1];
  const uint8_t* __restrict in2 = r.in[2];
  const uint16_t* __restrict g0 = r.gain[0];
  const uint16_t* __restrict g1 = r.gain[1];
  const uint16_t* __restrict g2 = r.gain[2];
  const uint16_t* __restrict black = r.black;
  uint8_t* __restrict out = r.out;
  const size_t n = r.n;
  const int shift = r.blackShift;
  for (size_t x = 0; x < n; ++x) {
    out[kTovRuvaShadingColourSamples * x] = CorrectByte(in0[x], black[x], shift, g0[x]);
    out[kTovRuvaShadingColourSamples * x + 1] = CorrectByte(in1[x], black[x], shift, g1[x]);
    out[kTovRuvaShadingColourSamples * x + 2] = CorrectByte(in2[x], black[x], shift, g2[x]);
  }
}

using ByteRowFn = void (*)(const ByteRows&);

void GreyRowBase(const ByteRows& r) { GreyRowRun<false>(r); }
void GreyInPlaceBase(const ByteRows& r) { GreyRowRun<true>(r); }
void ColourRowBase(const ByteRows& r) { ColourRowRun(r); }
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void GreyRowAvx2(const ByteRows& r) { GreyRowRun<false>(r); }
[[gnu::target("avx2")]] void GreyInPlaceAvx2(const ByteRows& r) { GreyRowRun<true>(r); }

// Where each byte of three blocks of 16 RGB bytes comes from: for block j
// and plane c, the plane's sample at each byte that is of that colour, or
// nothing (-1).
struct InterleaveMasks {
  alignas(16) int8_t mask[3][3][16];
  constexpr InterleaveMasks() : mask() {
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) {
          const int at = 16 * j + i;
          mask[j][c][i] = static_cast<int8_t>(at % 3 == c ? at / 3 : -1);
        }
  }
};
constexpr InterleaveMasks kInterleave;

// Sixteen pixels a step in written-out vector code: the compiler's own
// vectors of the loop above spent most of their work interleaving the
// three planes. A sample's (x - b) x g is split into its high and low
// 16 bits; >> 12 is then the high part times 16 with the low part's top
// four bits, and a high part of 16 or more is above a byte either way,
// which the saturating pack makes 255 as the loop does.
[[gnu::target("avx2")]] void ColourRowAvx2(const ByteRows& r) {
  constexpr size_t kStep = 16;
  const __m128i shift = _mm_cvtsi32_si128(r.blackShift);
  // (x - b) x g >> 12 is above a byte from a high part of 1 << 4 on.
  const __m256i aboveByte = _mm256_set1_epi16(1 << (kUnitShift + kTovRuvaShadingByteBits - 16));
  __m128i masks[3][3];
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 3; ++c)
      masks[j][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.mask[j][c]));
  size_t x = 0;
  for (; x + kStep <= r.n; x += kStep) {
    const __m256i black =
        _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.black + x)), shift);
    __m128i planes[3];
    for (int c = 0; c < 3; ++c) {
      const __m256i in =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.in[c] + x)));
      const __m256i gain = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.gain[c] + x));
      const __m256i d = _mm256_subs_epu16(in, black);
      const __m256i high = _mm256_min_epu16(_mm256_mulhi_epu16(d, gain), aboveByte);
      const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(d, gain), kUnitShift);
      const __m256i v = _mm256_or_si256(_mm256_slli_epi16(high, 16 - kUnitShift), low);
      // Bytes 0-7 of each lane hold its eight samples.
      const __m256i packed = _mm256_packus_epi16(v, v);
      planes[c] = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
    }
    uint8_t* out = r.out + kTovRuvaShadingColourSamples * x;
    for (int j = 0; j < 3; ++j) {
      const __m128i block = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0], masks[j][0]),
                                                      _mm_shuffle_epi8(planes[1], masks[j][1])),
                                         _mm_shuffle_epi8(planes[2], masks[j][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), block);
    }
  }
  if (x < r.n) {
    ByteRows rest = r;
    for (int c = 0; c < kTovRuvaShadingColourSamples; ++c) {
      rest.in[c] += x;
      rest.gain[c] += x;
    }
    rest.black += x;
    rest.out += kTovRuvaShadingColourSamples * x;
    rest.n -= x;
    ColourRowRun(rest);
  }
}
#endif

// The kernels for this processor, chosen once for the process.
struct ByteKernels {
  ByteRowFn grey;
  ByteRowFn greyInPlace;
  ByteRowFn colour;
};

const ByteKernels& Kernels() {
  static const ByteKernels kernels = [] {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) return ByteKernels{&GreyRowAvx2, &GreyInPlaceAvx2, &ColourRowAvx2};
#endif
    return ByteKernels{&GreyRowBase, &GreyInPlaceBase, &ColourRowBase};
  }();
  return kernels;
}

std::string TempPath(const char* name) { return platform::FolderText(platform::Folder::Temp) + name; }

// A debug file made anew: whatever lay at its name goes first and nothing
// there is followed.
bool CreateDebugFile(CTovFile& file, const char* name) {
  const std::string path = TempPath(name);
  std::remove(path.c_str());
  return file.Create(path, kTovFileWrite, TovFileDisposition::CreateNew);
}

void WriteText(CTovFile& file, const std::string& text) { file.WriteBytes(text.size(), text.data()); }

}  // namespace

bool CTovRuvaFilter::IsSSE2Available() {
  static const bool available = [] {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (d & (1u << 26)) == 0) return false;
    // A trial of the instructions the kernels use.
    const __m128i one = _mm_set1_epi16(1);
    return _mm_extract_epi16(_mm_add_epi16(one, one), 0) == 2;
#else
    return false;
#endif
  }();
  return available;
}

bool CTovRuvaFilter::SetShadingReference(CTovImageRaster& raster, TovSide side, int which) {
  CTovImageRaster& target = which == 0 ? m_BlackLevel[side] : m_GainTable[side];
  const size_t size = raster.GetSize();
  const uint8_t* bytes = raster.GetBuffer();
  if (!target.SetSize(size)) return true;
  if (size != 0 && bytes) std::memcpy(target.GetBuffer(), bytes, size);
  // The log holds the black level before it is scaled to bytes.
  if (which == 0) m_BlackBits[side] = kReferenceBits;
  return true;
}

bool CTovRuvaFilter::SetShadingData(CTovImageRaster& black, CTovImageRaster& white, TovSide side) {
  CTovImageRaster& level = m_BlackLevel[side];
  CTovImageRaster& gains = m_GainTable[side];
  level.Copy(black);
  gains.Copy(white);
  m_WhiteReference[side].Copy(white);
  m_BlackBits[side] = black.ImageInfo().bitsPerSample == kTovRuvaShadingWideBits
                          ? kReferenceBits
                          : kTovRuvaShadingByteBits;

  uint16_t* b = Samples(level);
  uint16_t* g = Samples(gains);
  const size_t count = std::min(SampleCount(level), SampleCount(gains));
  if (b && g) {
    for (size_t i = 0; i < count; ++i) g[i] = b[i] < g[i] ? static_cast<uint16_t>(g[i] - b[i]) : 0;
  }

  uint32_t grey = ReadRegDword(m_RegKey, kGreyTarget.name, kGreyTarget.value);
  uint32_t colour[3];
  for (int c = 0; c < kTovRuvaShadingColourSamples; ++c)
    colour[c] = ReadRegDword(m_RegKey, kColourTargets[c].name, kColourTargets[c].value);
  if (FilterSwitch(kRegValueCancelShading) != 0) {
    grey = colour[0] = colour[1] = colour[2] = kPassThroughTarget;
    if (b) std::fill(b, b + SampleCount(level), 0);
    if (g) std::fill(g, g + SampleCount(gains), kPassThroughTarget);
  }

  // Gains by the reference's layout; only its first row counts.
  const TovImageInfo& info = white.ImageInfo();
  const size_t n = static_cast<size_t>(std::max(info.width, 0));
  const size_t gainCount = SampleCount(gains);
  auto convert = [&](size_t index, uint32_t target, bool zeroTargetClears) {
    if (index >= gainCount) return;
    g[index] = zeroTargetClears && target == 0 ? 0 : Gain(g[index], target);
  };
  if (g) {
    if (info.samplesPerPixel != kTovRuvaShadingColourSamples) {
      for (size_t x = 0; x < n; ++x) convert(x, grey, true);
    } else if (info.planeOrder == kLineSequential) {
      const size_t plane = static_cast<size_t>(std::max(gains.ImageInfo().bytesPerLine, 0)) / 2;
      for (size_t c = 0; c < kTovRuvaShadingColourSamples; ++c)
        for (size_t x = 0; x < n; ++x) convert(c * plane + x, colour[c], true);
    } else {
      for (size_t x = 0; x < n; ++x)
        for (size_t c = 0; c < kTovRuvaShadingColourSamples; ++c)
          convert(kTovRuvaShadingColourSamples * x + c, colour[c], false);
    }
  }

  if (FilterSwitch(kRegValueShadingDebug) != 0) {
    WriteShadingLog("ShadingBlackData.log", b, SampleCount(level));
    WriteShadingLog("ShadingWhiteData.log", g, SampleCount(gains));
    WriteShadingLog("ShadingWhiteRawData.log", Samples(m_WhiteReference[side]), SampleCount(m_WhiteReference[side]));
  }
  return true;
}

bool CTovRuvaFilter::Shading(CTovImageRaster& raster, int32_t, TovWho, TovWho, TovSide side) {
  TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading called");
  if (raster.GetSize() == 0) return true;
  TovImageInfo& info = raster.ImageInfo();

  if (m_BlackLevel[side].GetSize() == 0 || m_GainTable[side].GetSize() == 0) {
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading GetSize == 0");
    if (info.bitsPerSample == kTovRuvaShadingByteBits)
      TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading image.GetBps() == 8");
    if (info.bitsPerSample != kTovRuvaShadingWideBits) return true;
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading image.GetBps() == 16");
    // Every sample of the piece to its top 8 of 12 bits, rows packed: a
    // line-sequential row is one plane, an interleaved row three samples
    // per pixel.
    const bool interleaved = info.samplesPerPixel == kTovRuvaShadingColourSamples &&
                             info.planeOrder == kPixelInterleaved;
    const size_t samples = static_cast<size_t>(std::max(info.width, 0)) *
                           (interleaved ? kTovRuvaShadingColourSamples : 1);
    const size_t lines = static_cast<size_t>(std::max(info.lines, 0));
    if (!RowsHold(raster, lines, samples, 2)) return false;
    const size_t stride = static_cast<size_t>(info.bytesPerLine);
    const size_t rows = lines == 0 ? 0 : raster.GetRowBytes() / stride * lines;
    uint8_t* bytes = raster.GetBuffer();
    // Each byte lands at or before the sample it comes from.
    for (size_t row = 0; row < rows; ++row) {
      const uint16_t* in = reinterpret_cast<const uint16_t*>(bytes + row * stride);
      uint8_t* out = bytes + row * samples;
      for (size_t i = 0; i < samples; ++i) {
        const uint16_t v = in[i];
        out[i] = v <= kFullScale12 ? static_cast<uint8_t>(v >> 4) : static_cast<uint8_t>(kMaxByte);
      }
    }
    info.bitsPerSample = kTovRuvaShadingByteBits;
    info.bytesPerLine = static_cast<int32_t>(samples);
    return raster.AllocateImage();
  }

  if (info.bitsPerSample == kTovRuvaShadingByteBits) {
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading image.GetBps() == 8");
    if (info.samplesPerPixel != kTovRuvaShadingColourSamples)
      return ShadingGray(raster, raster, side);
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading image.GetSpp() == 3");
    if (info.planeOrder == kPixelInterleaved) {
      if (!ShadingColor(raster, raster, side)) return false;
      TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading ShadingColor after");
      return true;
    }
  } else if (info.bitsPerSample != kTovRuvaShadingWideBits) {
    return true;
  }

  // Into a new interleaved 8-bit raster that then replaces the piece.
  if (info.bitsPerSample == kTovRuvaShadingByteBits)
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading CTovImageRaster temp before");
  TovImageInfo made{};
  made.size = kImageInfoSize;
  made.width = info.width;
  made.lines = info.lines;
  made.bitsPerSample = kTovRuvaShadingByteBits;
  made.samplesPerPixel = info.samplesPerPixel;
  made.bytesPerLine = info.samplesPerPixel * info.width;
  made.planeOrder = kPixelInterleaved;
  made.xResolution = info.xResolution;
  made.yResolution = info.yResolution;
  if (info.bitsPerSample == kTovRuvaShadingByteBits)
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading temp.CreateImageEx(iInfo) size = %d",
                                 made.bytesPerLine * made.lines);
  const bool colour = info.samplesPerPixel == kTovRuvaShadingColourSamples;
  if (info.bitsPerSample == kTovRuvaShadingByteBits && colour &&
      info.planeOrder == kLineSequential && info.bytesPerLine >= info.width &&
      raster.GetBufferTypeID() == rst::VECTORBUFFER) {
    // Each interleaved row is no longer than the three plane rows it comes
    // from and lies at or before them: the piece is converted where it
    // lies, with no second page of memory.
    if (!ShadingColorInPlace(raster, made, side)) return false;
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading temp.CreateImageEx(iInfo) after");
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading ShadingColor after");
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading image.Attach(temp) after");
    return true;
  }
  CTovImageRaster temp;
  if (!temp.CreateImageEx(made)) return false;
  if (info.bitsPerSample == kTovRuvaShadingByteBits)
    TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading temp.CreateImageEx(iInfo) after");
  if (!(colour ? ShadingColor(temp, raster, side) : ShadingGray(temp, raster, side))) return false;
  if (colour) TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading ShadingColor after");
  temp.MoveTo(raster);
  TovRuvaShadingTrace().Printf("CTovRuvaFilter::Shading image.Attach(temp) after");
  return true;
}

bool CTovRuvaFilter::ShadingGray(CTovImageRaster& output, CTovImageRaster& input, TovSide side) {
  const TovImageInfo in = input.ImageInfo();
  const TovImageInfo out = output.ImageInfo();
  const bool wide = in.bitsPerSample != kTovRuvaShadingByteBits;
  const uint16_t* black = Samples(m_BlackLevel[side]);
  const uint16_t* gain = Samples(m_GainTable[side]);
  const size_t n = std::min({static_cast<size_t>(std::max(in.width, 0)), SampleCount(m_BlackLevel[side]),
                             SampleCount(m_GainTable[side])});
  const size_t lines = static_cast<size_t>(std::max(in.lines, 0));
  if (!RowsHold(input, lines, n, wide ? 2 : 1) || !RowsHold(output, lines, n, 1)) return false;
  if (lines == 0 || n == 0) return true;
  const size_t inStride = static_cast<size_t>(in.bytesPerLine);
  const size_t outStride = static_cast<size_t>(out.bytesPerLine);
  const uint8_t* source = input.GetBuffer();
  uint8_t* target = output.GetBuffer();
  const int shift8 = BlackShift8(side);
  const int shift16 = kReferenceBits - m_BlackBits[side];
  // In place row by row when the output is the input with its own
  // stride; a row that would overlap another is done sample by sample.
  const bool inPlace = source == target && inStride == outStride;
  const bool apart = source != target;
  const ByteRowFn greyRow = inPlace ? Kernels().greyInPlace : Kernels().grey;
  for (size_t y = 0; y < lines; ++y) {
    const uint8_t* row = source + y * inStride;
    uint8_t* dst = target + y * outStride;
    if (!wide && !inPlace && !apart) {
      for (size_t x = 0; x < n; ++x) dst[x] = Correct(row[x], black[x] >> shift8, gain[x], kUnitShift);
    } else if (wide) {
      for (size_t x = 0; x < n; ++x) dst[x] = Correct(Sample(row, x, true), uint32_t{black[x]} << shift16, gain[x], 16);
    } else {
      greyRow(ByteRows{{row, nullptr, nullptr}, {gain, nullptr, nullptr}, black, shift8, dst, n});
    }
  }
  return true;
}

bool CTovRuvaFilter::ShadingColor(CTovImageRaster& output, CTovImageRaster& input, TovSide side) {
  const TovImageInfo in = input.ImageInfo();
  const TovImageInfo out = output.ImageInfo();
  if (in.planeOrder != kPixelInterleaved && in.planeOrder != kLineSequential) return false;
  const bool wide = in.bitsPerSample != kTovRuvaShadingByteBits;
  const size_t bytes = wide ? 2 : 1;
  const uint16_t* black = Samples(m_BlackLevel[side]);
  const uint16_t* gain = Samples(m_GainTable[side]);
  const size_t blackCount = SampleCount(m_BlackLevel[side]);
  const size_t gainCount = SampleCount(m_GainTable[side]);
  const size_t width = static_cast<size_t>(std::max(in.width, 0));
  const size_t lines = static_cast<size_t>(std::max(out.lines, 0));
  if (lines > static_cast<size_t>(std::max(in.lines, 0))) return false;
  const size_t inStride = static_cast<size_t>(std::max(in.bytesPerLine, 0));
  const size_t outStride = static_cast<size_t>(std::max(out.bytesPerLine, 0));
  const int shift8 = BlackShift8(side);
  const int shift16 = kReferenceBits - m_BlackBits[side];
  const uint32_t shift = wide ? 16 : kUnitShift;
  auto blackAt = [&](size_t i) { return wide ? uint32_t{black[i]} << shift16 : uint32_t{black[i]} >> shift8; };

  if (in.planeOrder == kPixelInterleaved) {
    const size_t n = std::min({kTovRuvaShadingColourSamples * width, blackCount, gainCount});
    if (!RowsHold(input, lines, n, bytes) || !RowsHold(output, lines, n, 1)) return false;
    if (lines == 0 || n == 0) return true;
    for (size_t y = 0; y < lines; ++y) {
      const uint8_t* row = input.GetBuffer() + y * inStride;
      uint8_t* dst = output.GetBuffer() + y * outStride;
      for (size_t i = 0; i < n; ++i) dst[i] = Correct(Sample(row, i, wide), blackAt(i), gain[i], shift);
    }
    return true;
  }

  // Three planes per line; the gain table's planes lie as the reference's.
  const size_t plane = static_cast<size_t>(std::max(m_GainTable[side].ImageInfo().bytesPerLine, 0)) / 2;
  size_t n = std::min(width, blackCount);
  if (plane * 2 + n > gainCount) n = gainCount > plane * 2 ? std::min(n, gainCount - plane * 2) : 0;
  n = std::min(n, plane == 0 ? n : plane);
  if (!RowsHold(input, lines, n, bytes) ||
      !RowsHold(output, lines, n, kTovRuvaShadingColourSamples))
    return false;
  if (lines == 0 || n == 0) return true;
  const ByteRowFn colourRow = Kernels().colour;
  const bool apart = output.GetBuffer() != input.GetBuffer();
  for (size_t y = 0; y < lines; ++y) {
    const uint8_t* row = input.GetBuffer() + y * kTovRuvaShadingColourSamples * inStride;
    uint8_t* dst = output.GetBuffer() + y * outStride;
    // The vector kernel for a separate output; in place, sample by sample.
    if (!wide && apart) {
      colourRow(ByteRows{{row, row + inStride, row + 2 * inStride}, {gain, gain + plane, gain + 2 * plane}, black,
                         shift8, dst, n});
      continue;
    }
    for (size_t x = 0; x < n; ++x)
      for (size_t c = 0; c < kTovRuvaShadingColourSamples; ++c)
        dst[kTovRuvaShadingColourSamples * x + c] =
            Correct(Sample(row + c * inStride, x, wide), blackAt(x), gain[c * plane + x], shift);
  }
  return true;
}

bool CTovRuvaFilter::ShadingColorInPlace(CTovImageRaster& raster, const TovImageInfo& made, TovSide side) {
  // The interleaved form must be one a raster can take, as a new raster of
  // it would be made.
  if (made.width < 1 || made.lines < 1 || made.bytesPerLine < 1) return false;
  const size_t outStride = static_cast<size_t>(made.bytesPerLine);
  const size_t lines = static_cast<size_t>(made.lines);
  if (outStride > std::numeric_limits<uint32_t>::max() / lines) return false;
  const TovImageInfo in = raster.ImageInfo();
  if (in.planeOrder != kLineSequential) return false;
  const uint16_t* black = Samples(m_BlackLevel[side]);
  const uint16_t* gain = Samples(m_GainTable[side]);
  const size_t blackCount = SampleCount(m_BlackLevel[side]);
  const size_t gainCount = SampleCount(m_GainTable[side]);
  const size_t width = static_cast<size_t>(std::max(in.width, 0));
  if (lines > static_cast<size_t>(std::max(in.lines, 0))) return false;
  const size_t inStride = static_cast<size_t>(std::max(in.bytesPerLine, 0));
  // Three planes per line; the gain table's planes lie as the reference's.
  const size_t plane = static_cast<size_t>(std::max(m_GainTable[side].ImageInfo().bytesPerLine, 0)) / 2;
  size_t n = std::min(width, blackCount);
  if (plane * 2 + n > gainCount) n = gainCount > plane * 2 ? std::min(n, gainCount - plane * 2) : 0;
  n = std::min(n, plane == 0 ? n : plane);
  if (!RowsHold(raster, lines, n, 1)) return false;
  if (kTovRuvaShadingColourSamples * n > outStride ||
      inStride * kTovRuvaShadingColourSamples < outStride)
    return false;
  uint8_t* bytes = raster.GetBuffer();
  if (!bytes || raster.GetSize() < lines * outStride) return false;
  // A row is made aside and then put in its place, which may overlap the
  // planes it comes from; what lies beyond the corrected pixels is zero,
  // as in a new raster.
  std::vector<uint8_t> row(outStride, 0);
  const ByteRowFn colourRow = Kernels().colour;
  const int shift8 = BlackShift8(side);
  for (size_t y = 0; y < lines; ++y) {
    if (n != 0) {
      const uint8_t* planes = bytes + y * kTovRuvaShadingColourSamples * inStride;
      colourRow(ByteRows{{planes, planes + inStride, planes + 2 * inStride}, {gain, gain + plane, gain + 2 * plane},
                         black, shift8, row.data(), n});
    }
    std::memcpy(bytes + y * outStride, row.data(), outStride);
  }
  raster.ImageInfo() = made;
  return raster.SetSize(lines * outStride);
}

void CTovRuvaFilter::WriteShadingLog(const char* name, const uint16_t* samples, size_t count) {
  CTovFile file;
  if (!CreateDebugFile(file, name)) return;
  if (!samples) count = 0;
  std::string text = std::to_string(count) + "\r\n";
  for (size_t i = 0; i < count; ++i) text += std::to_string(samples[i]) + "\r\n";
  WriteText(file, text);
}

void CTovRuvaFilter::WriteGammaLog(const uint8_t* table) {
  CTovFile file;
  if (!CreateDebugFile(file, "GammaData")) return;
  std::string text = "trace gamma data\r\n" + std::to_string(kToneEntries) + "\r\n";
  for (int i = 0; i < kToneEntries; ++i) text += std::to_string(table[i]) + "\r\n";
  WriteText(file, text);
}
