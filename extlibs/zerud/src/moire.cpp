// Moire reduction with resampling: a low-pass mask over the screen of a
// printed halftone, then the change of resolution, vertically and
// horizontally, over a page that arrives in pieces. Rows wait in the
// library until every destination row that needs them is made.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
// Resampled rows keep 4 fraction bits.
constexpr int kFractionBits = 4;
constexpr int kMaxDimension = 1 << 20;

// The source samples one destination sample is made of.
struct Taps {
  int first = 0;
  std::vector<int32_t> weights;  // from `first`, summing to kWeightOne
};

// A tent as wide as the step between destination samples (at least one
// source sample), convolved with the mask 1 2 1, positioned at the centre
// of destination sample j; indices outside [0, limit) fold onto the ends.
Taps MakeTaps(int j, double ratio, int limit) {
  const double centre = (j + 0.5) * ratio - 0.5;
  const double half = std::max(ratio, 1.0);
  const int lo = int(std::ceil(centre - half)), hi = int(std::floor(centre + half));
  std::vector<double> tent;
  for (int i = lo; i <= hi; ++i) tent.push_back(std::max(0.0, 1.0 - std::abs(i - centre) / half));
  std::vector<double> full(tent.size() + 2, 0.0);
  for (size_t i = 0; i < tent.size(); ++i) {
    full[i] += tent[i] * 0.25;
    full[i + 1] += tent[i] * 0.5;
    full[i + 2] += tent[i] * 0.25;
  }
  // Fold onto [0, limit) and normalise.
  const int first = std::clamp(lo - 1, 0, limit - 1);
  const int last = std::clamp(hi + 1, 0, limit - 1);
  std::vector<double> folded(size_t(last - first + 1), 0.0);
  double sum = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    const int idx = std::clamp(lo - 1 + int(i), 0, limit - 1);
    folded[size_t(idx - first)] += full[i];
    sum += full[i];
  }
  Taps t;
  t.first = first;
  int32_t given = 0;
  for (double f : folded) {
    const int32_t w = int32_t(std::lround(f / sum * kWeightOne));
    t.weights.push_back(w);
    given += w;
  }
  // Rounding left over goes to the largest weight.
  auto biggest = std::max_element(t.weights.begin(), t.weights.end());
  *biggest += kWeightOne - given;
  return t;
}

struct MoireState {
  int srcWidth = 0, srcLines = 0, dstWidth = 0, dstLines = 0;
  double ratioY = 1;
  // The page's pixel form, from its first piece.
  bool configured = false;
  int bits = 8, samples = 1, channels = 1, pieceWidth = 0;
  bool planar = false;
  std::vector<Taps> columns;
  // Resampled source rows from `base` on: channels x dstWidth each.
  std::deque<std::vector<uint16_t>> rows;
  std::vector<std::vector<uint16_t>> spare;
  int base = 0;
  int received = 0;
  int emitted = 0;
  std::vector<uint8_t> channelRow;
  std::vector<int32_t> sums;
};

HandleTable<MoireState>& MoireStates() {
  static HandleTable<MoireState> table;
  return table;
}

bool MoireCheckBlock(const ZerudMoireParam* p) { return p && p->size == sizeof(ZerudMoireParam); }

void SetSizes(MoireState& st, const ZerudMoireParam& p) {
  st.srcWidth = p.srcWidth;
  st.srcLines = p.srcLines;
  st.dstWidth = p.dstWidth;
  st.dstLines = p.dstLines;
  st.ratioY = double(p.srcLines) / p.dstLines;
}

bool CheckSizes(const ZerudMoireParam* p) {
  auto ok = [](int v) { return v > 0 && v <= kMaxDimension; };
  return ok(p->srcWidth) && ok(p->srcLines) && ok(p->dstWidth) && ok(p->dstLines);
}

void MoireConfigure(MoireState& st, const ImageView& v) {
  st.configured = true;
  st.bits = v.bits;
  st.samples = v.samples;
  st.planar = v.planar;
  st.channels = v.samples;
  st.pieceWidth = v.width;
  const double ratioX = double(st.srcWidth) / st.dstWidth;
  st.columns.clear();
  for (int j = 0; j < st.dstWidth; ++j) st.columns.push_back(MakeTaps(j, ratioX, v.width));
  st.channelRow.resize(size_t(v.width));
  st.sums.resize(size_t(st.dstWidth));
}

bool Matches(const MoireState& st, const ImageView& v) {
  return v.bits == st.bits && v.samples == st.samples && v.planar == st.planar &&
         v.width == st.pieceWidth;
}

// One channel of source line y as 8-bit samples.
void ReadChannel(const ImageView& v, int y, int c, uint8_t* out) {
  if (v.bits == 1) {
    const uint8_t* row = v.Row(y);
    for (int x = 0; x < v.width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    return;
  }
  if (v.samples == 1 || v.planar) {
    std::memcpy(out, v.Row(y, c), size_t(v.width));
    return;
  }
  const uint8_t* row = v.Row(y) + c;
  for (int x = 0; x < v.width; ++x) out[x] = row[size_t(x) * 3];
}

// Resamples source line y across and keeps it.
void TakeRow(MoireState& st, const ImageView& v, int y) {
  std::vector<uint16_t> row;
  if (!st.spare.empty()) {
    row.swap(st.spare.back());
    st.spare.pop_back();
  }
  row.resize(size_t(st.channels) * size_t(st.dstWidth));
  for (int c = 0; c < st.channels; ++c) {
    ReadChannel(v, y, c, st.channelRow.data());
    uint16_t* out = row.data() + size_t(c) * size_t(st.dstWidth);
    const uint8_t* in = st.channelRow.data();
    for (int j = 0; j < st.dstWidth; ++j) {
      const Taps& t = st.columns[size_t(j)];
      int32_t acc = 0;
      const uint8_t* p = in + t.first;
      for (size_t k = 0; k < t.weights.size(); ++k) acc += t.weights[k] * p[k];
      out[j] = uint16_t((acc + (1 << (kWeightBits - kFractionBits - 1))) >> (kWeightBits - kFractionBits));
    }
  }
  st.rows.push_back(std::move(row));
  ++st.received;
}

// Destination rows a page of `received` source rows comes to.
int TotalRows(const MoireState& st, int received) {
  return int((int64_t(received) * st.dstLines + st.srcLines / 2) / st.srcLines);
}

// Whether destination row j can be made now: all its source rows are in,
// or the page has ended.
bool Ready(const MoireState& st, int j, bool ended) {
  if (j >= TotalRows(st, st.received)) return false;
  if (ended) return true;
  const Taps t = MakeTaps(j, st.ratioY, 1 << 30);
  return t.first + int(t.weights.size()) <= st.received;
}

void WriteRow(const MoireState& st, const std::vector<int32_t>& sums, int c, const ImageView& dst,
              int line) {
  const int shift = kWeightBits + kFractionBits;
  const int32_t round = 1 << (shift - 1);
  if (st.bits == 1) {
    uint8_t* out = dst.Row(line);
    std::memset(out, 0, size_t((st.dstWidth + 7) / 8));
    for (int x = 0; x < st.dstWidth; ++x)
      if (((sums[size_t(x)] + round) >> shift) >= 128) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return;
  }
  uint8_t* out = dst.Row(line, st.planar ? c : 0) + (st.planar ? 0 : c);
  const size_t step = st.planar ? 1 : size_t(st.samples);
  for (int x = 0; x < st.dstWidth; ++x) out[size_t(x) * step] = Clamp8((sums[size_t(x)] + round) >> shift);
}

void EmitRow(MoireState& st, int j, const ImageView& dst, int line) {
  const Taps t = MakeTaps(j, st.ratioY, st.received);
  const size_t w = size_t(st.dstWidth);
  for (int c = 0; c < st.channels; ++c) {
    std::fill(st.sums.begin(), st.sums.end(), 0);
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const int idx = std::min(t.first + int(k), st.received - 1) - st.base;
      const uint16_t* in = st.rows[size_t(idx)].data() + size_t(c) * w;
      const int32_t wt = t.weights[k];
      int32_t* s = st.sums.data();
      for (size_t x = 0; x < w; ++x) s[x] += wt * in[x];
    }
    WriteRow(st, st.sums, c, dst, line);
  }
}

// Drops the rows no destination row to come needs.
void Trim(MoireState& st) {
  const int needed = MakeTaps(st.emitted, st.ratioY, 1 << 30).first;
  while (st.base < needed && st.base < st.received - 1 && !st.rows.empty()) {
    st.spare.push_back(std::move(st.rows.front()));
    st.rows.pop_front();
    ++st.base;
  }
}

int Held(const MoireState& st) {
  if (TotalRows(st, st.received) <= st.emitted) return 0;
  return std::max(1, st.received - st.base);
}

// Takes `src` lines from `from` on and makes every destination row that
// can be made; at the end also the rest. Checks the room first.
int32_t Run(MoireState& st, const ImageView& src, int from, ZerudImageInfo* dstInfo,
            const ImageView& dst, bool ended) {
  // Count first, so that a destination that is too small is refused before
  // anything changes.
  const int endReceived = st.received + std::max(0, src.lines - from);
  const int total = TotalRows(st, endReceived);
  int count = 0;
  if (ended) {
    count = std::max(0, total - st.emitted);
  } else {
    for (int j = st.emitted; j < total; ++j) {
      const Taps t = MakeTaps(j, st.ratioY, 1 << 30);
      if (t.first + int(t.weights.size()) > endReceived) break;
      ++count;
    }
  }
  if (count > dst.lines) return kZerudTooSmall;
  if (count > 0 && (dst.width != st.dstWidth || dst.bits != st.bits || dst.samples != st.samples ||
                    dst.planar != st.planar))
    return kZerudTooSmall;
  int line = 0;
  for (int y = from; y < src.lines; ++y) {
    TakeRow(st, src, y);
    while (line < count && Ready(st, st.emitted, false)) {
      EmitRow(st, st.emitted++, dst, line++);
      Trim(st);
    }
  }
  while (line < count && Ready(st, st.emitted, ended)) {
    EmitRow(st, st.emitted++, dst, line++);
    Trim(st);
  }
  dstInfo->lines = line;
  return kZerudOk;
}

void EndStages(ZerudMoireParam* p) { p->maskV = p->convV = p->maskH = p->convH = 1; }

void Release(ZerudMoireParam* p) {
  if (p->state) MoireStates().Remove(p->state);
  p->state = 0;
  p->heldLines = 0;
}

ImageRules MoireRules() {
  ImageRules r;
  r.allowEmpty = true;
  r.allow1 = true;
  return r;
}

int32_t Piece(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, ZerudMoireParam* p) {
  if (!srcInfo || !dstInfo) return kZerudBadImage;
  std::shared_ptr<MoireState> st = MoireStates().Find(p->state);
  if (!st && p->phase == kZerudMoireWhole) {
    // A whole image may come without a separate start.
    if (!CheckSizes(p)) return kZerudBadBlock;
    st = std::make_shared<MoireState>();
    p->state = MoireStates().Add(st);
    if (!p->state) return kZerudNoMemory;
  }
  if (!st) return kZerudBadState;
  ImageView src, dst;
  int32_t rc = CheckImages(srcInfo, dstInfo, MoireRules(), &src, &dst);
  if (rc != kZerudOk) return rc;
  const bool restart = p->phase == kZerudMoireFirst || p->phase == kZerudMoireWhole;
  if (restart) {
    if (!CheckSizes(p)) return kZerudBadBlock;
    *st = MoireState{};
    SetSizes(*st, *p);
  }
  const bool last = p->phase == kZerudMoireLast;
  const bool ended = last || p->phase == kZerudMoireWhole;
  // At the last call the held lines' stand-ins come first.
  const int from = last ? std::min(src.lines, std::max(0, p->heldLines)) : 0;
  if (src.lines > from) {
    if (!st->configured) MoireConfigure(*st, src);
    if (!Matches(*st, src)) return kZerudBadImage;
  }
  if (!st->configured) {
    // Nothing came yet: nothing to give.
    dstInfo->lines = 0;
  } else {
    rc = Run(*st, src, from, dstInfo, dst, ended);
    if (rc != kZerudOk) return rc;
  }
  if (ended) {
    Release(p);
    EndStages(p);
  } else {
    p->heldLines = Held(*st);
  }
  return kZerudOk;
}

int32_t StageRelease(ZerudMoireParam* p, int32_t* word) {
  if (!MoireCheckBlock(p)) return Fail(kZerudBadBlock);
  if (p->phase != kZerudMoireRelease) return Fail(kZerudBadState);
  Release(p);
  *word = 1;
  return kZerudOk;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t ReduceMoire(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMoireParam* p) {
  zerud::BeginCall();
  if (!MoireCheckBlock(p)) return Fail(kZerudBadBlock);
  switch (p->phase) {
    case kZerudMoireInit: {
      if (!CheckSizes(p)) return Fail(kZerudBadBlock);
      Release(p);
      auto st = std::make_shared<MoireState>();
      SetSizes(*st, *p);
      p->state = MoireStates().Add(st);
      if (!p->state) return Fail(kZerudNoMemory);
      p->maskV = p->convV = p->maskH = p->convH = 0;
      return kZerudOk;
    }
    case kZerudMoireRelease:
      Release(p);
      EndStages(p);
      return kZerudOk;
    case kZerudMoireFirst:
    case kZerudMoireFurther:
    case kZerudMoireLast:
    case kZerudMoireWhole: {
      const int32_t rc = Piece(dst, src, p);
      return rc == kZerudOk ? rc : Fail(rc);
    }
    default:
      return Fail(kZerudBadBlock);
  }
}

VX_EXTLIB_EXPORT int32_t MaskFilterH(ZerudImageInfo*, const ZerudImageInfo*, ZerudMoireParam* p) {
  zerud::BeginCall();
  return p ? StageRelease(p, &p->maskH) : Fail(kZerudBadBlock);
}

VX_EXTLIB_EXPORT int32_t MaskFilterV(ZerudImageInfo*, const ZerudImageInfo*, ZerudMoireParam* p) {
  zerud::BeginCall();
  return p ? StageRelease(p, &p->maskV) : Fail(kZerudBadBlock);
}

VX_EXTLIB_EXPORT int32_t ResolutionConvertH(ZerudImageInfo*, const ZerudImageInfo*, ZerudMoireParam* p) {
  zerud::BeginCall();
  return p ? StageRelease(p, &p->convH) : Fail(kZerudBadBlock);
}

VX_EXTLIB_EXPORT int32_t ResolutionConvertV(ZerudImageInfo*, const ZerudImageInfo*, ZerudMoireParam* p) {
  zerud::BeginCall();
  return p ? StageRelease(p, &p->convV) : Fail(kZerudBadBlock);
}
