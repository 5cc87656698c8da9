// The fixed-format sense data: layout, lifetime, and the incorrect-length
// report of a READ that asks for more than there is.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace {

TEST(Sense, IllegalRequestInFixedFormat) {
  auto d = OpenDevice();
  EXPECT_EQ(Exec(*d, {0x07, 0, 0, 0, 0, 0}).status, Status::CheckCondition);
  const Bytes expected{0xF0, 0, 0x05, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0x20, 0x00};
  EXPECT_EQ(RequestSense(*d), expected);
  // Reading the sense data consumes it.
  const Bytes none{0xF0, 0, 0, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(RequestSense(*d), none);
}

TEST(Sense, TheNextCommandClearsIt) {
  auto d = OpenDevice();
  EXPECT_EQ(Exec(*d, {0x07, 0, 0, 0, 0, 0}).status, Status::CheckCondition);
  EXPECT_EQ(Exec(*d, {0, 0, 0, 0, 0, 0}).status, Status::Good);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{0, 0, 0}));
}

TEST(Sense, AllocationLengthCutsTheSenseData) {
  auto d = OpenDevice();
  EXPECT_EQ(Exec(*d, {0x07, 0, 0, 0, 0, 0}).status, Status::CheckCondition);
  Bytes data(14, 0xA5);
  devsim::Result r = Exec(*d, {0x03, 0, 0, 0, 8, 0}, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, Status::Good);
  EXPECT_EQ(r.transferred, 8u);
  EXPECT_EQ(data[2], 0x05);
  EXPECT_EQ(data[8], 0xA5);
}

// Asking for more than a page holds gives the page, then CHECK CONDITION
// with the incorrect-length bit and the bytes missing as the information;
// it is not the end of a page's image data, so EOM stays clear.
TEST(Sense, LongReadReportsIncorrectLengthAndResidue) {
  auto d = OpenDevice();
  Bytes page = ReadData(*d, 0x8C, 0, 200, Status::CheckCondition);
  EXPECT_EQ(page.size(), 128u);
  EXPECT_EQ(page, ReadData(*d, 0x8C, 0, 128));
  EXPECT_EQ(Exec(*d, Read10(0x8C, 0, 200), Direction::FromDevice, &page).status,
            Status::CheckCondition);  // buffer too small for 200: refused before any transfer
  ReadData(*d, 0x8C, 0, 200, Status::CheckCondition);
  Bytes s = RequestSense(*d);
  EXPECT_EQ(s[0], 0xF0);
  EXPECT_EQ(s[2], 0x20);  // key 0, ILI, no EOM
  EXPECT_EQ(Be32(s, 3), 72u);
  EXPECT_EQ(SenseCodeOf(s), (Code{0, 0, 0}));
}

TEST(Sense, ShortReadOfAPageIsGood) {
  auto d = OpenDevice();
  Bytes whole = ReadData(*d, 0x8C, 1, 128);
  EXPECT_EQ(ReadData(*d, 0x8C, 1, 20), Bytes(whole.begin(), whole.begin() + 20));
}

}  // namespace
