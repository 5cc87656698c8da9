/*
 * Builds the synthetic pages the reader tests use and wraps the calls into the library under test.
 * A page starts as white grey pixels, gets symbols drawn on it in millimetres, and is then packed
 * to 1 bit per pixel with an image record describing the result. A request points at that record,
 * and ReadAll runs it through the function table that Lib fills from the loaded module.
 */
#include "page.h"

#include <algorithm>
#include <cmath>

#include "deroro_test_paths.h"

namespace derorotest {

Page BlankPage(int dpi, double widthMm, double heightMm) {
  Page p;
  p.dpi = dpi;
  p.width = static_cast<int>(std::lround(widthMm * dpi / kMmPerInch));
  p.height = static_cast<int>(std::lround(heightMm * dpi / kMmPerInch));
  // Widened before multiplying, so the pixel count is not computed in int.
  p.grey.assign(size_t(p.width) * size_t(p.height), 255);
  return p;
}

// Rounds as BlankPage does, so positions and page sizes agree: 210 mm at 200 dpi is 1653.54,
// giving 1654.
int Px(const Page& page, double mm) { return static_cast<int>(std::lround(mm * page.dpi / kMmPerInch)); }

void Draw(Page* page, const devsim::BarcodeSpec& spec, double xMm, double yMm, double angle, bool smooth,
          double moduleMm, double heightMm) {
  const devsim::BarcodeBars runs = devsim::BarcodeRuns(spec);
  devsim::BarcodePlacement place;
  place.centreXMm = xMm;
  place.centreYMm = yMm;
  place.moduleMm = moduleMm;
  place.heightMm = heightMm;
  place.angleDegrees = angle;
  devsim::DrawBarcode(page->grey.data(), uint32_t(page->width), uint32_t(page->height), 1, uint32_t(page->dpi),
                      runs, place, smooth);
}

std::unique_ptr<BitPage> ToBits(const Page& page, bool inkClear, int threshold) {
  auto b = std::make_unique<BitPage>();
  // Rows are whole 32-bit words: 1654 pixels take 52 words, 208 bytes.
  const int stride = (page.width + 31) / 32 * 4;
  // Everything starts as paper, so the padding bits at the end of a row never look like ink.
  b->data.assign(size_t(stride) * size_t(page.height), inkClear ? 0xFF : 0x00);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.grey[size_t(y) * size_t(page.width) + size_t(x)] < threshold) {
        uint8_t& byte = b->data[size_t(y) * size_t(stride) + size_t(x / 8)];
        // The leftmost pixel is the high bit: x = 10 lands in byte 1 with mask 0x20.
        const uint8_t bit = uint8_t(0x80 >> (x % 8));
        byte = inkClear ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
      }
  DerOroImageInfo& i = b->info;
  i.size = sizeof(DerOroImageInfo);
  // Points into this BitPage's own vector, so a copied info is valid only while the BitPage lives
  // and its data is not resized.
  i.data = b->data.data();
  i.width = page.width;
  i.lines = page.height;
  i.bytesPerLine = stride;
  i.dataSize = static_cast<uint32_t>(b->data.size());
  i.bitsPerSample = 1;
  i.samplesPerPixel = 1;
  i.xResolution = page.dpi;
  i.yResolution = page.dpi;
  return b;
}

const Library& Lib() {
  // The static initialiser runs once even when several threads call first; a failed load leaves
  // the module and every function pointer null.
  static const Library lib = [] {
    Library l;
    std::string error;
    l.module = platform::Module::LoadPath(DERORO_MODULE_PATH, &error);
    if (!l.module) return l;
    const platform::Module& m = *l.module;
    l.detect = m.Function<DerOroDetectBarcodeAFn>("DerOroDetectBarcodeA");
    l.release = m.Function<DerOroReleaseInfoAFn>("DerOroReleaseInfoA");
    l.setDebug = m.Function<DerOroSetDebugProcAFn>("DerOroSetDebugProcA");
    l.enabled = m.Function<DerOroEnabledFn>("DerOroEnabled");
    l.typeCount = m.Function<DerOroGetBarTypeCountFn>("DerOroGetBarTypeCount");
    l.types = m.Function<DerOroGetBarTypeFn>("DerOroGetBarType");
    l.dialog = m.Function<DerOroSetDialogAFn>("DerOroSetDialogA");
    l.releaseTypes = m.Function<DerOroReleaseBarTypeFn>("DerOroReleaseBarType");
    l.enter = m.Function<DerOroEnterRunZoneFn>("DerOroEnterRunZone");
    l.leave = m.Function<DerOroLeaveRunZoneFn>("DerOroLeaveRunZone");
    return l;
  }();
  return lib;
}

Request::Request(std::vector<BarcodeTypeEntry> types, const DerOroImageInfo* image) : entries(std::move(types)) {
  block.size = sizeof(BarcodeRequestBlock);
  block.image = image;
  block.flags = kBarRequestAlways;
  block.maxCount = 255;
  block.typeCount = static_cast<int32_t>(entries.size());
  // Borrows the storage of entries, which must outlive the block's use and not be reallocated.
  block.types = entries.empty() ? nullptr : entries.data();
  block.orientation = kBarOrientHorizontal | kBarOrientVertical;
}

std::vector<Read> ReadAll(Request& request, int32_t* answer) {
  // The count starts at -1 so that a refused call that leaves the block untouched is noticed
  // below.
  BarcodeResultBlock out{sizeof(BarcodeResultBlock), -1, nullptr};
  const int32_t n = Lib().detect(&request.block, &out);
  if (answer) *answer = n;
  std::vector<Read> reads;
  if (n > 0 && out.results && out.count == n)
    for (int32_t i = 0; i < n; ++i) {
      const BarcodeResult& r = out.results[i];
      // The text is copied because the results go back to the library before returning.
      reads.push_back({r.type, r.text ? r.text : "", r.left, r.top, r.right, r.bottom});
    }
  // A made-up read of type -99 makes tests expecting an empty list fail.
  if (n <= 0 && (out.count != 0 || out.results)) reads.push_back({-99, "a failed read left results", 0, 0, 0, 0});
  Lib().release(&out);
  return reads;
}

}  // namespace derorotest
