// The kit's tag model and dispatcher, driven through PixMain with a small
// driver of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "kit/translate.h"

namespace {

// Defines small tag classes whose ranges, lists and defaults are picked so that a snapped,
// defaulted or disabled read can be told from the stored value. One driver owns them and is made
// by CreateDriver; the fixture opens and starts it, then sends requests the way an application
// does, reaching into the driver object only for what messages cannot show. Two further drivers
// run without PixMain: one lacks needed tags, the other records what its table-file readers
// receive. The last test checks the rational arithmetic alone.
constexpr uint16_t kWindow = 1690, kLevel = 1282, kStep = 1400, kList = 1401, kRatio = 1402,
                   kText = 1403, kGated = 1404;

struct WindowC final : SDKTagLongC {
  WindowC() : SDKTagLongC({"Window", kWindow, false, true, 0x8034, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(-2, 2, 1, 0); }
};
// The TagIndex::Window entry gives this tag separate values for separate windows; the other test
// tags use None and keep one value. Its default of 128 marks a window that no write has reached.
struct LevelC final : SDKTagLongC {
  LevelC() : SDKTagLongC({"Level", kLevel, true, true, 0, TagIndex::Window}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(0, 255, 1, 128); }
};
// From 0 to 100 in steps of 5 there are 21 choices, so a stored 17 lies between two of them and
// shows the snapping.
struct StepC final : SDKTagLongC {
  StepC() : SDKTagLongC({"Step", kStep, true, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(0, 100, 5, 50); }
};
// The gap between 0 and 3 matters: a stored 2 is no item, and it reads as the default 0, not as
// the nearer 3.
struct ListC final : SDKTagLongC {
  ListC() : SDKTagLongC({"List", kList, true, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override {
    return std::make_unique<SDKChoiceListLongC>(
        std::vector<LongItem>{{0, "Automatic"}, {3, "Feeder"}, {4, "Duplex"}}, 0);
  }
};
struct RatioC final : SDKTagRatC {
  RatioC() : SDKTagRatC({"Ratio", kRatio, true, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override {
    return std::make_unique<SDKChoiceRangeC>(SDKRatC(1, 2), SDKRatC(10), SDKRatC(1, 2),
                                             SDKRatC(1));
  }
};
// The default is the second item, so a fallback to the default cannot be mistaken for a fallback
// to the first item.
struct TextC final : SDKTagAsciiC {
  TextC() : SDKTagAsciiC({"Text", kText, true, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override {
    return std::make_unique<SDKChoiceListAsciiC>(std::vector<std::string>{"Letter", "A4"}, "A4");
  }
};
// Disabled reads give 7 while the default is 1, so a test can tell which of the two sources
// answered. The flag starts false and is switched directly by the test.
struct GatedC final : SDKTagLongC {
  GatedC() : SDKTagLongC({"Gated", kGated, true, true, 0, TagIndex::None}) {}
  bool enabled = false;
  bool IsEnabled() override { return enabled; }
  long GetDisabledLong() override { return 7; }
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(0, 9, 1, 1); }
};
// By name only.
struct HiddenC final : SDKTagLongC {
  HiddenC() : SDKTagLongC({"Hidden", 0, false, true, 0, TagIndex::None}) {}
};

// A driver with the tags the kit needs to start, and a few to test with.
struct TestDriver final : SDKDriverBaseC {
  WindowC window;
  LevelC level;
  StepC step;
  ListC list;
  RatioC ratio;
  TextC text;
  GatedC gated;
  HiddenC hidden;
  std::vector<std::unique_ptr<SDKTagBaseC>> required;
  TestDriver() {
    struct Plain final : SDKTagLongC {
      explicit Plain(const TagRow& row) : SDKTagLongC(row) {}
    };
    for (uint16_t n : {256, 257, 258, 259, 262, 277, 282, 283, 286, 287, 1281, 1294})
      required.push_back(std::make_unique<Plain>(TagRow{"Std", n, false, true, 0, TagIndex::None}));
    for (const char* name : {"Mode", "Units", "XPositionInch", "YPositionInch", "ImageWidthInch",
                             "ImageLengthInch", "BrightnessAuto", "BrightnessManual",
                             "ContrastAuto", "ContrastManual"})
      required.push_back(std::make_unique<Plain>(TagRow{name, 0, false, true, 0, TagIndex::None}));
  }
  bool SupportsMultiWindow() override { return true; }
};

}  // namespace

// Stands outside the unnamed namespace because it needs external linkage; inside, no other
// translation unit could call it.
SDKDriverBaseC* CreateDriver() { return new TestDriver; }

namespace {

class KitTest : public ::testing::Test {
 protected:
  // The order is open, new driver, start driver. A failed ASSERT here makes gtest skip the test
  // body but still run TearDown.
  void SetUp() override {
    ASSERT_EQ(PixMain(&inst, PIX_DRV_OPEN, 0, nullptr), 0);
    ASSERT_EQ(Send(PIX_DRV_NDRIVER, 0, nullptr), 0);
    ASSERT_EQ(Send(PIX_DRV_SDRIVER, 0, nullptr), 0);
  }
  void TearDown() override { EXPECT_EQ(PixMain(&inst, PIX_DRV_CLOSE, 0, nullptr), 0); }
  // The cast is unchecked. It holds because CreateDriver above makes nothing but a TestDriver, and
  // only after the open request has filled inst.
  TestDriver& D() { return *static_cast<TestDriver*>(inst.driver); }
  int32_t Send(uint16_t msg, uint32_t value, void* ptr) {
    return PixMain(&inst, msg, value, ptr);
  }
  long Get(uint16_t tag, uint16_t index = 0) {
    // No test tag has -999 among its choices, so a request that leaves the variable untouched
    // fails the caller's comparison.
    long v = -999;
    EXPECT_EQ(Send(PIX_TAG_GET_LONG, PixTagValue(tag, index), &v), 0);
    return v;
  }
  void Set(uint16_t tag, long v) { EXPECT_EQ(Send(PIX_TAG_SET_LONG, PixTagValue(tag), &v), 0); }
  PixInstance inst;
};

TEST_F(KitTest, RegistryKeepsConstructionOrderAndEnumeratesNumberedTags) {
  // 8 members plus 12 numbered and 10 named tags from the constructor body.
  ASSERT_EQ(D().TagCount(), 8u + 22u);
  EXPECT_STREQ(D().TagAt(0)->GetName(), "Window");
  EXPECT_STREQ(D().TagAt(7)->GetName(), "Hidden");
  std::vector<long> numbers;
  for (uint16_t i = 0;; ++i) {
    long n = 0;
    // With tag number 0, the index asks for the number of the i-th numbered tag; -4501 marks the
    // end of the walk.
    int32_t r = Send(PIX_TAG_GET_LONG, PixTagValue(0, i), &n);
    if (r != 0) {
      EXPECT_EQ(r, -4501);
      break;
    }
    numbers.push_back(n);
  }
  ASSERT_EQ(numbers.size(), 7u + 12u);  // the unnumbered tags are skipped
  EXPECT_EQ(numbers[0], kWindow);
  EXPECT_EQ(numbers[6], kGated);
  // Name lookup ignores case, and it is how a tag with number 0 is reached.
  EXPECT_EQ(D().FindTagByName("hIdDeN"), &D().hidden);
}

TEST_F(KitTest, UnknownTagsAndNullPointersAreRefusedWithoutChange) {
  long v = 0;
  EXPECT_EQ(Send(PIX_TAG_GET_LONG, PixTagValue(999), &v), -4502);
  // This request answers through its return value, so the null pointer is not what is refused
  // here.
  EXPECT_EQ(Send(PIX_TAG_GET_TWAIN, PixTagValue(999), nullptr), -4502);
  EXPECT_EQ(Send(PIX_CHOICE_GET_COUNT, PixTagValue(999), &v), -4502);
  v = 5;
  EXPECT_EQ(Send(PIX_TAG_SET_LONG, PixTagValue(999), &v), 0);  // a set of nothing does nothing
  EXPECT_EQ(Send(PIX_TAG_GET_LONG, PixTagValue(kLevel), nullptr), PIX_ERR_UNKNOWN);
  EXPECT_EQ(Send(PIX_TAG_SET_LONG, PixTagValue(kLevel), nullptr), PIX_ERR_UNKNOWN);
  EXPECT_EQ(Get(kLevel), 128);
  EXPECT_EQ(Send(0x7777, 0, nullptr), 0);
}

TEST_F(KitTest, AValueOfTheWrongTypeChangesNothing) {
  // 35 is a multiple of 5, so snapping cannot blur the check that the value stayed.
  Set(kStep, 35);
  PixRational r{7, 1};
  EXPECT_EQ(Send(PIX_TAG_SET_RATIONAL, PixTagValue(kStep), &r), 0);
  EXPECT_EQ(Get(kStep), 35);
  long v = 3;
  EXPECT_EQ(Send(PIX_TAG_SET_LONG, PixTagValue(kText), &v), 0);
  char buf[8];
  PixText text{buf, sizeof buf};
  EXPECT_EQ(Send(PIX_TAG_GET_ASCII, PixTagValue(kText), &text), 0);
  EXPECT_STREQ(buf, "A4");
  // r still holds 7/1 from above, so reading 1/1 proves that the request wrote both fields.
  EXPECT_EQ(Send(PIX_TAG_GET_RATIONAL, PixTagValue(kText), &r), 0);
  EXPECT_EQ(r.numerator, 1);  // a text tag reads as 1/1 through the rational entry
  EXPECT_EQ(r.denominator, 1);
}

TEST_F(KitTest, WindowIndexedValues) {
  // At window 0 a write reaches windows 1 and -1 only; reads see window 1.
  Set(kLevel, 10);
  // Setting Window selects which of Level's values the following reads see, so the order of Set
  // and Get matters throughout this test.
  for (long w : {1, -1}) {
    Set(kWindow, w);
    EXPECT_EQ(Get(kLevel), 10) << w;
  }
  for (long w : {2, -2}) {
    Set(kWindow, w);
    EXPECT_EQ(Get(kLevel), 128) << w;
  }
  // At window 2 a write changes window 2 only.
  Set(kWindow, 2);
  Set(kLevel, 20);
  Set(kWindow, 1);
  EXPECT_EQ(Get(kLevel), 10);
  // An application's set at window 1 also sets window -1; Window stays 1.
  Set(kLevel, 30);
  // Writing the value to window -1 as well must not leave the Window tag moved.
  EXPECT_EQ(Get(kWindow), 1);
  Set(kWindow, -1);
  EXPECT_EQ(Get(kLevel), 30);
  Set(kWindow, 0);
  EXPECT_EQ(Get(kLevel), 30);
  // A tag that is not window-indexed has one value for all windows.
  Set(kStep, 40);
  Set(kWindow, -2);
  EXPECT_EQ(Get(kStep), 40);
  EXPECT_TRUE(D().step.IsOutsideWindow());
}

TEST_F(KitTest, ValuesSnapToTheirChoicesWhenRead) {
  struct Case {
    uint16_t tag;
    long stored, read;
  };
  // In a range the nearest step wins: 17 is 2 from 15 and 3 from 20, so it reads 15, while 18
  // reads 20. Values beyond an end read as that end. In a list, a value that is no item reads as
  // the default.
  for (Case c : {Case{kStep, 17, 15}, Case{kStep, 18, 20}, Case{kStep, -1, 0},
                 Case{kStep, 200, 100}, Case{kList, 3, 3}, Case{kList, 2, 0}}) {
    Set(c.tag, c.stored);
    EXPECT_EQ(Get(c.tag), c.read) << c.tag << " " << c.stored;
  }
  // The stored value itself is kept: the class's own read still sees it.
  EXPECT_EQ(D().list.GetLong(0), 2);

  // 1.75 is exactly halfway between 1.5 and 2, so this also fixes that a tie goes to the upper
  // step.
  PixRational r{7, 4};  // 1.75 in 0.5..10 step 1/2 reads 2
  EXPECT_EQ(Send(PIX_TAG_SET_RATIONAL, PixTagValue(kRatio), &r), 0);
  PixRational out{};
  EXPECT_EQ(Send(PIX_TAG_GET_RATIONAL, PixTagValue(kRatio), &out), 0);
  EXPECT_EQ(out.numerator, 2);
  EXPECT_EQ(out.denominator, 1);
}

TEST_F(KitTest, ChoicesAndTextForms) {
  int16_t count = 0;
  long v = 0;
  char buf[32];
  PixText text{buf, sizeof buf};
  // The count goes into an int16_t, while the other numeric requests here fill a long; a caller
  // must pass the matching type.
  EXPECT_EQ(Send(PIX_CHOICE_GET_COUNT, PixTagValue(kStep), &count), 0);
  EXPECT_EQ(count, 21);
  EXPECT_EQ(Send(PIX_CHOICE_GET_FLAGS, PixTagValue(kStep), &v), 0);
  EXPECT_EQ(v, PIX_CHOICE_FLAG_RANGE);
  // PIX_CHOICE_INDEX_MAX takes the place of a position and asks for the upper end. An ordinary
  // index counts steps from the minimum, so 3 gives 0 + 3 * 5 = 15.
  EXPECT_EQ(Send(PIX_CHOICE_GET_LONG, PixTagValue(kStep, PIX_CHOICE_INDEX_MAX), &v), 0);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(Send(PIX_CHOICE_GET_LONG, PixTagValue(kStep, 3), &v), 0);
  EXPECT_EQ(v, 15);
  EXPECT_EQ(Send(PIX_CHOICE_GET_ASCII, PixTagValue(kList, 2), &text), 0);
  EXPECT_STREQ(buf, "Duplex");
  Set(kList, 3);
  EXPECT_EQ(Send(PIX_TAG_GET_ASCII, PixTagValue(kList), &text), 0);
  EXPECT_STREQ(buf, "Feeder");
  // Setting text takes a bare string, unlike reading, which takes a PixText with buffer and size.
  // The item's name is turned into its value, here 4. The const_cast relies on the request not
  // writing to the literal.
  EXPECT_EQ(Send(PIX_TAG_SET_ASCII, PixTagValue(kList), const_cast<char*>("Duplex")), 0);
  EXPECT_EQ(Get(kList), 4);
  EXPECT_EQ(Send(PIX_TAG_SET_ASCII, PixTagValue(kText), const_cast<char*>("Legal")), 0);
  EXPECT_EQ(Send(PIX_TAG_GET_ASCII, PixTagValue(kText), &text), 0);
  EXPECT_STREQ(buf, "A4");  // outside the list: reads as the list's default
  // Counts the terminator and measures the value as read: "A4" needs 3, where the stored "Legal"
  // would need 6.
  EXPECT_EQ(Send(PIX_TAG_GET_LENGTH, PixTagValue(kText), &v), 0);
  EXPECT_EQ(v, 3);
  // Room for 2 bytes leaves one character and the terminator; the text is cut and the request
  // still answers 0.
  PixText tiny{buf, 2};
  EXPECT_EQ(Send(PIX_TAG_GET_ASCII, PixTagValue(kList), &tiny), 0);
  EXPECT_STREQ(buf, "D");
  kit::SetCurrentLanguage(1031);
  // The translation is looked up by the item's own text, so only the displayed form changes.
  kit::AddTranslation(1031, "Duplex", "Duplex (beidseitig)");
  EXPECT_EQ(Send(PIX_CHOICE_GET_ASCII, PixTagValue(kList, 2), &text), 0);
  EXPECT_STREQ(buf, "Duplex (beidseitig)");
  // The language is set through a free function, not through the instance under test, so it is put
  // back here by hand.
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  EXPECT_EQ(Send(PIX_TAG_GET_TYPE, PixTagValue(kRatio), &v), 0);
  EXPECT_EQ(v, PIX_TYPE_RATIONAL);
  EXPECT_EQ(Send(PIX_TAG_GET_TWAIN, PixTagValue(kWindow), nullptr), 0x8034);
  EXPECT_EQ(Send(PIX_TAG_GET_TWAIN, PixTagValue(kLevel), nullptr), 0);
}

TEST_F(KitTest, DisabledTagsAnswerTheirDisabledValueUnlessBypassed) {
  int16_t count = 0;
  long v = 0;
  EXPECT_EQ(Get(kGated), 7);
  Set(kGated, 3);  // ignored
  // A disabled tag offers a single choice, its disabled value.
  EXPECT_EQ(Send(PIX_CHOICE_GET_COUNT, PixTagValue(kGated), &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Send(PIX_CHOICE_GET_LONG, PixTagValue(kGated), &v), 0);
  EXPECT_EQ(v, 7);
  {
    // While the scope lives, reads and writes reach the stored value although the tag is disabled.
    // Reading 1 and not 3 proves that the earlier Set was dropped. The block ends the bypass
    // before the tag is enabled, so the final 4 comes through the normal path.
    BypassScope bypass(&D());
    EXPECT_EQ(D().gated.GetLongValue(0), 1);  // its default, set at start
    D().gated.SetLongValue(0, 4);
  }
  D().gated.enabled = true;
  EXPECT_EQ(Get(kGated), 4);
}

TEST_F(KitTest, DefaultsSavedValuesAndBanks) {
  Set(kStep, 35);
  // Tag number 0 addresses all tags in the save, restore and default requests.
  EXPECT_EQ(Send(PIX_TAG_SAVE_VALUE, PixTagValue(0), nullptr), 0);
  Set(kStep, 90);
  EXPECT_EQ(Send(PIX_TAG_RESTORE_VALUE, PixTagValue(kStep), nullptr), 0);
  EXPECT_EQ(Get(kStep), 35);
  // Restoring uses up the saved value, so a second restore, or a flush, finds nothing and answers
  // -4501.
  EXPECT_EQ(Send(PIX_TAG_RESTORE_VALUE, PixTagValue(kStep), nullptr), -4501);
  EXPECT_EQ(Send(PIX_TAG_FLUSH_VALUE, PixTagValue(kStep), nullptr), -4501);
  EXPECT_EQ(Send(PIX_TAG_RESTORE_VALUE, PixTagValue(0), nullptr), 0);  // errors of single tags ignored
  long v = 0;
  EXPECT_EQ(Send(PIX_TAG_GET_LONG_DEF, PixTagValue(kStep), &v), 0);
  EXPECT_EQ(v, 50);
  EXPECT_EQ(Send(PIX_TAG_SET_DEFAULT, PixTagValue(0), nullptr), 0);
  EXPECT_EQ(Get(kStep), 50);

  // The scan thread reads a frozen copy while the application changes it.
  Set(kStep, 25);
  long seen = 0;
  std::thread scan([&] {
    // Called on the scan thread itself, since the bank belongs to the calling thread: the 60
    // written next is seen there, while the application keeps its 25.
    D().BeginScanBank();
    Set(kStep, 60);  // the scan thread writes its own bank
    seen = D().step.GetLongValue(0);
  });
  // The join also makes the plain variable seen readable here without a lock.
  scan.join();
  EXPECT_EQ(seen, 60);
  EXPECT_EQ(Get(kStep), 25);
  // Ending the bank drops the scan thread's 60 and does not copy it back.
  D().EndScanBank();
  EXPECT_EQ(Get(kStep), 25);
}

TEST(KitStart, FailsWithoutTheTagsTheKitNeeds) {
  struct Bare final : SDKDriverBaseC {
    WindowC window;
  } bare;
  // EXPECT_THROW checks only the type, so the inner handler compares the code and throws it on for
  // the outer check.
  EXPECT_THROW(
      {
        try {
          bare.StartDriver();
        } catch (int code) {
          EXPECT_EQ(code, -4502);
          throw;
        }
      },
      int);
}

// The table-file requests name the table tag; the kit finds its size tags
// by number below it and hands all of them to the driver's reader.
struct TableFileDriver final : SDKDriverBaseC {
  struct Plain final : SDKTagLongC {
    explicit Plain(const TagRow& row) : SDKTagLongC(row) {}
  };
  WindowC window;
  std::vector<std::unique_ptr<SDKTagBaseC>> tags;
  // One record per reader call. A gamma table's only size tag is kept in width with height left
  // null, and dither tells which reader ran. The pointers refer to tags the driver owns.
  struct Call {
    SDKTagBaseC* table = nullptr;
    SDKTagBaseC* height = nullptr;
    SDKTagBaseC* width = nullptr;
    bool dither = false;
  };
  std::vector<Call> calls;
  // Both readers return this, so a test can make them refuse.
  int answer = 0;
  TableFileDriver() {
    // The numbers encode the search: a size or width lies 16 below its table (2016 and 2000, 3048
    // and 3032), a height 48 below (3048 and 3000). For 4000 neither 3984 nor 3952 exists.
    for (uint16_t n : {256, 257, 258, 259, 262, 277, 282, 283, 286, 287, 1281, 1282, 1294,
                       // a gamma table and its size; a dither pattern, its width and height
                       2016, 2000, 3048, 3032, 3000, 4000})
      tags.push_back(std::make_unique<Plain>(TagRow{"Std", n, false, true, 0, TagIndex::None}));
    for (const char* name : {"Mode", "Units", "XPositionInch", "YPositionInch", "ImageWidthInch",
                             "ImageLengthInch", "BrightnessAuto", "BrightnessManual",
                             "ContrastAuto", "ContrastManual"})
      tags.push_back(std::make_unique<Plain>(TagRow{name, 0, false, true, 0, TagIndex::None}));
  }
  // The table comes as a reference because a missing one never gets this far; the size is a
  // pointer and may be null.
  int ReadGammaTableFile(SDKTagBaseC& table, SDKTagBaseC* size, ui::WindowId) override {
    calls.push_back({&table, nullptr, size, false});
    return answer;
  }
  int ReadDitherPatternFile(SDKTagBaseC& pattern, SDKTagBaseC* height, SDKTagBaseC* width,
                            ui::WindowId) override {
    calls.push_back({&pattern, height, width, true});
    return answer;
  }
};

TEST(KitTableFiles, TheRequestsHandTheTableAndItsSizeTagsToTheDriversReader) {
  TableFileDriver d;
  // No PixMain here, so the test itself calls the two start steps, in this order, before sending
  // messages.
  d.NewDriver();
  d.StartDriver();
  struct Case {
    uint16_t message, number, size, height;  // 0: no such tag
    bool dither;
  } cases[] = {
      {PIX_DRV_READGAMMAFILE, 2016, 2000, 0, false},
      {PIX_DRV_READDITHERFILE, 3048, 3032, 3000, true},
      // Size tags that are not there are handed on as none.
      {PIX_DRV_READDITHERFILE, 4000, 0, 0, true},
      {PIX_DRV_READGAMMAFILE, 4000, 0, 0, false},
      // Numbers below 16 and 48 have no size tags to find.
      {PIX_DRV_READDITHERFILE, 256, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Cleared for each case, so the size check below proves exactly one reader call per request.
    d.calls.clear();
    EXPECT_EQ(d.HandleMessage(nullptr, c.message, PixTagValue(c.number), nullptr), 0);
    ASSERT_EQ(d.calls.size(), 1u);
    EXPECT_EQ(d.calls[0].dither, c.dither);
    EXPECT_EQ(d.calls[0].table, d.FindTag(c.number));
    EXPECT_EQ(d.calls[0].width, c.size ? d.FindTag(c.size) : nullptr);
    EXPECT_EQ(d.calls[0].height, c.height ? d.FindTag(c.height) : nullptr);
  }
  // A table tag that is not there reads nothing; the reader's refusal is
  // the answer.
  d.calls.clear();
  EXPECT_EQ(d.HandleMessage(nullptr, PIX_DRV_READDITHERFILE, PixTagValue(3049), nullptr), PIX_ERR_NOTAG);
  EXPECT_TRUE(d.calls.empty());
  d.answer = PIX_ERR_CANCEL;
  EXPECT_EQ(d.HandleMessage(nullptr, PIX_DRV_READGAMMAFILE, PixTagValue(2016), nullptr), PIX_ERR_CANCEL);
  // The kit has no reader of its own.
  SDKTagBaseC& table = *d.FindTag(2016);
  // The qualified name bypasses the override and runs the base class's reader, which throws an
  // int.
  EXPECT_THROW(d.SDKDriverBaseC::ReadGammaTableFile(table, nullptr, 0), int);
  EXPECT_THROW(d.SDKDriverBaseC::ReadDitherPatternFile(table, nullptr, nullptr, 0), int);
}

TEST(SDKRat, ReducesAndKeepsItsArithmeticInRange) {
  SDKRatC a(300, 600);
  EXPECT_EQ(a.Numerator(), 1);
  EXPECT_EQ(a.Denominator(), 2);
  // 30000000 is divided by ten twice to reach 300000, and the numerator 1 becomes 0 on the way:
  // very small values collapse to zero.
  SDKRatC big(1, 30000000);  // denominators above 1000000 lose tens
  EXPECT_EQ(big.Denominator(), 300000);
  EXPECT_EQ(big.Numerator(), 0);
  // The sign moves to the numerator, so the denominator stays positive.
  SDKRatC neg(3, -6);
  EXPECT_EQ(neg.Numerator(), -1);
  EXPECT_EQ(neg.Denominator(), 2);
  SDKRatC sum = SDKRatC(1, 3) + SDKRatC(1, 6);
  EXPECT_EQ(sum.Numerator(), 1);
  EXPECT_EQ(sum.Denominator(), 2);
  // The exact value is 10000000000/21, about 476190476, and its numerator does not fit 32 bits.
  // Halving costs precision, hence the wide bounds: halving both parts three times, for instance,
  // gives 1250000000/2 = 625000000.
  SDKRatC product = SDKRatC(100000, 3) * SDKRatC(100000, 7);  // halved until it fits
  EXPECT_GT(product.ToLong(), 400000000);
  EXPECT_LT(product.ToLong(), 700000000);
  EXPECT_EQ(SDKRatC(7, 2).ToLong(), 3);
  // Conversion cuts toward zero, so -3.5 gives -3 and not -4.
  EXPECT_EQ(SDKRatC(-7, 2).ToLong(), -3);
  EXPECT_TRUE(SDKRatC(2, 4) == SDKRatC(1, 2));
}

}  // namespace
