// What the reader and the dialog of deroro share: the types the library
// reads and its trace.
#pragma once

#include <cstdint>
#include <span>

namespace deroro {

// The types the library reads, in the order it lists them.
std::span<const int32_t> ReadableTypes();
bool IsReadableType(int32_t type);

// Hands a line to the receiver set by DerOroSetDebugProcA, when there is
// one; control characters of the line are shown as ^X, never passed raw.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace deroro
