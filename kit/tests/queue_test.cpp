// The kit's queues hand messages over in order, across threads.
#include "kit/queue.h"

#include <gtest/gtest.h>

#include <thread>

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
