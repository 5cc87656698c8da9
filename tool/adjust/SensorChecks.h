// The looks at the image sensors that adjust nothing: the connection check,
// the raw test scan and the dump of the analog front end (members of
// CScanner, declared with it), and their helpers.
#pragma once

#include <cstdint>

// Logs up to 128 of `count` bytes as one line, each as two upper-case
// hexadecimal digits and a blank.
void HexDumpLine(uint32_t count, const uint8_t* bytes);

// What the raw test scan tells the user when it cannot scan (a flatbed
// scan is not in line order): the user interface registers its message
// box here; none registered, nothing is shown.
using RawScanMessage = void (*)(const char* text);
void SetRawScanMessage(RawScanMessage message);
