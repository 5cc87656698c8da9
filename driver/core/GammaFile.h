// Gamma table files: a tone curve read from a small text file into a
// table tag and its size tag.
#pragma once

#include <cstddef>
#include <cstdint>

class SDKTagBaseC;

namespace gammafile {

// A line ends after a CR or after this many bytes without one.
inline constexpr size_t kLineBytes = 81;

// The run of decimal digits at the start of a text. The value is kept
// modulo 2^32, so that its low 16 bits stay exact however long the run;
// `wrapped` tells that the number itself did not fit.
struct LeadingNumber {
  uint32_t value = 0;
  size_t digits = 0;
  bool wrapped = false;
};
LeadingNumber ParseLeadingNumber(const char* text);

// Throws PIX_ERR_NOTSUPPORTED unless the value is one of the tag's long choices; a null
// tag passes.
void CheckValueInChoices(SDKTagBaseC* tag, long value);

}  // namespace gammafile

// Reads the gamma table file at `path` into `table`, its size into `size`
// (when given). The file is the user's: every line is read to a bound, the
// number of entries must be one of the size tag's choices, and only a
// regular file is read. Throws PIX_ERR_OPEN when the file cannot be opened or
// read, PIX_ERR_NOTSUPPORTED for a size outside the choices or an entry without a digit.
// The tags keep their values until the step that sets them: an error
// among the entries leaves the new size and the entries read so far.
void ReadGammaFile(const char* path, SDKTagBaseC& table, SDKTagBaseC* size);
