// The model's operation-panel page (READ and SEND of data type 0x84) in the
// views its operations read it through, and CHECK SCAN SIZE.
#pragma once

#include <array>
#include <cstdint>

#include "model/CommandBlock.h"

class RuvaDriverC;

namespace panelpage {

inline constexpr uint8_t kDataType = 0x84;
inline constexpr uint32_t kPageSize = 8;

// READ(10) of the panel page; the raw read ends in the vendor bits where
// the others have their control byte, all 0 either way.
inline const CommandField kReadCdb[] = {
    field::Byte("OperationCode", 0x28),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Byte("DataTypeCode", kDataType),
    field::Array("reserved_2648", 1),
    field::Word("DataTypeQualifier", 0),
    field::Three("TransferLength", 0),
    field::Byte("Control", 0),
    field::End(),
};

inline const CommandField kEventReadCdb[] = {
    field::Byte("OperationCode", 0x28),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Byte("DataTypeCode", kDataType),
    field::Array("reserved_1", 1),
    field::Word("TransferIdentification", 0),
    field::Three("TransferLength", kPageSize),
    field::Byte("Control", 0),
    field::End(),
};

// The raw read's CDB; the raw send's differs only in its operation code.
inline const CommandField kRawCdb[] = {
    field::Byte("OperationCode", 0x28),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Byte("DataTypeCode", kDataType),
    field::Array("reserved_1", 1),
    field::Word("TransferIdentification", 0),
    field::Three("TransferLength", kPageSize),
    field::BitField(),
    field::Bits("VenderUnique", 0xC0),
    field::Bits("Flag", 0x02),
    field::Bits("Link", 0x01),
    field::End(),
};
inline constexpr uint8_t kSendOperation = 0x2A;

// The names one view gives the keys of byte 1 and the reserved byte 3.
struct PageNames {
  const char* manualFeed;
  const char* countOnly;
  const char* newFile;
  const char* reserved;
};

constexpr std::array<CommandField, 12> PageView(PageNames n) {
  return {field::BitField(),
          field::Bits("StartKey", 0x80),
          field::Bits("StopKey", 0x40),
          field::BitField(),
          field::Bits(n.manualFeed, 0x04),
          field::Bits(n.countOnly, 0x02),
          field::Bits(n.newFile, 0x01),
          field::BitField(),
          field::Bits("StartLED", 0x01),
          field::Array(n.reserved, 1),
          field::Dword("PanelCounter"),
          field::End()};
}

// The page as the model's panel read names it, as the event read does,
// and as the raw read and write do (the write sends byte 0 as 0).
inline constexpr auto kReadData =
    PageView({"MFKey", "CountOnlyKey", "NewFileKey", "reserved_2667"});
inline constexpr auto kEventData = PageView({"MF", "CountOnly", "NewFile", "reserved_1"});
inline constexpr auto kRawData =
    PageView({"MFKey", "CountOnlyKey", "SeparationKey", "reserved_1"});

inline const CommandField kCheckScanSizeCdb[] = {
    field::Byte("OperationCode", 0xC6),
    field::BitField(),
    field::Bits("Lun", 0xE0),
    field::Array("reserved_3318", 2),
    field::Byte("TransferLength", 0),
    field::Array("reserved_3320", 1),
    field::End(),
};

// The windows to check: 0 the front, 1 the back.
inline const CommandField kCheckScanSizeData[] = {
    field::Byte("MainWindowID", 0),
    field::Byte("SubWindowID", 1),
    field::End(),
};

// A stop-key press seen by a panel read: it stops the scan running on this
// thread at once, any other time the next wait.
void NoteStopKey(RuvaDriverC& driver);

}  // namespace panelpage
