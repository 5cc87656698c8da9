// The extra images of a page: each entry of the page's image requests that
// still lacks an image is read again from the scanner's memory with its
// own settings, and the list travels with the page to the filter thread,
// where the detectors pick their images up.
#include <cstdint>
#include <memory>

#include "FilterProcess/ImageRequestList.h"
#include "core/DriverMembers.h"
#include "core/IpObject.h"
#include "core/PixProfile.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "TovClassLib/ImageInfo.h"

namespace {

// Who asked for an entry's image, by tag number.
constexpr int32_t kRequesterAutoSize = 1403;
constexpr int32_t kRequesterDirection = 1840;
constexpr int32_t kRequesterDeleteHole = 1891;
constexpr int32_t kRequesterBarcode = 1691;
// The page's list goes to the filter thread as this tag.
constexpr uint16_t kTagRequestList = 2159;
// The scanner-state flag of a page whose list went with it.
constexpr uint16_t kStateListPosted = 0x1000;
// Patch codes that end the page's job before its images are wanted.
constexpr int32_t kJobEndingPatchActions[] = {2, 4, 5, 6};
constexpr const char* kOptions = "Options";
constexpr const char* kMultiScanSource = "MultiScan";

}  // namespace

bool SDK_DRIVERC::MultiScanImage(CImageRequestList* list, const ImageRequestParam& request,
                                 CScanDataBuffer* buffer) {
  const ScanRequestValues values = ScanValuesOfRequest(request);
  StartPageScan(&values, 0, nullptr, -1, false);
  buffer->SetMemoryLimit(ReScanBufferLimit());
  const int32_t xResolution = request.words[kRequestXResolution];
  try {
    ReScanImageReceive(&request, list, buffer, xResolution, true, 1, request.words[kRequestSamplesPerPixel],
                       request.words[kRequestBitsPerSample]);
  } catch (int code) {
    // The end of the side's data is the read's normal end.
    if (code != PIX_ERR_ENDZONE) ThrowTraced(kMultiScanSource, __LINE__, code);
  }
  return true;
}

void SDK_DRIVERC::ApplyBarcodeScanOptions(ImageRequestParam* request) {
  // The barcode reader's scan can be tuned in the option file.
  const CPixProfile& profile = PixProfile();
  int32_t* w = request->words;
  w[kRequestBrightness] = profile.GetProfileInt(kOptions, "BarcodeBrightness", w[kRequestBrightness]);
  w[kRequestXResolution] = profile.GetProfileInt(kOptions, "BarcodeResolution", w[kRequestXResolution]);
  w[kRequestYResolution] = profile.GetProfileInt(kOptions, "BarcodeResolution", w[kRequestYResolution]);
  w[kRequestDropOutColor] = profile.GetProfileInt(kOptions, "BarcodeDropOut", w[kRequestDropOutColor]) + 1;
  const int32_t hue = profile.GetProfileInt(kOptions, "BarcodeDropOutHue", -1);
  if (hue < 0) return;
  uint32_t colour = 0;
  CallColorHSVtoRGB(hue, 255, 255, &colour);
  w[kRequestDropOutHue] = static_cast<int32_t>(colour);
  w[kRequestDropOutRange] = profile.GetProfileInt(kOptions, "BarcodeDropOutRange", w[kRequestDropOutRange]);
}

std::unique_ptr<CImageInfo> SDK_DRIVERC::MultiScanSide(CImageRequestList* list, const ImageRequestParam& request,
                                                       bool cutToPage) {
  DriverMembersC& m = *m_pMembers;
  CScanDataBuffer buffer;
  try {
    MultiScanImage(list, request, &buffer);
  } catch (int code) {
    // The side's data go with the error; the list stays with the caller.
    buffer.Reset();
    ThrowTraced(kMultiScanSource, __LINE__, code);
  }
  std::unique_ptr<CImageInfo> image = ReceivedImage(&buffer, &request);
  buffer.Reset();
  // The detectors' window starts ahead of the sheet: the barcodes are
  // placed from the page's own corner, as the page the application gets.
  if (cutToPage && image) {
    image = PageAreaOf(std::move(image), m.m_rcSideArea[CurrentSideIsFront() ? 0 : 1]);
    if (!image) ThrowTraced(kMultiScanSource, __LINE__, PIX_ERR_NOMEM);
  }
  return image;
}

bool SDK_DRIVERC::MultiScanMain(std::unique_ptr<CImageRequestList>& list, bool keepList) {
  DriverMembersC& m = *m_pMembers;
  // A window that automatic colour detection does not send (or not yet)
  // wants no images of its own.
  if (IsPageTypePending() || !list) return false;
  const PatchCodeRecord& patch = m.m_PatchCode;
  if (patch.detected) {
    for (int32_t action : kJobEndingPatchActions) {
      if (patch.action != action) continue;
      list.reset();
      WriteTrace("MultiScanMain does nothing because patchcode is detected");
      return false;
    }
  }
  // While the blank test takes the holes out of the page it tests, the
  // hole remover's entry wants no image of its own.
  const bool blankTestHoles = NeedsBlankCheck(true);
  const bool spread = TagSpreadSize.GetLongValue(0) != 0;
  size_t n = list->GetCount();
  if (n && blankTestHoles && list->HasRequester(kRequesterDeleteHole)) --n;
  if (n == 0) {
    if (!spread) list.reset();
    return false;
  }
  WriteTrace("MultiScanMain");
  int scans = 0;
  // The hole remover's images are read into the page buffers, which hold
  // no page of the application's afterwards.
  auto emptyPageBuffers = [&m] {
    if (m.m_pPageFrontImageBuffer) m.m_pPageFrontImageBuffer->Reset();
    if (m.m_pPageBackImageBuffer) m.m_pPageBackImageBuffer->Reset();
  };
  // Every entry is looked at: the hole remover's entry, wherever it stands
  // in the list, is the one that does not count.
  for (size_t i = 0; i < list->GetCount(); ++i) {
    if (list->EntryHasRequester(i, kRequesterAutoSize) || list->EntryHasRequester(i, kRequesterDirection))
      continue;
    // The hole remover's image is the side's own re-scan, cut to the page.
    // A spread's page is both sides: its holes are not looked for.
    if (list->EntryHasRequester(i, kRequesterDeleteHole)) {
      if (spread || blankTestHoles || list->HasImage(i)) continue;
      const ImageRequestParam request = *list->GetRequest(i);
      try {
        ReScanDeleteHole(&request, list.get());
      } catch (int code) {
        emptyPageBuffers();
        throw;
      }
      // The images the re-scan left in the page buffers, each in the place
      // of its side: the hole remover takes the page's own side's as its
      // reference and the other's as the confirmation from behind.
      CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
      CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
      std::unique_ptr<CImageInfo> frontImage = front ? front->DetachImage<CImageInfo>() : nullptr;
      std::unique_ptr<CImageInfo> backImage = back ? back->DetachImage<CImageInfo>() : nullptr;
      emptyPageBuffers();
      if (frontImage || backImage) {
        list->SetImages(i, std::move(frontImage), std::move(backImage));
        ++scans;
      }
      continue;
    }
    // A spread's entry wants both sides: the front (the side the page
    // flow reads) and the other.
    if (list->IsDone(i, spread)) continue;
    ImageRequestParam request = *list->GetRequest(i);
    const bool barcode = list->EntryHasRequester(i, kRequesterBarcode);
    FlagKeeper barcodeMark(m.m_bPageBarcode);
    if (barcode) {
      m.m_bPageBarcode = 1;
      ApplyBarcodeScanOptions(&request);
    }
    std::unique_ptr<CImageInfo> side = MultiScanSide(list.get(), request, barcode);
    std::unique_ptr<CImageInfo> other;
    if (spread) {
      FlagKeeper current(m.m_bCurrentSideFront);
      m.m_bCurrentSideFront = m.m_bCurrentSideFront ? 0 : 1;
      other = MultiScanSide(list.get(), request, barcode);
    }
    list->SetImages(i, std::move(side), std::move(other));
    ++scans;
  }
  bool posted = false;
  if (!keepList && scans > 0) {
    // A window whose page is not sent takes no list along: it goes here.
    if (IsPageTypePending())
      list.reset();
    else
      QueuePutBuffer(PageQueue(),
                     std::make_unique<SDKMsgTagLongC>(kTagRequestList, reinterpret_cast<long>(list.release())));
    AllReset(kStateListPosted, 0);
    posted = true;
  }
  TraceFormat("MultiScanMain return %d", posted ? 1 : 0);
  return posted;
}
