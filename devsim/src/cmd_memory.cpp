// Device memory (the work memory, and the flash with the light curves) and
// the adjust data of the analog front end and the lamps.
#include <algorithm>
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
// Per side: the gain register of each colour, the offset register of each
// colour, and one power per LED colour; nothing of the second LED row,
// which the tool drives with the same power.
constexpr size_t kAdjustSelectorByte = 5;
constexpr uint8_t kToolSelector = 3;
constexpr size_t kToolBlockSize = 40;
constexpr size_t kToolSideOffset = 20;
constexpr size_t kToolGain = 0;
constexpr size_t kToolOffset = 4;
constexpr size_t kToolLed = 8;
constexpr size_t kRegisterColours = 3;
// The stored block's places (its back side follows its front at 16).
constexpr size_t kSideOffset = 16;
constexpr size_t kGain = 0;
constexpr size_t kOffset = 2;
constexpr size_t kLed = 4;
constexpr size_t kOppositeLed = 10;
constexpr int kLedColours = 3;
constexpr uint8_t kErasedCell = 0xFF;

using ToolBlock = std::array<uint8_t, kToolBlockSize>;
using ColourRegisters = std::array<uint8_t, kColourRegistersSize>;


ToolBlock ToToolBlock(const NvData& nv) {
  const ColourRegisters regs = ColourRegistersOf(nv);
  ToolBlock tool{};
  for (size_t side = 0; side < 2; ++side) {
    const uint8_t* a = nv.adjustData.data() + side * kSideOffset;
    const uint8_t* r = regs.data() + side * 2 * kRegisterColours;
    uint8_t* t = tool.data() + side * kToolSideOffset;
    for (size_t c = 0; c < kRegisterColours; ++c) {
      t[kToolGain + c] = r[c];
      t[kToolOffset + c] = r[kRegisterColours + c];
    }
    for (int c = 0; c < kLedColours; ++c) PutBe16(t + kToolLed + 2 * c, GetBe16(a + kLed + 2 * c));
  }
  return tool;
}

// Red goes to the register the adjust data carry, all three colours to the
// kept registers. Bytes of the stored block that the tool's form does not
// carry (the flatbed's own and the unused ones) stay as they are.
void FromToolBlock(const uint8_t* tool, std::array<uint8_t, kAdjustDataSize>* adjust,
                   ColourRegisters* regs) {
  for (size_t side = 0; side < 2; ++side) {
    uint8_t* a = adjust->data() + side * kSideOffset;
    const uint8_t* t = tool + side * kToolSideOffset;
    uint8_t* r = regs->data() + side * 2 * kRegisterColours;
    a[kGain] = t[kToolGain];
    a[kOffset] = t[kToolOffset];
    for (size_t c = 0; c < kRegisterColours; ++c) {
      r[c] = t[kToolGain + c];
      r[kRegisterColours + c] = t[kToolOffset + c];
    }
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
  if (auto port = ReadFrontEndPort(e, address, length)) {
    if (cmd.BufferLength() < length) return cmd.Fail(sense::kInvalidFieldInCdb);
    return cmd.ReturnBlock(port->data(), port->size(), length);
  }
  const bool work = WorkMemory::Holds(address, length);
  if (!work && !InFlash(address, length)) return cmd.Fail(sense::kInvalidFieldInCdb);
  if (cmd.BufferLength() < length) return cmd.Fail(sense::kInvalidFieldInCdb);
  std::vector<uint8_t> bytes(length);
  if (work)
    e.state.workMemory.Read(address, bytes.data(), length);
  else
    e.nv.ReadMemory(address, bytes.data(), length);
  cmd.ReturnBlock(bytes.data(), bytes.size(), length);
}

void GetAdjustData(Engine& e, Command& cmd) {
  if (ToolForm(cmd)) {
    const ToolBlock tool = ToToolBlock(e.nv);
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
  ColourRegisters kept{};
  e.nv.ReadMemory(kColourRegistersAt, kept.data(), kept.size());
  ColourRegisters regs;
  regs.fill(kErasedCell);  // the adjust data's form: one value for every colour
  if (ToolForm(cmd))
    FromToolBlock(p, &adjust, &regs);
  else
    std::memcpy(adjust.data(), p, kAdjustDataSize);
  if (adjust == e.nv.adjustData && regs == kept) return;
  e.nv.adjustData = adjust;
  e.nv.WriteMemory(kColourRegistersAt, regs.data(), regs.size());
  e.StoreChanged();
}

}  // namespace

// The per-colour registers as the tool last wrote them: red is the
// register the adjust data carry, green and blue are kept beside it. They
// count only while red still equals that register: the adjust data's own
// form writes one value for all colours.
std::array<uint8_t, kColourRegistersSize> ColourRegistersOf(const NvData& nv) {
  std::array<uint8_t, kColourRegistersSize> kept{};
  nv.ReadMemory(kColourRegistersAt, kept.data(), kept.size());
  std::array<uint8_t, kColourRegistersSize> regs{};
  for (size_t side = 0; side < 2; ++side) {
    const uint8_t* a = nv.adjustData.data() + side * kSideOffset;
    for (size_t which = 0; which < 2; ++which) {
      const uint8_t reg = a[which == 0 ? kGain : kOffset];
      const size_t at = side * 2 * kRegisterColours + which * kRegisterColours;
      const bool valid = kept[at] == reg;
      for (size_t c = 0; c < kRegisterColours; ++c) regs[at + c] = valid ? kept[at + c] : reg;
    }
  }
  return regs;
}

bool WorkMemory::Holds(uint32_t address, uint32_t count) {
  return address < kWorkMemorySize && count <= kWorkMemorySize - address;
}

void WorkMemory::Read(uint32_t address, uint8_t* out, size_t count) const {
  while (count > 0) {
    const uint32_t offset = address % kPageSize;
    const size_t n = std::min<size_t>(count, kPageSize - offset);
    auto it = pages_.find(address - offset);
    if (it == pages_.end())
      std::memset(out, 0, n);
    else
      std::memcpy(out, it->second.data() + offset, n);
    out += n;
    address += static_cast<uint32_t>(n);
    count -= n;
  }
}

void WorkMemory::Write(uint32_t address, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const uint32_t offset = address % kPageSize;
    const size_t n = std::min<size_t>(count, kPageSize - offset);
    std::vector<uint8_t>& page = pages_[address - offset];
    if (page.empty()) page.assign(kPageSize, 0);
    std::memcpy(page.data() + offset, bytes, n);
    bytes += n;
    address += static_cast<uint32_t>(n);
    count -= n;
  }
}

void AddMemoryCommands(CommandTable& t) {
  t.commands[kGetMemory] = {GetMemory, 10, Direction::FromDevice, 0};
  t.commands[kGetAdjustData] = {GetAdjustData, 10, Direction::FromDevice, 0};
  t.commands[kSetAdjustData] = {SetAdjustData, 10, Direction::ToDevice, 0};
}

}  // namespace devsim
