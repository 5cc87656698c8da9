// Tone tables and show-through erasure: the per-pixel functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

// Checks the tone and page-judging calls of zerud.h on small inputs whose right answers can be
// worked out by hand. GetGammaData reshapes a table in place, so its tests mostly start from the
// table made here, where each level maps to itself; GammaFuncEx and GammaFunc16Ex carry pixels
// through tables the tests fill themselves. NegaPosiJudge and Hist2Brightness work from histograms
// and return either their answer or an error code. No test leaves anything behind for another.
std::array<uint8_t, 256> Identity() {
  std::array<uint8_t, 256> t;
  std::iota(t.begin(), t.end(), 0);
  return t;
}

// The fifth argument is added to each entry and the sum held at 255: with 40, entry 100 becomes
// 140 and 250 would be 290. The last argument sets the steepness: 4 changes nothing, 7 widens the
// distance between entries 60 and 200, and 1 narrows it.
TEST(ZerudGamma, NeutralSettingsKeepTheIdentityAndSettingsMoveIt) {
  auto t = Identity();
  ASSERT_EQ(GetGammaData(t.data(), 256, 8, 8, 0, 4), kZerudOk);
  EXPECT_EQ(t, Identity());
  auto bright = Identity();
  ASSERT_EQ(GetGammaData(bright.data(), 256, 8, 8, 40, 4), kZerudOk);
  EXPECT_EQ(bright[100], 140);
  EXPECT_EQ(bright[250], 255);
  auto steep = Identity(), flat = Identity();
  ASSERT_EQ(GetGammaData(steep.data(), 256, 24, 24, 0, 7 | 0x10000), kZerudOk);
  ASSERT_EQ(GetGammaData(flat.data(), 256, 24, 24, 0, 1), kZerudOk);
  EXPECT_GT(steep[200] - steep[60], 200 - 60);
  EXPECT_LT(flat[200] - flat[60], 200 - 60);
  for (int i = 1; i < 256; ++i) EXPECT_GE(steep[size_t(i)], steep[size_t(i) - 1]);
}

// Each call spoils one argument of a call that would succeed, so the refusal can only come from
// that argument. One table serves nearly all of them, so the comparison at the end catches a write
// by any.
TEST(ZerudGamma, BadArgumentsAreRefused) {
  auto t = Identity();
  EXPECT_EQ(GetGammaData(nullptr, 256, 8, 8, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 255, 8, 8, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 10, 8, 0, 4), kZerudBadBlock);
  // The table holds only 256 entries, so this length has to be refused before anything is written,
  // or the call would run past its end.
  EXPECT_EQ(GetGammaData(t.data(), 1024, 8, 8, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 8, 8 | 0x400, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 8, 8, 0x10000 + 128, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 8, 3, 0, 4), kZerudBadBlock);
  EXPECT_EQ(GetGammaData(t.data(), 256, 8, 8, 200, 4), kZerudBadBlock);
  EXPECT_EQ(t, Identity()) << "nothing written on refusal";
}

// With every sample at 100 the three tables give 155, 50 and 7, so a colour sent through another's
// table shows at once.
TEST(ZerudGamma, EachColourThroughItsTableInEveryLayout) {
  std::array<uint8_t, 256> r, g, b;
  for (int i = 0; i < 256; ++i) {
    r[size_t(i)] = uint8_t(255 - i);
    g[size_t(i)] = uint8_t(i / 2);
    b[size_t(i)] = 7;
  }
  ZerudGammaParam p{sizeof(ZerudGammaParam), {r.data(), g.data(), b.data()}};
  for (bool planar : {false, true}) {
    Image im = Image::Make(5, 3, 8, 3, planar);
    std::fill(im.bytes.begin(), im.bytes.end(), uint8_t(100));
    ZerudImageInfo a = *im.Info(), c = a;
    ASSERT_EQ(GammaFuncEx(&a, &c, &p), kZerudOk);
    const uint8_t* red = im.Row(2, 0);
    const uint8_t* green = planar ? im.Row(2, 1) : red + 1;
    const uint8_t* blue = planar ? im.Row(2, 2) : red + 2;
    // Distance between two samples of one colour: next to each other in a plane, three bytes apart
    // when interleaved. 4 * step is then the last of the row's five pixels.
    const size_t step = planar ? 1 : 3;
    EXPECT_EQ(red[4 * step], 155);
    EXPECT_EQ(green[4 * step], 50);
    EXPECT_EQ(blue[4 * step], 7);
  }
  Image grey = Image::Make(5, 3, 8, 1);
  ZerudGammaParam greyOnly{sizeof(ZerudGammaParam), {r.data(), nullptr, nullptr}};
  ASSERT_EQ(GammaFuncEx(grey.Info(), grey.Info(), &greyOnly), kZerudOk);
  // Only entry 0 of this table holds 255, so the check counts on a new image's samples being 0.
  EXPECT_EQ(grey.Row(1)[3], 255);
  Image colour = Image::Make(5, 3, 8, 3);
  EXPECT_EQ(GammaFuncEx(colour.Info(), colour.Info(), &greyOnly), kZerudBadBlock)
      << "colour needs three tables";
}

// Every byte of rows of many widths (a vector's worth and its parts,
// several vectors and a colour's phase through them) against its table, for
// each layout, with one curve in three tables, three curves and one table
// thrice, in place and into a second image.
TEST(ZerudGamma, EveryByteOfRowsOfAnyWidthGoesThroughItsColoursTable) {
  // Each of the three curves sends different inputs to different outputs, so a lookup by the wrong
  // sample value cannot pass. The first wraps at 256: 40 gives 283, stored as 27.
  std::array<uint8_t, 256> t0, t1, t2, t0Copy;
  for (int i = 0; i < 256; ++i) {
    t0[size_t(i)] = uint8_t(i * 7 + 3);
    t1[size_t(i)] = uint8_t(255 - i);
    t2[size_t(i)] = uint8_t(i ^ 0x5A);
  }
  t0Copy = t0;
  struct Tables {
    const char* name;
    uint8_t* r;
    uint8_t* g;
    uint8_t* b;
  };
  const Tables tableSets[] = {{"three curves", t0.data(), t1.data(), t2.data()},
                              {"one curve in three tables", t0.data(), t0Copy.data(), t0.data()},
                              {"red and green alike", t0.data(), t0Copy.data(), t2.data()},
                              {"one table thrice", t1.data(), t1.data(), t1.data()}};
  struct Layout {
    int samples;
    bool planar;
  };
  const Layout layouts[] = {{1, false}, {3, false}, {3, true}};
  for (const Tables& tables : tableSets) {
    for (const Layout& layout : layouts) {
      // In interleaved colour 21 and 22 pixels make 63 and 66 bytes, either side of 64, and 43
      // make 129, just past 128.
      for (int width : {1, 2, 21, 22, 23, 43, 64, 65, 127, 200, 1001}) {
        for (bool inPlace : {true, false}) {
          SCOPED_TRACE(std::string(tables.name) + " samples " + std::to_string(layout.samples) +
                       (layout.planar ? " planar" : "") + " width " + std::to_string(width) +
                       (inPlace ? " in place" : " apart"));
          Image src = Image::Make(width, 3, 8, layout.samples, layout.planar);
          for (size_t i = 0; i < src.bytes.size(); ++i) src.bytes[i] = uint8_t(i * 131 + i / 7);
          const Image before = src;
          Image dst = inPlace ? Image{} : Image::Make(width, 3, 8, layout.samples, layout.planar);
          if (!inPlace) std::fill(dst.bytes.begin(), dst.bytes.end(), uint8_t(0xEE));
          const Image dstBefore = dst;
          ZerudGammaParam p{sizeof(ZerudGammaParam), {tables.r, tables.g, tables.b}};
          ZerudImageInfo in = *src.Info();
          ZerudImageInfo out = inPlace ? in : *dst.Info();
          ASSERT_EQ(GammaFuncEx(&out, &in, &p), kZerudOk);
          const std::vector<uint8_t>& got = inPlace ? src.bytes : dst.bytes;
          const uint8_t* colourTables[3] = {tables.r, tables.g, tables.b};
          const int planes = layout.planar ? 3 : 1;
          // Bytes of a line that hold samples: 22 colour pixels make 66 interleaved but 22 in each
          // plane's line. What lies beyond, up to the stride, is padding.
          const size_t rowSamples = size_t(width) * size_t(layout.planar ? 1 : layout.samples);
          const size_t stride = size_t(in.bytesPerLine);
          for (size_t i = 0; i < got.size(); ++i) {
            // Planes follow each other a line at a time.
            const size_t line = i / stride, at = i % stride;
            const int plane = planes == 1 ? 0 : int(line % 3);
            const size_t x = at;
            // Interleaved rows begin with red, so the position alone tells the colour: byte 65 is
            // blue, as 65 % 3 is 2.
            const uint8_t* table = layout.samples == 1 ? tables.r
                                   : layout.planar   ? colourTables[plane]
                                                     : colourTables[x % 3];
            // Padding must keep what it held: the source's own pattern in place, the 0xEE fill in
            // a second image.
            const uint8_t expected = x < rowSamples ? table[before.bytes[i]]
                                     : inPlace      ? before.bytes[i]
                                                    : dstBefore.bytes[i];
            ASSERT_EQ(got[i], expected) << "byte " << i;
          }
          if (!inPlace) {
            EXPECT_EQ(src.bytes, before.bytes) << "the source is only read";
          }
        }
      }
    }
  }
}

// Entries are byte values even in long tables, so brightness moves them on the 0 to 255 scale:
// entry 1600 of the ramp holds 100 and becomes 120, and 200 less 50 gives 150.
TEST(ZerudGamma, LongTablesAndTheDriversModeWords) {
  // A 12-bit ramp of byte values: the curve works on what each entry holds.
  std::vector<uint8_t> ramp(4096);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i / 16);
  ASSERT_EQ(GetGammaData(ramp.data(), 4096, 12, 8, 20, 4), kZerudOk);
  EXPECT_EQ(ramp[100 * 16], 120);
  std::vector<uint8_t> wide(65536, 200);
  ASSERT_EQ(GetGammaData(wide.data(), 65536, 48, 8 | 0x100, -50, 4), kZerudOk);
  EXPECT_EQ(wide[65535], 150);
  // A negative page's brightness works the other way: complemented after,
  // the page still comes out brighter.
  auto negative = Identity();
  // With 0x10000 added the brightness is subtracted: 100 becomes 70. Complemented, 70 is 185,
  // which is 30 above the 155 that 100 would have given.
  ASSERT_EQ(GetGammaData(negative.data(), 256, 8, 8, 30 + 0x10000, 4), kZerudOk);
  EXPECT_EQ(negative[100], 70);
  EXPECT_EQ(uint8_t(~negative[100]), uint8_t(~100) + 30);
  // Text enhancement keeps the grey curve for line art; plain line art is
  // steeper.
  auto text = Identity(), lineArt = Identity();
  ASSERT_EQ(GetGammaData(text.data(), 256, 8, 1 | 0x200, 0, 4), kZerudOk);
  ASSERT_EQ(GetGammaData(lineArt.data(), 256, 8, 1, 0, 4), kZerudOk);
  EXPECT_EQ(text, Identity());
  EXPECT_GT(lineArt[200], 200);
}

TEST(ZerudGamma16, MapsTwelveAndSixteenBitSamplesThroughLongTables) {
  std::vector<uint8_t> t16(65536), t12(4096), g12(4096), b12(4096);
  // The shift binds before the exclusive or, so an entry is its index's high byte complemented:
  // 0x12FF gives 0xED.
  for (size_t i = 0; i < t16.size(); ++i) t16[i] = uint8_t(i >> 8 ^ 0xFF);
  for (size_t i = 0; i < t12.size(); ++i) {
    t12[i] = uint8_t(i >> 4);
    g12[i] = uint8_t(i & 0xFF);
    b12[i] = 9;
  }
  // 16-bit grey narrowed to 8 bits in place.
  Image grey = Image::Make(3, 2, 16, 1);
  const uint16_t values[3] = {0x0000, 0x12FF, 0xFFFF};
  for (int y = 0; y < 2; ++y) std::memcpy(grey.Row(y), values, sizeof values);
  // Both descriptions share the same pixels, but the destination's rows are 8-bit and 4 bytes
  // apart. Output is narrower than input, so writing never gets ahead of reading.
  ZerudImageInfo src = *grey.Info(), dst = src;
  dst.bitsPerSample = 8;
  dst.bytesPerLine = 4;
  ZerudGammaParam p16{sizeof(ZerudGammaParam), {t16.data(), nullptr, nullptr}};
  ASSERT_EQ(GammaFunc16Ex(&dst, &src, &p16), kZerudOk);
  for (int y = 0; y < 2; ++y) {
    const uint8_t* row = grey.bytes.data() + y * 4;
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0xED);
    EXPECT_EQ(row[2], 0x00);
  }
  // 12-bit colour: each sample through its own table, the bits above 12 not
  // counted.
  Image colour = Image::Make(2, 1, 16, 3);
  const uint16_t rgb[6] = {0x0123, 0x0456, 0x0789, 0xF123, 0x0FFF, 0x0000};
  std::memcpy(colour.Row(0), rgb, sizeof rgb);
  ZerudImageInfo in = *colour.Info();
  // The samples still take 16 bits each; only the description calls them 12-bit. 0xF123 must
  // therefore look up entry 0x123, inside the 4096-entry table, and give 0x12 like the first
  // pixel.
  in.bitsPerSample = 12;
  Image out = Image::Make(2, 1, 8, 3);
  ZerudGammaParam p12{sizeof(ZerudGammaParam), {t12.data(), g12.data(), b12.data()}};
  ASSERT_EQ(GammaFunc16Ex(out.Info(), &in, &p12), kZerudOk);
  const uint8_t expected[6] = {0x12, 0x56, 9, 0x12, 0xFF, 9};
  EXPECT_TRUE(std::equal(expected, expected + 6, out.Row(0)));
  // 8-bit sources belong to GammaFuncEx; a destination row longer than its
  // source row over the same pixels would overtake it.
  Image eight = Image::Make(4, 1, 8, 1);
  EXPECT_EQ(GammaFunc16Ex(eight.Info(), eight.Info(), &p16), kZerudUnsupported);
  ZerudImageInfo over = *grey.Info();
  over.bitsPerSample = 8;
  over.bytesPerLine = 12;
  over.lines = 1;
  ZerudImageInfo whole = *grey.Info();
  whole.lines = 1;
  EXPECT_EQ(GammaFunc16Ex(&over, &whole, &p16), kZerudTooSmall);
  ZerudGammaParam short16{sizeof(ZerudGammaParam) - 8, {t16.data(), nullptr, nullptr}};
  EXPECT_EQ(GammaFunc16Ex(&dst, &src, &short16), kZerudBadBlock);
  EXPECT_EQ(GammaFunc16Ex(out.Info(), &in, &p16), kZerudBadBlock) << "colour needs three tables";
}

// A histogram of 256 levels with `paper` pixels at one level and `ink` at
// another.
std::array<uint32_t, 256> TwoLevels(uint8_t paperLevel, uint32_t paper, uint8_t inkLevel, uint32_t ink) {
  std::array<uint32_t, 256> h{};
  h[paperLevel] += paper;
  h[inkLevel] += ink;
  return h;
}

TEST(ZerudExposure, JudgesThePolarityByThePagesBulk) {
  auto positive = TwoLevels(200, 900, 30, 100), negative = TwoLevels(40, 900, 220, 100);
  ZerudNegaPosiParam p{sizeof p, 0, positive.data(), 256, {}};
  EXPECT_EQ(NegaPosiJudge(&p), 0);
  p.counts = negative.data();
  EXPECT_EQ(NegaPosiJudge(&p), 1);
  std::vector<uint32_t> wide(4096);
  wide[40 * 16] = 10;
  p.counts = wide.data();
  p.entries = 4096;
  EXPECT_EQ(NegaPosiJudge(&p), 1) << "levels read on the 12-bit scale";
  p.entries = 300;
  EXPECT_EQ(NegaPosiJudge(&p), kZerudBadBlock);
  // Put right again so that the size alone is at fault; p is reused and carries each change on to
  // the next check.
  p.entries = 256;
  p.size = 24;
  EXPECT_EQ(NegaPosiJudge(&p), kZerudBadBlock);
  EXPECT_EQ(NegaPosiJudge(nullptr), kZerudBadBlock);
}

// The answer is a brightness with 128 as neutral, moved by 235 less the level of the paper, which
// has 800 of the 1000 pixels: 180 gives 183, and a faint of -10 lowers that to 173.
TEST(ZerudExposure, BringsThePaperToWhite) {
  auto page = TwoLevels(180, 800, 40, 200);
  ZerudExposureParam p{sizeof p, 0, page.data(), 256, {}, 2, 0, 0};
  // Paper at 180 goes to 235: 55 above neutral.
  EXPECT_EQ(Hist2Brightness(&p), 128 + 55);
  p.faint = -10;
  EXPECT_EQ(Hist2Brightness(&p), 128 + 45);
  // A negative's paper is dark; it is delivered complemented.
  auto negative = TwoLevels(60, 800, 230, 200);
  p.counts = negative.data();
  p.faint = 0;
  p.positive = 1;
  // Complemented, paper at 60 becomes 195, which is 40 short of 235, so the answer is 168.
  EXPECT_EQ(Hist2Brightness(&p), 128 + 235 - (255 - 60));
  // Held to the brightness scale.
  auto black = TwoLevels(0, 1000, 0, 0);
  p.counts = black.data();
  p.positive = 2;
  EXPECT_EQ(Hist2Brightness(&p), 255);
  std::array<uint32_t, 256> empty{};
  p.counts = empty.data();
  EXPECT_EQ(Hist2Brightness(&p), 128);
  // Above, 1 stood for a negative and 2 for a positive; 0 is neither and is refused.
  p.positive = 0;
  EXPECT_EQ(Hist2Brightness(&p), kZerudBadBlock);
  p.positive = 2;
  p.size = 28;
  EXPECT_EQ(Hist2Brightness(&p), kZerudBadBlock);
  p.size = sizeof p;
  p.counts = nullptr;
  EXPECT_EQ(Hist2Brightness(&p), kZerudBadBlock);
}

// The four pixels start at out[0], out[3], out[6] and out[9]. The first one's channels differ by 3
// and it goes to white; the third one's differ by 50 and it stays, though its red is lighter.
TEST(ZerudEraseBackPage, LightUncolouredMarksBecomePaperWhite) {
  Image im = Image::Make(4, 1, 8, 3);
  const uint8_t pixels[4][3] = {
      {215, 215, 212},  // show-through: light grey
      {40, 40, 40},     // print on this side: dark
      {230, 180, 180},  // a pale colour: kept
      {190, 190, 190},  // darker grey: partly lifted at level 4
  };
  for (int x = 0; x < 4; ++x) std::copy_n(pixels[x], 3, im.Row(0) + 3 * x);
  ZerudEraseBackPageParam p{sizeof(ZerudEraseBackPageParam), 4, 30};
  ASSERT_EQ(EraseBackPage(im.Info(), im.Info(), &p), 1);
  const uint8_t* out = im.Row(0);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[3], 40);
  EXPECT_EQ(out[6], 230);
  EXPECT_EQ(out[7], 180);
  EXPECT_GT(out[9], 190);
  EXPECT_LT(out[9], 255);
  // A weaker level leaves the light grey as it was.
  Image weak = Image::Make(1, 1, 8, 3);
  // 195 is lighter than the 190 that level 4 lifts, so the difference here comes from the level.
  std::fill_n(weak.Row(0), 3, uint8_t(195));
  ZerudEraseBackPageParam level1{sizeof(ZerudEraseBackPageParam), 1, 30};
  ASSERT_EQ(EraseBackPage(weak.Info(), weak.Info(), &level1), 1);
  EXPECT_EQ(weak.Row(0)[0], 195);
}

// Success is 1 here, so 0 is failure: for a block size 4 bytes too large, for images of one and
// two lines, and for a null first image.
TEST(ZerudEraseBackPage, FailureIsZero) {
  Image im = Image::Make(4, 1, 8, 3);
  ZerudEraseBackPageParam p{sizeof(ZerudEraseBackPageParam) + 4, 4, 30};
  EXPECT_EQ(EraseBackPage(im.Info(), im.Info(), &p), 0);
  p.size = sizeof(ZerudEraseBackPageParam);
  Image other = Image::Make(4, 2, 8, 3);
  EXPECT_EQ(EraseBackPage(other.Info(), im.Info(), &p), 0);
  EXPECT_EQ(EraseBackPage(nullptr, im.Info(), &p), 0);
}

}  // namespace
