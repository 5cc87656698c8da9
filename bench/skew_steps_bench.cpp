// The skew step on an A4 page of text at 300 dpi in colour, skewed 2.5
// degrees on the dark paper path: the slant measured and removed, the
// page cut to the sheet and its reading direction recognised, in one call
// of FLTSkewCorrection a page. The maker's libraries come from the staged
// tree, as the driver finds them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"
#include "scan_canvas.h"

namespace {

constexpr int kWholePage = 7;

std::unique_ptr<CImageInfo> SkewedTextA4() {
  devsim::Sheet sheet = devsim::GenerateTextSheet(0, 0);
  sheet.truth.skewDegrees = 2.5;
  sheet.truth.leadMm = 10;
  zerudtest::Image scan = zerudtest::ScanFront(sheet);
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(scan.info.width, scan.info.lines, 8, 3, kPixelInterleaved);
  image->SetResolution(300, 300);
  for (int32_t y = 0; y < scan.info.lines; ++y)
    std::memcpy(image->GetPtr() + int64_t(y) * image->Sync(), scan.Row(y), size_t(scan.info.width) * 3);
  return image;
}

void SkewCutDirection(benchmark::State& state) {
  const auto page = SkewedTextA4();
  SDK_DRIVERC d;
  for (auto _ : state) {
    TIP tip;
    tip.lScannerState = kStateDeskew | kStateAutoPageSize | kStateTextDirection;
    tip.XResolution = tip.YResolution = {300, 1};
    tip.lImageWidth = page->Width();
    tip.lImageLength = page->Height();
    auto copy = page->Clone();
    std::memcpy(copy->GetPtr(), page->GetPtr(), page->Size());
    auto out = d.FLTSkewCorrection(std::move(copy), &tip, kWholePage, nullptr);
    if (!out) state.SkipWithError("FLTSkewCorrection failed");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(SkewCutDirection)->Unit(benchmark::kMillisecond);

}  // namespace
