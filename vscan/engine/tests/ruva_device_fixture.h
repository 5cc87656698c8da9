// The model's virtual scanner made through the exports, on the emulated
// device, in a home of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emulated_device_fixture.h"
#include "engine/TovCdbData.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "vscan/exports.h"

// Runs the model's scanner against an emulated device through the exported functions, as a driver
// would. SetUp opens the device, creates the scanner and then hands over the device's callbacks;
// scanner_ is the library's own object, valid until TearDown destroys it. Tests choose the units
// before they send windows.
class RuvaOnDeviceTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    std::string error;
    ASSERT_TRUE(device_.Open(&error)) << error;
    ASSERT_EQ(CreateVirtualScan(), 1);
    const VirtualScanInfo info = device_.Info();
    ASSERT_EQ(SetDriverInformation(&info), 1);
    scanner_ = GetVirtualScanner();
    ASSERT_NE(scanner_, nullptr);
  }
  void TearDown() override {
    DestroyVirtualScan();
    OwnHomeTest::TearDown();
  }

  using Bytes = std::vector<uint8_t>;
  using W = CTovWindowData;

  int Write(const Bytes& cdb, Bytes data) {
    return ExecWrite(cdb.data(), data.data(), static_cast<uint32_t>(data.size()));
  }
  // Window units of 1/1200 inch.
  void SelectUnits() {
    // The divisor 1200 is sent high byte first, as 0x04 and 0xB0.
    ASSERT_EQ(Write({0x15, 0x10, 0, 0, 12, 0}, {0, 0, 0, 0, 0x03, 0x06, 0, 0, 1200 >> 8, 1200 & 0xFF, 0, 0}), 0);
  }
  // A window of 8 x 11 inches at one resolution both ways.
  void SendWindow(uint8_t id, uint32_t resolution, uint32_t composition) {
    // 8 header bytes and the 44 of the descriptor, as byte 7 states, make 52.
    Bytes bytes(52, 0);
    bytes[7] = 44;
    W w;
    ASSERT_TRUE(w.Copy(bytes.data(), bytes.size()));
    w.SetDataContent(W::WindowIdentifier, id);
    w.SetDataContent(W::XAxisResolution, resolution);
    w.SetDataContent(W::YAxisResolution, resolution);
    w.SetDataContent(W::WindowWidth, 1200 * 8);
    w.SetDataContent(W::Length, 1200 * 11);
    w.SetDataContent(W::ImageComposition, composition);
    // Colour takes 8 bits for each of three samples, 24 in all.
    w.SetDataContent(W::BitsPerPixel, composition == W::kCompositionColor ? 24 : 8);
    ASSERT_EQ(Write({0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, Bytes(w.Bytes().begin(), w.Bytes().end())), 0);
  }

  vstest::EmulatedDevice device_;
  CTovVSRuva* scanner_ = nullptr;
};
