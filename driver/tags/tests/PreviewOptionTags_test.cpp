// Preview and driver option tags: fixed rows and choice sets, and the
// snapping of a value outside them.
#include "tags/PreviewOptionTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/ModelDescription.h"
#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

TEST(PreviewOptionTags, RowsAndChoices) {
  RuvaDriverC driver;
  driver.SetModelId(kRuvaModelId);
  driver.Members()->m_Caps.maxTime = 1500;
  struct Case {
    SDKTagBaseC& tag;
    uint16_t number;
    bool saved;
    ChoiceKind kind;
    std::vector<long> values;
    long def;
  };
  const Case cases[] = {
      {driver.PreviewMode, 5411, true, ChoiceKind::One, {0}, 0},
      {driver.PreviewSpeed, 0, true, ChoiceKind::List, {0, 1}, 1},
      {driver.PreviewCallback, 1681, false, ChoiceKind::Any, {0}, 0},
      {driver.MoreSettings, 1298, false, ChoiceKind::One, {0}, 0},
      {driver.ExtendedDialog, 1680, false, ChoiceKind::One, {0}, 0},
      {driver.YieldProc, 1299, false, ChoiceKind::Any, {0}, 0},
      {driver.UseOldAffects, 5374, false, ChoiceKind::List, {0, 1}, 1},
      {driver.Bufsize, 1287, false, ChoiceKind::List, {8192}, 8192},
      {driver.MaxTime, 1285, false, ChoiceKind::List, {1500}, 1500},
      {driver.Bell, 1288, false, ChoiceKind::List, {0}, 0},
      {driver.DisableTimer, 5632, false, ChoiceKind::List, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    EXPECT_EQ(c.tag.GetNumber(), c.number);
    EXPECT_EQ(c.tag.IsSaved(), c.saved);
    EXPECT_TRUE(c.tag.AcceptsForwardedValue());
    ChoicePtr choices = c.tag.BuildChoices();
    EXPECT_EQ(choices->Kind(), c.kind);
    EXPECT_EQ(Values(*choices), c.values);
    EXPECT_EQ(choices->DefaultLong(), c.def);
  }
  ChoicePtr resolution = driver.PreviewResolution.BuildChoices();
  EXPECT_EQ(resolution->Kind(), ChoiceKind::One);
  EXPECT_TRUE(resolution->DefaultRat() == SDKRatC(0));
  EXPECT_EQ(driver.PreviewResolution.GetNumber(), 5373);
  EXPECT_EQ(driver.PreviewSpeed.ChoiceToText(0, 0), "Normal");
  EXPECT_EQ(driver.PreviewSpeed.ChoiceToText(1, 0), "Fast");
}

TEST(PreviewOptionTags, AnotherBufferSizeIsKeptButReadsAsTheOnlyChoice) {
  RuvaDriverC driver;
  driver.Bufsize.ResolveIndexTags();
  driver.Bufsize.SetLongValue(0, 4096);
  EXPECT_EQ(driver.Bufsize.GetLongValue(0), 8192);
  EXPECT_EQ(driver.Bufsize.GetLong(0), 4096);
}

}  // namespace
