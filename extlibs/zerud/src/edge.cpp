// Edge emphasis: a 3 x 3 sharpening (the centre less the mean of its eight
// neighbours, scaled by the intensity) that runs over a page in pieces. The
// last line of each piece waits for the first line of the next, so the
// library holds one line back between pieces.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int kMaxIntensity = 5;
constexpr int kHeldLines = 1;

// A page in progress: the original of the line held back and of the line
// above it (which was emitted already), as whole lines in the image's
// layout.
struct EdgeState {
  int width = 0, samples = 1;
  bool planar = false;
  size_t rowBytes = 0, lineBytes = 0;
  std::vector<uint8_t> above, held;
  bool hasAbove = false;
  bool holding = false;
};

HandleTable<EdgeState>& States() {
  static HandleTable<EdgeState> table;
  return table;
}

bool CheckBlock(const ZerudEdgeParam* p) {
  return p && p->size == sizeof(ZerudEdgeParam) && p->intensity >= 0;
}

// The sharpening of one row from the rows above and below; `step` is the
// distance of horizontal neighbours in samples.
class Sharpener {
 public:
  Sharpener(int intensity, size_t samples, int step)
      : k_(std::min(intensity, kMaxIntensity)), n_(samples), step_(step), sums_(samples) {}

  void Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) {
    int32_t* s = sums_.data();
    for (size_t i = 0; i < n_; ++i) s[i] = up[i] + mid[i] + down[i];
    const size_t st = size_t(step_);
    for (size_t i = 0; i < n_; ++i) {
      const size_t l = i >= st ? i - st : i;
      const size_t r = i + st < n_ ? i + st : i;
      const int c = mid[i];
      const int neighbours = s[l] + s[i] + s[r] - c;
      out[i] = Clamp8(c + (k_ * (8 * c - neighbours)) / 16);
    }
  }

 private:
  int k_;
  size_t n_;
  int step_;
  std::vector<int32_t> sums_;
};

// Runs the sharpening over whole lines given by pointers (each a line of
// the image's layout), writing `out`.
class LineFilter {
 public:
  LineFilter(const EdgeState& st, int intensity)
      : planes_(st.planar ? st.samples : 1),
        rowBytes_(st.rowBytes),
        sharpener_(intensity, size_t(st.width) * (st.planar ? 1 : st.samples), st.planar ? 1 : st.samples) {}

  void Line(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) {
    for (int p = 0; p < planes_; ++p) {
      const size_t o = size_t(p) * rowBytes_;
      sharpener_.Row(up + o, mid + o, down + o, out + o);
    }
  }

 private:
  int planes_;
  size_t rowBytes_;
  Sharpener sharpener_;
};

ImageRules EdgeRules() {
  ImageRules r;
  r.allowEmpty = true;
  r.allow1 = true;
  return r;
}

// The image's line pointers with the originals kept: lines are overwritten
// in place, so the two originals the next output needs are copied first.
class InPlaceLines {
 public:
  InPlaceLines(const ImageView& v) : v_(v), ring_(3, std::vector<uint8_t>(v.lineBytes)) {}
  // Keeps line y's original before it is overwritten; returns the copy.
  const uint8_t* Keep(int y) {
    std::vector<uint8_t>& slot = ring_[size_t(y) % 3];
    std::memcpy(slot.data(), v_.Row(y), v_.lineBytes);
    return slot.data();
  }
  const uint8_t* Kept(int y) const { return ring_[size_t(y) % 3].data(); }

 private:
  const ImageView& v_;
  std::vector<std::vector<uint8_t>> ring_;
};

// Emits the lines of `src` shifted down by the held line: output line i is
// the filtered line i - 1 (line -1 being the held one). The destination may
// be the source. The last source line becomes the held one unless `flush`,
// in which case it is emitted too (with itself below).
void RunLines(EdgeState& st, const ImageView& src, const ImageView& dst, int intensity, bool flush) {
  LineFilter f(st, intensity);
  InPlaceLines keep(src);
  std::vector<uint8_t> scratch(st.lineBytes);
  const int n = src.lines;
  // Line -1 (held) and its neighbour above.
  const uint8_t* above = st.hasAbove ? st.above.data() : st.held.data();
  int out = 0;
  if (st.holding) {
    const uint8_t* below = n > 0 ? src.Row(0) : st.held.data();
    f.Line(above, st.held.data(), below, scratch.data());
    if (n > 0) keep.Keep(0);
    std::memcpy(dst.Row(out++), scratch.data(), st.lineBytes);
  } else if (n > 0) {
    keep.Keep(0);
  }
  for (int y = 0; y < n; ++y) {
    // Filter source line y once line y + 1 is known, or at the end.
    const bool last = y + 1 == n;
    if (last && !flush) break;
    const uint8_t* mid = keep.Kept(y);
    const uint8_t* up = y > 0 ? keep.Kept(y - 1) : (st.holding ? st.held.data() : mid);
    const uint8_t* down = last ? mid : keep.Keep(y + 1);
    f.Line(up, mid, down, scratch.data());
    std::memcpy(dst.Row(out++), scratch.data(), st.lineBytes);
  }
  if (flush || n == 0) return;
  // The last line waits; the one above it (emitted already) stays known.
  if (n >= 2) {
    std::memcpy(st.above.data(), keep.Kept(n - 2), st.lineBytes);
    st.hasAbove = true;
  } else if (st.holding) {
    st.above.swap(st.held);
    st.hasAbove = true;
  }
  std::memcpy(st.held.data(), keep.Kept(n - 1), st.lineBytes);
  st.holding = true;
}

bool Sharpenable(const ImageView& v) { return v.bits == 8; }

EdgeState Geometry(const ImageView& v) {
  EdgeState st;
  st.width = v.width;
  st.samples = v.samples;
  st.planar = v.planar;
  st.rowBytes = v.rowBytes;
  st.lineBytes = v.lineBytes;
  return st;
}

int32_t Start(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, ZerudEdgeParam* p) {
  ImageView src, dst;
  int32_t rc = CheckImages(srcInfo, dstInfo, EdgeRules(), &src, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (p->state) States().Remove(p->state);  // an old page that never finished
  p->state = 0;
  if (src.Empty() || !Sharpenable(src)) return kZerudOk;  // nothing held back
  if (!SameData(src, dst) && (dst.width != src.width || dst.lines < src.lines - kHeldLines ||
                              dst.lineBytes != src.lineBytes))
    return Fail(kZerudTooSmall);
  auto st = std::make_shared<EdgeState>(Geometry(src));
  st->above.resize(src.lineBytes);
  st->held.resize(src.lineBytes);
  const uint32_t handle = States().Add(st);
  if (!handle) return Fail(kZerudNoMemory);
  RunLines(*st, src, dst, p->intensity, false);
  p->state = handle;
  dstInfo->lines = src.lines - kHeldLines;
  return kZerudOk;
}

// What Cont and Finish share: the block and images checked, the page's
// state found and checked against the piece. *pass is set for a bi-level
// piece of a page that holds nothing: it goes through unchanged.
int32_t Continuing(const ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                   const ZerudEdgeParam* p, ImageView* src, ImageView* dst,
                   std::shared_ptr<EdgeState>* out, bool* pass) {
  *pass = false;
  if (!CheckBlock(p)) return kZerudBadBlock;
  const int32_t rc = CheckImages(srcInfo, dstInfo, EdgeRules(), src, dst);
  if (rc != kZerudOk) return rc;
  if (!p->state) {
    *pass = !src->Empty() && !Sharpenable(*src);
    return *pass ? kZerudOk : kZerudBadState;
  }
  *out = States().Find(p->state);
  if (!*out) return kZerudBadState;
  const EdgeState& st = **out;
  if (!src->Empty() && (src->width != st.width || src->samples != st.samples ||
                        src->planar != st.planar || src->lineBytes != st.lineBytes ||
                        !Sharpenable(*src)))
    return kZerudBadImage;
  return kZerudOk;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t EdgeFuncStartEx(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                         ZerudEdgeParam* p) {
  zerud::BeginCall();
  if (!CheckBlock(p)) return Fail(kZerudBadBlock);
  return Start(dst, src, p);
}

VX_EXTLIB_EXPORT int32_t EdgeFuncContEx(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                        ZerudEdgeParam* p) {
  zerud::BeginCall();
  ImageView src, dst;
  std::shared_ptr<EdgeState> st;
  bool pass = false;
  const int32_t rc = Continuing(dstInfo, srcInfo, p, &src, &dst, &st, &pass);
  if (rc != kZerudOk) return Fail(rc);
  if (pass || src.Empty()) return kZerudOk;
  if (dst.lines < src.lines || dst.lineBytes != src.lineBytes) return Fail(kZerudTooSmall);
  RunLines(*st, src, dst, p->intensity, false);
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t EdgeFuncFinishEx(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                          ZerudEdgeParam* p) {
  zerud::BeginCall();
  ImageView src, dst;
  std::shared_ptr<EdgeState> st;
  bool pass = false;
  const int32_t rc = Continuing(dstInfo, srcInfo, p, &src, &dst, &st, &pass);
  if (rc != kZerudOk) return Fail(rc);
  if (pass) return kZerudOk;
  const int held = st->holding ? kHeldLines : 0;
  const int total = held + src.lines;
  if (total > 0) {
    // The held line is emitted first, so the destination is another raster
    // of held + piece lines unless nothing is held.
    if (dst.lines < total || dst.lineBytes != st->lineBytes || dst.width != st->width ||
        (held && !src.Empty() && SameData(src, dst)))
      return Fail(kZerudTooSmall);
    RunLines(*st, src, dst, p->intensity, true);
    dstInfo->lines = total;
  }
  States().Remove(p->state);
  p->state = 0;
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t EdgeFuncEx(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                    ZerudEdgeParam* p) {
  zerud::BeginCall();
  if (!CheckBlock(p)) return Fail(kZerudBadBlock);
  ImageView src, dst;
  int32_t rc = CheckImages(srcInfo, dstInfo, EdgeRules(), &src, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (src.Empty() || !Sharpenable(src)) return kZerudOk;
  if (dst.lines < src.lines || dst.lineBytes != src.lineBytes || dst.width != src.width)
    return Fail(kZerudTooSmall);
  EdgeState st = Geometry(src);
  RunLines(st, src, dst, p->intensity, true);
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t CreateEdgeFuncHandle(ZerudEdgeParam* p) {
  zerud::BeginCall();
  if (!CheckBlock(p)) return Fail(kZerudBadBlock);
  return kZerudOk;  // the page's state is made by its first piece
}

VX_EXTLIB_EXPORT int32_t ReleaseEdgeFuncHandle(ZerudEdgeParam* p) {
  zerud::BeginCall();
  if (!CheckBlock(p)) return Fail(kZerudBadBlock);
  if (p->state) States().Remove(p->state);
  p->state = 0;
  return kZerudOk;
}
