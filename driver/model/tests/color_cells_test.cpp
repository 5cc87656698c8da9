// The custom colour cells: the colour table read once per driver object,
// the cells a target hue and range select (grey cells never, the hue
// circle's wrap, the emphasis limits), and the SEND that carries them,
// with the target and the range after the codes for the virtual scanner.
#include "driver_test_libs.h"
#include "model/ColorCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/PixProfile.h"
#include "core/TovDriverCommon.h"
#include "core/TraceLog.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "vscan_test_support.h"

#ifdef VX_TEST_RIRODO_LIB

namespace {

using colorcells::CellCode;
using colorcells::GridIndex;
using modeltest::Thrown;
using vstest::CallKind;

using Bytes = std::vector<uint8_t>;

constexpr uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; }

void PutBig32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The table the device would send: every grid point `color`.
Bytes UniformTable(uint32_t color) {
  Bytes table;
  for (int i = 0; i < 729; ++i) PutBig32(table, color);
  return table;
}

// The SEND data of every cell selected, with the target and the range.
Bytes AllCells(uint32_t target, uint32_t range) {
  Bytes data;
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b)
      for (int c = 0; c < 8; ++c) {
        data.push_back(static_cast<uint8_t>(CellCode(a, b, c) >> 8));
        data.push_back(static_cast<uint8_t>(CellCode(a, b, c)));
      }
  PutBig32(data, target);
  PutBig32(data, range);
  return data;
}

const Bytes kNoCells = {0x0F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

class ColorCellsTest : public vstest::VirtualScanTest {
 protected:
  void SetUp() override {
    VirtualScanTest::SetUp();
    ASSERT_TRUE(LoadDialogLibrary(VX_TEST_RIRODO_LIB));
    colorcells::ForgetEmphasisLimits();
    Plant(vstest::kRecorderLib);
  }
  void TearDown() override {
    const std::string section = vstest::DriverModuleName();
    PixProfile().WriteProfileString(section.c_str(), "ColorEmphasisSaturationMin", nullptr);
    PixProfile().WriteProfileString(section.c_str(), "ColorEmphasisValueMax", nullptr);
    colorcells::ForgetEmphasisLimits();
    VirtualScanTest::TearDown();
  }
  // The SEND of the cells: the last call.
  const vstest::Call& Send() {
    const auto calls = Calls();
    EXPECT_FALSE(calls.empty());
    return *calls.back();
  }
  // The codes of a SEND's data, without the target and the range.
  static std::set<uint16_t> Codes(const Bytes& data) {
    std::set<uint16_t> codes;
    for (size_t i = 0; i + 8 < data.size(); i += 2)
      codes.insert(static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
    return codes;
  }
  struct Hsv {
    int h, s, v;
  };
  Hsv Convert(RuvaDriverC& driver, uint32_t color) {
    Hsv out{};
    driver.CallColorRGBtoHSV(color, &out.h, &out.s, &out.v);
    return out;
  }
};

TEST_F(ColorCellsTest, TheSimulatedTableIsTheIdentityGrid) {
  SetWriteLog(1);
  RuvaDriverC driver;
  StartRouted(driver, "None");
  driver.SendCustomColourCells(1, true, false, Pack(255, 0, 0), 40);

  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->kind, CallKind::Read);
  EXPECT_EQ(CdbOf(*calls[0]), (Bytes{0x28, 0, 0x03, 0, 0x1C, 0, 0, 0x0B, 0x64, 0}));
  EXPECT_EQ(calls[0]->length, 2916u);

  const uint32_t* table = driver.Members()->m_ColorTable;
  EXPECT_EQ(table[GridIndex(1, 2, 3)], 0x005D3E1Fu);
  EXPECT_EQ(table[GridIndex(0, 0, 0)], 0u);
  EXPECT_EQ(table[GridIndex(8, 8, 8)], 0x00F8F8F8u);
  EXPECT_EQ(table[GridIndex(8, 0, 0)], 0x000000F8u);

  // One trace line per grid point, the first axis slowest.
  std::vector<std::string> points;
  for (const std::string& line : TraceTexts())
    if (line.starts_with("(")) points.push_back(line);
  ASSERT_EQ(points.size(), 729u);
  EXPECT_EQ(points[0], "(0,0,0)=(00000000)");
  EXPECT_EQ(points[GridIndex(1, 2, 3)], "(1,2,3)=(005d3e1f)");
  EXPECT_EQ(points.back(), "(8,8,8)=(00f8f8f8)");
}

TEST_F(ColorCellsTest, ADropOutColourOnTheTagsSelectsTheCellsOfItsHue) {
  RuvaDriverC driver;
  StartRouted(driver, "None");
  // A model with a drop-out colour of the user's own.
  driver.Members()->m_Caps.dropOutRgb = 1;
  // Hue 350 within 40 degrees: the cells of hue 330 to 359 and 0 to 10.
  const uint32_t target = Pack(255, 0, 43);
  ASSERT_EQ(Convert(driver, target).h, 350);
  driver.DropOutRGB.SDKTagLongC::SetLong(0, static_cast<long>(target));
  driver.DropOutRange.SDKTagLongC::SetLong(0, 40);
  driver.SendCustomColourCells(1, true, false,
                               static_cast<uint32_t>(driver.DropOutRGB.GetLongValue(0)),
                               driver.DropOutRange.GetLongValue(0));

  const vstest::Call& send = Send();
  const Bytes data = WrittenOf(send);
  // Drop-out cells of the front side, 65 codes and the eight bytes after.
  const uint32_t length = 65 * 2 + 8;
  EXPECT_EQ(CdbOf(send), (Bytes{0x2A, 0, 0x03, 0, 0x9D, 0, 0, 0, length, 0}));
  ASSERT_EQ(data.size(), length);
  EXPECT_EQ(Bytes(data.end() - 8, data.end()), (Bytes{0, 0x2B, 0, 0xFF, 0, 0, 0, 40}));
  const std::set<uint16_t> codes = Codes(data);
  EXPECT_EQ(codes.size(), 65u);
  // In the order of the grid.
  for (size_t i = 2; i + 8 < data.size(); i += 2)
    EXPECT_LT(data[i - 2] << 8 | data[i - 1], data[i] << 8 | data[i + 1]);

  // Cells worked out by hand: (7,0,0) averages 0xE8, 0x0F, 0x0F (hue 0),
  // (2,0,1) is hue 330 and (3,1,0) hue 20; (0,0,0) is grey.
  EXPECT_TRUE(codes.count(CellCode(7, 0, 0)));
  EXPECT_TRUE(codes.count(CellCode(2, 0, 1)));
  EXPECT_FALSE(codes.count(CellCode(3, 1, 0)));
  EXPECT_FALSE(codes.count(CellCode(0, 0, 0)));

  // Every cell of the grid is in the list exactly when it is coloured and
  // its hue is within 20 degrees of 350.
  const uint32_t* table = driver.Members()->m_ColorTable;
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b)
      for (int c = 0; c < 8; ++c) {
        const uint32_t average = colorcells::CellAverage(table, a, b, c);
        const int h = Convert(driver, average).h;
        const bool inRange = h >= 330 || h <= 10;
        EXPECT_EQ(codes.count(CellCode(a, b, c)) == 1, inRange && !colorcells::IsGreyCell(average))
            << a << b << c << " hue " << h;
      }
}

TEST_F(ColorCellsTest, TheRangesEdgeIsHalfTheRangeOnBothSidesOfTheCircle) {
  // A table of one colour makes every cell that colour: all 512 cells are
  // selected or none is.
  RuvaDriverC probe;
  struct Case {
    const char* name;
    int hue;
    bool selected;
  } cases[] = {
      {"330", 330, true}, {"329", 329, false}, {"359", 359, true},
      {"0", 0, true},     {"10", 10, true},    {"11", 11, false},
  };
  const uint32_t target = Pack(255, 0, 43);  // hue 350
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t color = 0;
    ASSERT_EQ(probe.CallColorHSVtoRGB(c.hue, 255, 255, &color), 0);
    ASSERT_EQ(Convert(probe, color).h, c.hue);
    Control<vstest::ResetFn>("VsTestReset")();
    SetReadData(0x28, UniformTable(color));
    RuvaDriverC driver;
    StartRouted(driver, "STI - 0000");
    driver.SendCustomColourCells(1, true, false, target, 40);
    const Bytes expected = c.selected ? AllCells(target, 40) : kNoCells;
    EXPECT_EQ(WrittenOf(Send()), expected);
    const Bytes cdb = CdbOf(Send());
    EXPECT_EQ(uint32_t(cdb[6]) << 16 | uint32_t(cdb[7]) << 8 | cdb[8], expected.size());
  }
}

TEST_F(ColorCellsTest, GreyCellsAndPaleEmphasisCellsAreNeverSelected) {
  struct Case {
    const char* name;
    uint32_t color;
    int saturation, value;  // as the colour library gives them
    bool dropOut;
    bool selected;
  } cases[] = {
      // The top three bits of 0x41, 0x5F and 0x40 agree: grey whatever
      // the range.
      {"grey", Pack(0x41, 0x5F, 0x40), 83, 95, true, false},
      {"pale and bright", Pack(171, 115, 115), 84, 171, false, false},
      {"saturated enough", Pack(171, 114, 114), 85, 171, false, true},
      {"pale but not bright", Pack(170, 114, 114), 84, 170, false, true},
      {"pale drop-out", Pack(171, 115, 115), 84, 171, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control<vstest::ResetFn>("VsTestReset")();
    SetReadData(0x28, UniformTable(c.color));
    RuvaDriverC driver;
    StartRouted(driver, "STI - 0000");
    const Hsv hsv = Convert(driver, c.color);
    ASSERT_EQ(hsv.s, c.saturation);
    ASSERT_EQ(hsv.v, c.value);
    driver.SendCustomColourCells(1, c.dropOut, !c.dropOut, c.color, 360);
    EXPECT_EQ(WrittenOf(Send()), c.selected ? AllCells(c.color, 360) : kNoCells);
  }
}

TEST_F(ColorCellsTest, TheEmphasisLimitsComeFromTheSettingsOncePerProcess) {
  const std::string section = vstest::DriverModuleName();
  PixProfile().WriteProfileString(section.c_str(), "ColorEmphasisSaturationMin", "90");
  PixProfile().WriteProfileString(section.c_str(), "ColorEmphasisValueMax", "160");
  const uint32_t color = Pack(171, 114, 114);  // saturation 85, value 171
  SetReadData(0x28, UniformTable(color));
  RuvaDriverC driver;
  StartRouted(driver, "STI - 0000");
  driver.SendCustomColourCells(1, false, true, color, 10);
  EXPECT_EQ(WrittenOf(Send()), kNoCells);

  // Changed settings are not read again while the process runs.
  PixProfile().WriteProfileString(section.c_str(), "ColorEmphasisSaturationMin", "85");
  driver.SendCustomColourCells(1, false, true, color, 10);
  EXPECT_EQ(WrittenOf(Send()), kNoCells);
  colorcells::ForgetEmphasisLimits();
  driver.SendCustomColourCells(1, false, true, color, 10);
  EXPECT_EQ(WrittenOf(Send()), AllCells(color, 10));
}

TEST_F(ColorCellsTest, SideAndKindOfTheList) {
  struct Case {
    int window;
    bool dropOut;
    uint8_t byte4;
  } cases[] = {
      {1, true, 0x9D},  {2, true, 0x9D},  {0, true, 0xDD},
      {-1, true, 0xDD}, {1, false, 0xBC}, {-2, false, 0xFC},
  };
  RuvaDriverC driver;
  StartRouted(driver, "None");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    Control<vstest::ResetFn>("VsTestReset")();
    // A range of 0 selects only cells of exactly the target's hue.
    driver.SendCustomColourCells(c.window, c.dropOut, !c.dropOut, Pack(0, 0, 255), 0);
    const Bytes cdb = CdbOf(Send());
    EXPECT_EQ(cdb[4], c.byte4);
    const uint32_t length = uint32_t(cdb[6]) << 16 | uint32_t(cdb[7]) << 8 | cdb[8];
    EXPECT_EQ(length, Send().length);
    EXPECT_EQ(Bytes(cdb.begin() + 9, cdb.end()), Bytes{0});
  }
  // Only the first list read the table.
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Send().kind, CallKind::Write);
}

TEST_F(ColorCellsTest, TheTableIsReadOncePerDriverObjectAndAgainAfterAFailure) {
  SetReadData(0x28, UniformTable(Pack(200, 0, 0)));
  RuvaDriverC driver;
  StartRouted(driver, "STI - 0000");
  SetResult(0x28, -4400);
  EXPECT_EQ(Thrown([&] { driver.SendCustomColourCells(1, true, false, Pack(255, 0, 0), 40); }),
            -4400);
  EXPECT_FALSE(driver.Members()->m_bColorTableRead);
  EXPECT_EQ(Recorded().callCount, 1u);  // nothing was sent

  SetResult(0x28, 0);
  for (int i = 0; i < 2; ++i)
    driver.SendCustomColourCells(1, true, false, Pack(255, 0, 0), 40);
  size_t reads = 0;
  for (const vstest::Call* call : Calls()) reads += call->kind == CallKind::Read;
  EXPECT_EQ(reads, 2u);
  EXPECT_EQ(driver.Members()->m_ColorTable[GridIndex(4, 5, 6)], Pack(200, 0, 0));

  // Another driver object reads its own.
  RuvaDriverC other;
  StartRouted(other, "STI - 0000");
  other.SendCustomColourCells(1, true, false, Pack(255, 0, 0), 40);
  reads = 0;
  for (const vstest::Call* call : Calls()) reads += call->kind == CallKind::Read;
  EXPECT_EQ(reads, 3u);
}

TEST_F(ColorCellsTest, AFailedSendIsPassedOn) {
  RuvaDriverC driver;
  StartRouted(driver, "None");
  SetResult(0x2A, -4400);
  EXPECT_EQ(Thrown([&] { driver.SendCustomColourCells(1, true, false, Pack(255, 0, 0), 40); }),
            -4400);
}

TEST_F(ColorCellsTest, WithoutTheColourLibraryNothingIsSent) {
  RuvaDriverC driver;
  StartRouted(driver, "None");
  FreeDialogLibrary();
  EXPECT_EQ(Thrown([&] { driver.SendCustomColourCells(1, true, false, Pack(255, 0, 0), 40); }),
            -4538);
  EXPECT_EQ(Recorded().callCount, 0u);
  EXPECT_TRUE(LoadDialogLibrary(VX_TEST_RIRODO_LIB));
}

#ifdef VX_TEST_TOVVSRUVA_LIB
TEST_F(ColorCellsTest, TheEmulatedDevicesTableThroughTheVirtualScanner) {
  // The real library in place of the recorder, on the emulated device.
  std::filesystem::remove_all(DriverFolder());
  controls_.reset();
  Plant(VX_TEST_TOVVSRUVA_LIB, false);
  RuvaDriverC driver;
  driver.Members()->m_MaxTransferBytes = 65504;
  StartRouted(driver, "STI - 0000");
  driver.SendCustomColourCells(1, true, false, Pack(255, 0, 0), 40);
  // The device's grid runs in steps of 32, its first axis in the low byte.
  const uint32_t* table = driver.Members()->m_ColorTable;
  EXPECT_EQ(table[GridIndex(1, 2, 3)], Pack(32, 64, 96));
  EXPECT_EQ(table[GridIndex(8, 0, 7)], Pack(255, 0, 224));
  EXPECT_EQ(table[GridIndex(8, 8, 8)], Pack(255, 255, 255));
  driver.SendCustomColourCells(-1, false, true, Pack(0, 0, 255), 60);
  driver.UnloadVirtualScanner();
}
#endif

}  // namespace

#endif  // VX_TEST_RIRODO_LIB
