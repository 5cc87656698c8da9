// A page of the emulated scanner read through the driver's transport in
// chunks: every chunk but the last is whole, the last ends the page short
// with -4700 and the bytes it lacked as the residual count.
#include <gtest/gtest.h>

#include <vector>

#include "core/SDK_DRIVERC.h"
#include "device_test_support.h"
#include "devsim/device.h"

namespace {

using devtest::DeviceTest;

constexpr uint32_t kRawRow300 = 3 * 936;  // one side's raw samples at 300 dpi
constexpr uint32_t kInch = 1200;          // window units

std::vector<uint8_t> WindowBlock(uint8_t id, uint32_t length) {
  std::vector<uint8_t> b(52, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * (n - 1 - i)));
  };
  b[7] = 44;  // one descriptor
  b[8] = id;
  put(10, 300, 2);
  put(12, 300, 2);
  put(22, 11232, 4);  // the whole sensor
  put(26, length, 4);
  b[33] = 2;  // grey
  b[34] = 8;
  return b;
}

void StartDuplexScan(SDK_DRIVERC& driver, uint32_t length) {
  for (uint8_t id : {0, 1}) {
    const std::vector<uint8_t> w = WindowBlock(id, length);
    const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, uint8_t(w.size()), 0};
    driver.ExecWriteRaw(setWindow, w.data(), static_cast<uint32_t>(w.size()));
  }
  const uint8_t windows[2] = {0, 1};
  const uint8_t scan[6] = {0x1B, 0, 0, 0, 2, 0};
  driver.ExecWriteRaw(scan, windows, 2);
}

struct PageRead {
  std::vector<uint32_t> chunks;  // bytes each READ delivered
  int error = 0;
  int32_t residual = 0;
};

PageRead ReadPage(SDK_DRIVERC& driver, uint32_t chunk) {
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
  const uint32_t pageBytes = 300 * 2 * kRawRow300;  // one inch of both sides

  StartDuplexScan(driver, kInch);
  const PageRead first = ReadPage(driver, 200000);
  EXPECT_EQ(first.error, -4700);
  ASSERT_EQ(first.chunks.size(), pageBytes / 200000 + 1);
  EXPECT_EQ(first.chunks.back(), pageBytes % 200000);
  EXPECT_EQ(first.residual, static_cast<int32_t>(200000 - pageBytes % 200000));

  // A page that ends exactly with a READ: the next READ gets nothing and
  // the whole request is the residual.
  const PageRead second = ReadPage(driver, pageBytes / 4);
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

}  // namespace
