// The rectangle wrappers over the image library: CClipImage copies a
// rectangle of a page into its place in another image, CToGrayFilter turns
// a colour page grey; both carry their block and raise the library's
// failure report.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "filter_test_pages.h"
#include "FilterProcess/ClipLibraries.h"
#include "TovClassLib/ImageInfo.h"
#include "kit/pixerr.h"
#include "../../model/tests/model_test_support.h"

namespace {


using ImageLibrary = filtertest::MakerLibraries;

// Every byte its own value from its line and place.
std::unique_ptr<CImageInfo> Page(int32_t width, int32_t height, int32_t bits, int32_t samples,
                                 int32_t order = kPixelInterleaved) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, bits, samples, order);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t b = 0; b < image->LineBytes(); ++b)
      image->GetPtr()[size_t(y) * size_t(image->LineBytes()) + size_t(b)] = uint8_t(29 * y + 7 * b + 3);
  return image;
}

// x counts bytes and not pixels: in an interleaved colour page pixel 2 starts at x = 6.
uint8_t ByteAt(const CImageInfo& image, int32_t x, int32_t y) {
  return image.GetPtr()[size_t(y) * size_t(image.LineBytes()) + size_t(x)];
}

using modeltest::Thrown;

TEST(CClipImage, CarriesThePlaceAndTheRectangleInItsBlock) {
  ImageLibrary library;
  CClipImage clip;
  EXPECT_TRUE(clip.IsAvailable());
  clip.SetPlace(3, 4);
  clip.SetRect(5, 6, 7, 8);
  // The place comes first, then the rectangle as left, top, width and height. The first word is
  // there without either setter writing it.
  const int32_t expected[] = {28, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < CClipImage::kWords; ++i) EXPECT_EQ(clip.Block()[i], expected[i]) << "word " << i;
}

TEST(CClipImage, CopiesTheRectangleOfAPageToItsPlace) {
  ImageLibrary library;
  struct Case {
    const char* what;
    int32_t bits, samples, order;
    int32_t bytesPerPixel;
  };
  // The entries differ in bytes per pixel, 1, 3 and 2, which shows whether columns are turned into
  // bytes correctly.
  const Case cases[] = {{"grey", 8, 1, kPixelInterleaved, 1},
                        {"colour", 8, 3, kPixelInterleaved, 3},
                        {"16-bit grey", 16, 1, kPixelInterleaved, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = Page(40, 30, c.bits, c.samples, c.order);
    CImageInfo cut;
    cut.CreateImage(12, 10, c.bits, c.samples, c.order);
    // A known filling, so that bytes outside the copied rectangle can be checked as untouched.
    std::memset(cut.GetPtr(), 0x5A, size_t(cut.LineBytes()) * 10);
    CClipImage clip;
    clip.SetPlace(2, 1);
    clip.SetRect(9, 14, 10, 8);
    ASSERT_EQ(clip.Whole(&cut, page.get()), 0);
    const int32_t n = c.bytesPerPixel;
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t b = 0; b < 12 * n; ++b) {
        const int32_t x = b / n;
        const bool inside = y >= 1 && y < 9 && x >= 2 && x < 12;
        ASSERT_EQ(ByteAt(cut, b, y), inside ? ByteAt(*page, b + (9 - 2) * n, y - 1 + 14) : 0x5A)
            << "byte " << b << " of line " << y;
      }
  }
}

TEST(CClipImage, ARectangleOutsideThePageRaisesTheLibrarysFailure) {
  ImageLibrary library;
  auto page = Page(20, 10, 8, 1);
  CImageInfo cut;
  cut.CreateImage(8, 8, 8, 1, kPixelInterleaved);
  CClipImage clip;
  clip.SetRect(15, 0, 8, 8);  // five columns beyond the page
  EXPECT_EQ(Thrown([&] { clip.Whole(&cut, page.get()); }), PIX_ERR_SOFTWARE);
  clip.SetRect(12, 3, 8, 8);  // one line beyond the page
  EXPECT_EQ(Thrown([&] { clip.Whole(&cut, page.get()); }), PIX_ERR_SOFTWARE);
  clip.SetRect(12, 2, 8, 7);
  clip.SetPlace(0, 1);
  EXPECT_EQ(Thrown([&] { clip.Whole(&cut, page.get()); }), 0);
  EXPECT_EQ(Thrown([&] { clip.Whole(&cut, nullptr); }), PIX_ERR_SOFTWARE) << "no input";
  // The block functions the library does not offer do nothing.
  EXPECT_EQ(clip.Start(&cut, page.get()), 0);
}

TEST(CToGrayFilter, TurnsAColourPageGreyInAWholeOrAMiddleCall) {
  ImageLibrary library;
  CToGrayFilter grey;
  EXPECT_TRUE(grey.IsAvailable());
  EXPECT_EQ(grey.Block()[0], 8);
  EXPECT_EQ(grey.Block()[1], 0);
  // The same filter object serves both rounds, so the first call must not change the result of the
  // second.
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call == 0 ? "Whole" : "Continue");
    auto page = std::make_unique<CImageInfo>();
    page->CreateImage(4, 2, 8, 3, kPixelInterleaved);
    // Red, green, blue and white, then the same at half strength.
    const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        for (int s = 0; s < 3; ++s)
          page->GetPtr()[size_t(y) * size_t(page->LineBytes()) + size_t(3 * x + s)] = uint8_t(rgb[x][s] >> y);
    CImageInfo out;
    out.CreateImage(4, 2, 8, 1, kPixelInterleaved);
    ASSERT_EQ(call == 0 ? grey.Whole(&out, page.get()) : grey.Continue(&out, page.get()), 0);
    // The three pure colours add up to white, 77 + 149 + 29 = 255. The second line is the first
    // halved and cut to a whole number: 38, 74, 14 and 127.
    const uint8_t expected[2][4] = {{77, 149, 29, 255}, {38, 74, 14, 127}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(ByteAt(out, x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(CToGrayFilter, FirstAndLastBlocksDoNothingAndABadOutputRaises) {
  ImageLibrary library;
  CToGrayFilter grey;
  auto page = Page(6, 3, 8, 3);
  CImageInfo out;
  out.CreateImage(6, 3, 8, 1, kPixelInterleaved);
  // Start and Finish answer 0 like a successful call, so the filling is what shows that they wrote
  // nothing; the first and the last pixel are looked at.
  std::memset(out.GetPtr(), 0x11, size_t(out.LineBytes()) * 3);
  EXPECT_EQ(grey.Start(&out, page.get()), 0);
  EXPECT_EQ(grey.Finish(&out, page.get()), 0);
  EXPECT_EQ(ByteAt(out, 0, 0), 0x11);
  EXPECT_EQ(ByteAt(out, 5, 2), 0x11);
  // One column narrower than the page; the other bad output below has the right size but three
  // samples per pixel. Both must raise the error before a caller could take the result for a grey
  // page.
  CImageInfo narrow;
  narrow.CreateImage(5, 3, 8, 1, kPixelInterleaved);
  EXPECT_EQ(Thrown([&] { grey.Whole(&narrow, page.get()); }), PIX_ERR_SOFTWARE);
  CImageInfo colour;
  colour.CreateImage(6, 3, 8, 3, kPixelInterleaved);
  EXPECT_EQ(Thrown([&] { grey.Whole(&colour, page.get()); }), PIX_ERR_SOFTWARE);
}

}  // namespace
