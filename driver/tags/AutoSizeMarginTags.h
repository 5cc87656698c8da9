// Auto size, margin, border and spread tags.
#pragma once

#include <string>

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

class TagAutoSizeC final : public SDKTagLongC {
 public:
  TagAutoSizeC() : SDKTagLongC(VX_ROW("TagAutoSize", 1403, true, true, 0x8000, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered unless the model prohibits automatic size.
  bool IsEnabled() override;
  // Every set puts the page size back, so that it fits the new mode; a
  // change clears the chosen user preference and goes to the panel.
  void SetLong(int index, long v) override;
  void SetLongValue(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class TagAutoSizeMedthodC final : public SDKTagLongC {
 public:
  TagAutoSizeMedthodC()
      : SDKTagLongC(VX_ROW("TagAutoSizeMedthod", 1839, true, true, 0x803C, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // Offered where the model has the method, while the size is detected.
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// TagAutoSize and TagAutoSizeMedthod in one value: 0 off, else the method.
class TagAutoSizeMedthodExC final : public SDKTagLongC {
 public:
  TagAutoSizeMedthodExC() : SDKTagLongC(VX_ROW("TagAutoSizeMedthodEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class TagAutoSizeOptionC final : public SDKTagLongC {
 public:
  TagAutoSizeOptionC() : SDKTagLongC(VX_ROW("TagAutoSizeOption", 1842, true, true, 0x804C, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// The margin added around a detected page; Marginmm is its length in mm.
class MarginC final : public SDKTagLongC {
 public:
  MarginC() : SDKTagLongC(VX_ROW("Margin", 5316, true, true, 0x8006, None)) {}
  ChoicePtr BuildChoices() override;
  // Where the model adds a margin, its margin mode allows one, and the
  // scanner does not deskew (a deskewed page has no margin of its own).
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class MarginmmC final : public SDKTagLongC {
 public:
  MarginmmC() : SDKTagLongC(VX_ROW("Marginmm", 5317, true, true, 0x8007, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  std::string ChoiceToText(int n, long mask) override;
  // A length only while the margin is on.
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

namespace tagutil {

// A margin of `mm` millimetres in the unit Units selects, with the
// language's decimal separator.
std::string MarginText(SDKTagBaseC& tag, long mm);

}  // namespace tagutil

// Margin and Marginmm in one value: 0 off, else the length.
class MarginLengthExC final : public SDKTagLongC {
 public:
  MarginLengthExC() : SDKTagLongC(VX_ROW("MarginLengthEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  std::string ChoiceToText(int n, long mask) override;
  // A view of Margin and Marginmm: reads and writes go to them.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class BorderModeMethodC final : public SDKTagLongC {
 public:
  BorderModeMethodC() : SDKTagLongC(VX_ROW("BorderModeMethod", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // The method is chosen through BorderMode alone: never offered itself.
  bool IsEnabled() override { return false; }
  long GetDisabledLong() override;
  std::string ChoiceToText(int n, long mask) override;
};

class BorderMarginMMC final : public SDKTagLongC {
 public:
  BorderMarginMMC() : SDKTagLongC(VX_ROW("BorderMarginMM", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Only the method with a margin has one.
  bool IsEnabled() override;
  std::string ChoiceToText(int n, long mask) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// The older interface to page-size detection: TagAutoSize and
// BorderModeMethod in one value.
class BorderModeC final : public SDKTagLongC {
 public:
  BorderModeC() : SDKTagLongC(VX_ROW("BorderMode", 1811, false, true, 0x8031, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  bool IsEnabled() override;
  // 0 without automatic size, else the border method; a set goes to both.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// Spread-size (two-page) scanning.
class TagSpreadSizeC final : public SDKTagLongC {
 public:
  TagSpreadSizeC() : SDKTagLongC(VX_ROW("TagSpreadSize", 1831, true, true, 0x8037, None)) {}
  ChoicePtr BuildChoices() override;
  // Where the model scans folios, without patch codes and with one window.
  bool IsEnabled() override;
  // 0 where the model reads no folio, and while a scan (or the panel's
  // prescan) reads a side of its own or skips blank pages.
  long GetLong(int index) override;
  // A folio takes the page size again and leaves blank pages in.
  void SetLong(int index, long v) override;
};
