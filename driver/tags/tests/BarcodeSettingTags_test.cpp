// Barcode setting tags: rows and the search orientations the model offers.
#include "tags/BarcodeSettingTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/RuvaDriver.h"
#include "settings/BarcodeRecords.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

// The bypass takes availability out of the comparison, so the columns are checked as the tags
// define them even where the plain driver would not offer a tag. BarcodeUpcA and BarcodeAddon5
// carry number 0 and are not saved: they are switches over the stored type list, not values of
// their own.
TEST(BarcodeSettingTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);  // the rows, whatever the availability
  // `def` and `disabled` are both long and sit side by side, so swapping them in a row still
  // compiles. BarAutoReadBack, with 1 then 0, means default 1 and disabled value 0.
  const auto row = [](uint16_t number, bool saved, bool forwarded, uint32_t twain,
                      std::vector<long> choices, long def, long disabled) {
    return tagtest::Columns{.number = number,
                            .saved = saved,
                            .forwarded = forwarded,
                            .twain = twain,
                            .values = std::move(choices),
                            .def = def,
                            .disabled = disabled};
  };
  const tagtest::Row rows[] = {
      {"BarcodeEnable", row(1691, true, true, 0x701137, {0, 1}, 0, 0)},
      {"BarType",
       row(1692, true, false, 0, {0, 1, 2, 3, 4, 12, 13, 15, 18, 21, 22, 23, 27, 28}, 23, 0)},
      {"BarcodeUpcA", row(0, false, true, 0, {0, 1}, 1, 0)},
      {"BarcodeAddon5", row(0, false, true, 0, {0, 1}, 0, 0)},
      {"BarOutputChecksumCodabar", row(5353, true, true, 0, {0, 1}, 1, 1)},
      {"BarOutputStSpCode39", row(5359, true, true, 0, {0, 1}, 0, 0)},
      {"BarSearchCount", row(1695, true, true, 0, {1, 2, 3, 4}, 4, 0)},
      {"BarAutoReadBack", row(1729, true, true, 0, {0, 1}, 1, 0)},
  };
  tagtest::ExpectRows(driver, rows);
}

TEST(BarcodeSettingTags, ChoiceTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);  // the rows, whatever the availability
  struct Case {
    const char* name;
    int n;
    const char* text;
  };
  // The number handed to ChoiceToText is the choice's value, not its position in the list: 2 gives
  // "Auto" for BarAddonUpc.
  for (const Case& c :
       {Case{"BarAddonUpc", 2, "Auto"}, Case{"BarAddonEan", 1, "On"},
        Case{"BarCodabarMethod", 0, "Modulus 16"}, Case{"BarCodabarMethod", 1, "7DR"},
        Case{"BarSearchOrientationEx", 2, "Both~orientation"}})
    EXPECT_EQ(driver.FindTagByName(c.name)->ChoiceToText(c.n, 0), c.text) << c.name;
}

// The two degree flags decide which orientations exist, while barcodeOrientationCount moves just
// the defaults of the count and of the combined tag. With both flags on, a count of 1 gives
// defaults 1 and 1, a count of 2 gives 2 and 3; the orientation's own default stays 1.
TEST(BarcodeSettingTags, SearchOrientationsFollowTheModel) {
  struct Case {
    uint8_t at0, at90;
    long count;
    std::vector<long> orientations;
    long orientationDefault;
    std::vector<long> counts;
    long countDefault, exDefault, exDisabled;
  };
  // With neither flag set the orientation list is still not empty: it holds the single value 0,
  // the count offers 1, and the combined tag defaults to 2 but reads 0 when disabled.
  for (const Case& c :
       {Case{1, 0, 1, {1}, 1, {1}, 1, 1, 1}, Case{0, 1, 1, {2}, 2, {1}, 1, 2, 2},
        Case{0, 0, 1, {0}, 0, {1}, 1, 2, 0}, Case{1, 1, 1, {1, 2}, 1, {1, 2}, 1, 1, 1},
        Case{1, 1, 2, {1, 2}, 1, {1, 2}, 2, 3, 1}}) {
    // A fresh driver for each case keeps one case's capabilities out of the next. `caps` must stay
    // a reference, since the tags have to see the values written through it before their choices
    // are asked for.
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.barcode0Degree = c.at0;
    caps.barcode90Degree = c.at90;
    caps.barcodeOrientationCount = c.count;
    SDKTagBaseC& orientation = *driver.FindTagByName("BarSearchOrientation");
    SDKTagBaseC& count = *driver.FindTagByName("BarOrientationCount");
    SDKTagBaseC& ex = *driver.FindTagByName("BarSearchOrientationEx");
    EXPECT_EQ(Values(*orientation.GetChoices()), c.orientations);
    EXPECT_EQ(orientation.GetDefaultLong(0), c.orientationDefault);
    EXPECT_EQ(Values(*count.GetChoices()), c.counts);
    EXPECT_EQ(count.GetDefaultLong(0), c.countDefault);
    // The combined tag offers the same three values whatever the flags say; the model shows in its
    // default and disabled value instead.
    EXPECT_EQ(Values(*ex.GetChoices()), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(ex.GetDefaultLong(0), c.exDefault);
    EXPECT_EQ(ex.GetDisabledLong(), c.exDisabled);
  }
}

}  // namespace

namespace {

// A driver whose barcode reader was found usable at start, with the list
// of types to look for set to `types`.
struct ReaderOn {
  RuvaDriverC driver;
  explicit ReaderOn(std::vector<long> types = {0}) {
    // Presence is set before the switch because BarcodeEnable reads 0 while m_bBarcodePresent is
    // 0, even after 1 was set.
    driver.Members()->m_bBarcodePresent = 1;
    driver.BarcodeEnable.SetLongValue(0, 1);
    SetTypes(types);
  }
  void SetTypes(const std::vector<long>& types) {
    // The qualified calls name the base class's members, so an override in BarType's class does
    // not run and the list holds exactly `types`, in the given order. Going through BarType's own
    // SetLongValue would differ: there 23 expands to eight types and 0 clears the list. A list
    // with nothing selected is one slot holding 0, so its count is 1.
    driver.BarType.SDKTagLongC::SetCount(static_cast<int>(types.size()));
    for (size_t i = 0; i < types.size(); ++i) driver.BarType.SDKTagLongC::SetLong(static_cast<int>(i), types[i]);
  }
  std::vector<long> Types() { return driver.BarType.Selected(); }
  SDKTagBaseC& Tag(const char* name) { return *driver.FindTagByName(name); }
};

// A started driver (its page sizes known) whose barcode reader was found
// usable, with barcodes read.
class StartedReader : public tagtest::StartedDriver {
 protected:
  void BeforeStart() override { d.SetModelId(kRuvaModelId); }
  // The base class starts the driver first; the reader and the page are set on the started driver.
  // The Letter page fixes the millimetre limits that SearchAreaLiesOnThePage expects.
  void SetUp() override {
    StartedDriver::SetUp();
    d.Members()->m_bBarcodePresent = 1;
    d.BarcodeEnable.SetLongValue(0, 1);
    d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  }
  // Works through BarType's own methods, unlike ReaderOn::SetTypes: 0 clears the list, then each
  // type is added in turn. Passing {0} therefore leaves nothing selected, which is how the request
  // test gets its null result.
  void SetTypes(const std::vector<long>& types) {
    d.BarType.SetLongValue(0, 0);
    for (long t : types) d.BarType.AddType(t);
  }
};

// The symbology switches edit the list of types, one step after another.
TEST(BarcodeSettingTags, SwitchesEditTheTypeList) {
  struct Step {
    const char* tag;
    long value;
    std::vector<long> types;
  };
  // Steps build on one another within a case, so `types` in a step is the whole list after that
  // step and depends on the steps before it.
  struct Case {
    const char* name;
    std::vector<long> start;
    std::vector<Step> steps;
  };
  // A type switched on goes to the end of the list, a repeated switch adds no duplicate, and
  // removing the last type leaves {0}. A variant drops its sibling first: {12, 2} with
  // BarcodeCodabarStSp on becomes {2, 27}. The pair switches handle two types at once: BarcodeUpc
  // turns {0} into {18, 13}, BarcodeUpcA off leaves {13}, and BarcodeEan on appends 1 and 2.
  const Case cases[] = {
      {"plain switches", {0},
       {{"Barcode39", 1, {3}}, {"Barcode128", 1, {3, 15}}, {"Barcode39", 0, {15}},
        {"Barcode128", 0, {0}}, {"Barcode25", 1, {4}}, {"Barcode25", 1, {4}},
        {"BarcodeAddon5", 1, {4, 22}}, {"BarcodeEan13", 1, {4, 22, 2}}}},
      {"full ASCII replaces Code 39", {3},
       {{"Barcode39Ascii", 1, {28}}, {"Barcode39Ex", 1, {28}}, {"Barcode39Ex", 0, {0}}}},
      {"full ASCII off brings plain Code 39 back", {15, 28},
       {{"Barcode39Ascii", 0, {15, 3}}}},
      {"Code 39 family on keeps the ASCII choice", {28},
       {{"Barcode39Ex", 0, {0}}, {"Barcode39Ex", 1, {3}}}},
      {"Codabar with start and stop", {12, 2},
       {{"BarcodeCodabarStSp", 1, {2, 27}}, {"BarcodeCodabarEx", 0, {2}}, {"BarcodeCodabarEx", 1, {2, 12}}}},
      {"UPC and EAN pairs", {0},
       {{"BarcodeUpc", 1, {18, 13}}, {"BarcodeUpcA", 0, {13}}, {"BarcodeEan", 1, {13, 1, 2}},
        {"BarcodeUpc", 0, {1, 2}}, {"BarcodeEan", 0, {0}}}},
      {"all and none through the list itself", {3},
       {{"BarType", 23, {1, 2, 3, 4, 12, 13, 15, 18}}, {"BarType", 0, {0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderOn r(c.start);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(std::string(s.tag) + " := " + std::to_string(s.value));
      r.Tag(s.tag).SetLongValue(0, s.value);
      // The comparison includes the order, so a type that moves within the list fails here as well
      // as a missing one.
      EXPECT_EQ(r.Types(), s.types);
      EXPECT_EQ(r.driver.BarTypeCount.SDKTagLongC::GetLong(0), static_cast<long>(s.types.size()))
          << "the stored count follows the list";
    }
  }
}

// What each family switch reads for a list.
TEST(BarcodeSettingTags, SwitchesReadTheTypeList) {
  struct Case {
    std::vector<long> types;
    const char* tag;
    long reads;
  };
  // A family switch reads 1 if one member is present, while a single switch wants its own type:
  // {28} gives 1 for Barcode39Ex but 0 for Barcode39, and 13 alone is enough for BarcodeUpc.
  for (const Case& c : {Case{{3}, "Barcode39", 1}, Case{{28}, "Barcode39", 0}, Case{{28}, "Barcode39Ex", 1},
                        Case{{28}, "Barcode39Ascii", 1}, Case{{3}, "Barcode39Ascii", 0},
                        Case{{27}, "BarcodeCodabarEx", 1}, Case{{12}, "BarcodeCodabarStSp", 0},
                        Case{{13}, "BarcodeUpc", 1}, Case{{18}, "BarcodeUpc", 1}, Case{{2}, "BarcodeUpc", 0},
                        Case{{1}, "BarcodeEan", 1}, Case{{0}, "BarcodeEan", 0}, Case{{21}, "BarcodeAddon2", 1}}) {
    ReaderOn r(c.types);
    EXPECT_EQ(r.Tag(c.tag).GetLongValue(0), c.reads) << c.tag << " over " << ::testing::PrintToString(c.types);
  }
}

// Without the reader, or with the switch off, the symbology switches read
// 0 and a set leaves the list alone, whatever it holds.
TEST(BarcodeSettingTags, SwitchesFollowTheReaderAndTheMasterSwitch) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "switch off" : "no reader");
    // With the reader usable, the two sets below would turn {3, 15} into {15, 4}: Barcode39 off
    // takes out 3 and Barcode25 on appends 4. That makes an unchanged list proof that both were
    // dropped.
    ReaderOn r({3, 15});
    if (present)
      r.driver.BarcodeEnable.SDKTagLongC::SetLong(0, 0);
    else
      r.driver.Members()->m_bBarcodePresent = 0;
    EXPECT_EQ(r.driver.BarcodeEnable.GetLongValue(0), 0);
    EXPECT_EQ(r.driver.Barcode39.GetLongValue(0), 0);
    r.driver.Barcode39.SetLongValue(0, 0);
    r.driver.Barcode25.SetLongValue(0, 1);
    EXPECT_EQ(r.Types(), (std::vector<long>{3, 15}));
    EXPECT_EQ(r.driver.CreateBarcodeRequest(), nullptr) << "no types while the list is not offered";
  }
}

// Each option is offered while the setting it refines is on, and reads
// its disabled value otherwise.
TEST(BarcodeSettingTags, OptionsFollowWhatTheyRefine) {
  struct Case {
    const char* tag;
    const char* refines;
    long on;             // the value of `refines` that offers the option
    long disabledValue;  // what the option reads while not offered
  };
  // Some rows form chains: BarOutputChecksumCode25 refines BarChecksumCode25, which itself refines
  // Barcode25. The three output-checksum options that hang on a checksum switch read 1 when not
  // offered; the other options read 0.
  const Case cases[] = {
      {"BarChecksumCode25", "Barcode25", 1, 0},           {"BarOutputChecksumCode25", "BarChecksumCode25", 1, 1},
      {"BarOutputChecksumUpcA", "BarcodeUpcA", 1, 0},     {"BarOutputHeaderUpcA", "BarcodeUpcA", 1, 0},
      {"BarOutputChecksumUpcE", "BarcodeUpcE", 1, 0},     {"BarOutputHeaderUpcE", "BarcodeUpcE", 1, 0},
      {"BarChecksumCodabar", "BarcodeCodabarEx", 1, 0},   {"BarOutputChecksumCodabar", "BarChecksumCodabar", 1, 1},
      {"BarCodabarMethod", "BarChecksumCodabar", 1, 0},   {"BarChecksumCode39", "Barcode39Ex", 1, 0},
      {"BarOutputStSpCode39", "Barcode39Ex", 1, 0},       {"BarOutputChecksumCode39", "BarChecksumCode39", 1, 1},
      {"BarAddonUpc", "BarcodeUpc", 1, 0},                {"BarAddonEan", "BarcodeEan", 1, 0},
      {"BarAutoReadFront", "BarcodeEnable", 1, 0},        {"BarAutoReadBack", "BarcodeEnable", 1, 0},
      {"BarSearchCount", "BarcodeEnable", 1, 0},          {"BarSearchArea", "BarcodeEnable", 1, 0},
      {"BarSpaceEnable", "BarcodeEnable", 1, 0},          {"BarSearchOrientation", "BarcodeEnable", 1, 0},
      {"Barcode39Ascii", "Barcode39Ex", 1, 0},            {"BarcodeCodabarStSp", "BarcodeCodabarEx", 1, 0},
      {"BarSearchX", "BarSearchArea", 1, 0},              {"BarSearchY", "BarSearchArea", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " under " + c.refines);
    // The list has to satisfy the outer links of the chains, which a row does not set itself: 4
    // keeps Barcode25 on while BarChecksumCode25 is the setting being toggled. The EAN types are
    // absent, so the BarAddonEan row gets them from switching BarcodeEan on.
    ReaderOn r({3, 4, 12, 13, 18});
    SDKTagBaseC& tag = r.Tag(c.tag);
    SDKTagBaseC& refines = r.Tag(c.refines);
    // Every option holds a value other than its disabled one.
    BypassScope bypass(&r.driver);
    refines.SetLongValue(0, c.on);
    // Storing the opposite of the disabled value is what lets the last check tell a withheld
    // option from a stored one: disabled 1 stores 0, disabled 0 stores 1.
    tag.SetLongValue(0, c.disabledValue == 1 ? 0 : 1);
    const long held = tag.GetLongValue(0);
    // Bypass goes off for the checks, as IsEnabled and the values read must follow the real
    // availability, and comes back on just to change the refined setting.
    r.driver.SetBypass(false);
    EXPECT_TRUE(tag.IsEnabled());
    EXPECT_EQ(tag.GetLongValue(0), held);
    r.driver.SetBypass(true);
    refines.SetLongValue(0, 0);
    r.driver.SetBypass(false);
    EXPECT_FALSE(tag.IsEnabled());
    EXPECT_EQ(tag.GetLongValue(0), c.disabledValue);
  }
}

// A refused count leaves the list as it was: 0, -1 and 15 keep two types. A smaller valid count
// cuts from the end, so 1 turns {3, 15} into {3}. The orientation count behaves alike, with 0 and
// 3 both refused.
TEST(BarcodeSettingTags, CountsTakeOnlyValuesTheyCanHold) {
  ReaderOn r({3, 15});
  for (long v : {0L, -1L, 15L}) {
    r.driver.BarTypeCount.SetLongValue(0, v);
    EXPECT_EQ(r.driver.BarTypeCount.GetLongValue(0), 2) << v;
  }
  r.driver.BarTypeCount.SetLongValue(0, 1);
  EXPECT_EQ(r.Types(), (std::vector<long>{3}));
  for (long v : {0L, 3L}) {
    r.driver.BarOrientationCount.SetLongValue(0, v);
    EXPECT_EQ(r.driver.BarSearchOrientation.GetCount(), 1) << v;
  }
}

// The search area in whole millimetres of the page: a Letter page is
// 215.9 mm wide, 279.4 mm long.
TEST_F(StartedReader, SearchAreaLiesOnThePage) {
  SetTypes({3});
  d.BarSearchArea.SetLongValue(0, 1);
  d.BarSearchX.SetLongValue(0, 50);
  ChoicePtr xEnd = d.BarSearchXEnd.GetChoices();
  // The end starts one millimetre past the start, so 50 gives 51, and stops at the page width
  // without its fraction, 215.9 becoming 215. The start of the other axis stops at 278, one short
  // of 279, so that an end still fits behind it.
  EXPECT_EQ(xEnd->Minimum().ToLong(), 51);
  EXPECT_EQ(xEnd->Maximum().ToLong(), 215);
  EXPECT_EQ(d.BarSearchXEnd.GetDefaultLong(0), 215);
  EXPECT_EQ(d.BarSearchY.GetChoices()->Maximum().ToLong(), 278);
  d.BarSearchArea.SetLongValue(0, 0);
  // With the area off the end has a single choice, the page edge, although BarSearchX was set to
  // 50 before.
  EXPECT_EQ(tagtest::Values(*d.BarSearchXEnd.GetChoices()), (std::vector<long>{215}));
  EXPECT_EQ(d.BarSearchXEnd.GetLongValue(0), 215);
  EXPECT_EQ(d.BarSearchYEnd.GetLongValue(0), 279);
}

// On this model (0 degrees only) the combined orientation is not offered
// and reads 0 degrees; where the model reads both ways it sets both tags.
TEST(BarcodeSettingTags, CombinedOrientationSetsBothTags) {
  {
    ReaderOn r({3});
    EXPECT_FALSE(r.driver.BarSearchOrientationEx.IsEnabled());
    EXPECT_EQ(r.driver.BarSearchOrientationEx.GetLongValue(0), 1);
    EXPECT_EQ(tagtest::Values(*r.driver.BarSearchOrientation.GetChoices()), (std::vector<long>{1}));
  }
  struct Case {
    long ex;
    std::vector<long> orientations;
  };
  // 3 stands for both directions and gives two entries, 2 and 1 give one each. 7 is not a choice
  // and must leave the earlier setting standing.
  for (const Case& c : {Case{3, {1, 2}}, Case{2, {2}}, Case{1, {1}}, Case{7, {1}}}) {
    ReaderOn r({3});
    r.driver.Members()->m_Caps.barcode90Degree = 1;
    // A known value goes in first, so that after the refused 7 the expected result is 1 and not
    // whatever the driver began with.
    r.driver.BarSearchOrientationEx.SetLongValue(0, 1);
    r.driver.BarSearchOrientationEx.SetLongValue(0, c.ex);
    std::vector<long> got;
    for (int i = 0; i < r.driver.BarSearchOrientation.GetCount(); ++i)
      got.push_back(r.driver.BarSearchOrientation.GetLongValue(i));
    EXPECT_EQ(got, c.orientations) << c.ex;
    EXPECT_EQ(r.driver.BarOrientationCount.GetLongValue(0), static_cast<long>(c.orientations.size()));
    EXPECT_EQ(r.driver.BarSearchOrientationEx.GetLongValue(0), c.ex == 7 ? 1 : c.ex);
  }
}

// A change of the list or of an option leaves the chosen user preference
// behind; a set that changes nothing keeps it.
TEST(BarcodeSettingTags, ChangesDropTheChosenUserPreference) {
  struct Case {
    const char* tag;
    long value;
    bool dropped;
  };
  // Against the list {15, 3, 2}, Barcode25 adds 4 and Barcode39Ascii swaps 3 for 28, so both drop
  // the preference; Barcode128 finds 15 already there and keeps it. The 2 in the list is what
  // makes BarAddonEan available.
  for (const Case& c : {Case{"Barcode25", 1, true}, Case{"Barcode128", 1, false}, Case{"Barcode39Ascii", 1, true},
                        Case{"BarSearchCount", 2, true}, Case{"BarSearchCount", 1, false},
                        Case{"BarAddonEan", 2, true}, Case{"BarcodeEnable", 1, false}}) {
    ReaderOn r({15, 3, 2});
    r.driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    r.Tag(c.tag).SetLongValue(0, c.value);
    EXPECT_EQ(r.driver.UserPreference.SDKTagAsciiC::GetAscii().empty(), c.dropped) << c.tag;
  }
}

// The reader's request for a page: one entry per selected type with the
// options of its family, the most codes to report, the search area in
// pixels at the reader's 300 dpi and, on this model, the 0-degree search
// alone.
TEST_F(StartedReader, TheRequestCarriesTheSettings) {
  SetTypes({0});
  EXPECT_EQ(d.CreateBarcodeRequest(), nullptr) << "no type selected";
  SetTypes({3, 27, 2, 18, 4, 15});
  // The bypass lets the options be set in one go whatever their availability. It is taken off
  // before the request is built, so the block reflects the settings as normally offered.
  BypassScope bypass(&d);
  d.BarChecksumCode39.SetLongValue(0, 1);
  d.BarOutputChecksumCode39.SetLongValue(0, 0);
  d.BarOutputStSpCode39.SetLongValue(0, 1);
  d.BarChecksumCodabar.SetLongValue(0, 1);
  d.BarOutputChecksumCodabar.SetLongValue(0, 0);
  d.BarCodabarMethod.SetLongValue(0, 1);
  d.BarAddonEan.SetLongValue(0, 2);
  d.BarOutputHeaderUpcA.SetLongValue(0, 1);
  d.BarChecksumCode25.SetLongValue(0, 0);
  d.BarSearchCount.SetLongValue(0, 3);
  d.BarSearchArea.SetLongValue(0, 1);
  d.BarSearchX.SetLongValue(0, 10);
  d.BarSearchY.SetLongValue(0, 20);
  d.BarSearchXEnd.SetLongValue(0, 100);
  d.BarSearchYEnd.SetLongValue(0, 200);
  d.SetBypass(false);
  // The block goes back through FreeBarcodeRequest of the driver that made it. Holding it in a
  // unique_ptr with that deleter returns it even when an ASSERT below leaves the test early, and a
  // null result skips the deleter.
  std::unique_ptr<BarcodeRequestBlock, std::function<void(BarcodeRequestBlock*)>> block(
      d.CreateBarcodeRequest(), [this](BarcodeRequestBlock* b) { d.FreeBarcodeRequest(b); });
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->size, sizeof(BarcodeRequestBlock));
  EXPECT_EQ(block->image, nullptr);
  EXPECT_EQ(block->flags, 0x3);
  EXPECT_EQ(block->maxCount, 3);
  // Millimetres become pixels as mm * 300 / 25.4: 10 gives 118.1 and so 118, 20 gives 236, 100
  // gives 1181 and 200 gives 2362.
  EXPECT_EQ((std::vector<int32_t>{block->left, block->top, block->right, block->bottom}),
            (std::vector<int32_t>{118, 236, 1181, 2362}));
  EXPECT_EQ(block->orientation, 0x1) << "the model reads at 0 degrees only";
  struct Entry {
    int32_t type, flags, extra;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> got;
  for (int i = 0; i < block->typeCount; ++i)
    got.push_back({block->types[i].type, block->types[i].flags, block->types[i].extra});
  // Entries keep the order of the type list. The list's 27 goes out as type 12, with the
  // start-and-stop choice carried in the flags instead of the type, and 15 has no options, hence
  // two zeros.
  const std::vector<Entry> want{{3, 0x04 | 0x10, 0},      {12, 0x04 | 0x10, 7}, {2, 0x01 | 0x02 | 0x80, 0},
                                {18, 0x20, 0},     {4, 0x08, 0},         {15, 0, 0}};
  // The sizes must match before the loop, which indexes `got` by the length of `want`.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got[i] == want[i]) << i << ": " << got[i].type << " " << got[i].flags << " " << got[i].extra;
}

}  // namespace
