// The kit's queues hand messages over in order, across threads.
#include "kit/queue.h"

#include "../src/data_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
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

// The blocks of page data come back for the next message of about their
// size (the read loop's pieces and the filter thread's, a few lines
// shorter, share them), so that a batch does not fault in fresh memory for
// every piece; small messages keep their own, and the store keeps no more
// than a few pieces' worth.
TEST(SDKMsgData, PageBlocksAreUsedAgainAndTheStoreStaysBounded) {
  constexpr uint32_t kPiece = 1u << 20;
  kitblocks::KeepBlocks(true);
  const size_t before = SDKMsgDataC::StoredBlocks();
  const uint8_t* first = nullptr;
  {
    SDKMsgDataC d(kPiece);
    first = d.Data();
    d.Data()[kPiece - 1] = 0x5A;
  }
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), before + 1);
  {
    SDKMsgDataC shorter(kPiece - 21856);
    EXPECT_EQ(shorter.Data(), first) << "a piece a few lines shorter takes the same block";
    EXPECT_EQ(shorter.Capacity(), kPiece - 21856);
  }
  SDKMsgDataC again(kPiece);
  EXPECT_EQ(again.Data(), first);
  EXPECT_EQ(again.Capacity(), kPiece);
  EXPECT_EQ(again.Size(), kPiece);
  {
    SDKMsgDataC half(kPiece / 2);
    EXPECT_NE(half.Data(), first);
  }
  { SDKMsgDataC small(100); }
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), before + 1) << "a small message keeps no block";
  {
    std::vector<std::unique_ptr<SDKMsgDataC>> many;
    for (int i = 0; i < 80; ++i) many.push_back(std::make_unique<SDKMsgDataC>(kPiece));
  }
  EXPECT_LE(SDKMsgDataC::StoredBlocks(), 8u) << "a burst of pieces is not kept whole";
  // An ended scan keeps nothing, and nothing comes back to the store.
  kitblocks::KeepBlocks(false);
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), 0u);
  { SDKMsgDataC after(kPiece); }
  EXPECT_EQ(SDKMsgDataC::StoredBlocks(), 0u);
}

// Messages alive at once never share a block, whatever sizes they came
// and went with: each keeps what it was filled with.
TEST(SDKMsgData, LiveMessagesHoldBlocksOfTheirOwn) {
  kitblocks::KeepBlocks(true);
  const uint32_t sizes[] = {1u << 20, (1u << 20) - 21856, 431520, 64u << 10, 100};
  std::vector<std::unique_ptr<SDKMsgDataC>> live;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 12; ++i) {
      auto m = std::make_unique<SDKMsgDataC>(sizes[(i + round) % std::size(sizes)]);
      std::memset(m->Data(), static_cast<int>(live.size() & 0xFF), m->Capacity());
      live.push_back(std::move(m));
    }
    // Every other one goes back, so that the next round takes stored blocks.
    for (size_t i = 0; i < live.size(); ++i) {
      const uint8_t mark = static_cast<uint8_t>(i & 0xFF);
      const SDKMsgDataC& m = *live[i];
      EXPECT_EQ(m.Data()[0], mark);
      EXPECT_EQ(m.Data()[m.Capacity() - 1], mark);
      for (size_t j = i + 1; j < live.size(); ++j) EXPECT_NE(m.Data(), live[j]->Data());
    }
    for (size_t i = live.size(); i-- > 0;)
      if (i % 2) live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t i = 0; i < live.size(); ++i)
      std::memset(live[i]->Data(), static_cast<int>(i & 0xFF), live[i]->Capacity());
  }
  live.clear();
  kitblocks::KeepBlocks(false);
}
