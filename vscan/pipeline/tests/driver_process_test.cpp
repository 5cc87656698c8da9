// The driver process as the command engine builds it, resets it between
// batches and aborts it while a batch is still coming.
#include "pipeline/TovDriverProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/TovBuffer.h"
#include "engine/TovRegistry.h"
#include "engine/tests/home_fixture.h"
#include "pipeline/TovZelFilter.h"

namespace {

// Counts the filters that were destroyed, to see who owns them.
class CountedFilter : public CTovZelFilter {
 public:
  CountedFilter(CTovSetting& setting, int& destroyed) : CTovZelFilter(setting), destroyed_(destroyed) {}
  ~CountedFilter() override { ++destroyed_; }

 private:
  int& destroyed_;
};

// Reaches the state the process's handlers fill later.
class ProbeDriverProcess : public CTovDriverProcess {
 public:
  using CTovDriverProcess::CTovDriverProcess;

  // A finished page in every store and every result of both sides.
  void HoldPageAndResults() {
    for (int side = 0; side < kSides; ++side) {
      m_AutoSizeResult[side].Set(std::make_unique<CTovReadData>());
      m_ColorOrGrayResult[side].Set(std::make_unique<CTovReadData>());
      Fill(m_ResamplingImageRaster[side]);
    }
    m_MarginResult.Set(std::make_unique<CTovReadData>());
    Fill(m_ImageRaster);
    m_Side = 1;
  }

  bool HoldsAnything() const {
    for (int side = 0; side < kSides; ++side) {
      if (m_AutoSizeResult[side] || m_ColorOrGrayResult[side] || Held(m_ResamplingImageRaster[side]))
        return true;
    }
    return m_MarginResult || Held(m_ImageRaster);
  }
  int Side() const { return m_Side; }
  bool Error() const { return m_bError; }
  void SetError() { m_bError = true; }
  CTovMsgQueue* Output() const { return m_PushQueue; }
  bool OwnsFilter() const { return m_ResamplingFilter.IsOwner(); }
  int PageStoreType() const { return m_ImageRaster.GetBufferTypeID(); }
  int RawBufferType(int side) const { return m_ImageBuffer[side].GetBufferTypeID(); }

 private:
  static void Fill(CTovStoreImage& store) {
    store.SetSize(64);
    store.SetComplete(true);
  }
  static bool Held(const CTovStoreImage& store) { return store.IsComplete() || store.GetSize() != 0; }
};

TovMsgPtr Message(int32_t id) { return std::make_unique<CTovMsg>(id); }

class DriverProcessTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    ASSERT_TRUE(input_.CreateSemaphores(8));
  }
  void Queue(int32_t id) {
    TovMsgPtr message = Message(id);
    ASSERT_TRUE(input_.Push(message, 0));
  }
  std::unique_ptr<ProbeDriverProcess> MakeProcess() {
    return std::make_unique<ProbeDriverProcess>(setting_, sense_, &input_,
                                                std::make_unique<CountedFilter>(setting_, destroyed_));
  }
  static bool FilterKeyExists() {
    platform::RegKey key;
    return platform::RegKey::Open(platform::Hive::CurrentUser,
                                  GetRegKeyPath() + "\\" + kRegSubKeyFilter, false,
                                  key) == platform::RegStatus::Ok;
  }

  CTovSetting setting_;
  CTovRequestSenseData sense_;
  CTovMsgQueue input_;
  int destroyed_ = 0;
};

TEST_F(DriverProcessTest, IsBuiltIdleOwningItsFilterAndItsKey) {
  ASSERT_FALSE(FilterKeyExists());
  auto process = MakeProcess();
  EXPECT_TRUE(FilterKeyExists()) << "the \\Filter key is created when missing";
  EXPECT_TRUE(process->IsEnd()) << "no batch before the first reset";
  EXPECT_FALSE(process->Error());
  EXPECT_EQ(process->PageStoreType(), rst::LISTBUFFER);
  EXPECT_EQ(process->RawBufferType(FRONT), rst::LISTBUFFER);
  EXPECT_EQ(process->RawBufferType(BACK), rst::LISTBUFFER);
  EXPECT_TRUE(process->OwnsFilter());

  // Whatever the process passes on is destroyed, not queued anywhere.
  TovMsgPtr passed = Message(TOV_MSG_TAG_ASCII);
  ASSERT_NE(process->Output(), nullptr);
  EXPECT_TRUE(process->Output()->Push(passed, 0));
  EXPECT_EQ(passed, nullptr);

  process.reset();
  EXPECT_EQ(destroyed_, 1) << "the resampling filter goes with the process";
}

TEST_F(DriverProcessTest, MayBeBuiltWithoutAResamplingFilter) {
  ProbeDriverProcess process(setting_, sense_, &input_, nullptr);
  EXPECT_FALSE(process.OwnsFilter());
  EXPECT_TRUE(process.IsEnd());
}

TEST_F(DriverProcessTest, ResetClearsTheEndAndTheError) {
  auto process = MakeProcess();
  process->SetError();
  process->Reset();
  EXPECT_FALSE(process->IsEnd());
  EXPECT_FALSE(process->Error());
}

TEST_F(DriverProcessTest, AbortDrainsTheBatchAndDropsEverythingHeld) {
  auto process = MakeProcess();
  process->Reset();
  process->HoldPageAndResults();
  ASSERT_TRUE(process->HoldsAnything());
  Queue(TOV_MSG_IMAGE_START);
  Queue(TOV_MSG_IMAGE);
  Queue(TOV_MSG_BATCH_DONE);
  Queue(TOV_MSG_BATCH_START);  // the next batch's, which must stay

  process->Abort();

  EXPECT_TRUE(process->IsEnd());
  EXPECT_EQ(input_.GetCount(), 1u) << "drained up to and including the batch's end";
  EXPECT_FALSE(process->HoldsAnything());
  EXPECT_EQ(process->Side(), 0);
  EXPECT_EQ(process->PageStoreType(), rst::LISTBUFFER) << "the emptied store is still a list";
}

TEST_F(DriverProcessTest, AbortAfterTheBatchEndedTakesNothingFromTheQueue) {
  auto process = MakeProcess();
  process->HoldPageAndResults();
  Queue(TOV_MSG_BATCH_START);
  process->Abort();
  EXPECT_EQ(input_.GetCount(), 1u);
  EXPECT_FALSE(process->HoldsAnything());
}

TEST_F(DriverProcessTest, AbortReturnsWhenTheQueueCannotBePopped) {
  CTovMsgQueue broken;  // no semaphores: every pop fails at once
  ProbeDriverProcess process(setting_, sense_, &broken, nullptr);
  process.Reset();
  process.HoldPageAndResults();
  process.Abort();
  EXPECT_FALSE(process.HoldsAnything());
}

}  // namespace
