// Helpers of the device command tests: the emulated scanner behind
// "STI - 0000", and a record of the commands that reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../../model/tests/model_test_support.h"
#include "core/StiPassthrough.h"
#include "devsim/device.h"
#include "log_test_support.h"
#include "platform/keystate.h"
#include "sti/escape.h"
#include "sti/sti.h"

namespace devtest {

using modeltest::Thrown;

// One command as the transport handed it to the device.
struct SentCommand {
  std::vector<uint8_t> cdb;
  std::vector<uint8_t> data;  // of a command that sends data
};

inline std::vector<SentCommand>* g_sent = nullptr;

inline uint32_t Little32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Every command escape is noted in `sent` before the device runs it.
inline sti::Result Sent(sti::Device& device, uint32_t code, void* in, uint32_t inLength,
                        void* out, uint32_t outLength, uint32_t* returned) {
  if (g_sent && code == sti::kEscapeCommand && in && inLength >= sti::kFlatHeaderSize) {
    const auto* header = static_cast<const uint8_t*>(in);
    const uint16_t cdbLength =
        static_cast<uint16_t>(header[sti::kFlatCdbLengthOffset] |
                              header[sti::kFlatCdbLengthOffset + 1] << 8);
    SentCommand c;
    c.cdb.assign(header + sti::kFlatCdbOffset,
                 header + sti::kFlatCdbOffset + std::min<size_t>(cdbLength, sti::kFlatCdbCapacity));
    if (Little32(header + sti::kFlatDirectionOffset) == sti::kDirectionToDevice)
      c.data.assign(header + sti::kFlatHeaderSize, header + inLength);
    g_sent->push_back(std::move(c));
  }
  return device.Escape(code, in, inLength, out, outLength, returned);
}

inline void RecordCommands(std::vector<SentCommand>* sent) {
  g_sent = sent;
  ScsiIoTypeSTI::SetEscapeFunction(sent ? ScsiIoTypeSTI::EscapeFunction(Sent) : nullptr);
}

// Every case starts with the keys up, no escape filter and a device
// without faults.
class DeviceTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    Reset();
  }
  void TearDown() override {
    if (emulator_)
      for (devsim::Fault f : {devsim::Fault::NotReady, devsim::Fault::NoPaper,
                              devsim::Fault::Disconnect})
        emulator_->Emulator().ClearFault(f);
    emulator_.reset();
    Reset();
    LogTest::TearDown();
  }
  static void Reset() {
    platform::SetKeyDown(platform::Key::Control, false);
    RecordCommands(nullptr);
  }
  // The emulated device behind "STI - 0000", for faults.
  devsim::Device& Emulator() {
    if (!emulator_) emulator_ = sti::Device::Create(sti::kDefaultInternalName);
    return emulator_->Emulator();
  }

 private:
  std::unique_ptr<sti::Device> emulator_;
};

// A window of one side at 300 dpi grey over the whole sensor width, as the
// device lays it out (`length` in 1/1200 inch).
inline std::vector<uint8_t> RawWindowBlock(uint8_t id, uint32_t length, uint8_t bits = 8) {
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
  b[34] = bits;
  return b;
}

// Sets both sides' windows of `length` straight on the device and starts a
// duplex scan of them.
template <class Driver>
void StartRawDuplexScan(Driver& driver, uint32_t length) {
  for (uint8_t id : {0, 1}) {
    const std::vector<uint8_t> w = RawWindowBlock(id, length);
    const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, uint8_t(w.size()), 0};
    driver.ExecWriteRaw(setWindow, w.data(), static_cast<uint32_t>(w.size()));
  }
  const uint8_t windows[2] = {0, 1};
  const uint8_t scan[6] = {0x1B, 0, 0, 0, 2, 0};
  driver.ExecWriteRaw(scan, windows, 2);
}

}  // namespace devtest
