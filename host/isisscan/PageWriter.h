// Writes a scanned page as a TIFF or PNG file, and makes the page's file
// name from a pattern.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A page as the driver delivered it: rows of bytesPerLine bytes, top row
// first; RGB interleaved for colour.
struct PageImage {
  uint32_t width = 0;
  uint32_t length = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 0;
  // The TIFF photometric value the driver gave: 0 white is zero, 1 black is
  // zero, 2 RGB.
  uint32_t photometric = 1;
  uint32_t xDpi = 0, yDpi = 0;
  std::vector<uint8_t> data;

  uint32_t BytesPerLine() const {
    return static_cast<uint32_t>((uint64_t{width} * bitsPerSample * samplesPerPixel + 7) / 8);
  }
};

enum class PageFormat { Tiff, Png };
enum class TiffCompression { None, Lzw };

// Checks that the page's geometry and data agree and that the format can
// hold it; the reason when not.
std::optional<std::string> CheckPage(const PageImage& page);

// Bilevel pages go into TIFF with CCITT G4, grey and colour pages
// uncompressed or with LZW. Throws std::runtime_error on failure.
void WriteTiff(const std::filesystem::path& path, const PageImage& page,
               TiffCompression compression);
// Bilevel, grey and colour pages, black as 0 whatever the page's
// photometric. Throws std::runtime_error on failure.
void WritePng(const std::filesystem::path& path, const PageImage& page);

// The file name of a page: in `pattern`, %d is the page number, %S the
// sheet number (both may carry a zero flag and a width, as in %03d), %s the
// side ("front" or "back"), %% a percent sign. Anything else is refused, as
// are names that leave the output folder (absolute, or with ".."). Throws
// std::invalid_argument.
std::string PageFileName(const std::string& pattern, int page, int sheet, bool back);
