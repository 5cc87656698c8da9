// Barcodes for the emulator's sheets. The symbols themselves come from
// zxing-cpp's writers; the EAN add-ons, which they do not write, are set
// here from their encoding table.
#include "devsim/barcode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// Has to stand before the ZXing includes, since a macro only reaches headers read after it.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace devsim {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPi = 3.14159265358979323846;
// White modules between the main symbol and its add-on. BarcodeRuns appends them as one run, which
// falls on a space because the main symbol's runs end with a bar.
constexpr int kAddonGapModules = 9;
// The narrow and wide elements of two-width symbologies, in half modules.
constexpr int kNarrowUnits = 2, kWideUnits = 5;

struct Named {
  Symbology symbology;
  const char* name;
};
// Read in both directions, by SymbologyName and SymbologyNamed. The names also go into the sheets'
// block kinds and are parsed from comma lists, so none may hold '|', ',' or end in "+2" or "+5". A
// row too few would leave a null name for SymbologyNamed to compare with.
constexpr std::array<Named, kSymbologyCount> kNames = {{{Symbology::Ean8, "EAN-8"},
                                                       {Symbology::Ean13, "EAN-13"},
                                                       {Symbology::UpcA, "UPC-A"},
                                                       {Symbology::UpcE, "UPC-E"},
                                                       {Symbology::Code39, "Code39"},
                                                       {Symbology::Code39FullAscii, "Code39Ascii"},
                                                       {Symbology::Interleaved2of5, "ITF"},
                                                       {Symbology::Codabar, "Codabar"},
                                                       {Symbology::Code128, "Code128"}}};

// True for an empty string as well, so callers that need digits check the length themselves.
bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The check digit of a GTIN body: weights 3 and 1 from the right.
char GtinCheck(std::string_view body) {
  // For the body 1234567 the sum is 21+6+15+4+9+2+3 = 60. The outer remainder then turns 10 - 0
  // into 0, where a plain subtraction would give a character past '9'.
  int sum = 0;
  bool three = true;
  for (auto it = body.rbegin(); it != body.rend(); ++it, three = !three) sum += (*it - '0') * (three ? 3 : 1);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The UPC-A body (eleven digits) a UPC-E symbol stands for.
std::string UpcEExpanded(std::string_view e) {
  // Expects the seven digits ContentFits demands: one leading digit, then six. The last of the six
  // chooses where the zeros go back in, and each branch yields eleven digits.
  const char ns = e[0];
  const std::string_view d = e.substr(1);
  switch (d[5]) {
    case '0': case '1': case '2':
      // 0123450 becomes 0 12 0 0000 345, that is 01200000345.
      return std::string{ns} + std::string(d.substr(0, 2)) + d[5] + "0000" + std::string(d.substr(2, 3));
    case '3': return std::string{ns} + std::string(d.substr(0, 3)) + "00000" + std::string(d.substr(3, 2));
    case '4': return std::string{ns} + std::string(d.substr(0, 4)) + "00000" + d[4];
    // Here the last digit is itself part of the number: 0123456 becomes 0 12345 0000 6.
    default: return std::string{ns} + std::string(d.substr(0, 5)) + "0000" + d[5];
  }
}

// Guards both BarcodeRuns and BarcodeText, whose helpers index and subtract '0' without checks of
// their own. Check digits are not part of the content, hence 7, 12 and 11 digits for EAN-8, EAN-13
// and UPC-A.
bool ContentFits(const BarcodeSpec& s) {
  const std::string& c = s.content;
  const bool gtin = s.symbology == Symbology::Ean8 || s.symbology == Symbology::Ean13 ||
                    s.symbology == Symbology::UpcA || s.symbology == Symbology::UpcE;
  // AddonModules treats every length but two as five digits, so other lengths have to be refused
  // here.
  if (!s.addon.empty() && (!gtin || (s.addon.size() != 2 && s.addon.size() != 5) || !AllDigits(s.addon)))
    return false;
  // The explicit test for empty is needed because find_first_not_of finds nothing wrong with an
  // empty string.
  auto inSet = [&c](std::string_view set) {
    return !c.empty() && c.find_first_not_of(set) == std::string::npos;
  };
  switch (s.symbology) {
    case Symbology::Ean8: return c.size() == 7 && AllDigits(c);
    case Symbology::Ean13: return c.size() == 12 && AllDigits(c);
    case Symbology::UpcA: return c.size() == 11 && AllDigits(c);
    case Symbology::UpcE: return c.size() == 7 && AllDigits(c) && (c[0] == '0' || c[0] == '1');
    case Symbology::Code39: return inSet("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%");
    case Symbology::Code39FullAscii:
    case Symbology::Code128:
      // Without the cast, a platform with signed char would see bytes from 0x80 up as negative and
      // let them pass.
      return !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    // The symbology codes digits in pairs, one in the bars and one in the spaces between them, so
    // an odd count has no symbol.
    case Symbology::Interleaved2of5: return !c.empty() && c.size() % 2 == 0 && AllDigits(c);
    case Symbology::Codabar: {
      auto startStop = [](char ch) { return ch >= 'A' && ch <= 'D'; };
      // The start and stop letters belong to the content. The size test comes first so that front
      // and back exist and at least one character lies between them.
      return c.size() >= 3 && startStop(c.front()) && startStop(c.back()) &&
             c.substr(1, c.size() - 2).find_first_not_of("0123456789-$:/.+") == std::string::npos;
    }
  }
  return false;
}

ZXing::BarcodeFormat FormatOf(Symbology s) {
  switch (s) {
    case Symbology::Ean8: return ZXing::BarcodeFormat::EAN8;
    case Symbology::Ean13: return ZXing::BarcodeFormat::EAN13;
    case Symbology::UpcA: return ZXing::BarcodeFormat::UPCA;
    case Symbology::UpcE: return ZXing::BarcodeFormat::UPCE;
    case Symbology::Code39:
    case Symbology::Code39FullAscii: return ZXing::BarcodeFormat::Code39;
    case Symbology::Interleaved2of5: return ZXing::BarcodeFormat::ITF;
    case Symbology::Codabar: return ZXing::BarcodeFormat::Codabar;
    case Symbology::Code128: return ZXing::BarcodeFormat::Code128;
  }
  // Not reached from BarcodeRuns, where ContentFits has already refused a value outside the listed
  // symbologies.
  return ZXing::BarcodeFormat::None;
}

// The add-on's modules (1 a bar): its start, then each digit's code in the
// set its parity pattern names, digits parted by 01.
std::vector<bool> AddonModules(const std::string& digits) {
  // Seven modules per digit, starting white and ending in a bar, so codes, start and separators
  // join without merging bars.
  static constexpr std::array<const char*, 10> kOdd = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                      "0110001", "0101111", "0111011", "0110111", "0001011"};
  // Each entry is the odd code of the same digit inverted and read backwards: 0001101 gives
  // 0100111.
  static constexpr std::array<const char*, 10> kEven = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                                       "0111001", "0000101", "0010001", "0001001", "0010111"};
  // Five digits: the parity pattern of their checksum (1 even).
  static constexpr std::array<const char*, 10> kFive = {"11000", "10100", "10010", "10001", "01100",
                                                       "00110", "00011", "01010", "01001", "00101"};
  std::string parity;
  if (digits.size() == 2) {
    // The value modulo 4 picks the parities: 53 leaves 1, so "01" sets the 5 in the odd set and
    // the 3 in the even one.
    const int value = (digits[0] - '0') * 10 + (digits[1] - '0');
    parity = std::array<const char*, 4>{"00", "01", "10", "11"}[size_t(value % 4)];
  } else {
    int sum = 0;
    // 12345 sums to 3+18+9+36+15 = 81; the last digit 1 picks "10100", so the 1 and the 3 are set
    // from the even codes.
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 3 : 9);
    parity = kFive[size_t(sum % 10)];
  }
  std::vector<bool> m = {true, false, true, true};
  for (size_t i = 0; i < digits.size(); ++i) {
    // Only between digits, so two digits take 4+7+2+7 = 20 modules and five take 47.
    if (i) m.insert(m.end(), {false, true});
    const char* code = (parity[i] == '1' ? kEven : kOdd)[size_t(digits[i] - '0')];
    for (const char* p = code; *p; ++p) m.push_back(*p == '1');
  }
  return m;
}

// Turns modules into run lengths, bar first: 1011 gives 1, 1, 2. White at either end is dropped,
// so an odd number of runs is appended and even positions in the list stay bars, as DrawBarcode
// requires. Modules without a bar append nothing.
void AppendRuns(const std::vector<bool>& modules, std::vector<int>* runs) {
  size_t i = 0;
  while (i < modules.size() && !modules[i]) ++i;  // a symbol starts with a bar
  size_t end = modules.size();
  while (end > i && !modules[end - 1]) --end;
  while (i < end) {
    const bool bar = modules[i];
    size_t j = i;
    while (j < end && modules[j] == bar) ++j;
    runs->push_back(static_cast<int>(j - i));
    i = j;
  }
}

}  // namespace

const char* SymbologyName(Symbology s) {
  for (const Named& n : kNames)
    if (n.symbology == s) return n.name;
  return "";
}

// The match is exact, case included.
std::optional<Symbology> SymbologyNamed(std::string_view name) {
  for (const Named& n : kNames)
    if (name == n.name) return n.symbology;
  return std::nullopt;
}

// An empty result means the content does not fit or the writer refused it; callers test for that
// rather than catch an exception.
BarcodeBars BarcodeRuns(const BarcodeSpec& spec) {
  if (!ContentFits(spec)) return {};
  std::vector<bool> modules;
  try {
    // No margin and a requested size of zero give the smallest matrix, one column per module. One
    // row is enough to read, since the rows of a linear symbol are alike.
    const ZXing::BitMatrix m =
        ZXing::MultiFormatWriter(FormatOf(spec.symbology)).setMargin(0).encode(spec.content, 0, 0);
    for (int x = 0; x < m.width(); ++x) modules.push_back(m.get(x, 0));
  } catch (const std::exception&) {
    return {};
  }
  std::vector<int> runs;
  AppendRuns(modules, &runs);
  if (!spec.addon.empty()) {
    runs.push_back(kAddonGapModules);
    AppendRuns(AddonModules(spec.addon), &runs);
  }
  BarcodeBars bars;
  // The writers make the wide elements of Code 39 and Codabar twice the
  // narrow ones; a printer makes them two and a half times.
  const bool twoWidths = spec.symbology == Symbology::Code39 || spec.symbology == Symbology::Code39FullAscii ||
                         spec.symbology == Symbology::Codabar;
  if (twoWidths) {
    // Counting in half modules keeps the widths whole while moduleMm stays the narrow width: at
    // 0.4 mm a narrow element of 2 units is 0.4 mm and a wide one of 5 units is 1 mm. No add-on
    // gap can be caught by this, as ContentFits allows add-ons only on the EAN and UPC kinds.
    bars.unitsPerModule = 2;
    for (int& r : runs) r = r == 1 ? kNarrowUnits : kWideUnits;
  }
  bars.widths = std::move(runs);
  return bars;
}

// The add-on is left out, and content that does not fit gives an empty string.
std::string BarcodeText(const BarcodeSpec& spec) {
  if (!ContentFits(spec)) return {};
  const std::string& c = spec.content;
  switch (spec.symbology) {
    case Symbology::Ean8:
    case Symbology::Ean13:
    case Symbology::UpcA: return c + GtinCheck(c);
    // The check digit is that of the expanded number, not of the seven digits shown.
    case Symbology::UpcE: return c + GtinCheck(UpcEExpanded(c));
    default: return c;
  }
}

double BarcodeWidthMm(const BarcodeBars& bars, double moduleMm) {
  int units = 0;
  for (int r : bars.widths) units += r;
  return units * moduleMm / bars.unitsPerModule;
}

void DrawBarcode(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint32_t dpi,
                 const BarcodeBars& symbol, const BarcodePlacement& place, bool smooth) {
  // The bars are blended onto what the image already holds; spaces are left untouched, so the
  // caller provides the background.
  const std::vector<int>& runs = symbol.widths;
  if (!pixels || runs.empty() || dpi == 0 || (channels != 1 && channels != 3) || place.moduleMm <= 0) return;
  const double pxPerMm = dpi / kMmPerInch;
  // The bars as module intervals along the symbol.
  std::vector<std::pair<int, int>> bars;
  int at = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    // Even runs are bars: 1, 1, 2 become the intervals 0 to 1 and 2 to 4, sorted and disjoint as
    // the search below needs.
    if (i % 2 == 0) bars.emplace_back(at, at + runs[i]);
    at += runs[i];
  }
  const double total = at;
  const double halfLength = total * place.moduleMm * pxPerMm / symbol.unitsPerModule / 2;
  const double halfHeight = place.heightMm * pxPerMm / 2;
  const double cx = place.centreXMm * pxPerMm, cy = place.centreYMm * pxPerMm;
  const double a = place.angleDegrees * kPi / 180;
  const double ca = std::cos(a), sa = std::sin(a);
  // Pixels per unit, which is half a module for the two-width symbologies.
  const double modulePx = place.moduleMm * pxPerMm / symbol.unitsPerModule;
  // Whether a point of the image lies on a bar.
  auto inked = [&](double x, double y) {
    const double dx = x - cx, dy = y - cy;
    // Turns the point back by the symbol's angle and measures from its first bar. At 180 degrees
    // the cosine is -1, so the symbol begins at the right.
    const double u = dx * ca + dy * sa + halfLength;  // along the symbol
    const double v = -dx * sa + dy * ca;              // across it
    if (u < 0 || u >= 2 * halfLength || std::fabs(v) > halfHeight) return false;
    const double module = u / modulePx;  // in units
    // Finds the first bar that ends beyond the point; the point is inked only if that bar has also
    // begun. With bars 0 to 1 and 2 to 4, position 1.5 finds the second bar, which starts later,
    // so it is a space.
    auto it = std::upper_bound(bars.begin(), bars.end(), module,
                               [](double m, const std::pair<int, int>& b) { return m < b.second; });
    return it != bars.end() && module >= it->first;
  };
  // Half the diagonal covers the symbol at any angle, with two pixels to spare. A symbol wholly
  // outside the image leaves an empty range and draws nothing.
  const double reach = std::hypot(halfLength, halfHeight) + 2;
  const long x0 = std::max(0L, std::lround(std::floor(cx - reach)));
  const long x1 = std::min(long(width), std::lround(std::ceil(cx + reach)));
  const long y0 = std::max(0L, std::lround(std::floor(cy - reach)));
  const long y1 = std::min(long(height), std::lround(std::ceil(cy + reach)));
  constexpr int kSub = 4;  // samples per pixel and axis when smooth
  for (long y = y0; y < y1; ++y) {
    for (long x = x0; x < x1; ++x) {
      double cover;
      if (smooth) {
        int hits = 0;
        for (int sy = 0; sy < kSub; ++sy)
          for (int sx = 0; sx < kSub; ++sx) hits += inked(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub);
        // The share of 16 samples that hit a bar. With 4 hits, ink 25 on white 255 gives 191.25 +
        // 6.25 = 197.5, stored as 198.
        cover = hits / double(kSub * kSub);
      } else {
        cover = inked(x + 0.5, y + 0.5) ? 1 : 0;
      }
      if (cover <= 0) continue;
      // Rows are packed without padding. Widening y first keeps the product from overflowing 32
      // bits on large images.
      uint8_t* p = pixels + (size_t(y) * width + size_t(x)) * channels;
      for (uint32_t k = 0; k < channels; ++k)
        p[k] = static_cast<uint8_t>(std::lround(p[k] * (1 - cover) + place.ink * cover));
    }
  }
}

}  // namespace devsim
