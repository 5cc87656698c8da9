// Operations across windows and across the registered tags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings_test_support.h"
#include "settings/TagValueList.h"

namespace {

using settingstest::Contains;
using settingstest::TraceTexts;

// Fixture for the five windows: 1 and 2 are the front, -1 and -2 the back, and 0 is the main
// window whose settings can be spread over the others.
class WindowOperations : public settingstest::DriverTest {
 protected:
  // SubWindowCount is window-indexed whatever the model.
  long At(long window) { return LongAt(d.SubWindowCount, window); }
  void ClearAll() {
    for (long w = -2; w <= 2; ++w) SetLongAt(d.SubWindowCount, w, 0);
  }
};

TEST_F(WindowOperations, MainWindowSetReachesTheWindowsOfTheScope) {
  struct Case {
    int scope;
    long expected[5];  // windows -2, -1, 0, 1, 2
  };
  // The last argument picks the windows a set in the main window reaches: 0 takes all five, 1 the
  // front, 2 the back, and 3 both sides without window 0 itself.
  for (const Case& c : {Case{0, {7, 7, 7, 7, 7}}, Case{1, {0, 0, 0, 7, 7}},
                        Case{2, {7, 7, 0, 0, 0}}, Case{3, {7, 7, 0, 7, 7}}}) {
    ClearAll();
    d.SetLongForWindowsRaw(d.SubWindowCount, 0, 7, c.scope);
    EXPECT_EQ(d.CurrentWindow(), 0);
    for (long w = -2; w <= 2; ++w) EXPECT_EQ(At(w), c.expected[w + 2]) << c.scope << " " << w;
  }
}

TEST_F(WindowOperations, SubWindowSetChangesThatWindowOnly) {
  ClearAll();
  d.SelectWindow(2);
  // With a sub-window selected no scope is given and nothing spreads: only window 2 takes the 5.
  d.SetLongForWindowsRaw(d.SubWindowCount, 0, 5);
  EXPECT_EQ(d.CurrentWindow(), 2);
  for (long w = -2; w <= 2; ++w) EXPECT_EQ(At(w), w == 2 ? 5 : 0) << w;
}

TEST_F(WindowOperations, EverySetKindGoesThroughTheWindowLoop) {
  d.SetRatForWindows(d.XResolution, 0, SDKRatC(240, 1), 2);
  d.SetAsciiForWindowsRaw(d.Dither, "back text", 2);
  for (long w = -2; w <= 2; ++w) {
    d.SelectWindow(w);
    // Compares in both directions: the back windows must have the new value, and the others must
    // not.
    EXPECT_EQ(d.XResolution.GetRat(0) == SDKRatC(240, 1), w < 0) << w;
    EXPECT_EQ(d.Dither.GetAscii() == "back text", w < 0) << w;
  }
}

TEST_F(WindowOperations, FrontAndBackCounterpartsOfTheCurrentWindow) {
  const struct {
    long window;
    int front, back;
  } cases[] = {{0, 1, -1}, {1, 1, -1}, {2, 2, -2}, {-1, 1, -1}, {-2, 2, -2}};
  // The sign gives the side and the number the position, so window -2 has 2 as its front
  // counterpart. Window 0 counts as the first window of either side. For a tag that is not
  // window-indexed, such as PageSize, both answers are 0.
  for (const auto& c : cases) {
    d.SelectWindow(c.window);
    EXPECT_EQ(d.GetFrontWindow(d.SubWindowCount), c.front) << c.window;
    EXPECT_EQ(d.GetBackWindow(d.SubWindowCount), c.back) << c.window;
    EXPECT_EQ(d.GetFrontWindow(d.PageSize), 0);
    EXPECT_EQ(d.GetBackWindow(d.PageSize), 0);
  }
}

TEST_F(WindowOperations, SwapExchangesEveryWindowIndexedValueOfTheTwoWindows) {
  SetWriteLog(1);
  // A text the tag offers for every window, different for 1 and -1.
  ChoicePtr dithers = d.Dither.BuildChoices();
  ASSERT_GE(dithers->ListSize(), 2u);
  auto dither = [&](long w) { return dithers->GetAscii(w == -1 ? 1 : 0); };
  for (long w = -2; w <= 2; ++w) {
    SetLongAt(d.SubWindowCount, w, 0);
    // Window 1 gets 101 and window -1 gets 99, so after the swap they must hold 99 and 101. The
    // resolutions, 100 to 500 in steps of 100, work the same way.
    SetLongAt(d.BrightnessManual, w, 100 + w);
    d.SelectWindow(w);
    d.XResolution.SetRat(0, SDKRatC(static_cast<int32_t>(300 + 100 * w), 1));
    d.Dither.SetAscii(dither(w));
  }
  d.PageSize.SDKTagAsciiC::SetAscii("not indexed");
  // A window that takes no part in the swap is selected, to show that the selection is restored
  // afterwards.
  d.SelectWindow(2);
  EXPECT_EQ(d.SwapWindows(1, -1), 0);
  EXPECT_EQ(d.CurrentWindow(), 2);
  EXPECT_FALSE(d.Bypass());
  for (long w = -2; w <= 2; ++w) {
    // The window whose old value is expected in w: 1 and -1 trade places, the rest keep their own.
    const long from = w == 1 ? -1 : w == -1 ? 1 : w;
    EXPECT_EQ(LongAt(d.BrightnessManual, w), 100 + from) << w;
    d.SelectWindow(w);
    EXPECT_EQ(d.XResolution.GetRat(0), SDKRatC(static_cast<int32_t>(300 + 100 * from), 1)) << w;
    // Window 0 shows the front window's text, which the swap changed.
    if (w != 0) {
      EXPECT_EQ(d.Dither.GetAsciiValue(), dither(from)) << w;
    }
  }
  EXPECT_EQ(d.PageSize.SDKTagAsciiC::GetAscii(), "not indexed");
  const auto lines = TraceTexts();
  EXPECT_TRUE(Contains(lines, "SwapWindows(1, -1)"));
  EXPECT_TRUE(Contains(lines, "Tag values of Window 1 are"));
  EXPECT_TRUE(Contains(lines, "Tag values of Window -1 are"));
  // 101 is what window 1 held before the swap, 100 + 1.
  EXPECT_TRUE(Contains(lines, "  BrightnessManual=101"));
  EXPECT_TRUE(Contains(lines, "  Dither=\"" + dither(-1) + "\""));
  EXPECT_TRUE(Contains(lines, "SwapWindows end"));
}

TEST_F(WindowOperations, SwapOnASingleWindowModelDoesNothing) {
  SetWriteLog(1);
  // With one window on each side there is nothing to exchange. The call still answers 0, but it
  // leaves the values alone and writes nothing to the trace.
  d.Members()->m_Caps.frontWindowLimit = d.Members()->m_Caps.backWindowLimit = 1;
  SetLongAt(d.BrightnessManual, 1, 10);
  SetLongAt(d.BrightnessManual, -1, 20);
  EXPECT_EQ(d.SwapWindows(1, -1), 0);
  EXPECT_EQ(LongAt(d.BrightnessManual, 1), 10);
  EXPECT_EQ(LongAt(d.BrightnessManual, -1), 20);
  for (const std::string& line : TraceTexts()) EXPECT_EQ(line.find("SwapWindows"), std::string::npos);
}

TEST_F(WindowOperations, DumpWritesOneLinePerValueOnlyWhileTheTraceIsOn) {
  TagValueList list;
  // One node is refilled for each entry, which works because Append stores a copy. Fields of
  // earlier entries stay behind, so the third node still has 77 and 1/3 in it; the dump picks the
  // field by the type of the tag and prints only the text.
  TagValueNode node;
  node.tag = &d.BrightnessManual;
  node.longValue = 77;
  list.Append(node);
  node.tag = &d.XResolution;
  node.ratValue = SDKRatC(1, 3);
  list.Append(node);
  node.tag = &d.Dither;
  node.text = "text";
  list.Append(node);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(d.DumpTagValues(list), 0);
  SetWriteLog(1);
  EXPECT_EQ(d.DumpTagValues(list), 3);
  EXPECT_EQ(TraceTexts(),
            (std::vector<std::string>{"  BrightnessManual=77", "  XResolution=1/3", "  Dither=\"text\""}));
}

TEST_F(WindowOperations, CollectAndApplyWalkTheRegistryWithTheFilter) {
  TagValueList all, indexed;
  const int allCount = d.CollectTagValues(all, false);
  const int indexedCount = d.CollectTagValues(indexed, true);
  EXPECT_EQ(allCount, static_cast<int>(d.TagCount()));
  EXPECT_EQ(indexedCount, d.GetWindowIndexedTags(nullptr, false));
  // The list holds all tags, but with the filter on only the window-indexed ones are applied, so
  // the count equals that of the filtered collection.
  EXPECT_EQ(d.ApplyTagValues(all, true), indexedCount);
}

TEST_F(WindowOperations, WindowIndexedTagsAreListedWithOrWithoutTheirNumbers) {
  const int all = d.GetWindowIndexedTags(nullptr, false);
  const int marked = d.GetWindowIndexedTags(nullptr, true);
  ASSERT_GT(marked, 0);
  ASSERT_LT(marked, all) << "some window-indexed tags have no ISIS number";
  // A call with a null array only counts, and that count sizes the array for the real call. The
  // second filling reuses the array and writes just the first entries, which is why the last loop
  // stops at marked.
  std::vector<SDKTagBaseC*> tags(all);
  EXPECT_EQ(d.GetWindowIndexedTags(tags.data(), false), all);
  for (SDKTagBaseC* tag : tags) EXPECT_TRUE(tag->IsWindowIndexed()) << tag->GetName();
  EXPECT_EQ(d.GetWindowIndexedTags(tags.data(), true), marked);
  for (int i = 0; i < marked; ++i) EXPECT_NE(tags[i]->GetNumber(), 0) << tags[i]->GetName();
}

TEST_F(WindowOperations, TagNamesComeFromTheMakersTableElseFromThePanelLibrary) {
  char name[64];
  EXPECT_EQ(d.GetTagName(0x1062, name, sizeof name, 0), 26);
  EXPECT_STREQ(name, "TAG_TOV_FILTER_CROP_METHOD");
  // A null buffer asks for the size: 26 characters and the terminator make 27. With a buffer the
  // answer is the number of characters written, so a buffer of 8 gives 7 and a name cut to
  // "TAG_TQ_".
  EXPECT_EQ(d.GetTagName(0x1062, nullptr, 0, 0), 27) << "the size needed counts the terminator";
  EXPECT_EQ(d.GetTagName(0x879, name, 8, 0), 7);
  EXPECT_STREQ(name, "TAG_TQ_");
  EXPECT_EQ(d.GetTagName(0x700, name, sizeof name, 0), 22);
  EXPECT_STREQ(name, "TAG_TOV_AUTOSTARTDELAY");
  // Gaps of the table go to the panel library.
  for (int32_t number : {0x70a, 0x855, 0x12345}) {
    // Both buffers start zeroed, so they can be compared as texts even if a number has no name and
    // nothing is written.
    char expected[64] = {}, got[64] = {};
    const int answer = d.Members()->m_PanelLog.ConstantString(number, expected, sizeof expected, 2, 0);
    EXPECT_EQ(d.GetTagName(number, got, sizeof got, 0), answer) << number;
    EXPECT_STREQ(got, expected);
  }
}

TEST_F(WindowOperations, BrightnessAndContrastGoIntoEveryWindowFromTheStoredSides) {
  d.BrightnessManualFront.SetLong(0, 150);
  d.BrightnessManualBack.SetLong(0, 40);
  d.BrightnessAutoFront.SetLong(0, 1);
  d.ContrastManualUser.SetLong(0, 3);
  d.ContrastAutoUser.SetLong(0, 1);
  // The values as the tags answer them: the back its own level only while
  // it is separate.
  const long front = d.BrightnessManualFront.GetLongValue(0);
  // The back has to be separate before its level is read, or the tag would not answer its own 40.
  d.BrightnessBackEnabled.SetLong(0, 1);
  const long back = d.BrightnessManualBack.GetLongValue(0);
  const long contrast = d.ContrastManualUser.GetLongValue(0);
  const long contrastAuto = d.ContrastAutoUser.GetLongValue(0);
  ASSERT_NE(front, back);
  // The separate back comes first, so the second round finds the back level in the back windows
  // and has to replace it with the front's.
  for (long backEnabled : {1, 0}) {
    d.BrightnessBackEnabled.SetLong(0, backEnabled);
    d.SelectWindow(2);
    d.PutBrightnessContrastToAllWindows();
    EXPECT_EQ(d.CurrentWindow(), 2);
    for (long w = -2; w <= 2; ++w) {
      EXPECT_EQ(LongAt(d.BrightnessManual, w), w < 0 && backEnabled ? back : front) << w;
      EXPECT_EQ(LongAt(d.ContrastManual, w), contrast) << w;
      EXPECT_EQ(LongAt(d.ContrastAuto, w), contrastAuto) << w;
      // BrightnessAutoFront was set to 1 above, and the windows still show 0.
      EXPECT_EQ(LongAt(d.BrightnessAuto, w), 0) << "not copied on this model";
    }
  }
  // Now the other way round: the stored levels are taken from window 1, the first window of the
  // front.
  SetLongAt(d.BrightnessManual, 1, 99);
  SetLongAt(d.ContrastManual, 1, 12);
  d.GetBrightnessContrastFromFirstWindow();
  EXPECT_EQ(d.BrightnessManualFront.GetLong(0), 99);
  EXPECT_EQ(d.ContrastManualUser.GetLong(0), 12);
}

}  // namespace
