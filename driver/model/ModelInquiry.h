// The model's inquiry: the scanner's vendor page 0xF0 and the information
// record that the driver's geometry reads from it, kept once per process.
#pragma once

#include <cstdint>

#include "core/InquiryInformation.h"
#include "model/CommandBlock.h"

// The maximum width the model reports whatever the scanner says: 8.5
// inches at 600 units per inch.
constexpr int32_t kModelMaximumWidth = 5104;

// The vendor page's size, which the command asks for.
inline constexpr int32_t kModelInquirySize = 40;

// INQUIRY of the vendor page 0xF0 (12 01 F0 00 28 00) and its 40 bytes.
struct ModelInquiryCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    Lun,
    EVPD,
    PageCode,
    reserved_800,
    AllocationLength,
    reserved_802,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x12),
      field::BitField(bitfield_1),
      field::Bits(Lun, "Lun", 0xE0),
      field::Bits(EVPD, "EVPD", 0x01, 1),
      field::Byte(PageCode, "PageCode", 0xF0),
      field::Array(reserved_800, "reserved_800", 1),
      field::Byte(AllocationLength, "AllocationLength", kModelInquirySize),
      field::Array(reserved_802, "reserved_802", 1),
      field::End(),
  };
};

struct ModelInquiryDataFields {
  enum Field : int {
    PeripheralDeviceType,
    PageNumber,
    JIS_Version,
    reserved_809,
    PageLength,
    Basic_X_Resolution,
    Basic_Y_Resolution,
    bitfield_1,
    ResStepX,
    ResStepY,
    Maximum_X_Resolution,
    Maximum_Y_Resolution,
    Minimum_X_Resolution,
    Minimum_Y_Resolution,
    StandardResolution,
    WindowWidth,
    WindowLength,
    Function,
    bitfield_2,
    Barcode,
    Imprinter,
    Endorser,
    MICR,
    bitfield_3,
    Imprinter2,
    Endorser2,
    bitfield_4,
    FB,
    USS,
    reserved_839,
    SDRAMSize,
    CompressionFunction,
    reserved_842,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(PeripheralDeviceType, "PeripheralDeviceType"),
      field::Byte(PageNumber, "PageNumber"),
      field::Byte(JIS_Version, "JIS_Version"),
      field::Array(reserved_809, "reserved_809", 1),
      field::Byte(PageLength, "PageLength"),
      field::Word(Basic_X_Resolution, "Basic_X_Resolution"),
      field::Word(Basic_Y_Resolution, "Basic_Y_Resolution"),
      field::BitField(bitfield_1),
      field::Bits(ResStepX, "ResStepX", 0xF0),
      field::Bits(ResStepY, "ResStepY", 0x0F),
      field::Word(Maximum_X_Resolution, "Maximum_X_Resolution"),
      field::Word(Maximum_Y_Resolution, "Maximum_Y_Resolution"),
      field::Word(Minimum_X_Resolution, "Minimum_X_Resolution"),
      field::Word(Minimum_Y_Resolution, "Minimum_Y_Resolution"),
      field::Word(StandardResolution, "StandardResolution"),
      field::Dword(WindowWidth, "WindowWidth"),
      field::Dword(WindowLength, "WindowLength"),
      field::Byte(Function, "Function"),
      field::BitField(bitfield_2),
      field::Bits(Barcode, "Barcode", 0x80),
      field::Bits(Imprinter, "Imprinter", 0x40),
      field::Bits(Endorser, "Endorser", 0x20),
      field::Bits(MICR, "MICR", 0x10),
      field::BitField(bitfield_3),
      field::Bits(Imprinter2, "Imprinter2", 0x40),
      field::Bits(Endorser2, "Endorser2", 0x20),
      field::BitField(bitfield_4),
      field::Bits(FB, "FB", 0x80),
      field::Bits(USS, "USS", 0x40),
      field::Array(reserved_839, "reserved_839", 2),
      field::Dword(SDRAMSize, "SDRAMSize"),
      field::Byte(CompressionFunction, "CompressionFunction"),
      field::Array(reserved_842, "reserved_842", 1),
      field::End(),
  };
};

class ModelInquiryCdb : public CommandBlockOf<ModelInquiryCdbFields> {
 public:
  ModelInquiryCdb();
};

class ModelInquiryData : public CommandBlockOf<ModelInquiryDataFields> {
 public:
  static constexpr int32_t kSize = kModelInquirySize;
  ModelInquiryData();
  // The record's fields as the page gives them.
  InquiryInformation Decode() const;
  // What the simulated connection answers in place of the device.
  void FillSimulated();
};

// The process-wide record: cleared only for tests that need a process
// that has never asked.
void ForgetModelInquiry();
