// vturn: rotation by a free angle over the page geometry.
#include "extlibs/vturn.h"

#include "extlibs/export.h"
#include "pagegeom.h"

namespace {

// The exports differ only in bits per pixel and share Rotate, which has this function describe the
// chosen part of each image as a raster and then passes both to pagegeom::Turn. The rasters point
// into the caller's pixels, so nothing is copied here. A refused part or a failed turn gives
// kVturnBadArgument, success 0.
bool RasterOf(const VturnImage* image, int32_t bits, pagegeom::Raster* r) {
  if (!image || image->x < 0 || image->y < 0 || image->partWidth <= 0 || image->partHeight <= 0 ||
      int64_t(image->x) + image->partWidth > image->width)
    return false;
  // The part turned: its first pixel on a byte (1-bit parts start on one).
  const int64_t firstBit = int64_t(image->x) * bits;
  // At 1 bit, x = 16 starts at byte 2 and passes, while x = 12 is refused; 8 and 24 bits always
  // pass.
  if (firstBit % 8) return false;
  r->data = image->data ? image->data + int64_t(image->y) * image->bytesPerLine + firstBit / 8 : nullptr;
  r->width = image->partWidth;
  r->height = image->partHeight;
  // The stride stays that of the whole image, since a part's rows lie that far apart.
  r->bytesPerLine = image->bytesPerLine;
  r->bitsPerPixel = bits;
  return r->Valid();
}

int32_t Rotate(int32_t bits, const VturnImage* in, const VturnImage* out, int32_t inX, int32_t inY,
               int32_t outX, int32_t outY, double degrees) {
  pagegeom::Raster src, dst;
  // The data pointers are compared only once both rasters are filled.
  if (!RasterOf(in, bits, &src) || !RasterOf(out, bits, &dst) || src.data == dst.data)
    return kVturnBadArgument;
  return pagegeom::Turn(src, inX, inY, dst, outX, outY, degrees, true) ? 0 : kVturnBadArgument;
}

}  // namespace

VX_EXTLIB_EXPORT int32_t free_rotate1s(const VturnImage* in, const VturnImage* out, int32_t inX,
                                       int32_t inY, int32_t outX, int32_t outY, double degrees) {
  return Rotate(1, in, out, inX, inY, outX, outY, degrees);
}

VX_EXTLIB_EXPORT int32_t free_rotate8s(const VturnImage* in, const VturnImage* out, int32_t inX,
                                       int32_t inY, int32_t outX, int32_t outY, double degrees) {
  return Rotate(8, in, out, inX, inY, outX, outY, degrees);
}

VX_EXTLIB_EXPORT int32_t free_rotate24s(const VturnImage* in, const VturnImage* out, int32_t inX,
                                        int32_t inY, int32_t outX, int32_t outY, double degrees) {
  return Rotate(24, in, out, inX, inY, outX, outY, degrees);
}
