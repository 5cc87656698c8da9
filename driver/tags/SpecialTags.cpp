// JPEG quality, TWAIN bridge and special tags.
#include "tags/SpecialTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "tags/TagSupport.h"

namespace {

constexpr long kQualityMax = 100;
// -3, -2 and -1: the TWAIN bridge's presets for low, medium and high quality.
constexpr long kQualityPresetLow = -3;
constexpr long kTwainBrightnessMax = 255, kTwainBrightnessDefault = 128;

// The JPEG compression argument that the driver read at its start.
long JpegQuality(const SDKTagBaseC& tag) { return MembersOf(tag).m_iJpegCompression; }

}  // namespace

ChoicePtr JpegCompressionFactorC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kQualityMax, 1, JpegQuality(*this));
}

ChoicePtr TwainJpegQualityC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(kQualityPresetLow, kQualityMax, 1, JpegQuality(*this));
}

ChoicePtr TransferHighJpegQualityC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kQualityMax, 1, JpegQuality(*this));
}

ChoicePtr TwainBatchsepDlgC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr TwainBrightnessC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(SDKRatC(0), SDKRatC(kTwainBrightnessMax), SDKRatC(1),
                                           SDKRatC(kTwainBrightnessDefault));
}

SDKRatC TwainBrightnessC::GetDisabledRat() { return SDKRatC(kTwainBrightnessDefault); }

ChoicePtr TwainMultistreamC::BuildChoices() {
  return std::make_unique<SDKChoiceOneLongC>(Driver()->SupportsMultiWindow() ? 1 : 0);
}

ChoicePtr TwainYieldProcC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr DisableTagsC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

bool DisableTagsC::IsAllowed(long mask) {
  return !MembersOf(*this).m_bTagDialog || (mask & GetLongValue(0)) == 0;
}

ChoicePtr CustomDialogC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr E_DocumentTagC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0);
}

ChoicePtr ExtendedTagC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }
