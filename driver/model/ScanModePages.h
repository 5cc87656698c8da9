// GET and DEFINE SCAN MODE with the model's three pages: how the scanner
// feeds and treats the paper (scan-mode page 0x32), which colours it
// drops or emphasises (drop-out page 0x36) and its add-on options (0x30).
#pragma once

#include <cstdint>

#include "model/CommandBlock.h"

extern const CommandField kGetScanModeCdbFields[];
extern const CommandField kDefineScanModeCdbFields[];
// The scan-mode page as the device answers it.
extern const CommandField kScanModeDataFields[];
// The pages as the driver defines them.
extern const CommandField kDefineScanModeDataFields[];
extern const CommandField kDefineScanModeDropOutFields[];
extern const CommandField kDefineScanModeAddonFields[];

namespace scanmode {

inline constexpr uint8_t kAddOnPage = 0x30;
inline constexpr uint8_t kScanModePage = 0x32;
inline constexpr uint8_t kDropOutPage = 0x36;
// Every page, its 4-byte header included.
inline constexpr uint32_t kPageBytes = 20;

// ScanSide of the scan-mode page.
enum : int {
  kSideFront = 0,
  kSideBack = 1,
  kSideDuplex = 2,
  kSideDuplexReversed = 3,
};

// The drop-out or emphasis colour that the colour cells describe.
inline constexpr long kCustomColour = 4;

}  // namespace scanmode
