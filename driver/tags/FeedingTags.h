// Feeding tags: standard, manual, panel-started and automatic feeding, the
// feeder's limits and modes.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// The feeding that the application and the TWAIN bridge see: a view over
// NotSeparateButton and FeedOption.
class ManualFeedExC final : public SDKTagLongC {
 public:
  ManualFeedExC() : SDKTagLongC(VX_ROW("ManualFeedEx", 2140, false, true, 0x8003, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  // Unavailable while the scanner's own button holds manual feeding on.
  bool IsEnabled() override;
  long GetDisabledLong() override;
  // 1 (manual feeding) while the non-separation button is on, else the
  // feed option; a set goes to the two.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class ManualFeedDlgC final : public SDKTagLongC {
 public:
  ManualFeedDlgC() : SDKTagLongC(VX_ROW("ManualFeedDlg", 0, false, true, 0, None)) {}
  // The dialogs' face of ManualFeedEx: always available, everything else
  // is ManualFeedEx's.
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class FeedOptionC final : public SDKTagLongC {
 public:
  FeedOptionC() : SDKTagLongC(VX_ROW("FeedOption", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Automatic feeding reads as panel feeding while a flatbed page is
  // chosen or the panel's manual-feed wait runs.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

class NotSeparateButtonC final : public SDKTagLongC {
 public:
  NotSeparateButtonC() : SDKTagLongC(VX_ROW("NotSeparateButton", 0, true, true, 0, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  // A changed value goes to the scanner: its panel record and the manual
  // feed of its scan mode.
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  // Whether the scanner's non-separation key is down, read at most once a
  // second for the process; a failed read counts as up.
  bool IsDeviceNotSeparate();
  // The scanner decides the button (panel-forced feeding, not released).
  bool DeviceDecides();
  // Tests start without a remembered key state.
  static void ForgetDeviceState();

 private:
  void SendToDevice(long v);
};

class TagScanWaitC final : public SDKTagLongC {
 public:
  TagScanWaitC() : SDKTagLongC(VX_ROW("TagScanWait", 1792, true, true, 0x8004, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  std::string ChoiceToText(int n, long mask) override;
  // The wait for the next sheet belongs to automatic feeding.
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// The dialogs' face of TagScanWait, which a flatbed page has no use for.
class TagScanWaitDlgC final : public SDKTagLongC {
 public:
  TagScanWaitDlgC() : SDKTagLongC(VX_ROW("TagScanWaitDlg", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// Whether paper lies in the feeder. The question moves paper: the
// scanner takes a sheet in to find out.
class DocumentDetectedC final : public SDKTagLongC {
 public:
  DocumentDetectedC() : SDKTagLongC(VX_ROW("DocumentDetected", 1837, false, true, 0x18051, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

// Saved, and answered to the TWAIN bridge, only where the model supports
// mixed scanning.
class ScanMixtureC final : public SDKTagLongC {
 public:
  ScanMixtureC() : SDKTagLongC(VX_ROW("ScanMixture", 1885, false, true, 0x805b, None)) {}
  bool IsSaved() const override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  uint32_t GetTwainCapability() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// The feeder's largest document across and along the feed, each in
// millimetres plus 1; a scan turned by 90 or 270 degrees exchanges them.
class FeederMaxWidthC final : public SDKTagLongC {
 public:
  FeederMaxWidthC() : SDKTagLongC(VX_ROW("FeederMaxWidth", 1887, false, true, 0x1805f, None)) {}
  ChoicePtr BuildChoices() override;
};

class FeederMaxLengthC final : public SDKTagLongC {
 public:
  FeederMaxLengthC() : SDKTagLongC(VX_ROW("FeederMaxLength", 5045, false, true, 0x18060, None)) {}
  ChoicePtr BuildChoices() override;
};

class FeederJamlessC final : public SDKTagLongC {
 public:
  FeederJamlessC() : SDKTagLongC(VX_ROW("FeederJamless", 1881, false, true, 0x8068, None)) {}
  bool IsSaved() const override;
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class TransferModeC final : public SDKTagLongC {
 public:
  TransferModeC() : SDKTagLongC(VX_ROW("TransferMode", 1882, false, true, 0x806a, None)) {}
  bool IsSaved() const override;
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  // The scan reads 0 for a page it cannot transfer that way.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class FeederPauseTypeC final : public SDKTagLongC {
 public:
  FeederPauseTypeC() : SDKTagLongC(VX_ROW("FeederPauseType", 5284, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class NonSeparationFeedC final : public SDKTagLongC {
 public:
  NonSeparationFeedC() : SDKTagLongC(VX_ROW("NonSeparationFeed", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Only with manual feeding; a change sends the feeding to the scanner.
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
};
