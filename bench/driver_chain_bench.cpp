// The driver's grey path on colour A4 pages at 300 dpi, one step at a time
// on whole pages and as the whole path: FltClip (the lead above the page
// cut), FltColor2Gray, FltGamma, FltEdge and FltMedian. The maker's
// libraries come from the staged tree, as the driver finds them.
//
// Beside the time, each run reports `page_buffers`: the fresh memory the
// step touched (minor page faults; large blocks are mapped afresh each
// time) in units of the page it gives. A step that works in place shows 0,
// one that writes its result into a new page 1; more would be a copy of
// the page beyond the step's own pixel work.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"

namespace {

constexpr int kWholePage = 7;
// The paper path's lead above the page, as the device delivers it.
constexpr int32_t kLeadLines = 118;

using Page = std::unique_ptr<CImageInfo>;

// The front of an A4 sheet in colour, pixel-interleaved, under a dark lead.
Page ColourA4() {
  const devsim::Sheet sheet = devsim::GenerateSheet(0, 0);
  const devsim::SheetSide& side = sheet.front;
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(int32_t(side.width), int32_t(side.height) + kLeadLines, 8, 3, kPixelInterleaved);
  image->SetResolution(300, 300);
  const size_t row = size_t(side.width) * 3;
  for (int32_t y = 0; y < image->Height(); ++y) {
    uint8_t* line = image->GetPtr() + size_t(y) * size_t(image->Sync());
    if (y < kLeadLines) std::memset(line, 12, row);
    else std::memcpy(line, side.rgb.data() + size_t(y - kLeadLines) * row, row);
  }
  return image;
}

void Record(TIP& tip, const CImageInfo& colour) {
  tip.lImageWidth = tip.lTrueImageWidth = tip.lAddScaleWidth = colour.Width();
  tip.lImageLength = colour.Height();
  tip.lTrueImageLength = tip.lAddScaleLength = colour.Height() - kLeadLines;
  tip.lYPosition = kLeadLines;
  tip.lBitsPerSample = tip.lTrueBitsPerSample = 8;
  tip.lSamplesPerPixel = 3;
  tip.lTrueSamplesPerPixel = 1;
  tip.lPlanarConfiguration = 1;
  tip.XResolution = tip.YResolution = {300, 1};
  tip.ratImageWidthPercentage = tip.ratImageLengthPercentage = {1, 1};
  tip.lCompression = tip.lTrueComp = kCompressionNone;
  tip.lFilterEdgeEmphasisIntensity = 3;
  // Edge options and the median filter on.
  tip.lScannerState = (1 << 14) | (1 << 17);
}

Page Copy(const CImageInfo& page) {
  Page copy = page.Clone();
  std::memcpy(copy->GetPtr(), page.GetPtr(), page.Size());
  return copy;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

enum Step : int64_t { kClip, kToGrey, kGamma, kEdge, kMedian, kWholePath, kSteps };

using StepFn = std::function<Page(SDK_DRIVERC&, Page, TIP*)>;

StepFn StepOf(int64_t step) {
  switch (step) {
    case kClip: return [](SDK_DRIVERC& d, Page p, TIP* t) { return d.FltClip(std::move(p), t, kWholePage, nullptr); };
    case kToGrey:
      return [](SDK_DRIVERC& d, Page p, TIP* t) { return d.FltColor2Gray(std::move(p), t, kWholePage, nullptr); };
    case kGamma: return [](SDK_DRIVERC& d, Page p, TIP* t) { return d.FltGamma(std::move(p), t, kWholePage, nullptr); };
    case kEdge: return [](SDK_DRIVERC& d, Page p, TIP* t) { return d.FltEdge(std::move(p), t, kWholePage, nullptr); };
    case kMedian: return [](SDK_DRIVERC& d, Page p, TIP* t) { return d.FltMedian(std::move(p), t, kWholePage, nullptr); };
    default:
      return [](SDK_DRIVERC& d, Page p, TIP* t) {
        for (int64_t s = kClip; s < kWholePath; ++s)
          if (p) p = StepOf(s)(d, std::move(p), t);
        return p;
      };
  }
}

// range(0): the step (0 clip, 1 to grey, 2 gamma, 3 edge, 4 median, 5 all).
void GreyPath(benchmark::State& state) {
  // Large blocks mapped afresh each time, so that their first touch shows.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const int64_t step = state.range(0);
  SDK_DRIVERC d;
  Page input = ColourA4();
  const Page geometry = input->Clone();  // the colour page's record
  // The step's input: the page as the steps before it leave it.
  {
    TIP tip;
    Record(tip, *geometry);
    tip.nFilterIndex = 1;
    d.BeginFilterProcess(&tip);
    // The whole path starts from the colour page.
    const int64_t before = step == kWholePath ? kClip : step;
    for (int64_t s = kClip; s < before; ++s) input = StepOf(s)(d, std::move(input), &tip);
    d.EndFilterProcess();
  }
  if (!input) {
    state.SkipWithError("the steps before failed");
    return;
  }
  const StepFn run = StepOf(step);
  const double pageSize = double(getpagesize());
  double buffers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Page page = Copy(*input);
    TIP tip;
    Record(tip, *geometry);
    d.BeginFilterProcess(&tip);
    const long before = MinorFaults();
    state.ResumeTiming();
    Page out = run(d, std::move(page), &tip);
    state.PauseTiming();
    const long faults = MinorFaults() - before;
    if (!out) {
      state.SkipWithError("the step failed");
      break;
    }
    buffers += double(faults) * pageSize / double(out->Size());
    d.EndFilterProcess();
    out.reset();
    state.ResumeTiming();
  }
  state.counters["page_buffers"] = benchmark::Counter(buffers, benchmark::Counter::kAvgIterations);
}
// A few pages each: the copy of the input page outside the measurement
// costs more than a step that passes the page on.
BENCHMARK(GreyPath)->DenseRange(kClip, kWholePath)->ArgName("step")->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
