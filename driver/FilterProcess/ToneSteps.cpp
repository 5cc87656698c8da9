// The clip, grey and tone steps of the filter chain.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <memory>

#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ToneLibraries.h"
#include "TovClassLib/Histogram.h"
#include "TovClassLib/RegistryKey.h"
#include "core/DriverMembers.h"
#include "core/MakerFolders.h"
#include "platform/folders.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"

namespace {

constexpr int kFirstBlockFlag = 1;
constexpr int kToneStepsWholePageFlag = 4;
// Lines of a clipped page start on 32-bit boundaries.
constexpr int32_t kClipLineMultiple = 4;

}  // namespace

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltClip(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip) return image;
  if (GetWriteLog() != 0)
    TraceFormat("FltClip img=(w=%d,h=%d) flags=%d x=%d y=%d upper=%d add=(%d,%d) valid=%d page=%d",
                image->Width(), image->Height(), flags, tip->lXPosition, tip->lYPosition,
                tip->lUpperOffset, tip->lAddScaleWidth, tip->lAddScaleLength,
                tip->lDpiImageSensorValidWidth, tip->lScanPageWidth);
  // The page-size and deskew steps cut the page later: only what the
  // sensor does not see goes now.
  if (tip->lScannerState & (kStateAutoPageSize | kStateDeskew)) {
    if (tip->lDpiImageSensorValidWidth != 0 && tip->lDpiImageSensorValidWidth < image->Width())
      image->SetWidth(tip->lDpiImageSensorValidWidth);
    return image;
  }
  if (flags & kToneStepsWholePageFlag) image->DeleteLines(0, tip->lUpperOffset);
  if (tip->lXPosition != 0) image->ShiftLeft(tip->lXPosition);
  // A record without the page's size (0) keeps the size the data have.
  if (tip->lAddScaleWidth > 0) {
    image->SetWidth(tip->lAddScaleWidth);
    image->AlignSync(kClipLineMultiple,
                     std::max((tip->lDpiImageSensorValidWidth - tip->lScanPageWidth) / 2, 0));
  }
  // Only the page's first block holds the lines above the page: a later
  // block of a page sent in blocks is page all through.
  if (tip->lYPosition != 0 && (flags & kFirstBlockFlag)) {
    image->DeleteLines(0, tip->lYPosition);
    // A whole page is filled up to this length further on: the lines above
    // the paper are no part of it, or they would come back as filler at
    // the page's end; a page of data short of its size is filled up to
    // that size. A page in blocks keeps the data's length, by which its
    // last block is known.
    if ((flags & kToneStepsWholePageFlag) && tip->lImageLength > 0) {
      int32_t rest = std::max(tip->lImageLength - tip->lYPosition, 0);
      if (tip->lAddScaleLength > 0) rest = std::min(rest, tip->lAddScaleLength);
      tip->lImageLength = rest;
    }
  }
  if (tip->lAddScaleLength > 0 && tip->lAddScaleLength < image->Height()) {
    image->SetHeight(tip->lAddScaleLength);
    tip->lImageLength = tip->lAddScaleLength;
  }
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltColor2Gray(FilterImage image, TIP* tip, int, void*) {
  if (!image || !tip) return nullptr;
  if (image->Spp() != 3 || tip->lTrueSamplesPerPixel != 1) return image;
  if (image->Bps() != 8) {
    ShowNoCodeHere("FilterProcess", __LINE__);
    return image;
  }
  try {
    auto grey = std::make_unique<CImageInfo>();
    grey->CreateImage(image->Width(), image->Height(), 8, 1, kLineInterleaved);
    grey->SetResolution(image->XResolution(), image->YResolution());
    const bool planes = image->RGBOrder() == kLineInterleaved;
    const size_t sync = static_cast<uint32_t>(image->Sync());
    if (sync < size_t(image->Width()) * (planes ? 1 : 3)) {
      ShowNoCodeHere("FilterProcess", __LINE__);
      return image;
    }
    const size_t lineBytes = planes ? 3 * sync : sync;
    const int32_t width = image->Width();
    for (int32_t y = 0; y < image->Height(); ++y) {
      const uint8_t* in = image->GetPtr() + size_t(y) * lineBytes;
      uint8_t* out = grey->GetPtr() + size_t(y) * uint32_t(grey->Sync());
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t r = planes ? in[x] : in[3 * x];
        const uint32_t g = planes ? in[sync + x] : in[3 * x + 1];
        const uint32_t b = planes ? in[2 * sync + x] : in[3 * x + 2];
        out[x] = static_cast<uint8_t>(std::min<uint32_t>(255, (19661 * r + 38666 * g + 7209 * b) >> 16));
      }
    }
    return grey;
  } catch (int) {
    return nullptr;
  }
}

namespace {

constexpr int kLastBlockFlag = 2;
constexpr uint32_t kStateErrorDiffusion = 1u << 12;
constexpr uint32_t kStateCustomGamma = 1u << 13;
constexpr uint32_t kStateSmoothing = 1u << 14;
constexpr uint32_t kStateDeviceGamma = 1u << 25;
constexpr int32_t kModeSmoothing = 0x100;
constexpr int32_t kModeTextEnhanced = 0x200;
constexpr int32_t kModeErrorDiffusion = 0x80;
constexpr int32_t kToneStepsPolarityAuto = 2;
constexpr int32_t kBrightnessAuto = -3;
constexpr int32_t kToneStepsNeutralBrightness = 128;
constexpr int32_t kNeutralContrast = 4;
constexpr uint32_t kDefaultAeAreaPercent = 60;
// The averaging filter: the plain mean of the nine, one line held back.
constexpr int32_t kAverageValue = 1, kAverageHeldLines = 1;
// The record's grey table, then red, green and blue.
constexpr int kRecordGrey = 1, kRecordRed = 2;
constexpr int32_t kRecordTableLength = 256;

// Limits the view to the central share of the image, the margins
// (1 - share) / 2 of the width and of the height; a share outside 0..1
// leaves the whole image.
void SetCenterArea(CImageInfo& view, double share) {
  if (share < 0 || share >= 1 || view.Bpp() < 8 || !view.GetPtr()) return;
  const auto marginX = static_cast<int32_t>(view.Width() * (1 - share) / 2);
  const auto marginY = static_cast<int32_t>(view.Height() * (1 - share) / 2);
  const size_t pixelBytes = view.RGBOrder() == kLineInterleaved && view.Spp() == 3
                                ? size_t(view.Bps()) / 8
                                : size_t(view.Bpp()) / 8;
  view.SetData(view.GetPtr() + size_t(marginY) * uint32_t(view.LineBytes()) + size_t(marginX) * pixelBytes);
  view.SetWidth(view.Width() - 2 * marginX);
  view.SetHeight(view.Height() - 2 * marginY);
}

// A registry string of the debug-switch key; empty when there is none.
std::string ReadFilterString(const DriverMembersC& members, const char* name) {
  const CRegistryKey* key = members.m_pDebugKey.get();
  char buffer[260] = {};
  if (!key || !key->ReadValue(name, buffer, sizeof buffer - 1)) return {};
  return buffer;
}

// The histogram as text in the driver's program folder, when the switch
// names a file.
void SaveHistogram(const DriverMembersC& members, const char* name, const CHistogram& histogram) {
  const std::string file = ReadFilterString(members, name);
  if (file.empty()) return;
  std::string folder;
  if (GetDriverProgramFolder(folder) != 0) return;
  histogram.SaveText((folder + file).c_str());
}

// The tables of the page's gamma record for the step: the colour ones for
// a colour page, else the grey one three times; none without a record.
void RecordTables(const TIP& tip, const uint8_t* tables[3]) {
  const auto* record = static_cast<const uint8_t* const*>(tip.lGammaDataPointer);
  for (int i = 0; i < 3; ++i)
    tables[i] = !record ? nullptr : tip.lTrueSamplesPerPixel == 3 ? record[kRecordRed + i] : record[kRecordGrey];
}

// GammaData.txt (one line per entry) and GammaData.dat (the raw tables) in
// the temporary folder.
void WriteGammaDebug(const CGamma& gamma) {
  const std::string folder = platform::FolderText(platform::Folder::Temp);
  if (folder.empty()) return;
  if (FILE* text = std::fopen((folder + "GammaData.txt").c_str(), "w")) {
    for (int t = 0; t < 3; ++t)
      for (int32_t i = 0; i < gamma.Entries(); ++i) std::fprintf(text, "%d\n", gamma.Table(t)[i]);
    std::fclose(text);
  }
  if (FILE* raw = std::fopen((folder + "GammaData.dat").c_str(), "wb")) {
    for (int t = 0; t < 3; ++t) std::fwrite(gamma.Table(t), 1, size_t(gamma.Entries()), raw);
    std::fclose(raw);
  }
}

}  // namespace

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltAutoExposure(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip) return image;
  const bool autoPolarity = tip->lImaneNegaPosiPolarity == kToneStepsPolarityAuto;
  const bool autoBrightness = tip->lBrightness == kBrightnessAuto;
  if (!autoPolarity && !autoBrightness) return image;
  if (!autoPolarity) tip->lNegaPosiJudge = tip->lImaneNegaPosiPolarity;
  if ((flags & (kFirstBlockFlag | kLastBlockFlag)) != (kFirstBlockFlag | kLastBlockFlag)) return image;
  // The exposure only steers the page: whatever fails, the page goes on.
  try {
    const auto percent = static_cast<int32_t>(ReadFilterSwitch("AE Area [%]", kDefaultAeAreaPercent));
    CImageInfo view(*image);
    SetCenterArea(view, percent / 100.0);
    CHistogram histogram;
    if (!histogram.Build(view, tip->lUsedBitsPerSample)) return image;
    SaveHistogram(*m_pMembers, "Hist Row File", histogram);
    if (autoPolarity) tip->lNegaPosiJudge = CNPJudge().Judge(histogram) ? 1 : 0;
    if (autoBrightness)
      tip->lBrightness = CAutoExposure(tip->lAEFaintAdjustment, tip->lNegaPosiJudge != 0).Brightness(histogram);
    SaveHistogram(*m_pMembers, "Hist File", histogram);
  } catch (...) {
  }
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltGamma(FilterImage image, TIP* tip, int flags, void* extra) {
  image = FltAutoExposure(std::move(image), tip, flags, extra);
  if (!image || !tip) return image;
  const auto state = static_cast<uint32_t>(tip->lScannerState);
  if (ReadFilterSwitch("Gamma Cancel", 0) != 0 || (state & kStateDeviceGamma)) return image;
  // Tone tables map levels: a bilevel page has none to map.
  if (image->Bpp() == 1) return image;
  try {
    auto& gamma = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterGamma];
    if ((flags & kFirstBlockFlag) || !gamma) {
      gamma.reset();
      const int32_t polarity = tip->lImaneNegaPosiPolarity == kToneStepsPolarityAuto
                                   ? tip->lNegaPosiJudge
                                   : tip->lImaneNegaPosiPolarity;
      const uint8_t* tables[3];
      RecordTables(*tip, tables);
      // A record that does not say how many bits count takes the page's.
      const int32_t bits = tip->lUsedBitsPerSample > 0 ? tip->lUsedBitsPerSample : image->Bps();
      auto made = std::make_unique<CGamma>(bits, tables[0], tables[1], tables[2], kRecordTableLength);
      const int32_t brightness =
          tip->lBrightness > 0 ? tip->lBrightness : kToneStepsNeutralBrightness;
      if (!(state & kStateCustomGamma)) {
        int32_t mode = tip->lTrueBitsPerSample;
        if (state & kStateSmoothing) mode += kModeSmoothing;
        if (state & kStateTextEnhanced)
          mode += kModeTextEnhanced;
        else if (state & kStateErrorDiffusion)
          mode += kModeErrorDiffusion;
        const int32_t contrast = tip->lContrast > 0 ? tip->lContrast : kNeutralContrast;
        made->SetGammaData(image->Bpp(), mode, brightness - kToneStepsNeutralBrightness, contrast,
                           polarity == 0);
      } else if (ReadFilterSwitch("Brightness always enable", 0) != 0) {
        made->AddOffset(brightness - kToneStepsNeutralBrightness);
      }
      if (polarity == 0 &&
          (!(state & kStateCustomGamma) || tip->lImaneNegaPosiPolarity == kToneStepsPolarityAuto))
        made->Complement();
      if (ReadFilterSwitch("GammaDebug", 0) != 0) WriteGammaDebug(*made);
      gamma.reset(made.release());
    }
    // The page narrowed to 8 bits over its own pixels, read through a
    // view of it as it was.
    CImageInfo view(*image);
    image->SetBps(8);
    // A map the library refused leaves 16-bit samples under an 8-bit
    // description: that is no page.
    if (gamma->Whole(image.get(), &view) != 0) {
      TraceFormat("FilterProcess(%d) : PIX_ERR_SOFTWARE", __LINE__);
      return nullptr;
    }
  } catch (int) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FilterProcess(%d) : PIX_ERR_NOMEM", __LINE__);
    return nullptr;
  }
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltAverage(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip || !(static_cast<uint32_t>(tip->lScannerState) & kStateSmoothing)) return image;
  try {
    auto& average = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterAverage];
    if ((flags & kFirstBlockFlag) || !average) {
      average.reset();
      average.reset(new CAvgFilter(kAverageValue, kAverageHeldLines));
    }
    // Every block is smoothed as a page of its own, in place.
    CImageInfo view(*image);
    average->Whole(image.get(), &view);
  } catch (int) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FilterProcess(%d) : PIX_ERR_NOMEM", __LINE__);
    return nullptr;
  }
  return image;
}
