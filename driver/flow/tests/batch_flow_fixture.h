// The model driver on the emulated scanner, as the batch and page set-up
// tests drive it: commands go straight to the device and every one is
// recorded with its data.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "core/ScanDataBuffer.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"

namespace flowtest {

using Bytes = std::vector<uint8_t>;
using devtest::SentCommand;
using modeltest::Thrown;

// Operation codes as the device sees them.
inline constexpr uint8_t kTestUnitReady = 0x00, kInquiry = 0x12, kModeSelect = 0x15,
                         kSetWindow = 0x24, kObjectPosition = 0x31, kDefineScanMode = 0xD6,
                         kScan = 0x1B, kStopBatch = 0xD8, kRequestSense = 0x03,
                         kRead = 0x28;

class BatchFlowTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ForgetModelInquiry();
    driver_ = std::make_unique<RuvaDriverC>();
    RuvaDriverC& d = *driver_;
    d.NewDriver();
    bypass_ = std::make_unique<BypassScope>(&d);
    d.Device().Open("STI - 0000");
    // Straight to the device: the emulator is the oracle of what was sent.
    d.Members()->UsedVirtualScanner = 0;
    Emulator().SetFeederSource("generate:3");
    SetLong(d.TagAutoSize, 1);
    SetLong(d.ScanAhead, 0);
    d.ManualFeedEx.SetLong(0, 0);
    SetLong(d.Gamma, 0);
    // From the feeder: a set-up whose sheet is fed is not fed again.
    SetLong(d.DocumentPlace, 2);
    d.SamplesPerPixel.SetLong(0, 1);
    d.BitsPerSample.SetLong(0, 8);
    d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(300));
    d.YResolution.SDKTagRatC::SetRat(0, SDKRatC(300));
    devtest::RecordCommands(&sent);
  }
  void TearDown() override {
    devtest::RecordCommands(nullptr);
    bypass_.reset();
    driver_.reset();
    ForgetModelInquiry();
    DeviceTest::TearDown();
  }

  RuvaDriverC& D() { return *driver_; }
  DriverMembersC& M() { return *driver_->Members(); }
  static void SetLong(SDKTagLongC& tag, long v) { tag.SDKTagLongC::SetLong(0, v); }

  // The batch scans both sides: the page set-up takes the duplex byte from
  // TagReadPage.
  void SetDuplex(bool duplex) { D().TagReadPage.SetLongValue(0, duplex ? 2 : 0); }

  // The operation codes sent, in order, without the inquiries, sense
  // requests and panel reads that the driver's caches and checks add where
  // they need them.
  std::vector<uint8_t> Opcodes() const {
    std::vector<uint8_t> codes;
    for (const SentCommand& c : sent) {
      const uint8_t code = c.cdb.empty() ? 0xFF : c.cdb[0];
      if (code == kInquiry || code == kRequestSense || code == kRead) continue;
      // DEFINE SCAN MODE goes out once per page of the mode: one entry.
      if (code == kDefineScanMode && !codes.empty() && codes.back() == code) continue;
      codes.push_back(code);
    }
    return codes;
  }
  size_t Count(uint8_t opcode) const {
    const std::vector<uint8_t> codes = Opcodes();
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), opcode));
  }
  std::vector<const SentCommand*> Sent(uint8_t opcode) const {
    std::vector<const SentCommand*> found;
    for (const SentCommand& c : sent)
      if (!c.cdb.empty() && c.cdb[0] == opcode) found.push_back(&c);
    return found;
  }
  // Whether the device delivers image data for the scan just started.
  bool DeliversData() {
    Bytes chunk(4096);
    int error = 0;
    return D().ReadImageData(chunk.data(), static_cast<uint32_t>(chunk.size()), &error) == 0;
  }
  bool State(uint16_t mask) const { return driver_->ScannerStateFlag(mask); }

  std::vector<SentCommand> sent;

 private:
  std::unique_ptr<RuvaDriverC> driver_;
  std::unique_ptr<BypassScope> bypass_;
};

}  // namespace flowtest
