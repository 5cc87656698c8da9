// Data buffers and command blocks: big-endian fields and column means.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Scanner/MsgBuffer.h"

namespace {

TEST(ToolBuffers, BigEndianFieldsLandWhereTheDeviceReadsThem) {
  const uint8_t read10[10] = {0x28};
  CCDB cdb(read10, 10);
  EXPECT_EQ(cdb.GetType(), kMsgBuffer);
  // 1024 is 0x000400, so bytes 6 to 8 become 00, 04, 00.
  cdb.SetTriple(6, 1024);
  EXPECT_EQ(cdb.GetByte(6), 0x00);
  EXPECT_EQ(cdb.GetByte(7), 0x04);
  EXPECT_EQ(cdb.GetByte(8), 0x00);
  cdb.SetLong(2, 0x10000000);
  EXPECT_EQ(cdb.GetByte(2), 0x10);
  EXPECT_EQ(cdb.GetByte(5), 0x00);
  CMsgBuffer b(4);
  b.SetWord(0, 0x1234);
  EXPECT_EQ(b.GetWord(0), 0x1234);
  EXPECT_EQ(b.GetByte(0), 0x12);
  // The top bit is set, so a read that went through a signed type could come out wrong.
  const uint8_t high[4] = {0x80, 0, 0, 1};
  b.Assign(high, 4);
  EXPECT_EQ(b.GetLong(0), 0x80000001u);
}

// The size of the output array is the row width. With a width of 2 the rows are 1 2, 3 4 and 5 6,
// so the means are 9 / 3 = 3 and 12 / 3 = 4.
TEST(ToolBuffers, AverageColumnsRoundsTheMeanOfWholeRows) {
  const uint8_t six[7] = {1, 2, 3, 4, 5, 6, 200};  // the 7th byte is no whole row
  CMsgBuffer b;
  b.Assign(six, 7);
  CByteArray out(2);
  b.AverageColumns(out);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 4);
  CByteArray none;
  b.AverageColumns(none);  // nothing to do, nothing touched
  // Seven bytes do not fill one row of eight, so there is no mean to take and the 9 must survive.
  CByteArray wide(8);
  wide[0] = 9;
  b.AverageColumns(wide);
  EXPECT_EQ(wide[0], 9);
}

TEST(ToolBuffers, EmptyAssignAndFieldsOutsideTheBuffer) {
  CMsgBuffer b;
  b.Assign("x", 0);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.Sum(), 0u);
  // A field must fit whole: four bytes from offset 1 would reach offset 4, one past the end. The
  // zero sum shows that the refused write stored no part of its 5.
  CMsgBuffer four(4);
  EXPECT_THROW(four.SetLong(1, 5), std::out_of_range);
  EXPECT_THROW(four.GetWord(3), std::out_of_range);
  EXPECT_EQ(four.Sum(), 0u);
}

}  // namespace
