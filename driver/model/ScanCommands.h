// The three short commands that frame a batch: OBJECT POSITION, SCAN and
// the vendor command STOP BATCH.
#pragma once

#include "model/CommandBlock.h"

// OBJECT POSITION (31 01 00 ...): PositionFunction 1 loads a sheet.
struct ObjectPositionCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    PositionFunction,
    LUN,
    Count,
    reserved_2098,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x31),
      field::BitField(bitfield_1),
      field::Bits(PositionFunction, "PositionFunction", 0x07, 1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Three(Count, "Count", 0),
      field::Array(reserved_2098, "reserved_2098", 4),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

// SCAN (1B 00 00 00 01 00) and its list of window identifiers, 0 the front
// and 1 the back window.
struct ScanCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    reserved_2150,
    reserved_2151,
    TransferLength,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x1B),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_2150, "reserved_2150", 1),
      field::Array(reserved_2151, "reserved_2151", 1),
      field::Byte(TransferLength, "TransferLength", 1),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

struct ScanDataFields {
  enum Field : int {
    Front,
    Back,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(Front, "Front", 0),
      field::Byte(Back, "Back", 1),
      field::End(),
  };
};

// STOP BATCH (D8 00 00 00 00 00).
struct StopBatchCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    reserved_2361,
    reserved_2362,
    reserved_2363,
    bitfield_2,
    VendorUnique,
    Reserved,
    Flag,
    Link,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0xD8),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_2361, "reserved_2361", 1),
      field::Array(reserved_2362, "reserved_2362", 1),
      field::Array(reserved_2363, "reserved_2363", 1),
      field::BitField(bitfield_2),
      field::Bits(VendorUnique, "VendorUnique", 0xC0),
      field::Bits(Reserved, "Reserved", 0x3C),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(Link, "Link", 0x01),
      field::End(),
  };
};

// RESCAN (C3 00 00 00 01 00) and DISCARD (C4 00 00 00 01 00): one data
// byte selects the side the scanner kept, 0 the front and 1 the back.
template <uint8_t kOperation>
struct SideMemoryCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    reserved_1,
    reserved_2,
    TransferLength,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", kOperation),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_1, "reserved_1", 1),
      field::Array(reserved_2, "reserved_2", 1),
      field::Byte(TransferLength, "TransferLength", 1),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};
using RescanCdbFields = SideMemoryCdbFields<0xC3>;
using DiscardCdbFields = SideMemoryCdbFields<0xC4>;

struct RescanDataFields {
  enum Field : int {
    FrontBack,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(FrontBack, "FrontBack", 0),
      field::End(),
  };
};

// The field carries 1 for the back side, whatever its name says.
struct DiscardDataFields {
  enum Field : int {
    Front,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(Front, "Front", 0),
      field::End(),
  };
};

// READ of the scanner's detection results (28 00 80 00 qq qq 00 00 10 00):
// qualifier 0 the paper's size, 101 the size before the margins are taken
// off, 1 the margins; each four big-endian dot values.
struct SizeDetectCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    TransferDataType,
    reserved_1,
    TransferIdentification,
    TransferLength,
    reserved_2,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(TransferDataType, "TransferDataType", 0x80),
      field::Array(reserved_1, "reserved_1", 1),
      field::Word(TransferIdentification, "TransferIdentification", 0),
      field::Three(TransferLength, "TransferLength", 16),
      field::Array(reserved_2, "reserved_2", 1),
      field::End(),
  };
};
inline constexpr int32_t kSizeDetectQualifier = 0;
inline constexpr int32_t kSizeDetectSecondQualifier = 101;
inline constexpr int32_t kMarginDetectQualifier = 1;

struct SizeDetectDataFields {
  enum Field : int {
    UpperLeftX,
    UpperLeftY,
    Width,
    Length,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Dword(UpperLeftX, "UpperLeftX", 0),
      field::Dword(UpperLeftY, "UpperLeftY", 0),
      field::Dword(Width, "Width", 0),
      field::Dword(Length, "Length", 0),
      field::End(),
  };
};

// READ of the scanner's corner report (28 00 80 00 00 64 00 00 28 00):
// the skewed paper's four corners and the slant of its top edge, ten
// big-endian signed values.
inline constexpr int32_t kDeskewSizeDetectQualifier = 100;
inline constexpr int32_t kDeskewSizeDetectLength = 40;

struct DeskewSizeDetectDataFields {
  enum Field : int {
    LeftTopX,
    LeftTopY,
    RightTopX,
    RightTopY,
    LeftBottomX,
    LeftBottomY,
    RightBottomX,
    RightBottomY,
    SlantVecterX,
    SlantVecterY,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Dword(LeftTopX, "LeftTopX", 0),
      field::Dword(LeftTopY, "LeftTopY", 0),
      field::Dword(RightTopX, "RightTopX", 0),
      field::Dword(RightTopY, "RightTopY", 0),
      field::Dword(LeftBottomX, "LeftBottomX", 0),
      field::Dword(LeftBottomY, "LeftBottomY", 0),
      field::Dword(RightBottomX, "RightBottomX", 0),
      field::Dword(RightBottomY, "RightBottomY", 0),
      field::Dword(SlantVecterX, "SlantVecterX", 0),
      field::Dword(SlantVecterY, "SlantVecterY", 0),
      field::End(),
  };
};

struct MarginDataFields {
  enum Field : int {
    Left,
    Top,
    Right,
    Bottom,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Dword(Left, "Left", 0),
      field::Dword(Top, "Top", 0),
      field::Dword(Right, "Right", 0),
      field::Dword(Bottom, "Bottom", 0),
      field::End(),
  };
};

// The confirmation asked before paper is moved while the settings ask for it.
inline constexpr const char* kObjectPositionConfirmText = "Paper is detected. Really?";
inline constexpr const char* kObjectPositionConfirmTitle = "ObjectPosition";
