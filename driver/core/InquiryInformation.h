// What the driver knows of the scanner from its inquiry: the resolutions,
// the largest window and the options the model reports. The model reads it
// from its vendor page (model/ModelInquiry.h) and keeps it once per
// process; the driver reaches it through SDK_DRIVERC::Inquiry.
#pragma once

#include <cstdint>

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
  // The record's words 7 to 10 are the scanner's four option units: the
  // imprinter, the second imprinter, the ultrasonic sensor and the image
  // memory, each non-zero when installed.
  static constexpr int kOptionUnits = 4;
  int32_t OptionUnitWord(int unit) const {
    switch (unit) {
      case 0: return imprinter;
      case 1: return imprinter2;
      case 2: return ultrasonicSensor;
      case 3: return memorySize;
      default: return 0;
    }
  }
  // The scanner has its flatbed unit; the model's inquiry does not take
  // it into the record, so it reads 0.
  uint8_t flatbedUnit = 0;
};
