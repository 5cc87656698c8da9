// Raw 12-bit samples as the scanner sends them in adjustment scans: the
// packing, gains that bring a level to a target, and shading.
#pragma once

#include <cstdint>

// Two samples from every three bytes, little-endian packed; returns the
// position after the last sample written, null without a source.
uint16_t* Unpack12(uint16_t* destination, const uint8_t* source, uint32_t count);

// Gains with 8 fraction bits that map each level to `target`; zero levels
// stay zero.
void MakeGains(uint32_t* levels, uint32_t count, uint32_t target);

// Subtracts the black level, applies the gain and clamps to 12 bits; the
// result goes into the low half of each sample element. Does nothing when an
// array is missing.
void ApplyShading12(uint32_t* samples, const uint32_t* gains, const uint32_t* blacks,
                    uint32_t count);
