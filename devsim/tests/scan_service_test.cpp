// The service tool's commands: SERVICE (0xFF) sub-commands, the
// configuration memory, and flash erase, write and read.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace {

// Checks the SERVICE sub-commands, the configuration memory and the flash by sending raw ten-byte
// commands and comparing bytes, status and sense. Service and Addressed lay out the command; In
// and Out run it in one direction, In also cutting its buffer to what was transferred. Devices
// opened under one name share a store, which the tests use to see that data outlives a handle or
// reaches a second one. Refusals are read with LastSense straight after the failing command, since
// the next command clears the sense.
Bytes Service(uint8_t sub, uint32_t length, uint32_t offset = 0) {
  return {0xFF, 0, sub, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset),
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

// The address takes bytes 2 to 5 and the length bytes 6 to 8, high byte first. With 24 bits of
// length, 0x10001 goes out as 01 00 01 and is not cut to 1.
Bytes Addressed(uint8_t opcode, uint32_t address, uint32_t length) {
  return {opcode, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
          uint8_t(address), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

Bytes In(devsim::Device& d, const Bytes& cdb, size_t length, Status expect = Status::Good) {
  // The filler differs from 0, so bytes the device left untouched cannot pass for the zeros of a
  // setting never written.
  Bytes data(length, 0xA5);
  devsim::Result r = Exec(d, cdb, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, expect);
  // A short transfer then shows as a wrong size in the caller's comparison.
  data.resize(r.transferred);
  return data;
}

devsim::Status Out(devsim::Device& d, const Bytes& cdb, Bytes data) {
  return Exec(d, cdb, Direction::ToDevice, &data).status;
}

// Settings the tool writes are read back by their own read, and the
// service settings outlive the device object (they are kept in flash).
TEST(ServiceTool, SettingsReadBackThroughTheirPairedSubCommand) {
  struct Pair {
    uint8_t write, read;
    uint32_t length;
    bool kept;  // survives the device being opened again
  };
  const Pair pairs[] = {
      {0x21, 0x20, 64, true},   // double-feed parameters
      {0x48, 0x47, 4, true},    // registration values
      {0x4E, 0x4D, 2, true},    // document sensor value
      {0x25, 0x24, 1, true},    // speed mode
  };
  {
    // The inner block drops this handle before the name is opened again, so the second pass reads
    // the store and not the memory of the first object.
    auto d = OpenDevice("service");
    for (const Pair& p : pairs) {
      SCOPED_TRACE(int(p.write));
      EXPECT_EQ(In(*d, Service(p.read, p.length), p.length), Bytes(p.length, 0));  // never written
      // The write code also goes into the pattern, which ties the expected bytes to their own
      // pair.
      ASSERT_EQ(Out(*d, Service(p.write, p.length), Pattern(p.length, p.write)), Status::Good);
      EXPECT_EQ(In(*d, Service(p.read, p.length), p.length), Pattern(p.length, p.write));
    }
  }
  auto d = OpenDevice("service");
  for (const Pair& p : pairs) {
    SCOPED_TRACE(int(p.write));
    EXPECT_EQ(In(*d, Service(p.read, p.length), p.length),
              p.kept ? Pattern(p.length, p.write) : Bytes(p.length, 0));
  }
}

TEST(ServiceTool, MechanismCommandsAndReportsTakeTheirLengthsOnly) {
  auto d = OpenDevice();
  // Accepted lengths are a set and not a maximum: 0x5F takes 1 or 3 bytes, while the table of
  // refusals below has it fail with 2.
  const std::pair<uint8_t, uint32_t> writes[] = {{0x50, 3}, {0x53, 5}, {0x5E, 8}, {0x5E, 3},
                                                 {0x5F, 1}, {0x5F, 3}, {0xC9, 1}, {0xCC, 1},
                                                 {0x2B, 2}};
  for (auto [sub, n] : writes)
    EXPECT_EQ(Out(*d, Service(sub, n), Bytes(n, 1)), Status::Good) << std::hex << int(sub) << "/" << n;
  const std::pair<uint8_t, uint32_t> reads[] = {{0x29, 128}, {0x52, 4}, {0x52, 2}, {0x55, 16},
                                                {0xD6, 10}, {0xCF, 24}};
  for (auto [sub, n] : reads)
    EXPECT_EQ(In(*d, Service(sub, n), n).size(), n) << std::hex << int(sub) << "/" << n;
  EXPECT_EQ(Exec(*d, Service(0xFC, 0)).status, Status::Good);

  struct Bad {
    const char* what;
    Bytes cdb;
    Direction direction;
    // Kept apart from the length in the command, so that a row can announce 176 bytes and yet
    // bring no data; that row expects 0x1A (parameter list length) where the others expect 0x24
    // (invalid field in the command).
    size_t buffer;
    Code sense;
  };
  // The configuration row starts at 1275 and asks for 8 bytes, so it would run to 1283; such a
  // request is refused and not shortened.
  const Bad bad[] = {
      {"unknown sub-command", Service(0x4B, 0), Direction::None, 0, {5, 0x24, 0}},
      {"main motor with 4 bytes", Service(0x50, 4), Direction::ToDevice, 4, {5, 0x24, 0}},
      {"switch byte with 2 bytes", Service(0x5F, 2), Direction::ToDevice, 2, {5, 0x24, 0}},
      {"light page of 128 bytes", Service(0x1E, 128), Direction::FromDevice, 128, {5, 0x24, 0}},
      {"initialize with data", Service(0xFC, 4), Direction::ToDevice, 4, {5, 0x24, 0}},
      {"light page read going out", Service(0x1E, 176), Direction::ToDevice, 176, {5, 0x24, 0}},
      {"light page write without data", Service(0x1F, 176), Direction::None, 0, {5, 0x1A, 0}},
      {"configuration past its end", Service(0x80, 8, 1275), Direction::FromDevice, 8, {5, 0x24, 0}},
      {"service cut to six bytes", {0xFF, 0, 0x50, 0, 0, 3}, Direction::ToDevice, 3, {5, 0x24, 0}},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    Bytes data(c.buffer, 0xA5);
    EXPECT_EQ(Exec(*d, c.cdb, c.direction, &data).status, Status::CheckCondition);
    EXPECT_EQ(LastSense(*d), c.sense);
  }
}

TEST(ServiceTool, ConfigurationMemoryKeepsWhatIsWrittenAtItsOffset) {
  auto d = OpenDevice();
  // Sub-command 0x80 serves both ways, and the transfer direction alone tells a write from a read.
  ASSERT_EQ(Out(*d, Service(0x80, 2, 168), {0x12, 0x34}), Status::Good);
  ASSERT_EQ(Out(*d, Service(0x80, 1, 0x51), {0x7F}), Status::Good);
  EXPECT_EQ(In(*d, Service(0x80, 2, 168), 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(In(*d, Service(0x80, 1, 0x51), 1), Bytes{0x7F});
  EXPECT_EQ(In(*d, Service(0x80, 256, 0), 256).size(), 256u);
}

TEST(ServiceTool, FlashTakesWritesOnlyWhereErased) {
  auto d = OpenDevice("flash");
  const uint32_t block = 0x10070000;  // the data block
  // No erase comes first, so these bytes read back exactly only if a new store holds the block
  // erased, as 0xFF.
  ASSERT_EQ(Out(*d, Addressed(0x2D, block, 4), {0x0F, 0xF0, 0x00, 0xFF}), Status::Good);
  EXPECT_EQ(In(*d, Addressed(0x2E, block, 4), 4), (Bytes{0x0F, 0xF0, 0x00, 0xFF}));
  // Without an erase a write can only clear bits.
  ASSERT_EQ(Out(*d, Addressed(0x2D, block, 4), {0xFF, 0x3C, 0xFF, 0x81}), Status::Good);
  // Each byte is the old one ANDed with the new one: 0xF0 & 0x3C = 0x30 and 0xFF & 0x81 = 0x81,
  // while 0x00 stays 0x00 whatever is written.
  EXPECT_EQ(In(*d, Addressed(0x2E, block, 4), 4), (Bytes{0x0F, 0x30, 0x00, 0x81}));
  // The address alone picks the block; the length is 0. Without this step the image below would be
  // ANDed with the bytes left here.
  ASSERT_EQ(Exec(*d, Addressed(0x2C, block, 0)).status, Status::Good);
  EXPECT_EQ(In(*d, Addressed(0x2E, block, 4), 4), Bytes(4, 0xFF));
  // Written in pieces of 1024 and read back whole, also from another process's view.
  const Bytes image = Pattern(2500, 9);
  for (uint32_t at = 0; at < image.size(); at += 1024) {
    // For 2500 bytes the pieces are 1024, 1024 and 452; the minimum keeps the last one from
    // running past the image.
    const uint32_t n = std::min<uint32_t>(1024, uint32_t(image.size()) - at);
    ASSERT_EQ(Out(*d, Addressed(0x2D, block + at, n), Bytes(image.begin() + at, image.begin() + at + n)),
              Status::Good);
  }
  auto other = OpenDevice("flash");
  EXPECT_EQ(In(*other, Addressed(0x2E, block, 2500), 2500), image);
  EXPECT_EQ(In(*other, Addressed(0x3B, block, 2500), 2500), image);  // GET MEMORY sees flash too
  // Memory writes replace bytes outright.
  ASSERT_EQ(Out(*other, Addressed(0x3C, block, 2), {0xFF, 0xEE}), Status::Good);
  // Written through one handle and read through the older one, so a device may not answer from a
  // copy it took earlier.
  EXPECT_EQ(In(*d, Addressed(0x3B, block, 2), 2), (Bytes{0xFF, 0xEE}));

  struct Bad {
    const char* what;
    Bytes cdb;
    Direction direction;
    size_t buffer;
  };
  // The write across the end has its first byte at 0x101FFFFF, inside, and its second at
  // 0x10200000, outside; it is refused as a whole. The read asks for 65537 bytes, one more than
  // 0x10000.
  const Bad bad[] = {
      {"erase inside a block", Addressed(0x2C, block + 0x100, 0), Direction::None, 0},
      {"erase past the second bank", Addressed(0x2C, 0x40040000, 0), Direction::None, 0},
      {"write outside the flash", Addressed(0x2D, 0x0FFFFFFF, 2), Direction::ToDevice, 2},
      {"write across the flash end", Addressed(0x2D, 0x101FFFFF, 2), Direction::ToDevice, 2},
      {"read of more than a piece", Addressed(0x2E, block, 0x10001), Direction::FromDevice, 0x10001},
      {"memory write outside", Addressed(0x3C, 0x20000000, 1), Direction::ToDevice, 1},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    // The buffer is as long as the command says, so a refusal comes from the address or length and
    // not from a buffer too small.
    Bytes data(c.buffer, 0);
    EXPECT_EQ(Exec(*d, c.cdb, c.direction, &data).status, Status::CheckCondition);
    EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  }
}

}  // namespace
