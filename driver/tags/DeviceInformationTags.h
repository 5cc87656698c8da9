// Panel, counter and device information tags.
#pragma once

#include "tags/TagSupport.h"

class StartButtonColorC final : public SDKTagLongC {
 public:
  StartButtonColorC() : SDKTagLongC(VX_ROW("StartButtonColor", 2152, false, true, 0x8044, None)) {}
  ChoicePtr BuildChoices() override;
  // The colour is the operation panel's, never a stored value; 0 (no
  // panel) is read as it is, outside the choices.
  long GetLongChecked(int index, bool scanView) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  // Defaults are the panel's own: a defaults pass leaves the panel alone.
  void SetDefaultValue() override {}
};

class PanelStatusTextC final : public SDKTagAsciiC {
 public:
  PanelStatusTextC() : SDKTagAsciiC(VX_ROW("PanelStatusText", 2153, false, true, 0x8045, None)) {}
  std::string GetAscii() override;
  void SetAscii(const std::string& text) override;
};

// The device's page counters: availability, range, default and disabled
// value are the model's. The value is read from the device on every get
// (0 when the device cannot be asked). WriteCounter puts a new count on
// the device: 0, or the device's code when the count could not be written
// (the count on the device is then the old one), which the set passes to
// the application instead of taking the new count for written.
class ScannerPanelCounterC final : public SDKTagLongC {
 public:
  ScannerPanelCounterC()
      : SDKTagLongC(VX_ROW("ScannerPanelCounter", 1846, false, true, 0x8052, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  int WriteCounter(long v);
};

class ScannerTotalCounterC final : public SDKTagLongC {
 public:
  ScannerTotalCounterC()
      : SDKTagLongC(VX_ROW("ScannerTotalCounter", 1847, false, true, 0x8053, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  int WriteCounter(long v);
};

class ScannerConnectedC final : public SDKTagLongC {
 public:
  ScannerConnectedC() : SDKTagLongC(VX_ROW("ScannerConnected", 5928, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The device's texts are read afresh on every get; a set is stored in the
// tag and never read back. The model and revision keep the last texts the
// scanner gave while it cannot be asked (empty before the first answer).
class TovModelNameC final : public SDKTagAsciiC {
 public:
  TovModelNameC() : SDKTagAsciiC(VX_ROW("TovModelName", 1936, false, true, 0x18084, None)) {}
  std::string GetAscii() override;
};

// The serial number of the device's counter page; empty when the page
// cannot be read.
class SerialNumberC final : public SDKTagAsciiC {
 public:
  SerialNumberC() : SDKTagAsciiC(VX_ROW("SerialNumber", 5927, false, true, 0x11024, None)) {}
  std::string GetAscii() override;
};

// 1 when the scanner takes documents longer than the model's standard
// length: its longest, in whole millimetres, is above the standard's.
class LongPaperModeC final : public SDKTagLongC {
 public:
  LongPaperModeC() : SDKTagLongC(VX_ROW("LongPaperMode", 1937, false, true, 0x718086, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

// The scanner's longest document in millimetres, rounded.
class PaperMaxLengthC final : public SDKTagLongC {
 public:
  PaperMaxLengthC() : SDKTagLongC(VX_ROW("PaperMaxLength", 1938, false, true, 0x18087, None)) {}
  long GetLong(int index) override;
};

// Sheets fed since the rollers were last changed.
class RollerCounterC final : public SDKTagLongC {
 public:
  RollerCounterC() : SDKTagLongC(VX_ROW("RollerCounter", 1939, false, true, 0x18088, None)) {}
  long GetLong(int index) override;
};

// The driver module's file version, as points between its numbers.
class DriverVersionC final : public SDKTagAsciiC {
 public:
  DriverVersionC() : SDKTagAsciiC(VX_ROW("DriverVersion", 1940, false, true, 0x18089, None)) {}
  std::string GetAscii() override;
  // A version text without blanks, its commas turned into points:
  // "1, 7, 11007, 8001" is "1.7.11007.8001".
  static std::string FromFileVersion(const char* text);
};

class ScannerVersionC final : public SDKTagAsciiC {
 public:
  ScannerVersionC() : SDKTagAsciiC(VX_ROW("ScannerVersion", 1941, false, true, 0x1808A, None)) {}
  std::string GetAscii() override;
};
