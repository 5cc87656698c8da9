// The model's inquiry: the scanner's vendor page 0xF0 and the information
// record that the driver's geometry reads from it, kept once per process.
#pragma once

#include <cstdint>

#include "model/CommandBlock.h"

// The inquiry information record. Fields the model does not fill read 0.
struct InquiryInformation {
  uint16_t basicXResolution = 0;
  uint16_t basicYResolution = 0;
  uint8_t xResolutionStep = 0;
  uint8_t yResolutionStep = 0;
  uint16_t maximumXResolution = 0;
  uint16_t maximumYResolution = 0;
  uint16_t minimumXResolution = 0;
  uint16_t minimumYResolution = 0;
  uint16_t standardResolution = 0;
  int32_t maximumWidth = 0;
  int32_t maximumLength = 0;
  uint8_t function = 0;
  int32_t imprinter = 0;
  int32_t imprinter2 = 0;
  int32_t ultrasonicSensor = 0;
  int32_t memorySize = 0;
};

// Driver code of a scanner whose inquiry lacks its basic resolutions.
enum : int { VX_ERR_NO_BASIC_RESOLUTION = -4463 };

// The maximum width the model reports whatever the scanner says: 8.5
// inches at 600 units per inch.
constexpr int32_t kModelMaximumWidth = 5104;

extern const CommandField kModelInquiryCdbFields[];
extern const CommandField kModelInquiryDataFields[];

// INQUIRY of the vendor page 0xF0 (12 01 F0 00 28 00) and its 40 bytes.
class ModelInquiryCdb : public CommandBlock {
 public:
  ModelInquiryCdb();
};

class ModelInquiryData : public CommandBlock {
 public:
  static constexpr int32_t kSize = 40;
  ModelInquiryData();
  // The record's fields as the page gives them.
  InquiryInformation Decode() const;
  // What the simulated connection answers in place of the device.
  void FillSimulated();
};

// The process-wide record: cleared only for tests that need a process
// that has never asked.
void ForgetModelInquiry();
