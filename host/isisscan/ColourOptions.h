// --gamma-file and --dropout: a tone curve loaded from a gamma table file
// and the colour a grey or black-and-white scan leaves out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "IsisDriver.h"

struct ColourOptions {
  std::string gammaFile;  // empty: the driver's curves stay as they are
  std::string dropOut;    // empty: the drop-out colour stays as it is
  bool Any() const { return !gammaFile.empty() || !dropOut.empty(); }
};

// A drop-out colour as --dropout names it: DropOut's code (1 red, 2 green,
// 3 blue, 4 custom) and, for a custom colour, its 0xBBGGRR value.
struct DropOutRequest {
  long colour;
  std::optional<uint32_t> custom;
};

// red, green, blue or custom:R,G,B with each channel 0 to 255 in decimal;
// nothing for anything else.
std::optional<DropOutRequest> ParseDropOut(const std::string& text);

// Loads the gamma table file into every gray and colour table of both
// sides, has the driver use the tables as they stand and turns the custom
// curves on, and sets the drop-out colour of every window, when asked
// for. Throws UsageError with the driver's answer for a file it refuses,
// and naming DropOut's choices for a colour it does not offer.
void ApplyColourOptions(IsisDriver& d, const ColourOptions& o);
