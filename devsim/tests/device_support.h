// Helpers of the device tests: command blocks as the host sends them and
// the sense data read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"

namespace devtest {

using Bytes = std::vector<uint8_t>;

inline std::unique_ptr<devsim::Device> OpenDevice(const std::string& name = "VX-2200A") {
  std::string error;
  auto d = devsim::Device::Open(name, &error);
  EXPECT_TRUE(d) << error;
  return d;
}

inline devsim::Result Exec(devsim::Device& d, const Bytes& cdb,
                          devsim::Direction dir = devsim::Direction::None, Bytes* data = nullptr) {
  return d.Execute(cdb.data(), cdb.size(), dir, data ? data->data() : nullptr,
                   data ? data->size() : 0);
}

inline Bytes Read10(uint8_t type, uint16_t qualifier, uint32_t length) {
  return {0x28, 0, type, 0, uint8_t(qualifier >> 8), uint8_t(qualifier),
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

inline Bytes Send10(uint8_t type, uint16_t qualifier, uint32_t length) {
  Bytes b = Read10(type, qualifier, length);
  b[0] = 0x2A;
  return b;
}

// Reads `length` bytes of a READ(10) data type; the result's data are cut
// to what was transferred.
inline Bytes ReadData(devsim::Device& d, uint8_t type, uint16_t qualifier, uint32_t length,
                      devsim::Status expect = devsim::Status::Good) {
  Bytes data(length, 0xA5);
  devsim::Result r = Exec(d, Read10(type, qualifier, length), devsim::Direction::FromDevice, &data);
  EXPECT_EQ(r.status, expect);
  data.resize(r.transferred);
  return data;
}

inline devsim::Result SendData(devsim::Device& d, uint8_t type, uint16_t qualifier, Bytes data) {
  return Exec(d, Send10(type, qualifier, static_cast<uint32_t>(data.size())),
             devsim::Direction::ToDevice, &data);
}

inline Bytes RequestSense(devsim::Device& d) {
  Bytes data(14, 0xA5);
  devsim::Result r = Exec(d, {0x03, 0, 0, 0, 14, 0}, devsim::Direction::FromDevice, &data);
  EXPECT_EQ(r.status, devsim::Status::Good);
  EXPECT_EQ(r.transferred, 14u);
  return data;
}

struct Code {
  int key, asc, ascq;
  bool operator==(const Code&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Code& c) {
  return os << c.key << "/" << std::hex << c.asc << "/" << c.ascq << std::dec;
}
inline Code SenseCodeOf(const Bytes& s) { return {s[2] & 0x0F, s[12], s[13]}; }

inline uint32_t Be32(const Bytes& b, size_t i) {
  return (uint32_t(b[i]) << 24) | (uint32_t(b[i + 1]) << 16) | (uint32_t(b[i + 2]) << 8) | b[i + 3];
}

inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

}  // namespace devtest
