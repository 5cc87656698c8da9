// The virtual scanner of the VX-2200A: the one object behind the exports.
#pragma once

#include <cstdint>

#include "engine/TovVSZel.h"

// Registry switch under "General": the scanner delivers 12-bit samples.
constexpr const char kRegValueIs12BitTransfer[] = "Is12BitTransfer";

// Pixels the cut-off step takes off every line at the sensor's joints
// (left edge, the joint, right edge): at 600 dpi and at any other
// resolution.
constexpr uint32_t kRuvaJointLoss600 = 22 + 468 + 22;
constexpr uint32_t kRuvaJointLoss300 = 11 + 234 + 11;

class CTovVSRuva : public CTovVSZel {
 public:
  CTovVSRuva() = default;
  ~CTovVSRuva() override = default;

  // The sensor's joints cost pixels of every line: the image is narrower
  // than the window by what the cut-off step removes.
  uint32_t GetImageWidth(TovWho who, TovSide side) const override;
  uint32_t GetMaxImageWidth(TovWho index, uint32_t resolution) const override;

  // The scanner only scans grey or colour at 300 or 600 dpi across its
  // full width; the pipeline makes the driver's image from that.
  bool ChangeSetWindow(CTovWindowData& window) override;
  // Both sides are always read together.
  bool ChangeReadControlData(CTovDefineScanModeData& page) override;
  // No emphasis, and no colour filter the scanner cannot apply.
  bool ChangeFilterControlData(CTovDefineScanModeData& page) override;
  // Every feature the pipeline does itself is switched off.
  bool ChangeAddOnData(CTovDefineScanModeData& page) override;
  // One window that covers what both sides of a duplex scan ask for, in
  // the scanner's copies only.
  bool DuplexAreaChangeWindowData();
  // With resampling on, the driver's windows of both sides become what the
  // pipeline delivers before resampling; a window too short keeps what it
  // cannot hold.
  void AdjustDriverWindows();

 private:
  bool Is12BitTransfer() const;
  // Sides the driver's read-control page scans: the front, and the back
  // when duplex.
  int SidesInUse() const;
};

// The process's virtual scanner, made on the first call; null when it
// cannot be made (the next call tries again).
CTovVSRuva* GetVirtualScanner();
