// Vturnex: a skewed page turned upright onto a page of its paper's size,
// from the four corners the caller measured.
#include "extlibs/vturnex.h"

#include <cmath>
#include <initializer_list>

#include "extlibs/export.h"
#include "pagegeom.h"

namespace {

// Measures the paper as a quadrilateral and rotates the input raster so that the paper stands
// upright in the output. PaperOf checks the block and reduces the four corners to a size, a centre
// and an angle; Turn passes these with the two rasters to pagegeom. The size query uses the same
// PaperOf, so both agree on the measurements. No state is kept between calls.
constexpr double kPi = 3.14159265358979323846;

struct Paper {
  double width = 0, height = 0;
  double centreX = 0, centreY = 0;
  double skewDegrees = 0;
};

double Distance(const int32_t* a, const int32_t* b) {
  return std::hypot(double(b[0]) - a[0], double(b[1]) - a[1]);
}

// The paper the corners make; for a mirrored page x counts from the right.
bool PaperOf(const VturnexBlock* b, bool mirrored, Paper* p) {
  if (!b || b->size != int32_t(sizeof(VturnexBlock))) return false;
  // Copies, because the block is const and mirroring rewrites x: with an input width of 2000, x
  // 1900 becomes 100.
  int32_t lt[2] = {b->leftTop[0], b->leftTop[1]}, rt[2] = {b->rightTop[0], b->rightTop[1]};
  int32_t lb[2] = {b->leftBottom[0], b->leftBottom[1]}, rb[2] = {b->rightBottom[0], b->rightBottom[1]};
  if (mirrored)
    for (int32_t* c : {lt, rt, lb, rb}) c[0] = b->inputWidth - c[0];
  p->width = (Distance(lt, rt) + Distance(lb, rb)) / 2;
  p->height = (Distance(lt, lb) + Distance(rt, rb)) / 2;
  p->centreX = (double(lt[0]) + rt[0] + lb[0] + rb[0]) / 4;
  p->centreY = (double(lt[1]) + rt[1] + lb[1] + rb[1]) / 4;
  // The slant of the top and bottom edges together.
  const double dx = (double(rt[0]) - lt[0]) + (double(rb[0]) - lb[0]);
  const double dy = (double(rt[1]) - lt[1]) + (double(rb[1]) - lb[1]);
  // Adding both edge vectors averages their slant: two edges of dx 1000, dy 10 give atan2(20,
  // 2000), about 0.57 degrees.
  p->skewDegrees = std::atan2(dy, dx) * 180 / kPi;
  return true;
}

int32_t Turn(VturnexBlock* b, bool mirrored) {
  Paper p;
  if (!PaperOf(b, mirrored, &p)) return kVturnexBadBlock;
  if (p.width < 1 || p.height < 1) return kVturnexNoPaper;
  pagegeom::Raster in, out;
  in.data = b->input;
  in.width = b->inputWidth;
  in.height = b->inputLines;
  in.bytesPerLine = b->inputBytesPerLine;
  in.bitsPerPixel = b->bitsPerPixel;
  out.data = b->output;
  out.width = b->fillWidth;
  out.height = b->fillLines;
  out.bytesPerLine = b->outputBytesPerLine;
  out.bitsPerPixel = b->bitsPerPixel;
  // The filled part must fit inside the output, and input and output must be different buffers.
  if (!in.Valid() || !out.Valid() || b->fillWidth > b->outputWidth || b->fillLines > b->outputLines ||
      in.data == out.data)
    return kVturnexBadBlock;
  return pagegeom::Turn(in, p.centreX, p.centreY, out, p.width / 2, p.height / 2, p.skewDegrees, false)
             ? 0
             : kVturnexBadBlock;
}

}  // namespace

VX_EXTLIB_EXPORT int32_t fnGetPaperSize(const VturnexBlock* block, int32_t* size) {
  Paper p;
  if (!size || !PaperOf(block, false, &p)) return kVturnexBadBlock;
  // Written only on success, rounded to the nearest whole unit.
  size[0] = static_cast<int32_t>(std::lround(p.width));
  size[1] = static_cast<int32_t>(std::lround(p.height));
  return 0;
}

VX_EXTLIB_EXPORT int32_t fnVturnex3(VturnexBlock* block) { return Turn(block, false); }
VX_EXTLIB_EXPORT int32_t fnVturnex2(VturnexBlock* block) { return Turn(block, true); }
