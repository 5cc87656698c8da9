// Byte and bit routines over caller buffers, for image lines.
#pragma once

#include <cstdint>

namespace classlib {

// Complements n 32-bit words.
void InvertWords(uint32_t* p, uint32_t n);
// Complements n bytes; nothing for a null pointer or n = 0.
void InvertBytes(void* p, uint32_t n);
// Writes the value into count bytes, step bytes apart; returns the address
// after the last one written.
uint8_t* FillStrided(uint8_t* p, uint8_t value, int32_t step, uint32_t count);
// Reverses the order of n bytes in place.
void ReverseBytes(uint8_t* p, uint32_t n);
// Reverses n bytes and the bit order within each.
void MirrorBits(uint8_t* p, uint32_t n);
// The byte with its bit order reversed.
uint8_t ReverseBitOrder(uint8_t b);
// Copies count 3-byte pixels, exchanging their first and third bytes;
// dst may be src.
void SwapRedBlue(uint8_t* dst, const uint8_t* src, uint32_t count);
// Reverses the order of the 3-byte groups among n bytes.
void ReverseTriplets(uint8_t* p, uint32_t n);
// Compares the first `bits` bits (most significant first): -1 or 1 by the
// first differing whole byte, else the difference of the remaining bits of
// the next byte; 0 when equal.
int CompareBits(const uint8_t* a, const uint8_t* b, uint32_t bits);
// Moves n bytes (overlap allowed) when both pointers are set.
void SafeMove(void* dst, const void* src, uint32_t n);
// The last position of the byte c in a multibyte string, stepping back by
// characters so that a trail byte of a double-byte character never
// matches; null when absent.
const char* FindLastChar(const char* text, char c);
// Positive shift: the first n - shift bytes move up by shift and the first
// shift bytes become 0; negative: they move down by -shift and the last
// -shift bytes become 0.
void ShiftBytes(uint8_t* p, int32_t shift, uint32_t n);
// Shifts the bit string of n bytes right (positive) or left (negative);
// vacated bits are 0.
void ShiftBits(uint8_t* p, int32_t shift, uint32_t n);
// Sets bit number `bit` (counted from the most significant bit of byte
// bit / 8) in count bytes, step bytes apart.
void SetBitStrided(uint8_t* p, uint32_t bit, int32_t step, uint32_t count);

}  // namespace classlib
