// Where a page's barcodes go besides its image tags: the barcode log, a
// text file the application names (BarLogFile), one line per page with
// barcodes. Barcode contents come from the paper: they are written
// escaped and bounded, and never name a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a barcode's text that the driver hands on (to the
// log and to the application's tags); longer texts are cut there.
inline constexpr size_t kMaxBarcodeText = 512;

// The text as the log writes it: a double quote and a circumflex twice,
// a control character (below 32, and 127) as a circumflex and the
// character plus 64 (127 as "^?"), every other byte as it is; cut to
// kMaxBarcodeText bytes of the text first.
std::string EscapeBarcodeText(std::string_view text);

// The log of one barcode step: opened at its first barcode, closed when
// the step ends. The file is opened for appending, created (mode 0600)
// when missing; a link or anything but a regular file is not opened.
class CBarcodeResultFile {
 public:
  CBarcodeResultFile() = default;
  ~CBarcodeResultFile() { Close(); }
  CBarcodeResultFile(const CBarcodeResultFile&) = delete;
  CBarcodeResultFile& operator=(const CBarcodeResultFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // False when the path is empty or the file cannot be opened as above.
  bool Open(const std::string& path);
  // Writes the bytes whole (write errors are ignored).
  void Write(std::string_view bytes);
  void Close();

 private:
  int m_fd = -1;
};
