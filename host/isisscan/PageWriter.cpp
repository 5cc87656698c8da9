// Writes scanned pages with libtiff and libpng.
#include "PageWriter.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Pixels run the other way round in PNG for a white-is-zero page.
bool InvertForPng(const PageImage& page) {
  return page.samplesPerPixel == 1 && page.photometric == 0;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::string> CheckPage(const PageImage& page) {
  if (page.width == 0 || page.length == 0) return "the page has no size";
  const bool bilevel = page.bitsPerSample == 1 && page.samplesPerPixel == 1;
  const bool grey = page.bitsPerSample == 8 && page.samplesPerPixel == 1;
  const bool colour = page.bitsPerSample == 8 && page.samplesPerPixel == 3;
  if (!bilevel && !grey && !colour)
    return "cannot write " + std::to_string(page.bitsPerSample) + "-bit pages with " +
           std::to_string(page.samplesPerPixel) + " samples per pixel";
  if (uint64_t{page.BytesPerLine()} * page.length > page.data.size())
    return "the page has " + std::to_string(page.data.size()) + " bytes, " +
           std::to_string(uint64_t{page.BytesPerLine()} * page.length) + " expected";
  return std::nullopt;
}

void WriteTiff(const std::filesystem::path& path, const PageImage& page,
               TiffCompression compression) {
  if (auto problem = CheckPage(page)) throw std::runtime_error(*problem);
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
  if (!tiff) throw std::runtime_error("cannot create " + path.string());
  TIFF* t = tiff.get();
  const bool bilevel = page.bitsPerSample == 1;
  uint16_t photometric = PHOTOMETRIC_RGB;
  if (page.samplesPerPixel == 1)
    photometric = page.photometric == 0 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
  uint16_t scheme = COMPRESSION_NONE;
  if (bilevel)
    scheme = COMPRESSION_CCITTFAX4;
  else if (compression == TiffCompression::Lzw)
    scheme = COMPRESSION_LZW;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.length);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(page.bitsPerSample));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(page.samplesPerPixel));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, scheme);
  if (page.xDpi && page.yDpi) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.xDpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.yDpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // G4 codes the page as one strip; the others in strips of about 64 KiB.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
               bilevel ? page.length : TIFFDefaultStripSize(t, 65536 / std::max(1u, page.BytesPerLine())));
  std::vector<uint8_t> row(page.BytesPerLine());
  for (uint32_t y = 0; y < page.length; ++y) {
    // libtiff may change the row it codes: hand it a copy.
    std::copy_n(page.data.begin() + static_cast<ptrdiff_t>(uint64_t{y} * row.size()), row.size(),
                row.begin());
    if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
      throw std::runtime_error("cannot write " + path.string());
  }
  if (!TIFFWriteDirectory(t)) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// The writing itself, apart from the caller's locals: libpng reports its
// errors by a long jump back into this frame, which changes nothing after
// its setjmp but what the jump abandons. False when libpng failed.
bool WritePngRows(png_structp png, png_infop info, std::FILE* file, const PageImage& page,
                  uint8_t* row, size_t rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, page.width, page.length, static_cast<int>(page.bitsPerSample),
               page.samplesPerPixel == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (page.xDpi && page.yDpi) {
    // Pixels per metre, rounded.
    png_set_pHYs(png, info, static_cast<png_uint_32>(page.xDpi / 0.0254 + 0.5),
                 static_cast<png_uint_32>(page.yDpi / 0.0254 + 0.5), PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  const bool invert = InvertForPng(page);
  for (uint32_t y = 0; y < page.length; ++y) {
    const uint8_t* source = page.data.data() + uint64_t{y} * rowBytes;
    for (size_t i = 0; i < rowBytes; ++i) row[i] = invert ? static_cast<uint8_t>(~source[i]) : source[i];
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

void WritePng(const std::filesystem::path& path, const PageImage& page) {
  if (auto problem = CheckPage(page)) throw std::runtime_error(*problem);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot create " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("cannot write " + path.string());
  }
  std::vector<uint8_t> row(page.BytesPerLine());
  const bool written = WritePngRows(png, info, file.get(), page, row.data(), row.size());
  png_destroy_write_struct(&png, &info);
  if (!written || std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path.string());
}

std::string PageFileName(const std::string& pattern, int page, int sheet, bool back) {
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%') {
      name += c;
      continue;
    }
    if (++i >= pattern.size()) throw std::invalid_argument("the pattern ends with %");
    if (pattern[i] == '%') {
      name += '%';
      continue;
    }
    if (pattern[i] == 's') {
      name += back ? "back" : "front";
      continue;
    }
    const bool zero = pattern[i] == '0';
    size_t width = 0;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width < 100)
      width = width * 10 + static_cast<size_t>(pattern[i++] - '0');
    if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'S'))
      throw std::invalid_argument("the pattern may hold %d, %S, %s and %% only");
    std::string number = std::to_string(pattern[i] == 'd' ? page : sheet);
    if (number.size() < width) number.insert(0, width - number.size(), zero ? '0' : ' ');
    name += number;
  }
  const std::filesystem::path path(name);
  if (name.empty() || path.is_absolute())
    throw std::invalid_argument("the file name must lie inside the output folder");
  for (const auto& part : path)
    if (part == "..") throw std::invalid_argument("the file name must lie inside the output folder");
  return name;
}
