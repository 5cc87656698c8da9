// Batch separation at the first data request of a page: a patch sheet or
// a pending request ends the job with -4464 (the page for a TWAIN
// application), with the tags that tell the application and the filter
// thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/SDK_DRIVERC.h"

namespace {

using Tags = std::vector<std::pair<uint16_t, long>>;

class BatchSepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bypass_.reset();
    driver_ = std::make_unique<SDK_DRIVERC>();
    bypass_ = std::make_unique<BypassScope>(driver_.get());
    driver_->PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
  }
  DriverMembersC& m() { return *driver_->Members(); }

  // The first data request: the code it ended with (0: none).
  int FirstRequest() {
    SDKMsgPtr out;
    try {
      driver_->PatchCodeBatchPartitionProc(out, 0);
    } catch (int code) {
      return code;
    }
    return 0;
  }
  static Tags Drain(SDKQueueC& queue) {
    Tags tags;
    while (SDKMsgPtr msg = queue.Get(0)) {
      EXPECT_EQ(msg->Kind(), SDKMsgKind::TagLong);
      auto* tag = static_cast<SDKMsgTagLongC*>(msg.get());
      tags.emplace_back(tag->m_nTag, tag->m_lValue);
    }
    return tags;
  }

  std::unique_ptr<SDK_DRIVERC> driver_;
  std::unique_ptr<BypassScope> bypass_;
};

TEST_F(BatchSepTest, APatchSheetEndsTheJobAsTheSeparationModeSays) {
  struct Case {
    const char* name;
    long mode;
    int32_t code;
    int thrown;
    Tags posted;
  };
  const Case cases[] = {
      {"kind 11, mode 1: notice only", 1, 11, 0, {{1447, 1}}},
      {"kind 11, mode 2: end of job", 2, 11, -4464, {{2099, 0}, {1448, 1}, {1447, 2}}},
      {"kind 9: end of job", 1, 9, -4464, {{2099, 0}, {1448, 1}, {1447, 2}}},
      {"kind 3: no separation", 2, 3, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    m().m_nBatchSepMode = c.mode;
    driver_->RecordPatchCode(c.code);
    EXPECT_EQ(FirstRequest(), c.thrown);
    EXPECT_EQ(Drain(m().m_qScan), c.posted);
    EXPECT_EQ(m().m_PatchCode.separation, 0) << "the record is taken";
    // The notice of the kit's step is this separation's, not a new request.
    EXPECT_EQ(m().m_bBatchSepRequest, 0);
  }
}

TEST_F(BatchSepTest, TheSheetThatEndedAJobIsKeptOnlyForItsOwnPages) {
  m().m_nBatchSepMode = 2;
  driver_->RecordPatchCode(24);
  EXPECT_EQ(FirstRequest(), -4464);
  EXPECT_EQ(m().m_bReSamplingNotErase, 1);
  Drain(m().m_qScan);
  EXPECT_EQ(FirstRequest(), 0);
  EXPECT_EQ(m().m_bReSamplingNotErase, 0);
  EXPECT_TRUE(Drain(m().m_qScan).empty());
}

TEST_F(BatchSepTest, APendingRequestEndsThisJobOnce) {
  driver_->PatchcodeEnable.SDKTagLongC::SetLong(0, 0);
  driver_->HandleBatchSep(1);
  EXPECT_EQ(m().m_bBatchSepRequest, 1);
  EXPECT_EQ(m().m_bIsisBatchSep, 1);
  EXPECT_EQ(FirstRequest(), -4464);
  EXPECT_EQ(Drain(m().m_qScan), (Tags{{2099, 0}, {1448, 1}, {1447, 2}}));
  EXPECT_EQ(m().m_nNewFileMode, 1) << "the page's finish starts a new file";
  // The next page is not separated again.
  EXPECT_EQ(FirstRequest(), 0);
  EXPECT_TRUE(Drain(m().m_qScan).empty());
}

TEST_F(BatchSepTest, TheFilterThreadDropsJobSepDetectedOnlyAfterTheSheetsLastWindow) {
  for (long window : {0L, 1L}) {
    SCOPED_TRACE(window);
    SetUp();
    m().m_nBatchSepMode = 2;
    driver_->WindowCountFront.SDKTagLongC::SetLong(0, 1);
    driver_->m_nWindowIndex = window;
    driver_->RecordPatchCode(11);
    EXPECT_EQ(FirstRequest(), -4464);
    EXPECT_EQ(Drain(m().m_qExtra), window == 1 ? (Tags{{2180, 1}}) : Tags{});
  }
}

TEST_F(BatchSepTest, ATwainApplicationSeesTheEndOfThePageInstead) {
  m().m_bTwainBridge = 1;
  m().m_nBatchSepMode = 2;
  driver_->RecordPatchCode(11);
  EXPECT_EQ(FirstRequest(), -4522);
  EXPECT_EQ(Drain(m().m_qScan), (Tags{{2099, 0}, {1448, 1}, {1447, 2}}));
}

TEST_F(BatchSepTest, ATwainRequestIsDeliveredOnceAfterItsPage) {
  m().m_bTwainBridge = 1;
  m().m_nBatchSepMode = 1;
  driver_->HandleBatchSep(1);
  EXPECT_EQ(m().m_bTwainExecBatchSep, 1);
  // Mode 1 has no separator page: the application gets JobSepDetected.
  driver_->TwainBatchSepAfterPage();
  EXPECT_EQ(Drain(m().m_qExtra), (Tags{{1448, 1}}));
  EXPECT_EQ(m().m_bTwainExecBatchSep, 0);
  driver_->TwainBatchSepAfterPage();
  EXPECT_TRUE(Drain(m().m_qExtra).empty());
}

}  // namespace
