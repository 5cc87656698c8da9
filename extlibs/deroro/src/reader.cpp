// deroro's reader: the barcodes of a 1-bit page, found by zxing-cpp's
// linear readers and shaped as the request's options say (check digits,
// start and stop characters, UPC number system digits, add-ons), with the
// trace, the type list and the run zone.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "common.h"
#include "extlibs/deroro.h"
#include "extlibs/export.h"

namespace deroro {
namespace {

constexpr std::array<int32_t, 10> kTypes = {kDerOroTypeEan8,   kDerOroTypeEan13,  kDerOroTypeCode39,
                                            kDerOroType2of5,   kDerOroTypeCodabar, kDerOroTypeUpcE,
                                            kDerOroTypeCode128, kDerOroTypeUpcA,  kDerOroTypeAddon2,
                                            kDerOroTypeAddon5};
constexpr int32_t kMaxEntries = 256;   // type entries of one request
constexpr int32_t kMaxResults = 255;   // barcodes one read reports at most
constexpr size_t kMaxText = 4095;      // bytes of one result's text
constexpr int64_t kMaxPixels = int64_t{1} << 28;  // the search area of one read
constexpr int kTypeSlots = 23;

std::atomic<DerOroDebugProc> g_debug{nullptr};

// What a request asks of one type.
struct Wish {
  bool wanted = false;
  int32_t flags = 0;
  int32_t extra = 0;
};

struct Request {
  std::array<Wish, kTypeSlots> types{};
  bool anyAddon2 = false, anyAddon5 = false;  // entries 21 and 22
  int32_t maxCount = 0;
  int32_t orientation = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the search area, clipped to the image
};

const Wish& WishFor(const Request& r, int32_t type) { return r.types[size_t(type)]; }

bool IsGtin(int32_t type) {
  return type == kDerOroTypeEan8 || type == kDerOroTypeEan13 || type == kDerOroTypeUpcA ||
         type == kDerOroTypeUpcE;
}

// ------------------------------------------------------------ the results

// The arrays handed out and not yet given back, with the texts they point to.
struct ResultSet {
  std::vector<BarcodeResult> results;
  std::vector<std::string> texts;
};
std::mutex g_mutex;
std::map<const BarcodeResult*, std::unique_ptr<ResultSet>> g_handedOut;

// ------------------------------------------------------------ the run zone

int g_depth = 0;                 // under g_mutex
std::vector<uint8_t> g_kept;     // the page buffer kept between reads, under g_mutex

std::vector<uint8_t> TakeBuffer(bool* reused) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<uint8_t> b;
  b.swap(g_kept);
  *reused = b.capacity() > 0;
  return b;
}

void GiveBack(std::vector<uint8_t>&& b) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_depth > 0 && b.capacity() > g_kept.capacity()) g_kept.swap(b);
}

// ------------------------------------------------------------ the request

int32_t CheckImage(const DerOroImageInfo* im) {
  if (!im || im->size != sizeof(DerOroImageInfo) || !im->data) return kDerOroBadImage;
  if (im->bitsPerSample != 1 || im->samplesPerPixel != 1) return kDerOroBadImage;
  if (im->width <= 0 || im->lines <= 0 || im->bytesPerLine < (int64_t{im->width} + 7) / 8)
    return kDerOroBadImage;
  if (int64_t{im->bytesPerLine} * im->lines > int64_t{im->dataSize}) return kDerOroBadImage;
  return kDerOroOk;
}

int32_t ReadRequest(const BarcodeRequestBlock* b, Request* r) {
  if (!b || b->size != sizeof(BarcodeRequestBlock)) return kDerOroBadRecord;
  if (b->maxCount < 0 || b->typeCount < 0 || b->typeCount > kMaxEntries || (b->typeCount > 0 && !b->types))
    return kDerOroBadRecord;
  if (b->orientation <= 0 || (b->orientation & ~(kBarOrientHorizontal | kBarOrientVertical)))
    return kDerOroBadRecord;
  if (const int32_t e = CheckImage(b->image); e != kDerOroOk) return e;
  for (int32_t i = 0; i < b->typeCount; ++i) {
    const BarcodeTypeEntry& e = b->types[i];
    if (e.type == kDerOroTypeAddon2) r->anyAddon2 = true;
    if (e.type == kDerOroTypeAddon5) r->anyAddon5 = true;
    if (!IsReadableType(e.type) || e.type == kDerOroTypeAddon2 || e.type == kDerOroTypeAddon5) {
      if (!IsReadableType(e.type)) Trace("DetectBarcode: type %d is not read", e.type);
      continue;
    }
    // A Codabar check can only be verified by a method the library knows.
    if (e.type == kDerOroTypeCodabar && (e.flags & kBarOptVerifyCheck) && e.extra != kBarCodabarModulus16 &&
        e.extra != kBarCodabar7DR)
      return kDerOroBadRecord;
    r->types[size_t(e.type)] = {true, e.flags, e.extra};
  }
  r->maxCount = std::min(b->maxCount, kMaxResults);
  r->orientation = b->orientation;
  const DerOroImageInfo& im = *b->image;
  r->left = 0, r->top = 0, r->right = im.width, r->bottom = im.lines;
  if (b->flags & kBarRequestArea) {
    if (b->left < 0 || b->top < 0 || b->left >= b->right || b->top >= b->bottom) return kDerOroBadRecord;
    if (b->left >= im.width || b->top >= im.lines) return kDerOroBadRecord;
    r->left = b->left, r->top = b->top;
    r->right = std::min(b->right, im.width), r->bottom = std::min(b->bottom, im.lines);
  }
  if (int64_t{r->right - r->left} * (r->bottom - r->top) > kMaxPixels) return kDerOroNoMemory;
  return kDerOroOk;
}

// ------------------------------------------------------------ the page

// The search area as 8-bit grey: a set bit is ink (black) and a clear one
// paper (white), as the driver hands its pages over. Returns whether most
// of the area is set: a small sheet on the scanner's dark backing is, and
// so is a page handed over the other way round.
bool ToGrey(const DerOroImageInfo& im, const Request& r, std::vector<uint8_t>* grey) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  grey->resize(size_t(w) * size_t(h));
  int64_t set = 0;
  uint8_t* out = grey->data();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* row = im.data + size_t(y) * size_t(im.bytesPerLine);
    for (int32_t x = r.left; x < r.right; ++x) {
      const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
      set += bit;
      *out++ = bit ? 0 : 255;
    }
  }
  return set * 2 > int64_t{w} * h;
}

void Invert(std::vector<uint8_t>* grey) {
  for (uint8_t& v : *grey) v = uint8_t(255 - v);
}

int32_t TypeOf(ZXing::BarcodeFormat f) {
  using F = ZXing::BarcodeFormat;
  switch (f) {
    case F::EAN8: return kDerOroTypeEan8;
    case F::EAN13: return kDerOroTypeEan13;
    case F::Code39: return kDerOroTypeCode39;
    case F::ITF: return kDerOroType2of5;
    case F::Codabar: return kDerOroTypeCodabar;
    case F::UPCE: return kDerOroTypeUpcE;
    case F::Code128: return kDerOroTypeCode128;
    case F::UPCA: return kDerOroTypeUpcA;
    default: return kDerOroTypeNone;
  }
}

ZXing::DecodeHints HintsFor(const Request& r) {
  using F = ZXing::BarcodeFormat;
  ZXing::BarcodeFormats formats;
  const std::pair<int32_t, F> pairs[] = {{kDerOroTypeEan8, F::EAN8},       {kDerOroTypeEan13, F::EAN13},
                                         {kDerOroTypeCode39, F::Code39},   {kDerOroType2of5, F::ITF},
                                         {kDerOroTypeCodabar, F::Codabar}, {kDerOroTypeUpcE, F::UPCE},
                                         {kDerOroTypeCode128, F::Code128}, {kDerOroTypeUpcA, F::UPCA}};
  bool addons = r.anyAddon2 || r.anyAddon5;
  for (const auto& [type, format] : pairs) {
    const Wish& w = WishFor(r, type);
    if (!w.wanted) continue;
    formats |= format;
    if (IsGtin(type) && (w.flags & (kBarOptAddon2 | kBarOptAddon5 | kBarOptAddonAuto))) addons = true;
  }
  const Wish& code39 = WishFor(r, kDerOroTypeCode39);
  ZXing::DecodeHints h;
  h.setFormats(formats)
      .setTryRotate(false)
      .setTryHarder(true)
      // Linear codes gain nothing from smaller copies of a scanned page,
      // and the reader's merging of what it finds at two scales is unsound.
      .setTryDownscale(false)
      .setTryCode39ExtendedMode(code39.flags & kBarOptFullAscii)
      .setValidateCode39CheckSum(code39.flags & kBarOptVerifyCheck)
      .setValidateITFCheckSum(WishFor(r, kDerOroType2of5).flags & kBarOptVerifyCheck)
      .setReturnCodabarStartEnd(true)
      .setEanAddOnSymbol(addons ? ZXing::EanAddOnSymbol::Read : ZXing::EanAddOnSymbol::Ignore)
      .setMaxNumberOfSymbols(kMaxResults);
  return h;
}

// ------------------------------------------------------------ the texts

constexpr char kCode39Set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// A full-ASCII Code 39 text as the characters printed for it.
std::string Code39Printed(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '-' || c == '.') {
      out += char(c);
    } else if (c == 0) {
      out += "%U";
    } else if (c <= 26) {
      out += '$', out += char('A' + c - 1);
    } else if (c <= 31) {
      out += '%', out += char('A' + c - 27);
    } else if (c <= ',' || c == '/' || c == ':') {
      out += '/', out += char(c == ':' ? 'Z' : 'A' + c - '!');
    } else if (c <= '?') {
      out += '%', out += char('F' + c - ';');
    } else if (c == '@') {
      out += "%V";
    } else if (c <= '_') {
      out += '%', out += char('K' + c - '[');
    } else if (c == '`') {
      out += "%W";
    } else if (c <= 'z') {
      out += '+', out += char('A' + c - 'a');
    } else {
      out += '%', out += char('P' + std::min<int>(c - '{', 4));
    }
  }
  return out;
}

char Code39Check(const std::string& printed) {
  int sum = 0;
  for (char c : printed) {
    const char* at = std::strchr(kCode39Set, c);
    if (!at || !c) return '?';
    sum += int(at - kCode39Set);
  }
  return kCode39Set[sum % 43];
}

int CodabarValue(char c) {
  static constexpr char kSet[] = "0123456789-$:/.+ABCD";
  const char* at = std::strchr(kSet, c);
  return at && c ? int(at - kSet) : -1;
}

// Whether Codabar's data (start and stop characters left out) ends in the
// check character the method gives: modulus 16 over every character with
// start and stop, or 7DR, the remainder of the digits' number divided by 7.
bool CodabarCheckHolds(const std::string& whole, int32_t method) {
  const std::string data = whole.substr(1, whole.size() - 2);
  if (data.size() < 2) return false;
  if (method == kBarCodabarModulus16) {
    int sum = 0;
    for (char c : whole) sum += CodabarValue(c);
    return sum % 16 == 0;
  }
  int remainder = 0;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] < '0' || data[i] > '9') return false;
    remainder = (remainder * 10 + (data[i] - '0')) % 7;
  }
  return data.back() == char('0' + remainder);
}

// The result's text as the request's options shape it; nothing when the
// code is not to be reported.
std::optional<std::string> Shape(int32_t type, const Wish& w, const Request& r, std::string raw) {
  const int32_t f = w.flags;
  std::string addon;
  if (IsGtin(type)) {
    const size_t space = raw.find(' ');
    if (space != std::string::npos) addon = raw.substr(space + 1), raw.resize(space);
    const bool two = (f & (kBarOptAddon2 | kBarOptAddonAuto)) || r.anyAddon2;
    const bool five = (f & (kBarOptAddon5 | kBarOptAddonAuto)) || r.anyAddon5;
    if (!((addon.size() == 2 && two) || (addon.size() == 5 && five))) addon.clear();
    // An add-on switched on (not automatic) must be there.
    const bool required = (f & (kBarOptAddon2 | kBarOptAddon5)) && !(f & kBarOptAddonAuto);
    if (required && addon.empty()) return std::nullopt;
  }
  std::string text;
  switch (type) {
    case kDerOroTypeUpcA:
    case kDerOroTypeUpcE: {
      if (raw.size() < 3) return std::nullopt;
      if (f & kBarOptOutputHeader) text += raw.front();
      text += raw.substr(1, raw.size() - 2);
      if (f & kBarOptOutputCheck) text += raw.back();
      break;
    }
    case kDerOroTypeCode39:
      text = raw;
      // The reader took the check character off when it verified it.
      if ((f & kBarOptVerifyCheck) && (f & kBarOptOutputCheck))
        text += Code39Check((f & kBarOptFullAscii) ? Code39Printed(raw) : raw);
      if (f & kBarOptOutputStartStop) text = "*" + text + "*";
      break;
    case kDerOroType2of5:
      text = raw;
      if ((f & kBarOptVerifyCheck) && !(f & kBarOptOutputCheck) && !text.empty()) text.pop_back();
      break;
    case kDerOroTypeCodabar: {
      if (raw.size() < 3) return std::nullopt;
      std::string data = raw.substr(1, raw.size() - 2);
      if (f & kBarOptVerifyCheck) {
        if (!CodabarCheckHolds(raw, w.extra)) return std::nullopt;
        if (!(f & kBarOptOutputCheck)) data.pop_back();
      }
      text = (f & kBarOptOutputStartStop) ? raw.front() + data + raw.back() : data;
      break;
    }
    default: text = raw; break;
  }
  if (!addon.empty()) text += " " + addon;
  // A NUL would end the text early: a code's NUL bytes are left out.
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  if (text.size() > kMaxText) {
    Trace("DetectBarcode: a text of %zu bytes cut to %zu", text.size(), kMaxText);
    text.resize(kMaxText);
  }
  return text;
}

// ------------------------------------------------------------ the reading

struct Found {
  int32_t type;
  std::string text;
  int32_t left, top, right, bottom;
};

// Whether two finds are one symbol seen on different rows: the same type
// and text (an add-on aside: rows that miss it read the symbol alone),
// across the same columns and at most a symbol's height apart.
bool SameSymbol(const Found& a, const Found& b) {
  if (a.type != b.type) return false;
  const std::string mainA = a.text.substr(0, a.text.find(' ')), mainB = b.text.substr(0, b.text.find(' '));
  if (mainA != mainB || (a.text != b.text && !IsGtin(a.type))) return false;
  const int32_t reach = std::max(a.bottom - a.top, b.bottom - b.top);
  return std::max(a.left, b.left) < std::min(a.right, b.right) && b.top <= a.bottom + reach &&
         a.top <= b.bottom + reach;
}

// Adds a find, or merges it into the one it repeats: the rectangle grows
// to hold both and the text with the add-on is kept.
void Add(Found f, std::vector<Found>* found) {
  for (Found& g : *found) {
    if (!SameSymbol(g, f)) continue;
    g.left = std::min(g.left, f.left), g.top = std::min(g.top, f.top);
    g.right = std::max(g.right, f.right), g.bottom = std::max(g.bottom, f.bottom);
    if (f.text.size() > g.text.size()) g.text = std::move(f.text);
    return;
  }
  found->push_back(std::move(f));
}

// One pass over the area: along the rows (bars upright, at 0 or 180
// degrees) or down the columns (bars lying, at 90 or 270).
void ReadPass(const std::vector<uint8_t>& grey, const Request& r, bool vertical, const ZXing::DecodeHints& hints,
              std::vector<Found>* found) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  ZXing::ImageView view(grey.data(), w, h, ZXing::ImageFormat::Lum);
  if (vertical) view = view.rotated(90);
  for (const ZXing::Result& res : ZXing::ReadBarcodes(view, hints)) {
    if (!res.isValid()) continue;
    const int o = ((res.orientation() % 360) + 360) % 360;
    const bool upright = o <= 45 || o >= 315 || (o >= 135 && o <= 225);
    if (!upright) continue;  // lying codes are the other pass's
    const int32_t type = TypeOf(res.format());
    if (type == kDerOroTypeNone || !WishFor(r, type).wanted) continue;
    const ZXing::ByteArray& bytes = res.bytes();
    std::optional<std::string> text = Shape(type, WishFor(r, type), r, std::string(bytes.begin(), bytes.end()));
    if (!text) continue;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const ZXing::PointI& p : res.position()) {
      // A point of the turned view back in the area: (x, y) there is
      // (y, h - 1 - x) here.
      const int32_t x = vertical ? p.y : p.x, y = vertical ? h - 1 - p.x : p.y;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    Found f{type, std::move(*text), std::clamp(x0, 0, w - 1) + r.left, std::clamp(y0, 0, h - 1) + r.top,
            std::clamp(x1, 0, w - 1) + r.left + 1, std::clamp(y1, 0, h - 1) + r.top + 1};
    Add(std::move(f), found);
  }
}

void Clear(BarcodeResultBlock* out) {
  out->count = 0;
  out->results = nullptr;
}

int32_t Detect(BarcodeRequestBlock* request, BarcodeResultBlock* out) {
  if (!out || out->size != sizeof(BarcodeResultBlock)) return kDerOroBadRecord;
  Clear(out);
  Request r;
  if (const int32_t e = ReadRequest(request, &r); e != kDerOroOk) {
    Trace("DetectBarcode: request refused (%d)", e);
    return e;
  }
  if (r.maxCount == 0) return 0;
  bool reused = false;
  std::vector<uint8_t> grey = TakeBuffer(&reused);
  const bool mostlySet = ToGrey(*request->image, r, &grey);
  const ZXing::DecodeHints hints = HintsFor(r);
  std::vector<Found> found;
  auto read = [&] {
    if (r.orientation & kBarOrientHorizontal) ReadPass(grey, r, false, hints, &found);
    if (r.orientation & kBarOrientVertical) ReadPass(grey, r, true, hints, &found);
  };
  if (!hints.formats().empty()) {  // no formats would mean all of them
    read();
    // A page with its ink clear is mostly set, and shows nothing read
    // the usual way round: it is read once more with its bits turned.
    if (found.empty() && mostlySet) {
      Invert(&grey);
      read();
    }
  }
  GiveBack(std::move(grey));
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  if (found.size() > size_t(r.maxCount)) found.resize(size_t(r.maxCount));
  Trace("DetectBarcode: %d x %d pixels, orientation %d, %zu found%s", r.right - r.left, r.bottom - r.top,
        r.orientation, found.size(), reused ? " (buffer kept)" : "");
  if (found.empty()) return 0;
  auto set = std::make_unique<ResultSet>();
  set->texts.reserve(found.size());
  for (Found& f : found) set->texts.push_back(std::move(f.text));
  for (size_t i = 0; i < found.size(); ++i) {
    const Found& f = found[i];
    set->results.push_back({f.type, set->texts[i].c_str(), f.left, f.top, f.right, f.bottom});
  }
  for (const BarcodeResult& res : set->results) Trace("DetectBarcode: type %d \"%s\"", res.type, res.text);
  std::lock_guard<std::mutex> lock(g_mutex);
  out->count = static_cast<int32_t>(set->results.size());
  out->results = set->results.data();
  g_handedOut.emplace(out->results, std::move(set));
  return out->count;
}

}  // namespace

std::span<const int32_t> ReadableTypes() { return kTypes; }

bool IsReadableType(int32_t type) { return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end(); }

void Trace(const char* format, ...) {
  const DerOroDebugProc proc = g_debug.load();
  if (!proc) return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string line;
  for (const char* p = buffer; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      line += '^';
      line += static_cast<char>(c == 0x7F ? '?' : c + 64);
    } else {
      line += *p;
    }
  }
  proc(line.c_str());
}

}  // namespace deroro

VX_EXTLIB_EXPORT int32_t DerOroDetectBarcodeA(BarcodeRequestBlock* request, BarcodeResultBlock* results) {
  try {
    return deroro::Detect(request, results);
  } catch (const std::bad_alloc&) {
    deroro::Trace("DetectBarcode: out of memory");
    return kDerOroNoMemory;
  }
}

VX_EXTLIB_EXPORT int32_t DerOroReleaseInfoA(BarcodeResultBlock* results) {
  if (!results || results->size != sizeof(BarcodeResultBlock)) return kDerOroBadRecord;
  if (!results->results) {
    results->count = 0;
    return kDerOroOk;
  }
  std::unique_ptr<deroro::ResultSet> set;
  {
    std::lock_guard<std::mutex> lock(deroro::g_mutex);
    const auto it = deroro::g_handedOut.find(results->results);
    if (it == deroro::g_handedOut.end()) return kDerOroBadRecord;
    set = std::move(it->second);
    deroro::g_handedOut.erase(it);
  }
  results->count = 0;
  results->results = nullptr;
  return kDerOroOk;
}

VX_EXTLIB_EXPORT int32_t DerOroSetDebugProcA(DerOroDebugProc proc) {
  deroro::g_debug.store(proc);
  return kDerOroOk;
}

VX_EXTLIB_EXPORT int32_t DerOroEnabled() { return 1; }

VX_EXTLIB_EXPORT int32_t DerOroGetBarTypeCount() { return static_cast<int32_t>(deroro::kTypes.size()); }

VX_EXTLIB_EXPORT int32_t DerOroGetBarType(int32_t* types) {
  if (!types) return 0;
  std::copy(deroro::kTypes.begin(), deroro::kTypes.end(), types);
  return static_cast<int32_t>(deroro::kTypes.size());
}

VX_EXTLIB_EXPORT int32_t DerOroEnterRunZone() {
  std::lock_guard<std::mutex> lock(deroro::g_mutex);
  return ++deroro::g_depth;
}

VX_EXTLIB_EXPORT int32_t DerOroLeaveRunZone() {
  std::vector<uint8_t> freed;
  std::lock_guard<std::mutex> lock(deroro::g_mutex);
  if (deroro::g_depth == 0) return 0;
  if (--deroro::g_depth == 0) freed.swap(deroro::g_kept);
  return deroro::g_depth;
}
