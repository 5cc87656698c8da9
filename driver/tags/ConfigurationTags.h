// Configuration, scan control and window tags.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/tag.h"
#include "tags/TagSupport.h"

#include "tags/TagUtil.h"

class ConfigurationsC final : public SDKTagAsciiC {
 public:
  ConfigurationsC() : SDKTagAsciiC(VX_ROW("Configurations", 1536, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class Config_1C final : public SDKTagAsciiC {
 public:
  static constexpr size_t kListEntries = 25;
  Config_1C() : SDKTagAsciiC(VX_ROW("Config_1", 1537, false, true, 0, None)) {}
  void ResolveIndexTags() override;
  // "<Model> on <Connection>" from the driver's section of the settings.
  void SetDefault() override;
  // Stores the text and keeps the settings' model and connection with it.
  void SetAscii(const std::string& text) override;
  std::string ChoiceToText(int, long) override { return GetAscii(); }
  // The device list must be searched again.
  void InvalidateDeviceList() { m_bListValid = {false, false}; }
  bool IsDeviceListValid(int which) const { return m_bListValid[which]; }
  // Fills the device-configuration list from the driver's device search:
  // "<model> on <connection>" for each scanner found, at most 25, or
  // "No Devices Found" alone.
  void SearchDevices();
  // The list as view `which` (0 or 1) sees it, searched again first when
  // that view is no longer current.
  std::vector<std::string> DeviceList(int which);

 private:
  // The device-configuration list that the kit's device search fills, and
  // whether each of its two views of the list is still current.
  std::array<std::string, kListEntries> m_szConfig;
  size_t m_nConfigCount = 0;
  std::array<bool, 2> m_bListValid{false, false};
};

class ScannerIDC final : public SDKTagAsciiC {
 public:
  ScannerIDC() : SDKTagAsciiC(VX_ROW("ScannerID", 1290, false, true, 0, None)) {}
};

class RescanC final : public SDKTagLongC {
 public:
  RescanC() : SDKTagLongC(VX_ROW("Rescan", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  // 1 asks for a new device search; nothing is stored.
  void SetLong(int index, long v) override;
};

class DefaultPageSizeC final : public SDKTagAsciiC {
 public:
  DefaultPageSizeC() : SDKTagAsciiC(VX_ROW("DefaultPageSize", 1538, false, true, 0, None)) {}
  std::string GetDisabledAscii() override;
  bool IsEnabled() override;
  // Before the driver starts, the one size the settings files name; then
  // the page-size list, the current value as default.
  ChoicePtr BuildChoices() override;
  // Kept in the settings file, for the configuration dialog to offer.
  void SetAscii(const std::string& text) override;
  std::string ChoiceToText(int n, long mask) override;
  // 1 for a size the user defined, 0 for a standard one or outside the list.
  uint8_t GetEntryFlag(int index) const;

 private:
  std::vector<std::string> m_names;
  std::vector<uint8_t> m_custom;
  bool m_bListBuilt = false;
};

class FeederC final : public SDKTagLongC {
 public:
  FeederC() : SDKTagLongC(VX_ROW("Feeder", 1283, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ScanTypeC final : public SDKTagLongC {
 public:
  ScanTypeC() : SDKTagLongC(VX_ROW("ScanType", 1300, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 3; }
  bool IsEnabled() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  std::string ChoiceToText(int n, long mask) override;
  // The scan type is a view of DocumentPlace and ScanningSide.
  void SetLong(int index, long v) override;
  long GetLong(int index) override;
  void RestoreValue() override;
  // The scan type an application reads and sets at `index`: while manual
  // feeding is chosen, Automatic and Flatbed read as Feeder, Feeder set
  // over them changes nothing, and Flatbed set over them ends the manual
  // feeding first.
  long GetEffective(int index);
  void SetEffective(int index, long v);
};

class TwainScanModeC final : public SDKTagLongC {
 public:
  TwainScanModeC() : SDKTagLongC(VX_ROW("TwainScanMode", 5363, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  long GetDisabledLong() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

class ManualTimeoutC final : public SDKTagLongC {
 public:
  ManualTimeoutC() : SDKTagLongC(VX_ROW("ManualTimeout", 0, true, true, 0, None)) {}
  uint16_t GetNumber() const override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
};

class NopageTimeoutC final : public SDKTagLongC {
 public:
  NopageTimeoutC() : SDKTagLongC(VX_ROW("NopageTimeout", 5361, true, true, 0x18019, None)) {}
  ChoicePtr BuildChoices() override;
};

class MaxPagesC final : public SDKTagLongC {
 public:
  MaxPagesC() : SDKTagLongC(VX_ROW("MaxPages", 1284, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ScanAheadC final : public SDKTagLongC {
 public:
  ScanAheadC() : SDKTagLongC(VX_ROW("ScanAhead", 1293, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  // Scanning ahead reads as off where the driver finds that it would run
  // out of memory.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

class ScanAheadMaxPagesC final : public SDKTagLongC {
 public:
  ScanAheadMaxPagesC() : SDKTagLongC(VX_ROW("ScanAheadMaxPages", 1404, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The pages scanned ahead that wait in the scan queue for the application.
class ScanAheadPagesC final : public SDKTagLongC {
 public:
  ScanAheadPagesC() : SDKTagLongC(VX_ROW("ScanAheadPages", 1301, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

class WindowC final : public SDKTagLongC {
 public:
  WindowC() : SDKTagLongC(VX_ROW("Window", 1690, false, true, 0x8034, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  std::string ValueToText(int, long) override { return " "; }
  // A new window starts at its scan area.
  void SetLong(int index, long v) override;
};

class SubWindowC final : public SDKTagLongC {
 public:
  SubWindowC() : SDKTagLongC(VX_ROW("SubWindow", 1709, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
};

class SubWindowCountC final : public SDKTagLongC {
 public:
  SubWindowCountC() : SDKTagLongC(VX_ROW("SubWindowCount", 1711, true, true, 0, Window)) {}
  ChoicePtr BuildChoices() override;
};

// The number of windows on one side, and the count an application asked
// for. While page-type detection runs it is always two.
class WindowCountC : public SDKTagLongC {
 public:
  WindowCountC(const TagRow& row, const char* traceFormat)
      : SDKTagLongC(row), m_pszTrace(traceFormat) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void SetDefault() override;
  // An application's count: remembered when the side has that many
  // windows, and set (snapped when read, as any set) either way.
  void SetRequestedCount(int index, long count);
  long RequestedCount() const { return m_nRequestedCount; }
  // The windows the page flow scans on this side: the windows up to the
  // largest choice, those that detect the page type counted once, and no
  // more than the application asked for.
  long GetEffectiveCount();

 protected:
  virtual long WindowLimit() = 0;
  // +1 for the front windows 1, 2, ..., -1 for the back windows -1, -2, ...
  virtual long WindowStep() = 0;

 private:
  const char* m_pszTrace;
  long m_nRequestedCount = 1;
};

class WindowCountFrontC final : public WindowCountC {
 public:
  WindowCountFrontC()
      : WindowCountC(VX_ROW("WindowCountFront", 1708, true, true, 0x8049, None),
                     "WindowCountFront.SetLong(%d)") {}

 protected:
  long WindowLimit() override;
  long WindowStep() override { return 1; }
};

class WindowCountBackC final : public WindowCountC {
 public:
  WindowCountBackC()
      : WindowCountC(VX_ROW("WindowCountBack", 1707, true, true, 0x804A, None),
                     "WindowCountBack.SetLong(%d)") {}

 protected:
  long WindowLimit() override;
  long WindowStep() override { return -1; }
};
