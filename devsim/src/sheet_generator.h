// The built-in generator of test sheets and the paper sizes it knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Sheet `index` of a mixed barcode batch: GenerateBarcodeSheet's sheet,
// each side printed as MixedSideKind says: a colour side has patches of
// strong colours in the bands free of codes (one band above the first row,
// one between each two rows, 5 mm clear of the codes, three patches
// across), a grey side the same patches each in its luma, a black-text
// side its codes alone. The patches are "patch" blocks of the side's truth
// after its codes.
Sheet GenerateMixedBarcodeSheet(uint64_t seed, uint32_t index,
                                const std::vector<BarcodeKind>& kinds);

// The name of a standard paper within a millimetre of this size, "custom"
// for any other.
std::string PaperNameFor(double widthMm, double heightMm);

}  // namespace devsim
