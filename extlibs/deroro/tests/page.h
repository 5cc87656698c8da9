// Pages for the reader's tests: white paper with barcodes drawn by the
// emulator's printer, handed to the library as the driver hands its pages
// (1 bit, a set bit black), and the library's exports bound by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/barcode.h"
#include "extlibs/deroro.h"
#include "platform/module.h"

namespace derorotest {

constexpr double kMmPerInch = 25.4;

// A grey page, white paper.
struct Page {
  int width = 0, height = 0, dpi = 0;
  std::vector<uint8_t> grey;
};
Page BlankPage(int dpi, double widthMm = 210, double heightMm = 297);
// Pixels of `mm` at the page's resolution.
int Px(const Page& page, double mm);

// Draws a symbol centred at (x, y) mm, turned by `angle` degrees; `smooth`
// gives its edges the grey a scan shows.
void Draw(Page* page, const devsim::BarcodeSpec& spec, double xMm, double yMm, double angle, bool smooth,
          double moduleMm = 0.33, double heightMm = 12);

// The page as 1 bit per pixel, rows padded to 32 bits: a pixel darker than
// the threshold is ink; ink is a set bit unless `inkClear`.
struct BitPage {
  std::vector<uint8_t> data;
  DerOroImageInfo info{};
};
std::unique_ptr<BitPage> ToBits(const Page& page, bool inkClear = false, int threshold = 128);

// The library, loaded once.
struct Library {
  std::unique_ptr<platform::Module> module;
  DerOroDetectBarcodeAFn detect = nullptr;
  DerOroReleaseInfoAFn release = nullptr;
  DerOroSetDebugProcAFn setDebug = nullptr;
  DerOroEnabledFn enabled = nullptr;
  DerOroGetBarTypeCountFn typeCount = nullptr;
  DerOroGetBarTypeFn types = nullptr;
  DerOroSetDialogAFn dialog = nullptr;
  DerOroReleaseBarTypeFn releaseTypes = nullptr;
  DerOroEnterRunZoneFn enter = nullptr;
  DerOroLeaveRunZoneFn leave = nullptr;
};
const Library& Lib();

// A request for `types` over the whole image, both passes, at most 255.
struct Request {
  std::vector<BarcodeTypeEntry> entries;
  BarcodeRequestBlock block{};
  explicit Request(std::vector<BarcodeTypeEntry> types, const DerOroImageInfo* image = nullptr);
};

// One barcode read back.
struct Read {
  int32_t type;
  std::string text;
  int32_t left, top, right, bottom;
};
// Reads and releases; the answer in *answer.
std::vector<Read> ReadAll(Request& request, int32_t* answer = nullptr);

}  // namespace derorotest
