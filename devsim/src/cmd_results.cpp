// What the device reports of the page it scanned last (READ data type 0x80
// and 0xA0: its paper, margins, corners and colour), its colour table (READ data type 3), its small status blocks
// (0x86, 0x99) and the tables the host sends it (SEND data type 3).
#include <algorithm>
#include <cmath>
#include <vector>

#include "bytes.h"
#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kTables = 0x03;
constexpr uint8_t kPageResults = 0x80;
constexpr uint8_t kStatus86 = 0x86;
constexpr uint8_t kStatus99 = 0x99;
constexpr uint8_t kColourResult = 0xA0;

// Qualifiers of data type 0x80.
constexpr uint32_t kAutoSize = 0;
constexpr uint32_t kMargins = 1;
constexpr uint32_t kPaperSize = 4;
constexpr uint32_t kCorners = 100;
constexpr size_t kResultSize = 16;
// The corners block: four corners (x, y) and the slant of the top edge as
// a vector of this length.
constexpr size_t kCornersSize = 40;
constexpr double kSlantVectorLength = 65536;
constexpr double kCmdResultsPi = 3.14159265358979323846;
constexpr double kCmdResultsMmPerInch = 25.4;
constexpr uint32_t kNotMeasured = 0xFFFFFFFF;

// Byte 4 of READ and SEND data type 3.
constexpr uint8_t kColourTypeMask = 0x3F;
constexpr uint8_t kSideAndTypeMask = 0x7F;  // the back bit and the type
constexpr uint8_t kColourTable = 28;
constexpr uint8_t kRedGamma = 16;
constexpr uint8_t kGreenGamma = 8;
constexpr uint8_t kBlueGamma = 4;
constexpr uint8_t kGreyGamma = 2;
constexpr uint8_t kDropOutCells = 29;
constexpr uint8_t kEmphasisCells = 60;
constexpr size_t kGammaSize = 256;
constexpr size_t kMostCells = 512;
constexpr size_t kCellTargetSize = 8;  // target colour and hue range after the codes

constexpr size_t kGridPoints = 9;
constexpr uint32_t kGridStep = 32;
constexpr size_t kColourResultSize = 8;
constexpr size_t kStatusBlockSize = 16;

uint8_t TypeOf(uint32_t qualifier) { return static_cast<uint8_t>(qualifier >> 8); }

// The side a result read answers for: in a two-sided page the front and
// the back take turns, each result on its own.
bool ResultSideIsBack(PageRecord& r, uint32_t result) {
  if (!r.duplex) return r.backOnly;
  return (r.resultReads[result]++ % 2) == 1;
}

// The skewed sheet's corners in window units, from the paper's place
// before its skew (the margins' left and top), in the order left-top,
// right-top, left-bottom, right-bottom, then the top edge's slant: what
// the side sees, the back's axis across running the other way.
void SheetCorners(const PageRecord& r, bool back, uint32_t marginLeft, uint32_t marginTop, int32_t out[10]) {
  const SheetTruth& t = r.truth;
  const double units = r.divisor / kCmdResultsMmPerInch;
  const double angle = t.skewDegrees * kCmdResultsPi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  const double sensorMm = kSensorWidth600 * kCmdResultsMmPerInch / 600;
  // Paper point (u, v), mm from its top left before the skew, on the side.
  auto place = [&](double u, double v, double* x, double* y) {
    const double du = u - t.widthMm / 2, dv = v - t.heightMm / 2;
    double across = cx + c * du - s * dv;
    if (back) across = sensorMm - across;
    *x = across * units - r.windowLeft - marginLeft;
    *y = (cy + s * du + c * dv) * units - marginTop;
  };
  // The back sees the front's right edge on its left.
  const double left = back ? t.widthMm : 0, right = back ? 0 : t.widthMm;
  const double corners[4][2] = {{left, 0}, {right, 0}, {left, t.heightMm}, {right, t.heightMm}};
  for (int i = 0; i < 4; ++i) {
    double x = 0, y = 0;
    place(corners[i][0], corners[i][1], &x, &y);
    out[2 * i] = static_cast<int32_t>(std::lround(x));
    out[2 * i + 1] = static_cast<int32_t>(std::lround(y));
  }
  out[8] = static_cast<int32_t>(std::lround(kSlantVectorLength * c));
  out[9] = static_cast<int32_t>(std::lround(kSlantVectorLength * (back ? -s : s)));
}

void ReadPageResult(Engine& e, Command& cmd, uint32_t qualifier, uint32_t length) {
  if (qualifier != kAutoSize && qualifier != kMargins && qualifier != kPaperSize && qualifier != kCorners)
    return cmd.Fail(sense::kInvalidFieldInCdb);
  if (!e.scan.lastPage) return cmd.Fail(sense::kCommandSequence);
  PageRecord& r = *e.scan.lastPage;
  const bool back = ResultSideIsBack(r, qualifier);
  const PaperPlace p = PaperOnSide(r, back);
  const uint32_t x = p.left > r.windowLeft ? p.left - r.windowLeft : 0;
  if (qualifier == kCorners) {
    int32_t v[10];
    SheetCorners(r, back, x, p.top, v);
    uint8_t b[kCornersSize];
    for (size_t i = 0; i < 10; ++i) PutBe32(b + 4 * i, static_cast<uint32_t>(v[i]));
    return cmd.ReturnBlock(b, sizeof b, length);
  }
  uint32_t v[4] = {x, p.top, p.width, p.length};
  if (qualifier == kMargins) {
    const uint64_t right = uint64_t{x} + p.width;
    const uint64_t bottom = uint64_t{p.top} + p.length;
    v[2] = r.windowWidth > right ? static_cast<uint32_t>(r.windowWidth - right) : 0;
    v[3] = r.scannedLength > bottom ? static_cast<uint32_t>(r.scannedLength - bottom) : 0;
  }
  if (qualifier == kPaperSize && !r.measured) v[3] = kNotMeasured;
  uint8_t b[kResultSize];
  for (size_t i = 0; i < 4; ++i) PutBe32(b + 4 * i, v[i]);
  cmd.ReturnBlock(b, sizeof b, length);
}

bool Colourful(const std::vector<ContentBlock>& blocks) {
  return std::any_of(blocks.begin(), blocks.end(), [](const ContentBlock& c) {
    return c.kind != "ramp" && (c.r != c.g || c.g != c.b);
  });
}

// Colour or grey per side: 1 when the side carries colour.
void ReadColourResult(Engine& e, Command& cmd, uint32_t, uint32_t length) {
  if (!e.scan.lastPage) return cmd.Fail(sense::kCommandSequence);
  const PageRecord& r = *e.scan.lastPage;
  uint8_t b[kColourResultSize] = {};
  const bool front = r.duplex || !r.backOnly;
  const bool back = r.duplex || r.backOnly;
  b[0] = front && Colourful(r.truth.front) ? 1 : 0;
  b[4] = back && Colourful(r.truth.back) ? 1 : 0;
  cmd.ReturnBlock(b, sizeof b, length);
}

// The colour table: a 9 x 9 x 9 grid of the colours the device sees, the
// first axis in the low byte.
void ReadTables(Engine&, Command& cmd, uint32_t qualifier, uint32_t length) {
  if ((TypeOf(qualifier) & kColourTypeMask) != kColourTable) return cmd.Fail(sense::kInvalidFieldInCdb);
  std::vector<uint8_t> table(kGridPoints * kGridPoints * kGridPoints * 4);
  auto level = [](size_t i) { return std::min<uint32_t>(255, static_cast<uint32_t>(i) * kGridStep); };
  for (size_t a = 0; a < kGridPoints; ++a)
    for (size_t b = 0; b < kGridPoints; ++b)
      for (size_t c = 0; c < kGridPoints; ++c)
        PutBe32(&table[4 * (a * 81 + b * 9 + c)], level(c) << 16 | level(b) << 8 | level(a));
  cmd.ReturnBlock(table.data(), table.size(), length);
}

// Blocks the device fills only for options this model does not have.
void ReadStatusBlock(Engine&, Command& cmd, uint32_t, uint32_t length) {
  const uint8_t b[kStatusBlockSize] = {};
  cmd.ReturnBlock(b, sizeof b, length);
}

bool TableLengthFits(uint8_t type, size_t length) {
  switch (type) {
    case kRedGamma:
    case kGreenGamma:
    case kBlueGamma:
    case kGreyGamma: return length == kGammaSize;
    case kDropOutCells:
    case kEmphasisCells: return length >= 2 && length % 2 == 0 && length <= 2 * kMostCells + kCellTargetSize;
    default: return false;
  }
}

// Gamma tables and colour cells, kept by their transfer identification
// (the side bit and the type).
void SendTables(Engine& e, Command& cmd, uint32_t qualifier, uint32_t length) {
  const uint8_t id = TypeOf(qualifier) & kSideAndTypeMask;
  if (!TableLengthFits(id & kColourTypeMask, length)) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(length);
  if (!p) return;
  e.scan.sendTables[id].assign(p, p + length);
}

}  // namespace

void AddResultCommands(CommandTable& t) {
  t.reads[kPageResults] = ReadPageResult;
  t.reads[kColourResult] = ReadColourResult;
  t.reads[kTables] = ReadTables;
  t.reads[kStatus86] = ReadStatusBlock;
  t.reads[kStatus99] = ReadStatusBlock;
  t.sends[kTables] = SendTables;
}

}  // namespace devsim
