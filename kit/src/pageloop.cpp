// The kit's page loop (scan thread), the filter thread's insertion, and the
// application's side of a scan: stack, page, zone and data messages.
#include "pageloop.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "kit/pixerr.h"
#include "data_blocks.h"
#include "platform/sync.h"

namespace {

// How long the application's side waits for a message before it looks
// whether the thread that feeds its queue still runs.
constexpr uint32_t kAppPollMs = 20;

bool EndsPage(int code) { return code == PIX_ERR_ENDZONE || code == PIX_ERR_BATCHSEP; }

long TagLongByName(const SDKDriverBaseC& driver, const char* name, long fallback) {
  SDKTagBaseC* tag = driver.FindTagByName(name);
  return tag ? tag->GetLong(0) : fallback;
}

}  // namespace

// ------------------------------------------------------------ requests

int SDKDriverBaseC::SetScanCancel() {
  CancelRequested = 1;
  // Every wait of the scan side gives up: the window places and the
  // driver's wait for the application to take its page.
  m_pLoop->placeReady.notify_all();
  m_hScanPages.Set();
  return 0;
}

int SDKDriverBaseC::SetScanStop() {
  StopRequested = 1;
  return 0;
}

void SDKDriverBaseC::HandleBatchSep() { BatchSepNotice(); }

void SDKDriverBaseC::SetWindowPlaces(int32_t places) {
  {
    std::lock_guard lock(m_pLoop->placeLock);
    m_pLoop->places = std::max<int32_t>(1, places);
  }
  m_pLoop->placeReady.notify_all();
}

void SDKDriverBaseC::ReleaseWindowPlace() {
  {
    std::lock_guard lock(m_pLoop->placeLock);
    if (m_pLoop->placesUsed > 0) --m_pLoop->placesUsed;
  }
  m_pLoop->placeReady.notify_all();
}

// ------------------------------------------------------------ page loop

namespace {

// The windows of one sheet in scan order: the front windows 1..n, then on a
// duplex sheet the back windows -1..-m; a single window 0 when Window offers
// no choice.
std::vector<long> SheetWindows(const SDKDriverBaseC& driver, bool duplex) {
  if (!driver.WindowHasChoices()) return {0};
  std::vector<long> windows;
  const long front = std::max(1L, TagLongByName(driver, "WindowCountFront", 1));
  for (long w = 1; w <= front; ++w) windows.push_back(w);
  if (duplex) {
    const long back = std::max(1L, TagLongByName(driver, "WindowCountBack", 1));
    for (long w = 1; w <= back; ++w) windows.push_back(-w);
  }
  return windows;
}

}  // namespace

int SDKDriverBaseC::RunPageLoop() {
  PageLoop& loop = *m_pLoop;
  SDKQueueC* queue = PageQueue();
  m_bDuplex = ScanDuplex() ? 1 : 0;

  if (!ScanPageLoaded(1)) throw int{PIX_ERR_NOPAGE};
  ScanBatchStart();

  bool cancelCalled = false;
  bool stopCalled = false;
  long windowsDone = 0;
  int failure = 0;

  // Cancel and stop before a window; true when the batch ends here (a stop
  // seen before the first window of a sheet).
  auto cancelOrStop = [&](bool firstOfSheet) {
    if (CancelRequested && !cancelCalled) {
      cancelCalled = true;
      ScanCancel();
      throw int{PIX_ERR_CANCEL};
    }
    if (loop.ending) throw int{PIX_ERR_CANCEL};
    if (StopRequested && !stopCalled) {
      stopCalled = true;
      ScanStop();
    }
    return stopCalled && firstOfSheet;
  };
  auto takeWindowPlace = [&] {
    std::unique_lock lock(loop.placeLock);
    loop.placeReady.wait(lock, [&] {
      return loop.placesUsed < loop.places || CancelRequested || loop.ending;
    });
    if (loop.placesUsed >= loop.places) return false;
    ++loop.placesUsed;
    return true;
  };
  // The data requests of one window: the code that ended it. `gaveData`
  // tells whether any piece of the window went out.
  auto readWindow = [&](bool& gaveData) {
    long request = 0;
    gaveData = false;
    for (;;) {
      SDKMsgPtr message;
      try {
        if (request == 0)
          ScanReadDataFirst(message, request);
        else
          ScanReadDataNext(message, request);
      } catch (int code) {
        if (!EndsPage(code)) throw;
        gaveData = gaveData || message != nullptr;
        queue->Put(std::move(message));
        return code;
      }
      gaveData = gaveData || message != nullptr;
      queue->Put(std::move(message));
      ++request;
    }
  };

  try {
    bool batchDone = false;
    while (!batchDone) {
      const std::vector<long> windows = SheetWindows(*this, m_bDuplex != 0);
      m_bContinueSheet = 1;
      m_bWindowLoop = 1;
      bool firstOfSheet = true;
      bool backSide = false;
      for (long window : windows) {
        if (window < 0 && !backSide) {
          backSide = true;
          m_bWindowLoop = 1;
        } else if (!m_bWindowLoop) {
          continue;  // the scan side ended the windows of this side
        }
        if (cancelOrStop(firstOfSheet)) {
          batchDone = true;
          break;
        }
        while (!takeWindowPlace()) cancelOrStop(firstOfSheet);
        m_hScanPages.Reset();
        SelectWindow(window);
        m_nWindowIndex = window;
        try {
          ScanPageStart();
        } catch (int code) {
          ReleaseWindowPlace();
          // No paper for a new sheet ends the batch, unless nothing came.
          if (code == PIX_ERR_NOPAGE && firstOfSheet && windowsDone > 0) {
            batchDone = true;
            break;
          }
          throw;
        }
        queue->Put(std::make_unique<SDKMsgWindowStartC>(true));
        ScanForwardTags();
        int end = 0;
        bool gaveData = false;
        try {
          end = readWindow(gaveData);
        } catch (int code) {
          // A scanner that reads ahead under one SCAN tells of the empty
          // feeder only when the next sheet's data are asked for: a sheet
          // that never came ends the batch as an empty feeder at its page
          // start does. Its window was announced, so it is withdrawn: it
          // ends without data and without a window-done message.
          if (code == PIX_ERR_NOPAGE && firstOfSheet && windowsDone > 0 && !gaveData) {
            queue->Put(std::make_unique<SDKMsgNextPageC>());
            ReleaseWindowPlace();
            batchDone = true;
            break;
          }
          throw;
        }
        ScanPageFinish();
        if (end == PIX_ERR_BATCHSEP)
          queue->Put(std::make_unique<SDKMsgErrorC>(PIX_ERR_BATCHSEP));
        else
          queue->Put(std::make_unique<SDKMsgWindowDoneC>());
        // Whoever follows the pages (the driver's filter thread) starts the
        // next window afresh from here.
        queue->Put(std::make_unique<SDKMsgNextPageC>());
        ++windowsDone;
        ScanPageToAppFinish();
        firstOfSheet = false;
        if (!m_bContinueSheet) break;
      }
      if (stopCalled) batchDone = true;
    }
  } catch (int code) {
    failure = code;
  }
  try {
    ScanBatchFinish();
  } catch (int code) {
    if (failure == 0) failure = code;
  }
  if (failure != 0) throw int{failure};
  return 0;
}

// ------------------------------------------------------------ threads

void SDKDriverBaseC::PageLoop::StartThreads(SDKDriverBaseC& driver) {
  if (driver.m_bUseAdditionalFilterThread) {
    driver.m_pqExtraGet = driver.PageQueue();
    appQueue = driver.ExtraQueue();
    filterRunning = true;
    filterThread = std::thread([this, &driver] {
      try {
        driver.CustomFilterPages();
      } catch (...) {
        // The filter thread reports its own failures into its queue;
        // anything else ends it, and the application's side sees it end.
      }
      filterRunning = false;
    });
  } else {
    appQueue = driver.PageQueue();
  }
  platform::Event banked(true, false);
  // Page blocks are used again from piece to piece while the scan runs.
  kitblocks::KeepBlocks(true);
  scanRunning = true;
  // The copy shares the event: it outlives this frame if need be.
  scanThread = std::thread([this, &driver, banked]() mutable {
    driver.BeginScanBank();
    banked.Set();
    int code = 0;
    try {
      driver.ScanPages();
    } catch (int c) {
      code = c;
    } catch (const std::bad_alloc&) {
      code = PIX_ERR_NOMEM;
    } catch (...) {
      code = PIX_ERR_SOFTWARE;
    }
    SDKQueueC* queue = driver.PageQueue();
    if (code != 0) queue->Put(std::make_unique<SDKMsgErrorC>(code));
    queue->Put(std::make_unique<SDKMsgScanDoneC>());
    driver.EndScanBank();
    driver.m_bScanning = false;
    scanRunning = false;
  });
  banked.Wait(platform::kInfinite);
}

void SDKDriverBaseC::EndScan() {
  PageLoop& loop = *m_pLoop;
  if (loop.scanThread.joinable() || loop.filterThread.joinable()) {
    loop.ending = true;
    if (loop.scanRunning) SetScanCancel();
    CancelRequested = 1;
    loop.placeReady.notify_all();
    m_hScanPages.Set();
    // Take what the application left, so that nothing feeds a full window
    // place or a waiting queue while the threads end.
    SDKQueueC* queue = loop.appQueue ? loop.appQueue : PageQueue();
    while (loop.scanRunning || loop.filterRunning) {
      if (SDKMsgPtr message = queue->Get(kAppPollMs)) {
        const bool windowEnd =
            message->Kind() == SDKMsgKind::WindowDone ||
            (message->Kind() == SDKMsgKind::Error &&
             static_cast<SDKMsgErrorC*>(message.get())->m_nCode == PIX_ERR_BATCHSEP);
        if (windowEnd) ReleaseWindowPlace();
      }
      loop.placeReady.notify_all();
      m_hScanPages.Set();
    }
    if (loop.scanThread.joinable()) loop.scanThread.join();
    if (loop.filterThread.joinable()) loop.filterThread.join();
  }
  PageQueue()->Clear();
  ExtraQueue()->Clear();
  // The scan's page blocks are not kept past it.
  kitblocks::KeepBlocks(false);
  m_pqExtraGet = nullptr;
  {
    std::lock_guard lock(loop.placeLock);
    loop.placesUsed = 0;
  }
  loop.appQueue = nullptr;
  loop.stackOpen = false;
  loop.stackEnded = false;
  loop.windowOpen = false;
  loop.windowEnded = false;
  loop.windowEndCode = 0;
  loop.pendingError = 0;
  loop.inZone = false;
  loop.pending.reset();
  loop.pendingOffset = 0;
  loop.ending = false;
  m_bScanning = false;
}

// ------------------------------------------------------------ application

// The application's side of a scan: one method per message it answers,
// over the application's part of the loop's state, which only the
// application's thread touches.
class SDKDriverBaseC::PageLoop::AppSide {
 public:
  explicit AppSide(SDKDriverBaseC& driver) : driver_(driver), loop_(*driver.m_pLoop) {}

  int32_t NewStack();             // PIX_DRV_NSTACK
  int32_t Stack(void* pointer);   // PIX_DRV_STACK
  int32_t NewZone();              // PIX_DRV_NZONE
  int32_t Data(void* pointer);    // PIX_DRV_DATA
  int32_t EndZone();              // PIX_DRV_EZONE

 private:
  SDKMsgPtr Next(bool wait);
  bool KeepTag(const SDKMsgC& m);
  bool KeepBarcode(const SDKMsgC& m);
  void EndWindow(int code);
  int InWindow(SDKMsgPtr m);
  void SkipWindow();
  void DropWindow();
  bool AwaitFirstPiece();
  int AwaitWindow(int32_t& state);

  SDKDriverBaseC& driver_;
  PageLoop& loop_;
};

// The next message for the application; null when the thread that feeds its
// queue has ended and left nothing.
SDKMsgPtr SDKDriverBaseC::PageLoop::AppSide::Next(bool wait) {
  for (;;) {
    if (SDKMsgPtr m = loop_.appQueue->Get(wait ? kAppPollMs : 0)) return m;
    const bool feeding = driver_.m_bUseAdditionalFilterThread ? loop_.filterRunning.load()
                                                              : loop_.scanRunning.load();
    if (!feeding && loop_.appQueue->Count() == 0) return nullptr;
    if (!wait) return nullptr;
  }
}

// Keeps an image tag of the zone for the application's tag gets; false for
// any other message.
bool SDKDriverBaseC::PageLoop::AppSide::KeepTag(const SDKMsgC& m) {
  switch (m.Kind()) {
    case SDKMsgKind::TagLong: {
      const auto& t = static_cast<const SDKMsgTagLongC&>(m);
      loop_.tagLong[t.m_nTag] = t.m_lValue;
      return true;
    }
    case SDKMsgKind::TagRat: {
      const auto& t = static_cast<const SDKMsgTagRatC&>(m);
      loop_.tagRat[t.m_nTag] = t.m_Value;
      return true;
    }
    case SDKMsgKind::TagAscii: {
      const auto& t = static_cast<const SDKMsgTagAsciiC&>(m);
      loop_.tagAscii[t.m_nTag] = t.m_strValue;
      return true;
    }
    default: return false;
  }
}

// The barcode tags: the type, place, size and text of one barcode, and
// the orientation it was found in.
constexpr uint16_t kFirstBarcodeTag = 1730, kLastBarcodeTag = 1736, kBarcodeTextTag = 1735;

// Keeps, at a bar-data-ready message, what the barcode tags hold as the
// window's next barcode; false for any other message.
bool SDKDriverBaseC::PageLoop::AppSide::KeepBarcode(const SDKMsgC& m) {
  if (m.Kind() != SDKMsgKind::BardataReady) return false;
  PageLoop::Barcode b;
  for (uint16_t tag = kFirstBarcodeTag; tag <= kLastBarcodeTag; ++tag) {
    if (tag == kBarcodeTextTag) continue;
    if (auto it = loop_.tagLong.find(tag); it != loop_.tagLong.end()) b.longs[tag] = it->second;
  }
  if (auto it = loop_.tagAscii.find(kBarcodeTextTag); it != loop_.tagAscii.end()) b.text = it->second;
  loop_.barcodes.push_back(std::move(b));
  return true;
}

void SDKDriverBaseC::PageLoop::AppSide::EndWindow(int code) {
  loop_.windowEnded = true;
  loop_.windowEndCode = code;
  driver_.ReleaseWindowPlace();
  driver_.m_hScanPages.Set();
}

// Handles one message inside a window; returns an error that ends the
// stack, or 0.
int SDKDriverBaseC::PageLoop::AppSide::InWindow(SDKMsgPtr m) {
  if (!m) {
    loop_.stackEnded = true;
    return PIX_ERR_SOFTWARE;
  }
  if (KeepTag(*m) || KeepBarcode(*m)) return 0;
  switch (m->Kind()) {
    case SDKMsgKind::Data:
      loop_.pending = std::move(m);
      loop_.pendingOffset = 0;
      return 0;
    case SDKMsgKind::WindowDone: EndWindow(PIX_ERR_ENDZONE); return 0;
    case SDKMsgKind::Error: {
      const int code = static_cast<SDKMsgErrorC*>(m.get())->m_nCode;
      if (code == PIX_ERR_BATCHSEP) {
        EndWindow(PIX_ERR_BATCHSEP);
        return 0;
      }
      EndWindow(code);
      loop_.stackEnded = true;
      return code;
    }
    case SDKMsgKind::ScanDone:
      EndWindow(PIX_ERR_SOFTWARE);
      loop_.stackEnded = true;
      return PIX_ERR_SOFTWARE;
    default: return 0;
  }
}

// Drops the rest of an open window.
void SDKDriverBaseC::PageLoop::AppSide::SkipWindow() {
  loop_.pending.reset();
  while (loop_.windowOpen && !loop_.windowEnded) {
    if (const int error = InWindow(Next(true))) {
      loop_.pendingError = error;
      break;
    }
    loop_.pending.reset();
  }
  loop_.windowOpen = false;
}

// A window whose image the driver drops: what is left of it goes, up to the
// next page, and its end frees its place.
void SDKDriverBaseC::PageLoop::AppSide::DropWindow() {
  for (;;) {
    SDKMsgPtr m = Next(true);
    if (m && m->Kind() == SDKMsgKind::NextPage) break;
    if (const int error = InWindow(std::move(m))) {
      loop_.pendingError = error;
      break;
    }
    loop_.pending.reset();
  }
  loop_.windowOpen = false;
}

// A window just started is a page once its first data, its end or an error
// came; the scan side withdraws a window whose sheet never came with a
// next-page message before any of them, and the driver drops one with the
// image-skip mark. True for a page.
bool SDKDriverBaseC::PageLoop::AppSide::AwaitFirstPiece() {
  for (;;) {
    SDKMsgPtr m = Next(true);
    if (m) {
      if (m->Kind() == SDKMsgKind::TagLong &&
          static_cast<const SDKMsgTagLongC&>(*m).m_nTag == kTagImageSkip) {
        if (static_cast<const SDKMsgTagLongC&>(*m).m_lValue == 0) continue;
        DropWindow();
        return false;
      }
      if (KeepTag(*m) || KeepBarcode(*m)) continue;
      switch (m->Kind()) {
        case SDKMsgKind::NextPage: loop_.windowOpen = false; return false;
        case SDKMsgKind::Data:
        case SDKMsgKind::WindowDone:
        case SDKMsgKind::Error:
        case SDKMsgKind::ScanDone: break;
        default: continue;
      }
    }
    if (const int error = InWindow(std::move(m))) loop_.pendingError = error;
    return true;
  }
}

// Waits for the next window: PIX_STACK_PAGE, PIX_STACK_EMPTY or an error.
int SDKDriverBaseC::PageLoop::AppSide::AwaitWindow(int32_t& state) {
  if (loop_.windowOpen) SkipWindow();
  state = PIX_STACK_EMPTY;
  if (loop_.pendingError) {
    const int error = loop_.pendingError;
    loop_.pendingError = 0;
    return error;
  }
  while (!loop_.stackEnded) {
    SDKMsgPtr m = Next(true);
    if (!m) {
      loop_.stackEnded = true;
      return PIX_ERR_SOFTWARE;
    }
    if (KeepTag(*m)) continue;
    switch (m->Kind()) {
      case SDKMsgKind::WindowStart: {
        loop_.barcodes.clear();
        loop_.windowOpen = true;
        loop_.windowEnded = false;
        loop_.windowEndCode = 0;
        if (!AwaitFirstPiece()) {
          if (loop_.pendingError) {
            const int error = loop_.pendingError;
            loop_.pendingError = 0;
            return error;
          }
          continue;
        }
        state = PIX_STACK_PAGE;
        return 0;
      }
      case SDKMsgKind::ScanDone: loop_.stackEnded = true; return 0;
      case SDKMsgKind::Error: {
        const int code = static_cast<SDKMsgErrorC*>(m.get())->m_nCode;
        if (code == PIX_ERR_BATCHSEP) continue;
        loop_.stackEnded = true;
        return code;
      }
      default: continue;
    }
  }
  return 0;
}

int32_t SDKDriverBaseC::PageLoop::AppSide::NewStack() {
  if (loop_.stackOpen) throw int{PIX_ERR_DRIVERBUSY};
  if (!driver_.Started()) throw int{PIX_ERR_UNKNOWN};
  driver_.EndScan();
  driver_.CancelRequested = 0;
  driver_.StopRequested = 0;
  driver_.m_bWindowLoop = 1;
  driver_.m_bContinueSheet = 1;
  driver_.m_nWindowIndex = 0;
  driver_.m_hScanPages.Reset();
  loop_.tagLong.clear();
  loop_.tagRat.clear();
  loop_.tagAscii.clear();
  loop_.stackOpen = true;
  driver_.m_bScanning = true;
  loop_.StartThreads(driver_);
  return 0;
}

int32_t SDKDriverBaseC::PageLoop::AppSide::Stack(void* pointer) {
  if (!pointer) throw int{PIX_ERR_UNKNOWN};
  auto* stack = static_cast<PixStack*>(pointer);
  if (!loop_.stackOpen) {
    // No scan: the application only asks whether paper is loaded.
    stack->state = PIX_STACK_EMPTY;
    try {
      if (driver_.ScanPageLoaded(0)) stack->state = PIX_STACK_PAGE;
    } catch (int code) {
      if (code != PIX_ERR_NOPAGE) throw;
    }
    return 0;
  }
  int32_t state = PIX_STACK_EMPTY;
  const int error = AwaitWindow(state);
  stack->state = state;
  return error;
}

int32_t SDKDriverBaseC::PageLoop::AppSide::NewZone() {
  if (!loop_.stackOpen) throw int{PIX_ERR_NOPAGE};
  if (!loop_.windowOpen) {
    int32_t state = PIX_STACK_EMPTY;
    if (const int error = AwaitWindow(state)) return error;
    if (state != PIX_STACK_PAGE) throw int{PIX_ERR_NOPAGE};
  }
  loop_.inZone = true;
  // The zone's image tags come ahead of its data.
  while (!loop_.pending && !loop_.windowEnded) {
    if (const int error = InWindow(Next(true))) {
      loop_.pendingError = error;
      break;
    }
  }
  return 0;
}

int32_t SDKDriverBaseC::PageLoop::AppSide::Data(void* pointer) {
  if (!pointer) throw int{PIX_ERR_UNKNOWN};
  auto* data = static_cast<PixData*>(pointer);
  data->count = 0;
  if (!loop_.windowOpen) throw int{PIX_ERR_NOPAGE};
  auto* out = static_cast<uint8_t*>(data->buffer);
  if (!out && data->size > 0) throw int{PIX_ERR_UNKNOWN};
  while (data->count < data->size) {
    if (loop_.pending) {
      auto* piece = static_cast<SDKMsgDataC*>(loop_.pending.get());
      const uint32_t left = piece->Size() - loop_.pendingOffset;
      const uint32_t n = std::min(left, data->size - data->count);
      std::memcpy(out + data->count, piece->Data() + loop_.pendingOffset, n);
      data->count += n;
      loop_.pendingOffset += n;
      if (loop_.pendingOffset >= piece->Size()) loop_.pending.reset();
      continue;
    }
    if (loop_.windowEnded || loop_.pendingError) break;
    // Wait only while nothing has been handed out yet.
    SDKMsgPtr m = Next(data->count == 0);
    if (!m && data->count > 0) break;
    if (const int error = InWindow(std::move(m))) loop_.pendingError = error;
  }
  if (data->count > 0) return 0;
  if (loop_.pendingError) {
    const int error = loop_.pendingError;
    loop_.pendingError = 0;
    return error;
  }
  return loop_.windowEndCode != 0 ? loop_.windowEndCode : PIX_ERR_ENDZONE;
}

int32_t SDKDriverBaseC::PageLoop::AppSide::EndZone() {
  if (loop_.windowOpen && !loop_.windowEnded) SkipWindow();
  loop_.windowOpen = false;
  loop_.inZone = false;
  loop_.pending.reset();
  return 0;
}

int32_t SDKDriverBaseC::ScanMessage(uint16_t message, uint32_t value, void* pointer) {
  (void)value;
  PageLoop::AppSide app(*this);
  switch (message) {
    case PIX_DRV_NSTACK: return app.NewStack();
    case PIX_DRV_STACK: return app.Stack(pointer);
    case PIX_DRV_NPAGE:
    case PIX_DRV_EPAGE:
    case PIX_DRV_SETNEXT: return 0;
    case PIX_DRV_NZONE: return app.NewZone();
    case PIX_DRV_DATA: return app.Data(pointer);
    case PIX_DRV_EZONE: return app.EndZone();
    case PIX_DRV_ESTACK: EndScan(); return 0;
    case PIX_DRV_CANCEL: return SetScanCancel();
    case PIX_DRV_STOP: return SetScanStop();
    default: return 0;
  }
}

bool SDKDriverBaseC::PageTagAnswer(uint16_t message, uint32_t value, void* pointer) {
  const PageLoop& loop = *m_pLoop;
  if (!loop.inZone || !pointer) return false;
  const uint16_t tag = value & 0xFFFF;
  // The barcode tags answer for each barcode of the zone: the index picks
  // the barcode, the length counts them.
  if (tag >= kFirstBarcodeTag && tag <= kLastBarcodeTag) {
    const size_t index = value >> 16;
    switch (message) {
      case PIX_TAG_GET_LENGTH: *static_cast<long*>(pointer) = static_cast<long>(loop.barcodes.size()); return true;
      case PIX_TAG_GET_LONG: {
        if (index >= loop.barcodes.size()) break;
        const auto it = loop.barcodes[index].longs.find(tag);
        if (it == loop.barcodes[index].longs.end()) break;
        *static_cast<long*>(pointer) = it->second;
        return true;
      }
      case PIX_TAG_GET_ASCII: {
        auto* text = static_cast<PixText*>(pointer);
        if (tag != kBarcodeTextTag || index >= loop.barcodes.size() || !text->text || text->size == 0) break;
        const std::string& t = loop.barcodes[index].text;
        const size_t n = std::min<size_t>(t.size(), text->size - 1);
        std::memcpy(text->text, t.data(), n);
        text->text[n] = '\0';
        return true;
      }
      default: break;
    }
  }
  switch (message) {
    case PIX_TAG_GET_LONG: {
      auto it = loop.tagLong.find(tag);
      if (it == loop.tagLong.end()) return false;
      *static_cast<long*>(pointer) = it->second;
      return true;
    }
    case PIX_TAG_GET_RATIONAL: {
      auto it = loop.tagRat.find(tag);
      if (it == loop.tagRat.end()) return false;
      *static_cast<PixRational*>(pointer) = {it->second.Numerator(), it->second.Denominator()};
      return true;
    }
    case PIX_TAG_GET_ASCII: {
      auto it = loop.tagAscii.find(tag);
      if (it == loop.tagAscii.end()) return false;
      auto* text = static_cast<PixText*>(pointer);
      if (!text->text || text->size == 0) return false;
      const size_t n = std::min<size_t>(it->second.size(), text->size - 1);
      std::memcpy(text->text, it->second.data(), n);
      text->text[n] = '\0';
      return true;
    }
    default: return false;
  }
}
