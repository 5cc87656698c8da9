// The named parameters of the configuration memory: what the write offset
// takes the read offset gives, each parameter on its own, kept across
// power-off; a request at a parameter's offset of another length, or a
// write at its read offset, is refused and changes nothing.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace config_items_test {

Bytes Config(uint32_t offset, uint32_t count) {
  return {0xFF, 0, 0x80, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset),
          uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0};
}

Bytes Read(devsim::Device& d, uint32_t offset, uint32_t count, Status expect = Status::Good) {
  Bytes data(count, 0xA5);
  const devsim::Result r = Exec(d, Config(offset, count), Direction::FromDevice, &data);
  EXPECT_EQ(r.status, expect) << "read at " << offset;
  data.resize(r.transferred);
  return data;
}

Status Write(devsim::Device& d, uint32_t offset, Bytes data) {
  return Exec(d, Config(offset, static_cast<uint32_t>(data.size())), Direction::ToDevice, &data).status;
}

struct Parameter {
  uint32_t readAt, writeAt, size;
};
constexpr Parameter kParameters[] = {
    {158, 168, 2}, {159, 169, 2}, {160, 170, 2}, {161, 171, 2}, {162, 172, 2}, {163, 173, 2},
    {164, 174, 2}, {165, 175, 2}, {166, 176, 2}, {167, 177, 2}, {80, 81, 1},
};

// A value of its own for each parameter, so that one written at another's
// place shows.
Bytes ValueOf(size_t index, uint8_t round) {
  const Parameter& p = kParameters[index];
  Bytes v(p.size);
  for (size_t i = 0; i < p.size; ++i) v[i] = static_cast<uint8_t>(round * 0x40 + index * 3 + i + 1);
  return v;
}

const Code kIllegal{5, 0x24, 0};

TEST(ConfigMemory, EachParameterReadsAtItsReadOffsetWhatItsWriteOffsetTookAndKeepsItAcrossPowerOff) {
  for (uint8_t round : {0, 1}) {
    SCOPED_TRACE(int(round));
    {
      auto d = OpenDevice("config-items");
      for (size_t i = 0; i < std::size(kParameters); ++i)
        ASSERT_EQ(Write(*d, kParameters[i].writeAt, ValueOf(i, round)), Status::Good) << i;
      for (size_t i = 0; i < std::size(kParameters); ++i) {
        EXPECT_EQ(Read(*d, kParameters[i].readAt, kParameters[i].size), ValueOf(i, round)) << i;
        EXPECT_EQ(Read(*d, kParameters[i].writeAt, kParameters[i].size), ValueOf(i, round)) << i;
      }
    }
    auto again = OpenDevice("config-items");
    for (size_t i = 0; i < std::size(kParameters); ++i)
      EXPECT_EQ(Read(*again, kParameters[i].readAt, kParameters[i].size), ValueOf(i, round)) << i;
  }
  // Another device keeps its own.
  auto other = OpenDevice("config-items-other");
  EXPECT_EQ(Read(*other, 158, 2), (Bytes{0x00, 0x64}));
}

TEST(ConfigMemory, ANewDeviceReadsTheFactoryValues) {
  auto d = OpenDevice("config-factory");
  const std::pair<uint32_t, Bytes> factory[] = {
      {158, {0x00, 0x64}}, {159, {0x00, 0xC8}}, {167, {0x00, 0x40}}, {80, {0x80}},
  };
  for (const auto& [offset, value] : factory) EXPECT_EQ(Read(*d, offset, static_cast<uint32_t>(value.size())), value);
}

TEST(ConfigMemory, ARequestNotNamingAParameterWholeIsRefusedAndChangesNothing) {
  auto d = OpenDevice("config-refused");
  ASSERT_EQ(Write(*d, 170, {0x12, 0x34}), Status::Good);
  ASSERT_EQ(Write(*d, 81, {0x56}), Status::Good);
  struct Refused {
    const char* what;
    uint32_t offset;
    Bytes data;  // empty: a read of `count`
    uint32_t count;
  };
  const Refused refused[] = {
      {"a write at the read offset", 160, {0x99, 0x99}, 0},
      {"a write of one byte of two", 170, {0x99}, 0},
      {"a write of three bytes", 170, {0x99, 0x99, 0x99}, 0},
      {"a write of two bytes of one", 81, {0x99, 0x99}, 0},
      {"a read of one byte of two", 160, {}, 1},
      {"a read across two parameters", 160, {}, 4},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    if (r.data.empty())
      Read(*d, r.offset, r.count, Status::CheckCondition);
    else
      EXPECT_EQ(Write(*d, r.offset, r.data), Status::CheckCondition);
    EXPECT_EQ(LastSense(*d), kIllegal);
  }
  EXPECT_EQ(Read(*d, 160, 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Read(*d, 80, 1), (Bytes{0x56}));
}

// A range from another offset reaches the memory's bytes, which the
// parameters are not.
TEST(ConfigMemory, ARangeOverTheOffsetsIsTheMemorysBytesAndLeavesTheParameters) {
  auto d = OpenDevice("config-range");
  ASSERT_EQ(Write(*d, 170, {0x12, 0x34}), Status::Good);
  ASSERT_EQ(Write(*d, 81, {0x56}), Status::Good);
  const Bytes bytes = Pattern(120, 3);
  ASSERT_EQ(Write(*d, 70, bytes), Status::Good);
  EXPECT_EQ(Read(*d, 70, 120), bytes);
  EXPECT_EQ(Read(*d, 160, 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Read(*d, 81, 1), (Bytes{0x56}));
}

}  // namespace config_items_test
