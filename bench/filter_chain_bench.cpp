// The virtual scanner's filter chain on colour A4 pages at 300 dpi, every
// step that the target asks for switched on: colour-or-grey and paper-size
// detection, back-page erase, the model's tone curve and edge emphasis;
// with a colour page out, a grey page at 200 dpi, or a bi-level page after
// red drop-out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "devsim/sheet.h"
#include "engine/TovImageRaster.h"
#include "pipeline/TovZelFilter.h"
#include "pipeline/tests/filter_settings.h"

namespace {

constexpr uint32_t kPieceLines = 256;

enum Target : int64_t { kColour = 0, kGrey200 = 1, kBilevel = 2 };

// The scanner window stays at 300 dpi in full size for each target; the driver window alone says
// what must come out, and the difference between the two gives the chain its conversion work.
void SetUp(filtertest::Settings& settings, const devsim::SheetSide& side, Target target) {
  using Page = CTovDefineScanModeData;
  CTovSetting& s = settings.s;
  settings.SetWindows(SCANNER, filtertest::Window(300, side.width, side.height));
  switch (target) {
    case kColour: settings.SetWindows(DRIVER, filtertest::Window(300, side.width, side.height)); break;
    // Multiplying before dividing keeps the integer arithmetic right: a width of 2480 gives 4960 /
    // 3 = 1653, whereas 2 / 3 on its own would be 0.
    case kGrey200: settings.SetWindows(DRIVER, filtertest::Window(200, side.width * 2 / 3, side.height * 2 / 3, 2)); break;
    case kBilevel:
      settings.SetWindows(DRIVER, filtertest::Window(300, side.width, side.height, 0, 1));
      settings.SetPageField(s.m_FilterControl, Page::FrontDropOutColor, 1);
      break;
  }
  settings.SetPageField(s.m_AddOn, Page::DetectColorOrGray, 1);
  settings.SetPageField(s.m_AddOn, Page::RemoveBackPage, 1);
  settings.SetPageField(s.m_AddOn, Page::RemoveBackPageSetting, 4);
  // Paper-size detection of the page the driver gets; the scan keeps its window.
  s.m_ReadControl[DRIVER].SetModeField(Page::AUTO_SIZE, 1);
  settings.SetPageField(s.m_FilterControl, Page::EdgeEmphasisIntensity, 2);
  for (TovSide which : {FRONT, BACK}) settings.SetWindowField(DRIVER, which, CTovWindowData::Brightness, 150);
}

// Pieces of the page, cut once outside the measurement.
std::vector<std::vector<uint8_t>> Pieces(const devsim::SheetSide& side) {
  std::vector<std::vector<uint8_t>> pieces;
  const size_t row = size_t{side.width} * 3;
  for (uint32_t y = 0; y < side.height; y += kPieceLines) {
    // The last piece takes what is left: a page of 3508 lines gives 13 pieces of 256 and one of
    // 180.
    const uint32_t lines = std::min(kPieceLines, side.height - y);
    pieces.emplace_back(side.rgb.begin() + y * row, side.rgb.begin() + (y + lines) * row);
  }
  return pieces;
}

void FilterChain(benchmark::State& state) {
  const Target target = static_cast<Target>(state.range(0));
  const devsim::Sheet sheet = devsim::GenerateSheet(0, 0);  // A4
  const devsim::SheetSide& side = sheet.front;
  filtertest::Settings settings;
  SetUp(settings, side, target);
  // One filter serves all iterations, so BeginPage must open each page before its first piece.
  CTovZelFilter filter(settings.s);
  const auto pieces = Pieces(side);

  int64_t pages = 0;
  for (auto _ : state) {
    filter.BeginPage();
    int32_t kind = FIRST_IMAGE;
    for (const auto& bytes : pieces) {
      // Filter may change the raster it is given, so each piece is rebuilt from the kept bytes.
      // The clock stops for the allocation and copy; the raster's destruction at the end of the
      // loop body is still timed.
      state.PauseTiming();
      CTovImageRaster piece;
      TovImageInfo info{};
      info.size = kImageInfoSize;
      info.width = static_cast<int32_t>(side.width);
      info.lines = static_cast<int32_t>(bytes.size() / (size_t{side.width} * 3));
      // Rows are declared without padding, matching the layout that Pieces cuts. The single memcpy
      // below depends on this.
      info.bytesPerLine = static_cast<int32_t>(side.width * 3);
      info.bitsPerSample = 8;
      info.samplesPerPixel = 3;
      info.xResolution = info.yResolution = 300;
      if (!piece.CreateImageEx(info)) {
        state.SkipWithError("no memory for a piece");
        return;
      }
      std::memcpy(piece.GetBuffer(), bytes.data(), bytes.size());
      state.ResumeTiming();
      if (!filter.Filter(piece, kind, FRONT)) {
        state.SkipWithError("the chain failed (is the image library staged?)");
        return;
      }
      benchmark::DoNotOptimize(piece.GetBuffer());
      // Only the first piece of a page opens it; the rest, even the short last one, go in as
      // middle pieces.
      kind = MIDLE_IMAGE;
    }
    // The page is closed by a separate call with an empty raster, so the chain's work at the
    // page's end is timed too.
    CTovImageRaster last;
    if (!filter.Filter(last, LAST_IMAGE, FRONT)) {
      state.SkipWithError("the chain failed at the page's end");
      return;
    }
    // Asked for after the last call, when the whole page has gone through. The values are dropped;
    // the query is here for its cost.
    uint32_t colour = 0, lines = 0;
    filter.GetDetectColorOrGrayResult(colour, lines, FRONT);
    ++pages;
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

BENCHMARK(FilterChain)->ArgName("target")->Arg(kColour)->Arg(kGrey200)->Arg(kBilevel)->Unit(benchmark::kMillisecond);

}  // namespace
