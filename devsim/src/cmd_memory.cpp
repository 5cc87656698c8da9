// Device memory (flash, with the light curves) and the adjust data of the
// analog front end and the lamps.
#include <array>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kGetMemory = 0x3B;
constexpr uint8_t kGetAdjustData = 0xE0;
constexpr uint8_t kSetAdjustData = 0xE1;

// The service tool reads and writes the same front-end settings in a
// 40-byte form of its own, which it asks for with this selector in byte 5.
// Per side: the gain register three times (a copy per colour), the offset
// register three times, and one power per LED colour; nothing of the
// second LED row, which the tool drives with the same power.
constexpr size_t kAdjustSelectorByte = 5;
constexpr uint8_t kToolSelector = 3;
constexpr size_t kToolBlockSize = 40;
constexpr size_t kToolSideOffset = 20;
constexpr size_t kToolGain = 0;
constexpr size_t kToolOffset = 4;
constexpr size_t kToolLed = 8;
constexpr size_t kRegisterCopies = 3;
// The stored block's places (its back side follows its front at 16).
constexpr size_t kSideOffset = 16;
constexpr size_t kGain = 0;
constexpr size_t kOffset = 2;
constexpr size_t kLed = 4;
constexpr size_t kOppositeLed = 10;
constexpr int kLedColours = 3;

using ToolBlock = std::array<uint8_t, kToolBlockSize>;

ToolBlock ToToolBlock(const std::array<uint8_t, kAdjustDataSize>& adjust) {
  ToolBlock tool{};
  for (size_t side = 0; side < 2; ++side) {
    const uint8_t* a = adjust.data() + side * kSideOffset;
    uint8_t* t = tool.data() + side * kToolSideOffset;
    for (size_t i = 0; i < kRegisterCopies; ++i) {
      t[kToolGain + i] = a[kGain];
      t[kToolOffset + i] = a[kOffset];
    }
    for (int c = 0; c < kLedColours; ++c) PutBe16(t + kToolLed + 2 * c, GetBe16(a + kLed + 2 * c));
  }
  return tool;
}

// The tool's copies of a register are equal; the first is the register.
// Bytes of the stored block that the tool's form does not carry (the
// flatbed's own and the unused ones) stay as they are.
void FromToolBlock(const uint8_t* tool, std::array<uint8_t, kAdjustDataSize>* adjust) {
  for (size_t side = 0; side < 2; ++side) {
    uint8_t* a = adjust->data() + side * kSideOffset;
    const uint8_t* t = tool + side * kToolSideOffset;
    a[kGain] = t[kToolGain];
    a[kOffset] = t[kToolOffset];
    for (int c = 0; c < kLedColours; ++c) {
      const uint32_t power = GetBe16(t + kToolLed + 2 * c);
      PutBe16(a + kLed + 2 * c, power);
      PutBe16(a + kOppositeLed + 2 * c, power);
    }
  }
}

bool ToolForm(const Command& cmd) { return cmd.Byte(kAdjustSelectorByte) == kToolSelector; }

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
  if (ToolForm(cmd)) {
    const ToolBlock tool = ToToolBlock(e.nv.adjustData);
    return cmd.ReturnBlock(tool.data(), tool.size(), cmd.Be24(6));
  }
  cmd.ReturnBlock(e.nv.adjustData.data(), e.nv.adjustData.size(), cmd.Be24(6));
}

void SetAdjustData(Engine& e, Command& cmd) {
  const size_t size = ToolForm(cmd) ? kToolBlockSize : kAdjustDataSize;
  if (cmd.Be24(6) != size) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(size);
  if (!p) return;
  std::array<uint8_t, kAdjustDataSize> adjust = e.nv.adjustData;
  if (ToolForm(cmd))
    FromToolBlock(p, &adjust);
  else
    std::memcpy(adjust.data(), p, kAdjustDataSize);
  if (adjust == e.nv.adjustData) return;
  e.nv.adjustData = adjust;
  e.StoreChanged();
}

}  // namespace

void AddMemoryCommands(CommandTable& t) {
  t.commands[kGetMemory] = {GetMemory, 10, Direction::FromDevice, 0};
  t.commands[kGetAdjustData] = {GetAdjustData, 10, Direction::FromDevice, 0};
  t.commands[kSetAdjustData] = {SetAdjustData, 10, Direction::ToDevice, 0};
}

}  // namespace devsim
