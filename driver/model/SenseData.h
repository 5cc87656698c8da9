// The device's sense data and diagnostic results: their blocks, and the
// decoding of the bytes the device sends back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/CommandBlock.h"

// Operation codes of the commands whose blocks are declared here.
constexpr uint8_t kOpRequestSense = 0x03;
constexpr uint8_t kOpReceiveDiagnosticResults = 0x1C;

// The result page's size, which the command asks for.
inline constexpr int32_t kReceiveDiagnosticResultsSize = 8;

// The fixed sense format.
struct SenseDataFields {
  enum Field : int {
    bitfield_1,
    ErrorCode,
    Valid,
    ucSegmentNumber,
    bitfield_2,
    SenseKey,
    ILI,
    EOM,
    Filemark,
    dwInformationBytes,
    ucAdditionalSenseLength,
    dwCommandSpecificInformationBytes,
    wSenseCodeQualifier,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::BitField(bitfield_1),
      field::Bits(ErrorCode, "ErrorCode", 0x7F),
      field::Bits(Valid, "Valid", 0x80),
      field::Byte(ucSegmentNumber, "ucSegmentNumber"),
      field::BitField(bitfield_2),
      field::Bits(SenseKey, "SenseKey", 0x0F),
      field::Bits(ILI, "ILI", 0x20),
      field::Bits(EOM, "EOM", 0x40),
      field::Bits(Filemark, "Filemark", 0x80),
      field::Dword(dwInformationBytes, "dwInformationBytes"),
      field::Byte(ucAdditionalSenseLength, "ucAdditionalSenseLength", 6),
      field::Dword(dwCommandSpecificInformationBytes, "dwCommandSpecificInformationBytes"),
      field::Word(wSenseCodeQualifier, "wSenseCodeQualifier"),
      field::End(),
  };
};

// RECEIVE DIAGNOSTIC RESULTS: the command (6 bytes, asking for the 8 bytes
// of the result page) and the result page that carries the device's
// diagnostic code.
struct ReceiveDiagnosticResultsCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    reserved_2544,
    TransferLength,
    bitfield_2,
    VendorUnique,
    Flag,
    Link,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", kOpReceiveDiagnosticResults),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_2544, "reserved_2544", 1),
      field::Word(TransferLength, "TransferLength", kReceiveDiagnosticResultsSize),
      field::BitField(bitfield_2),
      field::Bits(VendorUnique, "VendorUnique", 0xC0),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(Link, "Link", 0x01),
      field::End(),
  };
};

struct ReceiveDiagnosticResultsDataFields {
  enum Field : int {
    PageCode,
    reserved_2555,
    PageLength,
    ErrorCode,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(PageCode, "PageCode", 0x80),
      field::Array(reserved_2555, "reserved_2555", 1),
      field::Word(PageLength, "PageLength", 4),
      field::Dword(ErrorCode, "ErrorCode"),
      field::End(),
  };
};

// The fixed sense format (14 bytes).
class SenseData : public CommandBlockOf<SenseDataFields> {
 public:
  static constexpr int32_t kSize = 14;

  SenseData();

  // Takes the sense bytes as the device sent them: at most the block's
  // size; bytes the device did not send keep the block's defaults.
  void Load(const uint8_t* bytes, size_t count);

  uint8_t ErrorCode() const { return static_cast<uint8_t>(Get(SenseDataFields::ErrorCode)); }
  bool Valid() const { return Get(SenseDataFields::Valid) != 0; }
  uint8_t SegmentNumber() const {
    return static_cast<uint8_t>(Get(SenseDataFields::ucSegmentNumber));
  }
  uint8_t SenseKey() const { return static_cast<uint8_t>(Get(SenseDataFields::SenseKey)); }
  bool ILI() const { return Get(SenseDataFields::ILI) != 0; }
  bool EOM() const { return Get(SenseDataFields::EOM) != 0; }
  bool Filemark() const { return Get(SenseDataFields::Filemark) != 0; }
  // After a short read: the count of bytes the device did not send.
  uint32_t InformationBytes() const { return Get(SenseDataFields::dwInformationBytes); }
  uint8_t AdditionalSenseLength() const {
    return static_cast<uint8_t>(Get(SenseDataFields::ucAdditionalSenseLength));
  }
  uint32_t CommandSpecificInformation() const {
    return Get(SenseDataFields::dwCommandSpecificInformationBytes);
  }
  // The additional sense code in the high byte, its qualifier in the low.
  uint16_t SenseCodeQualifier() const {
    return static_cast<uint16_t>(Get(SenseDataFields::wSenseCodeQualifier));
  }
};

class ReceiveDiagnosticResultsCdb : public CommandBlockOf<ReceiveDiagnosticResultsCdbFields> {
 public:
  ReceiveDiagnosticResultsCdb();
};

class ReceiveDiagnosticResultsData : public CommandBlockOf<ReceiveDiagnosticResultsDataFields> {
 public:
  static constexpr int32_t kSize = kReceiveDiagnosticResultsSize;
  ReceiveDiagnosticResultsData();
  uint32_t ErrorCode() const { return Get(ReceiveDiagnosticResultsDataFields::ErrorCode); }
};
