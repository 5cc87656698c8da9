// The VX-2200A's model description record and its look-ups.
#include "core/ModelDescription.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ModelDescription, LooksUpNumbersAndTextsWithinTheGroup) {
  const SDKModelEntry* r = RuvaModelDescription();
  EXPECT_EQ(FirstModelGroup(r), 150);
  EXPECT_EQ(ModelLong(r, 150, 3107, -1), 8400);
  EXPECT_EQ(ModelLong(r, 151, 3107, -1), -1);
  EXPECT_EQ(ModelLong(r, 150, 11100, 0), 0xDFB4);  // stands after the texts
  EXPECT_EQ(ModelLong(r, 150, 11101, 500), 50);
  EXPECT_STREQ(ModelText(r, 150, 1051, nullptr), "Error Diffusion");
  EXPECT_STREQ(ModelText(r, 150, 1052, "none"), "none");
  EXPECT_STREQ(ModelText(r, 150, 3000, nullptr), "Letter - 8.5 x 11 in,8.5in,11in");
  EXPECT_STREQ(ModelText(r, 150, 14001, nullptr), "Torvi Electronics Inc.");
  // A text key is not a number and a number is not a text.
  EXPECT_EQ(ModelLong(r, 150, 1050, -7), -7);
  EXPECT_STREQ(ModelText(r, 150, 3107, "x"), "x");
}

TEST(ModelDescription, MatchesTheInquiryOfThisModelOnly) {
  uint8_t inquiry[36] = {0x06, 0x00, 0x02, 0x02, 0x1F, 0x00, 0x00, 0x10};
  std::memcpy(inquiry + 8, "TORVI   ", 8);
  std::memcpy(inquiry + 16, "VX-2200A        ", 16);
  std::memcpy(inquiry + 32, "9.99", 4);  // the revision is not compared
  const SDKModelEntry* r = RuvaModelDescription();
  EXPECT_TRUE(MatchesModelInquiry(r, 150, inquiry, sizeof inquiry));
  inquiry[1] = 0x80;  // bytes 1 to 7 are not compared either
  EXPECT_TRUE(MatchesModelInquiry(r, 150, inquiry, sizeof inquiry));
  std::memcpy(inquiry + 16, "VX-2300A        ", 16);
  EXPECT_FALSE(MatchesModelInquiry(r, 150, inquiry, sizeof inquiry));
  EXPECT_FALSE(MatchesModelInquiry(r, 150, inquiry, 20));
  EXPECT_FALSE(MatchesModelInquiry(r, 151, inquiry, sizeof inquiry));
}

}  // namespace
