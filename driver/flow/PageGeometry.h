// The page's two rectangles in dots (the output raster and where the paper
// sits in it), the rational arithmetic they rest on, and the orientation
// helpers.
#pragma once

#include <cstdint>

#include "kit/rat.h"

// A rational as the geometry stores it: normalised to x/12000 and kept
// within 16 bits a part. SDKRatC would reduce it, so it has its own type.
struct GeoRational {
  int32_t numerator = 0;
  int32_t denominator = 1;
};

// Dots at the computation's resolution. The ninth int is always 0.
struct ImageTerritoryRecord {
  int32_t ImageXPositionPLUS = 0;
  int32_t ImageYPositionPLUS = 0;
  int32_t ImageWidthPLUS = 0;
  int32_t ImageLengthPLUS = 0;
  int32_t TrueImageXPositionPLUS = 0;
  int32_t TrueImageYPositionPLUS = 0;
  int32_t TrueImageWidthPLUS = 0;
  int32_t TrueImageLengthPLUS = 0;
  int32_t reserved = 0;
};
static_assert(sizeof(ImageTerritoryRecord) == 36);

// The page's extent in dots at the computation's resolution. The
// territory writes the common width back into extentWidth and pageWidth.
struct ScanExtentRecord {
  int32_t extentWidth = 0;
  int32_t extentLength = 0;
  int32_t pageWidth = 0;
  int32_t pageLength = 0;
};

// A rectangle in dots, right and bottom exclusive.
struct GeoRect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
};

struct GeoPoint {
  int64_t x = 0, y = 0;
};

struct RationalPoint {
  SDKRatC x, y;
};
struct RationalRect {
  SDKRatC left, top, right, bottom;
};

GeoRational NormalizeRational(int32_t numerator, int32_t denominator);
// NormalizeRational as an SDKRatC (which may reduce it further).
SDKRatC NormalizedRat(const SDKRatC& value);

// Orientation codes 1 to 4 are 0, 90, 180, 270 degrees; any other is 0.
int OrientationAngle(long code);
// The turn from one orientation to another, 0 to 270.
int AngleBetween(long from, long to);

// A point of a W x H extent turned by a multiple of 90 degrees; any other
// angle gives (0, 0).
GeoPoint RotatePoint(int64_t width, int64_t height, GeoPoint point, int angle);
GeoRect RotateRect(int64_t width, int64_t height, const GeoRect& rect, int angle);
RationalPoint RotateRationalPoint(const SDKRatC& width, const SDKRatC& height,
                                  const RationalPoint& point, int angle);
RationalRect RotateRationalRect(const SDKRatC& width, const SDKRatC& height,
                                const RationalRect& rect, int angle);
RationalPoint SetRationalPoint(const SDKRatC& x, const SDKRatC& y);
RationalRect SetRationalRect(const SDKRatC& left, const SDKRatC& top, const SDKRatC& right,
                             const SDKRatC& bottom);

// Trace lines of a rectangle and of a territory record.
void DumpRect(const char* name, const GeoRect& rect);
void DumpTerritory(const char* title, long resolution, const ImageTerritoryRecord& record);

// A rational of inches in dots at `resolution`, truncated.
int64_t RatDotsAt(const SDKRatC& inches, int64_t resolution);
