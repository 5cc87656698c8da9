// The emulated device's reading head on its own: one A4 side scanned and
// read to its end through the device's commands, as the virtual scanner
// library reads it (READs of the driver's largest transfer), at 300 and
// 600 dpi, colour and grey, one side and both. One iteration is one sheet;
// the figures are wall time and the process's CPU time over all threads.
// The sheet's drawing is part of each iteration; GenerateA4 shows its share.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "devsim/sheet.h"

namespace {

// The driver's largest READ: its transfer limit less its reserve.
constexpr uint32_t kReadBytes = 0x400000 - 32;
constexpr uint32_t kWholeSensor = 11232;  // 1/1200 inch

using Bytes = std::vector<uint8_t>;

devsim::Result Exec(devsim::Device& d, const Bytes& cdb, devsim::Direction dir, Bytes* data) {
  return d.Execute(cdb.data(), cdb.size(), dir, data ? data->data() : nullptr,
                   data ? data->size() : 0);
}

void PutBe(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

bool SetWindow(devsim::Device& d, uint8_t id, uint16_t dpi, bool colour) {
  Bytes b(52, 0);
  b[7] = 44;
  b[8] = id;
  PutBe(b, 10, dpi, 2);
  PutBe(b, 12, dpi, 2);
  PutBe(b, 22, kWholeSensor, 4);
  b[33] = colour ? 5 : 2;
  b[34] = 8;
  const uint32_t n = static_cast<uint32_t>(b.size());
  return Exec(d, {0x24, 0, 0, 0, 0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0},
              devsim::Direction::ToDevice, &b)
             .status == devsim::Status::Good;
}

// SCAN and READ to the page's end; the bytes of the page, 0 on a failure.
uint64_t ScanOnePage(devsim::Device& d, bool duplex, Bytes& buffer) {
  Bytes list = duplex ? Bytes{0, 1} : Bytes{0};
  if (Exec(d, {0x1B, 0, 0, 0, uint8_t(list.size()), 0}, devsim::Direction::ToDevice, &list)
          .status != devsim::Status::Good)
    return 0;
  const Bytes read{0x28, 0, 0, 0, 0, 0, uint8_t(kReadBytes >> 16), uint8_t(kReadBytes >> 8),
                   uint8_t(kReadBytes), 0};
  uint64_t total = 0;
  for (;;) {
    const devsim::Result r = Exec(d, read, devsim::Direction::FromDevice, &buffer);
    total += r.transferred;
    if (r.status == devsim::Status::Good) continue;
    if (r.status != devsim::Status::CheckCondition) return 0;
    Bytes sense(14);
    Exec(d, {0x03, 0, 0, 0, 14, 0}, devsim::Direction::FromDevice, &sense);
    return (sense[2] & 0x60) == 0x60 ? total : 0;
  }
}

void RenderSide(benchmark::State& state) {
  const auto dpi = static_cast<uint16_t>(state.range(0));
  const bool colour = state.range(1) != 0;
  const bool duplex = state.range(2) != 0;
  std::string error;
  const std::string name = "render-" + std::to_string(dpi) + (colour ? "c" : "g") + (duplex ? "d" : "s");
  std::unique_ptr<devsim::Device> d = devsim::Device::Open(name, &error);
  if (!d) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!SetWindow(*d, 0, dpi, colour) || !SetWindow(*d, 1, dpi, colour)) {
    state.SkipWithError("SET WINDOW failed");
    return;
  }
  Bytes buffer(kReadBytes);
  uint64_t bytes = 0;
  int64_t sheet = 0;
  for (auto _ : state) {
    // Sheet 0 of every sixth seed is an A4; a new spec is a full hopper.
    d->SetFeederSource("generate:1:" + std::to_string(6 * (sheet++ % 2)));
    const uint64_t n = ScanOnePage(*d, duplex, buffer);
    if (n == 0) {
      state.SkipWithError("the page did not end normally");
      return;
    }
    bytes += n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RenderSide)
    ->ArgNames({"dpi", "colour", "duplex"})
    ->Args({300, 1, 0})
    ->Args({300, 0, 0})
    ->Args({600, 1, 0})
    ->Args({600, 0, 0})
    ->Args({300, 1, 1})
    ->Args({600, 1, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What drawing the sheet costs of each iteration above.
void GenerateA4(benchmark::State& state) {
  uint64_t seed = 0;
  for (auto _ : state) {
    devsim::Sheet s = devsim::GenerateSheet(6 * (seed++ % 2), 0);
    benchmark::DoNotOptimize(s.front.rgb.data());
  }
}
BENCHMARK(GenerateA4)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
