// The model's operation-panel page (READ and SEND of data type 0x84) in the
// views its operations read it through, and CHECK SCAN SIZE.
#pragma once

#include <cstdint>

#include "model/CommandBlock.h"

class RuvaDriverC;

namespace panelpage {

inline constexpr uint8_t kDataType = 0x84;
inline constexpr uint32_t kPageSize = 8;

// READ(10) of the panel page; the raw read ends in the vendor bits where
// the others have their control byte, all 0 either way.
struct ReadCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_2648,
    DataTypeQualifier,
    TransferLength,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", kDataType),
      field::Array(reserved_2648, "reserved_2648", 1),
      field::Word(DataTypeQualifier, "DataTypeQualifier", 0),
      field::Three(TransferLength, "TransferLength", 0),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

struct EventReadCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_1,
    TransferIdentification,
    TransferLength,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", kDataType),
      field::Array(reserved_1, "reserved_1", 1),
      field::Word(TransferIdentification, "TransferIdentification", 0),
      field::Three(TransferLength, "TransferLength", kPageSize),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

// The raw read's CDB; the raw send's differs only in its operation code.
struct RawCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_1,
    TransferIdentification,
    TransferLength,
    bitfield_2,
    VenderUnique,
    Flag,
    Link,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", kDataType),
      field::Array(reserved_1, "reserved_1", 1),
      field::Word(TransferIdentification, "TransferIdentification", 0),
      field::Three(TransferLength, "TransferLength", kPageSize),
      field::BitField(bitfield_2),
      field::Bits(VenderUnique, "VenderUnique", 0xC0),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(Link, "Link", 0x01),
      field::End(),
  };
};

inline constexpr uint8_t kSendOperation = 0x2A;

// The page as the model's panel read names it, as the event read does,
// and as the raw read and write do (the write sends byte 0 as 0). The
// three views differ only in the names of the keys of byte 1 and of the
// reserved byte 3.
struct ReadData {
  enum Field : int {
    bitfield_1,
    StartKey,
    StopKey,
    bitfield_2,
    MFKey,
    CountOnlyKey,
    NewFileKey,
    bitfield_3,
    StartLED,
    reserved_2667,
    PanelCounter,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::BitField(bitfield_1),
      field::Bits(StartKey, "StartKey", 0x80),
      field::Bits(StopKey, "StopKey", 0x40),
      field::BitField(bitfield_2),
      field::Bits(MFKey, "MFKey", 0x04),
      field::Bits(CountOnlyKey, "CountOnlyKey", 0x02),
      field::Bits(NewFileKey, "NewFileKey", 0x01),
      field::BitField(bitfield_3),
      field::Bits(StartLED, "StartLED", 0x01),
      field::Array(reserved_2667, "reserved_2667", 1),
      field::Dword(PanelCounter, "PanelCounter"),
      field::End(),
  };
};

// The event read's view.
struct EventData {
  enum Field : int {
    bitfield_1,
    StartKey,
    StopKey,
    bitfield_2,
    MF,
    CountOnly,
    NewFile,
    bitfield_3,
    StartLED,
    reserved_1,
    PanelCounter,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::BitField(bitfield_1),
      field::Bits(StartKey, "StartKey", 0x80),
      field::Bits(StopKey, "StopKey", 0x40),
      field::BitField(bitfield_2),
      field::Bits(MF, "MF", 0x04),
      field::Bits(CountOnly, "CountOnly", 0x02),
      field::Bits(NewFile, "NewFile", 0x01),
      field::BitField(bitfield_3),
      field::Bits(StartLED, "StartLED", 0x01),
      field::Array(reserved_1, "reserved_1", 1),
      field::Dword(PanelCounter, "PanelCounter"),
      field::End(),
  };
};

// The raw read's and write's view.
struct RawData {
  enum Field : int {
    bitfield_1,
    StartKey,
    StopKey,
    bitfield_2,
    MFKey,
    CountOnlyKey,
    SeparationKey,
    bitfield_3,
    StartLED,
    reserved_1,
    PanelCounter,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::BitField(bitfield_1),
      field::Bits(StartKey, "StartKey", 0x80),
      field::Bits(StopKey, "StopKey", 0x40),
      field::BitField(bitfield_2),
      field::Bits(MFKey, "MFKey", 0x04),
      field::Bits(CountOnlyKey, "CountOnlyKey", 0x02),
      field::Bits(SeparationKey, "SeparationKey", 0x01),
      field::BitField(bitfield_3),
      field::Bits(StartLED, "StartLED", 0x01),
      field::Array(reserved_1, "reserved_1", 1),
      field::Dword(PanelCounter, "PanelCounter"),
      field::End(),
  };
};

struct CheckScanSizeCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    Lun,
    reserved_3318,
    TransferLength,
    reserved_3320,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0xC6),
      field::BitField(bitfield_1),
      field::Bits(Lun, "Lun", 0xE0),
      field::Array(reserved_3318, "reserved_3318", 2),
      field::Byte(TransferLength, "TransferLength", 0),
      field::Array(reserved_3320, "reserved_3320", 1),
      field::End(),
  };
};

// The windows to check: 0 the front, 1 the back.
struct CheckScanSizeData {
  enum Field : int {
    MainWindowID,
    SubWindowID,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(MainWindowID, "MainWindowID", 0),
      field::Byte(SubWindowID, "SubWindowID", 1),
      field::End(),
  };
};

// A stop-key press seen by a panel read: it stops the scan running on this
// thread at once, any other time the next wait.
void NoteStopKey(RuvaDriverC& driver);

}  // namespace panelpage
