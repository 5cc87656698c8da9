// What the tests of the filter steps share: the maker's libraries of this
// build planted in a tree of the test's own, and pages to filter (flat
// grey, and the front of a generated sheet).
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

#include "../../core/tests/library_test_support.h"
#include "TovClassLib/ImageInfo.h"
#include "devsim/sheet.h"
#include "driver_test_libs.h"
#include "ui/messagebox.h"

namespace filtertest {

using Image = std::unique_ptr<CImageInfo>;

// How a filter step is called for a block of the page: the first block, the
// last, or the whole page at once.
inline constexpr int kFirst = 1, kLast = 2, kWhole = 7;

// Millimetres in pixels at 300 dpi.
inline int Px(double mm) { return int(mm * 300 / 25.4 + 0.5); }

// The image library alone, for the steps and detectors that need no other.
struct ZerudLibrary {
  ZerudLibrary() {
    libtest::StagedTree::Plant(VX_TEST_ZERUD_LIB, tree.SharedFolder(), "zerud.so");
    ui::ClearMessageBoxes();
  }
  libtest::StagedTree tree;
};

struct MakerLibraries {
  explicit MakerLibraries(bool withLmv = true) {
    libtest::StagedTree::Plant(VX_TEST_ZERUD_LIB, tree.SharedFolder(), "zerud.so");
    if (withLmv) libtest::StagedTree::Plant(VX_TEST_LMVLIB32_LIB, tree.SharedFolder(), "lmvlib32.so");
    libtest::StagedTree::Plant(VX_TEST_TABVOX_EX_LIB, tree.SharedFolder(), "Tabvox_Ex.so");
    libtest::StagedTree::Plant(VX_TEST_VOPIX_LIB, tree.SharedFolder(), "Vopix.so");
    ui::ClearMessageBoxes();
  }
  ~MakerLibraries() { ui::ClearMessageBoxes(); }
  libtest::StagedTree tree;
};

// Row y of an image a test made. An image without pixels is the test's own
// fault: it stops there rather than write through a null buffer (which is
// also what lets the optimiser see that the writes stay in the buffer).
inline uint8_t* PixelRow(const CImageInfo& image, int64_t y) {
  uint8_t* const pixels = image.GetPtr();
  if (!pixels) std::abort();
  return pixels + size_t(y) * size_t(image.Sync());
}

// An 8-bit grey page of one level, 300 dpi.
inline Image Grey(int32_t width, int32_t height, uint8_t level) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, 8, 1, kLineInterleaved);
  std::memset(image->GetPtr(), level, image->Size());
  image->SetResolution(300, 300);
  return image;
}

// The front of a generated sheet as 8-bit grey (luminance), at its dpi.
inline Image SheetGrey(const devsim::Sheet& sheet) {
  const devsim::SheetSide& side = sheet.front;
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(int32_t(side.width), int32_t(side.height), 8, 1, kLineInterleaved);
  image->SetResolution(int32_t(side.dpi), int32_t(side.dpi));
  for (uint32_t y = 0; y < side.height; ++y) {
    uint8_t* row = image->GetPtr() + size_t(y) * size_t(image->Sync());
    const uint8_t* rgb = side.rgb.data() + size_t(y) * side.width * 3;
    for (uint32_t x = 0; x < side.width; ++x, rgb += 3)
      row[x] = uint8_t((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8);
  }
  return image;
}

}  // namespace filtertest
