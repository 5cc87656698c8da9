// The punch-hole step of the whole-page chain: the holes painted over with
// the paper around them, found in the page itself or in the reference
// images of the two sides that the page's requests brought.
#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/HoleDeleteLibrary.h"
#include "FilterProcess/ImageRequestList.h"
#include "core/SDK_DRIVERC.h"

namespace {

// lScannerState2: holes to delete, and the page is to find them itself
// (no reference images are scanned while blank pages are skipped).
constexpr uint32_t kDeleteHole = 1u << 4;
constexpr uint32_t kWithoutReferences = 1u << 5;
// lScannerState: the extended search, and the front page.
constexpr uint32_t kExtendedHoles = 0x1000;
constexpr uint32_t kFrontPage = 0x800;
constexpr int kFrontSide = 0, kBackSide = 1;

}  // namespace

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltDeleteHole(FilterImage image, TIP* tip, void* requests) {
  if (!image) return nullptr;
  if (!tip || !(tip->lScannerState2 & kDeleteHole)) return image;
  // The library's answers leave the page as it left it; the step goes on.
  if (tip->lScannerState2 & kWithoutReferences) {
    CHoleDeleteLibrary library;
    if (tip->lScannerState & kExtendedHoles)
      library.DeleteHole1Ex(image.get());
    else
      library.DeleteHole1(image.get());
    return image;
  }
  auto* list = static_cast<CImageRequestList*>(requests);
  if (!list) return image;
  CImageInfo* front = list->GetImage(CHoleDeleteLibrary::kRequester, kFrontSide);
  CImageInfo* back = list->GetImage(CHoleDeleteLibrary::kRequester, kBackSide);
  if (!front && !back) return image;
  CHoleDeleteLibrary library;
  if (front && back) {
    const bool frontPage = (tip->lScannerState & kFrontPage) != 0;
    library.DeleteHole2(image.get(), frontPage ? back : front, frontPage ? front : back);
  } else {
    library.DeleteHole2(image.get(), front ? front : back);
  }
  return image;
}
