// The page and table commands that the library answers itself: SEND of the
// gamma and custom-colour tables, RESCAN and DISCARD of the current side,
// OBJECT POSITION load while a page is held, and the stored service page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scan_device_fixture.h"

namespace commands_test {

using scantest::Batch;
using scantest::Bytes;

class CommandsTest : public scantest::ScanOnDeviceTest {
 protected:
  void SetUp() override {
    ScanOnDeviceTest::SetUp();
    Connect("generate:2:3");
  }
  static int Send(uint8_t qualifier, Bytes data) {
    const auto n = static_cast<uint32_t>(data.size());
    return Write({0x2A, 0, 3, 0, qualifier, 0, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(n), 0},
                 data);
  }
  static Bytes Table(const CTovSendData& t) { return Bytes(t.Bytes().begin(), t.Bytes().end()); }
};

TEST_F(CommandsTest, GammaTablesAreKeptBySideAndColour) {
  Bytes ramp(256);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(255 - i);
  const Bytes greenBefore = Table(scanner_->m_GreenGamma[FRONT]);
  device_.ClearForwarded();
  ASSERT_EQ(Send(0x48, ramp), 0);  // green, back
  EXPECT_EQ(Table(scanner_->m_GreenGamma[BACK]), ramp);
  EXPECT_EQ(Table(scanner_->m_GreenGamma[FRONT]), greenBefore);
  ASSERT_EQ(Send(0x02, ramp), 0);  // grey, front
  EXPECT_EQ(Table(scanner_->m_GrayGamma[FRONT]), ramp);
  // A table the library does not keep changes nothing.
  const Bytes redBefore = Table(scanner_->m_RedGamma[FRONT]);
  EXPECT_EQ(Send(0x05, ramp), 0);
  EXPECT_EQ(Table(scanner_->m_RedGamma[FRONT]), redBefore);
  EXPECT_TRUE(device_.Forwarded().empty()) << "the tables never reach the device";
}

TEST_F(CommandsTest, CustomColourTablesTakeTargetAndRangeAfterTheCells) {
  // Three cell codes, then the target colour and the hue range.
  const Bytes cells = {0x01, 0x23, 0x04, 0x56, 0x07, 0x00, 0x00, 0xFF, 0x80, 0x10, 0x00, 0x00, 0x00, 0x28};
  ASSERT_EQ(Send(29, cells), 0);
  EXPECT_EQ(scanner_->m_CustomDropOut[FRONT].GetDataContent(CTovSendData::Value0), 0x00FF8010u);
  EXPECT_EQ(scanner_->m_CustomDropOut[FRONT].GetDataContent(CTovSendData::Value1), 40u);
  ASSERT_EQ(Send(0x40 | 60, {0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), 0);  // the empty list
  EXPECT_EQ(scanner_->m_CustomEmphasis[BACK].GetDataContent(CTovSendData::Value0), 0u);
  EXPECT_EQ(scanner_->m_CustomEmphasis[BACK].GetDataContent(CTovSendData::Value1), 0u);
  // A list too short to hold the two values is refused, the table kept.
  EXPECT_EQ(Send(29, {0x01, 0x23}), -4996);
  EXPECT_EQ(scanner_->m_CustomDropOut[FRONT].GetDataContent(CTovSendData::Value1), 40u);
}

TEST_F(CommandsTest, RescanOfTheBackInAFrontOnlyScanIsOutOfSequence) {
  Batch b;
  b.dpi = 150;
  SetUpBatch(b);
  EXPECT_EQ(Write({0xC3, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {1}), -4999);
  uint8_t sense[14] = {};
  GetSenseData(sense, sizeof sense);
  EXPECT_EQ(sense[2] & 0x0F, 5);
  EXPECT_EQ(sense[12], 0x2C);
  EXPECT_EQ(sense[13], 0x00);
}

TEST_F(CommandsTest, DiscardTogglesTheSideOnlyWhenDuplex) {
  for (const bool duplex : {true, false}) {
    Batch b;
    b.dpi = 150;
    b.duplex = duplex;
    SetUpBatch(b);
    std::vector<TovSide> sides;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Write({0xC4, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {static_cast<uint8_t>(i % 2)}), 0);
      sides.push_back(scanner_->CurrentSide());
    }
    if (duplex)
      EXPECT_EQ(sides, (std::vector<TovSide>{BACK, FRONT, BACK}));
    else
      EXPECT_EQ(sides, (std::vector<TovSide>{FRONT, FRONT, FRONT}));
  }
}

TEST_F(CommandsTest, LoadWhileAPageIsThereSendsNothing) {
  Batch b;
  b.dpi = 150;
  SetUpBatch(b);
  ASSERT_EQ(Scan(false), 0);
  device_.ClearForwarded();
  device_.SetTestThread();
  EXPECT_EQ(LoadNext(), 0);
  const std::vector<uint8_t> sent = device_.Forwarded();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x31), 0) << "no OBJECT POSITION reached the device";
  // Once the batch has ended the device answers for itself: the hopper
  // is empty.
  while (ReadPage().ili) {
  }
  device_.ClearForwarded();
  EXPECT_EQ(LoadNext(), scantest::kDeviceCheckCondition);
  EXPECT_EQ(device_.Forwarded(), std::vector<uint8_t>{0x31});
}

TEST_F(CommandsTest, AServicePageReadBecomesTheStoredOne) {
  Bytes page(128, 0);
  const uint8_t cdb[10] = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 128, 0};
  ASSERT_EQ(ExecRead(cdb, page.data(), static_cast<uint32_t>(page.size())), 0);
  const auto stored = scanner_->m_ReadServiceData.Bytes();
  EXPECT_EQ(Bytes(stored.begin(), stored.end()), page);
}

}  // namespace commands_test
