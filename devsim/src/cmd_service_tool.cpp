// The commands of the service tool: SERVICE (0xFF) and its sub-commands,
// and the flash erase, write and read and the memory write.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <optional>
#include <vector>

#include "engine.h"
#include "flash_log.h"

namespace devsim {
namespace {

constexpr uint8_t kFlashErase = 0x2C;
constexpr uint8_t kFlashWrite = 0x2D;
constexpr uint8_t kFlashRead = 0x2E;
constexpr uint8_t kWriteMemory = 0x3C;
constexpr uint8_t kService = 0xFF;

constexpr uint32_t kMostFlashPiece = 0x10000;
constexpr uint8_t kErased = 0xFF;

// The erase blocks of the flash the store keeps: {start, size}.
struct FlashBlock {
  uint32_t start, size;
};
constexpr FlashBlock kSmallBlocks[] = {
    {0x100F0000, 0x8000}, {0x100F8000, 0x2000}, {0x100FA000, 0x2000},
    {0x100FC000, 0x4000}, {0x10100000, 0x10000},
    // The second bank: eight of 4 KiB, one of 32 KiB, three of 64 KiB.
    {0x40000000, 0x1000}, {0x40001000, 0x1000}, {0x40002000, 0x1000}, {0x40003000, 0x1000},
    {0x40004000, 0x1000}, {0x40005000, 0x1000}, {0x40006000, 0x1000}, {0x40007000, 0x1000},
    {0x40008000, 0x8000}, {0x40010000, 0x10000}, {0x40020000, 0x10000}, {0x40030000, 0x10000}};
constexpr uint32_t kLargeBlockSize = 0x10000;
constexpr uint32_t kLargeBlocks = 15;

// The service settings the device keeps in its service area (store.h).
constexpr uint32_t kDfdParametersAt = kServiceArea + 0x100;
constexpr uint32_t kDocumentSensorInitialAt = kServiceArea + 0x146;
// The speed mode the service tool chooses outlives power-off; a store from
// before it was kept has the cell erased, which reads as no mode (0).
constexpr uint32_t kSpeedModeAt = kServiceArea + 0x154;

constexpr uint8_t kConfigArea = 0x80;
constexpr uint8_t kFrontEndArea = 0x10;  // the analog front end's registers, read only

// The named parameters of the configuration memory. Each is one value
// written at one offset and read at another (the write offset reads it
// too); a request at a parameter's offset must have its length, and a
// range that only passes over the offsets reaches the bytes of the memory
// around them, never a parameter. They
// outlive power-off in the service area: a cell holds a mark (0 once
// written) and the value; a cell never written reads the factory value.
struct ConfigParameter {
  uint32_t readAt, writeAt, size;
  uint16_t factory;
};
constexpr ConfigParameter kConfigParameters[] = {
    {158, 168, 2, 0x0064},  // sensor slice
    {159, 169, 2, 0x00C8},  // sensor target
    {160, 170, 2, 0x0014},  // sensor range
    {161, 171, 2, 0x0001},  // sensor power-on
    {162, 172, 2, 0x0050},  // double-feed sensor slice
    {163, 173, 2, 0x0030},  // double-feed paper detection
    {164, 174, 2, 0x000A},  // double-feed chatter
    {165, 175, 2, 0x0080},  // double-feed paper
    {166, 176, 2, 0x00F0},  // double-feed upper limit
    {167, 177, 2, 0x0040},  // double-feed detection slice
    {80, 81, 1, 0x0080},    // the double-feed detector's DAC
};
constexpr uint32_t kConfigParametersAt = kServiceArea + 0x200;
constexpr uint32_t kConfigCellSize = 3;
constexpr uint8_t kConfigWritten = 0x00;

bool FlashRange(uint32_t address, uint32_t count) { return InFlash(address, count); }

std::optional<FlashBlock> BlockAt(uint32_t address) {
  for (uint32_t i = 0; i < kLargeBlocks; ++i)
    if (address == kFlashBase + i * kLargeBlockSize) return FlashBlock{address, kLargeBlockSize};
  for (const FlashBlock& b : kSmallBlocks)
    if (address == b.start) return b;
  return std::nullopt;
}

void FlashErase(Engine& e, Command& cmd) {
  const auto block = BlockAt(cmd.Be32(2));
  if (!block) return cmd.Fail(sense::kInvalidFieldInCdb);
  if (e.FlashOperationFails()) return cmd.Fail(sense::kHardware);
  const std::vector<uint8_t> erased(block->size, kErased);
  e.nv.WriteMemory(block->start, erased.data(), erased.size());
  e.StoreChanged();
  RecordFlashErase(e.hopper.deviceName, block->start);
}

// Flash takes a write only where it was erased: bits go from 1 to 0.
void FlashWrite(Engine& e, Command& cmd) {
  const uint32_t address = cmd.Be32(2);
  const uint32_t count = cmd.Be24(6);
  if (count > kMostFlashPiece || !FlashRange(address, count)) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(count);
  if (!p || count == 0) return;
  if (e.FlashOperationFails()) return cmd.Fail(sense::kHardware);
  std::vector<uint8_t> cells(count);
  e.nv.ReadMemory(address, cells.data(), count);
  for (size_t i = 0; i < count; ++i) cells[i] &= p[i];
  e.nv.WriteMemory(address, cells.data(), count);
  e.StoreChanged();
  RecordFlashWrite(e.hopper.deviceName, address, count);
}

void FlashRead(Engine& e, Command& cmd) {
  const uint32_t address = cmd.Be32(2);
  const uint32_t count = cmd.Be24(6);
  if (count > kMostFlashPiece || !FlashRange(address, count)) return cmd.Fail(sense::kInvalidFieldInCdb);
  std::vector<uint8_t> bytes(count);
  e.nv.ReadMemory(address, bytes.data(), count);
  cmd.ReturnBlock(bytes.data(), bytes.size(), count);
}

// Into the work memory, which power-off loses, or straight into the flash.
void WriteMemory(Engine& e, Command& cmd) {
  const uint32_t address = cmd.Be32(2);
  const uint32_t count = cmd.Be24(6);
  const bool work = WorkMemory::Holds(address, count);
  if (!work && !FlashRange(address, count)) return cmd.Fail(sense::kInvalidFieldInCdb);
  const uint8_t* p = cmd.TakeData(count);
  if (!p || count == 0) return;
  if (work) return e.state.workMemory.Write(address, p, count);
  e.nv.WriteMemory(address, p, count);
  e.StoreChanged();
}

// How a sub-command moves its data and where it keeps it.
enum class Keep {
  Nothing,   // no data
  Zeros,     // a report the device has nothing to put into
  Register,  // a mechanism or monitor setting, until power-off
  Stored,    // a service setting in flash
};

struct SubCommand {
  uint8_t code;
  Direction direction;
  uint32_t lengths[2];  // the lengths the device takes (0: none more)
  Keep keep;
  uint8_t pairedCode;   // the sub-command whose setting a read reports
  uint32_t address;     // where a stored setting lives
};

constexpr SubCommand kSubCommands[] = {
    {0x1E, Direction::FromDevice, {176, 0}, Keep::Stored, 0x1F, kLightAdjustAt},
    {0x1F, Direction::ToDevice, {176, 0}, Keep::Stored, 0x1F, kLightAdjustAt},
    {0x20, Direction::FromDevice, {64, 0}, Keep::Stored, 0x21, kDfdParametersAt},
    {0x21, Direction::ToDevice, {64, 0}, Keep::Stored, 0x21, kDfdParametersAt},
    {0x24, Direction::FromDevice, {1, 0}, Keep::Stored, 0x25, kSpeedModeAt},
    {0x25, Direction::ToDevice, {1, 0}, Keep::Stored, 0x25, kSpeedModeAt},
    {0x29, Direction::FromDevice, {128, 0}, Keep::Zeros, 0, 0},
    {0x2B, Direction::ToDevice, {2, 0}, Keep::Stored, 0x2B, kDocumentSensorInitialAt},
    {0x47, Direction::FromDevice, {4, 0}, Keep::Stored, 0x48, kRegistrationAt},
    {0x48, Direction::ToDevice, {4, 0}, Keep::Stored, 0x48, kRegistrationAt},
    {0x4D, Direction::FromDevice, {2, 0}, Keep::Stored, 0x4E, kDocumentSensorAt},
    {0x4E, Direction::ToDevice, {2, 0}, Keep::Stored, 0x4E, kDocumentSensorAt},
    {0x50, Direction::ToDevice, {3, 0}, Keep::Register, 0x50, 0},
    {0x52, Direction::FromDevice, {2, 4}, Keep::Zeros, 0, 0},
    {0x53, Direction::ToDevice, {5, 0}, Keep::Register, 0x53, 0},
    {0x55, Direction::FromDevice, {16, 0}, Keep::Nothing, 0, 0},  // AD converter
    {0x5E, Direction::ToDevice, {3, 8}, Keep::Register, 0x5E, 0},
    {0x5F, Direction::ToDevice, {1, 3}, Keep::Register, 0x5F, 0},
    {0x65, Direction::None, {0, 0}, Keep::Nothing, 0, 0},
    {0x66, Direction::None, {0, 0}, Keep::Nothing, 0, 0},
    {0xC7, Direction::None, {0, 0}, Keep::Nothing, 0, 0},
    {0xC9, Direction::ToDevice, {1, 0}, Keep::Register, 0xC9, 0},
    {0xCC, Direction::ToDevice, {1, 0}, Keep::Register, 0xCC, 0},
    {0xCF, Direction::FromDevice, {24, 0}, Keep::Nothing, 0, 0},  // SubDeviceInfo
    {0xD6, Direction::FromDevice, {10, 0}, Keep::Zeros, 0, 0},
    {0xFC, Direction::None, {0, 0}, Keep::Nothing, 0, 0},
};
constexpr uint8_t kInitialize = 0xFC;
constexpr uint8_t kBoot = 0x65;
constexpr uint8_t kChangeToBoot = 0x66;
constexpr uint8_t kReselect = 0xC7;
constexpr uint8_t kSubDeviceInfo = 0xCF;
constexpr uint8_t kAdConverter = 0x55;
constexpr uint8_t kReadRegistration = 0x47;
constexpr uint8_t kSensorState = 0x52;
constexpr uint8_t kAnalogBlock = 0x29;
constexpr uint8_t kImprinterState = 0xD6;
constexpr uint8_t kWriteRegistration = 0x48;

// The mechanism's sub-commands and the lengths that tell their forms apart.
constexpr uint8_t kMainMotor = 0x50;
constexpr uint8_t kOutputLines = 0x53;
constexpr uint8_t kPickupMotor = 0x5E;
constexpr uint8_t kFlatbedOrSwitch = 0x5F;
constexpr uint32_t kDriveLength = 3;
constexpr uint32_t kSpeedTestLength = 8;
constexpr uint32_t kSwitchLength = 1;
constexpr uint32_t kOutputLinesLength = 5;
constexpr uint8_t kSpeedTestStart = 0x11;
constexpr size_t kOutputFlagByte = 2;
constexpr uint8_t kAdMonitor = 0xC9;
constexpr uint32_t kAdMonitorLength = 1;
// The power lamp blinks while byte 2 of the panel page has this bit.
constexpr size_t kPanelLampByte = 2;
constexpr uint8_t kPanelLampBlinks = 0x02;

// The unit a sub-command addresses, in CDB bytes 4-5: the sub-device
// information counts the device's units; the registration values are the
// reading path's (unit 0) or the imprinter's (unit 1), which this model
// does not have.
constexpr size_t kUnitIndexByte = 4;
constexpr size_t kUnitNameSize = 16;
constexpr size_t kUnitVersionSize = 8;

const SubCommand* FindSubCommand(uint8_t code) {
  for (const SubCommand& s : kSubCommands)
    if (s.code == code) return &s;
  return nullptr;
}

bool LengthFits(const SubCommand& s, uint32_t length) {
  if (s.direction == Direction::None) return length == 0;
  return length == s.lengths[0] || (s.lengths[1] != 0 && length == s.lengths[1]);
}

uint32_t ConfigCellAt(const ConfigParameter& p) {
  return kConfigParametersAt + static_cast<uint32_t>(&p - kConfigParameters) * kConfigCellSize;
}

// One parameter read (at either offset) or written (at its write offset).
void ConfigParameterAccess(Engine& e, Command& cmd, const ConfigParameter& p, uint32_t offset, uint32_t count) {
  const bool write = cmd.DataDirection() == Direction::ToDevice;
  if (count != p.size || (write && offset != p.writeAt)) return cmd.Fail(sense::kInvalidFieldInCdb);
  uint8_t cell[kConfigCellSize];
  if (write) {
    const uint8_t* data = cmd.TakeData(count);
    if (!data) return;
    cell[0] = kConfigWritten;
    std::memcpy(cell + 1, data, count);
    e.nv.WriteMemory(ConfigCellAt(p), cell, 1 + count);
    e.StoreChanged();
    return;
  }
  e.nv.ReadMemory(ConfigCellAt(p), cell, 1 + count);
  if (cell[0] != kConfigWritten) {
    cell[1] = static_cast<uint8_t>(count == 1 ? p.factory : p.factory >> 8);
    cell[2] = static_cast<uint8_t>(p.factory);
  }
  cmd.ReturnBlock(cell + 1, count, count);
}

// The configuration memory: area 0x80, offset and count in the block.
void ConfigMemory(Engine& e, Command& cmd) {
  const uint32_t offset = cmd.Be24(3);
  const uint32_t count = cmd.Be24(6);
  for (const ConfigParameter& p : kConfigParameters)
    if (offset == p.readAt || offset == p.writeAt) return ConfigParameterAccess(e, cmd, p, offset, count);
  auto& memory = e.scan.configMemory;
  if (offset > memory.size() || count > memory.size() - offset) return cmd.Fail(sense::kInvalidFieldInCdb);
  if (cmd.DataDirection() == Direction::ToDevice) {
    const uint8_t* p = cmd.TakeData(count);
    if (p && count) std::memcpy(memory.data() + offset, p, count);
    return;
  }
  cmd.ReturnBlock(memory.data() + offset, count, count);
}

// The front end's registers: area 0x10, offset and count in the block.
void FrontEndArea(Engine& e, Command& cmd) {
  const uint32_t offset = cmd.Be24(3);
  const uint32_t count = cmd.Be24(6);
  const auto regs = FrontEndRegisters(e);
  if (cmd.DataDirection() == Direction::ToDevice || offset > regs.size() ||
      count > regs.size() - offset)
    return cmd.Fail(sense::kInvalidFieldInCdb);
  cmd.ReturnBlock(regs.data() + offset, count, count);
}

// A stored setting never written reads as zeros, not as erased flash.
std::vector<uint8_t> ReadStored(const Engine& e, uint32_t address, uint32_t count) {
  std::vector<uint8_t> bytes(count);
  e.nv.ReadMemory(address, bytes.data(), count);
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kErased; }))
    std::fill(bytes.begin(), bytes.end(), 0);
  return bytes;
}

// Name (16 bytes) and version (8 bytes) of one unit; zeros past the last.
void SubDeviceInfo(Engine& e, Command& cmd, uint32_t length) {
  uint8_t b[kUnitNameSize + kUnitVersionSize] = {};
  const uint32_t unit = cmd.Be16(kUnitIndexByte);
  if (unit < e.units.size()) {
    const UnitInfo& u = e.units[unit];
    std::memcpy(b, u.name.data(), std::min(u.name.size(), kUnitNameSize));
    std::memcpy(b + kUnitNameSize, u.version.data(), std::min(u.version.size(), kUnitVersionSize));
  }
  cmd.ReturnBlock(b, sizeof b, length);
}

void Service(Engine& e, Command& cmd) {
  const uint8_t code = cmd.Byte(2);
  if (code == kConfigArea) return ConfigMemory(e, cmd);
  if (code == kFrontEndArea) return FrontEndArea(e, cmd);
  const SubCommand* s = FindSubCommand(code);
  const uint32_t length = cmd.Be24(6);
  if (!s || !LengthFits(*s, length)) return cmd.Fail(sense::kInvalidFieldInCdb);
  if ((code == kReadRegistration || code == kWriteRegistration) && cmd.Be16(kUnitIndexByte) != 0)
    return cmd.Fail(sense::kInvalidFieldInCdb);
  if (code == kSubDeviceInfo) return SubDeviceInfo(e, cmd, length);
  if (code == kSensorState) {
    const auto b = SensorState(e);
    return cmd.ReturnBlock(b.data(), b.size(), length);
  }
  if (code == kAnalogBlock) {
    const auto b = AnalogBlock(e);
    return cmd.ReturnBlock(b.data(), b.size(), length);
  }
  if (code == kImprinterState) {
    const auto b = ImprinterBlock(e);
    return cmd.ReturnBlock(b.data(), b.size(), length);
  }
  if (code == kAdConverter) {
    const auto channels = ReadAdChannels(e);
    return cmd.ReturnBlock(channels.data(), channels.size(), length);
  }
  if (s->direction == Direction::None) {
    if (code == kInitialize) {
      EndBatch(e, BatchPhase::Idle);
      e.scan.serviceRegisters.clear();
    } else if (code == kBoot || code == kChangeToBoot) {
      e.restart = Program::Boot;
    } else if (code == kReselect) {
      e.restart = Program::Normal;
    }
    return;
  }
  if (s->direction == Direction::ToDevice) {
    const uint8_t* p = cmd.TakeData(length);
    if (!p) return;
    if (s->keep == Keep::Register) {
      e.scan.serviceRegisters[{code, length}].assign(p, p + length);
    } else {
      e.nv.WriteMemory(s->address, p, length);
      e.StoreChanged();
    }
    return;
  }
  std::vector<uint8_t> answer(length, 0);
  if (s->keep == Keep::Stored) {
    answer = ReadStored(e, s->address, length);
  } else if (s->keep == Keep::Register) {
    auto it = e.scan.serviceRegisters.find({s->pairedCode, length});
    if (it != e.scan.serviceRegisters.end())
      std::copy_n(it->second.begin(), std::min<size_t>(length, it->second.size()), answer.begin());
  }
  cmd.ReturnBlock(answer.data(), answer.size(), length);
}

const std::vector<uint8_t>* Register(const Engine& e, uint8_t code, uint32_t length) {
  auto it = e.scan.serviceRegisters.find({code, length});
  return it == e.scan.serviceRegisters.end() ? nullptr : &it->second;
}

MotorDrive Drive(const Engine& e, uint8_t code) {
  MotorDrive m;
  if (const auto* r = Register(e, code, kDriveLength)) {
    m.word = static_cast<uint16_t>(((*r)[0] << 8) | (*r)[1]);
    m.mode = (*r)[2];
  }
  return m;
}

}  // namespace

void RecordUltrasonicWave(ScanState& s, bool doubleSheet) {
  // A burst of the transmitter's frequency, reaching the receiver after the
  // sound's time of flight, swelling and dying away; the air gap between
  // two sheets lets through a small part of it.
  constexpr double kPeriod = 16.0;  // samples per cycle
  constexpr size_t kArrival = 96;   // samples before the burst arrives
  constexpr double kRise = 48.0, kDecay = 160.0;
  const double amplitude = doubleSheet ? 28.0 : 200.0;  // peaks of about 14 and 100
  uint8_t* wave = s.configMemory.data() + kUltrasonicWaveAt;
  for (size_t i = 0; i < kUltrasonicWaveSize; ++i) {
    double v = 0;
    if (i >= kArrival) {
      const double t = static_cast<double>(i - kArrival);
      const double envelope = (1.0 - std::exp(-t / kRise)) * std::exp(-t / kDecay);
      v = amplitude * envelope * std::sin(2.0 * std::numbers::pi * t / kPeriod);
    }
    wave[i] = static_cast<uint8_t>(std::lround(128.0 + v));
  }
}

MechanismState ReadMechanism(const Engine& e) {
  MechanismState m;
  m.feedMotor = Drive(e, kMainMotor);
  m.feedMotor.running = m.feedMotor.word != 0 || m.feedMotor.mode != 0;
  m.pickupMotor = Drive(e, kPickupMotor);
  m.pickupMotor.running = m.pickupMotor.word != 0 || m.pickupMotor.mode != 0;
  // The flatbed motor runs while its on word is set, whatever its mode.
  m.flatbedMotor = Drive(e, kFlatbedOrSwitch);
  m.flatbedMotor.running = m.flatbedMotor.word != 0;
  if (const auto* r = Register(e, kPickupMotor, kSpeedTestLength)) {
    std::copy_n(r->begin(), m.pickupSpeedTest.size(), m.pickupSpeedTest.begin());
    m.pickupSpeedTestRunning = (*r)[0] == kSpeedTestStart;
  }
  if (const auto* r = Register(e, kFlatbedOrSwitch, kSwitchLength)) m.switchByte = (*r)[0];
  if (const auto* r = Register(e, kOutputLines, kOutputLinesLength)) {
    m.ledOutputs = (*r)[0];
    m.ledFlag = (*r)[kOutputFlagByte] != 0;
  }
  m.powerLedBlinking = (e.state.panelSettings[kPanelLampByte] & kPanelLampBlinks) != 0;
  if (const auto* r = Register(e, kAdMonitor, kAdMonitorLength)) m.adMonitor = (*r)[0] != 0;
  return m;
}

void AddServiceToolCommands(CommandTable& t) {
  t.commands[kFlashErase] = {FlashErase, 10, Direction::None, 0};
  t.commands[kFlashWrite] = {FlashWrite, 10, Direction::ToDevice, 0};
  t.commands[kFlashRead] = {FlashRead, 10, Direction::FromDevice, 0};
  t.commands[kWriteMemory] = {WriteMemory, 10, Direction::ToDevice, 0};
  t.commands[kService] = {Service, 10, Direction::None, 0};
}

}  // namespace devsim
