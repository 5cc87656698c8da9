// The generated text documents that the way-up checks feed (an A5 page of
// text on each sheet side) and the pages a straight scan of one gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "devsim/sheet.h"
#include "page_compare.h"

namespace e2e {

// A generated text sheet whose paper is an A5.
inline devsim::Sheet A5TextSheet(uint64_t seed) {
  devsim::Sheet sheet = devsim::GenerateTextSheet(seed, uint32_t((3 + 6 - seed % 6) % 6));
  EXPECT_EQ(sheet.truth.paper, "A5");
  return sheet;
}

inline Image ImageOf(const devsim::SheetSide& side) {
  Image image;
  image.width = side.width;
  image.height = side.height;
  image.channels = 3;
  image.pixels.assign(side.rgb.begin(), side.rgb.end());
  return image;
}

// A document at `dpi` in grey, each pixel the mean of the document's pixels
// it covers: as a straight scan of it would see it.
inline Image DocumentAt(const Image& document, uint32_t documentDpi, uint32_t dpi) {
  return ToGrey(MeanScaledDown(document.pixels.data(), document.width, document.height, double(documentDpi) / dpi));
}

}  // namespace e2e
