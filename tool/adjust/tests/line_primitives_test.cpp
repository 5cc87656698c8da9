// Range test, binarising and interpolation of adjustment scans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scanner/Profile.h"
#include "adjust/LinePrimitives.h"
#include "platform/folders.h"
#include "test_support.h"

namespace {

// Checks the line helpers with small tables whose results can be worked out by hand. The range
// test is judged by its return value and by the text it logs, so its log goes to a file in the
// temporary folder.
CSumBuf ValuesOf(const std::vector<uint32_t>& v) {
  CSumBuf b(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) b[static_cast<int>(i)] = v[i];
  return b;
}

TEST(AdjustLinePrimitives, CheckRangeTable) {
  const auto path = platform::FolderPath(platform::Folder::Temp) / kToolLogName;
  SetLogFile(path);
  const CSumBuf v = ValuesOf({5, 50, 60, 70, 500, 0xFFFFFFFFu});
  struct Case { int length, start, pass; const char* logged; };
  // From index 1, three values read 50, 60, 70 and pass; a fourth brings in 500. The logged -1 is
  // 0xFFFFFFFF printed as signed. An empty range passes.
  for (const Case& c : {Case{3, 1, 1, "Check Range Min = 40, Max = 100, Start = 1, Length = 3\r\n"},
                        Case{4, 1, 0, "Check Range - Max Error = 500\r\n"},
                        Case{3, 0, 0, "Check Range - Min Error = 5\r\n"},
                        Case{-1, 1, 0, "Check Range - Max Error = -1\r\n"},  // unsigned: the largest
                        Case{100, 2, 0, "Check Range - Max Error = -1\r\n"},  // cut at the end
                        Case{0, 2, 1, "Start = 2, Length = 0\r\n"}}) {
    EXPECT_EQ(CheckRange(100, c.length, c.start, v, 40), c.pass) << c.length << " " << c.start;
    EXPECT_NE(vxtest::ReadFile(path).find(c.logged), std::string::npos) << c.logged;
  }
  SetLogFile({});
}

TEST(AdjustLinePrimitives, BinarizeSetsBitsFromTheFirstPixelDown) {
  CMemoryBlock line;
  const std::vector<uint8_t> pixels = {200, 10, 128, 127, 0, 0, 0, 255, 128};
  ASSERT_TRUE(line.Assign(pixels.data(), uint32_t(pixels.size())));
  EXPECT_EQ(BinarizeLine(line, 128), 1);
  ASSERT_EQ(line.GetSize(), 2u);
  // A pixel equal to the threshold sets its bit: 200, 128 and 255 give 10100001. The ninth pixel
  // starts a second byte at its top bit.
  EXPECT_EQ(line.GetData()[0], 0xA1);
  EXPECT_EQ(line.GetData()[1], 0x80);
}

TEST(AdjustLinePrimitives, InterpolationTable) {
  struct Case { double y1, x1, y2, x2, x, y; };
  // The slope is 10, so x = 5 lies beyond both points and gives 50. Two points with the same x
  // give 0 instead of a division by zero.
  for (const Case& c : {Case{10, 1, 30, 3, 2, 20}, Case{10, 1, 30, 3, 5, 50}, Case{10, 1, 30, 1, 2, 0},
                        Case{10, 1, 30, 3, 0, 0}}) {
    EXPECT_DOUBLE_EQ(InterpolateLinear(c.y1, c.x1, c.y2, c.x2, c.x), c.y);
  }
}

}  // namespace
