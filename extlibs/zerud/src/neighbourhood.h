// The 3 x 3 neighbourhood filters of 8-bit pages (edge emphasis, median):
// a page runs through them whole or in pieces. The last line of each piece
// waits for the first line of the next, so a filter holds one line back
// between pieces: Start gives all but the piece's last line, Cont as many
// lines as it takes (the held one first), Finish the held line and its
// own lines into a destination of held + piece lines. Bi-level pieces pass
// unchanged and hold nothing.
//
// What differs between the filters is the work on one row (a Kernel) and
// their block; the piece protocol, the checks and the page's state behind
// the block's handle word are shared here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "handles.h"
#include "image.h"

namespace zerud {

// The page in progress: its layout, the original of the line held back and
// of the line above it (which was emitted already).
struct HeldLines {
  int width = 0, samples = 1;
  bool planar = false;
  size_t rowBytes = 0, lineBytes = 0;
  std::vector<uint8_t> above, held;
  bool hasAbove = false;
  bool holding = false;
};

// The work on one line from the lines above and below, in the image's
// layout; `out` is never one of the inputs.
class LineWork {
 public:
  virtual ~LineWork() = default;
  virtual void Line(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) = 0;
};

// A kernel's row work run over each plane row of a line. A Kernel is made
// from (samples in a row, distance of horizontal neighbours in samples,
// the filter's block) and offers Row(up, mid, down, out).
template <class Kernel>
class PlaneLines final : public LineWork {
 public:
  template <class Param>
  PlaneLines(const HeldLines& page, const Param& p)
      : planes_(page.planar ? page.samples : 1),
        rowBytes_(page.rowBytes),
        kernel_(size_t(page.width) * size_t(page.planar ? 1 : page.samples), page.planar ? 1 : page.samples, p) {}

  void Line(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out) override {
    for (int plane = 0; plane < planes_; ++plane) {
      const size_t o = size_t(plane) * rowBytes_;
      kernel_.Row(up + o, mid + o, down + o, out + o);
    }
  }

 private:
  int planes_;
  size_t rowBytes_;
  Kernel kernel_;
};

// Emits the lines of `src` shifted down by the held line: output line i is
// the filtered line i - 1 (line -1 being the held one). The destination may
// be the source. The last source line becomes the held one unless `flush`,
// in which case it is emitted too (with itself below). Edges repeat their
// outermost line and column.
void RunLines(HeldLines& page, const ImageView& src, const ImageView& dst, LineWork& work, bool flush);

// The layout of a page from its first piece.
HeldLines LayoutOf(const ImageView& v);

// The four piece-wise exports and the release of one filter. Traits give
// the block (Param, with the size word first and the handle in `state`),
// its check and the row kernel.
template <class Traits>
class NeighbourFilter {
 public:
  using Param = typename Traits::Param;

  static int32_t Start(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, Param* p) {
    BeginCall();
    if (!Traits::CheckBlock(p)) return Fail(kZerudBadBlock);
    ImageView src, dst;
    const int32_t rc = CheckImages(srcInfo, dstInfo, Rules(), &src, &dst);
    if (rc != kZerudOk) return Fail(rc);
    if (p->state) States().Remove(p->state);  // an old page that never finished
    p->state = 0;
    if (src.Empty() || src.bits != 8) return kZerudOk;  // nothing held back
    if (!SameData(src, dst) && (dst.width != src.width || dst.lines < src.lines - kHeld ||
                                dst.lineBytes != src.lineBytes))
      return Fail(kZerudTooSmall);
    auto page = std::make_shared<HeldLines>(LayoutOf(src));
    page->above.resize(src.lineBytes);
    page->held.resize(src.lineBytes);
    const uint32_t handle = States().Add(page);
    if (!handle) return Fail(kZerudNoMemory);
    Work<typename Traits::Kernel> work(*page, *p);
    RunLines(*page, src, dst, work, false);
    p->state = handle;
    dstInfo->lines = src.lines - kHeld;
    return kZerudOk;
  }

  static int32_t Cont(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, Param* p) {
    BeginCall();
    ImageView src, dst;
    std::shared_ptr<HeldLines> page;
    bool pass = false;
    const int32_t rc = Continuing(dstInfo, srcInfo, p, &src, &dst, &page, &pass);
    if (rc != kZerudOk) return Fail(rc);
    if (pass || src.Empty()) return kZerudOk;
    if (dst.lines < src.lines || dst.lineBytes != src.lineBytes) return Fail(kZerudTooSmall);
    Work<typename Traits::Kernel> work(*page, *p);
    RunLines(*page, src, dst, work, false);
    return kZerudOk;
  }

  static int32_t Finish(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, Param* p) {
    BeginCall();
    ImageView src, dst;
    std::shared_ptr<HeldLines> page;
    bool pass = false;
    const int32_t rc = Continuing(dstInfo, srcInfo, p, &src, &dst, &page, &pass);
    if (rc != kZerudOk) return Fail(rc);
    if (pass) return kZerudOk;
    const int held = page->holding ? kHeld : 0;
    const int total = held + src.lines;
    if (total > 0) {
      // The held line is emitted first, so the destination is another
      // raster of held + piece lines unless nothing is held.
      if (dst.lines < total || dst.lineBytes != page->lineBytes || dst.width != page->width ||
          (held && !src.Empty() && SameData(src, dst)))
        return Fail(kZerudTooSmall);
      Work<typename Traits::Kernel> work(*page, *p);
      RunLines(*page, src, dst, work, true);
      dstInfo->lines = total;
    }
    States().Remove(p->state);
    p->state = 0;
    return kZerudOk;
  }

  static int32_t Whole(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, Param* p) {
    BeginCall();
    if (!Traits::CheckBlock(p)) return Fail(kZerudBadBlock);
    ImageView src, dst;
    const int32_t rc = CheckImages(srcInfo, dstInfo, Rules(), &src, &dst);
    if (rc != kZerudOk) return Fail(rc);
    if (src.Empty() || src.bits != 8) return kZerudOk;
    if (dst.lines < src.lines || dst.lineBytes != src.lineBytes || dst.width != src.width)
      return Fail(kZerudTooSmall);
    HeldLines page = LayoutOf(src);
    Work<typename Traits::Kernel> work(page, *p);
    RunLines(page, src, dst, work, true);
    return kZerudOk;
  }

  // The page's state is made by its first piece: nothing to create.
  static int32_t Create(Param* p) {
    BeginCall();
    return Traits::CheckBlock(p) ? kZerudOk : Fail(kZerudBadBlock);
  }

  static int32_t Release(Param* p) {
    BeginCall();
    if (!Traits::CheckBlock(p)) return Fail(kZerudBadBlock);
    if (p->state) States().Remove(p->state);
    p->state = 0;
    return kZerudOk;
  }

 private:
  static constexpr int kHeld = 1;
  template <class Kernel>
  using Work = PlaneLines<Kernel>;

  // Each filter's pages under handles of their own: a handle of one
  // filter is no handle of another.
  static HandleTable<HeldLines>& States() {
    static HandleTable<HeldLines> table;
    return table;
  }

  static ImageRules Rules() {
    ImageRules r;
    r.allowEmpty = true;
    r.allow1 = true;
    return r;
  }

  // What Cont and Finish share: the block and images checked, the page's
  // state found and checked against the piece. *pass is set for a bi-level
  // piece of a page that holds nothing: it goes through unchanged.
  static int32_t Continuing(const ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, const Param* p,
                            ImageView* src, ImageView* dst, std::shared_ptr<HeldLines>* out, bool* pass) {
    *pass = false;
    if (!Traits::CheckBlock(p)) return kZerudBadBlock;
    const int32_t rc = CheckImages(srcInfo, dstInfo, Rules(), src, dst);
    if (rc != kZerudOk) return rc;
    if (!p->state) {
      *pass = !src->Empty() && src->bits != 8;
      return *pass ? kZerudOk : kZerudBadState;
    }
    *out = States().Find(p->state);
    if (!*out) return kZerudBadState;
    const HeldLines& page = **out;
    if (!src->Empty() && (src->width != page.width || src->samples != page.samples ||
                          src->planar != page.planar || src->lineBytes != page.lineBytes || src->bits != 8))
      return kZerudBadImage;
    return kZerudOk;
  }
};

}  // namespace zerud
