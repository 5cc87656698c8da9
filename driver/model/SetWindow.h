// MODE SELECT with the units page and SET WINDOW with the window page:
// how the model tells the scanner the measurement unit and each side's
// scan window.
#pragma once

#include "model/CommandBlock.h"

extern const CommandField kModeSelectCdbFields[];
extern const CommandField kModeSelectUnitsPageFields[];
extern const CommandField kSetWindowCdbFields[];
// The window page the model sends for a side.
extern const CommandField kSetWindowDataFields[];
// The window page of the default window.
extern const CommandField kSetDefaultWindowDataFields[];

// Image compositions of the window page.
enum : int {
  kCompositionBlackWhite = 0,
  kCompositionHalftone = 1,
  kCompositionGray = 2,
  kCompositionColor = 5,
};
// CompressionType of a JPEG transfer.
inline constexpr int kCompressionJpeg = 0x80;
