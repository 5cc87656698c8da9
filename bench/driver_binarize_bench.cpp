// The driver's bilevel steps on grey A4 pages at 300 dpi, one step at a
// time, whole pages: FltBinarize with each of its four binarisers, then
// the 1-bit filters and the dot eraser on the binarised page. The maker's
// libraries come from the staged tree, as the driver finds them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"

namespace {

constexpr int kWholePage = 7;

std::unique_ptr<CImageInfo> GreyA4() {
  const devsim::Sheet sheet = devsim::GenerateSheet(0, 0);
  const devsim::SheetSide& side = sheet.front;
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(int32_t(side.width), int32_t(side.height), 8, 1, kLineInterleaved);
  image->SetResolution(300, 300);
  for (uint32_t y = 0; y < side.height; ++y) {
    // Sync() is the image's own row step, which may exceed its width, while the source rows are
    // packed at width * 3 bytes.
    uint8_t* row = image->GetPtr() + size_t(y) * size_t(image->Sync());
    const uint8_t* rgb = side.rgb.data() + size_t(y) * side.width * 3;
    // The weights 77, 150 and 29 add up to 256, so the shift by 8 divides by their sum and the 128
    // rounds to nearest. White gives (255 * 256 + 128) >> 8 = 255, so the result fits a byte.
    for (uint32_t x = 0; x < side.width; ++x, rgb += 3)
      row[x] = uint8_t((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8);
  }
  return image;
}

// Describes an unscaled page: image and scaled sizes agree and both percentages are 1/1. The true
// sample is 1 bit although the page handed in has 8, since the result wanted is bilevel.
void Record(TIP& tip, const CImageInfo& page, uint32_t state, int32_t mode) {
  tip.lImageWidth = tip.lAddScaleWidth = page.Width();
  tip.lImageLength = tip.lAddScaleLength = page.Height();
  tip.lTrueSamplesPerPixel = 1;
  tip.lTrueBitsPerSample = 1;
  tip.XResolution = tip.YResolution = {300, 1};
  tip.ratImageWidthPercentage = tip.ratImageLengthPercentage = {1, 1};
  tip.lScannerState = state;
  tip.lTextEnhancedMode = mode;
}

// range(0): 0 lmvlib32, 1 Tabvox_Ex, 3 adaptive, -1 the fixed slice.
void Binarize(benchmark::State& state) {
  const int32_t mode = int32_t(state.range(0));
  const auto grey = GreyA4();
  SDK_DRIVERC d;
  TIP tip;
  // Mode -1 leaves the state at 0, without the text-enhanced flag, and so gets the fixed slice; 0,
  // 1 and 3 set the flag.
  Record(tip, *grey, mode < 0 ? 0u : uint32_t{kStateTextEnhanced}, mode);
  for (auto _ : state) {
    d.BeginFilterProcess(&tip);
    // FltBinarize takes ownership of its page, so each iteration builds one from grey. That and
    // the Begin and End calls are inside the measured time.
    auto out = d.FltBinarize(std::make_unique<CImageInfo>(*grey), &tip, kWholePage, nullptr, 0);
    if (!out) state.SkipWithError("FltBinarize failed");
    d.EndFilterProcess();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(Binarize)->Arg(0)->Arg(1)->Arg(3)->Arg(-1)->ArgName("mode")->Unit(benchmark::kMillisecond);

// range(0): 0 FltBinFilter with every filter, 1 FltIsolateErase.
void BilevelFilters(benchmark::State& state) {
  const auto grey = GreyA4();
  SDK_DRIVERC d;
  TIP tip;
  Record(tip, *grey, 0, 0);
  d.BeginFilterProcess(&tip);
  // Binarised once, with state 0 and so by the fixed slice, so that both filter runs start from
  // the same kind of page.
  const auto bilevel = d.FltBinarize(std::make_unique<CImageInfo>(*grey), &tip, kWholePage, nullptr, 0);
  d.EndFilterProcess();
  if (!bilevel) {
    state.SkipWithError("no bilevel page");
    return;
  }
  const bool isolate = state.range(0) == 1;
  // Changed only after the binarising above, which needed state 0 in the same record.
  tip.lScannerState = (1u << 9) | (1u << 10);
  tip.lScannerState2 = isolate ? 0 : 1u << 2;
  d.Members()->m_nGomiEraseMode = isolate ? 2 : 1;
  for (auto _ : state) {
    state.PauseTiming();
    // The step consumes its page, so each iteration needs a new one. The pixels are copied
    // separately after Clone, with the clock stopped.
    auto page = bilevel->Clone();
    std::memcpy(page->GetPtr(), bilevel->GetPtr(), bilevel->Size());
    d.BeginFilterProcess(&tip);
    state.ResumeTiming();
    auto out = isolate ? d.FltIsolateErase(std::move(page), &tip, kWholePage, nullptr)
                       : d.FltBinFilter(std::move(page), &tip, kWholePage, nullptr);
    if (!out) state.SkipWithError("the step failed");
    state.PauseTiming();
    d.EndFilterProcess();
    state.ResumeTiming();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BilevelFilters)->Arg(0)->Arg(1)->ArgName("isolate")->Unit(benchmark::kMillisecond);

}  // namespace
