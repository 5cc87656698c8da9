// The message queues: order, aborts at the front, time-outs that leave the
// message with its caller, blocking across threads, Clear and the page
// pacing of the semaphore message.
#include "pipeline/TovMsgQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace msg_queue_test {

// A message that counts its destruction.
class CountedMsg : public CTovMsg {
 public:
  CountedMsg(int32_t id, std::atomic<int>* deaths, int serial = 0)
      : CTovMsg(id), deaths_(deaths), serial_(serial) {}
  // The counter is atomic because a message may be destroyed on another thread than the one that
  // reads the count, for instance by a producer while the test thread clears the queue.
  ~CountedMsg() override { ++*deaths_; }
  int serial() const { return serial_; }

 private:
  std::atomic<int>* deaths_;
  int serial_;
};

// Messages whose end nobody counts share a static counter, so the destructor has a valid target
// even without one from the caller. The result must be stored in a variable first, since Push
// takes it by reference and nulls it on success.
TovMsgPtr Msg(int32_t id, std::atomic<int>* deaths = nullptr, int serial = 0) {
  static std::atomic<int> ignored;
  return std::make_unique<CountedMsg>(id, deaths ? deaths : &ignored, serial);
}

// Pushes `count` image messages numbered from 0, without waiting.
void Fill(CTovMsgQueue& queue, int count, std::atomic<int>* deaths = nullptr) {
  // With a time-out of 0 the queue needs `count` free places beforehand; otherwise the push fails
  // at once instead of hanging the test.
  for (int i = 0; i < count; ++i) {
    TovMsgPtr m = Msg(TOV_MSG_IMAGE, deaths, i);
    ASSERT_TRUE(queue.Push(m, 0)) << i;
    ASSERT_EQ(m, nullptr) << "the queue owns what it took";
  }
}

// The cast is unchecked, so this may be used only on messages made by Msg. A plain or semaphore
// message has no serial, and reading one from it would be undefined.
int Serial(const TovMsgPtr& m) { return static_cast<const CountedMsg&>(*m).serial(); }

// Long enough for a thread that is not blocked to finish its push.
void LetOthersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

TEST(MsgQueueTest, FirstInFirstOutWithAbortsAtTheFront) {
  CTovMsgQueue queue;
  ASSERT_TRUE(queue.CreateSemaphores(20));
  Fill(queue, 3);
  // The abort is sent with an ordinary Push and still overtakes the three images. PushTop then
  // goes in front of the abort, which gives 50, 99, 0, 1, 2.
  TovMsgPtr abort = Msg(TOV_MSG_ABORT, nullptr, 99);
  ASSERT_TRUE(queue.Push(abort, 0));
  TovMsgPtr top = Msg(TOV_MSG_IMAGE_DONE, nullptr, 50);
  ASSERT_TRUE(queue.PushTop(top, 0));

  std::vector<int> order;
  TovMsgPtr out;
  while (queue.Pop(out, 0)) order.push_back(Serial(out));
  EXPECT_EQ(order, (std::vector<int>{50, 99, 0, 1, 2}));
  EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(MsgQueueTest, TimeOutsLeaveEverythingWhereItWas) {
  std::atomic<int> deaths{0};
  CTovMsgQueue queue;
  ASSERT_TRUE(queue.CreateSemaphores(2));
  // The pointer is filled before the pop so that a failed pop which cleared or replaced it would
  // be noticed.
  TovMsgPtr out = Msg(TOV_MSG_IMAGE, &deaths, 7);
  EXPECT_FALSE(queue.Pop(out, 0)) << "empty";
  ASSERT_NE(out, nullptr) << "a failed pop hands nothing over";
  EXPECT_EQ(Serial(out), 7);
  EXPECT_FALSE(queue.Pop(out, 5));

  Fill(queue, 2, &deaths);
  // Both ids are refused, because an abort jumps the order but still needs a free place. Each
  // extra message dies at the end of its round, which makes two deaths while the two queued ones
  // live on.
  for (int32_t id : {TOV_MSG_IMAGE, TOV_MSG_ABORT}) {
    TovMsgPtr extra = Msg(id, &deaths, 3);
    EXPECT_FALSE(queue.Push(extra, 0)) << "full, even for an abort";
    ASSERT_NE(extra, nullptr) << "the message stays with the caller";
    EXPECT_FALSE(queue.Push(extra, 5));
  }
  EXPECT_EQ(deaths, 2) << "the refused messages died with their caller's pointer only";
  EXPECT_EQ(queue.GetCount(), 2u);

  TovMsgPtr none;
  EXPECT_FALSE(queue.Push(none, 0));
  EXPECT_EQ(queue.GetCount(), 2u);
}

// A size of 0 creates nothing, and the queue stays as unusable as a fresh one. Push, PushTop and
// Pop fail without blocking, and the message remains with the caller through all three.
TEST(MsgQueueTest, AQueueWithoutSemaphoresRefusesEverything) {
  CTovMsgQueue queue;
  EXPECT_FALSE(queue.CreateSemaphores(0));
  TovMsgPtr m = Msg(TOV_MSG_IMAGE);
  EXPECT_FALSE(queue.Push(m, 0));
  EXPECT_FALSE(queue.PushTop(m, 0));
  EXPECT_NE(m, nullptr);
  EXPECT_FALSE(queue.Pop(m, 0));
}

// The sink reports success and nulls the pointer like a real queue, but it stores nothing, needs
// no semaphores and so has nothing to pop.
TEST(MsgQueueTest, TheNullQueueDestroysWhatItIsGiven) {
  std::atomic<int> deaths{0};
  CTovMsgNullQueue sink;
  for (int32_t id : {TOV_MSG_IMAGE, TOV_MSG_ABORT, TOV_MSG_BATCH_DONE}) {
    TovMsgPtr m = Msg(id, &deaths);
    EXPECT_TRUE(sink.Push(m, 0));
    EXPECT_EQ(m, nullptr);
  }
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(sink.GetCount(), 0u);
  TovMsgPtr out;
  EXPECT_FALSE(sink.Pop(out, 0));
}

TEST(MsgQueueTest, ClearAndTheDestructorDestroyWhatIsQueued) {
  std::atomic<int> deaths{0};
  {
    CTovMsgQueue queue;
    ASSERT_TRUE(queue.CreateSemaphores(20));
    Fill(queue, 5, &deaths);
    queue.Clear();
    EXPECT_EQ(deaths, 5);
    EXPECT_EQ(queue.GetCount(), 0u);
    // Refilling to the full 20 shows that Clear gave the five places back. Had it only destroyed
    // the messages, 15 places would be left and the 16th push would fail.
    Fill(queue, 20, &deaths);
  }
  // The queue went out of scope with 20 messages in it, on top of the 5 that Clear destroyed. The
  // counter is declared outside that scope because the destructor still writes to it.
  EXPECT_EQ(deaths, 25);
}

TEST(MsgQueueTest, AProducerBlocksOnAFullQueueUntilAPlaceIsFree) {
  CTovMsgQueue queue;
  ASSERT_TRUE(queue.CreateSemaphores(2));
  Fill(queue, 2);
  std::atomic<bool> popped{false};
  // Plain bools are enough here: the producer writes them, and the test reads them only after
  // join, which orders the two.
  bool pushed = false, sawPop = false;
  std::thread producer([&] {
    TovMsgPtr m = Msg(TOV_MSG_IMAGE, nullptr, 2);
    pushed = queue.Push(m, kTovInfinite);
    sawPop = popped.load();
  });
  LetOthersRun();
  // The flag is raised before the pop, not after it. Otherwise the producer could wake and read it
  // as false although it had waited correctly.
  popped = true;
  TovMsgPtr out;
  ASSERT_TRUE(queue.Pop(out, kTovInfinite));
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_TRUE(sawPop) << "the push returned before a place was free";
  std::vector<int> rest;
  while (queue.Pop(out, 0)) rest.push_back(Serial(out));
  EXPECT_EQ(rest, (std::vector<int>{1, 2}));
}

// The mirror of the test above, with the consumer waiting. The id starts at -1, which no push here
// uses, so a failed pop cannot pass for an abort.
TEST(MsgQueueTest, AConsumerBlocksOnAnEmptyQueueUntilAnAbortArrives) {
  CTovMsgQueue queue;
  ASSERT_TRUE(queue.CreateSemaphores(1));
  std::atomic<bool> pushed{false};
  int32_t id = -1;
  bool sawPush = false;
  std::thread consumer([&] {
    TovMsgPtr out;
    if (queue.Pop(out, kTovInfinite)) id = out->GetMsgId();
    sawPush = pushed.load();
  });
  LetOthersRun();
  pushed = true;
  TovMsgPtr abort = Msg(TOV_MSG_ABORT);
  ASSERT_TRUE(queue.Push(abort, kTovInfinite));
  consumer.join();
  EXPECT_EQ(id, TOV_MSG_ABORT);
  EXPECT_TRUE(sawPush);
}

TEST(MsgQueueTest, ClearGivesTheBlockedProducerItsPlaces) {
  std::atomic<int> deaths{0};
  CTovMsgQueue queue;
  ASSERT_TRUE(queue.CreateSemaphores(3));
  Fill(queue, 3, &deaths);
  std::atomic<int> late{0};
  std::thread producer([&] {
    // Three messages are queued and two more arrive late, five in all. With both late ones still
    // queued the sum is 3 + 2, with one of them cleared 4 + 1, and with both cleared 5 + 0.
    for (int i = 0; i < 2; ++i) {
      TovMsgPtr m = Msg(TOV_MSG_IMAGE, &deaths);
      if (queue.Push(m, kTovInfinite)) ++late;
    }
  });
  LetOthersRun();
  queue.Clear();
  producer.join();
  EXPECT_EQ(late, 2);
  // Clear destroyed as many as it counted; the late ones may have been
  // among them or may remain, but none is lost.
  EXPECT_EQ(deaths + static_cast<int>(queue.GetCount()), 5);
  EXPECT_GE(deaths, 3);
}

TEST(MsgQueueTest, ManyMessagesCrossThreadsInOrder) {
  // Far more messages than the 20 places, so the producer cannot finish ahead of the consumer and
  // places have to be reused many times over.
  constexpr int kMessages = 2000;
  CTovMsgQueue queue;
  ASSERT_TRUE(queue.CreateSemaphores(20));
  std::thread producer([&] {
    for (int i = 0; i < kMessages; ++i) {
      TovMsgPtr m = Msg(TOV_MSG_IMAGE, nullptr, i);
      ASSERT_TRUE(queue.Push(m, kTovInfinite));
    }
  });
  int expected = 0;
  // The loop counter doubles as the expected serial, so a lost, doubled or swapped message fails
  // at the first place where it shows.
  for (; expected < kMessages; ++expected) {
    TovMsgPtr out;
    ASSERT_TRUE(queue.Pop(out, kTovInfinite));
    ASSERT_EQ(Serial(out), expected);
  }
  producer.join();
  EXPECT_EQ(queue.GetCount(), 0u);
}

// Image messages count against the room a producer waits for, the others
// (results, page marks) do not; without a room set nothing waits.
TEST(MsgQueueTest, AProducerHasRoomWhileFewerImagesWaitThanTheRoomHolds) {
  CTovMsgQueue queue;
  ASSERT_TRUE(queue.CreateSemaphores(20));
  Fill(queue, 3);
  EXPECT_TRUE(queue.WaitForImageRoom(0)) << "no room set: no bound";
  // The room can be set while images are already queued, and they count: 3 against 2. There is
  // room only while the count is below the limit, so 2 is still too many and 1 is enough.
  queue.SetImageRoom(2);
  EXPECT_EQ(queue.ImageCount(), 3u);
  EXPECT_FALSE(queue.WaitForImageRoom(0));
  TovMsgPtr out;
  ASSERT_TRUE(queue.Pop(out, 0));
  EXPECT_FALSE(queue.WaitForImageRoom(0)) << "two images still wait";
  for (int32_t id : {TOV_MSG_IMAGE_DONE, TOV_MSG_TAG_POINTER, TOV_MSG_SEMAPHORE, TOV_MSG_ABORT}) {
    TovMsgPtr other = Msg(id);
    ASSERT_TRUE(queue.Push(other, 0));
  }
  // The abort was pushed last but sits at the front, so this pop takes it and no image. The next
  // one takes image 1 and leaves image 2 as the only one counted.
  ASSERT_TRUE(queue.Pop(out, 0));
  EXPECT_EQ(out->GetMsgId(), TOV_MSG_ABORT);
  EXPECT_FALSE(queue.WaitForImageRoom(0)) << "other messages leave the images' count alone";
  ASSERT_TRUE(queue.Pop(out, 0));
  EXPECT_EQ(out->GetMsgId(), TOV_MSG_IMAGE);
  EXPECT_EQ(queue.ImageCount(), 1u);
  EXPECT_TRUE(queue.WaitForImageRoom(0));
  // A push the queue refuses is not counted.
  CTovMsgQueue refusing;
  TovMsgPtr image = Msg(TOV_MSG_IMAGE);
  EXPECT_FALSE(refusing.Push(image, 0));
  EXPECT_EQ(refusing.ImageCount(), 0u);
  queue.Clear();
  EXPECT_EQ(queue.ImageCount(), 0u);
}

// A producer waiting for room goes on when the consumer takes an image,
// also one that Clear takes.
TEST(MsgQueueTest, AProducerWaitingForRoomGoesOnWhenAnImageIsTaken) {
  // Both ways of taking an image must wake the waiting producer. If Clear reset the count without
  // waking it, the second round would hang in join.
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "cleared" : "popped");
    CTovMsgQueue queue;
    ASSERT_TRUE(queue.CreateSemaphores(20));
    // One image already fills a room of 1, so the wait has to block although the queue itself has
    // 19 free places.
    queue.SetImageRoom(1);
    Fill(queue, 1);
    std::atomic<bool> taken{false};
    bool waited = false, sawTaken = false;
    std::thread producer([&] {
      waited = queue.WaitForImageRoom(kTovInfinite);
      sawTaken = taken.load();
    });
    LetOthersRun();
    taken = true;
    if (clear) {
      queue.Clear();
    } else {
      TovMsgPtr out;
      ASSERT_TRUE(queue.Pop(out, kTovInfinite));
    }
    producer.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(sawTaken) << "the producer went on before an image was taken";
  }
}

// The scan thread reads a page only when the page semaphore lets it; the
// driver's end of the pipeline destroys the page's semaphore message and
// so lets the next page be read.
TEST(MsgQueueTest, TheSemaphoreMessagePacesThePages) {
  constexpr int kPages = 6;
  constexpr int kAhead = 1;
  // The semaphore starts full, which lets the first page be read before anything has been
  // delivered.
  platform::Semaphore pages(kAhead, kAhead);
  CTovMsgQueue output;
  ASSERT_TRUE(output.CreateSemaphores(40));
  CTovMsgNullQueue sink;
  std::atomic<int> read{0};
  std::atomic<int> delivered{0};
  std::atomic<int> mostAhead{0};

  std::thread scan([&] {
    for (int page = 0; page < kPages; ++page) {
      ASSERT_TRUE(pages.Wait(kTovInfinite));
      // The lead is the pages read, this one included, minus those delivered. The loop below keeps
      // the maximum: a failed exchange reloads the stored value, and the loop ends once that is no
      // smaller.
      const int ahead = ++read - delivered;
      int seen = mostAhead;
      while (ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead)) {}
      TovMsgPtr piece = Msg(TOV_MSG_IMAGE);
      ASSERT_TRUE(output.Push(piece, kTovInfinite));
      // The pacing message follows the page's image in the same queue, so by the time it is
      // destroyed the page's data has already been taken out.
      TovMsgPtr pacing = std::make_unique<CTovSemaphoreMsg>(pages.Duplicate());
      ASSERT_TRUE(output.Push(pacing, kTovInfinite));
    }
    TovMsgPtr done = Msg(TOV_MSG_BATCH_DONE);
    ASSERT_TRUE(output.Push(done, kTovInfinite));
  });
  for (;;) {
    TovMsgPtr m;
    ASSERT_TRUE(output.Pop(m, kTovInfinite));
    const int32_t id = m->GetMsgId();
    // This must be counted before the sink destroys the message. The destruction frees the scan
    // thread, which could otherwise read the next page against the old count and record a lead of
    // 2.
    if (id == TOV_MSG_SEMAPHORE) ++delivered;
    ASSERT_TRUE(sink.Push(m, kTovInfinite));
    if (id == TOV_MSG_BATCH_DONE) break;
  }
  scan.join();
  EXPECT_EQ(read, kPages);
  EXPECT_EQ(delivered, kPages);
  EXPECT_EQ(mostAhead, kAhead) << "the device never ran more pages ahead than the semaphore allows";
  // Six waits were matched by six releases, so the semaphore is back at its starting count.
  EXPECT_EQ(pages.Count(), kAhead);
}

}  // namespace msg_queue_test
