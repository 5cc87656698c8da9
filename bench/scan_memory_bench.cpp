// The peak memory of a batch: 100 sheets may use no more than 10, since
// pages are freed as the application takes them and the driver's
// read-ahead is bounded. Each batch runs in a child process of its own and
// reports its VmHWM (peak resident set) at the end of the batch, and the
// heap still allocated once the driver has closed (where a leak would grow
// with the batch).
#include <benchmark/benchmark.h>

#include "scan_session.h"

namespace {

using scanbench::Pacing;

constexpr int kSmallBatch = 10;
constexpr int kLargeBatch = 100;
constexpr double kKiBPerMiB = 1024;

void ScanMemory(benchmark::State& state) {
  scanbench::BatchSpec spec;
  spec.colour = true;
  spec.dpi = static_cast<int>(state.range(0));
  spec.duplex = state.range(1) != 0;
  spec.pacing = static_cast<Pacing>(state.range(2));
  scanbench::BatchSpec smallSpec = spec, largeSpec = spec;
  smallSpec.sheets = kSmallBatch;
  largeSpec.sheets = kLargeBatch;
  scanbench::ChildResult small, large;
  for (auto _ : state) {
    small = scanbench::RunBatchInChild(smallSpec);
    large = scanbench::RunBatchInChild(largeSpec);
    for (const scanbench::ChildResult* r : {&small, &large})
      if (!r->batch.error.empty()) {
        state.SkipWithError(r->batch.error.c_str());
        return;
      }
    state.SetIterationTime(small.batch.seconds + large.batch.seconds);
  }
  state.counters["peak10_MiB"] = static_cast<double>(small.peakKiB) / kKiBPerMiB;
  state.counters["peak100_MiB"] = static_cast<double>(large.peakKiB) / kKiBPerMiB;
  state.counters["growth_MiB"] =
      (static_cast<double>(large.peakKiB) - static_cast<double>(small.peakKiB)) / kKiBPerMiB;
  state.counters["stackEnd10_MiB"] = static_cast<double>(small.batch.heapAtStackEndKiB) / kKiBPerMiB;
  state.counters["stackEnd100_MiB"] = static_cast<double>(large.batch.heapAtStackEndKiB) / kKiBPerMiB;
  state.counters["left10_MiB"] = static_cast<double>(small.heapLeftKiB) / kKiBPerMiB;
  state.counters["left100_MiB"] = static_cast<double>(large.heapLeftKiB) / kKiBPerMiB;
  state.counters["missing"] = small.batch.Missing(smallSpec) + large.batch.Missing(largeSpec);
  state.counters["sheets/min100"] = large.batch.seconds > 0 ? kLargeBatch * 60 / large.batch.seconds : 0;
}

BENCHMARK(ScanMemory)
    ->ArgNames({"dpi", "duplex", "pacing"})
    ->Args({300, 0, static_cast<int64_t>(Pacing::kIsisscan)})
    ->Args({300, 0, static_cast<int64_t>(Pacing::kScanAhead)})
    ->Args({300, 1, static_cast<int64_t>(Pacing::kIsisscan)})
    ->Args({300, 1, static_cast<int64_t>(Pacing::kScanAhead)})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
