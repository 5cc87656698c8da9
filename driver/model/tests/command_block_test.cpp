// Command blocks: layout and defaults, big-endian fields, bit fields under
// their masks, refused values, and the listing written to the trace.
#include "model/CommandBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../core/tests/log_test_support.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/SenseData.h"
#include "model_test_support.h"

using namespace field;

namespace {

// Copies the bytes, so a snapshot taken before a Set stays as it was and can be compared with the
// block afterwards.
std::vector<uint8_t> BytesOf(const CommandBlock& block) {
  return {block.GetBuffer(), block.GetBuffer() + block.GetTotalSize()};
}

using modeltest::Thrown;

// Widths 1 + 1 + 2 + 1 + 1 make the six bytes; a row without a default starts as 0.
struct SixByteCdb {
  enum Field : int { OperationCode, Lun, reserved_982, Length, ControlLink, kFieldCount };
  static constexpr CommandField kFields[] = {
      Byte(OperationCode, "OperationCode", 0x03), Byte(Lun, "Lun"),
      Array(reserved_982, "reserved_982", 2),     Byte(Length, "Length"),
      Byte(ControlLink, "ControlLink"),           End(),
  };
};

// Three bits and five bits that together fill one byte, so a write that spills over its mask shows
// up in the neighbour.
struct PackedByte {
  enum Field : int { bitfield_1, High, Low, kFieldCount };
  static constexpr CommandField kFields[] = {
      BitField(bitfield_1),
      Bits(High, "High", 0xE0),
      Bits(Low, "Low", 0x1F),
      End(),
  };
};

// Three bytes for two fields: the array called given takes all of them, while eight is declared 2
// wide and takes only 'A' and 'B'.
const uint8_t kInitial[] = {'A', 'B', 0x01};
struct EveryWidth {
  enum Field : int { w, t, d, plain, given, wide, eight, kFieldCount };
  static constexpr CommandField kFields[] = {
      Word(w, "w", 0x1234),
      Three(t, "t", 0x0ABCDEF),
      Dword(d, "d", -2),
      Array(plain, "plain", 3),
      Array(given, "given", 3, kInitial),
      Byte(wide, "wide", 0x1FF),  // a default keeps the low bits the field has
      {kFieldArray8, 2, 0, "eight", 0, kInitial, nullptr, eight},
      End(),
  };
};

// The byte starts as 2 << 2 | 1 << 0 = 0x09.
struct BitDefaults {
  enum Field : int { bitfield_1, a, b, kFieldCount };
  static constexpr CommandField kFields[] = {
      BitField(bitfield_1),
      Bits(a, "a", 0x0C, 2),
      Bits(b, "b", 0x01, 1),
      End(),
  };
};

// Mask 0x05 has a gap and 0x00 has no bits, so neither gives a shift. Good lies in the same byte
// to show that a sound field beside them still works: 0xA << 4 = 0xA0.
struct BrokenMasks {
  enum Field : int { Op, bitfield_1, Broken, Good, Empty, kFieldCount };
  static constexpr CommandField kFields[] = {
      Byte(Op, "Op", 0x12),          BitField(bitfield_1),       Bits(Broken, "Broken", 0x05, 1),
      Bits(Good, "Good", 0xF0, 0xA), Bits(Empty, "Empty", 0x00), End(),
  };
};

// The Bits row comes first, with no BitField row before it to supply a byte.
struct OrphanBits {
  enum Field : int { Orphan, Op, kFieldCount };
  static constexpr CommandField kFields[] = {
      Bits(Orphan, "Orphan", 0x01, 1),
      Byte(Op, "Op", 0x7E),
      End(),
  };
};

// One field of each kind with a limit of its own, and the array last, so that its end is also the
// end of the buffer.
struct EveryKind {
  enum Field : int { b, w, t, d, bitfield_1, hi, lo, a, kFieldCount };
  static constexpr CommandField kFields[] = {
      Byte(b, "b", 0x11),        Word(w, "w", 0x2222), Three(t, "t", 0x333333),
      Dword(d, "d", 0x44444444), BitField(bitfield_1), Bits(hi, "hi", 0xE0, 1),
      Bits(lo, "lo", 0x1F, 2),   Array(a, "a", 2),     End(),
  };
};

// Holds a space and a zero byte, which the listing shows differently in its character column: the
// space as itself, the zero as a dot. Seven bytes also need a second line there.
const uint8_t kVendor[] = {'T', 'O', 'R', 'V', 'I', ' ', 0x00};
// Besides the usual kinds there is an array of width 0, which is listed but takes no bytes, and a
// last row whose kind, 9, the listing does not know.
struct ListingRows {
  enum Field : int {
    OperationCode,
    bitfield_1,
    EVPD,
    AllocationLength,
    ThreeBytes,
    Count,
    Vendor,
    reserved_1,
    Odd,
    kFieldCount
  };
  static constexpr CommandField kFields[] = {
      Byte(OperationCode, "OperationCode", 0x12),
      BitField(bitfield_1),
      Bits(EVPD, "EVPD", 0x01, 1),
      Word(AllocationLength, "AllocationLength", 300),
      Three(ThreeBytes, "Three", 0x010203),
      Dword(Count, "Count", -1),
      Array(Vendor, "Vendor", 7, kVendor),
      Array(reserved_1, "reserved_1", 0),
      {9, 1, 0, "Odd", 0, nullptr, nullptr, Odd},
      End(),
  };
};

// A layout is checked when it is declared: an enum that skips, reorders
// or lacks a row of its table is no layout, and no block can be made of it.
struct RowsSwapped {
  // First is 0, but row 0 of the table carries Second.
  enum Field : int { First, Second, kFieldCount };
  static constexpr CommandField kFields[] = {Byte(Second, "Second"), Byte(First, "First"), End()};
};
struct RowMissing {
  // The End row stands at index 1, where the enum expects Second.
  enum Field : int { First, Second, kFieldCount };
  static constexpr CommandField kFields[] = {Byte(First, "First"), End()};
};
struct EnumMissing {
  // The table has a field at index 1, where kFieldCount says the End row must be.
  enum Field : int { First, kFieldCount };
  static constexpr CommandField kFields[] = {Byte(First, "First"), Byte(1, "Second"), End()};
};
struct EndMissing {
  // Like the case before it, but no End row follows at all.
  enum Field : int { First, kFieldCount };
  static constexpr CommandField kFields[] = {Byte(First, "First"), Byte(1, "Second")};
};
// Checked while compiling, so a layout wrongly accepted or refused stops the build before a test
// runs. The negated lines pin down that the faulty tables are turned away.
static_assert(CommandLayout<SixByteCdb>);
static_assert(CommandLayout<ListingRows>);
static_assert(!CommandLayout<RowsSwapped>);
static_assert(!CommandLayout<RowMissing>);
static_assert(!CommandLayout<EnumMissing>);
static_assert(!CommandLayout<EndMissing>);

// Each case starts with the trace off and no trace file.
class CommandBlockTrace : public logtest::LogTest {};

}  // namespace

TEST(CommandBlock, FinalisesToTheSumOfItsWidthsWithTheDefaults) {
  CommandBlockOf<SixByteCdb> block("SenseCDB");
  EXPECT_EQ(block.GetTotalSize(), 6);
  EXPECT_STREQ(block.GetName(), "SenseCDB");
  EXPECT_EQ(block.GetFinaliseResult(), 0);
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x03, 0, 0, 0, 0, 0}));

  // Only the fifth byte may change: the offset is the sum of the widths before it, 1 + 1 + 2 = 4.
  block.Set(SixByteCdb::Length, 14);
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x03, 0, 0, 0, 14, 0}));
  EXPECT_EQ(block.Get(SixByteCdb::OperationCode), 0x03u);
}

TEST(CommandBlock, FieldsAreBigEndianAndArraysStartAsDeclared) {
  CommandBlockOf<EveryWidth> block("Widths");
  ASSERT_EQ(block.GetTotalSize(), 2 + 3 + 4 + 3 + 3 + 1 + 2);
  // Read by width: 0x1234 in two bytes, 0xABCDEF in three, -2 as FF FF FF FE, three zeros for the
  // array without initial bytes, then A, B, 1. The default 0x1FF of a one-byte field ends up as
  // FF.
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD, 0xEF, 0xFF, 0xFF, 0xFF,
                                                  0xFE, 0, 0, 0, 'A', 'B', 0x01, 0xFF, 'A', 'B'}));
  EXPECT_EQ(block.Get(EveryWidth::d), 0xFFFFFFFEu);

  // Set hands back the value it was given.
  EXPECT_EQ(block.Set(EveryWidth::w, 0xBEEF), 0xBEEF);
  block.Set(EveryWidth::t, 0x123456);
  block.Set(EveryWidth::d, 0x89ABCDEF);
  EXPECT_EQ(block.Get(EveryWidth::w), 0xBEEFu);
  EXPECT_EQ(block.Get(EveryWidth::t), 0x123456u);
  EXPECT_EQ(block.Get(EveryWidth::d), 0x89ABCDEFu);
  const std::vector<uint8_t> bytes = BytesOf(block);
  // The first nine bytes are w, t and d, 2 + 3 + 4, and the high byte comes first in each.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
            (std::vector<uint8_t>{0xBE, 0xEF, 0x12, 0x34, 0x56, 0x89, 0xAB, 0xCD, 0xEF}));

  // A negative value is the same bytes as its unsigned reading.
  block.Set(EveryWidth::w, -1);
  EXPECT_EQ(block.Get(EveryWidth::w), 0xFFFFu);

  const uint8_t name[] = {'x', 'y'};
  block.SetBytes(EveryWidth::plain, name, sizeof name);
  EXPECT_EQ(block.Bytes(EveryWidth::plain)[0], 'x');
  // Two bytes were written into a field of three; the last one keeps its 0.
  EXPECT_EQ(block.Bytes(EveryWidth::plain)[2], 0);
  // The offset is the sum of the widths before it: 2 + 3 + 4 + 3 = 12.
  EXPECT_EQ(block.Bytes(EveryWidth::given) - block.GetBuffer(), 12);
  block.SetBytes(EveryWidth::eight, name, sizeof name);
  EXPECT_EQ(block.Bytes(EveryWidth::eight)[1], 'y');
}

TEST(CommandBlock, BitFieldsShareTheirByteWithoutTouchingEachOther) {
  CommandBlockOf<PackedByte> block("Packed");
  EXPECT_EQ(block.GetTotalSize(), 1);
  block.Set(PackedByte::High, 5);
  block.Set(PackedByte::Low, 3);
  // High is 5 << 5 = 0xA0 and Low adds 3, which gives 0xA3.
  EXPECT_EQ(block.GetBuffer()[0], 0xA3);
  EXPECT_EQ(block.Get(PackedByte::High), 5u);
  EXPECT_EQ(block.Get(PackedByte::Low), 3u);
  // Now the opposite order: Low is filled completely and clearing High must leave all five of its
  // bits set.
  block.Set(PackedByte::Low, 0x1F);
  block.Set(PackedByte::High, 0);
  EXPECT_EQ(block.GetBuffer()[0], 0x1F);
}

TEST(CommandBlock, BitFieldDefaultsGoIntoTheirBits) {
  CommandBlockOf<BitDefaults> block("Defaults");
  EXPECT_EQ(block.GetBuffer()[0], 0x09);
}

// The shift is what moves a value under its mask: 0xE0 starts at bit 5, so 5. The result 99 means
// there is no usable run of bits, either because the mask is empty or because its bits are not
// adjacent, as in 0x05 or 0x81.
TEST(CommandBlock, MaskShiftIsTheLowestBitOfOneContiguousRun) {
  struct Case {
    uint8_t mask;
    uint8_t shift;
  };
  const Case cases[] = {{0xE0, 5}, {0xC0, 6}, {0x7F, 0}, {0x02, 1},  {0x01, 0},  {0x80, 7},
                        {0xFF, 0}, {0x00, 99}, {0x05, 99}, {0x14, 99}, {0x28, 99}, {0x81, 99}};
  for (const Case& c : cases) EXPECT_EQ(MaskShift(c.mask), c.shift) << int(c.mask);
}

TEST(CommandBlock, AnUnusableMaskMakesTheBitFieldInertButTheBlockWorks) {
  CommandBlockOf<BrokenMasks> block("Broken");
  // A bad mask is only recorded in the finalise result; the constructor does not throw, unlike for
  // a row of the wrong width.
  EXPECT_EQ(block.GetFinaliseResult(), kFinaliseBadMask);
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x12, 0xA0}));
  EXPECT_EQ(block.Get(BrokenMasks::Broken), 0u);
  // An inert field returns the value as a working one would and writes nothing. It does not throw
  // either, so the caller can learn of the problem only from the finalise result.
  EXPECT_EQ(block.Set(BrokenMasks::Broken, 7), 7);
  EXPECT_EQ(block.Set(BrokenMasks::Empty, 1), 1);
  EXPECT_EQ(block.GetBuffer()[1], 0xA0);
  // 3 << 4 = 0x30 replaces the old 0xA0, so the bits of the field are cleared before the new ones
  // go in.
  block.Set(BrokenMasks::Good, 3);
  EXPECT_EQ(block.GetBuffer()[1], 0x30);
}

TEST(CommandBlock, ABitFieldWithNoByteBeforeItIsInert) {
  CommandBlockOf<OrphanBits> block("Orphan");
  EXPECT_EQ(block.GetFinaliseResult(), kFinaliseBadMask);
  // The orphan takes no byte, so Op still sits at offset 0.
  EXPECT_EQ(block.GetTotalSize(), 1);
  EXPECT_EQ(block.GetBuffer()[0], 0x7E);
  block.Set(OrphanBits::Orphan, 1);
  EXPECT_EQ(block.Get(OrphanBits::Orphan), 0u);
  EXPECT_EQ(block.GetBuffer()[0], 0x7E);
}

// A whole field of n bits takes any value from its signed minimum to its unsigned maximum: one
// byte takes -128 to 255. A bit field takes no negative values: three bits take 0 to 7 and five
// bits 0 to 31.
TEST(CommandBlock, AValueThatDoesNotFitIsRefusedAndChangesNothing) {
  using F = EveryKind;
  struct Case {
    F::Field field;
    // Wider than the largest field, so 0x100000000 arrives as it is and can be refused instead of
    // turning into 0.
    int64_t value;
  };
  const Case refused[] = {
      {F::b, 256},       {F::b, -129},      {F::w, 0x10000},     {F::w, -32769},
      {F::t, 0x1000000}, {F::t, -0x800001}, {F::d, 0x100000000}, {F::d, -0x80000001LL},
      {F::hi, 8},        {F::hi, -1},       {F::lo, 32},         {F::bitfield_1, 0x100},
  };
  for (const Case& c : refused) {
    // A new block for each case, so that a wrong write in one cannot hide or cause a failure in
    // the next.
    CommandBlockOf<EveryKind> block("Fit");
    const char* name = F::kFields[c.field].name;
    const std::vector<uint8_t> before = BytesOf(block);
    EXPECT_EQ(Thrown([&] { block.Set(c.field, c.value); }), PIX_ERR_INVALID_PARAM)
        << name << " " << c.value;
    EXPECT_EQ(BytesOf(block), before) << name;
  }
  const Case accepted[] = {
      {F::b, 255},        {F::b, -128},      {F::w, 0xFFFF}, {F::w, -32768}, {F::t, 0xFFFFFF},
      {F::d, 0xFFFFFFFF}, {F::d, INT32_MIN}, {F::hi, 7},     {F::lo, 31},    {F::lo, 0},
  };
  for (const Case& c : accepted) {
    CommandBlockOf<EveryKind> block("Fit");
    // Thrown gives 0 when the call completes, so this checks acceptance only, not the bytes
    // stored.
    EXPECT_EQ(Thrown([&] { block.Set(c.field, c.value); }), 0)
        << F::kFields[c.field].name << " " << c.value;
  }

  CommandBlockOf<EveryKind> block("Fit");
  const uint8_t three[] = {1, 2, 3};
  // Three bytes into a field of two are refused as a whole; the first two are not copied, as the
  // next check shows.
  EXPECT_EQ(Thrown([&] { block.SetBytes(F::a, three, 3); }), PIX_ERR_INVALID_PARAM);
  EXPECT_EQ(block.Bytes(F::a)[0], 0);
  EXPECT_EQ(block.Bytes(F::a) + 2, block.GetBuffer() + block.GetTotalSize()) << "no byte beyond";
}

TEST(CommandBlock, UnknownFieldsWrongKindsAndBadTablesAreRefused) {
  CommandBlockOf<SixByteCdb> block("SenseCDB");
  // Rows the table does not have: only a cast makes one.
  const auto beyond = static_cast<SixByteCdb::Field>(SixByteCdb::kFieldCount);
  const auto negative = static_cast<SixByteCdb::Field>(-1);
  // kFieldCount is the index of the End row, which lies inside the table but is no field.
  EXPECT_EQ(Thrown([&] { block.Get(beyond); }), PIX_ERR_SOFTWARE);
  EXPECT_EQ(Thrown([&] { block.Set(beyond, 1); }), PIX_ERR_SOFTWARE);
  EXPECT_EQ(Thrown([&] { block.Get(negative); }), PIX_ERR_SOFTWARE);
  // An array has no single number to return, and a one-byte number is not handed out as an array:
  // Get and Bytes each refuse the other's kind.
  EXPECT_EQ(Thrown([&] { block.Get(SixByteCdb::reserved_982); }), PIX_ERR_SOFTWARE);
  EXPECT_EQ(Thrown([&] { block.Bytes(SixByteCdb::Length); }), PIX_ERR_SOFTWARE);

  // A fixed-size kind declared wider or narrower than it is would read
  // past its bytes or overlap the next field.
  const CommandField narrowWord[] = {{kFieldWord, 1, 0, "w", 0, nullptr, nullptr}, End()};
  const CommandField negativeWidth[] = {{kFieldArray, -4, 0, "a", 0, nullptr, nullptr}, End()};
  // These tables are plain arrays passed to CommandBlock itself, so the width is checked when the
  // block is built, and here it does throw.
  EXPECT_EQ(Thrown([&] { CommandBlock b(narrowWord, "x"); }), PIX_ERR_SOFTWARE);
  EXPECT_EQ(Thrown([&] { CommandBlock b(negativeWidth, "x"); }), PIX_ERR_SOFTWARE);
}

TEST(CommandBlock, ListingShowsEveryFieldWithItsBytes) {
  CommandBlockOf<ListingRows> block("Listing");
  // The columns are offset, kind, name, decimal value, bytes in hex and the same bytes as
  // characters. A bit field repeats the offset of its byte and shows no bytes. 300 is 01 2c, and
  // 2c is a comma, hence the ".,"; the Dword is shown signed, so ff ff ff ff reads -1. Four bytes
  // go on a line, and the rest of Vendor continues below without an offset.
  const std::vector<std::string> want = {
      "0   byte  OperationCode             18         12          .",
      "1   btfld                                      01          .",
      "1   bit   EVPD                      1          ",
      "2   word  AllocationLength          300        01 2c       .,",
      "4   3     Three                     66051      01 02 03    ...",
      "7   dword Count                     -1         ff ff ff ff ....",
      "11  7     Vendor                               54 4f 52 56 TORV",
      "                                               49 20 00    I .",
      "18  0     reserved_1                           ",
      "Warning: CMDType not recognized",
  };
  EXPECT_EQ(block.Listing(), want);
}

TEST_F(CommandBlockTrace, ListingGoesToTheTraceOnlyWhileItIsOn) {
  CommandBlockOf<SixByteCdb> block("SenseCDB");
  const auto trace = logtest::TempFolder() / "Ruva_Driver.LOG";

  // The trace is still off here, so the call must leave the file without a line.
  block.TraceListing();
  EXPECT_TRUE(logtest::ReadLines(trace).empty());

  SetWriteLog(1);
  block.TraceListing();
  const auto lines = logtest::ReadLines(trace);
  // One line for each of the five fields; the name of the block gets none.
  ASSERT_EQ(lines.size(), 5u);
  // Only the end is compared, because the trace may put text of its own before the listing.
  EXPECT_TRUE(lines[0].ends_with("0   byte  OperationCode             3          03          ."))
      << lines[0];
  // An array has no decimal value, so that column stays blank.
  EXPECT_TRUE(lines[2].ends_with("2   2     reserved_982                         00 00       .."))
      << lines[2];
}

TEST(CommandBlock, DiagnosticResultBlocksHaveTheirLayout) {
  ReceiveDiagnosticResultsCdb cdb;
  EXPECT_STREQ(cdb.GetName(), "ReceiveDiagnosticResultsCDB");
  // The 8 in the fifth byte is also the size of the data block checked below.
  EXPECT_EQ(BytesOf(cdb), (std::vector<uint8_t>{0x1C, 0, 0, 0, 8, 0}));
  cdb.Set(ReceiveDiagnosticResultsCdbFields::LUN, 1);
  cdb.Set(ReceiveDiagnosticResultsCdbFields::Flag, 1);
  // LUN lies in the top bits of the second byte, so 1 << 5 = 0x20; Flag lies one bit up in the
  // last byte, so 1 becomes 0x02.
  EXPECT_EQ(BytesOf(cdb), (std::vector<uint8_t>{0x1C, 0x20, 0, 0, 8, 0x02}));

  ReceiveDiagnosticResultsData data;
  EXPECT_STREQ(data.GetName(), "ReceiveDiagnosticResultsData");
  EXPECT_EQ(BytesOf(data), (std::vector<uint8_t>{0x80, 0, 0, 4, 0, 0, 0, 0}));
}
