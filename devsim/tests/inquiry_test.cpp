// The device's identification: the standard inquiry the model record
// expects, its allocation length, and the model page 0xF0.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace {

Bytes FromHex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

Bytes Inquire(devsim::Device& d, Bytes cdb, size_t buffer, Status expect = Status::Good) {
  Bytes data(buffer, 0xA5);
  devsim::Result r = Exec(d, cdb, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, expect);
  for (size_t i = r.transferred; i < data.size(); ++i) EXPECT_EQ(data[i], 0xA5) << "byte " << i;
  data.resize(r.transferred);
  return data;
}

uint32_t Be16(const Bytes& b, size_t i) { return (uint32_t(b[i]) << 8) | b[i + 1]; }

TEST(Inquiry, StandardAnswerIsTheOneTheModelRecordExpects) {
  auto d = OpenDevice();
  const Bytes expected = FromHex(
      "060002021F000010544F52564920202056582D32323030412020202020202020302E3032");
  EXPECT_EQ(Inquire(*d, {0x12, 0, 0, 0, 36, 0}, 36), expected);
  // The host may allot more or less than the 36 bytes there are.
  EXPECT_EQ(Inquire(*d, {0x12, 0, 0, 0, 0xFF, 0}, 255), expected);
  EXPECT_EQ(Inquire(*d, {0x12, 0, 0, 0, 8, 0}, 36), Bytes(expected.begin(), expected.begin() + 8));
  EXPECT_TRUE(Inquire(*d, {0x12, 0, 0, 0, 0, 0}, 36).empty());
}

TEST(Inquiry, ModelPageCarriesGeometryAndMemory) {
  auto d = OpenDevice();
  Bytes page = Inquire(*d, {0x12, 0x01, 0xF0, 0x00, 0x28, 0x00}, 40);
  ASSERT_EQ(page.size(), 40u);
  EXPECT_EQ(page[0], 0x06);
  EXPECT_EQ(page[1], 0xF0);
  EXPECT_EQ(page[4], 35);                 // bytes that follow the length
  EXPECT_EQ(Be16(page, 5), 600u);         // basic X resolution
  EXPECT_EQ(Be16(page, 7), 600u);         // basic Y resolution
  EXPECT_EQ(Be16(page, 18), 300u);        // standard resolution
  EXPECT_EQ(Be32(page, 20), 5616u);       // the whole sensor, 3 x 1872 steps, in basic units
  EXPECT_EQ(Be32(page, 24), 8400u);       // 14 inches
  EXPECT_EQ(page[29] & 0x40, 0);          // no imprinter
  EXPECT_EQ(page[31] & 0x80, 0);          // no flatbed
  EXPECT_EQ(Be32(page, 34), 0x8000000u);  // image memory
}

// The longest window is the longest document the setting page allows:
// the lengths the device knows, else the standard 14 inches.
TEST(Inquiry, ModelPageLengthFollowsTheSettingPage) {
  auto d = OpenDevice();
  struct Case {
    uint32_t micrometres, units;
  };
  for (const Case& c : {Case{1000000, 23622}, Case{3000000, 70866}, Case{355600, 8400},
                        Case{500000, 8400}, Case{0, 8400}}) {
    Bytes setting = ReadData(*d, 0x8C, 1, 128);
    PutBe(setting, 16, c.micrometres, 4);
    ASSERT_EQ(SendData(*d, 0x8C, 1, setting).status, Status::Good);
    Bytes page = Inquire(*d, {0x12, 0x01, 0xF0, 0x00, 0x28, 0x00}, 40);
    ASSERT_EQ(page.size(), 40u);
    EXPECT_EQ(Be32(page, 24), c.units) << c.micrometres;
  }
}

TEST(Inquiry, UnknownPagesAreIllegalRequests) {
  auto d = OpenDevice();
  for (const Bytes& cdb : {Bytes{0x12, 0x00, 0xF0, 0, 36, 0}, Bytes{0x12, 0x01, 0x80, 0, 36, 0},
                           Bytes{0x12, 0x01, 0x00, 0, 36, 0}}) {
    EXPECT_TRUE(Inquire(*d, cdb, 40, Status::CheckCondition).empty());
    EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{5, 0x24, 0}));
  }
}

// Identification works whatever state the device is in, and does not
// consume the unit attention that the next command must see.
TEST(Inquiry, AnswersWhileNotReadyAndUnderUnitAttention) {
  auto d = OpenDevice();
  d->InjectFault(devsim::Fault::PowerOnReset);
  d->InjectFault(devsim::Fault::NotReady);
  EXPECT_EQ(Inquire(*d, {0x12, 0, 0, 0, 36, 0}, 36).size(), 36u);
  EXPECT_EQ(Exec(*d, {0, 0, 0, 0, 0, 0}).status, Status::CheckCondition);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{6, 0x29, 0}));
}

}  // namespace
