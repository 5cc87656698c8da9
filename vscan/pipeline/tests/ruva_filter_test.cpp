// The model filter's rearrangement of raw sensor rows, its horizontal cut,
// the results it hands between the edit process and the detector, and the
// slant and size it measures on a sheet the emulator's head reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/TovByteStore.h"
#include "engine/tests/home_fixture.h"
#include "filter_test_support.h"
#include "pipeline/TovRuvaFilter.h"
#include "ruva_test_support.h"

namespace ruva_filter_test {

using filtertest::Settings;
using ruvatest::Format;
using ruvatest::SidePixels;
using ruvatest::Steps;

class RuvaFilterTest : public OwnHomeTest {};

// A filter that shows its results.
class OpenRuvaFilter : public CTovRuvaFilter {
 public:
  using CTovRuvaFilter::CTovRuvaFilter;
  using CTovRuvaFilter::m_BottomMargin;
  using CTovRuvaFilter::m_DetectSlantAndSize;
  using CTovRuvaFilter::m_LeftMargin;
  using CTovRuvaFilter::m_PaperLength;
  using CTovRuvaFilter::m_PaperWidth;
  using CTovRuvaFilter::m_TopMargin;
};

// A raw raster of `lines` rows (per channel) with the given bytes per row.
void RawRaster(CTovImageRaster& raster, int32_t width, int32_t stride, int32_t lines, int32_t bits, int32_t dpi) {
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = width;
  info.lines = lines;
  info.bytesPerLine = stride;
  info.bitsPerSample = bits;
  info.samplesPerPixel = 1;
  info.xResolution = info.yResolution = dpi;
  ASSERT_TRUE(raster.CreateImageEx(info));
}

// The value a marked pixel carries: distinct over a side's row and within
// 12 bits, the back's apart from the front's.
uint16_t Mark(uint32_t pixel, TovSide side) { return static_cast<uint16_t>((pixel + (side == BACK ? 1500 : 0)) % 4093); }

// A raw row built by the emulator's own sample map from marked pixels: after
// the rearrangement every pixel must carry its own mark.
void MarkedRaw(const Format& f, CTovImageRaster& raster, int32_t rows = 2) {
  const devsim::RawFormat raw = ruvatest::RawFormatOf(f);
  const std::vector<int32_t> map = devsim::RawSampleMap(raw);
  const uint32_t pixels = SidePixels(f.dpi);
  std::vector<uint16_t> samples(map.size());
  for (size_t i = 0; i < map.size(); ++i) {
    const uint32_t m = static_cast<uint32_t>(map[i]);
    samples[i] = Mark(m % pixels, m / pixels == 0 ? FRONT : BACK);
    if (f.bits == 8) samples[i] = static_cast<uint16_t>(samples[i] % 251 << 4);
  }
  RawRaster(raster, static_cast<int32_t>(map.size()), static_cast<int32_t>(devsim::RawRowBytes(raw)), rows, f.bits,
            static_cast<int32_t>(f.dpi));
  const size_t stride = static_cast<size_t>(raster.ImageInfo().bytesPerLine);
  for (size_t row = 0; row < static_cast<size_t>(rows); ++row)
    devsim::PackSamples(samples.data(), samples.size(), f.bits, raster.GetBuffer() + row * stride);
}

uint32_t Sample(CTovImageRaster& raster, size_t row, size_t x) {
  const TovImageInfo& info = raster.ImageInfo();
  const uint8_t* line = raster.GetBuffer() + row * static_cast<size_t>(info.bytesPerLine);
  return info.bitsPerSample == 16 ? reinterpret_cast<const uint16_t*>(line)[x] : line[x];
}

void ExpectMarks(CTovImageRaster& raster, const Format& f, TovSide side) {
  const uint32_t pixels = SidePixels(f.dpi);
  uint32_t wrong = 0;
  for (size_t row = 0; row < 2; ++row) {
    for (uint32_t p = 0; p < pixels; ++p) {
      const uint32_t want = f.bits == 8 ? Mark(p, side) % 251 : Mark(p, side);
      if (Sample(raster, row, p) != want && wrong++ < 5) ADD_FAILURE() << "pixel " << p << " row " << row;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(RuvaFilterTest, EveryPixelLandsWhereTheEmulatorSentIt) {
  for (uint32_t dpi : {300u, 600u}) {
    for (uint8_t bits : {uint8_t{8}, uint8_t{12}}) {
      for (bool duplex : {false, true}) {
        const Format f{dpi, duplex, bits, false};
        SCOPED_TRACE(testing::Message() << dpi << " dpi, " << int{bits} << " bits, duplex " << duplex);
        Settings settings;
        ruvatest::SetSensorWindows(settings, f, 100);
        CTovRuvaFilter filter(settings.s);
        CTovImageRaster raw;
        MarkedRaw(f, raw);
        CTovImageRaster back;
        ASSERT_TRUE(duplex ? filter.Separate(raw, back) : filter.ArrayCollect(raw));
        const int32_t outBits = bits == 12 ? 16 : 8;
        EXPECT_EQ(raw.ImageInfo().bitsPerSample, outBits);
        EXPECT_EQ(raw.ImageInfo().width, static_cast<int32_t>(3 * Steps(dpi)));
        EXPECT_EQ(raw.ImageInfo().lines, 2);
        ExpectMarks(raw, f, FRONT);
        if (duplex) {
          EXPECT_EQ(back.ImageInfo().bitsPerSample, outBits);
          EXPECT_EQ(back.ImageInfo().width, static_cast<int32_t>(3 * Steps(dpi)));
          ExpectMarks(back, f, BACK);
        }
      }
    }
  }
}

// The rearranged rows are not cleared before they are written: arrays a
// scan kept for reuse, full of an earlier page's bytes, give the same rows
// as fresh ones, the ends past the sensor's pixels cleared.
TEST_F(RuvaFilterTest, RowsAreTheSameInArraysKeptFromAnEarlierPage) {
  constexpr int32_t kRows = 800;  // pieces of 1 MiB and more, which the store keeps
  for (uint32_t dpi : {300u, 600u}) {
    for (uint8_t bits : {uint8_t{8}, uint8_t{12}}) {
      for (bool duplex : {false, true}) {
        const Format f{dpi, duplex, bits, false};
        SCOPED_TRACE(testing::Message() << dpi << " dpi, " << int{bits} << " bits, duplex " << duplex);
        Settings settings;
        ruvatest::SetSensorWindows(settings, f, 100);
        CTovRuvaFilter filter(settings.s);
        auto run = [&](CTovImageRaster& front, CTovImageRaster& back) {
          MarkedRaw(f, front, kRows);
          ASSERT_TRUE(duplex ? filter.Separate(front, back) : filter.ArrayCollect(front));
        };
        auto bytesOf = [](CTovImageRaster& r) { return std::vector<uint8_t>(r.GetBuffer(), r.GetBuffer() + r.GetSize()); };
        CTovImageRaster freshFront, freshBack;
        run(freshFront, freshBack);
        const size_t size = freshFront.GetSize();
        ASSERT_GE(size, rst::kByteStoreSmallest);

        rst::ByteStoreUse scan;
        std::vector<uint8_t*> stale;
        // Two: the sides of a sheet take one each, and a one-sided 8-bit raw
        // piece, as large as its rearranged rows, takes one itself.
        for (int i = 0; i < 2; ++i) {
          stale.push_back(rst::TakeBytes(size));
          std::memset(stale.back(), 0xEE, size);
        }
        for (uint8_t* a : stale) rst::GiveBackBytes(a, size);
        CTovImageRaster front, back;
        run(front, back);
        EXPECT_TRUE(front.GetBuffer() == stale[0] || front.GetBuffer() == stale[1]) << "a kept array was used";
        EXPECT_EQ(bytesOf(front), bytesOf(freshFront));
        ExpectMarks(front, f, FRONT);
        if (duplex) {
          EXPECT_TRUE(back.GetBuffer() == stale[0] || back.GetBuffer() == stale[1]);
          EXPECT_EQ(bytesOf(back), bytesOf(freshBack));
        }
      }
    }
  }
}

// The one-sided 12-bit step of the image extension takes kept arrays too.
TEST_F(RuvaFilterTest, ExtendedRowsAreTheSameInArraysKeptFromAnEarlierPage) {
  const Format f{300, false, 12, false};
  Settings settings;
  ruvatest::SetSensorWindows(settings, f, 100);
  CTovRuvaFilter filter(settings.s);
  CTovImageRaster fresh;
  MarkedRaw(f, fresh, 400);
  ASSERT_TRUE(filter.ImageExtend12To16(fresh, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  const size_t size = fresh.GetSize();
  ASSERT_GE(size, rst::kByteStoreSmallest);
  rst::ByteStoreUse scan;
  uint8_t* stale = rst::TakeBytes(size);
  std::memset(stale, 0xEE, size);
  rst::GiveBackBytes(stale, size);
  CTovImageRaster raw;
  MarkedRaw(f, raw, 400);
  ASSERT_TRUE(filter.ImageExtend12To16(raw, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(raw.GetBuffer(), stale);
  EXPECT_EQ(std::memcmp(raw.GetBuffer(), fresh.GetBuffer(), size), 0);
}

TEST_F(RuvaFilterTest, OneSidedRowPositionsOfTheStreams) {
  Settings settings;
  ruvatest::SetSensorWindows(settings, Format{}, 100);
  CTovRuvaFilter filter(settings.s);
  CTovImageRaster raw;
  RawRaster(raw, 2808, 2808, 1, 8, 300);
  uint8_t* bytes = raw.GetBuffer();
  for (size_t i = 0; i < 2808; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(filter.ArrayCollect(raw));
  const uint8_t* row = raw.GetBuffer();
  // Stream 1 from step 11, stream 0 and stream 2 from step 0.
  EXPECT_EQ(row[2551], static_cast<uint8_t>(34 * 7 + 1));
  EXPECT_EQ(row[1627], static_cast<uint8_t>((3 * 935 + 1) * 7 + 1));
  EXPECT_EQ(row[1626], static_cast<uint8_t>(0 * 7 + 1));
  EXPECT_EQ(row[925], static_cast<uint8_t>((3 * 701) * 7 + 1));
  EXPECT_EQ(row[924], static_cast<uint8_t>(2 * 7 + 1));
  EXPECT_EQ(row[0], static_cast<uint8_t>((3 * 924 + 2) * 7 + 1));
  // Past the sensor's pixels the row is blank.
  for (size_t x = 2552; x < 2808; ++x) ASSERT_EQ(row[x], 0) << x;
}

TEST_F(RuvaFilterTest, OddPackedWidthBecomesEvenBeforeTheWindowWidth) {
  Settings settings;
  ruvatest::SetSensorWindows(settings, Format{}, 100);
  CTovRuvaFilter filter(settings.s);
  CTovImageRaster raw;
  // 2809 samples packed: 4214 bytes.
  RawRaster(raw, 2809, 4214, 3, 12, 300);
  ASSERT_TRUE(filter.ArrayCollect(raw));
  EXPECT_EQ(raw.ImageInfo().bitsPerSample, 16);
  EXPECT_EQ(raw.ImageInfo().bytesPerLine, 2 * 2808);
  EXPECT_EQ(raw.GetSize(), size_t{3} * 2 * 2808);
  EXPECT_EQ(raw.ImageInfo().width, 2808);
}

TEST_F(RuvaFilterTest, RowsThatCannotHoldTheSensorFailInsteadOfBeingReadPast) {
  Settings settings;
  ruvatest::SetSensorWindows(settings, Format{}, 100);
  struct Case {
    const char* what;
    int32_t width, stride, bits;
    bool duplex;
  } cases[] = {
      {"8-bit row shorter than three streams", 2000, 2000, 8, false},
      {"12-bit row whose bytes do not hold its width", 2808, 4000, 12, false},
      {"two-sided 8-bit row of odd bytes", 5617, 5617, 8, true},
      {"two-sided row of one side's samples", 2808, 2808, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTovRuvaFilter filter(settings.s);
    CTovImageRaster raw, back;
    RawRaster(raw, c.width, c.stride, 2, c.bits, 300);
    const std::vector<uint8_t> before(raw.GetBuffer(), raw.GetBuffer() + raw.GetSize());
    EXPECT_FALSE(c.duplex ? filter.Separate(raw, back) : filter.ArrayCollect(raw));
    // The piece stays as it was.
    EXPECT_EQ(std::vector<uint8_t>(raw.GetBuffer(), raw.GetBuffer() + raw.GetSize()), before);
  }
  // A window wider than the rows hold.
  Settings wide;
  ruvatest::SetSensorWindows(wide, Format{}, 100);
  wide.SetWindow(SCANNER, FRONT, filtertest::Window(300, 3000, 100, 2));
  CTovRuvaFilter filter(wide.s);
  CTovImageRaster raw;
  RawRaster(raw, 2808, 2808, 1, 8, 300);
  EXPECT_FALSE(filter.ArrayCollect(raw));
}

TEST_F(RuvaFilterTest, PackedRowsOfTheImageExtendStepAreRearrangedToo) {
  Format f{300, false, 12, false};
  Settings settings;
  ruvatest::SetSensorWindows(settings, f, 100);
  CTovRuvaFilter filter(settings.s);
  CTovImageRaster raw;
  MarkedRaw(f, raw);
  ASSERT_TRUE(filter.ImageExtend12To16(raw, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(raw.ImageInfo().bytesPerLine, 2 * 2808);
  ExpectMarks(raw, f, FRONT);
  // 16-bit pieces pass unchanged.
  const std::vector<uint8_t> before(raw.GetBuffer(), raw.GetBuffer() + raw.GetSize());
  ASSERT_TRUE(filter.ImageExtend12To16(raw, MIDLE_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(std::vector<uint8_t>(raw.GetBuffer(), raw.GetBuffer() + raw.GetSize()), before);
}

TEST_F(RuvaFilterTest, CutOutVerticalKeepsTheDriversColumnsWithinTheSensor) {
  struct Case {
    uint32_t dpi, ulxPixels, widthPixels;
    int32_t start, count;
  } cases[] = {
      {300, 100, 500, 100, 500},
      // Wider than the sensor delivers: up to its last pixel.
      {300, 0, 2808, 0, 2552},
      {600, 20, 5616, 20, 5104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    Format f{c.dpi, false, 8, false};
    Settings settings;
    ruvatest::SetSensorWindows(settings, f, 10);
    filtertest::WindowSpec driver = filtertest::Window(c.dpi, c.widthPixels, 10, 2);
    driver.ulx = c.ulxPixels * filtertest::kMud / c.dpi;
    settings.SetWindow(DRIVER, FRONT, driver);
    CTovRuvaFilter filter(settings.s);
    CTovImageRaster piece;
    const int32_t width = static_cast<int32_t>(3 * Steps(c.dpi));
    RawRaster(piece, width, width, 2, 8, static_cast<int32_t>(c.dpi));
    for (int32_t x = 0; x < width; ++x) piece.GetBuffer()[x] = static_cast<uint8_t>(x);
    ASSERT_TRUE(filter.CutOutVertical(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
    EXPECT_EQ(piece.ImageInfo().width, c.count);
    EXPECT_EQ(piece.GetBuffer()[0], static_cast<uint8_t>(c.start));
  }
}

TEST_F(RuvaFilterTest, PaperSizeAndMarginsInPixels) {
  Settings settings;
  settings.SetWindow(SCANNER, BACK, filtertest::Window(600, 100, 100, 2));
  OpenRuvaFilter filter(settings.s);
  filter.SetPaperSizeResult(10200, 14040, BACK);
  EXPECT_EQ(filter.m_PaperWidth, 5100);
  EXPECT_EQ(filter.m_PaperLength, 7020);
  filter.SetMarginResult(120, 240, -60, 1, BACK);
  EXPECT_EQ(filter.m_LeftMargin, 60);
  EXPECT_EQ(filter.m_TopMargin, 0);
  EXPECT_EQ(filter.m_BottomMargin, 0);
  filter.SetMarginResult(120, 240, 600, 1, BACK);
  EXPECT_EQ(filter.m_TopMargin, 300);
  // A bottom that converts to nothing is the top.
  EXPECT_EQ(filter.m_BottomMargin, 300);
  filter.SetMarginResult(0, 0, 600, 12, BACK);
  EXPECT_EQ(filter.m_BottomMargin, 6);
}

TEST_F(RuvaFilterTest, NoDetectorWithoutAutoSizeOrDeskew) {
  Settings settings;
  ruvatest::SetSensorWindows(settings, Format{}, 10);
  OpenRuvaFilter filter(settings.s);
  CTovImageRaster piece;
  RawRaster(piece, 2808, 5616, 4, 16, 300);
  EXPECT_TRUE(filter.DetectSlandAnd4Points(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_FALSE(filter.m_DetectSlantAndSize[FRONT]);
  uint32_t a, b, c, d;
  EXPECT_FALSE(filter.GetAutoSizeResult(a, b, c, d, FRONT));
  TovPoint p[5];
  EXPECT_FALSE(filter.GetDetectSlantResult(p[0], p[1], p[2], p[3], p[4], FRONT));
  EXPECT_EQ(filter.DetectSizeParameter(FRONT), 30u);
}

// A whole skewed sheet read by the emulator's head, raw pieces through the
// rearrangement and the pre-filter with auto size on: the slant and the
// paper's size come back as the sheet was fed.
TEST_F(RuvaFilterTest, SlantAndSizeOfAFedSheet) {
  struct Case {
    uint32_t index;
    Format f;
  } cases[] = {
      // A sheet that lies within the sensor even when turned.
      {2, {300, false, 12, false}},
      {2, {300, true, 12, true}},
      {2, {600, false, 8, false}},
  };
  for (const Case& c : cases) {
    const devsim::Sheet sheet = devsim::GenerateSheet(7, c.index);
    SCOPED_TRACE(testing::Message() << sheet.truth.paper << " skew " << sheet.truth.skewDegrees);
    devsim::Optics optics(11);
    const uint32_t lines = optics.SheetLines(sheet, static_cast<uint16_t>(c.f.dpi)) + 20;
    Settings settings;
    ruvatest::SetSensorWindows(settings, c.f, lines);
    settings.SetPageField(settings.s.m_ReadControl, CTovDefineScanModeData::AUTO_SIZE, 1);
    OpenRuvaFilter filter(settings.s);
    filter.BeginPage();
    constexpr uint32_t kPieceLines = 256;
    const int sides = c.f.duplex ? 2 : 1;
    for (uint32_t first = 0; first < lines; first += kPieceLines) {
      CTovImageRaster piece, back;
      ruvatest::RenderRaw(optics, devsim::Target::Document, &sheet, c.f, first, std::min(kPieceLines, lines - first),
                          piece);
      ASSERT_TRUE(c.f.duplex ? filter.Separate(piece, back) : filter.ArrayCollect(piece));
      const int32_t kind = first == 0 ? FIRST_IMAGE : MIDLE_IMAGE;
      ASSERT_TRUE(filter.SpecialFilter(piece, kind, FRONT));
      if (sides == 2) {
        ASSERT_TRUE(filter.SpecialFilter(back, kind, BACK));
      }
    }
    for (int s = 0; s < sides; ++s) {
      const TovSide side = static_cast<TovSide>(s);
      CTovImageRaster last;
      ASSERT_TRUE(filter.SpecialFilter(last, LAST_IMAGE, side));
      TovPoint lt, rt, lb, rb, slant;
      ASSERT_TRUE(filter.GetDetectSlantResult(lt, rt, lb, rb, slant, side));
      // The back is read from the other face: its skew shows mirrored.
      const double want = side == FRONT ? sheet.truth.skewDegrees : -sheet.truth.skewDegrees;
      EXPECT_NEAR(std::atan2(slant.y, slant.x) * 180 / M_PI, want, 0.2) << SideName(side);
      uint32_t ulx, uly, width, length;
      ASSERT_TRUE(filter.GetAutoSizeResult(ulx, uly, width, length, side));
      EXPECT_NEAR(width * 25.4 / filtertest::kMud, sheet.truth.widthMm, 1.0) << SideName(side);
      EXPECT_NEAR(length * 25.4 / filtertest::kMud, sheet.truth.heightMm, 1.0) << SideName(side);
    }
  }
}

// A piece whose header claims more rows than its buffer holds ends the
// pre-filter with false, with or without shading data, instead of being
// read past its end.
TEST_F(RuvaFilterTest, PreFilterRefusesAPieceShorterThanItsHeader) {
  for (bool shadingData : {false, true}) {
    for (int32_t bits : {8, 16}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, shading data " << shadingData);
      Settings settings;
      ruvatest::SetSensorWindows(settings, Format{}, 100);
      CTovRuvaFilter filter(settings.s);
      if (shadingData) {
        CTovImageRaster black, white;
        RawRaster(black, 2808, 2 * 2808, 1, 16, 300);
        RawRaster(white, 2808, 2 * 2808, 1, 16, 300);
        ASSERT_TRUE(filter.SetShadingData(black, white, FRONT));
      }
      CTovImageRaster piece;
      RawRaster(piece, 2808, 2808 * bits / 8, 4, bits, 300);
      piece.ImageInfo().lines = 9;
      EXPECT_FALSE(filter.SpecialFilter(piece, FIRST_IMAGE, FRONT));
    }
  }
}

TEST_F(RuvaFilterTest, ResamplingFilterLeavesToneAndEdgeAlone) {
  Settings settings;
  CTovRuvaFilterForResampling filter(settings.s);
  CTovImageRaster piece;
  filtertest::MakeRaster(piece, 4, 1, 1, 300, nullptr);
  std::memset(piece.GetBuffer(), 100, 4);
  EXPECT_TRUE(filter.GRC(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_TRUE(filter.Edge(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(filtertest::RasterBytes(piece), filtertest::Bytes(4, 100));
}

}  // namespace ruva_filter_test
