// Command blocks: layout and defaults, big-endian fields, bit fields under
// their masks, refused values, and the listing written to the trace.
#include "model/CommandBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../core/tests/log_test_support.h"
#include "core/TraceLog.h"
#include "model_test_support.h"
#include "model/SenseData.h"

using namespace field;

namespace {

std::vector<uint8_t> BytesOf(const CommandBlock& block) {
  return {block.GetBuffer(), block.GetBuffer() + block.GetTotalSize()};
}

using modeltest::Thrown;

const CommandField kSixByteCdb[] = {
    Byte("OperationCode", 0x03), Byte("Lun"), Array("reserved_982", 2),
    Byte("Length"),              Byte("ControlLink"), End(),
};

const CommandField kPackedByte[] = {
    BitField(), Bits("High", 0xE0), Bits("Low", 0x1F), End(),
};

const uint8_t kInitial[] = {'A', 'B', 0x01};
const CommandField kEveryWidth[] = {
    Word("w", 0x1234),   Three("t", 0x0ABCDEF), Dword("d", -2),
    Array("plain", 3),   Array("given", 3, kInitial),
    Byte("wide", 0x1FF),  // a default keeps the low bits the field has
    {kFieldArray8, 2, 0, "eight", 0, kInitial, nullptr},
    End(),
};

// Each case starts with the trace off and no trace file.
class CommandBlockTrace : public logtest::LogTest {};

}  // namespace

TEST(CommandBlock, FinalisesToTheSumOfItsWidthsWithTheDefaults) {
  CommandBlock block(kSixByteCdb, "SenseCDB");
  EXPECT_EQ(block.GetTotalSize(), 6);
  EXPECT_STREQ(block.GetName(), "SenseCDB");
  EXPECT_EQ(block.GetFinaliseResult(), 0);
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x03, 0, 0, 0, 0, 0}));

  block.Set("Length", 14);
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x03, 0, 0, 0, 14, 0}));
  EXPECT_EQ(block.Get("OperationCode"), 0x03u);
}

TEST(CommandBlock, FieldsAreBigEndianAndArraysStartAsDeclared) {
  CommandBlock block(kEveryWidth, "Widths");
  ASSERT_EQ(block.GetTotalSize(), 2 + 3 + 4 + 3 + 3 + 1 + 2);
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD, 0xEF, 0xFF, 0xFF, 0xFF,
                                                  0xFE, 0, 0, 0, 'A', 'B', 0x01, 0xFF, 'A', 'B'}));
  EXPECT_EQ(block.Get("d"), 0xFFFFFFFEu);

  EXPECT_EQ(block.Set("w", 0xBEEF), 0xBEEF);
  block.Set("t", 0x123456);
  block.Set("d", 0x89ABCDEF);
  EXPECT_EQ(block.Get("w"), 0xBEEFu);
  EXPECT_EQ(block.Get("t"), 0x123456u);
  EXPECT_EQ(block.Get("d"), 0x89ABCDEFu);
  const std::vector<uint8_t> bytes = BytesOf(block);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
            (std::vector<uint8_t>{0xBE, 0xEF, 0x12, 0x34, 0x56, 0x89, 0xAB, 0xCD, 0xEF}));

  // A negative value is the same bytes as its unsigned reading.
  block.Set("w", -1);
  EXPECT_EQ(block.Get("w"), 0xFFFFu);

  const uint8_t name[] = {'x', 'y'};
  block.SetBytes("plain", name, sizeof name);
  EXPECT_EQ(block.Bytes("plain")[0], 'x');
  EXPECT_EQ(block.Bytes("plain")[2], 0);
  EXPECT_EQ(block.Bytes("given") - block.GetBuffer(), 12);
  block.SetBytes("eight", name, sizeof name);
  EXPECT_EQ(block.Bytes("eight")[1], 'y');
}

TEST(CommandBlock, BitFieldsShareTheirByteWithoutTouchingEachOther) {
  CommandBlock block(kPackedByte, "Packed");
  EXPECT_EQ(block.GetTotalSize(), 1);
  block.Set("High", 5);
  block.Set("Low", 3);
  EXPECT_EQ(block.GetBuffer()[0], 0xA3);
  EXPECT_EQ(block.Get("High"), 5u);
  EXPECT_EQ(block.Get("Low"), 3u);
  block.Set("Low", 0x1F);
  block.Set("High", 0);
  EXPECT_EQ(block.GetBuffer()[0], 0x1F);
}

TEST(CommandBlock, BitFieldDefaultsGoIntoTheirBits) {
  const CommandField table[] = {BitField(), Bits("a", 0x0C, 2), Bits("b", 0x01, 1), End()};
  CommandBlock block(table, "Defaults");
  EXPECT_EQ(block.GetBuffer()[0], 0x09);
}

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
  const CommandField table[] = {
      Byte("Op", 0x12), BitField(), Bits("Broken", 0x05, 1), Bits("Good", 0xF0, 0xA),
      Bits("Empty", 0x00), End(),
  };
  CommandBlock block(table, "Broken");
  EXPECT_EQ(block.GetFinaliseResult(), kFinaliseBadMask);
  EXPECT_EQ(BytesOf(block), (std::vector<uint8_t>{0x12, 0xA0}));
  EXPECT_EQ(block.Get("Broken"), 0u);
  EXPECT_EQ(block.Set("Broken", 7), 7);
  EXPECT_EQ(block.Set("Empty", 1), 1);
  EXPECT_EQ(block.GetBuffer()[1], 0xA0);
  block.Set("Good", 3);
  EXPECT_EQ(block.GetBuffer()[1], 0x30);
}

TEST(CommandBlock, ABitFieldWithNoByteBeforeItIsInert) {
  const CommandField table[] = {Bits("Orphan", 0x01, 1), Byte("Op", 0x7E), End()};
  CommandBlock block(table, "Orphan");
  EXPECT_EQ(block.GetFinaliseResult(), kFinaliseBadMask);
  EXPECT_EQ(block.GetTotalSize(), 1);
  EXPECT_EQ(block.GetBuffer()[0], 0x7E);
  block.Set("Orphan", 1);
  EXPECT_EQ(block.Get("Orphan"), 0u);
  EXPECT_EQ(block.GetBuffer()[0], 0x7E);
}

TEST(CommandBlock, AValueThatDoesNotFitIsRefusedAndChangesNothing) {
  const CommandField table[] = {
      Byte("b", 0x11), Word("w", 0x2222), Three("t", 0x333333), Dword("d", 0x44444444),
      BitField(),      Bits("hi", 0xE0, 1), Bits("lo", 0x1F, 2), Array("a", 2), End(),
  };
  struct Case {
    const char* field;
    int64_t value;
  };
  const Case refused[] = {
      {"b", 256},           {"b", -129},           {"w", 0x10000},     {"w", -32769},
      {"t", 0x1000000},     {"t", -0x800001},      {"d", 0x100000000}, {"d", -0x80000001LL},
      {"hi", 8},            {"hi", -1},            {"lo", 32},         {"bitfield", 0x100},
  };
  for (const Case& c : refused) {
    CommandBlock block(table, "Fit");
    const std::vector<uint8_t> before = BytesOf(block);
    EXPECT_EQ(Thrown([&] { block.Set(c.field, c.value); }), CMDBLOCK_ERR_RANGE)
        << c.field << " " << c.value;
    EXPECT_EQ(BytesOf(block), before) << c.field;
  }
  const Case accepted[] = {
      {"b", 255},  {"b", -128}, {"w", 0xFFFF},     {"w", -32768}, {"t", 0xFFFFFF},
      {"d", 0xFFFFFFFF}, {"d", INT32_MIN}, {"hi", 7}, {"lo", 31}, {"lo", 0},
  };
  for (const Case& c : accepted) {
    CommandBlock block(table, "Fit");
    EXPECT_EQ(Thrown([&] { block.Set(c.field, c.value); }), 0) << c.field << " " << c.value;
  }

  CommandBlock block(table, "Fit");
  const uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(Thrown([&] { block.SetBytes("a", three, 3); }), CMDBLOCK_ERR_RANGE);
  EXPECT_EQ(block.Bytes("a")[0], 0);
  EXPECT_EQ(block.Bytes("a") + 2, block.GetBuffer() + block.GetTotalSize()) << "no byte beyond";
}

TEST(CommandBlock, UnknownFieldsWrongKindsAndBadTablesAreRefused) {
  CommandBlock block(kSixByteCdb, "SenseCDB");
  EXPECT_EQ(Thrown([&] { block.Get("NoSuchField"); }), CMDBLOCK_ERR_FIELD);
  EXPECT_EQ(Thrown([&] { block.Set("NoSuchField", 1); }), CMDBLOCK_ERR_FIELD);
  EXPECT_EQ(Thrown([&] { block.Get("reserved_982"); }), CMDBLOCK_ERR_FIELD);
  EXPECT_EQ(Thrown([&] { block.Bytes("Length"); }), CMDBLOCK_ERR_FIELD);

  // A fixed-size kind declared wider or narrower than it is would read
  // past its bytes or overlap the next field.
  const CommandField narrowWord[] = {{kFieldWord, 1, 0, "w", 0, nullptr, nullptr}, End()};
  const CommandField negative[] = {{kFieldArray, -4, 0, "a", 0, nullptr, nullptr}, End()};
  EXPECT_EQ(Thrown([&] { CommandBlock b(narrowWord, "x"); }), CMDBLOCK_ERR_FIELD);
  EXPECT_EQ(Thrown([&] { CommandBlock b(negative, "x"); }), CMDBLOCK_ERR_FIELD);
}

TEST(CommandBlock, ListingShowsEveryFieldWithItsBytes) {
  const uint8_t vendor[] = {'T', 'O', 'R', 'V', 'I', ' ', 0x00};
  const CommandField table[] = {
      Byte("OperationCode", 0x12),
      BitField(),
      Bits("EVPD", 0x01, 1),
      Word("AllocationLength", 300),
      Three("Three", 0x010203),
      Dword("Count", -1),
      Array("Vendor", 7, vendor),
      Array("reserved_1", 0),
      {9, 1, 0, "Odd", 0, nullptr, nullptr},
      End(),
  };
  CommandBlock block(table, "Listing");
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
  CommandBlock block(kSixByteCdb, "SenseCDB");
  const auto trace = logtest::TempFolder() / "Ruva_Driver.LOG";

  block.TraceListing();
  EXPECT_TRUE(logtest::ReadLines(trace).empty());

  SetWriteLog(1);
  block.TraceListing();
  const auto lines = logtest::ReadLines(trace);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].ends_with("0   byte  OperationCode             3          03          ."))
      << lines[0];
  EXPECT_TRUE(lines[2].ends_with("2   2     reserved_982                         00 00       .."))
      << lines[2];
}

TEST(CommandBlock, DiagnosticResultBlocksHaveTheirLayout) {
  ReceiveDiagnosticResultsCdb cdb;
  EXPECT_STREQ(cdb.GetName(), "ReceiveDiagnosticResultsCDB");
  EXPECT_EQ(BytesOf(cdb), (std::vector<uint8_t>{0x1C, 0, 0, 0, 8, 0}));
  cdb.Set("LUN", 1);
  cdb.Set("Flag", 1);
  EXPECT_EQ(BytesOf(cdb), (std::vector<uint8_t>{0x1C, 0x20, 0, 0, 8, 0x02}));

  ReceiveDiagnosticResultsData data;
  EXPECT_STREQ(data.GetName(), "ReceiveDiagnosticResultsData");
  EXPECT_EQ(BytesOf(data), (std::vector<uint8_t>{0x80, 0, 0, 4, 0, 0, 0, 0}));
}
