// What the boot program answers, which commands drive a broken part, and
// the units the model reports.
#include "program.h"

namespace devsim {
// Named apart: the command families' own files name the same codes.
namespace program_codes {
namespace {

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kScan = 0x1B;
constexpr uint8_t kFlashErase = 0x2C;
constexpr uint8_t kFlashWrite = 0x2D;
constexpr uint8_t kFlashRead = 0x2E;
constexpr uint8_t kObjectPosition = 0x31;
constexpr uint8_t kService = 0xFF;

constexpr uint8_t kBoot = 0x65;
constexpr uint8_t kChangeToBoot = 0x66;
constexpr uint8_t kReselect = 0xC7;
constexpr uint8_t kDfdParametersRead = 0x20;
constexpr uint8_t kDfdParametersWrite = 0x21;
constexpr uint8_t kAnalogData = 0x29;
constexpr uint8_t kMainMotor = 0x50;
constexpr uint8_t kPickupMotor = 0x5E;
constexpr uint8_t kFlatbedOrSwitch = 0x5F;
constexpr uint32_t kFlatbedMotorLength = 3;  // one byte is the switch byte

constexpr uint32_t kMainMotorError = 0xE20;
constexpr uint32_t kPickupMotorError = 0xE30;
constexpr uint32_t kFlatbedMotorError = 0xE35;
constexpr uint32_t kUltrasonicError = 0xE44;

}  // namespace
}  // namespace program_codes
namespace pc = program_codes;

std::vector<UnitInfo> ModelUnits() {
  return {{"MAIN", "0.02"}, {"DCON", "1.03"}, {"DFD SUB", "1.01"}};
}

bool AnsweredInBootProgram(const Command& cmd) {
  switch (cmd.Byte(0)) {
    case pc::kTestUnitReady:
    case pc::kRequestSense:
    case pc::kInquiry:
    case pc::kFlashErase:
    case pc::kFlashWrite:
    case pc::kFlashRead:
      return true;
    case pc::kService: {
      const uint8_t sub = cmd.Byte(2);
      return sub == pc::kBoot || sub == pc::kChangeToBoot || sub == pc::kReselect;
    }
    default:
      return false;
  }
}

uint32_t BrokenPartCode(HardwareFault fault, const Command& cmd) {
  const uint8_t opcode = cmd.Byte(0);
  const uint8_t sub = opcode == pc::kService ? cmd.Byte(2) : 0;
  // Feeding moves the paper with the main motor after the pickup took it.
  const bool feeds = opcode == pc::kScan || opcode == pc::kObjectPosition;
  switch (fault) {
    case HardwareFault::None:
      return 0;
    case HardwareFault::MainMotor:
      return feeds || sub == pc::kMainMotor ? pc::kMainMotorError : 0;
    case HardwareFault::PickupMotor:
      return opcode == pc::kScan || sub == pc::kPickupMotor ? pc::kPickupMotorError : 0;
    case HardwareFault::FlatbedMotor:
      return sub == pc::kFlatbedOrSwitch && cmd.Be24(6) == pc::kFlatbedMotorLength
                 ? pc::kFlatbedMotorError
                 : 0;
    case HardwareFault::Ultrasonic:
      return sub == pc::kAnalogData || sub == pc::kDfdParametersRead ||
                     sub == pc::kDfdParametersWrite
                 ? pc::kUltrasonicError
                 : 0;
  }
  return 0;
}

}  // namespace devsim
