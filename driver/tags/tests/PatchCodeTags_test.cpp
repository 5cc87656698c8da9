// Patch code tags: rows, orientation texts and disabled values.
#include "tags/PatchCodeTags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/DriverMembers.h"
#include "core/InquiryInformation.h"
#include "core/ModelDescription.h"
#include "kit/model.h"
#include "core/SDK_DRIVERC.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(PatchCodeTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // All saved; the kind is of a built set.
  const auto row = [](uint16_t number, uint32_t twain, ChoiceKind kind, long def, long disabled) {
    return tagtest::Columns{.number = number,
                            .saved = true,
                            .twain = twain,
                            .built = true,
                            .kind = kind,
                            .def = def,
                            .disabled = disabled};
  };
  const tagtest::Row rows[] = {
      {"PatchcodeEnable", row(5314, 0x801B, ChoiceKind::List, 0, 0)},
      {"PatchOrientation", row(1813, 0x801C, ChoiceKind::List, 1, 1)},
      {"DetectPatchType", row(1814, 0x8024, ChoiceKind::Any, 63, 0)},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  SDKTagBaseC& orientation = *driver.FindTagByName("PatchOrientation");
  const char* texts[] = {"0 degrees", "90 degrees", "180 degrees", "270 degrees"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(orientation.ChoiceToText(n, 0), texts[n]);
}

// A driver of a model with a feeder and a flatbed, feeding from the
// panel, whose scanner reports
// its flatbed unit.
class FeederAndFlatbedDriver final : public SDK_DRIVERC {
 public:
  FeederAndFlatbedDriver() { SetModelId(kGroup); }
  const SDKModelEntry* GetModelDescription() const override { return m_record; }
  InquiryInformation* Inquiry(InquiryInformation* out, bool) override {
    if (out) {
      *out = InquiryInformation{};
      out->flatbedUnit = 1;
    }
    return out;
  }

 private:
  static constexpr int32_t kGroup = 7;
  // Flatbed, feeder, duplex and feeding from the panel.
  static constexpr long kSources = 0x4085;
  SDKModelEntry m_record[3] = {{kModelGroup, kGroup}, {11100, kSources}, {kModelEnd, 0}};
};

// The switch is offered unless a scan holds sides of other settings, the
// application took it away for the driver's dialog, page types are
// detected, or the flatbed is chosen without a feeding that pauses.
TEST(PatchCodeTags, TheSwitchIsOfferedAsTheScanDialogAndFeedingAllow) {
  struct Case {
    const char* name;
    bool inPage, scanBank, sameSides, dialog;
    long disable, pageType, place, feeding;
    bool enabled;
  };
  constexpr long kFeeder = 2, kFlatbed = 1, kPatch = 0x20;
  const Case cases[] = {
      {"at rest", false, false, true, false, 0, 0, kFeeder, 0, true},
      {"a page loaded, alike sides", true, false, true, false, 0, 0, kFeeder, 0, true},
      {"a page loaded, sides that differ", true, false, false, false, 0, 0, kFeeder, 0, false},
      {"scanning, sides that differ", false, true, false, false, 0, 0, kFeeder, 0, false},
      {"scanning, alike sides", false, true, true, false, 0, 0, kFeeder, 0, true},
      {"sides that differ at rest", false, false, false, false, 0, 0, kFeeder, 0, true},
      {"dialog without patch codes", false, false, true, true, kPatch, 0, kFeeder, 0, false},
      {"dialog, other bits", false, false, true, true, ~kPatch, 0, kFeeder, 0, true},
      {"taken away, no dialog", false, false, true, false, kPatch, 0, kFeeder, 0, true},
      {"page types detected", false, false, true, false, 0, 1, kFeeder, 0, false},
      {"flatbed, standard feeding", false, false, true, false, 0, 0, kFlatbed, 0, false},
      {"flatbed, feeding from the panel", false, false, true, false, 0, 0, kFlatbed, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flatbed's cases on a model with one, the others on this model.
    std::unique_ptr<SDK_DRIVERC> owned;
    if (c.place == kFlatbed) {
      owned = std::make_unique<FeederAndFlatbedDriver>();
    } else {
      auto model = std::make_unique<RuvaDriverC>();
      model->SetModelId(kRuvaModelId);
      owned = std::move(model);
    }
    SDK_DRIVERC& driver = *owned;
    DriverMembersC& m = *driver.Members();
    {
      BypassScope bypass(&driver);
      // Page types are detected on pages read in colour.
      for (long window : {1L, -1L}) {
        driver.SelectWindow(window);
        driver.SamplesPerPixel.SDKTagLongC::SetLong(0, 3);
        driver.BitsPerSample.SDKTagLongC::SetLong(0, 8);
      }
      driver.SelectWindow(0);
      driver.DisableTags.SDKTagLongC::SetLong(0, c.disable);
      driver.DetectPageType.SDKTagLongC::SetLong(0, c.pageType);
      driver.DocumentPlace.SDKTagLongC::SetLong(0, c.place);
      driver.FeedOption.SDKTagLongC::SetLong(0, c.feeding);
      driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
    }
    ASSERT_EQ(driver.ScanType.GetLongValue(0), c.place == kFlatbed ? 2 : 3);
    ASSERT_EQ(driver.DetectPageType.GetLongValue(0), c.pageType);
    ASSERT_EQ(driver.ManualFeedEx.GetLongValue(0), c.feeding);
    m.InPageLoaded = c.inPage ? 1 : 0;
    m.m_bSameFrontBack = c.sameSides ? 1 : 0;
    m.m_bTagDialog = c.dialog ? 1 : 0;
    if (c.scanBank) driver.BeginScanBank();
    EXPECT_EQ(driver.PatchcodeEnable.IsEnabled(), c.enabled);
    // Not offered, it reads 0 whatever it holds, and a set is ignored.
    EXPECT_EQ(driver.PatchcodeEnable.GetLongValue(0), c.enabled ? 1 : 0);
    driver.PatchcodeEnable.SetLongValue(0, 0);
    EXPECT_EQ(driver.PatchcodeEnable.SDKTagLongC::GetLong(0), c.enabled ? 0 : 1);
    if (c.scanBank) driver.EndScanBank();
    m.InPageLoaded = 0;
  }
}

// Switched on, patch codes separate jobs: detection starts at 2 unless it
// is on already, and the scanner's own partition ends (this model does not
// combine the two); switched off, detection ends unless the partition
// still separates.
TEST(PatchCodeTags, TheSwitchArrangesTheJobSeparation) {
  struct Case {
    const char* name;
    long detect, partition, value;
    long wantDetect, wantPartition;
  };
  const Case cases[] = {
      {"on with detection off", 0, 1, 1, 2, 0},
      {"on with detection 1", 1, 0, 1, 1, 0},
      {"on with detection 2", 2, 1, 1, 2, 0},
      {"off without a partition", 2, 0, 0, 0, 0},
      {"off with a partition", 1, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ASSERT_EQ(driver.Members()->m_Caps.partitionFreeCombination, 0);
    driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 1 - c.value);
    driver.DetectJobSep.SDKTagLongC::SetLong(0, c.detect);
    driver.TagBatchPartition.SDKTagLongC::SetLong(0, c.partition);
    driver.PatchcodeEnable.SetLongValue(0, c.value);
    EXPECT_EQ(driver.PatchcodeEnable.SDKTagLongC::GetLong(0), c.value);
    EXPECT_EQ(driver.DetectJobSep.SDKTagLongC::GetLong(0), c.wantDetect);
    EXPECT_EQ(driver.TagBatchPartition.SDKTagLongC::GetLong(0), c.wantPartition);
  }
}

// The orientation and the types are settings of the search: offered while
// patch codes are looked for, the orientation reading 1 otherwise; a set
// is ignored while they are not offered.
TEST(PatchCodeTags, OrientationAndTypesFollowTheSwitch) {
  RuvaDriverC driver;
  driver.PatchOrientation.SDKTagLongC::SetLong(0, 3);
  driver.DetectPatchType.SDKTagLongC::SetLong(0, 5);
  for (long on : {0L, 1L}) {
    SCOPED_TRACE(on);
    driver.PatchcodeEnable.SDKTagLongC::SetLong(0, on);
    EXPECT_EQ(driver.PatchOrientation.IsEnabled(), on != 0);
    EXPECT_EQ(driver.DetectPatchType.IsEnabled(), on != 0);
    EXPECT_EQ(driver.PatchOrientation.IsPanelEnabled(), on != 0);
    EXPECT_EQ(driver.DetectPatchType.IsPanelEnabled(), on != 0);
    EXPECT_EQ(driver.PatchOrientation.GetLongValue(0), on ? 3 : 1);
    EXPECT_EQ(driver.DetectPatchType.GetLongValue(0), on ? 5 : 0);
  }
  driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 0);
  driver.PatchOrientation.SetLongValue(0, 2);
  driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(driver.PatchOrientation.GetLongValue(0), 3) << "a set while off is ignored";
}

// A change of any of the three drops the chosen user preference, by a set
// or by a restore; the same value keeps it.
TEST(PatchCodeTags, ChangesDropTheChosenUserPreference) {
  struct Case {
    const char* tag;
    long before, value;
    bool restore, dropped;
  };
  for (const Case& c : {Case{"PatchOrientation", 1, 4, false, true}, Case{"PatchOrientation", 2, 2, false, false},
                        Case{"DetectPatchType", 63, 7, false, true}, Case{"DetectPatchType", 7, 7, false, false},
                        Case{"PatchOrientation", 1, 3, true, true}, Case{"PatchOrientation", 3, 3, true, false},
                        Case{"DetectPatchType", 63, 2, true, true}, Case{"PatchcodeEnable", 1, 0, true, true},
                        Case{"PatchcodeEnable", 1, 1, true, false}}) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.before) + " -> " + std::to_string(c.value) +
                 (c.restore ? " restored" : " set"));
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    driver.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
    driver.DetectJobSep.SDKTagLongC::SetLong(0, 2);
    auto* tag = static_cast<SDKTagLongC*>(driver.FindTagByName(c.tag));
    ASSERT_NE(tag, nullptr);
    if (c.restore) {
      // The value saved is restored over the one set since.
      tag->SDKTagLongC::SetLong(0, c.value);
      tag->SaveValue();
      tag->SDKTagLongC::SetLong(0, c.before);
      driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
      tag->RestoreValue();
    } else {
      tag->SDKTagLongC::SetLong(0, c.before);
      driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
      tag->SetLongValue(0, c.value);
    }
    EXPECT_EQ(tag->SDKTagLongC::GetLong(0), c.value);
    EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii().empty(), c.dropped);
  }
}

}  // namespace
