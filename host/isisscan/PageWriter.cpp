// Writes scanned pages with libtiff and libpng.
#include "PageWriter.h"

#include <png.h>
#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Pixels run the other way round in PNG for a white-is-zero page.
bool InvertForPng(const PageImage& page) {
  return page.samplesPerPixel == 1 && page.photometric == 0;
}

// The reason a system call gave, after what failed.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int error) {
  std::string text = what + " " + path.string();
  if (error != 0) text += std::string(": ") + std::strerror(error);
  throw std::runtime_error(text);
}

// A new file for writing; a link in its place is not followed.
int CreateFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) Fail("cannot create", path, errno);
  return fd;
}

// Closes a file descriptor once; the error of its close is the caller's.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }
  // 0, or the error of the close.
  int Close() {
    const int fd = release();
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }

 private:
  int m_fd;
};

// Writes all of `size` bytes; the error when not.
int WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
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
  Fd fd(CreateFile(path));
  // libtiff owns the descriptor from here; its own close is not reported,
  // so the file is flushed and closed through a duplicate that is ours.
  const int own = ::dup(fd.get());
  if (own < 0) Fail("cannot write", path, errno);
  Fd ours(own);
  errno = 0;
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFFdOpen(fd.get(), path.c_str(), "w"));
  if (!tiff) Fail("cannot create", path, errno);
  fd.release();  // closed with the TIFF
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
  errno = 0;
  for (uint32_t y = 0; y < page.length; ++y) {
    // libtiff may change the row it codes: hand it a copy.
    std::copy_n(page.data.begin() + static_cast<ptrdiff_t>(uint64_t{y} * row.size()), row.size(),
                row.begin());
    if (TIFFWriteScanline(t, row.data(), y, 0) < 0) Fail("cannot write", path, errno);
  }
  if (!TIFFWriteDirectory(t) || !TIFFFlush(t)) Fail("cannot write", path, errno);
  tiff.reset();
  if (const int error = ours.Close()) Fail("cannot write", path, error);
}

namespace {

// Where libpng's output goes: the file, and the reason a write failed.
struct PngOutput {
  int fd = -1;
  int error = 0;
};

void PngWrite(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (out->error == 0) out->error = WriteAll(out->fd, data, size);
  if (out->error != 0) png_error(png, "write failed");
}

// The file is written in whole pieces of this size.
constexpr size_t kPngBufferBytes = 1 << 20;

// The writing itself, apart from the caller's locals: libpng reports its
// errors by a long jump back into this frame, which changes nothing after
// its setjmp but what the jump abandons. False when libpng failed.
bool WritePngRows(png_structp png, png_infop info, PngOutput* out, const PageImage& page, int level,
                  uint8_t* row, size_t rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, PngWrite, nullptr);
  png_set_compression_buffer_size(png, kPngBufferBytes);
  png_set_compression_level(png, level);
  // One filter for every row: libpng's choice among the five per row
  // costs a pass over the row for each of them. "Up" codes a scanned page
  // about as small as that choice does, at a fraction of the time; a
  // stored page needs none.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, level == 0 ? PNG_FILTER_NONE : PNG_FILTER_UP);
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
    if (invert) {
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~source[i]);
      source = row;
    }
    // libpng copies the row before it filters it.
    png_write_row(png, source);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

void WritePng(const std::filesystem::path& path, const PageImage& page, int level) {
  if (auto problem = CheckPage(page)) throw std::runtime_error(*problem);
  if (level < 0 || level > kMaxPngLevel) throw std::invalid_argument("the PNG level is 0 to 9");
  Fd fd(CreateFile(path));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    Fail("cannot write", path, ENOMEM);
  }
  std::vector<uint8_t> row(InvertForPng(page) ? page.BytesPerLine() : 0);
  PngOutput out{fd.get(), 0};
  const bool written = WritePngRows(png, info, &out, page, level, row.data(), page.BytesPerLine());
  png_destroy_write_struct(&png, &info);
  if (!written) Fail("cannot write", path, out.error);
  if (const int error = fd.Close()) Fail("cannot write", path, error);
}

void WriteRaw(const std::filesystem::path& path, const PageImage& page) {
  Fd fd(CreateFile(path));
  if (const int error = WriteAll(fd.get(), page.data.data(), page.data.size()))
    Fail("cannot write", path, error);
  if (const int error = fd.Close()) Fail("cannot write", path, error);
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
