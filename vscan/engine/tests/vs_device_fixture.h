// The driver's side of the virtual scanner's callbacks, for the tests: a
// device that records every command it is given and answers as told, and
// the recording of the error notifications.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/TovVS.h"
#include "vscan/exports.h"

namespace vstest {

using Bytes = std::vector<uint8_t>;

enum class Kind { Write, Read, None };

struct DeviceCall {
  Kind kind;
  Bytes cdb;       // as many bytes as the operation code has
  uint32_t cdbLength = 0;  // as the no-data callback was given it
  Bytes data;      // written: the data sent; read: the buffer as the device found it
  uint32_t length = 0;
};

// The answer of the recording device to one call: the result code and,
// for a read, the bytes to put into the buffer.
struct Answer {
  int result = 0;
  Bytes fill;
  // Stored with the SetSenseData export during the call, as the driver
  // does after a check condition.
  Bytes sense;
};

class RecordingDevice {
 public:
  VirtualScanInfo Info(uint32_t maxTransfer = 0x10000) {
    return VirtualScanInfo{&Write, &Read, &None, this, maxTransfer};
  }

  std::vector<DeviceCall> calls;
  // Decides the answer of each call; by default every call succeeds.
  std::function<Answer(const DeviceCall&)> answer;
  // The virtual scanner the sense data go to (the exports' one when null).
  CTovVSBase* target = nullptr;

 private:
  int Record(DeviceCall call, uint8_t* buffer) {
    calls.push_back(call);
    if (!answer) return 0;
    const Answer a = answer(calls.back());
    if (buffer && !a.fill.empty())
      std::memcpy(buffer, a.fill.data(), std::min<size_t>(a.fill.size(), call.length));
    if (!a.sense.empty()) {
      if (target)
        target->SetSenseData(a.sense.data(), static_cast<uint32_t>(a.sense.size()));
      else
        SetSenseData(a.sense.data(), static_cast<uint32_t>(a.sense.size()));
    }
    return a.result;
  }

  static Bytes Block(const uint8_t* cdb, uint32_t length) {
    if (length == 0) length = CommandBlockLength(cdb[0]);
    return Bytes(cdb, cdb + length);
  }

  static int Write(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context) {
    return static_cast<RecordingDevice*>(context)->Record(
        {Kind::Write, Block(cdb, 0), 0, Bytes(data, data + length), length}, nullptr);
  }
  static int Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    return static_cast<RecordingDevice*>(context)->Record(
        {Kind::Read, Block(cdb, 0), 0, Bytes(data, data + length), length}, data);
  }
  static int None(const uint8_t* cdb, uint32_t cdbLength, void* context) {
    return static_cast<RecordingDevice*>(context)->Record(
        {Kind::None, Block(cdb, cdbLength), cdbLength, {}, 0}, nullptr);
  }
};

// The codes the library told the driver of.
inline std::vector<int>& Notified() {
  static std::vector<int> codes;
  return codes;
}
inline void RecordNotification(int error, void* context) {
  EXPECT_EQ(context, &Notified());
  Notified().push_back(error);
}

// A sense block of the fixed format.
inline Bytes Sense(uint8_t key, uint8_t asc, uint8_t ascq, bool ili = false,
                   uint32_t information = 0) {
  Bytes s(14, 0);
  s[0] = 0xF0;
  s[2] = static_cast<uint8_t>(key | (ili ? 0x20 : 0));
  s[3] = static_cast<uint8_t>(information >> 24);
  s[4] = static_cast<uint8_t>(information >> 16);
  s[5] = static_cast<uint8_t>(information >> 8);
  s[6] = static_cast<uint8_t>(information);
  s[7] = 6;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

}  // namespace vstest
