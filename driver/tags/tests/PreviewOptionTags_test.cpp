// Preview and driver option tags: fixed rows and choice sets, and the
// snapping of a value outside them.
#include "tags/PreviewOptionTags.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/ModelDescription.h"
#include "kit/dialog.h"
#include "model/RuvaDriver.h"
#include "resources/DialogResources.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(PreviewOptionTags, RowsAndChoices) {
  RuvaDriverC driver;
  driver.SetModelId(kRuvaModelId);
  driver.Members()->m_Caps.maxTime = 1500;
  // Every one of them takes a forwarded value.
  const auto row = [](uint16_t number, bool saved, ChoiceKind kind, std::vector<long> values,
                      long def) {
    return tagtest::Columns{.number = number,
                            .saved = saved,
                            .forwarded = true,
                            .built = true,
                            .kind = kind,
                            .values = std::move(values),
                            .setDefault = def};
  };
  const tagtest::TagRow rows[] = {
      {driver.PreviewMode, row(5411, true, ChoiceKind::One, {0}, 0)},
      {driver.PreviewSpeed, row(0, true, ChoiceKind::List, {0, 1}, 1)},
      {driver.PreviewCallback, row(1681, false, ChoiceKind::Any, {0}, 0)},
      {driver.MoreSettings, row(1298, false, ChoiceKind::One, {0}, 0)},
      {driver.ExtendedDialog, row(1680, false, ChoiceKind::One, {0}, 0)},
      {driver.YieldProc, row(1299, false, ChoiceKind::Any, {0}, 0)},
      {driver.UseOldAffects, row(5374, false, ChoiceKind::List, {0, 1}, 1)},
      {driver.Bufsize, row(1287, false, ChoiceKind::List, {8192}, 8192)},
      {driver.MaxTime, row(1285, false, ChoiceKind::List, {1500}, 1500)},
      {driver.Bell, row(1288, false, ChoiceKind::List, {0}, 0)},
      {driver.DisableTimer, row(5632, false, ChoiceKind::List, {0, 1}, 0)},
  };
  tagtest::ExpectRows(rows);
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

// MoreSettings tells, once every tag exists, whether the driver names a
// dialog for the detailed settings; that is then its only choice. This
// model names its tabs.
TEST(PreviewOptionTags, MoreSettingsSaysWhetherTheDriverNamesAMoreDialog) {
  RuvaDriverC driver;
  driver.NewDriver();
  EXPECT_EQ(driver.MoreSettings.GetLong(0), 0);
  driver.StartDriver();
  EXPECT_EQ(driver.MoreSettings.GetLongValue(0), 1);
  EXPECT_EQ(Values(*driver.MoreSettings.GetChoices()), (std::vector<long>{1}));
}

// ExtendedDialog tells, once every tag exists, whether the driver holds the
// extended dialog's resource; that is then its only choice.
TEST(PreviewOptionTags, ExtendedDialogSaysWhetherTheDriverHoldsItsResource) {
  // The driver module's resources, as the kit finds them in the library;
  // and a module without the extended dialog's.
  using Find = const ui::DialogTemplate* (*)(const char*);
  static Find lookup = nullptr;
  kit::SetDialogExportResolver([](const char* name) -> void* {
    if (std::string(name) != kit::kResourceExport) return nullptr;
    return reinterpret_cast<void*>(+[](const char* resource) { return lookup(resource); });
  });
  struct Case {
    Find find;
    long offered;
  };
  const Find without = [](const char* resource) -> const ui::DialogTemplate* {
    return std::string(resource) == "EXTENDEDDIALOG" ? nullptr : VxFindDialogResource(resource);
  };
  for (const Case& c : {Case{&VxFindDialogResource, 1}, Case{without, 0}}) {
    SCOPED_TRACE(c.offered);
    lookup = c.find;
    RuvaDriverC driver;
    driver.NewDriver();
    EXPECT_EQ(driver.ExtendedDialog.GetLong(0), 0);
    driver.StartDriver();
    EXPECT_EQ(driver.ExtendedDialog.GetLongValue(0), c.offered);
    EXPECT_EQ(Values(*driver.ExtendedDialog.GetChoices()), (std::vector<long>{c.offered}));
  }
  kit::SetDialogExportResolver(nullptr);
}

// YieldProc hands the application's procedure to the kit.
TEST(PreviewOptionTags, YieldProcGoesToTheKit) {
  RuvaDriverC driver;
  for (const long proc : {0x1234L, 0L}) {
    driver.YieldProc.SetLongValue(0, proc);
    EXPECT_EQ(driver.YieldProc.GetLongValue(0), proc);
    EXPECT_EQ(driver.ApplicationYieldProc(), proc);
  }
}

}  // namespace
