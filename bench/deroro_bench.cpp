// The maker's barcode library reading an A4 page at 300 dpi: a page of ten
// codes of mixed symbologies, printed sharp (1 bit as drawn) or scanned
// grey and binarised at the middle level as the driver does, and a page
// without a code. Argument: the request's orientations (1 along the rows,
// as this model asks; 3 both passes). One iteration is one page.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "page.h"

namespace {

using derorotest::Page;

enum PageKind { kSharp = 0, kGrey = 1, kBlank = 2 };

const devsim::BarcodeSpec kCodes[] = {
    {devsim::Symbology::Ean8, "9638507", ""},          {devsim::Symbology::Ean13, "590123412345", ""},
    {devsim::Symbology::Ean13, "400638133393", "12"},  {devsim::Symbology::UpcA, "03600029145", "52495"},
    {devsim::Symbology::UpcE, "0123456", ""},          {devsim::Symbology::Code39, "VX 2200", ""},
    {devsim::Symbology::Code39FullAscii, "Ab-1", ""},  {devsim::Symbology::Interleaved2of5, "0123456789", ""},
    {devsim::Symbology::Codabar, "A40156B", ""},       {devsim::Symbology::Code128, "Scan-42/x", ""}};

std::unique_ptr<derorotest::BitPage> MakePage(PageKind kind) {
  Page page = derorotest::BlankPage(300);
  if (kind != kBlank)
    for (size_t i = 0; i < std::size(kCodes); ++i)
      derorotest::Draw(&page, kCodes[i], i % 2 ? 152 : 58, 35 + double(i / 2) * 45, 0, kind == kGrey, 0.4, 12);
  return derorotest::ToBits(page);
}

void ReadBarcodes(benchmark::State& state, PageKind kind) {
  const auto bits = MakePage(kind);
  const derorotest::Library& lib = derorotest::Lib();
  if (!lib.detect) {
    state.SkipWithError("the barcode library did not load");
    return;
  }
  derorotest::Request request({{kDerOroTypeEan8, kBarOptAddonAuto, 0},
                               {kDerOroTypeEan13, kBarOptAddonAuto, 0},
                               {kDerOroTypeCode39, kBarOptFullAscii, 0},
                               {kDerOroType2of5, 0, 0},
                               {kDerOroTypeCodabar, kBarOptOutputStartStop, 0},
                               {kDerOroTypeUpcE, kBarOptAddonAuto, 0},
                               {kDerOroTypeCode128, 0, 0},
                               {kDerOroTypeUpcA, kBarOptAddonAuto, 0}},
                              &bits->info);
  request.block.orientation = static_cast<int32_t>(state.range(0));
  lib.enter();
  int32_t found = 0;
  for (auto _ : state) {
    BarcodeResultBlock out{sizeof(BarcodeResultBlock), 0, nullptr};
    found = lib.detect(&request.block, &out);
    lib.release(&out);
  }
  lib.leave();
  state.counters["codes"] = found;
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("pages");
}

BENCHMARK_CAPTURE(ReadBarcodes, SharpPage, kSharp)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBarcodes, GreyScan, kGrey)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBarcodes, NoCode, kBlank)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
