// The scanner's colour table and the custom colour cells: the cells of the
// scanner's colour space that count as a custom drop-out or emphasis colour.
#pragma once

#include <cstdint>

#include "model/CommandBlock.h"

namespace colorcells {

// The table: 9 x 9 x 9 grid points, point (a, b, c) at a * 81 + b * 9 + c,
// each a big-endian colour value 0x00BBGGRR on the wire.
inline constexpr int kGridPoints = 9;
inline constexpr uint32_t kTableBytes = 2916;
// The cells between neighbouring grid points, 8 along each axis.
inline constexpr int kCellsPerAxis = 8;
inline constexpr int kMostCells = 512;
// The list of a colour that selects no cell.
inline constexpr uint16_t kNoCell = 0x0FFF;

inline constexpr uint32_t kColorTypeTable = 28;
inline constexpr uint32_t kColorTypeDropOut = 29;
inline constexpr uint32_t kColorTypeEmphasis = 60;

inline constexpr int GridIndex(int a, int b, int c) {
  return a * kGridPoints * kGridPoints + b * kGridPoints + c;
}
// A cell by its lowest corner: (a << 8) | (b << 4) | c.
inline constexpr uint16_t CellCode(int a, int b, int c) {
  return static_cast<uint16_t>(a << 8 | b << 4 | c);
}
// The colour value of the cell's eight corners averaged component by
// component, each sum divided by 8 with truncation.
uint32_t CellAverage(const uint32_t* table, int a, int b, int c);
// A cell whose components agree in their top three bits is grey: it never
// stands for a colour.
bool IsGreyCell(uint32_t average);
// The distance of two hues in degrees around the circle, 0 to 180.
int HueDistance(int hue, int targetHue);

// The emphasis limits of the settings, read once per process: a cell below
// the saturation and above the value is too pale to emphasise.
struct EmphasisLimits {
  int saturationMin;
  int valueMax;
};

EmphasisLimits ReadEmphasisLimits();
// Lets the next use read the settings again (for tests).
void ForgetEmphasisLimits();

}  // namespace colorcells

// READ of the colour table (28 00 03 00 1C 00 00 0B 64 00) and the SEND
// of a cell list (data type 3, Download set).
struct ColorTableReadCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_40,
    bitfield_2,
    Download,
    Back,
    ColorType,
    reserved_46,
    TransferLength,
    Control,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", 3),
      field::Array(reserved_40, "reserved_40", 1),
      field::BitField(bitfield_2),
      field::Bits(Download, "Download", 0x80),
      field::Bits(Back, "Back", 0x40),
      field::Bits(ColorType, "ColorType", 0x3F, colorcells::kColorTypeTable),
      field::Array(reserved_46, "reserved_46", 1),
      field::Three(TransferLength, "TransferLength", colorcells::kTableBytes),
      field::Byte(Control, "Control", 0),
      field::End(),
  };
};

struct ColorCellsSendCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    DataTypeCode,
    reserved_216,
    bitfield_2,
    Download,
    Back,
    ColorType,
    reserved_222,
    TransferLength,
    bitfield_3,
    VenderUnique,
    Flag,
    Link,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x2A),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Byte(DataTypeCode, "DataTypeCode", 3),
      field::Array(reserved_216, "reserved_216", 1),
      field::BitField(bitfield_2),
      field::Bits(Download, "Download", 0x80, 1),
      field::Bits(Back, "Back", 0x40),
      field::Bits(ColorType, "ColorType", 0x3F),
      field::Array(reserved_222, "reserved_222", 1),
      field::Three(TransferLength, "TransferLength", 0),
      field::BitField(bitfield_3),
      field::Bits(VenderUnique, "VenderUnique", 0xC0),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(Link, "Link", 0x01),
      field::End(),
  };
};
