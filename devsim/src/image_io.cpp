// Image files for the feeder. Every read is bounded by the file's size and
// by the image limits, so a damaged or hostile file ends in a message.
#include "image_io.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "buffer_pool.h"
#include "bytes.h"
#include "plain_png.h"
#include "side_rows.h"

namespace devsim {
namespace {

// Turns an image file into a SheetSide: its size, its resolution and its pixels as 8-bit RGB. The
// file is read whole, DecodeImage picks a reader by the leading bytes, and that reader checks the
// dimensions before it allocates pixels; where the resolutions across and down differ, Square then
// evens them out. OpenImageFile can instead leave a plain PNG undecoded behind SheetSide::rows,
// and CheckImageFile decodes only to learn whether the file is good. Large buffers are taken from
// and given back to the shared pool, and failures end in ImageIoFail, which words the message.
constexpr uintmax_t kMaxFileBytes = 512ull * 1024 * 1024;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr double kMetresPerInch = 0.0254;

// Returns false in each case, so that a reader can report and leave in one statement; `error` may
// be null.
bool ImageIoFail(const std::filesystem::path& file, const std::string& why, std::string* error) {
  if (error) *error = "image file " + file.string() + ": " + why;
  return false;
}

// Both sides are bounded before their product is looked at, so a huge side is refused whatever the
// other one is. Zero is refused too, which lets the readers count on at least one pixel.
bool SizeAllowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

std::string TooLarge(uint64_t width, uint64_t height) {
  return "image of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is larger than the feeder takes";
}

// The pHYs chunk's resolution in dots per inch, across and down; zero when
// the file has none in metres. Only the chunks before the image data count.
void PngResolution(const std::vector<uint8_t>& bytes, uint32_t* across, uint32_t* down) {
  *across = *down = 0;
  // Chunks start right after the signature, each with a big-endian length and a four-letter type,
  // then its data and a CRC that is not checked here.
  size_t at = sizeof kPngSignature;
  constexpr size_t kChunkHeader = 8, kChunkCrc = 4, kPhysSize = 9;
  while (at + kChunkHeader <= bytes.size()) {
    const uint32_t length = GetBe32(&bytes[at]);
    const char* type = reinterpret_cast<const char*>(&bytes[at + 4]);
    const size_t data = at + kChunkHeader;
    // The loop's condition keeps `data` within the file, so the subtraction cannot wrap, and a
    // length that runs past the end stops the search with both results zero.
    if (length > bytes.size() - data) return;
    if (std::memcmp(type, "IDAT", 4) == 0) return;
    // The ninth data byte is the unit, 1 for metres. A density of 11811 pixels per metre gives
    // 11811 * 0.0254 = 299.9994, which rounds to 300 dpi.
    if (std::memcmp(type, "pHYs", 4) == 0 && length == kPhysSize && bytes[data + 8] == 1) {
      *across = static_cast<uint32_t>(std::lround(GetBe32(&bytes[data]) * kMetresPerInch));
      *down = static_cast<uint32_t>(std::lround(GetBe32(&bytes[data + 4]) * kMetresPerInch));
      return;
    }
    at = data + length + kChunkCrc;
  }
}

// Square pixels at the resolution across: rows repeated or dropped when
// the resolution down differs.
bool Square(const std::filesystem::path& file, double across, double down, SheetSide* side,
            std::string* error) {
  // Resolutions that round to the same whole number need no change, and neither does an image
  // without one, which the callers pass as zeros.
  if (across <= 0 || down <= 0 || std::lround(across) == std::lround(down)) return true;
  const auto a = static_cast<uint64_t>(std::lround(across));
  const auto d = static_cast<uint64_t>(std::lround(down));
  // At 300 dpi across and 150 down, 100 rows become 200, and rows 0, 1, 2, 3 are taken from 0, 0,
  // 1, 1. At least one row is kept, even where the division gives zero. The new height is checked
  // again because repeating rows can push an allowed image over the limits.
  const uint64_t height = std::max<uint64_t>(1, uint64_t{side->height} * a / d);
  if (!SizeAllowed(side->width, height))
    return ImageIoFail(file, TooLarge(side->width, height), error);
  const size_t rowBytes = size_t{side->width} * 3;
  std::vector<uint8_t> square = TakeBuffer(rowBytes * height);
  for (uint64_t y = 0; y < height; ++y) {
    const uint64_t from = std::min<uint64_t>(side->height - 1, y * d / a);
    std::memcpy(&square[y * rowBytes], &side->rgb[from * rowBytes], rowBytes);
  }
  side->height = static_cast<uint32_t>(height);
  // The old pixels go back to the pool only now, after the last row has been copied out of them.
  GiveBuffer(std::move(side->rgb));
  side->rgb = std::move(square);
  return true;
}

// Every PNG through libpng's reader, which also names what is wrong with
// a damaged one.
bool ReadAnyPng(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                SheetSide* side, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return ImageIoFail(file, std::string("damaged PNG: ") + image.message, error);
  // After a successful begin the image holds libpng's state, so a refusal here has to free it;
  // png_image_finish_read below does its own cleaning up.
  if (!SizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return ImageIoFail(file, TooLarge(image.width, image.height), error);
  }
  // Set before the buffer is sized, as PNG_IMAGE_SIZE depends on it. It makes libpng turn palette,
  // grey and 16-bit images into three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb = TakeBuffer(PNG_IMAGE_SIZE(image));
  png_color white{0xFF, 0xFF, 0xFF};  // a transparent image lies on white paper
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr))
    return ImageIoFail(file, std::string("damaged PNG: ") + image.message, error);
  side->width = image.width;
  side->height = image.height;
  GiveBuffer(std::move(side->rgb));
  side->rgb = std::move(rgb);
  return true;
}

bool ReadPng(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
             SheetSide* side, std::string* error) {
  // The plain decoder goes first; whatever it turns down gets a second try through libpng, whose
  // failure is the one reported.
  if (!ReadPlainPng(bytes, side) && !ReadAnyPng(file, bytes, side, error)) return false;
  uint32_t across = 0, down = 0;
  PngResolution(bytes, &across, &down);
  if (across == 0 || down == 0) {
    side->dpi = kDefaultImageDpi;
    return true;
  }
  // Checked ahead of Square, so that the ratio by which rows are repeated or dropped stays within
  // that of the two limits.
  if (across < kMinImageDpi || across > kMaxImageDpi || down < kMinImageDpi ||
      down > kMaxImageDpi)
    return ImageIoFail(file,
                       "resolution of " + std::to_string(across) + " x " + std::to_string(down) +
                           " dpi is not that of a sheet image",
                       error);
  side->dpi = across;
  return Square(file, across, down, side, error);
}

// PNM header: magic, width, height, largest value, with comments; then one
// whitespace character before the samples.
class PnmHeader {
 public:
  explicit PnmHeader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  // Reads one decimal number after blanks and comments. The value is held to 32 bits after each
  // digit, so the multiplication by ten cannot overflow 64 bits, and `value` is left alone on
  // failure.
  bool Number(uint64_t* value) {
    SkipSpace();
    if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) return false;
    uint64_t v = 0;
    while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
      v = v * 10 + (bytes_[at_++] - '0');
      if (v > 0xFFFFFFFFull) return false;
    }
    *value = v;
    return true;
  }
  // One digit, after blanks and comments (a P1 bitmap's samples).
  bool Digit(uint64_t* value) {
    SkipSpace();
    if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) return false;
    *value = bytes_[at_++] - '0';
    return true;
  }
  // The single whitespace that ends the header; the offset of the samples.
  bool End(size_t* data) {
    // Exactly one character is taken, because a binary sample may itself have the value of a
    // blank. In "P5 2 2 255" and a newline, the newline is at offset 10 and the samples start at
    // 11.
    if (at_ >= bytes_.size() || !std::isspace(bytes_[at_])) return false;
    *data = at_ + 1;
    return true;
  }
  void Seek(size_t at) { at_ = at; }

 private:
  void SkipSpace() {
    while (at_ < bytes_.size()) {
      // A comment runs up to its newline, which the next turn of the loop skips as a blank.
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (std::isspace(bytes_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }
  // Only a reference, so the bytes have to outlive the header reader.
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

// The PNM kinds: P1 (bitmap), P2 (grey), P3 (colour) with ASCII samples,
// P4, P5, P6 their binary forms.
bool ReadPnm(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
             SheetSide* side, std::string* error) {
  // DecodeImage lets only the digits 1 to 6 through, so `kind` needs no check here.
  const int kind = bytes[1] - '0';
  const bool ascii = kind <= 3;
  const bool bitmap = kind == 1 || kind == 4;
  const bool colour = kind == 3 || kind == 6;
  PnmHeader header(bytes);
  header.Seek(2);
  // A bitmap's header states no largest value, so `maxval` keeps its 1 and the condition below
  // skips reading it.
  uint64_t width = 0, height = 0, maxval = 1;
  size_t data = 0;
  if (!header.Number(&width) || !header.Number(&height) ||
      (!bitmap && !header.Number(&maxval)) || !header.End(&data))
    return ImageIoFail(file, "damaged PNM header", error);
  // Zero would be a divisor in the scaling at the end, and a value above 0xFFFF would not fit the
  // 16-bit samples.
  if (maxval == 0 || maxval > 0xFFFF) return ImageIoFail(file, "damaged PNM header", error);
  if (!SizeAllowed(width, height)) return ImageIoFail(file, TooLarge(width, height), error);
  const uint64_t channels = colour ? 3 : 1;
  const uint64_t pixels = width * height;
  // The samples as numbers 0..maxval; a bitmap's 1 is black.
  std::vector<uint16_t> samples;
  if (ascii) {
    samples.reserve(pixels * channels);
    // Back to the blank that ended the header; the first sample's read skips it.
    header.Seek(data - 1);
    for (uint64_t i = 0; i < pixels * channels; ++i) {
      uint64_t v = 0;
      // A bitmap's samples may stand without blanks between them.
      if (bitmap ? !header.Digit(&v) : !header.Number(&v))
        return ImageIoFail(file, "PNM image data cut short", error);
      if (bitmap && v > 1) return ImageIoFail(file, "damaged PNM bitmap", error);
      samples.push_back(static_cast<uint16_t>(std::min<uint64_t>(v, maxval)));
    }
  } else if (bitmap) {
    // Each row of a binary bitmap starts on a new byte: 10 pixels take 2 bytes, and pixel 9 is bit
    // 6 of the second one. End() found its blank inside the file, so `data` is at most the file's
    // size and the subtraction below cannot wrap.
    const uint64_t rowBytes = (width + 7) / 8;
    if (bytes.size() - data < rowBytes * height)
      return ImageIoFail(file, "PNM image data cut short", error);
    samples.resize(pixels);
    for (uint64_t y = 0; y < height; ++y)
      for (uint64_t x = 0; x < width; ++x)
        samples[y * width + x] = (bytes[data + y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
  } else {
    // Samples take one byte up to a largest value of 255 and two bytes, high byte first, from 256
    // on.
    const uint64_t sampleBytes = maxval > 0xFF ? 2 : 1;
    if (bytes.size() - data < pixels * channels * sampleBytes)
      return ImageIoFail(file, "PNM image data cut short", error);
    samples.resize(pixels * channels);
    for (uint64_t i = 0; i < pixels * channels; ++i) {
      const uint8_t* p = &bytes[data + i * sampleBytes];
      const uint32_t v = sampleBytes == 2 ? (uint32_t{p[0]} << 8) | p[1] : p[0];
      // A sample above the largest value is damage we tolerate as white.
      samples[i] = static_cast<uint16_t>(std::min<uint64_t>(v, maxval));
    }
  }
  side->width = static_cast<uint32_t>(width);
  side->height = static_cast<uint32_t>(height);
  side->dpi = kDefaultImageDpi;
  GiveBuffer(std::move(side->rgb));
  side->rgb = TakeBuffer(pixels * 3);
  for (uint64_t i = 0; i < pixels; ++i) {
    for (uint64_t c = 0; c < 3; ++c) {
      // A grey or bitmap sample goes into all three colours. Half of `maxval` is added to round to
      // the nearest: 512 of 1023 gives (130560 + 511) / 1023 = 128, where plain division would
      // give 127.
      const uint32_t v = samples[i * channels + (colour ? c : 0)];
      side->rgb[i * 3 + c] = bitmap ? (v ? 0 : 255)
                                    : static_cast<uint8_t>((uint64_t{v} * 255 + maxval / 2) / maxval);
    }
  }
  return true;
}

// A resolution a sheet image may have; the reason when not.
bool CheckResolution(const std::filesystem::path& file, double across, double down,
                     SheetSide* side, std::string* error) {
  // An image that states no resolution gets the default one. Square, given the same zeros
  // afterwards, leaves its rows as they are.
  if (across <= 0 || down <= 0) {
    side->dpi = kDefaultImageDpi;
    return true;
  }
  const auto a = static_cast<uint32_t>(std::lround(across));
  const auto d = static_cast<uint32_t>(std::lround(down));
  if (a < kMinImageDpi || a > kMaxImageDpi || d < kMinImageDpi || d > kMaxImageDpi)
    return ImageIoFail(file,
                       "resolution of " + std::to_string(a) + " x " + std::to_string(d) +
                           " dpi is not that of a sheet image",
                       error);
  // Only the resolution across is kept; the callers run Square next to bring the rows to it.
  side->dpi = a;
  return true;
}

// libtiff's messages for one file, kept for the error text instead of
// printed.
int KeepTiffMessage(TIFF*, void* user, const char*, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  auto* kept = static_cast<std::string*>(user);
  // Only the first message is kept. Returning 1 tells libtiff that it has been dealt with, so the
  // library's global handler does not print it as well.
  if (kept->empty()) *kept = text;
  return 1;
}

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The first image of a TIFF file, through libtiff's RGBA reader (every
// kind of sample and compression it knows), on white paper.
bool ReadTiff(const std::filesystem::path& file, SheetSide* side, std::string* error) {
  std::string message;
  // The handlers are set for this one file and not for the whole process. `message` is declared
  // before the file is opened because the handler writes to it until TIFFClose.
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffMessage, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
  // The file is opened again by its path; the bytes already read served only to recognise it as a
  // TIFF.
  TIFF* tif = TIFFOpenExt(file.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (!tif) return ImageIoFail(file, "damaged TIFF: " + message, error);
  // A missing size tag leaves its zero, which SizeAllowed refuses.
  uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (!SizeAllowed(width, height)) {
    TIFFClose(tif);
    return ImageIoFail(file, TooLarge(width, height), error);
  }
  std::vector<uint32_t> rgba(size_t{width} * height);
  // The orientation asked for puts the top row first, the order SheetSide's rows have in the other
  // readers. The result is checked only after the tags are read and the file closed, so both
  // outcomes share one TIFFClose.
  const int read = TIFFReadRGBAImageOriented(tif, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0);
  float xres = 0, yres = 0;
  uint16_t unit = RESUNIT_INCH;
  const bool hasResolution =
      TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFClose(tif);
  if (!read) return ImageIoFail(file, "damaged TIFF: " + message, error);
  side->width = width;
  side->height = height;
  GiveBuffer(std::move(side->rgb));
  side->rgb = TakeBuffer(rgba.size() * 3);
  for (size_t i = 0; i < rgba.size(); ++i) {
    const uint32_t p = rgba[i];
    const uint32_t alpha = TIFFGetA(p);
    const uint32_t sample[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
    for (int c = 0; c < 3; ++c)  // a transparent image lies on white paper
      side->rgb[i * 3 + c] = static_cast<uint8_t>((sample[c] * alpha + 255 * (255 - alpha) + 127) / 255);
  }
  double across = 0, down = 0;
  // Without a unit the two numbers give only the pixels' shape, so the default resolution is used.
  // 118 per centimetre gives 299.72, which rounds to 300 dpi.
  if (hasResolution && unit != RESUNIT_NONE) {
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    across = xres * perInch;
    down = yres * perInch;
  }
  if (!CheckResolution(file, across, down, side, error)) return false;
  return Square(file, across, down, side, error);
}

// `manager` has to stay the first member: libjpeg hands back a pointer to it, and OnJpegError
// casts that to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that its error handler does not return, so this jumps back into ReadJpeg. The
// text is formatted first, into the struct that ReadJpeg still holds.
void OnJpegError(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, e->message);
  std::longjmp(e->jump, 1);
}

// Takes libjpeg's warnings and trace messages; they are not printed and do not end the read.
void IgnoreJpegMessage(j_common_ptr, int) {}

// A JPEG file through libjpeg-turbo, in RGB; its resolution from the JFIF
// density.
bool ReadJpeg(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
              SheetSide* side, std::string* error) {
  jpeg_decompress_struct info;
  JpegError jerr;
  info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = OnJpegError;
  jerr.manager.emit_message = IgnoreJpegMessage;
  // The rows' buffer lives on the heap, made before the jump point, so that
  // a jump back finds it as it was left and gives it back.
  const auto pixels = std::make_unique<std::vector<uint8_t>>();
  std::vector<uint8_t>& rgb = *pixels;
  // An error in any libjpeg call below comes back here with a nonzero value. The jump point
  // therefore has to be set before the first of those calls.
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&info);
    GiveBuffer(std::move(*pixels));
    return ImageIoFail(file, std::string("damaged JPEG: ") + jerr.message, error);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!SizeAllowed(info.image_width, info.image_height)) {
    const uint32_t w = info.image_width, h = info.image_height;
    jpeg_destroy_decompress(&info);
    return ImageIoFail(file, TooLarge(w, h), error);
  }
  // Set between reading the header, which picks a default, and starting the decompression, which
  // fixes the output size used below.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t rowBytes = size_t{info.output_width} * 3;
  rgb = TakeBuffer(rowBytes * info.output_height);
  // jpeg_read_scanlines moves output_scanline on, which both ends the loop and picks the next
  // row's place.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[info.output_scanline * rowBytes];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  double across = 0, down = 0;
  // Density unit 0 gives only the pixels' shape and counts as no resolution; unit 2 is per
  // centimetre.
  if (info.saw_JFIF_marker && info.density_unit != 0) {
    const double perInch = info.density_unit == 2 ? 2.54 : 1.0;
    across = info.X_density * perInch;
    down = info.Y_density * perInch;
  }
  side->width = info.output_width;
  side->height = info.output_height;
  jpeg_destroy_decompress(&info);
  GiveBuffer(std::move(side->rgb));
  side->rgb = std::move(rgb);
  if (!CheckResolution(file, across, down, side, error)) return false;
  return Square(file, across, down, side, error);
}

// The file's bytes, bounded by the feeder's limit.
bool ReadFileBytes(const std::filesystem::path& file, std::vector<uint8_t>* bytes, std::string* error) {
  std::error_code ec;
  // The size is taken without exceptions, so that a missing file ends in a message, and it is
  // checked before memory is taken for it.
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return ImageIoFail(file, "cannot be read (" + ec.message() + ")", error);
  if (size > kMaxFileBytes) return ImageIoFail(file, "file is larger than the feeder takes", error);
  std::ifstream in(file, std::ios::binary);
  *bytes = TakeBuffer(size);
  // A file that has shrunk since its size was taken fails here, as the read comes up short.
  if (!in || !in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size)))
    return ImageIoFail(file, "cannot be read", error);
  return true;
}

bool IsPng(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= sizeof kPngSignature &&
         std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
}

// The image in `bytes`, by their content.
bool DecodeImage(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                 SheetSide* side, std::string* error) {
  // The file's name plays no part in the choice. Each test checks the length before it looks at
  // the bytes, so an empty or very short file falls through to the last message.
  if (IsPng(bytes)) return ReadPng(file, bytes, side, error);
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6')
    return ReadPnm(file, bytes, side, error);
  // The number 42 stands in the byte order that the first two letters announce.
  if (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                            (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42)))
    return ReadTiff(file, side, error);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    return ReadJpeg(file, bytes, side, error);
  return ImageIoFail(file, "not an image the feeder reads (PNG, PNM, TIFF or JPEG)", error);
}

// The resolution of a PNG whose pixels can be taken as they stand (no
// rows to repeat or drop), as ReadPng gives it; 0 for any other.
uint32_t SquarePngDpi(const std::vector<uint8_t>& bytes) {
  if (!IsPng(bytes)) return 0;
  uint32_t across = 0, down = 0;
  PngResolution(bytes, &across, &down);
  // The same default as in ReadPng, so a sheet has the same resolution whether it is decoded at
  // once or by rows.
  if (across == 0 || down == 0) return kDefaultImageDpi;
  // Zero sends the file to DecodeImage, which repeats or drops rows or words the refusal.
  if (across != down || across < kMinImageDpi || across > kMaxImageDpi) return 0;
  return across;
}

}  // namespace

bool ReadImageFile(const std::filesystem::path& file, SheetSide* side, std::string* error) {
  std::vector<uint8_t> bytes;
  const bool ok = ReadFileBytes(file, &bytes, error) && DecodeImage(file, bytes, side, error);
  // Reached on success and failure alike, so the file's memory goes back to the pool either way.
  GiveBuffer(std::move(bytes));
  return ok;
}

bool OpenImageFile(const std::filesystem::path& file, SheetSide* side, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, &bytes, error)) {
    GiveBuffer(std::move(bytes));
    return false;
  }
  const uint32_t dpi = SquarePngDpi(bytes);
  // When Open gives no rows, the bytes are decoded whole just below, so it has to leave them
  // intact in that case. When it does give rows, this function no longer hands the bytes to the
  // pool.
  SideRowsRef rows = dpi ? SideRows::Open(&bytes) : SideRowsRef();
  if (!rows) {
    const bool ok = DecodeImage(file, bytes, side, error);
    GiveBuffer(std::move(bytes));
    return ok;
  }
  side->width = rows->Width();
  side->height = rows->Height();
  side->dpi = dpi;
  // The side now has its size and its rows but no pixels; `rgb` is emptied so that an earlier
  // image's pixels cannot be taken for this one's.
  GiveBuffer(std::move(side->rgb));
  side->rgb.clear();
  side->rows = std::move(rows);
  return true;
}

bool CheckImageFile(const std::filesystem::path& file, std::string* error) {
  std::vector<uint8_t> bytes;
  bool ok = ReadFileBytes(file, &bytes, error);
  bool checked = false;
  // Only a PNG that OpenImageFile might leave undecoded is tried this way; any other goes straight
  // to the full decode below.
  if (ok && SquarePngDpi(bytes) != 0) {
    // A row at a time through two rows' memory, the row above each kept.
    PlainPngRows decoder;
    if (decoder.Start(bytes)) {
      std::vector<uint8_t> two(2 * size_t{decoder.Width()} * 3);
      bool decoded = true;
      for (uint32_t y = 0; decoded && y < decoder.Height(); ++y) {
        // Even rows use the first half and odd rows the second: at 100 pixels across, row 3 is
        // written at byte 300 and reads row 2 above it at byte 0. For row 0 the half above is
        // still all zeros.
        uint8_t* out = two.data() + (y % 2) * (two.size() / 2);
        const uint8_t* above = two.data() + ((y + 1) % 2) * (two.size() / 2);
        decoded = decoder.Next(out, above);
      }
      // A damaged one is read again below, for libpng to name its damage.
      checked = decoded && decoder.Finish();
    }
  }
  // Also taken when the row decoder would not start. The full decode then settles the result, and
  // its pixels are only given back.
  if (ok && !checked) {
    SheetSide side;
    ok = DecodeImage(file, bytes, &side, error);
    GiveBuffer(std::move(side.rgb));
  }
  GiveBuffer(std::move(bytes));
  return ok;
}

}  // namespace devsim
