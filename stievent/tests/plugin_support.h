// Helpers of the plug-in's tests: the emulated scanner opened as the event
// service hands it over, its counter page, and the plug-in's state around
// each case.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "EventPlugin.h"
#include "StiScsi.h"
#include "devsim/device.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "sti/sti.h"

namespace plugintest {

// The delay scale of one test.
class DelayScale {
 public:
  explicit DelayScale(double scale) : old_(platform::DelayScale()) { platform::SetDelayScale(scale); }
  ~DelayScale() { platform::SetDelayScale(old_); }

 private:
  double old_;
};

// The debug lines written while it lives.
class DebugLines {
 public:
  DebugLines() {
    platform::SetDebugOutputSink([this](std::string_view text) {
      std::lock_guard<std::mutex> guard(m_);
      std::string line(text);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines_.push_back(line);
    });
  }
  ~DebugLines() { platform::SetDebugOutputSink({}); }
  size_t Count(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }
  bool Saw(const std::string& line) { return Count(line) > 0; }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Writes the counter page's total, roller base and reset time, keeping the
// rest as the device has it.
inline void SetCounters(sti::Device& device, uint32_t total, uint32_t base, uint32_t resetTime) {
  static const uint8_t kRead[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  static const uint8_t kSend[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  std::vector<uint8_t> page(128);
  devsim::Device& emulator = device.Emulator();
  ASSERT_EQ(emulator.Execute(kRead, 10, devsim::Direction::FromDevice, page.data(), page.size()).status,
            devsim::Status::Good);
  PutBe32(&page[4], total);
  PutBe32(&page[68], base);
  PutBe32(&page[72], resetTime);
  ASSERT_EQ(emulator.Execute(kSend, 10, devsim::Direction::ToDevice, page.data(), page.size()).status,
            devsim::Status::Good);
}

// A case with the plug-in loaded and the default scanner open.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PluginAttach();
    device_ = sti::Device::Create(sti::kDefaultInternalName);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    device_.reset();
    PluginDetach();
  }
  std::unique_ptr<sti::Device> device_;
};

}  // namespace plugintest
