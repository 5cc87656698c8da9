// Raw page data dumped to temporary files while the WriteImage setting
// asks for it, for looking at what the scanner delivered.
#pragma once

#include <cstddef>
#include <cstdint>

// Process-wide switch, taken from the settings file when the driver
// starts. Turning it on also forgets the current dump file, so the next
// dump starts a new one.
void SetWriteImage(uint16_t value);
uint16_t GetWriteImage();

// Appends `size` bytes to the current dump file, starting one
// ("Img<4 hex>.tmp", ".tmp.jpg" when `jpeg` is set) in the temporary
// folder when there is none. `close` ends the file after this piece.
// Used by one thread at a time.
void WriteBinaryImage(const void* data, size_t size, bool close, bool jpeg);

// WriteBinaryImage while WriteImage is not 0; nothing otherwise.
void WriteBinaryImageIfOn(const void* data, size_t size, bool close, bool jpeg);
