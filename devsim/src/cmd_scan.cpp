// SCAN with its window list, READ of the raw lines (data type 0x00) and
// CHECK SCAN SIZE.
#include <vector>

#include "engine.h"
#include "scan_log.h"

namespace devsim {
namespace {

constexpr uint8_t kScan = 0x1B;
constexpr uint8_t kCheckScanSize = 0xC6;
constexpr uint8_t kImageData = 0x00;
constexpr size_t kMostWindows = 2;

bool IsAdjustment(uint8_t id) { return id >= kFixedLitWindow; }

// The lists the device scans: one side, both sides, or one adjustment
// frame (of one side or both).
bool ListValid(const std::vector<uint8_t>& list) {
  const uint8_t a = list[0];
  if (list.size() == 1) return a == kFrontWindow || a == kBackWindow || IsAdjustment(a);
  const uint8_t b = list[1];
  if (IsAdjustment(a) || IsAdjustment(b)) return a == b;
  return (a == kFrontWindow && b == kBackWindow) || (a == kBackWindow && b == kFrontWindow);
}

// The window list of a SCAN or CHECK SCAN SIZE: one or two identifiers.
bool TakeList(Command& cmd, std::vector<uint8_t>* list) {
  const size_t count = cmd.Byte(4);
  if (count == 0 || count > kMostWindows) {
    cmd.Fail(sense::kInvalidFieldInCdb);
    return false;
  }
  const uint8_t* p = cmd.TakeData(count);
  if (!p) return false;
  list->assign(p, p + count);
  return true;
}

void Scan(Engine& e, Command& cmd) {
  std::vector<uint8_t> list;
  if (!TakeList(cmd, &list)) return;
  if (!ListValid(list)) return cmd.Fail(sense::kInvalidFieldInParameters);
  RecordScan(e.hopper.deviceName, EncodeScanLine(list, e.scan.windows, e.scan.scanModePages));
  StartScan(e, cmd, list);
}

void ReadImage(Engine& e, Command& cmd, uint32_t, uint32_t length) { ReadFrame(e, cmd, length); }

// Whether the paper of the last page lay outside the window.
bool OutsideWindow(const PageRecord& r, const WindowFields& w, bool back) {
  const PaperPlace p = PaperOnSide(r, back);
  if (p.left < w.left || uint64_t{p.left} + p.width > uint64_t{w.left} + w.width) return true;
  return w.length > 0 && uint64_t{p.top} + p.length > w.length;
}

// A size error ends the command at the end of the medium, as a page's
// data do.
void CheckScanSize(Engine& e, Command& cmd) {
  std::vector<uint8_t> list;
  if (!TakeList(cmd, &list)) return;
  bool outside = false;
  for (uint8_t id : list) {
    auto it = e.scan.windows.find(id);
    if ((id != kFrontWindow && id != kBackWindow) || it == e.scan.windows.end())
      return cmd.Fail(sense::kInvalidFieldInParameters);
    if (!e.scan.lastPage || !e.scan.lastPage->measured) continue;
    const PageRecord& r = *e.scan.lastPage;
    const bool back = id == kBackWindow || r.backOnly;
    outside = outside || OutsideWindow(r, DecodeWindow(it->second), back);
  }
  if (!e.scan.lastPage || !e.scan.lastPage->measured) return cmd.Fail(sense::kCommandSequence);
  if (outside) {
    Sense s;
    s.eom = true;
    cmd.Fail(s);
  }
}

}  // namespace

void AddScanCommands(CommandTable& t) {
  t.commands[kScan] = {Scan, 6, Direction::ToDevice, 0};
  t.commands[kCheckScanSize] = {CheckScanSize, 6, Direction::ToDevice, 0};
  t.reads[kImageData] = ReadImage;
}

}  // namespace devsim
