// Telling the sheet from the dark paper path behind it, and fitting the
// straight edges that the sheet's border makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerud {

// The level above which a sample is paper: `percent` of the image's full
// scale. 16-bit samples may carry 12 bits; `largest` (the largest sample
// seen) tells which.
uint32_t PaperLevel(int bits, uint32_t largest, int percent);

// A point on an edge: s measured across the edge, t along it.
struct EdgePoint {
  double t, s;
};

// s = a + b t, fitted robustly to points along one edge.
struct EdgeLine {
  bool valid = false;
  double a = 0, b = 0;
  size_t inliers = 0;
  double span = 0;  // extent of the inliers along t
  std::vector<EdgePoint> kept;
};

// Fits a line that most of the points lie on, ignoring the rest (the part
// of a skewed sheet's outline that belongs to the neighbouring edge, marks
// on the sheet near its border).
EdgeLine FitEdge(const std::vector<EdgePoint>& points);

}  // namespace zerud
