// ClipView and ToGrayRect: a rectangle copied to its place, and the grey of
// a colour page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

// Every sample its own value: line, column and plane mixed.
void Fill(Image& image) {
  const ZerudImageInfo& i = image.info;
  // Only three samples with lineSequential 1 give three rows a line. Interleaved samples share one
  // row, so plane stays 0 for them.
  const int planes = i.samplesPerPixel == 3 && i.lineSequential == 1 ? 3 : 1;
  for (int y = 0; y < i.lines; ++y)
    for (int plane = 0; plane < planes; ++plane)
      for (int b = 0; b < i.bytesPerLine; ++b) image.Row(y, plane)[b] = uint8_t(37 * y + 11 * b + 101 * plane + 5);
}

// The block begins with its own size. The destination corner comes before the source corner, and
// six plain ints in the wrong order would still compile.
ZerudClipParam ClipBlock(int dstX, int dstY, int x, int y, int width, int height) {
  return ZerudClipParam{sizeof(ZerudClipParam), dstX, dstY, x, y, width, height};
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5.
bool Bit(Image& image, int x, int y) { return (image.Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }

// Each byte of the destination's pixels is compared, those around the rectangle too, so a copy
// that spills over an edge fails just like one that misses.
TEST(ClipView, CopiesTheRectangleToItsPlaceInEveryForm) {
  struct Case {
    const char* what;
    int bits, samples;
    bool planar;
  };
  const Case cases[] = {{"grey", 8, 1, false},   {"colour", 8, 3, false}, {"planes", 8, 3, true},
                        {"16-bit", 16, 1, false}, {"16-bit colour", 16, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image src = Image::Make(20, 9, c.bits, c.samples, c.planar);
    Fill(src);
    Image dst = Image::Make(12, 6, c.bits, c.samples, c.planar);
    std::memset(dst.bytes.data(), 0xEE, dst.bytes.size());
    const ZerudClipParam p = ClipBlock(2, 1, 5, 3, 7, 4);
    ASSERT_EQ(ClipView(dst.Info(), src.Info(), &p), kZerudOk);
    // Bytes from one pixel to the next within a row: 6 for 16-bit colour, but 1 for planes, whose
    // rows hold one sample a pixel.
    const size_t pixel = size_t(c.bits / 8) * size_t(c.planar ? 1 : c.samples);
    for (int y = 0; y < 6; ++y) {
      for (int plane = 0; plane < (c.planar ? 3 : 1); ++plane) {
        for (size_t b = 0; b < 12 * pixel; ++b) {
          const size_t x = b / pixel;
          const bool inside = y >= 1 && y < 5 && x >= 2 && x < 9;
          const uint8_t expected = inside ? src.Row(y - 1 + 3, plane)[b - 2 * pixel + 5 * pixel] : 0xEE;
          ASSERT_EQ(dst.Row(y, plane)[b], expected) << "line " << y << " byte " << b;
        }
      }
    }
  }
}

TEST(ClipView, CopiesOneBitPixelsAtAnyBitAndKeepsTheirNeighbours) {
  Image src = Image::Make(40, 5, 1, 1);
  Fill(src);
  Image dst = Image::Make(30, 4, 1, 1);
  std::memset(dst.bytes.data(), 0xA5, dst.bytes.size());
  // The copy has bytes of its own, and Bit reads through Row, which goes by those bytes and not by
  // the block's data address.
  Image was = dst;
  // Column 9 is bit 1 of its source byte and column 3 is bit 3 of its destination byte, so the
  // bits must be shifted and can't be copied as whole bytes. The first destination byte also keeps
  // its three leading pixels.
  const ZerudClipParam p = ClipBlock(3, 1, 9, 2, 13, 3);
  ASSERT_EQ(ClipView(dst.Info(), src.Info(), &p), kZerudOk);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool inside = y >= 1 && x >= 3 && x < 16;
      ASSERT_EQ(Bit(dst, x, y), inside ? Bit(src, x - 3 + 9, y - 1 + 2) : Bit(was, x, y)) << x << "," << y;
    }
}

// Source and destination share lines and columns, so a copy in one fixed order would, in one of
// the two directions, read pixels it has already overwritten.
TEST(ClipView, MovesARectangleWithinOneImageInEitherDirection) {
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction);
    Image image = Image::Make(16, 10, 8, 1);
    Fill(image);
    // The move changes part of the source rectangle itself, so the result has to be held against
    // the pixels as they were before.
    Image was = image;
    // Overlapping rectangles, the destination below and right, or above
    // and left, of the source.
    const ZerudClipParam p = direction > 0 ? ClipBlock(4, 3, 2, 1, 8, 6) : ClipBlock(2, 1, 4, 3, 8, 6);
    ASSERT_EQ(ClipView(image.Info(), image.Info(), &p), kZerudOk);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(image.Row(p.dstY + y)[p.dstX + x], was.Row(p.y + y)[p.x + x]) << x << "," << y;
  }
}

TEST(ClipView, RefusesRectanglesOutsideEitherImageAndUnlikeImages) {
  Image src = Image::Make(20, 9, 8, 1);
  Image dst = Image::Make(12, 6, 8, 1);
  struct Case {
    const char* what;
    ZerudClipParam p;
    int32_t rc;
  };
  // Each row breaks a limit of the 20 x 9 source or the 12 x 6 destination: 14 + 7 = 21 columns, 5
  // + 5 = 10 lines, 6 + 7 = 13 columns, 3 + 4 = 7 lines. In the last row 5 + 0x7FFFFFFF exceeds 32
  // signed bits. That width is too large for the destination as well, yet the source's code is
  // expected.
  const Case cases[] = {
      {"beyond the source's right", ClipBlock(0, 0, 14, 0, 7, 2), kZerudBadBlock},
      {"beyond the source's bottom", ClipBlock(0, 0, 0, 5, 2, 5), kZerudBadBlock},
      {"beyond the destination", ClipBlock(6, 0, 0, 0, 7, 2), kZerudTooSmall},
      {"below the destination", ClipBlock(0, 3, 0, 0, 2, 4), kZerudTooSmall},
      {"negative origin", ClipBlock(0, 0, -1, 0, 2, 2), kZerudBadBlock},
      {"no width", ClipBlock(0, 0, 0, 0, 0, 2), kZerudBadBlock},
      {"a width that overflows", ClipBlock(0, 0, 5, 0, 0x7FFFFFFF, 2), kZerudBadBlock},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipView(dst.Info(), src.Info(), &c.p), c.rc) << c.what;
    EXPECT_EQ(IpGetLastError(), c.rc) << c.what;
  }
  // This rectangle lies inside all the images used below, so a refusal can come only from their
  // unlike formats.
  const ZerudClipParam fits = ClipBlock(0, 0, 0, 0, 4, 4);
  Image colour = Image::Make(12, 6, 8, 3);
  EXPECT_EQ(ClipView(colour.Info(), src.Info(), &fits), kZerudBadImage) << "other samples";
  Image bw = Image::Make(12, 6, 1, 1);
  EXPECT_EQ(ClipView(bw.Info(), src.Info(), &fits), kZerudBadImage) << "other bits";
  // The call before failed, so the last error checked next must have been replaced by this
  // success.
  EXPECT_EQ(ClipView(dst.Info(), src.Info(), &fits), kZerudOk);
  EXPECT_EQ(IpGetLastError(), kZerudOk);
}

TEST(ToGrayRect, GivesTheLuminanceOfColourAndCopiesGrey) {
  struct Case {
    const char* what;
    int samples;
    bool planar;
  };
  for (const Case& c : {Case{"pixels", 3, false}, Case{"planes", 3, true}, Case{"grey", 1, false}}) {
    SCOPED_TRACE(c.what);
    Image src = Image::Make(5, 2, 8, c.samples, c.planar);
    // Red, green, blue, white and a mix in line 0; their halves in line 1.
    const uint8_t px[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {100, 50, 200}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x)
        for (int s = 0; s < c.samples; ++s) {
          const uint8_t v = uint8_t(px[x][s] >> y);
          if (c.planar)
            src.Row(y, s)[x] = v;
          else
            src.Row(y)[x * c.samples + s] = v;
        }
    Image dst = Image::Make(5, 2, 8, 1);
    const ZerudToGrayParam p{sizeof p, 0};
    ASSERT_EQ(ToGrayRect(dst.Info(), src.Info(), &p), kZerudOk);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) {
        const int r = px[x][0] >> y, g = px[x][1] >> y, b = px[x][2] >> y;
        // The weights add up to 256, so white stays 255, and 128 rounds to the nearest: the mix
        // 100, 50, 200 gives 21128 >> 8 = 82.
        const int expected = c.samples == 1 ? r : (77 * r + 150 * g + 29 * b + 128) >> 8;
        EXPECT_EQ(dst.Row(y)[x], expected) << x << "," << y;
      }
  }
}

TEST(ToGrayRect, TurnsAColourPageGreyInPlace) {
  Image page = Image::Make(6, 4, 8, 3);
  Fill(page);
  // The reference result is made from a second buffer. Info() points the copied block at that
  // buffer, where a plain copy would still hold the page's address.
  Image copy = page;
  Image expected = Image::Make(6, 4, 8, 1);
  const ZerudToGrayParam p{sizeof p, 0};
  ASSERT_EQ(ToGrayRect(expected.Info(), copy.Info(), &p), kZerudOk);
  // The grey rows over the colour lines: the page's own buffer, 8 bits.
  ZerudImageInfo grey = *page.Info();
  grey.samplesPerPixel = 1;
  grey.bytesPerLine = expected.info.bytesPerLine;
  ASSERT_EQ(ToGrayRect(&grey, page.Info(), &p), kZerudOk);
  // The offset is worked out by hand because page.Row would still step by the colour line's
  // length. Only the 6 pixels are compared, not the padding.
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(0, std::memcmp(page.bytes.data() + size_t(y) * size_t(grey.bytesPerLine), expected.Row(y), 6))
        << y;
}

TEST(ToGrayRect, RefusesABadBlockAndADestinationThatCannotHoldThePage) {
  Image src = Image::Make(8, 4, 8, 3);
  const ZerudToGrayParam p{sizeof p, 0};
  // Each destination has a single fault against the 8 x 4 page: one column short, one line short,
  // or three samples.
  Image narrow = Image::Make(7, 4, 8, 1), shortDst = Image::Make(8, 3, 8, 1), colour = Image::Make(8, 4, 8, 3);
  EXPECT_EQ(ToGrayRect(narrow.Info(), src.Info(), &p), kZerudTooSmall);
  EXPECT_EQ(ToGrayRect(shortDst.Info(), src.Info(), &p), kZerudTooSmall);
  EXPECT_EQ(ToGrayRect(colour.Info(), src.Info(), &p), kZerudUnsupported) << "a colour destination";
  Image bw = Image::Make(8, 4, 1, 1), grey = Image::Make(8, 4, 8, 1);
  EXPECT_EQ(ToGrayRect(grey.Info(), bw.Info(), &p), kZerudUnsupported) << "a 1-bit source";
  const ZerudToGrayParam bad{sizeof bad + 4, 0};
  EXPECT_EQ(ToGrayRect(grey.Info(), src.Info(), &bad), kZerudBadBlock);
  EXPECT_EQ(ToGrayRect(grey.Info(), src.Info(), nullptr), kZerudBadBlock);
  EXPECT_EQ(IpGetLastError(), kZerudBadBlock);
}

}  // namespace
