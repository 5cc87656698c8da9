// The device's sense data and diagnostic results: their blocks, and the
// decoding of the bytes the device sends back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/CommandBlock.h"

// Operation codes of the commands whose blocks are declared here.
constexpr uint8_t kOpRequestSense = 0x03;
constexpr uint8_t kOpReceiveDiagnosticResults = 0x1C;

// Field tables, each ended by its end marker.
extern const CommandField kSenseDataFields[];
extern const CommandField kReceiveDiagnosticResultsCdbFields[];
extern const CommandField kReceiveDiagnosticResultsDataFields[];

// The fixed sense format (14 bytes).
class SenseData : public CommandBlock {
 public:
  static constexpr int32_t kSize = 14;

  SenseData();

  // Takes the sense bytes as the device sent them: at most the block's
  // size; bytes the device did not send keep the block's defaults.
  void Load(const uint8_t* bytes, size_t count);

  uint8_t ErrorCode() const { return static_cast<uint8_t>(Get("ErrorCode")); }
  bool Valid() const { return Get("Valid") != 0; }
  uint8_t SegmentNumber() const { return static_cast<uint8_t>(Get("ucSegmentNumber")); }
  uint8_t SenseKey() const { return static_cast<uint8_t>(Get("SenseKey")); }
  bool ILI() const { return Get("ILI") != 0; }
  bool EOM() const { return Get("EOM") != 0; }
  bool Filemark() const { return Get("Filemark") != 0; }
  // After a short read: the count of bytes the device did not send.
  uint32_t InformationBytes() const { return Get("dwInformationBytes"); }
  uint8_t AdditionalSenseLength() const {
    return static_cast<uint8_t>(Get("ucAdditionalSenseLength"));
  }
  uint32_t CommandSpecificInformation() const {
    return Get("dwCommandSpecificInformationBytes");
  }
  // The additional sense code in the high byte, its qualifier in the low.
  uint16_t SenseCodeQualifier() const {
    return static_cast<uint16_t>(Get("wSenseCodeQualifier"));
  }
};

// RECEIVE DIAGNOSTIC RESULTS: the command (6 bytes, asking for the 8 bytes
// of the result page) and the result page that carries the device's
// diagnostic code.
class ReceiveDiagnosticResultsCdb : public CommandBlock {
 public:
  ReceiveDiagnosticResultsCdb();
};

class ReceiveDiagnosticResultsData : public CommandBlock {
 public:
  static constexpr int32_t kSize = 8;
  ReceiveDiagnosticResultsData();
  uint32_t ErrorCode() const { return Get("ErrorCode"); }
};
