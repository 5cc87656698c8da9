#include "frame_render.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "buffer_pool.h"
#include "platform/thread.h"
#include "scan_state.h"
#include "sensor_layout.h"
#include "side_rows.h"

namespace devsim {
namespace {

// A band is a few hundred kilobytes of lines: small enough that the first
// READ of a page soon has its lines, large enough that handing bands over
// costs nothing next to rendering them.
constexpr size_t kBandBytes = 192 * 1024;
// How far the workers render ahead of the reader: the host's largest READ.
// The ring is rendered again while a READ copies out of it, band by band,
// so more ahead only holds memory: the host reads no faster for it.
constexpr size_t kAheadBytes = 4 * 1024 * 1024;
constexpr unsigned kMostWorkers = 4;
// The workers' name, so that a profile tells the device's work from the
// host's (a new thread inherits its creator's name).
constexpr char kWorkerName[] = "devsim render";
// A frame smaller than this (an adjustment frame, a strip) is rendered as
// it is read: starting threads for it would cost more than they save.
constexpr uint64_t kLeastThreadedBytes = 2 * 1024 * 1024;
// A worker that has not finished a band in this time is not going to; the
// reader then renders the frame's lines itself.
constexpr auto kBandWait = std::chrono::seconds(30);
// A worker waiting for room looks again after this, even unwoken.
constexpr auto kRoomWait = std::chrono::seconds(1);

// Image rows kept before the first line still to be read, and after the
// last line the ring may render: the reader's first line may start a
// square of plain-paper tiles, which is looked at whole.
constexpr int64_t kRowMargin = PlainTiles::kTile + 2;

// A one-sided row of the back chips: their middle, right and left streams
// sit at these places of a two-sided row.
constexpr uint32_t kStreamsPerSide = 3;
constexpr uint32_t kBackStreams[kStreamsPerSide] = {2, 4, 5};

// Sample i of a raw row of 8 bits, or of 12 bits packed two in three bytes.
uint16_t SampleAt(const uint8_t* row, size_t i, uint8_t bits) {
  if (bits != 12) return static_cast<uint16_t>(row[i] << 4);
  const uint8_t* g = row + 3 * (i / 2);
  return static_cast<uint16_t>(i % 2 == 0 ? g[0] | (g[1] & 0x0F) << 8 : g[1] >> 4 | g[2] << 4);
}

// A back-only page: the back chips' streams of the full two-sided row,
// laid out as a one-sided row and cut to the window.
void RenderBackOnly(const Optics& optics, const FrameSource& src, uint32_t first, uint32_t count,
                    uint8_t* out) {
  const RawFormat& format = src.format;
  RawFormat both = format;
  both.duplex = true;
  both.firstPixel = 0;
  both.pixelCount = SensorPixels(format.xResolution);
  const uint64_t sideSamples = both.pixelCount;
  const size_t bothRow = RawRowBytes(both);
  const size_t oneRow = RawRowBytes(format);
  const size_t rows = size_t{count} * (format.colour ? 3 : 1);
  thread_local std::vector<uint8_t> two;
  thread_local std::vector<uint16_t> samples;
  two.resize(rows * bothRow);
  optics.Render(Target::Document, src.sheet.get(), both, first, count, src.adjust.data(),
                src.adjust.size(), src.lamps, two.data(), src.tiles.get());
  samples.resize(format.pixelCount);
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* row = two.data() + r * bothRow;
    for (size_t i = 0; i < samples.size(); ++i) {
      const uint64_t s = uint64_t{format.firstPixel} + i;
      if (s >= sideSamples) {
        samples[i] = 0;  // beyond the sensor's end
        continue;
      }
      const uint64_t at =
          2 * kStreamsPerSide * (s / kStreamsPerSide) + kBackStreams[s % kStreamsPerSide];
      samples[i] = SampleAt(row, static_cast<size_t>(at), format.bits);
    }
    PackSamples(samples.data(), samples.size(), format.bits, out + r * oneRow);
  }
}

// The source with its sheet's squares, made here when it came without.
FrameSource WithTiles(FrameSource source) {
  if (source.sheet && (!source.tiles || source.tiles->sheet != source.sheet))
    source.tiles = std::make_shared<const SheetTiles>(source.sheet);
  return source;
}

}  // namespace

std::shared_ptr<const Sheet> ShareSheet(Sheet&& sheet) {
  return std::shared_ptr<Sheet>(new Sheet(std::move(sheet)), [](Sheet* s) {
    RecycleSheet(*s);
    delete s;
  });
}

void RecycleSheet(Sheet& sheet) {
  GiveBuffer(std::move(sheet.front.rgb));
  GiveBuffer(std::move(sheet.back.rgb));
}

void RenderFrameLines(const Optics& optics, const FrameSource& src, uint32_t first,
                      uint32_t count, uint8_t* out) {
  if (count == 0) return;
  if (src.backOnly) return RenderBackOnly(optics, src, first, count, out);
  optics.Render(src.target, src.sheet.get(), src.format, first, count, src.adjust.data(),
                src.adjust.size(), src.lamps, out, src.tiles.get());
}

unsigned FrameRenderWorkers() {
  // The processors this process may run on, less the one the reader runs on.
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return static_cast<unsigned>(std::clamp(cpus - 1, 1, static_cast<int>(kMostWorkers)));
}

FrameRender::FrameRender(const Optics& optics, FrameSource source, uint32_t first, uint32_t lines,
                         unsigned workers)
    : optics_(optics),
      source_(WithTiles(std::move(source))),
      first_(first),
      lines_(lines),
      lineBytes_(RawLineBytes(source_.format)) {
  if (lines_ <= first_ || lineBytes_ == 0) return;
  const uint32_t toRender = lines_ - first_;
  bandLines_ = static_cast<uint32_t>(std::clamp<size_t>(kBandBytes / lineBytes_, 1, toRender));
  bands_ = (toRender + bandLines_ - 1) / bandLines_;
  bandBytes_ = size_t{bandLines_} * lineBytes_;
  slots_ = static_cast<uint32_t>(std::clamp<size_t>(kAheadBytes / bandBytes_, 1, bands_));
  ring_ = TakeBuffer(size_t{slots_} * bandBytes_);
  ready_.assign(slots_, -1);
  HoldRows();
  // The reader renders the first band itself when no worker has yet.
  unsigned count = std::min<unsigned>(workers, bands_ - 1);
  if (uint64_t{toRender} * lineBytes_ < kLeastThreadedBytes) count = 0;
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i)
    threads_.emplace_back([this] {
      platform::SetCurrentThreadName(kWorkerName);
      Work();
    });
}

FrameRender::~FrameRender() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  GiveBuffer(std::move(ring_));
}

bool FrameRender::RendersWith(const uint8_t* adjust, size_t size, const LampFaults& lamps) const {
  return source_.lamps == lamps && source_.adjust.size() == size &&
         (size == 0 || std::memcmp(source_.adjust.data(), adjust, size) == 0);
}

void FrameRender::HoldRows() {
  const Sheet* sheet = source_.sheet.get();
  if (!sheet || source_.target != Target::Document) return;
  // A back-only page is rendered from both sides' rows.
  const int sides = source_.format.duplex || source_.backOnly ? 2 : 1;
  // The lines rendered at once at most: the ring's bands and the one read.
  const uint32_t window = (slots_ + 1) * bandLines_;
  for (int s = 0; s < sides; ++s) {
    const SheetSide& side = s == 0 ? sheet->front : sheet->back;
    if (!side.rows) continue;
    int64_t lo = 0, hi = 0;
    SideRowsRead(*sheet, s, source_.format, first_, first_ + window - 1, &lo, &hi);
    const int64_t rows = hi - lo + 1 + 2 * kRowMargin;
    side.rows->Hold(static_cast<uint32_t>(std::min<int64_t>(rows, UINT32_MAX)));
    rows_[s] = side.rows;
  }
  ReleaseRows(first_);
}

void FrameRender::ReleaseRows(uint32_t line) {
  for (int s = 0; s < 2; ++s) {
    if (!rows_[s]) continue;
    int64_t lo = 0, hi = 0;
    SideRowsRead(*source_.sheet, s, source_.format, line, line, &lo, &hi);
    rows_[s]->Release(static_cast<uint32_t>(std::clamp<int64_t>(lo - kRowMargin, 0, UINT32_MAX)));
  }
}

void FrameRender::RenderBand(uint32_t b, uint8_t* out) const {
  const uint32_t line = first_ + b * bandLines_;
  RenderFrameLines(optics_, source_, line, std::min(bandLines_, lines_ - line), out);
}

void FrameRender::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_ && next_ < bands_) {
    if (!Claimable(next_)) {
      changed_.wait_for(lock, kRoomWait);
      continue;
    }
    const uint32_t b = next_++;
    lock.unlock();
    RenderBand(b, Slot(b));
    lock.lock();
    ready_[b % slots_] = b;
    changed_.notify_all();
  }
}

void FrameRender::Copy(uint64_t offset, size_t n, uint8_t* out) {
  thread_local std::vector<uint8_t> spare;  // a band rendered outside the ring
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    const auto line = static_cast<uint32_t>(at / lineBytes_);
    if (line < first_ || line >= lines_) {
      // A line this render does not hold is rendered here on its own.
      const uint64_t lineEnd = (uint64_t{line} + 1) * lineBytes_;
      const size_t part = static_cast<size_t>(std::min<uint64_t>(n - done, lineEnd - at));
      spare.resize(lineBytes_);
      RenderFrameLines(optics_, source_, line, 1, spare.data());
      std::memcpy(out + done, spare.data() + (at - (lineEnd - lineBytes_)), part);
      done += part;
      continue;
    }
    const uint32_t b = (line - first_) / bandLines_;
    const uint32_t bandLine = first_ + b * bandLines_;
    const uint64_t bandStart = uint64_t{bandLine} * lineBytes_;
    const uint64_t bandEnd = bandStart + uint64_t{std::min(bandLines_, lines_ - bandLine)} * lineBytes_;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, bandEnd - at));

    const uint8_t* lines = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    if (b < released_ || b >= released_ + slots_ || stop_) {
      // Outside the ring (a read that went back, or a render given up):
      // rendered here.
      lock.unlock();
      spare.resize(bandEnd - bandStart);
      RenderBand(b, spare.data());
      lines = spare.data();
    } else if (ready_[b % slots_] == b) {
      lines = Slot(b);
    } else if (b >= next_) {
      next_ = b + 1;
      lock.unlock();
      RenderBand(b, Slot(b));
      lock.lock();
      ready_[b % slots_] = b;
      changed_.notify_all();
      lines = Slot(b);
    } else {
      const auto deadline = std::chrono::steady_clock::now() + kBandWait;
      while (ready_[b % slots_] != b &&
             changed_.wait_until(lock, deadline) != std::cv_status::timeout) {
      }
      if (ready_[b % slots_] == b) {
        lines = Slot(b);
      } else {
        // The workers are given up: the rest of the frame is rendered here.
        stop_ = true;
        lock.unlock();
        changed_.notify_all();
        spare.resize(bandEnd - bandStart);
        RenderBand(b, spare.data());
        lines = spare.data();
      }
    }
    if (lock.owns_lock()) lock.unlock();
    std::memcpy(out + done, lines + (at - bandStart), take);
    done += take;
    if (at + take == bandEnd) {
      // The image rows of the lines read make room for those of the band
      // the ring takes next, before a worker may claim it. Only this
      // thread moves released_.
      if (b >= released_) ReleaseRows(first_ + (b + 1) * bandLines_);
      std::lock_guard<std::mutex> guard(mutex_);
      if (b >= released_ && !stop_) {
        if (ready_[b % slots_] == b) ready_[b % slots_] = -1;
        released_ = b + 1;
      }
      changed_.notify_all();
    }
  }
}

}  // namespace devsim
