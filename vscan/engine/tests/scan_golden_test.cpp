// The pages of a batch pinned byte for byte: generated sheets read by the
// emulated device through the scan and edit threads, with edge emphasis
// on, and every byte each page side gives folded into one number. The
// numbers were taken before the edit thread and its kernels were rewritten
// for speed; the faster path must give the very same pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scan_device_fixture.h"

namespace scan_golden_test {

using scantest::Batch;
using scantest::Page;

// 64-bit FNV-1a.
uint64_t FoldBytes(const std::vector<uint8_t>& bytes) {
  uint64_t v = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) {
    v ^= b;
    v *= 0x100000001B3ull;
  }
  return v;
}

struct GoldenBatch {
  const char* name;
  uint32_t dpi;
  bool colour;
  bool duplex;
  uint8_t edge;  // edge emphasis intensity of the filter-control page
  std::vector<uint64_t> sides;
};

void PrintTo(const GoldenBatch& c, std::ostream* os) { *os << c.name; }

class ScanGolden : public scantest::ScanOnDeviceTest, public testing::WithParamInterface<GoldenBatch> {
 protected:
  // The filter-control page with the edge emphasis the batch asks for.
  static void SendFilterControl(uint8_t edge) {
    scantest::Bytes page(20, 0);
    page[4] = 0x36;
    page[5] = 14;
    page[7] = edge;
    ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, page), 0);
  }
};

TEST_P(ScanGolden, PagesKeepTheirBytes) {
  const GoldenBatch& c = GetParam();
  Connect("generate:2:9");
  Batch b;
  b.dpi = c.dpi;
  b.colour = c.colour;
  b.duplex = c.duplex;
  SetUpBatch(b);
  SendFilterControl(c.edge);
  ASSERT_EQ(Scan(b.duplex), 0);
  std::string got;
  std::vector<uint64_t> folds;
  for (size_t i = 0; i < c.sides.size(); ++i) {
    const Page p = ReadPage(0x9000);
    ASSERT_EQ(p.end, -4999) << i;
    ASSERT_TRUE(p.ili) << i;
    folds.push_back(FoldBytes(p.data));
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llXull, ", static_cast<unsigned long long>(folds.back()));
    got += text;
  }
  EXPECT_EQ(folds, c.sides) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Batches, ScanGolden,
    testing::Values(GoldenBatch{"Colour300DuplexEdge", 300, true, true, 2,
                                {0xD93CE33472CC5107ull, 0xC803D0B461190DA8ull, 0x6D260A835590407Cull, 0xAAE62036792DE73Eull}},
                    GoldenBatch{"Grey200DuplexEdge", 200, false, true, 4,
                                {0xB3A48B9265DE01A0ull, 0xB113A796ABEB363Bull, 0x568DB111D0C5EE64ull, 0x1F651AEB255335EFull}},
                    GoldenBatch{"Colour150Simplex", 150, true, false, 0, {0x8F0795FD7D99324Cull, 0xBBE20F2D5856E626ull}}),
    [](const testing::TestParamInfo<GoldenBatch>& info) { return std::string(info.param.name); });

}  // namespace scan_golden_test
