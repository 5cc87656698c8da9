// Paper size of one piece: the box around the paper in it.
#include <algorithm>
#include <vector>

#include "extlibs/export.h"
#include "image.h"
#include "paper.h"

namespace zerud {
namespace {

// Finds the box around the bright pixels of an image: 16-bit data gets an extra pass to settle its
// scale, then each row is thresholded and widens the box, which goes into the caller's block.
constexpr int kDefaultPercent = 30;
// Paper shows as a run of this many pixels, so that a speck is not paper.
constexpr int kRun = 2;

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT const int32_t* DetectWidth(const ZerudImageInfo* info, ZerudDetectSizeResult* r) {
  zerud::BeginCall();
  if (!r || r->size != sizeof(ZerudDetectSizeResult) || r->parameter < 0 || r->parameter > 100) {
    Fail(kZerudBadBlock);
    return nullptr;
  }
  ImageRules rules;
  rules.allow1 = true;
  rules.allow16 = true;
  ImageView v;
  const int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) {
    Fail(rc);
    return nullptr;
  }
  std::vector<uint16_t> row(size_t(v.width));
  uint32_t largest = 0;
  if (v.bits == 16) {
    for (int y = 0; y < v.lines; ++y) {
      ReadLevels(v, y, row.data());
      largest = std::max<uint32_t>(largest, *std::max_element(row.begin(), row.end()));
    }
  }
  // A parameter of 0 picks the default, so 8-bit samples count from 255 * 30 / 100 = 76 upwards.
  const uint32_t level =
      std::max<uint32_t>(1, PaperLevel(v.bits, largest, r->parameter ? r->parameter : kDefaultPercent));
  int left = v.width, right = -1, first = -1, last = -1;
  for (int y = 0; y < v.lines; ++y) {
    ReadLevels(v, y, row.data());
    int start = -1, end = -1;
    for (int x = 0, run = 0; x < v.width; ++x) {
      run = row[size_t(x)] >= level ? run + 1 : 0;
      if (run >= kRun) {
        // The run qualifies only at its second pixel, so step back: reached at x = 5, it starts at
        // 5 - 2 + 1 = 4.
        if (start < 0) start = x - run + 1;
        end = x;
      }
    }
    if (start < 0) continue;
    left = std::min(left, start);
    right = std::max(right, end);
    if (first < 0) first = y;
    last = y;
  }
  const int width = right - left + 1, length = last - first + 1;
  if (first < 0 || width < r->minWidth || length < r->minLength) {
    r->x = r->y = r->width = r->length = 0;
  } else {
    r->x = left;
    r->y = first;
    r->width = width;
    r->length = length;
  }
  // Points into the caller's own block; a page without paper gives zeros here, while null means
  // failure.
  return &r->x;
}
