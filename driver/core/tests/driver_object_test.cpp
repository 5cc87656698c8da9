// The driver object: its tags in construction order, and the ISIS messages
// that open, initialise, start, end and close it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "model/RuvaDriver.h"
#include "pix_test_support.h"

namespace {

// The tag list is expanded a second time here, with VX_TAG turned into a push of the entry's name
// as a string. The names therefore come out in the order of the list's entries, without building a
// driver.
std::vector<std::string> ConstructionOrder() {
  std::vector<std::string> names;
#define VX_TAG(Name) names.push_back(#Name);
#include "tags/TagList.inc"
#undef VX_TAG
  return names;
}

using pixtest::Send;

TEST(DriverObject, RegistersEveryTagInConstructionOrder) {
  RuvaDriverC driver;
  std::vector<std::string> order = ConstructionOrder();
  // Both sizes are asserted, not merely expected, because the loop below uses one index for the
  // two sequences.
  ASSERT_EQ(order.size(), 356u);
  ASSERT_EQ(driver.TagCount(), 356u);
  int longs = 0, rationals = 0, texts = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(driver.TagAt(i)->GetName(), order[i]) << i;
    switch (driver.TagAt(i)->GetType()) {
      case PIX_TYPE_LONG: ++longs; break;
      case PIX_TYPE_RATIONAL: ++rationals; break;
      case PIX_TYPE_ASCII: ++texts; break;
    }
  }
  // The three counts add up to 315 + 22 + 19 = 356, so a tag of any fourth type would leave one of
  // them short.
  EXPECT_EQ(longs, 315);
  EXPECT_EQ(rationals, 22);
  EXPECT_EQ(texts, 19);
}

TEST(DriverObject, TwoInstancesHaveTheirOwnTags) {
  PixInstance a, b;
  ASSERT_EQ(Send(a, PIX_DRV_OPEN), 0);
  ASSERT_EQ(Send(b, PIX_DRV_OPEN), 0);
  // Both drivers are open at once here, so distinct pointers prove that the second open did not
  // hand back the first object.
  ASSERT_NE(a.driver, b.driver);
  auto* da = static_cast<SDK_DRIVERC*>(a.driver);
  auto* db = static_cast<SDK_DRIVERC*>(b.driver);
  EXPECT_NE(da->Members(), db->Members());
  EXPECT_EQ(da->TagCount(), 356u);
  EXPECT_EQ(db->TagCount(), 356u);
  EXPECT_EQ(Send(a, PIX_DRV_CLOSE), 0);
  EXPECT_EQ(Send(b, PIX_DRV_CLOSE), 0);
}

class StartedDriver : public ::testing::Test {
 protected:
  // The messages go open, NDRIVER, SDRIVER, and a failed one stops the rest and skips the test
  // body. TearDown still runs then, and sends EDRIVER before CLOSE.
  void SetUp() override {
    ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
    ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
    ASSERT_EQ(Send(inst, PIX_DRV_SDRIVER), 0);
  }
  void TearDown() override {
    EXPECT_EQ(Send(inst, PIX_DRV_EDRIVER), 0);
    EXPECT_EQ(Send(inst, PIX_DRV_CLOSE), 0);
    // Closing must also clear the instance's pointer, not just return 0.
    EXPECT_EQ(inst.driver, nullptr);
  }
  long Get(uint16_t tag, uint16_t index = 0) {
    long v = -999;
    EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(tag, index), &v), 0) << tag;
    return v;
  }
  PixInstance inst;
};

TEST_F(StartedDriver, EnumeratesTheNumberedTagsAndServesConvertedNumbers) {
  std::vector<long> numbers;
  // Tag 0 with index i asks for the number of the i-th numbered tag; the first nonzero answer
  // marks the end of the list.
  for (uint16_t i = 0;; ++i) {
    long n = 0;
    if (Send(inst, PIX_TAG_GET_LONG, PixTagValue(0, i), &n) != 0) break;
    numbers.push_back(n);
  }
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  // Tags whose number is 0 are left out of the enumeration, so the expected length is counted from
  // the tags themselves.
  size_t numbered = 0;
  for (size_t i = 0; i < d->TagCount(); ++i)
    if (d->TagAt(i)->GetNumber() != 0) ++numbered;
  EXPECT_EQ(numbers.size(), numbered);
  EXPECT_EQ(numbers.front(), 1536);  // Configurations comes first
  // ManualFeedEx (2140) is known to the application as 4193.
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), 4193), numbers.end());
  EXPECT_EQ(std::find(numbers.begin(), numbers.end(), 2140), numbers.end());
  long v = 0;
  EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(4193), &v), 0);
  // The driver's own number is refused with -4502, since only the converted one is served.
  EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(2140), &v), -4502);
}

TEST_F(StartedDriver, AnswersTheTwainBridgesCapabilityQuery) {
  EXPECT_EQ(Send(inst, PIX_TAG_GET_TWAIN, PixTagValue(1690)), 0x8034);  // Window
  EXPECT_EQ(Send(inst, PIX_TAG_GET_TWAIN, PixTagValue(5361)), 0x18019);  // NopageTimeout
  // A known tag may answer 0, which differs from the -4502 that the unknown number 4000 gets.
  EXPECT_EQ(Send(inst, PIX_TAG_GET_TWAIN, PixTagValue(1536)), 0);
  EXPECT_EQ(Send(inst, PIX_TAG_GET_TWAIN, PixTagValue(4000)), -4502);
}

TEST_F(StartedDriver, RestoringTheWindowCountsAsksForThemAgain) {
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  d->Members()->m_Caps.frontWindowLimit = 2;
  d->WindowCountFront.SetRequestedCount(0, 2);
  ASSERT_EQ(d->WindowCountFront.RequestedCount(), 2);
  ASSERT_EQ(Send(inst, PIX_TAG_SAVE_VALUE, PixTagValue(0)), 0);
  // The qualified call bypasses any override in the tag's own class, so the stored value becomes 1
  // while the requested count stays 2.
  d->WindowCountFront.SDKTagLongC::SetLong(0, 1);  // the saved count came back as 1
  ASSERT_EQ(Send(inst, PIX_TAG_RESTORE_VALUE, PixTagValue(1707)), 0);
  EXPECT_EQ(d->WindowCountFront.RequestedCount(), 2);  // only the back count was restored
  // After the flush, the new save takes the stored 1. Restoring with tag 0 includes the front
  // count, so the request drops from 2 to 1.
  ASSERT_EQ(Send(inst, PIX_TAG_FLUSH_VALUE, PixTagValue(0)), 0);
  ASSERT_EQ(Send(inst, PIX_TAG_SAVE_VALUE, PixTagValue(0)), 0);
  ASSERT_EQ(Send(inst, PIX_TAG_RESTORE_VALUE, PixTagValue(0)), 0);
  EXPECT_EQ(d->WindowCountFront.RequestedCount(), 1);
}

}  // namespace
