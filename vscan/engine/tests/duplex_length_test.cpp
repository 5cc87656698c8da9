// Both sides of a duplex page against the window's length: the back sensor
// sees the sheet later than the front one, and still each side gets the
// whole window it asked for, or the whole sheet when that ends first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devsim/sheet.h"
#include "scan_device_fixture.h"
#include "scan_truth.h"

namespace duplex_length_test {

class DuplexLengthTest : public scantest::ScanOnDeviceTest {
 protected:
  // The back sensor's distance behind the front in lines, from the
  // device's service page (micrometres there).
  double SensorDistanceLines(uint32_t dpi) {
    const auto bytes = scanner_->m_ReadServiceData.Bytes();
    if (bytes.size() < 4) return 0;
    const auto um = static_cast<int32_t>(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                                         uint32_t{bytes[2]} << 8 | bytes[3]);
    return um / 1000.0 * dpi / scantest::kMmPerInch;
  }
};

TEST_F(DuplexLengthTest, EachSideGetsItsWindowOrItsSheet) {
  Connect("generate:2:5");
  constexpr uint32_t kDpi = 300;
  for (uint32_t inches : {6u, 30u}) {
    SCOPED_TRACE(inches);
    scantest::Batch b;
    b.dpi = kDpi;
    b.duplex = true;
    b.batchMode = false;
    b.lengthUnits = inches * scantest::kUnitsPerInch;
    SetUpBatch(b);
    ASSERT_EQ(Scan(true), 0);
    const uint32_t lineBytes = b.widthUnits * b.dpi / scantest::kUnitsPerInch;
    const scantest::Page front = ReadPage();
    const scantest::Page back = ReadPage();
    ASSERT_TRUE(front.ili && back.ili);
    const double frontLines = double(front.data.size()) / lineBytes;
    const double backLines = double(back.data.size()) / lineBytes;
    const double windowLines = inches * kDpi;
    const double paperLines = scantest::PaperBottomMm(devsim::ReadFedSheets("VX-2200A").back()) * kDpi / scantest::kMmPerInch;
    const double distance = SensorDistanceLines(kDpi);
    ASSERT_GT(distance, 10);
    if (windowLines < paperLines) {
      EXPECT_EQ(frontLines, windowLines);
      EXPECT_EQ(backLines, windowLines) << "the later side is not cut short by the sensors' distance";
    } else {
      EXPECT_NEAR(backLines, paperLines, 2);
      // The front goes on while the back sensor still sees the sheet: the
      // offset cut clips it only at the window's length.
      EXPECT_NEAR(frontLines, paperLines + distance, 2);
    }
  }
}

}  // namespace duplex_length_test
