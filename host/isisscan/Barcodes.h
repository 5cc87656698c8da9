// --barcodes [TYPES]: the driver reads each page's barcodes; isisscan
// takes them from the page's zone (the barcode tags answer for each
// barcode of the zone by their index, their length counts them), shows
// them in the page's line and writes them, a line per page, to a results
// file beside the pages. The driver also writes them to its barcode log
// there (barcodes.log).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "IsisDriver.h"

// The barcode types a comma-separated list names (ean8, ean13, upca, upce,
// code39, code39ascii, 2of5, codabar, codabarstsp, code128, addon2,
// addon5), as BarType's codes; "all" (or an empty list) is every type the
// driver offers (23). Nothing for a name it does not know.
std::optional<std::vector<long>> ParseBarcodeTypes(const std::string& list);

// A barcode's text as the driver's log writes it: a double quote and a
// circumflex twice, a control character as a circumflex and the character
// plus 64 (DEL as "^?"); at most 512 bytes of the text.
std::string EscapeBarcodeText(const std::string& text);

// The barcodes of a batch's pages.
class PageBarcodes {
 public:
  // Names the driver's barcode log (outDir/barcodes.log) and the results
  // file (outDir/barcodes.txt, started empty), and switches reading on
  // for both sides with `types`. Throws UsageError when the driver has no
  // barcode reader or refuses a type.
  PageBarcodes(IsisDriver& driver, const std::filesystem::path& outDir, const std::vector<long>& types);
  // One barcode of a page: its type, its text as it came, and its place
  // on the page in pixels (left, top, width, length).
  struct Code {
    long type = 0;
    std::string text;
    long left = 0, top = 0, width = 0, length = 0;
  };
  // The barcodes of the zone being read (before its end).
  static std::vector<Code> ReadZone(IsisDriver& driver);
  // The page's barcodes: " barcodes: "T1" "T2"" for the page's line (empty
  // when it has none), and a line in the results file: the page's number,
  // its file and each code's type, text and place (TYPE:"TEXT" LEFT,TOP
  // WIDTHxLENGTH); texts escaped as the driver's log writes them.
  std::string TakePage(int number, const std::filesystem::path& file, const std::vector<Code>& codes);
  // A code as the results file holds it.
  static std::string ResultEntry(const Code& code);
  const std::filesystem::path& ResultsFile() const { return m_results; }
  int PagesWithBarcodes() const { return m_pages; }
  int Barcodes() const { return m_codes; }
  // Codes read of a type (an ISIS barcode type).
  int CodesOfType(long type) const;

 private:
  std::filesystem::path m_log, m_results;
  int m_pages = 0, m_codes = 0;
  std::vector<long> m_types;  // of every code read
};

// The batch's summary line: how many barcodes on how many pages, and the
// results file.
void ReportBarcodes(const PageBarcodes& barcodes, std::FILE* out);

// When UPC codes were read, what their texts leave out by the driver's
// settings (the number-system digit and the check digit unless
// BarOutputHeaderUpcA/E and BarOutputChecksumUpcA/E ask for them), and
// how to have them whole.
void ReportUpcForm(IsisDriver& driver, const PageBarcodes& barcodes, std::FILE* out);
