// Barcode setting tags: the master switch, the list of barcode types to
// look for with one switch per symbology editing it, the check-digit and
// output options, and where and in which orientations the reader searches.
#pragma once

#include <cstdint>
#include <vector>

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// A setting the user chooses: a change leaves the selected user preference
// behind (by a set or a restore), and the operation panel may grey it.
class BarcodeNotifyingC : public SDKTagLongC {
 public:
  using SDKTagLongC::SDKTagLongC;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class BarcodeEnableC final : public BarcodeNotifyingC {
 public:
  BarcodeEnableC() : BarcodeNotifyingC(VX_ROW("BarcodeEnable", 1691, true, true, 0x701137, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered once driver start has found the barcode reader usable.
  bool IsEnabled() override;
};

// Nothing of the driver fills the barcode parameters: they read empty.
class BarcodeParametersC final : public SDKTagAsciiC {
 public:
  BarcodeParametersC() : SDKTagAsciiC(VX_ROW("BarcodeParameters", 0, true, true, 0, None)) {}
  std::string GetAscii() override { return {}; }
};

// The barcode types to look for, one value per selected type code. The
// markers: 0 none (alone), 23 all, 21 and 22 the add-ons, 27 Codabar with
// its start and stop characters kept, 28 Code 39 full ASCII.
class BarTypeC final : public SDKTagLongC {
 public:
  static constexpr long kNone = 0, kAll = 23;
  BarTypeC() : SDKTagLongC(VX_ROW("BarType", 1692, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  // A count change is also BarTypeCount's stored value.
  void SetCount(int count) override;
  void AddType(long code);
  void RemoveType(long code);
  // False while the list is not offered (unless availability is bypassed).
  bool HasType(long code);
  // The choices (built once from the reader's type list, or the fixed
  // codes without one), ascending.
  const std::vector<long>& Choices();
  // Whether the reader reads the type (27 counts as 12, 28 as 3).
  bool LibrarySupports(long code);
  // The selected codes as stored.
  std::vector<long> Selected();

 private:
  void SelectAll();
  void Assign(const std::vector<long>& codes);
  std::vector<long> m_choices;
  bool m_bFromLibrary = false;
};

class BarTypeCountC final : public SDKTagLongC {
 public:
  BarTypeCountC() : SDKTagLongC(VX_ROW("BarTypeCount", 1693, true, true, 0, None)) {}
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// A symbology switch: a view on the BarType list that stores nothing; the
// plain ones stand for one type code.
class BarcodeSymbologyC : public SDKTagLongC {
 public:
  BarcodeSymbologyC(const TagRow& row, long code) : SDKTagLongC(row), m_code(code) {}
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;

 private:
  long m_code;
};

// The symbology switches: views on the BarType list that store nothing.
class Barcode25C final : public BarcodeSymbologyC {
 public:
  Barcode25C() : BarcodeSymbologyC(VX_ROW("Barcode25", 5342, false, true, 0, None), 4) {}
  ChoicePtr BuildChoices() override;
};

class Barcode39C final : public BarcodeSymbologyC {
 public:
  Barcode39C() : BarcodeSymbologyC(VX_ROW("Barcode39", 5356, false, true, 0, None), 3) {}
  ChoicePtr BuildChoices() override;
};

class Barcode128C final : public BarcodeSymbologyC {
 public:
  Barcode128C() : BarcodeSymbologyC(VX_ROW("Barcode128", 5360, false, true, 0, None), 15) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeCodabarC final : public BarcodeSymbologyC {
 public:
  BarcodeCodabarC() : BarcodeSymbologyC(VX_ROW("BarcodeCodabar", 5351, false, true, 0, None), 12) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeUpcAC final : public BarcodeSymbologyC {
 public:
  BarcodeUpcAC() : BarcodeSymbologyC(VX_ROW("BarcodeUpcA", 0, false, true, 0, None), 18) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeEan8C final : public BarcodeSymbologyC {
 public:
  BarcodeEan8C() : BarcodeSymbologyC(VX_ROW("BarcodeEan8", 0, false, true, 0, None), 1) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeUpcEC final : public BarcodeSymbologyC {
 public:
  BarcodeUpcEC() : BarcodeSymbologyC(VX_ROW("BarcodeUpcE", 0, false, true, 0, None), 13) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeEan13C final : public BarcodeSymbologyC {
 public:
  BarcodeEan13C() : BarcodeSymbologyC(VX_ROW("BarcodeEan13", 0, false, true, 0, None), 2) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeAddon2C final : public BarcodeSymbologyC {
 public:
  BarcodeAddon2C() : BarcodeSymbologyC(VX_ROW("BarcodeAddon2", 0, false, true, 0, None), 21) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeAddon5C final : public BarcodeSymbologyC {
 public:
  BarcodeAddon5C() : BarcodeSymbologyC(VX_ROW("BarcodeAddon5", 0, false, true, 0, None), 22) {}
  ChoicePtr BuildChoices() override;
};

class BarcodeUpcC final : public BarcodeSymbologyC {
 public:
  BarcodeUpcC() : BarcodeSymbologyC(VX_ROW("BarcodeUpc", 5345, false, true, 0, None), 0) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class BarcodeEanC final : public BarcodeSymbologyC {
 public:
  BarcodeEanC() : BarcodeSymbologyC(VX_ROW("BarcodeEan", 5350, false, true, 0, None), 0) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class Barcode39ExC final : public BarcodeSymbologyC {
 public:
  Barcode39ExC() : BarcodeSymbologyC(VX_ROW("Barcode39Ex", 0, false, true, 0, None), 0) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class Barcode39AsciiC final : public BarcodeSymbologyC {
 public:
  Barcode39AsciiC() : BarcodeSymbologyC(VX_ROW("Barcode39Ascii", 0, false, true, 0, None), 0) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class BarcodeCodabarExC final : public BarcodeSymbologyC {
 public:
  BarcodeCodabarExC() : BarcodeSymbologyC(VX_ROW("BarcodeCodabarEx", 0, false, true, 0, None), 0) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class BarcodeCodabarStSpC final : public BarcodeSymbologyC {
 public:
  BarcodeCodabarStSpC() : BarcodeSymbologyC(VX_ROW("BarcodeCodabarStSp", 5355, false, true, 0, None), 0) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// Check-digit and output options of the symbologies, each offered while
// the switch it refines is on.
#define VX_BARCODE_OPTION(Name, number, disabled)                                        \
  class Name##C final : public BarcodeNotifyingC {                                       \
   public:                                                                               \
    Name##C() : BarcodeNotifyingC(VX_ROW(#Name, number, true, true, 0, None)) {}         \
    ChoicePtr BuildChoices() override;                                                   \
    bool IsEnabled() override;                                                           \
    long GetDisabledLong() override { return disabled; }                                 \
  };
VX_BARCODE_OPTION(BarChecksumCode25, 5343, 0)
VX_BARCODE_OPTION(BarOutputChecksumCode25, 5344, 1)
VX_BARCODE_OPTION(BarOutputChecksumUpcA, 5346, 0)
VX_BARCODE_OPTION(BarOutputHeaderUpcA, 5347, 0)
VX_BARCODE_OPTION(BarOutputChecksumUpcE, 5348, 0)
VX_BARCODE_OPTION(BarOutputHeaderUpcE, 5349, 0)
VX_BARCODE_OPTION(BarChecksumCodabar, 5352, 0)
VX_BARCODE_OPTION(BarOutputChecksumCodabar, 5353, 1)
VX_BARCODE_OPTION(BarChecksumCode39, 5357, 0)
VX_BARCODE_OPTION(BarOutputChecksumCode39, 5358, 1)
VX_BARCODE_OPTION(BarOutputStSpCode39, 5359, 0)
VX_BARCODE_OPTION(BarCodabarMethod, 5354, 0)
VX_BARCODE_OPTION(BarAutoReadFront, 1728, 0)
VX_BARCODE_OPTION(BarAutoReadBack, 1729, 0)
VX_BARCODE_OPTION(BarSearchCount, 1695, 0)
VX_BARCODE_OPTION(BarSearchArea, 5338, 0)
VX_BARCODE_OPTION(BarSearchX, 1752, 0)
VX_BARCODE_OPTION(BarSearchY, 1753, 0)
VX_BARCODE_OPTION(BarSpaceEnable, 0, 0)
#undef VX_BARCODE_OPTION

// The right and bottom edges of the search area read the page's width and
// length while the area is not used.
class BarSearchXEndC final : public BarcodeNotifyingC {
 public:
  BarSearchXEndC() : BarcodeNotifyingC(VX_ROW("BarSearchXEnd", 5339, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
};

class BarSearchYEndC final : public BarcodeNotifyingC {
 public:
  BarSearchYEndC() : BarcodeNotifyingC(VX_ROW("BarSearchYEnd", 5340, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
};

// How the add-ons of UPC (and EAN) codes are read: off, on, automatic.
class BarAddonUpcC final : public SDKTagLongC {
 public:
  BarAddonUpcC() : SDKTagLongC(VX_ROW("BarAddonUpc", 5365, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
};

class BarAddonEanC final : public SDKTagLongC {
 public:
  BarAddonEanC() : SDKTagLongC(VX_ROW("BarAddonEan", 5366, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
};

// Search orientations, one or two values: 1 = 0 degrees, 2 = 90 degrees,
// as the model reads them.
class BarSearchOrientationC final : public BarcodeNotifyingC {
 public:
  BarSearchOrientationC()
      : BarcodeNotifyingC(VX_ROW("BarSearchOrientation", 1746, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetDefaultValue() override;
  // A count change is also BarOrientationCount's stored value.
  void SetCount(int count) override;
};

class BarOrientationCountC final : public SDKTagLongC {
 public:
  BarOrientationCountC() : SDKTagLongC(VX_ROW("BarOrientationCount", 1755, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// Both orientation tags in one value: 1 (0 degrees), 2 (90), 3 (both).
class BarSearchOrientationExC final : public SDKTagLongC {
 public:
  BarSearchOrientationExC()
      : SDKTagLongC(VX_ROW("BarSearchOrientationEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};
