// The feeder's paper sensor, the operation panel and its key lock.
#include <algorithm>

#include "bytes.h"
#include "engine.h"
#include "scan_state.h"

namespace devsim {
namespace {

constexpr uint8_t kPaperSensor = 0x8B;
constexpr uint8_t kPanel = 0x84;
constexpr uint8_t kLockKeys = 0xE2;
constexpr uint8_t kUnlockKeys = 0xE3;
constexpr uint8_t kDocumentDetected = 0x01;
constexpr size_t kPanelPageSize = 8;
constexpr size_t kKeyListSize = 2;
constexpr size_t kPanelCounterOffset = 4;
// The lamp and display bytes read back as the host last sent them: the
// panel shows what it was told (the display digit the service tool set).
constexpr size_t kPanelDisplayOffset = 2;
constexpr size_t kPanelDisplaySize = 2;
constexpr uint8_t kPanelKeyBits = 0xC0;  // start and stop keys in byte 0 of what is sent
constexpr uint8_t kStartKeyBit = 0x80;
constexpr size_t kPanelJobOffset = 3;
constexpr uint8_t kPanelBlinks = 0x02;  // in byte 2, with the display digit in byte 3

void ReadPaperSensor(Engine& e, Command& cmd, uint32_t, uint32_t length) {
  const uint8_t sensor = PaperSensorSeesPaper(e, HopperHasPaper(e)) ? kDocumentDetected : 0;
  cmd.ReturnBlock(&sensor, 1, length);
}

// Each key press is reported once, a held start key for each read while it
// is down; a locked key is not reported at all. A start press carries the
// job that the panel showed.
void ReadPanel(Engine& e, Command& cmd, uint32_t, uint32_t length) {
  VolatileState& s = e.state;
  if (!s.scriptedPanel.empty()) {
    const std::array<uint8_t, kPanelPageSize> page = s.scriptedPanel.front();
    cmd.ReturnBlock(page.data(), page.size(), length);
    if (cmd.Transferred() > 0) s.scriptedPanel.pop_front();
    return;
  }
  ReportHeldKey(e);
  uint8_t b[kPanelPageSize] = {};
  const bool latched = (s.pressedKeys[0] & kStartKeyBit) != 0;
  b[0] = static_cast<uint8_t>(s.pressedKeys[0] & ~s.lockedKeys[0]);
  if (!latched && s.startHeldReads > 0)
    b[0] |= static_cast<uint8_t>(kStartKeyBit & ~s.lockedKeys[0]);
  b[1] = s.pressedKeys[1];
  std::copy_n(s.panelSettings.begin() + kPanelDisplayOffset, kPanelDisplaySize,
              b + kPanelDisplayOffset);
  PutBe32(&b[kPanelCounterOffset], GetBe32(&s.panelSettings[kPanelCounterOffset]));
  if (b[0] & kStartKeyBit) b[kPanelJobOffset] = s.startJob;
  cmd.ReturnBlock(b, sizeof b, length);
  if (cmd.Transferred() >= kKeyListSize) {
    if (!latched && s.startHeldReads > 0) --s.startHeldReads;
    s.pressedKeys[0] = s.pressedKeys[1] = 0;
  }
}

void SendPanel(Engine& e, Command& cmd, uint32_t, uint32_t length) {
  if (length != kPanelPageSize) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(kPanelPageSize);
  if (!p) return;
  std::copy(p, p + kPanelPageSize, e.state.panelSettings.begin());
  e.state.panelSettings[0] &= static_cast<uint8_t>(~kPanelKeyBits);
  PanelBlinkSent(e, (e.state.panelSettings[kPanelDisplayOffset] & kPanelBlinks) != 0);
}

void ChangeKeyLock(Engine& e, Command& cmd, bool lock) {
  if (cmd.Be24(6) != kKeyListSize) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(kKeyListSize);
  if (!p) return;
  for (size_t i = 0; i < kKeyListSize; ++i)
    e.state.lockedKeys[i] = lock ? (e.state.lockedKeys[i] | p[i])
                                 : static_cast<uint8_t>(e.state.lockedKeys[i] & ~p[i]);
}

void LockKeys(Engine& e, Command& cmd) { ChangeKeyLock(e, cmd, true); }
void UnlockKeys(Engine& e, Command& cmd) { ChangeKeyLock(e, cmd, false); }

}  // namespace

void AddStatusPages(CommandTable& t) {
  t.reads[kPaperSensor] = ReadPaperSensor;
  t.reads[kPanel] = ReadPanel;
  t.sends[kPanel] = SendPanel;
  t.commands[kLockKeys] = {LockKeys, 10, Direction::ToDevice, 0};
  t.commands[kUnlockKeys] = {UnlockKeys, 10, Direction::ToDevice, 0};
}

}  // namespace devsim
