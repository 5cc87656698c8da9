// The whole scan path, application to emulated device, in sheets per
// minute: colour and grey, 300 and 600 dpi, simplex and duplex, and the
// three ways an ISIS application may pace the driver (scan_session.h). The
// emulator's own work is included; the driver's start and end are not.
#include <benchmark/benchmark.h>

#include "scan_session.h"

namespace {

using scanbench::Pacing;

constexpr int kSheetsPerBatch = 10;

void ScanPath(benchmark::State& state) {
  scanbench::BatchSpec spec;
  spec.colour = state.range(0) != 0;
  spec.dpi = static_cast<int>(state.range(1));
  spec.duplex = state.range(2) != 0;
  spec.pacing = static_cast<Pacing>(state.range(3));
  spec.sheets = kSheetsPerBatch;
  int64_t sheets = 0, pages = 0, missing = 0;
  double seconds = 0, bytes = 0;
  for (auto _ : state) {
    const scanbench::BatchResult r = scanbench::RunBatch(spec);
    if (!r.error.empty()) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    state.SetIterationTime(r.seconds);
    pages += r.pages;
    missing += r.Missing(spec);
    sheets += spec.duplex ? r.pages / 2 : r.pages;
    seconds += r.seconds;
    bytes += static_cast<double>(r.bytes);
  }
  state.counters["sheets/min"] = seconds > 0 ? static_cast<double>(sheets) * 60 / seconds : 0;
  state.counters["pages/min"] = seconds > 0 ? static_cast<double>(pages) * 60 / seconds : 0;
  // Pages of the fed sheets that never came (a fault of the path, not of speed).
  state.counters["missing"] = static_cast<double>(missing);
  state.counters["MiB/page"] = pages > 0 ? bytes / static_cast<double>(pages) / (1 << 20) : 0;
}

void Combinations(benchmark::internal::Benchmark* b) {
  b->ArgNames({"colour", "dpi", "duplex", "pacing"});
  for (Pacing pacing : {Pacing::kIsisscan, Pacing::kNoSetNext, Pacing::kScanAhead})
    for (int64_t colour : {1, 0})
      for (int64_t dpi : {300, 600})
        for (int64_t duplex : {0, 1}) b->Args({colour, dpi, duplex, static_cast<int64_t>(pacing)});
}

BENCHMARK(ScanPath)->Apply(Combinations)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
