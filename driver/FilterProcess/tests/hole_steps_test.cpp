// The punch-hole step and its wrapper: generated sheets punched with two
// and four holes come out of the step as the unpunched sheet, whether the
// holes are found in the page or in the sides' 100 dpi references; the
// wrapper's records, polarity and refusals; the step's switches.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/HoleDeleteLibrary.h"
#include "FilterProcess/ImageRequestList.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"
#include "filter_test_pages.h"
#include "kit/pixerr.h"

namespace {

using filtertest::Image;
using filtertest::MakerLibraries;

constexpr uint32_t kDeleteHoleBit = 1u << 4, kWithoutReferencesBit = 1u << 5;
constexpr uint32_t kFrontPageBit = 0x800, kExtendedBit = 0x1000;

// A side of a sheet as the chain holds it: grey, or colour in either plane order.
enum class Form { kGrey, kColourPixels, kColourPlanes };

Image SideImage(const devsim::SheetSide& side, Form form) {
  auto image = std::make_unique<CImageInfo>();
  const int32_t spp = form == Form::kGrey ? 1 : 3;
  image->CreateImage(int32_t(side.width), int32_t(side.height), 8, spp,
                     form == Form::kColourPixels ? kPixelInterleaved : kLineInterleaved);
  std::memset(image->GetPtr(), 0, image->Size());
  image->SetResolution(int32_t(side.dpi), int32_t(side.dpi));
  const size_t sync = size_t(image->Sync());
  uint8_t* const pixels = image->GetPtr();
  for (uint32_t y = 0; y < side.height; ++y) {
    const uint8_t* rgb = side.rgb.data() + size_t(y) * side.width * 3;
    switch (form) {
      case Form::kGrey:
        for (uint32_t x = 0; x < side.width; ++x, rgb += 3)
          pixels[y * sync + x] = uint8_t((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8);
        break;
      case Form::kColourPixels: std::memcpy(pixels + y * sync, rgb, size_t(side.width) * 3); break;
      case Form::kColourPlanes:
        for (uint32_t x = 0; x < side.width; ++x, rgb += 3)
          for (size_t c = 0; c < 3; ++c) pixels[y * 3 * sync + c * sync + x] = rgb[c];
        break;
    }
  }
  return image;
}

// The side as the hole library's 100 dpi request gives it: 1-bit, set
// bits dark (3 x 3 pixels of the 300 dpi side averaged).
Image Reference(const devsim::SheetSide& side) {
  const int32_t w = int32_t(side.width / 3), h = int32_t(side.height / 3);
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(w, h, 1, 1, kLineInterleaved);
  std::memset(image->GetPtr(), 0, image->Size());
  image->SetResolution(100, 100);
  image->SetPolarityFlag(true);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int sum = 0;
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) {
          const uint8_t* p = side.rgb.data() + (size_t(3 * y + dy) * side.width + size_t(3 * x + dx)) * 3;
          sum += (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
        }
      if (sum / 9 < 128) image->GetPtr()[size_t(y) * size_t(image->Sync()) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  return image;
}

// The pixels that differ between two images of the same geometry.
size_t Differences(const CImageInfo& a, const CImageInfo& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  EXPECT_EQ(a.Size(), b.Size());
  const uint8_t* const pa = a.GetPtr();
  const uint8_t* const pb = b.GetPtr();
  const uint32_t size = std::min(a.Size(), b.Size());
  size_t n = 0;
  for (uint32_t i = 0; i < size; ++i) n += pa[i] != pb[i];
  return n;
}

size_t Holes(const devsim::SheetTruth& truth, bool front) {
  size_t n = 0;
  for (const devsim::ContentBlock& b : front ? truth.front : truth.back) n += b.kind == "hole";
  return n;
}

// Generated papers of seed 0: A4, Letter, A5, B5 and Legal (index 2 is a card).
constexpr uint32_t kPapers[] = {0, 1, 3, 4, 5};

TEST(DeleteHole, PunchedSheetsComeOutAsTheUnpunchedSheetFromThePageAlone) {
  MakerLibraries libraries;
  SDK_DRIVERC d;
  for (int holes : {2, 4})
    for (uint32_t index : kPapers) {
      const devsim::Sheet punched = devsim::GenerateSheet(0, index, holes);
      const devsim::Sheet plain = devsim::GenerateSheet(0, index);
      for (Form form : {Form::kGrey, Form::kColourPixels, Form::kColourPlanes}) {
        const std::string what = punched.truth.paper + " with " + std::to_string(holes) + " holes, form " +
                                 std::to_string(int(form));
        ASSERT_GE(Holes(punched.truth, true), 2u) << what;
        Image page = SideImage(punched.front, form);
        const Image expected = SideImage(plain.front, form);
        ASSERT_GT(Differences(*page, *expected), 0u) << what << ": the holes show";
        TIP tip;
        tip.lScannerState2 = kDeleteHoleBit | kWithoutReferencesBit;
        page = d.FltDeleteHole(std::move(page), &tip, nullptr);
        ASSERT_TRUE(page);
        EXPECT_EQ(Differences(*page, *expected), 0u) << what;
      }
    }
}

// A legal sheet gets four holes, an A5 two even when four are asked.
TEST(DeleteHole, TheGeneratorPunchesAsTheSheetAllows) {
  EXPECT_EQ(Holes(devsim::GenerateSheet(0, 5, 4).truth, true), 4u);
  EXPECT_EQ(Holes(devsim::GenerateSheet(0, 3, 4).truth, true), 2u);
  EXPECT_EQ(Holes(devsim::GenerateSheet(0, 2, 4).truth, true), 0u) << "a card";
  EXPECT_EQ(Holes(devsim::GenerateSheet(0, 0, 2).truth, false), 2u) << "through to the back";
}

// The sides' references find the holes; the front page uses its own
// reference confirmed by the back's, the back page the other way round,
// and a page with only one reference uses that one.
TEST(DeleteHole, HolesFoundInTheSidesReferencesAreFilledInThePage) {
  MakerLibraries libraries;
  SDK_DRIVERC d;
  const devsim::Sheet punched = devsim::GenerateSheet(0, 0, 4);
  const devsim::Sheet plain = devsim::GenerateSheet(0, 0);
  struct Case {
    const char* name;
    bool frontPage, withFront, withBack;
  };
  const Case cases[] = {{"front page, both references", true, true, true},
                        {"back page, both references", false, true, true},
                        {"back page, the back's reference alone", false, false, true},
                        {"front page, the front's reference alone", true, true, false}};
  for (const Case& c : cases) {
    CImageRequestList list;
    CHoleDeleteLibrary wrapper(300, 300);
    list.AddFrom(&wrapper);
    list.SetImagesOf(CHoleDeleteLibrary::kRequester, c.withFront ? Reference(punched.front) : nullptr,
                     c.withBack ? Reference(punched.back) : nullptr);
    Image page = SideImage(c.frontPage ? punched.front : punched.back, Form::kGrey);
    const Image expected = SideImage(c.frontPage ? plain.front : plain.back, Form::kGrey);
    TIP tip;
    tip.lScannerState = c.frontPage ? kFrontPageBit : 0;
    tip.lScannerState2 = kDeleteHoleBit;
    page = d.FltDeleteHole(std::move(page), &tip, &list);
    ASSERT_TRUE(page);
    EXPECT_EQ(Differences(*page, *expected), 0u) << c.name;
  }
}

TEST(DeleteHole, TheStepRunsOnlyWhenAskedAndWithSomethingToFindHolesIn) {
  MakerLibraries libraries;
  SDK_DRIVERC d;
  const devsim::Sheet punched = devsim::GenerateSheet(0, 0, 2);
  const Image original = SideImage(punched.front, Form::kGrey);
  TIP tip;
  struct Case {
    const char* name;
    uint32_t state2;
    bool withList;
  };
  const Case cases[] = {{"switched off", kWithoutReferencesBit, false},
                        {"references asked, no list", kDeleteHoleBit, false},
                        {"references asked, none in the list", kDeleteHoleBit, true}};
  for (const Case& c : cases) {
    tip.lScannerState2 = c.state2;
    CImageRequestList list;
    Image page = SideImage(punched.front, Form::kGrey);
    page = d.FltDeleteHole(std::move(page), &tip, c.withList ? &list : nullptr);
    ASSERT_TRUE(page);
    EXPECT_EQ(Differences(*page, *original), 0u) << c.name;
  }
  EXPECT_EQ(d.FltDeleteHole(nullptr, &tip, nullptr), nullptr);
  Image page = SideImage(punched.front, Form::kGrey);
  page = d.FltDeleteHole(std::move(page), nullptr, nullptr);
  EXPECT_TRUE(page) << "no record: the page as it came";
}

// The extended search (flag 0x1000) takes the larger holes of some punches.
TEST(DeleteHole, TheExtendedFlagTakesLargerHoles) {
  MakerLibraries libraries;
  SDK_DRIVERC d;
  for (bool extended : {false, true}) {
    Image page = filtertest::Grey(1200, 1800, 240);
    // A hole of 11 mm (130 pixels at 300 dpi), 14 mm from the left edge.
    const double cx = 14 * 300 / 25.4, cy = 600, r = 65;
    for (int y = int(cy - r); y <= int(cy + r); ++y)
      for (int x = int(cx - r); x <= int(cx + r); ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
          page->GetPtr()[size_t(y) * size_t(page->Sync()) + size_t(x)] = 12;
    TIP tip;
    tip.lScannerState = extended ? kExtendedBit : 0;
    tip.lScannerState2 = kDeleteHoleBit | kWithoutReferencesBit;
    page = d.FltDeleteHole(std::move(page), &tip, nullptr);
    ASSERT_TRUE(page);
    const uint8_t centre = page->GetPtr()[size_t(cy) * size_t(page->Sync()) + size_t(cx)];
    EXPECT_EQ(centre, extended ? 240 : 12) << extended;
  }
}

// The wrapper's records: a 1-bit page is made negative before the call
// and stays so; a reference that is not 1-bit is refused without a call;
// a reference wider than the page is cut to the part of the page both
// cover, at their own resolutions.
TEST(DeleteHole, TheWrappersRecordsAndRefusals) {
  MakerLibraries libraries;
  CHoleDeleteLibrary library;
  auto bilevel = std::make_unique<CImageInfo>();
  bilevel->CreateImage(64, 16, 1, 1, kLineInterleaved);
  std::memset(bilevel->GetPtr(), 0x0F, bilevel->Size());
  bilevel->SetResolution(200, 300);
  bilevel->SetPolarityFlag(false);
  EXPECT_EQ(library.DeleteHole1(bilevel.get()), 0);
  EXPECT_TRUE(bilevel->Polarity());
  EXPECT_EQ(bilevel->GetPtr()[0], 0xF0) << "inverted to negative";
  const HoleImageRecord record = CHoleDeleteLibrary::MakeRecord(*bilevel);
  EXPECT_EQ(record.lResolution, 300);
  EXPECT_EQ(record.lBitsPerPixel, 1);
  EXPECT_EQ(record.lLineBytes, bilevel->LineBytes());
  EXPECT_EQ(record.dwSize, uint32_t(16 * bilevel->LineBytes()));
  Image grey = filtertest::Grey(64, 16, 200);
  grey->SetPolarityFlag(true);
  EXPECT_EQ(CHoleDeleteLibrary::MakeRecord(*grey).lBitsPerPixel, 8);
  EXPECT_FALSE(grey->Polarity()) << "deeper images positive";
  EXPECT_EQ(grey->GetPtr()[0], 55);
  Image greyReference = filtertest::Grey(20, 10, 255);
  EXPECT_EQ(library.DeleteHole2(grey.get(), greyReference.get()), -1);
  EXPECT_EQ(library.DeleteHole2(grey.get(), nullptr), -1);
  EXPECT_EQ(library.DeleteHole2(grey.get(), bilevel.get(), greyReference.get()), -1);
  EXPECT_EQ(library.Whole(grey.get(), bilevel.get()), 0) << "the two-image form";
  // A page of 300 dpi and a second reference of 100 dpi that is wider.
  auto wide = std::make_unique<CImageInfo>();
  wide->CreateImage(400, 10, 1, 1, kLineInterleaved);
  wide->SetResolution(100, 100);
  EXPECT_EQ(library.DeleteHole2(grey.get(), wide.get(), bilevel.get()), 0);
}

TEST(DeleteHole, AMissingLibraryFailsTheWrapper) {
  libtest::StagedTree tree;
  ui::ClearMessageBoxes();
  try {
    CHoleDeleteLibrary library;
    ADD_FAILURE() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_LIB_NOTFOUND);
  }
  ui::ClearMessageBoxes();
}

}  // namespace
