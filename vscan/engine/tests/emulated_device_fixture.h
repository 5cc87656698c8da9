// The driver's callbacks in small, in front of the emulated device: each
// command goes to the device; after a check condition the device's sense
// data are read and handed to the library before the driver's own code for
// the failure is returned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "engine/TovVS.h"
#include "vscan/exports.h"

namespace vstest {

// The driver's code for a device command that ended in check condition.
constexpr int kDeviceCheckCondition = -4700;

class EmulatedDevice {
 public:
  bool Open(std::string* error) {
    device_ = devsim::Device::Open("VX-2200A", error);
    return device_ != nullptr;
  }
  devsim::Device* operator->() const { return device_.get(); }

  // The callbacks, with this object as their context.
  VirtualScanInfo Info(uint32_t maxTransfer = 0x10000) {
    return VirtualScanInfo{&Write, &Read, &None, this, maxTransfer};
  }

  // The device's own answer to a command that reads, asked directly.
  std::vector<uint8_t> Direct(const std::vector<uint8_t>& cdb, size_t length) const {
    std::vector<uint8_t> answer(length, 0);
    device_->Execute(cdb.data(), cdb.size(), devsim::Direction::FromDevice, answer.data(), answer.size());
    return answer;
  }

  // The operation codes of the commands that reached the device.
  std::vector<uint8_t> forwarded;

 private:
  int Forward(const uint8_t* cdb, uint32_t cdbLength, devsim::Direction direction, uint8_t* data,
              uint32_t length) {
    forwarded.push_back(cdb[0]);
    if (cdbLength == 0) cdbLength = CommandBlockLength(cdb[0]);
    const devsim::Result r = device_->Execute(cdb, cdbLength, direction, data, length);
    if (r.status == devsim::Status::Good) return 0;
    uint8_t requestSense[6] = {0x03, 0, 0, 0, 14, 0};
    uint8_t sense[14] = {};
    device_->Execute(requestSense, sizeof requestSense, devsim::Direction::FromDevice, sense, sizeof sense);
    SetSenseData(sense, sizeof sense);
    return kDeviceCheckCondition;
  }

  static int Write(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context) {
    return static_cast<EmulatedDevice*>(context)->Forward(cdb, 0, devsim::Direction::ToDevice,
                                                          const_cast<uint8_t*>(data), length);
  }
  static int Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    return static_cast<EmulatedDevice*>(context)->Forward(cdb, 0, devsim::Direction::FromDevice, data, length);
  }
  static int None(const uint8_t* cdb, uint32_t cdbLength, void* context) {
    return static_cast<EmulatedDevice*>(context)->Forward(cdb, cdbLength, devsim::Direction::None, nullptr, 0);
  }

  std::unique_ptr<devsim::Device> device_;
};

}  // namespace vstest
