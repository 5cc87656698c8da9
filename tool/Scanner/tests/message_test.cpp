// Message queues: waiting, draining by type and collecting data blocks.
#include <gtest/gtest.h>

#include <thread>

#include "Scanner/MsgBuffer.h"
#include "test_support.h"

namespace {

// Counts the deletions of the messages it made.
struct Tracked : CMessage {
  // The counter belongs to the test and must outlive the message. The tests declare it before the
  // queue, so it is still there when the queue deletes what it holds.
  Tracked(int32_t type, int* deleted) : type_(type), deleted_(deleted) {}
  ~Tracked() override { ++*deleted_; }
  int32_t GetType() const override { return type_; }
  int32_t type_;
  int* deleted_;
};

std::unique_ptr<CMsgBuffer> Block(uint32_t n, uint8_t fill) {
  auto b = std::make_unique<CMsgBuffer>(n);
  b->Fill(fill);
  return b;
}

// The sleep makes it likely that Get is already waiting when the message arrives, but the result
// is the same if the post comes first.
TEST(ToolMessages, GetWithoutWaitOnEmptyAnswersNoneWithWaitTheNextPost) {
  CMessageQueue q(true);
  EXPECT_EQ(q.Get(false), nullptr);
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    q.Post(std::make_unique<CMessageLong>(49, 7));
  });
  const auto m = q.Get(true);
  // Joined before the first ASSERT, because a failed ASSERT returns at once and destroying a
  // thread that is still joinable ends the program.
  producer.join();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->GetType(), kMsgLong);
  EXPECT_EQ(static_cast<const CMessageLong&>(*m).value, 7);
}

TEST(ToolMessages, WaitForDeletesEverythingUpToTheMatch) {
  int deleted = 0;
  CMessageQueue q(true);
  q.Post(std::make_unique<Tracked>(kMsgLong, &deleted));
  q.Post(std::make_unique<Tracked>(kMsgBuffer + 100, &deleted));
  q.Post(std::make_unique<Tracked>(kMsgEnd, &deleted));
  q.Post(std::make_unique<Tracked>(kMsgLong, &deleted));
  q.Post(nullptr);
  q.WaitFor(kMsgEnd);
  // The two messages before the match and the matching one itself. The later kMsgLong and the null
  // stay queued.
  EXPECT_EQ(deleted, 3);
  std::unique_ptr<CMessage> m;
  // The return value tells whether a message was taken. The pointer cannot, since a null may have
  // been posted.
  ASSERT_TRUE(q.TryGet(m));
  EXPECT_EQ(m->GetType(), kMsgLong);
  m.reset();
  ASSERT_TRUE(q.TryGet(m));  // the posted null is taken like any message
  EXPECT_EQ(m, nullptr);
  EXPECT_FALSE(q.TryGet(m));
}

TEST(ToolMessages, CollectDataJoinsTheBlocksAndDeletesEveryMessage) {
  int deleted = 0;
  CMessageQueue q(true);
  q.Post(Block(100, 1));
  q.Post(std::make_unique<Tracked>(kMsgPageEnd, &deleted));
  q.Post(Block(50, 2));
  // Only counts: the blocks stay queued for CollectData. The page end adds no bytes, so the total
  // is 100 + 50.
  EXPECT_EQ(q.TotalDataLength(), 150u);
  CMsgBuffer all;
  EXPECT_TRUE(q.CollectData(all));
  ASSERT_EQ(all.GetSize(), 150u);
  EXPECT_EQ(all.Sum(), 100u * 1 + 50u * 2);
  // Bytes 99 and 100 lie on either side of the seam and show that the blocks are joined in the
  // order they were posted.
  EXPECT_EQ(all.GetByte(99), 1);
  EXPECT_EQ(all.GetByte(100), 2);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(q.IsEmpty());

  q.Post(Block(10, 3));
  // Less room than the 10 bytes queued: the read succeeds and fills all four.
  uint8_t few[4] = {};
  EXPECT_TRUE(q.ReadData(few, sizeof few));
  EXPECT_EQ(few[3], 3);
}

TEST(ToolMessages, DestroyingAQueueDeletesWhatItHolds) {
  int deleted = 0;
  {
    // The inner block ends the queue's life before the counter is checked.
    CMessageQueue q(true);
    q.Post(std::make_unique<Tracked>(kMsgStart, &deleted));
    q.Post(std::make_unique<Tracked>(kMsgEnd, &deleted));
  }
  EXPECT_EQ(deleted, 2);
}

TEST(ToolMessages, PostStringCarriesTheStatusId) {
  CMessageQueue q(true);
  q.PostString("Motor Check Start.");
  const auto m = q.Get(false);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->GetType(), kMsgString);
  const auto& s = static_cast<const CMessageString&>(*m);
  EXPECT_EQ(s.GetTag(), kStatusTextId);
  EXPECT_EQ(s.text, "Motor Check Start.");
}

// Three producers post 200 messages each and two consumers take 300 each, so the 600 come out even
// and no consumer is left waiting. A lost message would leave a Get(true) blocked and the join
// would not return.
TEST(ToolMessages, ManyProducersAndConsumersLoseNothing) {
  CMessageQueue q(true);
  constexpr int kEach = 200;
  std::atomic<int> sum{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < 3; ++p)
    threads.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) q.Post(std::make_unique<CMessageLong>(p, 1));
    });
  for (int c = 0; c < 2; ++c)
    threads.emplace_back([&] {
      // The pointer returned by Get lives until the end of the whole statement, so the value is
      // read before the message is deleted.
      for (int i = 0; i < 3 * kEach / 2; ++i) sum += static_cast<CMessageLong&>(*q.Get(true)).value;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(sum.load(), 3 * kEach);
  EXPECT_TRUE(q.IsEmpty());
}

}  // namespace
