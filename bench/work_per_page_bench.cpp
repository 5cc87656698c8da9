// What the whole scan path costs per page, apart from the pacing an ISIS
// application asks for: no PIX_DRV_SETNEXT 0 after a page (the driver's
// pause between pages for an ISIS client comes only with it) and the
// ScanAhead tag on, so that the driver feeds as fast as the path takes
// pages. Colour and grey, 300 and 600 dpi, simplex and duplex; each batch
// runs in a child process of its own, of 10 sheets and of 40, so that its
// peak resident size is its own.
//
// Figures (from the 40-sheet batch, peak from both):
//   wall_ms/page, cpu_ms/page  wall time and the process's CPU time (every
//                              thread's) per page
//   pages/min, x_device        pages a minute, and that over the device's
//                              120 pages a minute
//   memcpy_ms                  one memcpy pass over a page's bytes, on one
//                              core, measured beside the batch
//   wall_passes, cpu_passes    wall and CPU per page in memcpy passes
//   cores                      CPU over wall: how many cores the path keeps busy
//   faults/page                minor page faults per page
//   peak10_MiB, peak40_MiB     the child's peak resident size
//   peak40_pages               that peak in pages' worth of data
//   start40_MiB                the child's resident size as the batch
//                              starts (programs, libraries, the driver
//                              set up); the peak less it is what the
//                              pages in flight hold
// and, on standard error, where each thread's wall time went: on a core,
// ready but waiting for a core, or blocked (on an event, a lock, a sleep),
// and the kernel functions it was found blocked in most often.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scan_session.h"

namespace {

using scanbench::Pacing;

constexpr int kSmallBatch = 10;
constexpr int kLargeBatch = 40;
constexpr double kDevicePagesPerMinute = 120;
constexpr int kMemcpyRounds = 7;
constexpr double kMiB = 1024.0 * 1024.0;

// The quickest of a few passes of memcpy over `bytes`, both buffers touched
// first, in milliseconds.
double MemcpyMs(size_t bytes) {
  if (bytes == 0) return 0;
  std::vector<unsigned char> from(bytes, 0x5A), to(bytes, 0);
  double best = 1e30;
  for (int round = 0; round < kMemcpyRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ms);
    from[round % bytes] = static_cast<unsigned char>(round);  // not a copy of a copy
  }
  benchmark::DoNotOptimize(to.data());
  return best;
}

void PrintBreakdown(const scanbench::BatchSpec& spec, const scanbench::BatchResult& r) {
  char title[96];
  std::snprintf(title, sizeof title, "%s %d dpi %s", spec.colour ? "colour" : "grey", spec.dpi,
                spec.duplex ? "duplex" : "simplex");
  scanbench::PrintThreadBreakdown(title, r);
}

void WorkPerPage(benchmark::State& state) {
  scanbench::BatchSpec spec;
  spec.colour = state.range(0) != 0;
  spec.dpi = static_cast<int>(state.range(1));
  spec.duplex = state.range(2) != 0;
  spec.pacing = Pacing::kScanAhead;
  scanbench::BatchSpec smallSpec = spec, largeSpec = spec;
  smallSpec.sheets = kSmallBatch;
  largeSpec.sheets = kLargeBatch;
  largeSpec.sampleThreads = true;
  scanbench::ChildResult small, large;
  for (auto _ : state) {
    small = scanbench::RunBatchInChild(smallSpec);
    large = scanbench::RunBatchInChild(largeSpec);
    for (const scanbench::ChildResult* r : {&small, &large})
      if (!r->batch.error.empty()) {
        state.SkipWithError(r->batch.error.c_str());
        return;
      }
    state.SetIterationTime(large.batch.seconds);
  }
  const scanbench::BatchResult& r = large.batch;
  const double pages = std::max(1, r.pages);
  const double pageBytes = static_cast<double>(r.bytes) / pages;
  const double memcpyMs = MemcpyMs(static_cast<size_t>(pageBytes));
  const double wallMs = r.seconds * 1000 / pages;
  const double cpuMs = r.cpuSeconds * 1000 / pages;
  const double perMinute = r.seconds > 0 ? r.pages * 60 / r.seconds : 0;
  state.counters["wall_ms/page"] = wallMs;
  state.counters["cpu_ms/page"] = cpuMs;
  state.counters["pages/min"] = perMinute;
  state.counters["x_device"] = perMinute / kDevicePagesPerMinute;
  state.counters["memcpy_ms"] = memcpyMs;
  state.counters["wall_passes"] = memcpyMs > 0 ? wallMs / memcpyMs : 0;
  state.counters["cpu_passes"] = memcpyMs > 0 ? cpuMs / memcpyMs : 0;
  state.counters["cores"] = r.seconds > 0 ? r.cpuSeconds / r.seconds : 0;
  state.counters["faults/page"] = static_cast<double>(r.minorFaults) / pages;
  state.counters["MiB/page"] = pageBytes / kMiB;
  state.counters["peak10_MiB"] = static_cast<double>(small.peakKiB) / 1024;
  state.counters["peak40_MiB"] = static_cast<double>(large.peakKiB) / 1024;
  state.counters["peak40_pages"] = pageBytes > 0 ? static_cast<double>(large.peakKiB) * 1024 / pageBytes : 0;
  state.counters["start40_MiB"] = static_cast<double>(r.residentAtStartKiB) / 1024;
  state.counters["missing"] = small.batch.Missing(smallSpec) + large.batch.Missing(largeSpec);
  PrintBreakdown(spec, r);
}

void Combinations(benchmark::internal::Benchmark* b) {
  b->ArgNames({"colour", "dpi", "duplex"});
  for (int64_t colour : {1, 0})
    for (int64_t dpi : {300, 600})
      for (int64_t duplex : {1, 0}) b->Args({colour, dpi, duplex});
}

BENCHMARK(WorkPerPage)->Apply(Combinations)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
