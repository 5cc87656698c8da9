// The image thread's bands.
#include "adjust/ScanThreads.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "adjust/Raw12.h"

namespace {
// Atomic because the user interface may set it while the image thread reads it. The scanner's
// image thread reads it once as it starts, so a new function takes effect with the next run.
std::atomic<PartialLineReport> g_partialLineReport{nullptr};
}  // namespace

void SetPartialLineReport(PartialLineReport report) { g_partialLineReport.store(report); }

PartialLineReport GetPartialLineReport() { return g_partialLineReport.load(); }

std::unique_ptr<CMessageImage> MakeImageBand(CMsgBuffer& buffer, const CSetting& settings) {
  const tagSETTING& s = settings.Record();
  const uint32_t lineBytes = s.lineBytes > 0 ? uint32_t(s.lineBytes) : 0;
  // A line size of zero or less gives no lines, which avoids the division and leaves all bytes in
  // the buffer.
  const uint32_t lines = lineBytes ? buffer.GetSize() / lineBytes : 0;
  const bool duplex = s.duplex != 0;
  const int32_t samples = s.samplesPerPixel > 0 ? s.samplesPerPixel : 1;
  // One line holds its planes one after another.
  uint32_t planeBytes = lineBytes / uint32_t(samples);
  // If the samples do not divide the line evenly, as with 100 bytes and 3 samples, the plane size
  // falls back to the full line and the lines are copied unplaced.
  const bool whole = planeBytes * uint32_t(samples) == lineBytes;
  if (!whole) planeBytes = lineBytes;
  auto band = std::make_unique<CMessageImage>();
  if (!band->Create(s.width * (duplex ? 2 : 1), int32_t(planeBytes), int32_t(lines),
                    s.bitsPerPixel, samples, kPlanesPerLine) ||
      band->dwDataSize < lines * lineBytes)
    return nullptr;
  // PlaceRawLine does not fill a plane: one side at 300 dpi brings 2808 raw bytes but only 2552
  // pixels. The remaining bytes must be zero, not leftovers of memory.
  if (band->dwDataSize) std::memset(band->lpData, 0, band->dwDataSize);

  const bool placed = whole && s.bitsPerPixel == 8 && (s.xResolution == 300 || s.xResolution == 600);
  const RawGeometry g = RawGeometryFor(s.xResolution);
  const uint32_t rawRow = g.steps * (duplex ? 6 : 3);
  const uint32_t imageRow = g.pixels * (duplex ? 2 : 1);
  const uint8_t* src = buffer.GetData();
  for (uint32_t n = 0; n < lines; ++n) {
    uint8_t* dst = band->lpData + size_t(n) * lineBytes;
    const uint8_t* raw = src + size_t(n) * lineBytes;
    // The plane must hold both the raw row that is read and the image row that is written, or
    // placing would run into the next plane or past the line.
    if (placed && planeBytes >= rawRow && planeBytes >= imageRow) {
      for (int32_t p = 0; p < samples; ++p)
        PlaceRawLine(dst + size_t(p) * planeBytes, raw + size_t(p) * planeBytes, s.xResolution,
                     duplex);
    } else {
      std::memcpy(dst, raw, lineBytes);
    }
  }
  const uint32_t used = lines * lineBytes;
  const uint32_t rest = buffer.GetSize() - used;
  // The partial line moves to the front of the buffer, where the next block is appended. With
  // 100-byte lines and 250 bytes, 200 are used and 50 move; memmove allows the ranges to overlap.
  if (rest) std::memmove(buffer.GetData(), buffer.GetData() + used, rest);
  buffer.SetSize(rest);
  return band;
}

int ImageThreadLoop(CMessageQueue& scanQueue, CMessageQueue& imageQueue, CSetting settings,
                    PartialLineReport partialLine) {
  std::unique_ptr<CMsgBuffer> leftover;
  bool announced = false;
  for (;;) {
    // The scan thread always ends with an end marker, so the wait ends.
    std::unique_ptr<CMessage> message = scanQueue.Get(true);
    if (!message) continue;
    switch (message->GetType()) {
      case kMsgBuffer: {
        std::unique_ptr<CMsgBuffer> data(static_cast<CMsgBuffer*>(message.release()));
        if (leftover) {
          // The old size is read before the buffer grows, since it is where the new bytes go: the
          // kept bytes come first in the line. The move below then leaves leftover empty until a
          // new rest is found.
          const uint32_t at = leftover->GetSize();
          leftover->SetSize(at + data->GetSize());
          if (data->GetSize()) std::memcpy(leftover->GetData() + at, data->GetData(), data->GetSize());
          data = std::move(leftover);
        }
        std::unique_ptr<CMessageImage> band = MakeImageBand(*data, settings);
        if (band) {
          if (!announced) {
            announced = true;
            imageQueue.Post(std::make_unique<CMessageLong>(kTagBitsPerPixel, band->nBitsPerSample));
            imageQueue.Post(std::make_unique<CMessageLong>(kTagLineBytes, settings.Record().lineBytes));
          }
          imageQueue.Post(std::move(band));
        }
        // This also keeps the whole block when no band could be made, because MakeImageBand takes
        // lines out of the buffer only after the band exists.
        if (data->GetSize()) leftover = std::move(data);
        break;
      }
      case kMsgPageEnd:
        if (leftover && partialLine) partialLine(leftover->GetSize());
        imageQueue.Post(std::move(message));
        break;
      case kMsgEnd:
        // The end marker is passed on before the thread returns, so that the receiver of the image
        // queue stops waiting too.
        imageQueue.Post(std::move(message));
        return 0;
      case kMsgLong: {
        const auto& value = static_cast<const CMessageLong&>(*message);
        settings.ApplyMessage(value);
        // These two tags are held back and announced again with the next band, so the receiver
        // gets them once per change and right before the data they describe.
        if (value.tag == kTagBitsPerPixel || value.tag == kTagLineBytes)
          announced = false;
        else
          imageQueue.Post(std::move(message));
        break;
      }
      default:
        imageQueue.Post(std::move(message));
        break;
    }
  }
}
