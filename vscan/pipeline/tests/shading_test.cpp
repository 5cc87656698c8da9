// Shading, the sRGB conversion and the model's tone tables: the exact
// numbers, the switches that cancel them, and pages read by the emulator's
// head that come out as the sheet that was fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/home_fixture.h"
#include "filter_test_support.h"
#include "pipeline/TovRuvaFilter.h"
#include "ruva_test_support.h"

namespace shading_test {

using filtertest::Bytes;
using filtertest::RasterBytes;
using filtertest::SetFilterSwitch;
using filtertest::Settings;
using ruvatest::Format;

// The fixture adds no members of its own. A test that needs a filter builds its own Settings and
// filter, so shading data set in one test is not held by the filter of another.
class ShadingTest : public OwnHomeTest {};

// The using-declarations make the filter's inner tables public under this type and inherit its
// constructors. Tests can so check the computed gains and tone curves themselves, not just the
// pixels they lead to.
class OpenRuvaFilter : public CTovRuvaFilter {
 public:
  using CTovRuvaFilter::CTovRuvaFilter;
  using CTovRuvaFilter::m_BlackLevel;
  using CTovRuvaFilter::m_DetectColorOrGray;
  using CTovRuvaFilter::m_GainTable;
  using CTovRuvaFilter::m_ToneCurve;
};

// A raster of 16-bit or 8-bit samples, one row per line (or three planes).
void SampleRaster(CTovImageRaster& raster, int32_t width, int32_t lines, int32_t bits, int32_t samples,
                  int32_t planeOrder, const std::vector<uint16_t>& values) {
  // The values are taken in memory order, so the caller lays them out to suit planeOrder.
  // Interleaved, one row holds all samples of its pixels; otherwise a row is one plane's. Two
  // 16-bit colour pixels are one row of 12 bytes interleaved, or three rows of 4 bytes
  // line-sequential.
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = width;
  info.lines = lines;
  const int32_t perRow = planeOrder == kPixelInterleaved ? samples * width : width;
  info.bytesPerLine = perRow * bits / 8;
  info.bitsPerSample = bits;
  info.samplesPerPixel = samples;
  info.planeOrder = planeOrder;
  info.xResolution = info.yResolution = 300;
  ASSERT_TRUE(raster.CreateImageEx(info));
  // The loop below writes values.size() samples straight into the buffer, so this check of the
  // raster's size against the list is also what keeps those writes within the buffer.
  ASSERT_EQ(raster.GetSize(), values.size() * (bits / 8));
  for (size_t i = 0; i < values.size(); ++i) {
    if (bits == 16) {
      reinterpret_cast<uint16_t*>(raster.GetBuffer())[i] = values[i];
    } else {
      // Just the low byte is kept, so values for an 8-bit raster have to be 0 to 255 to arrive
      // unchanged.
      raster.GetBuffer()[i] = static_cast<uint8_t>(values[i]);
    }
  }
}

// Reads the whole buffer as one run of 16-bit samples, whatever the rows and planes. A raster
// without a buffer gives an empty list, so a gain table that was never made fails a comparison
// instead of being read through null.
std::vector<uint16_t> Samples16(CTovImageRaster& raster) {
  const uint16_t* p = reinterpret_cast<const uint16_t*>(raster.GetBuffer());
  return p ? std::vector<uint16_t>(p, p + raster.GetSize() / 2) : std::vector<uint16_t>{};
}

// Sets one black and one white level across the whole width, for the front only. The filter turns
// them into a gain of target x 4096 / (white - black): with the grey target 4996, levels 160 and
// 2208 give 4996 x 4096 / 2048 = 9992.
void GreyReferences(OpenRuvaFilter& filter, uint16_t black, uint16_t white, int32_t width) {
  CTovImageRaster b, w;
  SampleRaster(b, width, 1, 16, 1, kPixelInterleaved, std::vector<uint16_t>(size_t(width), black));
  SampleRaster(w, width, 1, 16, 1, kPixelInterleaved, std::vector<uint16_t>(size_t(width), white));
  ASSERT_TRUE(filter.SetShadingData(b, w, FRONT));
}

// Runs shading alone, without the rearrangement or the sRGB step. It works on the front as a
// page's first piece, so references that are to take effect here must have been set for FRONT.
bool RunShading(CTovRuvaFilter& filter, CTovImageRaster& raster) {
  return filter.Shading(raster, FIRST_IMAGE, SCANNER, DRIVER, FRONT);
}

// What shading makes of a sheet's pixel: the paper reflects 0.88 of the
// white reference, which is scaled to the side's target (12-bit units, so
// over 16 into bytes); grey lines are lit by the three colours at once in
// the share of their LEDs' light; colour then goes through the sRGB matrix.
constexpr double kPaperWhite = 0.88;
// The shares add up to 1, so a neutral pixel keeps its value in grey, while a coloured one is
// weighted by how much light each colour gives.
constexpr double kLedShare[3] = {2.2 / 6.7, 2.5 / 6.7, 2.0 / 6.7};
// In red, green, blue order. ColourTargetsByLayout reads the same three numbers back as gains,
// because its references are 4096 apart.
constexpr double kColourTargets[3] = {4636, 4740, 4800};
// Higher than full scale needs: white paper would reach 0.88 x 4996 / 16 = 274 and is cut to 255.
// Sheet greys from 237 up therefore all come out as 255.
constexpr double kGreyTarget = 4996;
// Rows are the output channels, columns the input ones, in units of 1/1024. The rows add up to
// 1022, 1023 and 1022, so that with rounding greys stay neutral: 128 gives (1022 x 128 + 512) /
// 1024 = 128.
constexpr int kSRGB[3][3] = {{799, 188, 35}, {30, 996, -3}, {68, -47, 1001}};
constexpr int kTolerance = 12;

// Follows the filter's order: each channel is scaled, floored and cut to 255 before the matrix
// mixes them. Cutting only at the end would give other numbers for bright colours. Pure white
// gives 254, 255, 255 after shading, since red reaches just 0.88 x 4636 / 16 = 254.98, and 254,
// 255, 254 after the matrix.
std::array<double, 3> Expected(const uint8_t* rgb, bool colour) {
  const auto shaded = [](double value, double target) {
    return std::min(255.0, std::floor(value / 255 * kPaperWhite * target / 16));
  };
  // Grey returns here, as the sRGB matrix applies to colour alone. The value is repeated three
  // times so that callers can index the result by sample in either case.
  if (!colour) {
    const double v = shaded(kLedShare[0] * rgb[0] + kLedShare[1] * rgb[1] + kLedShare[2] * rgb[2], kGreyTarget);
    return {v, v, v};
  }
  double s[3];
  for (int c = 0; c < 3; ++c) s[c] = shaded(rgb[c], kColourTargets[c]);
  std::array<double, 3> out{};
  for (int k = 0; k < 3; ++k)
    out[k] = std::clamp(std::trunc((kSRGB[k][0] * s[0] + kSRGB[k][1] * s[1] + kSRGB[k][2] * s[2] + 512) / 1024), 0.0,
                        255.0);
  return out;
}

// Every pixel of the page within the tolerance of what the sheet's pixels
// around it become (edges in the sheet are interpolated by the head), and
// white paper white at both ends of the sensor as in its middle.
void ExpectSheet(CTovImageRaster& page, const devsim::Sheet& sheet, TovSide side, const Format& f, uint32_t first,
                 bool content) {
  const TovImageInfo& info = page.ImageInfo();
  const int32_t samples = f.colour ? 3 : 1;
  ASSERT_EQ(info.bitsPerSample, 8);
  ASSERT_EQ(info.samplesPerPixel, samples);
  ASSERT_EQ(info.planeOrder, kPixelInterleaved);
  ASSERT_EQ(info.width, static_cast<int32_t>(ruvatest::SidePixels(f.dpi)));
  ASSERT_EQ(info.bytesPerLine, samples * info.width);
  // No padding and no missing rows: the loops below step through the buffer by bytesPerLine and
  // rely on it.
  ASSERT_EQ(page.GetSize(), size_t(info.bytesPerLine) * size_t(info.lines));
  size_t compared = 0, failed = 0, dark = 0;
  int whiteMin = 255, whiteLeft = -1, whiteRight = -1;
  for (int32_t y = 0; y < info.lines; ++y) {
    const uint8_t* row = page.GetBuffer() + size_t(y) * size_t(info.bytesPerLine);
    for (int32_t p = 0; p < info.width; ++p) {
      std::array<const uint8_t*, 4> around;
      // Pixels off the sheet or within two pixels of its edge are skipped, since the head mixes
      // paper and background there. The line passed on counts from the start of the scan, hence
      // the added first.
      if (!ruvatest::TruthAround(sheet, side, f.dpi, uint32_t(p), first + uint32_t(y), around)) continue;
      ++compared;
      bool white = true, bad = false;
      double lowest = 255;
      for (int k = 0; k < samples; ++k) {
        // The head interpolates between four sheet pixels, so the exact value is not known, but it
        // should lie between the smallest and largest result those four would give. The tolerance
        // is added outside that range.
        double lo = 255, hi = 0;
        for (const uint8_t* rgb : around) {
          const double e = Expected(rgb, f.colour)[size_t(k)];
          lo = std::min(lo, e);
          hi = std::max(hi, e);
          // Each of the four pixels is tested in all three channels, so the flag is already
          // settled when the first sample's pass ends. That is why it may be used for whiteMin
          // below, within the same loop over samples.
          white = white && rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255;
        }
        // Takes the upper bound of the darkest channel, so a pixel counts as dark only if some
        // channel is sure to be below 100 whichever of the four neighbours prevails. Saturated
        // patches count as well as black text.
        lowest = std::min(lowest, hi);
        const int v = row[size_t(p) * samples + k];
        if (v < lo - kTolerance || v > hi + kTolerance) bad = true;
        if (white) whiteMin = std::min(whiteMin, v);
      }
      if (white) {
        if (whiteLeft < 0) whiteLeft = p;
        whiteRight = std::max(whiteRight, p);
      }
      if (lowest < 100) ++dark;
      // Every bad pixel is counted but only the first three are reported one by one, so a page
      // that is wrong throughout does not flood the log. The total shows in the check below.
      if (bad && failed++ < 3) ADD_FAILURE() << "pixel " << p << " line " << y;
    }
  }
  // Guards against a comparison that passes because it looked at almost nothing: over half of the
  // band's pixels must lie on the sheet.
  EXPECT_GT(compared, size_t(info.width) * size_t(info.lines) / 2);
  EXPECT_EQ(failed, 0u) << "of " << compared;
  if (content) {
    // Proves that the band really crossed printed content. Without it a blank page, shaded to even
    // white, could pass on a sheet side that was thought to have patches.
    EXPECT_GT(dark, 100u);
  }
  // White paper from one side of the sheet to the other.
  EXPECT_GE(whiteMin, 243);
  // Both ends start at -1, so a page on which no white pixel was found gives a difference of 0 and
  // fails here, although whiteMin would still hold its starting 255.
  EXPECT_GT(whiteRight - whiteLeft, info.width / 2);
}

// Pins the gain formula and both sample depths. The target 4996 over a difference of 2048 gives
// 9992, and the same light must give the same byte whether it arrives as 100 in 8 bits or as 1600
// in 12 bits.
TEST_F(ShadingTest, GainAndBlackLevelFromTheReferences) {
  Settings settings;
  OpenRuvaFilter filter(settings.s);
  GreyReferences(filter, 160, 2208, 20);
  EXPECT_EQ(Samples16(filter.m_GainTable[FRONT]), std::vector<uint16_t>(20, 9992));
  // An 8-bit piece: (100 - 160 / 16) x 9992 >> 12.
  CTovImageRaster piece;
  SampleRaster(piece, 20, 2, 8, 1, kPixelInterleaved, std::vector<uint16_t>(40, 100));
  ASSERT_TRUE(RunShading(filter, piece));
  EXPECT_EQ(RasterBytes(piece), Bytes(40, 219));
  // A 12-bit piece in 16-bit samples subtracts the black level at its own
  // scale: (1600 - 160) x 9992 >> 16 = 219 as well.
  CTovImageRaster wide;
  SampleRaster(wide, 20, 2, 16, 1, kPixelInterleaved, std::vector<uint16_t>(40, 1600));
  ASSERT_TRUE(RunShading(filter, wide));
  EXPECT_EQ(wide.ImageInfo().bitsPerSample, 8);
  EXPECT_EQ(wide.ImageInfo().bytesPerLine, 20);
  EXPECT_EQ(RasterBytes(wide), Bytes(40, 219));
}

// The gain is held in 16 bits, where 4096 stands for 1. A target of 1600 over a difference of 100
// would need 65536 and is held at 0xFFFF, while 1599 gives 65495 and still fits. Without a
// positive difference the gain is the largest one, except that target 0 gives 0 before the
// difference matters.
TEST_F(ShadingTest, GainsAtTheirLimits) {
  struct Case {
    const char* what;
    uint16_t black, white;
    uint32_t target;
    uint16_t gain;
  } cases[] = {
      {"white not above black", 300, 300, 4996, 0xFFFF},
      {"white below black", 300, 200, 4996, 0xFFFF},
      {"target 16 times the difference", 100, 200, 1600, 0xFFFF},
      {"target just below", 100, 200, 1599, 65495},
      {"target 0", 100, 200, 0, 0},
      {"target 0 and no difference", 100, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFilterSwitch("ShadingTarget.Feeder.Gray", c.target);
    Settings settings;
    OpenRuvaFilter filter(settings.s);
    GreyReferences(filter, c.black, c.white, 3);
    EXPECT_EQ(Samples16(filter.m_GainTable[FRONT]), std::vector<uint16_t>(3, c.gain));
  }
}

// Black 0 and white 4096 make every gain equal to its target, so the table shows directly which
// target each sample took: by turns within a pixel when interleaved, by whole planes when
// line-sequential. The two layouts go to different sides, so that neither result replaces the
// other.
TEST_F(ShadingTest, ColourTargetsByLayout) {
  Settings settings;
  OpenRuvaFilter filter(settings.s);
  // Interleaved: every pixel's three samples by red, green and blue.
  CTovImageRaster b, w;
  SampleRaster(b, 2, 1, 16, 3, kPixelInterleaved, std::vector<uint16_t>(6, 0));
  SampleRaster(w, 2, 1, 16, 3, kPixelInterleaved, std::vector<uint16_t>(6, 4096));
  ASSERT_TRUE(filter.SetShadingData(b, w, FRONT));
  EXPECT_EQ(Samples16(filter.m_GainTable[FRONT]), (std::vector<uint16_t>{4636, 4740, 4800, 4636, 4740, 4800}));
  // Line-sequential: a plane per colour.
  CTovImageRaster lb, lw;
  SampleRaster(lb, 2, 1, 16, 3, kLineSequential, std::vector<uint16_t>(6, 0));
  SampleRaster(lw, 2, 1, 16, 3, kLineSequential, std::vector<uint16_t>(6, 4096));
  ASSERT_TRUE(filter.SetShadingData(lb, lw, BACK));
  EXPECT_EQ(Samples16(filter.m_GainTable[BACK]), (std::vector<uint16_t>{4636, 4636, 4740, 4740, 4800, 4800}));
}

// With the switch on, the gain becomes 4096, which is 1, and the black level of 160 is not
// subtracted, or the bytes would come out 10 lower.
TEST_F(ShadingTest, CancelShadingPassesBytesAndScalesWideSamples) {
  SetFilterSwitch("CancelShading", 1);
  Settings settings;
  OpenRuvaFilter filter(settings.s);
  GreyReferences(filter, 160, 2208, 16);
  EXPECT_EQ(Samples16(filter.m_GainTable[FRONT]), std::vector<uint16_t>(16, 4096));
  std::vector<uint16_t> values(32);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i * 8);
  CTovImageRaster piece;
  SampleRaster(piece, 16, 2, 8, 1, kPixelInterleaved, values);
  const Bytes before = RasterBytes(piece);
  ASSERT_TRUE(RunShading(filter, piece));
  EXPECT_EQ(RasterBytes(piece), before);
  // The low four bits are all set, so a conversion that rounded instead of cutting would give the
  // next higher byte. For 8 the wide sample is 143, and 143 >> 4 is 8 again.
  for (auto& v : values) v = static_cast<uint16_t>(v * 16 + 15);
  CTovImageRaster wide;
  SampleRaster(wide, 16, 2, 16, 1, kPixelInterleaved, values);
  ASSERT_TRUE(RunShading(filter, wide));
  EXPECT_EQ(RasterBytes(wide), before);
}

// Without references, wide samples are shifted right by 4 and cut to 255: 100 gives 6, 4095 gives
// 255, and 4096 gives 256, which must end at 255 and not wrap to 0.
TEST_F(ShadingTest, WideSamplesWithoutShadingDataBecomeTheirTopBits) {
  Settings settings;
  CTovRuvaFilter filter(settings.s);
  CTovImageRaster grey;
  SampleRaster(grey, 3, 2, 16, 1, kPixelInterleaved, {100, 4095, 4096, 65535, 0, 2048});
  ASSERT_TRUE(RunShading(filter, grey));
  EXPECT_EQ(grey.ImageInfo().bytesPerLine, 3);
  EXPECT_EQ(RasterBytes(grey), (Bytes{6, 255, 255, 255, 0, 128}));
  // Every plane of line-sequential colour, each row its width in bytes.
  CTovImageRaster planes;
  // Unlike shaded colour, these planes stay planes: the bytes keep their order and a row is 2
  // bytes. Interleaved, they would read 1, 3, 5, 2, 4, 6.
  SampleRaster(planes, 2, 1, 16, 3, kLineSequential, {16, 32, 48, 64, 80, 96});
  ASSERT_TRUE(RunShading(filter, planes));
  EXPECT_EQ(planes.ImageInfo().bytesPerLine, 2);
  EXPECT_EQ(RasterBytes(planes), (Bytes{1, 2, 3, 4, 5, 6}));
  // 8-bit pieces pass.
  CTovImageRaster bytes;
  SampleRaster(bytes, 3, 1, 8, 1, kPixelInterleaved, {1, 2, 3});
  ASSERT_TRUE(RunShading(filter, bytes));
  EXPECT_EQ(RasterBytes(bytes), (Bytes{1, 2, 3}));
}

// The packed kernels and the sample-by-sample remainder give the formula's
// bytes for every layout.
TEST_F(ShadingTest, KernelsMatchTheFormulaOnRandomSamples) {
  // A fixed seed, so that a failure comes back with the same samples at each run.
  std::mt19937 rng(5);
  // Widths that end within the vector kernels' first step, and after a few.
  for (int32_t width : {37, 101}) {
    SCOPED_TRACE(width);
    std::vector<uint16_t> black(3 * width), white(3 * width);
    for (size_t i = 0; i < black.size(); ++i) {
      black[i] = static_cast<uint16_t>(rng() % 800);
      // Black goes up to 799 and white can be anything up to 4095, so some whites fall at or below
      // their black level. The saturated gain 0xFFFF and the cut to 255 are thereby exercised
      // along with ordinary pixels.
      white[i] = static_cast<uint16_t>(rng() % 4096);
    }
    // Layout 0 is grey, 1 interleaved colour and 2 line-sequential colour. Grey uses just the
    // first width entries of the reference lists.
    for (int32_t layout : {0, 1, 2}) {
      SCOPED_TRACE(layout);
      const int32_t samples = layout == 0 ? 1 : 3;
      const int32_t order = layout == 2 ? kLineSequential : kPixelInterleaved;
      for (int32_t bits : {8, 16}) {
        Settings settings;
        OpenRuvaFilter filter(settings.s);
        CTovImageRaster b, w;
        const size_t refCount = size_t(samples) * width;
        SampleRaster(b, width, 1, 16, samples, order,
                     std::vector<uint16_t>(black.begin(), black.begin() + refCount));
        SampleRaster(w, width, 1, 16, samples, order,
                     std::vector<uint16_t>(white.begin(), white.begin() + refCount));
        ASSERT_TRUE(filter.SetShadingData(b, w, FRONT));
        // The gains are taken from the filter, so this test checks how they are applied. How they
        // are computed is checked by the tests above.
        const std::vector<uint16_t> gains = Samples16(filter.m_GainTable[FRONT]);
        constexpr int32_t kLines = 3;
        std::vector<uint16_t> values(refCount * kLines);
        // Wide samples run up to 4199, a little past the 12-bit limit of 4095, so values beyond
        // the nominal range are covered too.
        for (auto& v : values) v = static_cast<uint16_t>(bits == 8 ? rng() % 256 : rng() % 4200);
        CTovImageRaster piece;
        SampleRaster(piece, width, kLines, bits, samples, order, values);
        ASSERT_TRUE(RunShading(filter, piece));
        const Bytes out = RasterBytes(piece);
        ASSERT_EQ(out.size(), values.size());
        for (int32_t y = 0; y < kLines; ++y) {
          for (int32_t x = 0; x < width; ++x) {
            for (int32_t c = 0; c < samples; ++c) {
              // Reference index of the sample and its place in the input.
              const size_t ref =
                  order == kLineSequential ? size_t(c) * width + x : size_t(x) * samples + c;
              // For line-sequential colour all three planes subtract the black level of the first
              // plane at that pixel, while the gain is each plane's own. Interleaved samples use
              // their own black level.
              const size_t blackRef = order == kLineSequential ? size_t(x) : ref;
              const size_t in =
                  order == kLineSequential ? (size_t(y) * 3 + c) * width + x : y * refCount + ref;
              const uint32_t v = values[in];
              // References are in 12-bit units, so the level is brought to 8 bits by dropping four
              // bits. The shift of the product below differs by the same four: 12 for bytes, 16
              // for wide samples, which have to lose those bits on the way to a byte.
              const uint32_t bl = bits == 8 ? black[blackRef] >> 4 : black[blackRef];
              const uint64_t want =
                  (uint64_t{v > bl ? v - bl : 0} * gains[ref]) >> (bits == 8 ? 12 : 16);
              ASSERT_EQ(out[y * refCount + size_t(x) * samples + c], std::min<uint64_t>(want, 255))
                  << "x " << x << " y " << y << " c " << c << " bits " << bits;
            }
          }
        }
      }
    }
  }
}

// Colour planes of 8 bits become interleaved pixels within the piece's own
// buffer when it is one block, and through a new raster otherwise: both
// give the same bytes and the same form, with padded plane rows and with
// references narrower than the piece (whose last pixels stay zero).
TEST_F(ShadingTest, PlanesConvertedInPlaceAsThroughANewRaster) {
  std::mt19937 rng(9);
  constexpr int32_t kWidth = 45, kLines = 5;
  for (int32_t refWidth : {kWidth, 29}) {
    for (int32_t padding : {0, 7}) {
      SCOPED_TRACE(testing::Message() << "references " << refWidth << ", padding " << padding);
      std::vector<uint16_t> black(3 * size_t(refWidth)), white(3 * size_t(refWidth));
      for (size_t i = 0; i < black.size(); ++i) {
        black[i] = static_cast<uint16_t>(rng() % 600);
        white[i] = static_cast<uint16_t>(1500 + rng() % 2500);
      }
      // The extra 7 bytes of each plane row hold random values like the rest. If a route took the
      // row length for the width, they would turn up in the result.
      const int32_t stride = kWidth + padding;
      std::vector<uint8_t> samples(size_t(stride) * 3 * kLines);
      for (auto& v : samples) v = static_cast<uint8_t>(rng());
      std::vector<uint8_t> results[2];
      TovImageInfo forms[2];
      // Route 0 leaves the raster as one block; route 1 turns it into a list buffer after filling
      // it, so that the same samples take the other path. Each route has its own filter with the
      // same references.
      for (int route = 0; route < 2; ++route) {
        Settings settings;
        OpenRuvaFilter filter(settings.s);
        CTovImageRaster b, w;
        SampleRaster(b, refWidth, 1, 16, 3, kLineSequential, black);
        SampleRaster(w, refWidth, 1, 16, 3, kLineSequential, white);
        ASSERT_TRUE(filter.SetShadingData(b, w, FRONT));
        TovImageInfo info{};
        info.size = kImageInfoSize;
        info.width = kWidth;
        info.lines = kLines;
        info.bytesPerLine = stride;
        info.bitsPerSample = 8;
        info.samplesPerPixel = 3;
        info.planeOrder = kLineSequential;
        info.xResolution = info.yResolution = 300;
        CTovImageRaster piece;
        ASSERT_TRUE(piece.CreateImageEx(info));
        std::memcpy(piece.GetBuffer(), samples.data(), samples.size());
        if (route == 1) {
          ASSERT_TRUE(piece.SetType(rst::LISTBUFFER));
        }
        ASSERT_TRUE(RunShading(filter, piece));
        forms[route] = piece.ImageInfo();
        results[route] = RasterBytes(piece);
      }
      EXPECT_EQ(results[0], results[1]);
      EXPECT_EQ(results[0].size(), size_t(3) * kWidth * kLines);
      for (const TovImageInfo& form : forms) {
        // The form must describe the converted piece: a row is now 3 x 45 = 135 bytes with the
        // padding gone, and dataSize is 675 for five lines.
        EXPECT_EQ(form.bytesPerLine, 3 * kWidth);
        EXPECT_EQ(form.planeOrder, kPixelInterleaved);
        EXPECT_EQ(form.dataSize, uint32_t{3} * kWidth * kLines);
      }
      if (refWidth < kWidth) {
        // This is the blue sample of the first row's last pixel, which lies beyond the 29
        // reference pixels.
        EXPECT_EQ(results[0][3 * kWidth - 1], 0) << "beyond the references nothing is corrected";
      }
    }
  }
}

TEST_F(ShadingTest, ShadingLogsAreWrittenAnew) {
  SetFilterSwitch("ShadingDebug", 1);
  std::filesystem::create_directories(Temp(""));
  // Longer than the log that replaces it, so a writer that did not truncate the file would leave
  // old text behind the new numbers.
  vxtest::WriteFile(Temp("ShadingWhiteData.log"), "stale and longer than the new log\r\n");
  Settings settings;
  OpenRuvaFilter filter(settings.s);
  GreyReferences(filter, 160, 2208, 2);
  EXPECT_EQ(vxtest::ReadFile(Temp("ShadingBlackData.log")), "2\r\n160\r\n160\r\n");
  // The white log holds the computed gains, 9992, and the raw log the white levels, 2208. Each log
  // starts with the number of values, then has one value to a line.
  EXPECT_EQ(vxtest::ReadFile(Temp("ShadingWhiteData.log")), "2\r\n9992\r\n9992\r\n");
  EXPECT_EQ(vxtest::ReadFile(Temp("ShadingWhiteRawData.log")), "2\r\n2208\r\n2208\r\n");
  // Loaded back as the logs hold them, the shading is the same.
  OpenRuvaFilter loaded(settings.s);
  CTovImageRaster black, gains;
  SampleRaster(black, 2, 1, 16, 1, kPixelInterleaved, {160, 160});
  SampleRaster(gains, 2, 1, 16, 1, kPixelInterleaved, {9992, 9992});
  ASSERT_TRUE(loaded.SetShadingReference(black, FRONT, 0));
  // The last argument selects the table: 0 for the black level, 1 for the gains. What is loaded as
  // 1 is used as it stands, so it must be the gains of the white log; raw white levels would give
  // other bytes.
  ASSERT_TRUE(loaded.SetShadingReference(gains, FRONT, 1));
  for (int32_t bits : {8, 16}) {
    CTovImageRaster piece;
    // The second sample is 0, below the black level, and must stay 0 rather than wrap round when
    // the level is subtracted.
    SampleRaster(piece, 2, 1, bits, 1, kPixelInterleaved, {uint16_t(bits == 8 ? 100 : 1600), 0});
    ASSERT_TRUE(RunShading(loaded, piece));
    EXPECT_EQ(RasterBytes(piece), (Bytes{219, 0})) << bits;
  }
}

// Each pure colour shows one column of the matrix. Green gives (188 x 255 + 512) / 1024 = 47 and
// (996 x 255 + 512) / 1024 = 248, and its negative blue share is cut to 0.
TEST_F(ShadingTest, SRGBWithTheBuiltInMatrix) {
  Settings settings;
  CTovRuvaFilter filter(settings.s);
  CTovImageRaster piece;
  const Bytes in = {128, 128, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0};
  filtertest::MakeRaster(piece, 6, 1, 3, 300, in.data());
  ASSERT_TRUE(filter.SRGBConversion(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(piece), (Bytes{128, 128, 128, 199, 7, 17, 47, 248, 0, 9, 0, 249, 255, 255, 255, 0, 0, 0}));
}

// The built-in matrix's result for every colour, and for rows of every
// length up to a few of the vector kernel's steps (the pixels after its
// last step go through the plain loop): the matrix's sums, rounded, cut
// to a byte.
TEST_F(ShadingTest, SRGBOfEveryColourWithTheBuiltInMatrix) {
  Settings settings;
  CTovRuvaFilter filter(settings.s);
  const auto converted = [](const Bytes& in) {
    Bytes out(in.size());
    for (size_t i = 0; i + 3 <= in.size(); i += 3)
      for (int k = 0; k < 3; ++k) {
        // The 512 rounds to the nearest unit. Negative sums become 0, and the upper cut is needed
        // for blue: 255, 0, 255 sums to 273107, which is 266 after the division and must end at
        // 255.
        const int sum = kSRGB[k][0] * in[i] + kSRGB[k][1] * in[i + 1] + kSRGB[k][2] * in[i + 2] + 512;
        out[i + k] = static_cast<uint8_t>(std::clamp(sum < 0 ? 0 : sum / 1024, 0, 255));
      }
    return out;
  };
  const auto firstDifference = [](const Bytes& a, const Bytes& b) {
    return std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
  };
  constexpr uint32_t kColours = 1u << 24;
  constexpr int32_t kWidth = 4093;  // the last row short
  // Rounded up to 4100 rows, as 4099 full rows hold 16777207 colours and leave 9 over. The modulo
  // in the loop below starts again at colour 0 to fill the rest of the last row.
  const int32_t lines = static_cast<int32_t>((kColours + kWidth - 1) / kWidth);
  Bytes every(size_t{kWidth} * lines * 3);
  for (size_t i = 0; i < every.size() / 3; ++i) {
    const uint32_t c = static_cast<uint32_t>(i % kColours);
    every[3 * i] = static_cast<uint8_t>(c >> 16);
    every[3 * i + 1] = static_cast<uint8_t>(c >> 8);
    every[3 * i + 2] = static_cast<uint8_t>(c);
  }
  CTovImageRaster page;
  filtertest::MakeRaster(page, kWidth, lines, 3, 300, every.data());
  ASSERT_TRUE(filter.SRGBConversion(page, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  const Bytes expected = converted(every);
  const Bytes got = RasterBytes(page);
  // Has to come before the search for a difference, which walks both lists by the length of the
  // first one alone.
  ASSERT_EQ(got.size(), expected.size());
  // Equal lists give their length as the position, so a failure names the first wrong byte;
  // dividing it by 3 gives the colour.
  EXPECT_EQ(firstDifference(got, expected), static_cast<ptrdiff_t>(got.size()));
  for (int32_t width = 1; width <= 40; ++width) {
    SCOPED_TRACE(width);
    Bytes row(size_t(width) * 3);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 97 + width * 31);
    CTovImageRaster piece;
    filtertest::MakeRaster(piece, width, 2, 3, 300, nullptr);
    // The same row is stored twice, directly one after the other. The second row checks that the
    // kernel starts afresh at each row and that the leftover pixels of the first one do not
    // disturb it.
    std::memcpy(piece.GetBuffer(), row.data(), row.size());
    std::memcpy(piece.GetBuffer() + row.size(), row.data(), row.size());
    ASSERT_TRUE(filter.SRGBConversion(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
    const Bytes once = converted(row);
    Bytes twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(RasterBytes(piece), twice);
  }
}

TEST_F(ShadingTest, SRGBLeavesOtherFormsAndObeysItsSwitches) {
  Settings settings;
  CTovRuvaFilter filter(settings.s);
  const Bytes in = {255, 0, 0, 10, 20, 30};
  CTovImageRaster grey, planes;
  filtertest::MakeRaster(grey, 6, 1, 1, 300, in.data());
  // The same bytes as the grey piece, but as three planes. The matrix needs a pixel's samples side
  // by side, so planes pass through unchanged.
  SampleRaster(planes, 2, 1, 8, 3, kLineSequential, {255, 0, 0, 10, 20, 30});
  for (CTovImageRaster* r : {&grey, &planes}) {
    ASSERT_TRUE(filter.SRGBConversion(*r, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
    EXPECT_EQ(RasterBytes(*r), in);
  }
  // A custom matrix: the channels swapped, with a negative element.
  SetFilterSwitch("CustomSRGB", 1);
  SetFilterSwitch("FeederSRGB00", 0);
  SetFilterSwitch("FeederSRGB01", 1024);
  SetFilterSwitch("FeederSRGB10", 1024);
  SetFilterSwitch("FeederSRGB11", 0);
  // Switches hold unsigned values, so the negative element is stored as its 32-bit pattern and has
  // to be read back as signed. Elements that are not set act as those of the identity, not of the
  // built-in matrix: the second pixel's blue is 30 - 20 = 10.
  SetFilterSwitch("FeederSRGB21", static_cast<uint32_t>(-1024));
  CTovImageRaster colour;
  filtertest::MakeRaster(colour, 2, 1, 3, 300, in.data());
  ASSERT_TRUE(filter.SRGBConversion(colour, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(colour), (Bytes{0, 255, 0, 20, 10, 10}));
  // The custom matrix is still switched on, so this also shows that cancelling wins over it. The
  // filter was built before any of these switches were set, so they must be read when the step
  // runs.
  SetFilterSwitch("CancelSRGB", 1);
  CTovImageRaster cancelled;
  filtertest::MakeRaster(cancelled, 2, 1, 3, 300, in.data());
  ASSERT_TRUE(filter.SRGBConversion(cancelled, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(cancelled), in);
}

// A setting of 0 means not set and gives the middle, level 4 or brightness 128, the same as 128
// itself. From 1 on the contrast falls into seven levels, with the first border between 36 and 37.
TEST_F(ShadingTest, ContrastLevelsAndBrightness) {
  const std::pair<uint32_t, int> levels[] = {{0, 4}, {1, 1}, {36, 1}, {37, 2}, {128, 4}, {254, 7}, {255, 7}};
  for (auto [contrast, level] : levels) EXPECT_EQ(CTovRuvaFilter::ContrastLevel(contrast), level) << contrast;
  EXPECT_EQ(CTovRuvaFilter::BrightnessValue(0), 128);
  EXPECT_EQ(CTovRuvaFilter::BrightnessValue(1), 1);
  EXPECT_EQ(CTovRuvaFilter::BrightnessValue(255), 255);
}

// Samples the tables at the places where they bend or saturate. The middle grey table is a plain
// lift by 32 that stops at 255 from 223 on, while the binary tables take no brightness and end
// below 255.
TEST_F(ShadingTest, ToneTables) {
  uint8_t q[256];
  CTovRuvaFilter::MakeGrayToneTable(4, 128, q);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(q[i], std::min(i + 32, 255)) << i;
  struct Point {
    int i, value;
  };
  // The lambda reads q by reference, so each call checks the table made last before it.
  auto expect = [&](const char* what, std::initializer_list<Point> points) {
    for (const Point& p : points) EXPECT_EQ(q[p.i], p.value) << what << " at " << p.i;
  };
  CTovRuvaFilter::MakeColorToneTable(4, 128, q);
  expect("colour 4", {{5, 0}, {6, 4}, {16, 39}, {64, 127}, {128, 196}, {200, 253}, {255, 255}});
  CTovRuvaFilter::MakeHalftoneToneTable(4, 128, q);
  expect("halftone 4", {{16, 44}, {128, 201}, {200, 255}});
  CTovRuvaFilter::MakeBinaryToneTable(4, q);
  expect("binary 4", {{128, 110}, {255, 220}});
  CTovRuvaFilter::MakeBinaryToneTable(7, q);
  expect("binary 7", {{0, 0}, {128, 165}, {255, 210}});
}

// Tables exist for levels 1 to 7 and for exactly 256 entries. Any other request returns false, and
// the 0xAB set beforehand shows that the caller's buffer was not started on.
TEST_F(ShadingTest, ColourOrGreyTable) {
  uint8_t t[256];
  ASSERT_TRUE(CRuvaColorOrGrayThreshold(1).Build(t, 256));
  EXPECT_EQ(t[16], 16);
  EXPECT_EQ(t[19], 12);
  EXPECT_EQ(t[32], 6);
  EXPECT_EQ(t[128], 7);
  EXPECT_EQ(t[255], 10);
  ASSERT_TRUE(CRuvaColorOrGrayThreshold(7).Build(t, 256));
  EXPECT_EQ(t[128], 56);
  EXPECT_EQ(t[255], 114);
  std::memset(t, 0xAB, sizeof t);
  EXPECT_FALSE(CRuvaColorOrGrayThreshold(0).Build(t, 256));
  EXPECT_FALSE(CRuvaColorOrGrayThreshold(8).Build(t, 256));
  EXPECT_FALSE(CRuvaColorOrGrayThreshold(3).Build(t, 255));
  EXPECT_EQ(t[0], 0xAB);
}

TEST_F(ShadingTest, ColourOrGreyDetectorTakesTheModelsTableForItsLevel) {
  Settings settings;
  OpenRuvaFilter filter(settings.s);
  // The detectors are put in place first, because SetColorOrGrayThresholds hands its result to the
  // one held for that side.
  for (TovSide side : {FRONT, BACK}) filter.m_DetectColorOrGray[side].Set(std::make_unique<CTovDetectColorOrGray>());
  ASSERT_TRUE(filter.SetColorOrGrayThresholds(FRONT, 1, 40));
  const TovDetectColorOrGrayParam& table = filter.m_DetectColorOrGray[FRONT]->Param();
  EXPECT_EQ(table.mode, kColorOrGrayTable);
  EXPECT_EQ(table.table[19], 12);
  // No table for level 8: the thresholds stay.
  ASSERT_TRUE(filter.SetColorOrGrayThresholds(BACK, 8, 40));
  const TovDetectColorOrGrayParam& thresholds = filter.m_DetectColorOrGray[BACK]->Param();
  EXPECT_EQ(thresholds.mode, kColorOrGrayThresholds);
  EXPECT_EQ(thresholds.threshold1, 8);
  EXPECT_EQ(thresholds.threshold2, 40);
}

// The tone step through the image library: the table it builds for a page
// and applies, rebuilt at the next page.
TEST_F(ShadingTest, InternalGammaBuildsThePagesTable) {
  ASSERT_TRUE(CTovGamma().Load()) << "the image library is not staged";
  SetFilterSwitch("GammaDebug", 1);
  Settings settings;
  settings.SetWindows(DRIVER, filtertest::Window(300, 4, 2, 2));
  OpenRuvaFilter filter(settings.s);
  CTovImageRaster piece;
  filtertest::MakeRaster(piece, 4, 1, 1, 300, Bytes{0, 100, 200, 250}.data());
  // The window leaves the tone at its middle, so the table is the i + 32 one of ToneTables: 100
  // gives 132, and 250 is cut to 255.
  ASSERT_TRUE(filter.InternalGamma(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(piece), (Bytes{32, 132, 232, 255}));
  std::string log = "trace gamma data\r\n256\r\n";
  for (int i = 0; i < 256; ++i) log += std::to_string(std::min(i + 32, 255)) + "\r\n";
  EXPECT_EQ(vxtest::ReadFile(Temp("GammaData")), log);

  // The next page is colour with FrontFilterMode 3: all three tables the
  // identity.
  settings.SetWindows(DRIVER, filtertest::Window(300, 2, 2, 5));
  // The settings change after the filter was built, and FIRST_IMAGE marks the new page. A table
  // kept from the grey page would add 32 to each byte.
  settings.SetPageField(settings.s.m_FilterControl, CTovDefineScanModeData::FrontFilterMode, 3);
  const Bytes colour = {10, 20, 30, 200, 210, 220};
  CTovImageRaster next;
  filtertest::MakeRaster(next, 2, 1, 3, 300, colour.data());
  ASSERT_TRUE(filter.InternalGamma(next, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(next), colour);
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(filter.m_ToneCurve[FRONT]->Table(t)[i], i) << t;
}

// Pages read by the emulator's head in every format, raw pieces through the
// rearrangement and the pre-filter, shaded with references from the same
// head: the paper comes out evenly white across the sensor and the sheet's
// content where the sheet has it.
TEST_F(ShadingTest, PagesOfTheEmulatedHeadMatchTheirSheet) {
  // A sheet without skew, since ExpectSheet finds the sheet's pixel for a page pixel by shift and
  // scale alone.
  const devsim::Sheet sheet = ruvatest::StraightSheet(3, 0);
  devsim::Optics optics(21);
  // Lines through the colour patches, the ramp and text of the front.
  double top = 0, bottom = 0;
  for (const devsim::ContentBlock& b : sheet.truth.front) {
    if (b.kind == "patch") {
      top = b.y;
      bottom = b.y + b.height;
      break;
    }
  }
  ASSERT_LT(top, bottom) << "the generated sheet has a patch";
  for (uint32_t dpi : {300u, 600u}) {
    for (bool duplex : {false, true}) {
      for (uint8_t bits : {uint8_t{8}, uint8_t{12}}) {
        for (bool colour : {false, true}) {
          const Format f{dpi, duplex, bits, colour};
          SCOPED_TRACE(testing::Message() << dpi << " dpi, duplex " << duplex << ", " << int{bits} << " bits, "
                                          << (colour ? "colour" : "grey"));
          const double mmToLines = dpi / ruvatest::kMmPerInch;
          // Starts 2 mm above the patch, counted from the top of the scan, so the paper's lead is
          // added to the patch's place on the sheet. At 300 dpi, 2 mm are about 23 lines.
          const uint32_t first = static_cast<uint32_t>((sheet.truth.leadMm + top - 2) * mmToLines);
          // A band across the patches' top edge is enough to see them and
          // the paper between them.
          const uint32_t count = static_cast<uint32_t>((std::min(bottom - top, 6.0) + 2) * mmToLines);
          Settings settings;
          ruvatest::SetSensorWindows(settings, f, first + count);
          CTovRuvaFilter filter(settings.s);

          // The references as the device reads them: 12 bits, rearranged.
          Format reference = f;
          // Only the depth changes. Resolution, sides and colour must match the scan, because the
          // gains belong to single sensor pixels and to the light used for that format.
          reference.bits = 12;
          CTovImageRaster black, white, blackBack, whiteBack;
          ruvatest::RenderRaw(optics, devsim::Target::DarkReference, nullptr, reference, 0, 1, black);
          ruvatest::RenderRaw(optics, devsim::Target::WhiteReference, nullptr, reference, 0, 1, white);
          // A duplex read holds both sides in one raster, and Separate leaves the front in the
          // first argument and puts the back into the second. The references go through the same
          // rearrangement as the page, so that each gain meets the pixel it was measured for.
          ASSERT_TRUE(duplex ? filter.Separate(black, blackBack) : filter.ArrayCollect(black));
          ASSERT_TRUE(duplex ? filter.Separate(white, whiteBack) : filter.ArrayCollect(white));
          ASSERT_TRUE(filter.SetShadingData(black, white, FRONT));
          if (duplex) {
            ASSERT_TRUE(filter.SetShadingData(blackBack, whiteBack, BACK));
          }

          CTovImageRaster front, back;
          ruvatest::RenderRaw(optics, devsim::Target::Document, &sheet, f, first, count, front);
          ASSERT_TRUE(duplex ? filter.Separate(front, back) : filter.ArrayCollect(front));
          // This runs the pre-filter alone, so no tone curve alters the bytes that Expected works
          // out from shading and the matrix.
          ASSERT_TRUE(filter.SpecialFilter(front, FIRST_IMAGE, FRONT));
          if (duplex) {
            ASSERT_TRUE(filter.SpecialFilter(back, FIRST_IMAGE, BACK));
          }
          for (int s = 0; s < (duplex ? 2 : 1); ++s) {
            const TovSide side = static_cast<TovSide>(s);
            SCOPED_TRACE(SideName(side));
            CTovImageRaster& page = side == FRONT ? front : back;
            // The band was placed by the front's patches, so dark content is demanded of the front
            // only. The back is still compared pixel by pixel.
            ExpectSheet(page, sheet, side, f, first, side == FRONT);
          }
        }
      }
    }
  }
}

}  // namespace shading_test
