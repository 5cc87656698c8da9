// S-records: parsing each kind of line, decoding and its checksum, ranges
// and their overlaps, and reading whole files.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "Scanner/Profile.h"
#include "Scanner/AddressData.h"
#include "test_support.h"

namespace {

// A sound record line: the checksum is the ones' complement of the 8-bit sum
// of the count, address and data bytes.
std::string Record(char type, uint32_t address, const std::vector<uint8_t>& data) {
  const int width = type == '1' ? 2 : type == '2' ? 3 : 4;
  // The count byte covers the address, the data and the checksum byte itself, and it is the first
  // term of the checksum. It must fit two hex digits, so an S3 record takes at most 250 data bytes
  // (4 + 250 + 1 = 255).
  unsigned sum = static_cast<unsigned>(width + data.size() + 1);
  char buf[16];
  std::string line = "S";
  line += type;
  std::snprintf(buf, sizeof buf, "%02X", sum);
  line += buf;
  // The address goes out with its high byte first, each byte joining the sum as it is written.
  for (int i = width - 1; i >= 0; --i) {
    const unsigned byte = (address >> (8 * i)) & 0xFF;
    sum += byte;
    std::snprintf(buf, sizeof buf, "%02X", byte);
    line += buf;
  }
  for (uint8_t b : data) {
    sum += b;
    std::snprintf(buf, sizeof buf, "%02X", b);
    line += buf;
  }
  // For an S1 record at 0x100 with the data 1, 2, 3 the sum is 6 + 1 + 0 + 1 + 2 + 3 = 0x0D, and
  // the line ends in F2.
  std::snprintf(buf, sizeof buf, "%02X", ~sum & 0xFF);
  return line + buf;
}

std::vector<uint8_t> Bytes(const CAddressData& r) { return {r.GetData(), r.GetData() + r.GetDataSize()}; }

TEST(SRecords, AnS1RecordOfSixteenBytesDecodes) {
  const std::vector<uint8_t> data{0x7C, 0x08, 0x02, 0xA6, 0x90, 0x01, 0x00, 0x04,
                                  0x94, 0x21, 0xFF, 0xF0, 0x7C, 0x6C, 0x1B, 0x78};
  const std::string line = Record('1', 0, data);
  // Pins the helper itself before the class is tested with it: the count is 2 + 16 + 1 = 0x13.
  ASSERT_EQ(line.substr(0, 8), "S1130000");
  CAddressData r;
  r.Parse(line);
  EXPECT_EQ(r.GetAddress(), 0u);
  EXPECT_EQ(r.GetByteCount(), 16u);
  // Parse already knows how many data bytes there are, but the bytes exist only after Decode.
  EXPECT_EQ(r.GetDataSize(), 0u);
  EXPECT_FALSE(r.IsDecoded());
  r.Decode();
  EXPECT_TRUE(r.IsDecoded());
  EXPECT_EQ(Bytes(r), data);
  EXPECT_EQ(r.GetType(), kMsgAddressData);
}

struct ParseCase {
  const char* name;
  std::string line;
  uint32_t address;
  uint32_t byteCount;
};

// An address and count of 0 mark a line that Parse does not use. In 1G00 the G stands at bits 8 to
// 11, so bits 8 to 15 turn to ones and the address reads 0xFF00; an S3 line with such a digit is
// refused outright. The lines with lower-case addresses end in 00, which is not their checksum
// (the S2 one would need 6C), so they also show that Parse does not test it.
TEST(SRecords, ParseReadsAddressWidthsAndRefusesWhatItCannotUse) {
  const std::vector<ParseCase> cases{
      {"S1", Record('1', 0xABCD, {1, 2, 3}), 0xABCD, 3},
      {"S2", Record('2', 0x12ABCD, {1, 2}), 0x12ABCD, 2},
      {"S3", Record('3', 0x10070000, {1, 2, 3, 4, 5}), 0x10070000, 5},
      {"S2 lower-case address", "S206" "12abcd" "0102" "00", 0x12ABCD, 2},
      {"S3 lower-case address", "S307" "1007abcd" "0102" "00", 0x1007ABCD, 2},
      // A non-digit in an S1 or S2 address sets its nibble and every bit
      // above it; the address keeps its own width.
      {"S1 bad address digit", "S105" "1G00" "0102" "00", 0xFF00, 2},
      {"S3 bad address digit", "S307" "1G070000" "0102" "00", 0, 0},
      {"S0 header", "S00F000068656C6C6F202020202000003C", 0, 0},
      {"S9 end", "S9030000FC", 0, 0},
      {"S7 end", "S70510000000EA", 0, 0},
      {"lower-case type", "s1050000010200", 0, 0},
      {"five characters", "S1123", 0, 0},
      {"S1 one short of no data", "S10300000", 0, 0},
      {"S1 without data", "S1030000FC", 0, 0},
      {"S3 one short of no data", "S30500000000", 0, 0},
      {"empty", "", 0, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAddressData r;
    r.Parse(c.line);
    EXPECT_EQ(r.GetAddress(), c.address);
    EXPECT_EQ(r.GetByteCount(), c.byteCount);
  }
}

TEST(SRecords, AnAddressInLowerCaseDecodesAsInUpperCase) {
  CAddressData upper, lower;
  upper.Parse(Record('2', 0x12ABCD, {9, 8}));
  std::string line = Record('2', 0x12ABCD, {9, 8});
  // Columns 4 to 9 are the six address digits of an S2 line. The checksum still agrees because it
  // is formed from byte values, not from characters.
  for (size_t i = 4; i < 10; ++i) line[i] = static_cast<char>(std::tolower(line[i]));
  lower.Parse(line);
  EXPECT_EQ(lower.GetAddress(), upper.GetAddress());
  EXPECT_EQ(lower.GetCheckByte(), upper.GetCheckByte());
  EXPECT_NO_THROW(lower.Decode());
  EXPECT_EQ(Bytes(lower), (std::vector<uint8_t>{9, 8}));
}

TEST(SRecords, DecodeThrowsZeroForBadDigitsOddLengthAndChecksum) {
  std::string badDigit = Record('1', 0x100, {0x12, 0x34});
  // Column 8 is the first data digit of an S1 line, after the type, two count digits and four
  // address digits.
  badDigit[8] = 'G';
  std::string odd = Record('1', 0x100, {0x12, 0x34});
  // Removing one data digit leaves half a byte.
  odd.erase(8, 1);
  std::string badSum = Record('3', 0x10000000, {0x12, 0x34});
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  std::string badCount = Record('1', 0x100, {0x12, 0x34});
  // The count goes from 05 to 06 while the checksum stays, so the sum no longer agrees.
  badCount[3] = static_cast<char>(badCount[3] + 1);
  for (const std::string& line : {badDigit, odd, badSum, badCount}) {
    SCOPED_TRACE(line);
    CAddressData r;
    r.Parse(line);
    // Parse must have accepted the line; otherwise the failure below would not be Decode's.
    ASSERT_NE(r.GetByteCount(), 0u);
    // Starts at a value other than the expected 0, so that a Decode that does not throw fails the
    // check.
    int thrown = -1;
    try {
      r.Decode();
    } catch (int e) {
      thrown = e;
    }
    EXPECT_EQ(thrown, 0);
    // A failed record stays failed: a second try does not answer success.
    EXPECT_THROW(r.Decode(), int);
    EXPECT_FALSE(r.IsDecoded());
  }
}

TEST(SRecords, LowerCaseDataDigitsDecode) {
  std::string line = Record('1', 0x100, {0xAB, 0xCD});
  // Only the data digits are lowered; the last two characters are the checksum.
  for (size_t i = 8; i < line.size() - 2; ++i) line[i] = static_cast<char>(std::tolower(line[i]));
  CAddressData r;
  r.Parse(line);
  r.Decode();
  EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0xAB, 0xCD}));
}

// A true count would be 2 + 2 + 1 = 5. The sum with 0x10 is 0x57, so the line ends in A8, and
// Decode must give the two bytes the line holds, not the 13 that the count claims.
TEST(SRecords, ACountThatDisagreesWithTheDataIsAcceptedWhenTheChecksumAgrees) {
  // Count 0x10 over two data bytes; the checksum is formed with 0x10.
  const unsigned sum = 0x10 + 0x01 + 0x00 + 0x12 + 0x34;
  char line[32];
  std::snprintf(line, sizeof line, "S1100100%02X%02X%02X", 0x12, 0x34, ~sum & 0xFF);
  CAddressData r;
  r.Parse(line);
  EXPECT_EQ(r.GetAddress(), 0x100u);
  EXPECT_NO_THROW(r.Decode());
  EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0x12, 0x34}));
}

TEST(SRecords, ARecordWithoutDataGetsNoChecksumTest) {
  CAddressData r;
  // The right checksum would be FC; AA passes because there is no data to protect.
  r.Parse("S1030000AA");
  EXPECT_NO_THROW(r.Decode());
  EXPECT_EQ(r.GetDataSize(), 0u);
}

TEST(SRecords, BlockImagesAreBytesOrErasedFlash) {
  const uint8_t bytes[] = {1, 2, 3};
  CAddressData given(0x2000, bytes, 3);
  EXPECT_TRUE(given.IsDecoded());
  EXPECT_EQ(Bytes(given), (std::vector<uint8_t>{1, 2, 3}));
  // A null pointer asks for a block of 0xFF bytes, the state of erased flash. Such an image has
  // its bytes at once but does not count as decoded.
  CAddressData erased(0x10000000, nullptr, 4);
  EXPECT_FALSE(erased.IsDecoded());
  EXPECT_EQ(Bytes(erased), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  CAddressData copy(given);
  EXPECT_EQ(copy.GetAddress(), 0x2000u);
  EXPECT_EQ(Bytes(copy), Bytes(given));
  // Changing the copy must leave the original alone, which the last check of this test proves.
  copy.Set(0x3000, nullptr, 2);
  EXPECT_EQ(copy.GetAddress(), 0x3000u);
  EXPECT_EQ(Bytes(copy), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(Bytes(given), (std::vector<uint8_t>{1, 2, 3}));
}

// The first two cases swap the ranges, since the answer may not depend on their order: 0x1000 to
// 0x100F and 0x1008 to 0x101F share 8 bytes. Ranges that only touch share none, and a range inside
// another shares its whole length. In the cases at the top, 0xFFFFFFF0 + 0x10 would be 0 in 32
// bits, so an end computed that way would give wrong overlaps.
TEST(SRecords, OverlapsOfRanges) {
  struct Case {
    uint32_t a, alen, b, blen, overlap;
  };
  const std::vector<Case> cases{
      {0x1000, 0x10, 0x1008, 0x18, 8},
      {0x1008, 0x18, 0x1000, 0x10, 8},
      {0x1000, 0x10, 0x1010, 0x10, 0},
      {0x1000, 0x100, 0x1040, 0x10, 0x10},
      {0x1000, 0, 0x1000, 0x10, 0},
      // Ranges at the top of the address space do not wrap round to 0.
      {0xFFFFFFF0, 0x10, 0, 0x10, 0},
      {0xFFFFFFF0, 0x10, 0xFFFFFFF8, 0x8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << "+" << c.alen << " " << c.b << "+" << c.blen);
    const CAddressData a(c.a, nullptr, c.alen), b(c.b, nullptr, c.blen);
    EXPECT_EQ(CAddressData::OverlapLength(a, b), c.overlap);
  }
}

// The block covers 0x1000 to 0x1007. Of the first record only 3 and 4 lie inside and go to offsets
// 0 and 1; of the second, 9 and 8 go to offsets 6 and 7 and the 7 falls off the end. The third
// lies elsewhere and changes nothing.
TEST(SRecords, CopyOverlapPlacesTheSharedBytesAtTheirAddresses) {
  CAddressData block(0x1000, nullptr, 8);
  const uint8_t straddling[] = {1, 2, 3, 4};  // 0x0FFE .. 0x1001
  CAddressData::CopyOverlap(block, CAddressData(0x0FFE, straddling, 4));
  const uint8_t tail[] = {9, 8, 7};  // 0x1006 .. 0x1008
  CAddressData::CopyOverlap(block, CAddressData(0x1006, tail, 3));
  CAddressData::CopyOverlap(block, CAddressData(0x2000, tail, 3));
  EXPECT_EQ(Bytes(block), (std::vector<uint8_t>{3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 9, 8}));
  EXPECT_EQ(block.OffsetOf(0x1006), 6u);
}

TEST(SRecords, EqualsComparesTheShorterLengthNotTheAddresses) {
  const uint8_t a[] = {1, 2, 3, 4}, b[] = {1, 2, 3}, c[] = {1, 2, 9};
  // Lengths 4 and 3 compare three bytes, so the trailing 4 does not matter, nor do the different
  // addresses.
  EXPECT_TRUE(CAddressData(0x1000, a, 4).Equals(CAddressData(0x5000, b, 3)));
  EXPECT_FALSE(CAddressData(0x1000, a, 4).Equals(CAddressData(0x1000, c, 3)));
}

// Answers what LoadFile answers, the total of data bytes in the file; whatever LoadFile throws
// passes through to the test.
uint64_t Load(const std::string& text, CAddressDataList& list) {
  vxtest::ScratchDir dir;
  vxtest::WriteFile(dir.path() / "f.mot", text);
  return list.LoadFile(dir.path() / "f.mot");
}

TEST(SRecords, LoadFileReadsEveryLineWithEitherLineEnd) {
  const std::string s1 = Record('1', 0x100, {1, 2, 3});
  const std::string s3 = Record('3', 0x10000000, std::vector<uint8_t>(20, 0x5A));
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
    CAddressDataList list;
    const std::string file = std::string("S00600004844521B") + eol + s1 + eol + eol + s3 + eol + "S70510000000EA" + eol;
    // 3 bytes of the S1 record and 20 of the S3 record; the other lines add none.
    EXPECT_EQ(Load(file, list), 23u);
    ASSERT_EQ(list.GetCount(), 5u);  // the blank line and the header and end records too
    auto it = list.begin();
    EXPECT_EQ((*it)->GetByteCount(), 0u);
    ++it;
    (*it)->Decode();
    EXPECT_EQ(Bytes(**it), (std::vector<uint8_t>{1, 2, 3}));
    // Two steps, because the blank line between the two data records has an entry of its own.
    ++it;
    ++it;
    EXPECT_NO_THROW((*it)->Decode());
    EXPECT_EQ((*it)->GetAddress(), 0x10000000u);
    list.RemoveAndDelete(it);
    EXPECT_EQ(list.GetCount(), 4u);
  }
}

// The last line that is not blank must be an S7, S8 or S9 record with an upper-case S. The files
// that load answer 3, the data bytes of their single S1 record; the others throw the int 0, as a
// bad record does in Decode.
TEST(SRecords, AFileMustEndWithItsTerminationRecord) {
  const std::string s1 = Record('1', 0x100, {1, 2, 3});
  struct Case {
    const char* name;
    std::string text;
    bool loads;
  };
  const std::vector<Case> cases{
      {"S9", s1 + "\nS9030000FC\n", true},
      {"S8", s1 + "\nS804000000FB", true},
      {"S7 then blank lines", s1 + "\r\nS70510000000EA\r\n\r\n\n", true},
      {"cut short", s1 + "\n" + s1 + "\n", false},
      {"cut inside a line", s1 + "\n" + s1.substr(0, 9), false},
      {"records after the end", "S9030000FC\n" + s1 + "\n", false},
      {"lower-case end", s1 + "\ns9030000FC\n", false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAddressDataList list;
    if (c.loads) {
      EXPECT_EQ(Load(c.text, list), 3u);
    } else {
      int thrown = -1;
      try {
        Load(c.text, list);
      } catch (int e) {
        thrown = e;
      }
      EXPECT_EQ(thrown, 0);
    }
  }
}

TEST(SRecords, AFileThatCannotBeOpenedThrowsItsSystemErrorCode) {
  vxtest::ScratchDir dir;
  CAddressDataList list;
  uint32_t code = 0;
  try {
    list.LoadFile(dir.path() / "missing.mot");
  } catch (uint32_t e) {
    code = e;
  }
  EXPECT_EQ(code, static_cast<uint32_t>(ENOENT));
}

}  // namespace

namespace {

// Block images over the model's map, as the firmware loader builds them.
TEST(SRecords, BlocksAssembleFromStraddlingRecordsOverErasedFlash) {
  vxtest::ScratchDir dir;
  SetLogFile(dir.path() / "tool.log");
  const std::vector<uint8_t> across(0x20, 0x11);  // 16 bytes at the end of block 0, 16 at the start of block 1
  const std::vector<uint8_t> inside{1, 2, 3};
  const std::vector<uint8_t> outside(5, 0x22);
  const std::vector<uint8_t> top(8, 0x33);  // 4 bytes at the end of block 19, 4 beyond it
  CAddressDataList list;
  const std::string file = Record('3', 0x1000FFF0, across) + "\n" + Record('3', 0x10020010, inside) + "\n" +
                           Record('3', 0x20000000, outside) + "\n" + Record('3', 0x1010FFFC, top) + "\nS70510000000EA\n";
  // The total counts every data byte in the file, also those that no flash block will take.
  ASSERT_EQ(Load(file, list), 0x20u + 3 + 5 + 8);
  const CRuvaFlash map;
  std::vector<std::pair<int, uint32_t>> filled;
  std::vector<std::unique_ptr<CAddressData>> images;
  // A block size of 0 marks the end of the map.
  for (int n = 0; map.GetBlockSize(n) != 0; ++n) {
    auto image = std::make_unique<CAddressData>(map.GetBlockAddress(n), nullptr, map.GetBlockSize(n));
    // Copies the records' bytes into the image, answers how many, and takes the records that lie
    // wholly inside the block out of the list. The list therefore shrinks as the loop runs.
    const uint32_t count = list.FillBlock(*image);
    if (count == 0) continue;
    filled.emplace_back(n, count);
    images.push_back(std::move(image));
  }
  // The record at 0x1000FFF0 gives 16 bytes to each side of 0x10010000, and the one at 0x1010FFFC
  // gives block 19 its last 4 bytes.
  EXPECT_EQ(filled, (std::vector<std::pair<int, uint32_t>>{{0, 16}, {1, 16}, {2, 3}, {19, 4}}));
  ASSERT_EQ(images.size(), 4u);
  const std::vector<uint8_t> block0 = Bytes(*images[0]);
  // Everything but the 16 record bytes must still read as erased.
  EXPECT_EQ(std::count(block0.begin(), block0.end(), 0xFF), 0x10000 - 16);
  EXPECT_EQ(std::vector<uint8_t>(block0.end() - 16, block0.end()), std::vector<uint8_t>(16, 0x11));
  EXPECT_EQ(std::vector<uint8_t>(block0.end() - 17, block0.end() - 16), std::vector<uint8_t>{0xFF});
  // Offsets 15 and 16 are the last byte of the straddling record and the first one after it.
  EXPECT_EQ(Bytes(*images[1])[15], 0x11);
  EXPECT_EQ(Bytes(*images[1])[16], 0xFF);
  const std::vector<uint8_t> block2 = Bytes(*images[2]);
  // The data lies at offsets 0x10 to 0x12; the slice takes one more byte on each side to show that
  // the neighbours stayed erased.
  EXPECT_EQ(std::vector<uint8_t>(block2.begin() + 0x0F, block2.begin() + 0x14),
            (std::vector<uint8_t>{0xFF, 1, 2, 3, 0xFF}));
  EXPECT_EQ(Bytes(*images[3])[0xFFFB], 0xFF);
  EXPECT_EQ(Bytes(*images[3])[0xFFFC], 0x33);
  // The records wholly inside a block have gone; the straddling ones and the
  // one outside stay, and only their bytes outside every block count.
  EXPECT_EQ(list.GetCount(), 4u);  // the one across blocks 0 and 1, the outside one, the top one, S7
  // 5 bytes of the record at 0x20000000 and 4 of the top record beyond block 19. This has to come
  // after the blocks are filled, since it looks at the records left in the list.
  EXPECT_EQ(list.LogSkippedBytes(map), 5u + 4u);
  // The log is turned away from the scratch file before it is read back, and later tests do not go
  // on writing to it.
  SetLogFile({});
  EXPECT_NE(vxtest::ReadFile(dir.path() / "tool.log").find("S-records outside every flash block skipped: 9 bytes\r\n"),
            std::string::npos);
}

TEST(SRecords, AFileWithinTheBlocksLogsNothingAndABadRecordStopsTheAssembly) {
  vxtest::ScratchDir dir;
  SetLogFile(dir.path() / "tool.log");
  const CRuvaFlash map;
  CAddressDataList good;
  Load(Record('3', 0x10000000, {1, 2}) + "\nS70510000000EA\n", good);
  CAddressData image(0x10000000, nullptr, 0x10000);
  EXPECT_EQ(good.FillBlock(image), 2u);
  EXPECT_EQ(good.LogSkippedBytes(map), 0u);
  // The record lies far from the block at 0x10000000, yet its wrong checksum must stop FillBlock
  // all the same.
  std::string bad = Record('3', 0x40000000, {1, 2});
  bad.back() = bad.back() == '0' ? '1' : '0';
  CAddressDataList list;
  // Loading succeeds, because a record's checksum is tested only when it is decoded.
  Load(bad + "\nS70510000000EA\n", list);
  EXPECT_THROW(list.FillBlock(image), int);
  SetLogFile({});
  // Neither the clean file nor the stopped assembly may leave a line about skipped bytes.
  EXPECT_EQ(vxtest::ReadFile(dir.path() / "tool.log").find("skipped"), std::string::npos);
}

}  // namespace
