// rirodo: colour conversions between a packed colour and hue, saturation
// and value, in the integer ranges the colour dialogs show.
#include "extlibs/rirodo.h"

#include <algorithm>
#include <cmath>

#include "extlibs/export.h"

namespace {

// Converts both ways between a packed colour, red in the lowest byte, and a hue of 0 to 359 with
// saturation and value of 0 to 255. Bad arguments give -1 before anything is written. Results are
// rounded to whole numbers, so a round trip need not return the same colour.
constexpr int kHueRange = 360;
constexpr int kChannelMax = 255;

int Channel(uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

VX_EXTLIB_EXPORT int ColorRGBtoHSV(uint32_t color, int* hue, int* saturation, int* value) {
  if (!hue || !saturation || !value) return -1;
  const int r = Channel(color, 0), g = Channel(color, 8), b = Channel(color, 16);
  const int max = std::max({r, g, b});
  const int min = std::min({r, g, b});
  const int delta = max - min;
  *value = max;
  *saturation = max == 0 ? 0 : Round(static_cast<double>(kChannelMax) * delta / max);
  // Greys have no hue; leaving here also avoids dividing by a zero delta.
  if (delta == 0) {
    *hue = 0;
    return 0;
  }
  double h;
  if (max == r)
    h = 60.0 * (g - b) / delta;
  else if (max == g)
    h = 60.0 * (b - r) / delta + 120.0;
  else
    h = 60.0 * (r - g) / delta + 240.0;
  // Hues between magenta and red come out negative: red 255, green 0, blue 128 gives -30, which
  // becomes 330.
  int degrees = Round(h) % kHueRange;
  if (degrees < 0) degrees += kHueRange;
  *hue = degrees;
  return 0;
}

VX_EXTLIB_EXPORT int ColorHSVtoRGB(int hue, int saturation, int value, uint32_t* color) {
  if (!color || hue < 0 || hue >= kHueRange || saturation < 0 || saturation > kChannelMax ||
      value < 0 || value > kChannelMax)
    return -1;
  const double v = value;
  const double s = saturation / static_cast<double>(kChannelMax);
  const double c = v * s;
  const double sector = hue / 60.0;
  // The second strongest channel rises and falls within each pair of sectors: hue 90 is sector
  // 1.5, so x is half of c.
  const double x = c * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(sector)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  // Added to all three channels, this lifts the strongest one to exactly value.
  const double m = v - c;
  auto pack = [](double channel) {
    return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(channel)), 0, kChannelMax));
  };
  *color = pack(r + m) | (pack(g + m) << 8) | (pack(b + m) << 16);
  return 0;
}
