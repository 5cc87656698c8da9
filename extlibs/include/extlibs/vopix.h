// Vopix: the maker's punch-hole remover. It finds the round dark holes a
// punch leaves near a page's edges (the dark paper path shows through
// them) and paints them over with the paper around them.
//
// ImgDeleteHole1 finds the holes in the page itself; ImgDeleteHole2 finds
// them in a small 1-bit reference image of the page (set bits dark),
// confirmed, when a second reference of the other side is given, by a hole
// at the same or the mirrored place there, and fills them in the page.
// Both answer the number of holes filled, or a negative error.
#pragma once

#include <cstdint>

extern "C" {

// An image as the driver describes it. 1-bit images have their set bits
// dark; 8-bit grey and 24-bit colour have 0 dark. A 24-bit image holds
// its pixels' three bytes together (planes 0) or its lines as three plane
// rows of lineBytes / 3 bytes each (planes 1).
struct VopixImage {
  uint8_t* data;
  int32_t width;
  int32_t height;
  int32_t lineBytes;  // bytes of one whole line
  uint32_t size;      // height x lineBytes
  int32_t resolution; // dots per inch
  int32_t bitsPerPixel;  // 1, 8 or 24 in the low byte
  int32_t planes;
};

// ImgDeleteHole1's options.
struct VopixOptions1 {
  uint32_t size;     // sizeof(VopixOptions1)
  int32_t level;     // below this (of 255) a pixel counts as dark; 0 takes 128
  int32_t extended;  // 1: also the larger holes of some four-hole punches
};

// ImgDeleteHole2's options.
struct VopixOptions2 {
  uint32_t size;  // sizeof(VopixOptions2)
  int32_t reserved1;
  int32_t reserved2;
  int32_t hasSecond;          // 1: `second` is the other side's reference
  const VopixImage* second;
  int32_t reserved[5];
};

enum : int32_t {
  kVopixBadArgument = -1,
  kVopixNoMemory = -2,
};

typedef int32_t (*ImgDeleteHole1Fn)(VopixImage* image, void* reserved, const VopixOptions1* options);
int32_t ImgDeleteHole1(VopixImage* image, void* reserved, const VopixOptions1* options);
typedef int32_t (*ImgDeleteHole2Fn)(VopixImage* image, void* reserved, const VopixImage* reference,
                                    const VopixOptions2* options);
int32_t ImgDeleteHole2(VopixImage* image, void* reserved, const VopixImage* reference,
                       const VopixOptions2* options);
}
