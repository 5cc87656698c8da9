// Vopix: punch holes found and painted over with the paper around them.
// The holes are the dark, round, solid spots of a punch's size near the
// page's edges; the components of the dark pixels and the rim around each
// hole come from Leptonica.
#include "extlibs/vopix.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "extlibs/export.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kDefaultLevel = 128;
// Office punches cut holes of 5 to 8 mm; four-hole punches up to 12.
constexpr double kMinHoleMm = 4.0;
constexpr double kMaxHoleMm = 9.0;
constexpr double kMaxHoleExtendedMm = 12.5;
// Holes sit within this of a page edge (their centres 12 mm in, give or
// take the paper's place on the path); spots further in are content.
constexpr double kEdgeBandMm = 40.0;
// A disc fills pi / 4 of its box; a printed square or a ring does not.
constexpr double kMinFill = 0.62;
constexpr double kMaxFill = 0.92;
constexpr double kMaxAspect = 1.35;
// The hole's soft rim, painted over with it, and the paper around it that
// gives the colour.
constexpr double kRimMm = 0.4;
constexpr double kRingMm = 1.5;
// Around a hole found in a reference image, the page is searched this far.
constexpr double kSearchMarginMm = 1.5;
// A hole in the other side's reference covers at least this share of the box.
constexpr double kConfirmShare = 0.5;
constexpr int kMinResolution = 25;
constexpr int kMaxResolution = 4800;
constexpr int kMaxSide = 1 << 20;

struct PixDeleter {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
struct PixaDeleter {
  void operator()(PIXA* p) const { pixaDestroy(&p); }
};
struct BoxaDeleter {
  void operator()(BOXA* p) const { boxaDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;
using PixaPtr = std::unique_ptr<PIXA, PixaDeleter>;
using BoxaPtr = std::unique_ptr<BOXA, BoxaDeleter>;

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

// The page's pixels as levels (0 dark, 255 paper) and colours.
class Page {
 public:
  bool Open(const VopixImage* image) {
    if (!image || !image->data || image->width <= 0 || image->height <= 0 || image->width > kMaxSide ||
        image->height > kMaxSide || image->lineBytes <= 0 || image->resolution < kMinResolution ||
        image->resolution > kMaxResolution)
      return false;
    bits_ = image->bitsPerPixel & 0xFF;
    planes_ = bits_ == 24 && image->planes == 1;
    width_ = image->width;
    height_ = image->height;
    line_ = size_t(image->lineBytes);
    dpi_ = image->resolution;
    data_ = image->data;
    size_t needed = 0;
    if (bits_ == 1)
      needed = (size_t(width_) + 7) / 8;
    else if (bits_ == 8)
      needed = size_t(width_);
    else if (bits_ == 24)
      needed = 3 * size_t(width_);
    else
      return false;
    if (planes_) plane_ = line_ / 3;
    if (line_ < needed || (planes_ && line_ % 3 != 0)) return false;
    return uint64_t(image->size) >= uint64_t(line_) * uint64_t(height_);
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Dpi() const { return dpi_; }
  bool Bilevel() const { return bits_ == 1; }
  int Px(double mm) const { return int(std::lround(mm * dpi_ / kMmPerInch)); }
  double Mm(int px) const { return px * kMmPerInch / dpi_; }

  void Colour(int x, int y, uint8_t out[3]) const {
    const uint8_t* row = data_ + size_t(y) * line_;
    if (bits_ == 1) {
      out[0] = out[1] = out[2] = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    } else if (bits_ == 8) {
      out[0] = out[1] = out[2] = row[x];
    } else if (planes_) {
      for (int c = 0; c < 3; ++c) out[c] = row[size_t(c) * plane_ + size_t(x)];
    } else {
      for (int c = 0; c < 3; ++c) out[c] = row[size_t(x) * 3 + size_t(c)];
    }
  }

  int Level(int x, int y) const {
    uint8_t c[3];
    Colour(x, y, c);
    return (77 * c[0] + 150 * c[1] + 29 * c[2] + 128) >> 8;
  }

  void Paint(int x, int y, const uint8_t colour[3]) {
    uint8_t* row = data_ + size_t(y) * line_;
    if (bits_ == 1) {
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      row[x / 8] = colour[0] < 128 ? uint8_t(row[x / 8] | bit) : uint8_t(row[x / 8] & ~bit);
    } else if (bits_ == 8) {
      row[x] = colour[0];
    } else if (planes_) {
      for (int c = 0; c < 3; ++c) row[size_t(c) * plane_ + size_t(x)] = colour[c];
    } else {
      for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = colour[c];
    }
  }

 private:
  uint8_t* data_ = nullptr;
  int width_ = 0, height_ = 0, bits_ = 0, dpi_ = 0;
  bool planes_ = false;
  size_t line_ = 0, plane_ = 0;
};

// A 1-bit mask of the dark pixels of the region (set bits dark), its
// origin at the region's top left; `keep` narrows which pixels may count.
template <typename Keep>
PixPtr DarkMask(const Page& page, const Area& region, int level, Keep keep) {
  PixPtr mask(pixCreate(region.w, region.h, 1));
  if (!mask) throw std::bad_alloc();
  l_uint32* data = pixGetData(mask.get());
  const int wpl = pixGetWpl(mask.get());
  for (int y = 0; y < region.h; ++y) {
    l_uint32* line = data + size_t(y) * size_t(wpl);
    for (int x = 0; x < region.w; ++x)
      if (keep(region.x + x, region.y + y) && page.Level(region.x + x, region.y + y) < level)
        line[x >> 5] |= 0x80000000u >> (x & 31);
  }
  return mask;
}

struct Component {
  Area box;  // in the mask's frame
  PixPtr pix;  // its pixels, box sized
  int count = 0;
};

std::vector<Component> Components(PIX* mask) {
  PIXA* raw = nullptr;
  BoxaPtr boxes(pixConnComp(mask, &raw, 8));
  PixaPtr pixa(raw);
  if (!boxes || !pixa) throw std::bad_alloc();
  std::vector<Component> out;
  const int n = pixaGetCount(pixa.get());
  for (int i = 0; i < n; ++i) {
    Component c;
    pixaGetBoxGeometry(pixa.get(), i, &c.box.x, &c.box.y, &c.box.w, &c.box.h);
    c.pix.reset(pixaGetPix(pixa.get(), i, L_CLONE));
    if (!c.pix) throw std::bad_alloc();
    l_int32 count = 0;
    pixCountPixels(c.pix.get(), &count, nullptr);
    c.count = count;
    out.push_back(std::move(c));
  }
  return out;
}

// Whether a component of a page at `dpi` has a punch hole's size and shape.
bool HoleShaped(const Component& c, int dpi, double maxMm) {
  const double w = c.box.w * kMmPerInch / dpi, h = c.box.h * kMmPerInch / dpi;
  if (w < kMinHoleMm || h < kMinHoleMm || w > maxMm || h > maxMm) return false;
  if (std::max(w, h) > kMaxAspect * std::min(w, h)) return false;
  const double fill = double(c.count) / (double(c.box.w) * double(c.box.h));
  return fill >= kMinFill && fill <= kMaxFill;
}

bool InEdgeBand(const Page& page, int x, int y) {
  const int band = page.Px(kEdgeBandMm);
  return x < band || y < band || x >= page.Width() - band || y >= page.Height() - band;
}

// The holes of a page: hole-shaped dark components near its edges that do
// not run into its border (the dark path beside a sheet does).
std::vector<Area> FindHoles(const Page& page, int level, double maxMm) {
  const Area all{0, 0, page.Width(), page.Height()};
  PixPtr mask = DarkMask(page, all, level, [&](int x, int y) { return InEdgeBand(page, x, y); });
  std::vector<Area> holes;
  for (const Component& c : Components(mask.get())) {
    const Area& b = c.box;
    if (b.x == 0 || b.y == 0 || b.x + b.w >= page.Width() || b.y + b.h >= page.Height()) continue;
    if (HoleShaped(c, page.Dpi(), maxMm)) holes.push_back(b);
  }
  return holes;
}

uint8_t Median(std::vector<uint8_t>& values) {
  const auto middle = values.begin() + long(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Paints the largest dark component inside `region` of the page, with its
// rim, in the colour of the paper around it. False when the region holds
// no dark component of at most `maxMm`.
bool FillHole(Page& page, Area region, int level, double maxMm) {
  region.x = std::max(region.x, 0);
  region.y = std::max(region.y, 0);
  region.w = std::min(region.w, page.Width() - region.x);
  region.h = std::min(region.h, page.Height() - region.y);
  if (region.w <= 0 || region.h <= 0) return false;
  PixPtr mask = DarkMask(page, region, level, [](int, int) { return true; });
  std::vector<Component> components = Components(mask.get());
  const Component* hole = nullptr;
  for (const Component& c : components)
    if (!hole || c.count > hole->count) hole = &c;
  if (!hole || page.Mm(std::max(hole->box.w, hole->box.h)) > maxMm) return false;
  // The hole with its rim, in a frame `rim` pixels wider on every side.
  const int rim = std::max(1, page.Px(kRimMm));
  PixPtr framed(pixAddBorder(hole->pix.get(), rim, 0));
  if (!framed) throw std::bad_alloc();
  PixPtr painted(pixDilateBrick(nullptr, framed.get(), 2 * rim + 1, 2 * rim + 1));
  if (!painted) throw std::bad_alloc();
  const int ox = region.x + hole->box.x - rim, oy = region.y + hole->box.y - rim;
  const int pw = pixGetWidth(painted.get()), ph = pixGetHeight(painted.get());
  auto inPainted = [&](int x, int y) {
    const int px = x - ox, py = y - oy;
    if (px < 0 || py < 0 || px >= pw || py >= ph) return false;
    l_uint32 v = 0;
    pixGetPixel(painted.get(), px, py, &v);
    return v != 0;
  };
  // The paper's colour: the median of the light pixels of a ring around it.
  const int ring = std::max(1, page.Px(kRingMm));
  std::vector<uint8_t> channel[3];
  const int x0 = std::max(ox - ring, 0), y0 = std::max(oy - ring, 0);
  const int x1 = std::min(ox + pw + ring, page.Width()), y1 = std::min(oy + ph + ring, page.Height());
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (inPainted(x, y) || page.Level(x, y) < level) continue;
      uint8_t c[3];
      page.Colour(x, y, c);
      for (int k = 0; k < 3; ++k) channel[k].push_back(c[k]);
    }
  uint8_t paper[3] = {255, 255, 255};
  if (!channel[0].empty())
    for (int k = 0; k < 3; ++k) paper[k] = Median(channel[k]);
  for (int y = std::max(oy, 0); y < std::min(oy + ph, page.Height()); ++y)
    for (int x = std::max(ox, 0); x < std::min(ox + pw, page.Width()); ++x)
      if (inPainted(x, y)) page.Paint(x, y, paper);
  return true;
}

// The share of the box's pixels that are set in the 1-bit reference.
double DarkShare(const Page& reference, const Area& b) {
  int dark = 0, all = 0;
  for (int y = std::max(b.y, 0); y < std::min(b.y + b.h, reference.Height()); ++y)
    for (int x = std::max(b.x, 0); x < std::min(b.x + b.w, reference.Width()); ++x, ++all)
      if (reference.Level(x, y) < kDefaultLevel) ++dark;
  return all ? double(dark) / all : 0.0;
}

}  // namespace

VX_EXTLIB_EXPORT int32_t ImgDeleteHole1(VopixImage* image, void*, const VopixOptions1* options) {
  if (!options || options->size != sizeof(VopixOptions1)) return kVopixBadArgument;
  Page page;
  if (!page.Open(image)) return kVopixBadArgument;
  const int level = options->level > 0 && options->level < 256 ? options->level : kDefaultLevel;
  const double maxMm = options->extended == 1 ? kMaxHoleExtendedMm : kMaxHoleMm;
  try {
    int32_t filled = 0;
    const int margin = std::max(1, page.Px(kRimMm));
    for (const Area& b : FindHoles(page, level, maxMm))
      if (FillHole(page, {b.x - margin, b.y - margin, b.w + 2 * margin, b.h + 2 * margin}, level, maxMm))
        ++filled;
    return filled;
  } catch (const std::bad_alloc&) {
    return kVopixNoMemory;
  }
}

VX_EXTLIB_EXPORT int32_t ImgDeleteHole2(VopixImage* image, void*, const VopixImage* reference,
                                        const VopixOptions2* options) {
  if (!options || options->size != sizeof(VopixOptions2)) return kVopixBadArgument;
  Page page, ref, second;
  if (!page.Open(image) || !ref.Open(reference) || !ref.Bilevel()) return kVopixBadArgument;
  const bool confirm = options->hasSecond == 1;
  if (confirm && (!second.Open(options->second) || !second.Bilevel())) return kVopixBadArgument;
  try {
    int32_t filled = 0;
    const double scale = double(page.Dpi()) / ref.Dpi();
    const int search = page.Px(kSearchMarginMm);
    for (const Area& b : FindHoles(ref, kDefaultLevel, kMaxHoleExtendedMm)) {
      // A hole goes through the sheet: the other side shows it at the same
      // place or, read from behind, mirrored across.
      if (confirm) {
        const double across = double(second.Width()) / ref.Width();
        const Area same{int(b.x * across), b.y, b.w, b.h};
        const Area mirrored{second.Width() - int(b.x * across) - b.w, b.y, b.w, b.h};
        if (DarkShare(second, same) < kConfirmShare && DarkShare(second, mirrored) < kConfirmShare) continue;
      }
      const Area region{int(b.x * scale) - search, int(b.y * scale) - search, int(std::ceil(b.w * scale)) + 2 * search,
                       int(std::ceil(b.h * scale)) + 2 * search};
      if (FillHole(page, region, kDefaultLevel, kMaxHoleExtendedMm + 2 * kSearchMarginMm)) ++filled;
    }
    return filled;
  } catch (const std::bad_alloc&) {
    return kVopixNoMemory;
  }
}
