// Pages of the emulated scanner read through the driver's transport in
// chunks: every chunk but the last is whole, the last ends the page short
// with -4700 and the bytes it lacked as the residual count. The dark frame
// of the adjustment window answers the analog front end's offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "device_test_support.h"
#include "devsim/device.h"

namespace {

using devtest::DeviceTest;

constexpr uint32_t kRawRow300 = 3 * 936;  // one side's raw samples at 300 dpi
constexpr uint32_t kInch = 1200;          // window units

struct PageRead {
  std::vector<uint32_t> chunks;  // bytes each READ delivered
  int error = 0;
  int32_t residual = 0;
};

PageRead ReadInChunks(SDK_DRIVERC& driver, uint32_t chunk) {
  PageRead r;
  std::vector<uint8_t> buffer(chunk);
  for (int guard = 0; guard < 1000; ++guard) {
    int error = 0;
    if (driver.ReadImageData(buffer.data(), chunk, &error) == 0) {
      r.chunks.push_back(chunk);
      continue;
    }
    r.error = error;
    r.residual = driver.Members()->m_nResidualCount;
    r.chunks.push_back(chunk - static_cast<uint32_t>(r.residual));
    return r;
  }
  ADD_FAILURE() << "the page never ended";
  return r;
}

TEST_F(DeviceTest, APageReadInChunksEndsWithTheShortRead) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  Emulator().SetFeederSource("generate:2");
  // One inch of both sides, and the 120 lines (10.16 mm) by which the back
  // sensor sees the sheet later.
  const uint32_t pageBytes = (300 + 120) * 2 * kRawRow300;

  devtest::StartRawDuplexScan(driver, kInch);
  const PageRead first = ReadInChunks(driver, 200000);
  EXPECT_EQ(first.error, -4700);
  ASSERT_EQ(first.chunks.size(), pageBytes / 200000 + 1);
  EXPECT_EQ(first.chunks.back(), pageBytes % 200000);
  EXPECT_EQ(first.residual, static_cast<int32_t>(200000 - pageBytes % 200000));

  // A page that ends exactly with a READ: the next READ gets nothing and
  // the whole request is the residual.
  const PageRead second = ReadInChunks(driver, pageBytes / 4);
  EXPECT_EQ(second.error, -4700);
  EXPECT_EQ(second.chunks, (std::vector<uint32_t>{pageBytes / 4, pageBytes / 4, pageBytes / 4,
                                                  pageBytes / 4, 0}));
  EXPECT_EQ(second.residual, static_cast<int32_t>(pageBytes / 4));

  // The batch is over: the next page has no paper.
  std::vector<uint8_t> buffer(1024);
  int error = 0;
  EXPECT_EQ(driver.ReadImageData(buffer.data(), 1024, &error), 1);
  EXPECT_EQ(error, -4401);
}

// The lowest column of a 12-bit frame averaged over its lines: the level
// the host's offset adjustment measures.
int DarkLevel(const std::vector<uint8_t>& frame, uint32_t samples, uint32_t lines) {
  std::vector<int> sum(samples, 0);
  const size_t lineBytes = samples * 3 / 2;
  for (uint32_t l = 0; l < lines; ++l) {
    const uint8_t* p = frame.data() + l * lineBytes;
    for (uint32_t i = 0; i + 1 < samples; i += 2, p += 3) {
      sum[i] += p[0] + 256 * (p[1] & 0x0F);
      sum[i + 1] += (p[1] >> 4) + 16 * p[2];
    }
  }
  return *std::min_element(sum.begin(), sum.end()) / static_cast<int>(lines);
}

int ReadDarkFrame(SDK_DRIVERC& driver, uint8_t gain, uint8_t offset) {
  // Gain and offset of both sides; the lamps stay off for a dark frame.
  std::vector<uint8_t> adjust(32, 0);
  adjust[0] = adjust[16] = gain;
  adjust[1] = adjust[3] = adjust[17] = adjust[19] = 1;
  adjust[2] = adjust[18] = offset;
  const uint8_t setAdjust[10] = {0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0};
  driver.ExecWriteRaw(setAdjust, adjust.data(), 32);
  constexpr uint32_t kLines = 8;
  const std::vector<uint8_t> w = devtest::RawWindowBlock(0xFF, kLines * kInch / 300, 12);
  const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, uint8_t(w.size()), 0};
  driver.ExecWriteRaw(setWindow, w.data(), static_cast<uint32_t>(w.size()));
  const uint8_t windows[1] = {0xFF};
  const uint8_t scan[6] = {0x1B, 0, 0, 0, 1, 0};
  driver.ExecWriteRaw(scan, windows, 1);
  const uint32_t frameBytes = kLines * kRawRow300 * 3 / 2;
  std::vector<uint8_t> frame(frameBytes + 100);
  int error = 0;
  EXPECT_EQ(driver.ReadImageData(frame.data(), static_cast<uint32_t>(frame.size()), &error), 1);
  EXPECT_EQ(error, -4700);
  EXPECT_EQ(driver.Members()->m_nResidualCount, 100);
  const uint8_t unload[10] = {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  driver.ExecNoData(unload, 10);
  return DarkLevel(frame, kRawRow300, kLines);
}

// The host's model of the front end: the offset step that brings the dark
// level to the target at gain g.
int OffsetStep(int64_t level, int64_t target, int64_t g, int64_t o) {
  return static_cast<int>(
      std::clamp<int64_t>(o + (level - target) * (351 - g) * 156 / (1200 * g + 262400), 0, 255));
}

TEST_F(DeviceTest, ADarkFrameMovesWithTheOffsetAsTheFrontEndFormulaSays) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  constexpr int kTarget = 96;
  for (uint8_t gain : {1, 120}) {
    SCOPED_TRACE(int(gain));
    const int before = ReadDarkFrame(driver, gain, 0);
    ASSERT_GT(before, kTarget);
    const int offset = OffsetStep(before, kTarget, gain, 0);
    ASSERT_GT(offset, 0);
    const int after = ReadDarkFrame(driver, gain, static_cast<uint8_t>(offset));
    // One offset code moves the level by about 2.6 times the gain's factor.
    const double oneCode = 400.0 / 156 * (3.0 * gain + 656) / (351 - gain);
    EXPECT_NEAR(after, kTarget, oneCode + 3) << "from " << before << " with offset " << offset;
  }
}

}  // namespace
