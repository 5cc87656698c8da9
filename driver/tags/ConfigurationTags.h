// Configuration, scan control and window tags; also the small helpers that
// the tag groups share for texts and for the model's feed capabilities.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/tag.h"
#include "tags/TagSupport.h"

namespace tagutil {

// A choice value and its display text (English; translated when shown).
struct ValueText {
  long value;
  const char* text;
};

// The translated text of the tag's n-th choice from `table`; for a value
// the table lacks, `other`, or the number when `other` is null.
std::string ChoiceText(SDKTagBaseC& tag, int n, std::initializer_list<ValueText> table,
                       const char* other);

// printf-style formatting with a translated format. A translation whose
// conversions differ from the English format's is not trusted: the
// English format is used instead.
std::string FormatTranslated(const char* format, int value);
std::string FormatTranslated(const char* format, int first, int second);
std::string FormatTranslated(const char* format, double value);

// A list of longs with `def`, or else the first value, as its default.
ChoicePtr LongList(std::vector<long> values, long def);
ChoicePtr LongList(std::vector<long> values);
// A list of values with display texts; the first is the default.
ChoicePtr ItemList(std::vector<LongItem> items);

// The model's feed-capability word (model key 11100) and the sources it
// names: bit 2 feeder, bit 0 flatbed, bit 7 duplex.
struct FeedSources {
  long word;
  bool feeder, flatbed, duplex;
};
FeedSources ModelFeedSources(const SDKTagBaseC& tag);

}  // namespace tagutil

class ConfigurationsC final : public SDKTagAsciiC {
 public:
  ConfigurationsC() : SDKTagAsciiC(VX_ROW("Configurations", 1536, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class Config_1C final : public SDKTagAsciiC {
 public:
  Config_1C() : SDKTagAsciiC(VX_ROW("Config_1", 1537, false, true, 0, None)) {}
};

class ScannerIDC final : public SDKTagAsciiC {
 public:
  ScannerIDC() : SDKTagAsciiC(VX_ROW("ScannerID", 1290, false, true, 0, None)) {}
};

class RescanC final : public SDKTagLongC {
 public:
  RescanC() : SDKTagLongC(VX_ROW("Rescan", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class DefaultPageSizeC final : public SDKTagAsciiC {
 public:
  DefaultPageSizeC() : SDKTagAsciiC(VX_ROW("DefaultPageSize", 1538, false, true, 0, None)) {}
  std::string GetDisabledAscii() override;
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
};

class TwainScanModeC final : public SDKTagLongC {
 public:
  TwainScanModeC() : SDKTagLongC(VX_ROW("TwainScanMode", 5363, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
};

class ManualTimeoutC final : public SDKTagLongC {
 public:
  ManualTimeoutC() : SDKTagLongC(VX_ROW("ManualTimeout", 0, true, true, 0, None)) {}
  uint16_t GetNumber() const override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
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
};

class ScanAheadMaxPagesC final : public SDKTagLongC {
 public:
  ScanAheadMaxPagesC() : SDKTagLongC(VX_ROW("ScanAheadMaxPages", 1404, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ScanAheadPagesC final : public SDKTagLongC {
 public:
  ScanAheadPagesC() : SDKTagLongC(VX_ROW("ScanAheadPages", 1301, false, true, 0, None)) {}
};

class WindowC final : public SDKTagLongC {
 public:
  WindowC() : SDKTagLongC(VX_ROW("Window", 1690, false, true, 0x8034, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  std::string ValueToText(int, long) override { return " "; }
};

class SubWindowC final : public SDKTagLongC {
 public:
  SubWindowC() : SDKTagLongC(VX_ROW("SubWindow", 1709, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class SubWindowCountC final : public SDKTagLongC {
 public:
  SubWindowCountC() : SDKTagLongC(VX_ROW("SubWindowCount", 1711, true, true, 0, Window)) {}
  ChoicePtr BuildChoices() override;
};

class WindowCountFrontC final : public SDKTagLongC {
 public:
  WindowCountFrontC() : SDKTagLongC(VX_ROW("WindowCountFront", 1708, true, true, 0x8049, None)) {}
  ChoicePtr BuildChoices() override;
};

class WindowCountBackC final : public SDKTagLongC {
 public:
  WindowCountBackC() : SDKTagLongC(VX_ROW("WindowCountBack", 1707, true, true, 0x804A, None)) {}
  ChoicePtr BuildChoices() override;
};
