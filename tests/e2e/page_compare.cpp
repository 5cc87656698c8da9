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
#include <mutex>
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

namespace {

// Page buffers given back, kept mapped for the next buffer of their size:
// a case fills and drops pages of a few sizes over and over (the sheets
// drawn, each page read, its grey copy), and a fresh mapping pays the
// first-touch trap of every page of it again. Sizes are whole huge pages,
// so pages a few rows apart share their buffers.
class BufferPool {
 public:
  static constexpr size_t kHugePage = size_t{2} << 20;
  // What the pool keeps at most; beyond it a buffer given back is unmapped.
  static constexpr size_t kKeptBytes = size_t{256} << 20;

  static size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

  void* Take(size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The most recently given back first: its pages are the likeliest
      // still in the cache.
      for (size_t i = kept_.size(); i-- > 0;) {
        if (kept_[i].bytes != bytes) continue;
        void* at = kept_[i].at;
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
        keptBytes_ -= bytes;
        return at;
      }
    }
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    // Only a hint: without huge pages the buffer is an ordinary mapping.
    madvise(at, bytes, MADV_HUGEPAGE);
    return at;
  }

  void Give(void* at, size_t bytes) {
    std::vector<Mapping> unmapped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back({at, bytes});
      keptBytes_ += bytes;
      // The oldest go first.
      size_t drop = 0;
      while (keptBytes_ > kKeptBytes) keptBytes_ -= kept_[drop++].bytes;
      unmapped.assign(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
      kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    for (const Mapping& m : unmapped) munmap(m.at, m.bytes);
  }

 private:
  struct Mapping {
    void* at;
    size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Mapping> kept_;  // guarded by mutex_, oldest first
  size_t keptBytes_ = 0;       // guarded by mutex_
};

// Never destroyed: buffers of statics may come back after the exit
// handlers ran; the mappings end with the process.
BufferPool& Pool() {
  static BufferPool* const pool = new BufferPool;
  return *pool;
}

}  // namespace

void* MapPageBuffer(size_t bytes) { return Pool().Take(BufferPool::Rounded(bytes)); }

void UnmapPageBuffer(void* at, size_t bytes) { Pool().Give(at, BufferPool::Rounded(bytes)); }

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
  // The sheets written are mostly paper of one level, which the fastest
  // deflate packs well without row filters; choosing a filter for each row
  // cost more than the rest of writing and reading them.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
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

// Per sheet level and channel: the page samples that met it, their sum
// and the sum of their squares, in integers, which hold them exactly.
struct Level {
  uint64_t n = 0, sum = 0, sumSq = 0;
};
constexpr size_t kMostChannels = 3;
using LevelTable = std::array<std::array<Level, 256>, kMostChannels>;

// Adds a row's samples to the table, `Channels` to a pixel. A run of
// samples on one sheet level is summed in registers and added at its end:
// most of a sheet is paper of one level, and adding each sample to the
// table straight away made every addition wait for the one before it.
template <size_t Channels>
void AddRow(const uint8_t* sheet, const uint8_t* page, int count, int step, LevelTable& levels) {
  struct Run {
    unsigned level = 0;
    uint64_t n = 0, sum = 0, sumSq = 0;
  };
  Run runs[Channels];
  for (size_t c = 0; c < Channels; ++c) runs[c].level = count > 0 ? sheet[c] : 0;
  const size_t stride = static_cast<size_t>(step) * Channels;
  for (int i = 0; i < count; ++i, sheet += stride, page += stride) {
    for (size_t c = 0; c < Channels; ++c) {
      Run& r = runs[c];
      if (sheet[c] != r.level) {
        Level& l = levels[c][r.level];
        l.n += r.n;
        l.sum += r.sum;
        l.sumSq += r.sumSq;
        r = Run{sheet[c]};
      }
      const uint64_t v = page[c];
      ++r.n;
      r.sum += v;
      r.sumSq += v * v;
    }
  }
  for (size_t c = 0; c < Channels; ++c) {
    Level& l = levels[c][runs[c].level];
    l.n += runs[c].n;
    l.sum += runs[c].sum;
    l.sumSq += runs[c].sumSq;
  }
}

// The mean squared error after the best tone mapping per channel, from
// the table of one shift.
double ErrorOf(const LevelTable& levels, size_t channels) {
  double total = 0;
  size_t count = 0;
  // Per sheet level the squared deviation from the level's mean.
  for (size_t c = 0; c < channels; ++c) {
    for (const Level& l : levels[c]) {
      if (l.n == 0) continue;
      const double sum = static_cast<double>(l.sum);
      total += static_cast<double>(l.sumSq) - sum * sum / static_cast<double>(l.n);
      count += l.n;
    }
  }
  return count ? total / static_cast<double>(count) : std::numeric_limits<double>::infinity();
}

// Shifts whose tables are filled in one pass over the rows: their rows
// stay in the cache from one shift to the next, and their tables together
// in the second-level cache.
constexpr int kShiftsAtOnce = 8;

// The mean squared errors of the page shifted by (dxFirst + i, dy), i from
// 0 to `shifts` - 1, against the sheet, after the best tone mapping per
// channel, looking at every `step`th sample from `border` on. They run
// for each page of a batch at every shift of the search, so they walk
// rows by pointer.
void MappedErrors(const Image& page, const Image& sheet, int dxFirst, int shifts, int dy,
                  int border, int step, double* errors) {
  const int w = static_cast<int>(std::min(page.width, sheet.width));
  const int h = static_cast<int>(std::min(page.height, sheet.height));
  const size_t channels = page.channels;
  // Kept from call to call: a table from the heap is fresh memory at every
  // call under the address check, which holds freed blocks back.
  thread_local std::vector<LevelTable> tables;
  // The first sample at or after `from` on the grid that starts at `border`.
  auto onGrid = [&](int from) {
    if (from <= border) return border;
    return border + (from - border + step - 1) / step * step;
  };
  for (int done = 0; done < shifts; done += kShiftsAtOnce) {
    const int n = std::min(kShiftsAtOnce, shifts - done);
    tables.assign(static_cast<size_t>(n), LevelTable{});
    int xFirst[kShiftsAtOnce], samples[kShiftsAtOnce];
    for (int i = 0; i < n; ++i) {
      const int dx = dxFirst + done + i;
      xFirst[i] = onGrid(-dx);
      const int xEnd = std::min(w - border, static_cast<int>(page.width) - dx);
      samples[i] = xEnd > xFirst[i] ? (xEnd - xFirst[i] + step - 1) / step : 0;
    }
    for (int y = onGrid(-dy); y < h - border && y + dy < static_cast<int>(page.height); y += step) {
      const uint8_t* sheetRow = &sheet.pixels[static_cast<size_t>(y) * sheet.width * channels];
      const uint8_t* pageRow = &page.pixels[static_cast<size_t>(y + dy) * page.width * channels];
      for (int i = 0; i < n; ++i) {
        const int dx = dxFirst + done + i;
        const uint8_t* s = sheetRow + static_cast<size_t>(xFirst[i]) * channels;
        const uint8_t* p = pageRow + static_cast<size_t>(xFirst[i] + dx) * channels;
        if (channels == 3)
          AddRow<3>(s, p, samples[i], step, tables[static_cast<size_t>(i)]);
        else
          AddRow<1>(s, p, samples[i], step, tables[static_cast<size_t>(i)]);
      }
    }
    for (int i = 0; i < n; ++i)
      errors[done + i] = ErrorOf(tables[static_cast<size_t>(i)], channels);
  }
}

}  // namespace

Match CompareAligned(const Image& page, const Image& sheet, int maxShift, int border) {
  Match best;
  double bestError = std::numeric_limits<double>::infinity();
  if (page.channels != sheet.channels || (page.channels != 1 && page.channels != 3) ||
      page.width == 0 || sheet.width == 0)
    return best;
  std::vector<double> errors(static_cast<size_t>(2 * maxShift + 1));
  for (int dy = -maxShift; dy <= maxShift; ++dy) {
    // The search looks at every third pixel; the answer at all of them.
    MappedErrors(page, sheet, -maxShift, 2 * maxShift + 1, dy, border, 3, errors.data());
    for (int dx = -maxShift; dx <= maxShift; ++dx) {
      const double e = errors[static_cast<size_t>(dx + maxShift)];
      if (e < bestError) {
        bestError = e;
        best.dx = dx;
        best.dy = dy;
      }
    }
  }
  MappedErrors(page, sheet, best.dx, 1, best.dy, border, 1, &bestError);
  best.psnr = bestError <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / bestError);
  return best;
}

Image MeanScaledDown(const uint8_t* rgb, uint32_t width, uint32_t height, double scale) {
  Image out;
  out.width = uint32_t(width / scale);
  out.height = uint32_t(height / scale);
  out.channels = 3;
  out.pixels.resize(size_t(out.width) * out.height * 3);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      const uint32_t x0 = uint32_t(x * scale), x1 = std::max(x0 + 1, uint32_t((x + 1) * scale));
      const uint32_t y0 = uint32_t(y * scale), y1 = std::max(y0 + 1, uint32_t((y + 1) * scale));
      uint32_t sum[3] = {0, 0, 0}, n = 0;
      for (uint32_t j = y0; j < std::min(y1, height); ++j)
        for (uint32_t i = x0; i < std::min(x1, width); ++i, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += rgb[(size_t(j) * width + i) * 3 + c];
      for (int c = 0; c < 3; ++c)
        out.pixels[(size_t(y) * out.width + x) * 3 + c] = uint8_t(n ? sum[c] / n : 255);
    }
  return out;
}

Image NearestScaled(const Image& image, uint32_t width, uint32_t height) {
  Image out;
  out.width = width;
  out.height = height;
  out.channels = image.channels;
  out.pixels.resize(size_t(width) * height * image.channels);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t from = std::min(image.height - 1, uint32_t(y * double(image.height) / height));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t i = std::min(image.width - 1, uint32_t(x * double(image.width) / width));
      for (uint32_t c = 0; c < image.channels; ++c)
        out.pixels[(size_t(y) * width + x) * image.channels + c] = image.At(i, from, c);
    }
  }
  return out;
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
