// Status, panel, prescan, product, button and icon tags.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tags/TagSupport.h"

class ScannerMemoryCheckCommentC final : public SDKTagAsciiC {
 public:
  ScannerMemoryCheckCommentC()
      : SDKTagAsciiC(VX_ROW("ScannerMemoryCheckComment", 0, false, true, 0, None)) {}
  // The warning while the scanner's memory cannot hold a page of the
  // present settings, else nothing: never a text set into the tag.
  std::string GetAscii() override;
};

class LastErrorC final : public SDKTagLongC {
 public:
  LastErrorC() : SDKTagLongC(VX_ROW("LastError", 2120, false, true, 0x8012, None)) {}
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override;
  long GetLong(int index) override;

 private:
  // The application and the scan thread see one last error, whichever tag
  // bank or window they read: a failure on either side is the last one.
  std::atomic<long> m_lLastValue{0};
};

class PanelTypeC final : public SDKTagLongC {
 public:
  PanelTypeC() : SDKTagLongC(VX_ROW("PanelType", 1804, true, true, 0x8015, None)) {}
  ChoicePtr BuildChoices() override;

 private:
  std::vector<LongItem> m_choices;  // built at the first request
};

class PanelModeC final : public SDKTagLongC {
 public:
  PanelModeC() : SDKTagLongC(VX_ROW("PanelMode", 1805, true, true, 0x8016, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 0; }
  // A changed mode shows or hides the panel as it says and goes to the
  // panel; a restored one is applied the same way.
  void SetLong(int index, long v) override;
  void RestoreValue() override;

 private:
  void Apply(long mode);

  std::vector<LongItem> m_choices;  // built at the first request
};

class PrescanModeC final : public SDKTagLongC {
 public:
  PrescanModeC() : SDKTagLongC(VX_ROW("PrescanMode", 1806, true, true, 0x8017, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered unless the model's panel has no prescan.
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// The prescan through the operation panel: tied to PrescanMode (0 none, 1
// and 2 the user's choice, 3 every page) and to the panel's window.
class TagPreScanC final : public SDKTagLongC {
 public:
  TagPreScanC() : SDKTagLongC(VX_ROW("TagPreScan", 1807, true, true, 0x8018, None)) {}
  bool IsEnabled() override;
  bool IsPanelEnabled();
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;

 private:
  // The last value set: the prescan is asked for.
  std::atomic<bool> m_bPrescan{false};
};

// The connected scanner's vendor and product, empty without one.
class ScannerProductInfoC final : public SDKTagAsciiC {
 public:
  ScannerProductInfoC() : SDKTagAsciiC(VX_ROW("ScannerProductInfo", 1817, false, true, 0, None)) {}
  std::string GetAscii() override;
};

// The scanner's keys as the application polls them: 1 the start key, 2 the
// stop key, 3 both.
class ScannerButtonC final : public SDKTagLongC {
 public:
  ScannerButtonC() : SDKTagLongC(VX_ROW("ScannerButton", 1818, false, true, 0x1802A, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
};

// The driver's icons: the only choice is the icon's handle (0 until it is
// loaded).
class DriverIcon16C final : public SDKTagLongC {
 public:
  DriverIcon16C() : SDKTagLongC(VX_ROW("DriverIcon16", 2141, false, true, 0x1802D, None)) {}
  ChoicePtr BuildChoices() override;

 private:
  long m_hIcon = 0;
};

class DriverIcon32C final : public SDKTagLongC {
 public:
  DriverIcon32C() : SDKTagLongC(VX_ROW("DriverIcon32", 2142, false, true, 0x1802E, None)) {}
  ChoicePtr BuildChoices() override;

 private:
  long m_hIcon = 0;
};
