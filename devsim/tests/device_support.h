// Helpers of the device tests: command blocks as the host sends them and
// the sense data read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device.h"

namespace devtest {

using Bytes = std::vector<uint8_t>;

inline const Bytes kTestUnitReady{0x00, 0, 0, 0, 0, 0};
// An inch in the window's units.
inline constexpr uint32_t kInch = 1200;

// A failed open is recorded as a non-fatal test failure with the device's message, and the null
// pointer is still returned to the caller.
inline std::unique_ptr<devsim::Device> OpenDevice(const std::string& name = "VX-2200A") {
  std::string error;
  auto d = devsim::Device::Open(name, &error);
  EXPECT_TRUE(d) << error;
  return d;
}

// The vector's size is the transfer length offered to the device, so a caller sizes `data` before
// a read. Without `data`, the device gets a null pointer and length 0.
inline devsim::Result Exec(devsim::Device& d, const Bytes& cdb,
                          devsim::Direction dir = devsim::Direction::None, Bytes* data = nullptr) {
  return d.Execute(cdb.data(), cdb.size(), dir, data ? data->data() : nullptr,
                   data ? data->size() : 0);
}

// Qualifier and length go in big-endian. The length field has three bytes, so bits above the 24th
// are dropped: 128 becomes 00 00 80.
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
  // The 0xA5 fill makes bytes the device counted as transferred but never wrote stand out from
  // zeros.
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

// Fourteen bytes is the least that reaches the codes at bytes 12 and 13, which SenseCodeOf reads.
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
  // Goes back to decimal so that later numbers in the same message are not printed in hex; {3,
  // 0x81, 1} prints as 3/81/1.
  return os << c.key << "/" << std::hex << c.asc << "/" << c.ascq << std::dec;
}
// The mask keeps the sense key and drops the flag bits, such as ILI and EOM, that share byte 2.
inline Code SenseCodeOf(const Bytes& s) { return {s[2] & 0x0F, s[12], s[13]}; }

inline uint32_t Be32(const Bytes& b, size_t i) {
  return (uint32_t(b[i]) << 24) | (uint32_t(b[i + 1]) << 16) | (uint32_t(b[i + 2]) << 8) | b[i + 3];
}

// The step of 7 is odd, so values repeat only after 256 bytes and shifted data shows; seed 3 gives
// 3, 10, 17.
inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// A window as SET WINDOW sends it: the 8-byte header and one descriptor.
struct Window {
  uint8_t id = 0;
  uint16_t xResolution = 300, yResolution = 300;
  uint32_t left = 0, top = 0;
  uint32_t width = 11232;  // the whole sensor at 1/1200 inch
  uint32_t length = 0;
  uint8_t composition = 2;  // grey; 5 colour
  uint8_t bits = 8;
};

// Writes the low `n` bytes of `v`, highest first, into space `b` must already have: 300 in two
// bytes is 01 2C.
inline void PutBe(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

inline Bytes WindowBlock(const Window& w) {
  Bytes b(52, 0);
  // The descriptor's length: 52 bytes less the 8-byte header. Offsets below count from the start
  // of the block, so the descriptor's own byte 0 is `b[8]`.
  b[7] = 44;
  b[8] = w.id;
  PutBe(b, 10, w.xResolution, 2);
  PutBe(b, 12, w.yResolution, 2);
  PutBe(b, 14, w.left, 4);
  PutBe(b, 18, w.top, 4);
  PutBe(b, 22, w.width, 4);
  PutBe(b, 26, w.length, 4);
  b[33] = w.composition;
  b[34] = w.bits;
  return b;
}

// Takes raw bytes, so a test can send a block that WindowBlock would not build.
inline devsim::Result SetWindow(devsim::Device& d, Bytes block) {
  const uint32_t n = static_cast<uint32_t>(block.size());
  return Exec(d, {0x24, 0, 0, 0, 0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0},
              devsim::Direction::ToDevice, &block);
}

inline devsim::Result SetWindow(devsim::Device& d, const Window& w) {
  return SetWindow(d, WindowBlock(w));
}

// A scan-mode page list: the 4-byte header and one 16-byte page.
inline Bytes ScanModePage(uint8_t code, std::vector<std::pair<size_t, uint8_t>> bytes = {}) {
  Bytes b(20, 0);
  b[4] = code;
  // Page bytes after the code and this length byte: 20 - 4 - 2.
  b[5] = 14;
  // Positions count from the start of the list, header included, so 7 is the page's byte 3; they
  // must stay below 20.
  for (auto [at, v] : bytes) b[at] = v;
  return b;
}

inline devsim::Result DefineScanMode(devsim::Device& d, Bytes page) {
  return Exec(d, {0xD6, 0x10, 0, 0, uint8_t(page.size()), 0}, devsim::Direction::ToDevice, &page);
}

inline devsim::Result Scan(devsim::Device& d, Bytes windows) {
  return Exec(d, {0x1B, 0, 0, 0, uint8_t(windows.size()), 0}, devsim::Direction::ToDevice,
              &windows);
}

// This issues a real REQUEST SENSE, so it uses up a pending reset report: the next command then
// succeeds.
inline Code LastSense(devsim::Device& d) { return SenseCodeOf(RequestSense(d)); }

}  // namespace devtest
