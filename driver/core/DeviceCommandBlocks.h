// The command and data blocks of the generic driver's own device commands.
#pragma once

#include "model/CommandBlock.h"

namespace devcmd {

// These structs are compile-time tables describing, byte by byte, the SCSI command blocks and data
// pages the driver exchanges. An enum names the fields, and kFields lists the same fields in the
// same order, closed by field::End(). A caller wraps a struct in CommandBlockOf, reads or changes
// fields through their enum values, and hands the block to one of the Exec calls. A BitField entry
// stands for one byte and the Bits entries after it are masks within that byte, so they add no
// length: this command is 1 + 1 + 3 + 1 = 6 bytes.
struct TestUnitReadyCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    reserved_1,
    bitfield_2,
    VendorUnique,
    Flag,
    Link,
    // Comes after the last real field, so it equals the number of kFields entries before
    // field::End(). A new field has to be added at the same place in both lists.
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x00),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_1, "reserved_1", 3),
      field::BitField(bitfield_2),
      field::Bits(VendorUnique, "VendorUnique", 0xC0),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(Link, "Link", 0x01),
      field::End(),
  };
};

// With EVPD and PageCode at 0 this asks for the standard inquiry data. StandardInquiry reads
// AllocationLength back from the block as its transfer count, so changing the default changes the
// read as well. The default of 36 just covers the vendor, product and revision texts, the last of
// which ends at byte 32 + 4. Being one byte wide, the length cannot pass 255 and so stays within
// the 400-byte inquiry buffer.
struct InquiryCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    EVPD,
    LUN,
    PageCode,
    reserved_1,
    AllocationLength,
    reserved_2,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x12),
      field::BitField(bitfield_1),
      field::Bits(EVPD, "EVPD", 0x01),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(PageCode, "PageCode", 0),
      field::Array(reserved_1, "reserved_1", 1),
      field::Byte(AllocationLength, "AllocationLength", 36),
      field::Array(reserved_2, "reserved_2", 1),
      field::End(),
  };
};

// READ(10) of one data type: image data by default; the paper check reads
// data type 0x8B.
struct ReadCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_1,
    DataTypeQualifier,
    TransferLength,
    Control,
    kFieldCount,
  };
  // Ten bytes: 1 + 1 + 1 + 1 + 2 + 3 + 1. TransferLength starts at 0, so a reader has to set it to
  // its byte count first, as ReadImageData does. Its three bytes hold at most 16,777,215, which
  // leaves room for kStiMaxTransfer (8,388,604).
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", 0x00),
      field::Array(reserved_1, "reserved_1", 1),
      field::Word(DataTypeQualifier, "DataTypeQualifier", 0),
      field::Three(TransferLength, "TransferLength", 0),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

// A one-byte answer. The mask picks out bit 0 alone, so whatever the device puts in the other
// seven bits does not affect DocDetected.
struct PaperCheckData {
  enum Field : int {
    bitfield_1,
    DocDetected,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::BitField(bitfield_1),
      field::Bits(DocDetected, "DocDetected", 0x01),
      field::End(),
  };
};

// SendGammaTable sets TransferIdentification to a value from kGammaIdentifications, for example
// 0x8200 for tag 1387, and TransferLength to kGammaTableSize, the same 256 that stands here as the
// default. Byte 1 is plainly reserved here and has no LUN bits, unlike in the read commands.
struct SendGammaCdb {
  enum Field : int {
    OperationCode,
    reserved_1,
    DataTypeCode,
    reserved_2,
    TransferIdentification,
    TransferLength,
    reserved_3,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x2A),
      field::Array(reserved_1, "reserved_1", 1),
      field::Byte(DataTypeCode, "DataTypeCode", 3),
      field::Array(reserved_2, "reserved_2", 1),
      field::Word(TransferIdentification, "TransferIdentification", 0),
      field::Three(TransferLength, "TransferLength", 256),
      field::Array(reserved_3, "reserved_3", 1),
      field::End(),
  };
};

// The service pages: READ(10) of data type 0x8C; their SEND(10) differs
// only in its operation code and length.
struct ServiceCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_1,
    bitfield_2,
    DataType,
    Resolution,
    TransferLength,
    Control,
    kFieldCount,
  };
  // DataType is the low half of byte 4 and Resolution is byte 5; together they take the two bytes
  // that ReadCdb treats as one DataTypeQualifier word. TransferLength starts at 0 and must be set
  // before use; a service page is kServicePageSize, 128 bytes.
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", 0x8C),
      field::Array(reserved_1, "reserved_1", 1),
      field::BitField(bitfield_2),
      field::Bits(DataType, "DataType", 0x0F),
      field::Byte(Resolution, "Resolution", 0),
      field::Three(TransferLength, "TransferLength", 0),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

// The parts add up to kServicePageSize: 16 + 48 + 4 + 4 + 36 + 16 + 4 = 128. The reserved arrays
// hold the later fields in place, RollerStartCount at byte 68 and SerialNumber at byte 108, so
// resizing one of them moves what follows it.
struct ReadServiceData {
  enum Field : int {
    FrontBackOffset,
    PaperSupply,
    FrontLightOnTime,
    BackLightOnTime,
    reserved_1,
    reserved_2,
    RollerStartCount,
    reserved_3,
    SerialNumber,
    reserved_4,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Dword(FrontBackOffset, "FrontBackOffset"),
      field::Dword(PaperSupply, "PaperSupply"),
      field::Dword(FrontLightOnTime, "FrontLightOnTime"),
      field::Dword(BackLightOnTime, "BackLightOnTime"),
      field::Array(reserved_1, "reserved_1", 48),
      field::Array(reserved_2, "reserved_2", 4),
      field::Dword(RollerStartCount, "RollerStartCount"),
      field::Array(reserved_3, "reserved_3", 36),
      field::Array(SerialNumber, "SerialNumber", 16),
      field::Array(reserved_4, "reserved_4", 4),
      field::End(),
  };
};

// Also 128 bytes: 4 + 12 + 48 + 64. PaperSupply and the two light times sit at bytes 4, 8 and 12,
// just as in ReadServiceData, but the first four bytes are reserved here where the read page has
// FrontBackOffset. From byte 64 on, where the read page has the roller count and serial number,
// this page is VendorUnique.
struct SendServiceData {
  enum Field : int {
    reserved_1,
    PaperSupply,
    FrontLightOnTime,
    BackLightOnTime,
    reserved_2,
    VendorUnique,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Array(reserved_1, "reserved_1", 4),
      field::Dword(PaperSupply, "PaperSupply"),
      field::Dword(FrontLightOnTime, "FrontLightOnTime"),
      field::Dword(BackLightOnTime, "BackLightOnTime"),
      field::Array(reserved_2, "reserved_2", 48),
      field::Array(VendorUnique, "VendorUnique", 64),
      field::End(),
  };
};

// The key lock command; the unlock command differs only in its operation
// code (0xE3).
struct LockKeyCdb {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    reserved_1,
    AllocationLength,
    reserved_2,
    kFieldCount,
  };
  // AllocationLength is 2 because KeyData, the block that names the keys, is two bytes long; the
  // two have to change together.
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0xE2),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_1, "reserved_1", 4),
      field::Three(AllocationLength, "AllocationLength", 2),
      field::Array(reserved_2, "reserved_2", 1),
      field::End(),
  };
};

// One bit per key over two bytes. The masks are not those of PanelKeyFlag, so flags must be
// translated key by key: kKeyStart is 0x000001 but StartKey is 0x80 of the first byte, and
// kKeyMinus is 0x020000 but MinusKey is 0x20 of the second.
struct KeyData {
  enum Field : int {
    bitfield_1,
    StartKey,
    StopKey,
    bitfield_2,
    AEKey,
    Rotation,
    MinusKey,
    PlusKey,
    BorderKey,
    LightenKey,
    DarkenKey,
    NPKey,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::BitField(bitfield_1),
      field::Bits(StartKey, "StartKey", 0x80),
      field::Bits(StopKey, "StopKey", 0x40),
      field::BitField(bitfield_2),
      field::Bits(AEKey, "AEKey", 0x80),
      field::Bits(Rotation, "Rotation", 0x40),
      field::Bits(MinusKey, "MinusKey", 0x20),
      field::Bits(PlusKey, "PlusKey", 0x10),
      field::Bits(BorderKey, "BorderKey", 0x08),
      field::Bits(LightenKey, "LightenKey", 0x04),
      field::Bits(DarkenKey, "DarkenKey", 0x02),
      field::Bits(NPKey, "NPKey", 0x01),
      field::End(),
  };
};

// TransferLength defaults to 8, the size of PanelSendData, so a change to that block's layout has
// to be matched here.
struct PanelSendCdb {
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
      field::Byte(OperationCode, "OperationCode", 0x2A),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", 0),
      field::Array(reserved_1, "reserved_1", 1),
      field::Word(TransferIdentification, "TransferIdentification", 0),
      field::Three(TransferLength, "TransferLength", 8),
      field::BitField(bitfield_2),
      field::Bits(VenderUnique, "VenderUnique", 0xC0),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(Link, "Link", 0x01),
      field::End(),
  };
};

// Eight bytes: 1 + 1 + 1 + 1 + 4. Each border and NP choice has a bit of its own, so the layout
// itself does not stop two choices of one group being set together. PanelItem numbers the same
// settings differently: kPanelItemNPAuto is 128, while NPAuto is 0x04 here.
struct PanelSendData {
  enum Field : int {
    bitfield_1,
    StartKey,
    StopKey,
    bitfield_2,
    AE,
    BorderMargin,
    BorderErase,
    BorderFraming,
    BorderNone,
    NPAuto,
    NPPositive,
    NPNegative,
    Brightness,
    AEIntensity,
    PanelCounter,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::BitField(bitfield_1),
      field::Bits(StartKey, "StartKey", 0x80),
      field::Bits(StopKey, "StopKey", 0x40),
      field::BitField(bitfield_2),
      field::Bits(AE, "AE", 0x80),
      field::Bits(BorderMargin, "BorderMargin", 0x40),
      field::Bits(BorderErase, "BorderErase", 0x20),
      field::Bits(BorderFraming, "BorderFraming", 0x10),
      field::Bits(BorderNone, "BorderNone", 0x08),
      field::Bits(NPAuto, "NPAuto", 0x04),
      field::Bits(NPPositive, "NPPositive", 0x02),
      field::Bits(NPNegative, "NPNegative", 0x01),
      field::Byte(Brightness, "Brightness"),
      field::Byte(AEIntensity, "AEIntensity"),
      field::Dword(PanelCounter, "PanelCounter"),
      field::End(),
  };
};

}  // namespace devcmd
