// Packed 12-bit samples as the scanner sends them (two samples in three
// bytes, little-endian) turned into 16-bit samples, and the even/odd split
// that gives unpacked lines and reference lines one layout.
#pragma once

#include <cstdint>

// Bytes of a packed line of `count` samples (the last pair may be half used).
constexpr uint32_t Packed12Bytes(uint32_t count) { return uint32_t((uint64_t{count} * 12 + 7) / 8); }
// `count` samples in order, each 12 bits.
void Unpack12Line(uint16_t* target, const uint8_t* source, uint32_t count);
// The same samples, the even ones to the front of the target line and the
// odd ones behind them.
void Unpack12LineSplit(uint16_t* target, const uint8_t* source, uint32_t count);
// In each of `lines` lines of `count` samples the even samples move to the
// front and the odd ones behind them, in place.
void SplitEvenOdd16(uint16_t* samples, uint32_t count, uint32_t lines = 1);
