#include "page_compare.h"

#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <random>

namespace e2e {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

void FillRect(Image& img, int x0, int y0, int w, int h, const std::array<uint8_t, 3>& rgb) {
  const int x1 = std::min<int>(x0 + w, static_cast<int>(img.width));
  const int y1 = std::min<int>(y0 + h, static_cast<int>(img.height));
  for (int y = std::max(0, y0); y < y1; ++y)
    for (int x = std::max(0, x0); x < x1; ++x)
      for (uint32_t c = 0; c < img.channels; ++c)
        img.pixels[(static_cast<size_t>(y) * img.width + x) * img.channels + c] = rgb[c];
}

}  // namespace

void* MapPageBuffer(size_t bytes) {
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  // Only a hint: without huge pages the buffer is an ordinary mapping.
  madvise(at, bytes, MADV_HUGEPAGE);
  return at;
}

void UnmapPageBuffer(void* at, size_t bytes) { munmap(at, bytes); }

bool LoadPng(const std::filesystem::path& path, Image* image, std::string* error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(error, path.string() + ": cannot be opened");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail(error, "no memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, path.string() + ": not a readable PNG");
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (depth == 16 || type == PNG_COLOR_TYPE_PALETTE || (type & PNG_COLOR_MASK_ALPHA)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, path.string() + ": not 1- or 8-bit grey or RGB");
  }
  if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_read_update_info(png, info);
  Image out;
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.channels = png_get_channels(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  if (stride != static_cast<size_t>(out.width) * out.channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, path.string() + ": unexpected row layout");
  }
  out.pixels.resize(stride * out.height);
  std::vector<png_bytep> rows(out.height);
  for (uint32_t y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + y * stride;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  *image = std::move(out);
  return true;
}

bool WritePng(const std::filesystem::path& path, const Image& image, uint32_t dpi) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, image.width, image.height, 8,
               image.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto ppm = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(image.width) * image.channels;
  for (uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

double Sharpness(const Image& page) {
  double sum = 0;
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 1; x < page.width; ++x) sum += std::abs(int{page.At(x, y, 0)} - int{page.At(x - 1, y, 0)});
  return sum;
}

Image MakeA4Side(uint32_t seed, uint32_t dpi) {
  Image img;
  img.width = static_cast<uint32_t>(std::lround(210.0 / 25.4 * dpi));
  img.height = static_cast<uint32_t>(std::lround(297.0 / 25.4 * dpi));
  img.channels = 3;
  img.pixels.assign(static_cast<size_t>(img.width) * img.height * 3, 0xFF);
  std::mt19937 rng(seed * 7919u + 17u);
  auto mm = [dpi](double v) { return static_cast<int>(std::lround(v / 25.4 * dpi)); };
  // Lines of text: words of strokes, dark enough to be text after any tone
  // curve, wide enough (0.5 mm and more) to survive 150 dpi.
  for (double y = 30; y < 150; y += 8) {
    double x = 20;
    while (x < 180) {
      const double word = 8 + rng() % 20;
      for (double s = 0; s < word && x + s < 190; s += 1.2)
        FillRect(img, mm(x + s), mm(y), mm(0.6), mm(4.0 + (rng() % 2)), {16, 16, 16});
      x += word + 3;
    }
  }
  // A grey ramp in steps, then colour patches.
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 17);
    FillRect(img, mm(20 + i * 10.5), mm(160), mm(10.5) + 1, mm(20), {v, v, v});
  }
  const std::array<std::array<uint8_t, 3>, 6> colours = {
      {{200, 40, 40}, {40, 160, 60}, {40, 70, 200}, {230, 200, 40}, {150, 60, 160}, {60, 180, 190}}};
  for (size_t i = 0; i < colours.size(); ++i) {
    const auto& c = colours[(i + seed) % colours.size()];
    FillRect(img, mm(20 + i * 28.0), mm(190), mm(24), mm(24), c);
  }
  // More text below, so that both halves of the page carry content.
  for (double y = 225; y < 265; y += 8) {
    double x = 20;
    while (x < 150) {
      const double word = 6 + rng() % 16;
      for (double s = 0; s < word; s += 1.4)
        FillRect(img, mm(x + s), mm(y), mm(0.7), mm(4.5), {20, 20, 20});
      x += word + 4;
    }
  }
  return img;
}

Image ToGrey(const Image& image) {
  if (image.channels == 1) return image;
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.channels = 1;
  out.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint8_t* p = &image.pixels[i * 3];
    out.pixels[i] = static_cast<uint8_t>(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
  }
  return out;
}

namespace {

// The mean squared error of the page shifted by (dx, dy) against the sheet,
// after the best tone mapping per channel. It runs 50 times for each page
// of a batch, so it walks rows by pointer, and keeps its sums in integers,
// which hold them exactly.
double MappedError(const Image& page, const Image& sheet, int dx, int dy, int border, int step) {
  const int w = static_cast<int>(std::min(page.width, sheet.width));
  const int h = static_cast<int>(std::min(page.height, sheet.height));
  const size_t channels = page.channels;
  struct Level {
    uint64_t n = 0, sum = 0, sumSq = 0;
  };
  std::vector<std::array<Level, 256>> levels(channels);
  // The first sample at or after `from` on the grid that starts at `border`.
  auto onGrid = [&](int from) {
    if (from <= border) return border;
    return border + (from - border + step - 1) / step * step;
  };
  const int xFirst = onGrid(-dx);
  const int xEnd = std::min(w - border, static_cast<int>(page.width) - dx);
  for (int y = onGrid(-dy); y < h - border && y + dy < static_cast<int>(page.height); y += step) {
    const uint8_t* sheetRow = &sheet.pixels[static_cast<size_t>(y) * sheet.width * channels];
    const uint8_t* pageRow = &page.pixels[static_cast<size_t>(y + dy) * page.width * channels];
    for (int x = xFirst; x < xEnd; x += step) {
      const uint8_t* s = sheetRow + static_cast<size_t>(x) * channels;
      const uint8_t* p = pageRow + static_cast<size_t>(x + dx) * channels;
      for (size_t c = 0; c < channels; ++c) {
        Level& l = levels[c][s[c]];
        const uint64_t v = p[c];
        ++l.n;
        l.sum += v;
        l.sumSq += v * v;
      }
    }
  }
  double total = 0;
  size_t count = 0;
  // Per sheet level the squared deviation from the level's mean.
  for (const auto& perLevel : levels) {
    for (const Level& l : perLevel) {
      if (l.n == 0) continue;
      const double sum = static_cast<double>(l.sum);
      total += static_cast<double>(l.sumSq) - sum * sum / static_cast<double>(l.n);
      count += l.n;
    }
  }
  return count ? total / static_cast<double>(count) : std::numeric_limits<double>::infinity();
}

}  // namespace

Match CompareAligned(const Image& page, const Image& sheet, int maxShift, int border) {
  Match best;
  double bestError = std::numeric_limits<double>::infinity();
  if (page.channels != sheet.channels || page.width == 0 || sheet.width == 0) return best;
  for (int dy = -maxShift; dy <= maxShift; ++dy) {
    for (int dx = -maxShift; dx <= maxShift; ++dx) {
      // The search looks at every third pixel; the answer at all of them.
      const double e = MappedError(page, sheet, dx, dy, border, 3);
      if (e < bestError) {
        bestError = e;
        best.dx = dx;
        best.dy = dy;
      }
    }
  }
  bestError = MappedError(page, sheet, best.dx, best.dy, border, 1);
  best.psnr = bestError <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / bestError);
  return best;
}

Image UpsideDown(const Image& image) {
  Image turned = image;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      for (uint32_t c = 0; c < image.channels; ++c)
        turned.pixels[(size_t(y) * image.width + x) * image.channels + c] =
            image.At(image.width - 1 - x, image.height - 1 - y, c);
  return turned;
}

int LevelSpread(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  std::array<size_t, 256> hist{};
  size_t n = 0;
  for (uint32_t j = y; j < std::min(y + height, image.height); ++j)
    for (uint32_t i = x; i < std::min(x + width, image.width); ++i)
      for (uint32_t c = 0; c < image.channels; ++c, ++n) ++hist[image.At(i, j, c)];
  if (n == 0) return 0;
  auto percentile = [&](double p) {
    const size_t target = static_cast<size_t>(p * static_cast<double>(n - 1));
    size_t seen = 0;
    for (int v = 0; v < 256; ++v) {
      seen += hist[v];
      if (seen > target) return v;
    }
    return 255;
  };
  return percentile(0.95) - percentile(0.05);
}

double MeanLevel(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  double sum = 0;
  size_t n = 0;
  for (uint32_t j = y; j < std::min(y + height, image.height); ++j)
    for (uint32_t i = x; i < std::min(x + width, image.width); ++i)
      for (uint32_t c = 0; c < image.channels; ++c, ++n) sum += image.At(i, j, c);
  return n ? sum / static_cast<double>(n) : 0;
}

}  // namespace e2e
