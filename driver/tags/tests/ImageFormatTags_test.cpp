// Image format tags: the modes of the model, their texts, and the lists
// taken from the model description and the model's capabilities.
#include "tags/ImageFormatTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "kit/pixmsg.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

// Checks the image format tags through three routes: the choice lists a driver builds from its
// model description and capabilities, the values a started driver keeps window by window, and the
// messages an application sends through PixMain. Most tests set capabilities or one tag and then
// read the linked tags, because Mode, SamplesPerPixel, BitsPerSample and PhotoMetric describe the
// same image. The selected window is shared state: a set at window 0 reaches the sub-windows, so
// tests that select another one go back to 0 before they read the main window. A qualified
// SDKTagLongC call reaches the stored value without the tag's own rules.
class ImageFormatTagsTest : public tagtest::ModelDriver {};

TEST_F(ImageFormatTagsTest, ModesOfTheModelAndTheirTexts) {
  ChoicePtr modes = driver.Mode.BuildChoices();
  // A mode packs samples per pixel in its second byte and bits per sample in its lowest: 0x308 is
  // 3 samples of 8 bits, hence the text "24-bit Color".
  EXPECT_EQ(Values(*modes), (std::vector<long>{0x101, 0x108, 0x308}));
  EXPECT_EQ(modes->DefaultLong(), 0x101);
  const char* texts[] = {"Black and White", "256-level Gray", "24-bit Color"};
  for (int n = 0; n < 3; ++n) EXPECT_EQ(driver.Mode.ChoiceToText(n, 0), texts[n]) << n;
  EXPECT_EQ(Values(*driver.SamplesPerPixel.BuildChoices()), (std::vector<long>{1, 3}));
  EXPECT_EQ(Values(*driver.BitsPerSample.BuildChoices()), (std::vector<long>{1, 8}));
}

TEST_F(ImageFormatTagsTest, RowsAndChoices) {
  // With both group 3 flags cleared, Group3Options reports tag number 0 and the single choice 0,
  // as its row expects. Without the optimized palette, ColorReductMethod is left with 3 alone.
  Caps().group3Capability[0] = Caps().group3Capability[1] = 0;
  Caps().optimizedPalette = 0;
  const auto row = [](uint16_t number, bool saved, bool forwarded, ChoiceKind kind,
                      std::vector<long> values, long def, long disabled) {
    return tagtest::Columns{.number = number, .saved = saved, .forwarded = forwarded,
                            .built = true, .kind = kind, .values = std::move(values),
                            .setDefault = def, .disabled = disabled};
  };
  // The last two columns are separate values: Compression defaults to 1 but has 0 as its disabled
  // value, while PlanarConfiguration has 1 for both.
  const tagtest::TagRow rows[] = {
      {driver.Compression, row(259, false, false, ChoiceKind::List, {1}, 1, 0)},
      {driver.PhotoMetric, row(262, true, true, ChoiceKind::One, {0}, 0, 0)},
      {driver.Group3Options, row(0, false, true, ChoiceKind::One, {0}, 0, 0)},
      {driver.PlanarConfiguration, row(284, false, true, ChoiceKind::List, {1}, 1, 1)},
      {driver.FillOrder, row(266, false, true, ChoiceKind::One, {1}, 1, 0)},
      {driver.ColorReductMethod, row(4159, true, true, ChoiceKind::One, {3}, 3, 0)},
      {driver.ModeLimit, row(5371, false, true, ChoiceKind::Any, {0}, 0, 0)},
  };
  tagtest::ExpectRows(rows);
  // KFactor and ColorMap are checked by their maximum instead of a list of values. The 4 is both
  // the default and the value that stands in while the tag is disabled.
  ChoicePtr k = driver.KFactor.BuildChoices();
  EXPECT_EQ(k->Maximum().ToLong(), 255);
  EXPECT_EQ(k->DefaultLong(), 4);
  EXPECT_EQ(driver.KFactor.GetDisabledLong(), 4);
  EXPECT_EQ(driver.ColorMap.BuildChoices()->Maximum().ToLong(), 0xFFFF);
}

TEST_F(ImageFormatTagsTest, DitherNamesComeFromTheModel) {
  ChoicePtr names = driver.Dither.BuildChoices();
  // An assertion, because the indexed reads below need both names to be there.
  ASSERT_EQ(names->Count(), 2u);
  EXPECT_EQ(names->GetAscii(0), "None");
  EXPECT_EQ(names->GetAscii(1), "Error Diffusion");
  EXPECT_EQ(names->DefaultAscii(), "None");
  EXPECT_EQ(driver.Dither.GetDisabledAscii(), "None");
  EXPECT_EQ(driver.Dither.GetNumber(), 1280);
}

TEST_F(ImageFormatTagsTest, GroupThreeOptionsAndPaletteFollowTheCapabilities) {
  struct Case {
    uint8_t first, second;
    uint16_t number;
    ChoiceKind kind;
    std::vector<long> values;
  };
  // The first flag offers value 0 and the second value 1. Both together make a list; one alone
  // makes a single fixed choice, so {0, 1} leaves just the value 1. Either flag is enough to give
  // the tag its number 292, which is 0 with neither.
  for (const Case& c :
       {Case{1, 1, 292, ChoiceKind::List, {0, 1}}, Case{0, 1, 292, ChoiceKind::One, {1}},
        Case{1, 0, 292, ChoiceKind::One, {0}}}) {
    Caps().group3Capability[0] = c.first;
    Caps().group3Capability[1] = c.second;
    EXPECT_EQ(driver.Group3Options.GetNumber(), c.number);
    ChoicePtr choices = driver.Group3Options.BuildChoices();
    EXPECT_EQ(choices->Kind(), c.kind);
    EXPECT_EQ(Values(*choices), c.values);
  }
  Caps().optimizedPalette = 1;
  ChoicePtr reduction = driver.ColorReductMethod.BuildChoices();
  // The optimized palette adds 2 to the choices but does not become the default, which stays 3.
  EXPECT_EQ(Values(*reduction), (std::vector<long>{2, 3}));
  EXPECT_EQ(reduction->DefaultLong(), 3);
}

class StartedImageFormat : public tagtest::StartedDriver {
 protected:
  long At(SDKTagLongC& tag, long window) {
    // The qualified call switches off virtual dispatch, so this returns what the window stores,
    // even where the tag's own GetLong would report something else.
    return InWindow(window, [&] { return tag.SDKTagLongC::GetLong(0); });
  }
};

TEST_F(StartedImageFormat, ModeIsComposedOfTheFormatTags) {
  // The palette mode 0x08030108 below depends on these two capabilities.
  Caps().paletteSupport = 1;
  Caps().palette8Bit = 1;
  struct Case {
    long mode;
    long samples, bits, photometric, reads, imageClass;
  };
  // All rows run on one driver, in order. 0x101 comes back after the palette mode to show that
  // nothing of the palette remains: photometric returns from 3 to 0 and the upper half of the mode
  // is gone.
  const Case cases[] = {
      {0x308, 3, 8, 2, 0x308, 2},
      {0x101, 1, 1, 0, 0x101, 0},
      {0x108, 1, 8, 0, 0x108, 1},
      // A palette made from a colour scan at 8 bits per pixel.
      {0x08030108, 1, 8, 3, 0x08030108, 2},
      {0x101, 1, 1, 0, 0x101, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    d.Mode.SetLongValue(0, c.mode);
    EXPECT_EQ(d.SamplesPerPixel.GetLongValue(0), c.samples);
    EXPECT_EQ(d.BitsPerSample.GetLongValue(0), c.bits);
    EXPECT_EQ(d.PhotoMetric.GetLongValue(0), c.photometric);
    EXPECT_EQ(d.Mode.GetLong(0), c.reads);
    // The class is not the sample count: the palette image has one sample per pixel, like grey,
    // yet counts as colour, class 2.
    EXPECT_EQ(tagutil::CurrentImageClass(d.Mode), c.imageClass);
    // The main window's mode reaches every sub-window.
    for (long w : {-2L, -1L, 1L, 2L}) EXPECT_EQ(At(d.SamplesPerPixel, w), c.samples) << w;
  }
  d.Mode.SetLongValue(0, 0x08030108);
  // The top byte of 0x08030108 holds these 8 bits per pixel of the scan, apart from the 8 bits per
  // sample in the lowest byte.
  EXPECT_EQ(d.ScanBitsPerPixel.GetLongValue(0), 8);
  EXPECT_TRUE(d.ColorReductMethod.IsEnabled());
  // The device scans the palette image in colour.
  EXPECT_EQ(d.SamplesPerPixel.GetScanLong(0), 3);
  // Integer division: 8 bits per pixel spread over three samples give 2 bits each.
  EXPECT_EQ(d.BitsPerSample.GetScanLong(0), 8 / 3);

  // Setting a sub-window changes that window only.
  d.Mode.SetLongValue(0, 0x101);
  // The window must be selected before the set; at window 0 the colour mode would spread to all of
  // them. Afterwards window 2 has 3 samples, while window 1 and the main window stay bi-level.
  d.SelectWindow(2);
  d.Mode.SetLongValue(0, 0x308);
  d.SelectWindow(0);
  EXPECT_EQ(At(d.SamplesPerPixel, 2), 3);
  EXPECT_EQ(At(d.SamplesPerPixel, 1), 1);
  EXPECT_EQ(d.Mode.GetLongValue(0), 0x101);
}

TEST_F(StartedImageFormat, ModeTexts) {
  struct Case {
    long mode;
    const char* text;
  };
  // ModeText works from the number alone, without a driver, so it also names modes this model does
  // not list, such as 0x104. The levels are 2 to the power of the low byte: 4 bits give 16. In
  // 0x0C030108 the top byte 0x0C is the 12 of the text and the low byte the 8.
  const Case cases[] = {{0x101, "Black and White"},
                        {0x104, "16-level Gray"},
                        {0x308, "24-bit Color"},
                        {0x20108, "256-Color Optimized Palette"},
                        {0x0C030108, "12-Bit Color -> 8-Bit Palette"}};
  for (const Case& c : cases) EXPECT_EQ(ModeC::ModeText(c.mode), c.text) << c.mode;
}

TEST_F(StartedImageFormat, ModeLimitTakesModesAway) {
  struct Case {
    long limit;
    std::vector<long> modes;
    ChoiceKind photometricKind;
  };
  // The bits follow the bits per pixel: bit 7 (0x80) removes the 8-bit mode 0x108 and bit 23
  // (0x800000) the 24-bit mode 0x308. Even with all three named, 0x101 remains, so the list does
  // not become empty.
  const Case cases[] = {
      {0, {0x101, 0x108, 0x308}, ChoiceKind::One},
      {0x80, {0x101, 0x308}, ChoiceKind::List},  // grey
      {0x800000, {0x101, 0x108}, ChoiceKind::List},
      {0x1 | 0x80 | 0x800000, {0x101}, ChoiceKind::List},  // nothing left
      {0x1000, {0x101, 0x108, 0x308}, ChoiceKind::One},    // no such mode
  };
  d.Mode.SetLongValue(0, 0x108);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    // Each limit replaces the one before: 0x108 is missing under 0x80 and back under 0x800000.
    // Photometric offers 0 throughout, and only its kind turns to List once a mode has been taken
    // away.
    d.ModeLimit.SetLongValue(0, c.limit);
    EXPECT_EQ(Values(*d.Mode.GetChoices()), c.modes);
    ChoicePtr photometric = d.PhotoMetric.GetChoices();
    EXPECT_EQ(photometric->Kind(), c.photometricKind);
    EXPECT_EQ(Values(*photometric), std::vector<long>{0});
  }
}

TEST_F(StartedImageFormat, FormatChangesDropTheUserPreference) {
  d.Mode.SetLongValue(0, 0x101);
  struct Step {
    const char* what;
    std::function<void()> change;
    bool kept;
  };
  // The order matters, as each step starts from the format the one before left: 8 bits count as a
  // change only because the first step stayed at 1. The bi-level step has to precede the dither
  // steps, since dithering is available for bi-level images only.
  const Step steps[] = {
      {"same bits", [&] { d.BitsPerSample.SetLongValue(0, 1); }, true},
      {"8 bits", [&] { d.BitsPerSample.SetLongValue(0, 8); }, false},
      {"same samples", [&] { d.SamplesPerPixel.SetLongValue(0, 1); }, true},
      {"colour", [&] { d.SamplesPerPixel.SetLongValue(0, 3); }, false},
      {"bi-level", [&] { d.Mode.SetLongValue(0, 0x101); }, false},
      {"same dither", [&] { d.Dither.SetAsciiValue("None"); }, true},
      {"error diffusion", [&] { d.Dither.SetAsciiValue("Error Diffusion"); }, false},
  };
  for (const Step& step : steps) {
    // Chosen anew for each step, because the step before may have dropped it.
    SelectPreference();
    step.change();
    EXPECT_EQ(PreferenceKept(), step.kept) << step.what;
  }
  // The restores below rely on this end state: the first one brings back the same "Error
  // Diffusion" and so must leave the preference alone.
  EXPECT_TRUE(d.Dither.IsErrorDiffusion());

  // Restores notify only when they bring back another value.
  d.Dither.SaveValue();
  SelectPreference();
  d.Dither.RestoreValue();
  EXPECT_TRUE(PreferenceKept());
  d.Dither.SaveValue();
  d.Dither.SetAsciiValue("None");
  // Chosen after the change to "None", so that only the restore can be what drops it.
  SelectPreference();
  d.Dither.RestoreValue();
  EXPECT_FALSE(PreferenceKept());
  EXPECT_EQ(d.Dither.GetAsciiValue(), "Error Diffusion");

  d.Mode.SaveValue();
  d.Mode.SetLongValue(0, 0x308);
  SelectPreference();
  d.Mode.RestoreValue();
  EXPECT_EQ(d.Mode.GetLongValue(0), 0x101);
  EXPECT_FALSE(PreferenceKept());
}

TEST_F(StartedImageFormat, AvailabilityFollowsTheImage) {
  struct Case {
    long mode;
    bool planar, dither;
    const char* ditherReads;
  };
  const Case cases[] = {{0x101, false, true, "Error Diffusion"},
                        {0x108, false, false, "None"},
                        {0x308, true, false, "None"}};
  // Error diffusion is chosen once, while the image is bi-level. The grey and colour rows then
  // read "None" because dithering is unavailable there, not because it was set again.
  d.Mode.SetLongValue(0, 0x101);
  d.Dither.SetAsciiValue("Error Diffusion");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    d.Mode.SetLongValue(0, c.mode);
    EXPECT_EQ(d.PlanarConfiguration.IsEnabled(), c.planar);
    EXPECT_EQ(d.Dither.IsEnabled(), c.dither);
    EXPECT_EQ(d.Dither.IsPanelEnabled(), c.dither);
    EXPECT_EQ(d.Dither.GetAsciiValue(), c.ditherReads);
    // Reads 1 in all three modes, including colour, where the tag is enabled.
    EXPECT_EQ(d.PlanarConfiguration.GetLongValue(0), 1);
    EXPECT_FALSE(d.ColorReductMethod.IsEnabled());  // no palette support
  }
  // Only group 3 has a K factor, and this model compresses nothing.
  d.KFactor.SetLongValue(0, 9);
  EXPECT_FALSE(d.KFactor.IsEnabled());
  // The 9 just set does not show: a disabled K factor reads its disabled value, 4.
  EXPECT_EQ(d.KFactor.GetLongValue(0), 4);
  // The value for the device can differ from the one an application reads. The tag reads 1, but
  // 5000 goes to the scan until planarConfigurationKept is set; then both are 1.
  EXPECT_EQ(d.PlanarConfiguration.GetScanLong(0), 5000);
  Caps().planarConfigurationKept = 1;
  EXPECT_EQ(d.PlanarConfiguration.GetScanLong(0), 1);
}

TEST_F(StartedImageFormat, CompressionTheImageCannotHaveIsSentAsNone) {
  d.SelectWindow(1);
  // Stored through the base class, which skips the tag's own SetLong, so that window 1 really
  // holds a code this image cannot use.
  d.Compression.SDKTagLongC::SetLong(0, 6);
  d.SelectWindow(0);
  EXPECT_EQ(d.Compression.GetScanLong(0), 1);
  EXPECT_EQ(d.Compression.GetLongValue(0), 1);
  EXPECT_EQ(At(d.Compression, 1), 6);  // the stored value stays
  d.Members()->m_nJpegMode = 1;
  EXPECT_EQ(Values(*d.Compression.GetChoices()), std::vector<long>{1});
}

TEST_F(StartedImageFormat, PageTypeDetectionKeepsFurtherWindowsBiLevel) {
  FirstWindowsInColour();
  d.DetectPageType.SDKTagLongC::SetLong(0, 1);
  for (long w : {-2L, -1L, 1L, 2L}) {
    d.SelectWindow(w);
    // Windows 2 and -2 are the further ones. They lose colour and 8 bits, while 1 and -1, set to
    // colour above, keep both choices.
    const bool further = w > 1 || w < -1;
    EXPECT_EQ(Values(*d.SamplesPerPixel.GetChoices()),
              (further ? std::vector<long>{1} : std::vector<long>{1, 3}))
        << w;
    EXPECT_EQ(Values(*d.BitsPerSample.GetChoices()),
              (further ? std::vector<long>{1} : std::vector<long>{1, 8}))
        << w;
  }
  d.SelectWindow(0);
}

TEST_F(StartedImageFormat, ColorMapIsComputed) {
  struct Case {
    long bits;
    int count;
    std::vector<std::pair<int, long>> values;  // index, value
  };
  // The map holds three planes, red, green and blue. At 1 bit they start at 0, 16 and 32: index 34
  // is blue's entry 2, whose bit 0 is clear, so it is 0. At 8 bits they start 256 apart, and an
  // entry is 36 times red plus 6 times green plus blue, with 51 per level: 43 is 36 + 6 + 1, and
  // 512 + 5 is blue at level 5, 255.
  const Case cases[] = {
      // Corner colours: red at 4 (bit 2), green at 16 + 2, blue at 32 + 1.
      {1, 768, {{4, 0xFFFF}, {18, 0xFFFF}, {33, 0xFFFF}, {34, 0}, {9, 0}, {7, 0xFFFF}}},
      // Cube entry 43: levels 1, 1, 1; 215: levels 5, 5, 5; past 215 black.
      {8, 768, {{43, 51}, {256 + 43, 51}, {512 + 43, 51}, {215, 255}, {216, 0}, {512 + 5, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // The base class call stores the depth in the selected window only, so the main window and
    // window 1 are each written by hand.
    d.BitsPerSample.SDKTagLongC::SetLong(0, c.bits);
    d.SelectWindow(1);
    d.BitsPerSample.SDKTagLongC::SetLong(0, c.bits);
    d.SelectWindow(0);
    EXPECT_EQ(d.ColorMap.GetCount(), c.count);
    for (const auto& [index, value] : c.values) EXPECT_EQ(d.ColorMap.GetLong(index), value) << index;
  }
}

// The application's view: a format set at the main window reaches every
// window, and a compression the image cannot have is never offered.
TEST(ImageFormatMessages, MainWindowFormatThroughTheDispatcher) {
  PixInstance inst;
  auto send = [&](uint16_t msg, uint32_t value = 0, void* ptr = nullptr) {
    return PixMain(&inst, msg, value, ptr);
  };
  ASSERT_EQ(send(PIX_DRV_OPEN), 0);
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  // The loop below visits windows -2 to 2, so each side gets two before the driver is started.
  d->Members()->m_Caps.frontWindowLimit = 2;
  d->Members()->m_Caps.backWindowLimit = 2;
  ASSERT_EQ(send(PIX_DRV_NDRIVER), 0);
  ASSERT_EQ(send(PIX_DRV_SDRIVER), 0);
  constexpr uint16_t kSamplesPerPixel = 277, kCompression = 259, kKFactor = 1292;
  long colour = 3, group3 = 3;
  EXPECT_EQ(send(PIX_TAG_SET_LONG, PixTagValue(kSamplesPerPixel), &colour), 0);
  for (long w : {-2L, -1L, 1L, 2L}) {
    d->SelectWindow(w);
    EXPECT_EQ(d->SamplesPerPixel.SDKTagLongC::GetLong(0), 3) << w;
  }
  d->SelectWindow(0);
  long v = 0;
  EXPECT_EQ(send(PIX_TAG_GET_LONG, PixTagValue(kSamplesPerPixel), &v), 0);
  EXPECT_EQ(v, 3);
  // The set reports success although group 3 is not possible here; the refusal shows only in the
  // reads, which give compression 1 and K factor 4.
  EXPECT_EQ(send(PIX_TAG_SET_LONG, PixTagValue(kCompression), &group3), 0);
  EXPECT_EQ(send(PIX_TAG_GET_LONG, PixTagValue(kCompression), &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(send(PIX_TAG_GET_LONG, PixTagValue(kKFactor), &v), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(send(PIX_DRV_EDRIVER), 0);
  EXPECT_EQ(send(PIX_DRV_CLOSE), 0);
}

// A driver whose model scans all three image classes with the
// compression word the test gives for each.
class CompressionDriver final : public SDK_DRIVERC {
 public:
  explicit CompressionDriver(long word) {
    // The words go into the record before SetModelId, so whatever is looked up from then on finds
    // the test's word. The record itself is already filled, since member initializers run before
    // the constructor body.
    for (SDKModelEntry& e : m_record)
      if (e.key == 1004 || e.key == 1104 || e.key == 1204) e.value = static_cast<uintptr_t>(word);
    SetModelId(kGroup);
  }
  const SDKModelEntry* GetModelDescription() const override { return m_record; }

 private:
  static constexpr int32_t kGroup = 7;
  // Three classes, each switched on at 1000, 1100 or 1200, with its compression word four keys
  // higher. The group entry carries the same id that SetModelId receives.
  SDKModelEntry m_record[9] = {{kModelGroup, kGroup}, {1000, 1}, {1004, 0}, {1100, 1}, {1104, 0},
                               {1200, 1}, {1204, 0}, {kModelEnd, 0}, {kModelEnd, 0}};
};

TEST(CompressionChoices, TheModelsWordLessWhatRestrictsJpeg) {
  using Longs = std::vector<long>;
  struct Case {
    const char* what;
    long word;
    int jpegMode;
    long spread;
    Longs codes;
  };
  // The word is a set of bits, not a code: 0x5F is 0x7F without 0x20, and exactly 34661
  // disappears. A word of 0 gives an empty list, without even the uncompressed code 1.
  const Case cases[] = {
      {"every code", 0x7F, 0, 0, {1, 3, 4, 5, 34661, 6}},
      {"group 3 by either bit", 0x05, 0, 0, {1, 3}},
      {"JPEG off by the driver", 0x7F, 1, 0, {1, 3, 4, 5, 34661}},
      {"no JBIG bit", 0x5F, 0, 0, {1, 3, 4, 5, 6}},
      {"spread pages are joined on the host", 0x7F, 0, 1, {1, 3, 4, 5, 34661}},
      {"nothing", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompressionDriver driver(c.word);
    BypassScope bypass(&driver);
    driver.Members()->m_nJpegMode = c.jpegMode;
    // Set in all cases, so that the spread value alone decides whether JPEG (6) stays.
    driver.Members()->m_Caps.spreadSizeSupported = driver.Members()->m_Caps.spreadSizeRead = 1;
    driver.TagSpreadSize.SDKTagLongC::SetLong(0, c.spread);
    for (long samples : {1L, 3L}) {
      driver.SamplesPerPixel.SDKTagLongC::SetLong(0, samples);
      driver.BitsPerSample.SDKTagLongC::SetLong(0, 8);
      ChoicePtr codes = driver.Compression.GetChoices();
      EXPECT_EQ(Values(*codes), c.codes) << samples;
      // An empty list has no default to compare.
      if (!c.codes.empty()) {
        EXPECT_EQ(codes->DefaultLong(), 1) << samples;
      }
    }
  }
}

TEST_F(StartedImageFormat, ModeLimitKeepsItsValueWhileAModeDialogIsOpen) {
  constexpr ui::WindowId kDialog = 0x77;
  struct Case {
    int dialog;  // 0: none open
    long after;
  };
  // With 10, 4, 30 or 35 open, a return to the default leaves 0x80 in place. Dialog 11 shows that
  // an open dialog alone is not enough: the limit falls back to 0, as with none.
  const Case cases[] = {{0, 0}, {10, 0x80}, {4, 0x80}, {30, 0x80}, {35, 0x80}, {11, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    if (c.dialog) d.Members()->m_DialogWindows.Register(kDialog, c.dialog);
    d.ModeLimit.SetLongValue(0, 0x80);
    d.ModeLimit.SetDefault();
    EXPECT_EQ(d.ModeLimit.GetLongValue(0), c.after);
    // Set again, because the first reset may have cleared it and SetDefaultValue is a second route
    // to the default that must obey the same rule.
    d.ModeLimit.SetLongValue(0, 0x80);
    d.ModeLimit.SetDefaultValue();
    EXPECT_EQ(d.ModeLimit.GetLongValue(0), c.after);
    // All cases use the same window id, so it is released before the next one registers it.
    d.Members()->m_DialogWindows.Unregister(kDialog);
  }
}

}  // namespace
