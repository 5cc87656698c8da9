// Command blocks the device refuses: unknown operation codes, bad fields
// and data lengths that do not match. Each ends in ILLEGAL REQUEST without
// writing into the host's buffer and without changing the device.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace {

// One refused command: the buffer size is what the device is told the host holds, kept apart from
// the length inside the command block so that the two can disagree.
struct BadCommand {
  const char* what;
  Bytes cdb;
  Direction direction;
  size_t buffer;
  // Sense key, additional code and qualifier; the key is 5, ILLEGAL REQUEST, in every row.
  Code sense;
  uint32_t moved;  // a parameter list found bad has still been sent
};

// All rows run in turn on one device, so each also shows that the refusals before it left the
// device able to answer.
TEST(BadCommands, AreIllegalRequestsWithoutTransfer) {
  const BadCommand cases[] = {
      {"unknown operation code", {0x07, 0, 0, 0, 0, 0}, Direction::None, 0, {5, 0x20, 0}, 0},
      {"empty command block", {}, Direction::None, 0, {5, 0x20, 0}, 0},
      {"READ cut to six bytes", {0x28, 0, 0x8C, 0, 0, 0}, Direction::FromDevice, 128, {5, 0x24, 0}, 0},
      {"logical unit other than 0", {0x00, 0x20, 0, 0, 0, 0}, Direction::None, 0, {5, 0x25, 0}, 0},
      {"READ of an unknown data type", Read10(0x77, 0, 16), Direction::FromDevice, 16, {5, 0x24, 0}, 0},
      {"READ of service page 2", Read10(0x8C, 2, 128), Direction::FromDevice, 128, {5, 0x24, 0}, 0},
      {"READ into a buffer too small", Read10(0x8C, 0, 128), Direction::FromDevice, 64, {5, 0x24, 0}, 0},
      {"READ with data going out", Read10(0x8C, 0, 128), Direction::ToDevice, 128, {5, 0x24, 0}, 0},
      {"SEND of a page of 100 bytes", Send10(0x8C, 0, 100), Direction::ToDevice, 100, {5, 0x24, 0}, 0},
      {"SEND with fewer bytes than announced", Send10(0x8C, 1, 128), Direction::ToDevice, 100, {5, 0x1A, 0}, 0},
      {"SEND without data", Send10(0x8C, 1, 128), Direction::None, 0, {5, 0x1A, 0}, 0},
      {"SEND of panel settings of 6 bytes", Send10(0x84, 0, 6), Direction::ToDevice, 6, {5, 0x24, 0}, 0},
      {"MODE SELECT of an unknown page", {0x15, 0x10, 0, 0, 12, 0}, Direction::ToDevice, 12, {5, 0x26, 0}, 12},
      {"MODE SELECT shorter than its page", {0x15, 0x10, 0, 0, 10, 0}, Direction::ToDevice, 10, {5, 0x1A, 0}, 10},
      {"MODE SENSE of an unknown page", {0x1A, 0, 0x05, 0, 12, 0}, Direction::FromDevice, 12, {5, 0x24, 0}, 0},
      {"GET MEMORY outside the flash", {0x3B, 0, 0x20, 0, 0, 0, 0, 0, 4, 0}, Direction::FromDevice, 4, {5, 0x24, 0}, 0},
      {"GET MEMORY across the flash end", {0x3B, 0, 0x10, 0x1F, 0xFF, 0xFE, 0, 0, 4, 0}, Direction::FromDevice, 4, {5, 0x24, 0}, 0},
      {"GET MEMORY into a buffer too small", {0x3B, 0, 0x10, 0x08, 0, 0, 0, 0, 8, 0}, Direction::FromDevice, 4, {5, 0x24, 0}, 0},
      {"SET ADJUST DATA of 16 bytes", {0xE1, 0, 0, 0, 0, 0, 0, 0, 16, 0}, Direction::ToDevice, 16, {5, 0x24, 0}, 0},
      {"SEND DIAGNOSTIC with a parameter list", {0x1D, 0x04, 0, 0, 8, 0}, Direction::ToDevice, 8, {5, 0x24, 0}, 0},
      {"OBJECT POSITION function 6", {0x31, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0, {5, 0x24, 0}, 0},
      {"key lock with 3 bytes", {0xE2, 0, 0, 0, 0, 0, 0, 0, 3, 0}, Direction::ToDevice, 3, {5, 0x24, 0}, 0},
  };
  auto d = OpenDevice();
  // Service page 1 is the one the short and the missing SEND data aim at, so a partly stored page
  // would show against this copy.
  const Bytes before = ReadData(*d, 0x8C, 1, 128);
  for (const BadCommand& c : cases) {
    SCOPED_TRACE(c.what);
    // A units page with the page code 5 for the unknown-page case; the
    // other cases never reach the data.
    Bytes data(c.buffer + 16, 0xA5);
    // Four header bytes, then page code 5 with length 6: 4 + 2 + 6 = 12 bytes, the whole list that
    // MODE SELECT announces.
    if (c.buffer >= 12) {
      const Bytes page{0, 0, 0, 0, 0x05, 0x06, 0, 0, 0x04, 0xB0, 0, 0};
      std::copy(page.begin(), page.end(), data.begin());
    }
    // Page 3 announces 6 bytes but only 4 follow, 4 + 2 + 4 = 10, so the refusal is for the length
    // (0x1A) and not for the page code (0x26). The size is tested first because one row has an
    // empty command block.
    if (c.cdb.size() && c.cdb[0] == 0x15 && c.buffer == 10) {
      const Bytes page{0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0};
      std::copy(page.begin(), page.end(), data.begin());
    }
    // The copy includes the 16 spare bytes, so a write past the announced buffer is caught as
    // well.
    const Bytes sent = data;
    // Called directly so that the device is told c.buffer, not the full size of data with its
    // spare bytes.
    devsim::Result r = d->Execute(c.cdb.data(), c.cdb.size(), c.direction, data.data(), c.buffer);
    EXPECT_EQ(r.status, Status::CheckCondition);
    EXPECT_EQ(r.transferred, c.moved);
    EXPECT_EQ(data, sent) << "the host's buffer was written";
    EXPECT_EQ(SenseCodeOf(RequestSense(*d)), c.sense);
  }
  EXPECT_EQ(ReadData(*d, 0x8C, 1, 128), before);
}

// A longer buffer than the command needs is fine: only what the command
// block announces moves.
TEST(BadCommands, LargerBufferMovesOnlyWhatTheBlockSays) {
  auto d = OpenDevice();
  Bytes page = Pattern(128, 3);
  Bytes data = page;
  // The 172 bytes of 0xEE after the page must stay behind: 128 move, not 300.
  data.resize(300, 0xEE);
  devsim::Result r = Exec(*d, Send10(0x8C, 1, 128), Direction::ToDevice, &data);
  EXPECT_EQ(r.status, Status::Good);
  EXPECT_EQ(r.transferred, 128u);
  EXPECT_EQ(ReadData(*d, 0x8C, 1, 128), page);
}

}  // namespace
