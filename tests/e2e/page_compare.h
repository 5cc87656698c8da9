// Comparing the pages a scan delivers with the sheets that were fed: the
// end-to-end tests' oracle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// Page-sized buffers are mapped in whole huge pages where the system
// allows it. A batch's check fills and reads dozens of 300 dpi pages, each
// a fresh mapping under the address check; in a virtual machine the first
// touch of every 4 KiB page is a trap, and those traps cost more than the
// comparison itself (about 200 ms a colour A4 page against 5 ms). A buffer
// given back stays mapped for the next one of its size (in whole huge
// pages), a few hundred MiB of them at most.
void* MapPageBuffer(size_t bytes);
void UnmapPageBuffer(void* at, size_t bytes);
constexpr size_t kPageBufferMin = size_t{2} << 20;

template <class T>
struct PageBufferAllocator {
  using value_type = T;
  PageBufferAllocator() = default;
  template <class U>
  PageBufferAllocator(const PageBufferAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n * sizeof(T) < kPageBufferMin) return std::allocator<T>().allocate(n);
    return static_cast<T*>(MapPageBuffer(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kPageBufferMin) return std::allocator<T>().deallocate(p, n);
    UnmapPageBuffer(p, n * sizeof(T));
  }
  template <class U>
  bool operator==(const PageBufferAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const PageBufferAllocator<U>&) const { return false; }
};

using PixelBuffer = std::vector<uint8_t, PageBufferAllocator<uint8_t>>;

// 8-bit samples, rows top to bottom; 1 channel (grey) or 3 (RGB).
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  PixelBuffer pixels;

  uint8_t At(uint32_t x, uint32_t y, uint32_t c) const {
    return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
  }
};

// PNG of 1, 8 bits grey or RGB (16-bit and palette images are refused);
// false with *error set when the file cannot be read.
bool LoadPng(const std::filesystem::path& path, Image* image, std::string* error);
// With the resolution in the file (pixels per metre from dpi).
bool WritePng(const std::filesystem::path& path, const Image& image, uint32_t dpi);

// A sheet side at `dpi` for A4 paper: white paper with lines of "text"
// (black strokes), a grey ramp and colour patches, the content drawn from
// `seed`. The blank band along the top and the bottom is at least 25 mm.
Image MakeA4Side(uint32_t seed, uint32_t dpi);

// The image in grey (ITU-R BT.601 weights), as a grey scan sees colour.
Image ToGrey(const Image& image);

// The sum of the level steps between neighbours along each row of the
// first channel: edge emphasis makes the steps at the strokes steeper.
double Sharpness(const Image& page);

struct Match {
  double psnr = 0;       // dB, after the best shift and tone mapping
  int dx = 0, dy = 0;    // the shift of the page against the sheet
};

// The page against the sheet, both of one size within a few pixels and
// with as many channels (1 or 3): the best shift within +-maxShift pixels, then per
// channel the best tone mapping (each sheet level maps to the mean page
// level it became), then the PSNR over the overlap, leaving a margin of
// `border` pixels at each edge out.
Match CompareAligned(const Image& page, const Image& sheet, int maxShift, int border);

// An RGB image (`width` x `height`, 3 samples a pixel) `scale` times
// smaller, as a straight scan at a coarser resolution sees it: each pixel
// the mean of the pixels whose centres it covers, white where it covers
// none.
Image MeanScaledDown(const uint8_t* rgb, uint32_t width, uint32_t height, double scale);

// The image at `width` x `height`, each pixel the one it falls on (the
// nearest below) in the image.
Image NearestScaled(const Image& image, uint32_t width, uint32_t height);

// The image turned half a turn.
Image UpsideDown(const Image& image);

// The spread of the levels in a rectangle: 95th minus 5th percentile over
// all channels.
int LevelSpread(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// The mean level of a rectangle over all channels.
double MeanLevel(const Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

}  // namespace e2e
