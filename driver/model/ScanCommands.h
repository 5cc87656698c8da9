// The three short commands that frame a batch: OBJECT POSITION, SCAN and
// the vendor command STOP BATCH.
#pragma once

#include "model/CommandBlock.h"

// OBJECT POSITION (31 01 00 ...): PositionFunction 1 loads a sheet.
extern const CommandField kObjectPositionCdbFields[];
// SCAN (1B 00 00 00 01 00) and its list of window identifiers, 0 the front
// and 1 the back window.
extern const CommandField kScanCdbFields[];
extern const CommandField kScanDataFields[];
// STOP BATCH (D8 00 00 00 00 00).
extern const CommandField kStopBatchCdbFields[];

// The confirmation asked before paper is moved while the settings ask for it.
inline constexpr const char* kObjectPositionConfirmText = "Paper is detected. Really?";
inline constexpr const char* kObjectPositionConfirmTitle = "ObjectPosition";
