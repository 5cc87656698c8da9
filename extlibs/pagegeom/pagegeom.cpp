// pagegeom: rasters in and out of Leptonica, the sheet's outline through
// the image library's slant detector, text slant and free turns through
// Leptonica, the reading direction through Tesseract's orientation
// detection.
#include "pagegeom.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "extlibs/zerud.h"

namespace pagegeom {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Leptonica's skew finder gives this confidence or more to lines of text.
constexpr float kMinSkewConfidence = 3.0f;
// The orientation detector's confidence below which a page is not turned:
// a page of a few words or a picture gives less.
constexpr float kMinDirectionConfidence = 2.0f;
// Leptonica's up/down and left/right counts need this many letters.
constexpr int kMinLetterCount = 10;
// The detectors work at this resolution at most: enough for letters, and
// far less work than a 600 dpi page.
constexpr int kDirectionDpi = 300;

}  // namespace

bool Raster::Valid() const {
  if (!data || width <= 0 || height <= 0 || bytesPerLine <= 0) return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return false;
  if (planar && bitsPerPixel != 24) return false;
  const int64_t rowBits = int64_t(width) * (planar ? 8 : bitsPerPixel);
  return (rowBits + 7) / 8 <= bytesPerLine;
}

PixPtr::~PixPtr() {
  if (pix_) pixDestroy(&pix_);
}

PixPtr& PixPtr::operator=(PixPtr&& other) noexcept {
  if (this != &other) {
    if (pix_) pixDestroy(&pix_);
    pix_ = other.pix_;
    other.pix_ = nullptr;
  }
  return *this;
}

PixPtr ToPix(const Raster& r) {
  if (!r.Valid()) return PixPtr();
  const int depth = r.bitsPerPixel == 24 ? 32 : r.bitsPerPixel;
  PixPtr pix(pixCreateNoInit(r.width, r.height, depth));
  if (!pix) return pix;
  if (r.dpi > 0) pixSetResolution(pix.get(), r.dpi, r.dpi);
  const int wpl = pixGetWpl(pix.get());
  l_uint32* words = pixGetData(pix.get());
  if (depth == 32) {
    for (int y = 0; y < r.height; ++y) {
      const uint8_t* line = r.data + int64_t(y) * r.LineBytes();
      l_uint32* out = words + int64_t(y) * wpl;
      if (r.planar) {
        const uint8_t *red = line, *green = line + r.bytesPerLine, *blue = line + 2 * r.bytesPerLine;
        for (int x = 0; x < r.width; ++x)
          out[x] = (l_uint32(red[x]) << 24) | (l_uint32(green[x]) << 16) | (l_uint32(blue[x]) << 8);
      } else {
        for (int x = 0; x < r.width; ++x, line += 3)
          out[x] = (l_uint32(line[0]) << 24) | (l_uint32(line[1]) << 16) | (l_uint32(line[2]) << 8);
      }
    }
    return pix;
  }
  // 1 and 8 bits: Leptonica keeps the bytes of a row in its words from the
  // most significant end; the rows are copied and the words put in that
  // order on this machine.
  const size_t rowBytes = size_t(wpl) * 4;
  const size_t copy = std::min<size_t>(rowBytes, size_t(r.bytesPerLine));
  for (int y = 0; y < r.height; ++y) {
    uint8_t* out = reinterpret_cast<uint8_t*>(words + int64_t(y) * wpl);
    std::memcpy(out, r.data + int64_t(y) * r.LineBytes(), copy);
    if (copy < rowBytes) std::memset(out + copy, 0, rowBytes - copy);
  }
  pixEndianByteSwap(pix.get());
  // Our set bit is white, Leptonica's black.
  if (depth == 1) pixInvert(pix.get(), pix.get());
  return pix;
}

bool FromPix(Pix* pix, const Raster& r) {
  if (!pix || !r.Valid()) return false;
  const int depth = r.bitsPerPixel == 24 ? 32 : r.bitsPerPixel;
  if (pixGetDepth(pix) != depth) return false;
  const int w = std::min<int>(r.width, pixGetWidth(pix)), h = std::min<int>(r.height, pixGetHeight(pix));
  const int wpl = pixGetWpl(pix);
  const l_uint32* words = pixGetData(pix);
  if (depth == 32) {
    for (int y = 0; y < h; ++y) {
      uint8_t* line = r.data + int64_t(y) * r.LineBytes();
      const l_uint32* in = words + int64_t(y) * wpl;
      if (r.planar) {
        uint8_t *red = line, *green = line + r.bytesPerLine, *blue = line + 2 * r.bytesPerLine;
        for (int x = 0; x < w; ++x) {
          red[x] = uint8_t(in[x] >> 24);
          green[x] = uint8_t(in[x] >> 16);
          blue[x] = uint8_t(in[x] >> 8);
        }
      } else {
        for (int x = 0; x < w; ++x, line += 3) {
          line[0] = uint8_t(in[x] >> 24);
          line[1] = uint8_t(in[x] >> 16);
          line[2] = uint8_t(in[x] >> 8);
        }
      }
    }
    return true;
  }
  std::vector<uint8_t> row(size_t(wpl) * 4);
  for (int y = 0; y < h; ++y) {
    const l_uint32* in = words + int64_t(y) * wpl;
    for (int i = 0; i < wpl; ++i) {
      const l_uint32 v = depth == 1 ? ~in[i] : in[i];
      row[size_t(i) * 4] = uint8_t(v >> 24);
      row[size_t(i) * 4 + 1] = uint8_t(v >> 16);
      row[size_t(i) * 4 + 2] = uint8_t(v >> 8);
      row[size_t(i) * 4 + 3] = uint8_t(v);
    }
    uint8_t* out = r.data + int64_t(y) * r.LineBytes();
    const int64_t bits = int64_t(w) * depth;
    std::memcpy(out, row.data(), size_t(bits / 8));
    if (bits % 8) {
      // The last byte keeps the bits of the row beyond the width.
      const uint8_t mask = uint8_t(0xFF00 >> (bits % 8));
      out[bits / 8] = uint8_t((out[bits / 8] & ~mask) | (row[size_t(bits / 8)] & mask));
    }
  }
  return true;
}

bool FindSheet(const Raster& r, SheetOutline* o) {
  if (!r.Valid() || !o) return false;
  // The detector reads grey or colour; a 1-bit page is read as grey.
  std::vector<uint8_t> grey;
  ZerudImageInfo info{};
  info.size = sizeof info;
  info.width = r.width;
  info.lines = r.height;
  info.xResolution = info.yResolution = r.dpi > 0 ? r.dpi : 300;
  if (r.bitsPerPixel == 1) {
    grey.resize(size_t(r.width) * r.height);
    for (int y = 0; y < r.height; ++y) {
      const uint8_t* in = r.data + int64_t(y) * r.bytesPerLine;
      for (int x = 0; x < r.width; ++x)
        grey[size_t(y) * r.width + x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
    info.data = grey.data();
    info.bytesPerLine = r.width;
    info.bitsPerSample = 8;
    info.samplesPerPixel = 1;
  } else {
    info.data = r.data;
    info.bytesPerLine = r.bytesPerLine;
    info.bitsPerSample = 8;
    info.samplesPerPixel = r.bitsPerPixel == 24 ? 3 : 1;
    info.lineSequential = r.planar ? 1 : 0;
  }
  info.dataSize = uint32_t(std::min<int64_t>(int64_t(info.bytesPerLine) * (r.planar ? 3 : 1) * r.height,
                                             UINT32_MAX));
  ZerudSlantParam p{};
  p.size = sizeof p;
  ZerudImageInfo page = info;
  page.data = nullptr;
  page.dataSize = 0;
  p.phase = kZerudSlantInit;
  if (DetectSlantAndSize(&page, &p) != kZerudOk) return false;
  p.phase = kZerudSlantFirst;
  if (DetectSlantAndSize(&info, &p) != kZerudOk) {
    p.phase = kZerudSlantRelease;
    DetectSlantAndSize(nullptr, &p);
    return false;
  }
  p.phase = kZerudSlantResult;
  if (DetectSlantAndSize(nullptr, &p) != kZerudOk) return false;
  const int32_t width = p.rect[2] - p.rect[0], height = p.rect[3] - p.rect[1];
  // Without a sheet the detector reports the whole image, straight.
  if (width <= 0 || height <= 0 || (width >= r.width && height >= r.height)) return false;
  auto set = [](double* d, const int32_t* s) {
    d[0] = s[0];
    d[1] = s[1];
  };
  set(o->leftTop, p.leftTop);
  set(o->rightTop, p.rightTop);
  set(o->leftBottom, p.leftBottom);
  set(o->rightBottom, p.rightBottom);
  o->centreX = (p.rect[0] + p.rect[2]) / 2.0;
  o->centreY = (p.rect[1] + p.rect[3]) / 2.0;
  o->width = width;
  o->height = height;
  o->skewDegrees = std::atan2(double(p.slant[1]), double(p.slant[0])) * 180 / kPi;
  return true;
}

namespace {

// The page as a 1 bpp Leptonica image with black text, at most
// `maxDpi` (0: as it is).
PixPtr TextPix(const Raster& r, int level, int maxDpi) {
  PixPtr pix = ToPix(r);
  if (!pix) return pix;
  if (r.bitsPerPixel == 1) {
    // Paper is the larger share: a page whose set bits are the ink comes
    // in the other way round.
    l_int32 black = 0;
    pixCountPixels(pix.get(), &black, nullptr);
    if (int64_t(black) * 2 > int64_t(r.width) * r.height) pixInvert(pix.get(), pix.get());
  } else {
    if (r.bitsPerPixel == 24) pix = PixPtr(pixConvertRGBToLuminance(pix.get()));
    if (!pix) return pix;
    pix = PixPtr(pixThresholdToBinary(pix.get(), std::clamp(level, 1, 255)));
  }
  if (pix && maxDpi > 0 && r.dpi > maxDpi) {
    const float scale = float(maxDpi) / float(r.dpi);
    pix = PixPtr(pixScaleToGray(pix.get(), scale));
    if (pix) pix = PixPtr(pixThresholdToBinary(pix.get(), 160));
  }
  if (pix) pixSetResolution(pix.get(), std::min(r.dpi, maxDpi > 0 ? maxDpi : r.dpi),
                            std::min(r.dpi, maxDpi > 0 ? maxDpi : r.dpi));
  return pix;
}

}  // namespace

bool FindTextSkew(const Raster& r, int level, double* skewDegrees) {
  PixPtr pix = TextPix(r, level, 0);
  if (!pix) return false;
  l_float32 angle = 0, conf = 0;
  if (pixFindSkew(pix.get(), &angle, &conf) != 0 || conf < kMinSkewConfidence) return false;
  // Leptonica gives the clockwise turn that straightens the lines.
  *skewDegrees = -angle;
  return true;
}

bool Turn(const Raster& in, double inX, double inY, const Raster& out, double outX, double outY,
          double degrees, bool blackOutside) {
  if (!in.Valid() || !out.Valid() || in.bitsPerPixel != out.bitsPerPixel) return false;
  PixPtr pix = ToPix(in);
  if (!pix) return false;
  // The affine map works within an image of the input's size: a larger
  // output widens the input first, past its right and bottom.
  const int padRight = std::max(0, out.width - in.width), padBottom = std::max(0, out.height - in.height);
  const int depth = pixGetDepth(pix.get());
  // White in Leptonica's terms: set bits are black at 1 bpp.
  const l_uint32 white = depth == 1 ? 0 : depth == 8 ? 0xFF : 0xFFFFFF00;
  const l_uint32 fill = blackOutside ? (depth == 1 ? 1 : 0) : white;
  if (padRight || padBottom) {
    pix = PixPtr(pixAddBorderGeneral(pix.get(), 0, padRight, 0, padBottom, fill));
    if (!pix) return false;
  }
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  // An output point P comes from the input point C_in + R (P - C_out);
  // three such pairs fix the map.
  PTA* dst = ptaCreate(3);
  PTA* src = ptaCreate(3);
  const double du[3] = {0, 100, 0}, dv[3] = {0, 0, 100};
  for (int i = 0; i < 3; ++i) {
    ptaAddPt(dst, float(outX + du[i]), float(outY + dv[i]));
    ptaAddPt(src, float(inX + du[i] * c - dv[i] * s), float(inY + du[i] * s + dv[i] * c));
  }
  PixPtr turned(pixAffinePta(pix.get(), dst, src, blackOutside ? L_BRING_IN_BLACK : L_BRING_IN_WHITE));
  ptaDestroy(&dst);
  ptaDestroy(&src);
  if (!turned) return false;
  return FromPix(turned.get(), out);
}

namespace {

// One orientation detector for the process: setting it up reads its model
// from disk, which costs far more than a page's detection.
class OrientationDetector {
 public:
  bool Detect(Pix* pix, int* degrees, float* confidence) {
    std::lock_guard<std::mutex> lock(mutex_);  // guards api_ and ready_
    if (!ready_) {
      ready_ = true;
      api_ = std::make_unique<tesseract::TessBaseAPI>();
      if (api_->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        api_.reset();
        return false;
      }
      api_->SetVariable("debug_file", "/dev/null");
      api_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    }
    if (!api_) return false;
    api_->SetImage(pix);
    api_->SetSourceResolution(pixGetXRes(pix) > 0 ? pixGetXRes(pix) : kDirectionDpi);
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool found = api_->DetectOrientationScript(degrees, confidence, &script, &scriptConfidence);
    api_->Clear();
    return found;
  }

 private:
  std::mutex mutex_;
  bool ready_ = false;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

OrientationDetector& Detector() {
  // Ends with the library that holds it, its model with it.
  static OrientationDetector detector;
  return detector;
}

}  // namespace

bool FindTextDirection(const Raster& r, Direction* d) {
  PixPtr pix = TextPix(r, 128, kDirectionDpi);
  if (!pix) return false;
  int degrees = 0;
  float confidence = 0;
  if (!Detector().Detect(pix.get(), &degrees, &confidence)) return false;
  d->confidence = confidence;
  if (confidence < kMinDirectionConfidence) return false;
  // The detector names the page's clockwise turn from upright; the
  // reading direction is the text's turn, the same.
  d->degrees = ((degrees % 360) + 360) % 360;
  return true;
}

bool FindTextDirectionLeptonica(const Raster& r, Direction* d) {
  PixPtr pix = TextPix(r, 128, kDirectionDpi);
  if (!pix) return false;
  l_float32 up = 0, left = 0;
  if (pixOrientDetect(pix.get(), &up, &left, kMinLetterCount, 0) != 0) return false;
  l_int32 orient = L_TEXT_ORIENT_UNKNOWN;
  if (makeOrientDecision(up, left, 0, 0, &orient, 0) != 0) return false;
  d->confidence = std::max(std::abs(up), std::abs(left));
  switch (orient) {
    case L_TEXT_ORIENT_UP: d->degrees = 0; return true;
    case L_TEXT_ORIENT_LEFT: d->degrees = 270; return true;
    case L_TEXT_ORIENT_DOWN: d->degrees = 180; return true;
    case L_TEXT_ORIENT_RIGHT: d->degrees = 90; return true;
    default: return false;
  }
}

}  // namespace pagegeom
