// The skew, page-size and direction steps of the filter chain: the page
// straightened (the host's slant measure, or the device's corners), cut to
// its edges or to the expected length, and turned by the reading
// direction of its text or by the requested angle.
#include <algorithm>
#include <cstring>
#include <memory>

#include "FilterProcess/BinaryLibraries.h"
#include "FilterProcess/BlockProtocol.h"
#include "FilterProcess/ClipLibraries.h"
#include "FilterProcess/DebugDump.h"
#include "FilterProcess/Detectors.h"
#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/FilterSupport.h"
#include "FilterProcess/ImageRequestList.h"
#include "FilterProcess/RotationLibraries.h"
#include "FilterProcess/ToneLibraries.h"
#include "TovClassLib/ImageInfo.h"
#include "TovClassLib/RegistryKey.h"
#include "core/DriverMembers.h"
#include "core/ForwardTags.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/queue.h"

namespace {

// Straightens a page, brings it to its size and then turns it, in that order, because the edge
// search and the reading direction both work on the straightened page. FLTSkewCorrection drives
// the chain. Each step takes over the image and hands back the same one or a replacement. The
// steps also share the TIP record: they read its state bits, write the new sizes back, and clear
// kStateDeskew when a straightening fails so that later steps cut the page as an unstraightened
// one. Failures are thrown and caught as int; the sizing step answers them with null, the deskew
// steps with the page they still hold.
constexpr const char* kSkewStepsUnit = "SkewSteps";
// First block (1), last block (2) and whole page (4), the bits the tone steps test. Edge detection
// needs all three, so a page sent in blocks is never searched for its edges.
constexpr int kWholePageFlags = 7;
// Added to the flags by FLTSkewCorrection for the pass before straightening. It lies outside the
// three low bits, so the whole-page test is unaffected.
constexpr uint32_t kEarlyDetection = 1u << 31;
constexpr uint16_t kTagRecognizedAngle = 1841;
// The page-edge parameters count in 1200ths of an inch, the library in
// pixels; its paper level is a percentage of full scale.
constexpr int32_t kEdgeUnitsPerInch = 1200;
constexpr int32_t kFullScale = 255;
constexpr int32_t kNeutralBrightness = 128;
// Keeps a dark brightness setting from pushing the paper level too low: 50 becomes 50 * 100 / 255
// = 19 percent.
constexpr int32_t kLeastThreshold = 50;
constexpr uint32_t kDefaultEarlyMarginMm = 10;
constexpr int32_t kBorderModeMargin = 3;
// The slant library leaves its last columns unreliable: they are cleared.
constexpr int32_t kClearedColumns = 3;
// Lines of the straightened page in whole 32-bit words.
constexpr int32_t kLineMultiple = 4;

// Every use of the slant library: the two filter contexts never call it
// at the same time. It lives as long as the driver's module.
CCritSec g_SlantLock;

bool IsSet(uint32_t word, uint32_t bit) { return (word & bit) != 0; }

// Whole units only, so 601/2 gives 300. A zero denominator gives 0 instead of a division by zero.
int32_t Resolution(const TIPRational& r) { return r.denominator ? r.numerator / r.denominator : 0; }

// The last `count` pixel columns of every line set to 0.
void ClearRightColumns(CImageInfo& image, int32_t count) {
  const int32_t width = image.Width(), height = image.Height();
  if (width <= 0 || !image.GetPtr()) return;
  // An image narrower than `count` is cleared across its full width.
  const int32_t first = std::max(0, width - count);
  const int32_t rows = image.RGBOrder() == kLineInterleaved ? image.Spp() : 1;
  const int32_t rowSamples = image.RGBOrder() == kLineInterleaved ? 1 : image.Spp();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t plane = 0; plane < rows; ++plane) {
      uint8_t* row = image.GetPtr() + (int64_t(y) * rows + plane) * image.Sync();
      if (image.Bps() == 1) {
        // The leftmost pixel is the top bit of its byte: x = 10 clears mask 0x20 of byte 1 and
        // leaves its neighbours alone.
        for (int32_t x = first; x < width; ++x) row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
      } else {
        const int32_t bytes = image.Bps() / 8 * rowSamples;
        // With 8-bit samples side by side in threes, a width of 100 and three columns to clear,
        // this zeroes 9 bytes from byte 291. Padding after the last pixel is not touched.
        std::memset(row + int64_t(first) * bytes, 0, size_t(width - first) * bytes);
      }
    }
}

// A new image of `lines` lines with the line length, bits, samples, plane
// order, resolution and polarity flag of `source`, its first lines a copy
// of the source's and the rest `fill`.
std::unique_ptr<CImageInfo> Lengthened(const CImageInfo& source, int32_t lines, uint8_t fill) {
  auto made = std::make_unique<CImageInfo>();
  // Taking over the source's Sync gives both images the same line length, so one block copy can
  // move all the lines at once.
  made->CreateImageSync(source.Width(), source.Sync(), lines, source.Bps(), source.Spp(),
                        source.RGBOrder());
  made->SetResolution(source.XResolution(), source.YResolution());
  made->SetPolarityFlag(source.Polarity());
  // Held to the smaller size, so a target shorter than the source takes only the lines that fit.
  const size_t kept = std::min<size_t>(source.Size(), made->Size());
  if (kept) std::memcpy(made->GetPtr(), source.GetPtr(), kept);
  std::memset(made->GetPtr() + kept, fill, made->Size() - kept);
  return made;
}

}  // namespace

// Takes ownership of the page and returns it straightened, sized and turned. Null in gives null
// out, and null also reports that a step failed. `extra` is the request list, which only the text
// direction step uses.
SDK_DRIVERC::FilterImage SDK_DRIVERC::FLTSkewCorrection(FilterImage image, TIP* tip, int flags,
                                                       void* extra) {
  if (!image || !tip) return image;
  auto* requests = static_cast<CImageRequestList*>(extra);
  try {
    const uint32_t state = tip->lScannerState;
    // With position tags the page is cut once before straightening, with a wider margin so that a
    // slanted page keeps its corners. The cut after straightening then finds the final edges.
    if (IsSet(state, kStatePositionTags) && IsSet(state, kStateAutoPageSize)) {
      image = FltAutoPageSize(std::move(image), tip, static_cast<int>(uint32_t(flags) | kEarlyDetection));
      if (!image) ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_NOMEM);
    }
    WriteTrace("FLTSkewCorrection start");
    image = FltDeskewRotate(std::move(image), tip, flags);
    WriteTrace("FLTSkewCorrection end");
    if (!image) ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_NOMEM);
    // The device's corners gave the page its size already.
    if (!(IsSet(tip->lScannerState, kStateDeskew) &&
          IsSet(tip->lScannerState2, kState2DeskewByRotation))) {
      if (IsSet(tip->lScannerState, kStateAutoPageSize)) {
        image = FltAutoPageSize(std::move(image), tip, flags);
        if (!image) ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_NOMEM);
      } else {
        image = FitToImageLength(std::move(image), tip);
      }
    }
    // The text direction takes precedence: with that bit set, the requested angle in lImageRotate
    // is not applied.
    if (IsSet(tip->lScannerState, kStateTextDirection))
      image = TurnByTextDirection(std::move(image), tip, requests);
    else if (tip->lImageRotate != 0)
      image = TurnByRequest(std::move(image), tip);
  } catch (int) {
    return nullptr;
  }
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FitToImageLength(FilterImage image, TIP* tip) {
  TraceFormat("FltImageSize = %d", tip->lImageLength);
  // A record without the expected length leaves the page as it came.
  if (tip->lImageLength <= 0) return image;
  // A page that is long enough is only cut, with no new image made. A shorter one is copied into a
  // longer image below.
  if (image->Height() >= tip->lImageLength) {
    image->SetHeight(tip->lImageLength);
    return image;
  }
  uint8_t fill = 0;
  if (image->Bpp() == 1) {
    // Photometric interpretation 0 fills the added lines with set bits, any other value with clear
    // ones.
    fill = tip->lPhotometricInterpretation == 0 ? 0xFF : 0x00;
  } else if (auto& object = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterGamma]) {
    // The added lines take the level that the page's tone table gives to sample 0, so they match
    // data already mapped by it. Without a gamma object the fill stays 0.
    if (auto* gamma = dynamic_cast<CGamma*>(object.get())) fill = gamma->Table(0)[0];
  }
  FilterImage longer;
  try {
    longer = Lengthened(*image, tip->lImageLength, fill);
  } catch (...) {
    // Any failure, std::bad_alloc included, becomes an int here, because FLTSkewCorrection catches
    // nothing else.
    ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_NOMEM);
  }
  TraceFormat("cimageinfo = 0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(longer.get())));
  return longer;
}

// Finds the paper in the page and returns a new image cut to it, moving the record's position
// along. Pages in blocks, or without the automatic size bit, come back unchanged; a failure gives
// null.
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltAutoPageSize(FilterImage image, TIP* tip, int flags) {
  if (!image || !tip) return image;
  const bool early = IsSet(uint32_t(flags), kEarlyDetection);
  if ((flags & kWholePageFlags) != kWholePageFlags || !IsSet(tip->lScannerState, kStateAutoPageSize))
    return image;
  try {
    // The margins and least sizes below are scaled by the resolution, so an image without one
    // takes the record's.
    if (image->XResolution() <= 0)
      image->SetResolution(Resolution(tip->XResolution), Resolution(tip->YResolution));
    const int32_t xres = image->XResolution(), yres = image->YResolution() > 0 ? image->YResolution() : xres;
    CPageEdgeLibrary edge(!IsSet(tip->lScannerState, kStatePositionTags));
    const int32_t upper = tip->lUpperOffset, lower = tip->lLowerOffset;
    // The default area leaves out the lines above and below the page that the record's two offsets
    // count.
    edge.SetDefault(0, upper, image->Width(), image->Height() - (upper + lower));
    // The product is formed in 64 bits before dividing. A least width of 600 at 300 dpi gives 600
    // * 300 / 1200 = 150 pixels.
    edge.SetMinimum(static_cast<int32_t>(int64_t(GetPageEdgeMinWidth()) * xres / kEdgeUnitsPerInch),
                    static_cast<int32_t>(int64_t(GetPageEdgeMinLength()) * yres / kEdgeUnitsPerInch));
    const int32_t brightness = tip->lBrightness > 0 ? tip->lBrightness : kNeutralBrightness;
    // The brightness shifts the base by its distance from neutral: base 200 with brightness 148
    // gives 220, and so a level of 220 * 100 / 255 = 86 percent.
    const int32_t threshold =
        std::clamp(brightness + GetPageEdgeBrightnessBase() - kNeutralBrightness, kLeastThreshold, kFullScale);
    edge.SetLevel(threshold * 100 / kFullScale);
    // The library finds white paper: a bilevel page with set bits for ink
    // is turned round for it.
    const bool turned = image->Bpp() == 1 && image->Spp() == 1 && !image->Polarity();
    if (turned) image->Invert();
    const CPageEdgeLibrary::Rect found = edge.Detect(image->GetDescriptor());
    // Turned back before the cut, since the pixels are copied from this same image.
    if (turned) image->Invert();
    // The margin counts in millimetres. The early pass starts from the registry switch, the final
    // pass from 0, and border mode 3 adds the record's margin to either.
    int32_t marginMm = early ? int32_t(ReadFilterSwitch("Pre Detect Page Size Margin[mm]", kDefaultEarlyMarginMm)) : 0;
    if (tip->lBorderMode == kBorderModeMargin) marginMm += tip->lBorderMaginMM;
    (void)found;
    // Millimetres to pixels in whole numbers, an inch being 254 tenths of a millimetre: 10 mm at
    // 300 dpi gives 10 * 300 * 10 / 254 = 118.
    edge.Enlarge(marginMm * xres * 10 / 254, marginMm * yres * 10 / 254);
    // Must follow the enlargement, which can push the area past the page; the copy below reads the
    // source at exactly this area.
    edge.ClipTo({0, 0, image->Width(), image->Height()});
    const CPageEdgeLibrary::Rect rect = edge.Result();
    // An empty area cannot become an image, so it ends the step with null.
    if (rect.width <= 0 || rect.height <= 0)
      ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_SOFTWARE);
    auto cut = std::make_unique<CImageInfo>();
    cut->CreateImage(rect.width, rect.height, image->Bps(), image->Spp(), image->RGBOrder());
    cut->SetResolution(image->XResolution(), image->YResolution());
    cut->SetPolarityFlag(image->Polarity());
    CClipImage clip;
    clip.SetPlace(0, 0);
    clip.SetRect(rect.left, rect.top, rect.width, rect.height);
    clip.Whole(cut.get(), image.get());
    image = std::move(cut);
    DebugDump(*this, image.get(), "AutoSizeDebug");
    // Added, not assigned: the early and the final pass each cut from the page the previous one
    // left, so their offsets sum up. The sizes below describe the latest cut alone and are
    // replaced.
    tip->lXPosition += rect.left;
    tip->lYPosition += rect.top;
    tip->lAddScaleWidth = rect.width;
    tip->lAddScaleLength = rect.height;
  } catch (int) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FltAutoPageSize : PIX_ERR_NOMEM");
    return nullptr;
  }
  return image;
}

// Without the deskew bit the page passes through untouched. Otherwise the second state word
// chooses between the device's corners and the measured slant.
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltDeskewRotate(FilterImage image, TIP* tip, int flags) {
  if (!image || !tip || !IsSet(tip->lScannerState, kStateDeskew)) return image;
  if (IsSet(tip->lScannerState2, kState2DeskewByRotation)) return DeskewByCorners(std::move(image), tip, flags);
  return DeskewBySlant(std::move(image), tip, flags);
}

// Straightens by the corner points the device measured. If the library refuses, the page is
// clipped instead. Thrown errors are swallowed, and the page held at that moment is returned.
SDK_DRIVERC::FilterImage SDK_DRIVERC::DeskewByCorners(FilterImage image, TIP* tip, int flags) {
  WriteTrace("IsSkewCorrect && IsUsedImageRot");
  DebugDump(*this, image.get(), "DebugBeforeImageRot");
  try {
    CImageRotate rotate;
    rotate.SetDebugKey(m_pMembers->m_pDebugKey.get());
    const DeskewInfo* info = tip->lpDeskewInfo;
    // This throw goes straight to the handler below, so the page is returned unturned and, unlike
    // after a library failure, the deskew bit stays set and no clip is made.
    if (!info || !info->isPrecise) {
      WriteTrace("Error:pTIP->lpDeskewInfo->isPrecise == false");
      ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_SOFTWARE);
    }
    SkewRecord record;
    const DeskewParam& c = info->corners;
    const DeskewPoint points[] = {c.leftTop, c.rightTop, c.leftBottom, c.rightBottom, c.slantVector};
    // Point i fills words 1 + 2i and 2 + 2i: the right top corner lands in words 3 and 4, the
    // slant vector in 9 and 10. Words 11 and 12 follow directly.
    for (int i = 0; i < 5; ++i) {
      record.words[1 + 2 * i] = points[i].x;
      record.words[2 + 2 * i] = points[i].y;
    }
    record.words[11] = info->isPrecise;
    record.words[12] = info->resolution;
    const uint32_t state = tip->lScannerState;
    const bool spread = IsSet(state, kStateFront) && IsSet(state, kStateSpreadSize);
    bool failed = !rotate.SetInfo(record, image->XResolution(), spread ? 1 : 0);
    if (failed) WriteTrace("vTurn.SetInfo failed");
    FilterImage turned;
    // With the automatic page size the turned image's own size becomes the page size. Otherwise,
    // further down, it is held to the record's true size.
    if (!failed && IsSet(state, kStateAutoPageSize)) {
      if (rotate.IpFuncEx(image, turned) != 0 || !turned) {
        WriteTrace("vTurn.IpFuncEx failed");
        failed = true;
      } else {
        image = std::move(turned);
        tip->lAddScaleWidth = image->Width();
        tip->lAddScaleLength = image->Height();
      }
    } else if (!failed) {
      if (rotate.IpFunc(image, turned) != 0 || !turned) {
        WriteTrace("vTurn.IpFunc failed");
        failed = true;
      } else {
        image = std::move(turned);
        // A record without the page's true size keeps the turned one.
        if (tip->lTrueImageWidth > 0) {
          // A spread's front side keeps its right-hand part: turned to 2600 columns with a true
          // width of 2550, it is shifted left by 50 before the width is cut.
          if (spread && image->Width() > tip->lTrueImageWidth)
            image->ShiftLeft(image->Width() - tip->lTrueImageWidth);
          image->SetWidth(std::min(image->Width(), tip->lTrueImageWidth));
        }
        tip->lTrueImageWidth = image->Width();
        image->AlignSync(kLineMultiple, 0);
        if (tip->lTrueImageLength > 0) image->SetHeight(std::min(image->Height(), tip->lTrueImageLength));
        tip->lTrueImageLength = image->Height();
        DebugDump(*this, image.get(), "DebugAfterImageRot");
      }
    }
    if (failed) {
      // Cleared before the clip, because FltClip only trims to the sensor's width while the deskew
      // bit is set.
      tip->lScannerState &= ~kStateDeskew;
      WriteTrace("Deskew failed. Call ClipFirst");
      image = FltClip(std::move(image), tip, flags, nullptr);
      DebugDump(*this, image.get(), "DebugDeskew");
    }
    if (image) {
      // The record must follow the image, since the length step later compares the page with
      // lImageLength.
      tip->lImageWidth = image->Width();
      tip->lImageLength = image->Height();
    }
    DebugDump(*this, image.get(), "DebugAfterImageRot");
  } catch (int) {
    // The page goes on as it came.
  }
  return image;
}

// Straightens by the slant the library measures in the image itself. Mirroring and polarity are
// changed for the library and put back on whichever image goes on, so both branches below have to
// undo them.
SDK_DRIVERC::FilterImage SDK_DRIVERC::DeskewBySlant(FilterImage image, TIP* tip, int flags) {
  const uint32_t state = tip->lScannerState;
  bool mirrored = false, negative = false;
  try {
    // A short page is lengthened first, so that the output, made as its clone, has room for the
    // whole expected length.
    if (!IsSet(state, kStateAutoPageSize) && image->Height() < tip->lImageLength)
      image = Lengthened(*image, tip->lImageLength, 0);
    ClearRightColumns(*image, kClearedColumns);
    // Keeps whether the mirroring really took place, so that it is undone only in that case.
    if (IsSet(state, kStateFront) && IsSet(state, kStateSpreadSize)) mirrored = image->MirrorHorizontal();
    if (image->Bpp() == 1) {
      // The polarity is remembered and set aside, so that the library sees bilevel pages in one
      // polarity.
      negative = image->Polarity();
      image->SetNegative(false);
    }
    FilterImage output = image->Clone();
    if (!output || (image->Size() && !output->GetPtr()))
      ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_NOMEM);
    int result = 0;
    int32_t trueWidth = 0, trueLength = 0;
    double slant = 0;
    {
      // Declared before the library object, so the lock is released only after that object is
      // destroyed. The size and slant are copied out within the same scope.
      CCritSecLock lock(g_SlantLock);
      DebugDump(*this, image.get(), "DebugDeskew");
      CRemSlant remover;
      remover.SetMode(*image, GetSlantModeFlag());
      result = remover.Whole(output.get(), image.get());
      trueWidth = remover.GetWidth();
      trueLength = remover.GetHeight();
      slant = remover.GetSlant();
    }
    // A nonzero debug switch forces the failure path even when the library succeeded.
    if (result != 0 || ReadFilterSwitch("DebugDeskewError", 0) != 0) {
      if (mirrored) image->MirrorHorizontal();
      output.reset();
      if (negative) image->SetNegative(true);
      // The clip below looks at this bit and would leave the page uncut if it were still set; the
      // caller's size step reads it too.
      tip->lScannerState &= ~kStateDeskew;
      image = FltClip(std::move(image), tip, flags, nullptr);
      DebugDump(*this, image.get(), "DebugDeskew");
    } else {
      if (negative) output->SetNegative(true);
      DebugDump(*this, output.get(), "DebugDeskew");
      // With position tags only the measured slant is kept: the library's output is wiped, the
      // input is turned into it by that angle, and the result is clipped by the record's position.
      if (IsSet(state, kStatePositionTags)) {
        CVturn turn;
        turn.SetAngle(slant);
        std::memset(output->GetPtr(), 0, output->Size());
        turn.Whole(output.get(), image.get());
        image.reset();
        tip->lScannerState &= ~kStateDeskew;
        output = FltClip(std::move(output), tip, flags, nullptr);
        if (!output) ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_NOMEM);
      } else {
        image.reset();
        // Only with the automatic page size do the library's measures replace the record's true
        // size, which then limits the output below.
        if (IsSet(state, kStateAutoPageSize)) {
          tip->lTrueImageWidth = trueWidth;
          tip->lTrueImageLength = trueLength;
          TraceFormat("FLTSkewCorrection  TrueWidth=%d, TrueLength=%d", trueWidth, trueLength);
        }
        // A record without the page's true size keeps the straightened one.
        if (tip->lTrueImageWidth > 0) output->SetWidth(std::min(output->Width(), tip->lTrueImageWidth));
        output->AlignSync(kLineMultiple, 0);
        if (tip->lTrueImageLength > 0) output->SetHeight(std::min(output->Height(), tip->lTrueImageLength));
      }
      if (mirrored) output->MirrorHorizontal();
      DebugDump(*this, output.get(), "DebugDeskew");
      image = std::move(output);
    }
    tip->lImageWidth = image->Width();
    tip->lImageLength = image->Height();
  } catch (int) {
    // The page goes on as it is.
  } catch (const std::bad_alloc&) {
    TraceFormat("FltDeskewRotate : PIX_ERR_NOMEM");
  }
  return image;
}

// Returns the library's result and stores the direction through `angle` even when that result is
// an error, so the caller has to check the result first.
int SDK_DRIVERC::RecognizeTextDirection(CImageInfo* image, int32_t* angle) {
  int32_t direction = 0;
  int result = 0;
  CRecognizeDirection recognizer;
  if (image->Bpp() == 1) {
    result = recognizer.Recognize(image->GetDescriptor(), &direction);
  } else {
    // The recognizer is given a bilevel page. A temporary made here lasts until the end of the
    // statement, so its descriptor stays valid for the call.
    result = recognizer.Recognize(BilevelOf(image)->GetDescriptor(), &direction);
  }
  TraceFormat("CRecognizeDirection: qdx_err = %d", result);
  TraceFormat("CRecognizeDirection: confidence = %d", recognizer.Confidence());
  if (angle) *angle = direction;
  return result;
}

// Recognizes the reading direction, reports it to the application and turns the page upright. A
// failed recognition, or an angle other than 90, 180 or 270, leaves the page as it is.
SDK_DRIVERC::FilterImage SDK_DRIVERC::TurnByTextDirection(FilterImage image, TIP* tip,
                                                         CImageRequestList* requests) {
  CImageInfo* read = image.get();
  std::unique_ptr<CRecognizeDirection> claim;
  if (requests) {
    claim = std::make_unique<CRecognizeDirection>();
    read = claim->AcquireImage(requests, nullptr);
  }
  // Without a request list, or when it yields no image, the page itself is read, after taking the
  // record's resolution.
  if (!read) {
    read = image.get();
    read->SetResolution(Resolution(tip->XResolution), Resolution(tip->YResolution));
  }
  int32_t angle = 0;
  const int result = RecognizeTextDirection(read, &angle);
  // Given up only after the recognition, because `read` may point to the image it acquired.
  claim.reset();
  // Codes 1 to 4 stand for 0, 90, 180 and 270 degrees; 0 reports a failed recognition or another
  // angle.
  int32_t code = 0;
  if (result == 0) {
    switch (angle) {
      case 0: code = 1; break;
      case 90: code = 2; break;
      case 180: code = 3; break;
      case 270: code = 4; break;
      default: break;
    }
  }
  // The application reads it with the page that the filter thread hands on.
  if (FilterContextIndex() == 0)
    QueuePutBuffer(&m_pMembers->m_qExtra, std::make_unique<SDKMsgTagLongC>(kTagRecognizedAngle, code));
  if (result != 0 || (angle != 90 && angle != 180 && angle != 270)) return image;
  const bool quarter = angle != 180;
  // A sideways page keeps its size unless the page size follows the page.
  if (quarter && !IsSet(tip->lScannerState, kStateAutoPageSize)) return image;
  FilterImage target = TurnTarget(*image, quarter, kLineInterleaved);
  if (quarter) {
    tip->lAddScaleWidth = target->Width();
    tip->lAddScaleLength = target->Height();
  }
  const int32_t oldWidth = image->Width();
  // The negative angle undoes the recognized direction, whereas TurnByRequest passes its angle on
  // as given.
  RotateImage(target.get(), image.get(), -angle);
  // Drops the lines TurnTarget added to reach whole bytes: a bilevel page 1001 pixels wide gets a
  // target of 1008 lines, cut back here to 1001.
  if (quarter) target->SetHeight(oldWidth);
  return target;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::TurnByRequest(FilterImage image, TIP* tip) {
  const int32_t angle = tip->lImageRotate;
  TraceFormat("ImplementRotate angle=%d", angle);
  TraceFormat("RotateSrcImage : w=%d,h=%d,sync=%d,bps=%d,spp=%d,ord=%d", image->Width(), image->Height(),
              image->Sync(), image->Bps(), image->Spp(), image->RGBOrder());
  // True for 90, 270 and also -90, where width and height change places; false for 180.
  const bool quarter = angle % 180 != 0;
  // Keeps the page's own plane order, while the text direction step asks for line-interleaved
  // output.
  FilterImage target = TurnTarget(*image, quarter, image->RGBOrder());
  TraceFormat("RotateDstImage : w=%d,h=%d,sync=%d,bps=%d,spp=%d,ord=%d", target->Width(), target->Height(),
              target->Sync(), target->Bps(), target->Spp(), target->RGBOrder());
  const int32_t oldWidth = image->Width();
  RotateImage(target.get(), image.get(), angle);
  if (quarter) target->SetHeight(oldWidth);
  return target;
}

// Makes the empty image that a turn writes into, with the source's depth, resolution and polarity
// flag. For a quarter turn of a bilevel page it may be up to 7 lines too long, and the caller cuts
// it after turning.
SDK_DRIVERC::FilterImage SDK_DRIVERC::TurnTarget(const CImageInfo& image, bool quarter, int32_t order) {
  int32_t width = image.Width(), height = image.Height();
  if (quarter) {
    // Swapped before the rounding, so the height rounded below is the old width: 2481 becomes
    // 2488.
    std::swap(width, height);
    // A bilevel page's lines of the turned page come in whole bytes.
    if (image.Bps() == 1 && image.Spp() == 1) height = (height + 7) / 8 * 8;
  }
  auto target = std::make_unique<CImageInfo>();
  try {
    target->CreateImage(width, height, image.Bps(), image.Spp(), order);
  } catch (int) {
    ThrowTraced(kSkewStepsUnit, __LINE__, PIX_ERR_NOMEM);
  }
  target->SetResolution(image.XResolution(), image.YResolution());
  target->SetPolarityFlag(image.Polarity());
  return target;
}
