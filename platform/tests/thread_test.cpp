// Thread names as the kernel shows them.
#include <gtest/gtest.h>

#include <thread>

#include "platform/thread.h"

namespace {

using platform::CurrentThreadName;
using platform::SetCurrentThreadName;

// Sets thread names and compares them with what CurrentThreadName then reports. The naming is done
// on short-lived threads, which keeps the test runner's own name out of play, except where the
// process's first thread is itself the subject. Results are copied into strings outside the thread
// and checked after the join.
TEST(ThreadName, AThreadIsNamedWithoutTrailingBlanksAndCutToTheKernelsLength) {
  struct Case {
    const char* given;
    const char* shown;
  };
  // Linux keeps 15 characters of a name, so the last one breaks off after the "t" of "than".
  const Case cases[] = {
      {"SCAN    ", "SCAN"},
      {"MALVORIN", "MALVORIN"},
      {"a name longer than fifteen", "a name longer t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string shown;
    std::thread([&] {
      SetCurrentThreadName(c.given);
      shown = CurrentThreadName();
    }).join();
    EXPECT_EQ(shown, c.shown);
  }
}

// A setter that skipped names it had seen before would still show "two" at the third read.
TEST(ThreadName, ANameSetAgainAfterAnotherIsShownAgain) {
  std::string first, second, third;
  std::thread([&] {
    SetCurrentThreadName("one");
    first = CurrentThreadName();
    SetCurrentThreadName("two");
    second = CurrentThreadName();
    SetCurrentThreadName("one");
    third = CurrentThreadName();
  }).join();
  EXPECT_EQ(first, "one");
  EXPECT_EQ(second, "two");
  EXPECT_EQ(third, "one");
}

TEST(ThreadName, TheProcesssFirstThreadKeepsTheProgramsName) {
  // On Linux the first thread's id equals the process id.
  if (platform::CurrentThreadId() != platform::CurrentProcessId())
    GTEST_SKIP() << "the cases run on a thread of their own";
  const std::string before = CurrentThreadName();
  SetCurrentThreadName("APPLI   ");
  EXPECT_EQ(CurrentThreadName(), before);
}

TEST(ThreadName, BlankAndMissingNamesChangeNothing) {
  std::string shown;
  std::thread([&] {
    SetCurrentThreadName("kept");
    // Blanks alone are trimmed to nothing and count as no name.
    SetCurrentThreadName("   ");
    SetCurrentThreadName(nullptr);
    shown = CurrentThreadName();
  }).join();
  EXPECT_EQ(shown, "kept");
}

}  // namespace
