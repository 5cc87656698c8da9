// Patch codes on a page: the band of the page where a separation sheet's
// bars lie, turned as the sheet lies, searched by the image library.
#include <algorithm>
#include <cstdint>

#include "FilterProcess/PatchCodeLibrary.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"

namespace {

// The library's tuning word: how many lines across the bars must agree.
constexpr int32_t kPatchCodeParameter = 32;
// The caller's type mask is cut to its low six bits before it enters the block, so 0x7F goes in as
// 0x3F.
constexpr int32_t kPatchTypeBits = 0x3F;

// The library's patch types as ISIS barcode types, with their names.
struct PatchType {
  int32_t isisType;
  const char* name;
};
constexpr PatchType kNone = {0, "None"};
constexpr PatchType kPatchTypes[] = {
    {24, "TAG_BAR_TYPE_PATCH_I (PAGE B)"},  {9, "TAG_BAR_TYPE_PATCH_II (FILE B)"},
    {10, "TAG_BAR_TYPE_PATCH_III (BATCH B)"}, {25, "TAG_BAR_TYPE_PATCH_IV (PAGE A)"},
    {11, "TAG_BAR_TYPE_PATCH_TRANSFER (FILE A)"}, {26, "TAG_BAR_TYPE_PATCH_VI (BATCH A)"},
};

// Library types count from 1, the table from 0: type 3 reads entry 2, ISIS type 10. Zero,
// negatives and numbers past the table give kNone, so the index stays inside it.
const PatchType& PatchTypeOf(int32_t libraryType) {
  if (libraryType < 1 || libraryType > static_cast<int32_t>(std::size(kPatchTypes))) return kNone;
  return kPatchTypes[libraryType - 1];
}

// The sheet's turn as the library counts it: quarter turns clockwise.
int32_t OrientationCode(int32_t detOri) {
  // Turns 2, 3 and 4 become 1, 2 and 3; anything else, 1 included, counts as upright.
  switch (detOri) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
  }
}

}  // namespace

int32_t SDK_DRIVERC::GetPatchCodeParameter() { return kPatchCodeParameter; }

// Computes the band for an upright page, turns it, clips it to the area searched and hands the
// rest to the library. Returns the ISIS type, not the library's number, and 0 for none.
int32_t SDK_DRIVERC::DetectPatchCode(CImageInfo* image, int32_t xres, int32_t yres, int32_t pageW, int32_t pageL,
                                     int32_t pageOri, int32_t xPos, int32_t yPos, int32_t w, int32_t l,
                                     int32_t detOri, int32_t detPatchType) {
  const bool trace = GetWriteLog() != 0;
  if (trace)
    TraceFormat("DetectPatchCode: XRes=%d, YRes=%d, PageW=%d, PageL=%d, PageOri=%d, XPos=%d, YPos=%d, W=%d, L=%d, "
                "DetOri=%d, DetPatchType=%d",
                xres, yres, pageW, pageL, pageOri, xPos, yPos, w, l, detOri, detPatchType);
  if (!image) {
    WriteTrace("Detected Patchcode Type is TAG_BAR_TYPE_NONE");
    return 0;
  }
  // This changes the caller's image, before its descriptor goes to the library.
  image->SetResolution(xres, yres);
  const int32_t orientation = OrientationCode(detOri);
  CPatchCodeLibrary library(orientation, detPatchType & kPatchTypeBits);

  // The band's margins: the page's margin setting, at each resolution.
  const int64_t margin = Marginmm.GetLongValue(0);
  // Millimetres to pixels, 25.4 mm to the inch, in 64 bits and cut toward zero: margin 5 at 200
  // dpi is 10000 / 254 = 39.
  const int32_t marginX = static_cast<int32_t>(int64_t{xres} * margin * 10 / 254);
  const int32_t marginY = static_cast<int32_t>(int64_t{yres} * margin * 10 / 254);
  int32_t length = 0, across = 0, start = 0;
  // A refusal does not return here; `found` carries it to the common exit below.
  bool found = library.SearchArea(xres, yres, &length, &across, &start);
  int32_t end = start + length;
  // Either sign of marginY lengthens the band: +39 moves its end on, -39 moves its start back,
  // though not past the edge.
  if (marginY > 0) end += marginY;
  if (marginY < 0) start = std::max(0, start + marginY);
  if (marginX < 0) across = std::max(0, across + marginX);
  const int32_t w0 = pageW, l0 = pageL;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // The band follows the sheet's leading edge: top, right, bottom, left. With w0 = 1000 and a band
  // from 10 to 110, code 1 gives left 890 and right 990. The min() calls keep a band longer than
  // the page from going negative.
  switch (orientation) {
    case 0:
      left = across, top = start, right = w0 - std::min(across, w0), bottom = std::min(l0, end);
      break;
    case 1:
      left = w0 - std::min(end, w0), top = across, right = w0 - std::min(start, w0), bottom = l0 - std::min(across, l0);
      break;
    case 2:
      left = across, top = l0 - std::min(end, l0), right = w0 - across, bottom = l0 - std::min(start, l0);
      break;
    default:
      left = start, top = across, right = std::min(w0, end), bottom = l0 - std::min(across, l0);
      break;
  }
  // Within the area searched, counted from its corner.
  found = found && left < right && top < bottom;
  // Summed in 64 bits, since position plus size may pass the 32-bit range.
  const int64_t areaRight = int64_t{xPos} + w, areaBottom = int64_t{yPos} + l;
  const int32_t il = std::max(left, xPos), it = std::max(top, yPos);
  const int32_t ir = static_cast<int32_t>(std::min<int64_t>(right, areaRight));
  const int32_t ib = static_cast<int32_t>(std::min<int64_t>(bottom, areaBottom));
  found = found && il < ir && it < ib;
  if (!found) {
    WriteTrace("Detected Patchcode Type is TAG_BAR_TYPE_NONE");
    return 0;
  }
  // Page coordinates become area coordinates: il = 890 with xPos = 800 is sent as 90.
  library.SetRect(il - xPos, it - yPos, ir - xPos, ib - yPos);
  library.SetParameter(GetPatchCodeParameter());
  const int32_t result = library.Detect(image->GetDescriptor());
  // The type word counts only when the call itself answered 0.
  const PatchType& type = result == 0 ? PatchTypeOf(library.Word(CPatchCodeLibrary::kFound)) : kNone;
  if (trace) TraceFormat("Detected Patchcode Type is %s", type.name);
  return type.isisType;
}
