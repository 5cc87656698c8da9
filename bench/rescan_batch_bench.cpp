// What re-scans cost a duplex batch that the driver feeds ahead: the same
// batch twice, once with both sides at 300 dpi (one scan of each sheet, no
// re-scan) and once with the back window at 200 dpi, so that the driver
// re-samples both sides of every sheet from the scan the virtual scanner
// holds. No PIX_DRV_SETNEXT 0 (no pause between pages), the ScanAhead tag
// on. The two batches alternate within one run, 10 sheets and then 40, each
// in a child process of its own, so that the ratio is measured under the
// same load and each peak resident size is its batch's alone.
//
// Figures:
//   plain_pages/min, rescan_pages/min  pages a minute of the 40-sheet batches
//   rescan_ratio                       the re-scanned batch's rate over the
//                                      plain one's (1 = as fast)
//   rescan_peak10_MiB, rescan_peak40_MiB
//                                      the re-scanned batch's peak resident
//                                      size for 10 and 40 sheets (a batch's
//                                      memory stays bounded when they match)
//   plain_peak40_MiB                   the plain batch's, for comparison
//   missing                            pages the fed sheets should have given
//                                      that did not come, over all four
// and, on standard error, where each thread's time went in the two 40-sheet
// batches (both sampled alike, so that the ratio stays fair).
#include <benchmark/benchmark.h>

#include <string>

#include "scan_session.h"

namespace {

using scanbench::Pacing;

constexpr int kSmallBatch = 10;
constexpr int kLargeBatch = 40;
constexpr int kFrontDpi = 300;
constexpr int kBackDpi = 200;

double PerMinute(const scanbench::BatchResult& r) { return r.seconds > 0 ? r.pages * 60 / r.seconds : 0; }

void ReScanBatch(benchmark::State& state) {
  scanbench::BatchSpec plain;
  plain.colour = state.range(0) != 0;
  plain.dpi = kFrontDpi;
  plain.duplex = true;
  plain.pacing = Pacing::kScanAhead;
  scanbench::BatchSpec reScan = plain;
  reScan.backDpi = kBackDpi;

  scanbench::ChildResult plainSmall, reScanSmall, plainLarge, reScanLarge;
  for (auto _ : state) {
    plain.sheets = reScan.sheets = kSmallBatch;
    plain.sampleThreads = reScan.sampleThreads = false;
    plainSmall = scanbench::RunBatchInChild(plain);
    reScanSmall = scanbench::RunBatchInChild(reScan);
    plain.sheets = reScan.sheets = kLargeBatch;
    plain.sampleThreads = reScan.sampleThreads = true;
    plainLarge = scanbench::RunBatchInChild(plain);
    reScanLarge = scanbench::RunBatchInChild(reScan);
    for (const scanbench::ChildResult* r : {&plainSmall, &reScanSmall, &plainLarge, &reScanLarge})
      if (!r->batch.error.empty()) {
        state.SkipWithError(r->batch.error.c_str());
        return;
      }
    state.SetIterationTime(reScanLarge.batch.seconds);
  }
  const double plainRate = PerMinute(plainLarge.batch), reScanRate = PerMinute(reScanLarge.batch);
  state.counters["plain_pages/min"] = plainRate;
  state.counters["rescan_pages/min"] = reScanRate;
  state.counters["rescan_ratio"] = plainRate > 0 ? reScanRate / plainRate : 0;
  state.counters["rescan_peak10_MiB"] = static_cast<double>(reScanSmall.peakKiB) / 1024;
  state.counters["rescan_peak40_MiB"] = static_cast<double>(reScanLarge.peakKiB) / 1024;
  state.counters["plain_peak40_MiB"] = static_cast<double>(plainLarge.peakKiB) / 1024;
  const char* mode = plain.colour ? "colour" : "grey";
  scanbench::PrintThreadBreakdown(std::string(mode) + " duplex, no re-scan", plainLarge.batch);
  scanbench::PrintThreadBreakdown(std::string(mode) + " duplex, both sides re-scanned", reScanLarge.batch);
  scanbench::BatchSpec small = plain, large = plain;
  small.sheets = kSmallBatch;
  large.sheets = kLargeBatch;
  state.counters["missing"] = plainSmall.batch.Missing(small) + reScanSmall.batch.Missing(small) +
                              plainLarge.batch.Missing(large) + reScanLarge.batch.Missing(large);
}

BENCHMARK(ReScanBatch)
    ->ArgNames({"colour"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
