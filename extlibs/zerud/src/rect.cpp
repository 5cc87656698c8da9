// Rectangles of an image: a clip copied to a place of another image (or of
// the same one), and the grey of a colour page.
#include <cstring>
#include <new>
#include <vector>

#include "extlibs/export.h"
#include "image.h"

namespace zerud {
namespace {

bool CheckClipBlock(const ZerudClipParam* p) {
  return p && p->size == sizeof(ZerudClipParam) && p->x >= 0 && p->y >= 0 && p->dstX >= 0 &&
         p->dstY >= 0 && p->width > 0 && p->height > 0;
}

// Whether [at, at + count) lies within [0, limit), without overflow.
bool Inside(int32_t at, int32_t count, int32_t limit) { return at <= limit && count <= limit - at; }

// `count` pixels of a 1-bit row from bit `from` of `src` into `out`, packed
// from its most significant bit.
void ReadBits(const uint8_t* src, int from, int count, uint8_t* out) {
  std::memset(out, 0, size_t(count + 7) / 8);
  for (int i = 0; i < count; ++i) {
    const int b = from + i;
    if ((src[b >> 3] >> (7 - (b & 7))) & 1) out[i >> 3] |= uint8_t(0x80 >> (i & 7));
  }
}

// The packed `count` pixels of `bits` to bit `to` of `dst`; the row's other
// pixels keep their values.
void WriteBits(const uint8_t* bits, int count, int to, uint8_t* dst) {
  for (int i = 0; i < count; ++i) {
    const int b = to + i;
    const uint8_t mask = uint8_t(0x80 >> (b & 7));
    if ((bits[i >> 3] >> (7 - (i & 7))) & 1)
      dst[b >> 3] |= mask;
    else
      dst[b >> 3] &= uint8_t(~mask);
  }
}

int32_t Clip(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, const ZerudClipParam* p) {
  if (!CheckClipBlock(p)) return kZerudBadBlock;
  ImageRules rules;
  rules.allow1 = rules.allow16 = true;
  ImageView src, dst;
  const int32_t rc = CheckImages(srcInfo, dstInfo, rules, &src, &dst);
  if (rc != kZerudOk) return rc;
  if (dst.bits != src.bits || dst.samples != src.samples || dst.planar != src.planar ||
      (SameData(src, dst) && dst.lineBytes != src.lineBytes))
    return kZerudBadImage;
  if (!Inside(p->x, p->width, src.width) || !Inside(p->y, p->height, src.lines)) return kZerudBadBlock;
  if (!Inside(p->dstX, p->width, dst.width) || !Inside(p->dstY, p->height, dst.lines))
    return kZerudTooSmall;
  // Bytes of the rectangle's row and of a pixel (whole bytes from 8 bits on).
  const size_t pixelBytes = size_t(src.bits / 8) * size_t(src.RowSamples());
  const size_t rowBytes = src.bits == 1 ? size_t(p->width + 7) / 8 : size_t(p->width) * pixelBytes;
  std::vector<uint8_t> row;
  try {
    row.resize(rowBytes);
  } catch (const std::bad_alloc&) {
    return kZerudNoMemory;
  }
  // In place, rows are taken in the order that reads every source row
  // before a destination row covers it.
  const bool upwards = SameData(src, dst) && p->dstY > p->y;
  for (int i = 0; i < p->height; ++i) {
    const int k = upwards ? p->height - 1 - i : i;
    for (int plane = 0; plane < src.Planes(); ++plane) {
      const uint8_t* from = src.Row(p->y + k, plane);
      uint8_t* to = dst.Row(p->dstY + k, plane);
      if (src.bits == 1) {
        ReadBits(from, p->x, p->width, row.data());
        WriteBits(row.data(), p->width, p->dstX, to);
      } else {
        std::memcpy(row.data(), from + size_t(p->x) * pixelBytes, rowBytes);
        std::memcpy(to + size_t(p->dstX) * pixelBytes, row.data(), rowBytes);
      }
    }
  }
  return kZerudOk;
}

int32_t ToGray(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo, const ZerudToGrayParam* p) {
  if (!p || p->size != sizeof(ZerudToGrayParam)) return kZerudBadBlock;
  ImageRules srcRules;
  ImageRules dstRules;
  dstRules.allowColour = false;
  ImageView src, dst;
  const int32_t rc = CheckImages(srcInfo, srcRules, &src, dstInfo, dstRules, &dst);
  if (rc != kZerudOk) return rc;
  if (dst.width != src.width || dst.lines < src.lines) return kZerudTooSmall;
  // Over the source, a grey row must not reach the next source line.
  if (SameData(src, dst) && dst.lineBytes > src.lineBytes) return kZerudTooSmall;
  std::vector<uint8_t> grey;
  try {
    grey.resize(size_t(src.width));
  } catch (const std::bad_alloc&) {
    return kZerudNoMemory;
  }
  for (int y = 0; y < src.lines; ++y) {
    ReadBrightness(src, y, Brightness::Luma, grey.data());
    std::memcpy(dst.Row(y), grey.data(), grey.size());
  }
  return kZerudOk;
}

}  // namespace
}  // namespace zerud

VX_EXTLIB_EXPORT int32_t ClipView(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudClipParam* p) {
  zerud::BeginCall();
  const int32_t rc = zerud::Clip(dst, src, p);
  return rc == kZerudOk ? rc : zerud::Fail(rc);
}

VX_EXTLIB_EXPORT int32_t ToGrayRect(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudToGrayParam* p) {
  zerud::BeginCall();
  const int32_t rc = zerud::ToGray(dst, src, p);
  return rc == kZerudOk ? rc : zerud::Fail(rc);
}
