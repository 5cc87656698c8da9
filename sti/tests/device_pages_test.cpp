// The command-block length rule every sender shares.
#include <gtest/gtest.h>

#include "sti/device_pages.h"

namespace {

// Expects the top three bits of an opcode, its group, to decide the command block length. So 0x1C
// >> 5 is 0 and gives 6 bytes, 0x24 >> 5 is 1 and gives 10, and groups 3 to 5 give 0.
TEST(DevicePages, CommandBlockLengthFollowsTheOpcodeGroup) {
  struct Case {
    uint8_t opcode;
    uint32_t length;
  } const cases[] = {
      {0x00, 6},  {0x03, 6},  {0x12, 6},  {0x1C, 6},   // group 0
      {0x24, 10}, {0x28, 10}, {0x3C, 10},              // group 1
      {0x4A, 10},                                      // group 2
      {0x60, 0},  {0x9F, 0},  {0xA8, 0},               // groups 3, 4, 5
      {0xD5, 6},  {0xD6, 6},                           // group 6
      {0xE0, 10}, {0xFF, 10},                          // group 7, the vendor command
  };
  for (const Case& c : cases)
    EXPECT_EQ(sti::CommandBlockLength(c.opcode), c.length) << std::hex << int(c.opcode);
}

TEST(DevicePages, RequestSenseAsksForTheFourteenSenseBytes) {
  EXPECT_EQ(sti::CommandBlockLength(sti::kRequestSenseCdb[0]), sizeof sti::kRequestSenseCdb);
  // Byte 4 of this block is the allocation length, which limits what the device may send back.
  EXPECT_EQ(sti::kRequestSenseCdb[4], sti::kSenseDataSize);
}

}  // namespace
