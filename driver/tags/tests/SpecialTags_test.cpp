// JPEG quality, TWAIN bridge and special tags: rows, the JPEG default read
// at driver start and the defaults of the record-address tags.
#include "tags/SpecialTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(SpecialTags, JpegQualitiesDefaultToTheDriversCompressionArgument) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.Members()->m_iJpegCompression = 60;
  struct Case {
    const char* name;
    tagtest::Columns is;
    long min;
  };
  for (const Case& c :
       {Case{"JpegCompressionFactor", {.number = 4992, .saved = false, .twain = 0}, 0},
        Case{"TwainJpegQuality", {.number = 2172, .saved = false, .twain = 0x201153}, -3},
        Case{"TransferHighJpegQuality", {.number = 1923, .saved = true, .twain = 0x807A}, 0}}) {
    SDKTagBaseC& tag = *driver.FindTagByName(c.name);
    tagtest::ExpectColumns(tag, c.is);
    ChoicePtr range = tag.BuildChoices();
    EXPECT_EQ(range->Minimum().ToLong(), c.min) << c.name;
    EXPECT_EQ(range->Maximum().ToLong(), 100) << c.name;
    EXPECT_EQ(range->DefaultLong(), 60) << c.name;
  }
}

TEST(SpecialTags, RecordAddressTagsResetToZero) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  for (const char* name :
       {"TwainBatchsepDlg", "TwainYieldProc", "DisableTags", "CustomDialog", "ExtendedTag"}) {
    SDKTagBaseC& tag = *driver.FindTagByName(name);
    ChoicePtr any = tag.BuildChoices();
    EXPECT_EQ(any->Kind(), ChoiceKind::Any) << name;
    EXPECT_EQ(any->DefaultLong(), 0) << name;
    EXPECT_EQ(tag.GetDisabledLong(), 0) << name;
  }
  EXPECT_EQ(driver.FindTagByName("ExtendedTag")->GetNumber(), 1879);
  EXPECT_EQ(driver.FindTagByName("E_DocumentTag")->GetNumber(), 0);
}

TEST(SpecialTags, TwainBrightnessIsAWholeRational) {
  RuvaDriverC driver;
  SDKTagBaseC& tag = *driver.FindTagByName("TwainBrightness");
  EXPECT_EQ(tag.GetType(), PIX_TYPE_RATIONAL);
  EXPECT_EQ(tag.GetTwainCapability(), 0x801123u);
  ChoicePtr range = tag.BuildChoices();
  EXPECT_EQ(range->Minimum(), SDKRatC(0));
  EXPECT_EQ(range->Maximum(), SDKRatC(255));
  EXPECT_EQ(range->Step(), SDKRatC(1));
  EXPECT_EQ(range->DefaultRat(), SDKRatC(128));
  EXPECT_EQ(tag.GetDisabledRat(), SDKRatC(128));
}

TEST(SpecialTags, JpegQualitiesAreTakenAsGivenAndTheBridgesPresetsMapped) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // The factor is passed to the device as it is: no range test.
  driver.JpegCompressionFactor.SetLongValue(0, 150);
  EXPECT_EQ(driver.JpegCompressionFactor.GetLongValue(0), 150);
  struct Case {
    long twain, quality;
  };
  for (const Case& c : {Case{-3, 10}, Case{-2, 75}, Case{-1, 90}, Case{60, 60}, Case{0, 0}}) {
    driver.TwainJpegQuality.SetLongValue(0, c.twain);
    EXPECT_EQ(driver.JpegCompressionFactor.GetLongValue(0), c.quality) << c.twain;
    EXPECT_EQ(driver.TwainJpegQuality.GetLongValue(0), c.quality) << c.twain;
  }
  // The bridge reads the quality however it was set.
  driver.JpegCompressionFactor.SetLongValue(0, 55);
  EXPECT_EQ(driver.TwainJpegQuality.GetLongValue(0), 55);
}

TEST(SpecialTags, TransferQualityChangesDropTheUserPreference) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.TransferHighJpegQuality.SetLongValue(0, 80);
  struct Step {
    long value;
    bool kept;
  };
  for (const Step& s : {Step{80, true}, Step{85, false}, Step{85, true}}) {
    driver.UserPreference.SDKTagAsciiC::SetAscii("Mine");
    driver.TransferHighJpegQuality.SetLongValue(0, s.value);
    EXPECT_EQ(driver.UserPreference.GetAscii() == "Mine", s.kept) << s.value;
    EXPECT_EQ(driver.TransferHighJpegQuality.GetLongValue(0), s.value);
  }
}

class ExtendedTagTest : public ::testing::Test {
 protected:
  void SetUp() override { driver.RegisterPrivateTag(driver.JpegCompressionFactor, kNumber); }
  // Sets ExtendedTag as an application would, to the record's address.
  void Send(ExtendedTagRequest& r) {
    driver.ExtendedTag.SetLongValue(0, static_cast<long>(reinterpret_cast<uintptr_t>(&r)));
  }
  ExtendedTagRequest Request(uint16_t code, uint16_t tag, uint16_t index, uintptr_t data) {
    ExtendedTagRequest r;
    r.code = code;
    r.argument = static_cast<uint32_t>(index) << 16 | tag;
    r.data = data;
    r.result = 0x5555;  // set to 0 when the request is taken
    return r;
  }
  static uintptr_t At(void* p) { return reinterpret_cast<uintptr_t>(p); }
  static constexpr uint16_t kNumber = 259;
  RuvaDriverC driver;
  BypassScope bypass{&driver};
};

TEST_F(ExtendedTagTest, ThePrivateListAndItsTag) {
  long answer = -1;
  ExtendedTagRequest count = Request(PIX_TAG_GET_LENGTH, 0, 0, At(&answer));
  Send(count);
  EXPECT_EQ(count.result, 0);
  EXPECT_EQ(answer, 1);
  ExtendedTagRequest first = Request(PIX_TAG_GET_LONG, 0, 0, At(&answer));
  Send(first);
  EXPECT_EQ(answer, kNumber);
  ExtendedTagRequest beyond = Request(PIX_TAG_GET_LONG, 0, 1, At(&answer));
  Send(beyond);
  EXPECT_EQ(beyond.result >> 16, PIX_ERR_NOTSUPPORTED);

  ExtendedTagRequest set = Request(PIX_TAG_SET_LONG, kNumber, 0, 42);
  Send(set);
  EXPECT_EQ(set.result, 0);
  EXPECT_EQ(driver.JpegCompressionFactor.GetLongValue(0), 42);
  ExtendedTagRequest get = Request(PIX_TAG_GET_LONG, kNumber, 0, At(&answer));
  Send(get);
  EXPECT_EQ(answer, 42);

  int16_t word = 0;
  ExtendedTagRequest type = Request(PIX_TAG_GET_TYPE, kNumber, 0, At(&word));
  Send(type);
  EXPECT_EQ(word, PIX_TYPE_LONG);
  long flags = 0;
  ExtendedTagRequest kind = Request(PIX_CHOICE_GET_FLAGS, kNumber, 0, At(&flags));
  Send(kind);
  EXPECT_EQ(flags, PIX_CHOICE_FLAG_RANGE);
  ExtendedTagRequest toDefault = Request(PIX_TAG_SET_DEFAULT, kNumber, 0, 0);
  Send(toDefault);
  EXPECT_EQ(driver.JpegCompressionFactor.GetLongValue(0),
            driver.JpegCompressionFactor.GetChoices()->DefaultLong());

  // A number of no private tag.
  ExtendedTagRequest other = Request(PIX_TAG_SET_LONG, 260, 0, 7);
  Send(other);
  EXPECT_EQ(other.result >> 16, PIX_ERR_NOTAG);
  // A buffer the caller did not give.
  ExtendedTagRequest noBuffer = Request(PIX_TAG_GET_LONG, kNumber, 0, 0);
  Send(noBuffer);
  EXPECT_EQ(noBuffer.result >> 16, PIX_ERR_INVALID_PARAM);
}

TEST_F(ExtendedTagTest, WhatIsNoRequestChangesNothing) {
  driver.JpegCompressionFactor.SetLongValue(0, 33);
  ExtendedTagRequest unknown = Request(999, kNumber, 0, 7);
  Send(unknown);
  EXPECT_EQ(unknown.result, 0);
  EXPECT_EQ(driver.JpegCompressionFactor.GetLongValue(0), 33);
  // A record where nothing can be read is left alone, without a fault.
  driver.ExtendedTag.SetLongValue(0, 16);
  driver.ExtendedTag.SetLongValue(0, 0);
  EXPECT_EQ(driver.JpegCompressionFactor.GetLongValue(0), 33);
  // Number 0 is not registered.
  driver.RegisterPrivateTag(driver.TwainJpegQuality, 0);
  EXPECT_EQ(driver.FindPrivateTag(0), nullptr);
  EXPECT_EQ(driver.FindPrivateTag(0x10000 | kNumber), &driver.JpegCompressionFactor);
  EXPECT_THROW(driver.GetPrivateTag(1), int);
}

class StartedExtendedTag : public tagtest::StartedDriver {};

TEST_F(StartedExtendedTag, TheTextEnhancementContrastIsThePrivateTag259) {
  // Set up again (as a second start does): still one entry.
  d.TextEnhanceContrastExtended.ResolveIndexTags();
  long answer = -1;
  ExtendedTagRequest count;
  count.code = PIX_TAG_GET_LENGTH;
  count.data = reinterpret_cast<uintptr_t>(&answer);
  d.ExtendedTag.SetLongValue(0, static_cast<long>(reinterpret_cast<uintptr_t>(&count)));
  EXPECT_EQ(count.result, 0);
  EXPECT_EQ(answer, 1);
  ExtendedTagRequest first = count;
  first.code = PIX_TAG_GET_LONG;
  d.ExtendedTag.SetLongValue(0, static_cast<long>(reinterpret_cast<uintptr_t>(&first)));
  EXPECT_EQ(answer, 259);

  // The enhancement's contrast is offered in Advanced II, on bi-level pages.
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 1);
  d.FilterTextEnhancedModeDlg.SetLongValue(0, 3);
  ExtendedTagRequest set;
  set.code = PIX_TAG_SET_LONG;
  set.argument = 259;
  set.data = 40;
  d.ExtendedTag.SetLongValue(0, static_cast<long>(reinterpret_cast<uintptr_t>(&set)));
  EXPECT_EQ(set.result, 0);
  EXPECT_EQ(d.TextEnhanceContrast.GetLongValue(0), 40);
}

// TwainBrightness: a black-and-white page's brightness as a rational that
// follows BrightnessManual, keeping a 0 of its own.
class TwainBrightnessTest : public tagtest::StartedDriver {};

TEST_F(TwainBrightnessTest, FollowsBrightnessManualAndKeepsItsZero) {
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 1);
  ASSERT_TRUE(d.TwainBrightness.IsEnabled());
  struct Case {
    long set, manual, reads;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{200, 200, 200}, Case{1, 1, 1}, Case{128, 128, 128}}) {
    d.TwainBrightness.SetRatValue(0, SDKRatC(c.set));
    EXPECT_EQ(d.BrightnessManual.GetLongValue(0), c.manual) << c.set;
    EXPECT_EQ(d.TwainBrightness.GetRatValue(0), SDKRatC(c.reads)) << c.set;
  }
  // A change of BrightnessManual shows through.
  d.SetLongForWindows(d.BrightnessManual, 0, 90);
  EXPECT_EQ(d.TwainBrightness.GetRatValue(0), SDKRatC(90));
  // Grey pages have no TWAIN brightness of this kind.
  d.BitsPerSample.SetLongValue(0, 8);
  EXPECT_FALSE(d.TwainBrightness.IsEnabled());
}

}  // namespace

namespace {

class StartedSpecialTags : public tagtest::StartedDriver {};

// The start lists every numbered window-indexed tag once, in the registry's
// order; the list is fixed from then on.
TEST_F(StartedSpecialTags, WindowIndexedTagsListsTheWindowIndexedTagsOnce) {
  const int n = d.GetWindowIndexedTags(nullptr, true);
  ASSERT_GT(n, 1);
  std::vector<SDKTagBaseC*> tags(static_cast<size_t>(n));
  d.GetWindowIndexedTags(tags.data(), true);
  SDKTagBaseC& list = d.WindowIndexedTags;
  ASSERT_EQ(list.GetCount(), n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(list.GetLong(i), tags[i]->GetNumber()) << i;
  // XResolution keeps a value per window: it is on the list.
  bool listed = false;
  for (int i = 0; i < n; ++i) listed = listed || list.GetLong(i) == d.XResolution.GetNumber();
  EXPECT_TRUE(listed);

  list.SetLong(0, 4242);
  list.SetCount(1);
  d.WindowIndexedTags.Build();
  EXPECT_EQ(list.GetCount(), n);
  EXPECT_EQ(list.GetLong(0), tags[0]->GetNumber());
}

TEST(SpecialTags, WindowIndexedTagsWithoutNumbersIsOneZero) {
  RuvaDriverC driver;
  // Before the start no window-indexed tag has its number cached.
  ASSERT_EQ(driver.GetWindowIndexedTags(nullptr, true), 0);
  driver.WindowIndexedTags.Build();
  EXPECT_EQ(driver.WindowIndexedTags.GetCount(), 1);
  EXPECT_EQ(driver.WindowIndexedTags.GetLong(0), 0);
}

// While the driver's dialog runs, what it takes away stays as it is.
TEST_F(StartedSpecialTags, DisableTagsKeepsItsValueWhileTheDialogRuns) {
  d.DisableTags.SetLongValue(0, 0x20);
  EXPECT_EQ(d.DisableTags.GetLongValue(0), 0x20);
  d.Members()->m_bTagDialog = 1;
  d.DisableTags.SetLongValue(0, 0x02);
  EXPECT_EQ(d.DisableTags.GetLongValue(0), 0x20);
  EXPECT_FALSE(d.DisableTags.IsAllowed(0x20));
  EXPECT_TRUE(d.DisableTags.IsAllowed(0x02));
  d.Members()->m_bTagDialog = 0;
  d.DisableTags.SetLongValue(0, 0x02);
  EXPECT_EQ(d.DisableTags.GetLongValue(0), 0x02);
}

}  // namespace

namespace {

// The bridge's multistream switch and the document class are offered where
// the model has them (this model has neither); unavailable they read 0.
TEST(SpecialTags, TheModelsSwitchesOfferTheStreamsAndTheDocumentClass) {
  struct Case {
    const char* tag;
    uint8_t ModelCapabilities::*flag;
  };
  for (const Case& c : {Case{"TwainMultistream", &ModelCapabilities::multistream},
                        Case{"E_DocumentTag", &ModelCapabilities::eDocument}}) {
    SCOPED_TRACE(c.tag);
    RuvaDriverC driver;
    // Two windows a side: the bridge may take several streams.
    driver.Members()->m_Caps.frontWindowLimit = 2;
    SDKTagBaseC& tag = *driver.FindTagByName(c.tag);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    ASSERT_EQ(caps.*c.flag, 0);
    {
      BypassScope bypass(&driver);
      tag.SetLong(0, 1);
    }
    EXPECT_FALSE(tag.IsEnabled());
    EXPECT_EQ(tag.GetLongValue(0), 0);
    caps.*c.flag = 1;
    EXPECT_TRUE(tag.IsEnabled());
    EXPECT_EQ(tag.GetLongValue(0), 1);
  }
  // The batch-separation window is offered on this model.
  RuvaDriverC driver;
  EXPECT_TRUE(driver.TwainBatchsepDlg.IsEnabled());
  driver.Members()->m_Caps.batchSepDialog = 0;
  EXPECT_FALSE(driver.TwainBatchsepDlg.IsEnabled());
}

// A custom dialog request that the driver cannot take reads as
// PIX_ERR_INVALID_PARAM and opens nothing; 0 clears the answer; a drop-out
// colour asked for where the model has none leaves the answer as it was.
TEST(SpecialTags, ACustomDialogRequestIsCheckedBeforeAnythingOpens) {
  RuvaDriverC driver;
  SDKTagBaseC& tag = driver.CustomDialog;
  const auto set = [&](const void* request) {
    tag.SetLongValue(0, static_cast<long>(reinterpret_cast<uintptr_t>(request)));
    return tag.GetLongValue(0);
  };
  EXPECT_EQ(set(nullptr), 0);
  struct Case {
    const char* name;
    uint32_t size, kind;
  };
  for (const Case& c : {Case{"kind 2", sizeof(CustomDialogRequest), 2},
                        Case{"kind 0", sizeof(CustomDialogRequest), 0},
                        Case{"size 20", 20, 1}, Case{"size 16", 16, 1}, Case{"size 0", 0, 1}}) {
    SCOPED_TRACE(c.name);
    CustomDialogRequest request;
    request.size = c.size;
    request.kind = c.kind;
    request.title = "Never";
    EXPECT_EQ(set(&request), PIX_ERR_INVALID_PARAM);
    EXPECT_EQ(set(nullptr), 0);
  }
  for (const uintptr_t address : {uintptr_t{8}, uintptr_t{4096}}) {
    EXPECT_EQ(set(reinterpret_cast<const void*>(address)), PIX_ERR_INVALID_PARAM) << address;
    EXPECT_EQ(set(nullptr), 0);
  }
  ASSERT_FALSE(driver.DropOutRGB.IsEnabled());
  CustomDialogRequest colour;
  colour.kind = 1;
  CustomDialogRequest wrong;
  wrong.kind = 2;
  EXPECT_EQ(set(&wrong), PIX_ERR_INVALID_PARAM);
  EXPECT_EQ(set(&colour), PIX_ERR_INVALID_PARAM) << "kept from the request before";
  EXPECT_EQ(set(nullptr), 0);
  EXPECT_EQ(set(&colour), 0);
}

}  // namespace
