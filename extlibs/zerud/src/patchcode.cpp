// Patch codes: the four bars of a separation sheet, two wide and two narrow,
// printed across the sheet near its leading edge. Every line that crosses
// the bars reads them in turn; the type is the order of wide and narrow, and
// it counts once enough neighbouring lines agree on it.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "extlibs/export.h"
#include "image.h"

namespace zerud {
namespace {

// The bars' sizes on the sheet, in tenths of a millimetre, and how far a
// printed and scanned bar may stray from them.
constexpr int kNarrowMin = 10, kNarrowMax = 33;
constexpr int kWideMin = 37, kWideMax = 75;
constexpr int kGapMin = 30, kGapMax = 80;
// Paper before the first bar and after the last one.
constexpr int kQuietMin = 30;
// Specks and pinholes smaller than this are no part of a bar or a gap.
constexpr int kSpeckTenths = 6;
// Where the bars lie: a band from the leading edge, 3 inches long.
constexpr int kSearchStartInches = 0;
constexpr int kSearchLengthInches = 3;
constexpr int kSearchAcross = 0;
constexpr int kMaxResolution = 2400;
constexpr int kDefaultAgreeingLines = 32;
// Lines in a row that may fail to read (a speck across a gap) without
// ending a run of agreeing lines.
constexpr int kMissesTolerated = 2;
constexpr int kTenthsPerInch = 254;
constexpr int kTypeCount = 6;

// Each type's bars in reading order, true for a wide one.
constexpr std::array<std::array<bool, 4>, kTypeCount> kPatterns = {{
    {true, false, false, true},   // 1
    {true, false, true, false},   // 2
    {true, true, false, false},   // 3
    {false, true, true, false},   // 4
    {false, true, false, true},   // 5
    {false, false, true, true},   // 6
}};

struct PatchcodeRun {
  bool ink;
  int length;
};

// A length in tenths of a millimetre as pixels at `dpi`.
int Pixels(int tenths, int dpi) { return (tenths * dpi + kTenthsPerInch / 2) / kTenthsPerInch; }

// Runs of one reading line, specks removed: pinholes inside ink are filled
// first, then dots of ink on paper dropped.
std::vector<PatchcodeRun> RunsOf(const std::vector<uint8_t>& line, int speck) {
  std::vector<PatchcodeRun> runs;
  for (uint8_t v : line) {
    if (!runs.empty() && runs.back().ink == (v != 0)) ++runs.back().length;
    else runs.push_back({v != 0, 1});
  }
  auto merge = [&](bool inkOfSpeck) {
    std::vector<PatchcodeRun> out;
    for (size_t i = 0; i < runs.size(); ++i) {
      PatchcodeRun r = runs[i];
      // A short run between two of the other kind joins them.
      if (r.ink == inkOfSpeck && r.length < speck && i > 0 && i + 1 < runs.size()) r.ink = !r.ink;
      if (!out.empty() && out.back().ink == r.ink)
        out.back().length += r.length;
      else
        out.push_back(r);
    }
    runs.swap(out);
  };
  merge(false);
  merge(true);
  return runs;
}

// The type that one line reads, 0 for none.
int ReadLine(const std::vector<uint8_t>& line, int dpi) {
  const std::vector<PatchcodeRun> runs = RunsOf(line, std::max(1, Pixels(kSpeckTenths, dpi)));
  const int narrowMin = Pixels(kNarrowMin, dpi), narrowMax = Pixels(kNarrowMax, dpi);
  const int wideMin = Pixels(kWideMin, dpi), wideMax = Pixels(kWideMax, dpi);
  const int gapMin = Pixels(kGapMin, dpi), gapMax = Pixels(kGapMax, dpi);
  const int quiet = Pixels(kQuietMin, dpi);
  int found = 0;
  // Bars at i, i+2, i+4, i+6 with paper before and after them: a run cut
  // by the band's edge is no bar.
  for (size_t i = 1; i + 7 < runs.size(); ++i) {
    if (!runs[i].ink) continue;
    if (runs[i - 1].length < quiet || runs[i + 7].length < quiet) continue;
    std::array<bool, 4> wide{};
    bool ok = true;
    for (int b = 0; b < 4 && ok; ++b) {
      const int len = runs[i + 2 * size_t(b)].length;
      if (len >= narrowMin && len <= narrowMax) wide[size_t(b)] = false;
      else if (len >= wideMin && len <= wideMax) wide[size_t(b)] = true;
      else ok = false;
      if (ok && b < 3) {
        const int gap = runs[i + 2 * size_t(b) + 1].length;
        ok = gap >= gapMin && gap <= gapMax;
      }
    }
    if (!ok) continue;
    for (int t = 0; t < kTypeCount; ++t)
      if (kPatterns[size_t(t)] == wide) {
        // Two different codes on one line: neither is trusted.
        if (found && found != t + 1) return 0;
        found = t + 1;
      }
  }
  return found;
}

// The type the rectangle's ink spells, 0 for none: the one that most
// neighbouring reading lines agree on, among the types asked for.
int ReadBand(const std::vector<uint8_t>& ink, int w, int h, const ZerudPatchCodeParam& p, const ImageView& v,
             int types) {
  // Reading lines run along the sheet's length: columns for a sheet upright
  // or upside down, rows for one turned a quarter.
  const bool columns = p.orientation == 0 || p.orientation == 2;
  const bool backwards = p.orientation == 1 || p.orientation == 2;
  const int dpi = std::max(1, columns ? v.yResolution : v.xResolution);
  const int lines = columns ? w : h, length = columns ? h : w;
  const int needed = p.parameter ? p.parameter : kDefaultAgreeingLines;
  std::array<int, kTypeCount + 1> streak{}, best{}, misses{};
  std::vector<uint8_t> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < length; ++i) {
      const int along = backwards ? length - 1 - i : i;
      line[size_t(i)] = columns ? ink[size_t(along) * size_t(w) + size_t(l)]
                                : ink[size_t(l) * size_t(w) + size_t(along)];
    }
    const int read = ReadLine(line, dpi);
    for (int t = 1; t <= kTypeCount; ++t) {
      if (read == t) {
        ++streak[size_t(t)];
        misses[size_t(t)] = 0;
        best[size_t(t)] = std::max(best[size_t(t)], streak[size_t(t)]);
      } else if (streak[size_t(t)] && ++misses[size_t(t)] > kMissesTolerated) {
        streak[size_t(t)] = 0;
        misses[size_t(t)] = 0;
      }
    }
  }
  int winner = 0;
  for (int t = 1; t <= kTypeCount; ++t)
    if ((types >> (t - 1)) & 1 && best[size_t(t)] >= needed && (!winner || best[size_t(t)] > best[size_t(winner)]))
      winner = t;
  return winner;
}

bool PatchcodeCheckBlock(const ZerudPatchCodeParam* p) {
  return p && p->size == sizeof(ZerudPatchCodeParam) && p->parameter >= 0 && p->orientation >= 0 &&
         p->orientation <= 3;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t DetectPatchCode(const ZerudImageInfo* info, ZerudPatchCodeParam* p) {
  zerud::BeginCall();
  if (!PatchcodeCheckBlock(p)) return Fail(kZerudBadBlock);
  p->type = 0;
  ImageRules rules;
  rules.allow1 = true;
  ImageView v;
  const int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) return Fail(rc);
  const int left = std::clamp(p->left, 0, v.width), right = std::clamp(p->right, 0, v.width);
  const int top = std::clamp(p->top, 0, v.lines), bottom = std::clamp(p->bottom, 0, v.lines);
  const int types = p->types & kZerudPatchTypes;
  if (left >= right || top >= bottom || types == 0) return kZerudPatchNone;
  const int w = right - left, h = bottom - top;

  // Ink of the rectangle. A 1-bit image may come either way round: most
  // often the paper is what most of the rectangle is, but a small sheet on
  // a wide page leaves most of it to the dark path beside the sheet, so
  // the other way round is read too when the first finds nothing.
  std::vector<uint8_t> ink(size_t(w) * size_t(h));
  std::vector<uint8_t> grey(size_t(v.width));
  size_t set = 0;
  for (int y = 0; y < h; ++y) {
    ReadBrightness(v, top + y, Brightness::Luma, grey.data());
    uint8_t* out = &ink[size_t(y) * size_t(w)];
    for (int x = 0; x < w; ++x) {
      out[x] = grey[size_t(left + x)] < 128;
      set += out[x];
    }
  }
  if (v.bits == 1 && set * 2 > ink.size())
    for (uint8_t& b : ink) b ^= 1;
  int winner = ReadBand(ink, w, h, *p, v, types);
  if (!winner && v.bits == 1) {
    for (uint8_t& b : ink) b ^= 1;
    winner = ReadBand(ink, w, h, *p, v, types);
  }
  if (!winner) return kZerudPatchNone;
  p->type = winner;
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t GetPatchSearchArea(int32_t xResolution, int32_t yResolution, int32_t* length,
                                            int32_t* across, int32_t* start) {
  zerud::BeginCall();
  if (!length || !across || !start || xResolution < 1 || xResolution > kMaxResolution || yResolution < 1 ||
      yResolution > kMaxResolution)
    return Fail(kZerudBadBlock);
  *length = kSearchLengthInches * yResolution;
  *start = kSearchStartInches * yResolution;
  *across = kSearchAcross * xResolution;
  return kZerudOk;
}
