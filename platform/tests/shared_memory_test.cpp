// Named shared memory: one memory behind every handle of a name, in this
// process and another; zeros again once nobody holds it; a file cut short
// gives no view instead of a fault.
#include "platform/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "test_support.h"

using namespace platform;

namespace {

// Exercises SharedMemory by creating it, reading and writing at byte offsets, and inspecting its
// backing file. The tests share one name and one size, so each relies on the handles of the test
// before it being gone: that is why the first Create of a test can expect fresh memory. Sharing is
// checked inside this process and through a forked child.
constexpr const char* kMemoryName = "Global\\VX2200A Shared Memory for Tests";
constexpr size_t kMemorySize = 72;

// The odd start value keeps a failed read from passing for one of the expected values, such as 0
// or 7.
uint32_t ReadWord(const SharedMemory& memory, size_t offset) {
  uint32_t value = 0xDEADBEEF;
  EXPECT_TRUE(memory.Read(offset, &value, 4));
  return value;
}

TEST(SharedMemory, HandlesOfOneNameShareTheBytes) {
  // Starts as true, so the false expected below must have been written by Create.
  bool existed = true;
  auto first = SharedMemory::Create(kMemoryName, kMemorySize, &existed);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(ReadWord(*first, 68), 0u);
  const uint32_t value = 100000;
  ASSERT_TRUE(first->Write(20, &value, 4));
  auto second = SharedMemory::Create(kMemoryName, kMemorySize, &existed);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(existed);
  EXPECT_EQ(ReadWord(*second, 20), 100000u);
  // Another process sees and changes the same memory.
  const pid_t pid = ::fork();
  // The child reports through its exit code and leaves with _exit, so it neither carries on with
  // the test run nor runs the parent's exit handlers.
  if (pid == 0) {
    auto child = SharedMemory::Create(kMemoryName, kMemorySize);
    uint32_t seen = 0;
    const uint32_t answer = 7;
    const bool ok = child && child->Read(20, &seen, 4) && seen == 100000 && child->Write(4, &answer, 4);
    ::_exit(ok ? 0 : 1);
  }
  EXPECT_EQ(vxtest::WaitForChild(pid), 0);
  EXPECT_EQ(ReadWord(*first, 4), 7u);
  // The file is the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(first->Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SharedMemory, StartsFromZerosOnceNobodyHoldsIt) {
  {
    // The inner scope drops the sole handle before the name is created again.
    auto memory = SharedMemory::Create(kMemoryName, kMemorySize);
    ASSERT_NE(memory, nullptr);
    const uint32_t value = 55;
    ASSERT_TRUE(memory->Write(32, &value, 4));
  }
  bool existed = true;
  auto again = SharedMemory::Create(kMemoryName, kMemorySize, &existed);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(ReadWord(*again, 32), 0u);
}

TEST(SharedMemory, AccessesOutsideTheSizeAreRefused) {
  auto memory = SharedMemory::Create(kMemoryName, kMemorySize);
  ASSERT_NE(memory, nullptr);
  uint8_t bytes[8] = {};
  // Eight bytes from 64 end exactly at 72; from 65 they would end at 73.
  EXPECT_TRUE(memory->Read(64, bytes, 8));
  EXPECT_FALSE(memory->Read(65, bytes, 8));
  EXPECT_FALSE(memory->Write(72, bytes, 1));
  // SIZE_MAX + 2 wraps to 1, which a bounds check on the plain sum would accept.
  EXPECT_FALSE(memory->Read(SIZE_MAX, bytes, 2));
  EXPECT_EQ(SharedMemory::Create(kMemoryName, 0), nullptr);
}

TEST(SharedMemory, AFileCutShortGivesNoViewInsteadOfAFault) {
  auto memory = SharedMemory::Create(kMemoryName, kMemorySize);
  ASSERT_NE(memory, nullptr);
  // The four bytes read below would still fit into the 16 left, yet they are refused because the
  // file no longer covers the full size.
  ASSERT_EQ(::truncate(memory->Path().c_str(), 16), 0);
  EXPECT_FALSE(memory->Map(false));
  uint32_t value = 1;
  EXPECT_FALSE(memory->Read(0, &value, 4));
  EXPECT_FALSE(memory->Write(0, &value, 4));
}

}  // namespace
