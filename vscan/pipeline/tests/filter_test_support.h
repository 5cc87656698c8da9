// What the filter tests share besides the settings: pieces cut from the
// emulator's generated sheets, and a filter whose pre-filter passes every
// piece on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "engine/TovImageRaster.h"
#include "engine/TovRegistry.h"
#include "engine/TovSetting.h"
#include "filter_settings.h"
#include "pipeline/TovFilter.h"

namespace filtertest {

// A raster of the given pixels, rows packed.
inline void MakeRaster(CTovImageRaster& raster, int32_t width, int32_t lines, int32_t samples, int32_t dpi,
                       const uint8_t* pixels) {
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = width;
  info.lines = lines;
  info.bytesPerLine = width * samples;
  info.bitsPerSample = 8;
  info.samplesPerPixel = samples;
  info.xResolution = dpi;
  info.yResolution = dpi;
  ASSERT_TRUE(raster.CreateImageEx(info));
  if (pixels) std::memcpy(raster.GetBuffer(), pixels, raster.GetSize());
}

inline Bytes RasterBytes(CTovImageRaster& raster) {
  const uint8_t* p = raster.GetBuffer();
  return p ? Bytes(p, p + raster.GetSize()) : Bytes{};
}

// One colour pixel repeated.
inline Bytes Pixels(int count, uint8_t r, uint8_t g, uint8_t b) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), {r, g, b});
  return bytes;
}

// The side's pixels as grey (the same weights as the chain's conversion).
inline void ToGrey(devsim::SheetSide& side) {
  for (size_t i = 0; i + 2 < side.rgb.size(); i += 3) {
    const uint8_t v = static_cast<uint8_t>((299 * side.rgb[i] + 587 * side.rgb[i + 1] + 114 * side.rgb[i + 2]) / 1000);
    side.rgb[i] = side.rgb[i + 1] = side.rgb[i + 2] = v;
  }
}

// Lines first .. first + count - 1 of a sheet side as an RGB piece.
inline void SheetPiece(CTovImageRaster& raster, const devsim::SheetSide& side, uint32_t first, uint32_t count) {
  count = std::min(count, side.height - first);
  MakeRaster(raster, static_cast<int32_t>(side.width), static_cast<int32_t>(count), 3, static_cast<int32_t>(side.dpi),
             side.rgb.data() + size_t{first} * side.width * 3);
}

// `lines` lines of the side from line `first` on, stored as the scanner's
// memory holds a page: a list of pieces of 64 lines. False when a piece is
// not taken.
inline bool StoreSide(CTovImageRaster& stored, const devsim::SheetSide& side, uint32_t lines, uint32_t first = 0) {
  if (!stored.SetType(rst::LISTBUFFER)) return false;
  for (uint32_t y = 0; y < lines; y += 64) {
    CTovImageRaster piece;
    SheetPiece(piece, side, first + y, std::min(64u, lines - y));
    if (!stored.PutContent(piece)) return false;
  }
  return true;
}

// A filter with no pre-filter of its own, whose members a test may look at.
class PlainFilter : public CTovFilter {
 public:
  using CTovFilter::CTovFilter;
  bool SpecialFilter(CTovImageRaster&, int32_t, TovSide) override { return true; }

  using CTovFilter::m_CutOut;
  using CTovFilter::m_DetectColorOrGray;
  using CTovFilter::m_EraseBackPage;
  using CTovFilter::m_ReduceMoire;
  using CTovFilter::m_ResCon;
};

// Sets a DWORD switch of the filter's registry key.
inline void SetFilterSwitch(const char* name, uint32_t value) {
  platform::RegKey key;
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyFilter, key));
  WriteRegDword(value, name, key);
  CloseRegKey(key);
}

inline uint32_t FilterSwitch(const char* name) {
  platform::RegKey key;
  if (!OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyFilter, key)) return 0;
  const uint32_t value = ReadRegDword(key, name, 0);
  CloseRegKey(key);
  return value;
}

}  // namespace filtertest
