// The read loop: each data request of the kit hands out the next piece of a page, from a page
// buffer or read from the scanner in transfer units; the page's end ends the request with PIX_ERR_ENDZONE.
// Beside it: the scanner-state flags, and checks that the page buffers match the scanner's data.
#include "flow/ReadLoop.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/AutoColor.h"
#include "core/ErrorTable.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "TovClassLib/ImageInfo.h"

namespace {

// A data message's payload: 1 MiB.
constexpr uint32_t kDataMessageBytes = 0x100000;
constexpr uint32_t kTransferModeRaw = 0;
constexpr uint32_t kReadLoopTransferModeJpeg = 128;
// The page-processing kinds.
constexpr int kPageDone = 0;
constexpr int kPageProcessAgain = 600;
constexpr long kScanSideUnset = 32;
// What the generic driver answers for a model's operation.
// Source names of the throw trace lines.
constexpr const char* kReadLoopSourceScanReadData = "ScanReadData";

// Turns a signed 64-bit size into an unsigned byte count: zero and negative values become 0, and
// anything above INT32_MAX stays at INT32_MAX, so a size that is not yet known or is too large
// cannot wrap round in the later 32-bit sums.
uint32_t SaturatedBytes(int64_t value) {
  if (value <= 0) return 0;
  return value > INT32_MAX ? uint32_t{INT32_MAX} : static_cast<uint32_t>(value);
}

// True when a and b are the same ratio.
bool SameRatio(const SDKRatC& a, const SDKRatC& b) {
  // Cross-multiplied in 64 bits, so that equal ratios in different terms match without rounding:
  // 17/2 and 34/4 both give 68.
  return int64_t{a.Numerator()} * b.Denominator() == int64_t{b.Numerator()} * a.Denominator();
}

}  // namespace

// --- Scanner-state flags.

void SDK_DRIVERC::AllReset(uint16_t setMask, uint16_t clearMask) {
  // Bit i of a mask stands for m_ScannerState[i]. Bits are set first and cleared second, so a bit
  // present in both masks ends up cleared.
  DriverMembersC& m = *m_pMembers;
  for (int i = 0; i < 16; ++i)
    if (setMask & (1u << i)) m.m_ScannerState[i] = 1;
  // A newly sent scan invalidates what was planned for both sides; with bSetUp at 0 the read path
  // can plan a side's transfer again.
  if (setMask & kStateScanSent) m.m_TransferUnit[0].bSetUp = m.m_TransferUnit[1].bSetUp = 0;
  for (int i = 0; i < 16; ++i)
    if (clearMask & (1u << i)) m.m_ScannerState[i] = 0;
  if (clearMask & kStateScanSent) m.m_bSheetFed = 0;
  if (clearMask == kStateAll) WriteTrace("****AllReset State****");
}

// With several bits in the mask the answer is true as soon as one of those flags is set, not when
// all of them are. An empty mask gives false.
bool SDK_DRIVERC::ScannerStateFlag(uint16_t mask) const {
  for (int i = 0; i < 16; ++i)
    if ((mask & (1u << i)) && m_pMembers->m_ScannerState[i]) return true;
  return false;
}

bool SDK_DRIVERC::CurrentSideIsFront() const { return m_pMembers->m_bCurrentSideFront != 0; }

// --- Page buffers.

void SDK_DRIVERC::PageBufferReset(bool front, bool back) {
  // Rewinds the chosen sides and takes back their last-piece mark, so that serving starts from the
  // top. Erasing a page is a separate step: callers that want the data gone call Reset on the
  // buffer first. A side without a buffer is passed over.
  DriverMembersC& m = *m_pMembers;
  for (CScanDataBuffer* buffer :
       {front ? m.m_pPageFrontImageBuffer.get() : nullptr,
        back ? m.m_pPageBackImageBuffer.get() : nullptr}) {
    if (!buffer) continue;
    buffer->SetPointer(0);
    buffer->Fields().bLastPiece = 0;
  }
}

// Turns a failed allocation into a null result with PIX_ERR_NOMEM in error. On success error is
// left as it was, so callers initialise it themselves and test the pointer.
std::unique_ptr<SDKMsgDataC> SDK_DRIVERC::NewDataMessage(int* error) {
  try {
    return std::make_unique<SDKMsgDataC>(kDataMessageBytes);
  } catch (const std::bad_alloc&) {
    if (error) *error = PIX_ERR_NOMEM;
    return nullptr;
  }
}

// Copies the next piece of a held page into a new message and returns its size. The buffer's own
// offset marks the progress between requests, and bLastPiece tells the caller that nothing more
// will follow. Failures are thrown as int codes, before the message pointer is changed.
uint32_t SDK_DRIVERC::ServeBufferedPage(CScanDataBuffer* buffer, SDKMsgPtr* message) {
  if (!buffer || !message) throw int{PIX_ERR_UNKNOWN};
  int error = 0;
  std::unique_ptr<SDKMsgDataC> data = NewDataMessage(&error);
  if (!data) throw int{PIX_ERR_NOMEM};
  DriverMembersC& m = *m_pMembers;
  CScanDataBuffer::PageFields& fields = buffer->Fields();
  const uint32_t capacity = data->Capacity();
  const uint32_t offset = buffer->GetOffset();
  const uint32_t held = buffer->GetSize() > offset ? buffer->GetSize() - offset : 0;
  uint32_t size = 0;
  if (m.m_dwTransferMode == kReadLoopTransferModeJpeg) {
    // JPEG data have no line structure to respect, so the message is simply filled. Data that fit
    // exactly count as the last piece, which spares an empty message afterwards.
    size = held <= capacity ? held : capacity;
    if (held <= capacity) fields.bLastPiece = 1;
    if (size) buffer->Read(data->Data(), size);
  } else if (m.m_dwTransferMode == kTransferModeRaw) {
    const uint32_t line = fields.dwBytesPerLine;
    // The line size divides the held byte count below, so a raw page without one cannot be served.
    if (line == 0) throw int{PIX_ERR_UNKNOWN};
    // Every line goes out at the transfer line size the image tags
    // announced, padded when the held lines are shorter.
    const uint32_t transfer = std::max<uint32_t>(SaturatedBytes(m.m_lTransferWidthSync), line);
    const long samples = std::max(1L, SamplesPerPixel.GetLongValue(0));
    const uint32_t block = transfer * static_cast<uint32_t>(samples);
    // The line count is kept to a multiple of the samples per pixel, so that a group of lines is
    // not split between messages. With a transfer line of 1000 bytes, 3 samples and a capacity of
    // 1048576, the block is 3000 bytes, 349 blocks fit, and 1047 lines go out.
    uint32_t lines = block <= capacity ? (capacity / block) * block / transfer : 0;
    if (lines == 0) throw int{PIX_ERR_NOMEM};
    // Whole lines only: bytes after the last full line are not handed out. When the remaining
    // lines just fill the message, this is already the last piece.
    const uint32_t heldLines = held / line;
    if (heldLines <= lines) {
      fields.bLastPiece = 1;
      lines = heldLines;
    }
    // Short lines are placed at the transfer spacing, and the memset leaves zeros in the gaps.
    // With held lines of 100 bytes and a transfer line of 104, line i starts at i * 104 and its
    // bytes 100 to 103 stay zero.
    if (transfer != line) {
      std::memset(data->Data(), 0, size_t{lines} * transfer);
      for (uint32_t i = 0; i < lines; ++i) buffer->Read(data->Data() + size_t{i} * transfer, line);
    } else if (lines) {
      buffer->Read(data->Data(), lines * line);
    }
    size = lines * transfer;
  } else {
    throw int{PIX_ERR_SOFTWARE};
  }
  data->SetSize(size);
  *message = std::move(data);
  return size;
}

// Does not return: it ends by throwing PIX_ERR_ENDZONE, the kit's sign that the page is complete.
// The caller must therefore have queued the last piece already, and the page count and the
// processing marks are brought up to date before the throw.
void SDK_DRIVERC::EndOfBufferedPage(bool front, bool back, CScanDataBuffer* buffer) {
  DriverMembersC& m = *m_pMembers;
  if (buffer) buffer->Reset();
  PageBufferReset(front, back);
  WriteTrace("ScanReadData PIX_ERR_ENDZONE");
  // With TagSpreadSize on, the end of the front page finishes the back as well, so its buffer is
  // emptied too and is not served as a page of its own.
  if (TagSpreadSize.GetLongValue(0) != 0 && front) {
    if (m.m_pPageBackImageBuffer) m.m_pPageBackImageBuffer->Reset();
    PageBufferReset(false, true);
  }
  ++m.m_nReadPageCount;
  PageProcessingDone(kPageDone);
  WriteTrace("ScanReadData PIX_ERR_ENDZONE");
  throw int{PIX_ERR_ENDZONE};
}

// --- Transfer sizes.

void SDK_DRIVERC::TransferUnitSetup(TransferUnitRecord* record, bool front) {
  // Plans how a side's image is divided into READs. When the size is known the pieces are counted
  // in advance; otherwise bLengthOpen is set, the piece count is 0 and reading goes on until the
  // scanner reports the end of the medium.
  DriverMembersC& m = *m_pMembers;
  const DriverMembersC::WindowImageRecord& window = front ? m.m_FrontWindowImage : m.m_BackWindowImage;
  record->totalBytes = SaturatedBytes(window.bufferSize);
  record->bytesPerLine = SaturatedBytes(window.lineBytes);
  record->bytesRead = 0;
  const uint32_t most = MaxTransferLength();
  const uint32_t total = record->totalBytes;
  // With automatic sizing the window's size counts as known only once the side's size notice has
  // come in.
  const bool sizeKnown = TagAutoSize.GetLongValue(0) == 0 || m.m_ScanArea[front ? 0 : 1].bSizeNotice;
  if (m.m_dwTransferMode != kReadLoopTransferModeJpeg && !m_pDevice->IsSimulated() && sizeKnown) {
    record->bLengthOpen = 0;
    if (most < total) {
      const uint32_t line = record->bytesPerLine;
      // Pieces are cut at line ends where a line fits in one transfer. For 2500000 bytes in lines
      // of 1000 with a limit of 1048576, a piece is 1048000 bytes, there are 3 pieces, and the
      // last holds 404000.
      const uint32_t piece = line && line <= most ? (most / line) * line : most;
      record->pieceBytes = piece;
      record->pieces = (total + piece - 1) / piece;
      record->lastPieceBytes = total % piece ? total % piece : line;
    } else {
      record->pieceBytes = record->lastPieceBytes = total;
      record->pieces = 1;
    }
  } else {
    record->bLengthOpen = 1;
    // The lowest bit is masked off to keep the open-length transfer an even number of bytes.
    const uint32_t piece = std::min(most, m.m_NoDefinitionTransferBytes) & ~1u;
    record->pieceBytes = record->lastPieceBytes = piece;
    record->pieces = 0;
  }
  record->piecesLeft = record->pieces;
}

// Returns count unchanged for a virtual scanner, for JPEG and whenever the size is known.
// Otherwise it cuts count to whole lines and rounds up to a multiple of 4, which can pass count by
// up to 3 bytes: a count and line of 303 give 304. ScanReadDataProc limits the result to the
// message's capacity.
uint32_t SDK_DRIVERC::ReadSizeAdjust(uint32_t count) {
  DriverMembersC& m = *m_pMembers;
  const bool front = CurrentSideIsFront();
  if (m.UsedVirtualScanner || m.m_dwTransferMode == kReadLoopTransferModeJpeg ||
      TagAutoSize.GetLongValue(0) == 0 || m.m_ScanArea[front ? 0 : 1].bSizeNotice)
    return count;
  // While the length is open a READ ends on a whole line.
  const TransferUnitRecord& unit = m.m_TransferUnit[front ? 0 : 1];
  const uint32_t line = unit.bytesPerLine;
  if (line == 0 || count < line) return count;
  uint32_t adjusted = ((count / line) * line + 3) & ~3u;
  // Nothing of the side read yet and no piece planned: the sheet is
  // measured before its first READ, and the READ kept off the line's end.
  if (unit.piecesLeft == 0 && unit.bytesRead == 0) {
    DetectSizeBeforeScan();
    // Moves the length by 4 bytes, upwards if that still fits in count. A count of 10000 with
    // lines of 300 gives 9900 and then 9904; a count of 9900 gives 9896.
    adjusted = adjusted + 4 > count ? adjusted - 4 : adjusted + 4;
  }
  return adjusted;
}

uint32_t SDK_DRIVERC::MaxTransferLength() {
  DriverMembersC& m = *m_pMembers;
  // Zero means the limit has not been asked for yet. The answer is kept for later calls, and a
  // result of zero or less is replaced by the size of a data message.
  if (m.m_MaxTransferBytes == 0) {
    const int most = GetMaxTransfer(0);
    m.m_MaxTransferBytes = most > 0 ? static_cast<uint32_t>(most) : kDataMessageBytes;
  }
  return m.m_MaxTransferBytes;
}

// This implementation refuses every size with PIX_ERR_NOTSUPPORTED, so a scanner read that gets
// here with no transfer record set up goes no further.
void SDK_DRIVERC::PageTransferCalc(uint32_t /*messageSize*/) {
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
}

// Fills the message with as many READs as count needs. Returns true when a READ failed for
// whatever reason, the end of the page included, so the caller must look at status to tell the two
// apart. The message's size is set to the bytes actually received.
bool SDK_DRIVERC::ReadRound(SDKMsgDataC* message, uint32_t count, int* status, uint32_t unit) {
  DriverMembersC& m = *m_pMembers;
  if (GetWriteLog() != 0)
    TraceFormat("ReadRound  pTemp=0x%08x  trnByteCount=%d  lTransferByteCount=%d",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(message->Data())),
                static_cast<int>(count), static_cast<int>(unit));
  *status = 0;
  count = std::min(count, message->Capacity());
  const uint32_t most = MaxTransferLength();
  const uint32_t step = m.m_dwTransferUnit ? m.m_dwTransferUnit : 1;
  uint32_t size = 0;
  bool ended = false;
  message->SetSize(0);
  while (size < count) {
    const uint32_t remaining = count - size;
    // A full-length READ is rounded down to the transfer unit; the final one takes just what is
    // left. For a count of 1000000, a limit of 262144 and a unit of 1000, three READs of 262000
    // are followed by one of 214000.
    uint32_t length = remaining < most ? remaining : (most / step) * step;
    // A transfer unit larger than the limit rounds down to 0, which would keep the loop from
    // advancing.
    if (length == 0) length = std::min(remaining, most);
    int error = 0;
    if (ReadImageData(message->Data() + size, length, &error) == 0) {
      size += length;
      continue;
    }
    *status = error;
    // The end of the medium can still deliver data: the residual is what the scanner did not send.
    // A READ of 65536 with a residual of 60000 adds 5536 bytes. The clamp keeps an odd residual
    // from moving size backwards or past the request. Other errors add nothing.
    if (error == PIX_ERR_END_OF_MEDIUM) {
      const int64_t got = int64_t{length} - m.m_nResidualCount;
      size += static_cast<uint32_t>(std::clamp<int64_t>(got, 0, length));
    }
    ended = true;
    break;
  }
  message->SetSize(size);
  if (*status == PIX_ERR_END_OF_MEDIUM) {
    if (ScannerStateFlag(kStateReSampleScanSent | kStateWindowsSetAgain))
      AllReset(0, kStateReSampleScanSent | kStateWindowsSetAgain);
    EndOfPageCleanup(true, true, true);
  }
  return ended;
}

// Only checks its input: a missing message, or for kind 0 a TagReadPage outside 0 to 7, throws
// PIX_ERR_UNKNOWN. It is called before the message is queued, so a rejected piece does not reach
// the kit.
void SDK_DRIVERC::SplitPageBySide(SDKMsgDataC* message, bool /*last*/, bool /*keepFront*/,
                                  bool /*keepBack*/, int kind) {
  if (!message) throw int{PIX_ERR_UNKNOWN};
  if (kind == 0 && (TagReadPage.GetLongValue(0) > 7 || TagReadPage.GetLongValue(0) < 0))
    throw int{PIX_ERR_UNKNOWN};
  // Each side arrives from the scanner as a page of its own (data
  // arrangement 4): every arrangement leaves the data as they are.
}

// Limits a READ to whole lines that will still fit after WidenReadLines has padded them. With
// count and capacity 1000, lines of 100 and padded lines of 104, 10 lines could be read but only 9
// fit widened, so the result is 900. If not even one line fits, count comes back unchanged.
uint32_t WholeLineReadBytes(uint32_t count, uint32_t capacity, const PageTransferRecord& record) {
  const uint32_t line = record.unitBytes;
  if (line == 0) return count;
  const uint32_t padded = std::max(record.paddedLineBytes, line);
  const uint32_t lines = std::min(count / line, capacity / padded);
  return lines ? lines * line : count;
}

// In place from the last line down, so that no line is overwritten before
// it has moved; the spare bytes repeat the line's last pixel, so that the
// page's right edge does not grow a stripe.
void WidenReadLines(SDKMsgDataC* message, const PageTransferRecord& record) {
  const uint32_t line = record.unitBytes, padded = record.paddedLineBytes;
  if (!message || padded == 0 || line == 0 || padded <= line) return;
  // Whole lines only; a partial line at the end is dropped by the final SetSize when lines are
  // widened.
  const uint32_t lines = std::min(message->Size() / line, message->Capacity() / padded);
  uint8_t* data = message->Data();
  const uint32_t pixel = record.pixelBytes && record.pixelBytes <= line ? record.pixelBytes : 0;
  for (uint32_t i = lines; i-- > 0;) {
    uint8_t* to = data + size_t{i} * padded;
    std::memmove(to, data + size_t{i} * line, line);
    // Each spare byte copies the one a pixel earlier, which keeps the channels in order. With a
    // 6-byte line, 8 padded and 3-byte pixels, byte 6 takes byte 3 and byte 7 takes byte 4.
    // Without a usable pixel size the spare bytes are zero.
    for (uint32_t b = line; b < padded; ++b) to[b] = pixel ? to[b - pixel] : 0;
  }
  message->SetSize(lines * padded);
}

// --- The data request.

int SDK_DRIVERC::ScanReadDataProc(SDKMsgPtr& /*message*/, long argument) {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ScanReadData START");
  m.m_nReadArgument = argument;
  if (IsTwainBridge() && m.m_bTwainExecBatchSep && !m.m_bTwainBatchSepDone) {
    // The batch separation reports through an exception. It is marked as done before the rethrow,
    // so that the next data request does not run it again.
    try {
      TwainExecBatchSep(true);
    } catch (int) {
      m_bTwainBatchSepRequest = m.m_bTwainExecBatchSep;
      AfterTwainBatchSep();
      m.m_bTwainBatchSepDone = 1;
      m.m_bTwainExecBatchSep = 0;
      throw;
    }
  }
  MeasureAheadonpagescanByScanReadData();

  // Automatic colour detection: a window whose image does not fit the
  // page's decision is dropped, the kit told to skip it.
  if (DetectPageType.GetLongValue(0) != 0 && m.m_pAutoColor) {
    if (IsPageTypePending()) {
      WriteTrace("ScanReadData ImageSkip ID Send");
      // The skip notice must be queued before the throw, since PIX_ERR_ENDZONE ends the request
      // for a page of which no image data are sent.
      QueuePutBuffer(&m.m_qScan, std::make_unique<SDKMsgTagLongC>(kTagImageSkip, 1));
      WriteTrace("ScanReadData ImageSkip ID Send END");
      m.m_pAutoColor->MarkSkipped();
      PageProcessingDone(0);
      WriteTrace("ScanReadData ImageSkip Proc END");
      ThrowTraced(__FILE__, __LINE__, PIX_ERR_ENDZONE);
    }
    QueuePutBuffer(&m.m_qScan, std::make_unique<SDKMsgTagLongC>(kTagImageSkip, 0));
    m.m_pAutoColor->MarkDelivered();
  }

  // A page held in a page buffer is handed out from there.
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  CScanDataBuffer* held = nullptr;
  bool heldFront = false;
  // The front is looked at first, so when both sides hold a page the back waits until the front is
  // no longer marked as held.
  if (front && front->Fields().bHeldPage) {
    held = front;
    heldFront = true;
  } else if (back && back->Fields().bHeldPage) {
    held = back;
  }
  if (held) {
    CScanDataBuffer::PageFields& fields = held->Fields();
    // The page is still in its attached image object and is copied into the buffer on first use.
    // The pending mark goes only after a successful write, and the line size is taken over because
    // raw serving divides the page by it.
    if (fields.bPendingObject) {
      const CImageInfo* image = held->AttachedImage<CImageInfo>();
      if (!image || !image->GetPtr())
        ThrowTraced(kReadLoopSourceScanReadData, heldFront ? 1010 : 1022, PIX_ERR_SOFTWARE);
      try {
        held->Write(image->GetPtr(), image->Size(), true);
      } catch (int code) {
        TraceFormat("%s(%d) : %s->Write throw %d (LastError = %d)", kReadLoopSourceScanReadData,
                    heldFront ? 1010 : 1022,
                    heldFront ? "pM->m_pPageFrontImageBuffer" : "pM->m_pPageBackImageBuffer", code,
                    errno);
        throw;
      }
      fields.dwBytesPerLine = static_cast<uint32_t>(image->LineBytes());
      fields.bPendingObject = 0;
    }
    SDKMsgPtr piece;
    ServeBufferedPage(held, &piece);
    // Queued before the end-of-page call, which throws and would otherwise lose the last piece.
    if (piece) QueuePutBuffer(PageQueue(), std::move(piece));
    if (fields.bLastPiece) EndOfBufferedPage(heldFront, !heldFront, held);
    WriteTrace("ScanReadData END");
    return 0;
  }

  // Otherwise one READ pass from the scanner.
  const bool sideFront = CurrentSideIsFront();
  TransferUnitRecord& side = m.m_TransferUnit[sideFront ? 0 : 1];
  if (!m.m_TransferRecord.bSetUp && !side.bSetUp) {
    TransferUnitSetup(&side, sideFront);
    side.bSetUp = 1;
  }
  int error = 0;
  std::unique_ptr<SDKMsgDataC> data = NewDataMessage(&error);
  if (!data) ThrowTraced(kReadLoopSourceScanReadData, 286, PIX_ERR_NOMEM);
  if (!m.m_TransferRecord.bSetUp) {
    PageTransferCalc(data->Capacity());
    m.m_TransferRecord.bSetUp = 1;
  }
  uint32_t size = m.m_TransferRecord.readBytes;
  // The last piece in one READ, when the message holds it.
  if (side.piecesLeft <= 1 && side.lastPieceBytes <= data->Capacity() && m_pDevice->Worker() &&
      m_pDevice->ReadyState())
    size = side.lastPieceBytes;
  size = std::min(ReadSizeAdjust(size), data->Capacity());
  // While the length is open a READ is a message's worth of bytes, not of
  // lines.
  if (side.bLengthOpen && m.m_dwTransferMode == kTransferModeRaw)
    size = WholeLineReadBytes(size, data->Capacity(), m.m_TransferRecord);
  data->SetSize(size);
  int status = 0;
  const bool ended = ReadRound(data.get(), size, &status, m.m_TransferRecord.unitBytes);

  // Counted before widening, because totalBytes is in the scanner's line size and the padding was
  // not read from it.
  side.bytesRead += data->Size();
  WidenReadLines(data.get(), m.m_TransferRecord);
  const uint32_t remaining = side.totalBytes > side.bytesRead ? side.totalBytes - side.bytesRead : 0;
  // The plan is recomputed from what really arrived, as READs may be shorter than planned. Of
  // 2500000 bytes with 2080000 read, 420000 remain: one piece of 1048000 covers them, and a last
  // piece planned at 404000 is raised to 420000.
  side.piecesLeft = side.pieceBytes ? (remaining + side.pieceBytes - 1) / side.pieceBytes : 0;
  if (side.piecesLeft == 1 && side.lastPieceBytes < remaining)
    side.lastPieceBytes = (remaining + 1) & ~1u;

  const bool duplex = m.m_bDuplex != 0;
  if (!ended) {
    if (duplex) SplitPageBySide(data.get(), false, true, true, 0);
    QueuePutBuffer(PageQueue(), std::move(data));
    WriteTrace("ScanReadData END");
    return 0;
  }
  side.bSetUp = 0;
  // A real error is thrown before anything is queued, so the data of this pass are dropped with
  // the message.
  if (status != PIX_ERR_END_OF_MEDIUM) throw int{status};

  side.piecesLeft = side.pieces;
  side.bytesRead = 0;
  const uint32_t unit = m.m_TransferRecord.unitBytes;
  // A raw page ends on a whole line, measured in the padded size once lines have been widened.
  // With lines of 100, 1050 bytes become 1000.
  if (m.m_dwTransferMode == kTransferModeRaw && unit) {
    const uint32_t whole = m.m_TransferRecord.paddedLineBytes ? m.m_TransferRecord.paddedLineBytes : unit;
    data->SetSize(data->Size() - data->Size() % whole);
  }
  if (duplex) SplitPageBySide(data.get(), true, true, true, 0);
  QueuePutBuffer(PageQueue(), std::move(data));
  if (duplex) {
    if (front) front->Reset();
    if (front) front->SetPointer(0);
    if (back) back->SetPointer(0);
    if (TagReadPage.GetLongValue(0) == 1) PageBufferReset(false, true);
    PageBufferReset(true, false);
  }
  // The next page computes its own transfer record.
  m.m_TransferRecord.bSetUp = 0;
  ++m.m_nReadPageCount;
  PageProcessingDone(kPageDone);
  WriteTrace("ScanReadData PIX_ERR_ENDZONE");
  throw int{PIX_ERR_ENDZONE};
}

// --- The scanner's kept data.

bool SDK_DRIVERC::DataErase() {
  DriverMembersC& m = *m_pMembers;
  ImageParameterSnapshot& now = m.m_NowImageParameter;
  now.samplesPerPixel = SamplesPerPixel.GetLongValue(0);
  now.bitsPerSample = BitsPerSample.GetLongValue(0);
  now.modeEx = ModeEx.GetLongValue(0);
  now.xResolution = XResolution.GetRatValue(0).ToLong();
  now.width = ImageWidthInch.GetRatValue(0);
  now.length = ImageLengthInch.GetRatValue(0);
  now.nScanSide = ScanSide.GetLongValue(0);
  now.scanAhead = ScanAhead.GetLongValue(0);
  now.spreadSize = TagSpreadSize.GetLongValue(0);
  now.rotationPage = TagRotationPage.GetLongValue(0);
  now.preScan = TagPreScan.GetLongValue(0);
  now.deleteHole = TagDeleteHole.GetLongValue(0);
  now.windowCountFront = WindowCountFront.GetLongValue(0);
  now.windowCountBack = WindowCountBack.GetLongValue(0);
  now.recognizeDirection = RecognizeDirection.GetLongValue(0);
  now.barcodeReading = BarAutoReadFront.GetLongValue(0) != 0 || BarAutoReadBack.GetLongValue(0) != 0;
  now.patchcodeEnable = PatchcodeEnable.GetLongValue(0);
  now.compression = m.m_nCompression;
  const ImageParameterSnapshot& last = m.m_LastImageParameter;
  TraceFormat("DataErase pM->m_NowImageParameter.nScanSide = %d", static_cast<int>(now.nScanSide));
  TraceFormat("DataErase pM->m_LastImageParameter.nScanSide = %d", static_cast<int>(last.nScanSide));
  bool changed = true;
  // Switching preScan on counts as a change, switching it off does not. If all else matches, the
  // scan side decides, except that a stored side of kScanSideUnset does not count as different.
  if (SameRatio(now.width, last.width) && SameRatio(now.length, last.length) &&
      now.modeEx == last.modeEx && now.xResolution == last.xResolution &&
      now.scanAhead == last.scanAhead && now.spreadSize == last.spreadSize &&
      now.rotationPage == last.rotationPage && (last.preScan != 0 || now.preScan == 0) &&
      now.deleteHole == last.deleteHole && now.windowCountFront == last.windowCountFront &&
      now.windowCountBack == last.windowCountBack &&
      now.recognizeDirection == last.recognizeDirection &&
      now.barcodeReading == last.barcodeReading && now.patchcodeEnable == last.patchcodeEnable &&
      now.compression == last.compression)
    changed = last.nScanSide != kScanSideUnset && last.nScanSide != now.nScanSide;
  m.m_LastImageParameter = now;
  return changed;
}

// With check set, nothing is erased unless DataErase finds changed settings, and that call also
// replaces the stored ones. Without check the chosen sides are emptied unconditionally.
void SDK_DRIVERC::DataEraseSides(bool check, bool front, bool back) {
  DriverMembersC& m = *m_pMembers;
  const bool ok = check ? DataErase() : true;
  if (front && ok) {
    WriteTrace("DataErase  -->>  Front Data Erase");
    if (m.m_pPageFrontImageBuffer) m.m_pPageFrontImageBuffer->Reset();
    PageBufferReset(true, false);
  }
  if (back && ok) {
    WriteTrace("DataErase  -->>  Back Data Erase");
    if (m.m_pPageBackImageBuffer) m.m_pPageBackImageBuffer->Reset();
    PageBufferReset(false, true);
  }
  if (check && ok) ObjectPosition(0);
}

void SDK_DRIVERC::FillPageErrorHooks(CommandErrorHooks& hooks) {
  // The hooks capture this driver by pointer, so they must not be called after it is destroyed.
  hooks.clearFlagRecord = [this] { ClearFlagRecord(); };
  // A side's page that a jam or a double feed cut short must not reach the
  // application in part: what was read of it goes.
  hooks.discardPageData = [this](bool back) { DataEraseSides(false, !back, back); };
  hooks.clearPageSides = [this] { m_pMembers->m_PageProcessingSet.Clear(); };
}

void SDK_DRIVERC::DataEraseIfChanged() {
  if (!DataErase()) return;
  DriverMembersC& m = *m_pMembers;
  // Called without check because DataErase above has already stored the new settings; asking again
  // would find no change and leave the old pages in place.
  DataEraseSides(false, true, true);
  m.m_ReSamplingState = {};
  m.m_PatchCode = {};
  m.m_DeskewInfo[0] = m.m_DeskewInfo[1] = DeskewInfo{};
  ClearDirectionResult();
  InitializeScanner();
}

// Any kind other than kPageProcessAgain is treated as a normal finish. The work applies to the
// current side, so it must be called before the driver moves on to the other one.
void SDK_DRIVERC::PageProcessingDone(int kind) {
  DriverMembersC& m = *m_pMembers;
  const bool front = CurrentSideIsFront();
  if (kind == kPageProcessAgain) {
    // The side's page is processed again: its mark, and what was found on
    // the page it had.
    (front ? m.m_PageProcessingSet.front : m.m_PageProcessingSet.back) = 0;
    if (TagAutoSize.GetLongValue(0) == 0) {
      m.m_ScanArea[front ? 0 : 1] = DriverMembersC::AutoSizeRecord{};
    } else if (TagAutoSizeMedthod.GetLongValue(0) != 0 && ScanAhead.GetLongValue(0) == 0) {
      m.m_PageProcessInfo.Clear();
      m.m_PageProcessingSet.ResetAreas();
    }
    // The page that takes the dropped one's place has its own direction.
    if (RecognizeDirection.GetLongValue(0) != 0) ClearDirectionResult();
    if (TagSpreadSize.GetLongValue(0) != 0) {
      m.m_DeskewInfo[0] = m.m_DeskewInfo[1] = DeskewInfo{};
      ResetSpreadSides();
    } else {
      m.m_DeskewInfo[front ? 0 : 1] = DeskewInfo{};
    }
    return;
  }
  // The side's processing ends with its last window.
  const long window = CurrentWindow();
  const long absolute = window < 0 ? -window : window;
  const long last = front ? WindowCountFront.GetLongValue(0) : WindowCountBack.GetLongValue(0);
  // Window numbers may be negative and are compared by size. With two front windows, window 1
  // leaves the side's mark standing, while 2, -2 or 0 clears it.
  if (absolute == 0 || absolute == last) {
    WriteTrace(front ? "Front Page Processing Done" : "Back Page Processing Done");
    (front ? m.m_PageProcessingSet.front : m.m_PageProcessingSet.back) = 0;
  }
  // The next sheet's sides are measured anew.
  if (TagSpreadSize.GetLongValue(0) != 0) ResetSpreadSides();
}
