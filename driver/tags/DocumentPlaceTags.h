// Document place, scanning side and read-side tags: mostly views over the
// few tags that the scan set-up reads.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"

class DocumentPlaceC final : public SDKTagLongC {
 public:
  DocumentPlaceC() : SDKTagLongC(VX_ROW("DocumentPlace", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class TwainScanTypeAutoC final : public SDKTagLongC {
 public:
  TwainScanTypeAutoC()
      : SDKTagLongC(VX_ROW("TwainScanTypeAuto", 2175, false, true, 0x805e, None)) {}
  ChoicePtr BuildChoices() override;
};

class TwainDocumentPlaceC final : public SDKTagLongC {
 public:
  TwainDocumentPlaceC()
      : SDKTagLongC(VX_ROW("TwainDocumentPlace", 2177, false, true, 0x8062, None)) {}
  ChoicePtr BuildChoices() override;
};

class ScanningSideC final : public SDKTagLongC {
 public:
  ScanningSideC() : SDKTagLongC(VX_ROW("ScanningSide", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ScanAheadExC final : public SDKTagLongC {
 public:
  ScanAheadExC() : SDKTagLongC(VX_ROW("ScanAheadEx", 0, false, true, 0, None)) {}
};

class ReverseScanTypeC final : public SDKTagLongC {
 public:
  ReverseScanTypeC() : SDKTagLongC(VX_ROW("ReverseScanType", 1797, true, true, 0x800e, None)) {}
  ChoicePtr BuildChoices() override;
};

class TagReadPageC final : public SDKTagLongC {
 public:
  TagReadPageC() : SDKTagLongC(VX_ROW("TagReadPage", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ScanSideC final : public SDKTagLongC {
 public:
  ScanSideC() : SDKTagLongC(VX_ROW("ScanSide", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class TwainScanModeExC final : public SDKTagLongC {
 public:
  TwainScanModeExC() : SDKTagLongC(VX_ROW("TwainScanModeEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class FrontBackC final : public SDKTagLongC {
 public:
  FrontBackC() : SDKTagLongC(VX_ROW("FrontBack", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};
