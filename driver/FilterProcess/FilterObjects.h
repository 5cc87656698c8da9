// The entries of a filter context's table of per-page filter objects
// (DriverMembersC::m_FilterObjects): entry 0 counts the page's filtered
// lines, the steps make theirs on first use within a page.
#pragma once

#include <cstddef>

enum FilterObjectEntry : size_t {
  kFilterLines = 0,
  kFilterBinarizer = 1,   // FltBinarize's binariser
  kFilterBinarizer2 = 2,  // a second binarisation handle
  kFilterEdge = 3,
  kFilterGamma = 4,
  kFilterBinFilter = 5,
  kFilterIsolateErase = 6,
  kFilterShading = 7,
  kFilterMedian = 8,
  kFilterAverage = 9,
  kFilterStep10 = 10,  // two more for steps that keep an object
  kFilterStep11 = 11,
};
