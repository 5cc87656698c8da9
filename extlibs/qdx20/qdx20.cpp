// qdx20: the reading direction of the text on a page, over the page
// geometry's orientation detector.
#include "extlibs/qdx20.h"

#include <cmath>

#include "extlibs/export.h"
#include "pagegeom.h"

namespace {
// Describes the caller's one-bit page as a raster and has the page geometry find the direction of
// its text. The confidence of the last request stays in this per-thread variable, so it must be
// asked for on the thread that made the request.
thread_local int32_t lastConfidence = 0;
}  // namespace

VX_EXTLIB_EXPORT int32_t OcrRecognizeDirection(const QdxRequest* request, int32_t* direction) {
  lastConfidence = 0;
  if (!request || !direction) return kQdxBadRequest;
  *direction = 0;
  pagegeom::Raster page;
  page.data = request->data;
  page.width = request->width;
  page.height = request->height;
  page.bytesPerLine = request->bytesPerLine;
  page.bitsPerPixel = 1;
  page.dpi = request->xResolution;
  if (!page.Valid() || request->xResolution <= 0) return kQdxBadRequest;
  pagegeom::Direction found;
  const bool ok = pagegeom::FindTextDirection(page, &found);
  // Stored before the outcome is tested, so a page without text leaves its confidence too; 0.87
  // becomes 87.
  lastConfidence = static_cast<int32_t>(std::lround(found.confidence * 100));
  if (!ok) return kQdxNoText;
  *direction = found.degrees;
  return 0;
}

VX_EXTLIB_EXPORT int32_t OcrGetConfidence() { return lastConfidence; }
