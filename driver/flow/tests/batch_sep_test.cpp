// Batch separation at the first data request of a page: a patch sheet or
// a pending request ends the job with -4464 (the page for a TWAIN
// application), with the tags that tell the application and the filter
// thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"

namespace {

using Tags = std::vector<std::pair<uint16_t, long>>;

constexpr uint16_t kTagImageLength = 257, kTagJobSepDetected = 1448, kTagDetectJobSep = 1447,
                   kTagFilteredMark = 2099, kTagDropJobSepDetected = 2180;
// A job's end: the filtered mark, JobSepDetected, the one-line separator
// page (its own filtered mark, its length and its zero line as wide as the
// scanner: 864 dots at the default 100 dpi, one bit a dot) and DetectJobSep.
constexpr long kSeparatorLineBytes = 864 / 8;
const Tags kEndOfJob{{2099, 0}, {1448, 1}, {2099, 0}, {257, 1}, {0, kSeparatorLineBytes}, {1447, 2}};

class BatchSepTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Fresh();
  }
  void TearDown() override {
    bypass_.reset();
    driver_.reset();
    DeviceTest::TearDown();
  }
  // A driver of its own for each case.
  void Fresh() {
    bypass_.reset();
    driver_ = std::make_unique<RuvaDriverC>();
    bypass_ = std::make_unique<BypassScope>(driver_.get());
    // The separator page is as wide as the scanner: the model reads the
    // width from the device's inquiry.
    driver_->Device().Open("STI - 0000");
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
  // The separation's own tags, in order; a separator page's image tags
  // and line are summed up as {257, its length} and {0, its data bytes}.
  static Tags Drain(SDKQueueC& queue) {
    Tags tags;
    while (SDKMsgPtr msg = queue.Get(0)) {
      if (msg->Kind() == SDKMsgKind::Data) {
        tags.emplace_back(0, static_cast<long>(static_cast<SDKMsgDataC*>(msg.get())->Size()));
        continue;
      }
      if (msg->Kind() != SDKMsgKind::TagLong) continue;
      auto* tag = static_cast<SDKMsgTagLongC*>(msg.get());
      if (tag->m_nTag == kTagImageLength || tag->m_nTag == kTagFilteredMark ||
          tag->m_nTag == kTagJobSepDetected || tag->m_nTag == kTagDetectJobSep ||
          tag->m_nTag == kTagDropJobSepDetected)
        tags.emplace_back(tag->m_nTag, tag->m_lValue);
    }
    return tags;
  }

  std::unique_ptr<RuvaDriverC> driver_;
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
      {"kind 11, mode 2: end of job", 2, 11, -4464, kEndOfJob},
      {"kind 9: end of job", 1, 9, -4464, kEndOfJob},
      {"kind 3: no separation", 2, 3, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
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
  EXPECT_EQ(Drain(m().m_qScan), kEndOfJob);
  EXPECT_EQ(m().m_nNewFileMode, 1) << "the page's finish starts a new file";
  // The next page is not separated again.
  EXPECT_EQ(FirstRequest(), 0);
  EXPECT_TRUE(Drain(m().m_qScan).empty());
}

TEST_F(BatchSepTest, TheFilterThreadDropsJobSepDetectedOnlyAfterTheSheetsLastWindow) {
  for (long window : {0L, 1L}) {
    SCOPED_TRACE(window);
    Fresh();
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
  EXPECT_EQ(Drain(m().m_qScan), kEndOfJob);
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

// Without a reason the separation is issued only when the batch asks for
// one now (its partition setting); an issued one takes the scan-ahead
// state from ScanAhead.
TEST_F(BatchSepTest, WithoutAReasonOnlyAPendingRequestIssuesASeparation) {
  BypassScope bypass(driver_.get());
  driver_->TagBatchPartition.SDKTagLongC::SetLong(0, 0);
  driver_->ScanAhead.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(driver_->HandleBatchSep(0), 0);
  EXPECT_EQ(m().m_bBatchSepRequest, 0);
  EXPECT_EQ(m().ScanAheadActive, 0);
  driver_->TagBatchPartition.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(driver_->HandleBatchSep(0), 0);
  EXPECT_EQ(m().m_bBatchSepRequest, 1);
  EXPECT_EQ(m().m_bIsisBatchSep, 1);
  EXPECT_EQ(m().m_nNewFileMode, 1);
  EXPECT_EQ(m().ScanAheadActive, 1);
  driver_->ScanAhead.SDKTagLongC::SetLong(0, 0);
  EXPECT_EQ(driver_->HandleBatchSep(2), 2);
  EXPECT_EQ(m().ScanAheadActive, 0);
}

// A driver whose follow-up after a TWAIN separation records the request it
// was handed (this model has no follow-up of its own).
class FollowUpDriver final : public SDK_DRIVERC {
 public:
  std::vector<uint8_t> requests;
  void AfterTwainBatchSep() override { requests.push_back(m_bTwainBatchSepRequest); }
  int32_t LineBytesAt(long) override { return 8; }
};

TEST_F(BatchSepTest, TheTwainFollowUpRunsAtTheDataRequestAndAtThePagesEnd) {
  FollowUpDriver d;
  BypassScope bypass(&d);
  DriverMembersC& members = *d.Members();
  members.m_bTwainBridge = 1;
  // At the data request: mode 2 ends the page with its separator page.
  members.m_nBatchSepMode = 2;
  members.m_bTwainExecBatchSep = 1;
  SDKMsgPtr out;
  int code = 0;
  try {
    d.ScanReadDataProc(out, 0);
  } catch (int c) {
    code = c;
  }
  EXPECT_EQ(code, PIX_ERR_ENDZONE);
  EXPECT_EQ(d.requests, (std::vector<uint8_t>{1}));
  EXPECT_EQ(members.m_bTwainBatchSepDone, 1);
  EXPECT_EQ(members.m_bTwainExecBatchSep, 0);
  // At a page's end: once until the next request, with the request as it
  // stood.
  members.m_bTwainBatchSepDone = 0;
  d.TwainBatchSepAfterPage();
  d.TwainBatchSepAfterPage();
  EXPECT_EQ(d.requests, (std::vector<uint8_t>{1, 0}));
  members.m_nBatchSepMode = 1;
  d.HandleBatchSep(1);
  d.TwainBatchSepAfterPage();
  EXPECT_EQ(d.requests, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(members.m_bTwainExecBatchSep, 0);
}

}  // namespace
