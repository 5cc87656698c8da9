// The model's colour and tone: the fixed-point sRGB conversion of shaded
// colour, the tone curve the chain's gamma step asks for, and the table of
// the colour-or-grey detector.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "pipeline/TovRuvaFilter.h"

namespace {

CTovTraceLog& TovRuvaToneTrace() { return CTovTraceLog::Instance(); }

constexpr int32_t kTovRuvaToneColourSamples = 3;
constexpr int32_t kColourBits = 24;
constexpr int kLevels = 7;
constexpr int kNeutralLevel = 4;
constexpr int kBrightnessCentre = 128;
constexpr int kTovRuvaToneMaxByte = 255;

constexpr char kRegValueCancelSRGB[] = "CancelSRGB";
constexpr char kRegValueCustomSRGB[] = "CustomSRGB";
constexpr char kRegValueGammaDebug[] = "GammaDebug";

// 1024 is 1.0.
using Matrix = std::array<std::array<int32_t, 3>, 3>;
constexpr int32_t kMatrixOne = 1024;
constexpr Matrix kFeederSRGB = {{{799, 188, 35}, {30, 996, -3}, {68, -47, 1001}}};

// The display gamma the colour curves are built for.
constexpr double kGamma = 2.2;
// Contrast factors of the tone curves by level 1..7.
constexpr double kContrastFactor[kLevels] = {0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15};
// Line-art curves: exponent and offset by level.
constexpr double kBinaryExponent[kLevels] = {0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0};
constexpr double kBinaryOffset[kLevels] = {0, 0, 0, 0, -10, -10, -10};
// The colour-or-grey table's strength by level.
constexpr double kColourOrGreyStrength[kLevels] = {0.001, 0.028, 0.069, 0.11, 0.16, 0.21, 0.26};

// Limited to a byte, then truncated.
uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0, static_cast<double>(kTovRuvaToneMaxByte)));
}

int LevelIndex(int level) { return std::clamp(level, 1, kLevels) - 1; }

void ColourCurve(int level, int brightness, double lift, uint8_t* table) {
  const double scale = kContrastFactor[LevelIndex(level)] * 350;
  for (int i = 0; i < CTovRuvaFilter::kToneEntries; ++i)
    table[i] = ToByte(std::pow(i / 255.0, 1 / kGamma) * scale - lift +
                      static_cast<double>(brightness - kBrightnessCentre) * 128 / 127 + 0.5);
}

// One row of pixels through a matrix whose sums stay within 32 bits (the
// fixed one: at most 1022 x 255). A negative sum clamps to 0 whether it is
// rounded down or towards zero, so the shift gives the division's bytes.
// Written without branches so that the compiler converts whole vectors of
// pixels at a time.
[[gnu::always_inline]] inline void SrgbRowRun(uint8_t* __restrict p, size_t width, const Matrix& matrix) {
  const int32_t m00 = matrix[0][0], m01 = matrix[0][1], m02 = matrix[0][2];
  const int32_t m10 = matrix[1][0], m11 = matrix[1][1], m12 = matrix[1][2];
  const int32_t m20 = matrix[2][0], m21 = matrix[2][1], m22 = matrix[2][2];
  for (size_t x = 0; x < width; ++x) {
    const int32_t c0 = p[3 * x], c1 = p[3 * x + 1], c2 = p[3 * x + 2];
    const int32_t v0 = (m00 * c0 + m01 * c1 + m02 * c2 + kMatrixOne / 2) >> 10;
    const int32_t v1 = (m10 * c0 + m11 * c1 + m12 * c2 + kMatrixOne / 2) >> 10;
    const int32_t v2 = (m20 * c0 + m21 * c1 + m22 * c2 + kMatrixOne / 2) >> 10;
    p[3 * x] = static_cast<uint8_t>(v0 < 0                     ? 0
                                    : v0 > kTovRuvaToneMaxByte ? kTovRuvaToneMaxByte
                                                               : v0);
    p[3 * x + 1] = static_cast<uint8_t>(v1 < 0                     ? 0
                                        : v1 > kTovRuvaToneMaxByte ? kTovRuvaToneMaxByte
                                                                   : v1);
    p[3 * x + 2] = static_cast<uint8_t>(v2 < 0                     ? 0
                                        : v2 > kTovRuvaToneMaxByte ? kTovRuvaToneMaxByte
                                                                   : v2);
  }
}
static_assert(kMatrixOne == 1 << 10, "the shift divides by the matrix's one");

using SrgbRowFn = void (*)(uint8_t*, size_t, const Matrix&);

void SrgbRowBase(uint8_t* p, size_t width, const Matrix& m) { SrgbRowRun(p, width, m); }

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a step in written-out vector code: the compiler's own
// vectors of the loop above spend most of their work taking the
// interleaved samples apart and putting them back. Each lane of 128 bits
// holds four pixels; a pixel's sum is two 16-bit products summed in pairs
// (madd): red with green, and blue with the rounding as blue's partner
// times one. The sums are the loop's exactly, and the two saturating packs
// clamp them to a byte as it does. The matrix's elements must fit 16 bits,
// as the fixed one's do.
[[gnu::target("avx2")]] void SrgbRowAvx2(uint8_t* p, size_t width, const Matrix& m) {
  constexpr size_t kStep = 8;
  // A step reads 28 bytes from its first pixel: whole pixels past the last
  // step go through the loop above.
  constexpr size_t kStepReach = 10;
  const char z = -1;  // a zero byte out of the shuffle
  const __m256i redGreen =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, z, 1, z, 3, z, 4, z, 6, z, 7, z, 9, z, 10, z));
  const __m256i blue =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(2, z, z, z, 5, z, z, z, 8, z, z, z, 11, z, z, z));
  const __m256i one = _mm256_set1_epi32(1 << 16);  // blue's partner
  const __m256i interleave =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, z, z, z, z));
  __m256i firstPair[3], secondPair[3];
  for (int k = 0; k < 3; ++k) {
    firstPair[k] = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(m[k][1]) << 16) |
                                                          static_cast<uint16_t>(m[k][0])));
    secondPair[k] = _mm256_set1_epi32(
        static_cast<int32_t>((uint32_t{kMatrixOne / 2} << 16) | static_cast<uint16_t>(m[k][2])));
  }
  size_t x = 0;
  for (; x + kStepReach <= width; x += kStep) {
    uint8_t* at = p + kTovRuvaToneColourSamples * x;
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(at + 12),
                                          reinterpret_cast<const __m128i*>(at));
    const __m256i rg = _mm256_shuffle_epi8(v, redGreen);
    const __m256i b1 = _mm256_or_si256(_mm256_shuffle_epi8(v, blue), one);
    __m256i sums[3];
    for (int k = 0; k < 3; ++k)
      sums[k] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, firstPair[k]),
                                                   _mm256_madd_epi16(b1, secondPair[k])),
                                  10);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]),
                                              _mm256_packs_epi32(sums[2], sums[2]));
    const __m256i out = _mm256_shuffle_epi8(bytes, interleave);
    // The first four pixels' 16 bytes, the last four byte the next step
    // reads, written over by the second four's 12.
    const __m128i high = _mm256_extracti128_si256(out, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 12), high);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(high, 8));
    std::memcpy(at + 20, &last, sizeof last);
  }
  if (x < width) SrgbRowRun(p + kTovRuvaToneColourSamples * x, width - x, m);
}
#endif

SrgbRowFn PickSrgbRow() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return &SrgbRowAvx2;
#endif
  return &SrgbRowBase;
}

std::string MatrixName(int row, int column) {
  return "FeederSRGB" + std::to_string(row) + std::to_string(column);
}

}  // namespace

void CTovRuvaFilter::MakeColorToneTable(int level, int brightness, uint8_t* table) {
  ColourCurve(level, brightness, 60, table);
}

void CTovRuvaFilter::MakeHalftoneToneTable(int level, int brightness, uint8_t* table) {
  ColourCurve(level, brightness, 55, table);
}

void CTovRuvaFilter::MakeGrayToneTable(int level, int brightness, uint8_t* table) {
  const int offset = (brightness - kBrightnessCentre) * (brightness < kBrightnessCentre ? 96 : 160);
  const double scale = kContrastFactor[LevelIndex(level)] * 255;
  for (int i = 0; i < kToneEntries; ++i) table[i] = ToByte(i * scale / 255 + (offset / 127.0 + 32) + 0.5);
}

void CTovRuvaFilter::MakeBinaryToneTable(int level, uint8_t* table) {
  const int k = LevelIndex(level);
  for (int i = 0; i < kToneEntries; ++i)
    table[i] = ToByte(std::pow(i / 255.0, 1 / kBinaryExponent[k]) * 220 + kBinaryOffset[k] + 0.5);
}

int CTovRuvaFilter::ContrastLevel(uint32_t contrast) {
  if (contrast == 0) return kNeutralLevel;
  return static_cast<int>(
      std::clamp<uint64_t>(uint64_t{contrast} * kLevels / kTovRuvaToneMaxByte + 1, 1, kLevels));
}

int CTovRuvaFilter::BrightnessValue(uint32_t brightness) {
  const int32_t value = static_cast<int32_t>(brightness);
  if (value == 0) return kBrightnessCentre;
  return std::clamp(value, 0, kTovRuvaToneMaxByte);
}

bool CTovRuvaFilter::SRGBConversion(CTovImageRaster& raster, int32_t, TovWho, TovWho, TovSide) {
  if (raster.GetSize() == 0 || FilterSwitch(kRegValueCancelSRGB) != 0) return true;
  const TovImageInfo& info = raster.ImageInfo();
  if (info.bitsPerSample * info.samplesPerPixel != kColourBits || info.planeOrder == kLineSequential) return true;
  TovRuvaToneTrace().Printf("CTovRuvaFilter::SRGBConversion Start");
  const bool custom = FilterSwitch(kRegValueCustomSRGB) != 0;
  const size_t width = static_cast<size_t>(std::max(info.width, 0));
  const size_t lines = static_cast<size_t>(std::max(info.lines, 0));
  const size_t stride = static_cast<size_t>(std::max(info.bytesPerLine, 0));
  uint8_t* bytes = raster.GetBuffer();
  // Only rows the buffer holds are converted.
  if (kTovRuvaToneColourSamples * width > stride ||
      (lines != 0 && (stride == 0 || raster.GetSize() / stride < lines || !bytes)))
    return false;
  if (!custom) {
    // The fixed matrix: the kernel for this processor, chosen once here.
    const SrgbRowFn row = PickSrgbRow();
    for (size_t y = 0; y < lines; ++y) row(bytes + y * stride, width, kFeederSRGB);
    TovRuvaToneTrace().Printf("CTovRuvaFilter::SRGBConversion End");
    return true;
  }
  Matrix m = kFeederSRGB;
  for (size_t y = 0; y < lines; ++y) {
    if (custom) {
      // Read for every line, so that a matrix can be tuned during a page.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          m[r][c] = static_cast<int32_t>(
              ReadRegDword(m_RegKey, MatrixName(r, c).c_str(), r == c ? static_cast<uint32_t>(kMatrixOne) : 0));
    }
    uint8_t* p = bytes + y * stride;
    for (size_t x = 0; x < width; ++x, p += kTovRuvaToneColourSamples) {
      const int64_t c0 = p[0], c1 = p[1], c2 = p[2];
      for (int k = 0; k < 3; ++k) {
        // Signed 32-bit in the original arithmetic; 64 bits keep a custom
        // matrix from overflowing.
        const int64_t v = (m[k][0] * c0 + m[k][1] * c1 + m[k][2] * c2 + kMatrixOne / 2) / kMatrixOne;
        p[k] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, kTovRuvaToneMaxByte));
      }
    }
  }
  TovRuvaToneTrace().Printf("CTovRuvaFilter::SRGBConversion End");
  return true;
}

bool CTovRuvaFilter::InternalGamma(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                   TovSide side) {
  if (!m_ToneCurve[side] || !m_ToneCurve[side]->IsLoaded()) {
    // A curve that could not load is made again, never applied unloaded.
    auto curve = std::unique_ptr<CTovGamma>(new (std::nothrow) CTovGamma);
    if (!curve) return false;
    m_ToneCurve[side].Set(std::move(curve));
    if (!m_ToneCurve[side]->Load()) return false;
  }
  CTovGamma& curve = *m_ToneCurve[side];
  if (kind == FIRST_IMAGE || kind == COMPLETE_IMAGE) curve.SetReady(false);
  if (raster.GetSize() == 0) return true;
  const TovImageInfo& info = raster.ImageInfo();

  if (!curve.IsReady()) {
    TovRuvaToneTrace().Printf("CTovRuvaFilter::InternalGamma Initialize");
    const int brightness = BrightnessValue(WindowField(target, side, CTovWindowData::Brightness));
    const int level = ContrastLevel(WindowField(target, side, CTovWindowData::Contrast));
    if (!curve.PrepareTables(info.bitsPerSample * info.samplesPerPixel)) return false;
    const int tables =
        info.samplesPerPixel == kTovRuvaToneColourSamples ? kTovRuvaToneColourSamples : 1;
    uint8_t q[kToneEntries];
    if (tables == kTovRuvaToneColourSamples) {
      MakeColorToneTable(level, brightness, q);
    } else if (m_pSetting->GetColorMode(target, side) == 0 &&
               WindowField(source, side, CTovWindowData::BitsPerPixel) != 1) {
      if (m_pSetting->IsHalftone(target, side)) {
        MakeHalftoneToneTable(level, brightness, q);
      } else {
        MakeBinaryToneTable(level, q);
      }
    } else {
      MakeGrayToneTable(level, brightness, q);
    }
    const uint32_t mode = m_pSetting->GetFilterMode(target, side);
    if (mode != 0) {
      TovRuvaToneTrace().Printf("FilterMode is %d", static_cast<int>(mode));
      if (mode == 1) {
        MakeBinaryToneTable(level, q);
      } else if (mode == 2) {
        MakeHalftoneToneTable(level, brightness, q);
      } else {
        for (int i = 0; i < kToneEntries; ++i) q[i] = static_cast<uint8_t>(i);
      }
    }
    for (int t = 0; t < tables; ++t) std::copy(q, q + kToneEntries, curve.Table(t));
    if (FilterSwitch(kRegValueGammaDebug) != 0) WriteGammaLog(q);
    curve.SetReady(true);
  }
  TovRuvaToneTrace().Printf("CTovRuvaFilter::InternalGamma Start");
  curve.Apply(raster);
  TovRuvaToneTrace().Printf("CTovRuvaFilter::InternalGamma End");
  return true;
}

bool CRuvaColorOrGrayThreshold::Build(uint8_t* table, uint32_t size) {
  if (size != CTovRuvaFilter::kToneEntries || m_Level < 1 || m_Level > kLevels) return false;
  const double k = kColourOrGreyStrength[m_Level - 1];
  for (int i = 0; i < CTovRuvaFilter::kToneEntries; ++i) {
    table[i] = static_cast<uint8_t>(i);
    const double v = std::pow(i / 255.0, 1 / kGamma) * 347 - 55;
    if (v <= 45) continue;
    const double lowered = v - v * (5 / (v - 45) + k);
    if (lowered < 0 || i == 0) continue;
    const double q = std::pow((lowered + 55) / 347, kGamma);
    const int t = static_cast<int>((static_cast<double>(i) - 255 * q) / i * i + 0.5);
    const int kept = std::min(i, t);
    table[i] = static_cast<uint8_t>(kept < 0 ? 0 : kept);
  }
  return true;
}
