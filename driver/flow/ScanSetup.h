// What the batch start, the page set-up and their tests share: the kinds
// of the page-scan set-up and the codes they decide on.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/rat.h"

class CImageInfo;
class DriverMembersC;
class SDK_DRIVERC;
struct ImageRequestParam;

// Who runs the page-scan set-up.
enum : int {
  kSetupBatchStart = 1,
  kSetupPageLoad = 2,
  kSetupPageStart = 3,
};

// What ScanErrProc decides: try again, or try again and finish the set-up
// right after the next scan request.
enum : int {
  kErrRetry = 1,
  kErrRetryAfterWait = 2,
  kErrRetryAndFinish = 3,
};

// The request kinds of a scan set-up: the page's own settings, and the
// hole remover's re-scan (whose window is taken no brighter than the
// device's middle).
inline constexpr int kRequestKindPage = -1;
inline constexpr int kRequestKindDeleteHole = 9;
// The window brightness of the hole remover's re-scan: the smaller of the
// reference `reference` and the manual brightness raised by three tenths
// of it, truncated.
long HoleImageBrightness(long reference, long manual);

// TagBlankSkipMode: the blank test removes the holes of the page itself.
inline constexpr long kBlankSkipModeHoles = 1;

// TagReadPage's blank-page pass, which starts and measures its pages itself.
inline constexpr long kReadPageBlankSkip = 0x04;

// ProcessImageRequests' notice of the page's size, which the prescan sends
// too.
inline constexpr int kNoticeSize = 200;

// The panel wait's answers.
inline constexpr uint32_t kWaitGo = 0x10000;
inline constexpr uint32_t kWaitStop = 0x20000;
// The step that checks the panel's stop key (CheckPanelStop).
inline constexpr int kPanelStopPageLoad = 2;
inline constexpr int kPanelStopPageStart = 3;
inline constexpr int kPanelStopPageFinish = 5;

// The values of an image request that the scan set-up carries into
// DEFINE SCAN MODE and SET WINDOW; -1 where the detector asks for none.
struct ScanRequestValues {
  int32_t samplesPerPixel = -1, bitsPerSample = -1;  // scan-mode values, default 1
  int32_t xResolution = -1, yResolution = -1;        // window values, default 100
  int32_t brightness = -1;                           // window value, default 0
  int32_t dropOutColor = -1, dropOutHue = -1, dropOutRange = -1;  // default 0
};

// What the scan set-up carries of an image request into its commands.
ScanRequestValues ScanValuesOfRequest(const ImageRequestParam& request);

// The barcode reader's image: bilevel at the reader's resolution.
ImageRequestParam BarcodeImageRequest();

// A flag of the member block (the side the page flow reads, the barcode
// re-scan's mark) put back however a step that changes it for a while
// leaves.
class FlagKeeper {
 public:
  explicit FlagKeeper(uint8_t& flag) : flag_(flag), kept_(flag) {}
  ~FlagKeeper() { flag_ = kept_; }
  FlagKeeper(const FlagKeeper&) = delete;
  FlagKeeper& operator=(const FlagKeeper&) = delete;

 private:
  uint8_t& flag_;
  uint8_t kept_;
};

// The part of a re-scanned image whose window's corner lies at (left, top)
// in 1/1200 inch that the page covers (x, y, width and length in inches):
// a new image, or the image itself when the page takes all of it or the
// image's format is not cut here; null without memory.
std::unique_ptr<CImageInfo> PageAreaOfWindow(std::unique_ptr<CImageInfo> image, int32_t windowLeft,
                                             int32_t windowTop, const SDKRatC (&page)[4]);

// The area of a side's page found in a re-scanned image of `imageWidth` x
// `imageLength` dots, from the paper's place in it (x, y, width, length in
// dots): widened by the margin of `marginMm` at `xResolution` on every side
// and kept inside the image. The fields are x, y, width and length.
struct WidenedArea {
  int32_t x = 0, y = 0, width = 0, length = 0;
  bool operator==(const WidenedArea&) const = default;
};
WidenedArea WidenedImageArea(const WidenedArea& paper, int32_t imageWidth, int32_t imageLength, long marginMm,
                             int32_t xResolution);

// Keeps the size of side `side` (0 front, 1 back) found at (x, y) in a
// received image of its window, at the image's resolutions: the side's
// record holds the size, the paper's place in the scanner's frame is its
// place in the image from the window's corner, the noticed area is the
// size in inches; `guide` when the size came by the guide method.
void NoticeSideSize(DriverMembersC& m, int side, const WidenedArea& area, int32_t xres, int32_t yres, bool guide);

// The brightness and contrast the user took a prescanned page with, set
// for the page about to start unless the panel's values are locked at
// that moment; true when they were set.
bool ApplyPanelBrightnessRequest(SDK_DRIVERC& d);
