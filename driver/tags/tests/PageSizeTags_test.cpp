// Page size tags: rows, and the automatic-detection entry of PageSizeEx.
#include "tags/PageSizeTags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ModelDescription.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "settings/PageSizeDialog.h"
#include "tag_test_support.h"
#include "test_language.h"

namespace {

TEST(PageSizeTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // None of them is saved.
  const auto row = [](uint16_t number, int type, uint32_t twain, ChoiceKind kind) {
    return tagtest::Columns{
        .number = number, .type = type, .saved = false, .twain = twain, .kind = kind};
  };
  const tagtest::Row rows[] = {
      {"PageWidthInch", row(0, PIX_TYPE_RATIONAL, 0, ChoiceKind::Any)},
      {"PageLength", row(0, PIX_TYPE_LONG, 0, ChoiceKind::Any)},
      {"PageSizeEx", row(2121, PIX_TYPE_ASCII, 0x8055, ChoiceKind::List)},
      {"ImageWidthPlusMargin", row(0, PIX_TYPE_LONG, 0, ChoiceKind::Any)},
      {"CustomPageSize", row(0, PIX_TYPE_ASCII, 0, ChoiceKind::Any)},
      {"CustomPageLengthInch", row(0, PIX_TYPE_RATIONAL, 0, ChoiceKind::Any)},
      {"DeletePageSizeEnabled", row(0, PIX_TYPE_LONG, 0, ChoiceKind::List)},
      {"PageSizeLegal", row(2164, PIX_TYPE_LONG, 0x804F, ChoiceKind::List)},
      {"PageSizeRotated", row(2165, PIX_TYPE_LONG, 0x8050, ChoiceKind::List)},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  EXPECT_EQ(driver.CustomPageSize.GetChoices()->DefaultAscii(), "");
}

TEST(PageSizeTags, AutoDetectionOnlyWhereTheModelAllowsAutomaticSize) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.Members()->m_Caps.autoSizeProhibited = 0;
  ChoicePtr c = driver.PageSizeEx.GetChoices();
  ASSERT_GE(c->Count(), 1u);
  EXPECT_EQ(c->GetAscii(0), "Auto-detection");
  EXPECT_EQ(c->DefaultAscii(), "Auto-detection");
  driver.Members()->m_Caps.autoSizeProhibited = 1;
  c = driver.PageSizeEx.GetChoices();
  for (uint32_t i = 0; i < c->Count(); ++i) EXPECT_NE(c->GetAscii(i), "Auto-detection");
}

// With the scan area under the user's control.
class StartedPageSize : public tagtest::StartedDriver {
 protected:
  void BeforeStart() override { d.SetModelId(kRuvaModelId); }
  void SetUp() override {
    StartedDriver::SetUp();
    d.Members()->m_bCustomArea = 1;
    d.XResolution.SetRatValue(0, SDKRatC(300));
  }
};

TEST_F(StartedPageSize, WidthAndLengthOfTheSelectedSize) {
  struct Case {
    const char* size;
    long autoSize;
    long width, length;  // pixels at 300 dpi
  };
  const Case cases[] = {
      {"Letter - 8.5 x 11 in", 0, 2550, 3300},
      {"A4 - 210 x 297 mm", 0, 2480, 3507},
      // Longer than the scanner takes: its maximum length.
      {"Legal - 8.5 x 14 in", 0, 2550, 4200},
      // Detected: whatever the name, as large as the scanner takes.
      {"A5 - 148 x 210 mm", 1, 2552, 4200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    d.PageSize.SetAsciiValue(c.size);
    d.TagAutoSize.SDKTagLongC::SetLong(0, c.autoSize);
    EXPECT_EQ(d.PageWidth.GetLongValue(0), c.width);
    EXPECT_EQ(d.PageLength.GetLongValue(0), c.length);
    EXPECT_EQ(d.PageWidth.GetChoices()->DefaultLong(), c.width);
  }
  d.TagAutoSize.SDKTagLongC::SetLong(0, 0);
  d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  EXPECT_TRUE(d.PageWidthInch.GetRatValue(0) == SDKRatC(17, 2));
  EXPECT_TRUE(d.PageLengthInch.GetRatValue(0) == SDKRatC(11));
}

TEST_F(StartedPageSize, MarginIsAddedInPixels) {
  d.ImageWidthInch.SetRatValue(0, SDKRatC(8));
  d.ImageLengthInch.SetRatValue(0, SDKRatC(10));
  // A length only while the margin is on.
  d.Margin.SDKTagLongC::SetLong(0, 1);
  d.Marginmm.SetLongValue(0, 10);
  EXPECT_EQ(d.ImageWidthPlusMargin.GetLongValue(0), 2400 + 118);  // 300 * 10 * 10 / 254
  EXPECT_EQ(d.ImageLengthPlusMargin.GetLongValue(0), 3000 + 118);
  d.Marginmm.SetLongValue(0, -10);
  EXPECT_EQ(d.ImageWidthPlusMargin.GetLongValue(0), 2400 - 118);
}

TEST_F(StartedPageSize, LegalSwitch) {
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "Legal - 8.5 x 14 in", "Legal - 8,5 x 14 Zoll");
  struct Case {
    const char* size;
    long legal;
  };
  const Case cases[] = {{"Legal - 8.5 x 14 in", 1},
                        {"Legal (Rotated) - 14 x 8.5 in", 1},
                        {"Legal - 8,5 x 14 Zoll", 1},
                        {"Letter - 8.5 x 11 in", 0}};
  for (const Case& c : cases) {
    d.PageSize.SDKTagAsciiC::SetAscii(c.size);
    EXPECT_EQ(d.PageSizeLegal.GetLongValue(0), c.legal) << c.size;
  }
  kit::SetCurrentLanguage(kit::kDefaultLanguage);

  d.DefaultPageSize.SDKTagAsciiC::SetAscii("A4 - 210 x 297 mm");
  d.PageSizeLegal.SetLongValue(0, 1);
  EXPECT_EQ(d.PageSize.GetAsciiValue(), "Legal - 8.5 x 14 in");
  d.PageSizeLegal.SetLongValue(0, 0);
  EXPECT_EQ(d.PageSize.GetAsciiValue(), "A4 - 210 x 297 mm");
}

TEST_F(StartedPageSize, AutoDetectionEntry) {
  d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  ChoicePtr list = d.PageSizeEx.GetChoices();
  ASSERT_EQ(list->Count(), d.PageSize.GetChoices()->Count() + 1);
  EXPECT_EQ(d.PageSizeEx.GetAsciiValue(), "Letter - 8.5 x 11 in");

  d.PageSizeEx.TextToValue("Auto-detection");
  EXPECT_EQ(d.TagAutoSize.GetLongValue(0), 1);
  EXPECT_EQ(d.PageSize.GetAsciiValue(), "Letter - 8.5 x 11 in");
  EXPECT_EQ(d.PageSizeEx.GetAsciiValue(), "Auto-detection");

  d.PageSizeEx.TextToValue("A4 - 210 x 297 mm");
  EXPECT_EQ(d.TagAutoSize.GetLongValue(0), 0);
  EXPECT_EQ(d.PageSize.GetAsciiValue(), "A4 - 210 x 297 mm");
  EXPECT_EQ(d.PageSizeEx.GetAsciiValue(), "A4 - 210 x 297 mm");

  // No such entry: the first one, here the automatic one.
  d.PageSizeEx.TextToValue("Postcard");
  EXPECT_EQ(d.TagAutoSize.GetLongValue(0), 1);
  EXPECT_TRUE(d.PageSizeEx.IsPanelEnabled());
}

// The list offers "Auto-detection" first only while automatic size is
// available; a text chooses the entry whose name or translation it is, and
// a text of neither chooses the first entry. The automatic entry switches
// detection on and leaves the size; a size switches detection off and
// becomes the size.
TEST_F(StartedPageSize, TheAutomaticEntryAndTheSizesByNameOrTranslation) {
  constexpr int kSwedish = 1053;
  kit::SetCurrentLanguage(kSwedish);
  kit::AddTranslation(kSwedish, "Auto-detection", "Automatisk avkanning");
  kit::AddTranslation(kSwedish, "A4 - 210 x 297 mm", "A4 (SE)");
  const std::vector<std::string> sizes = tagtest::Texts(*d.PageSize.GetChoices());
  ASSERT_GE(sizes.size(), 2u);
  const std::string first = sizes.front();
  ASSERT_NE(first, "Letter - 8.5 x 11 in");
  constexpr const char* kLetter = "Letter - 8.5 x 11 in";
  constexpr const char* kA4 = "A4 - 210 x 297 mm";
  struct Case {
    const char* text;
    // With automatic size available: detection after the set and the size;
    // then without it, the size (detection reads off).
    long autoSize;
    const char* size;
    const char* sizeWithout;  // null: the first size
  };
  const Case cases[] = {
      {"Auto-detection", 1, kLetter, nullptr},
      {"Automatisk avkanning", 1, kLetter, nullptr},
      {kA4, 0, kA4, kA4},
      {"A4 (SE)", 0, kA4, kA4},
      {"Postcard", 1, kLetter, nullptr},
  };
  for (const int prohibited : {0, 1}) {
    Caps().autoSizeProhibited = prohibited;
    std::vector<std::string> offered = sizes;
    if (!prohibited) offered.insert(offered.begin(), "Auto-detection");
    ChoicePtr list = d.PageSizeEx.GetChoices();
    EXPECT_EQ(tagtest::Texts(*list), offered) << prohibited;
    EXPECT_EQ(list->DefaultAscii(), offered.front()) << prohibited;
    EXPECT_EQ(d.PageSizeEx.ChoiceToText(0, 0), prohibited ? first : "Automatisk avkanning");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (prohibited ? " without automatic size" : ""));
      d.SetLongForWindows(d.TagAutoSize, 0, 0);
      d.PageSize.SetAsciiValue(kLetter);
      d.PageSizeEx.SetAsciiValue(c.text);
      const long autoSize = prohibited ? 0 : c.autoSize;
      const std::string size = prohibited ? (c.sizeWithout ? c.sizeWithout : first) : c.size;
      EXPECT_EQ(d.TagAutoSize.GetLongValue(0), autoSize);
      // Every window's: detection is the page's, not a window's.
      if (!prohibited) {
        for (long w : {1L, -1L, 2L, -2L})
          EXPECT_EQ(InWindow(w, [&] { return d.TagAutoSize.SDKTagLongC::GetLong(0); }), autoSize)
              << w;
      }
      EXPECT_EQ(d.PageSize.GetAsciiValue(), size);
      EXPECT_EQ(d.PageSizeEx.GetAsciiValue(), autoSize ? "Auto-detection" : size);
    }
  }
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

// The text follows the page size, as the name is written or as the language
// shows it; a size the list does not hold reads as the first entry.
TEST_F(StartedPageSize, TheTextFollowsThePageSize) {
  constexpr int kFinnish = 1035;
  kit::SetCurrentLanguage(kFinnish);
  kit::AddTranslation(kFinnish, "A5 - 148 x 210 mm", "A5 (FI)");
  d.SetLongForWindows(d.TagAutoSize, 0, 0);
  struct Case {
    const char* size;  // PageSize's text, as stored
    const char* shown;
  };
  const Case cases[] = {
      {"A5 - 148 x 210 mm", "A5 - 148 x 210 mm"},
      {"A5 (FI)", "A5 - 148 x 210 mm"},
      {"Letter - 8.5 x 11 in", "Letter - 8.5 x 11 in"},
      {"Postcard", "Auto-detection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    d.PageSize.SDKTagAsciiC::SetAscii(c.size);
    EXPECT_EQ(d.PageSizeEx.GetAsciiValue(), c.shown);
  }
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  // Detection on: the automatic entry, whatever the size.
  d.SetLongForWindows(d.TagAutoSize, 0, 1);
  EXPECT_EQ(d.PageSizeEx.GetAsciiValue(), "Auto-detection");
  // A default or a rational changes nothing.
  d.PageSizeEx.SetDefault();
  d.PageSizeEx.SetRat(0, SDKRatC(5));
  EXPECT_EQ(d.TagAutoSize.GetLongValue(0), 1);
  EXPECT_EQ(d.PageSize.GetAscii(), "Postcard");
}

// An application may choose before it asks what there is: the first set
// builds the list and takes effect.
TEST_F(StartedPageSize, ASetBeforeAnyChoiceRequestTakesEffect) {
  struct Case {
    const char* text;
    long autoSize;
    const char* size;
  };
  const Case cases[] = {{"Auto-detection", 1, "Letter - 8.5 x 11 in"},
                        {"A5 - 148 x 210 mm", 0, "A5 - 148 x 210 mm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RuvaDriverC fresh;
    fresh.SetModelId(kRuvaModelId);
    fresh.NewDriver();
    fresh.StartDriver();
    fresh.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
    fresh.PageSizeEx.SetAsciiValue(c.text);
    EXPECT_EQ(fresh.TagAutoSize.GetLongValue(0), c.autoSize);
    EXPECT_EQ(fresh.PageSize.GetAsciiValue(), c.size);
    fresh.EndDriver();
  }
}

TEST_F(StartedPageSize, DialogButtonsAndRotation) {
  EXPECT_TRUE(d.AddPageSizeEnabled.IsEnabled());  // 11 sizes, 100 allowed
  for (const char* size : {"Scanner's Maximum", "Letter - 8.5 x 11 in", "A4 - 210 x 297 mm"}) {
    d.PageSize.SetAsciiValue(size);
    EXPECT_FALSE(d.DeletePageSizeEnabled.IsEnabled()) << size;
  }
  EXPECT_EQ(d.DeletePageSizeEnabled.GetChoices()->Kind(), ChoiceKind::One);

  EXPECT_FALSE(d.PageSizeRotated.IsEnabled());
  // The simulated scanner has the image memory that lets sizes turn.
  d.Device().Open("None");
  EXPECT_TRUE(d.PageSizeRotated.IsEnabled());
  EXPECT_EQ(d.PageSizeRotated.GetLongValue(0), 0);
  // No size of this model is fed rotated: nothing to select.
  EXPECT_FALSE(d.PageSize.SetRotated(true));
  d.PageSizeRotated.SetLongValue(0, 1);
  EXPECT_EQ(d.PageSize.GetAsciiValue(), "A4 - 210 x 297 mm");
}

TEST_F(StartedPageSize, CustomSizeFieldsFollowUnits) {
  d.CustomPageWidthInch.SetRatValue(0, SDKRatC(17, 2));
  d.CustomPageLengthInch.SetRatValue(0, SDKRatC(11));
  struct Case {
    long units;
    const char* width;
    const char* length;
  };
  // The length in pixels is at the X resolution too.
  const Case cases[] = {{0, "2550", "3300"}, {1, "8.50", "11.00"}, {2, "21.59", "27.94"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    d.Units.SetLongValue(0, c.units);
    EXPECT_EQ(d.CustomPageWidthInch.ValueToText(0, 0), c.width);
    EXPECT_EQ(d.CustomPageLengthInch.ValueToText(0, 0), c.length);
  }
  // The language's decimal separator.
  kit::SetCurrentLanguage(1031);
  EXPECT_EQ(d.CustomPageWidthInch.ValueToText(0, 0), "21,59");
  EXPECT_EQ(d.CustomPageLengthInch.ValueToText(0, 0), "27,94");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  d.Units.SetLongValue(0, 2);
  d.CustomPageLengthInch.TextToValue("25,4");
  EXPECT_TRUE(d.CustomPageLengthInch.GetRatValue(0) == SDKRatC(10));
  d.CustomPageSize.SetAsciiValue("Cheque");
  EXPECT_EQ(d.CustomPageSize.GetAsciiValue(), "Cheque");
}

// The page sizes the user keeps in the registry beside the model's.
class RegisteredPageSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A second process of AFreshProcessOffersWhatTheLastOneStored works in
    // the first one's home.
    if (const char* home = std::getenv("VX_PAGESIZE_HOME")) setenv("VX_HOME", home, 1);
    Start(d);
  }
  static void Start(RuvaDriverC& driver) {
    driver.SetModelId(kRuvaModelId);
    driver.NewDriver();
    driver.StartDriver();
  }
  std::string KeyPath() {
    return "Software\\Torvi Electronics Inc.\\VX2200A-" + d.ScannerID.GetAscii() + "\\PageSize";
  }
  platform::RegKey Size(const std::string& name) {
    platform::RegKey key;
    EXPECT_EQ(
        platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath() + "\\" + name, true, key),
        platform::RegStatus::Ok);
    return key;
  }
  // A size of whole inches defined by the user.
  void AddCustom(const std::string& name, uint16_t width, uint16_t length, uint8_t rotation,
                 std::optional<uint32_t> index, const std::string& twin) {
    platform::RegKey key = Size(name);
    const uint8_t custom = 1;
    key.SetDword("Width", (1u << 16) | width);
    key.SetDword("Length", (1u << 16) | length);
    key.SetDword("Units", 1);
    key.SetBinary("Custom", &custom, 1);
    key.SetBinary("Rotation", &rotation, 1);
    if (index) key.SetDword("Index", *index);
    if (!twin.empty()) key.SetString("VsPageSize", twin);
  }
  std::vector<std::string> Names() { return tagtest::Texts(*d.PageSize.GetChoices()); }
  // A cheque of the user's, upright and turned, each the other's twin; the
  // driver shows turned sizes and may select them.
  void StartWithTurnedCheque(RuvaDriverC& driver) {
    AddCustom("Cheque", 8, 4, 0, 0, "Cheque (Rotated)");
    AddCustom("Cheque (Rotated)", 4, 8, 1, 1, "Cheque");
    driver.Members()->m_Caps.pageSizeRotation = 1;
    Start(driver);
    // The simulated scanner has the image memory that lets sizes turn.
    driver.Device().Open("None");
  }
  RuvaDriverC d;
};

TEST_F(RegisteredPageSizes, FirstRequestRegistersTheModelsSizes) {
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 11u);
  for (uint32_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    platform::RegKey key = Size(names[i]);
    EXPECT_EQ(key.GetDword("Index"), i);
    EXPECT_EQ(key.GetBinary("Custom"), std::vector<uint8_t>{0});
    EXPECT_EQ(key.GetBinary("Rotation"), std::vector<uint8_t>{0});
  }
  // 21.0 cm = 1050/127 in; 8.5 in = 17/2 in.
  EXPECT_EQ(Size("A4 - 210 x 297 mm").GetDword("Width"), (127u << 16) | 1050u);
  EXPECT_EQ(Size("A4 - 210 x 297 mm").GetDword("Units"), 2u);
  EXPECT_EQ(Size("Letter - 8.5 x 11 in").GetDword("Width"), (2u << 16) | 17u);
  EXPECT_EQ(Size("Letter - 8.5 x 11 in").GetDword("Units"), 1u);
}

TEST_F(RegisteredPageSizes, CustomSizesFollowTheStandardOnesUnlessOneHasNoPlace) {
  struct Case {
    std::optional<uint32_t> index;
    size_t position;
  };
  // Stored before the model's sizes; sorted behind them only when every
  // size has an index.
  for (const Case& c : {Case{0, 11}, Case{std::nullopt, 0}}) {
    platform::RegKey root;
    platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), true, root);
    for (const std::string& name : root.SubKeyNames()) root.DeleteSubKey(name);
    AddCustom("Cheque", 8, 4, 0, c.index, "");
    RuvaDriverC fresh;
    Start(fresh);
    ChoicePtr sizes = fresh.PageSize.GetChoices();
    ASSERT_EQ(sizes->Count(), 12u);
    EXPECT_EQ(sizes->GetAscii(static_cast<uint32_t>(c.position)), "Cheque");
    EXPECT_TRUE(fresh.PageSize.IsCustomEntry(static_cast<int>(c.position)));
  }
}

TEST_F(RegisteredPageSizes, OnlyACustomSizeMayBeDeleted) {
  Names();
  AddCustom("Cheque", 8, 4, 0, 0, "");
  RuvaDriverC fresh;
  Start(fresh);
  fresh.PageSize.SetAsciiValue("Cheque");
  EXPECT_TRUE(fresh.DeletePageSizeEnabled.IsEnabled());
  fresh.TagAutoSize.SDKTagLongC::SetLong(0, 1);
  EXPECT_FALSE(fresh.DeletePageSizeEnabled.IsEnabled());
  fresh.TagAutoSize.SDKTagLongC::SetLong(0, 0);
  fresh.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  EXPECT_FALSE(fresh.DeletePageSizeEnabled.IsEnabled());
}

TEST_F(RegisteredPageSizes, RotatedSwitchSelectsTheTwin) {
  Names();
  RuvaDriverC fresh;
  StartWithTurnedCheque(fresh);
  fresh.PageSize.SetAsciiValue("Cheque");
  EXPECT_EQ(fresh.PageSizeRotated.GetLongValue(0), 0);
  fresh.PageSizeRotated.SetLongValue(0, 1);
  EXPECT_EQ(fresh.PageSize.GetAsciiValue(), "Cheque (Rotated)");
  EXPECT_EQ(fresh.PageSizeRotated.GetLongValue(0), 1);
  EXPECT_FALSE(fresh.PageSize.SetRotated(true));  // already turned
  fresh.PageSizeRotated.SetLongValue(0, 0);
  EXPECT_EQ(fresh.PageSize.GetAsciiValue(), "Cheque");

  // Turned sizes are only offered where the model shows them.
  RuvaDriverC plain;
  Start(plain);
  ChoicePtr sizes = plain.PageSize.GetChoices();
  EXPECT_EQ(sizes->FindAscii("Cheque (Rotated)"), -1);
  EXPECT_GE(sizes->FindAscii("Cheque"), 0);
}

// The scan area's limits follow the resolution of their direction: the
// smallest extent is the model's 64 dots at that resolution, the largest
// the model's extent (5104 dots across, 8400 along, at 600 dpi). A size
// fed turned takes the device's length for its width and its width for
// its length.
TEST_F(RegisteredPageSizes, TheAreaLimitsFollowTheResolutionAndATurnedSize) {
  RuvaDriverC fresh;
  StartWithTurnedCheque(fresh);
  const SDKRatC across(5104, 600), along(8400, 600);
  struct Case {
    const char* size;
    long turned;
    int32_t x, y;  // dpi
    SDKRatC widthMax, lengthMax;
  };
  const Case cases[] = {
      {"Cheque", 0, 300, 300, across, along},
      {"Cheque", 0, 100, 100, across, along},
      {"Cheque", 0, 600, 600, across, along},
      {"Cheque (Rotated)", 1, 200, 200, along, across},
      {"Cheque (Rotated)", 1, 400, 400, along, across},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " at " + std::to_string(c.x));
    fresh.PageSize.SetAsciiValue(c.size);
    ASSERT_EQ(fresh.TagRotationPage.GetLongValue(0), c.turned);
    fresh.XResolution.SetRatValue(0, SDKRatC(c.x));
    fresh.YResolution.SetRatValue(0, SDKRatC(c.y));
    const SDKRatC widthMin(64, c.x), lengthMin(64, c.y);
    ChoicePtr width = fresh.ImageWidthInch.BuildChoices();
    ChoicePtr length = fresh.ImageLengthInch.BuildChoices();
    EXPECT_TRUE(width->Minimum() == widthMin);
    EXPECT_TRUE(length->Minimum() == lengthMin);
    // The sizes may reach the extent from the position they have.
    EXPECT_TRUE(width->Maximum() == c.widthMax - fresh.XPositionInch.GetRatValue(0));
    EXPECT_TRUE(length->Maximum() == c.lengthMax - fresh.YPositionInch.GetRatValue(0));
    EXPECT_TRUE(fresh.XPositionInch.BuildChoices()->Maximum() == c.widthMax - widthMin);
    EXPECT_TRUE(fresh.YPositionInch.BuildChoices()->Maximum() == c.lengthMax - lengthMin);
    // In pixels: the 64 dots.
    fresh.Members()->m_bCustomArea = 1;
    EXPECT_EQ(fresh.ImageWidth.BuildChoices()->Minimum().ToLong(), 64);
    EXPECT_EQ(fresh.ImageLength.BuildChoices()->Minimum().ToLong(), 64);
    fresh.Members()->m_bCustomArea = 0;
  }
}

// A user's size written through the list: every value of its subkey, its
// place behind the stored sizes, and the list offers it at once. Names and
// sizes that cannot be stored are refused before anything is written.
TEST_F(RegisteredPageSizes, WriteEntryStoresTheSizeAndRefusesWhatCannotBeStored) {
  ASSERT_EQ(Names().size(), 11u);
  const uint32_t width = (254u << 16) | 510u, length = (254u << 16) | 890u;
  const PageSizeC::EntryRecord custom{.units = 2, .custom = true, .rotated = false};
  struct Refused {
    std::string name;
    uint32_t width, length;
  };
  for (const Refused& r :
       {Refused{"", width, length}, Refused{"Cards\\Small", width, length},
        Refused{std::string(256, 'x'), width, length}, Refused{"Cards", 0, length},
        Refused{"Cards", width, 254u << 16}, Refused{"Cards", width, 890u}}) {
    SCOPED_TRACE(r.name.substr(0, 20));
    EXPECT_EQ(d.PageSize.WriteEntry(r.name, nullptr, r.width, r.length, custom, -1), 87);
  }
  platform::RegKey root;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), false, root),
            platform::RegStatus::Ok);
  EXPECT_EQ(root.SubKeyNames().size(), 11u);

  const std::string twin = "Cards (Rotated)";
  ASSERT_EQ(d.PageSize.WriteEntry("Cards", &twin, width, length, custom, -1), 0);
  platform::RegKey key = Size("Cards");
  EXPECT_EQ(key.GetDword("Width"), 16646654u);
  EXPECT_EQ(key.GetDword("Length"), 16647034u);
  EXPECT_EQ(key.GetDword("Units"), 2u);
  EXPECT_EQ(key.GetDword("Index"), 11u);  // behind the eleven stored sizes
  EXPECT_EQ(key.GetBinary("Custom"), std::vector<uint8_t>{1});
  EXPECT_EQ(key.GetBinary("Rotation"), std::vector<uint8_t>{0});
  EXPECT_EQ(key.GetString("VsPageSize"), twin);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names.back(), "Cards");
  EXPECT_TRUE(d.PageSize.IsCustomEntry(11));
  EXPECT_EQ(d.PageSize.GetEntryUnits(11), 2);
  EXPECT_EQ(d.PageSize.GetTwinName("CARDS"), twin);
  long index = -1;
  std::string read;
  EXPECT_TRUE(d.PageSize.ReadEntry("Cards", &index, &read));
  EXPECT_EQ(index, 11);
  EXPECT_EQ(read, twin);
  EXPECT_FALSE(d.PageSize.ReadEntry("Postcard", &index, &read));
  EXPECT_EQ(index, -1);

  // The twin link goes and comes back by itself.
  EXPECT_EQ(d.PageSize.SetTwinName("Cards", nullptr), 0);
  EXPECT_FALSE(Size("Cards").GetString("VsPageSize").has_value());
  EXPECT_EQ(d.PageSize.SetTwinName("Cards", nullptr), 0);
  EXPECT_EQ(d.PageSize.SetTwinName("Postcard", &twin), 2);
  EXPECT_EQ(d.PageSize.SetTwinName("", &twin), 87);

  // Chosen, the size lays out the scan area: 51 x 89 mm.
  d.PageSize.SetAsciiValue("Cards");
  EXPECT_EQ(d.ImageWidthInch.GetRatValue(0), SDKRatC(1205, 600));
  EXPECT_EQ(d.ImageLengthInch.GetRatValue(0), SDKRatC(2102, 600));
}

// A size stored with its turned twin: the upright one first, then the
// turned one under the rotated name with width and length exchanged, each
// naming the other; nothing turned is stored when the upright one fails.
TEST_F(RegisteredPageSizes, WriteEntryWithTwinStoresBothFormsLinked) {
  ASSERT_EQ(Names().size(), 11u);
  const uint32_t width = (254u << 16) | 510u, length = (254u << 16) | 890u;
  // The record's own rotation is not what decides.
  const PageSizeC::EntryRecord custom{.units = 2, .custom = true, .rotated = true};
  EXPECT_EQ(d.PageSize.WriteEntryWithTwin("", width, length, custom), 87);
  EXPECT_EQ(d.PageSize.WriteEntryWithTwin("Cards", width, 0, custom), 87);
  platform::RegKey root;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), false, root),
            platform::RegStatus::Ok);
  EXPECT_EQ(root.SubKeyNames().size(), 11u);

  ASSERT_EQ(d.PageSize.WriteEntryWithTwin("Cards", width, length, custom), 0);
  const struct Form {
    const char *name, *twin;
    uint32_t width, length, index;
    uint8_t rotation;
  } forms[] = {{"Cards", "Cards (Rotated)", width, length, 11, 0},
               {"Cards (Rotated)", "Cards", length, width, 12, 1}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    platform::RegKey key = Size(f.name);
    EXPECT_EQ(key.GetDword("Width"), f.width);
    EXPECT_EQ(key.GetDword("Length"), f.length);
    EXPECT_EQ(key.GetDword("Units"), 2u);
    EXPECT_EQ(key.GetDword("Index"), f.index);
    EXPECT_EQ(key.GetBinary("Custom"), std::vector<uint8_t>{1});
    EXPECT_EQ(key.GetBinary("Rotation"), std::vector<uint8_t>{f.rotation});
    EXPECT_EQ(key.GetString("VsPageSize"), std::string(f.twin));
  }
  // The turned form is not offered where the model shows no turned sizes.
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names.back(), "Cards");
}

// With the member block's business-card option the list starts with a
// business card that is not stored: a standard size of 51 x 89 mm named
// in millimetres.
TEST_F(RegisteredPageSizes, TheBusinessCardOptionOffersACardFirst) {
  Names();
  RuvaDriverC fresh;
  fresh.Members()->m_dwPageSizeOptions = 1;
  Start(fresh);
  const std::vector<std::string> names = tagtest::Texts(*fresh.PageSize.GetChoices());
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names.front(), "Business Card - 51 x 89 mm");
  EXPECT_EQ(names[1], "Legal - 8.5 x 14 in");
  EXPECT_FALSE(fresh.PageSize.IsCustomEntry(0));
  EXPECT_FALSE(fresh.PageSize.IsRotatedEntry(0));
  EXPECT_EQ(fresh.PageSize.GetEntryUnits(0), 2);
  EXPECT_TRUE(fresh.PageSize.NameExists("business card - 51 x 89 mm"));
  EXPECT_FALSE(fresh.PageSize.ReadEntry("Business Card - 51 x 89 mm", nullptr, nullptr));
  fresh.PageSize.SetAsciiValue("Business Card - 51 x 89 mm");
  EXPECT_EQ(fresh.ImageWidthInch.GetRatValue(0), SDKRatC(1205, 600));
  EXPECT_EQ(fresh.ImageLengthInch.GetRatValue(0), SDKRatC(2102, 600));
  fresh.EndDriver();
  // Without the option there is no card.
  EXPECT_EQ(Names().size(), 11u);
  EXPECT_EQ(d.PageSize.FindName("Business Card - 51 x 89 mm"), -1);
}

// Deleting a size: the sizes behind it move up a place, its twin forgets
// it, and the current size, when it was the one deleted, is the one now
// in its place (the last when it was the last).
TEST_F(RegisteredPageSizes, DeleteSizeClosesTheGapAndMovesTheChoice) {
  Names();
  AddCustom("Cheque", 8, 4, 0, 11, "Cheque (Rotated)");
  AddCustom("Cheque (Rotated)", 4, 8, 1, 12, "Cheque");
  AddCustom("Postcard", 6, 4, 0, 13, "");
  AddCustom("Ticket", 3, 2, 0, 14, "");
  RuvaDriverC fresh;
  Start(fresh);
  ASSERT_EQ(fresh.PageSize.GetChoices()->Count(), 14u);  // the turned size is not shown
  fresh.PageSize.SetAsciiValue("Postcard");
  EXPECT_EQ(fresh.PageSize.DeleteSize("Cheque (Rotated)"), 0);
  EXPECT_FALSE(Size("Cheque").GetString("VsPageSize").has_value());
  EXPECT_EQ(Size("Postcard").GetDword("Index"), 12u);
  EXPECT_EQ(Size("Ticket").GetDword("Index"), 13u);
  EXPECT_EQ(Size("Cheque").GetDword("Index"), 11u);
  EXPECT_EQ(Size("A4 - 210 x 297 mm").GetDword("Index"), 2u);
  EXPECT_EQ(fresh.PageSize.GetAsciiValue(), "Postcard");  // not the one deleted

  struct Case {
    const char* deleted;
    const char* then;
  };
  for (const Case& c : {Case{"Postcard", "Ticket"}, Case{"Ticket", "Cheque"}}) {
    SCOPED_TRACE(c.deleted);
    fresh.PageSize.SetAsciiValue(c.deleted);
    EXPECT_EQ(fresh.PageSize.DeleteSize(c.deleted), 0);
    EXPECT_EQ(fresh.PageSize.FindName(c.deleted), -1);
    EXPECT_EQ(fresh.PageSize.GetAsciiValue(), c.then);
    EXPECT_EQ(fresh.ImageLengthInch.GetRatValue(0),
              fresh.PageSize.FindName("Ticket") >= 0 ? SDKRatC(2) : SDKRatC(4));
  }
  EXPECT_EQ(fresh.PageSize.DeleteSize("Ticket"), 2);
  EXPECT_EQ(fresh.PageSize.DeleteSize("A\\B"), 87);
  EXPECT_EQ(fresh.PageSize.GetChoices()->Count(), 12u);
}

// The reset deletes every stored size, the model's too; the value goes to
// the default, and the model's sizes are stored again when asked for.
TEST_F(RegisteredPageSizes, ResetAllLeavesOnlyTheModelsSizes) {
  Names();
  AddCustom("Cheque", 8, 4, 0, 11, "");
  RuvaDriverC fresh;
  Start(fresh);
  fresh.PageSize.SetAsciiValue("Cheque");
  ASSERT_EQ(fresh.PageSize.GetChoices()->Count(), 12u);
  EXPECT_EQ(fresh.PageSize.ResetAll(), 0);
  EXPECT_EQ(fresh.PageSize.GetAsciiValue(), fresh.PageSize.GetChoices()->DefaultAscii());
  EXPECT_EQ(fresh.PageSize.FindName("Cheque"), -1);
  platform::RegKey key;
  EXPECT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath() + "\\Cheque", false, key),
            platform::RegStatus::NotFound);
  EXPECT_EQ(Size("Letter - 8.5 x 11 in").GetDword("Index"), 1u);
  EXPECT_EQ(fresh.PageSize.GetChoices()->Count(), 11u);
  // Nothing stored is a list already reset.
  platform::RegKey root;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), false, root),
            platform::RegStatus::Ok);
  for (const std::string& name : root.SubKeyNames()) root.DeleteSubKey(name);
  platform::RegKey parent;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser,
                                   KeyPath().substr(0, KeyPath().rfind('\\')), false, parent),
            platform::RegStatus::Ok);
  ASSERT_EQ(parent.DeleteSubKey("PageSize"), platform::RegStatus::Ok);
  EXPECT_EQ(fresh.PageSize.ResetAll(), 0);
}

// The names a user's size may not take: a standard size's and the
// automatic entry's, in any letter case, also as the language shows them;
// a user's own size may be written over.
TEST_F(RegisteredPageSizes, NameExistsForTheModelsSizesAndTheAutomaticEntry) {
  constexpr int kPortuguese = 1046;
  tagtest::TestLanguage portuguese(kPortuguese,
                                   "A4 - 210 x 297 mm\tA4 - 210 x 297 mm (ISO)\n"
                                   "Auto-detection\tDeteccao automatica\n"
                                   "(Rotated)\t(Girado)\n");
  AddCustom("Cheque", 8, 4, 0, 11, "");
  RuvaDriverC fresh;
  Start(fresh);
  struct Case {
    const char* name;
    bool exists;
  };
  for (const Case& c : {Case{"A4 - 210 x 297 mm", true}, Case{"a4 - 210 X 297 MM", true},
                        Case{"A4 - 210 x 297 mm (ISO)", true}, Case{"Auto-detection", true},
                        Case{"AUTO-DETECTION", true}, Case{"deteccao AUTOMATICA", true},
                        Case{"Scanner's Maximum", true}, Case{"Legal - 8.5 x 14 in", true},
                        Case{"Cheque", false}, Case{"A4", false}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fresh.PageSize.NameExists(c.name), c.exists);
  }
  EXPECT_EQ(fresh.PageSize.MakeRotatedName("Cheque"), "Cheque (Girado)");
}

// The page-size dialog keeps a size within what the feeder takes: from
// 50.0 mm by 53.9 mm up to the scanner's 21.61 cm by 35.56 cm; the fields
// start from the scan area, and Cancel puts them back.
TEST_F(RegisteredPageSizes, TheDialogKeepsTheSizeWithinWhatTheFeederTakes) {
  const SDKRatC widthBefore = d.CustomPageWidthInch.SDKTagRatC::GetRat(0);
  ASSERT_EQ(PAGESIZEDIALOG_start(&d, 0), 0);
  EXPECT_EQ(d.CustomPageWidthInch.GetRatValue(0), d.ImageWidthInch.GetRatValue(0));
  EXPECT_EQ(d.CustomPageLengthInch.GetRatValue(0), d.ImageLengthInch.GetRatValue(0));
  struct Case {
    SDKRatC typed, width, length;
  };
  for (const Case& c : {Case{SDKRatC(1), SDKRatC(500, 254), SDKRatC(539, 254)},
                        Case{SDKRatC(29, 4), SDKRatC(29, 4), SDKRatC(29, 4)},
                        Case{SDKRatC(9), SDKRatC(2161, 254), SDKRatC(9)},
                        Case{SDKRatC(15), SDKRatC(2161, 254), SDKRatC(3556, 254)}}) {
    SCOPED_TRACE(c.typed.Numerator());
    d.CustomPageWidthInch.SetRatValue(0, c.typed);
    d.CustomPageLengthInch.SetRatValue(0, c.typed);
    EXPECT_EQ(d.CustomPageWidthInch.GetRatValue(0), c.width);
    EXPECT_EQ(d.CustomPageLengthInch.GetRatValue(0), c.length);
  }
  ASSERT_EQ(PAGESIZEDIALOG_exitcancel(&d, 0), 0);
  // (The value as stored: a read takes the range's nearest value.)
  EXPECT_EQ(d.CustomPageWidthInch.SDKTagRatC::GetRat(0), widthBefore);
}

// What one process stores, the next one offers: a size written and one
// deleted, read by a process started afterwards. The second size's name
// holds what the registry file writes escaped (brackets, equals, per cent,
// quotes, semicolon, a tab, bytes above 127).
constexpr const char* kTicket = "Ticket [3\" x 2\"] = 50%; \tv\xC3\xA9";

TEST_F(RegisteredPageSizes, DISABLED_FreshProcessStep) {
  const char* step = std::getenv("VX_PAGESIZE_STEP");
  ASSERT_NE(step, nullptr);
  const std::string s = step;
  if (s == "write") {
    const PageSizeC::EntryRecord custom{.units = 1, .custom = true, .rotated = false};
    ASSERT_EQ(
        d.PageSize.WriteEntry("Cheque", nullptr, (1u << 16) | 8u, (1u << 16) | 4u, custom, -1), 0);
    ASSERT_EQ(
        d.PageSize.WriteEntry(kTicket, nullptr, (1u << 16) | 3u, (1u << 16) | 2u, custom, -1), 0);
  } else {
    EXPECT_EQ(Names().back(), kTicket);
    d.PageSize.SetAsciiValue("Cheque");
    EXPECT_EQ(d.ImageWidthInch.GetRatValue(0), SDKRatC(8));
    EXPECT_EQ(d.PageSize.DeleteSize(kTicket), 0);
  }
}

TEST_F(RegisteredPageSizes, AFreshProcessOffersWhatTheLastOneStored) {
  const auto run = [](const char* step) {
    // The child runs the one step whatever shard of the program this is,
    // in this test's home.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    setenv("VX_PAGESIZE_STEP", step, 1);
    setenv("VX_PAGESIZE_HOME", platform::VxHome().c_str(), 1);
    platform::ProcessStart start;
    start.program = "/proc/self/exe";
    start.arguments = {"--gtest_filter=RegisteredPageSizes.DISABLED_FreshProcessStep",
                       "--gtest_also_run_disabled_tests"};
    int error = 0;
    std::unique_ptr<platform::Process> child = platform::Process::Start(start, &error);
    unsetenv("VX_PAGESIZE_STEP");
    unsetenv("VX_PAGESIZE_HOME");
    if (!child) return -error;
    if (!child->Wait(120000)) return -1;
    return child->ExitCode().value_or(-2);
  };
  // One process at a time uses the device.
  EXPECT_EQ(Names().size(), 11u);
  d.EndDriver();
  ASSERT_EQ(run("write"), 0);
  EXPECT_EQ(Names().size(), 11u);  // this driver's list stays as it was loaded
  {
    RuvaDriverC second;
    Start(second);
    const std::vector<std::string> names = tagtest::Texts(*second.PageSize.GetChoices());
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[11], "Cheque");
    EXPECT_EQ(names[12], kTicket);
    // The name is one key of the list, whatever the registry file makes of
    // its characters.
    platform::RegKey root;
    ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), false, root),
              platform::RegStatus::Ok);
    EXPECT_EQ(root.SubKeyNames().size(), 13u);
    EXPECT_EQ(Size(kTicket).GetDword("Index"), 12u);
    second.EndDriver();
  }
  ASSERT_EQ(run("read"), 0);
  RuvaDriverC third;
  Start(third);
  EXPECT_EQ(third.PageSize.GetChoices()->Count(), 12u);
}

// What an ISIS application sees of the page size.
TEST(PageSizeMessages, SizeLegalAndResolutionThroughPixMain) {
  PixInstance inst;
  const auto send = [&](uint16_t msg, uint32_t value = 0, void* ptr = nullptr) {
    return PixMain(&inst, msg, value, ptr);
  };
  ASSERT_EQ(send(PIX_DRV_OPEN), 0);
  ASSERT_EQ(send(PIX_DRV_NDRIVER), 0);
  ASSERT_EQ(send(PIX_DRV_SDRIVER), 0);
  const auto text = [&](uint16_t tag) {
    char buf[80] = {};
    PixText t{buf, sizeof buf};
    EXPECT_EQ(send(PIX_TAG_GET_ASCII, PixTagValue(tag), &t), 0);
    return std::string(buf);
  };
  const auto get = [&](uint16_t tag) {
    long v = -1;
    EXPECT_EQ(send(PIX_TAG_GET_LONG, PixTagValue(tag), &v), 0);
    return v;
  };

  char legal[] = "Legal - 8.5 x 14 in";
  EXPECT_EQ(send(PIX_TAG_SET_ASCII, PixTagValue(2121), legal), 0);
  EXPECT_EQ(text(1294), legal);
  EXPECT_EQ(get(2164), 1);
  const long off = 0;
  EXPECT_EQ(send(PIX_TAG_SET_LONG, PixTagValue(2164), const_cast<long*>(&off)), 0);
  EXPECT_EQ(get(2164), 0);

  PixRational dpi{200, 1};
  EXPECT_EQ(send(PIX_TAG_SET_RATIONAL, PixTagValue(282), &dpi), 0);
  PixRational y{0, 0};
  EXPECT_EQ(send(PIX_TAG_GET_RATIONAL, PixTagValue(283), &y), 0);
  EXPECT_EQ(y.numerator, 200);
  EXPECT_EQ(y.denominator, 1);
  int16_t count = 0;
  EXPECT_EQ(send(PIX_CHOICE_GET_COUNT, PixTagValue(282), &count), 0);
  EXPECT_EQ(count, 7);

  EXPECT_EQ(send(PIX_DRV_EDRIVER), 0);
  EXPECT_EQ(send(PIX_DRV_CLOSE), 0);
}

}  // namespace
