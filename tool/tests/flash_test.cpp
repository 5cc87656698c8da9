// Flash access on the emulated device: pieces of at most 1024 bytes, their
// progress lines, and what was written read back.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Scanner/AddressData.h"
#include "scanner_fixture.h"

namespace {

using tooltest::Bytes;
using tooltest::ConnectedScanner;

using FlashMap = ConnectedScanner;

constexpr uint32_t kScratchBlock = 0x10100000;  // block 19: neither program nor data

// Takes messages until the queue gives null, oldest first. This empties the queue, so a later call
// returns only the lines added since.
std::vector<std::string> StatusTexts(CScanner& s) {
  std::vector<std::string> texts;
  while (auto m = s.GetStatusMessage()) texts.push_back(m->text);
  return texts;
}

Bytes Pattern(uint32_t n) {
  Bytes b(n);
  // The first term repeats every 256 bytes, so the second adds one per 256 to tell the pieces
  // apart: byte 0 is 0, byte 1024 is 4 and byte 2048 is 8. Swapped or repeated pieces would then
  // show.
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

TEST_F(FlashMap, AWriteGoesInPiecesWithAProgressLineEach) {
  const Bytes data = Pattern(2500);
  const CAddressData range(kScratchBlock, data.data(), 2500);
  scanner_.EraseAndWriteFlash(range);
  const auto sent = scanner_.TakeSent();
  // One erase and three writes: 2500 = 1024 + 1024 + 452.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].cdb, (Bytes{0x2C, 0, 0x10, 0x10, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[0].direction, 'n');
  // Bytes 2 to 5 hold the address and bytes 7 and 8 the length, high byte first. The address moves
  // on by 0x400 per piece, and the last length is 452 = 0x01C4.
  const Bytes cdbs[] = {{0x2D, 0, 0x10, 0x10, 0x00, 0x00, 0, 0x04, 0x00, 0},
                        {0x2D, 0, 0x10, 0x10, 0x04, 0x00, 0, 0x04, 0x00, 0},
                        {0x2D, 0, 0x10, 0x10, 0x08, 0x00, 0, 0x01, 0xC4, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i + 1].cdb, cdbs[i]);
    EXPECT_EQ(sent[i + 1].direction, 'o');
    // The end is capped for the last piece, which runs from 2048 to 2500 and not to 3072.
    EXPECT_EQ(sent[i + 1].data, Bytes(data.begin() + 1024 * i, data.begin() + std::min(2500, 1024 * (i + 1))));
  }
  // Each line gives the count done before its piece, so the last one stands at 2048 and none says
  // 2500/2500.
  EXPECT_EQ(StatusTexts(scanner_), (std::vector<std::string>{
                                       "Write Flash :addres 0x10100000 , write 0/2500[byte]",
                                       "Write Flash :addres 0x10100400 , write 1024/2500[byte]",
                                       "Write Flash :addres 0x10100800 , write 2048/2500[byte]",
                                   }));

  // A range with a size but no data is the target of a read; ReadFlash fills it.
  CAddressData back(kScratchBlock, nullptr, 2500);
  scanner_.ReadFlash(back);
  EXPECT_TRUE(back.Equals(range));
  EXPECT_EQ(back.GetDataSize(), 2500u);
  const auto reads = scanner_.TakeSent();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[2].cdb, (Bytes{0x2E, 0, 0x10, 0x10, 0x08, 0x00, 0, 0x01, 0xC4, 0}));
  EXPECT_EQ(reads[2].direction, 'i');
  EXPECT_EQ(StatusTexts(scanner_).back(), "Read Flash :addres 0x10100800 , read 2048/2500[byte]");
}

TEST_F(FlashMap, WriteFlashDataSendsPiecesWithoutLinesAndEmptyRangesSendNothing) {
  // Without this erase the bytes ahead of the write could hold what another test left there, and
  // the check for 0xFF at the end would fail.
  scanner_.EraseFlashBlock(kScratchBlock);
  CMsgBuffer buffer;
  const Bytes data = Pattern(1025);
  buffer.Assign(data.data(), 1025);
  // 1025 bytes is one more than a piece holds, so a second write of a single byte follows at 0x100
  // + 0x400 = 0x500.
  scanner_.WriteFlashData(kScratchBlock + 0x100, buffer);
  CAddressData empty(kScratchBlock, nullptr, 0);
  scanner_.WriteFlash(empty);
  scanner_.ReadFlash(empty);
  const auto sent = scanner_.TakeSent();
  // The erase and the two pieces. The write and the read of the empty range add no command, and no
  // progress line either.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].cdb, (Bytes{0x2D, 0, 0x10, 0x10, 0x01, 0x00, 0, 0x04, 0x00, 0}));
  EXPECT_EQ(sent[2].cdb, (Bytes{0x2D, 0, 0x10, 0x10, 0x05, 0x00, 0, 0x00, 0x01, 0}));
  EXPECT_TRUE(StatusTexts(scanner_).empty());
  // The erased bytes before the write read as 0xFF.
  CAddressData back(kScratchBlock + 0xFE, nullptr, 4);
  // The four bytes straddle the start of the write at 0x100: two erased ones at 0xFE and 0xFF,
  // then the first two written.
  scanner_.ReadFlash(back);
  EXPECT_EQ(Bytes(back.GetData(), back.GetData() + 4), (Bytes{0xFF, 0xFF, data[0], data[1]}));
}

TEST_F(FlashMap, AFailedPieceThrowsAndSendsNoMore) {
  // Outside the device's flash the first piece fails.
  const Bytes data = Pattern(2048);
  const CAddressData range(0x30000000, data.data(), 2048);
  auto error = tooltest::Failure([&] { scanner_.WriteFlash(range); });
  ASSERT_NE(error, nullptr);
  size_t writes = 0;
  // Only the write opcode is counted, so other commands sent around the failure do not matter.
  // 2048 bytes would take two writes, and one shows that the second was never tried.
  for (const auto& s : scanner_.TakeSent()) writes += s.cdb[0] == 0x2D;
  EXPECT_EQ(writes, 1u);
}

using ToolConfigItems = ConnectedScanner;

TEST_F(ToolConfigItems, ElevenItemsReadAtOneOffsetAndWriteAtAnother) {
  CScannerCfgList list;
  scanner_.BuildConfigList(list);
  struct Expected {
    const char* name;
    uint32_t read, write, length;
  };
  // For the first ten items the write offset is the read offset plus 10. The last one is a single
  // byte, read at 80 and written at 81.
  const Expected expected[] = {
      {"SR_SLICE", 158, 168, 2},         {"SR_TARGET", 159, 169, 2},    {"SR_RANGE", 160, 170, 2},
      {"SR_POWER_ON", 161, 171, 2},      {"DFD_SR_SLICE", 162, 172, 2}, {"DFD_SR_PAPER_DETECT", 163, 173, 2},
      {"DFD_CHATA", 164, 174, 2},        {"DFD_PAPER", 165, 175, 2},    {"DFD_UPPER_LIMIT", 166, 176, 2},
      {"DFD_DETECT_SLICE", 167, 177, 2}, {"DFD_CUR_DAC", 80, 81, 1},
  };
  // This has to stop the test on a mismatch, because the loop below moves through the list once
  // per expected item and would run past the end of a shorter one.
  ASSERT_EQ(list.size(), std::size(expected));
  auto it = list.begin();
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const CScannerCfg& item = **it++;
    EXPECT_EQ(item.m_name, e.name);
    EXPECT_EQ(item.m_readArea, 0x80);
    EXPECT_EQ(item.m_writeArea, 0x80);
    EXPECT_EQ(item.m_readOffset, e.read);
    EXPECT_EQ(item.m_writeOffset, e.write);
    EXPECT_EQ(item.m_kind, 0);
    EXPECT_EQ(item.m_bytes.GetSize(), e.length);
  }

  // The value written is what the write offset already holds, so that the
  // device's store stays as it was.
  uint8_t held[2] = {};
  scanner_.ReadConfigMemory(0x80, 168, held, 2);
  // Drops the read just made from the record, so that the two commands counted below are the
  // item's own.
  scanner_.TakeSent();
  CScannerCfg& slice = *list.front();
  slice.ReadFromDevice(scanner_);
  // The read brought in the bytes at 158. They are replaced with those held at 168 before the
  // write goes there.
  slice.m_bytes[0] = held[0];
  slice.m_bytes[1] = held[1];
  slice.WriteToDevice(scanner_);
  const auto sent = scanner_.TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  // The area goes in byte 2, the offset in byte 5 and the length in byte 8. The write differs from
  // the read only in its offset and direction.
  EXPECT_EQ(sent[0].cdb, (Bytes{0xFF, 0, 0x80, 0, 0, 158, 0, 0, 2, 0}));
  EXPECT_EQ(sent[0].direction, 'i');
  EXPECT_EQ(sent[1].cdb, (Bytes{0xFF, 0, 0x80, 0, 0, 168, 0, 0, 2, 0}));
  EXPECT_EQ(sent[1].data, (Bytes{held[0], held[1]}));

  // The detector's DAC value is the byte the command set reads at 0x50.
  CScannerCfg& dac = *list.back();
  // The item's read offset 80 is 0x50, so both ways of reading must return the same byte.
  dac.ReadFromDevice(scanner_);
  EXPECT_EQ(dac.m_bytes[0], scanner_.ReadConfigByte50());
}

}  // namespace
