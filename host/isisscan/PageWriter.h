// Writes a scanned page as a TIFF or PNG file, and makes the page's file
// name from a pattern.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator that leaves new elements uninitialised: a page buffer is
// grown before the driver fills it, and clearing it first would be a pass
// over the page for nothing.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                        std::forward<Args>(args)...);
  }
};

using PageBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

// A page as the driver delivered it: rows of bytesPerLine bytes, top row
// first; RGB interleaved for colour.
struct PageImage {
  uint32_t width = 0;
  uint32_t length = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 0;
  // The TIFF photometric value the driver gave: 0 white is zero, 1 black is
  // zero, 2 RGB.
  uint32_t photometric = 1;
  uint32_t xDpi = 0, yDpi = 0;
  PageBytes data;

  uint32_t BytesPerLine() const {
    return static_cast<uint32_t>((uint64_t{width} * bitsPerSample * samplesPerPixel + 7) / 8);
  }
};

enum class PageFormat { Tiff, Png };
enum class TiffCompression { None, Lzw };

// The zlib level of PNG pages unless the user asks for another: a fast
// one. Scanned pages are large and the scan should not wait for the coder.
constexpr int kDefaultPngLevel = 1;
constexpr int kMaxPngLevel = 9;

// Checks that the page's geometry and data agree and that the format can
// hold it; the reason when not.
std::optional<std::string> CheckPage(const PageImage& page);

// Bilevel pages go into TIFF with CCITT G4, grey and colour pages
// uncompressed or with LZW. Throws std::runtime_error on failure, with the
// system's reason when there is one.
void WriteTiff(const std::filesystem::path& path, const PageImage& page,
               TiffCompression compression);
// Bilevel, grey and colour pages, black as 0 whatever the page's
// photometric, coded at zlib level `level` (0-9) with one filter for every
// row. Throws std::runtime_error on failure, with the system's reason when
// there is one.
void WritePng(const std::filesystem::path& path, const PageImage& page,
              int level = kDefaultPngLevel);
// The page's bytes as they are (a page the driver compressed itself).
void WriteRaw(const std::filesystem::path& path, const PageImage& page);

// The file name of a page: in `pattern`, %d is the page number, %S the
// sheet number (both may carry a zero flag and a width, as in %03d), %s the
// side ("front" or "back"), %% a percent sign. Anything else is refused, as
// are names that leave the output folder (absolute, or with ".."). Throws
// std::invalid_argument.
std::string PageFileName(const std::string& pattern, int page, int sheet, bool back);
