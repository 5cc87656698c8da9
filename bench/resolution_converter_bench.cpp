// The resolution converter on an A4 page at 300 dpi, as the filter's
// resolution step and a re-scan feed it: line by line in pieces of 256
// lines, to 200 dpi (a re-scan's usual reduction), 150 dpi, and 300 dpi
// from 200 (an enlargement), colour and grey.
//
// Figures: bytes of source a second, and the time a source line takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pipeline/TovResolutionConverter.h"

namespace {

constexpr int32_t kA4Width300 = 2480;
constexpr int32_t kA4Lines300 = 3508;
constexpr int32_t kPieceLines = 256;

std::vector<uint8_t> Page(size_t bytes) {
  std::vector<uint8_t> page(bytes);
  uint32_t x = 2463534242u;
  for (uint8_t& b : page) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return page;
}

void ResolutionConvert(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  const int32_t fromDpi = static_cast<int32_t>(state.range(1));
  const int32_t toDpi = static_cast<int32_t>(state.range(2));
  const int32_t srcW = kA4Width300 * fromDpi / 300, srcL = kA4Lines300 * fromDpi / 300;
  const int32_t dstW = kA4Width300 * toDpi / 300, dstL = kA4Lines300 * toDpi / 300;
  const int32_t k = colour ? 3 : 1;
  const size_t srcRow = static_cast<size_t>(srcW) * k, dstRow = static_cast<size_t>(dstW) * k;
  const std::vector<uint8_t> page = Page(srcRow * srcL);
  std::vector<uint8_t> out(dstRow * (static_cast<size_t>(dstL) + 1));
  const bool reduce = dstL < srcL;
  for (auto _ : state) {
    CTovResCon converter;
    converter.SetLineType(colour ? CTovResCon::kColor : CTovResCon::kGray);
    if (!converter.SetXRatio(dstW, srcW) || !converter.SetYRatio(dstL, srcL)) {
      state.SkipWithError("no converter");
      return;
    }
    size_t written = 0;
    for (int32_t first = 0; first < srcL; first += kPieceLines) {
      // A new write pointer for each piece, as the step gives.
      converter.SetWritePointer(out.data() + written * dstRow);
      converter.SetLineStride(static_cast<int32_t>(dstRow));
      converter.SetWriteLimit(out.data() + out.size());
      for (int32_t y = first; y < srcL && y < first + kPieceLines; ++y) {
        const uint8_t* line = page.data() + static_cast<size_t>(y) * srcRow;
        const int r = reduce ? converter.WriteReductLine(line, srcW) : converter.WriteLine(line, srcW);
        if (r < 0) {
          state.SkipWithError("a line failed");
          return;
        }
        written += static_cast<size_t>(r);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["time/line"] = benchmark::Counter(static_cast<double>(state.iterations()) * srcL,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(ResolutionConvert)
    ->ArgNames({"colour", "from", "to"})
    ->Args({1, 300, 200})
    ->Args({0, 300, 200})
    ->Args({1, 300, 150})
    ->Args({1, 200, 300})
    ->Unit(benchmark::kMillisecond);

}  // namespace
