// A TIFF file read back through libtiff, as the tool's tests compare the
// test scan's files with what was scanned.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tooltest {

struct TiffRead {
  uint32_t width = 0, length = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, unit = 0;
  float xres = 0, yres = 0;
  // 16-bit samples, a line of width x samples each.
  std::vector<std::vector<uint16_t>> lines;
};

inline TiffRead ReadTiff(const std::filesystem::path& p) {
  TiffRead r;
  TIFF* t = TIFFOpen(p.c_str(), "r");
  EXPECT_NE(t, nullptr) << p;
  if (!t) return r;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.length);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &r.bits);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &r.xres);
  TIFFGetField(t, TIFFTAG_YRESOLUTION, &r.yres);
  TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &r.unit);
  std::vector<uint16_t> line(size_t{r.width} * (r.samples ? r.samples : 1));
  for (uint32_t y = 0; y < r.length; ++y) {
    EXPECT_EQ(TIFFReadScanline(t, line.data(), y, 0), 1);
    r.lines.push_back(line);
  }
  TIFFClose(t);
  return r;
}

}  // namespace tooltest
