// Paper movement: OBJECT POSITION loads, feeds in and ejects sheets, STOP
// BATCH ends a batch. Feeding is where paper faults show.
#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kObjectPosition = 0x31;
constexpr uint8_t kStopBatch = 0xD8;
constexpr uint8_t kPositionFunctionMask = 0x07;
constexpr uint8_t kUnload = 0;
constexpr uint8_t kLoad = 1;
constexpr uint8_t kAbsolutePosition = 2;
constexpr uint8_t kEject = 4;  // also what clears the state an error left
// The service tool's feed: the sheet comes into the measuring position and
// stays there, not scanned, for measurements with the paper in the path,
// until an eject takes it out.
constexpr uint8_t kFeedIn = 5;

// A load feeds or checks: a sheet already waiting at the scan position,
// not yet read, stays there; otherwise the page being read, if any, leaves
// the path and the next sheet comes.
void LoadSheet(Engine& e, Command& cmd) {
  if (e.scan.loadedSheet && !e.scan.frame) return;
  e.scan.frame.reset();
  FeedSheet(e, cmd);
}

// An adjustment scan reads the references inside the device; a sheet
// loaded before it never moved, so the unload that ends the adjustment
// leaves it waiting for its own scan.
void Unload(Engine& e) {
  ScanState& s = e.scan;
  const bool adjusting = !s.windowList.empty() && s.windowList[0] >= kFixedLitWindow;
  std::optional<Sheet> waiting;
  if (adjusting) waiting.swap(s.loadedSheet);
  EndBatch(e, BatchPhase::Idle);
  if (!waiting) return;
  s.loadedSheet = std::move(waiting);
  e.state.sheetLoaded = true;
}

// After a jam or a double feed the eject clears the state the error left,
// and only that: the path was cleared by hand, and a sheet loaded since
// for the next scan stays where it waits. Otherwise the sheet in the path
// leaves and the batch is over.
void Eject(Engine& e) {
  if (e.faults.paperErrorLeft) {
    e.faults.paperErrorLeft = false;
    return;
  }
  EndBatch(e, BatchPhase::Idle);
  ReleaseHeldSheet(e);
}

void ObjectPosition(Engine& e, Command& cmd) {
  switch (cmd.Byte(1) & kPositionFunctionMask) {
    case kUnload: return Unload(e);
    case kEject: return Eject(e);
    case kLoad: return LoadSheet(e, cmd);
    case kFeedIn: FeedIntoMeasuringPosition(e, cmd); return;
    case kAbsolutePosition: return;
    default: return cmd.Fail(sense::kInvalidFieldInCdb);
  }
}

void StopBatch(Engine& e, Command&) {
  ScanState& s = e.scan;
  // The sheet in the paper path cannot stop half scanned: its frame is read
  // to its end, and no further sheet is fed.
  if (s.phase != BatchPhase::Idle && s.frame && !s.frame->ended) {
    s.phase = BatchPhase::Ended;
    return;
  }
  EndBatch(e, s.phase == BatchPhase::Idle ? BatchPhase::Idle : BatchPhase::Ended);
}

}  // namespace

void AddFeederCommands(CommandTable& t) {
  t.commands[kObjectPosition] = {ObjectPosition, 10, Direction::None, 0};
  t.commands[kStopBatch] = {StopBatch, 6, Direction::None, 0};
}

}  // namespace devsim
