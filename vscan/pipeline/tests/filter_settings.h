// A settings store laid down as the driver and the device would send it,
// for the filter's tests and benchmark.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/TovSetting.h"

namespace filtertest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMud = 1200;

// A window in window units (1/1200 inch).
struct WindowSpec {
  uint32_t xres = 300, yres = 300;
  uint32_t ulx = 0, uly = 0;
  uint32_t width = 10200, length = 2400;
  uint32_t composition = 5, bitsPerPixel = 8;
  uint32_t brightness = 128, contrast = 128;
};

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// Every party and side with the same colour window, simplex, nothing
// asked for beyond the image; MUD 1200 and a device of 8.5 x 14 inches.
class Settings {
 public:
  Settings() {
    Bytes mode(12, 0);
    mode[3] = 8;
    mode[4] = 0x03;
    mode[5] = 6;
    Put16(mode, 8, kMud);
    Load(s.m_ModeSelect, mode);
    Bytes inquiry(30, 0);
    inquiry[2] = 0xF0;
    Put16(inquiry, 5, 1200);
    Put16(inquiry, 7, 1200);
    Put32(inquiry, 20, 10200);
    Put32(inquiry, 24, 16800);
    for (TovWho who : {DRIVER, SCANNER}) Load(s.m_InquiryEx[who], inquiry);
    for (TovWho who : {DRIVER, SCANNER, RESAMPLING}) {
      for (TovSide side : {FRONT, BACK}) SetWindow(who, side, {});
      Load(s.m_ReadControl[who], Page(0x32));
      Load(s.m_FilterControl[who], Page(0x36));
      Load(s.m_AddOn[who], Page(0x30));
    }
  }

  void SetWindow(TovWho who, TovSide side, const WindowSpec& w) {
    Bytes b(52, 0);
    Put16(b, 6, 44);
    b[8] = static_cast<uint8_t>(who == RESAMPLING ? 2 + side : side);
    Put16(b, 10, w.xres);
    Put16(b, 12, w.yres);
    Put32(b, 14, w.ulx);
    Put32(b, 18, w.uly);
    Put32(b, 22, w.width);
    Put32(b, 26, w.length);
    b[30] = static_cast<uint8_t>(w.brightness);
    b[32] = static_cast<uint8_t>(w.contrast);
    b[33] = static_cast<uint8_t>(w.composition);
    b[34] = static_cast<uint8_t>(w.bitsPerPixel);
    Load(s.m_WindowData[who][side], b);
  }
  // The same window for both sides of the party.
  void SetWindows(TovWho who, const WindowSpec& w) {
    for (TovSide side : {FRONT, BACK}) SetWindow(who, side, w);
  }
  void SetWindowField(TovWho who, TovSide side, int field, uint32_t value) {
    Check(s.m_WindowData[who][side].SetDataContent(field, value));
  }
  // A field of a scan-mode page of every party.
  void SetPageField(CTovDefineScanModeData (&pages)[3], int field, uint32_t value) {
    for (auto& page : pages) Check(page.SetModeField(field, value));
  }

  CTovSetting s;

 private:
  static Bytes Page(uint8_t code) {
    Bytes b(20, 0);
    b[4] = code;
    b[5] = 14;
    return b;
  }
  static void Load(CTovCdbData& block, const Bytes& bytes) { Check(block.Copy(bytes.data(), bytes.size())); }
  // A store that cannot be laid down is a fault of the caller's values.
  static void Check(bool done) {
    if (!done) std::abort();
  }
};

// A window of `widthPixels` by `lines` at `dpi`.
inline WindowSpec Window(uint32_t dpi, uint32_t widthPixels, uint32_t lines, uint32_t composition = 5, uint32_t bits = 8) {
  WindowSpec w;
  w.xres = w.yres = dpi;
  w.width = widthPixels * filtertest::kMud / dpi;
  w.length = lines * filtertest::kMud / dpi;
  w.composition = composition;
  w.bitsPerPixel = bits;
  return w;
}

}  // namespace filtertest
