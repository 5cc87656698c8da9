// rirodo: the maker's colour and gamma dialog library, as far as the
// driver binds it: the conversions between a packed colour and hue,
// saturation and value that its colour dialogs use.
#pragma once

#include <cstdint>

extern "C" {

// A packed colour is 0x00BBGGRR. Hue is in degrees, 0..359 (0 for a grey);
// saturation and value are 0..255.

// Splits a colour into hue, saturation and value. Returns 0, or -1 for a
// null output (nothing is written then).
typedef int (*ColorRGBtoHSVFn)(uint32_t color, int* hue, int* saturation, int* value);
int ColorRGBtoHSV(uint32_t color, int* hue, int* saturation, int* value);

// Builds the colour of a hue, saturation and value. Returns 0, or -1 for a
// null output or a value out of its range (nothing is written then).
typedef int (*ColorHSVtoRGBFn)(int hue, int saturation, int value, uint32_t* color);
int ColorHSVtoRGB(int hue, int saturation, int value, uint32_t* color);
}
