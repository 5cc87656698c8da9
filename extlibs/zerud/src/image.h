// The library's view of an image block: checked once at the export's door,
// then read row by row without further tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extlibs/zerud.h"

namespace zerud {

// An image whose sizes have been checked against its data.
struct ImageView {
  uint8_t* data = nullptr;
  int width = 0;
  int lines = 0;
  int bits = 8;
  int samples = 1;
  bool planar = false;     // line-sequential colour: one row per colour
  size_t rowBytes = 0;     // of one row (one plane of a planar line)
  size_t lineBytes = 0;    // of one line: three rows when planar
  int xResolution = 0;
  int yResolution = 0;

  bool Empty() const { return lines == 0; }
  // Rows that make a line (3 when planar) and samples per pixel in a row.
  int Planes() const { return planar ? samples : 1; }
  int RowSamples() const { return planar ? 1 : samples; }
  uint8_t* Row(int line, int plane = 0) const {
    return data + size_t(line) * lineBytes + (planar ? size_t(plane) * rowBytes : 0);
  }
};

// What an export accepts.
struct ImageRules {
  bool allowEmpty = false;  // 0 lines: an empty piece
  bool allow1 = false;      // 1-bit samples
  bool allow8 = true;
  bool allow16 = false;
  bool allowColour = true;  // 3 samples per pixel
  bool allowGrey = true;
  bool needData = true;     // a description alone is not enough
};

// Checks the block and fills *view. Returns kZerudOk or the error.
int32_t CheckImage(const ZerudImageInfo* info, const ImageRules& rules, ImageView* view);

// A source and its destination, each by its rules (the source's unless
// given); the source is checked first.
int32_t CheckImages(const ZerudImageInfo* src, const ImageRules& srcRules, ImageView* srcView,
                    const ZerudImageInfo* dst, const ImageRules& dstRules, ImageView* dstView);
inline int32_t CheckImages(const ZerudImageInfo* src, const ZerudImageInfo* dst,
                           const ImageRules& rules, ImageView* srcView, ImageView* dstView) {
  return CheckImages(src, rules, srcView, dst, rules, dstView);
}

// Whether two views share their pixels (in place).
inline bool SameData(const ImageView& a, const ImageView& b) { return a.data == b.data; }

// The thread's last error, for IpGetLastError: every export clears it as it
// starts (BeginCall), so it tells of the thread's last call alone; Fail
// records and returns it.
void BeginCall();
int32_t Fail(int32_t error);
int32_t LastError();

// Brightness of one line as one 8-bit value per pixel: the grey sample, or
// for colour the luminance (luma) or the brightest sample (max). 16-bit
// samples give their top byte; 1-bit 0 or 255.
enum class Brightness { Luma, Max };
void ReadBrightness(const ImageView& view, int line, Brightness kind, uint8_t* out);

// The brightest sample of each pixel of one line at the image's own scale
// (1-bit: 0 or 255).
void ReadLevels(const ImageView& view, int line, uint16_t* out);

// Luminance with weights 77, 150, 29 (sum 256).
inline int Luma(int r, int g, int b) { return (77 * r + 150 * g + 29 * b + 128) >> 8; }

inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace zerud
