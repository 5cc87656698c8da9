// The filter thread: stands between the scan side's queue and the queue
// the application is served from, filters the pages the page flow marks
// and passes every other message on unchanged and in order.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "FilterProcess/DataMessages.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageBlockList.h"
#include "FilterProcess/ImageRequestList.h"
#include "FilterProcess/JpegPages.h"
#include "TovClassLib/VirtualMemory.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovCFilter.h"
#include "core/TovDriverCommon.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/clock.h"

namespace {

// Private long tags between the page flow and this thread.
constexpr uint16_t kTagProcessPage = 2099;
constexpr uint16_t kTagRequestList = 2159;
constexpr uint16_t kTagDropJobSep = 2180;
constexpr uint16_t kTagJobSepDetected = 1448;
constexpr uint16_t kTagPageX = 1835;
constexpr uint16_t kTagPageY = 1836;
// Image tags of a filtered page.
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagBitsPerSample = 258;
constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagSamplesPerPixel = 277;
constexpr uint16_t kTagPlanar = 284;
constexpr uint16_t kFilterThreadTagCompression = 259;
// Photometric values.
constexpr int32_t kWhiteIsZero = 0;
constexpr int32_t kBlackIsZero = 1;
constexpr int32_t kRgb = 2;
// The error that ends a job but not the scan, and the unsent sample format.
// How long one look at the ending scan thread waits.
constexpr uint32_t kScanThreadWaitMs = 1000;

// The unit the filter thread's throw traces name.
constexpr const char* kUnitThread = "Thread";

int32_t FilterThreadRationalInteger(const TIPRational& value) {
  return value.denominator ? value.numerator / value.denominator : 0;
}

// A null message is of no kind. Loop relies on this, because it goes on testing a message after a
// step has taken it over.
bool IsKind(const SDKMsgC* message, SDKMsgKind kind) { return message && message->Kind() == kind; }

SDKMsgTagLongC* AsTagLong(const SDKMsgPtr& message) {
  return IsKind(message.get(), SDKMsgKind::TagLong) ? static_cast<SDKMsgTagLongC*>(message.get())
                                                    : nullptr;
}

bool IsTagLong(const SDKMsgPtr& message, uint16_t tag) {
  const SDKMsgTagLongC* long_ = AsTagLong(message);
  return long_ && long_->m_nTag == tag;
}

bool IsWindowStart(const SDKMsgPtr& m) { return IsKind(m.get(), SDKMsgKind::WindowStart); }
bool IsWindowDone(const SDKMsgPtr& m) { return IsKind(m.get(), SDKMsgKind::WindowDone); }
bool IsDataMessage(const SDKMsgPtr& m) { return IsKind(m.get(), SDKMsgKind::Data); }
bool IsNextPage(const SDKMsgPtr& m) { return IsKind(m.get(), SDKMsgKind::NextPage); }
// A tag with value 0 does not mark the page, though Loop still keeps it from the application.
bool IsProcessPageTag(const SDKMsgPtr& m) {
  return IsTagLong(m, kTagProcessPage) && AsTagLong(m)->m_lValue != 0;
}
// An error with the code PIX_ERR_BATCHSEP does not end the loop; it is passed on like an ordinary
// message.
bool IsExitMessage(const SDKMsgPtr& m) {
  if (IsKind(m.get(), SDKMsgKind::ScanDone)) return true;
  return IsKind(m.get(), SDKMsgKind::Error) &&
         static_cast<const SDKMsgErrorC*>(m.get())->m_nCode != PIX_ERR_BATCHSEP;
}

// The tag's long value is a pointer to the record, and the record's first word tells its kind.
// Only the three kinds listed are freed by this thread; a record of another kind is passed on.
bool IsOwnedPointerRecord(const SDKMsgPtr& message) {
  if (!IsTagLong(message, kTagPointerRecord)) return false;
  const int32_t kind = PointerRecordKind(AsTagLong(message)->m_lValue);
  return kind == kPointerRecordForwardTags || kind == kPointerRecordAddon ||
         kind == kPointerRecordDeskew;
}

}  // namespace

// What the thread keeps for its lifetime.
struct FilterThreadState {
  TIP tip;
  SDKMsgDataListC dataList;
  std::unique_ptr<TovCFilter> library;
  // Owned here once the request tag has arrived; the pointer travels through the queue as a plain
  // long.
  std::unique_ptr<CImageRequestList> requests;
  std::unique_ptr<CImageBlockList> pageImages;
  // Set by the page flow's mark. Cleared at the next page, or earlier when a whole page's records
  // have been released.
  bool processPage = false;
  bool inWindow = false;
  // The page's filtering has been started and its image tags sent. This makes StartPageData act on
  // the first data block only.
  bool dataStarted = false;
  // BeginFilterProcess has run and EndFilterProcess is still owed. It outlives a throw, so that
  // CustomFilterPages can close what the page left open.
  bool filterOpen = false;
  bool dropJobSep = false;
  // The page is filtered as a whole. Kept per thread, so that two drivers
  // of one process filter side by side.
  bool pageMode = false;
};

namespace {

// A message that goes nowhere: the records it carries are freed with it.
void DiscardMessage(SDK_DRIVERC& driver, SDKMsgPtr message) {
  // Both kinds carry a raw pointer in the tag's value, which deleting the message alone would
  // leak.
  if (IsOwnedPointerRecord(message)) {
    driver.FreePointerRecord(AsTagLong(message)->m_lValue);
  } else if (IsTagLong(message, kTagRequestList)) {
    delete reinterpret_cast<CImageRequestList*>(AsTagLong(message)->m_lValue);
  }
}

}  // namespace

uint32_t SDK_DRIVERC::ReadFilterSwitch(const char* name, uint32_t def) {
  const CRegistryKey* key = m_pMembers->m_pDebugKey.get();
  return key ? key->ReadDword(name, def) : def;
}

// Zeroing the record does not free what it points to, so ReleaseFilterParameters has to run first
// on a record that has been in use.
void SDK_DRIVERC::ThreadProcessInitialize(TIP* tip) {
  tip->Zero();
  FlushExtInfoQueue();
}

// Moves the held messages to the application's queue in the order they were held. It runs at the
// window's end, which places them after the page's data and before the window-done message.
void SDK_DRIVERC::PutExtraQueueFromExtInfoQueue() {
  WriteTrace("PutExtraQueueFromExtInfoQueue");
  DriverMembersC& m = *m_pMembers;
  while (SDKMsgPtr message = QueueGetBuffer(&m.m_qExtInfo, 0, 0, 64))
    QueuePutBuffer(&m.m_qExtra, std::move(message));
}

void SDK_DRIVERC::FlushExtInfoQueue() {
  WriteTrace("FlushExtInfoQueue");
  while (SDKMsgPtr message = QueueGetBuffer(&m_pMembers->m_qExtInfo, 0, 0, 64))
    DiscardMessage(*this, std::move(message));
}

// Takes the message inside a pointer carrier and holds it until the window ends. On true the
// caller's message is null, even when the carrier had nothing inside, so callers must test it
// before further use.
bool SDK_DRIVERC::QueueExtInfo(SDKMsgPtr& message) {
  if (!IsTagLong(message, kTagMsgPointer)) return false;
  if (auto* carrier = dynamic_cast<TovMsgPointerC*>(message.get())) {
    if (SDKMsgPtr inner = carrier->ReleaseInner())
      QueuePutBuffer(&m_pMembers->m_qExtInfo, std::move(inner));
  }
  message.reset();
  return true;
}

// Bit 0 of the state answers for odd window counts and bit 1 for even ones. With state 1, window 1
// is black-is-zero and window 2 is not. Pages other than one bit with one sample give false, as
// does a DetectPageType of 0.
bool SDK_DRIVERC::IsBlackIsZero(const TIP* tip) {
  const uint32_t state = m_pMembers->m_dwBlackIsZeroState;
  if ((state & 3) == 0 || DetectPageType.GetLong(0) == 0) return false;
  if (tip->lTrueBitsPerSample != 1 || tip->lTrueSamplesPerPixel != 1) return false;
  const bool odd = (m_pMembers->m_nFilterWindowCount & 1) != 0;
  return odd ? (state & 1) != 0 : (state & 2) != 0;
}

// Puts the image tags of the page into the application's queue from the record's present values.
// It runs more than once for a page that is filtered whole, because the filter steps are handed
// the record and the sizes can differ afterwards.
void SDK_DRIVERC::SendImageParameters(TIP* tip) {
  WriteTrace("CustomFilterPages Image Parameter Send");
  DriverMembersC& m = *m_pMembers;
  if (m.m_bEnding) ThrowTraced(kUnitThread, 746, PIX_ERR_SOFTWARE);
  auto put = [&](uint16_t tag, long value) {
    QueuePutBuffer(&m.m_qExtra, std::make_unique<SDKMsgTagLongC>(tag, value));
  };
  put(kTagBitsPerSample, tip->lTrueBitsPerSample);
  put(kTagSamplesPerPixel, tip->lTrueSamplesPerPixel);
  if (tip->lTrueSamplesPerPixel == 3) {
    put(kTagPhotometric, kRgb);
    // Planar value 1 means the samples of a pixel lie side by side, which is the order
    // SendImageData produces for three-plane lines.
    put(kTagPlanar, 1);
  } else if (tip->lTrueBitsPerSample > 1) {
    // A grey page goes out as it came when its record says black is zero
    // and inverted otherwise (SendImageData): the tag says which.
    put(kTagPhotometric, tip->lPhotometricInterpretation == 1 ? kBlackIsZero : kWhiteIsZero);
  } else {
    put(kTagPhotometric, IsBlackIsZero(tip) ? kBlackIsZero : kWhiteIsZero);
  }
  // A quarter turn swaps the announced sides: a record of 2480 by 3508 is announced as 3508 wide
  // and 2480 long.
  const bool turned = tip->IsQuarterTurned();
  put(kTagImageWidth, turned ? tip->lAddScaleLength : tip->lAddScaleWidth);
  put(kTagImageLength, turned ? tip->lAddScaleWidth : tip->lAddScaleLength);
}

// Cuts the image into data messages for the application. With consume set the image is freed and
// null comes back; otherwise the caller gets it back. A null image sends nothing.
SDK_DRIVERC::FilterImage SDK_DRIVERC::SendImageData(FilterImage image, TIP* tip, bool consume) {
  if (!image || !tip) return image;
  DriverMembersC& m = *m_pMembers;
  const uint8_t* pixels = image->GetPtr();
  const uint32_t size = pixels ? image->Size() : 0;
  const int32_t samples = image->Spp();
  if (samples == 1 || (samples == 3 && tip->lPhotometricInterpretation == kRgb)) {
    // The polarity flag set means the image is negative (set bits are
    // ink). A bilevel page made from a grey scan keeps the grey's
    // black-is-zero record, while SendImageParameters announced the
    // bilevel page's own: the bytes follow what the tag says.
    const bool polarity = image->Polarity();
    const int32_t photometric = samples == 1 && image->Bpp() == 1 && tip->lTrueBitsPerSample == 1
                                    ? (IsBlackIsZero(tip) ? kBlackIsZero : kWhiteIsZero)
                                    : tip->lPhotometricInterpretation;
    // Bytes are inverted only when the announced meaning and the image's polarity disagree:
    // black-is-zero with the negative flag set turns 0x00 into 0xFF. Three-sample pages go out
    // unchanged.
    const bool asIs = samples == 3 || (photometric == kBlackIsZero && !polarity) ||
                      (photometric == kWhiteIsZero && polarity);
    for (uint32_t offset = 0; offset < size;) {
      // The cut is by bytes and not by lines, so a line may begin in one message and end in the
      // next; the last message is shorter.
      const uint32_t bytes = std::min(size - offset, kFilterDataMessageBytes);
      std::unique_ptr<SDKMsgDataC> data = CreateSDKMsgDataC(bytes);
      uint8_t* out = data->Data();
      if (asIs) {
        std::memcpy(out, pixels + offset, bytes);
      } else {
        for (uint32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~pixels[offset + i]);
      }
      if (m.m_bEnding) ThrowTraced(kUnitThread, 850, PIX_ERR_SOFTWARE);
      QueuePutBuffer(&m.m_qExtra, std::move(data));
      offset += bytes;
    }
  } else if (samples == 3) {
    // Each line holds three planes of `width` bytes; the application takes
    // the samples of a pixel side by side.
    const uint32_t width = static_cast<uint32_t>(std::max(image->Width(), 0));
    // Planes lie sync bytes apart, and only width bytes of each are sent. With width 4 and sync 8
    // the planes of a line start at 0, 8 and 16, the next line starts at 24, and 12 bytes go out
    // per line.
    const uint32_t sync = static_cast<uint32_t>(image->Sync());
    const uint32_t height = static_cast<uint32_t>(std::max(image->Height(), 0));
    // Messages here hold whole lines. A line longer than the usual message size still gets a
    // message of its own, since a count of 0 would keep the loop below from advancing.
    const uint32_t linesPerMessage = width ? std::max(kFilterDataMessageBytes / (3 * width), 1u) : 0;
    for (uint32_t line = 0; pixels && width && line < height;) {
      const uint32_t lines = std::min(linesPerMessage, height - line);
      std::unique_ptr<SDKMsgDataC> data = CreateSDKMsgDataRetry(lines * 3 * width);
      uint8_t* out = data->Data();
      for (uint32_t y = line; y < line + lines; ++y) {
        const uint8_t* planes = pixels + static_cast<size_t>(y) * 3 * sync;
        for (uint32_t x = 0; x < width; ++x) {
          *out++ = planes[x];
          *out++ = planes[sync + x];
          *out++ = planes[2 * sync + x];
        }
      }
      if (m.m_bEnding) ThrowTraced(kUnitThread, 896, PIX_ERR_SOFTWARE);
      QueuePutBuffer(&m.m_qExtra, std::move(data));
      line += lines;
    }
  } else {
    // Sample counts other than 1 and 3 have no form to be sent in, so the page fails.
    ThrowTraced(kUnitThread, 905, PIX_ERR_UNKNOWN);
  }
  if (consume) image.reset();
  return image;
}

namespace {

// Waits up to a second for the scan thread to end.
void WaitForScanThread(const SDKDriverBaseC& driver) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(platform::ScaledDelay(kScanThreadWaitMs));
  // Running out of time is not an error: Drain looks at the queue again and comes back while the
  // flag is still set.
  while (driver.m_bScanning && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Steps of the thread that need the driver's protected members.
class FilterThreadRunner {
 public:
  FilterThreadRunner(SDK_DRIVERC& driver, FilterThreadState& state)
      : d(driver), s(state), m(*driver.Members()) {}

  void Loop();
  void Drain();

 private:
  void StartPageData();
  void PageData(SDKMsgPtr message);
  void EndOfProcessedPage();
  void SendProcessedPage();
  SDK_DRIVERC::FilterImage MakeFiller(int32_t missing);

  SDK_DRIVERC& d;
  FilterThreadState& s;
  DriverMembersC& m;
};

// Handles one message at a time until an exit message has been passed on. Failures leave as thrown
// codes that CustomFilterPages turns into the final messages. A step that takes the message over
// leaves it null, and the later tests have to allow for that.
void FilterThreadRunner::Loop() {
  if (!d.m_pqExtraGet) ThrowTraced(kUnitThread, 118, PIX_ERR_SOFTWARE);
  for (;;) {
    SDKMsgPtr message = d.QueueGetBuffer(d.m_pqExtraGet, -1, 0, 64);
    if (m.m_bEnding) {
      DiscardMessage(d, std::move(message));
      ThrowTraced(kUnitThread, 124, PIX_ERR_SOFTWARE);
    }
    if (!message) continue;
    // An error that arrives on a marked page is preceded by that page's image tags.
    if (IsKind(message.get(), SDKMsgKind::Error) && s.processPage) d.SendImageParameters(&s.tip);
    if (IsExitMessage(message)) {
      WriteTrace("SDK_DRIVERC ThreadProcess  ->  EXIT_Check Yes");
      d.QueuePutBuffer(&m.m_qExtra, std::move(message));
      // The application has its end message now. Filtering still open at this point is closed by
      // CustomFilterPages.
      return;
    }
    if (IsProcessPageTag(message)) {
      s.processPage = true;
    } else if (IsTagLong(message, kTagRequestList)) {
      // The list belongs to the state from here on. The message is dropped at once so that its
      // pointer does not travel on to the application.
      s.requests.reset(reinterpret_cast<CImageRequestList*>(AsTagLong(message)->m_lValue));
      message.reset();
    } else if (IsTagLong(message, kTagDropJobSep)) {
      s.dropJobSep = AsTagLong(message)->m_lValue != 0;
    }
    if (IsWindowStart(message)) {
      ++m.m_nFilterWindowCount;
      s.inWindow = true;
    }
    bool consumed = false;
    // Carriers are unpacked first, on unmarked pages too. Only what is left is offered to the
    // record, and only while the page is marked.
    if (message && !d.QueueExtInfo(message) && s.processPage)
      consumed = d.StoreFilterParameter(message.get(), &s.tip);
    if (message && !consumed) {
      if (s.processPage && s.inWindow) {
        if (IsDataMessage(message)) {
          PageData(std::move(message));
        } else if (IsWindowDone(message)) {
          // The message stays in hand and is put on at the bottom of the loop, so the application
          // sees the window's end after the page's data.
          EndOfProcessedPage();
        }
      } else if (s.inWindow && IsWindowDone(message)) {
        // An unfiltered page's data went straight through, but its held messages are still due
        // before the window-done message.
        d.PutExtraQueueFromExtInfoQueue();
      }
    }
    if (IsNextPage(message)) {
      s.processPage = s.inWindow = s.dataStarted = s.dropJobSep = false;
      // Records and JPEG data of a page that never reached its end are
      // not kept past it.
      d.ReleaseFilterParameters(&s.tip);
      // The release above must come before the record is zeroed below, or the pointers to its
      // owned memory would be lost.
      s.dataList.Clear();
      d.ThreadProcessInitialize(&s.tip);
    }
    // A consumed message's records are the TIP's now: it is only deleted.
    if (!message || consumed) continue;
    // Messages between the page flow and this thread end here. A detected job separator is dropped
    // only when the page flow asked for it, and pointer records that the page record did not take
    // are freed.
    if (IsTagLong(message, kTagProcessPage) || IsTagLong(message, kTagDropJobSep) ||
        (s.dropJobSep && IsTagLong(message, kTagJobSepDetected)) || IsOwnedPointerRecord(message)) {
      DiscardMessage(d, std::move(message));
      continue;
    }
    d.QueuePutBuffer(&m.m_qExtra, std::move(message));
  }
}

// Runs on the page's first data message, so the parameters it reads must have been stored before
// the data arrive.
void FilterThreadRunner::StartPageData() {
  if (s.dataStarted) return;
  if (!s.filterOpen) d.BeginFilterProcess(&s.tip);
  s.filterOpen = s.dataStarted = true;
  s.tip.m_nLinesReceived = s.tip.m_nLinesSent = 0;
  d.SendImageParameters(&s.tip);
  // Decided once per page, before its first block is treated; the debug switch can force
  // whole-page filtering. A JPEG page gives true here, and that choice still holds after the page
  // has been decoded and its record no longer says JPEG.
  s.pageMode = s.tip.NeedsWholePage() || d.ReadFilterSwitch("Page Process", 0) != 0;
  if (s.pageMode && !s.pageImages) s.pageImages = std::make_unique<CImageBlockList>();
}

// Takes one data message of a marked page. Depending on the page, the data are gathered as JPEG,
// held as an image block until the window ends, or filtered and sent at once.
void FilterThreadRunner::PageData(SDKMsgPtr message) {
  TIP& tip = s.tip;
  if (tip.IsJpeg()) {
    // JPEG data are only collected here, since a piece of the stream is not an image;
    // SendProcessedPage uses them as one stream.
    s.dataList.PutBufferData(std::move(message));
    StartPageData();
    return;
  }
  StartPageData();
  auto* data = static_cast<SDKMsgDataC*>(message.get());
  if (data->Size() == 0) return;
  // The line size is the divisor below, so zero or less cannot be accepted.
  if (tip.lTransferWidthSync <= 0) ThrowTraced(kUnitThread, 232, PIX_ERR_SOFTWARE);
  const auto sync = static_cast<uint32_t>(tip.lTransferWidthSync);
  // A trailing partial line is dropped.
  data->SetSize(data->Size() - data->Size() % sync);
  if (data->Size() == 0) return;
  const auto samples = static_cast<uint32_t>(std::max(tip.lTrueSamplesPerPixel, 1));
  // The sync counts the bytes of one sample's line: with 3 samples and a sync of 2560, a message
  // of 76800 bytes adds 10 lines.
  tip.m_nLinesReceived += static_cast<int32_t>(data->Size() / (samples * sync));

  SDK_DRIVERC::FilterImage image = d.CreateImageFromData(data, &tip);
  if (!image) ThrowTraced(kUnitThread, 247, PIX_ERR_NOMEM);
  message.reset();
  image = d.PrepareFilterData(std::move(image), &tip, tip.lFrontBackShadingPointer);
  if (!image) ThrowTraced(kUnitThread, 251, PIX_ERR_NOMEM);
  if (s.pageMode) {
    // Whole pages are held with the upper offset still in them; the trimming below is for pages
    // sent block by block.
    s.pageImages->AddTail(std::move(image));
    return;
  }
  // The page's upper offset is not part of the image.
  const int32_t below = tip.m_nLinesReceived - tip.lUpperOffset;
  // With an upper offset of 100 and blocks of 64 lines, the first block (64 received) is dropped.
  // The second (128 received) loses its first 36 lines and keeps 28, and the third is kept whole.
  if (below <= 0) return;
  if (below < image->Height()) image->DeleteLines(0, image->Height() - below);
  if (image->Height() <= 0) return;
  image = d.BlockFilterProcess(std::move(image), &tip, tip.lFrontBackShadingPointer, nullptr);
  if (!image) ThrowTraced(kUnitThread, 268, PIX_ERR_NOMEM);
  // Lines beyond the page's length are cut: with a length of 3500 and 3480 lines sent, a block of
  // 64 is cut to 20.
  const int32_t room = std::max(tip.lImageLength - tip.m_nLinesSent, 0);
  if (image->Height() > room) image->SetHeight(room);
  if (image->Height() <= 0) return;
  if (tip.lScannerState & kStateReversedLines) {
    // Last block first: the page goes out whole at the window's end.
    if (!s.pageImages) s.pageImages = std::make_unique<CImageBlockList>();
    s.pageImages->AddHead(std::move(image));
    return;
  }
  // Counted before the image is moved away. SendProcessedPage works out from this count how many
  // lines are missing.
  tip.m_nLinesSent += image->Height();
  d.SendImageData(std::move(image), &tip, true);
}

// Makes lines for a page that came out short and runs them through the same two steps as a block
// in PageData. The caller trims the result to the height it needs.
SDK_DRIVERC::FilterImage FilterThreadRunner::MakeFiller(int32_t missing) {
  TIP& tip = s.tip;
  auto filler = std::make_unique<CImageInfo>();
  try {
    filler->CreateImageSync(tip.lTrueImageWidth, tip.lTransferWidthSync, missing,
                            tip.lBitsPerSample, tip.lTrueSamplesPerPixel, kLineInterleaved);
  } catch (int) {
    ThrowTraced(kUnitThread, 318, PIX_ERR_NOMEM);
  }
  // White in the form the scanner's data arrive in, with their polarity
  // flag, so the filler takes the same way through the chain as the page.
  const bool whiteIsZero = tip.lPhotometricInterpretation == kWhiteIsZero;
  filler->SetNegative(whiteIsZero);
  // An RGB record is not white-is-zero either, so its filler bytes are 0xFF.
  if (filler->GetPtr()) std::memset(filler->GetPtr(), whiteIsZero ? 0x00 : 0xFF, filler->Size());
  filler = d.PrepareFilterData(std::move(filler), &tip, tip.lFrontBackShadingPointer);
  if (!filler) ThrowTraced(kUnitThread, 325, PIX_ERR_NOMEM);
  filler = d.BlockFilterProcess(std::move(filler), &tip, tip.lFrontBackShadingPointer, nullptr);
  if (!filler) ThrowTraced(kUnitThread, 328, PIX_ERR_NOMEM);
  return filler;
}

// Finishes a page at its window's end. A page wanted as JPEG is rewrapped, sent and left early.
// Other held pages are joined, filtered and announced anew, then lines still missing are made up
// and everything is sent. On a thrown code the page's images and requests are freed and the code
// is passed on.
void FilterThreadRunner::SendProcessedPage() {
  TIP& tip = s.tip;
  SDK_DRIVERC::FilterImage pageImage;
  SDK_DRIVERC::FilterImage filler;
  try {
    if (tip.WantsUncompressed()) {
      // The page is decoded here and filtered as any whole page.
      std::unique_ptr<SDKMsgDataC> stream;
      try {
        stream = s.dataList.GetAllData();
      } catch (int) {
        // A failure while joining the stream becomes a null stream, which the check below reports
        // as lack of memory.
        stream.reset();
      }
      if (!stream) ThrowTraced(kUnitThread, 357, PIX_ERR_NOMEM);
      pageImage = DecodeJpegImage(&d, stream->Data(), stream->Size(), kUnitThread, 362);
      stream.reset();
      // If either resolution is missing from the decoded image, both are taken from the page
      // record.
      if (pageImage->XResolution() == 0 || pageImage->YResolution() == 0)
        pageImage->SetResolution(FilterThreadRationalInteger(tip.XResolution),
                                 FilterThreadRationalInteger(tip.YResolution));
      if (pageImage->Bpp() == 8) tip.lPhotometricInterpretation = kWhiteIsZero;
      // From here the record no longer counts as JPEG, so the early return below is skipped and
      // the decoded page takes the whole-page way. The application is told of the change by the
      // tag that follows.
      tip.lCompression = kCompressionNone;
      d.QueuePutBuffer(&m.m_qExtra, std::make_unique<SDKMsgTagLongC>(kFilterThreadTagCompression,
                                                                     kCompressionNone));
    }
    // The window ended without any data. The filtering is opened and the page announced here, so
    // that an empty page can still be made up from filler lines.
    if (!s.dataStarted) {
      if (!s.filterOpen) d.BeginFilterProcess(&tip);
      s.filterOpen = s.dataStarted = true;
      if (tip.lTrueBitsPerSample * tip.lTrueSamplesPerPixel == 1)
        tip.lPhotometricInterpretation = kWhiteIsZero;
      tip.m_nLinesReceived = tip.m_nLinesSent = 0;
      d.SendImageParameters(&tip);
    }
    if (tip.IsJpeg()) {
      // The application receives the page as JPEG.
      std::unique_ptr<SDKMsgDataC> page = d.JpegPageRewrap(&s.dataList, &tip, nullptr, s.requests.get());
      // Sent after the rewrap, which was handed the record, so the tags give the values as that
      // step left them.
      d.SendImageParameters(&tip);
      if (page) {
        if (m.m_bEnding) ThrowTraced(kUnitThread, 343, PIX_ERR_SOFTWARE);
        d.QueuePutBuffer(&m.m_qExtra, std::move(page));
      }
      d.ReleaseFilterParameters(&tip);
      s.requests.reset();
      // A JPEG page has no line count to make up, so the filler and the image sending below are
      // passed over.
      return;
    }
    if (s.pageMode || s.pageImages || pageImage) {
      TraceFormat("CustomFilterPages Image Data (1Page) Send %d %d", s.processPage, s.inWindow);
      // A decoded page is already one image; the block list is joined only when there is none.
      if (!pageImage && s.pageImages) pageImage = s.pageImages->Join();
      if (s.pageMode) {
        pageImage = d.PageFilterProcess(std::move(pageImage), &tip, nullptr, s.requests.get());
        // The position tags go to the held messages rather than to the application directly, so
        // they follow the image data, which is not sent yet.
        if ((tip.lScannerState & kStatePositionTags) && (tip.lScannerState & kStateAutoPageSize)) {
          d.QueuePutBuffer(&m.m_qExtInfo, std::make_unique<SDKMsgTagLongC>(kTagPageX, tip.lXPosition));
          d.QueuePutBuffer(&m.m_qExtInfo, std::make_unique<SDKMsgTagLongC>(kTagPageY, tip.lYPosition));
        }
      }
      d.SendImageParameters(&tip);
      if (pageImage) tip.m_nLinesSent += pageImage->Height();
      s.pageMode = false;
      d.ReleaseFilterParameters(&tip);
      // The records have just been released; clearing the mark keeps the catch below and
      // EndOfProcessedPage from releasing them again.
      s.processPage = false;
    }
    // The length the application was told to expect, which after a quarter turn is the scaled
    // width.
    const int32_t expected = tip.IsQuarterTurned() ? tip.lAddScaleWidth : tip.lAddScaleLength;
    if (tip.m_nLinesSent < expected) {
      if (tip.m_nLinesReceived <= tip.lUpperOffset) tip.lUpperOffset = 0;
      // The filler is made against the scanned length and then cut to what the announced page
      // lacks. With a length of 3508, 2480 lines expected and 2000 sent, 1508 lines are made and
      // cut to 480.
      const int32_t missing = tip.lImageLength - tip.m_nLinesSent;
      if (missing > 0) {
        filler = MakeFiller(missing);
        const int32_t need = expected - tip.m_nLinesSent;
        if (filler->Height() > need) filler->SetHeight(need);
        tip.m_nLinesSent += filler->Height();
      }
    }
    CSendTimer timer;
    timer.Start();
    // Added up before the sending, because the images are given up there.
    const uint64_t bytes =
        uint64_t{pageImage ? pageImage->Size() : 0} + uint64_t{filler ? filler->Size() : 0};
    // The missing lines belong to the page's end, which goes out first when the line order is
    // reversed.
    if (tip.lScannerState & kStateReversedLines) {
      filler = d.SendImageData(std::move(filler), &tip, true);
      pageImage = d.SendImageData(std::move(pageImage), &tip, true);
    } else {
      pageImage = d.SendImageData(std::move(pageImage), &tip, true);
      filler = d.SendImageData(std::move(filler), &tip, true);
    }
    timer.Stop();
    if (GetWriteLog() != 0)
      TraceFormat("Send image data to application. %d[bytes], %d[milliseconds]",
                  static_cast<int>(bytes), static_cast<int>(timer.ElapsedMicroseconds(false) / 1000));
    // A list that exists is read above as a page being held, so it goes together with its page.
    s.pageImages.reset();
    s.requests.reset();
  } catch (int code) {
    pageImage.reset();
    filler.reset();
    s.pageImages.reset();
    s.requests.reset();
    if (s.processPage) d.ReleaseFilterParameters(&tip);
    ThrowTraced(kUnitThread, 499, code);
  }
}

// Keeps the order of a page's end: image data, closing of the filtering, release of the records,
// then the held messages. If the sending throws, filterOpen stays set and the closing falls to
// CustomFilterPages.
void FilterThreadRunner::EndOfProcessedPage() {
  SendProcessedPage();
  if (s.filterOpen) {
    d.EndFilterProcess();
    s.filterOpen = false;
  }
  // A page sent as JPEG is still marked although its records were released already, so the release
  // has to bear a second call.
  if (s.processPage) d.ReleaseFilterParameters(&s.tip);
  d.PutExtraQueueFromExtInfoQueue();
}

// Empties the input after a failure until the scan thread has ended and nothing is left. Taking
// window-done messages also gives back window places, so a scan side waiting for one can run to
// its end. Without an input queue it only waits for the scan.
void FilterThreadRunner::Drain() {
  SDKQueueC* input = d.m_pqExtraGet;
  for (;;) {
    if (input && input->Count() > 0) {
      WriteTrace("Flush m_pqExtraGet");
      while (SDKMsgPtr message = d.QueueGetBuffer(input, 0, 0, 64)) {
        // The scan side may run on by one window for each one taken here.
        if (IsWindowDone(message)) d.ReleaseWindowPlace();
        DiscardMessage(d, std::move(message));
      }
    }
    // The flag is read before the count. In the other order, a message put just before the scan
    // ended could be left in the queue.
    const bool scanning = d.m_bScanning;
    if (!scanning && (!input || input->Count() == 0)) return;
    if (scanning) {
      WriteTrace("WaitForSingleObject(m_hScanThread)");
      WaitForScanThread(d);
    }
  }
}

// The body of the filter thread. When Loop returns, the end message has already been passed on;
// when it throws, the input is drained and an error and a scan-done message are put here instead.
// Both ways meet in the same clean-up, so nothing a page left open outlasts the thread.
void SDK_DRIVERC::CustomFilterPages() {
  DriverMembersC& m = *m_pMembers;
  SetTraceThreadName("FILTER  ");
  FilterThreadStarted();
  // Page images reuse the memory of those given back while the pages are
  // processed; none is kept past the filter thread.
  classlib::KeepReusable(true);
  auto state = std::make_unique<FilterThreadState>();
  FilterThreadRunner runner(*this, *state);
  WriteTrace("CustomFilterPages Start");
  int failure = 0;
  try {
    // This also discards messages still held from before the thread started.
    ThreadProcessInitialize(&state->tip);
    state->library = std::make_unique<TovCFilter>();
    runner.Loop();
  } catch (int code) {
    failure = code;
  } catch (const std::bad_alloc&) {
    failure = PIX_ERR_NOMEM;
  }
  if (failure != 0) {
    TraceFormat("Error %d in filter thread", failure);
    // From now on the scan side's puts fail, so it stops.
    m.m_bFilterTerminated = 1;
    if (failure == PIX_ERR_NOMEM) {
      TraceFormat("Error %d occurred in CustomFilterPages", failure);
      m.m_PanelLog.DumpMemoryMap(
          [](const char* text, void*) -> int32_t {
            WriteTrace(text ? text : "");
            return 0;
          },
          0, nullptr);
    }
    // The application hears of the failure after the scan thread has ended, because the messages
    // below are put only when the draining is done.
    runner.Drain();
    WriteTrace("Put SDKMsgErrorC and SDKMsgScanDoneC");
    QueuePutBuffer(&m.m_qExtra, std::make_unique<SDKMsgErrorC>(failure));
    QueuePutBuffer(&m.m_qExtra, std::make_unique<SDKMsgScanDoneC>());
    // Released before the record is zeroed, and before the held messages of the broken page are
    // discarded with it.
    ReleaseFilterParameters(&state->tip);
    ThreadProcessInitialize(&state->tip);
  }
  // Open only when an exit message or a throw cut a page short; a page that reached its end has
  // closed its own.
  if (state->filterOpen) EndFilterProcess();
  state->library.reset();
  state->requests.reset();
  state->pageImages.reset();
  ReleaseFilterParameters(&state->tip);
  classlib::KeepReusable(false);
  WriteTrace("SDK_DRIVERC ThreadProcess   -->>  End process");
  FilterThreadEnded(failure != 0);
  ClearTraceThreadName();
}
