// What the image-library wrappers share about pieces: how a piece is
// described to the library, how a result takes its place and the debug
// dumps of detector inputs.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/TovImageRaster.h"
#include "engine/TovTraceLog.h"

namespace zerud_piece {

// The piece's header with the address and size of its bytes in one block.
TovImageInfo Describe(CTovImageRaster& piece);

bool HasLines(CTovImageRaster& piece);

// A header for a result of the piece's form, without data.
TovImageInfo EmptyHeader(const TovImageInfo& like, int32_t width, int32_t lines);

// Bytes of one row of a packed image of the width.
int32_t PackedRowBytes(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t width);

// A raster made for the header, ready to be handed to the library.
bool CreateFor(CTovImageRaster& raster, const TovImageInfo& header);

// After the library has changed the line count in the raster's header,
// the buffer is sized to it.
bool FitToLines(CTovImageRaster& raster);

// Writes the piece as a bitmap named by `format` with the counter, which
// counts up for every dump.
void DumpPiece(CTovImageRaster& piece, const char* format, std::atomic<int>& counter);

inline CTovTraceLog& Trace() { return CTovTraceLog::Instance(); }

}  // namespace zerud_piece
