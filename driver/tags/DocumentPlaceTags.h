// Document place, scanning side and read-side tags: mostly views over the
// few tags that the scan set-up reads (ScanType, TagBlankSkip,
// ReverseScanType, TagSpreadSize, ScanAhead, TwainScanMode).
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

class DocumentPlaceC final : public SDKTagLongC {
 public:
  DocumentPlaceC() : SDKTagLongC(VX_ROW("DocumentPlace", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  // Keeps the member block's document source with the scan type.
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// 1 while the source is chosen automatically; a view of DocumentPlace.
class TwainScanTypeAutoC final : public SDKTagLongC {
 public:
  TwainScanTypeAutoC()
      : SDKTagLongC(VX_ROW("TwainScanTypeAuto", 2175, false, true, 0x805e, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// DocumentPlace as the TWAIN bridge sees it: automatic reads as the one
// source a single-source model has.
class TwainDocumentPlaceC final : public SDKTagLongC {
 public:
  TwainDocumentPlaceC()
      : SDKTagLongC(VX_ROW("TwainDocumentPlace", 2177, false, true, 0x8062, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class ScanningSideC final : public SDKTagLongC {
 public:
  ScanningSideC() : SDKTagLongC(VX_ROW("ScanningSide", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// ScanAhead's value, offered to the TWAIN bridge without setting it.
class ScanAheadExC final : public SDKTagLongC {
 public:
  ScanAheadExC() : SDKTagLongC(VX_ROW("ScanAheadEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

class ReverseScanTypeC final : public SDKTagLongC {
 public:
  ReverseScanTypeC() : SDKTagLongC(VX_ROW("ReverseScanType", 1797, true, true, 0x800e, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// The read side, blank skip and side order in one value: bit 0 back first,
// bit 1 both sides, bit 2 blank skip, 16 flatbed, 32 automatic source.
class TagReadPageC final : public SDKTagLongC {
 public:
  TagReadPageC() : SDKTagLongC(VX_ROW("TagReadPage", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// The same view for the TWAIN user interface, with folio scanning (8).
class ScanSideC final : public SDKTagLongC {
 public:
  ScanSideC() : SDKTagLongC(VX_ROW("ScanSide", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// Scan ahead and page-by-page scanning of the TWAIN bridge in one value.
class TwainScanModeExC final : public SDKTagLongC {
 public:
  TwainScanModeExC() : SDKTagLongC(VX_ROW("TwainScanModeEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  // Through SetLongValue, so that ScanAhead and TwainScanMode follow.
  void SetDefaultValue() override;
};

// Which side the driver reads now; reading it also settles the member
// block's side-order bytes for the page.
class FrontBackC final : public SDKTagLongC {
 public:
  FrontBackC() : SDKTagLongC(VX_ROW("FrontBack", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};
