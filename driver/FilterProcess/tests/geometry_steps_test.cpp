// The geometry steps: the scale's distribution tables and pixels (growing,
// shrinking, and one of each), the mirror and the quarter turn of a page
// fed sideways, exact on small pages; the 12-bit unpacking on hand-made
// packed lines, odd counts among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageStretch.h"
#include "FilterProcess/ImageTurn.h"
#include "FilterProcess/Unpack12.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "filter_test_pages.h"
#include "kit/pixerr.h"

namespace {

using Image = std::unique_ptr<CImageInfo>;

using filtertest::kWhole;
constexpr uint32_t kAutoSizeBit = 1u << 3, kFrontBit = 1u << 11, kQuarterBit = 1u << 22, kMirrorBit = 1u << 27;

Image Grey(int w, int h, const std::vector<int>& pixels) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(w, h, 8, 1, kLineInterleaved);
  std::memset(image->GetPtr(), 0, image->Size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      filtertest::PixelRow(*image, y)[x] = uint8_t(pixels[size_t(y * w + x)]);
  image->SetResolution(300, 300);
  return image;
}

std::vector<int> Pixels(const CImageInfo& image) {
  std::vector<int> out;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      out.push_back(image.GetPtr()[size_t(y) * size_t(image.Sync()) + size_t(x)]);
  return out;
}

// A 1-bit page from lines of '#' (set) and '.' (clear).
Image Bilevel(const std::vector<std::string>& lines) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(int(lines[0].size()), int(lines.size()), 1, 1, kLineInterleaved);
  std::memset(image->GetPtr(), 0, image->Size());
  for (size_t y = 0; y < lines.size(); ++y)
    for (size_t x = 0; x < lines[y].size(); ++x)
      if (lines[y][x] == '#') image->GetPtr()[y * size_t(image->Sync()) + x / 8] |= uint8_t(0x80 >> (x % 8));
  image->SetResolution(300, 300);
  return image;
}

std::vector<std::string> Lines(const CImageInfo& image) {
  std::vector<std::string> out;
  for (int y = 0; y < image.Height(); ++y) {
    std::string line;
    for (int x = 0; x < image.Width(); ++x)
      line += (image.GetPtr()[size_t(y) * size_t(image.Sync()) + size_t(x / 8)] & (0x80 >> (x % 8))) ? '#' : '.';
    out.push_back(line);
  }
  return out;
}

void Scaled(TIP& tip, TIPRational across, TIPRational along) {
  tip.ratImageWidthPercentage = across;
  tip.ratImageLengthPercentage = along;
}

int CodeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (int code) {
    return code;
  }
  return 0;
}

// --- Distribution tables and scaling

TEST(StretchTables, KnownTablesAsTheWalkHandsThemOut) {
  struct Case {
    int n, a;
    std::vector<int32_t> starts;
  };
  const Case cases[] = {
      {8, 4, {2, 2, 2, 2}}, {5, 3, {2, 2, 1}}, {7, 3, {2, 3, 2}}, {150, 100, {2, 1, 2, 1}},
      {1, 1, {1}},          {5, 1, {5}},       {4, 4, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> table = geometry::DistributionTable(c.n, c.a);
    ASSERT_EQ(table.size(), size_t(c.a)) << c.n << "/" << c.a;
    EXPECT_EQ(std::vector<int32_t>(table.begin(), table.begin() + long(c.starts.size())), c.starts)
        << c.n << "/" << c.a;
  }
  EXPECT_TRUE(geometry::DistributionTable(0, 3).empty());
  EXPECT_TRUE(geometry::DistributionTable(3, 0).empty());
}

// Every table of n units over a slots (n >= a) hands out all n and leaves
// no slot empty. The walk ties the first unit to the first slot and the
// last to the last, so the slots between take (n - 1) / (a - 1) each,
// rounded either way; the first takes one or two, and the last gives back
// the first's extra one. (Shares of n / a would be a different scale: a
// line of 8 made 2 is 2 + 6, not 4 + 4.)
TEST(StretchTables, EveryTableHandsOutAllUnitsAndLeavesNoSlotEmpty) {
  for (int a = 1; a <= 120; ++a)
    for (int n = a; n <= 3 * a + 7; ++n) {
      const std::vector<int32_t> table = geometry::DistributionTable(n, a);
      ASSERT_EQ(table.size(), size_t(a));
      ASSERT_EQ(std::accumulate(table.begin(), table.end(), 0), n) << n << "/" << a;
      if (a == 1) continue;
      const int low = (n - 1) / (a - 1), high = (n - 1 + a - 2) / (a - 1);
      ASSERT_TRUE(table[0] == 1 || table[0] == 2) << n << "/" << a;
      for (int i = 1; i + 1 < a; ++i)
        ASSERT_TRUE(table[size_t(i)] >= low && table[size_t(i)] <= high) << n << "/" << a << " slot " << i;
      const int32_t last = table[size_t(a - 1)];
      ASSERT_TRUE(last >= std::max(low - 1, 1) && last <= high) << n << "/" << a;
    }
}

TEST(FltStretch, DoublingRepeatsEveryPixelAndLine) {
  SDK_DRIVERC d;
  TIP tip;
  Scaled(tip, {2, 1}, {200, 100});
  tip.lScannerState = kAutoSizeBit;
  tip.lXPosition = 10, tip.lYPosition = 7;
  std::vector<int> pixels(100 * 100);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = int((i * 37 + i / 100 * 11) % 256);
  Image source = Grey(100, 100, pixels);
  source->SetResolution(300, 200);
  source->SetPolarityFlag(true);
  Image out = d.FltStretch(Grey(100, 100, pixels), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Width(), 200);
  ASSERT_EQ(out->Height(), 200);
  const std::vector<int> got = Pixels(*out);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (got[size_t(y * 200 + x)] != pixels[size_t(y / 2 * 100 + x / 2)]) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(out->XResolution(), 600);
  EXPECT_EQ(tip.lXPosition, 20);
  EXPECT_EQ(tip.lYPosition, 14);
  EXPECT_EQ(tip.lAddScaleWidth, 200);
  EXPECT_EQ(tip.lAddScaleLength, 200);

  // The resolution and polarity follow the page; without automatic size
  // the record keeps its positions.
  TIP plain;
  Scaled(plain, {3, 2}, {1, 2});
  plain.lXPosition = 10;
  out = d.FltStretch(std::move(source), &plain, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Width(), 150);
  EXPECT_EQ(out->Height(), 50);
  EXPECT_EQ(out->XResolution(), 450);
  EXPECT_EQ(out->YResolution(), 100);
  EXPECT_TRUE(out->Polarity());
  EXPECT_EQ(plain.lXPosition, 10);
  EXPECT_EQ(plain.lAddScaleWidth, 0);
}

// Shrinking averages: across first (rounded), then along (rounded).
TEST(FltStretch, ShrinkingAveragesWithTheRoundingOfEachDirection) {
  SDK_DRIVERC d;
  TIP tip;
  Scaled(tip, {1, 2}, {1, 2});
  // Blocks of 2 x 2: (0+1+2+4) = 7 -> (7 + 1) / 2 = 4 across, (4 + 1) / 2 = 2.
  Image out = d.FltStretch(Grey(4, 2, {0, 1, 10, 20, 2, 4, 30, 41}), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Width(), 2);
  ASSERT_EQ(out->Height(), 1);
  // Column sums 2, 5 -> (7 + 1) / 2 = 4 -> (4 + 1) / 2 = 2; 40, 61 -> 101 -> 51 -> 26.
  EXPECT_EQ(Pixels(*out), (std::vector<int>{2, 26}));
  // 5 to 3 across takes 2, 2 and 1 pixels.
  Scaled(tip, {3, 5}, {1, 1});
  out = d.FltStretch(Grey(5, 1, {10, 20, 30, 41, 200}), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(Pixels(*out), (std::vector<int>{15, 36, 200}));
}

// One direction grows while the other shrinks: each keeps its own rule.
TEST(FltStretch, GrowingOneWayAndShrinkingTheOther) {
  SDK_DRIVERC d;
  TIP tip;
  Scaled(tip, {2, 1}, {1, 2});
  Image out = d.FltStretch(Grey(2, 2, {10, 100, 21, 201}), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Width(), 4);
  ASSERT_EQ(out->Height(), 1);
  EXPECT_EQ(Pixels(*out), (std::vector<int>{16, 16, 151, 151}));
  Scaled(tip, {1, 2}, {2, 1});
  out = d.FltStretch(Grey(2, 1, {10, 21}), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(Pixels(*out), (std::vector<int>{16, 16}));
}

TEST(FltStretch, WhenItLeavesThePageAndWhatItRefuses) {
  SDK_DRIVERC d;
  TIP tip;
  Scaled(tip, {3, 3}, {7, 7});
  Image page = Grey(3, 3, std::vector<int>(9, 5));
  CImageInfo* kept = page.get();
  page = d.FltStretch(std::move(page), &tip, kWhole, nullptr);
  EXPECT_EQ(page.get(), kept) << "a scale of one";
  Scaled(tip, {2, 1}, {1, 1});
  page = d.FltStretch(std::move(page), &tip, 3, nullptr);
  EXPECT_EQ(page.get(), kept) << "a block is not scaled";
  Scaled(tip, {4, 3}, {1, 1});  // 3 x 4 / 3 = 4 ... one more column
  Image bilevel = Bilevel({"#.#", "..."});
  EXPECT_EQ(CodeOf([&] { d.FltStretch(std::move(bilevel), &tip, kWhole, nullptr); }), PIX_ERR_SOFTWARE);
  Scaled(tip, {1, 0}, {1, 1});
  EXPECT_EQ(CodeOf([&] { d.FltStretch(Grey(3, 3, std::vector<int>(9, 5)), &tip, kWhole, nullptr); }),
            PIX_ERR_SOFTWARE)
      << "no denominator";
  Scaled(tip, {1, 10}, {1, 1});
  EXPECT_EQ(CodeOf([&] { d.FltStretch(Grey(3, 3, std::vector<int>(9, 5)), &tip, kWhole, nullptr); }),
            PIX_ERR_SOFTWARE)
      << "nothing left of the width";
}

// --- The outline mask

// A sheet on the dark paper path: everything outside it, and the sheet's
// edge 0.8 mm in, is painted white; what the sheet holds further in stays.
TEST(FltMask, PaintsWhatLiesOutsideTheSheet) {
  filtertest::MakerLibraries libraries;
  SDK_DRIVERC d;
  auto page = [](int left, int top, int right, int bottom) {
    Image p = filtertest::Grey(600, 800, 10);
    for (int y = top; y < bottom; ++y)
      std::memset(filtertest::PixelRow(*p, y) + left, 230, size_t(right - left));
    for (int y = 150; y < 160; ++y) std::memset(filtertest::PixelRow(*p, y) + 150, 30, 50);
    return p;
  };
  auto at = [](const CImageInfo& p, int x, int y) { return int(p.GetPtr()[size_t(y) * size_t(p.Sync()) + size_t(x)]); };
  TIP tip;
  tip.lFilterCropDetect = 1;
  tip.XResolution = tip.YResolution = {600, 2};
  Image sheet = page(100, 100, 500, 700);
  sheet->SetResolution(0, 0);
  sheet = d.FltMask(std::move(sheet), &tip, kWhole, nullptr);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->XResolution(), 300) << "the record's resolution";
  // -800 micrometres at 300 dpi: 9 pixels into the sheet.
  struct Probe {
    int x, y, value;
  };
  const Probe probes[] = {{50, 50, 255},   {99, 400, 255},  {108, 400, 255}, {109, 400, 230}, {490, 400, 230},
                          {491, 400, 255}, {300, 108, 255}, {300, 109, 230}, {300, 690, 230}, {300, 691, 255},
                          {160, 155, 30},  {599, 799, 255}};
  for (const Probe& p : probes) EXPECT_EQ(at(*sheet, p.x, p.y), p.value) << p.x << "," << p.y;

  // Off, or a sheet below the least size (2 mm, 24 pixels): as it came.
  for (int crop : {0, 1}) {
    tip.lFilterCropDetect = crop;
    Image small = crop ? page(300, 300, 320, 320) : page(100, 100, 500, 700);
    Image copy = small->Clone();
    std::memcpy(copy->GetPtr(), small->GetPtr(), small->Size());
    small = d.FltMask(std::move(small), &tip, kWhole, nullptr);
    ASSERT_TRUE(small);
    EXPECT_EQ(std::memcmp(small->GetPtr(), copy->GetPtr(), small->Size()), 0) << crop;
  }
  // A bilevel page keeps its polarity flag and pixels when no outline is found.
  tip.lFilterCropDetect = 1;
  Image bilevel = Bilevel({"#.#.....", "........"});
  bilevel = d.FltMask(std::move(bilevel), &tip, kWhole, nullptr);
  ASSERT_TRUE(bilevel);
  EXPECT_FALSE(bilevel->Polarity());
  EXPECT_EQ(Lines(*bilevel), (std::vector<std::string>{"#.#.....", "........"}));
}

// --- Mirror and quarter turn

TEST(FltMirror, MirrorsEveryLineWhenAsked) {
  SDK_DRIVERC d;
  TIP tip;
  Image grey = Grey(3, 2, {1, 2, 3, 4, 5, 6});
  grey = d.FltMirror(std::move(grey), &tip, kWhole, nullptr);
  EXPECT_EQ(Pixels(*grey), (std::vector<int>{1, 2, 3, 4, 5, 6})) << "not asked";
  tip.lScannerState = kMirrorBit;
  grey = d.FltMirror(std::move(grey), &tip, kWhole, nullptr);
  EXPECT_EQ(Pixels(*grey), (std::vector<int>{3, 2, 1, 6, 5, 4}));
  Image bilevel = d.FltMirror(Bilevel({"##........#", ".#.#......."}), &tip, 1, nullptr);
  EXPECT_EQ(Lines(*bilevel), (std::vector<std::string>{"#........##", ".......#.#."}));
  auto deep = std::make_unique<CImageInfo>();
  deep->CreateImage(4, 2, 16, 1, kLineInterleaved);
  EXPECT_EQ(CodeOf([&] { d.FltMirror(std::move(deep), &tip, kWhole, nullptr); }), PIX_ERR_SOFTWARE);
}

TEST(FltRotate90, FrontPagesTurnClockwiseAndBackPagesTheOtherWay) {
  SDK_DRIVERC d;
  TIP tip;
  tip.lScannerState = kQuarterBit | kFrontBit;
  Image front = d.FltRotate90(Grey(3, 2, {1, 2, 3, 4, 5, 6}), &tip, kWhole, nullptr);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->Width(), 2);
  EXPECT_EQ(front->Height(), 3);
  EXPECT_EQ(Pixels(*front), (std::vector<int>{4, 1, 5, 2, 6, 3}));
  tip.lScannerState = kQuarterBit;
  Image back = d.FltRotate90(Grey(3, 2, {1, 2, 3, 4, 5, 6}), &tip, kWhole, nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(Pixels(*back), (std::vector<int>{3, 6, 2, 5, 1, 4}));
  // A 1-bit page 10 wide and 3 high: 3 pixels a line and 10 lines.
  tip.lScannerState = kQuarterBit | kFrontBit;
  Image bilevel = d.FltRotate90(Bilevel({"#........#", "..........", "....#....."}), &tip, kWhole, nullptr);
  ASSERT_TRUE(bilevel);
  EXPECT_EQ(Lines(*bilevel), (std::vector<std::string>{"..#", "...", "...", "...", "#..", "...", "...", "...",
                                                       "...", "..#"}));
  EXPECT_EQ(bilevel->XResolution(), 300);
}

TEST(FltRotate90, LeavesUnturnedPagesAndRefusesColour) {
  SDK_DRIVERC d;
  TIP tip;
  Image grey = Grey(3, 2, {1, 2, 3, 4, 5, 6});
  CImageInfo* kept = grey.get();
  grey = d.FltRotate90(std::move(grey), &tip, kWhole, nullptr);
  EXPECT_EQ(grey.get(), kept);
  tip.lScannerState = kQuarterBit;
  auto colour = std::make_unique<CImageInfo>();
  colour->CreateImage(3, 2, 8, 3, kLineInterleaved);
  EXPECT_EQ(CodeOf([&] { d.FltRotate90(std::move(colour), &tip, kWhole, nullptr); }), PIX_ERR_SOFTWARE);
}

// --- 12-bit samples

TEST(Unpack12, PairsUnpackLittleEndian) {
  const uint8_t packed[] = {0x21, 0x43, 0x65, 0xA9, 0xCB, 0xFF};
  uint16_t out[4] = {};
  Unpack12Line(out, packed, 4);
  EXPECT_EQ(out[0], 0x321);
  EXPECT_EQ(out[1], 0x654);
  EXPECT_EQ(out[2], 0xBA9);
  EXPECT_EQ(out[3], 0xFFC);
  // Three samples take 5 bytes; the last pair is half used.
  EXPECT_EQ(Packed12Bytes(3), 5u);
  EXPECT_EQ(Packed12Bytes(4), 6u);
  EXPECT_EQ(Packed12Bytes(1), 2u);
  const uint8_t odd[] = {0x21, 0x43, 0x65, 0xA9, 0x0B};
  uint16_t three[4] = {0, 0, 0, 0xEEEE};
  Unpack12Line(three, odd, 3);
  EXPECT_EQ(three[2], 0xBA9);
  EXPECT_EQ(three[3], 0xEEEE) << "nothing past the count";
}

// Even samples to the front, odd ones behind them; with an odd count the
// even samples are one more, and none of them is lost.
TEST(Unpack12, SplitKeepsEverySampleForEvenAndOddCounts) {
  struct Case {
    std::vector<uint16_t> samples;
    std::vector<uint16_t> split;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, {1, 3, 5, 2, 4, 6}},
      {{1, 2, 3, 4, 5}, {1, 3, 5, 2, 4}},
      {{7, 8, 9}, {7, 9, 8}},
      {{7}, {7}},
  };
  for (const Case& c : cases) {
    const uint32_t n = uint32_t(c.samples.size());
    // Packed by hand, then unpacked split.
    std::vector<uint8_t> packed(Packed12Bytes(n), 0);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t* pair = packed.data() + i / 2 * 3;
      if (i % 2 == 0) {
        pair[0] = uint8_t(c.samples[i]);
        pair[1] = uint8_t((pair[1] & 0xF0) | (c.samples[i] >> 8));
      } else {
        pair[1] = uint8_t((pair[1] & 0x0F) | (c.samples[i] & 0x0F) << 4);
        pair[2] = uint8_t(c.samples[i] >> 4);
      }
    }
    std::vector<uint16_t> out(n + 1, 0xEEEE);
    Unpack12LineSplit(out.data(), packed.data(), n);
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + n), c.split) << n;
    EXPECT_EQ(out[n], 0xEEEE);
    // Two lines split in place give the same.
    std::vector<uint16_t> lines = c.samples;
    lines.insert(lines.end(), c.samples.begin(), c.samples.end());
    SplitEvenOdd16(lines.data(), n, 2);
    std::vector<uint16_t> twice = c.split;
    twice.insert(twice.end(), c.split.begin(), c.split.end());
    EXPECT_EQ(lines, twice) << n;
  }
}

TEST(Unpack12, PagesOf12BitsBecome16BitPages) {
  SDK_DRIVERC d;
  TIP tip;
  // Grey, 3 samples a line, 2 lines: 5 bytes a line in a sync of 8.
  auto grey = std::make_unique<CImageInfo>();
  grey->CreateImageSync(3, 8, 2, 12, 1, kLineInterleaved);
  std::memset(grey->GetPtr(), 0, grey->Size());
  const uint8_t line0[] = {0x21, 0x43, 0x65, 0xA9, 0x0B};
  const uint8_t line1[] = {0xFF, 0x0F, 0x00, 0x01, 0x00};
  std::memcpy(grey->GetPtr(), line0, 5);
  std::memcpy(grey->GetPtr() + 8, line1, 5);
  grey->SetResolution(600, 300);
  grey->SetPolarityFlag(true);
  Image out = d.Unpack12To16(std::move(grey), &tip, 0, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Bps(), 16);
  EXPECT_EQ(out->Width(), 3);
  EXPECT_EQ(out->Height(), 2);
  EXPECT_EQ(out->XResolution(), 600);
  EXPECT_EQ(out->YResolution(), 300);
  EXPECT_TRUE(out->Polarity());
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint16_t*>(out->GetPtr() + size_t(y) * size_t(out->Sync()))[x];
  };
  EXPECT_EQ(at(0, 0), 0x321);
  EXPECT_EQ(at(1, 0), 0xBA9);
  EXPECT_EQ(at(2, 0), 0x654);
  EXPECT_EQ(at(0, 1), 0xFFF);
  EXPECT_EQ(at(1, 1), 0x001);
  EXPECT_EQ(at(2, 1), 0x000);

  // Colour with planes one after another: each plane row on its own.
  auto colour = std::make_unique<CImageInfo>();
  colour->CreateImageSync(2, 4, 1, 12, 3, kLineInterleaved);
  const uint8_t planes[] = {0x01, 0x20, 0x00, 0, 0x02, 0x30, 0x00, 0, 0x03, 0x40, 0x00, 0};
  std::memcpy(colour->GetPtr(), planes, sizeof planes);
  out = d.Unpack12To16(std::move(colour), &tip, 0, nullptr);
  ASSERT_TRUE(out);
  const auto* words = reinterpret_cast<const uint16_t*>(out->GetPtr());
  const size_t plane = size_t(out->Sync()) / 2;
  EXPECT_EQ(words[0], 0x001);
  EXPECT_EQ(words[1], 0x002);
  EXPECT_EQ(words[plane], 0x002);
  EXPECT_EQ(words[plane + 1], 0x003);
  EXPECT_EQ(words[2 * plane], 0x003);
  EXPECT_EQ(words[2 * plane + 1], 0x004);

  // Other depths pass as they are.
  Image eight = Grey(3, 1, {1, 2, 3});
  CImageInfo* kept = eight.get();
  EXPECT_EQ(d.Unpack12To16(std::move(eight), &tip, 0, nullptr).get(), kept);
  // Lines too short for their samples are not read past.
  auto shortLines = std::make_unique<CImageInfo>();
  shortLines->CreateImageSync(8, 4, 2, 12, 1, kLineInterleaved);
  EXPECT_EQ(CodeOf([&] { d.Unpack12To16(std::move(shortLines), &tip, 0, nullptr); }), PIX_ERR_SOFTWARE);
}

}  // namespace
