// The model filter's output pinned byte for byte: a band of a generated
// sheet read by the emulator's head goes in raw pieces through the sensor
// rearrangement, the pre-filter (shading, sRGB) and the chain (tone curve,
// edge emphasis), and every byte of each side that comes out, with its
// shape, is folded into one number. The numbers were taken from the filter
// before its kernels were rewritten for speed; a faster kernel must give
// the very same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/tests/home_fixture.h"
#include "filter_test_support.h"
#include "pipeline/TovRuvaFilter.h"
#include "ruva_test_support.h"

namespace ruva_golden_test {

using filtertest::Settings;
using ruvatest::Format;

class RuvaGoldenTest : public OwnHomeTest {};

// 64-bit FNV-1a over the bytes given so far.
class Fold {
 public:
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      value_ ^= p[i];
      value_ *= 0x100000001B3ull;
    }
  }
  void AddWord(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      const uint8_t b = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
      Add(&b, 1);
    }
  }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// A piece as it leaves the filter: its shape and the rows it holds.
void FoldPiece(Fold& fold, CTovImageRaster& piece) {
  if (piece.GetSize() == 0) return;
  const TovImageInfo& info = piece.ImageInfo();
  for (int64_t v : {int64_t{info.width}, int64_t{info.lines}, int64_t{info.bytesPerLine}, int64_t{info.bitsPerSample},
                    int64_t{info.samplesPerPixel}, int64_t{info.planeOrder}})
    fold.AddWord(v);
  fold.Add(piece.GetBuffer(), piece.GetSize());
}

struct GoldenCase {
  const char* name;
  Format format;
  uint32_t edge;        // edge emphasis intensity, 0 for none
  uint32_t brightness;  // of the driver's window
  uint32_t contrast;
  uint64_t front;
  uint64_t back;  // 0 for a one-sided scan
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class FilterGolden : public RuvaGoldenTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(FilterGolden, GivesTheSameBytesAsBefore) {
  const GoldenCase& c = GetParam();
  const Format& f = c.format;
  const devsim::Sheet sheet = devsim::GenerateSheet(5, 1);
  devsim::Optics optics(17);
  // A band from above the paper's lead into its content, in pieces of
  // uneven length, so that the steps that hold lines back between pieces
  // are pinned too.
  const uint32_t first = static_cast<uint32_t>((sheet.truth.leadMm - 3) * f.dpi / ruvatest::kMmPerInch);
  const uint32_t pieces[] = {97, 160, 1, 128, 201};
  uint32_t lines = 0;
  for (uint32_t n : pieces) lines += n;

  Settings settings;
  ruvatest::SetSensorWindows(settings, f, first + lines);
  if (c.edge != 0) settings.SetPageField(settings.s.m_FilterControl, CTovDefineScanModeData::EdgeEmphasisIntensity, c.edge);
  for (TovSide side : {FRONT, BACK}) {
    settings.SetWindowField(DRIVER, side, CTovWindowData::Brightness, c.brightness);
    settings.SetWindowField(DRIVER, side, CTovWindowData::Contrast, c.contrast);
  }
  CTovRuvaFilter filter(settings.s);

  // The references as the device reads them: 12 bits, rearranged.
  Format reference = f;
  reference.bits = 12;
  CTovImageRaster black, white, blackBack, whiteBack;
  ruvatest::RenderRaw(optics, devsim::Target::DarkReference, nullptr, reference, 0, 1, black);
  ruvatest::RenderRaw(optics, devsim::Target::WhiteReference, nullptr, reference, 0, 1, white);
  ASSERT_TRUE(f.duplex ? filter.Separate(black, blackBack) : filter.ArrayCollect(black));
  ASSERT_TRUE(f.duplex ? filter.Separate(white, whiteBack) : filter.ArrayCollect(white));
  ASSERT_TRUE(filter.SetShadingData(black, white, FRONT));
  if (f.duplex) {
    ASSERT_TRUE(filter.SetShadingData(blackBack, whiteBack, BACK));
  }

  Fold folds[2];
  filter.BeginPage();
  uint32_t at = first;
  int32_t kind = FIRST_IMAGE;
  for (uint32_t n : pieces) {
    CTovImageRaster front, back;
    ruvatest::RenderRaw(optics, devsim::Target::Document, &sheet, f, at, n, front);
    at += n;
    ASSERT_TRUE(f.duplex ? filter.Separate(front, back) : filter.ArrayCollect(front));
    ASSERT_TRUE(filter.Filter(front, kind, FRONT));
    FoldPiece(folds[FRONT], front);
    if (f.duplex) {
      ASSERT_TRUE(filter.Filter(back, kind, BACK));
      FoldPiece(folds[BACK], back);
    }
    kind = MIDLE_IMAGE;
  }
  for (int s = 0; s < (f.duplex ? 2 : 1); ++s) {
    CTovImageRaster rest;
    ASSERT_TRUE(filter.Filter(rest, LAST_IMAGE, static_cast<TovSide>(s)));
    FoldPiece(folds[s], rest);
  }
  char got[64];
  std::snprintf(got, sizeof got, "0x%016llXull, 0x%016llXull", static_cast<unsigned long long>(folds[FRONT].Value()),
                static_cast<unsigned long long>(f.duplex ? folds[BACK].Value() : 0));
  EXPECT_EQ(folds[FRONT].Value(), c.front) << got;
  if (f.duplex) {
    EXPECT_EQ(folds[BACK].Value(), c.back) << got;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Golden, FilterGolden,
    testing::Values(GoldenCase{"Colour300DuplexEdge", {300, true, 8, true}, 2, 150, 100, 0xE46B95617AC31074ull, 0x30635FEEF9DD742Cull},
                    GoldenCase{"Grey300DuplexEdge", {300, true, 8, false}, 3, 90, 200, 0xC67B72B15A270F8Aull, 0xAAFEE89003A0DBF2ull},
                    GoldenCase{"Colour300Packed", {300, false, 12, true}, 1, 128, 128, 0x53AB21366D7ABFC2ull, 0},
                    GoldenCase{"Colour600Strong", {600, false, 8, true}, 5, 200, 40, 0x8BCAFE6CDD77AFD2ull, 0},
                    GoldenCase{"Grey600DuplexPlain", {600, true, 8, false}, 0, 0, 0, 0x730C506E8E79E33Dull, 0xFF533097E1DC47DFull}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace ruva_golden_test
