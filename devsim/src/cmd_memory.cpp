// Device memory (flash, with the light curves) and the adjust data of the
// analog front end and the lamps.
#include <cstring>
#include <vector>

#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kGetMemory = 0x3B;
constexpr uint8_t kGetAdjustData = 0xE0;
constexpr uint8_t kSetAdjustData = 0xE1;

void GetMemory(Engine& e, Command& cmd) {
  const uint32_t address = cmd.Be32(2);
  const uint32_t length = cmd.Be24(6);
  if (address < kFlashBase || address - kFlashBase > kFlashSize ||
      length > kFlashSize - (address - kFlashBase))
    return cmd.Fail(sense::kInvalidFieldInCdb);
  if (cmd.BufferLength() < length) return cmd.Fail(sense::kInvalidFieldInCdb);
  std::vector<uint8_t> bytes(length);
  e.nv.ReadMemory(address, bytes.data(), length);
  cmd.ReturnBlock(bytes.data(), bytes.size(), length);
}

void GetAdjustData(Engine& e, Command& cmd) {
  cmd.ReturnBlock(e.nv.adjustData.data(), e.nv.adjustData.size(), cmd.Be24(6));
}

void SetAdjustData(Engine& e, Command& cmd) {
  if (cmd.Be24(6) != kAdjustDataSize) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(kAdjustDataSize);
  if (!p) return;
  if (std::memcmp(e.nv.adjustData.data(), p, kAdjustDataSize) == 0) return;
  std::memcpy(e.nv.adjustData.data(), p, kAdjustDataSize);
  e.StoreChanged();
}

}  // namespace

void AddMemoryCommands(CommandTable& t) {
  t.commands[kGetMemory] = {GetMemory, 10, Direction::FromDevice, 0};
  t.commands[kGetAdjustData] = {GetAdjustData, 10, Direction::FromDevice, 0};
  t.commands[kSetAdjustData] = {SetAdjustData, 10, Direction::ToDevice, 0};
}

}  // namespace devsim
