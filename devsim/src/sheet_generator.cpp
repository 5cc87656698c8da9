// Test sheets with known content: text-like blocks, a grey ramp and colour
// patches on white paper, placed and skewed as the seed says. Everything
// drawn is recorded, so a test can check a scanned page against it.
#include "sheet_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "buffer_pool.h"
#include "sensor_layout.h"
#include "sensor_model.h"

namespace devsim {
namespace {

struct Paper {
  const char* name;
  double widthMm, heightMm;
};

// The order in which a batch runs through the papers; a seed starts it at
// its own place.
constexpr Paper kPapers[] = {{"A4", 210, 297},   {"Letter", 215.9, 279.4}, {"Card", 91, 55},
                             {"A5", 148, 210},   {"B5", 182, 257},         {"Legal", 215.9, 355.6}};
constexpr size_t kPaperCount = sizeof kPapers / sizeof kPapers[0];

constexpr double kMaxSkewDegrees = 5;
constexpr double kMaxSideShiftMm = 12;
constexpr double kMinLeadMm = 2;
constexpr double kLeadRangeMm = 6;
constexpr double kSmallPaperWidthMm = 140;
constexpr double kSheetGeneratorMmPerInch = 25.4;
constexpr double kSheetGeneratorPi = 3.14159265358979323846;

constexpr uint8_t kSheetGeneratorInk[3] = {25, 25, 25};
// A punch hole shows the paper path behind the sheet, which reflects 0.04
// of the white reference where white paper reflects 0.88: 12 of 255.
constexpr uint8_t kHoleColour[3] = {12, 12, 12};
constexpr double kHoleDiameterMm = 5.5;
constexpr double kHoleEdgeMm = 11;
constexpr double kHolePitchMm = 80;
// The outer pair of four holes needs the sheet this tall.
constexpr double kFourHoleHeightMm = 260;
constexpr uint8_t kBlueInk[3] = {20, 40, 140};
constexpr uint8_t kSheetGeneratorPatchColours[][3] = {
    {220, 30, 30}, {30, 170, 60}, {30, 60, 200}, {40, 180, 210}, {200, 50, 160}, {235, 210, 40}};
constexpr size_t kPatchCount =
    sizeof kSheetGeneratorPatchColours / sizeof kSheetGeneratorPatchColours[0];

class Random {
 public:
  explicit Random(uint64_t state) : state_(state) {}
  double Unit() { return UnitFromBits(MixBits(state_++)); }
  double Between(double low, double high) { return low + (high - low) * Unit(); }

 private:
  uint64_t state_;
};

double Round(double v, double step) { return std::round(v / step) * step; }

class Canvas {
 public:
  Canvas(SheetSide* side, double widthMm, double heightMm) : side_(side) {
    side->dpi = kGeneratedDpi;
    side->width =
        static_cast<uint32_t>(std::lround(widthMm * kGeneratedDpi / kSheetGeneratorMmPerInch));
    side->height =
        static_cast<uint32_t>(std::lround(heightMm * kGeneratedDpi / kSheetGeneratorMmPerInch));
    side->rgb = TakeBuffer(size_t{side->width} * side->height * 3);
    std::fill(side->rgb.begin(), side->rgb.end(), uint8_t{0xFF});
  }

  // Fills the disc given by its centre and diameter in millimetres.
  void Disc(double cx, double cy, double diameter, const uint8_t* colour) {
    const double scale = kGeneratedDpi / kSheetGeneratorMmPerInch;
    const double x0 = cx * scale, y0 = cy * scale, r = diameter / 2 * scale;
    const int64_t top = std::max<int64_t>(int64_t(std::floor(y0 - r)), 0);
    const int64_t bottom = std::min<int64_t>(int64_t(std::ceil(y0 + r)), side_->height);
    const int64_t left = std::max<int64_t>(int64_t(std::floor(x0 - r)), 0);
    const int64_t right = std::min<int64_t>(int64_t(std::ceil(x0 + r)), side_->width);
    for (int64_t row = top; row < bottom; ++row)
      for (int64_t col = left; col < right; ++col)
        if (std::hypot(col + 0.5 - x0, row + 0.5 - y0) <= r)
          std::memcpy(&side_->rgb[(size_t(row) * side_->width + size_t(col)) * 3], colour, 3);
  }

  // Fills the rectangle given in millimetres; `ramp` runs from black at its
  // left to white at its right instead.
  void Fill(double x, double y, double w, double h, const uint8_t* colour, bool ramp = false) {
    const int64_t x0 = Px(x, side_->width), x1 = Px(x + w, side_->width);
    const int64_t y0 = Px(y, side_->height), y1 = Px(y + h, side_->height);
    for (int64_t row = y0; row < y1; ++row) {
      uint8_t* p = &side_->rgb[(size_t(row) * side_->width + size_t(x0)) * 3];
      for (int64_t col = x0; col < x1; ++col, p += 3) {
        if (ramp) {
          const uint8_t v = static_cast<uint8_t>(
              x1 - x0 > 1 ? (255 * (col - x0) + (x1 - x0 - 1) / 2) / (x1 - x0 - 1) : 0);
          p[0] = p[1] = p[2] = v;
        } else {
          std::memcpy(p, colour, 3);
        }
      }
    }
  }

 private:
  static int64_t Px(double mm, uint32_t limit) {
    return std::clamp<int64_t>(std::lround(mm * kGeneratedDpi / kSheetGeneratorMmPerInch), 0,
                               limit);
  }
  SheetSide* side_;
};

// Lines of words: boxes of ink at the height of small letters.
void DrawText(Canvas& canvas, Random& rng, const ContentBlock& b, double linePitch) {
  const uint8_t ink[3] = {b.r, b.g, b.b};
  const double letterHeight = linePitch * 0.5;
  const double gap = linePitch * 0.35;
  const int lines = std::max(1, static_cast<int>(b.height / linePitch));
  for (int l = 0; l < lines; ++l) {
    const double y = b.y + l * linePitch + linePitch * 0.25;
    const double end = b.x + b.width * (l + 1 == lines ? rng.Between(0.4, 0.9) : 1.0);
    double x = b.x;
    while (true) {
      const double word = rng.Between(linePitch * 0.5, linePitch * 2.5);
      if (x + word > end) break;
      canvas.Fill(x, y, word, letterHeight, ink);
      x += word + gap;
    }
  }
}

ContentBlock Block(const char* kind, double x, double y, double w, double h, const uint8_t* c) {
  ContentBlock b;
  b.kind = kind;
  b.x = x;
  b.y = y;
  b.width = w;
  b.height = h;
  if (c) {
    b.r = c[0];
    b.g = c[1];
    b.b = c[2];
  }
  return b;
}

// A page's front: a heading, paragraphs, a grey ramp and a row of patches.
// A card gets the same kinds of content, smaller.
void DrawFront(Canvas& canvas, Random& rng, double w, double h, std::vector<ContentBlock>* out) {
  const bool small = w < kSmallPaperWidthMm;
  const double margin = small ? 5 : 15;
  const double pitch = small ? 3 : 5;
  const double inner = w - 2 * margin;
  double y = margin;
  out->push_back(Block("text", margin, y, Round(inner * rng.Between(0.4, 0.7), 0.5), pitch * 1.6,
                       kSheetGeneratorInk));
  DrawText(canvas, rng, out->back(), pitch * 1.6);
  y += pitch * 3;
  const double rampHeight = small ? 5 : 12;
  const double patch = small ? 8 : 20;
  const double bottomParts = rampHeight + patch + 3 * pitch;
  const int paragraphs = small ? 1 : 2 + static_cast<int>(rng.Unit() * 2);
  const double room = (h - margin - bottomParts - y) / paragraphs;
  for (int i = 0; i < paragraphs && room > pitch * 2; ++i) {
    const double height = Round(std::max(pitch, room - pitch * 2), pitch);
    const uint8_t* ink = (i == 1) ? kBlueInk : kSheetGeneratorInk;
    out->push_back(Block("text", margin, Round(y, 0.5), inner, height, ink));
    DrawText(canvas, rng, out->back(), pitch);
    y += room;
  }
  const double rampY = Round(h - margin - patch - pitch - rampHeight, 0.5);
  out->push_back(Block("ramp", margin, rampY, inner, rampHeight, nullptr));
  canvas.Fill(margin, rampY, inner, rampHeight, nullptr, true);
  const size_t patches = small ? 3 : kPatchCount;
  const double patchY = Round(h - margin - patch, 0.5);
  const double step = std::min(patch * 1.5, inner / patches);
  for (size_t i = 0; i < patches; ++i) {
    out->push_back(
        Block("patch", margin + i * step, patchY, patch, patch, kSheetGeneratorPatchColours[i]));
    canvas.Fill(margin + i * step, patchY, patch, patch, kSheetGeneratorPatchColours[i]);
  }
}

// The back: one patch at its top left, which tells which way round the back
// came out, and text below it.
void DrawBack(Canvas& canvas, Random& rng, uint32_t index, double w, double h,
              std::vector<ContentBlock>* out) {
  const bool small = w < kSmallPaperWidthMm;
  const double margin = small ? 5 : 15;
  const double pitch = small ? 3 : 5;
  const double patch = small ? 8 : 15;
  const uint8_t* colour = kSheetGeneratorPatchColours[index % kPatchCount];
  out->push_back(Block("patch", margin, margin, patch, patch, colour));
  canvas.Fill(margin, margin, patch, patch, colour);
  const double y = margin + patch + pitch;
  const double height = Round(std::min(h - y - margin, small ? 15.0 : 60.0), pitch);
  if (height >= pitch) {
    out->push_back(Block("text", margin, y, Round((w - 2 * margin) * rng.Between(0.6, 1.0), 0.5),
                         height, kSheetGeneratorInk));
    DrawText(canvas, rng, out->back(), pitch);
  }
}

// Punches the sheet: the holes' places along the left edge, each drawn on
// both sides (on the back at the mirrored place) and recorded.
void Punch(Canvas& front, Canvas& back, SheetTruth* t, int holes) {
  if (holes != 2 && holes != 4) return;
  if (t->widthMm < kSmallPaperWidthMm && t->heightMm < kHolePitchMm + 2 * kHoleEdgeMm) return;
  std::vector<double> centres = {t->heightMm / 2 - kHolePitchMm / 2, t->heightMm / 2 + kHolePitchMm / 2};
  if (holes == 4 && t->heightMm >= kFourHoleHeightMm) {
    centres.insert(centres.begin(), t->heightMm / 2 - 1.5 * kHolePitchMm);
    centres.push_back(t->heightMm / 2 + 1.5 * kHolePitchMm);
  }
  const double d = kHoleDiameterMm;
  for (double y : centres) {
    front.Disc(kHoleEdgeMm, y, d, kHoleColour);
    back.Disc(t->widthMm - kHoleEdgeMm, y, d, kHoleColour);
    t->front.push_back(Block("hole", kHoleEdgeMm - d / 2, y - d / 2, d, d, kHoleColour));
    t->back.push_back(Block("hole", t->widthMm - kHoleEdgeMm - d / 2, y - d / 2, d, d, kHoleColour));
  }
}

}  // namespace

Sheet StraightBlankSheet(uint32_t index, const std::string& source, const std::string& paper, double widthMm,
                         double heightMm) {
  Sheet sheet;
  SheetTruth& t = sheet.truth;
  t.index = index;
  t.source = source;
  t.paper = paper;
  t.widthMm = widthMm;
  t.heightMm = heightMm;
  t.leftMm = (SensorWidthMm() - t.widthMm) / 2;
  t.leadMm = kFolderLeadMm;
  for (SheetSide* side : {&sheet.front, &sheet.back}) {
    side->dpi = kGeneratedDpi;
    side->width =
        static_cast<uint32_t>(std::lround(t.widthMm * kGeneratedDpi / kSheetGeneratorMmPerInch));
    side->height =
        static_cast<uint32_t>(std::lround(t.heightMm * kGeneratedDpi / kSheetGeneratorMmPerInch));
    side->rgb = TakeBuffer(size_t{side->width} * side->height * 3);
    std::fill(side->rgb.begin(), side->rgb.end(), uint8_t{0xFF});
  }
  return sheet;
}

std::string PaperNameFor(double widthMm, double heightMm) {
  constexpr double kTolerance = 1.0;
  for (const Paper& p : kPapers)
    if (std::abs(p.widthMm - widthMm) <= kTolerance && std::abs(p.heightMm - heightMm) <= kTolerance)
      return p.name;
  return "custom";
}

Sheet GenerateSheet(uint64_t seed, uint32_t index, int holes) {
  Random rng(MixBits(seed) ^ MixBits(uint64_t{index} + 0x5EEDull));
  const Paper& paper = kPapers[(seed % kPaperCount + index) % kPaperCount];
  Sheet sheet;
  SheetTruth& t = sheet.truth;
  t.index = index;
  t.source = "generated";
  t.paper = paper.name;
  t.widthMm = paper.widthMm;
  t.heightMm = paper.heightMm;
  t.skewDegrees = Round(rng.Between(-kMaxSkewDegrees, kMaxSkewDegrees), 0.01);
  const double sensor = SensorWidthMm();
  const double shift = std::clamp((sensor - t.widthMm) / 2 - 2, 0.0, kMaxSideShiftMm);
  t.leftMm = Round((sensor - t.widthMm) / 2 + rng.Between(-shift, shift), 0.1);
  // The lead leaves room for the corner that the skew turns forward.
  const double angle = t.skewDegrees * kSheetGeneratorPi / 180;
  const double forward = std::abs(std::sin(angle)) * t.widthMm / 2 -
                         (1 - std::cos(angle)) * t.heightMm / 2;
  t.leadMm = Round(forward + kMinLeadMm + rng.Between(0, kLeadRangeMm), 0.1);

  Canvas front(&sheet.front, t.widthMm, t.heightMm);
  DrawFront(front, rng, t.widthMm, t.heightMm, &t.front);
  Canvas back(&sheet.back, t.widthMm, t.heightMm);
  DrawBack(back, rng, index, t.widthMm, t.heightMm, &t.back);
  Punch(front, back, &t, holes);
  return sheet;
}

}  // namespace devsim
