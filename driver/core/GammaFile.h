// Gamma table and dither pattern files read into the tags they fill.
#pragma once

#include "core/TableFile.h"

class SDKTagBaseC;

namespace gammafile {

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

// Reads the dither pattern file at `path` into `pattern`, its width and
// height into `width` and `height` (each when given). The width and the
// height must be choices of their tags; with a size tag missing the
// pattern must be square. Throws as ReadGammaFile, and PIX_ERR_NOTSUPPORTED
// for a pattern of more than 1024 values; the pattern tag is set only
// when the whole file has been read.
void ReadDitherFile(const char* path, SDKTagBaseC& pattern, SDKTagBaseC* height, SDKTagBaseC* width);
