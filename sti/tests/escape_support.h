// Helpers of the sti tests: flat command requests as a sender builds them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sti/sti.h"

namespace stitest {

using Bytes = std::vector<uint8_t>;

inline uint32_t Get32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void Put32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

// The 24-byte header of a flat request.
inline Bytes FlatHeader(const Bytes& cdb, uint32_t direction, uint32_t dataLength) {
  Bytes h(sti::kFlatHeaderSize, 0);
  Put32(&h[sti::kFlatDirectionOffset], direction);
  for (size_t i = 0; i < cdb.size() && i < sti::kFlatCdbCapacity; ++i)
    h[sti::kFlatCdbOffset + i] = cdb[i];
  h[sti::kFlatCdbLengthOffset] = uint8_t(cdb.size());
  Put32(&h[sti::kFlatDataLengthOffset], dataLength);
  return h;
}

struct Reply {
  sti::Result result = sti::Result::Failed;
  uint32_t returned = 0;
  uint32_t status = 0xFFFFFFFF;
  Bytes sense;  // the 64 sense bytes
  Bytes data;   // the data read
};

// One command in the flat form: `data` is sent for direction 2, and its
// size is the data length read for direction 1.
inline Reply Command(sti::Device& d, const Bytes& cdb, uint32_t direction, const Bytes& data = {}) {
  const uint32_t length = uint32_t(data.size());
  Bytes in = FlatHeader(cdb, direction, length);
  Bytes out;
  if (direction == sti::kDirectionFromDevice) {
    in.resize(sti::kFlatReadInputSize, 0);
    out.assign(sti::kReplySize + length, 0x62);
  } else {
    in.insert(in.end(), data.begin(), data.end());
    out.assign(sti::kFlatOtherOutputSize, 0x62);
  }
  Reply r;
  r.result = d.Escape(sti::kEscapeCommand, in.data(), uint32_t(in.size()), out.data(),
                      uint32_t(out.size()), &r.returned);
  r.status = Get32(out.data());
  r.sense.assign(out.begin() + sti::kReplySenseOffset, out.begin() + sti::kReplySize);
  if (direction == sti::kDirectionFromDevice) r.data.assign(out.begin() + sti::kReplySize, out.end());
  return r;
}

inline std::unique_ptr<sti::Device> Open(const std::string& name = sti::kDefaultInternalName) {
  sti::Result result = sti::Result::Failed;
  auto d = sti::Device::Create(name, &result);
  EXPECT_EQ(result, sti::Result::Ok);
  return d;
}

inline const Bytes kTestUnitReady = {0x00, 0, 0, 0, 0, 0};
inline const Bytes kInquiry36 = {0x12, 0, 0, 0, 36, 0};
inline const Bytes kRequestSense18 = {0x03, 0, 0, 0, 18, 0};

}  // namespace stitest
