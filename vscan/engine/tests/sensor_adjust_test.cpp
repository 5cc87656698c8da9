// The adjustment scans on the emulated device: the one-line windows, the
// dark and lit frames and their averaged shading lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "emulated_device_fixture.h"
#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "ruva_device_fixture.h"
#include "vscan/exports.h"

namespace sensor_adjust_test {

using Bytes = std::vector<uint8_t>;
using W = CTovWindowData;

// Reads the raster as 16-bit samples in host byte order, copied into a typed vector first. An
// empty raster gives 0, so the caller's check that the dark mean is above 0 also catches a line
// with no data.
double Mean(CTovImageRaster& line) {
  const size_t count = line.GetSize() / 2;
  std::vector<uint16_t> s(count);
  std::memcpy(s.data(), line.GetBuffer(), count * 2);
  double sum = 0;
  for (uint16_t v : s) sum += v;
  return count ? sum / count : 0;
}

class SensorAdjustTest : public RuvaOnDeviceTest {
 protected:
  void SetUp() override {
    RuvaOnDeviceTest::SetUp();
    SelectUnits();
  }
  // The 20 bytes are a 4-byte header, the page code, its length 14 and 14 bytes of content. The 2
  // in byte 6 selects both sides, as in SetUpBatch of the batch fixture.
  void SendDuplex() {
    Bytes page(20, 0);
    page[4] = 0x32;
    page[5] = 14;
    page[6] = 2;
    ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, page), 0);
  }
  // Lamps at a working power: the factory's adjust data leave them off.
  void LightTheLamps() {
    CTovAdjustData data;
    const Bytes block{1, 1, 1, 1, 0x0F, 0xA0, 0x0F, 0xA0, 0x0F, 0xA0, 0, 0, 0, 0, 0, 0,
                      1, 0, 1, 0, 0x0F, 0xA0, 0x0F, 0xA0, 0x0F, 0xA0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(data.Copy(block.data(), block.size()));
    ASSERT_EQ(scanner_->SetAdjustData(data), 0);
  }
};

TEST_F(SensorAdjustTest, ShadingLinesAreOneAveragedLinePerSide) {
  struct Case {
    uint32_t resolution, composition;
    bool duplex;
  };
  // Four cases cover every pairing of two settings: each resolution meets both compositions, and
  // both meet simplex and duplex. The simplex cases come first because the scanner is shared by
  // the loop and nothing sends a page that turns duplex off again.
  const Case cases[] = {{300, W::kCompositionGray, false},
                        {600, W::kCompositionColor, false},
                        {300, W::kCompositionColor, true},
                        {600, W::kCompositionGray, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resolution << " dpi, composition " << c.composition << ", duplex "
                                    << c.duplex);
    if (c.duplex) SendDuplex();
    SendWindow(0, c.resolution, c.composition);
    if (c.duplex) SendWindow(1, c.resolution, c.composition);
    LightTheLamps();
    // The order matters: the one-line windows must be in place before the dark and lit frames are
    // read, and are put back afterwards.
    ASSERT_EQ(scanner_->PrepareAdjustOneline(), 0);
    ASSERT_EQ(scanner_->ScanShadingBlack(), 0);
    ASSERT_EQ(scanner_->ScanShadingWhite(), 0);
    ASSERT_EQ(scanner_->RestoreAdjustOneline(), 0);
    // Checked after the restore, with 8 expected for grey and colour alike.
    EXPECT_EQ(scanner_->m_WindowData[SCANNER][FRONT].GetDataContent(W::BitsPerPixel), 8u);
    for (int side = FRONT; side < (c.duplex ? 2 : 1); ++side) {
      CTovImageRaster& black = scanner_->m_ShadingBlack[side];
      CTovImageRaster& white = scanner_->m_ShadingWhite[side];
      for (CTovImageRaster* line : {&black, &white}) {
        const TovImageInfo& info = line->ImageInfo();
        EXPECT_EQ(info.lines, 1) << side;
        EXPECT_EQ(info.bitsPerSample, 16) << side;
        EXPECT_EQ(info.samplesPerPixel, c.composition == W::kCompositionColor ? 3 : 1) << side;
        // The back line is held to the front's width too, since both windows are sent with the
        // same resolution.
        EXPECT_EQ(static_cast<uint32_t>(info.width), scanner_->GetImageWidth(SCANNER, FRONT)) << side;
        EXPECT_EQ(line->GetSize(), line->GetRowBytes()) << side;
      }
      EXPECT_GT(Mean(black), 0) << side;
      // The margin of 1000 is on the 16-bit scale of 0 to 65535, so noise between two dark lines
      // would not pass as light.
      EXPECT_GT(Mean(white), Mean(black) + 1000) << side << ": dark " << Mean(black) << ", lit " << Mean(white);
    }
  }
}

TEST_F(SensorAdjustTest, DisabledAnaproAdjustmentSendsNoBlock) {
  platform::RegKey general;
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, general));
  WriteRegDword(0, "EnableAnaproAdjustment", general);
  // Drops the commands sent during set-up, so that the list shows only what SetAdjustData sends.
  device_.forwarded.clear();
  CTovAdjustData data;
  EXPECT_EQ(scanner_->SetAdjustData(data), 0);
  EXPECT_TRUE(device_.forwarded.empty());
  // The same scanner must follow the changed value on its next call, without being set up again.
  WriteRegDword(1, "EnableAnaproAdjustment", general);
  EXPECT_EQ(scanner_->SetAdjustData(data), 0);
  // The list was not cleared in between, so exactly one command must have come from both calls
  // together.
  EXPECT_EQ(device_.forwarded, Bytes{0xE1});
}

}  // namespace sensor_adjust_test
