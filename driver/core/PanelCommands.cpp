// The feeder's paper sensor, the panel key lock and the panel settings.
#include <cstdint>

#include "core/DeviceCommandBlocks.h"
#include "core/DeviceCommands.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "platform/keystate.h"

namespace {

// Talks to the device about its operator panel: it reads the paper sensor, locks and unlocks the
// keys, and changes one panel setting at a time. Each command is a command block paired with a
// data block, and the tables below map the callers' flags and item numbers to fields of those
// blocks. A setting is changed by locking the keys, reading the panel's present state, altering
// one item in a full copy and writing that copy back. Device errors travel as thrown ints.
constexpr char kPanelCommandsSource[] = "SCSICmd";
constexpr uint8_t kUnlockOperation = 0xE3;
constexpr uint32_t kKeyListSize = 2;
constexpr uint32_t kPanelCommandsPageSize = 8;
constexpr uint8_t kPanelDataType = 0x84;
constexpr uint8_t kPaperSensorDataType = 0x8B;

using devcmd::KeyData;
using devcmd::PanelSendData;

struct KeyBit {
  uint32_t flag;
  KeyData::Field field;
};
// Flags without a row here are ignored by KeyCommand, so a new key needs an entry to be locked or
// unlocked.
constexpr KeyBit kKeyBits[] = {
    {kKeyStart, KeyData::StartKey},     {kKeyStop, KeyData::StopKey},
    {kKeyAE, KeyData::AEKey},           {kKeyMinus, KeyData::MinusKey},
    {kKeyPlus, KeyData::PlusKey},       {kKeyBorder, KeyData::BorderKey},
    {kKeyLighten, KeyData::LightenKey}, {kKeyDarken, KeyData::DarkenKey},
    {kKeyNP, KeyData::NPKey},           {kKeyRotation, KeyData::Rotation},
};

// A panel setting that is one of a group of which only one may be on.
struct ExclusiveItem {
  // Items with the same group number switch each other off; the border items are group 0 and the
  // NP items group 1.
  uint32_t item;
  PanelSendData::Field field;
  int group;
};
constexpr ExclusiveItem kExclusiveItems[] = {
    {kPanelItemBorderMargin, PanelSendData::BorderMargin, 0},
    {kPanelItemBorderErase, PanelSendData::BorderErase, 0},
    {kPanelItemBorderFraming, PanelSendData::BorderFraming, 0},
    {kPanelItemBorderNone, PanelSendData::BorderNone, 0},
    {kPanelItemNPAuto, PanelSendData::NPAuto, 1},
    {kPanelItemNPPositive, PanelSendData::NPPositive, 1},
    {kPanelItemNPNegative, PanelSendData::NPNegative, 1},
};

// A key lock or unlock command with its key list.
struct KeyCommand {
  KeyCommand(bool unlock, uint32_t keys)
      : cdb(unlock ? "UnlockKeyCDB" : "LockKeyCDB"),
        data(unlock ? "UnlockKeyCDBData" : "LockKeyCDBData"),
        name(unlock ? "SetUnlockKey" : "SetLockKey") {
    // A lock command keeps the operation code the block starts with; only the unlock replaces it.
    if (unlock) cdb.Set(devcmd::LockKeyCdb::OperationCode, kUnlockOperation);
    for (const KeyBit& k : kKeyBits)
      if (keys & k.flag) data.Set(k.field, 1);
  }
  // Sends the blocks as the constructor filled them, so one object can be sent again. An error
  // passes through, and the "after" trace line is then missing.
  void Send(SDK_DRIVERC& driver) {
    TraceFormat("before %s", name);
    driver.ExecWriteFromBlock(&cdb, &data, kKeyListSize);
    TraceFormat("after %s", name);
  }
  CommandBlockOf<devcmd::LockKeyCdb> cdb;
  CommandBlockOf<KeyData> data;
  const char* name;
};

// Applies one item to the panel page; true when the page changed.
bool ApplyItem(CommandBlockOf<PanelSendData>& data, uint32_t item, uint8_t v, uint32_t countValue) {
  // Compares the wanted value with the page first, so that asking for the present state reports no
  // change and Send can skip the write.
  switch (item) {
    case kPanelItemAE:
      if (v == data.Get(PanelSendData::AE)) return false;
      data.Set(PanelSendData::AE, v ? 1 : 0);
      return true;
    case kPanelItemBrightness:
    case kPanelItemAEIntensity: {
      const PanelSendData::Field field =
          item == kPanelItemBrightness ? PanelSendData::Brightness : PanelSendData::AEIntensity;
      if (v == data.Get(field)) return false;
      data.Set(field, v);
      return true;
    }
    case kPanelItemPanelCounter:
      // The counter is the one item taken from countValue, as it may not fit the 8-bit value; the
      // others use v.
      if (countValue == data.Get(PanelSendData::PanelCounter)) return false;
      data.Set(PanelSendData::PanelCounter, countValue);
      return true;
    default: break;
  }
  for (const ExclusiveItem& e : kExclusiveItems) {
    if (e.item != item) continue;
    if (v == data.Get(e.field)) return false;
    if (v != 0) {
      // The whole group is cleared before the wanted field is set, so two are never on together.
      // With BorderNone on, turning on BorderErase clears the four border fields and then sets
      // BorderErase; the NP fields are untouched.
      for (const ExclusiveItem& other : kExclusiveItems)
        if (other.group == e.group) data.Set(other.field, 0);
      data.Set(e.field, 1);
    }
    return true;
  }
  // An unknown item changes nothing, so Send writes no page for it.
  return false;
}

}  // namespace

bool SDK_DRIVERC::GetReadPaperCheck() {
  WriteTrace("GetReadPaperCheck Start");
  CommandBlockOf<devcmd::ReadCdb> cdb("ReadCDB");
  cdb.Set(devcmd::ReadCdb::DataTypeCode, kPaperSensorDataType);
  cdb.Set(devcmd::ReadCdb::TransferLength, 1);
  CommandBlockOf<devcmd::PaperCheckData> data("ReadCDBData");
  try {
    ExecReadToBlock(&cdb, &data, 1);
    // On a simulated device, holding the Control key plays the part of paper in the feeder.
    if (m_pDevice->IsSimulated() && platform::IsKeyDown(platform::Key::Control))
      data.Set(devcmd::PaperCheckData::DocDetected, 1);
  } catch (int code) {
    // The no-page error is an ordinary answer here and means an empty feeder. Other codes are
    // passed to ThrowTraced with their source position.
    if (code != PIX_ERR_NOPAGE) ThrowTraced(kPanelCommandsSource, __LINE__, code);
    data.Set(devcmd::PaperCheckData::DocDetected, 0);
  }
  WriteTrace("GetReadPaperCheck End");
  return data.Get(devcmd::PaperCheckData::DocDetected) != 0;
}

void SDK_DRIVERC::SetLockKey(uint32_t keys) {
  // A closed scanner or a panel without key lock is no error: the call simply does nothing, so
  // callers need not ask first.
  if (!IsScannerOpen() || !m_pMembers->m_bKeyLockCapable) return;
  KeyCommand lock(false, keys);
  try {
    lock.Send(*this);
  } catch (int) {
    WriteTrace("error SetLockKey");
    throw;
  }
}

void SDK_DRIVERC::SetUnlockKey(uint32_t keys) {
  if (!IsScannerOpen() || !m_pMembers->m_bKeyLockCapable) return;
  KeyCommand unlock(true, keys);
  try {
    unlock.Send(*this);
  } catch (int) {
    // A panel left locked cannot be used at all: one more try.
    WriteTrace("SetUnlockKey error");
    // The same blocks go out again. This attempt is outside the try, so a second failure reaches
    // the caller.
    ExecWriteFromBlock(&unlock.cdb, &unlock.data, kKeyListSize);
  }
}

void SDK_DRIVERC::Send(uint32_t item, uint8_t value, uint32_t countValue) {
  if (!IsScannerOpen()) return;
  // Locked before the panel is read: the full page is written back, and a key pressed in between
  // would otherwise be undone by the older values.
  SetLockKey(kKeyAll);
  PanelKeyState panel;
  GetReadPanel(&panel);
  CommandBlockOf<devcmd::PanelSendCdb> cdb("SendCDB");
  CommandBlockOf<PanelSendData> data("SendCDBData");
  cdb.Set(devcmd::PanelSendCdb::DataTypeCode, kPanelDataType);
  cdb.Set(devcmd::PanelSendCdb::TransferLength, kPanelCommandsPageSize);
  // The command carries the full page, so the fields that are not being changed must be filled
  // with their present values. The on/off states are brought to 0 or 1 first.
  data.Set(PanelSendData::AE, panel.AE ? 1 : 0);
  data.Set(PanelSendData::BorderMargin, panel.BorderMargin ? 1 : 0);
  data.Set(PanelSendData::BorderErase, panel.BorderErase ? 1 : 0);
  data.Set(PanelSendData::BorderFraming, panel.BorderFraming ? 1 : 0);
  data.Set(PanelSendData::BorderNone, panel.BorderNone ? 1 : 0);
  data.Set(PanelSendData::NPAuto, panel.NPAuto ? 1 : 0);
  data.Set(PanelSendData::NPPositive, panel.NPPositive ? 1 : 0);
  data.Set(PanelSendData::NPNegative, panel.NPNegative ? 1 : 0);
  data.Set(PanelSendData::Brightness, panel.Brightness);
  data.Set(PanelSendData::AEIntensity, panel.AEIntensity);
  data.Set(PanelSendData::PanelCounter, panel.PanelCounter);
  if (ApplyItem(data, item, value, countValue)) {
    try {
      WriteTrace("before Send");
      ExecWriteFromBlock(&cdb, &data, kPanelCommandsPageSize);
      WriteTrace("after Send");
    } catch (int) {
      WriteTrace("Send error");
      throw;
    }
  }
  SetUnlockKey(kKeyAll);
}
