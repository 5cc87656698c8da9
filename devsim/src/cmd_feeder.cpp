// Paper movement: OBJECT POSITION loads and ejects sheets, STOP BATCH ends
// a batch. Feeding is where paper faults show.
#include "bytes.h"
#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kObjectPosition = 0x31;
constexpr uint8_t kStopBatch = 0xD8;
constexpr uint8_t kPositionFunctionMask = 0x07;
constexpr uint8_t kUnload = 0;
constexpr uint8_t kLoad = 1;
constexpr uint8_t kAbsolutePosition = 2;
constexpr uint8_t kPositionFunction4 = 4;

void Increment(std::array<uint8_t, kServicePageSize>& page, size_t offset) {
  PutBe32(&page[offset], GetBe32(&page[offset]) + 1);
}

void LoadSheet(Engine& e, Command& cmd) {
  FaultState& f = e.faults;
  e.state.sheetLoaded = false;
  if (f.noPaper) return cmd.Fail(sense::kNoPaper);
  if (f.jamPending) {
    f.jamPending = false;
    Increment(e.nv.counterPage, kJamCount1Offset);
    e.StoreChanged();
    return cmd.Fail(sense::kPaperJam);
  }
  if (f.doubleFeedPending) {
    f.doubleFeedPending = false;
    return cmd.Fail(sense::kDoubleFeed);
  }
  e.state.sheetLoaded = true;
  Increment(e.nv.counterPage, kPaperSupplyOffset);
  Increment(e.nv.counterPage, kFeedCountOffset);
  e.StoreChanged();
}

void ObjectPosition(Engine& e, Command& cmd) {
  switch (cmd.Byte(1) & kPositionFunctionMask) {
    case kUnload: e.state.sheetLoaded = false; return;
    case kLoad: return LoadSheet(e, cmd);
    case kAbsolutePosition:
    case kPositionFunction4: return;
    default: return cmd.Fail(sense::kInvalidFieldInCdb);
  }
}

void StopBatch(Engine& e, Command&) { e.state.sheetLoaded = false; }

}  // namespace

void AddFeederCommands(CommandTable& t) {
  t.commands[kObjectPosition] = {ObjectPosition, 10, Direction::None, 0};
  t.commands[kStopBatch] = {StopBatch, 6, Direction::None, 0};
}

}  // namespace devsim
