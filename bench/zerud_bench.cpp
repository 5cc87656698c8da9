// The maker's image library on an A4 page at 300 dpi, in pieces of 256
// lines as the filter chain hands them on: the sheet's slant and size
// detection on the colour scan, binarisation (line art and halftone) of
// the grey page. One iteration is one page.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

constexpr int kPieceLines = 256;
constexpr uint64_t kSeed = 0;  // sheet 0 of seed 0 is an A4

void DetectSlant(benchmark::State& state) {
  devsim::Sheet sheet = devsim::GenerateSheet(kSeed, 0);
  sheet.truth.skewDegrees = 3;
  sheet.truth.leadMm = 10;
  Image scan = zerudtest::ScanFront(sheet);
  const int lines = scan.info.lines;
  for (auto _ : state) {
    ZerudSlantParam p{};
    p.size = sizeof p;
    p.phase = kZerudSlantInit;
    DetectSlantAndSize(scan.Info(), &p);
    for (int first = 0; first < lines; first += kPieceLines) {
      ZerudImageInfo piece = scan.Piece(first, std::min(kPieceLines, lines - first));
      p.phase = first == 0 ? kZerudSlantFirst : kZerudSlantFurther;
      DetectSlantAndSize(&piece, &p);
    }
    p.phase = kZerudSlantResult;
    DetectSlantAndSize(nullptr, &p);
    benchmark::DoNotOptimize(p.rect);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("pages");
}
BENCHMARK(DetectSlant)->Unit(benchmark::kMillisecond);

void Binarise(benchmark::State& state) {
  devsim::Sheet sheet = devsim::GenerateSheet(kSeed, 0);
  Image grey = zerudtest::SheetImage(sheet, true);
  const int w = grey.info.width, lines = grey.info.lines;
  Image out = Image::Make(w, lines, 1, 1);
  for (auto _ : state) {
    ZerudBinalizeParam p{sizeof(ZerudBinalizeParam), int32_t(state.range(0)), 132, 132, 0, 0};
    for (int first = 0; first < lines; first += kPieceLines) {
      const int n = std::min(kPieceLines, lines - first);
      ZerudImageInfo src = grey.Piece(first, n);
      ZerudImageInfo dst = out.Piece(first, n);
      BinalizeRectEx(&dst, &src, &p);
    }
    ReleaseBinalizeHandle(&p);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "halftone pages" : "line-art pages");
}
BENCHMARK(Binarise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Moire reduction of the colour scan from 300 to 200 dpi, in pieces.
void ReduceMoirePage(benchmark::State& state) {
  devsim::Sheet sheet = devsim::GenerateSheet(kSeed, 0);
  Image page = zerudtest::SheetImage(sheet, false);
  const int w = page.info.width, lines = page.info.lines;
  const int dstW = w * 2 / 3, dstL = lines * 2 / 3;
  for (auto _ : state) {
    ZerudMoireParam p{};
    p.size = sizeof p;
    p.srcWidth = w, p.srcLines = lines, p.dstWidth = dstW, p.dstLines = dstL;
    p.srcXResolution = p.srcYResolution = 300;
    p.dstXResolution = p.dstYResolution = 200;
    ReduceMoire(nullptr, nullptr, &p);
    for (int first = 0; first < lines; first += kPieceLines) {
      const int n = std::min(kPieceLines, lines - first);
      ZerudImageInfo src = page.Piece(first, n);
      Image dst = Image::Make(dstW, dstL * n / lines + 5, 8, 3, false, 200);
      p.phase = first == 0 ? kZerudMoireFirst : kZerudMoireFurther;
      ReduceMoire(dst.Info(), &src, &p);
    }
    p.phase = kZerudMoireRelease;
    ReduceMoire(nullptr, nullptr, &p);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("pages");
}
BENCHMARK(ReduceMoirePage)->Unit(benchmark::kMillisecond);

}  // namespace
