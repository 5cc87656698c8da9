// Device memory as the memory dialogs show and keep it: the dump text of a
// block read, and a range of memory saved byte for byte to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CScanner;

// Each byte as two upper-case digits and a blank; the eighth byte of each
// sixteen ends in "-" and the sixteenth in CR LF instead of its blank.
std::string FormatDump(const uint8_t* bytes, size_t count);

// The name a saved range is offered under: "%08X_%08X.dat".
std::string RangeFileName(uint32_t start, uint32_t end);

// The most the save reads per command, and the unit each read is a
// multiple of.
inline constexpr uint32_t kRangePiece = 256;
inline constexpr uint32_t kRangeReadUnit = 32;

// Reads [start, end) of device memory and writes it to `path`. The bytes go
// to a hidden file beside it first, which takes the name only once it is
// whole: a failure leaves no file under the name, and an old one as it was.
// False, with the reason in *reason, when a read or the file failed. An
// empty range writes an empty file.
bool SaveMemoryRange(CScanner& scanner, uint32_t start, uint32_t end, const std::string& path, std::string* reason);
