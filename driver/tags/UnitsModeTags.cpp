// Units, option, user preference, mode and auto colour tags.
#include "tags/UnitsModeTags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "kit/model.h"
#include "kit/pixerr.h"
#include "tags/TagSupport.h"

namespace {

// Mode codes: samples per pixel in bits 20-23, bits per sample in bits
// 16-19, then the bi-level variants and the halftone index in bits 4-7.
constexpr long kCodeAcd = 0x10000000;
constexpr long kCodeBiLevel = 0x110000;
constexpr long kCodeGrey = 0x180000;
constexpr long kCodeColour = 0x380000;
constexpr long kTextEnhanced = 0x100;
constexpr long kAdvanced2 = 0x200;
constexpr long kHardAdvanced2 = 0x400;
constexpr long kHiSpeed = 0x800;
constexpr int kDitherShift = 4;

// The model's colour classes and halftone names.
constexpr int32_t kModelBiLevel = 1000, kModelGrey = 1100, kModelColour = 1200;
constexpr int32_t kModelTextEnhance = 1001, kModelTextEnhanceMode = 4005;
constexpr int32_t kFirstDitherId = 1050, kLastDitherId = 1099;
// The halftone index has four bits, and the mode arrays hold 20 codes.
constexpr int kMaxDithers = 16;
constexpr size_t kMaxModeCodes = 20;

bool ModelLists(const SDKTagBaseC& tag, int32_t key) {
  const SDKDriverBaseC* d = tag.Driver();
  return FindModelEntry(d->GetModelDescription(), d->ModelId(), key) != nullptr;
}

// One bi-level code per halftone the model names, up to the first id it
// lacks; halftone 0 carries `firstText`, the others the model's own name.
void AddDitherCodes(const SDKTagBaseC& tag, std::vector<LongItem>& codes, const char* firstText) {
  for (int d = 0; d < kMaxDithers && kFirstDitherId + d <= kLastDitherId; ++d) {
    const char* name = tag.Driver()->GetModelText(kFirstDitherId + d, nullptr);
    if (!name) break;
    codes.push_back({kCodeBiLevel + (static_cast<long>(d) << kDitherShift), d ? name : firstText});
  }
}

// The name of a mode code the model gives no name of its own, as those
// tags show it (translated): the Mode choice whose value is the code's
// samples x 256 + bits (the first Mode choice when none is), and for text
// enhancement with the stored mode the first text-enhancement mode. Empty
// when there is none.
std::string PlainCodeText(const SDKTagBaseC& tag, long code, const ModelCapabilities& caps) {
  SDK_DRIVERC& d = DriverOf(tag);
  const long samples = (code >> 20) & 0xF, bits = (code >> 16) & 0xF;
  if (samples == 1 && bits == 1 && (code & kTextEnhanced) && caps.textEnhanceSupported)
    return d.FilterTextEnhancedMode.ChoiceToText(0, 0);
  ChoicePtr modes = d.Mode.GetChoices();
  if (!modes || modes->Count() == 0) return {};
  uint32_t at = 0;
  for (uint32_t i = 0; i < modes->Count(); ++i)
    if (modes->GetLong(i) == samples * 256 + bits) {
      at = i;
      break;
    }
  return d.Mode.ChoiceToText(static_cast<int>(at), 0);
}

}  // namespace

ChoicePtr UnitsC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{{0, "Pixels"}, {1, "Inches"}, {2, "Centimeters"}}, 1);
}

ChoicePtr OptionUnitC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr AddUserPreferenceEnabledC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0);
}

ChoicePtr UserPreferenceEnabledC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0);
}

ChoicePtr ModeExC::BuildChoices() {
  // Mode codes asked for while the driver has no model.
  if (!Driver()->GetModelDescription()) throw int{PIX_ERR_NOMEM};
  const DriverMembersC& m = MembersOf(*this);
  const ModelCapabilities& caps = m.m_Caps;
  bool biLevel = ModelLists(*this, kModelBiLevel);
  const bool grey = ModelLists(*this, kModelGrey);
  const bool colour = ModelLists(*this, kModelColour);
  if (!grey && !colour) biLevel = true;

  std::vector<LongItem> codes;
  if (biLevel && colour && caps.acdSupported && m.m_AppInfo.AcdWithhold() == 0)
    codes.push_back({kCodeAcd, "Auto Color Detection"});
  if (biLevel) {
    AddDitherCodes(*this, codes, nullptr);
    if (caps.textEnhanceSupported && ModelLists(*this, kModelTextEnhance) &&
        ModelLists(*this, kModelTextEnhanceMode))
      codes.push_back({kCodeBiLevel | kTextEnhanced});
    if (caps.advanced2Supported)
      codes.push_back({kCodeBiLevel | kAdvanced2, "Advanced Text Enhancement II"});
    if (caps.hardMode[0] && caps.hardMode[1] && caps.hardMode[2])
      codes.push_back({kCodeBiLevel | kHardAdvanced2, "Hard Advanced Text Enhancement II"});
    if (caps.hiSpeedSupported)
      codes.push_back({kCodeBiLevel | kHiSpeed, "Hi-Speed Text Enhancement"});
  }
  if (grey) codes.push_back({kCodeGrey});
  if (colour) codes.push_back({kCodeColour});
  if (codes.size() > kMaxModeCodes) codes.resize(kMaxModeCodes);
  if (codes.empty()) return SDKTagLongC::BuildChoices();

  // Each code is shown by its name: a code the model gives no name of its
  // own by the name the image format's tags give its samples and bits.
  // Those names come translated; the list copies them.
  std::vector<std::string> names(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].text) continue;
    names[i] = PlainCodeText(*this, codes[i].value, caps);
    if (!names[i].empty()) codes[i].text = names[i].c_str();
  }

  // Automatic colour detection is never the default.
  const long def = codes.size() > 1 && codes[0].value == kCodeAcd ? codes[1].value : codes[0].value;
  return std::make_unique<SDKChoiceListLongC>(codes, def);
}

ChoicePtr ACDBinaryModeC::BuildChoices() {
  if (m_codes.empty()) {
    const ModelCapabilities& caps = MembersOf(*this).m_Caps;
    AddDitherCodes(*this, m_codes, "Black and White");
    if (caps.textEnhanceSupported) m_codes.push_back({kCodeBiLevel | kTextEnhanced});
    if (caps.advanced2Supported)
      m_codes.push_back({kCodeBiLevel | kAdvanced2, "Advanced Text Enhancement II"});
    if (m_codes.size() > kMaxModeCodes) m_codes.resize(kMaxModeCodes);
  }
  if (m_codes.empty()) return SDKTagLongC::BuildChoices();
  return std::make_unique<SDKChoiceListLongC>(m_codes, m_codes.front().value);
}
