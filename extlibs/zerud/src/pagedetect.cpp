// The detectors of the driver's page flow: how much content a page holds
// (the blank-page test), where its content lies (the frame), and the
// outline of the sheet with the mask that paints what lies outside it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"
#include "paper.h"

namespace zerud {
namespace {

constexpr int kDefaultDotLevel = 128;
constexpr int kDefaultFramePercent = 50;
constexpr int kDefaultOutlinePercent = 30;
constexpr int kTenthsOfMmPerInch = 254;
constexpr int64_t kMicrometresPerInch = 25400;
constexpr uint8_t kPagedetectWhite = 255;

// Micrometres as pixels at `dpi`, rounded (negative stays negative).
int64_t MicrometresToPixels(int64_t um, int dpi) {
  const int64_t scaled = um * std::max(dpi, 0);
  return (scaled >= 0 ? scaled + kMicrometresPerInch / 2 : scaled - kMicrometresPerInch / 2) / kMicrometresPerInch;
}

// Whether each pixel of a line is ink: 1-bit by the polarity flag (set bits
// are ink when it is 1), deeper samples darker than `level` (brighter when
// the flag is 0: a negative image).
void InkOfLine(const ImageView& v, int line, bool normal, int level, uint8_t* grey, uint8_t* ink) {
  if (v.bits == 1) {
    const uint8_t* row = v.Row(line);
    for (int x = 0; x < v.width; ++x) ink[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) == (normal ? 1 : 0);
    return;
  }
  ReadBrightness(v, line, Brightness::Luma, grey);
  for (int x = 0; x < v.width; ++x) ink[x] = normal ? grey[x] < level : grey[x] >= 255 - level;
}

// ------------------------------------------------------------ blank page

bool CheckBlank(const ZerudBlankPageParam* p) {
  return p && p->size == sizeof(ZerudBlankPageParam) && p->level >= 0 && p->level <= 255;
}

// ------------------------------------------------------------ outline

// A sheet's outline: per line the first and last column of paper (-1 when
// the line has none).
struct Outline {
  int width = 0;
  std::vector<int> left, right;
};

HandleTable<Outline>& Outlines() {
  static HandleTable<Outline> table;
  return table;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t IsBlankPageEx2(const ZerudImageInfo* info, ZerudBlankPageParam* p) {
  zerud::BeginCall();
  if (!CheckBlank(p)) return Fail(kZerudBadBlock);
  ImageRules rules;
  rules.allow1 = true;
  ImageView v;
  const int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) return Fail(rc);
  const bool normal = p->polarity != 0;
  const int level = p->level ? p->level : kDefaultDotLevel;
  const bool skipEdges = (p->options & kZerudBlankSkipEdges) != 0;
  const bool joinedOnly = (p->options & kZerudBlankJoinedDots) != 0;
  // The edge bands, where the sheet's border and shadows lie.
  const int xEdge = skipEdges ? std::min(v.width / 2, p->edge * std::max(0, v.xResolution) / kTenthsOfMmPerInch) : 0;
  const int yEdge = skipEdges ? std::min(v.lines / 2, p->edge * std::max(0, v.yResolution) / kTenthsOfMmPerInch) : 0;
  const uint32_t limit = p->limit ? p->limit : 0xFFFFFFFFu;
  std::vector<uint8_t> grey(size_t(v.width));
  std::vector<uint8_t> rows[3];
  for (auto& r : rows) r.assign(size_t(v.width), 0);
  auto load = [&](int y, std::vector<uint8_t>& out) {
    if (y < 0 || y >= v.lines) std::fill(out.begin(), out.end(), 0);
    else InkOfLine(v, y, normal, level, grey.data(), out.data());
  };
  uint32_t dots = 0;
  load(yEdge - 1, rows[0]);
  load(yEdge, rows[1]);
  for (int y = yEdge; y < v.lines - yEdge && dots < limit; ++y) {
    load(y + 1, rows[2]);
    const uint8_t* up = rows[0].data();
    const uint8_t* row = rows[1].data();
    const uint8_t* down = rows[2].data();
    for (int x = xEdge; x < v.width - xEdge && dots < limit; ++x) {
      if (!row[x]) continue;
      // A lone speck of noise is no content.
      if (joinedOnly) {
        const bool joined = (x > 0 && (row[x - 1] || up[x - 1] || down[x - 1])) || up[x] ||
                            down[x] || (x + 1 < v.width && (row[x + 1] || up[x + 1] || down[x + 1]));
        if (!joined) continue;
      }
      ++dots;
    }
    std::swap(rows[0], rows[1]);
    std::swap(rows[1], rows[2]);
  }
  p->dots = int32_t(std::min<uint32_t>(dots, 0x7FFFFFFF));
  p->xEdge = xEdge;
  p->yEdge = yEdge;
  return kZerudOk;
}

VX_EXTLIB_EXPORT const int32_t* DetectWaku(const ZerudImageInfo* info, ZerudDetectSizeResult* r) {
  zerud::BeginCall();
  if (!r || r->size != sizeof(ZerudDetectSizeResult) || r->parameter < 0 || r->parameter > 100) {
    Fail(kZerudBadBlock);
    return nullptr;
  }
  ImageRules rules;
  rules.allow1 = true;
  ImageView v;
  const int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) {
    Fail(rc);
    return nullptr;
  }
  // Content is what is darker than the level; its frame is the box around it.
  const int level = 255 * (r->parameter ? r->parameter : kDefaultFramePercent) / 100;
  std::vector<uint8_t> grey(size_t(v.width)), ink(size_t(v.width));
  int left = v.width, right = -1, first = -1, last = -1;
  for (int y = 0; y < v.lines; ++y) {
    InkOfLine(v, y, v.bits != 1, level, grey.data(), ink.data());
    const auto begin = std::find(ink.begin(), ink.end(), 1);
    if (begin == ink.end()) continue;
    const auto end = std::find(ink.rbegin(), ink.rend(), 1);
    left = std::min(left, int(begin - ink.begin()));
    right = std::max(right, int(ink.rend() - end) - 1);
    if (first < 0) first = y;
    last = y;
  }
  r->x = r->y = r->width = r->length = 0;
  const int minWidth = std::max(0, r->minWidth), minLength = std::max(0, r->minLength);
  if (first >= 0 && right - left + 1 >= minWidth && last - first + 1 >= minLength) {
    r->x = left;
    r->y = first;
    r->width = right - left + 1;
    r->length = last - first + 1;
  }
  return &r->x;
}

VX_EXTLIB_EXPORT int32_t DetectOutline(const ZerudImageInfo* info, ZerudOutlineParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudOutlineParam) || p->level < 0 || p->level > 100 || p->minWidth < 0 ||
      p->minLength < 0)
    return Fail(kZerudBadBlock);
  ImageRules rules;
  rules.allow16 = true;
  ImageView v;
  const int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) return Fail(rc);
  auto outline = std::make_shared<Outline>();
  outline->width = v.width;
  outline->left.assign(size_t(v.lines), -1);
  outline->right.assign(size_t(v.lines), -1);
  std::vector<uint16_t> row(size_t(v.width));
  uint32_t largest = 0;
  if (v.bits == 16)
    for (int y = 0; y < v.lines; ++y) {
      ReadLevels(v, y, row.data());
      largest = std::max<uint32_t>(largest, *std::max_element(row.begin(), row.end()));
    }
  const uint32_t level = std::max<uint32_t>(
      1, PaperLevel(v.bits, largest, p->level ? p->level : kDefaultOutlinePercent));
  int top = -1, bottom = -1, minLeft = v.width, maxRight = -1;
  for (int y = 0; y < v.lines; ++y) {
    ReadLevels(v, y, row.data());
    int l = -1, r = -1;
    for (int x = 0; x < v.width; ++x)
      if (row[size_t(x)] >= level) {
        if (l < 0) l = x;
        r = x;
      }
    if (l < 0) continue;
    outline->left[size_t(y)] = l;
    outline->right[size_t(y)] = r;
    minLeft = std::min(minLeft, l);
    maxRight = std::max(maxRight, r);
    if (top < 0) top = y;
    bottom = y;
  }
  if (p->handle) Outlines().Remove(p->handle);
  p->handle = 0;
  // Too small a sheet, or none, is no outline: nothing would be left of
  // the page that a mask keeps.
  // Measured in micrometres, not in rounded pixels: a sheet a little
  // narrower than the least width is too narrow at any resolution.
  auto micrometres = [](int64_t pixels, int dpi) {
    return dpi > 0 ? pixels * kMicrometresPerInch / dpi : INT64_MAX;
  };
  const bool least = p->minWidth > 0 || p->minLength > 0;
  if (least && (top < 0 || micrometres(maxRight - minLeft + 1, v.xResolution) < p->minWidth ||
                micrometres(bottom - top + 1, v.yResolution) < p->minLength)) {
    p->box[0] = p->box[1] = p->box[2] = p->box[3] = 0;
    return kZerudOutlineNone;
  }
  p->handle = Outlines().Add(outline);
  if (!p->handle) return Fail(kZerudNoMemory);
  if (top < 0) {
    p->box[0] = p->box[1] = p->box[2] = p->box[3] = 0;
  } else {
    p->box[0] = minLeft;
    p->box[1] = top;
    p->box[2] = maxRight - minLeft + 1;
    p->box[3] = bottom - top + 1;
  }
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t ImageMask(ZerudImageInfo* info, ZerudOutlineParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudOutlineParam)) return Fail(kZerudBadBlock);
  const std::shared_ptr<Outline> outline = p->handle ? Outlines().Find(p->handle) : nullptr;
  if (!outline) return Fail(kZerudBadState);
  ImageView v;
  const int32_t rc = CheckImage(info, ImageRules{}, &v);
  if (rc != kZerudOk) return Fail(rc);
  if (v.width != outline->width || size_t(v.lines) != outline->left.size()) return Fail(kZerudBadImage);
  // The sheet's rows, drawn in by the inset at top and bottom.
  int top = -1, bottom = -1;
  for (int y = 0; y < v.lines; ++y)
    if (outline->left[size_t(y)] >= 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  // The outline's edge moved in (a negative offset) or out.
  const int64_t insetX = -MicrometresToPixels(p->offset, v.xResolution);
  const int64_t insetY = -MicrometresToPixels(p->offset, v.yResolution);
  const int pixelBytes = v.RowSamples();
  for (int y = 0; y < v.lines; ++y) {
    int64_t l = outline->left[size_t(y)], r = outline->right[size_t(y)];
    if (top < 0 || y < top + insetY || y > bottom - insetY) l = v.width, r = -1;
    l += insetX;
    r -= insetX;
    for (int plane = 0; plane < v.Planes(); ++plane) {
      uint8_t* row = v.Row(y, plane);
      for (int x = 0; x < v.width; ++x)
        if (x < l || x > r)
          std::memset(row + size_t(x) * size_t(pixelBytes), kPagedetectWhite, size_t(pixelBytes));
    }
  }
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t ReleaseOutline(ZerudOutlineParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudOutlineParam)) return Fail(kZerudBadBlock);
  if (p->handle) Outlines().Remove(p->handle);
  p->handle = 0;
  return kZerudOk;
}
