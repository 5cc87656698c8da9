// Barcode result and log tags: the result tags are filled by the values
// that the barcode step forwards through the scan queue.
#pragma once

#include "tags/TagSupport.h"

class BarDataTypeC final : public SDKTagLongC {
 public:
  BarDataTypeC() : SDKTagLongC(VX_ROW("BarDataType", 1730, false, true, 0, None)) {}
};

class BarDataXPositionC final : public SDKTagLongC {
 public:
  BarDataXPositionC() : SDKTagLongC(VX_ROW("BarDataXPosition", 1731, false, true, 0, None)) {}
};

class BarDataYPositionC final : public SDKTagLongC {
 public:
  BarDataYPositionC() : SDKTagLongC(VX_ROW("BarDataYPosition", 1732, false, true, 0, None)) {}
};

class BarDataWidthC final : public SDKTagLongC {
 public:
  BarDataWidthC() : SDKTagLongC(VX_ROW("BarDataWidth", 1733, false, true, 0, None)) {}
};

class BarDataLengthC final : public SDKTagLongC {
 public:
  BarDataLengthC() : SDKTagLongC(VX_ROW("BarDataLength", 1734, false, true, 0, None)) {}
};

class BarDataTextC final : public SDKTagAsciiC {
 public:
  BarDataTextC() : SDKTagAsciiC(VX_ROW("BarDataText", 1735, false, true, 0, None)) {}
};

// The file that every barcode result is also written to; empty: none.
class BarLogFileC final : public SDKTagAsciiC {
 public:
  BarLogFileC() : SDKTagAsciiC(VX_ROW("BarLogFile", 1888, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};
