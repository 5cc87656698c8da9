// The light-curve cache through whole scans on the emulated device: the
// first SCAN reads the device's curve area and keeps it in the cache file,
// later SCANs read only the time stamp, and a device whose curves were
// measured again has its area read and cached anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_recorder.h"
#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSRuvaLightCurve.h"
#include "scan_device_fixture.h"
#include "test_support.h"

namespace light_curve_scan_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kGetMemory = 0x3B;
constexpr uint32_t kTimeStampBytes = 4;

class LightCurveScanTest : public scantest::RecordedScanTest {
 protected:
  // One SCAN of one sheet, read to its end; the lengths of the GET MEMORY
  // commands of the curve area it sent.
  std::vector<uint32_t> ScanOneSheet() {
    recorder_.Clear();
    scantest::Batch b;
    b.dpi = 150;
    b.batchMode = false;
    SetUpBatch(b);
    EXPECT_EQ(Scan(false), 0);
    const scantest::Page page = ReadPage();
    EXPECT_TRUE(page.ili) << "the page came whole";
    EXPECT_GT(page.data.size(), 100000u);
    std::vector<uint32_t> lengths;
    for (const scantest::SentCommand& c : recorder_.Commands())
      if (c.Opcode() == kGetMemory && c.Be32At(2) == kLightCurveAddress) lengths.push_back(c.TransferLength());
    return lengths;
  }

  Bytes DeviceArea() const {
    CTovGetMemoryCDB cdb;
    EXPECT_TRUE(cdb.SetAddress(kLightCurveAddress) && cdb.SetTransferLength(kLightCurveAreaSize));
    Bytes answer(kLightCurveAreaSize, 0);
    device_->Execute(cdb.Bytes().data(), cdb.Bytes().size(), devsim::Direction::FromDevice, answer.data(),
                     answer.size());
    return answer;
  }
  static uint32_t Stamp(const Bytes& area) {
    return area[0] | area[1] << 8 | area[2] << 16 | static_cast<uint32_t>(area[3]) << 24;
  }
  fs::path CacheFile(uint32_t stamp) const {
    char name[32];
    std::snprintf(name, sizeof name, "TovRvaDkt%08X.dat", stamp);
    return home_.path() / "AppData" / "Torvi Electronics" / GetModuleTitle() / name;
  }
  Bytes Cached(uint32_t stamp) const {
    const std::string file = vxtest::ReadFile(CacheFile(stamp));
    return Bytes(file.begin(), file.end());
  }

};

TEST_F(LightCurveScanTest, FirstScanCachesTheAreaLaterScansReadOnlyTheStamp) {
  // A sheet for each of the six scans below.
  ConnectRecorded("generate:6:11");
  const Bytes area = DeviceArea();
  const uint32_t stamp = Stamp(area);
  ASSERT_NE(stamp, kNoLightCurves);
  ASSERT_FALSE(fs::exists(CacheFile(stamp)));

  const std::vector<uint32_t> readAll{kTimeStampBytes, kLightCurveAreaSize};
  const std::vector<uint32_t> stampOnly{kTimeStampBytes};
  EXPECT_EQ(ScanOneSheet(), readAll) << "first scan: the stamp, then the whole area";
  EXPECT_TRUE(Cached(stamp) == area) << "the cache is a copy of the area";
  EXPECT_EQ(ScanOneSheet(), stampOnly) << "second scan: the stamp only";
  EXPECT_TRUE(Cached(stamp) == area);

  // The curves are measured again: the device's stamp changes.
  const uint32_t newStamp = stamp + 1;
  const uint8_t bytes[kTimeStampBytes] = {uint8_t(newStamp), uint8_t(newStamp >> 8), uint8_t(newStamp >> 16),
                                          uint8_t(newStamp >> 24)};
  ASSERT_TRUE(device_->WriteMemory(kLightCurveAddress, bytes, sizeof bytes));
  const Bytes newArea = DeviceArea();
  ASSERT_EQ(Stamp(newArea), newStamp);
  EXPECT_EQ(ScanOneSheet(), readAll) << "a changed stamp reads the area again";
  // The library keeps the name it made first; the file now holds the new
  // area under it.
  EXPECT_TRUE(Cached(stamp) == newArea);
  EXPECT_EQ(ScanOneSheet(), stampOnly) << "and the refreshed cache serves the next scan";

  // A new library object names the cache after the stamp it finds.
  DestroyVirtualScan();
  ConnectRecorded("generate:6:11");
  EXPECT_EQ(ScanOneSheet(), readAll);
  EXPECT_TRUE(Cached(newStamp) == newArea);
  EXPECT_EQ(ScanOneSheet(), stampOnly);
}

TEST_F(LightCurveScanTest, DeviceWithoutCurvesReadsNothingMore) {
  ConnectRecorded("generate:2:11");
  const uint8_t erased[kTimeStampBytes] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(device_->WriteMemory(kLightCurveAddress, erased, sizeof erased));
  for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(ScanOneSheet(), std::vector<uint32_t>{kTimeStampBytes}) << scan;
  EXPECT_FALSE(fs::exists(CacheFile(kNoLightCurves)));
}

}  // namespace light_curve_scan_test
