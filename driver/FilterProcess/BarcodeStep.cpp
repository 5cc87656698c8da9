// The barcode step of the page filters: the page's barcodes read on the
// barcode thread, each posted to the application as image tags ahead of
// the page and appended to the barcode log.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "FilterProcess/BarcodeLibrary.h"
#include "FilterProcess/BarcodeResults.h"
#include "FilterProcess/BinaryLibraries.h"
#include "FilterProcess/BlockProtocol.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageRequestList.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/queue.h"
#include "kit/rat.h"
#include "platform/sync.h"

namespace {

// How long a pass waits for the barcode thread. The read is the library's
// work on the page, which takes its real time however the delays are
// scaled: the wait is not scaled.
constexpr uint32_t kReadWaitMs = 60000;
// The binarisation of a page that is not 1 bit.
constexpr int32_t kBinaryType = 0, kBinaryBrightness = 128, kNoSlice = -1;

constexpr uint16_t kTagBarDataType = 1730;
constexpr uint16_t kTagBarDataXPosition = 1731;
constexpr uint16_t kTagBarDataYPosition = 1732;
constexpr uint16_t kTagBarDataWidth = 1733;
constexpr uint16_t kTagBarDataLength = 1734;
constexpr uint16_t kTagBarDataText = 1735;
// The orientation of the pass that found the barcode; no tag of the driver
// stores it.
constexpr uint16_t kTagBarDataOrientation = 1736;

// The simulated scanner's page carries these, so that an application sees
// barcode results without paper.
struct SimulatedBarcode {
  int32_t type;
  int32_t left, top, width, length;
  const char* text;
};
constexpr SimulatedBarcode kSimulatedBarcodes[] = {
    {3, 100, 100, 800, 50, "code39 barcode"},
    {2, 500, 100, 50, 800, "ean13 barcode"},
    {10, 500, 50, 200, 100, "Patch III"},
};

// The claim on the page's barcode image in its request list; it never
// leaves the filter thread.
class BarcodeImageClaim final : public CIpObject {
 public:
  int32_t RequesterId() const override { return CBarcodeLibrary::kRequester; }
};

void TraceFromLibrary(const char* text) {
  if (text) WriteTrace(text);
}

int32_t Dpi(const TIPRational& r) { return r.denominator ? r.numerator / r.denominator : 0; }

int32_t Scaled(int32_t value, const SDKRatC& scale) { return (SDKRatC(value) * scale).ToLong(); }

// The local date and time that starts a page's line in the log.
std::string PageLineStart() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[64] = "", time[64] = "";
  std::strftime(date, sizeof date, "%x", &local);
  std::strftime(time, sizeof time, "%X", &local);
  return std::string("\"") + date + " " + time + "\",";
}

}  // namespace

int SDK_DRIVERC::WriteBarcodeResult(CBarcodeResultFile* file, const BarcodeResult* result, const SDKRatC& scale,
                                    int32_t orientation, SDKQueueC* queue) {
  if (!result) return 0;
  if (!queue) queue = &m_pMembers->m_qExtra;
  const std::string text = result->text ? std::string(result->text).substr(0, kMaxBarcodeText) : std::string();
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagLongC>(kTagBarDataType, result->type));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagAsciiC>(kTagBarDataText, text));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagLongC>(kTagBarDataXPosition, Scaled(result->left, scale)));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagLongC>(kTagBarDataYPosition, Scaled(result->top, scale)));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagLongC>(kTagBarDataWidth,
                                                        Scaled(result->right - result->left, scale)));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagLongC>(kTagBarDataLength,
                                                        Scaled(result->bottom - result->top, scale)));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagLongC>(kTagBarDataOrientation, orientation == 1 ? 1 : 2));
  QueuePutBuffer(queue, std::make_unique<SDKMsgBardataReadyC>());
  if (!file) return 0;
  if (!file->IsOpen()) {
    // The path is the application's setting; nothing read from the paper
    // takes part in it.
    if (!file->Open(BarLogFile.GetAsciiValue())) return 0;
    file->Write(PageLineStart());
  } else {
    file->Write(",");
  }
  file->Write(result->text ? "\"" + EscapeBarcodeText(result->text) + "\"" : std::string("\"error\""));
  return 0;
}

CImageInfo* SDK_DRIVERC::GetBarcodeImage(CImageInfo* image, TIP* /*tip*/, void* /*requests*/) { return image; }

void SDK_DRIVERC::FLTBarcode(CImageInfo* image, TIP* tip, void* extra) {
  ReadPageBarcodes(image, tip, static_cast<CImageRequestList*>(extra), &m_pMembers->m_qExtra);
}

void SDK_DRIVERC::ReadPageBarcodes(CImageInfo* image, TIP* tip, CImageRequestList* requests, SDKQueueC* queue) {
  WriteTrace("FLTBarcode start");
  if (!image || !tip || !(tip->lScannerState & kStateBarcode) || !tip->lDetectBarcodeInfo) return;
  auto* request = static_cast<BarcodeRequestBlock*>(tip->lDetectBarcodeInfo);

  auto library = std::make_shared<CBarcodeLibrary>(request);
  const bool trace = GetWriteLog() != 0;
  if (trace) library->SetDebugProc(TraceFromLibrary);

  BarcodeImageClaim claim;
  CImageInfo* read = requests ? claim.AcquireImage(requests, nullptr) : nullptr;
  if (!read) read = image;
  // The reader gets a 1-bit copy of its own, negative: the page goes on
  // unchanged, and a read the step gave up on keeps its image.
  std::shared_ptr<CImageInfo> bilevel;
  if (read->Bps() == 1 && read->Spp() == 1) {
    std::unique_ptr<CImageInfo> copy = read->Clone();
    if (!copy || (read->Size() && !copy->GetPtr())) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
    // Clone gives the geometry alone: the pixels come over here.
    if (read->Size()) std::memcpy(copy->GetPtr(), read->GetPtr(), std::min(read->Size(), copy->Size()));
    // Ink set, whichever way round the page came.
    copy->SetNegative(true);
    bilevel = std::move(copy);
  } else {
    std::unique_ptr<CImageInfo> binary = blocks::NewImage(read->Width(), read->Height(), 1, 1, *read);
    CBinalise binariser(kBinaryType, kBinaryBrightness, kNoSlice);
    binariser.Whole(binary.get(), read);
    // The binariser sets the dark dots: the image is negative as made.
    binary->SetPolarityFlag(true);
    bilevel = std::move(binary);
  }

  const int32_t pageDpi = image->XResolution() > 0 ? image->XResolution() : Dpi(tip->XResolution);
  const int32_t readDpi = bilevel->XResolution();
  const SDKRatC scale = readDpi > 0 && pageDpi > 0 ? SDKRatC(pageDpi, readDpi) : SDKRatC(1);

  const int32_t maximum = request->maxCount;
  const int32_t passes[2] = {1, 2};
  const bool both = request->orientation == 3;
  const int32_t passCount = both ? 2 : 1;
  CBarcodeResultFile file;
  int32_t found = 0;
  for (int p = 0; p < passCount && found < maximum; ++p) {
    const int32_t orientation = both ? passes[p] : request->orientation;
    library->Request()->maxCount = maximum - found;
    library->Request()->orientation = orientation;
    int32_t count = 0;
    if (m_pMembers->m_dwBarcodeThreadId != 0) {
      auto job = std::make_shared<BarcodeRequest>();
      // The record holds the library: a read that outlives the wait
      // finishes with it, on the barcode thread.
      job->detect = [library](CImageDescriptor* descriptor) { return library->Detect(descriptor); };
      job->image = bilevel;
      job->done.emplace(true, false);
      WriteTrace("Post TOV_WM_READBARCODE and wait...");
      if (PostBarcodeRequest(job) && job->done->Wait(kReadWaitMs)) {
        WriteTrace("complete bardetect");
        count = job->result;
      } else {
        WriteTrace("timeout");
        // The late read keeps the library it was given; the next pass
        // reads with one of its own.
        if (p + 1 < passCount) {
          library = std::make_shared<CBarcodeLibrary>(request);
          if (trace) library->SetDebugProc(TraceFromLibrary);
        }
        continue;
      }
    }
    for (int32_t i = 0; i < count; ++i) WriteBarcodeResult(&file, library->GetResult(i), scale, orientation, queue);
    library->ReleaseInfo();
    found += count;
  }

  if (Device().IsSimulated() && found == 0)
    for (const SimulatedBarcode& s : kSimulatedBarcodes) {
      const BarcodeResult r{s.type, s.text, s.left, s.top, s.left + s.width, s.top + s.length};
      WriteBarcodeResult(&file, &r, SDKRatC(1), 1, queue);
    }
  if (file.IsOpen()) file.Write("\r\n");
  WriteTrace("FLTBarcode end");
}
