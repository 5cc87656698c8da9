// Linear barcodes as a printer puts them on paper: the bars and spaces of a
// symbol, the text a reader gives back for it, and drawing it into a page
// image at any angle. The emulator's sheets carry them, and the tests of
// the barcode reader draw their pages with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

enum class Symbology : int {
  Ean8,
  Ean13,
  UpcA,
  UpcE,
  Code39,
  Code39FullAscii,  // every ASCII character, as pairs of the plain set
  Interleaved2of5,
  Codabar,
  Code128,
};
inline constexpr int kSymbologyCount = 9;

// One symbol to print.
//   EAN-8, EAN-13, UPC-A: the digits without the check digit (7, 12, 11).
//   UPC-E: the number system digit (0 or 1) and six digits.
//   Code 39: digits, capitals, space and - . $ / + %; full ASCII: any
//   character from 0x00 to 0x7F.
//   2 of 5 (interleaved): an even number of digits.
//   Codabar: a start character (A to D), digits and - $ : / . +, a stop
//   character (A to D).
//   Code 128: characters from 0x00 to 0x7F.
// `addon`: for the EAN and UPC symbologies, two or five digits printed
// beside the symbol as its add-on; empty for none.
struct BarcodeSpec {
  Symbology symbology = Symbology::Code128;
  std::string content;
  std::string addon;
};

// The symbology's name as the fed log writes it ("EAN-13", "Code39Ascii").
const char* SymbologyName(Symbology s);
std::optional<Symbology> SymbologyNamed(std::string_view name);

// The widths of the symbol's bars and spaces, alternating and starting
// with a bar (an add-on follows after its gap), in units of a module or,
// for the symbologies of narrow and wide elements (Code 39, Codabar), of
// half a module: their narrow elements are 2 units, their wide ones 5, the
// ratio of 2.5 to 1 that narrow bars of this size want. Empty when the
// content does not fit the symbology.
struct BarcodeBars {
  std::vector<int> widths;
  int unitsPerModule = 1;
  bool empty() const { return widths.empty(); }
};
BarcodeBars BarcodeRuns(const BarcodeSpec& spec);

// The symbol's text as a reader gives it whole: EAN and UPC digits with the
// check digit (UPC-E with its number system digit, eight in all), Codabar
// with its start and stop characters, Code 39 without its asterisks (full
// ASCII decoded), the rest as printed. The add-on is not part of it.
std::string BarcodeText(const BarcodeSpec& spec);

// Where and how big a symbol is printed, in millimetres of the image;
// the angle turns it clockwise about its centre (0: bars upright, read
// from left to right; 180: upside down).
struct BarcodePlacement {
  double centreXMm = 0, centreYMm = 0;
  double moduleMm = 0.38;  // the narrowest bar
  double heightMm = 15;
  double angleDegrees = 0;
  uint8_t ink = 25;
};

// The symbol's width (quiet zones not counted) in millimetres.
double BarcodeWidthMm(const BarcodeBars& bars, double moduleMm);

// Draws the bars into an image of `channels` (1 grey, 3 RGB) 8-bit samples
// per pixel, rows of width * channels bytes, at `dpi` both ways. With
// `smooth` a pixel that a bar's edge crosses takes the share of ink it is
// covered with (as a grey scan shows it); without, a pixel is ink when its
// centre is. Parts outside the image are left out.
void DrawBarcode(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint32_t dpi,
                 const BarcodeBars& bars, const BarcodePlacement& place, bool smooth);

}  // namespace devsim
