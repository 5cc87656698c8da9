// What an application's tag sets tell the application-check library: batch
// separation asked for, and more than one window on a side.
#include <gtest/gtest.h>

#include <cstring>

#include "core/AppCheck.h"
#include "core/SDK_DRIVERC.h"
#include "driver_test_libs.h"
#include "kit/pixmsg.h"
#include "library_test_support.h"
#include "model/RuvaDriver.h"
#include "platform/registry.h"

#ifdef VX_TEST_TOVCHKAP_LIB

namespace {

constexpr size_t kMultiStreamWord = 272, kBatchSepWord = 276;

int32_t Word(const ApplicationInformation& record, size_t at) {
  int32_t v;
  std::memcpy(&v, record.bytes + at, sizeof v);
  return v;
}

class AppCheckPreHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    libtest::StagedTree::Plant(VX_TEST_TOVCHKAP_LIB, tree_.SharedFolder(), "tovchkap.so");
    driver_.NewDriver();
    // Start from an application that was told nothing.
    ASSERT_EQ(CallSetMultiStreamApp(0), 0);
    ASSERT_EQ(CallSetBatchSepApp(0), 0);
  }
  void TearDown() override {
    platform::RegKey maker;
    if (platform::RegKey::Open(platform::Hive::CurrentUser, "SOFTWARE\\Torvi Electronics Inc.",
                               false, maker) == platform::RegStatus::Ok)
      maker.DeleteSubKey("tovchkap");
  }
  // The driver's pre-handler of PIX_TAG_SET_LONG, as an application's set
  // reaches it.
  void SetTag(uint16_t tag, long value) {
    size_t count = 0;
    const SDK_DRIVERC::PreHandlerEntry* table = SDK_DRIVERC::PreHandlers(&count);
    for (size_t i = 0; i < count; ++i) {
      if (table[i].message != PIX_TAG_SET_LONG) continue;
      int32_t result = 0;
      uint32_t tagValue = PixTagValue(tag);
      void* pointer = &value;
      table[i].handler(&driver_, nullptr, PIX_TAG_SET_LONG, tagValue, pointer, result);
      return;
    }
    ADD_FAILURE() << "no pre-handler for PIX_TAG_SET_LONG";
  }
  ApplicationInformation Told() {
    ApplicationInformation record;
    EXPECT_EQ(CallGetApplicationInformation(record), 0);
    return record;
  }

  libtest::StagedTree tree_;
  RuvaDriverC driver_;
};

TEST_F(AppCheckPreHandlerTest, BatchSeparationIsToldWhenSwitchedOn) {
  SetTag(1447, 0);  // DetectJobSep off: nothing to tell
  EXPECT_EQ(Word(Told(), kBatchSepWord), 0);
  SetTag(1447, 1);
  EXPECT_EQ(Word(Told(), kBatchSepWord), 1);
  EXPECT_EQ(Word(Told(), kMultiStreamWord), 0);
}

TEST_F(AppCheckPreHandlerTest, SeveralWindowsOnASideAreToldWithinTheChoices) {
  // The model offers up to two windows a side.
  struct Case {
    uint16_t tag;
    long count;
    int32_t told;
  } cases[] = {
      {1708, 1, 0},  // WindowCountFront: one window is no multi-stream
      {1708, 3, 0},  // above the largest choice
      {1708, 2, 1},
      {1707, 2, 1},  // WindowCountBack
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " " << c.count);
    ASSERT_EQ(CallSetMultiStreamApp(0), 0);
    SetTag(c.tag, c.count);
    EXPECT_EQ(Word(Told(), kMultiStreamWord), c.told);
  }
  EXPECT_EQ(Word(Told(), kBatchSepWord), 0);
}

}  // namespace

#endif  // VX_TEST_TOVCHKAP_LIB
