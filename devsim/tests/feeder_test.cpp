// The feeder: the generator's sheets and their truth, folders of PNG, PNM,
// TIFF and JPEG images, damaged and oversized files, and the log of fed
// sheets.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "devsim/sheet.h"
#include "fed_log.h"
#include "feeder.h"
#include "sensor_layout.h"
#include "sheet_generator.h"
#include "test_support.h"

namespace feeder_test {

namespace fs = std::filesystem;
using devsim::Feeder;
using devsim::Sheet;
using devsim::SheetTruth;

// ---- image files as a test writes them ----

bool WritePng(const fs::path& file, uint32_t width, uint32_t height, int channels,
              const std::vector<uint8_t>& pixels, uint32_t dpiX = 0, uint32_t dpiY = 0) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (dpiX)
    png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(dpiX / 0.0254)),
                 static_cast<png_uint_32>(std::lround(dpiY / 0.0254)), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, pixels.data() + size_t(y) * width * channels);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

std::vector<uint8_t> Gradient(uint32_t width, uint32_t height, int channels) {
  std::vector<uint8_t> p(size_t(width) * height * channels);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return p;
}

void WritePnm(const fs::path& file, const std::string& header, const std::vector<uint8_t>& data) {
  std::string bytes = header;
  bytes.append(data.begin(), data.end());
  vxtest::WriteFile(file, bytes);
}

// A TIFF of 8-bit grey or RGB samples, or of 1-bit ones (0 black) from
// grey samples (below 128 black); `unit` is the resolution's.
bool WriteTiff(const fs::path& file, uint32_t width, uint32_t height, int channels, int bits,
               const std::vector<uint8_t>& pixels, float dpi = 0, uint16_t unit = RESUNIT_INCH) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
  if (dpi > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit);
  }
  bool ok = true;
  std::vector<uint8_t> row((width * channels * bits + 7) / 8);
  for (uint32_t y = 0; y < height && ok; ++y) {
    const uint8_t* in = pixels.data() + size_t(y) * width * channels;
    if (bits == 1) {
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < width; ++x)
        if (in[x] >= 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else {
      std::copy(in, in + row.size(), row.begin());
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  TIFFClose(tif);
  return ok;
}

// A JPEG at the highest quality, its density in dots per inch.
bool WriteJpeg(const fs::path& file, uint32_t width, uint32_t height, int channels,
               const std::vector<uint8_t>& pixels, uint16_t dpi) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = width;
  info.image_height = height;
  info.input_components = channels;
  info.in_color_space = channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  for (int c = 0; c < channels; ++c)  // no colour subsampling: near the pixels
    info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  info.density_unit = 1;
  info.X_density = info.Y_density = dpi;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(info.next_scanline) * width * channels;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(f) == 0;
}

// Grey samples as the feeder's RGB.
std::vector<uint8_t> GreyToRgb(const std::vector<uint8_t>& grey) {
  std::vector<uint8_t> rgb;
  for (uint8_t v : grey) rgb.insert(rgb.end(), {v, v, v});
  return rgb;
}

std::unique_ptr<Feeder> MustCreate(const std::string& spec) {
  std::string error;
  auto f = Feeder::Create(spec, &error);
  EXPECT_TRUE(f) << error;
  return f;
}

std::string CreateError(const std::string& spec) {
  std::string error;
  EXPECT_FALSE(Feeder::Create(spec, &error)) << spec;
  return error;
}

void ExpectSameTruth(const SheetTruth& a, const SheetTruth& b) {
  EXPECT_EQ(a.index, b.index);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.paper, b.paper);
  EXPECT_EQ(a.widthMm, b.widthMm);
  EXPECT_EQ(a.heightMm, b.heightMm);
  EXPECT_EQ(a.leftMm, b.leftMm);
  EXPECT_EQ(a.leadMm, b.leadMm);
  EXPECT_EQ(a.skewDegrees, b.skewDegrees);
  EXPECT_EQ(a.turnDegrees, b.turnDegrees);
  for (auto sides : {std::pair{&a.front, &b.front}, std::pair{&a.back, &b.back}}) {
    ASSERT_EQ(sides.first->size(), sides.second->size());
    for (size_t i = 0; i < sides.first->size(); ++i) {
      const auto &x = (*sides.first)[i], &y = (*sides.second)[i];
      EXPECT_EQ(x.kind, y.kind);
      EXPECT_EQ(std::tie(x.x, x.y, x.width, x.height), std::tie(y.x, y.y, y.width, y.height));
      EXPECT_EQ(std::tie(x.r, x.g, x.b), std::tie(y.r, y.g, y.b));
    }
  }
}

// ---- the generator ----

TEST(Generator, DefaultBatchIsAnA4ALetterAndACard) {
  auto feeder = MustCreate("");
  std::vector<std::string> papers;
  while (!feeder->Empty()) {
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->truth.index, papers.size());
    EXPECT_EQ(sheet->truth.source, "generated");
    papers.push_back(sheet->truth.paper);
  }
  EXPECT_EQ(papers, (std::vector<std::string>{"A4", "Letter", "Card"}));
  EXPECT_FALSE(feeder->Take());
}

TEST(Generator, SameSeedSameSheetOtherSeedOtherPlacement) {
  const Sheet a = devsim::GenerateSheet(42, 3), b = devsim::GenerateSheet(42, 3);
  ExpectSameTruth(a.truth, b.truth);
  EXPECT_EQ(a.front.rgb, b.front.rgb);
  EXPECT_EQ(a.back.rgb, b.back.rgb);
  // A batch from a spec is the generator's sheets in order.
  auto feeder = MustCreate("generate:4:42");
  for (uint32_t i = 0; i < 4; ++i) {
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    ExpectSameTruth(sheet->truth, devsim::GenerateSheet(42, i).truth);
  }
  EXPECT_TRUE(feeder->Empty());
  // Other seeds move and turn the sheets differently.
  std::set<double> skews, lefts, leads;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const SheetTruth t = devsim::GenerateSheet(seed * 6, 0).truth;  // all A4
    EXPECT_EQ(t.paper, "A4");
    skews.insert(t.skewDegrees);
    lefts.insert(t.leftMm);
    leads.insert(t.leadMm);
  }
  EXPECT_EQ(skews.size(), 6u);
  EXPECT_GT(lefts.size(), 3u);
  EXPECT_GT(leads.size(), 3u);
}

const uint8_t* PixelAt(const devsim::SheetSide& side, double xMm, double yMm, double wMm,
                       double hMm) {
  const uint32_t x = std::min<uint32_t>(side.width - 1, uint32_t(xMm / wMm * side.width));
  const uint32_t y = std::min<uint32_t>(side.height - 1, uint32_t(yMm / hMm * side.height));
  return &side.rgb[(size_t(y) * side.width + x) * 3];
}

// The truth describes what was drawn: every block inside the paper, patches
// of their colour, a ramp from black to white, text with ink and gaps, and
// white paper elsewhere; the skew stays within 5 degrees and the leading
// corner on the path.
TEST(Generator, TruthDescribesTheSheet) {
  std::set<std::string> papers;
  for (uint64_t seed : {0u, 7u}) {
    for (uint32_t i = 0; i < 6; ++i) {
      const Sheet s = devsim::GenerateSheet(seed, i);
      const SheetTruth& t = s.truth;
      SCOPED_TRACE(t.paper + " seed " + std::to_string(seed));
      papers.insert(t.paper);
      EXPECT_EQ(t.paper, devsim::PaperNameFor(t.widthMm, t.heightMm));
      EXPECT_LE(std::abs(t.skewDegrees), 5.0);
      const double a = t.skewDegrees * M_PI / 180;
      const double top = t.leadMm + t.heightMm / 2 - std::abs(std::sin(a)) * t.widthMm / 2 -
                         std::cos(a) * t.heightMm / 2;
      EXPECT_GE(top, 1.9);
      EXPECT_NEAR(t.leftMm + t.widthMm / 2, devsim::SensorWidthMm() / 2, 12.1);
      EXPECT_NEAR(s.front.width, t.widthMm / 25.4 * s.front.dpi, 1);
      EXPECT_NEAR(s.front.height, t.heightMm / 25.4 * s.front.dpi, 1);
      for (const auto* blocks : {&t.front, &t.back}) {
        const devsim::SheetSide& side = blocks == &t.front ? s.front : s.back;
        for (const auto& b : *blocks) {
          EXPECT_GE(b.x, 0);
          EXPECT_GE(b.y, 0);
          EXPECT_LE(b.x + b.width, t.widthMm);
          EXPECT_LE(b.y + b.height, t.heightMm);
          const auto at = [&](double fx, double fy) {
            return PixelAt(side, b.x + fx * b.width, b.y + fy * b.height, t.widthMm, t.heightMm);
          };
          if (b.kind == "patch") {
            const uint8_t* p = at(0.5, 0.5);
            EXPECT_EQ(std::tie(p[0], p[1], p[2]), std::tie(b.r, b.g, b.b));
          } else if (b.kind == "ramp") {
            EXPECT_LT(at(0.02, 0.5)[0], 10);
            EXPECT_NEAR(at(0.5, 0.5)[0], 128, 4);
            EXPECT_GT(at(0.98, 0.5)[0], 245);
          } else {
            ASSERT_EQ(b.kind, "text");
            size_t ink = 0, paper = 0;
            for (double fy = 0.01; fy < 1; fy += 0.02)
              for (double fx = 0.01; fx < 1; fx += 0.02) {
                const uint8_t* p = at(fx, fy);
                if (std::tie(p[0], p[1], p[2]) == std::tie(b.r, b.g, b.b)) ++ink;
                else if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++paper;
              }
            EXPECT_GT(ink, 50u);
            EXPECT_GT(paper, 50u);
            EXPECT_EQ(ink + paper, 50u * 50u);
          }
        }
        // Outside the blocks: white paper (the top right corner is free).
        const uint8_t* corner = PixelAt(side, t.widthMm - 2, 2, t.widthMm, t.heightMm);
        EXPECT_EQ(corner[0] & corner[1] & corner[2], 255);
      }
      // The back's patch sits at its top left, where a mirrored back would show it wrong.
      ASSERT_FALSE(t.back.empty());
      EXPECT_EQ(t.back[0].kind, "patch");
      EXPECT_LT(t.back[0].x + t.back[0].width, t.widthMm / 2);
    }
  }
  EXPECT_EQ(papers, (std::set<std::string>{"A4", "A5", "B5", "Letter", "Legal", "Card"}));
}

TEST(Generator, BadSpecsAreRefused) {
  for (const char* spec : {"generate:", "generate:x", "generate:3:", "generate:3:z",
                           "generate:-1", "generate:2000000", "generate:3:4:5", "generate:3:holes=2",
                           "generate:3:4:holes=3", "generate:3:4:holes=", "generate:3:4:holes=2x",
                           "generate:3:4holes=2", "generate:3:4:patches=", "generate:3:4:patches=0.1",
                           "generate:3:4:patches=2.7", "generate:3:4:patches=2.0", "generate:3:4:patches=2",
                           "generate:3:4:patches=2.1,2.3", "generate:3:4:patches=2.1,", "generate:3:4:patches=x.1",
                           "generate:3:patches=2.1", "generate:3:4:patches=1.1:holes=2",
                           "generate:3:4:holes=2:patches=1.1:5", "generate:3:4:kinds=",
                           "generate:3:4:kinds=colour", "generate:3:4:kinds=mixed:holes=2",
                           "generate:3:4:kinds=mixed:patches=1.1", "generate:3:4:kinds=faint:holes=2",
                           "generate:3:4:kinds=halftone:barcodes", "generate:3:4:barcodes:kinds=faint",
                           "generate:3:4:kinds=faint,halftone", "generate:3:4:holes=2:kinds=blank"}) {
    const std::string error = CreateError(spec);
    EXPECT_NE(error.find(spec), std::string::npos) << error;
  }
}

// A mixed batch prints each side in colour, in greys or in black text, each
// kind on some sides; its truth says which, and its colour sides are the
// generator's own.
TEST(Generator, MixedBatchesPrintEachSideInItsKind) {
  auto feeder = MustCreate("generate:12:5:holes=2:kinds=mixed");
  std::set<devsim::SideKind> kinds;
  for (uint32_t i = 0; i < 12; ++i) {
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    const Sheet plain = devsim::GenerateSheet(5, i, 2);
    ExpectSameTruth(sheet->truth, devsim::GenerateMixedSheet(5, i, 2).truth);
    for (bool back : {false, true}) {
      SCOPED_TRACE(std::to_string(i) + (back ? " back" : " front"));
      const devsim::SideKind kind = devsim::MixedSideKind(5, i, back);
      kinds.insert(kind);
      const devsim::SheetSide& side = back ? sheet->back : sheet->front;
      const std::vector<devsim::ContentBlock>& blocks = back ? sheet->truth.back : sheet->truth.front;
      EXPECT_EQ(devsim::IsColourSide(blocks), kind == devsim::SideKind::Colour);
      if (kind == devsim::SideKind::Colour) {
        EXPECT_EQ(side.rgb, (back ? plain.back : plain.front).rgb);
        continue;
      }
      std::set<uint8_t> levels;
      bool grey = true;
      for (size_t k = 0; k < side.rgb.size(); k += 3) {
        grey = grey && side.rgb[k] == side.rgb[k + 1] && side.rgb[k + 1] == side.rgb[k + 2];
        levels.insert(side.rgb[k]);
      }
      EXPECT_TRUE(grey);
      if (kind == devsim::SideKind::BlackText) {
        // Paper, ink and the holes' paper path, and only text blocks.
        levels.erase(12);
        EXPECT_EQ(levels, (std::set<uint8_t>{25, 255}));
        for (const devsim::ContentBlock& b : blocks) EXPECT_TRUE(b.kind == "text" || b.kind == "hole") << b.kind;
      } else {
        // The patches stay, each its colour's grey.
        size_t patches = 0;
        for (const devsim::ContentBlock& b : blocks) {
          if (b.kind != "patch") continue;
          ++patches;
          EXPECT_TRUE(b.r == b.g && b.g == b.b);
          const uint32_t x = uint32_t((b.x + b.width / 2) * side.dpi / 25.4);
          const uint32_t y = uint32_t((b.y + b.height / 2) * side.dpi / 25.4);
          EXPECT_EQ(side.rgb[(size_t(y) * side.width + x) * 3], b.r);
        }
        EXPECT_GT(patches, 0u);
      }
    }
  }
  EXPECT_EQ(kinds.size(), 3u);
}

// Faint-text and halftone batches: the generator's sheets with one part of
// the front printed otherwise, as the truth says, and nothing else changed.
TEST(Generator, FaintTextAndHalftoneSheetsChangeOnlyTheirPart) {
  const struct {
    const char* spec;
    bool faint;
  } batches[] = {{"generate:3:2:holes=2:kinds=faint", true}, {"generate:3:2:holes=2:kinds=halftone", false}};
  for (const auto& batch : batches) {
    SCOPED_TRACE(batch.spec);
    auto feeder = MustCreate(batch.spec);
    for (uint32_t i = 0; i < 3; ++i) {
      auto sheet = feeder->Take();
      ASSERT_TRUE(sheet);
      const Sheet plain = devsim::GenerateSheet(2, i, 2);
      const Sheet made =
          batch.faint ? devsim::GenerateFaintTextSheet(2, i, 2) : devsim::GenerateHalftoneSheet(2, i, 2);
      ExpectSameTruth(sheet->truth, made.truth);
      EXPECT_EQ(sheet->front.rgb, made.front.rgb);
      EXPECT_EQ(sheet->back.rgb, plain.back.rgb) << "the back is the generator's";
      const SheetTruth& t = sheet->truth;
      ASSERT_EQ(t.front.size(), plain.truth.front.size());
      EXPECT_EQ(t.back.size(), plain.truth.back.size());
      // Where the side differs from the generator's, and how.
      const devsim::SheetSide& side = sheet->front;
      std::vector<uint8_t> changed(size_t{side.width} * side.height, 0);
      std::set<uint8_t> levels;
      for (size_t p = 0; p < changed.size(); ++p) {
        if (std::memcmp(&side.rgb[p * 3], &plain.front.rgb[p * 3], 3) == 0) continue;
        changed[p] = 1;
        EXPECT_TRUE(side.rgb[p * 3] == side.rgb[p * 3 + 1] && side.rgb[p * 3 + 1] == side.rgb[p * 3 + 2]);
        levels.insert(side.rgb[p * 3]);
      }
      size_t inside = 0, counted = 0;
      bool heading = true;
      for (size_t k = 0; k < t.front.size(); ++k) {
        const devsim::ContentBlock &b = t.front[k], &was = plain.truth.front[k];
        EXPECT_EQ(b.x, was.x);
        EXPECT_EQ(b.y, was.y);
        const bool printedOtherwise = batch.faint ? was.kind == "text" && !heading : was.kind == "ramp";
        if (was.kind == "text") heading = false;
        if (!printedOtherwise) {
          EXPECT_EQ(b.kind, was.kind);
          EXPECT_TRUE(b.r == was.r && b.g == was.g && b.b == was.b) << b.kind;
          continue;
        }
        ++counted;
        const auto px = [&](double mm) { return uint32_t(std::lround(mm * side.dpi / 25.4)); };
        const uint32_t x0 = px(b.x), x1 = px(b.x + b.width), y0 = px(b.y), y1 = px(b.y + b.height);
        size_t ink = 0, all = 0;
        for (uint32_t y = y0; y < y1; ++y)
          for (uint32_t x = x0; x < x1; ++x, ++all) {
            inside += changed[size_t{y} * side.width + x];
            changed[size_t{y} * side.width + x] = 0;
            ink += side.rgb[(size_t{y} * side.width + x) * 3] != 255;
          }
        if (batch.faint) {
          EXPECT_EQ(b.kind, "text");
          EXPECT_TRUE(b.r == devsim::kFaintInk && b.g == b.r && b.b == b.r);
        } else {
          // Four dots in each nine pixels, and the mean level they make.
          EXPECT_EQ(b.kind, "halftone");
          EXPECT_NEAR(double(ink) / all, 4.0 / 9, 0.01);
          EXPECT_EQ(b.r, 153);
          EXPECT_TRUE(b.g == b.r && b.b == b.r);
        }
      }
      // All the text but the heading, or the one ramp.
      const auto texts = std::count_if(plain.truth.front.begin(), plain.truth.front.end(),
                                       [](const devsim::ContentBlock& b) { return b.kind == "text"; });
      EXPECT_EQ(counted, batch.faint ? size_t(texts - 1) : 1u);
      EXPECT_GT(inside, 0u);
      EXPECT_EQ(std::count(changed.begin(), changed.end(), 1), 0) << "changes outside the blocks printed otherwise";
      const std::set<uint8_t> printed =
          batch.faint ? std::set<uint8_t>{devsim::kFaintInk} : std::set<uint8_t>{devsim::kHalftoneInk, 255};
      EXPECT_EQ(levels, printed);
    }
  }
}

// A blank-test batch: straight, centred Letter sheets with blank backs,
// each front of its kind in turn, drawn inside the one block its truth has.
TEST(Generator, BlankTestSheetsHoldOnlyTheirMark) {
  auto feeder = MustCreate("generate:6:3:kinds=blank");
  const char* blocks[] = {"text", "fibres", "mark", "pagenumber", "line", "text"};
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    const SheetTruth& t = sheet->truth;
    ExpectSameTruth(t, devsim::GenerateBlankTestSheet(3, i).truth);
    EXPECT_EQ(t.paper, "Letter");
    EXPECT_EQ(t.skewDegrees, 0);
    EXPECT_NEAR(t.leftMm + t.widthMm / 2, devsim::SensorWidthMm() / 2, 1e-9);
    EXPECT_TRUE(t.back.empty());
    EXPECT_TRUE(std::all_of(sheet->back.rgb.begin(), sheet->back.rgb.end(), [](uint8_t v) { return v == 255; }));
    ASSERT_EQ(t.front.size(), 1u);
    const devsim::ContentBlock& b = t.front[0];
    EXPECT_EQ(b.kind, blocks[i]);
    const devsim::SheetSide& side = sheet->front;
    size_t inside = 0, outside = 0;
    for (uint32_t y = 0; y < side.height; ++y)
      for (uint32_t x = 0; x < side.width; ++x) {
        const uint8_t v = side.rgb[(size_t{y} * side.width + x) * 3];
        if (v == 255) continue;
        EXPECT_EQ(v, b.r);
        const double mmX = (x + 0.5) * 25.4 / side.dpi, mmY = (y + 0.5) * 25.4 / side.dpi;
        const bool in = mmX >= b.x - 0.1 && mmX <= b.x + b.width + 0.1 && mmY >= b.y - 0.1 && mmY <= b.y + b.height + 0.1;
        (in ? inside : outside) += 1;
      }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(outside, 0u);
  }
}

// Punched sheets are the unpunched sheets with dark round holes on both
// sides, recorded in the truth; the rest of each side is as it was.
TEST(Generator, PunchedSheetsShowTheirHolesOnBothSides) {
  auto feeder = MustCreate("generate:2:0:holes=4");
  for (uint32_t i = 0; i < 2; ++i) {
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    const Sheet plain = devsim::GenerateSheet(0, i);
    const SheetTruth& t = sheet->truth;
    std::vector<devsim::ContentBlock> holes[2];
    for (int side = 0; side < 2; ++side)
      for (const devsim::ContentBlock& b : side == 0 ? t.front : t.back)
        if (b.kind == "hole") holes[side].push_back(b);
    ASSERT_GE(holes[0].size(), 2u) << t.paper;
    ASSERT_EQ(holes[0].size(), holes[1].size());
    EXPECT_EQ(t.front.size() - holes[0].size(), plain.truth.front.size());
    size_t differing[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      const devsim::SheetSide& punched = side == 0 ? sheet->front : sheet->back;
      const devsim::SheetSide& before = side == 0 ? plain.front : plain.back;
      ASSERT_EQ(punched.rgb.size(), before.rgb.size());
      for (size_t k = 0; k < punched.rgb.size(); ++k) differing[side] += punched.rgb[k] != before.rgb[k];
      for (size_t h = 0; h < holes[side].size(); ++h) {
        const devsim::ContentBlock& b = holes[side][h];
        EXPECT_NEAR(b.width, 5.5, 1e-9);
        // The back's hole at the mirrored place, the centre dark.
        if (side == 1) {
          EXPECT_NEAR(b.x + b.width / 2, t.widthMm - (holes[0][h].x + b.width / 2), 1e-9);
        }
        const uint32_t cx = uint32_t((b.x + b.width / 2) * punched.dpi / 25.4);
        const uint32_t cy = uint32_t((b.y + b.height / 2) * punched.dpi / 25.4);
        EXPECT_EQ(punched.rgb[(size_t(cy) * punched.width + cx) * 3], 12);
      }
      // Only the holes' pixels changed: about pi / 4 of their boxes.
      const double box = std::pow(5.5 * punched.dpi / 25.4, 2) * 3;
      EXPECT_NEAR(double(differing[side]), box * 0.785 * double(holes[side].size()), box * 0.05 * double(holes[side].size()));
    }
  }
}

// Separation sheets: where the batch names them, white on both sides but
// for the patch code's bars across the front, whose widths and order along
// the sheet spell the type; the truth names the type; the other sheets are
// the generator's own, punched when asked.
TEST(Generator, PatchSheetsCarryTheirTypesBarsAndTruth) {
  const std::vector<std::array<bool, 4>> wide = {{true, false, false, true}, {true, false, true, false},
                                                 {true, true, false, false}, {false, true, true, false},
                                                 {false, true, false, true}, {false, false, true, true}};
  // Sheets 1 and 5 (from 1) plain and punched, the others one of each type.
  const int types[8] = {0, 1, 2, 3, 0, 4, 5, 6};
  auto feeder = MustCreate("generate:8:5:holes=2:patches=2.1,3.2,4.3,6.4,7.5,8.6");
  for (uint32_t i = 0; i < 8; ++i) {
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    const SheetTruth& t = sheet->truth;
    const Sheet plain = devsim::GenerateSheet(5, i, 2);
    EXPECT_EQ(t.paper, plain.truth.paper);
    EXPECT_EQ(t.skewDegrees, plain.truth.skewDegrees);
    EXPECT_EQ(t.leadMm, plain.truth.leadMm);
    const int expected = types[i];
    if (expected == 0) {
      EXPECT_EQ(sheet->front.rgb, plain.front.rgb) << "sheet " << i << " is the generator's own";
      for (const devsim::ContentBlock& b : t.front) EXPECT_EQ(devsim::PatchCodeTypeOf(b), 0);
      continue;
    }
    ASSERT_EQ(t.front.size(), 1u);
    ASSERT_TRUE(t.back.empty());
    const devsim::ContentBlock& b = t.front[0];
    EXPECT_EQ(devsim::PatchCodeTypeOf(b), expected);
    EXPECT_NEAR(b.y, 12, 1e-9);
    EXPECT_NEAR(b.height, 2 * 5 + 2 * 2 + 3 * 5, 1e-9);
    EXPECT_NEAR(b.x + b.width / 2, t.widthMm / 2, 1e-9);
    EXPECT_NEAR(b.width, std::min(60.0, t.widthMm - 20), 1e-9);
    for (uint8_t v : sheet->back.rgb) ASSERT_EQ(v, 255) << "the back is blank";
    // Down the middle of the bars: ink runs of the type's widths.
    const devsim::SheetSide& f = sheet->front;
    const uint32_t column = uint32_t((b.x + b.width / 2) * f.dpi / 25.4);
    std::vector<double> bars;
    uint32_t run = 0;
    for (uint32_t row = 0; row <= f.height; ++row) {
      const bool ink = row < f.height && f.rgb[(size_t(row) * f.width + column) * 3] < 128;
      if (ink) {
        ++run;
      } else if (run) {
        bars.push_back(run * 25.4 / f.dpi);
        run = 0;
      }
    }
    size_t inkPixels = 0;
    for (size_t k = 0; k < f.rgb.size(); k += 3) inkPixels += f.rgb[k] < 128;
    ASSERT_EQ(bars.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(bars[k], wide[size_t(expected - 1)][k] ? 5 : 2, 0.1) << k;
    // Nothing else is drawn: the ink is the bars' area.
    EXPECT_NEAR(double(inkPixels), b.width * 14 * std::pow(f.dpi / 25.4, 2), b.width * 8 * f.dpi / 25.4);
  }
  EXPECT_FALSE(feeder->Take());
  devsim::ContentBlock other;
  for (const char* kind : {"patch", "patchcode", "patchcode0", "patchcode7", "patchcode12", "hole", "xpatchcode1"}) {
    other.kind = kind;
    EXPECT_EQ(devsim::PatchCodeTypeOf(other), 0) << kind;
  }
}

// ---- folders ----

TEST(Folder, EachFileIsASheetWithItsBackUnderItsNameAndBack) {
  vxtest::ScratchDir dir;
  // Named so that the order is not the order of writing, and so that a
  // back sorts after its front: "a-back" before "a." by bytes, "a1" after.
  const auto front1 = Gradient(1165, 1654, 3);  // A5 at 200 dpi
  ASSERT_TRUE(WritePng(dir.path() / "a.png", 1165, 1654, 3, front1, 200, 200));
  const auto back1 = Gradient(40, 30, 3);
  WritePnm(dir.path() / "a-back.ppm", "P6\n# a comment\n40 30\n255\n", back1);
  std::vector<uint8_t> front2(20 * 10 * 2);
  for (size_t i = 0; i < front2.size(); i += 2) front2[i] = static_cast<uint8_t>(i);  // 16-bit grey
  WritePnm(dir.path() / "a1.pgm", "P5 20 10 65535\n", front2);
  const auto front3 = Gradient(30, 20, 3), back3 = Gradient(30, 20, 1);
  ASSERT_TRUE(WritePng(dir.path() / "b.png", 30, 20, 3, front3));
  ASSERT_TRUE(WritePng(dir.path() / "b_BACK.png", 30, 20, 1, back3));

  auto feeder = MustCreate(dir.path().string());
  ASSERT_TRUE(feeder);
  auto s0 = feeder->Take();
  ASSERT_TRUE(s0);
  EXPECT_EQ(s0->truth.index, 0u);
  EXPECT_EQ(s0->truth.source, (dir.path() / "a.png").string());
  EXPECT_EQ(s0->front.dpi, 200u);
  EXPECT_EQ(s0->front.rgb, front1);
  EXPECT_EQ(s0->truth.paper, "A5");
  EXPECT_DOUBLE_EQ(s0->truth.widthMm, 1165 * 25.4 / 200);
  EXPECT_DOUBLE_EQ(s0->truth.leftMm, (devsim::SensorWidthMm() - s0->truth.widthMm) / 2);
  EXPECT_EQ(s0->truth.skewDegrees, 0);
  EXPECT_EQ(s0->back.rgb, back1);
  EXPECT_EQ(s0->back.dpi, 300u);

  auto s1 = feeder->Take();
  ASSERT_TRUE(s1);
  EXPECT_EQ(s1->truth.index, 1u);
  EXPECT_EQ(s1->truth.source, (dir.path() / "a1.pgm").string());
  EXPECT_EQ(s1->truth.paper, "custom");
  EXPECT_DOUBLE_EQ(s1->truth.heightMm, 10 * 25.4 / 300);
  ASSERT_EQ(s1->front.rgb.size(), 20u * 10 * 3);
  EXPECT_EQ(s1->front.rgb[3 * 3], std::lround(6 * 256 * 255.0 / 65535));  // grey to all three
  EXPECT_EQ(s1->front.rgb[3 * 3 + 2], s1->front.rgb[3 * 3]);
  // A file without a back of its own is a sheet with a blank back of its size.
  EXPECT_EQ(s1->back.width, 20u);
  EXPECT_EQ(s1->back.rgb, std::vector<uint8_t>(20 * 10 * 3, 255));

  auto s2 = feeder->Take();
  ASSERT_TRUE(s2);
  EXPECT_EQ(s2->front.rgb, front3);
  EXPECT_EQ(s2->back.rgb, GreyToRgb(back3));
  EXPECT_TRUE(feeder->Empty());
  EXPECT_FALSE(feeder->Take());
}

// A folder of single-sided pages feeds a sheet a file.
TEST(Folder, SingleSidedPagesAreASheetEach) {
  vxtest::ScratchDir dir;
  for (const char* name : {"page1.png", "page2.png", "page3.png"})
    ASSERT_TRUE(WritePng(dir.path() / name, 30, 20, 3, Gradient(30, 20, 3)));
  vxtest::WriteFile(dir.path() / ".hidden", "not a side: hidden files are not sheets");
  auto feeder = MustCreate(dir.path().string());
  ASSERT_TRUE(feeder);
  for (const char* name : {"page1.png", "page2.png", "page3.png"}) {
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet) << name;
    EXPECT_EQ(sheet->truth.source, (dir.path() / name).string());
    EXPECT_EQ(sheet->back.rgb, std::vector<uint8_t>(30 * 20 * 3, 255)) << name;
  }
  EXPECT_TRUE(feeder->Empty());
}

// A back with no front before it, or a second back, is refused by name.
TEST(Folder, ABackWithoutItsOwnFrontIsRefused) {
  const struct {
    std::vector<const char*> names;
    const char* says;
  } cases[] = {
      {{"a-back.png"}, "a-back.png is a back with no front before it"},
      {{"a.png", "a-back.png", "a_back.png"}, "a_back.png is a second back for a.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    vxtest::ScratchDir dir;
    for (const char* name : c.names)
      ASSERT_TRUE(WritePng(dir.path() / name, 8, 8, 3, Gradient(8, 8, 3)));
    EXPECT_NE(CreateError(dir.path().string()).find(c.says), std::string::npos);
  }
}

// Every PNM kind, ASCII and binary: P1 and P4 bitmaps with 1 black, P2 and
// P5 grey, P3 and P6 colour, whatever the file's name.
TEST(Folder, EveryPnmKindIsRead) {
  const std::vector<uint8_t> bits = {255, 0, 0, 255, 255, 0, 255, 0, 0, 0};  // 5 x 2
  const std::vector<uint8_t> grey = {0, 51, 102, 153, 204, 255};              // 3 x 2, maxval 5
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // 2 x 2
  const struct {
    const char* name;
    std::string bytes;
    uint32_t width;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"p1.pbm", "P1\n# bits\n5 2\n0 1 1 0 0\n1011 1\n", 5, GreyToRgb(bits)},
      {"p4.pbm", std::string("P4 5 2\n") + "\x60" + "\xB8", 5, GreyToRgb(bits)},
      {"p2.pgm", "P2 3 2 5\n0 1 2\n3 4 5\n", 3, GreyToRgb(grey)},
      {"p5.data", std::string("P5 3 2 5\n") + std::string("\0\1\2\3\4\5", 6), 3,
       GreyToRgb(grey)},
      {"p3.ppm", "P3 2 2 1\n1 0 0  0 1 0\n0 0 1  1 1 1\n", 2, rgb},
      {"p6", std::string("P6 2 2 1\n") + std::string("\1\0\0\0\1\0\0\0\1\1\1\1", 12), 2, rgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchDir dir;
    vxtest::WriteFile(dir.path() / c.name, c.bytes);
    auto feeder = MustCreate(dir.path().string());
    ASSERT_TRUE(feeder);
    auto sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->front.width, c.width);
    EXPECT_EQ(sheet->front.height, 2u);
    EXPECT_EQ(sheet->front.dpi, 300u);
    EXPECT_EQ(sheet->front.rgb, c.expected);
  }
}

// TIFF (grey, colour and bitmap, its resolution in inches or centimetres)
// and JPEG (its JFIF density), at the resolution the file gives.
TEST(Folder, TiffAndJpegFilesAreReadAtTheirResolution) {
  const uint32_t w = 64, h = 48;
  const auto grey = Gradient(w, h, 1), colour = Gradient(w, h, 3);
  std::vector<uint8_t> bits(size_t{w} * h);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (i / 3 + i / w) % 2 ? 255 : 0;
  vxtest::ScratchDir dir;
  ASSERT_TRUE(WriteTiff(dir.path() / "1.tif", w, h, 1, 8, grey, 200));
  ASSERT_TRUE(WriteTiff(dir.path() / "1-back.tiff", w, h, 3, 8, colour, 100, RESUNIT_CENTIMETER));
  ASSERT_TRUE(WriteTiff(dir.path() / "2.tif", w, h, 1, 1, bits));
  ASSERT_TRUE(WriteJpeg(dir.path() / "2-back.jpg", w, h, 3, colour, 150));
  ASSERT_TRUE(WriteJpeg(dir.path() / "3.jpeg", w, h, 1, grey, 400));
  auto feeder = MustCreate(dir.path().string());
  ASSERT_TRUE(feeder);
  auto s0 = feeder->Take(), s1 = feeder->Take(), s2 = feeder->Take();
  ASSERT_TRUE(s0 && s1 && s2);
  EXPECT_TRUE(feeder->Empty());
  EXPECT_EQ(s0->front.dpi, 200u);
  EXPECT_EQ(s0->front.rgb, GreyToRgb(grey));
  EXPECT_EQ(s0->back.dpi, 254u);
  EXPECT_EQ(s0->back.rgb, colour);
  EXPECT_EQ(s1->front.dpi, 300u);
  EXPECT_EQ(s1->front.rgb, GreyToRgb(bits));
  // JPEG is lossy: close to the pixels, at the given density.
  const auto near = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return false;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size()) < 4.0;
  };
  EXPECT_EQ(s1->back.dpi, 150u);
  EXPECT_EQ(s1->back.width, w);
  EXPECT_TRUE(near(s1->back.rgb, colour));
  EXPECT_EQ(s2->front.dpi, 400u);
  EXPECT_TRUE(near(s2->front.rgb, GreyToRgb(grey)));
}

TEST(Folder, ResolutionDifferentAcrossAndDownGivesSquarePixels) {
  vxtest::ScratchDir dir;
  ASSERT_TRUE(WritePng(dir.path() / "tall.png", 30, 20, 1, Gradient(30, 20, 1), 300, 150));
  auto sheet = MustCreate(dir.path().string())->Take();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->front.dpi, 300u);
  EXPECT_EQ(sheet->front.height, 40u);
  EXPECT_DOUBLE_EQ(sheet->truth.heightMm, 40 * 25.4 / 300);
}

std::string PngBytes(uint32_t w, uint32_t h) {
  vxtest::ScratchDir dir;
  EXPECT_TRUE(WritePng(dir.path() / "x.png", w, h, 3, Gradient(w, h, 3)));
  return vxtest::ReadFile(dir.path() / "x.png");
}

// A PNG whose header claims another size, with its check sum made right.
std::string PngClaiming(uint32_t w, uint32_t h) {
  std::string png = PngBytes(8, 8);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put(16, w);  // IHDR data starts after the signature, the length and the type
  put(20, h);
  put(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  return png;
}

struct BadFile {
  const char* name;
  std::string bytes;
  const char* says;  // a word of the message
};

// A damaged or oversized file stops the feeder before the batch starts,
// with a message that names the file.
TEST(Folder, DamagedOrHugeFilesAreNamed) {
  const std::string good = PngBytes(16, 16);
  std::string corrupt = good;
  corrupt[corrupt.size() / 2 + 10] ^= 0x5A;  // inside the image data: its check fails
  const BadFile cases[] = {
      {"cut.png", good.substr(0, good.size() / 2), "damaged"},
      {"flipped.png", corrupt, "damaged"},
      {"text.png", "hello, world", "not an image the feeder reads"},
      {"notes.txt", "a note beside the pages", "not an image the feeder reads"},
      {"cut.tif", std::string("II*\0\x08\0\0\0\x01\0", 10), "damaged TIFF"},
      {"cut.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "damaged JPEG"},
      {"bits.pbm", "P1 2 2\n0 1 2 0\n", "damaged PNM bitmap"},
      {"few.pgm", "P2 2 2 255\n1 2 3\n", "short"},
      {"short.pbm", "P4 16 2\n\xFF\xFF\xFF", "short"},
      {"header.ppm", "P6\n12 x\n255\n", "header"},
      {"maxval.pgm", "P5 2 2 0\n\1\1\1\1", "header"},
      {"short.ppm", "P6 10 10 255\n" + std::string(299, 'x'), "short"},
      {"huge.pgm", "P5 100000 100000 255\n" + std::string(64, '\0'), "larger"},
      {"huge.png", PngClaiming(20000, 20000), "larger"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchDir dir;
    vxtest::WriteFile(dir.path() / "0-good.png", good);
    vxtest::WriteFile(dir.path() / c.name, c.bytes);
    const std::string error = CreateError(dir.path().string());
    EXPECT_NE(error.find((dir.path() / c.name).string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(Folder, MissingOrEmptyFolderIsAnError) {
  vxtest::ScratchDir dir;
  EXPECT_NE(CreateError((dir.path() / "none").string()).find("none"), std::string::npos);
  vxtest::WriteFile(dir.path() / ".hidden", "no images here");
  EXPECT_NE(CreateError(dir.path().string()).find("holds no image"), std::string::npos);
}

// ---- the log of fed sheets ----

// The device's hopper draws or reads each next sheet while the one before
// is scanned: the sheets are those the feeder gives, in its order.
TEST(FeederAhead, GivesTheSheetsTheFeederGives) {
  vxtest::ScratchDir dir;
  ASSERT_TRUE(WritePng(dir.path() / "a.png", 300, 200, 3, Gradient(300, 200, 3), 150, 150));
  ASSERT_TRUE(WritePng(dir.path() / "b.png", 300, 200, 1, Gradient(300, 200, 1)));
  ASSERT_TRUE(WritePng(dir.path() / "c.png", 120, 90, 3, Gradient(120, 90, 3)));
  for (const std::string& spec : {std::string("generate:3:7"), dir.path().string()}) {
    SCOPED_TRACE(spec);
    std::string error;
    auto plain = devsim::CreateFeeder(spec, &error, false);
    auto ahead = devsim::CreateFeeder(spec, &error, true);
    ASSERT_TRUE(plain && ahead) << error;
    while (!plain->Empty()) {
      ASSERT_FALSE(ahead->Empty());
      auto a = plain->Take(), b = ahead->Take();
      ahead->SheetLeft();  // the next sheet is drawn or read from here on
      ASSERT_TRUE(a && b);
      ExpectSameTruth(a->truth, b->truth);
      EXPECT_TRUE(a->front.rgb == b->front.rgb);
      EXPECT_TRUE(a->back.rgb == b->back.rgb);
      EXPECT_EQ(a->front.dpi, b->front.dpi);
    }
    EXPECT_TRUE(ahead->Empty());
    EXPECT_FALSE(ahead->Take());
  }
}

// A sheet read ahead is the sheet only while its files stay as they were:
// a file changed since is read again when its sheet is fed, so one that
// went bad ends the batch there, as it would have unread.
TEST(FeederAhead, AFileChangedAfterItWasReadAheadIsReadAgain) {
  const auto newer = Gradient(64, 48, 3);
  const struct {
    const char* name;
    bool damaged;
  } cases[] = {{"replaced", false}, {"damaged", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchDir dir;
    for (const char* name : {"a.png", "a-back.png", "c.png", "c-back.png"})
      ASSERT_TRUE(WritePng(dir.path() / name, 40, 30, 3, Gradient(40, 30, 3)));
    std::string error;
    auto feeder = devsim::CreateFeeder(dir.path().string(), &error, true);
    ASSERT_TRUE(feeder) << error;
    ASSERT_TRUE(feeder->Take());
    feeder->SheetLeft();  // the second sheet is read ahead now
    if (c.damaged)
      vxtest::WriteFile(dir.path() / "c.png", "no longer an image");
    else
      ASSERT_TRUE(WritePng(dir.path() / "c.png", 64, 48, 3, newer));
    auto second = feeder->Take();
    if (c.damaged) {
      EXPECT_FALSE(second);
    } else {
      ASSERT_TRUE(second);
      EXPECT_EQ(second->front.width, 64u);
      EXPECT_TRUE(second->front.rgb == newer);
    }
    EXPECT_TRUE(feeder->Empty());
  }
}

// The hopper's check reads every file once, and the first sheet is fed as
// it read it; a file of that sheet changed since is read again at its
// feed, so a replaced side shows and a damaged one stops the batch there.
TEST(FeederAhead, TheFirstSheetIsFedAsTheCheckReadItWhileItsFilesStayAsTheyWere) {
  const auto older = Gradient(40, 30, 3), newer = Gradient(64, 48, 3);
  const struct {
    const char* name;
    const char* changed;  // nullptr: nothing changes
    bool damaged;
  } cases[] = {{"kept", nullptr, false},
               {"front replaced", "a.png", false},
               {"back replaced", "a-back.png", false},
               {"front damaged", "a.png", true}};
  for (const auto& c : cases) {
    for (bool ahead : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (ahead ? " ahead" : ""));
      vxtest::ScratchDir dir;
      for (const char* name : {"a.png", "a-back.png", "c.png"})
        ASSERT_TRUE(WritePng(dir.path() / name, 40, 30, 3, older));
      std::string error;
      auto feeder = devsim::CreateFeeder(dir.path().string(), &error, ahead);
      ASSERT_TRUE(feeder) << error;
      if (c.changed && c.damaged) {
        vxtest::WriteFile(dir.path() / c.changed, "no longer an image");
      } else if (c.changed) {
        ASSERT_TRUE(WritePng(dir.path() / c.changed, 64, 48, 3, newer));
      }
      auto first = feeder->Take();
      if (c.damaged) {
        EXPECT_FALSE(first);
        EXPECT_TRUE(feeder->Empty());
        continue;
      }
      ASSERT_TRUE(first);
      const bool front = c.changed && std::string(c.changed) == "a.png";
      const bool back = c.changed && std::string(c.changed) == "a-back.png";
      EXPECT_TRUE(first->front.rgb == (front ? newer : older));
      EXPECT_EQ(first->front.width, front ? 64u : 40u);
      EXPECT_TRUE(first->back.rgb == (back ? newer : older));
      EXPECT_EQ(first->truth.index, 0u);
      EXPECT_EQ(first->truth.source, (dir.path() / "a.png").string());
      feeder->SheetLeft();
      auto second = feeder->Take();
      ASSERT_TRUE(second);
      EXPECT_EQ(second->truth.index, 1u);
      EXPECT_TRUE(second->front.rgb == older);
      EXPECT_TRUE(feeder->Empty());
    }
  }
}

TEST(FedLog, RoundTripsEveryField) {
  SheetTruth t = devsim::GenerateSheet(5, 2).truth;
  t.source = "dir\twith\ttabs/%41;a,b\nnew line/\xC3\xA9.png";
  t.leftMm = 1.0 / 3;
  devsim::RecordFedSheet("STI - VX/2200A", t);
  devsim::RecordFedSheet("STI - VX/2200A", devsim::GenerateSheet(5, 3).truth);
  const auto read = devsim::ReadFedSheets("STI - VX/2200A");
  ASSERT_EQ(read.size(), 2u);
  ExpectSameTruth(read[0], t);
  ExpectSameTruth(read[1], devsim::GenerateSheet(5, 3).truth);
  EXPECT_EQ(devsim::FedLogPath("STI - VX/2200A").parent_path(),
            devsim::FedLogPath("other").parent_path());
  EXPECT_TRUE(devsim::ReadFedSheets("never-fed").empty());
}

// A turned sheet's line carries its turn in the second form; an unturned
// one keeps the first, which readers that know only it still read.
TEST(FedLog, ATurnedSheetKeepsItsTurnInTheSecondForm) {
  for (int turn : {0, 90, 180, 270}) {
    SheetTruth t = devsim::GenerateSheet(3, 1).truth;
    t.turnDegrees = turn;
    const std::string line = devsim::EncodeFedLine(t);
    EXPECT_EQ(line.substr(0, 7), turn ? "VXFED2\t" : "VXFED1\t") << turn;
    SheetTruth read;
    ASSERT_TRUE(devsim::DecodeFedLine(line.substr(0, line.size() - 1), &read)) << turn;
    ExpectSameTruth(read, t);
  }
  // A second-form line whose turn is no quarter turn is damaged, even with
  // a check that fits it.
  SheetTruth t = devsim::GenerateSheet(3, 1).truth;
  t.turnDegrees = 90;
  std::string line = devsim::EncodeFedLine(t);
  line = line.substr(0, line.rfind('\t') + 1);
  const size_t turnAt = line.find("\t90\t");
  ASSERT_NE(turnAt, std::string::npos);
  line.replace(turnAt, 4, "\t45\t");
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : line) h = (h ^ c) * 0x100000001B3ull;
  char check[17];
  std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(h));
  SheetTruth read;
  EXPECT_FALSE(devsim::DecodeFedLine(line + check, &read));
}

// A cut-short line before a turned sheet's line leaves that line readable.
TEST(FedLog, ACutLineBeforeATurnedOneLeavesItReadable) {
  const std::string dev = "cut-before-turned";
  SheetTruth a = devsim::GenerateSheet(2, 0).truth, b = devsim::GenerateSheet(2, 1).truth;
  b.turnDegrees = 270;
  const std::string lineA = devsim::EncodeFedLine(a), lineB = devsim::EncodeFedLine(b);
  vxtest::WriteFile(devsim::FedLogPath(dev), lineA.substr(0, lineA.size() / 2) + lineB);
  const auto read = devsim::ReadFedSheets(dev);
  ASSERT_EQ(read.size(), 1u);
  ExpectSameTruth(read[0], b);
}

// Damaged lines are skipped; the whole lines around them still count.
TEST(FedLog, DamagedLinesAreSkipped) {
  const std::string dev = "damaged-log";
  const SheetTruth a = devsim::GenerateSheet(1, 0).truth, b = devsim::GenerateSheet(1, 1).truth;
  std::string lineA = devsim::EncodeFedLine(a), lineB = devsim::EncodeFedLine(b);
  std::string flipped = lineA;
  flipped[20] = flipped[20] == '1' ? '2' : '1';
  std::string contents;
  contents += lineA;
  contents += "garbage without any structure\n";
  contents += flipped;
  contents += "\n\n";
  contents += lineA.substr(0, lineA.size() / 2);  // a write cut short, then the next one
  contents += lineB;
  contents += lineB.substr(0, lineB.size() - 1);  // the last line without its end
  vxtest::WriteFile(devsim::FedLogPath(dev), contents);
  const auto read = devsim::ReadFedSheets(dev);
  ASSERT_EQ(read.size(), 3u);
  ExpectSameTruth(read[0], a);
  ExpectSameTruth(read[1], b);
  ExpectSameTruth(read[2], b);
}

TEST(FedLog, WritersAtTheSameTimeNeverMixLines) {
  const std::string dev = "busy-log";
  constexpr int kWriters = 4, kEach = 40;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      SheetTruth t = devsim::GenerateSheet(w, 0).truth;
      for (int i = 0; i < kEach; ++i) {
        t.index = static_cast<uint32_t>(w * kEach + i);
        devsim::RecordFedSheet(dev, t);
      }
    });
  for (auto& t : writers) t.join();
  std::set<uint32_t> seen;
  for (const auto& t : devsim::ReadFedSheets(dev)) seen.insert(t.index);
  EXPECT_EQ(seen.size(), size_t(kWriters * kEach));
}

}  // namespace feeder_test
