// The driver process's handlers and the commands it answers: the finished
// page and its results are read here, pumping the output queue while the
// edit thread has not yet delivered them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/TovBuffer.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "pipeline/TovDriverProcess.h"
#include "vscan/exports.h"

namespace {

CTovTraceLog& TovDriverProcessCommandsTrace() { return CTovTraceLog::Instance(); }

constexpr int kOk = 0;
constexpr int kErrorNoPage = -5000;

constexpr const char kRegValueResampling[] = "Resampling";

const char* SideName(int side) { return side == FRONT ? "front" : "back"; }
const char* SideTitle(int side) { return side == FRONT ? "Front" : "Back"; }
const char* SideUpper(int side) { return side == FRONT ? "FRONT" : "BACK"; }

// A debug dump of a copy of `raster`; the original stays as it is.
void DumpCopy(CTovImageRaster& raster, const char* name) {
  // The copy is what SaveBitmap gets. When the copy cannot be made, no dump is written and the
  // caller is not told, so a failed dump never stops a scan.
  CTovImageRaster copy;
  if (copy.Copy(raster)) copy.SaveBitmap(name);
}

}  // namespace

// Example with 100 bytes in a complete store: a read of 60 leaves 40 and a read of 40 leaves 0,
// both with the page still complete. The next read, of 60 say, returns 0 and clears the flag, so
// the driver gets its end of page there.
size_t CTovStoreImage::Read(void* destination, size_t count) {
  const size_t before = GetSize();
  size_t done = 0;
  // A list gives up one piece at a time.
  while (done < count) {
    const size_t got = Consume(static_cast<uint8_t*>(destination) + done, count - done);
    // Consume giving nothing means that the store has run dry. Without this exit, a request larger
    // than the store would loop for ever.
    if (got == 0) break;
    done += got;
  }
  // Compares with the size before the read, because afterwards an exact read and a short one both
  // leave the store at 0. A read of 0 bytes from an empty store counts as exact and changes
  // nothing.
  if (GetSize() == 0 && count != before) SetComplete(false);
  return done;
}

// In a resampling scan both sides are kept and the driver picks one through the settings, so the
// side of the last message says nothing about the one being asked for.
int CTovDriverProcess::WorkingSide() const {
  return m_ScanSetting->IsReSampling() ? m_ScanSetting->m_ResamplingSide : m_Side;
}

void CTovDriverProcess::NotifyError(int error) const {
  if (m_NotifyError) m_NotifyError(error, m_NotifyContext);
}

// Stores no sense data itself. Callers set the sense first, so that it is already in place when
// the callback runs.
int CTovDriverProcess::Fail(int error) const {
  NotifyError(error);
  return error;
}

// The flag makes the waiting commands fail; it stays set until OnImageStart or Reset clears it.
// The leading :: is needed because this method hides the free function of the same name.
void CTovDriverProcess::SetMemoryError() {
  m_bError = true;
  if (!::SetMemoryError(*m_SenseData))
    TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::OnImageData memory error");
}

// When the block is shorter than the request, the tail of the buffer keeps what it held: a 16-byte
// block read with length 64 writes 16 bytes and leaves 48 alone. The test for 0 keeps memcpy from
// being given a null pointer.
void CTovDriverProcess::CopyBlock(const CTovReadData& block, void* buffer, uint32_t length) {
  const auto bytes = block.Bytes();
  const size_t count = std::min<size_t>(length, bytes.size());
  if (count != 0) std::memcpy(buffer, bytes.data(), count);
}

bool CTovDriverProcess::ZeroBlock(CTovReadData& block, uint32_t length) {
  const std::vector<uint8_t> zeros(length, 0);
  return length == 0 || block.Copy(zeros.data(), zeros.size());
}

// Gives null for a message that carries something else. OnPointer passes that on to Set, which
// then empties the slot instead of keeping the previous result.
std::unique_ptr<CTovReadData> CTovDriverProcess::TakeResult(CTovMsg& message) {
  auto* block = dynamic_cast<CTovTagPtrMsg<CTovReadData>*>(&message);
  return block ? block->Take() : nullptr;
}

// An error belongs to its page, so the next page starts without it. The end flag is not touched
// here; only Reset takes that back.
void CTovDriverProcess::OnImageStart(TovMsgPtr) {
  for (int side = 0; side < kSides; ++side) {
    m_ResamplingImageRaster[side].SetType(rst::LISTBUFFER);
    m_ImageBuffer[side].SetType(rst::LISTBUFFER);
  }
  m_bError = false;
}

// Runs inside Dispatch, called by the command that is waiting for data. The piece is taken out of
// its message: a normal scan adds it straight to the page that READ serves, while a resampling
// scan collects it per side for ReceiveResamplingImage or OnImageDone to pick up. A message
// without a raster changes nothing.
void CTovDriverProcess::OnImageData(TovMsgPtr message) {
  TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::OnImageData start");
  auto* image = dynamic_cast<CTovImgMsg*>(message.get());
  std::unique_ptr<CTovImageRaster> piece = image ? image->Take() : nullptr;
  if (piece && m_ScanSetting->IsReSampling()) {
    TovDriverProcessCommandsTrace().Printf("Resampling Scan");
    if (!m_ScanSetting->IsComplexedDuplexImageScanner()) {
      TovDriverProcessCommandsTrace().Printf(
          "CTovDriverProcess::OnImageData m_ScanSetting.IsComplexedDuplexImageScanner() Failed");
    } else if (m_Side == FRONT) {
      TovDriverProcessCommandsTrace().Printf("m_ImageBuffer[FRONT].Put(image)");
      if (!m_ImageBuffer[FRONT].Put(piece)) {
        TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::OnImageData memory error");
        SetMemoryError();
      }
    } else {
      TovDriverProcessCommandsTrace().Printf("m_ImageBuffer[BACK].Put(image)");
      if (piece->Seek(0, SEEK_SET) && !m_ImageBuffer[BACK].Put(piece)) {
        TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::OnImageData memory error");
        SetMemoryError();
      }
    }
    // Only for the trace: this is the side the driver asked for, which may differ from the side
    // the piece was just filed under.
    const int side = m_ScanSetting->m_ResamplingSide == FRONT ? FRONT : BACK;
    TovDriverProcessCommandsTrace().Printf("resampling trace : side = %s, length = %d",
                                           SideName(side), m_ImageBuffer[side].ImageInfo().lines);
  } else if (piece) {
    TovDriverProcessCommandsTrace().Printf("Normal Scan");
    if (!m_ImageRaster.PutContent(*piece)) {
      TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::OnImageData memory error");
      SetMemoryError();
    }
  }
  TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::OnImageData end");
}

// Completes the side named by the last scan-side message. The complete flag is what ends the waits
// in raw_ReadImage and ReceiveResamplingImage, so it is set only after the remaining pieces have
// reached the store.
void CTovDriverProcess::OnImageDone(TovMsgPtr) {
  const int side = m_Side == FRONT ? FRONT : BACK;
  if (m_ScanSetting->IsReSampling()) {
    CTovStoreImage& store = m_ResamplingImageRaster[side];
    // A RESCAN that re-samples the pieces as they come has already moved
    // them into the store; the raw page is complete all the same.
    if (m_ImageBuffer[side].GetSize() != 0) {
      // An empty store takes over the collected pieces whole. One that already has data gets them
      // appended, which keeps the order of the page.
      if (store.GetSize() == 0)
        m_ImageBuffer[side].MoveTo(store);
      else if (!store.PutContent(m_ImageBuffer[side]))
        SetMemoryError();
    }
    store.SetComplete(true);
  } else {
    m_ImageRaster.SetComplete(true);
  }
  // Results that came before this message are dropped, so a later read of them waits for new ones.
  // The margin result has one slot for both sides and goes whichever side is done. Colour results
  // stay until the next front side begins.
  m_AutoSizeResult[side].Release();
  m_AutoSizeAdjusted[side] = false;
  m_MarginResult.Release();
}

// Pages that were not read by now are lost. A command that was waiting finds the end flag set and
// reports an error rather than serving an empty page.
void CTovDriverProcess::OnBatchDone(TovMsgPtr) {
  bool discarded = m_ImageRaster.SetSize(0);
  for (CTovStoreImage& store : m_ResamplingImageRaster) {
    store.SetComplete(false);
    // SetSize stands on the left of && on purpose: the other way round, one failure would skip
    // emptying the stores that follow.
    discarded = store.SetSize(0) && discarded;
  }
  m_ImageRaster.SetComplete(false);
  if (!discarded)
    TovDriverProcessCommandsTrace().Printf("error : CTovDriverProcess::OnBatchDone(CTovMsg *pMsg)");
  m_bEnd = true;
}

// Replaces the driver's sense data with those of the message. m_Extra lies outside the copied
// bytes and has to be carried over separately. The end and error flags are left as they are.
void CTovDriverProcess::OnError(TovMsgPtr message) {
  auto* error = dynamic_cast<CTovErrorMsg*>(message.get());
  if (!error) return;
  const auto bytes = error->GetSenseData().Bytes();
  m_SenseData->Copy(bytes.data(), bytes.size());
  m_SenseData->m_Extra = error->GetSenseData().m_Extra;
}

void CTovDriverProcess::OnNextInformation(TovMsgPtr) {}

// Files the result under the current side, so the scan-side message has to arrive before the
// results it applies to.
void CTovDriverProcess::OnPointer(TovMsgPtr message) {
  auto* tag = dynamic_cast<CTovTagMsg*>(message.get());
  if (!tag) return;
  const int side = m_Side == FRONT ? FRONT : BACK;
  switch (tag->GetTagId()) {
    case TOV_AUTO_SIZE_RESULT:
      m_AutoSizeResult[side].Set(TakeResult(*message));
      // A new result comes with its uly not yet corrected. Were the flag left set,
      // ReadAutoSizeResult would hand it out without taking the top margin off.
      m_AutoSizeAdjusted[side] = false;
      break;
    case TOV_MARGIN_RESULT: m_MarginResult.Set(TakeResult(*message)); break;
    case TOV_DETECT_COLOR_OR_GRAY_RESULT: m_ColorOrGrayResult[side].Set(TakeResult(*message)); break;
    default: break;
  }
}

// Sets the side under which later pieces, results and page ends are filed. Values other than 0 and
// 1 leave it as it is.
void CTovDriverProcess::OnTagLong(TovMsgPtr message) {
  auto* tag = dynamic_cast<CTovTagLongMsg*>(message.get());
  if (!tag || tag->GetTagId() != TOV_SCAN_SIDE) return;
  if (tag->GetLong() == 0) {
    m_Side = FRONT;
    // A new page begins: the last page's colour decisions are stale.
    for (auto& result : m_ColorOrGrayResult) result.Release();
  } else if (tag->GetLong() == 1) {
    m_Side = BACK;
  }
}

// A resampling scan does not wait here: both the raw page and the resampled one must already be
// complete, which MakeResampledImage brings about. After the short read that ends the page, a
// further read is therefore a sequence error until the image is made again.
int CTovDriverProcess::ReadImage(void* buffer, uint32_t length) {
  if (m_ScanSetting->IsReSampling()) {
    const int side = m_ScanSetting->m_ResamplingSide == FRONT ? FRONT : BACK;
    if (!m_ResamplingImageRaster[side].IsComplete() || !m_ImageRaster.IsComplete()) {
      SetSequenceError(*m_SenseData);
      return kTovErrCheckCondition;
    }
  }
  return raw_ReadImage(buffer, length);
}

int CTovDriverProcess::raw_ReadImage(void* buffer, uint32_t length) {
  // With 50000 bytes held and 65536 asked for, this goes on dispatching until enough pieces have
  // come or OnImageDone completes the page. A length of 0 is met at once.
  DispatchUntil([&] { return m_ImageRaster.GetSize() >= length || m_ImageRaster.IsComplete(); });
  // Tested before the end flag, because the sense stored with the error must not be overwritten by
  // a sequence error.
  if (m_bError) return kTovErrCheckCondition;
  if (m_bEnd) {
    TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::raw_ReadImage ---> IsEnd() error");
    SetSequenceError(*m_SenseData);
    return kTovErrCheckCondition;
  }
  const size_t read = m_ImageRaster.Read(buffer, length);
  if (read == length) return kOk;
  // The driver learns the length of the last block from the residue: a page with 50000 bytes left,
  // read with 65536, delivers 50000 and reports 15536. The normal end of a page thus comes back as
  // a check condition, with the data already in the buffer.
  if (!SetInformationBytes(*m_SenseData, static_cast<uint32_t>(length - read))) {
    TovDriverProcessCommandsTrace().Printf(
        "CTovDriverProcess::raw_ReadImage !m_SenseData.SetInformationBytes(dwDataLen - "
        "dwReadSize)");
    return kTovErrBadCommand;
  }
  return Fail(kTovErrCheckCondition);
}

// Without auto size for the driver no result is waited for, and the answer is all zeros.
int CTovDriverProcess::ReadAutoSizeResult(void* buffer, uint32_t length) {
  if (!m_ScanSetting->IsAutoSize(DRIVER)) {
    if (length != 0) std::memset(buffer, 0, length);
    return kOk;
  }
  const int side = WorkingSide() == FRONT ? FRONT : BACK;
  // Both results are needed, since the position in one is corrected by the margin in the other.
  // They may arrive in either order.
  DispatchUntil([&] { return m_AutoSizeResult[side] && m_MarginResult; });
  if (m_bError) return Fail(kTovErrCheckCondition);
  if (m_bEnd) {
    SetNoPaperError(*m_SenseData);
    return Fail(kTovErrCheckCondition);
  }
  // The fields are read unsigned but hold signed values. With a top of -30 and a uly of 100,
  // m_TopMargin becomes 30 and uly becomes 130.
  const auto top = static_cast<int32_t>(m_MarginResult->GetDataContent(CTovReadData::MarginTop));
  m_ScanSetting->m_TopMargin = top < 0 ? -top : top;
  // The correction is written into the stored result, so it may be made only once. In the example
  // above, a second read would otherwise answer 160.
  if (!m_AutoSizeAdjusted[side]) {
    const auto uly = static_cast<int32_t>(m_AutoSizeResult[side]->GetDataContent(CTovReadData::uly));
    m_AutoSizeResult[side]->SetDataContent(CTovReadData::uly, static_cast<uint32_t>(uly - top));
    m_AutoSizeAdjusted[side] = true;
  }
  CopyBlock(*m_AutoSizeResult[side], buffer, length);
  return kOk;
}

int CTovDriverProcess::ReadMarginResult(void* buffer, uint32_t length) {
  DispatchUntil([&] { return static_cast<bool>(m_MarginResult); });
  if (m_bError) return Fail(kTovErrCheckCondition);
  if (m_bEnd) {
    SetNoPaperError(*m_SenseData);
    return Fail(kTovErrCheckCondition);
  }
  CopyBlock(*m_MarginResult, buffer, length);
  return kOk;
}

// Waits for the working side only, but answers with whatever both sides have. A side without a
// result keeps its zeros.
int CTovDriverProcess::ReadColorOrGrayResult(void* buffer, uint32_t length) {
  const int side = WorkingSide() == FRONT ? FRONT : BACK;
  DispatchUntil([&] { return static_cast<bool>(m_ColorOrGrayResult[side]); });
  if (m_bError) {
    SetNoPaperError(*m_SenseData);
    return Fail(kTovErrCheckCondition);
  }
  CTovReadData block;
  if (!ZeroBlock(block, length)) return Fail(kTovErrBadCommand);
  for (int from = 0; from < kSides; ++from) {
    if (!m_ColorOrGrayResult[from]) continue;
    // Each side owns two neighbouring fields, the one named here and the one after it. Only these
    // are copied, so one side's block cannot overwrite the other's answer.
    const int isColor = from == FRONT ? CTovReadData::FrontColorOrGray : CTovReadData::BackColorOrGray;
    block.SetDataContent(isColor, m_ColorOrGrayResult[from]->GetDataContent(isColor));
    block.SetDataContent(isColor + 1, m_ColorOrGrayResult[from]->GetDataContent(isColor + 1));
  }
  CopyBlock(block, buffer, length);
  return kOk;
}

// A page already complete is answered without dispatching. Otherwise the start of a page is
// enough, or bytes in one of the stores; the rest of the page is waited for by the reads.
int CTovDriverProcess::WaitNextPage() {
  if (m_ImageRaster.IsComplete()) return kOk;
  while (!IsEnd()) {
    if (Dispatch() == TOV_MSG_IMAGE_START || m_ImageRaster.GetSize() != 0 ||
        m_ResamplingImageRaster[FRONT].GetSize() != 0 || m_ResamplingImageRaster[BACK].GetSize() != 0)
      return kOk;
  }
  // An error takes precedence over the end of the batch, so that running out of paper is reported
  // only when nothing went wrong.
  return Fail(!m_bError && m_bEnd ? kErrorNoPage : kTovErrCheckCondition);
}

int CTovDriverProcess::Discard(const void* parameter, size_t length) {
  const CTovDiscardData data(parameter, length);
  const int side = data.GetDataContent(CTovDiscardData::Side) != 0 ? BACK : FRONT;
  TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::Discard(%s) start", SideUpper(side));
  CTovStoreImage& store = m_ResamplingImageRaster[side];
  // An empty store means that the page is still on its way. Discarding at once would let it arrive
  // afterwards and be taken for the next page.
  if (store.GetSize() == 0) {
    DispatchUntil([&] { return store.GetSize() != 0; });
    if (m_bError) {
      SetNoPaperError(*m_SenseData);
      return Fail(kTovErrCheckCondition);
    }
  }
  store.SetComplete(false);
  if (!store.SetSize(0)) {
    TovDriverProcessCommandsTrace().Printf(
        "CTovDriverProcess::Discard m_ResamplingImageRaster[side].Discard() failed.");
    return kTovErrBadCommand;
  }
  // The resampled page was made from the raw one just dropped, so it goes too, and ReadImage
  // refuses until a new one has been made.
  m_ImageRaster.SetComplete(false);
  if (!m_ImageRaster.SetSize(0)) {
    TovDriverProcessCommandsTrace().Printf(
        "CTovDriverProcess::Discard m_ImageRaster.Discard() failed.");
    return kTovErrBadCommand;
  }
  TovDriverProcessCommandsTrace().Printf("CTovDriverProcess::Discard end");
  return kOk;
}

// Takes one of two ways. While the raw page is still coming in, ReceiveResamplingImage resamples
// it along the way; once it is complete, the stored page is resampled in one call. Either way the
// result ends in m_ImageRaster, where ReadImage finds it.
int CTovDriverProcess::MakeResampledImage() {
  const int side = m_ScanSetting->m_ResamplingSide == FRONT ? FRONT : BACK;
  CTovStoreImage& raw = m_ResamplingImageRaster[side];
  if (!raw.IsComplete()) {
    const int result = ReceiveResamplingImage();
    if (result != kOk) {
      TovDriverProcessCommandsTrace().Printf("error :ReceiveResamplingImage Failed(%s)",
                                             SideUpper(side));
      return result;
    }
    return raw.GetSize() != 0 ? kOk : kTovErrHandlerThrew;
  }
  if (!m_ResamplingFilter) {
    TovDriverProcessCommandsTrace().Printf("error :m_ResamplingFilter->Resample Failed");
    return kTovErrBadCommand;
  }
  CTovImageRaster result;
  if (!result.SetType(rst::LISTBUFFER)) {
    TovDriverProcessCommandsTrace().Printf(
        "CTovDriverProcess::MakeResampledImage() tmp.SetType(LISTBUFFER) failed.");
    return kTovErrBadCommand;
  }
  // The value is both switch and counter: 0 writes no dumps, while 3 gives
  // "beforeResamplingFront[03].bmp" and its counterpart, then stores 4. It moves on only after the
  // resampling succeeded, so a failed attempt's number is used again.
  const uint32_t dump = ReadRegDword(m_RegKey, kRegValueResampling, 0);
  char name[64];
  if (dump != 0) {
    std::snprintf(name, sizeof name, "beforeResampling%s[%02u].bmp", SideTitle(side), dump);
    DumpCopy(raw, name);
  }
  const int resampled = m_ResamplingFilter->Resample(result, raw);
  if (resampled != kOk) {
    TovDriverProcessCommandsTrace().Printf("error :m_ResamplingFilter->Resample Failed");
    return resampled;
  }
  if (dump != 0) {
    std::snprintf(name, sizeof name, "afterResampling%s[%02u].bmp", SideTitle(side), dump);
    DumpCopy(result, name);
    WriteRegDword(dump + 1, kRegValueResampling, m_RegKey);
  }
  // The old page is given up only now, with the new one ready, so a failed resampling leaves it as
  // it was. The flag is cleared first and set again after the move, so it does not vouch for an
  // empty page.
  m_ImageRaster.SetComplete(false);
  if (!m_ImageRaster.SetSize(0)) {
    TovDriverProcessCommandsTrace().Printf(
        "error :CTovDriverProcess::MakeResampledImage() m_ImageRaster.Discard() failed.");
    return kTovErrBadCommand;
  }
  result.MoveTo(m_ImageRaster);
  m_ImageRaster.SetComplete(true);
  return kOk;
}

// Dispatches and resamples in turn until OnImageDone marks the raw page complete. The front is
// worked piece by piece on two threads; the back goes through the filter as a whole.
int CTovDriverProcess::ReceiveResamplingImage() {
  const int side = m_ScanSetting->m_ResamplingSide == FRONT ? FRONT : BACK;
  if (!m_ResamplingFilter) {
    TovDriverProcessCommandsTrace().Printf("error :m_ResamplingFilter->Resample Failed");
    return kTovErrBadCommand;
  }
  const uint32_t dump = ReadRegDword(m_RegKey, kRegValueResampling, 0);
  char name[64];
  CTovImageRaster before;
  CTovImageRaster after;
  int32_t status = FIRST_IMAGE;
  // A piece still on the filter's second thread when this returns early is
  // waited for and dropped.
  struct Drain {
    CTovFilter& filter;
    ~Drain() {
      // Uses its own raster and flag because finished and handed are declared after drain and are
      // already destroyed when this runs.
      CTovImageRaster dropped;
      bool out = false;
      filter.FinishPipelined(dropped, &out);
    }
  } drain{*m_ResamplingFilter};
  CTovImageRaster finished;
  bool handed = false;
  // Appends a finished piece to the page for READ. The dump copy has to come first, and finished
  // is emptied afterwards so that it can receive the next piece.
  const auto takeFinished = [&] {
    TovDriverProcessCommandsTrace().Printf("CTovFilter::Resample(piece) width = %d, height=%d",
                                           finished.ImageInfo().width, finished.ImageInfo().lines);
    if (dump != 0) {
      CTovImageRaster copy;
      if (copy.Copy(finished)) after.PutContent(copy);
    }
    const bool put = m_ImageRaster.PutContent(finished);
    finished.SetSize(0);
    if (!put)
      TovDriverProcessCommandsTrace().Printf(
          "CTovDriverProcess::ReceiveResamplingImage m_ImageRaster.PutContent(tmp) Failed");
    return put;
  };
  while (!m_ResamplingImageRaster[side].IsComplete()) {
    if (IsEnd()) {
      // Only the end of the batch needs a sense set here; after an error the one stored with it
      // must stay.
      if (m_bEnd) SetSequenceError(*m_SenseData);
      return Fail(kTovErrCheckCondition);
    }
    if (Dispatch() != TOV_MSG_IMAGE) continue;
    if (side == FRONT) {
      // The message may have carried a piece of the back side, which leaves nothing new here.
      if (m_ImageBuffer[FRONT].GetSize() == 0) continue;
      CTovImageRaster work;
      // The filter gets a copy, because the raw piece itself must reach the raw store unfiltered
      // for a later RESCAN with other settings.
      if (!work.Copy(m_ImageBuffer[FRONT])) {
        TovDriverProcessCommandsTrace().Printf("error :CTovImageRaster::Copy Failed");
        return Fail(kTovErrHandlerThrew);
      }
      if (dump != 0) {
        CTovImageRaster copy;
        if (copy.Copy(work)) before.PutContent(copy);
      }
      if (status == FIRST_IMAGE) m_ResamplingFilter->PrepareResample(work, false);
      // The piece's steps from the resolution conversion on run on the
      // filter's second thread while this one waits for and cuts the next;
      // the piece before comes back finished.
      if (!m_ResamplingFilter->PipelinedFilter(work, status, DRIVER, RESAMPLING, FRONT, finished, &handed)) {
        TovDriverProcessCommandsTrace().Printf(
            "CTovFilter::Resample(piece) raw_NormalFilter(image, imageStatus, DRIVER, RESAMPLING, "
            "side) failed");
        TovDriverProcessCommandsTrace().Printf("error :m_ResamplingFilter->Resample Failed");
        return kTovErrBadCommand;
      }
      status = MIDLE_IMAGE;
      // Moves the raw piece on, so that the next pass sees only new data and OnImageDone has
      // nothing left to add.
      if (!m_ResamplingImageRaster[FRONT].PutContent(m_ImageBuffer[FRONT])) {
        TovDriverProcessCommandsTrace().Printf(
            "CTovDriverProcess::ReceiveResamplingImage "
            "m_ResamplingImageRaster[FRONT].PutContent(m_ImageBuffer[FRONT]) Failed");
        return kTovErrBadCommand;
      }
      // The results lag one piece behind. With three pieces, the first call hands back nothing,
      // the second piece 1 and the third piece 2; piece 3 comes from FinishPipelined below.
      if (handed && !takeFinished()) return kTovErrBadCommand;
    } else {
      CTovImageRaster result;
      if (!result.SetType(rst::LISTBUFFER)) {
        TovDriverProcessCommandsTrace().Printf(
            "CTovDriverProcess::ReceiveResamplingImage tmp.SetType(LISTBUFFER) Failed");
        return kTovErrBadCommand;
      }
      if (dump != 0) {
        std::snprintf(name, sizeof name, "beforeResamplingBack[%02u].bmp", dump);
        DumpCopy(m_ImageBuffer[BACK], name);
      }
      const int resampled = m_ResamplingFilter->Resample(result, m_ImageBuffer[BACK]);
      if (resampled != kOk) {
        TovDriverProcessCommandsTrace().Printf("error :m_ResamplingFilter->Resample Failed");
        return resampled;
      }
      if (dump != 0) {
        std::snprintf(name, sizeof name, "afterResamplingBack[%02u].bmp", dump);
        DumpCopy(result, name);
        WriteRegDword(dump + 1, kRegValueResampling, m_RegKey);
      }
      // The back buffer was resampled as a whole, so its result replaces the page instead of being
      // appended to it.
      m_ImageRaster.SetSize(0);
      result.MoveTo(m_ImageRaster);
    }
  }
  if (side == FRONT) {
    // The piece still on the second thread must be appended before the filter is asked for its
    // remainder, or the end of the page would be out of order.
    if (!m_ResamplingFilter->FinishPipelined(finished, &handed)) {
      TovDriverProcessCommandsTrace().Printf("error :m_ResamplingFilter->Resample Failed");
      return kTovErrBadCommand;
    }
    if (handed && !takeFinished()) return kTovErrBadCommand;
    CTovImageRaster rest;
    const int resampled = m_ResamplingFilter->Resample(rest, LAST_IMAGE);
    if (resampled != kOk) {
      TovDriverProcessCommandsTrace().Printf("error :m_ResamplingFilter->Resample Failed");
      return resampled;
    }
    // The filter may have nothing left over, which is no failure.
    if (rest.GetSize() != 0 && !m_ImageRaster.PutContent(rest)) {
      TovDriverProcessCommandsTrace().Printf(
          "CTovDriverProcess::ReceiveResamplingImage m_ImageRaster.PutContent(tmp) in second time "
          "Failed");
      return kTovErrBadCommand;
    }
    if (dump != 0) {
      std::snprintf(name, sizeof name, "beforeResamplingFront[%02u].bmp", dump);
      before.SaveBitmap(name);
      std::snprintf(name, sizeof name, "afterResamplingFront[%02u].bmp", dump);
      after.SaveBitmap(name);
      WriteRegDword(dump + 1, kRegValueResampling, m_RegKey);
    }
  }
  // Set last, on the successful path only, because ReadImage takes this flag as leave to serve the
  // resampled page.
  m_ImageRaster.SetComplete(true);
  return kOk;
}
