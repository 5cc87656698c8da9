// A frame's raw lines rendered ahead of the host's READs, on worker
// threads, in bands of lines. The host's reading never waits for more than
// the band it needs, and the workers never run further ahead than a bounded
// ring of bands; what a READ returns is what rendering its lines at the
// READ gives, byte for byte.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devsim/sheet.h"
#include "optics.h"
#include "plain_tiles.h"
#include "sensor_model.h"

namespace devsim {

// What a frame's lines are rendered from. The device renders with the
// adjust data and the lamps as they are at each READ: a render lasts as
// long as they stay as they were when it started.
struct FrameSource {
  Target target = Target::Document;
  std::shared_ptr<const Sheet> sheet;  // null: no sheet in the path
  // The sheet's plain squares; a render makes them when they are not given.
  std::shared_ptr<const SheetTiles> tiles;
  RawFormat format;
  bool backOnly = false;  // one side, read by the back chips
  std::vector<uint8_t> adjust;
  LampFaults lamps;
};

// A sheet shared by the frame and the threads that render it; its images'
// memory goes back to the buffer pool when the last of them lets go.
std::shared_ptr<const Sheet> ShareSheet(Sheet&& sheet);
// The images' memory of a sheet that leaves the device, back to the pool.
void RecycleSheet(Sheet& sheet);

// Renders `count` lines from line `first` of a frame into `out`.
void RenderFrameLines(const Optics& optics, const FrameSource& source, uint32_t first,
                      uint32_t count, uint8_t* out);

// How many threads render a frame besides the one that reads it.
unsigned FrameRenderWorkers();

class FrameRender {
 public:
  // Renders lines `first` to `lines` - 1 of the frame. `workers` threads
  // render ahead of the reader; with none, each line is rendered when it is
  // read.
  FrameRender(const Optics& optics, FrameSource source, uint32_t first, uint32_t lines,
              unsigned workers = FrameRenderWorkers());
  // Stops the workers; a band they are rendering is finished first.
  ~FrameRender();
  FrameRender(const FrameRender&) = delete;
  FrameRender& operator=(const FrameRender&) = delete;

  // Whether the render's lines are what these settings give.
  bool RendersWith(const uint8_t* adjust, size_t size, const LampFaults& lamps) const;

  // Copies bytes [offset, offset + n) of the frame (counted from its line 0)
  // into `out`. Reads go forward: an offset is never before the end of the
  // previous copy's last whole line, nor before line `first`.
  void Copy(uint64_t offset, size_t n, uint8_t* out);

 private:
  void Work();
  // With the lock held: whether band b may be claimed now.
  bool Claimable(uint32_t b) const { return b < bands_ && b < released_ + slots_; }
  void RenderBand(uint32_t b, uint8_t* out) const;
  // The sides whose rows are decoded as they are read: how many rows the
  // ring's lines read at once, and that lines before `line` are read.
  void HoldRows();
  void ReleaseRows(uint32_t line);
  uint8_t* Slot(uint32_t b) { return ring_.data() + size_t{b % slots_} * bandBytes_; }

  const Optics& optics_;
  const FrameSource source_;
  const uint32_t first_, lines_;
  const size_t lineBytes_;
  uint32_t bandLines_ = 1, bands_ = 0, slots_ = 1;
  size_t bandBytes_ = 0;
  std::vector<uint8_t> ring_;  // slots_ bands; band b in slot b % slots_
  SideRowsRef rows_[2];  // per side, when decoded as read

  std::mutex mutex_;  // guards next_, released_, ready_ and stop_
  std::condition_variable changed_;
  uint32_t next_ = 0;      // the first band no thread has claimed
  uint32_t released_ = 0;  // bands before it are read and their slots free
  std::vector<int64_t> ready_;  // per slot: the band whose lines it holds, -1 none
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace devsim
