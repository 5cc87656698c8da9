// A colour A4 page at 300 dpi through a page buffer, in 64 KiB pieces:
// once held in memory, once spilled to the temporary file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "TovClassLib/LargeBuffer.h"

namespace {

constexpr uint32_t kPageWidth = 2480;   // 210 mm at 300 dpi
constexpr uint32_t kPageHeight = 3508;  // 297 mm at 300 dpi
// 2480 * 3508 * 3 = 26,099,520 bytes, which fits in 32 bits. In pieces of 65,536 that is 398 full
// ones and a last one of 16,192, hence the std::min in both loops.
constexpr uint32_t kPageBytes = kPageWidth * kPageHeight * 3;
constexpr uint32_t kPiece = 64 * 1024;

void WriteAndReadPage(benchmark::State& state, uint32_t memoryLimit) {
  std::vector<uint8_t> piece(kPiece);
  for (uint32_t i = 0; i < kPiece; ++i) piece[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> back(kPiece);
  CLargeBuffer buffer;
  buffer.SetMemoryLimit(memoryLimit);
  for (auto _ : state) {
    // The buffer is reused, so it is emptied first; otherwise pages would pile up from one
    // iteration to the next.
    buffer.Clear();
    for (uint32_t done = 0; done < kPageBytes; done += kPiece)
      buffer.Write(piece.data(), std::min(kPiece, kPageBytes - done));
    // Writing leaves the position at the page's end, so it goes back to 0 before reading.
    buffer.SetPointer(0);
    for (uint32_t done = 0; done < kPageBytes; done += kPiece)
      buffer.Read(back.data(), std::min(kPiece, kPageBytes - done));
    benchmark::DoNotOptimize(back.data());
  }
  // Guards the meaning of the figures: a limit of 64 MiB must keep the page in memory, and one
  // below kPageBytes must have spilled it.
  if (buffer.IsSpilled() != (memoryLimit < kPageBytes)) state.SkipWithError("unexpected storage");
  // Times 2 because each byte is written once and read once.
  state.SetBytesProcessed(int64_t{state.iterations()} * kPageBytes * 2);
}

void BM_LargeBufferPageInMemory(benchmark::State& state) {
  WriteAndReadPage(state, 64 * 1024 * 1024);
}
BENCHMARK(BM_LargeBufferPageInMemory)->Unit(benchmark::kMillisecond);

void BM_LargeBufferPageSpilled(benchmark::State& state) {
  WriteAndReadPage(state, CLargeBuffer::kDefaultMemoryLimit);
}
BENCHMARK(BM_LargeBufferPageSpilled)->Unit(benchmark::kMillisecond);

}  // namespace
