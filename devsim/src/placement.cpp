// How folder sheets go into the path: their skew, their place across it
// and the quarter turn a sheet went in with.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "buffer_pool.h"
#include "devsim/sheet.h"
#include "sensor_model.h"

namespace devsim {
namespace {

constexpr char kRandomPrefix[] = "random:";
// Drawn skews are kept to hundredths of a degree, as the generator's are.
constexpr double kSkewStep = 0.01;

// The whole text has to be one number: "1.5x" is refused, though *v already holds 1.5 by then.
// from_chars also accepts "inf" and "nan", which the finite check turns away, so the range checks
// that follow compare real numbers.
bool ParseDouble(std::string_view text, double* v) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *v);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*v);
}

// Decimal digits only: a sign, a trailing character or a value beyond 64 bits makes it false.
bool ParseSeed(std::string_view text, uint64_t* v) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *v);
  return ec == std::errc() && end == text.data() + text.size();
}

// One side turned clockwise by `degrees` (a multiple of 90).
void TurnSide(SheetSide* side, int degrees) {
  degrees = ((degrees % 360) + 360) % 360;
  if (degrees == 0 || side->rgb.empty()) return;
  const uint32_t w = side->width, h = side->height;
  const bool quarter = degrees != 180;
  const uint32_t nw = quarter ? h : w, nh = quarter ? w : h;
  // A turn keeps the number of pixels, so w * h fits the turned image as well.
  std::vector<uint8_t> out = TakeBuffer(size_t{w} * h * 3);
  for (uint32_t y = 0; y < nh; ++y) {
    uint8_t* row = &out[size_t{y} * nw * 3];
    for (uint32_t x = 0; x < nw; ++x) {
      // The source pixel that lands at (x, y).
      uint32_t sx, sy;
      // With w = 2 and h = 3, a quarter turn gives rows of 3: (0, 0) reads source (0, 2), the
      // bottom left, and (2, 0) reads the top left (0, 0).
      if (degrees == 90) {
        sx = y;
        sy = h - 1 - x;
      } else if (degrees == 180) {
        sx = w - 1 - x;
        sy = h - 1 - y;
      } else {
        sx = w - 1 - y;
        sy = x;
      }
      const uint8_t* p = &side->rgb[(size_t{sy} * w + sx) * 3];
      row[x * 3] = p[0];
      row[x * 3 + 1] = p[1];
      row[x * 3 + 2] = p[2];
    }
  }
  GiveBuffer(std::move(side->rgb));
  side->rgb = std::move(out);
  side->width = nw;
  side->height = nh;
}

}  // namespace

// A drawn skew depends on the seed and the sheet's index alone, not on which sheets were asked for
// before.
double FolderPlacement::SkewFor(uint32_t index) const {
  if (!randomSkew) return skewDegrees;
  const double unit = UnitFromBits(MixBits(MixBits(skewSeed) ^ (uint64_t{index} + 0x51E3ull)));
  // Spreads the unit value over -max to +max: with a maximum of 5, 0.75 gives 2.5 degrees.
  return std::round((-skewMaxDegrees + 2 * skewMaxDegrees * unit) / kSkewStep) * kSkewStep;
}

// False with an empty error means the key is not a placement setting; false with a message means
// its value is bad. Values are parsed into locals first, so a refused setting leaves the placement
// as it was.
bool ParsePlacementSetting(const std::string& key, const std::string& value,
                           FolderPlacement* placement, std::string* error) {
  error->clear();
  const auto fail = [&](const char* why) {
    *error = "\"" + key + "=" + value + "\": " + why;
    return false;
  };
  if (key == "skew") {
    const std::string_view v = value;
    if (v.rfind(kRandomPrefix, 0) == 0) {
      // sizeof counts the closing null, hence the 1 taken off: "random:2.5:7" leaves "2.5:7", a
      // maximum of 2.5 and seed 7.
      const std::string_view rest = v.substr(sizeof kRandomPrefix - 1);
      const size_t colon = rest.find(':');
      double max = 0;
      uint64_t seed = 0;
      if (colon == std::string_view::npos || !ParseDouble(rest.substr(0, colon), &max) ||
          !ParseSeed(rest.substr(colon + 1), &seed))
        return fail("expected random:MAX:SEED");
      if (max < 0 || max > kMaxFolderSkewDegrees) return fail("the skew is at most 5 degrees");
      placement->randomSkew = true;
      placement->skewMaxDegrees = max;
      placement->skewSeed = seed;
      placement->skewDegrees = 0;
      return true;
    }
    double degrees = 0;
    if (!ParseDouble(v, &degrees)) return fail("expected degrees or random:MAX:SEED");
    if (std::abs(degrees) > kMaxFolderSkewDegrees) return fail("the skew is at most 5 degrees");
    // SkewFor looks at this flag first, so a fixed skew given after a random one takes effect only
    // once it is cleared.
    placement->randomSkew = false;
    placement->skewDegrees = degrees;
    return true;
  }
  if (key == "offset") {
    double mm = 0;
    if (!ParseDouble(value, &mm)) return fail("expected millimetres");
    if (std::abs(mm) > kMaxFolderOffsetMm) return fail("the sheet would leave the path");
    placement->offsetMm = mm;
    return true;
  }
  if (key == "turn") {
    // Compared as text, so "090" or "-90" is refused and stoi cannot throw.
    if (value != "0" && value != "90" && value != "180" && value != "270")
      return fail("expected 0, 90, 180 or 270");
    placement->turnDegrees = std::stoi(value);
    return true;
  }
  return false;
}

void TurnSheet(Sheet* sheet, int degrees) {
  degrees = ((degrees % 360) + 360) % 360;
  // An angle that is no quarter turn leaves the sheet untouched.
  if (degrees % 90 != 0 || degrees == 0) return;
  TurnSide(&sheet->front, degrees);
  // Seen from behind, the same turn of the sheet goes the other way.
  TurnSide(&sheet->back, 360 - degrees);
  SheetTruth& t = sheet->truth;
  if (degrees != 180) std::swap(t.widthMm, t.heightMm);
  // Turns add up: 180 after 270 is recorded as 90.
  t.turnDegrees = (t.turnDegrees + degrees) % 360;
}

}  // namespace devsim
