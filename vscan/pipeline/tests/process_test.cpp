// The process base: dispatch by id with its flags, the message loop, the
// recovery after a handler throws, and the discarding of an aborted batch.
#include "pipeline/TovProcess.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace process_test {

// Records which handler saw which message and the flags at that moment.
class ProbeProcess : public CTovProcess {
 public:
  using CTovProcess::CTovProcess;

  struct Seen {
    std::string handler;
    int32_t id;
    bool error, end, imageDone, nextPage;
  };
  std::vector<Seen> seen;
  // The handler of this id throws, once.
  int32_t throwOn = -1;
  bool throwText = true;

  // The flags are copied on entry, before the base handler can change them. A throw from here also
  // skips the base handler, so the failing message is not passed on.
  void Note(const char* handler, TovMsgPtr& m) {
    seen.push_back({handler, m->GetMsgId(), m_bError, m_bEnd, m_bImageDone, m_bNextPage});
    if (m->GetMsgId() == throwOn) {
      // Disarmed before throwing, so later messages with the same id, and the next round of a
      // test, get through.
      throwOn = -1;
      if (throwText) throw std::runtime_error("piece broke");
      // An int is not a std::exception, so this takes the path of an exception that has no text to
      // report.
      throw 5;
    }
  }
// Noting comes first because the base call moves the message away. Calling the base keeps the real
// behaviour, so the tests watch the process without replacing it.
#define PROBE(name)                     \
  void name(TovMsgPtr m) override {     \
    Note(#name, m);                     \
    CTovProcess::name(std::move(m));    \
  }
  PROBE(OnBatchStart)
  PROBE(OnImageStart)
  PROBE(OnImageData)
  PROBE(OnImageDone)
  PROBE(OnBatchDone)
  PROBE(OnError)
  PROBE(OnNextInformation)
  PROBE(OnNextPage)
  PROBE(OnPointer)
  PROBE(OnTagLong)
  PROBE(OnAbort)
  PROBE(OnSemaphore)
#undef PROBE

  bool Error() const { return m_bError; }
  bool End() const { return m_bEnd; }
  bool ImageDone() const { return m_bImageDone; }
  bool NextPage() const { return m_bNextPage; }
  void SetFlags(bool imageDone, bool nextPage) {
    m_bImageDone = imageDone;
    m_bNextPage = nextPage;
  }
};

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(in_.CreateSemaphores(40));
    ASSERT_TRUE(out_.CreateSemaphores(40));
  }
  void Feed(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) {
      TovMsgPtr m = std::make_unique<CTovMsg>(id);
      ASSERT_TRUE(in_.Push(m, 0));
    }
  }
  // A time-out of 0 is enough because Dispatch and ExecuteProcess run on the test's own thread:
  // whatever they pass on is already queued.
  std::vector<int32_t> Drain() {
    std::vector<int32_t> ids;
    TovMsgPtr m;
    while (out_.Pop(m, 0)) ids.push_back(m->GetMsgId());
    return ids;
  }

  // The queues are declared before the process that holds pointers to them, so they are built
  // before it and destroyed after it.
  CTovMsgQueue in_;
  CTovMsgQueue out_;
  ProbeProcess process_{&in_, &out_};
};

TEST_F(ProcessTest, EachIdGoesToItsHandlerAndIsPassedOnUnchanged) {
  struct Case {
    int32_t id;
    const char* handler;
  };
  // A null handler marks ids that are passed on without reaching a probed handler; 15 stands for
  // an unknown id. The abort is left out because it also discards the rest of its batch, and it
  // has its own test below.
  const Case cases[] = {
      {TOV_MSG_BATCH_START, "OnBatchStart"}, {TOV_MSG_IMAGE_START, "OnImageStart"},
      {TOV_MSG_IMAGE, "OnImageData"},        {TOV_MSG_IMAGE_DONE, "OnImageDone"},
      {TOV_MSG_NEXT_INFORMATION, "OnNextInformation"}, {TOV_MSG_NEXT_PAGE, "OnNextPage"},
      {TOV_MSG_ERROR, "OnError"},            {TOV_MSG_TAG_LONG, "OnTagLong"},
      {TOV_MSG_TAG_ASCII, nullptr},          {TOV_MSG_TAG_RAT, nullptr},
      {TOV_MSG_TAG_POINTER, "OnPointer"},    {TOV_MSG_TAG_RASTER, nullptr},
      {TOV_MSG_SEMAPHORE, "OnSemaphore"},    {15, nullptr},
      {TOV_MSG_BATCH_DONE, "OnBatchDone"},
  };
  for (const auto& c : cases) {
    process_.seen.clear();
    Feed({c.id});
    EXPECT_EQ(process_.Dispatch(), c.id);
    if (c.handler) {
      ASSERT_EQ(process_.seen.size(), 1u) << c.id;
      EXPECT_EQ(process_.seen[0].handler, c.handler);
    } else {
      EXPECT_TRUE(process_.seen.empty()) << c.id;
    }
    EXPECT_EQ(Drain(), std::vector<int32_t>{c.id}) << "passed on unchanged";
  }
}

TEST_F(ProcessTest, FlagsAreSetBeforeTheHandlerRuns) {
  process_.Initialize();
  // Both page flags are raised by hand so that the first page start has something to clear.
  process_.SetFlags(true, true);
  Feed({TOV_MSG_IMAGE_START, TOV_MSG_IMAGE_DONE, TOV_MSG_NEXT_PAGE, TOV_MSG_ERROR, TOV_MSG_IMAGE_START,
        TOV_MSG_BATCH_DONE});
  for (int i = 0; i < 6; ++i) process_.Dispatch();
  const auto& s = process_.seen;
  ASSERT_EQ(s.size(), 6u);
  EXPECT_FALSE(s[0].imageDone || s[0].nextPage) << "a page start shows the new page's state";
  EXPECT_TRUE(s[1].imageDone);
  EXPECT_TRUE(s[2].nextPage);
  // The two kinds of flag are cleared at different moments. The page flags drop before the page
  // start's handler runs, the error flag inside the base handler, so s[4] still shows the error
  // and s[5] does not.
  EXPECT_TRUE(s[3].error) << "the error flag is up when OnError runs";
  EXPECT_TRUE(s[4].error) << "and stays up until the next page start's handler";
  EXPECT_FALSE(s[5].error) << "the base page start cleared it";
  EXPECT_TRUE(s[5].end);
  EXPECT_TRUE(process_.End());
}

// An error ends the process only until the next page start, whose base handler takes the flag down
// again.
TEST_F(ProcessTest, IsEndFollowsTheErrorAndEndFlags) {
  EXPECT_TRUE(process_.IsEnd()) << "a new process has not started";
  process_.Initialize();
  EXPECT_FALSE(process_.IsEnd());
  Feed({TOV_MSG_ERROR});
  process_.Dispatch();
  EXPECT_TRUE(process_.IsEnd());
  Feed({TOV_MSG_IMAGE_START});
  process_.Dispatch();
  EXPECT_FALSE(process_.IsEnd());
}

TEST_F(ProcessTest, TheLoopRunsTheBatchAndPassesEverythingInOrder) {
  // Eight messages go in and seven come out. The loop has to return right after the batch end; one
  // more pop would swallow the start of the next batch.
  Feed({TOV_MSG_BATCH_START, TOV_MSG_IMAGE_START, TOV_MSG_TAG_ASCII, TOV_MSG_IMAGE, TOV_MSG_TAG_ASCII,
        TOV_MSG_IMAGE_DONE, TOV_MSG_BATCH_DONE, TOV_MSG_BATCH_START});
  process_.ExecuteProcess();
  EXPECT_EQ(Drain(), (std::vector<int32_t>{TOV_MSG_BATCH_START, TOV_MSG_IMAGE_START, TOV_MSG_TAG_ASCII,
                                            TOV_MSG_IMAGE, TOV_MSG_TAG_ASCII, TOV_MSG_IMAGE_DONE,
                                            TOV_MSG_BATCH_DONE}));
  EXPECT_EQ(in_.GetCount(), 1u) << "the next batch stays queued";
}

// A failed pop is reported as a batch end, which stops the loop instead of letting it spin on a
// dead queue. No handler runs and the next stage receives nothing.
TEST_F(ProcessTest, AFailedPopEndsTheBatch) {
  CTovMsgQueue broken;  // no semaphores: every pop fails
  ProbeProcess process(&broken, &out_);
  EXPECT_EQ(process.Dispatch(), TOV_MSG_BATCH_DONE);
  process.ExecuteProcess();
  EXPECT_TRUE(process.seen.empty());
  EXPECT_TRUE(Drain().empty());
}

TEST_F(ProcessTest, AnExceptionMidBatchBecomesAnErrorAndTheBatchEnd) {
  for (bool withText : {true, false}) {
    process_.seen.clear();
    process_.throwOn = TOV_MSG_IMAGE;
    process_.throwText = withText;
    Feed({TOV_MSG_BATCH_START, TOV_MSG_IMAGE_START, TOV_MSG_IMAGE, TOV_MSG_IMAGE, TOV_MSG_IMAGE_DONE,
          TOV_MSG_BATCH_DONE, TOV_MSG_BATCH_START});
    // The first image throws. An error and a batch end are sent on, and the second image, the page
    // end and the real batch end are dropped. The last handler noted stays OnImageData, so this
    // recovery bypasses the probed handlers.
    process_.ExecuteProcess();

    TovMsgPtr m;
    std::vector<int32_t> ids;
    while (out_.Pop(m, 0)) {
      ids.push_back(m->GetMsgId());
      if (m->GetMsgId() != TOV_MSG_ERROR) continue;
      // The cast relies on the id checked just above. Key 7 with code 0x01 is what the
      // SetUnKnownError preset writes.
      const auto& sense = static_cast<CTovErrorMsg&>(*m).GetSenseData();
      EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::SenseKey), 7u);
      EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::AdditionalSenseCode), 0x01u);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{TOV_MSG_BATCH_START, TOV_MSG_IMAGE_START, TOV_MSG_ERROR,
                                          TOV_MSG_BATCH_DONE}))
        << "the next stage sees one error and one batch end";
    EXPECT_EQ(process_.seen.back().handler, "OnImageData");
    EXPECT_TRUE(process_.End());
    EXPECT_EQ(in_.GetCount(), 1u) << "only the rest of the broken batch was discarded";
    // The leftover batch start is removed so that the second round begins with an empty input
    // queue and its count of 1 holds again.
    TovMsgPtr next;
    ASSERT_TRUE(in_.Pop(next, 0));
  }
}

TEST_F(ProcessTest, AnAbortIsPassedOnBeforeTheBatchIsDiscarded) {
  Feed({TOV_MSG_IMAGE, TOV_MSG_IMAGE_DONE, TOV_MSG_BATCH_DONE, TOV_MSG_IMAGE});
  // Although pushed last, the abort is popped first. The image and page end behind it vanish
  // without reaching a handler, while the batch end does run through OnBatchDone and is passed on.
  // The image after it belongs to the next batch and stays.
  TovMsgPtr abort = std::make_unique<CTovMsg>(TOV_MSG_ABORT);
  ASSERT_TRUE(in_.Push(abort, 0));
  process_.Initialize();
  EXPECT_EQ(process_.Dispatch(), TOV_MSG_ABORT);
  EXPECT_EQ(Drain(), (std::vector<int32_t>{TOV_MSG_ABORT, TOV_MSG_BATCH_DONE}));
  ASSERT_EQ(process_.seen.size(), 2u);
  EXPECT_EQ(process_.seen[0].handler, "OnAbort");
  EXPECT_EQ(process_.seen[1].handler, "OnBatchDone");
  EXPECT_TRUE(process_.End());
  EXPECT_EQ(in_.GetCount(), 1u);
}

TEST_F(ProcessTest, DiscardingStopsWhenNothingCanBePopped) {
  CTovMsgQueue broken;
  ProbeProcess process(&broken, &out_);
  process.Initialize();
  // Without a batch end to find, the failed pop has to end the search. The end flag stays down
  // because no batch end was handled.
  process.PopUntilBatchDone();
  EXPECT_TRUE(process.seen.empty());
  EXPECT_FALSE(process.End());
}

}  // namespace process_test
