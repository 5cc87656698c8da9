// Barcode setting tags.
#include "tags/BarcodeSettingTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// The type code that means "all types".
constexpr long kTypeAll = 23;
// The codes offered without the barcode library's own type list, with the
// markers 0 and 23, in ascending order.
const std::vector<long> kFixedTypes{0, 1, 2, 3, 4, 12, 13, 15, 18, 21, 22, 23, 27, 28};

// Search orientations.
constexpr long kOrientation0 = 1, kOrientation90 = 2, kOrientationBoth = 3;

const std::vector<LongItem> kAddonItems{{0, "Off"}, {1, "On"}, {2, "Auto"}};

}  // namespace

ChoicePtr BarcodeEnableC::BuildChoices() { return tagutil::OffOnList(0); }

ChoicePtr BarTypeC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(kFixedTypes, kTypeAll);
}

ChoicePtr Barcode25C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode39C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode128C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeCodabarC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeUpcAC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeEan8C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeUpcEC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeEan13C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeAddon2C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarcodeAddon5C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarcodeUpcC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeEanC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode39ExC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode39AsciiC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarcodeCodabarExC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeCodabarStSpC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarChecksumCode25C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumCode25C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarOutputChecksumUpcAC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputHeaderUpcAC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumUpcEC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputHeaderUpcEC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarChecksumCodabarC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumCodabarC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarChecksumCode39C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumCode39C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarOutputStSpCode39C::BuildChoices() { return tagutil::OffOnList(0); }

ChoicePtr BarAddonUpcC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(kAddonItems, 0);
}

ChoicePtr BarAddonEanC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(kAddonItems, 0);
}

ChoicePtr BarCodabarMethodC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<LongItem>{{0, "Modulus 16"}, {1, "7DR"}},
                                              0);
}

ChoicePtr BarSearchOrientationC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  if (caps.barcode0Degree && caps.barcode90Degree)
    return std::make_unique<SDKChoiceListLongC>(std::vector<long>{kOrientation0, kOrientation90},
                                                kOrientation0);
  if (caps.barcode0Degree) return std::make_unique<SDKChoiceOneLongC>(kOrientation0);
  if (caps.barcode90Degree) return std::make_unique<SDKChoiceOneLongC>(kOrientation90);
  return std::make_unique<SDKChoiceOneLongC>(0);
}

ChoicePtr BarOrientationCountC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  if (caps.barcode0Degree && caps.barcode90Degree)
    return std::make_unique<SDKChoiceRangeC>(1, 2, 1, caps.barcodeOrientationCount);
  return std::make_unique<SDKChoiceOneLongC>(1);
}

ChoicePtr BarSearchOrientationExC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  const long def = caps.barcodeOrientationCount == 2 ? kOrientationBoth
                   : caps.barcode0Degree             ? kOrientation0
                                                     : kOrientation90;
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{{kOrientation0, "0 degrees"},
                            {kOrientation90, "90 degrees"},
                            {kOrientationBoth, "Both~orientation"}},
      def);
}

long BarSearchOrientationExC::GetDisabledLong() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  return caps.barcode0Degree ? kOrientation0 : caps.barcode90Degree ? kOrientation90 : 0;
}

ChoicePtr BarAutoReadFrontC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarAutoReadBackC::BuildChoices() { return tagutil::OffOnList(1); }

ChoicePtr BarSearchCountC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(1, 4, 1, 4); }

ChoicePtr BarSearchAreaC::BuildChoices() { return tagutil::OffOnList(0); }

ChoicePtr BarSpaceEnableC::BuildChoices() { return tagutil::OffOnList(0); }
