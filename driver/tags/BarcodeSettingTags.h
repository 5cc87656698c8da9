// Barcode setting tags.
#pragma once

#include "tags/TagSupport.h"

class BarcodeEnableC final : public SDKTagLongC {
 public:
  BarcodeEnableC() : SDKTagLongC(VX_ROW("BarcodeEnable", 1691, true, true, 0x701137, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeParametersC final : public SDKTagAsciiC {
 public:
  BarcodeParametersC() : SDKTagAsciiC(VX_ROW("BarcodeParameters", 0, true, true, 0, None)) {}
};

// The barcode types to look for, one value per selected type code (0: none,
// 23: all).
class BarTypeC final : public SDKTagLongC {
 public:
  BarTypeC() : SDKTagLongC(VX_ROW("BarType", 1692, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarTypeCountC final : public SDKTagLongC {
 public:
  BarTypeCountC() : SDKTagLongC(VX_ROW("BarTypeCount", 1693, true, true, 0, None)) {}
};

// The symbology switches: views on the BarType list that store nothing.
class Barcode25C final : public SDKTagLongC {
 public:
  Barcode25C() : SDKTagLongC(VX_ROW("Barcode25", 5342, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class Barcode39C final : public SDKTagLongC {
 public:
  Barcode39C() : SDKTagLongC(VX_ROW("Barcode39", 5356, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class Barcode128C final : public SDKTagLongC {
 public:
  Barcode128C() : SDKTagLongC(VX_ROW("Barcode128", 5360, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeCodabarC final : public SDKTagLongC {
 public:
  BarcodeCodabarC() : SDKTagLongC(VX_ROW("BarcodeCodabar", 5351, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeUpcAC final : public SDKTagLongC {
 public:
  BarcodeUpcAC() : SDKTagLongC(VX_ROW("BarcodeUpcA", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeEan8C final : public SDKTagLongC {
 public:
  BarcodeEan8C() : SDKTagLongC(VX_ROW("BarcodeEan8", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeUpcEC final : public SDKTagLongC {
 public:
  BarcodeUpcEC() : SDKTagLongC(VX_ROW("BarcodeUpcE", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeEan13C final : public SDKTagLongC {
 public:
  BarcodeEan13C() : SDKTagLongC(VX_ROW("BarcodeEan13", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeAddon2C final : public SDKTagLongC {
 public:
  BarcodeAddon2C() : SDKTagLongC(VX_ROW("BarcodeAddon2", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeAddon5C final : public SDKTagLongC {
 public:
  BarcodeAddon5C() : SDKTagLongC(VX_ROW("BarcodeAddon5", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeUpcC final : public SDKTagLongC {
 public:
  BarcodeUpcC() : SDKTagLongC(VX_ROW("BarcodeUpc", 5345, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeEanC final : public SDKTagLongC {
 public:
  BarcodeEanC() : SDKTagLongC(VX_ROW("BarcodeEan", 5350, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class Barcode39ExC final : public SDKTagLongC {
 public:
  Barcode39ExC() : SDKTagLongC(VX_ROW("Barcode39Ex", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class Barcode39AsciiC final : public SDKTagLongC {
 public:
  Barcode39AsciiC() : SDKTagLongC(VX_ROW("Barcode39Ascii", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeCodabarExC final : public SDKTagLongC {
 public:
  BarcodeCodabarExC() : SDKTagLongC(VX_ROW("BarcodeCodabarEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeCodabarStSpC final : public SDKTagLongC {
 public:
  BarcodeCodabarStSpC() : SDKTagLongC(VX_ROW("BarcodeCodabarStSp", 5355, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// Check-digit and output options of the symbologies.
class BarChecksumCode25C final : public SDKTagLongC {
 public:
  BarChecksumCode25C() : SDKTagLongC(VX_ROW("BarChecksumCode25", 5343, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarOutputChecksumCode25C final : public SDKTagLongC {
 public:
  BarOutputChecksumCode25C()
      : SDKTagLongC(VX_ROW("BarOutputChecksumCode25", 5344, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
};

class BarOutputChecksumUpcAC final : public SDKTagLongC {
 public:
  BarOutputChecksumUpcAC()
      : SDKTagLongC(VX_ROW("BarOutputChecksumUpcA", 5346, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarOutputHeaderUpcAC final : public SDKTagLongC {
 public:
  BarOutputHeaderUpcAC() : SDKTagLongC(VX_ROW("BarOutputHeaderUpcA", 5347, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarOutputChecksumUpcEC final : public SDKTagLongC {
 public:
  BarOutputChecksumUpcEC()
      : SDKTagLongC(VX_ROW("BarOutputChecksumUpcE", 5348, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarOutputHeaderUpcEC final : public SDKTagLongC {
 public:
  BarOutputHeaderUpcEC() : SDKTagLongC(VX_ROW("BarOutputHeaderUpcE", 5349, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarChecksumCodabarC final : public SDKTagLongC {
 public:
  BarChecksumCodabarC() : SDKTagLongC(VX_ROW("BarChecksumCodabar", 5352, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarOutputChecksumCodabarC final : public SDKTagLongC {
 public:
  BarOutputChecksumCodabarC()
      : SDKTagLongC(VX_ROW("BarOutputChecksumCodabar", 5353, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
};

class BarChecksumCode39C final : public SDKTagLongC {
 public:
  BarChecksumCode39C() : SDKTagLongC(VX_ROW("BarChecksumCode39", 5357, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarOutputChecksumCode39C final : public SDKTagLongC {
 public:
  BarOutputChecksumCode39C()
      : SDKTagLongC(VX_ROW("BarOutputChecksumCode39", 5358, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
};

class BarOutputStSpCode39C final : public SDKTagLongC {
 public:
  BarOutputStSpCode39C() : SDKTagLongC(VX_ROW("BarOutputStSpCode39", 5359, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarAddonUpcC final : public SDKTagLongC {
 public:
  BarAddonUpcC() : SDKTagLongC(VX_ROW("BarAddonUpc", 5365, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarAddonEanC final : public SDKTagLongC {
 public:
  BarAddonEanC() : SDKTagLongC(VX_ROW("BarAddonEan", 5366, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarCodabarMethodC final : public SDKTagLongC {
 public:
  BarCodabarMethodC() : SDKTagLongC(VX_ROW("BarCodabarMethod", 5354, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// Search orientations: 1 = 0 degrees, 2 = 90 degrees.
class BarSearchOrientationC final : public SDKTagLongC {
 public:
  BarSearchOrientationC()
      : SDKTagLongC(VX_ROW("BarSearchOrientation", 1746, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarOrientationCountC final : public SDKTagLongC {
 public:
  BarOrientationCountC() : SDKTagLongC(VX_ROW("BarOrientationCount", 1755, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarSearchOrientationExC final : public SDKTagLongC {
 public:
  BarSearchOrientationExC()
      : SDKTagLongC(VX_ROW("BarSearchOrientationEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class BarAutoReadFrontC final : public SDKTagLongC {
 public:
  BarAutoReadFrontC() : SDKTagLongC(VX_ROW("BarAutoReadFront", 1728, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarAutoReadBackC final : public SDKTagLongC {
 public:
  BarAutoReadBackC() : SDKTagLongC(VX_ROW("BarAutoReadBack", 1729, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarSearchCountC final : public SDKTagLongC {
 public:
  BarSearchCountC() : SDKTagLongC(VX_ROW("BarSearchCount", 1695, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BarSearchAreaC final : public SDKTagLongC {
 public:
  BarSearchAreaC() : SDKTagLongC(VX_ROW("BarSearchArea", 5338, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The search rectangle in whole millimetres.
class BarSearchXC final : public SDKTagLongC {
 public:
  BarSearchXC() : SDKTagLongC(VX_ROW("BarSearchX", 1752, true, true, 0, None)) {}
};

class BarSearchYC final : public SDKTagLongC {
 public:
  BarSearchYC() : SDKTagLongC(VX_ROW("BarSearchY", 1753, true, true, 0, None)) {}
};

class BarSearchXEndC final : public SDKTagLongC {
 public:
  BarSearchXEndC() : SDKTagLongC(VX_ROW("BarSearchXEnd", 5339, true, true, 0, None)) {}
};

class BarSearchYEndC final : public SDKTagLongC {
 public:
  BarSearchYEndC() : SDKTagLongC(VX_ROW("BarSearchYEnd", 5340, true, true, 0, None)) {}
};

class BarSpaceEnableC final : public SDKTagLongC {
 public:
  BarSpaceEnableC() : SDKTagLongC(VX_ROW("BarSpaceEnable", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};
