// The built-in generator of test sheets and the paper sizes it knows.
#pragma once

#include <cstdint>
#include <string>

#include "devsim/sheet.h"

namespace devsim {

// The generator's default batch: sheets 0 to 2 of seed 0, which are an A4,
// a Letter and a business card sheet.
constexpr uint32_t kDefaultBatchSheets = 3;
constexpr uint64_t kDefaultBatchSeed = 0;
// Generated sheets are drawn at this resolution.
constexpr uint32_t kGeneratedDpi = 300;
// Where a straight-fed sheet from a folder lies before the device places
// it for a frame: its leading edge this far along, centred across the
// sensor.
constexpr double kFolderLeadMm = 3.0;

// Sheet `index` of blank paper lying straight and centred as a folder
// sheet does: its truth without blocks, both sides white at kGeneratedDpi.
Sheet StraightBlankSheet(uint32_t index, const std::string& source, const std::string& paper, double widthMm,
                         double heightMm);

// The name of a standard paper within a millimetre of this size, "custom"
// for any other.
std::string PaperNameFor(double widthMm, double heightMm);

}  // namespace devsim
