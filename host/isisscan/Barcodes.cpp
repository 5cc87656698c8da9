// --barcodes.
#include "Barcodes.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

#include "TagValues.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"

namespace {

// Switches on the driver's barcode reading, collects each page's codes and reports them.
// ParseBarcodeTypes supplies the type list for the PageBarcodes constructor, which has to succeed
// before a page is scanned, since it sets the driver up and empties the results file. For each
// page ReadZone must run while the zone is still open, as the codes are tags of that zone;
// TakePage then appends the page's line and adds to the totals from which the two Report functions
// write their text after the batch.
constexpr uint16_t kTagBarcodeEnable = 1691;
constexpr uint16_t kTagBarType = 1692;
constexpr uint16_t kTagBarAutoReadFront = 1728;
constexpr uint16_t kTagBarAutoReadBack = 1729;
constexpr uint16_t kTagBarLogFile = 1888;
constexpr uint16_t kTagBarDataType = 1730;
constexpr uint16_t kTagBarDataXPosition = 1731;
constexpr uint16_t kTagBarDataYPosition = 1732;
constexpr uint16_t kTagBarDataWidth = 1733;
constexpr uint16_t kTagBarDataLength = 1734;
constexpr uint16_t kTagBarDataText = 1735;
// The most bytes of a text the driver hands on.
constexpr size_t kMaxText = 512;
// Stands for the whole set and goes to the driver alone, never as an entry among others;
// kTypeNames therefore has no name for it.
constexpr long kAllTypes = 23;
constexpr long kTypeUpcE = 13, kTypeUpcA = 18;
// What the driver gives of a UPC code's text.
constexpr uint16_t kTagBarOutputChecksumUpcA = 5346;
constexpr uint16_t kTagBarOutputHeaderUpcA = 5347;
constexpr uint16_t kTagBarOutputChecksumUpcE = 5348;
constexpr uint16_t kTagBarOutputHeaderUpcE = 5349;

const std::map<std::string, long> kTypeNames = {
    {"ean8", 1},     {"ean13", 2},   {"code39", 3},       {"2of5", 4},         {"codabar", 12},
    {"upce", 13},    {"code128", 15}, {"upca", 18},       {"addon2", 21},      {"addon5", 22},
    {"codabarstsp", 27}, {"code39ascii", 28},
};

}  // namespace

// Types keep the order of their first mention and repeats are dropped: "upca,EAN8,upca" gives 18,
// 1.
std::optional<std::vector<long>> ParseBarcodeTypes(const std::string& list) {
  if (list.empty() || list == "all") return std::vector<long>{kAllTypes};
  std::vector<long> types;
  size_t start = 0;
  // The equality lets a trailing comma yield one more, empty name, which is then refused: "ean8,"
  // gives nothing rather than ean8 alone.
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = kTypeNames.find(name);
    if (it == kTypeNames.end()) return std::nullopt;
    bool present = false;
    for (long t : types) present = present || t == it->second;
    if (!present) types.push_back(it->second);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return types;
}

PageBarcodes::PageBarcodes(IsisDriver& d, const std::filesystem::path& outDir, const std::vector<long>& types)
    : m_log(outDir / "barcodes.log"), m_results(outDir / "barcodes.txt") {
  // A failure here is not reported at once: without the folder the results file cannot be opened,
  // and the check at the end throws.
  std::error_code made;
  std::filesystem::create_directories(outDir, made);
  try {
    // Whether the switch took effect is judged by reading it back below, so an error from setting
    // it can be passed over.
    d.SetLong(kTagBarcodeEnable, 1);
  } catch (const IsisError&) {
  }
  if (d.GetLong(kTagBarcodeEnable) != 1)
    throw UsageError("--barcodes: the driver reads no barcodes here (its barcode library is missing or unusable)");
  if (types.size() == 1 && types[0] == kAllTypes) {
    d.SetLong(kTagBarType, kAllTypes);
  } else {
    // The list emptied, then each type at its place.
    d.SetLong(kTagBarType, 0);
    for (size_t i = 0; i < types.size(); ++i) {
      long value = types[i];
      // The index travels in the tag value, so 18, 1 puts 18 at place 0 and 1 at place 1.
      const int32_t result = d.Message(PIX_TAG_SET_LONG, PixTagValue(kTagBarType, static_cast<uint16_t>(i)), &value);
      if (result != 0) throw UsageError("--barcodes: the driver refuses type " + std::to_string(value));
    }
  }
  d.SetLong(kTagBarAutoReadFront, 1);
  d.SetLong(kTagBarAutoReadBack, 1);
  d.SetText(kTagBarLogFile, m_log.string());
  // Truncating drops the lines of an earlier run; TakePage later reopens the file to append.
  std::ofstream results(m_results, std::ios::trunc | std::ios::binary);
  if (!results) throw UsageError("--barcodes: cannot write " + m_results.string());
}

// The length of the text tag is the number of codes, and one index picks the same code in all six
// tags. If the length cannot be had, the zone counts as having none.
std::vector<PageBarcodes::Code> PageBarcodes::ReadZone(IsisDriver& d) {
  std::vector<Code> codes;
  long count = 0;
  if (d.Message(PIX_TAG_GET_LENGTH, PixTagValue(kTagBarDataText), &count) != 0) return codes;
  for (long i = 0; i < count; ++i) {
    Code c;
    const uint16_t index = static_cast<uint16_t>(i);
    d.Message(PIX_TAG_GET_LONG, PixTagValue(kTagBarDataType, index), &c.type);
    d.Message(PIX_TAG_GET_LONG, PixTagValue(kTagBarDataXPosition, index), &c.left);
    d.Message(PIX_TAG_GET_LONG, PixTagValue(kTagBarDataYPosition, index), &c.top);
    d.Message(PIX_TAG_GET_LONG, PixTagValue(kTagBarDataWidth, index), &c.width);
    d.Message(PIX_TAG_GET_LONG, PixTagValue(kTagBarDataLength, index), &c.length);
    // One byte more than the longest text, and zeroed, so that 512 bytes still end in a zero.
    char buffer[kMaxText + 1] = {};
    PixText text{buffer, sizeof buffer};
    if (d.Message(PIX_TAG_GET_ASCII, PixTagValue(kTagBarDataText, index), &text) == 0) c.text = buffer;
    codes.push_back(std::move(c));
  }
  return codes;
}

std::string PageBarcodes::TakePage(int number, const std::filesystem::path& file, const std::vector<Code>& codes) {
  std::ofstream results(m_results, std::ios::app | std::ios::binary);
  results << number << '\t' << file.filename().string();
  for (const Code& c : codes) results << '\t' << ResultEntry(c);
  results << '\n';
  // Comes after the line is written: a page without codes is listed with its number and file, but
  // not counted in m_pages.
  if (codes.empty()) return {};
  ++m_pages;
  m_codes += static_cast<int>(codes.size());
  std::string summary = codes.size() == 1 ? " barcode:" : " barcodes:";
  for (const Code& c : codes) {
    summary += " \"" + EscapeBarcodeText(c.text) + "\"";
    m_types.push_back(c.type);
  }
  return summary;
}

int PageBarcodes::CodesOfType(long type) const {
  return static_cast<int>(std::count(m_types.begin(), m_types.end(), type));
}

std::string PageBarcodes::ResultEntry(const Code& c) {
  return std::to_string(c.type) + ":\"" + EscapeBarcodeText(c.text) + "\" " + std::to_string(c.left) + "," +
         std::to_string(c.top) + " " + std::to_string(c.width) + "x" + std::to_string(c.length);
}

// The 512 limit counts bytes of the input, so doubled characters can make the result longer.
std::string EscapeBarcodeText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < kMaxText; ++i) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters.
    const auto b = static_cast<unsigned char>(text[i]);
    // Doubling the circumflex keeps the text "^I", written "^^I", apart from a tab, written "^I"
    // since 9 + 64 is 'I'.
    if (b == '"' || b == '^') {
      out += text[i];
      out += text[i];
    } else if (b < 0x20) {
      out += '^';
      out += static_cast<char>(b + 64);
    } else if (b == 0x7F) {
      out += "^?";
    } else {
      out += text[i];
    }
  }
  return out;
}

void ReportUpcForm(IsisDriver& d, const PageBarcodes& b, std::FILE* out) {
  struct Upc {
    const char* name;
    long type;
    const char* header;
    uint16_t headerTag;
    const char* checksum;
    uint16_t checksumTag;
  };
  static constexpr Upc kUpc[] = {
      {"UPC-A", kTypeUpcA, "BarOutputHeaderUpcA", kTagBarOutputHeaderUpcA, "BarOutputChecksumUpcA",
       kTagBarOutputChecksumUpcA},
      {"UPC-E", kTypeUpcE, "BarOutputHeaderUpcE", kTagBarOutputHeaderUpcE, "BarOutputChecksumUpcE",
       kTagBarOutputChecksumUpcE},
  };
  for (const Upc& u : kUpc) {
    // A kind that was not read is passed over before the driver is asked for its settings.
    if (b.CodesOfType(u.type) == 0) continue;
    const bool header = d.GetLong(u.headerTag) != 0, checksum = d.GetLong(u.checksumTag) != 0;
    if (header && checksum) continue;
    std::string left, sets;
    if (!header) {
      left = "their number-system digit";
      sets = std::string(" --set ") + u.header + "=1";
    }
    if (!checksum) {
      left += std::string(left.empty() ? "" : " and ") + "their check digit";
      sets += std::string(" --set ") + u.checksum + "=1";
    }
    // Each part of sets begins with a blank, which is why none follows the semicolon.
    std::fprintf(out, "%s codes are given without %s, as the driver's %s and %s say;%s gives them whole\n", u.name,
                 left.c_str(), u.header, u.checksum, sets.c_str());
  }
}

// Only pages that had a code count: three codes on one page of ten print "Read 3 barcodes on 1
// page".
void ReportBarcodes(const PageBarcodes& b, std::FILE* out) {
  std::fprintf(out, "Read %d barcode%s on %d page%s, listed in %s\n", b.Barcodes(), b.Barcodes() == 1 ? "" : "s",
               b.PagesWithBarcodes(), b.PagesWithBarcodes() == 1 ? "" : "s", b.ResultsFile().c_str());
}
