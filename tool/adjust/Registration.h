// The registration adjustment's helper (CScanner::AdjustRegist is declared
// with the scanner).
#pragma once

#include "TovClassLib/MemoryBlock.h"

// Writes each byte of `bytes` as "%d\n" into a new text file at `path`;
// false when the file cannot be made or written (then none is left).
bool SaveBytesAsText(const char* path, const CMemoryBlock& bytes);
