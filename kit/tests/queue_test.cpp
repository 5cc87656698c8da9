// The kit's queues hand messages over in order, across threads.
#include "kit/queue.h"

#include "../src/data_blocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST(SDKQueue, HandsMessagesOverInOrderAndAcrossThreads) {
  SDKQueueC q;
  EXPECT_EQ(q.Get(0), nullptr);
  q.Put(std::make_unique<SDKMsgTagLongC>(1447, 3));
  q.Put(std::make_unique<SDKMsgDataC>(16));
  q.PutTop(std::make_unique<SDKMsgWindowStartC>(true));
  EXPECT_EQ(q.Count(), 3u);
  EXPECT_EQ(q.Get()->Kind(), SDKMsgKind::WindowStart);
  auto tag = q.Get();
  ASSERT_EQ(tag->Kind(), SDKMsgKind::TagLong);
  EXPECT_EQ(static_cast<SDKMsgTagLongC&>(*tag).m_lValue, 3);
  EXPECT_STREQ(q.Get()->ClassName(), "SDKMsgDataC");

  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) q.Put(std::make_unique<SDKMsgErrorC>(i));
    q.Put(std::make_unique<SDKMsgScanDoneC>());
  });
  int expected = 0;
  for (;;) {
    SDKMsgPtr m = q.Get(SDKQueueC::kWaitForever);
    if (m->Kind() == SDKMsgKind::ScanDone) break;
    EXPECT_EQ(static_cast<SDKMsgErrorC&>(*m).m_nCode, expected++);
  }
  producer.join();
  EXPECT_EQ(expected, 100);
}

TEST(SDKMsgData, CountMayDropButNeverPassTheCapacity) {
  SDKMsgDataC d(8);
  EXPECT_EQ(d.Size(), 8u);
  EXPECT_TRUE(d.SetSize(3));
  EXPECT_FALSE(d.SetSize(9));
  EXPECT_EQ(d.Size(), 3u);
  EXPECT_EQ(d.Capacity(), 8u);
}

// The blocks of page data come back for the next message of their size,
// so that a batch does not fault in fresh memory for every piece; small
// messages keep their own, and the store stays bounded.
TEST(SDKMsgData, PageBlocksAreUsedAgainAndTheStoreStaysBounded) {
  kitblocks::KeepBlocks(true);
  const size_t before = SDKMsgDataC::StoredBlocks();
  const uint8_t* first = nullptr;
  {
    SDKMsgDataC d(1u << 20);
    first = d.Data();
    d.Data()[0] = 0x5A;
  }
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), before + 1);
  SDKMsgDataC again(1u << 20);
  EXPECT_EQ(again.Data(), first);
  EXPECT_EQ(again.Capacity(), 1u << 20);
  EXPECT_EQ(again.Size(), 1u << 20);
  { SDKMsgDataC small(100); }
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), before) << "a small message keeps no block";
  {
    std::vector<std::unique_ptr<SDKMsgDataC>> many;
    for (int i = 0; i < 80; ++i) many.push_back(std::make_unique<SDKMsgDataC>(1u << 20));
  }
  EXPECT_LE(SDKMsgDataC::StoredBlocks(), 32u);
  // An ended scan keeps nothing, and nothing comes back to the store.
  kitblocks::KeepBlocks(false);
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), 0u);
  { SDKMsgDataC after(1u << 20); }
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), 0u);
}
