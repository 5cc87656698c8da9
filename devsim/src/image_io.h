// Reading the feeder's image files: PNG through libpng, TIFF through
// libtiff, JPEG through libjpeg-turbo and PNM (P1-P6, ASCII and binary) by
// hand, all into 8-bit RGB at the file's resolution.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "devsim/sheet.h"

namespace devsim {

// Images larger than this are refused rather than read.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = 64ull * 1024 * 1024;
constexpr uint32_t kDefaultImageDpi = 300;
// Resolutions a sheet image may declare; outside them its size would not be
// a sheet that fits the feeder.
constexpr uint32_t kMinImageDpi = 50;
constexpr uint32_t kMaxImageDpi = 2400;

// Reads `file` into *side, by its content whatever its name. A PNG's
// resolution comes from its pHYs chunk, a TIFF's from its resolution tags,
// a JPEG's from its JFIF density (a resolution that differs across and down
// is made square at the across resolution); a PNM, or a file without one,
// is taken at 300 dpi. False with
// *error naming the file when it cannot be read, is damaged, or is too large.
bool ReadImageFile(const std::filesystem::path& file, SheetSide* side, std::string* error);

// As ReadImageFile, but a plain PNG (see ReadPlainPng) whose rows need no
// repeating is not decoded here: *side gets its size, its resolution and
// `rows`, which decode its pixels as a scan reads them.
bool OpenImageFile(const std::filesystem::path& file, SheetSide* side, std::string* error);

// Whether ReadImageFile reads the file (false with *error saying why), its
// pixels looked at and let go: a plain PNG is decoded through two rows'
// memory.
bool CheckImageFile(const std::filesystem::path& file, std::string* error);

}  // namespace devsim
