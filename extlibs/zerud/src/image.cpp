// Checking image blocks and reading their lines.
#include "image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zerud {
namespace {

// Turns a caller's image block into an ImageView and reads lines out of that view as one value per
// pixel. CheckImage holds the size and layout tests; the two readers repeat none of them, so they
// need a view it has filled, a line below its line count and room for one value per pixel. The
// check functions only return an error code: it reaches the thread's last error when the caller
// passes it to Fail, and stays there until the next BeginCall on that thread.
thread_local int32_t g_lastError = kZerudOk;

}  // namespace

void BeginCall() { g_lastError = kZerudOk; }

int32_t Fail(int32_t error) {
  g_lastError = error;
  return error;
}

int32_t LastError() { return g_lastError; }

int32_t CheckImage(const ZerudImageInfo* info, const ImageRules& rules, ImageView* view) {
  if (!info || info->size != sizeof(ZerudImageInfo)) return kZerudBadImage;
  if (info->lines < 0 || info->width < 0 || info->bytesPerLine < 0) return kZerudBadImage;
  // With no lines, the sample format, row length and data are not looked at, and a width of 0
  // passes. The view is reset first, so its data pointer is null.
  if (info->lines == 0) {
    if (!rules.allowEmpty) return kZerudBadImage;
    *view = ImageView{};
    view->width = info->width;
    view->xResolution = info->xResolution;
    view->yResolution = info->yResolution;
    return kZerudOk;
  }
  if (info->width == 0) return kZerudBadImage;
  const int bits = info->bitsPerSample, samples = info->samplesPerPixel;
  const bool bitsOk = (bits == 1 && rules.allow1) || (bits == 8 && rules.allow8) ||
                      (bits == 16 && rules.allow16);
  if (!bitsOk) return kZerudUnsupported;
  if (!((samples == 1 && rules.allowGrey) || (samples == 3 && rules.allowColour)))
    return kZerudUnsupported;
  if (bits == 1 && samples != 1) return kZerudUnsupported;
  // The line-sequential setting counts for three samples only; a grey image is never planar.
  const bool planar = samples == 3 && info->lineSequential == 1;
  const uint64_t rowSamples = uint64_t(info->width) * (planar ? 1 : samples);
  // Rounds up to whole bytes: 10 one-bit pixels need (10 + 7) / 8 = 2 bytes.
  const uint64_t minRow = (rowSamples * uint64_t(bits) + 7) / 8;
  const uint64_t rowBytes = uint64_t(info->bytesPerLine);
  if (rowBytes < minRow) return kZerudBadImage;
  const uint64_t lineBytes = rowBytes * (planar ? 3 : 1);
  // A description alone (no data) is checked for its form only.
  if (rules.needData && (!info->data || lineBytes * uint64_t(info->lines) > info->dataSize))
    return kZerudBadImage;
  // 16-bit samples are read in place, so they must be aligned.
  if (bits == 16 && ((reinterpret_cast<uintptr_t>(info->data) | rowBytes) & 1)) return kZerudBadImage;
  // The view is written only once every test has passed, so a refused block leaves it as it was.
  view->data = info->data;
  view->width = info->width;
  view->lines = info->lines;
  view->bits = bits;
  view->samples = samples;
  view->planar = planar;
  view->rowBytes = size_t(rowBytes);
  view->lineBytes = size_t(lineBytes);
  view->xResolution = info->xResolution;
  view->yResolution = info->yResolution;
  return kZerudOk;
}

int32_t CheckImages(const ZerudImageInfo* src, const ImageRules& srcRules, ImageView* srcView,
                    const ZerudImageInfo* dst, const ImageRules& dstRules, ImageView* dstView) {
  const int32_t rc = CheckImage(src, srcRules, srcView);
  // When the source is refused, the destination is not checked and its view stays untouched.
  return rc != kZerudOk ? rc : CheckImage(dst, dstRules, dstView);
}

void ReadBrightness(const ImageView& v, int line, Brightness kind, uint8_t* out) {
  const int w = v.width;
  if (v.bits == 1) {
    const uint8_t* row = v.Row(line);
    // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
    for (int x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    return;
  }
  // The byte to read of a sample: the top byte of a native 16-bit value.
  const size_t step = v.bits == 16 ? 2 : 1;
  const size_t hi = (v.bits == 16 && std::endian::native == std::endian::little) ? 1 : 0;
  if (v.samples == 1) {
    const uint8_t* row = v.Row(line) + hi;
    if (step == 1) {
      std::memcpy(out, row, size_t(w));
    } else {
      for (int x = 0; x < w; ++x) out[x] = row[size_t(x) * step];
    }
    return;
  }
  const uint8_t* r = v.Row(line, 0) + hi;
  const uint8_t* g = v.planar ? v.Row(line, 1) + hi : r + step;
  const uint8_t* b = v.planar ? v.Row(line, 2) + hi : r + 2 * step;
  // Distance in bytes between pixels of one colour: for interleaved 16-bit colour it is 6, so on a
  // little-endian machine red's top bytes lie at 1, 7, 13.
  const size_t s = v.planar ? step : 3 * step;
  if (kind == Brightness::Luma) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(x) * s;
      out[x] = static_cast<uint8_t>(Luma(r[i], g[i], b[i]));
    }
  } else {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(x) * s;
      out[x] = std::max({r[i], g[i], b[i]});
    }
  }
}

void ReadLevels(const ImageView& v, int line, uint16_t* out) {
  const int w = v.width;
  if (v.bits == 1) {
    const uint8_t* row = v.Row(line);
    // A set bit gives 255 here too, the same white as an 8-bit sample and not the 16-bit maximum.
    for (int x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    return;
  }
  const int rs = v.RowSamples();
  if (v.bits == 8) {
    const uint8_t* r = v.Row(line);
    if (v.samples == 1) {
      for (int x = 0; x < w; ++x) out[x] = r[x];
      return;
    }
    const uint8_t* g = v.planar ? v.Row(line, 1) : r + 1;
    const uint8_t* b = v.planar ? v.Row(line, 2) : r + 2;
    for (int x = 0; x < w; ++x) {
      // Counted in samples, not bytes: 3 when interleaved, 1 when planar. The 16-bit loop below
      // can use it unchanged because its pointers are to 16-bit words.
      const size_t i = size_t(x) * rs;
      out[x] = std::max({r[i], g[i], b[i]});
    }
    return;
  }
  auto row16 = [&](int plane) { return reinterpret_cast<const uint16_t*>(v.Row(line, plane)); };
  const uint16_t* r = row16(0);
  if (v.samples == 1) {
    std::memcpy(out, r, size_t(w) * 2);
    return;
  }
  const uint16_t* g = v.planar ? row16(1) : r + 1;
  const uint16_t* b = v.planar ? row16(2) : r + 2;
  for (int x = 0; x < w; ++x) {
    const size_t i = size_t(x) * rs;
    out[x] = std::max({r[i], g[i], b[i]});
  }
}

}  // namespace zerud
