// The scan windows (SET and GET WINDOW) and the scan-mode pages (DEFINE
// and GET SCAN MODE), kept as the host sent them.
#include <cstring>
#include <vector>

#include "bytes.h"
#include "engine.h"

namespace devsim {
namespace {

// Both setters work in two phases: they copy and check the host's list in a local vector, then
// file its entries in the maps of e.scan, so a rejected list leaves the earlier settings intact.
// Windows are keyed by identifier and mode pages by masked page code. The getters look up one
// entry and answer it behind a freshly built header, failing if none is stored. SCAN and CHECK
// SCAN SIZE work from the same window map, so a window must be in place before its size can be
// checked.
constexpr uint8_t kSetWindow = 0x24;
constexpr uint8_t kGetWindow = 0x25;
constexpr uint8_t kGetScanMode = 0xD5;
constexpr uint8_t kDefineScanMode = 0xD6;

constexpr size_t kDescriptorLengthAt = 6;
constexpr size_t kGetWindowIdByte = 5;
constexpr uint8_t kCmdWindowPageCodeMask = 0x3F;

bool WindowIdKnown(uint8_t id) {
  return id == kFrontWindow || id == kBackWindow || id == kFixedLitWindow || id == kLitWindow ||
         id == kDarkWindow;
}

bool PageCodeKnown(uint8_t code) {
  return code == kAddOnPage || code == kReadControlPage || code == kDropOutPage ||
         code == kPage3A;
}

// Every descriptor is checked before any is kept.
void SetWindow(Engine& e, Command& cmd) {
  const uint32_t length = cmd.Be24(6);
  // An empty list succeeds and changes nothing; it does not clear the stored windows.
  if (length == 0) return;
  const uint8_t* p = cmd.TakeData(length);
  if (!p) return;
  if (length < kWindowHeaderSize) return cmd.Fail(sense::kParameterListLength);
  if (GetBe16(p + kDescriptorLengthAt) != kWindowDescriptorSize)
    return cmd.Fail(sense::kInvalidFieldInParameters);
  const size_t body = length - kWindowHeaderSize;
  if (body == 0 || body % kWindowDescriptorSize != 0) return cmd.Fail(sense::kParameterListLength);
  std::vector<WindowDescriptor> windows(body / kWindowDescriptorSize);
  for (size_t i = 0; i < windows.size(); ++i) {
    std::memcpy(windows[i].data(), p + kWindowHeaderSize + i * kWindowDescriptorSize,
                kWindowDescriptorSize);
    const WindowFields w = DecodeWindow(windows[i]);
    // The window is judged with the measurement divisor in force now, but its bytes are stored
    // unconverted.
    if (!WindowIdKnown(w.id) || !WindowScannable(w, e.state.measurementDivisor))
      return cmd.Fail(sense::kInvalidFieldInParameters);
  }
  // Windows absent from the list stay as they were; if an identifier occurs twice, the later
  // descriptor wins.
  for (const WindowDescriptor& d : windows) e.scan.windows[d[0]] = d;
}

void GetWindow(Engine& e, Command& cmd) {
  auto it = e.scan.windows.find(cmd.Byte(kGetWindowIdByte));
  if (it == e.scan.windows.end()) return cmd.Fail(sense::kInvalidFieldInCdb);
  uint8_t b[kWindowHeaderSize + kWindowDescriptorSize] = {};
  PutBe16(b, sizeof b - 2);  // the window data length, itself not counted
  PutBe16(b + kDescriptorLengthAt, kWindowDescriptorSize);
  std::memcpy(b + kWindowHeaderSize, it->second.data(), kWindowDescriptorSize);
  cmd.ReturnData(b, sizeof b, cmd.Be24(6));
}

// All pages of the list are checked before any is kept.
void DefineScanMode(Engine& e, Command& cmd) {
  const size_t length = cmd.Byte(4);
  if (length == 0) return;
  const uint8_t* p = cmd.TakeData(length);
  if (!p) return;
  if (length < kScanModeHeaderSize) return cmd.Fail(sense::kParameterListLength);
  // If the skip reaches or passes the end, the loop never runs and the empty list is refused
  // below.
  size_t pos = kScanModeHeaderSize + p[3];  // block descriptors are not used
  std::vector<ScanModePage> pages;
  while (pos < length) {
    // The first test keeps the unsigned subtraction in the second from wrapping. A page announcing
    // 10 parameter bytes with only 6 left fails here as a list length error, before its code is
    // looked at.
    if (length - pos < 2 || length - pos - 2 < p[pos + 1])
      return cmd.Fail(sense::kParameterListLength);
    if (!PageCodeKnown(p[pos] & kCmdWindowPageCodeMask) || p[pos + 1] != kScanModeParameterLength)
      return cmd.Fail(sense::kInvalidFieldInParameters);
    ScanModePage page;
    std::memcpy(page.data(), p + pos, kScanModePageSize);
    pages.push_back(page);
    pos += kScanModePageSize;
  }
  if (pages.empty()) return cmd.Fail(sense::kParameterListLength);
  // The key drops the top two bits, so a first byte of 0xBA is filed under 0x3A, while the stored
  // page keeps them.
  for (const ScanModePage& page : pages)
    e.scan.scanModePages[page[0] & kCmdWindowPageCodeMask] = page;
}

// The renewal bit asks for something once; it is not part of the page.
void GetScanMode(Engine& e, Command& cmd) {
  auto it = e.scan.scanModePages.find(cmd.Byte(2) & kCmdWindowPageCodeMask);
  if (it == e.scan.scanModePages.end()) return cmd.Fail(sense::kInvalidFieldInCdb);
  uint8_t b[kScanModeHeaderSize + kScanModePageSize] = {};
  std::memcpy(b + kScanModeHeaderSize, it->second.data(), kScanModePageSize);
  // Only the reply is masked; the stored page is left alone.
  b[kScanModeHeaderSize] &= kCmdWindowPageCodeMask;
  cmd.ReturnData(b, sizeof b, cmd.Byte(4));
}

}  // namespace

void AddWindowCommands(CommandTable& t) {
  t.commands[kSetWindow] = {SetWindow, 10, Direction::ToDevice, 0};
  t.commands[kGetWindow] = {GetWindow, 10, Direction::FromDevice, 0};
  t.commands[kDefineScanMode] = {DefineScanMode, 6, Direction::ToDevice, 0};
  t.commands[kGetScanMode] = {GetScanMode, 6, Direction::FromDevice, 0};
}

}  // namespace devsim
