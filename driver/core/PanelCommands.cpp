// The feeder's paper sensor, the panel key lock and the panel settings.
#include <cstdint>

#include "core/DeviceCommandBlocks.h"
#include "core/DeviceCommands.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "model/CommandBlock.h"
#include "platform/keystate.h"

namespace {

constexpr char kSource[] = "SCSICmd";
constexpr int kErrNoPaper = -4401;
constexpr uint8_t kUnlockOperation = 0xE3;
constexpr uint32_t kKeyListSize = 2;
constexpr uint32_t kPanelPageSize = 8;
constexpr uint8_t kPanelDataType = 0x84;
constexpr uint8_t kPaperSensorDataType = 0x8B;

struct KeyBit {
  uint32_t flag;
  const char* field;
};
constexpr KeyBit kKeyBits[] = {
    {kKeyStart, "StartKey"},     {kKeyStop, "StopKey"},       {kKeyAE, "AEKey"},
    {kKeyMinus, "MinusKey"},     {kKeyPlus, "PlusKey"},       {kKeyBorder, "BorderKey"},
    {kKeyLighten, "LightenKey"}, {kKeyDarken, "DarkenKey"},   {kKeyNP, "NPKey"},
    {kKeyRotation, "Rotation"},
};

// A panel setting that is one of a group of which only one may be on.
struct ExclusiveItem {
  uint32_t item;
  const char* field;
  int group;
};
constexpr ExclusiveItem kExclusiveItems[] = {
    {kPanelItemBorderMargin, "BorderMargin", 0}, {kPanelItemBorderErase, "BorderErase", 0},
    {kPanelItemBorderFraming, "BorderFraming", 0}, {kPanelItemBorderNone, "BorderNone", 0},
    {kPanelItemNPAuto, "NPAuto", 1},             {kPanelItemNPPositive, "NPPositive", 1},
    {kPanelItemNPNegative, "NPNegative", 1},
};

// A key lock or unlock command with its key list.
struct KeyCommand {
  KeyCommand(bool unlock, uint32_t keys)
      : cdb(devcmd::kLockKeyCdb, unlock ? "UnlockKeyCDB" : "LockKeyCDB"),
        data(devcmd::kKeyData, unlock ? "UnlockKeyCDBData" : "LockKeyCDBData"),
        name(unlock ? "SetUnlockKey" : "SetLockKey") {
    if (unlock) cdb.Set("OperationCode", kUnlockOperation);
    for (const KeyBit& k : kKeyBits)
      if (keys & k.flag) data.Set(k.field, 1);
  }
  void Send(SDK_DRIVERC& driver) {
    TraceFormat("before %s", name);
    driver.ExecWriteFromBlock(&cdb, &data, kKeyListSize);
    TraceFormat("after %s", name);
  }
  CommandBlock cdb;
  CommandBlock data;
  const char* name;
};

// Applies one item to the panel page; true when the page changed.
bool ApplyItem(CommandBlock& data, uint32_t item, uint8_t v, uint32_t countValue) {
  switch (item) {
    case kPanelItemAE:
      if (v == data.Get("AE")) return false;
      data.Set("AE", v ? 1 : 0);
      return true;
    case kPanelItemBrightness:
    case kPanelItemAEIntensity: {
      const char* field = item == kPanelItemBrightness ? "Brightness" : "AEIntensity";
      if (v == data.Get(field)) return false;
      data.Set(field, v);
      return true;
    }
    case kPanelItemPanelCounter:
      if (countValue == data.Get("PanelCounter")) return false;
      data.Set("PanelCounter", countValue);
      return true;
    default: break;
  }
  for (const ExclusiveItem& e : kExclusiveItems) {
    if (e.item != item) continue;
    if (v == data.Get(e.field)) return false;
    if (v != 0) {
      for (const ExclusiveItem& other : kExclusiveItems)
        if (other.group == e.group) data.Set(other.field, 0);
      data.Set(e.field, 1);
    }
    return true;
  }
  return false;
}

}  // namespace

bool SDK_DRIVERC::GetReadPaperCheck() {
  WriteTrace("GetReadPaperCheck Start");
  CommandBlock cdb(devcmd::kReadCdb, "ReadCDB");
  cdb.Set("DataTypeCode", kPaperSensorDataType);
  cdb.Set("TransferLength", 1);
  CommandBlock data(devcmd::kPaperCheckData, "ReadCDBData");
  try {
    ExecReadToBlock(&cdb, &data, 1);
    if (m_pDevice->IsSimulated() && platform::IsKeyDown(platform::Key::Control))
      data.Set("DocDetected", 1);
  } catch (int code) {
    if (code != kErrNoPaper) ThrowTraced(kSource, __LINE__, code);
    data.Set("DocDetected", 0);
  }
  WriteTrace("GetReadPaperCheck End");
  return data.Get("DocDetected") != 0;
}

void SDK_DRIVERC::SetLockKey(uint32_t keys) {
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
    ExecWriteFromBlock(&unlock.cdb, &unlock.data, kKeyListSize);
  }
}

void SDK_DRIVERC::Send(uint32_t item, uint8_t value, uint32_t countValue) {
  if (!IsScannerOpen()) return;
  SetLockKey(kKeyAll);
  PanelKeyState panel;
  GetReadPanel(&panel);
  CommandBlock cdb(devcmd::kPanelSendCdb, "SendCDB");
  CommandBlock data(devcmd::kPanelSendData, "SendCDBData");
  cdb.Set("DataTypeCode", kPanelDataType);
  cdb.Set("TransferLength", kPanelPageSize);
  data.Set("AE", panel.AE ? 1 : 0);
  data.Set("BorderMargin", panel.BorderMargin ? 1 : 0);
  data.Set("BorderErase", panel.BorderErase ? 1 : 0);
  data.Set("BorderFraming", panel.BorderFraming ? 1 : 0);
  data.Set("BorderNone", panel.BorderNone ? 1 : 0);
  data.Set("NPAuto", panel.NPAuto ? 1 : 0);
  data.Set("NPPositive", panel.NPPositive ? 1 : 0);
  data.Set("NPNegative", panel.NPNegative ? 1 : 0);
  data.Set("Brightness", panel.Brightness);
  data.Set("AEIntensity", panel.AEIntensity);
  data.Set("PanelCounter", panel.PanelCounter);
  if (ApplyItem(data, item, value, countValue)) {
    try {
      WriteTrace("before Send");
      ExecWriteFromBlock(&cdb, &data, kPanelPageSize);
      WriteTrace("after Send");
    } catch (int) {
      WriteTrace("Send error");
      throw;
    }
  }
  SetUnlockKey(kKeyAll);
}
