// The command and data blocks: every field lands on its byte place, short
// blocks refuse fields they cannot hold, the templates and the sense
// predicates.
#include "engine/TovCdbData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace cdb_test {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out, so that a whole block can be compared at once with an expected vector.
// Length counts in that comparison too, so a write that made the block longer or shorter fails the
// test as surely as a wrong byte.
Bytes BytesOf(const CTovCdbData& block) { return Bytes(block.Bytes().begin(), block.Bytes().end()); }

// Gives the block exactly this size with every byte equal to the value, whatever template its
// constructor laid down. Size 0 leaves it empty, which the short-block checks need for a one-byte
// field at offset 0. A failed ASSERT_TRUE here returns from this helper only; the calling test
// records the failure and runs on.
void Fill(CTovCdbData& block, size_t size, uint8_t value) {
  block.SetSize(0);
  if (size == 0) return;
  ASSERT_TRUE(block.SetSize(size));
  for (auto& b : block.MutableBytes()) b = value;
}

// How a test reaches the fields of one class.
struct Access {
  // The three functions of one entry belong together: get and set cast the base reference down to
  // the class that make builds. Passing them a block from another entry's make would be undefined
  // behaviour.
  std::function<std::unique_ptr<CTovCdbData>()> make;
  std::function<uint32_t(const CTovCdbData&, int)> get;
  // Returns whether the write was accepted, which is how the tests tell a refused field from one
  // that was written with the same value.
  std::function<bool(CTovCdbData&, int, uint32_t)> set;
};

// Serves the classes that have a default constructor and name their accessors GetDataContent and
// SetDataContent. The others are spelled out by hand in Classes(). The static_cast is not checked
// at run time, so T must be the class of the block passed in.
template <typename T>
Access TableAccess() {
  return {[] { return std::make_unique<T>(); },
          [](const CTovCdbData& b, int i) { return static_cast<const T&>(b).GetDataContent(i); },
          [](CTovCdbData& b, int i, uint32_t v) { return static_cast<T&>(b).SetDataContent(i, v); }};
}

// Built on the first call and shared by the tests afterwards. Lookups use at(), which throws for
// an unknown name, so a name in kFieldCases or kTableSizes must match a key here exactly.
const std::map<std::string, Access>& Classes() {
  static const std::map<std::string, Access> classes = {
      {"InquiryCDB", TableAccess<CTovInquiryCDB>()},
      {"InquiryEx", TableAccess<CTovInquiryExData>()},
      {"ModeSelect", TableAccess<CTovModeSelectData>()},
      {"Window", TableAccess<CTovWindowData>()},
      {"ScanMode",
       {[] { return std::make_unique<CTovDefineScanModeData>(); },
        [](const CTovCdbData& b, int i) { return static_cast<const CTovDefineScanModeData&>(b).GetModeField(i); },
        [](CTovCdbData& b, int i, uint32_t v) { return static_cast<CTovDefineScanModeData&>(b).SetModeField(i, v); }}},
      {"ObjectPosition",
       {[] { return std::make_unique<CTovObjectPositionCDB>(0u); },
        [](const CTovCdbData& b, int i) { return static_cast<const CTovObjectPositionCDB&>(b).GetDataContent(i); },
        [](CTovCdbData& b, int i, uint32_t v) { return static_cast<CTovObjectPositionCDB&>(b).SetDataContent(i, v); }}},
      {"ScanCDB", TableAccess<CTovScanCDB>()},
      {"ScanData", TableAccess<CTovScanData>()},
      {"Rescan",
       {[] { return std::make_unique<CTovRescanData>(nullptr, 0); },
        [](const CTovCdbData& b, int i) { return static_cast<const CTovRescanData&>(b).GetDataContent(i); },
        [](CTovCdbData& b, int i, uint32_t v) { return static_cast<CTovRescanData&>(b).SetDataContent(i, v); }}},
      {"Discard",
       {[] { return std::make_unique<CTovDiscardData>(nullptr, 0); },
        [](const CTovCdbData& b, int i) { return static_cast<const CTovDiscardData&>(b).GetDataContent(i); },
        [](CTovCdbData& b, int i, uint32_t v) { return static_cast<CTovDiscardData&>(b).SetDataContent(i, v); }}},
      {"ReadCDB", TableAccess<CTovReadCDB>()},
      {"SendCDB", TableAccess<CTovSendCDB>()},
      {"ReadData", TableAccess<CTovReadData>()},
      {"SendData",
       {[] { return std::make_unique<CTovSendData>(); },
        [](const CTovCdbData& b, int i) { return static_cast<const CTovSendData&>(b).GetDataContent(i); },
        // No write of its own: the driver's bytes are copied in whole.
        [](CTovCdbData& b, int i, uint32_t v) {
          // The index is tested before the offset is worked out. Index 1 gives byte 4, but index
          // -1 would give -4, which the cast to uint8_t would turn into offset 252. A block too
          // short for the four bytes is refused by WriteCdbField itself.
          return (i == 0 || i == 1) && WriteCdbField(b, TovCdbField{kCdbField32, static_cast<uint8_t>(4 * i), 0}, v);
        }}},
      {"GetMemory", TableAccess<CTovGetMemoryCDB>()},
      {"Adjust",
       {[] { return std::make_unique<CTovAdjustData>(); },
        [](const CTovCdbData& b, int i) { return static_cast<const CTovAdjustData&>(b).GetAdjustField(i); },
        [](CTovCdbData& b, int i, uint32_t v) { return static_cast<CTovAdjustData&>(b).SetAdjustField(i, v); }}},
      {"Sense", TableAccess<CTovRequestSenseData>()},
  };
  return classes;
}

// One expected field place. The kind is a plain number: 0 to 3 stand for whole fields of 4, 3, 2
// and 1 bytes, and 4 for bits within one byte. The mask is used for kind 4 only and must not be 0
// there, because the test looks for its lowest set bit.
struct FieldCase {
  const char* cls;
  int index;
  int kind;
  int offset;
  uint8_t mask;
};

// The byte places of every field of every table, written out from the
// protocol's layout rather than taken from the tables under test.
const FieldCase kFieldCases[] = {
    {"InquiryCDB", 0, 3, 4, 0},
    {"InquiryEx", 0, 2, 5, 0}, {"InquiryEx", 1, 2, 7, 0}, {"InquiryEx", 2, 4, 9, 0xF0},
    {"InquiryEx", 3, 4, 9, 0x0F}, {"InquiryEx", 4, 2, 10, 0}, {"InquiryEx", 5, 2, 12, 0},
    {"InquiryEx", 6, 2, 14, 0}, {"InquiryEx", 7, 2, 16, 0}, {"InquiryEx", 8, 2, 18, 0},
    {"InquiryEx", 9, 0, 20, 0}, {"InquiryEx", 10, 0, 24, 0}, {"InquiryEx", 11, 3, 28, 0},
    {"InquiryEx", 12, 1, 29, 0}, {"InquiryEx", 13, 4, 31, 0x40}, {"InquiryEx", 14, 0, 40, 0},
    {"InquiryEx", 15, 0, 44, 0},
    {"ModeSelect", 0, 2, 8, 0},
    {"Window", 0, 3, 8, 0}, {"Window", 1, 2, 10, 0}, {"Window", 2, 2, 12, 0}, {"Window", 3, 0, 14, 0},
    {"Window", 4, 0, 18, 0}, {"Window", 5, 0, 22, 0}, {"Window", 6, 0, 26, 0}, {"Window", 7, 3, 30, 0},
    {"Window", 8, 3, 31, 0}, {"Window", 9, 3, 32, 0}, {"Window", 10, 3, 33, 0}, {"Window", 11, 3, 34, 0},
    {"Window", 12, 2, 35, 0}, {"Window", 13, 4, 37, 0x70}, {"Window", 14, 4, 37, 0x07},
    {"Window", 15, 2, 38, 0}, {"Window", 16, 3, 40, 0}, {"Window", 17, 3, 41, 0}, {"Window", 18, 4, 50, 0x08},
    {"ScanMode", 0, 4, 4, 0x3F}, {"ScanMode", 1, 4, 6, 0x01}, {"ScanMode", 2, 4, 6, 0x02},
    {"ScanMode", 3, 4, 6, 0x10}, {"ScanMode", 4, 4, 7, 0x20}, {"ScanMode", 5, 4, 7, 0x40},
    {"ScanMode", 6, 4, 7, 0x01}, {"ScanMode", 7, 4, 7, 0x04}, {"ScanMode", 8, 4, 8, 0x04},
    {"ScanMode", 9, 4, 9, 0x08}, {"ScanMode", 10, 4, 9, 0x10}, {"ScanMode", 11, 4, 8, 0x80},
    {"ScanMode", 12, 4, 9, 0x80}, {"ScanMode", 13, 4, 9, 0x40}, {"ScanMode", 14, 4, 9, 0x20},
    {"ScanMode", 15, 3, 10, 0}, {"ScanMode", 16, 3, 11, 0}, {"ScanMode", 17, 3, 14, 0},
    {"ScanMode", 18, 4, 4, 0x80}, {"ScanMode", 19, 3, 6, 0}, {"ScanMode", 20, 3, 7, 0},
    {"ScanMode", 21, 4, 10, 0x80}, {"ScanMode", 22, 4, 10, 0x40}, {"ScanMode", 23, 4, 10, 0x20},
    {"ScanMode", 24, 4, 10, 0x10}, {"ScanMode", 25, 2, 12, 0}, {"ScanMode", 26, 4, 14, 0x80},
    {"ScanMode", 27, 4, 14, 0x40}, {"ScanMode", 28, 3, 7, 0}, {"ScanMode", 29, 3, 9, 0},
    {"ScanMode", 30, 3, 11, 0}, {"ScanMode", 31, 3, 12, 0}, {"ScanMode", 32, 3, 13, 0},
    {"ScanMode", 33, 3, 14, 0}, {"ScanMode", 34, 3, 15, 0}, {"ScanMode", 35, 3, 16, 0},
    {"ScanMode", 36, 4, 17, 0x80}, {"ScanMode", 37, 4, 18, 0x80}, {"ScanMode", 38, 4, 17, 0x40},
    {"ScanMode", 39, 4, 18, 0x40},
    {"ObjectPosition", 0, 4, 1, 0x07}, {"ObjectPosition", 1, 3, 4, 0},
    {"ScanCDB", 0, 3, 4, 0},
    {"ScanData", 0, 3, 0, 0}, {"ScanData", 1, 3, 1, 0},
    {"Rescan", 0, 3, 0, 0}, {"Discard", 0, 3, 0, 0},
    {"ReadCDB", 0, 3, 2, 0}, {"ReadCDB", 1, 4, 4, 0x80}, {"ReadCDB", 2, 4, 4, 0x40},
    {"ReadCDB", 3, 4, 4, 0x3F}, {"ReadCDB", 4, 1, 6, 0}, {"ReadCDB", 5, 2, 4, 0},
    {"SendCDB", 0, 3, 2, 0}, {"SendCDB", 1, 4, 4, 0x80}, {"SendCDB", 2, 4, 4, 0x40},
    {"SendCDB", 3, 4, 4, 0x3F}, {"SendCDB", 4, 1, 6, 0}, {"SendCDB", 5, 2, 4, 0},
    {"ReadData", 0, 0, 0, 0}, {"ReadData", 1, 0, 0, 0}, {"ReadData", 2, 0, 4, 0}, {"ReadData", 3, 0, 8, 0},
    {"ReadData", 4, 0, 12, 0}, {"ReadData", 5, 0, 0, 0}, {"ReadData", 6, 0, 4, 0}, {"ReadData", 7, 0, 8, 0},
    {"ReadData", 8, 0, 12, 0}, {"ReadData", 9, 3, 0, 0}, {"ReadData", 10, 2, 1, 0}, {"ReadData", 11, 3, 4, 0},
    {"ReadData", 12, 2, 5, 0}, {"ReadData", 13, 0, 0, 0}, {"ReadData", 14, 0, 4, 0}, {"ReadData", 15, 0, 8, 0},
    {"ReadData", 16, 0, 12, 0}, {"ReadData", 17, 0, 16, 0}, {"ReadData", 18, 0, 20, 0},
    {"ReadData", 19, 0, 24, 0}, {"ReadData", 20, 0, 28, 0}, {"ReadData", 21, 0, 32, 0},
    {"ReadData", 22, 0, 36, 0},
    {"SendData", 0, 0, 0, 0}, {"SendData", 1, 0, 4, 0},
    {"GetMemory", 0, 1, 6, 0}, {"GetMemory", 1, 0, 2, 0},
    {"Adjust", 0, 3, 2, 0}, {"Adjust", 1, 3, 0, 0}, {"Adjust", 2, 2, 4, 0}, {"Adjust", 3, 2, 6, 0},
    {"Adjust", 4, 2, 8, 0}, {"Adjust", 5, 2, 10, 0}, {"Adjust", 6, 2, 12, 0}, {"Adjust", 7, 2, 14, 0},
    {"Adjust", 8, 3, 18, 0}, {"Adjust", 9, 3, 16, 0}, {"Adjust", 10, 2, 20, 0}, {"Adjust", 11, 2, 22, 0},
    {"Adjust", 12, 2, 24, 0}, {"Adjust", 13, 2, 26, 0}, {"Adjust", 14, 2, 28, 0}, {"Adjust", 15, 2, 30, 0},
    {"Adjust", 16, 3, 2, 0}, {"Adjust", 17, 3, 3, 0}, {"Adjust", 18, 3, 18, 0}, {"Adjust", 19, 3, 3, 0},
    {"Adjust", 20, 3, 18, 0}, {"Adjust", 21, 3, 0, 0}, {"Adjust", 22, 3, 1, 0}, {"Adjust", 23, 3, 16, 0},
    {"Adjust", 24, 3, 1, 0}, {"Adjust", 25, 3, 16, 0},
    {"Sense", 0, 4, 0, 0x80}, {"Sense", 1, 4, 0, 0x7F}, {"Sense", 2, 3, 1, 0}, {"Sense", 3, 4, 2, 0x80},
    {"Sense", 4, 4, 2, 0x40}, {"Sense", 5, 4, 2, 0x20}, {"Sense", 6, 4, 2, 0x0F}, {"Sense", 7, 0, 3, 0},
    {"Sense", 8, 3, 7, 0}, {"Sense", 9, 0, 8, 0}, {"Sense", 10, 3, 12, 0}, {"Sense", 11, 3, 13, 0},
};

// The number of fields each table has; one past them is refused.
const std::map<std::string, int> kTableSizes = {
    {"InquiryCDB", 1}, {"InquiryEx", 16}, {"ModeSelect", 1}, {"Window", 19}, {"ScanMode", 40},
    {"ObjectPosition", 2}, {"ScanCDB", 1}, {"ScanData", 2}, {"Rescan", 1}, {"Discard", 1},
    {"ReadCDB", 6}, {"SendCDB", 6}, {"ReadData", 23}, {"SendData", 2}, {"GetMemory", 2},
    {"Adjust", 26}, {"Sense", 12},
};

// Bytes that a field of this kind takes up. Kind 4 falls through to 1, since a bit field lies
// within a single byte, so the length checks treat it like a one-byte field.
size_t Width(int kind) { return kind == 0 ? 4 : kind == 1 ? 3 : kind == 2 ? 2 : 1; }

// Takes each field through four blocks: all zeros, all ones, one byte too short and exactly long
// enough. Comparing the whole block after a write shows a field that lands on a wrong byte as well
// as one that spills into its neighbours.
TEST(CdbFieldTableTest, EveryFieldSitsOnItsBytesAndNowhereElse) {
  // Must stay larger than the end of every field in kFieldCases, or the full-size writes would be
  // refused. The furthest one now is Window field 18, in byte 50.
  constexpr size_t kBlock = 64;
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(testing::Message() << c.cls << " field " << c.index);
    const Access& access = Classes().at(c.cls);
    auto block = access.make();
    const size_t width = Width(c.kind);

    // A value that fills the field with distinct bytes.
    Fill(*block, kBlock, 0x00);
    Bytes expected(kBlock, 0x00);
    uint32_t value;
    if (c.kind == 4) {
      // All ones are offered to a bit field. The bits that do not fit under the mask are dropped,
      // so in a zeroed block the byte ends up equal to the mask, for example 0x70 for Window field
      // 13.
      value = 0xFF;
      expected[c.offset] = c.mask;
    } else {
      // Keeps the top bytes of the constant: 0x8899AABB for four bytes, 0x8899AA for three, 0x8899
      // for two and 0x88 for one. As no two bytes are equal, a swapped byte order cannot pass.
      value = 0x8899AABBu >> (8 * (4 - width));
      // The highest byte comes first. For a two-byte field holding 0x8899, i = 0 shifts by 8 and
      // expects 0x88, then i = 1 shifts by 0 and expects 0x99.
      for (size_t i = 0; i < width; ++i) expected[c.offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    }
    ASSERT_TRUE(access.set(*block, c.index, value));
    EXPECT_EQ(BytesOf(*block), expected);
    uint32_t readBack = value;
    if (c.kind == 4) {
      int shift = 0;
      while (!(c.mask & (1 << shift))) ++shift;
      // A bit field reads back moved down to bit 0, and without the bits the mask dropped. Mask
      // 0x70 has its lowest bit at 4, so the 0xFF written comes back as 0x07.
      readBack = c.mask >> shift;
    }
    EXPECT_EQ(access.get(*block, c.index), readBack);

    // Clearing the field in a block of ones touches only its own bits.
    Fill(*block, kBlock, 0xFF);
    Bytes ones(kBlock, 0xFF);
    if (c.kind == 4) {
      // The bits outside the mask have to survive the write. With mask 0x70 the byte goes from
      // 0xFF to 0x8F.
      ones[c.offset] = static_cast<uint8_t>(~c.mask);
    } else {
      for (size_t i = 0; i < width; ++i) ones[c.offset + i] = 0;
    }
    ASSERT_TRUE(access.set(*block, c.index, 0));
    EXPECT_EQ(BytesOf(*block), ones);

    // One byte short of the field: no write, no read, nothing touched.
    Fill(*block, c.offset + width - 1, 0xFF);
    // The value 0 is written over bytes of 0xFF, so even a partial write would show in the
    // comparison that follows. The read has to give 0 rather than the ones that are still inside
    // the block.
    EXPECT_FALSE(access.set(*block, c.index, 0));
    EXPECT_EQ(BytesOf(*block), Bytes(c.offset + width - 1, 0xFF));
    EXPECT_EQ(access.get(*block, c.index), 0u);
    // Exactly long enough.
    Fill(*block, c.offset + width, 0x00);
    // The block now ends with the field's last byte. Together with the refusal one byte earlier
    // this pins the bound from both sides, so a check that is off by one fails here or there.
    EXPECT_TRUE(access.set(*block, c.index, 1));
  }
}

// The block holds only ones, so a read that got through would give a non-zero value and a write of
// 0 would leave a mark. A table of 19 fields, such as Window's, must refuse index 19 and still
// reach index 18.
TEST(CdbFieldTableTest, IndexesOutsideTheTableAreRefused) {
  for (const auto& [name, size] : kTableSizes) {
    SCOPED_TRACE(name);
    const Access& access = Classes().at(name);
    auto block = access.make();
    Fill(*block, 64, 0xFF);
    for (int index : {-1, size}) {
      EXPECT_EQ(access.get(*block, index), 0u);
      EXPECT_FALSE(access.set(*block, index, 0));
    }
    EXPECT_EQ(BytesOf(*block), Bytes(64, 0xFF));
    // The last field of the table is still reached.
    EXPECT_NE(access.get(*block, size - 1), 0u);
  }
}

TEST(CdbFieldTableTest, EmptyBlocksRefuseEveryWrite) {
  for (const auto& [name, size] : kTableSizes) {
    SCOPED_TRACE(name);
    const Access& access = Classes().at(name);
    auto block = access.make();
    // Needed because several constructors lay down a template, such as the six bytes of the
    // INQUIRY command, and in those a field could be written.
    block->SetSize(0);
    for (int index = 0; index < size; ++index) {
      EXPECT_FALSE(access.set(*block, index, 0));
      EXPECT_EQ(access.get(*block, index), 0u);
    }
    // A refused write must not make room for itself: the block is still empty after every index
    // has been tried.
    EXPECT_EQ(block->GetCDBLen(), 0u);
  }
}

// One write straight through the codec, without a block class around it. When ok is false, after
// equals before, since a refused write changes nothing.
struct CodecCase {
  const char* what;
  TovCdbField field;
  Bytes before;
  uint32_t value;
  bool ok;
  Bytes after;
};

// Whole fields refuse a value wider than themselves. A bit field refuses only what does not fit a
// byte: under mask 0x07 the value 9 is cut to 1 and turns 0xF8 into 0xF9, while 256 fails. Under
// mask 0xF0 the value 3 becomes 0x30 and the low half of 0x0A stays, giving 0x3A.
TEST(CdbCodecTest, WritesRefuseValuesTheFieldCannotHold) {
  const CodecCase cases[] = {
      {"24-bit too large", {kCdbField24, 0, 0}, {1, 2, 3}, 0x1000000, false, {1, 2, 3}},
      {"24-bit largest", {kCdbField24, 0, 0}, {1, 2, 3}, 0xFFFFFF, true, {0xFF, 0xFF, 0xFF}},
      {"16-bit too large", {kCdbField16, 1, 0}, {1, 2, 3}, 0x10000, false, {1, 2, 3}},
      {"16-bit", {kCdbField16, 1, 0}, {1, 2, 3}, 0xBEEF, true, {1, 0xBE, 0xEF}},
      {"byte too large", {kCdbField8, 0, 0}, {7}, 256, false, {7}},
      {"32-bit any value", {kCdbField32, 0, 0}, {0, 0, 0, 0}, 0xFFFFFFFF, true, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"bits under 07", {kCdbFieldBits, 0, 0x07}, {0xF8}, 5, true, {0xFD}},
      {"bits above the mask dropped", {kCdbFieldBits, 0, 0x07}, {0xF8}, 9, true, {0xF9}},
      {"bits value 256", {kCdbFieldBits, 0, 0x07}, {0xF8}, 256, false, {0xF8}},
      {"bits shifted under F0", {kCdbFieldBits, 0, 0xF0}, {0x0A}, 0x3, true, {0x3A}},
      {"a byte ignores its mask", {kCdbField8, 0, 0x0F}, {0x00}, 0xA5, true, {0xA5}},
      {"mask 0 writes nothing", {kCdbFieldBits, 0, 0x00}, {0x5A}, 1, true, {0x5A}},
      {"unknown kind", {7, 0, 0}, {0x5A}, 1, false, {0x5A}},
      {"field past the end", {kCdbField32, 2, 0}, {1, 2, 3, 4, 5}, 0, false, {1, 2, 3, 4, 5}},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The write works in place, so each case gets a copy of its constant starting bytes.
    Bytes bytes = c.before;
    EXPECT_EQ(WriteCdbField(std::span<uint8_t>(bytes), c.field, c.value), c.ok);
    EXPECT_EQ(bytes, c.after);
  }
}

// The last byte, 0xB4, is 1011 0100 in binary: mask 0x30 picks out 11 and gives 3, and mask 0x80
// gives 1. An unknown kind, an empty mask and a field that runs past the five bytes all read as 0,
// so a read alone cannot tell a refusal from a stored 0.
TEST(CdbCodecTest, ReadsBigEndianAndShiftsBitFieldsDown) {
  const Bytes bytes = {0x12, 0x34, 0x56, 0x78, 0xB4};
  const struct {
    TovCdbField field;
    uint32_t value;
  } cases[] = {
      {{kCdbField32, 0, 0}, 0x12345678}, {{kCdbField24, 1, 0}, 0x345678}, {{kCdbField16, 2, 0}, 0x5678},
      {{kCdbField8, 4, 0xFF}, 0xB4},     {{kCdbFieldBits, 4, 0x30}, 0x3}, {{kCdbFieldBits, 4, 0x80}, 1},
      {{kCdbFieldBits, 4, 0x00}, 0},     {{9, 0, 0}, 0},                   {{kCdbField32, 2, 0}, 0},
      {{kCdbField8, 5, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.field.kind << " offset " << int(c.field.offset));
    EXPECT_EQ(ReadCdbField(std::span<const uint8_t>(bytes), c.field), c.value);
  }
}

// The bounds follow each field's own end, not a fixed block size. Bit ordering takes bytes 38 and
// 39 and just fits in 40 bytes, while the compression type sits in byte 40 and would need a 41st.
// The corner field takes bytes 14 to 17, so 16 bytes cut it in half.
TEST(CdbBlockTest, WindowOfFortyBytesHoldsBitOrderingButNotCompression) {
  CTovWindowData window;
  ASSERT_TRUE(window.SetSize(40));
  EXPECT_FALSE(window.SetDataContent(CTovWindowData::CompressionType, 1));
  EXPECT_TRUE(window.SetDataContent(CTovWindowData::BitOrdering, 0x0102));
  // A 32-bit field that starts inside a short block but ends past it.
  ASSERT_TRUE(window.SetSize(16));
  EXPECT_FALSE(window.SetDataContent(CTovWindowData::XAxisUpperLeft, 1));
  EXPECT_EQ(window.GetDataContent(CTovWindowData::XAxisUpperLeft), 0u);
}

// Compares each freshly made block with its full expected bytes. The blocks expected to be empty
// get no template at all, so their fields can be written only after SetSize or a copy has given
// them room.
TEST(CdbBlockTest, ConstructorsLayDownTheTemplates) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<CTovCdbData>()> make;
    Bytes bytes;
  } cases[] = {
      {"INQUIRY", [] { return std::make_unique<CTovInquiryCDB>(); }, {0x12, 0, 0, 0, 0, 0}},
      {"INQUIRY page",
       [] {
         // Built as its own class first, because MakeCDBEx is called on CTovInquiryCDB; the return
         // then converts the pointer to one to the base class.
         auto b = std::make_unique<CTovInquiryCDB>();
         b->MakeCDBEx();
         return b;
       },
       {0x12, 0x01, 0xF0, 0, 0, 0}},
      {"SCAN", [] { return std::make_unique<CTovScanCDB>(); }, {0x1B, 0, 0, 0, 0, 0}},
      {"OBJECT POSITION 1", [] { return std::make_unique<CTovObjectPositionCDB>(1u); },
       {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SET WINDOW", [] { return std::make_unique<CTovSetWindowCDB>(); }, {0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}},
      {"READ", [] { return std::make_unique<CTovReadCDB>(); }, {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SEND", [] { return std::make_unique<CTovSendCDB>(); }, Bytes(10, 0)},
      {"GET MEMORY", [] { return std::make_unique<CTovGetMemoryCDB>(); }, {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"GET SCAN MODE", [] { return std::make_unique<CTovGetScanModeCDB>(); }, {0xD5, 0, 0, 0, 0, 0}},
      {"DEFINE SCAN MODE", [] { return std::make_unique<CTovDefineScanModeCDB>(); }, {0xD6, 0x10, 0, 0, 0x14, 0}},
      {"SET ADJUST DATA", [] { return std::make_unique<CTovSetAdjustDataCDB>(); },
       {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x20, 0}},
      {"adjust data", [] { return std::make_unique<CTovAdjustData>(); },
       {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"sense", [] { return std::make_unique<CTovRequestSenseData>(); },
       {0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"window", [] { return std::make_unique<CTovWindowData>(); }, {}},
      {"scan-mode page", [] { return std::make_unique<CTovDefineScanModeData>(); }, {}},
      {"read data", [] { return std::make_unique<CTovReadData>(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The block made here is a temporary that lives to the end of the statement. That is long
    // enough, because BytesOf has copied its contents by then.
    EXPECT_EQ(BytesOf(*c.make()), c.bytes);
  }

  CTovSendData gamma(16);
  // An ASSERT rather than an EXPECT, so that a shorter block ends the test before the loop indexes
  // past its end. The content expected is a straight ramp in which byte i holds i.
  ASSERT_EQ(gamma.GetCDBLen(), 256u);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(gamma.Bytes()[i], i);
  EXPECT_EQ(gamma.m_Code, 16u);

  CTovInquiryExData inquiry;
  EXPECT_EQ(inquiry.GetCDBLen(), 0u);
  // These values are kept apart from the block's bytes: they are set although the block itself is
  // still empty.
  EXPECT_EQ(std::vector<uint32_t>(inquiry.m_Values, inquiry.m_Values + 4), std::vector<uint32_t>({1200, 1200, 0, 0}));
}

// The type goes to byte 2, the qualifier to bytes 4 and 5 and the transfer length to bytes 6 to 8,
// highest byte first. So qualifier 0x0102 becomes 01 02. Type 0x8C gets a length of 0x80, 0x80
// gets 0x10 and 0x84 gets 8; the other two types tried get 0.
TEST(CdbBlockTest, MakeCdbGivesEachResultItsTransferLength) {
  const struct {
    uint32_t type;
    uint32_t qualifier;
    Bytes bytes;
  } cases[] = {
      {0x8C, 1, {0x28, 0, 0x8C, 0, 0, 0x01, 0, 0, 0x80, 0}},
      {0x80, 0, {0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 0}},
      {0x84, 0x0102, {0x28, 0, 0x84, 0, 0x01, 0x02, 0, 0, 0x08, 0}},
      {0x00, 0, {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x86, 3, {0x28, 0, 0x86, 0, 0, 0x03, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    // Starts from a command already made for another result. Its qualifier 7 and length 0x10 would
    // show in the cases that expect 0 there, so MakeCDB has to overwrite both and not just add to
    // them.
    CTovReadCDB read(0x80, 7);
    EXPECT_TRUE(read.MakeCDB(c.type, c.qualifier));
    EXPECT_EQ(BytesOf(read), c.bytes);
    EXPECT_EQ(BytesOf(CTovReadCDB(c.type, c.qualifier)), c.bytes);
  }
  // A qualifier wider than its two bytes cannot be made.
  CTovReadCDB read;
  EXPECT_FALSE(read.MakeCDB(0x80, 0x10000));
  // The type has one byte, so 0x100 is refused as well.
  EXPECT_FALSE(read.MakeCDB(0x100, 0));
}

// A non-zero code pair counts as an error even with key 0, but a set ILI bit suppresses it. Code
// 0x3A is no error under keys 3 and 5, yet it is one under key 4. Key 6 with 0x29 and qualifier 0
// is a power-on reset and not an error; with qualifier 1 it is the reverse.
TEST(CdbBlockTest, SensePredicates) {
  const struct {
    uint32_t key, asc, ascq, ili;
    bool error, powerOnReset;
  } cases[] = {
      {0, 0, 0, 0, false, false},      {0, 0x12, 0x34, 1, false, false}, {0, 0x12, 0x34, 0, true, false},
      {3, 0x3A, 0, 0, false, false},   {5, 0x3A, 0, 0, false, false},    {6, 0x29, 0, 0, false, true},
      {3, 0x31, 0, 0, true, false},    {6, 0x29, 1, 0, true, false},     {4, 0x3A, 0, 0, true, false},
      {3, 0x31, 0, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " pair " << std::hex << c.asc << ' ' << c.ascq
                                    << " ili " << c.ili);
    CTovRequestSenseData sense;
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::SenseKey, c.key));
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::AdditionalSenseCode, c.asc));
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::AdditionalSenseCodeQualifier, c.ascq));
    ASSERT_TRUE(sense.SetDataContent(CTovRequestSenseData::ILI, c.ili));
    EXPECT_EQ(sense.IsError(), c.error);
    EXPECT_EQ(sense.IsPowerOnReset(), c.powerOnReset);
    // IsSense takes the code and its qualifier as one number with the code in the high byte, so
    // 0x12 and 0x34 are passed as 0x1234. The key must match as well, which the next line checks
    // with a key one higher.
    EXPECT_TRUE(sense.IsSense(c.key, (c.asc << 8) | c.ascq));
    EXPECT_FALSE(sense.IsSense(c.key + 1, (c.asc << 8) | c.ascq));
  }
  CTovRequestSenseData sense;
  ASSERT_TRUE(sense.SetInformationBytes(0x01020304));
  // The value fills bytes 3 to 6, highest byte first, and the 0xF0 that the constructor put in
  // byte 0 stays.
  EXPECT_EQ(BytesOf(sense), Bytes({0xF0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0}));
}

// The four colours lie in bytes 11 to 14: drop-out front and back, then emphasis front and back.
// The setters and getters are checked against those raw places, so a mix-up made the same way in
// both would still show.
TEST(CdbBlockTest, FilterControlPageBySideAndItsColourFilters) {
  CTovDefineScanModeData page;
  ASSERT_TRUE(page.SetSize(20));
  EXPECT_FALSE(page.HasColorFilter());
  EXPECT_FALSE(IsDropOutOrEmphasisSet(page));
  ASSERT_TRUE(page.SetDropOutColor(0, 1));
  ASSERT_TRUE(page.SetDropOutColor(1, 2));
  ASSERT_TRUE(page.SetEmphasisColor(0, 3));
  ASSERT_TRUE(page.SetEmphasisColor(7, 4));  // any side but 0 is the back
  EXPECT_EQ(Bytes(page.Bytes().begin() + 11, page.Bytes().begin() + 15), Bytes({1, 2, 3, 4}));
  EXPECT_EQ(page.GetDropOutColor(0), 1u);
  EXPECT_EQ(page.GetDropOutColor(1), 2u);
  EXPECT_EQ(page.GetEmphasisColor(0), 3u);
  EXPECT_EQ(page.GetEmphasisColor(1), 4u);

  // Each of the six places alone counts; bit 0x40 of bytes 17 and 18 does not.
  for (auto [byte, value, counts] : {std::tuple{11, 1, true}, {12, 1, true}, {13, 1, true}, {14, 1, true},
                                     {17, 0x80, true}, {18, 0x80, true}, {17, 0x40, false}, {18, 0x40, false},
                                     {15, 1, false}, {16, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "byte " << byte << " value " << value);
    // Zeroes the page for each case, so that only the one byte set next can make HasColorFilter
    // answer true.
    Fill(page, 20, 0);
    page.MutableBytes()[byte] = static_cast<uint8_t>(value);
    EXPECT_EQ(page.HasColorFilter(), counts);
  }

  // Clearing takes the colours, the filter modes and the 0x80 flags.
  Fill(page, 20, 0xFF);
  EXPECT_TRUE(page.ClearColorFilter());
  Bytes cleared(20, 0xFF);
  // Bytes 15 and 16 are cleared along with the colours, although HasColorFilter does not look at
  // them. Bytes 17 and 18 lose only their top bit, so 0xFF becomes 0x7F and the other flags stay.
  for (int b = 11; b <= 16; ++b) cleared[b] = 0;
  cleared[17] = cleared[18] = 0x7F;
  EXPECT_EQ(BytesOf(page), cleared);
  EXPECT_FALSE(page.HasColorFilter());

  // A page that ends inside the fields is cleared up to its end and fails.
  Fill(page, 15, 0xFF);
  // Unlike a single field write, a false result here does not mean that the page is unchanged.
  // With 15 bytes, 11 to 14 exist and are zeroed, while 15 to 18 are missing and make the call
  // fail.
  EXPECT_FALSE(page.ClearColorFilter());
  Bytes partial(15, 0xFF);
  for (int b = 11; b <= 14; ++b) partial[b] = 0;
  EXPECT_EQ(BytesOf(page), partial);
}

TEST(CdbBlockTest, SmallOperationsOfTheBlocks) {
  CTovInquiryCDB inquiry;
  EXPECT_FALSE(inquiry.IsEVPD());
  ASSERT_TRUE(inquiry.SetDataContent(CTovInquiryCDB::AllocationLength, 36));
  EXPECT_EQ(inquiry.GetAllocationLength(), 36u);
  ASSERT_TRUE(inquiry.MakeCDBEx());
  EXPECT_TRUE(inquiry.IsEVPD());
  // MakeCDBEx lays the command down afresh and drops the length of 36 set before, so an allocation
  // length has to be set after it.
  EXPECT_EQ(inquiry.GetAllocationLength(), 0u);
  const uint8_t one[] = {0x12};
  // The copy replaces the whole block with one byte. The flag lives in byte 1, so it must read as
  // false now and not linger from the earlier command.
  ASSERT_TRUE(inquiry.Copy(one, 1));
  EXPECT_FALSE(inquiry.IsEVPD());

  // Composition: colour stays colour, anything else becomes grey.
  for (auto [composition, expected] : {std::pair{5u, 5u}, {2u, 2u}, {1u, 2u}, {0u, 2u}}) {
    CTovWindowData window;
    ASSERT_TRUE(window.SetSize(52));
    ASSERT_TRUE(window.SetDataContent(CTovWindowData::ImageComposition, composition));
    EXPECT_TRUE(window.SetCompositionAndDepth(12));
    EXPECT_EQ(window.GetDataContent(CTovWindowData::ImageComposition), expected);
    EXPECT_EQ(window.GetDataContent(CTovWindowData::BitsPerPixel), 12u);
  }
  CTovWindowData shortWindow;
  // The depth byte has offset 34, so a block of 34 bytes ends just before it and the call must
  // report failure, even though the composition at byte 33 still fits.
  ASSERT_TRUE(shortWindow.SetSize(34));
  EXPECT_FALSE(shortWindow.SetCompositionAndDepth(8));

  CTovGetMemoryCDB memory;
  EXPECT_TRUE(memory.SetAddress(0xA0B0C0D0));
  EXPECT_TRUE(memory.SetTransferLength(0x123456));
  // One more than three bytes can hold. The refused call leaves the earlier length in place, as 12
  // 34 56 in the bytes compared next.
  EXPECT_FALSE(memory.SetTransferLength(0x1000000));
  EXPECT_EQ(BytesOf(memory), Bytes({0x3B, 0, 0xA0, 0xB0, 0xC0, 0xD0, 0x12, 0x34, 0x56, 0}));

  // The driver's own blocks are kept as they came.
  const uint8_t position[] = {0x31, 0x02, 0, 0, 0x05, 0, 0, 0, 0, 0};
  CTovObjectPositionCDB fromDriver(position, sizeof position);
  EXPECT_EQ(fromDriver.GetDataContent(CTovObjectPositionCDB::PositionFunction), 2u);
  EXPECT_EQ(fromDriver.GetDataContent(CTovObjectPositionCDB::Count), 5u);
  const uint8_t back[] = {1};
  EXPECT_EQ(CTovDiscardData(back, 1).GetDataContent(CTovDiscardData::Side), 1u);
  EXPECT_EQ(CTovRescanData(nullptr, 0).GetCDBLen(), 0u);

  CTovSendCDB send;
  const uint8_t sendBlock[] = {0x2A, 0, 0x03, 0, 0x48, 0, 0, 0x01, 0x00, 0};
  // The length comes from the block that the constructor laid down, which is ten bytes, so
  // sendBlock must hold at least that many.
  ASSERT_TRUE(send.Copy(sendBlock, send.GetCDBLen()));
  // Byte 4 is 0x48, or 0100 1000 in binary. Mask 0x40 gives the 1 and mask 0x3F the 8. The
  // transfer length is read from bytes 6 to 8, where 00 01 00 makes 256.
  EXPECT_EQ(send.GetDataContent(CTovSendCDB::QualifierBit6), 1u);
  EXPECT_EQ(send.GetDataContent(CTovSendCDB::QualifierCode), 8u);
  EXPECT_EQ(send.GetTransferLength(), 256u);
}

}  // namespace cdb_test
