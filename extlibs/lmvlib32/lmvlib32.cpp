// lmvlib32: jobs of the adaptive binariser. Each pixel is set against its
// surroundings (Sauvola's local threshold over a square window); where the
// surroundings are flat the level of its tile of the page decides.
#include "extlibs/lmvlib32.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "extlibs/export.h"
#include "handles.h"
#include "threshold.h"

namespace {

constexpr int32_t kVersion = 0x0210;
constexpr int32_t kDone = 1, kRefused = 0;
// Tiles with two classes closer than this take the page's level.
constexpr int kTileGap = 64;

struct Job {
  // The values fill the fields by position, so this list must follow the field order of
  // LmvxParameters.
  LmvxParameters parameters{8, 1, 1, 1, 1, 0, 0.1f, 1.5f, 21.0f, 245, 25, 64, 64};
};

zerud::HandleTable<Job>& Jobs() {
  static zerud::HandleTable<Job> table;
  return table;
}

// The limits are tested as ranges that must hold, so a NaN sensitivity, contrast or window fails
// too. Contrast above 0 keeps the division in LMVXBinarize32 defined.
bool Valid(const LmvxParameters& p) {
  return p.inputBits == 8 && p.outputBits == 1 && p.samples == 1 && p.sensitivity > 0 &&
         p.sensitivity < 1 && p.contrast > 0 && p.contrast <= 255 && p.window >= 3 &&
         p.window <= 255 && p.whiteLevel >= 1 && p.whiteLevel <= 256 && p.minContrast >= 0 &&
         p.minContrast <= 255 && p.tileWidth >= 8 && p.tileWidth <= 4096 && p.tileHeight >= 8 &&
         p.tileHeight <= 4096;
}

// Rows are padded to 4 bytes on both sides: a width of 33 takes 36 input bytes and 8 output bytes.
size_t InputSync(int32_t width) { return (size_t(width) + 3) / 4 * 4; }
size_t OutputSync(int32_t width) { return (size_t(width) + 31) / 32 * 4; }

}  // namespace

VX_EXTLIB_EXPORT int32_t StartLMVXJOB32() {
  try {
    return int32_t(Jobs().Add(std::make_shared<Job>()));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

VX_EXTLIB_EXPORT int32_t SetLMVXParameter32(int32_t job, const LmvxParameters* parameters) {
  // The shared pointer keeps the job alive for this call even if EndLMVXJOB32 removes it
  // meanwhile.
  const std::shared_ptr<Job> j = Jobs().Find(uint32_t(job));
  if (!j || !parameters || !Valid(*parameters)) return kRefused;
  j->parameters = *parameters;
  return kDone;
}

VX_EXTLIB_EXPORT int32_t LMVXBinarize32(int32_t job, const LmvxRequest* request) {
  const std::shared_ptr<Job> j = Jobs().Find(uint32_t(job));
  if (!j || !request || !request->input || !request->output || request->width <= 0 ||
      request->height <= 0 || request->width > 0x10000 || request->height > 0x100000)
    return kRefused;
  const LmvxParameters& p = j->parameters;
  const int width = request->width, height = request->height;
  const size_t inSync = InputSync(width), outSync = OutputSync(width);
  try {
    zerud::GreyRows rows;
    rows.width = width;
    rows.rows.resize(size_t(height));
    // Rows point into the caller's input without a copy.
    for (int y = 0; y < height; ++y) rows.rows[size_t(y)] = request->input + size_t(y) * inSync;
    const zerud::LevelTable levels(rows, p.tileWidth, p.tileHeight, kTileGap);
    zerud::AdaptiveParams a;
    // A window of 21 gives radius 10, and so does 20.
    a.radius = int(std::lround(p.window)) / 2;
    a.sensitivity = p.sensitivity;
    // A higher contrast narrows the range: 1.5 gives 170, 3 gives 85.
    a.range = 255.0 / p.contrast;
    a.minDeviation = p.minContrast;
    a.levels = &levels;
    // 256 lies above every 8-bit grey, so no pixel reaches it when paperLevel is 0.
    a.whiteLevel = p.paperLevel ? p.whiteLevel : 256;
    // The whole ink map is built before any output, since the speck test also looks at the row
    // below.
    std::vector<uint8_t> ink(size_t(width) * size_t(height), 0);
    zerud::AdaptiveThreshold(rows, a, [&](int x, int y) { ink[size_t(y) * size_t(width) + size_t(x)] = 1; });
    auto at = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * size_t(width) + size_t(x)];
    };
    for (int y = 0; y < height; ++y) {
      uint8_t* out = request->output + size_t(y) * outSync;
      // The row starts as all paper, padding included, so the XOR below marks ink in either
      // polarity: pixel 10 flips 0x20 in byte 1.
      std::memset(out, p.inkIsSet ? 0x00 : 0xFF, outSync);
      for (int x = 0; x < width; ++x) {
        if (!at(x, y)) continue;
        // Neighbours outside the image count as paper, so a lone corner pixel is dropped too; two
        // pixels touching diagonally both stay.
        if (p.speckErase && !at(x - 1, y - 1) && !at(x, y - 1) && !at(x + 1, y - 1) && !at(x - 1, y) &&
            !at(x + 1, y) && !at(x - 1, y + 1) && !at(x, y + 1) && !at(x + 1, y + 1))
          continue;
        out[x >> 3] ^= uint8_t(0x80 >> (x & 7));
      }
    }
  } catch (const std::bad_alloc&) {
    return kRefused;
  }
  return kDone;
}

VX_EXTLIB_EXPORT int32_t EndLMVXJOB32(int32_t job) { return Jobs().Remove(uint32_t(job)) ? kDone : kRefused; }

VX_EXTLIB_EXPORT int32_t LMVXVersion32() { return kVersion; }
