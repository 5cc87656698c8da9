// Command errors: the sense accessors and the message each one gives.
#include <gtest/gtest.h>

#include <cstring>

#include "Scanner/CmdError.h"

namespace {

// An 80-byte request image: status, sense key (with flags), ASC, ASCQ.
CCmdError Image(uint8_t status, uint8_t keyByte, uint8_t asc, uint8_t ascq, uint32_t information = 0) {
  // Everything not set below stays zero, which the callers rely on. The sense data starts at
  // offset 64, so the numbers added to 64 are positions inside the sense data itself.
  uint8_t image[80] = {};
  image[1] = status;
  image[64] = 0x70;
  image[64 + 2] = keyByte;
  // The information field is stored high byte first: 0x100 becomes 0, 0, 1, 0.
  image[64 + 3] = uint8_t(information >> 24);
  image[64 + 4] = uint8_t(information >> 16);
  image[64 + 5] = uint8_t(information >> 8);
  image[64 + 6] = uint8_t(information);
  image[64 + 12] = asc;
  image[64 + 13] = ascq;
  return CCmdError(CCmdError::RequestImage{image});
}

// The status decides first whether the sense counts at all, then the sense key and the code pair
// choose the text. Under keys 3 and 5 a pair without a text of its own is shown as decimal
// numbers, so 3, 0x12, 0x34 gives 3-18-52. The second code byte takes part in the match: 0x24 with
// 0 has a text, 0x24 with 1 does not.
TEST(ToolCommandErrors, MessageBySenseKeyAndCode) {
  const struct {
    uint8_t status, key, asc, ascq;
    const char* text;
  } cases[] = {
      {4, 3, 0x80, 0x01, "Scanner cover is open."},
      {1, 3, 0x80, 0x00, "Paper jammed in scanner; clear paper and continue."},
      {4, 3, 0x80, 0x02, "Paper jammed in scanner; clear paper and continue."},
      {4, 3, 0x3A, 0x00, "No page was found in the feeder."},
      {4, 3, 0x60, 0x00, "Lamp was over."},
      {4, 4, 0x12, 0x34, "Scanner hardware problem."},
      {4, 5, 0x2C, 0x00, "Command sequence error."},
      {4, 5, 0x2C, 0x01, "Too many Windows specified."},
      {4, 5, 0x3A, 0x00, "No page was found in the feeder."},
      {4, 5, 0x26, 0x00, "Invalid field in parameter list."},
      {4, 5, 0x1A, 0x00, "Paramater list length error."},
      {4, 5, 0x20, 0x00, "Invalid operation code"},
      {4, 5, 0x24, 0x00, "Invalid cdb"},
      {4, 3, 0x12, 0x34, "Unknown error. 3-18-52"},
      {4, 5, 0x24, 0x01, "Unknown error. 5-36-1"},
      {4, 6, 0x29, 0x00, "Unknown error."},
      {2, 3, 0x80, 0x01, "Unknown error."},  // neither completed nor failed: the sense means nothing
  };
  // The casts to int make a failure print numbers, since a uint8_t would be streamed as a
  // character.
  for (const auto& c : cases)
    EXPECT_EQ(Image(c.status, c.key, c.asc, c.ascq).GetErrorMessage(), c.text)
        << int(c.status) << " " << int(c.key) << " " << int(c.asc) << " " << int(c.ascq);
}

TEST(ToolCommandErrors, DetailFollowsTheText) {
  CCmdError e = Image(4, 4, 0x80, 0x04);
  e.SetDetail("Main Motor Error");
  EXPECT_EQ(e.GetErrorMessage(), "Scanner hardware problem. - Main Motor Error");
  // The std::string is spelled out to pick the constructor that takes a text.
  CCmdError text(std::string("Setting"));
  text.SetDetail("x");
  EXPECT_EQ(text.GetErrorMessage(), "Setting - x");
}

TEST(ToolCommandErrors, CodeAndTextErrorsCarryNoSense) {
  const CCmdError code(uint32_t{5});
  EXPECT_EQ(code.GetType(), kMsgCmdError);
  EXPECT_EQ(code.GetErrorMessage(), "Unknown error.");
  EXPECT_EQ(code.GetCode(), 5u);
  EXPECT_FALSE(code.IsRequestImage());
  EXPECT_EQ(code.GetSenseKey(), 0);
  EXPECT_FALSE(code.Is(0, 0, 0));
  // Filled with 0xEE so that the zero found afterwards proves that GetSense cleared it, even
  // though it answered null.
  uint8_t sense[14];
  std::memset(sense, 0xEE, sizeof sense);
  EXPECT_EQ(code.GetSense(sense), nullptr);
  EXPECT_EQ(sense[0], 0);
  EXPECT_EQ(CCmdError(std::string()).GetErrorMessage(), "Unknown error.");
}

TEST(ToolCommandErrors, SenseBytesMakeAFailedRequestImage) {
  // Byte 2 joins the incorrect-length flag 0x20 with sense key 3, bytes 3 to 6 hold 0x00000100,
  // and bytes 12 and 13 hold the code pair.
  uint8_t sense[14] = {0x70, 0, 0x23, 0, 0, 0x01, 0x00, 6, 0, 0, 0, 0, 0x80, 0x04};
  const CCmdError e(sense, 14);
  ASSERT_TRUE(e.IsRequestImage());
  // The sense bytes hold no status, so the constructor itself has to put the 4 in byte 1 of the
  // image.
  EXPECT_EQ(e.GetByte(1), 4);
  EXPECT_TRUE(e.Is(3, 0x80, 0x04));
  EXPECT_TRUE(e.Is(3, uint16_t{0x8004}));
  EXPECT_TRUE(e.IsIncorrectLength());
  EXPECT_EQ(e.GetInformation(), 0x100u);
  EXPECT_EQ(e.GetAscAscq(), 0x8004);
  uint8_t copy[14] = {};
  EXPECT_NE(e.GetSense(copy), nullptr);
  EXPECT_EQ(std::memcmp(copy, sense, 14), 0);
}

}  // namespace
