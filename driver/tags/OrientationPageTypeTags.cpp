// Orientation, deskew, background and page-type tags.
#include "tags/OrientationPageTypeTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "tags/TagSupport.h"

namespace {

constexpr long kDeskewByRoller = 1, kDeskewByImage = 2;
// TovDeskew's default, which DeskewEx's default follows.
constexpr long kTovDeskewDefault = 0;

const ModelCapabilities& Caps(const SDKTagBaseC& tag) { return MembersOf(tag).m_Caps; }

ChoicePtr OnOff() { return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0); }

// The page-type amount and threshold share the model's range; the reversed
// scale shows maximum - value + 1.
ChoicePtr PageTypeRange(const SDKTagBaseC& tag, bool reversed) {
  const ModelCapabilities& c = Caps(tag);
  const long def = reversed ? c.pageTypeMax - c.pageTypeDefault + 1 : c.pageTypeDefault;
  return std::make_unique<SDKChoiceRangeC>(c.pageTypeMin, c.pageTypeMax, c.pageTypeStep, def);
}

// AutoDeskew's default: the model's, read once and kept for the process.
long AutoDeskewDefault(const SDKTagBaseC& tag) {
  static const long def = Caps(tag).autoDeskewDefault;
  return def;
}

const char* BackgroundText(long v) {
  switch (v) {
    case 0:
      return "White";
    case 1:
      return "Black";
    default:
      return "unknown";
  }
}

}  // namespace

// Defaults from the model are read once and kept for the process.
ChoicePtr DuplexOrientationC::BuildChoices() {
  static const long def = Caps(*this).duplexOrientationDefault;
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{1, 2}, def);
}

long DuplexOrientationC::GetDisabledLong() { return Caps(*this).duplexOrientationDisabled; }

ChoicePtr TovScanOrientationC::BuildChoices() {
  static const long def = Caps(*this).scanOrientationDefault;
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{
          {1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}},
      def);
}

long TovScanOrientationC::GetDisabledLong() { return Caps(*this).scanOrientationDisabled; }

ChoicePtr AutoDeskewC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, AutoDeskewDefault(*this));
}

long AutoDeskewC::GetDisabledLong() { return Caps(*this).autoDeskewDisabled; }

uint32_t AutoDeskewC::GetTwainCapability() {
  return Caps(*this).autoDeskewSupported ? Row().twain : 0;
}

// The methods the model offers: automatic deskew by its support byte, deskew
// by the image by its own.
ChoicePtr DeskewExC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  const bool roller = c.autoDeskewSupported, image = c.deskewSupported;
  std::vector<LongItem> items{{0, "Disable"}};
  if (roller) items.push_back({kDeskewByRoller, "by Roller"});
  if (image) items.push_back({kDeskewByImage, "by Image"});
  if (image && roller) items.push_back({kDeskewByRoller | kDeskewByImage, "by Roller and Image"});
  long def = 0;
  if (roller && AutoDeskewDefault(*this) == 1) def |= kDeskewByRoller;
  if (image && kTovDeskewDefault == 1) def |= kDeskewByImage;
  return std::make_unique<SDKChoiceListLongC>(items, def);
}

ChoicePtr BackgroundColorC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

long BackgroundColorC::GetDisabledLong() { return Caps(*this).backgroundColorDisabled; }

std::string BackgroundColorC::ValueToText(int index, long mask) {
  if (mask) return SDKTagLongC::ValueToText(index, mask);
  return Driver()->Translate(BackgroundText(GetLongValue(index)));
}

std::string BackgroundColorC::ChoiceToText(int n, long) {
  return Driver()->Translate(BackgroundText(GetChoices()->GetLong(static_cast<uint32_t>(n))));
}

ChoicePtr DetectPageTypeC::BuildChoices() { return OnOff(); }

bool DetectPageTypeC::IsSaved() const { return Caps(*this).pageTypeSupported != 0; }

ChoicePtr TwainDetectPageTypeC::BuildChoices() { return OnOff(); }

ChoicePtr DetectPageTypeAmountC::BuildChoices() { return PageTypeRange(*this, false); }

long DetectPageTypeAmountC::GetDisabledLong() { return Caps(*this).pageTypeDisabled; }

bool DetectPageTypeAmountC::IsSaved() const { return Caps(*this).pageTypeSaved != 0; }

ChoicePtr DispDetectPageTypeAmountC::BuildChoices() { return PageTypeRange(*this, true); }

ChoicePtr DetectPageTypeThresholdC::BuildChoices() { return PageTypeRange(*this, false); }

long DetectPageTypeThresholdC::GetDisabledLong() { return Caps(*this).pageTypeDisabled; }

bool DetectPageTypeThresholdC::IsSaved() const { return Caps(*this).pageTypeSaved != 0; }

ChoicePtr DispDetectPageTypeThresholdC::BuildChoices() { return PageTypeRange(*this, true); }
