// Barcode sheets: rows of barcodes of the offered symbologies across both
// sides of a white sheet, each upright or upside down, with the truth of
// every code in its side's blocks. In a mixed batch each side also carries
// patches in colour or in greys, or its codes alone.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "devsim/sheet.h"
#include "sensor_model.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

// Row positions are the codes' centres, so the first code's top edge lies at 25 - 6 = 19 mm.
constexpr double kFirstRowMm = 25;
constexpr double kRowPitchMm = 40;
constexpr double kBottomRoomMm = 20;
constexpr double kModuleMm = 0.4;
constexpr double kCodeHeightMm = 12;
constexpr uint8_t kInk = 25;
// Written by DrawSide and looked for by BarcodeTruthOf; the field order after it must change in
// both together.
constexpr char kKindPrefix[] = "barcode|";

// Each draw mixes a counter and moves it on by one, so a sheet is repeatable from its seed. An
// extra draw anywhere shifts all later choices on that side.
uint64_t Draw(uint64_t* state) { return MixBits((*state)++); }

std::string Digits(uint64_t* state, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('0' + Draw(state) % 10);
  return s;
}

// The set must not be empty, as its size is the divisor.
std::string From(uint64_t* state, std::string_view set, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += set[Draw(state) % set.size()];
  return s;
}

// What a code of the kind holds: digits, letters and the like the
// symbology takes, drawn from the seed.
BarcodeSpec SpecFor(const BarcodeKind& kind, uint64_t* state) {
  // The lengths and characters below have to stay within what ContentFits accepts; otherwise
  // BarcodeRuns returns nothing and DrawSide leaves the row blank.
  BarcodeSpec spec;
  spec.symbology = kind.symbology;
  switch (kind.symbology) {
    case Symbology::Ean8: spec.content = Digits(state, 7); break;
    case Symbology::Ean13: {
      const char first = char('1' + Draw(state) % 9);  // a leading 0 would read as UPC-A
      spec.content = first + Digits(state, 11);
      break;
    }
    case Symbology::UpcA: spec.content = Digits(state, 11); break;
    case Symbology::UpcE: spec.content = "0" + Digits(state, 6); break;
    case Symbology::Code39: spec.content = From(state, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.", 7); break;
    case Symbology::Code39FullAscii: spec.content = From(state, "abcdefghijklmnopqrstuvwxyz0123456789", 5); break;
    case Symbology::Interleaved2of5: spec.content = Digits(state, 10); break;
    case Symbology::Codabar: spec.content = "A" + Digits(state, 8) + "B"; break;
    case Symbology::Code128:
      spec.content = From(state, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-/ ", 9);
      break;
  }
  // Drawn last, so the same state gives the same content with or without an add-on.
  if (kind.addonDigits) spec.addon = Digits(state, size_t(kind.addonDigits));
  return spec;
}

// One side's rows; `turn` counts the codes drawn on the sheet before them.
void DrawSide(SheetSide* side, uint64_t seed, uint32_t index, bool back, const std::vector<BarcodeKind>& kinds,
              double widthMm, double heightMm, size_t* turn, std::vector<ContentBlock>* blocks) {
  // Wipes what the generated sheet had printed on this side, so anything else has to be added
  // afterwards.
  std::fill(side->rgb.begin(), side->rgb.end(), uint8_t{0xFF});
  // The index and the side share one number, index * 2 plus 0 or 1, so front and back of a sheet
  // start from different states.
  uint64_t state = MixBits(seed ^ 0xBA5C0DEull) ^ MixBits((uint64_t{index} << 1) | (back ? 1 : 0));
  // The whole code must end above the bottom room; the tiny addend keeps rounding from dropping a
  // row that just fits. On a 297 mm sheet the centre may reach 271, giving seven rows from 25 to
  // 265.
  for (double y = kFirstRowMm; y + kCodeHeightMm / 2 <= heightMm - kBottomRoomMm + 1e-9; y += kRowPitchMm) {
    // The kinds go round in turn, and the back carries on where the front stopped. The index moves
    // the start: with 11 kinds, sheet 1 begins at 17 % 11 = 6 and sheet 2 at 1. The turn advances
    // for a skipped row too, so a kind that is too wide does not hold up the next.
    const BarcodeKind& kind = kinds[(size_t{index} * 17 + (*turn)++) % kinds.size()];
    const BarcodeSpec spec = SpecFor(kind, &state);
    const BarcodeBars bars = BarcodeRuns(spec);
    const double width = BarcodeWidthMm(bars, kModuleMm);
    // Leaves at least 5 mm on either side of the centred code. A skipped row gets neither pixels
    // nor a block, so the truth lists only codes that were drawn.
    if (bars.empty() || width > widthMm - 10) continue;
    BarcodePlacement place;
    place.centreXMm = widthMm / 2;
    place.centreYMm = y;
    place.moduleMm = kModuleMm;
    place.heightMm = kCodeHeightMm;
    place.angleDegrees = Draw(&state) % 2 ? 180 : 0;
    place.ink = kInk;
    DrawBarcode(side->rgb.data(), side->width, side->height, 3, side->dpi, bars, place, true);
    ContentBlock b;
    // The add-on may be empty, which leaves two separators side by side; the text goes last
    // because it is the only field that may hold one.
    b.kind = std::string(kKindPrefix) + SymbologyName(spec.symbology) + "|" +
             std::to_string(int(place.angleDegrees)) + "|" + spec.addon + "|" + BarcodeText(spec);
    // From the centre to the top left corner. The box is the same at 0 and 180 degrees.
    b.x = place.centreXMm - width / 2;
    b.y = y - kCodeHeightMm / 2;
    b.width = width;
    b.height = kCodeHeightMm;
    b.r = b.g = b.b = kInk;
    blocks->push_back(std::move(b));
  }
}

// The patches of a mixed side: a band of them above the first row and
// one between each two rows, this far from any code so that a reader's
// line through a code never meets one.
constexpr double kPatchClearMm = 5;
constexpr double kTopPatchMm = 4;
constexpr int kPatchesAcross = 3;
constexpr uint8_t kPatchColours[][3] = {{200, 40, 40},  {40, 150, 60},  {40, 70, 190},
                                        {230, 150, 30}, {170, 50, 160}, {30, 160, 170}};

// The weights add up to 1, so the result stays within a byte: 200, 40, 40 gives 87.84, stored as
// 88.
uint8_t Luma(const uint8_t (&c)[3]) {
  return static_cast<uint8_t>(std::lround(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]));
}

void FillMm(SheetSide* side, double xMm, double yMm, double wMm, double hMm,
            const uint8_t (&c)[3]) {
  const double px = side->dpi / 25.4;
  // Rounds an edge to a pixel and holds it inside the image. Edges are rounded rather than sizes,
  // so rectangles that share an edge meet without gap or overlap.
  const auto at = [px](double mm, uint32_t limit) {
    return static_cast<uint32_t>(std::clamp<long>(std::lround(mm * px), 0, long(limit)));
  };
  const uint32_t x0 = at(xMm, side->width), x1 = at(xMm + wMm, side->width);
  const uint32_t y0 = at(yMm, side->height), y1 = at(yMm + hMm, side->height);
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      uint8_t* p = &side->rgb[(size_t(y) * side->width + x) * 3];
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
}

// Patches across the sheet in each free band of a barcode side: in their
// colours on a colour side, each as its luma on a grey one.
void AddPatches(SheetSide* side, uint64_t seed, uint32_t index, bool back, bool grey,
                double widthMm, double heightMm, std::vector<ContentBlock>* blocks) {
  // Starts from another constant than DrawSide and keeps its own state, so adding patches leaves
  // the codes as they were.
  uint64_t state = MixBits(seed ^ 0xC0105BA5ull) ^ MixBits((uint64_t{index} << 1) | (back ? 1 : 0));
  std::vector<std::pair<double, double>> bands;  // top and height
  const double firstCode = kFirstRowMm - kCodeHeightMm / 2;
  // With the first code's top at 19 mm, this band runs from 4 to 14 mm; it is left out if the
  // clearance leaves no room.
  if (firstCode - kPatchClearMm > kTopPatchMm)
    bands.push_back({kTopPatchMm, firstCode - kPatchClearMm - kTopPatchMm});
  // The same limit as the row loop in DrawSide, solved for the centre. If they drift apart,
  // patches could miss a gap or land below the last code.
  const double lastRowCentre = heightMm - kBottomRoomMm + 1e-9 - kCodeHeightMm / 2;
  // Needs a next row to exist. After the row at 25 mm the band runs from 36 to 54 mm, 5 mm clear
  // of the code that starts at 59.
  for (double y = kFirstRowMm; y + kRowPitchMm <= lastRowCentre; y += kRowPitchMm)
    bands.push_back(
        {y + kCodeHeightMm / 2 + kPatchClearMm, kRowPitchMm - kCodeHeightMm - 2 * kPatchClearMm});
  const double pitch = widthMm / kPatchesAcross;
  for (const auto& [top, height] : bands)
    for (int i = 0; i < kPatchesAcross; ++i) {
      // Drawn the same way for a grey side, so grey changes only the printed values and not the
      // sequence of colours.
      const uint8_t(&colour)[3] = kPatchColours[Draw(&state) % std::size(kPatchColours)];
      const uint8_t level = Luma(colour);
      const uint8_t printed[3] = {grey ? level : colour[0], grey ? level : colour[1],
                                  grey ? level : colour[2]};
      ContentBlock b;
      b.kind = "patch";
      // Each patch fills the middle half of its third: on a 210 mm sheet the first runs from 17.5
      // to 52.5 mm.
      b.x = pitch * i + pitch / 4;
      b.y = top;
      b.width = pitch / 2;
      b.height = height;
      b.r = printed[0], b.g = printed[1], b.b = printed[2];
      FillMm(side, b.x, b.y, b.width, b.height, printed);
      blocks->push_back(std::move(b));
    }
}

}  // namespace

std::vector<BarcodeKind> AllBarcodeKinds() {
  std::vector<BarcodeKind> kinds;
  // Relies on the symbologies being numbered from 0 without gaps.
  for (int s = 0; s < kSymbologyCount; ++s) kinds.push_back({Symbology(s), 0});
  kinds.push_back({Symbology::Ean13, 2});
  kinds.push_back({Symbology::UpcA, 5});
  return kinds;
}

// Takes items such as "EAN-13+2,Code39". An empty item, as from empty text or a trailing comma,
// fails because no symbology has an empty name. On failure the list keeps the items read before
// the bad one, so callers must go by the result.
bool ParseBarcodeList(std::string_view text, std::vector<BarcodeKind>* kinds) {
  kinds->clear();
  while (true) {
    const size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    BarcodeKind kind;
    if (item.ends_with("+2") || item.ends_with("+5")) {
      kind.addonDigits = item.back() - '0';
      item.remove_suffix(2);
    }
    const std::optional<Symbology> s = SymbologyNamed(item);
    if (!s) return false;
    kind.symbology = *s;
    // Narrower than ContentFits, which also accepts add-ons on EAN-8 and UPC-E.
    if (kind.addonDigits && kind.symbology != Symbology::Ean13 && kind.symbology != Symbology::UpcA) return false;
    // The same symbology with and without an add-on counts as two kinds; only an exact repeat is
    // refused.
    if (std::find(kinds->begin(), kinds->end(), kind) != kinds->end()) return false;
    kinds->push_back(kind);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

Sheet GenerateBarcodeSheet(uint64_t seed, uint32_t index, const std::vector<BarcodeKind>& kinds) {
  // The paper and the way it lies are those of the generated sheet.
  Sheet sheet = GenerateSheet(seed, index);
  SheetTruth& t = sheet.truth;
  // The blocks describe the content that DrawSide is about to paint over.
  t.front.clear();
  t.back.clear();
  // An empty list stands for all kinds, which also keeps DrawSide from dividing by zero when it
  // picks one.
  const std::vector<BarcodeKind> offered = kinds.empty() ? AllBarcodeKinds() : kinds;
  size_t turn = 0;
  DrawSide(&sheet.front, seed, index, false, offered, t.widthMm, t.heightMm, &turn, &t.front);
  DrawSide(&sheet.back, seed, index, true, offered, t.widthMm, t.heightMm, &turn, &t.back);
  return sheet;
}

Sheet GenerateMixedBarcodeSheet(uint64_t seed, uint32_t index,
                                const std::vector<BarcodeKind>& kinds) {
  // The codes come first, because drawing them starts by whitening the side and would erase the
  // patches.
  Sheet sheet = GenerateBarcodeSheet(seed, index, kinds);
  SheetTruth& t = sheet.truth;
  for (const bool back : {false, true}) {
    const SideKind kind = MixedSideKind(seed, index, back);
    // Such a side keeps its codes alone.
    if (kind == SideKind::BlackText) continue;
    AddPatches(back ? &sheet.back : &sheet.front, seed, index, back, kind == SideKind::Grey,
               t.widthMm, t.heightMm, back ? &t.back : &t.front);
  }
  return sheet;
}

std::optional<BarcodeTruth> BarcodeTruthOf(const ContentBlock& block) {
  std::string_view kind = block.kind;
  const std::string_view prefix = kKindPrefix;
  // Other blocks, such as the patches, are turned away here.
  if (!kind.starts_with(prefix)) return std::nullopt;
  kind.remove_prefix(prefix.size());
  // SYMBOLOGY|ANGLE|ADDON|TEXT: the text, last, may hold the separator.
  std::string_view fields[3];
  // Cuts off exactly three fields and leaves the remainder as the text, so a '|' inside a Code 128
  // text survives.
  for (std::string_view& f : fields) {
    const size_t bar = kind.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    f = kind.substr(0, bar);
    kind.remove_prefix(bar + 1);
  }
  BarcodeTruth t;
  const std::optional<Symbology> s = SymbologyNamed(fields[0]);
  auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), t.angleDegrees);
  // The number must fill its whole field, so "180x" is refused, as are an unknown symbology and an
  // empty text. An empty add-on is accepted, since most kinds have none.
  if (!s || ec != std::errc() || end != fields[1].data() + fields[1].size() || kind.empty()) return std::nullopt;
  t.symbology = *s;
  t.addon = fields[2];
  t.text = kind;
  return t;
}

}  // namespace devsim
