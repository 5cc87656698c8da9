// Job separation, batch partition and counter tags.
#pragma once

#include <atomic>

#include "tags/TagSupport.h"

// Whether saved settings are being restored: the separation switches then
// take their values without adjusting one another.
bool JobSeparationRestoring(SDKTagBaseC& tag);

// Set by the scan flow when a job separator sheet was found.
class JobSepDetectedC final : public SDKTagLongC {
 public:
  JobSepDetectedC() : SDKTagLongC(VX_ROW("JobSepDetected", 1448, false, true, 0x8013, None)) {}
  ChoicePtr BuildChoices() override;
};

// Whether the driver looks for job separations; a value with no way of
// separating chosen turns patch-code separation on.
class DetectJobSepC final : public SDKTagLongC {
 public:
  DetectJobSepC() : SDKTagLongC(VX_ROW("DetectJobSep", 1447, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// Splits batches automatically (1) or by the operation panel (2).
class TagBatchPartitionC final : public SDKTagLongC {
 public:
  TagBatchPartitionC() : SDKTagLongC(VX_ROW("TagBatchPartition", 1803, true, true, 0x800f, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// TagBatchPartition under an older number.
class AutoNewFileC final : public SDKTagLongC {
 public:
  AutoNewFileC() : SDKTagLongC(VX_ROW("AutoNewFile", 5336, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLongValue(int index) override;
  void SetLongValue(int index, long v) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  long GetDisabledLong() override;
};

// PatchcodeEnable in the high word and TagBatchPartition in the low word.
class TagBatchPartitionExC final : public SDKTagLongC {
 public:
  TagBatchPartitionExC() : SDKTagLongC(VX_ROW("TagBatchPartitionEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// A running count of the batch: one value for every window and both
// banks, so that a count the scan thread makes is read at once by the
// application.
class RunningCountTagC : public SDKTagLongC {
 public:
  using SDKTagLongC::SDKTagLongC;
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override {
    SDKTagLongC::SetLong(index, v);
    m_nCount = v;
  }
  long GetLong(int /*index*/) override { return m_nCount; }

 private:
  std::atomic<long> m_nCount{0};
};

class TagScannedPageCountC final : public RunningCountTagC {
 public:
  TagScannedPageCountC()
      : RunningCountTagC(VX_ROW("TagScannedPageCount", 1829, false, true, 0x8035, None)) {}
};

class TagFeedCountC final : public RunningCountTagC {
 public:
  TagFeedCountC() : RunningCountTagC(VX_ROW("TagFeedCount", 1830, false, true, 0x8036, None)) {}
};
