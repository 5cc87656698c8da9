// The device's command frame and service pages as every program that sends
// commands through the escape of sti/escape.h reads them (the service tool,
// the event plug-in, the property page): command-block lengths, the
// fixed-format sense data, and the two 128-byte service pages. All
// multi-byte fields on the device are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sti {

// A command block's length follows its operation code's group (code >> 5):
// 6 bytes for groups 0 and 6, 10 bytes for groups 1, 2 and 7. The vendor
// command 0xFF is therefore a 10-byte command. Other groups have no length
// on this device: 0.
constexpr uint32_t CommandBlockLength(uint8_t opcode) {
  switch (opcode >> 5) {
    case 0:
    case 6:
      return 6;
    case 1:
    case 2:
    case 7:
      return 10;
    default:
      return 0;
  }
}

// REQUEST SENSE, sent after a command whose reply was not completed.
inline constexpr uint8_t kRequestSenseCdb[6] = {0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};

// Fixed-format sense data.
inline constexpr size_t kSenseDataSize = 14;
inline constexpr size_t kSenseKeyOffset = 2;          // low four bits: the sense key
inline constexpr uint8_t kSenseKeyMask = 0x0F;
inline constexpr uint8_t kSenseIncorrectLength = 0x20;  // bit of byte 2: a short read
inline constexpr size_t kSenseInformationOffset = 3;  // BE32: the residue of a short read
inline constexpr size_t kSenseAscOffset = 12;         // additional sense code
inline constexpr size_t kSenseAscqOffset = 13;        // its qualifier

// The service pages: READ(10) 0x28 / SEND(10) 0x2A with data type 0x8C at
// byte 2 and the qualifier at byte 5, 128 bytes. A writer sends back every
// byte it did not change as it read it.
inline constexpr uint8_t kReadOpcode = 0x28;
inline constexpr uint8_t kSendOpcode = 0x2A;
inline constexpr uint8_t kServicePageDataType = 0x8C;
inline constexpr uint8_t kCounterPageQualifier = 0;
inline constexpr uint8_t kSettingPageQualifier = 1;
inline constexpr size_t kServicePageSize = 128;

// Counter page (qualifier 0), BE32 words unless stated.
inline constexpr size_t kCounterTotal = 4;          // pages fed in all (PaperSupply)
inline constexpr size_t kCounterFeed = 28;          // the count roller counts are measured from
inline constexpr size_t kCounterJam1 = 32;
inline constexpr size_t kCounterJam2 = 36;
inline constexpr size_t kCounterJam3 = 40;
inline constexpr size_t kCounterRollerBase1 = 68;   // RollerStartCount
inline constexpr size_t kCounterRollerReset1 = 72;  // seconds since 1970
inline constexpr size_t kCounterRollerBase2 = 76;
inline constexpr size_t kCounterRollerReset2 = 80;
inline constexpr size_t kCounterRollerBase3 = 84;
inline constexpr size_t kCounterRollerReset3 = 88;
inline constexpr size_t kCounterSerial = 108;       // 16 characters, no terminator
inline constexpr size_t kSerialLength = 16;

// Setting page (qualifier 1), BE32 words.
inline constexpr size_t kSettingSleepMode = 12;
inline constexpr size_t kSettingMaxDocumentLength = 16;  // micrometres
inline constexpr uint32_t kDocumentLengthStandard = 355600;
inline constexpr uint32_t kDocumentLengthLong = 1000000;
inline constexpr uint32_t kDocumentLengthLongest = 3000000;

}  // namespace sti
