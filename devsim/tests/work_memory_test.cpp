// The memory commands' address space: the work memory from address 0, as
// large as the model page says, beside the flash; every other address is
// refused and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Fault;
using devsim::Status;

namespace {

constexpr uint32_t kWorkMemorySize = 0x8000000;
constexpr uint32_t kFlash = 0x10000000;
const Bytes kModelPage{0x12, 0x01, 0xF0, 0, 40, 0};

// The ten-byte command carries the address big-endian in bytes 2 to 5 and the count in bytes 6 to
// 8, so address 0x0FFE with count 6 gives 0, 0, 0x0F, 0xFE, 0, 0, 6. The count has three bytes
// only: from 0x1000000 up it would lose its top bits.
Bytes MemoryCdb(uint8_t op, uint32_t address, uint32_t count) {
  return {op, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address),
          uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0};
}

Bytes ReadMemory(devsim::Device& d, uint32_t address, uint32_t count) {
  // The filler is not zero, so a read that leaves the buffer alone cannot pass for untouched work
  // memory.
  Bytes data(count, 0xA5);
  EXPECT_EQ(Exec(d, MemoryCdb(0x3B, address, count), Direction::FromDevice, &data).status, Status::Good)
      << std::hex << address;
  return data;
}

// Hands the status back unchecked, because the refusal test expects these writes to fail.
Status WriteMemory(devsim::Device& d, uint32_t address, Bytes bytes) {
  return Exec(d, MemoryCdb(0x3C, address, static_cast<uint32_t>(bytes.size())), Direction::ToDevice, &bytes).status;
}

TEST(ConfigMemory, TheWorkMemorySpansTheModelPagesImageMemoryFromAddressZero) {
  auto d = OpenDevice("work memory");
  Bytes page(40, 0);
  ASSERT_EQ(Exec(*d, kModelPage, Direction::FromDevice, &page).status, Status::Good);
  EXPECT_EQ(Be32(page, 34), kWorkMemorySize);
  // Never written: zeros, at both ends.
  EXPECT_EQ(ReadMemory(*d, 0, 16), Bytes(16, 0));
  EXPECT_EQ(ReadMemory(*d, kWorkMemorySize - 16, 16), Bytes(16, 0));
  const Bytes flashBefore = ReadMemory(*d, kFlash, 16);
  // Written at its start, at its end and across the unit the device keeps
  // it in, each read back as written with the bytes beside it still 0.
  struct Piece {
    uint32_t address;
    Bytes bytes;
  };
  // The second piece covers 0x0FFE to 0x1003 and so crosses 0x1000. The pieces are all written
  // before the first is read back, so a write that spoils an earlier piece shows up.
  const Piece pieces[] = {{0, Pattern(5, 1)}, {0x0FFE, Pattern(6, 40)}, {kWorkMemorySize - 3, Pattern(3, 90)},
                          {0x123457, Pattern(300, 7)}};
  for (const Piece& p : pieces) ASSERT_EQ(WriteMemory(*d, p.address, p.bytes), Status::Good) << p.address;
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.address);
    // The window takes in one byte on either side, clipped to the memory: at address 0,
    // subtracting 1 would wrap around. The piece at 0x0FFE is read as eight bytes from 0x0FFD with
    // the pattern at index 1; the one at the memory's end is read as four, with no byte after it.
    const uint32_t from = p.address == 0 ? 0 : p.address - 1;
    const uint32_t to = std::min<uint32_t>(p.address + static_cast<uint32_t>(p.bytes.size()) + 1, kWorkMemorySize);
    Bytes expected(to - from, 0);
    std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + (p.address - from));
    EXPECT_EQ(ReadMemory(*d, from, to - from), expected);
  }
  // The flash is not where the work memory is.
  EXPECT_EQ(ReadMemory(*d, kFlash, 16), flashBefore);
}

TEST(ConfigMemory, ARestartLosesTheWorkMemoryAndTheFlashKeepsWhatWasWritten) {
  auto d = OpenDevice("work memory restart");
  constexpr uint32_t kFlashCell = 0x10150000;
  const Bytes work = Pattern(8, 3), flash = Pattern(8, 200);
  ASSERT_EQ(WriteMemory(*d, 0x2000, work), Status::Good);
  ASSERT_EQ(WriteMemory(*d, kFlashCell, flash), Status::Good);
  EXPECT_EQ(ReadMemory(*d, 0x2000, 8), work);
  d->InjectFault(Fault::PowerOnReset);
  // The first command after the reset takes the pending condition, so that ReadMemory below can
  // expect Good.
  EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::CheckCondition);  // the unit attention
  EXPECT_EQ(ReadMemory(*d, 0x2000, 8), Bytes(8, 0));
  EXPECT_EQ(ReadMemory(*d, kFlashCell, 8), flash);
  // Another process opening the device finds the flash as written.
  d.reset();
  auto again = OpenDevice("work memory restart");
  EXPECT_EQ(ReadMemory(*again, kFlashCell, 8), flash);
}

TEST(ConfigMemory, AddressesOutsideTheWorkMemoryAndTheFlashAreRefusedAndChangeNothing) {
  auto d = OpenDevice("work memory refusals");
  const Bytes lastWork = Pattern(4, 17);
  ASSERT_EQ(WriteMemory(*d, kWorkMemorySize - 4, lastWork), Status::Good);
  struct Range {
    const char* what;
    uint32_t address, count;
  };
  // A range that is only partly valid is refused whole: the second starts at 0x7FFFFFE, with two
  // bytes inside and two beyond, and the fifth does the same at the flash's end, 0x10200000.
  const Range ranges[] = {
      {"just past the work memory", kWorkMemorySize, 4},
      {"across the work memory's end", kWorkMemorySize - 2, 4},
      {"between the work memory and the flash", 0x0C000000, 4},
      {"just below the flash", kFlash - 2, 2},
      {"across the flash's end", kFlash + 0x200000 - 2, 4},
      {"far above", 0xFFFFFFF0, 4},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.what);
    Bytes in(r.count, 0xA5);
    EXPECT_EQ(Exec(*d, MemoryCdb(0x3B, r.address, r.count), Direction::FromDevice, &in).status,
              Status::CheckCondition);
    // The sense is fetched after each refusal, so the code checked after the write is not left
    // over from the read.
    EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{5, 0x24, 0}));
    EXPECT_EQ(in, Bytes(r.count, 0xA5));
    EXPECT_EQ(WriteMemory(*d, r.address, Bytes(r.count, 0x3C)), Status::CheckCondition);
    EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{5, 0x24, 0}));
  }
  // These four bytes border the first two ranges; a write carried out up to the limit would have
  // left 0x3C in the last two.
  EXPECT_EQ(ReadMemory(*d, kWorkMemorySize - 4, 4), lastWork);
  EXPECT_EQ(ReadMemory(*d, kFlash + 0x200000 - 2, 2), Bytes(2, 0xFF));
}

}  // namespace
