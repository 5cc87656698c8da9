// The command templates the tool sends, byte for byte, and the data-block
// templates. Rows of the main command unit are A, of the service unit B;
// a row holds its command's bytes padded to a multiple of four, and its
// sent length is the command's (the 0xFF command is a 10-byte one).
#pragma once

#include <cstdint>

#include "Scanner/MsgBuffer.h"

struct CommandRow {
  uint8_t bytes[12];
  uint32_t length;
};

namespace rows {
// Main command unit.
inline constexpr CommandRow kTestUnitReady{{0x00, 0, 0, 0, 0x00, 0}, 6};              // A1
inline constexpr CommandRow kInquiry{{0x12, 0, 0, 0, 0x30, 0}, 6};                    // A2
inline constexpr CommandRow kModeSelect{{0x15, 0x10, 0, 0, 0x0C, 0}, 6};              // A3
inline constexpr CommandRow kScan{{0x1B, 0, 0, 0, 0x01, 0}, 6};                       // A4
inline constexpr CommandRow kSetWindow{{0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}, 10};     // A5
inline constexpr CommandRow kReadImage{{0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};        // A6
inline constexpr CommandRow kReadPanel{{0x28, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, 10};  // A7
inline constexpr CommandRow kSendPanel{{0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, 10};  // A8
inline constexpr CommandRow kObjectPosition{{0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};   // A9
inline constexpr CommandRow kGetScanMode{{0xD5, 0x10, 0x32, 0, 0x14, 0}, 6};          // A10
inline constexpr CommandRow kDefineScanMode{{0xD6, 0x10, 0, 0, 0x14, 0}, 6};          // A11
inline constexpr CommandRow kReadMemory{{0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};       // A12
inline constexpr CommandRow kWriteMemory{{0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};      // A13
inline constexpr CommandRow kReadAdjust{{0xE0, 0, 0, 0, 0, 0x03, 0, 0, 0x28, 0}, 10}; // A14
inline constexpr CommandRow kWriteAdjust{{0xE1, 0, 0, 0, 0, 0x03, 0, 0, 0x28, 0}, 10};// A15
inline constexpr CommandRow kConfigMemory{{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};     // A16, B11
inline constexpr CommandRow kReadLightAdjust{{0xFF, 0, 0x1E, 0, 0, 0, 0, 0, 0xB0, 0}, 10};   // A17
inline constexpr CommandRow kWriteLightAdjust{{0xFF, 0, 0x1F, 0, 0, 0, 0, 0, 0xB0, 0}, 10};  // A18
inline constexpr CommandRow kReadDfd{{0xFF, 0, 0x20, 0, 0, 0, 0, 0, 0x40, 0}, 10};           // A19
inline constexpr CommandRow kWriteDfd{{0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0}, 10};          // A20
inline constexpr CommandRow kReadAnalog{{0xFF, 0, 0x29, 0, 0, 0, 0, 0, 0x80, 0}, 10};        // A21
inline constexpr CommandRow kMainMotor{{0xFF, 0, 0x50, 0, 0, 0, 0, 0, 0x03, 0}, 10};         // A22
inline constexpr CommandRow kSensorState{{0xFF, 0, 0x52, 0, 0, 0, 0, 0, 0x02, 0}, 10};       // A23
inline constexpr CommandRow kOutputLines{{0xFF, 0, 0x53, 0, 0, 0, 0, 0, 0x05, 0}, 10};       // A24
inline constexpr CommandRow kAdConverter{{0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0}, 10};       // A25
inline constexpr CommandRow kPickSpeedTest{{0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 0x08, 0}, 10};     // A26
inline constexpr CommandRow kPickMotor{{0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 0x03, 0}, 10};         // A27
inline constexpr CommandRow kSwitchByte{{0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 0x01, 0}, 10};        // A28
inline constexpr CommandRow kFlatbedMotor{{0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 0x03, 0}, 10};      // A29
inline constexpr CommandRow kAdMonitor{{0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 0x01, 0}, 10};         // A30
inline constexpr CommandRow kImprinterState{{0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 0x0A, 0}, 10};    // A31
inline constexpr CommandRow kCheckMode{{0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 0x01, 0}, 10};         // A32
inline constexpr CommandRow kInitialize{{0xFF, 0, 0xFC, 0, 0, 0, 0, 0, 0, 0}, 10};           // A33
// Service command unit.
inline constexpr CommandRow kVitalProductData{{0x12, 0x01, 0xF0, 0, 0x1E, 0}, 6};            // B1
inline constexpr CommandRow kReceiveDiagnostic{{0x1C, 0, 0, 0, 0x08, 0}, 6};                 // B2
inline constexpr CommandRow kReadCounterPage{{0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 10};   // B3
inline constexpr CommandRow kReadSettingPage{{0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, 10};   // B4
inline constexpr CommandRow kReadType99{{0x28, 0, 0x99, 0, 0, 0, 0, 0, 0x10, 0}, 10};        // B5
inline constexpr CommandRow kSendCounterPage{{0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 10};   // B6
inline constexpr CommandRow kSendSettingPage{{0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, 10};   // B7
inline constexpr CommandRow kFlashErase{{0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};              // B8
inline constexpr CommandRow kFlashWrite{{0x2D, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};              // B9
inline constexpr CommandRow kFlashRead{{0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10};               // B10
inline constexpr CommandRow kGetSpeedMode{{0xFF, 0, 0x24, 0, 0, 0, 0, 0, 0x01, 0}, 10};      // B12
inline constexpr CommandRow kSetSpeedMode{{0xFF, 0, 0x25, 0, 0, 0, 0, 0, 0x01, 0}, 10};      // B13
inline constexpr CommandRow kGetResist{{0xFF, 0, 0x47, 0, 0, 0, 0, 0, 0x04, 0}, 10};         // B14
inline constexpr CommandRow kSetResist{{0xFF, 0, 0x48, 0, 0, 0, 0, 0, 0x04, 0}, 10};         // B15
inline constexpr CommandRow kGetDocSensor{{0xFF, 0, 0x4D, 0, 0, 0, 0, 0, 0x02, 0}, 10};      // B16
inline constexpr CommandRow kSetDocSensor{{0xFF, 0, 0x4E, 0, 0, 0, 0, 0, 0x02, 0}, 10};      // B17
inline constexpr CommandRow kSetDocSensorInitial{{0xFF, 0, 0x2B, 0, 0, 0, 0, 0, 0x02, 0}, 10};  // B18
inline constexpr CommandRow kBoot{{0xFF, 0, 0x65, 0, 0, 0, 0, 0, 0, 0}, 10};                 // B19
inline constexpr CommandRow kChangeBootMode{{0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}, 10};       // B20
inline constexpr CommandRow kReselect{{0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0}, 10};             // B21
inline constexpr CommandRow kSubDeviceInfo{{0xFF, 0, 0xCF, 0, 0, 0, 0, 0, 0x18, 0}, 10};     // B22
// The sense request the transports send themselves is not a row here.
}  // namespace rows

// A command block made from its row.
inline CCDB Cdb(const CommandRow& row) { return CCDB(row.bytes, row.length); }

// Data-block lengths.
inline constexpr uint32_t kInquiryLength = 36;
inline constexpr uint32_t kVitalProductLength = 30;
inline constexpr uint32_t kSdramInquiryLength = 38;
inline constexpr uint32_t kWindowBlockLength = 52;
inline constexpr uint32_t kScanModePageLength = 20;
inline constexpr uint32_t kImprinterPageLength = 90;
inline constexpr uint32_t kAdjustBlockLength = 40;
inline constexpr uint32_t kLightAdjustPageLength = 176;
inline constexpr uint32_t kServicePageLength = 128;
inline constexpr uint32_t kPanelBlockLength = 8;
inline constexpr uint32_t kImageBlockLength = 1048576;
