// Image format tags.
#include "tags/ImageFormatTags.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/driverbase.h"
#include "kit/translate.h"
#include "tags/ConfigurationTags.h"

namespace {

// Per image class c the model keeps its settings from key 1000 + 100 c:
// whether the device scans the class at all, and its compression word.
constexpr int32_t kModelClassBlock = 1000, kModelClassStride = 100;
// These are offsets within a class's block. With ClassKey, the compression word of class 2 sits at
// 1000 + 100 * 2 + 4 = 1204.
constexpr int32_t kClassSupported = 0, kClassCompression = 4;
constexpr int kImageClasses = 3;

// The dither names: text keys from 1050 up to the first empty one.
constexpr int32_t kModelFirstDither = 1050, kModelLastDither = 1099;

// A mode packs four fields: bits per sample in bits 0 to 7, samples per pixel in bits 8 to 15, the
// colour reduction method in bits 16 to 23 and the scan bits per pixel from bit 24 up. 0x20108 is
// thus method 2, one sample, 8 bits. ModeC::GetLong and ModeC::SetLong must agree on this layout.
enum : long {
  kModeBlackAndWhite = 0x101,
  kModeGray8 = 0x108,
  kModeColor24 = 0x308,
  kModeColor6 = 0x302,  // never offered under a mode limit
  kModeOptimizedPalette = 0x20108,
  kModePalette8FromColor = 0x30108,
  kModePalette4FromColor = 0x30104,
};

// The photometric and compression codes are the values of the TIFF tags of the same meaning, so
// they can't be renumbered.
enum : long { kPhotometricWhiteIsZero = 0, kPhotometricBlackIsZero = 1, kPhotometricRgb = 2,
              kPhotometricPalette = 3 };
enum : long { kCompressionNone = 1, kCompressionGroup3 = 3, kCompressionJpeg = 6,
              kCompressionJbig = 34661 };
constexpr uint16_t kImageFormatPanelBrightness = 1282, kImageFormatPanelContrast = 1281;
// Model key: 4-bit grey travels as 8 bits.
constexpr int32_t kModelGray4As8 = 13500;

int32_t ClassKey(int imageClass, int32_t key) {
  return kModelClassBlock + kModelClassStride * imageClass + key;
}

// The device's modes, one per image class the model scans: the Mode
// encoding (samples << 8) | bits per sample.
std::vector<long> ModelModes(const SDKTagBaseC& tag) {
  // The position is the image class, in the order CurrentImageClass numbers them: bi-level, grey,
  // colour. Reordering this table would read one class's support flag for another's mode.
  static constexpr long kClassModes[kImageClasses] = {kModeBlackAndWhite, kModeGray8, kModeColor24};
  std::vector<long> modes;
  for (int c = 0; c < kImageClasses; ++c)
    if (tag.Driver()->GetModelLong(ClassKey(c, kClassSupported), 0))
      modes.push_back(kClassModes[c]);
  // A model that declares no class still gets one mode, so callers can count on a list that is not
  // empty.
  if (modes.empty()) modes.push_back(kModeBlackAndWhite);
  return modes;
}

// The bit of a mode in the device's mode capability mask.
long ModeCapabilityBit(long mode) {
  // The palette modes have fixed bits at the top of the mask and must be matched as whole values,
  // since their low byte alone would give them the bit of a grey mode.
  switch (mode) {
    case kModeOptimizedPalette: return 1L << 31;
    case kModePalette8FromColor: return 1L << 30;
    case kModePalette4FromColor: return 1L << 29;
    default: break;
  }
  // One-sample modes take bit (bits - 1) and three-sample modes start 16 bits higher. 0x101 gives
  // bit 0, 0x108 gives bit 7 and 0x308 gives bit (8 + 15) % 32 = 23. A depth outside 1 to 32 has
  // no bit.
  const long bits = mode & 0xFF;
  if (bits < 1 || bits > 32) return 0;
  if (mode < 0x300) return 1L << (bits - 1);
  return 1L << ((bits + 15) % 32);
}

long ModeCapabilityMask(const std::vector<long>& modes) {
  // A device with all three classes gets bits 0, 7 and 23, which is 0x800081.
  long mask = 0;
  for (long mode : modes) mask |= ModeCapabilityBit(mode);
  return mask;
}

// The capability bits that ModeLimit leaves of the device's mask.
long LimitedModeMask(SDK_DRIVERC& driver, const std::vector<long>& modes) {
  // A bit set in ModeLimit removes a mode. With a device mask of 0x800081, a limit of 0x80 leaves
  // 0x800001, so 8-bit grey is gone.
  return ModeCapabilityMask(modes) & ~driver.ModeLimit.GetLongValue(0);
}

// The device's modes, less those that ModeLimit takes away.
std::vector<long> OfferedModes(const SDKTagBaseC& tag) {
  std::vector<long> modes = ModelModes(tag);
  const long mask = ModeCapabilityMask(modes);
  const long remaining = LimitedModeMask(DriverOf(tag), modes);
  // A limit that touches none of the device's modes changes nothing, so the list is filtered only
  // when at least one bit was really lost.
  if (remaining == mask) return modes;
  std::vector<long> kept;
  for (long mode : modes)
    if (mode != kModeColor6 && (ModeCapabilityBit(mode) & remaining)) kept.push_back(mode);
  // A limit that removes every mode still leaves black and white, so Mode has something to offer.
  if (kept.empty()) kept.push_back(kModeBlackAndWhite);
  return kept;
}

// One field of the device's modes, each value once, in mode order.
ChoicePtr ModeFieldChoices(const SDKTagBaseC& tag, int shift) {
  // The values come from ModelModes, so ModeLimit does not narrow them. For the modes 0x101, 0x108
  // and 0x308, shift 8 gives 1 and 3, and shift 0 gives 1 and 8.
  std::vector<long> values;
  for (long mode : ModelModes(tag)) {
    const long v = (mode >> shift) & 0xFF;
    if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
  }
  return tagutil::LongList(values);
}

// A palette image: one sample, the device scanning colour for it.
bool IsPaletteImage(SDK_DRIVERC& driver) {
  return driver.PhotoMetric.GetLongValue(0) == kPhotometricPalette &&
         driver.SamplesPerPixel.GetLongValue(0) == 1;
}

}  // namespace

namespace tagutil {

int CurrentImageClass(const SDKTagBaseC& tag) {
  // These numbers select the model's key block through ClassKey and must match the order of
  // kClassModes.
  enum { kBiLevel = 0, kGray = 1, kColor = 2 };
  SDK_DRIVERC& driver = DriverOf(tag);
  if (driver.SamplesPerPixel.GetLongValue(0) == 3) return kColor;
  // Three samples were ruled out above, so a low depth here means a one-sample bi-level image.
  if (driver.BitsPerSample.GetLongValue(0) < 2) return kBiLevel;
  // The stored photometric: its choices depend on the compression, whose
  // choices depend on the class.
  if (MembersOf(tag).m_Caps.paletteSupport && driver.PhotoMetric.GetLong(0) == kPhotometricPalette)
    return kColor;
  return kGray;
}

}  // namespace tagutil

// Unlike the single fields, Mode honours ModeLimit, because it lists OfferedModes rather than
// ModelModes.
ChoicePtr ModeC::BuildChoices() { return tagutil::LongList(OfferedModes(*this)); }

void ModeC::SetLongValue(int index, long v) { DriverOf(*this).SetLongForWindows(*this, index, v); }

// Mode is composed from its part tags on each read. One sample, 8 bits, palette photometric,
// reduction method 3 and 12 scan bits give 0x108 | 0x30000 | (12 << 24) = 0x0C030108.
long ModeC::GetLong(int) {
  SDK_DRIVERC& driver = DriverOf(*this);
  long v = (driver.SamplesPerPixel.GetLongValue(0) << 8) | driver.BitsPerSample.GetLongValue(0);
  if (driver.PhotoMetric.GetLongValue(0) != kPhotometricPalette) return v;
  // The optimized palette leaves the scan bits out, so an 8-bit one reads exactly as
  // kModeOptimizedPalette.
  if (driver.ColorReductMethod.GetLongValue(0) == 2) return v | 0x20000;
  return v | 0x30000 | (driver.ScanBitsPerPixel.GetLongValue(0) << 24);
}

// This is the reverse of GetLong: 0x0C030108 becomes one sample, 8 bits, palette photometric, 12
// scan bits and method 3. Samples and bits are set first because PhotoMetric builds its choices
// from them, and the photometric comes before the scan bits because ScanBitsPerPixel asks whether
// the image is a palette one.
void ModeC::SetLong(int, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long samples = (v >> 8) & 0xFF;
  driver.SamplesPerPixel.SetLongChecked(0, samples);
  driver.BitsPerSample.SetLongChecked(0, v & 0xFF);
  // Three samples mean RGB whatever the palette byte says; that byte decides the photometric only
  // for one-sample modes.
  if (samples == 3) {
    driver.PhotoMetric.SetLongChecked(0, kPhotometricRgb);
  } else if (v & 0xFF0000) {
    driver.PhotoMetric.SetLongChecked(0, kPhotometricPalette);
    driver.ScanBitsPerPixel.SetLongChecked(0, (v >> 24) & 0xFF);
  } else {
    driver.PhotoMetric.SetLongChecked(0, kPhotometricWhiteIsZero);
  }
  driver.ColorReductMethod.SetLongChecked(0, (v >> 16) & 0xFF);
}

namespace {

// The tags a mode is composed of, in the order they are restored.
template <class Fn>
void ForEachModePart(SDK_DRIVERC& driver, Fn fn) {
  // PhotoMetric follows the samples and bits that its choices are built from, and
  // ColorReductMethod comes last because it is enabled only for a palette photometric.
  fn(driver.SamplesPerPixel);
  fn(driver.BitsPerSample);
  fn(driver.PhotoMetric);
  fn(driver.ColorReductMethod);
}

}  // namespace

// Mode reads its value from its parts, so default, save, restore and flush are all passed on to
// them.
void ModeC::SetDefault() {
  ForEachModePart(DriverOf(*this), [](SDKTagBaseC& t) { t.SetDefault(); });
}
void ModeC::SaveValue() {
  ForEachModePart(DriverOf(*this), [](SDKTagBaseC& t) { t.SaveValue(); });
}
void ModeC::RestoreValue() {
  ForEachModePart(DriverOf(*this), [](SDKTagBaseC& t) { t.RestoreValue(); });
}
void ModeC::FlushValue() {
  ForEachModePart(DriverOf(*this), [](SDKTagBaseC& t) { t.FlushValue(); });
}

SDK_DRIVERC* ModeC::Owner() const { return &DriverOf(*this); }

std::string ModeC::ChoiceToText(int n, long mask) {
  // Only a call without a mask gets the mode's own wording; n is then a position in the choice
  // list, not a mode value.
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return ModeText(GetChoices()->GetLong(static_cast<uint32_t>(n)));
}

std::string ModeC::ModeText(long v) {
  // The mask keeps the shift count below 32. 8 bits give 256 levels.
  const int levels = static_cast<int>(1L << (v & 0x1F));
  // Black and white is tested first, as it would otherwise read as a 2-level grey. Below 0x20000
  // there is no palette, and 768 is 0x300, where three samples begin: 0x108 reads "256-level Gray"
  // and 0x308 reads "24-bit Color".
  if (v == kModeBlackAndWhite) return kit::TranslateText("Black and White");
  if (v < 0x20000 && v < 768) return tagutil::FormatTranslated("%d-level Gray", levels);
  if (v < 0x20000)
    return tagutil::FormatTranslated("%d-bit Color", static_cast<int>(3 * (v & 0xFF)));
  if (((v >> 16) & 0xFF) == 2)
    return tagutil::FormatTranslated("%d-Color Optimized Palette", levels);
  // What remains is a palette reduced from a colour scan: 0x0C030108 reads "12-Bit Color -> 8-Bit
  // Palette".
  return tagutil::FormatTranslated("%d-Bit Color -> %d-Bit Palette", static_cast<int>(v >> 24),
                                   static_cast<int>(v & 0xFF));
}

// The further windows of a side that page-type detection uses are
// bi-level.
ChoicePtr ModeFieldC::BuildChoices() {
  // Page-type detection is asked of the first window of the same side, so window 3 looks at window
  // 1 and window -2 at window -1. Windows 1 and -1 themselves are never forced to bi-level here.
  const long window = CurrentWindow();
  bool detecting = false;
  if (window > 1 || window < -1)
    WithWindow(window > 1 ? 1 : -1,
               [&] { detecting = DriverOf(*this).DetectPageType.GetLongValue(0) != 0; });
  if (detecting) return std::make_unique<SDKChoiceOneLongC>(1);
  return ModeFieldChoices(*this, FieldShift());
}

void ModeFieldC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void ModeFieldC::SetLong(int index, long v) {
  // The old value must be read before the store. The two panel tags are notified only if the new
  // value differs, so setting the same value again causes no notification.
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (v != before)
    tagutil::NotifyChanged(*this, {kImageFormatPanelBrightness, kImageFormatPanelContrast});
}

void ModeFieldC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); },
                            {kImageFormatPanelBrightness, kImageFormatPanelContrast});
}

// The device scans colour for a palette image.
long SamplesPerPixelC::GetScanLong(int index) {
  // For a palette image this view works together with BitsPerSample's: 12 scan bits per pixel go
  // out as 3 samples of 12 / 3 = 4 bits, while the stored values stay 1 sample and 4 or 8 bits.
  const long v = GetLongChecked(index, true);
  SDK_DRIVERC& driver = DriverOf(*this);
  const long bits = driver.BitsPerSample.GetLongChecked(0, true);
  // The stored photometric: its choices ask this tag's scan view again.
  if (v == 1 && (bits == 4 || bits == 8) && driver.PhotoMetric.GetLong(0) == kPhotometricPalette)
    return 3;
  return v;
}

long BitsPerSampleC::GetScanLong(int index) {
  const long v = GetLongChecked(index, true);
  SDK_DRIVERC& driver = DriverOf(*this);
  // With more than one sample the depth is sent as stored; the palette and 4-bit grey cases below
  // concern one-sample images only.
  if (driver.SamplesPerPixel.GetLongChecked(0, true) != 1) return v;
  if (driver.PhotoMetric.GetLong(0) == kPhotometricPalette)
    return driver.ScanBitsPerPixel.GetLongChecked(0, true) / 3;
  if (v == 4 && Driver()->GetModelLong(kModelGray4As8, 0)) return 8;
  return v;
}

ChoicePtr PhotoMetricC::BuildChoices() {
  SDK_DRIVERC& driver = DriverOf(*this);
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  // The stored values, also on the scan thread: their scan views ask this
  // tag again, which would never end.
  const long samples = driver.SamplesPerPixel.GetLongChecked(0, true);
  const long bits = driver.BitsPerSample.GetLongChecked(0, true);
  // The cases below run from most to least binding, and the first that fits decides: sample count,
  // bi-level, compression, palette support, 4-bit grey and last the mode limit. Moving one changes
  // which photometric wins.
  auto one = [](long v) -> ChoicePtr { return std::make_unique<SDKChoiceOneLongC>(v); };
  if (samples == 3) return one(kPhotometricRgb);
  // A bi-level image has a single choice. It is black-is-zero only if the compression is JBIG and
  // the model has the JBIG capability.
  if (bits == 1) {
    const bool jbig = caps.jbigPhotometric && driver.Compression.GetLongChecked(0, true) == kCompressionJbig;
    return one(jbig ? kPhotometricBlackIsZero : kPhotometricWhiteIsZero);
  }
  const long compression = driver.Compression.GetLongChecked(0, true);
  // JPEG needs the model's capability to be black-is-zero, but JBIG gets it on its own at these
  // depths. This comes before the palette case, so such an image can't be a palette one.
  if ((compression == kCompressionJpeg && caps.grayJpegPhotometric) ||
      compression == kCompressionJbig)
    return one(kPhotometricBlackIsZero);
  if (caps.paletteSupport &&
      ((bits == 4 && caps.palette4Bit) || (bits == 8 && caps.palette8Bit)))
    return tagutil::LongList({kPhotometricWhiteIsZero, kPhotometricPalette});
  if (bits == 4 && caps.gray4BitWhiteIsZero) return one(kPhotometricWhiteIsZero);
  const std::vector<long> modes = ModelModes(*this);
  const long remaining = LimitedModeMask(driver, modes);
  // Only a limit that really removes a mode gets here. The low 16 bits of the mask stand for
  // one-sample modes of up to 16 bits: 0x800081 less a limit of 0x800000 leaves 0x81, so
  // white-is-zero is offered.
  if (remaining != ModeCapabilityMask(modes)) {
    constexpr long kOneSampleModes = 0xFFFF, kPaletteModes = 0xF0000000L;
    std::vector<long> values;
    if (remaining & kOneSampleModes) {
      values.push_back(kPhotometricWhiteIsZero);
      if (bits == 8 && caps.grayJpegPhotometric) values.push_back(kPhotometricBlackIsZero);
    }
    if (remaining & kPaletteModes) values.push_back(kPhotometricPalette);
    // If only 24-bit colour is left (0x800000), no test above adds a value, and white-is-zero
    // keeps the list from being empty.
    if (values.empty()) values.push_back(kPhotometricWhiteIsZero);
    return tagutil::LongList(values);
  }
  return one(kPhotometricWhiteIsZero);
}

// The bits per pixel the device scans a palette image with.
ChoicePtr ScanBitsPerPixelC::BuildChoices() {
  SDK_DRIVERC& driver = DriverOf(*this);
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  const long bits = driver.BitsPerSample.GetLongValue(0);
  if (IsPaletteImage(driver)) {
    // A 4-bit palette is scanned with 3 bits per pixel, one for each colour, whatever the
    // capabilities say.
    if (bits == 4) return std::make_unique<SDKChoiceOneLongC>(3);
    std::vector<long> values;
    if (caps.palette6BitScan) values.push_back(6);
    if (caps.palette12BitScan) values.push_back(12);
    if (bits == 8 && !values.empty()) {
      // The default is the deepest scan, 12 when both are supported. It is copied out first
      // because the vector is moved in the same call that takes the default.
      const long def = values.back();
      return tagutil::LongList(std::move(values), def);
    }
  }
  // Any other image is scanned at its own depth, such as 8 * 3 = 24. An 8-bit palette on a model
  // with neither scan depth also ends here, with 8.
  return std::make_unique<SDKChoiceOneLongC>(bits * driver.SamplesPerPixel.GetLongValue(0));
}

// The value is a mask of the bits ModeCapabilityBit assigns; the default of 0 takes no mode away.
ChoicePtr ModeLimitC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

namespace {

// SETDIALOG, EXTENDEDDIALOG, TAB_BASIC_SETTING and TAB_TWAIN_BASIC_SETTING.
bool ModeDialogOpen(const SDKTagBaseC& tag) {
  static constexpr int kModeDialogs[] = {10, 4, 30, 35};
  const CDialogWindowTable& open = MembersOf(tag).m_DialogWindows;
  return std::any_of(std::begin(kModeDialogs), std::end(kModeDialogs),
                     [&](int id) { return open.IsOpen(id); });
}

}  // namespace

// Mode's choices depend on this limit, so resetting it while one of these dialogs is open would
// change the modes on offer there. Both default methods therefore do nothing during that time.
void ModeLimitC::SetDefault() {
  if (!ModeDialogOpen(*this)) SDKTagLongC::SetDefault();
}

void ModeLimitC::SetDefaultValue() {
  if (!ModeDialogOpen(*this)) SDKTagLongC::SetDefaultValue();
}

ChoicePtr CompressionC::BuildChoices() {
  // This maps bits of the model's compression word to compression codes. Either bit of 0x6 is
  // enough for code 3, which is listed once: a word of 0x2F gives 1, 3, 4 and 34661. The order
  // matters, since the first code kept becomes the default.
  static constexpr struct {
    long bits, code;
  } kCodes[] = {{0x1, 1}, {0x6, 3}, {0x8, 4}, {0x10, 5}, {0x20, 34661}, {0x40, 6}};
  const int imageClass = tagutil::CurrentImageClass(*this);
  if (imageClass < 0 || imageClass >= kImageClasses) return std::make_unique<SDKChoiceOneLongC>(1);
  // Grey, class 1, reads key 1104. A model without the key counts as 1, which offers no
  // compression only.
  const long word = Driver()->GetModelLong(ClassKey(imageClass, kClassCompression), 1);
  const DriverMembersC& members = MembersOf(*this);
  constexpr long kJpegBit = 0x40;
  // A spread page is joined from two scans on the host: the device's
  // JPEG data could not be joined.
  const bool noJpeg = members.m_nJpegMode == 1 ||
                      (members.m_nJpegMode == 2 && !members.m_bJpegTransfer) ||
                      members.m_bJpegBlocked || DriverOf(*this).TagSpreadSize.GetLongValue(0) != 0;
  std::vector<long> codes;
  for (const auto& c : kCodes)
    if ((word & c.bits) && !(c.bits == kJpegBit && noJpeg)) codes.push_back(c.code);
  // If JPEG was the only bit in the word and is ruled out, the list is empty and the default falls
  // back to none.
  return tagutil::LongList(codes, codes.empty() ? kCompressionNone : codes.front());
}

void CompressionC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

// A compression the current image cannot have is sent as none.
long CompressionC::GetScanLong(int index) {
  // A main window entry takes its value from window 1, but the choices it is checked against are
  // built outside that call, from the image of the window being worked on.
  long v = 0;
  if (IsMainWindowEntry())
    WithWindow(1, [&] { v = GetLong(index); });
  else
    v = GetLong(index);
  return BuildChoices()->FindLong(v) >= 0 ? v : kCompressionNone;
}

uint16_t Group3OptionsC::GetNumber() const {
  // Each flag stands for one option value. With neither set the tag has number 0 instead of 292,
  // the TIFF number of the Group 3 options.
  const uint8_t* flags = MembersOf(*this).m_Caps.group3Capability;
  return flags[0] || flags[1] ? 292 : 0;
}

ChoicePtr Group3OptionsC::BuildChoices() {
  const uint8_t* flags = MembersOf(*this).m_Caps.group3Capability;
  // flags[0] offers option 0 and flags[1] offers option 1. With neither set, 0 is still the one
  // choice.
  if (flags[0] && flags[1]) return tagutil::LongList({0, 1});
  return std::make_unique<SDKChoiceOneLongC>(flags[1] ? 1 : 0);
}

ChoicePtr KFactorC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 255, 1, 4); }

bool KFactorC::IsEnabled() {
  // The K factor belongs to Group 3 compression, so every other code, Group 4 included, disables
  // it.
  return DriverOf(*this).Compression.GetLongValue(0) == kCompressionGroup3;
}

ChoicePtr PlanarConfigurationC::BuildChoices() { return tagutil::LongList({1}); }

bool PlanarConfigurationC::IsEnabled() { return DriverOf(*this).SamplesPerPixel.GetLongValue(0) == 3; }

long PlanarConfigurationC::GetScanLong(int index) {
  constexpr long kChunky = 1, kDeviceChunky = 5000;
  const long v = GetLongChecked(index, true);
  // Only the scan view is translated: a stored 1 goes out as 5000 unless the model keeps the
  // standard value, and any other value passes unchanged.
  return v == kChunky && !MembersOf(*this).m_Caps.planarConfigurationKept ? kDeviceChunky : v;
}

ChoicePtr FillOrderC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(1); }

ChoicePtr DitherC::BuildChoices() {
  std::vector<std::string> names;
  // The first key falls back to "None" if the model has no text for it. The first gap ends the
  // list, so a name stored after one is not found.
  for (int32_t key = kModelFirstDither; key <= kModelLastDither; ++key) {
    const char* name = Driver()->GetModelText(key, key == kModelFirstDither ? "None" : nullptr);
    if (!name || !*name) break;
    names.emplace_back(name);
  }
  // This covers a first key that exists but holds an empty text; front() below needs at least one
  // name.
  if (names.empty()) names.emplace_back("None");
  const std::string def = names.front();
  return std::make_unique<SDKChoiceListAsciiC>(names, def);
}

std::string DitherC::GetDisabledAscii() { return kit::TranslateText("None"); }

// Dithering applies to bi-level images only.
bool DitherC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  return driver.SamplesPerPixel.GetLongValue(0) == 1 && driver.BitsPerSample.GetLongValue(0) == 1;
}

void DitherC::SetAsciiValue(const std::string& text) {
  DriverOf(*this).SetAsciiForWindows(*this, text);
}

void DitherC::SetAscii(const std::string& text) {
  // As with the mode fields, the old text is read before the store, and the panel tags hear only
  // of a real change.
  const std::string before = SDKTagAsciiC::GetAscii();
  SDKTagAsciiC::SetAscii(text);
  if (text != before)
    tagutil::NotifyChanged(*this, {kImageFormatPanelBrightness, kImageFormatPanelContrast});
}

void DitherC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagAsciiC::RestoreValue(); },
                            {kImageFormatPanelBrightness, kImageFormatPanelContrast});
}

bool DitherC::IsErrorDiffusion() {
  try {
    // Error diffusion is recognised by position, not by name: it is the second dither, the one
    // from key 1051. The count is checked before that entry is read, and a lookup that throws an
    // int counts as no.
    ChoicePtr names = BuildChoices();
    return names->Count() > 1 && GetAsciiValue() == names->GetAscii(1);
  } catch (int) {
    return false;
  }
}

ChoicePtr ColorReductMethodC::BuildChoices() {
  // Method 2 is the optimized palette of the Mode encoding. Without that capability only method 3
  // remains.
  if (!MembersOf(*this).m_Caps.optimizedPalette) return std::make_unique<SDKChoiceOneLongC>(3);
  return std::make_unique<SDKChoiceRangeC>(2, 3, 1, 3);
}

bool ColorReductMethodC::IsEnabled() {
  return MembersOf(*this).m_Caps.paletteSupport &&
         DriverOf(*this).PhotoMetric.GetLongValue(0) == kPhotometricPalette;
}

namespace {

constexpr long kFullIntensity = 0xFFFF;
constexpr int kSmallMapEntries = 16, kLargeMapEntries = 256;
constexpr int kCubeLevels = 6, kCubeEntries = kCubeLevels * kCubeLevels * kCubeLevels;

int ColorMapEntries(SDK_DRIVERC& driver) {
  return driver.BitsPerSample.GetLongValue(0) == 4 ? kSmallMapEntries : kLargeMapEntries;
}

}  // namespace

// Each colour-map value is a 16-bit intensity.
ChoicePtr ColorMapC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 0xFFFF, 1, 0); }

// The map has three components per entry: 3 * 16 = 48 values at 4 bits and 3 * 256 = 768 at 8
// bits.
int ColorMapC::GetCount() { return 3 * ColorMapEntries(DriverOf(*this)); }

// All red components, then all green, then all blue.
long ColorMapC::GetLong(int index) {
  if (index < 0) return 0;
  if (DriverOf(*this).BitsPerSample.GetLongValue(0) != 8) {
    // The eight corner colours of the RGB cube, the rest black.
    const int component = index / kSmallMapEntries, entry = index % kSmallMapEntries;
    if (component > 2 || entry >= 8) return 0;
    // The entry's three bits are red, green and blue from the top down. Entry 5 is binary 101, so
    // red and blue are full and green is 0; entry 7 is white.
    return (entry >> (2 - component)) & 1 ? kFullIntensity : 0;
  }
  // A 6 x 6 x 6 colour cube; the entries past it are black.
  const int component = index / kLargeMapEntries, entry = index % kLargeMapEntries;
  // The cube fills 6 * 6 * 6 = 216 entries. An index past the blue block gives 0 as well.
  if (component > 2 || entry >= kCubeEntries) return 0;
  static constexpr int kDivisors[3] = {kCubeLevels * kCubeLevels, kCubeLevels, 1};
  // The entry is read as a three-digit number in base 6, with red as the top digit. Entry 45 is 1
  // * 36 + 1 * 6 + 3, so its levels are red 1, green 1 and blue 3.
  const long level = (entry / kDivisors[component]) % kCubeLevels;
  return level * 255 / (kCubeLevels - 1);
}
