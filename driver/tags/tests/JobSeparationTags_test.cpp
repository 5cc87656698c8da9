// Job separation, batch partition and counter tags: rows and the partition
// combinations the model allows.
#include "tags/JobSeparationTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

// Checks the tags that split a batch into jobs: first their fixed properties, then the choices the
// capabilities allow, and then how a set of one tag changes the others. Partition, patch codes and
// detection each hold a value, while the combined tag is computed from the first two and
// AutoNewFile follows the partition. Tests therefore prepare the starting state with qualified
// base class calls, which do not touch the linked tags, and make the one set under test through
// the tag's own method. A BypassScope surrounds work that availability should not influence; the
// availability test closes it before reading.
TEST(JobSeparationTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"JobSepDetected", {.number = 1448, .saved = false, .twain = 0x8013, .count = 2, .def = 0}},
      {"DetectJobSep", {.number = 1447, .saved = true, .twain = 0, .count = 3, .def = 0}},
      {"AutoNewFile", {.number = 5336, .saved = false, .twain = 0, .def = 0}},
      {"TagScannedPageCount",
       {.number = 1829, .saved = false, .twain = 0x8035, .count = 0x7FFF, .def = 0}},
      {"TagFeedCount",
       {.number = 1830, .saved = false, .twain = 0x8036, .count = 0x7FFF, .def = 0}},
  };
  // A fatal failure inside the helper would return only from the helper; the macro ends this test
  // as well.
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  // The count of 0x7FFF in the row does not limit the value, which may go up to the largest signed
  // 32-bit number.
  EXPECT_EQ(driver.FindTagByName("TagFeedCount")->GetChoices()->Maximum().ToLong(), 2147483647);
}

TEST(JobSeparationTags, PartitionChoicesFollowTheModel) {
  struct Case {
    uint8_t panel, automatic, free;
    long panelState;
    std::vector<long> partition, combined;
  };
  // Automatic partition contributes 1 and panel partition 2. In the combined tag 0x10000 stands
  // for patch codes, and only free combination joins it to a partition: 0x10000 with 2 gives
  // 0x10002. Without it, patch codes are offered alone.
  for (const Case& c :
       {Case{1, 1, 0, 0x04, {0, 1, 2}, {0, 1, 2, 0x10000}},
        // The panel mode is always offered: the panel-state bit adds nothing.
        Case{1, 1, 0, 0x00, {0, 1, 2}, {0, 1, 2, 0x10000}},
        Case{0, 1, 0, 0x04, {0, 1}, {0, 1, 0x10000}}, Case{0, 0, 0, 0x04, {0}, {0, 0x10000}},
        Case{1, 0, 1, 0x04, {0, 2}, {0, 2, 0x10000, 0x10002}},
        Case{1, 1, 1, 0x04, {0, 1, 2}, {0, 1, 2, 0x10000, 0x10001, 0x10002}}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.panelPartitionSupported = c.panel;
    caps.autoPartitionSupported = c.automatic;
    caps.partitionFreeCombination = c.free;
    caps.panelStateWord = c.panelState;
    EXPECT_EQ(Values(*driver.TagBatchPartition.GetChoices()), c.partition);
    // AutoNewFile offers the same list as the partition.
    EXPECT_EQ(Values(*driver.AutoNewFile.GetChoices()), c.partition);
    EXPECT_EQ(Values(*driver.TagBatchPartitionEx.GetChoices()), c.combined);
  }
}

TEST(JobSeparationTags, PartitionTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.panelPartitionSupported = caps.autoPartitionSupported = caps.partitionFreeCombination = 1;
  caps.panelStateWord = 0x04;
  // The first argument is a position in the list, not a value. The two coincide here only because
  // both partition modes are available.
  EXPECT_EQ(driver.TagBatchPartition.ChoiceToText(2, 0), "Panel");
  const std::vector<const char*> texts{
      "None", "Auto", "Panel", "Patchcode", "Auto and Patchcode", "Panel and Patchcode"};
  // Here position and value part: position 3 is the value 0x10000, "Patchcode", and 4 and 5 are
  // the two combinations.
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(driver.TagBatchPartitionEx.ChoiceToText(static_cast<int>(i), 0), texts[i]);
}

// What one set leaves behind in the four linked tags.
TEST(JobSeparationTags, EachSetAdjustsTheOthers) {
  // Used as an index into the tags array below, so both must keep the same order.
  enum Which { kPartition, kPatch, kDetect, kCombined, kAutoNewFile };
  struct Case {
    const char* name;
    uint8_t free;
    long partition, patch, detect;  // before
    Which set;
    long value;
    long wantPartition, wantPatch, wantDetect, wantCombined;
  };
  // In the first row, partition 1 arrives where free combination is missing: patch codes go from 1
  // to 0, detection rises from 0 to 2, and the combined tag reads 1. Detection is raised only from
  // 0; the second row keeps its 1.
  const Case cases[] = {
      {"partition on ends patch codes and starts detection", 0, 0, 1, 0, kPartition, 1, 1, 0, 2, 1},
      {"panel partition keeps a detection already on", 0, 0, 0, 1, kPartition, 2, 2, 0, 1, 2},
      {"combined, partition on keeps patch codes", 1, 0, 1, 2, kPartition, 1, 1, 1, 2, 0x10001},
      {"partition off with patch codes off ends detection", 0, 1, 0, 2, kPartition, 0, 0, 0, 0, 0},
      {"partition off with patch codes on keeps detection", 1, 1, 1, 2, kPartition, 0, 0, 1, 2,
       0x10000},
      {"patch codes on end the partition", 0, 2, 0, 2, kPatch, 1, 0, 1, 2, 0x10000},
      {"patch codes off with no partition end detection", 0, 0, 1, 2, kPatch, 0, 0, 0, 0, 0},
      {"patch codes off keep detection for the partition", 1, 1, 1, 2, kPatch, 0, 1, 0, 2, 1},
      // The combined set clears detection on its way (partition 0, patch
      // codes still off) and the patch-code set raises it to 2.
      {"detection alone turns patch codes on", 0, 0, 0, 0, kDetect, 1, 0, 1, 2, 0x10000},
      {"detection with a partition chosen", 0, 1, 0, 2, kDetect, 1, 1, 0, 1, 1},
      {"combined value sets both halves", 1, 0, 0, 0, kCombined, 0x10002, 2, 1, 2, 0x10002},
      {"combined value clears both halves", 1, 2, 1, 2, kCombined, 0, 0, 0, 0, 0},
      {"the older number is the partition", 0, 0, 0, 0, kAutoNewFile, 1, 1, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.panelPartitionSupported = caps.autoPartitionSupported = 1;
    caps.partitionFreeCombination = c.free;
    // Plain stores: the tags' own setters would already adjust one another, and the starting state
    // could not be one of free choice.
    driver.TagBatchPartition.SDKTagLongC::SetLong(0, c.partition);
    driver.PatchcodeEnable.SDKTagLongC::SetLong(0, c.patch);
    driver.DetectJobSep.SDKTagLongC::SetLong(0, c.detect);
    SDKTagBaseC* tags[] = {&driver.TagBatchPartition, &driver.PatchcodeEnable, &driver.DetectJobSep,
                           &driver.TagBatchPartitionEx, &driver.AutoNewFile};
    // The only set that runs the linking rules, called through the base class pointer so that the
    // tag's own override is used.
    tags[c.set]->SetLongValue(0, c.value);
    EXPECT_EQ(driver.TagBatchPartition.GetLongValue(0), c.wantPartition);
    EXPECT_EQ(driver.PatchcodeEnable.GetLongValue(0), c.wantPatch);
    EXPECT_EQ(driver.DetectJobSep.GetLongValue(0), c.wantDetect);
    EXPECT_EQ(driver.TagBatchPartitionEx.SDKTagLongC::GetLong(0), 0) << "keeps no value of its own";
    // Computed from the two halves on each read: partition 2 with patch codes 1 gives 0x10002.
    EXPECT_EQ(driver.TagBatchPartitionEx.GetLong(0), c.wantCombined);
    EXPECT_EQ(driver.AutoNewFile.GetLongValue(0), c.wantPartition);
  }
}

// A set of the partition drops the chosen user preference even when the
// value stays; the patch-code switch and detection only when they change
// (patch codes set on set the partition off, which drops it: the model
// that combines the two keeps the partition).
TEST(JobSeparationTags, ChangesDropTheChosenUserPreference) {
  struct Case {
    const char* tag;
    long before, value;
    bool dropped;
  };
  for (const Case& c : {Case{"TagBatchPartition", 1, 1, true}, Case{"TagBatchPartition", 0, 1, true},
                        Case{"PatchcodeEnable", 1, 1, false}, Case{"PatchcodeEnable", 0, 1, true},
                        Case{"DetectJobSep", 2, 2, false}, Case{"DetectJobSep", 2, 1, true}}) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.before) + " -> " +
                 std::to_string(c.value));
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    // Keeps the partition untouched when patch codes are set, so a dropped preference comes from
    // the patch-code switch itself.
    driver.Members()->m_Caps.partitionFreeCombination = 1;
    SDKTagBaseC* tag = driver.FindTagByName(c.tag);
    // Must hold before the cast and the call through the pointer below.
    ASSERT_NE(tag, nullptr);
    static_cast<SDKTagLongC*>(tag)->SDKTagLongC::SetLong(0, c.before);
    // Detection on stops it from switching patch codes on by itself.
    driver.DetectJobSep.SDKTagLongC::SetLong(0, c.tag == std::string("DetectJobSep") ? c.before : 2);
    // Stored last, after the preparation, so that only the set under test can clear it. An empty
    // text means dropped.
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    tag->SetLongValue(0, c.value);
    EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii().empty(), c.dropped);
  }
}

// A restore that brings another detection or partition back drops the
// chosen preference too.
TEST(JobSeparationTags, ARestoredChangeDropsTheChosenUserPreference) {
  for (const char* name : {"DetectJobSep", "TagBatchPartition"}) {
    SCOPED_TRACE(name);
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    auto* tag = static_cast<SDKTagLongC*>(driver.FindTagByName(name));
    ASSERT_NE(tag, nullptr);
    tag->SDKTagLongC::SetLong(0, 1);
    tag->SaveValue();
    // The base class store changes 1 to 2 without the tag's own notice, and the preference is
    // chosen after it; what clears the preference is the restore from 2 to 1.
    tag->SDKTagLongC::SetLong(0, 2);
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    tag->RestoreValue();
    EXPECT_EQ(tag->SDKTagLongC::GetLong(0), 1);
    EXPECT_EQ(driver.UserPreference.SDKTagAsciiC::GetAscii(), "");
  }
}

// Availability as the feeding and page-type detection allow it, read as an
// application reads it (no bypass), on this model (a feeder, no flatbed).
class JobSeparationModel : public tagtest::ModelDriver {};

TEST_F(JobSeparationModel, AvailabilityFollowsFeedingAndPageType) {
  struct Case {
    const char* name;
    long feeding, pageType;
    uint8_t panel, automatic;
    bool partition, patch;
  };
  // Partition needs feeding other than standard (0) and at least one of the two partition
  // capabilities. Patch codes depend only on page-type detection being off, so the two answers
  // vary independently.
  const Case cases[] = {
      {"standard feeding: no partition", 0, 0, 1, 1, false, true},
      {"automatic feeding", 3, 0, 1, 1, true, true},
      {"panel feeding", 2, 0, 1, 1, true, true},
      {"no way to partition", 3, 0, 0, 0, false, true},
      {"panel partition alone", 3, 0, 1, 0, true, true},
      {"automatic partition alone", 3, 0, 0, 1, true, true},
      {"page-type detection: no patch codes", 3, 1, 1, 1, true, false},
      {"neither", 0, 1, 1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The bypass ends with this block, so the checks below see the tags as an application does.
      BypassScope bypass(&driver);
      Caps().panelPartitionSupported = c.panel;
      Caps().autoPartitionSupported = c.automatic;
      driver.FeedOption.SDKTagLongC::SetLong(0, c.feeding);
      // Page-type detection is offered for pages read in colour.
      for (long window : {1L, -1L}) {
        driver.SelectWindow(window);
        driver.SamplesPerPixel.SDKTagLongC::SetLong(0, 3);
        driver.BitsPerSample.SDKTagLongC::SetLong(0, 8);
      }
      driver.SelectWindow(0);
      driver.DetectPageType.SDKTagLongC::SetLong(0, c.pageType);
    }
    // Confirms that the prepared feeding and page type are really in force without the bypass;
    // otherwise the availability results would describe another case.
    ASSERT_EQ(driver.ManualFeedEx.GetLongValue(0), c.feeding);
    ASSERT_EQ(driver.DetectPageType.GetLongValue(0), c.pageType);
    EXPECT_EQ(driver.TagBatchPartition.IsEnabled(), c.partition);
    EXPECT_EQ(driver.AutoNewFile.IsEnabled(), c.partition);
    EXPECT_EQ(driver.PatchcodeEnable.IsEnabled(), c.patch);
    // The combined tag stays available while either half is; only the last case, with neither,
    // disables it.
    EXPECT_EQ(driver.TagBatchPartitionEx.IsEnabled(), c.partition || c.patch);
    EXPECT_TRUE(driver.DetectJobSep.IsEnabled());
    EXPECT_EQ(Values(*driver.DetectJobSep.GetChoices()), (std::vector<long>{0, 1, 2}));
    // Unavailable, the partition reads 0 whatever it holds.
    const long held = c.automatic ? 1 : 2;
    {
      BypassScope bypass(&driver);
      driver.TagBatchPartition.SDKTagLongC::SetLong(0, held);
    }
    EXPECT_EQ(driver.TagBatchPartition.GetLongValue(0), c.partition ? held : 0);
    {
      // The fixture's driver serves all cases, so the partition is put back to 0 for the next one.
      BypassScope bypass(&driver);
      driver.TagBatchPartition.SDKTagLongC::SetLong(0, 0);
    }
  }
}

// The scanner's separation button that holds the feed takes automatic
// partition away; the panel's stays.
TEST(JobSeparationTags, AutomaticPartitionNeedsAFreeButton) {
  struct Case {
    long button;
    std::vector<long> choices;
  };
  // Both partition modes are supported in either case; with the button at 1, value 1 leaves the
  // list and the panel's 2 remains.
  for (const Case& c : {Case{0, {0, 1, 2}}, Case{1, {0, 2}}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.panelPartitionSupported = caps.autoPartitionSupported = 1;
    driver.NotSeparateButton.SDKTagLongC::SetLong(0, c.button);
    EXPECT_EQ(Values(*driver.TagBatchPartition.GetChoices()), c.choices) << "button " << c.button;
  }
}

}  // namespace
