// Plain PNGs read directly: the pixels libpng's reader gives for the same
// file, for every row filter, grey and RGB, image data in pieces of any
// size; every other or irregular file left to libpng, and the feeder's
// read of it unchanged. Decoded a few rows at a time, as a scan reads
// them, the same pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "image_io.h"
#include "plain_png.h"
#include "side_rows.h"
#include "test_support.h"

namespace plain_png_test {

using Bytes = std::vector<uint8_t>;

// How a test's PNG is made: its rows' filters (taken in turn), the image
// data cut into IDAT chunks of `piece` bytes, chunks put before it, and
// faults.
struct Plan {
  uint32_t width = 0, height = 0;
  int channels = 3;
  std::vector<uint8_t> filters = {0};
  size_t piece = 1 << 20;
  std::vector<std::pair<std::string, Bytes>> before;  // type, data
  bool wrongCheckSum = false;                         // the zlib stream's Adler-32
  bool dataAfterStream = false;
  bool cutStream = false;  // the zlib stream ends a row short
};

void Put32(Bytes* out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutChunk(Bytes* out, const char* type, const Bytes& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out->insert(out->end(), typed.begin(), typed.end());
  Put32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows filtered as a PNG writer filters them, each behind its filter byte.
Bytes Filtered(const Plan& plan, const Bytes& pixels) {
  const size_t bpp = plan.channels, row = size_t{plan.width} * bpp;
  Bytes out;
  for (uint32_t y = 0; y < plan.height; ++y) {
    const uint8_t filter = plan.filters[y % plan.filters.size()];
    out.push_back(filter);
    const uint8_t* cur = &pixels[y * row];
    const uint8_t* up = y ? cur - row : nullptr;
    for (size_t i = 0; i < row; ++i) {
      const int a = i >= bpp ? cur[i - bpp] : 0, b = up ? up[i] : 0,
                c = i >= bpp && up ? up[i - bpp] : 0;
      const int predicted = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? Paeth(a, b, c)
                                          : 0;
      out.push_back(static_cast<uint8_t>(cur[i] - predicted));
    }
  }
  return out;
}

Bytes MakePng(const Plan& plan, const Bytes& pixels) {
  Bytes raw = Filtered(plan, pixels);
  if (plan.cutStream) raw.resize(raw.size() - (size_t{plan.width} * plan.channels + 1));
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  EXPECT_EQ(compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  z.resize(size);
  if (plan.wrongCheckSum) z.back() ^= 0x01;
  if (plan.dataAfterStream) z.push_back(0);
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Put32(&header, plan.width);
  Put32(&header, plan.height);
  header.insert(header.end(), {8, static_cast<uint8_t>(plan.channels == 3 ? 2 : 0), 0, 0, 0});
  PutChunk(&png, "IHDR", header);
  for (const auto& [type, data] : plan.before) PutChunk(&png, type.c_str(), data);
  for (size_t at = 0; at < z.size(); at += plan.piece)
    PutChunk(&png, "IDAT", Bytes(z.begin() + at, z.begin() + std::min(z.size(), at + plan.piece)));
  PutChunk(&png, "IEND", {});
  return png;
}

// Pixels every value of which turns up, with runs for the filters to find.
Bytes Pixels(const Plan& plan, uint32_t seed) {
  Bytes p(size_t{plan.width} * plan.height * plan.channels);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < p.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    p[i] = (i / 5) % 3 == 0 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(x >> 24);
  }
  return p;
}

// libpng's reader's image of the file, as the feeder asked it for one
// before: RGB on white; nothing when it finds the file damaged.
std::optional<Bytes> LibpngPixels(const Bytes& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  png_color white{0xFF, 0xFF, 0xFF};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) return std::nullopt;
  return rgb;
}

std::string Name(const Plan& p) {
  std::string filters;
  for (uint8_t f : p.filters) filters += std::to_string(f);
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " channels " +
         std::to_string(p.channels) + " filters " + filters + " piece " + std::to_string(p.piece);
}

TEST(PlainPng, ReadAsLibpngReadsItForEveryFilterAndPiece) {
  const std::vector<std::vector<uint8_t>> filterings = {
      {0}, {1}, {2}, {3}, {4}, {0, 1, 2, 3, 4}, {4, 3, 2, 1}};
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {2, 3}, {5, 4}, {6, 7}, {17, 9}, {67, 33}};
  const size_t pieces[] = {1 << 20, 7, 1};
  uint32_t seed = 0;
  for (int channels : {3, 1})
    for (const auto& filters : filterings)
      for (const auto& [width, height] : sizes)
        for (size_t piece : pieces) {
          Plan plan;
          plan.width = width;
          plan.height = height;
          plan.channels = channels;
          plan.filters = filters;
          plan.piece = piece;
          SCOPED_TRACE(Name(plan));
          const Bytes png = MakePng(plan, Pixels(plan, ++seed));
          const std::optional<Bytes> expected = LibpngPixels(png);
          ASSERT_TRUE(expected);
          devsim::SheetSide side;
          ASSERT_TRUE(devsim::ReadPlainPng(png, &side));
          EXPECT_EQ(side.width, width);
          EXPECT_EQ(side.height, height);
          EXPECT_TRUE(side.rgb == *expected);
        }
}

// A sheet wide enough for the check sum's long runs and the filters'
// vector steps, with a resolution chunk.
TEST(PlainPng, ReadsAWideSheetWithItsResolutionChunk) {
  Plan plan;
  plan.width = 2481;
  plan.height = 12;
  plan.filters = {2, 0, 2, 1, 2, 4, 3};
  plan.before = {{"pHYs", {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}}};
  const Bytes png = MakePng(plan, Pixels(plan, 99));
  const std::optional<Bytes> expected = LibpngPixels(png);
  ASSERT_TRUE(expected);
  devsim::SheetSide side;
  ASSERT_TRUE(devsim::ReadPlainPng(png, &side));
  EXPECT_TRUE(side.rgb == *expected);
}

// Files the direct reader leaves to libpng: the feeder reads them as
// libpng does, or refuses them as damaged where libpng does.
TEST(PlainPng, OtherOrIrregularFilesAreLeftToLibpng) {
  struct Case {
    const char* name;
    Plan plan;
  };
  Plan base;
  base.width = 23;
  base.height = 11;
  base.filters = {0, 1, 2, 3, 4};
  auto with = [&](auto change) {
    Plan p = base;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"gamma", with([](Plan& p) {
         p.before = {{"gAMA", {0, 1, 0x86, 0xA0}}};
       })},
      {"grey gamma", with([](Plan& p) {
         p.channels = 1, p.before = {{"gAMA", {0, 0, 0xB1, 0x8F}}};
       })},
      {"text", with([](Plan& p) {
         p.before = {{"tEXt", {'a', 0, 'b'}}};
       })},
      {"two resolutions", with([](Plan& p) {
         p.before = {{"pHYs", {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}},
                     {"pHYs", {0, 0, 0x17, 0x12, 0, 0, 0x17, 0x12, 1}}};
       })},
      {"wrong check sum", with([](Plan& p) { p.wrongCheckSum = true; })},
      {"data after the stream", with([](Plan& p) { p.dataAfterStream = true; })},
      {"stream a row short", with([](Plan& p) { p.cutStream = true; })},
      {"unknown filter", with([](Plan& p) {
         p.filters = {0, 5};
       })},
  };
  uint32_t seed = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = MakePng(c.plan, Pixels(c.plan, ++seed));
    devsim::SheetSide side;
    side.width = 7;
    EXPECT_FALSE(devsim::ReadPlainPng(png, &side));
    EXPECT_EQ(side.width, 7u);
    EXPECT_TRUE(side.rgb.empty());
    vxtest::ScratchDir dir;
    const auto file = dir.path() / "x.png";
    vxtest::WriteFile(file, std::string(png.begin(), png.end()));
    std::string error;
    const bool read = devsim::ReadImageFile(file, &side, &error);
    const std::optional<Bytes> expected = LibpngPixels(png);
    ASSERT_EQ(read, expected.has_value()) << error;
    if (read) {
      EXPECT_TRUE(side.rgb == *expected);
    }
  }
}

// Damage the direct reader finds in a file it would read: a chunk's CRC
// or the image data cut short.
TEST(PlainPng, DamageIsLeftToLibpng) {
  Plan plan;
  plan.width = 40;
  plan.height = 30;
  plan.filters = {2};
  plan.piece = 100;
  const Bytes good = MakePng(plan, Pixels(plan, 7));
  devsim::SheetSide side;
  ASSERT_TRUE(devsim::ReadPlainPng(good, &side));
  for (size_t at : {size_t{20}, size_t{60}, good.size() / 2, good.size() - 20, good.size() - 2}) {
    SCOPED_TRACE(at);
    Bytes bad = good;
    bad[at] ^= 0x10;
    EXPECT_FALSE(devsim::ReadPlainPng(bad, &side));
  }
  for (size_t keep : {size_t{8}, size_t{40}, good.size() / 2, good.size() - 12}) {
    SCOPED_TRACE(keep);
    EXPECT_FALSE(devsim::ReadPlainPng(Bytes(good.begin(), good.begin() + keep), &side));
  }
}

// A reader that moves down the image, asking for a window of rows and
// letting go of those above it, gets the whole image's rows through no more
// memory than the window; one that asks for a row it let go of still gets
// its pixels, from the image decoded whole.
TEST(PlainPng, RowsDecodedAsTheyAreReadAreTheImagesRows) {
  const std::vector<std::vector<uint8_t>> filterings = {{0, 1, 2, 3, 4}, {4, 3, 2, 1}, {2}};
  uint32_t seed = 100;
  for (int channels : {3, 1})
    for (const auto& filters : filterings)
      for (uint32_t window : {2u, 5u, 16u}) {
        Plan plan;
        plan.width = 67;
        plan.height = 33;
        plan.channels = channels;
        plan.filters = filters;
        plan.piece = 7;
        SCOPED_TRACE(Name(plan) + " window " + std::to_string(window));
        Bytes png = MakePng(plan, Pixels(plan, ++seed));
        devsim::SheetSide whole;
        ASSERT_TRUE(devsim::ReadPlainPng(png, &whole));
        const size_t rowBytes = size_t{plan.width} * 3;
        auto rows = devsim::SideRows::Open(&png);
        ASSERT_TRUE(rows);
        EXPECT_TRUE(png.empty());  // the rows keep the file
        ASSERT_EQ(rows->Width(), plan.width);
        ASSERT_EQ(rows->Height(), plan.height);
        rows->Hold(window);
        for (uint32_t first = 0; first < plan.height; ++first) {
          rows->Release(first);
          const uint32_t last = std::min(plan.height - 1, first + window - 1);
          const devsim::SideView view = rows->Rows(first, last);
          for (uint32_t y = first; y <= last; ++y)
            ASSERT_EQ(0, std::memcmp(view.Row(y), &whole.rgb[y * rowBytes], rowBytes)) << "row " << y;
        }
        EXPECT_FALSE(rows->Whole());
        EXPECT_LE(rows->PixelBytes(), size_t{window} * (rowBytes + 4));
        const devsim::SideView again = rows->Rows(0, 1);
        EXPECT_TRUE(rows->Whole());
        EXPECT_EQ(0, std::memcmp(again.Row(0), whole.rgb.data(), 2 * rowBytes));
      }
}

// Rows asked for by a reader that never said how many it holds, or more
// than it said, come from the image decoded whole; a file that is not a
// plain PNG is not opened for rows.
TEST(PlainPng, RowsBeyondTheWindowComeFromTheWholeImage) {
  Plan plan;
  plan.width = 9;
  plan.height = 12;
  plan.filters = {4};
  const Bytes png = MakePng(plan, Pixels(plan, 7));
  devsim::SheetSide whole;
  ASSERT_TRUE(devsim::ReadPlainPng(png, &whole));
  for (uint32_t hold : {0u, 3u}) {
    SCOPED_TRACE(hold);
    Bytes bytes = png;
    auto rows = devsim::SideRows::Open(&bytes);
    ASSERT_TRUE(rows);
    if (hold) rows->Hold(hold);
    const devsim::SideView view = rows->Rows(2, 6);
    EXPECT_TRUE(rows->Whole());
    for (uint32_t y = 2; y <= 6; ++y) EXPECT_EQ(0, std::memcmp(view.Row(y), &whole.rgb[y * 27], 27));
  }
  Plan other = plan;
  other.before = {{"gAMA", {0, 0, 0xB1, 0x8F}}};
  Bytes withGamma = MakePng(other, Pixels(other, 7));
  const Bytes kept = withGamma;
  EXPECT_FALSE(devsim::SideRows::Open(&withGamma));
  EXPECT_TRUE(withGamma == kept);
}

}  // namespace plain_png_test
