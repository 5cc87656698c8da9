// The model's virtual scanner made through the exports, on the emulated
// device, in a home of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "emulated_device_fixture.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "vscan/exports.h"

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

  vstest::EmulatedDevice device_;
  CTovVSRuva* scanner_ = nullptr;
};
