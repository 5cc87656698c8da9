// Gamma table and dither pattern files: small text files of numbers that
// the user writes or picks. This part knows the files only, not the tags
// they fill, so that it can be tried on any bytes by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gammafile {

// A line ends after a CR or after this many bytes without one.
inline constexpr size_t kLineBytes = 81;
// The dither pattern store: 1024 unsigned 16-bit values, row after row.
inline constexpr size_t kPatternValues = 1024;

// The run of decimal digits at the start of a text. The value is kept
// modulo 2^32, so that its low 16 bits stay exact however long the run;
// `wrapped` tells that the number itself did not fit.
struct LeadingNumber {
  uint32_t value = 0;
  size_t digits = 0;
  bool wrapped = false;
};
LeadingNumber ParseLeadingNumber(const char* text);

// What a gamma table file fills. `size` is called once with the number of
// entries and throws when it is refused; `entry` then once per entry, in
// order, until the file's entries end or one is refused.
struct GammaTarget {
  std::function<void(long count)> size;
  std::function<void(long index, uint16_t value)> entry;
};

// Reads the gamma table file at `path`. Only a regular file is read.
// Throws PIX_ERR_OPEN when it cannot be opened or read, PIX_ERR_NOTSUPPORTED
// for a size past 32 bits or past kMaxGammaEntries, or an entry line
// without a digit; what the target throws passes through.
inline constexpr long kMaxGammaEntries = 0x10000;
void ReadGammaTable(const char* path, const GammaTarget& target);

// What a dither pattern file fills. `size` checks the width and height
// (it throws to refuse them); `pattern` receives the W x H values, row
// after row, once the whole file is read.
struct DitherTarget {
  std::function<void(long width, long height)> size;
  std::function<void(long width, long height, const std::vector<uint16_t>& values)> pattern;
};

// Reads the dither pattern file at `path`. Throws PIX_ERR_OPEN as above,
// PIX_ERR_NOTSUPPORTED for a pattern larger than the store, PIX_ERR_NOMEM
// when the store cannot be had; what the target throws passes through.
void ReadDitherPattern(const char* path, const DitherTarget& target);

}  // namespace gammafile
