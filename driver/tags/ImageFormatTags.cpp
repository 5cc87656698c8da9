// Image format tags.
#include "tags/ImageFormatTags.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/driverbase.h"
#include "kit/translate.h"
#include "tags/ConfigurationTags.h"

namespace {

// Per image class c the model keeps its settings from key 1000 + 100 c:
// whether the device scans the class at all, and its compression word.
constexpr int32_t kModelClassBlock = 1000, kModelClassStride = 100;
constexpr int32_t kClassSupported = 0, kClassCompression = 4;
constexpr int kImageClasses = 3;

// The dither names: text keys from 1050 up to the first empty one.
constexpr int32_t kModelFirstDither = 1050, kModelLastDither = 1099;

enum : long {
  kModeBlackAndWhite = 0x101,
  kModeGray8 = 0x108,
  kModeColor24 = 0x308,
};

int32_t ClassKey(int imageClass, int32_t key) {
  return kModelClassBlock + kModelClassStride * imageClass + key;
}

// The device's modes, one per image class the model scans: the Mode
// encoding (samples << 8) | bits per sample.
std::vector<long> ModelModes(const SDKTagBaseC& tag) {
  static constexpr long kClassModes[kImageClasses] = {kModeBlackAndWhite, kModeGray8, kModeColor24};
  std::vector<long> modes;
  for (int c = 0; c < kImageClasses; ++c)
    if (tag.Driver()->GetModelLong(ClassKey(c, kClassSupported), 0))
      modes.push_back(kClassModes[c]);
  if (modes.empty()) modes.push_back(kModeBlackAndWhite);
  return modes;
}

// One field of the device's modes, each value once, in mode order.
ChoicePtr ModeFieldChoices(const SDKTagBaseC& tag, int shift) {
  std::vector<long> values;
  for (long mode : ModelModes(tag)) {
    const long v = (mode >> shift) & 0xFF;
    if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
  }
  return tagutil::LongList(values);
}

}  // namespace

namespace tagutil {

// The format tags decide the class; until they report it, the choices
// that depend on it read the bi-level blocks.
int CurrentImageClass(const SDKTagBaseC&) { return 0; }

}  // namespace tagutil

ChoicePtr ModeC::BuildChoices() { return tagutil::LongList(ModelModes(*this)); }

std::string ModeC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  const long v = GetChoices()->GetLong(static_cast<uint32_t>(n));
  const int levels = static_cast<int>(1L << (v & 0x1F));
  if (v == kModeBlackAndWhite) return kit::TranslateText("Black and White");
  if (v < 0x20000 && v < 768) return tagutil::FormatTranslated("%d-level Gray", levels);
  if (v < 0x20000)
    return tagutil::FormatTranslated("%d-bit Color", static_cast<int>(3 * (v & 0xFF)));
  if (((v >> 16) & 0xFF) == 2)
    return tagutil::FormatTranslated("%d-Color Optimized Palette", levels);
  return tagutil::FormatTranslated("%d-Bit Color -> %d-Bit Palette", static_cast<int>(v >> 24),
                                   static_cast<int>(v & 0xFF));
}

ChoicePtr SamplesPerPixelC::BuildChoices() { return ModeFieldChoices(*this, 8); }

ChoicePtr BitsPerSampleC::BuildChoices() { return ModeFieldChoices(*this, 0); }

ChoicePtr PhotoMetricC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

// The bi-level image's one bit per pixel.
ChoicePtr ScanBitsPerPixelC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(1); }

ChoicePtr ModeLimitC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr CompressionC::BuildChoices() {
  static constexpr struct {
    long bits, code;
  } kCodes[] = {{0x1, 1}, {0x6, 3}, {0x8, 4}, {0x10, 5}, {0x20, 34661}, {0x40, 6}};
  const int imageClass = tagutil::CurrentImageClass(*this);
  if (imageClass < 0 || imageClass >= kImageClasses) return std::make_unique<SDKChoiceOneLongC>(1);
  const long word = Driver()->GetModelLong(ClassKey(imageClass, kClassCompression), 1);
  std::vector<long> codes;
  for (const auto& c : kCodes)
    if (word & c.bits) codes.push_back(c.code);
  return tagutil::LongList(codes, codes.empty() ? 1 : codes.front());
}

uint16_t Group3OptionsC::GetNumber() const {
  const uint8_t* flags = MembersOf(*this).m_Caps.group3Capability;
  return flags[0] || flags[1] ? 292 : 0;
}

ChoicePtr Group3OptionsC::BuildChoices() {
  const uint8_t* flags = MembersOf(*this).m_Caps.group3Capability;
  if (flags[0] && flags[1]) return tagutil::LongList({0, 1});
  return std::make_unique<SDKChoiceOneLongC>(flags[1] ? 1 : 0);
}

ChoicePtr KFactorC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 255, 1, 4); }

ChoicePtr PlanarConfigurationC::BuildChoices() { return tagutil::LongList({1}); }

ChoicePtr FillOrderC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(1); }

ChoicePtr DitherC::BuildChoices() {
  std::vector<std::string> names;
  for (int32_t key = kModelFirstDither; key <= kModelLastDither; ++key) {
    const char* name = Driver()->GetModelText(key, key == kModelFirstDither ? "None" : nullptr);
    if (!name || !*name) break;
    names.emplace_back(name);
  }
  if (names.empty()) names.emplace_back("None");
  const std::string def = names.front();
  return std::make_unique<SDKChoiceListAsciiC>(names, def);
}

std::string DitherC::GetDisabledAscii() { return kit::TranslateText("None"); }

ChoicePtr ColorReductMethodC::BuildChoices() {
  if (!MembersOf(*this).m_Caps.optimizedPalette) return std::make_unique<SDKChoiceOneLongC>(3);
  return std::make_unique<SDKChoiceRangeC>(2, 3, 1, 3);
}

// Each colour-map value is a 16-bit intensity.
ChoicePtr ColorMapC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 0xFFFF, 1, 0); }
