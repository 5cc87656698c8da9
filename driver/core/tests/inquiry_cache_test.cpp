// The inquiry cache: what it keeps, what it hands out, and readers on other
// threads while a writer keeps answers.
#include "core/InquiryCache.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

struct Answer {
  uint32_t first = 0;
  uint32_t second = 0;
};

TEST(InquiryCache, KeepsOnlyAUsableAnswerForTheNextCaller) {
  InquiryCache<Answer> cache;
  EXPECT_FALSE(cache.Kept());
  cache.Keep({1, 2}, false);
  EXPECT_FALSE(cache.Kept());
  cache.Keep({3, 4}, true);
  ASSERT_TRUE(cache.Kept());
  EXPECT_EQ(cache.Kept()->first, 3u);
  EXPECT_EQ(cache.Kept()->second, 4u);
  // An unusable answer replaces a usable one.
  cache.Keep({5, 0}, false);
  EXPECT_FALSE(cache.Kept());
  cache.Keep({6, 7}, true);
  cache.Forget();
  EXPECT_FALSE(cache.Kept());
}

TEST(InquiryCache, TheFirstAnswerKeptStaysAtOnePlace) {
  InquiryCache<Answer> cache;
  EXPECT_EQ(cache.First(), nullptr);
  const Answer& kept = cache.KeepFirst({1, 2});
  EXPECT_EQ(cache.First(), &kept);
  // A later answer leaves the first one as it is.
  const Answer& again = cache.KeepFirst({3, 4});
  EXPECT_EQ(&again, &kept);
  EXPECT_EQ(kept.first, 1u);
  EXPECT_EQ(kept.second, 2u);
  ASSERT_TRUE(cache.Kept());
  EXPECT_EQ(cache.Kept()->first, 1u);
}

// A reader on another thread sees a whole answer or none, never half of
// one: the writer keeps answers whose two halves match.
TEST(InquiryCache, ReadersOnOtherThreadsSeeWholeAnswers) {
  constexpr uint32_t kAnswers = 2000;
  constexpr int kReaders = 3;
  InquiryCache<Answer> cache;
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      while (writing) {
        if (const auto answer = cache.Kept(); answer && answer->first != answer->second) ++torn;
      }
    });
  }
  for (uint32_t i = 1; i <= kAnswers; ++i) cache.Keep({i, i}, true);
  writing = false;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(torn, 0);
  ASSERT_TRUE(cache.Kept());
  EXPECT_EQ(cache.Kept()->first, kAnswers);
}

// Threads that ask at once all get the one answer kept first.
TEST(InquiryCache, ThreadsThatKeepAtOnceShareTheFirstAnswer) {
  constexpr int kThreads = 4;
  InquiryCache<std::array<uint8_t, 4>> cache;
  std::array<const std::array<uint8_t, 4>*, kThreads> seen{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&cache, &seen, t] {
      const uint8_t b = static_cast<uint8_t>(t + 1);
      seen[t] = &cache.KeepFirst({b, b, b, b});
    });
  }
  for (std::thread& t : threads) t.join();
  const std::array<uint8_t, 4>* first = cache.First();
  ASSERT_NE(first, nullptr);
  for (const auto* address : seen) EXPECT_EQ(address, first);
  EXPECT_NE((*first)[0], 0);
  for (uint8_t byte : *first) EXPECT_EQ(byte, (*first)[0]);
}

}  // namespace
