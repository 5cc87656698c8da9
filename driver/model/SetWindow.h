// MODE SELECT with the units page and SET WINDOW with the window page:
// how the model tells the scanner the measurement unit and each side's
// scan window.
#pragma once

#include "model/CommandBlock.h"

// Describes the bytes of MODE SELECT, SET WINDOW and the data that goes with each, as tables
// rather than as code that packs them. In each struct the enum names the rows of kFields in order,
// so an enumerator is the index of its row. A BitField row takes one byte, and the Bits rows after
// it place values in that byte under their masks without adding any width. The defaults form a
// complete block, and the length defaults must agree with the widths of the matching data table.
struct ModeSelectCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    PF,
    LUN,
    reserved_1066,
    // Must equal the size of the units page below: 4 + 1 + 1 + 1 + 1 + 2 + 1 + 1 = 12 bytes.
    AllocationLength,
    reserved_1068,
    // Takes the index of the End row, so it counts the fields and names none of them.
    kFieldCount,
  };
  // With the defaults the six bytes are 15 10 00 00 0C 00; PF puts its 1 under mask 0x10, which
  // gives the second byte.
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x15),
      field::BitField(bitfield_1),
      field::Bits(PF, "PF", 0x10, 1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_1066, "reserved_1066", 2),
      field::Byte(AllocationLength, "AllocationLength", 12),
      field::Array(reserved_1068, "reserved_1068", 1),
      field::End(),
  };
};

struct ModeSelectUnitsPageFields {
  enum Field : int {
    reserved_1072,
    bitfield_1,
    PageCode,
    PS,
    // Counts the bytes that follow it in the page: 1 + 1 + 2 + 1 + 1 = 6.
    ParameterLength,
    BasicMeasurementUnit,
    reserved_1079,
    MeasurementUnitDivisor,
    reserved_1081,
    reserved_1082,
    kFieldCount,
  };
  // PageCode and PS share the fifth byte: code 3 under mask 0x3F leaves it 0x03 while PS is 0.
  static constexpr CommandField kFields[] = {
      field::Array(reserved_1072, "reserved_1072", 4),
      field::BitField(bitfield_1),
      field::Bits(PageCode, "PageCode", 0x3F, 3),
      field::Bits(PS, "PS", 0x80),
      field::Byte(ParameterLength, "ParameterLength", 6),
      field::Byte(BasicMeasurementUnit, "BasicMeasurementUnit", 0),
      field::Array(reserved_1079, "reserved_1079", 1),
      field::Word(MeasurementUnitDivisor, "MeasurementUnitDivisor", 1200),
      field::Array(reserved_1081, "reserved_1081", 1),
      field::Array(reserved_1082, "reserved_1082", 1),
      field::End(),
  };
};

struct SetWindowCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    reserved_1188,
    // A three-byte length that must match the window page: both window tables below add up to 52
    // bytes, so one default serves either. A field added to or widened in a page changes this
    // number too.
    TransferLength,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x24),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_1188, "reserved_1188", 4),
      field::Three(TransferLength, "TransferLength", 52),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

// The window page the model sends for a side.
struct SetWindowDataFields {
  enum Field : int {
    reserved_1196,
    // Counts the bytes after itself: 52 in all, less the 6 reserved bytes and its own 2, is 44.
    WindowDescripterLength,
    WindowIdentifier,
    bitfield_1,
    Auto,
    XAxisResolution,
    YAxisResolution,
    XAxisUpperLeft,
    YAxisUpperLeft,
    WindowWidth,
    WindowLength,
    Brightness,
    Threshold,
    Contrast,
    ImageComposition,
    BitsPerPixel,
    HalftonePattern,
    bitfield_2,
    PaddingType,
    // Its default of 2 under mask 0x70 makes the shared byte start as 0x20, not 0.
    RGBFormat,
    RIF,
    BitOrdering,
    CompressionType,
    CompressionArgument,
    reserved_1222,
    Rotation,
    bitfield_3,
    HighSpeed,
    GRC,
    AEmode,
    reserved_1229,
    kFieldCount,
  };
  // Rows without a position of their own follow one another, so the order here is the order of the
  // bytes sent. Moving a row means moving its enumerator as well.
  static constexpr CommandField kFields[] = {
      field::Array(reserved_1196, "reserved_1196", 6),
      field::Word(WindowDescripterLength, "WindowDescripterLength", 44),
      field::Byte(WindowIdentifier, "WindowIdentifier", 0),
      field::BitField(bitfield_1),
      field::Bits(Auto, "Auto", 0x01),
      field::Word(XAxisResolution, "XAxisResolution", 300),
      field::Word(YAxisResolution, "YAxisResolution", 300),
      field::Dword(XAxisUpperLeft, "XAxisUpperLeft", 0),
      field::Dword(YAxisUpperLeft, "YAxisUpperLeft", 0),
      field::Dword(WindowWidth, "WindowWidth", 2544),
      field::Dword(WindowLength, "WindowLength", 3300),
      field::Byte(Brightness, "Brightness", 0),
      field::Byte(Threshold, "Threshold", 0),
      field::Byte(Contrast, "Contrast", 0),
      field::Byte(ImageComposition, "ImageComposition", 2),
      field::Byte(BitsPerPixel, "BitsPerPixel", 8),
      field::Word(HalftonePattern, "HalftonePattern", 0),
      field::BitField(bitfield_2),
      field::Bits(PaddingType, "PaddingType", 0x07),
      field::Bits(RGBFormat, "RGBFormat", 0x70, 2),
      field::Bits(RIF, "RIF", 0x80),
      field::Word(BitOrdering, "BitOrdering", 0),
      field::Byte(CompressionType, "CompressionType", 0),
      field::Byte(CompressionArgument, "CompressionArgument", 0),
      field::Array(reserved_1222, "reserved_1222", 6),
      field::Word(Rotation, "Rotation", 0),
      field::BitField(bitfield_3),
      field::Bits(HighSpeed, "HighSpeed", 0x80),
      field::Bits(GRC, "GRC", 0x08),
      field::Bits(AEmode, "AEmode", 0x03),
      field::Array(reserved_1229, "reserved_1229", 1),
      field::End(),
  };
};

// The window page of the default window.
struct SetDefaultWindowDataFields {
  // Use these enumerators only with this table. There is no RGBFormat here, so RIF is row 19 where
  // the side's page has it at row 20, although both sit in the same byte.
  enum Field : int {
    reserved_1196,
    WindowDescripterLength,
    WindowIdentifier,
    bitfield_1,
    Auto,
    XAxisResolution,
    YAxisResolution,
    XAxisUpperLeft,
    YAxisUpperLeft,
    WindowWidth,
    WindowLength,
    Brightness,
    Threshold,
    Contrast,
    ImageComposition,
    BitsPerPixel,
    HalftonePattern,
    bitfield_2,
    PaddingType,
    RIF,
    BitOrdering,
    CompressionType,
    CompressionArgument,
    reserved_1222,
    // This byte and the next stand where the side's page has the two-byte Rotation, which keeps
    // the later offsets equal.
    reserved_1136,
    reserved_1137,
    bitfield_3,
    GRC,
    reserved_1141,
    kFieldCount,
  };
  // Has the 52 bytes of the side's page, but the bits of RGBFormat, HighSpeed and AEmode have no
  // row, so they cannot be set by name and the byte of bitfield_2 starts as 0.
  static constexpr CommandField kFields[] = {
      field::Array(reserved_1196, "reserved_1196", 6),
      field::Word(WindowDescripterLength, "WindowDescripterLength", 44),
      field::Byte(WindowIdentifier, "WindowIdentifier", 0),
      field::BitField(bitfield_1),
      field::Bits(Auto, "Auto", 0x01),
      field::Word(XAxisResolution, "XAxisResolution", 100),
      field::Word(YAxisResolution, "YAxisResolution", 100),
      field::Dword(XAxisUpperLeft, "XAxisUpperLeft", 0),
      field::Dword(YAxisUpperLeft, "YAxisUpperLeft", 0),
      field::Dword(WindowWidth, "WindowWidth", 10221),
      field::Dword(WindowLength, "WindowLength", 14028),
      field::Byte(Brightness, "Brightness", 0),
      field::Byte(Threshold, "Threshold", 0),
      field::Byte(Contrast, "Contrast", 0),
      field::Byte(ImageComposition, "ImageComposition", 2),
      field::Byte(BitsPerPixel, "BitsPerPixel", 8),
      field::Word(HalftonePattern, "HalftonePattern", 0),
      field::BitField(bitfield_2),
      field::Bits(PaddingType, "PaddingType", 0x07),
      field::Bits(RIF, "RIF", 0x80),
      field::Word(BitOrdering, "BitOrdering", 0),
      field::Byte(CompressionType, "CompressionType", 0),
      field::Byte(CompressionArgument, "CompressionArgument", 0),
      field::Array(reserved_1222, "reserved_1222", 6),
      field::Array(reserved_1136, "reserved_1136", 1),
      field::Array(reserved_1137, "reserved_1137", 1),
      field::BitField(bitfield_3),
      field::Bits(GRC, "GRC", 0x08),
      field::Array(reserved_1141, "reserved_1141", 1),
      field::End(),
  };
};

// Image compositions of the window page.
enum : int {
  kCompositionBlackWhite = 0,
  kCompositionHalftone = 1,
  // The default of ImageComposition in both window tables, where it goes with 8 bits a pixel.
  kCompositionGray = 2,
  kCompositionColor = 5,
};

// CompressionType of a JPEG transfer.
inline constexpr int kCompressionJpeg = 0x80;
