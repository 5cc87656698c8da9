// --gamma-file: a tone curve loaded from a gamma table file.
#pragma once

#include <string>

#include "IsisDriver.h"

struct ColourOptions {
  std::string gammaFile;  // empty: the driver's curves stay as they are
  bool Any() const { return !gammaFile.empty(); }
};

// Loads the gamma table file into every gray and colour table of both
// sides, has the driver use the tables as they stand and turns the custom
// curves on, when asked for. Throws UsageError with the driver's answer
// for a file it refuses.
void ApplyColourOptions(IsisDriver& d, const ColourOptions& o);
