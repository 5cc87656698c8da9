// The model's virtual scanner on the emulated device, with its registry
// key "General" at hand and the scan-mode pages an adjustment depends on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/TovRegistry.h"
#include "ruva_device_fixture.h"

class RuvaAdjustTest : public RuvaOnDeviceTest {
 protected:
  void SetUp() override {
    RuvaOnDeviceTest::SetUp();
    ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, general_));
    SelectUnits();
  }
  void TearDown() override {
    CloseRegKey(general_);
    RuvaOnDeviceTest::TearDown();
  }
  void SetValue(const char* name, uint32_t value) { WriteRegDword(value, name, general_); }
  // Page 0x32: simplex or duplex.
  void SetReadControl(bool duplex) {
    Bytes page(20, 0);
    page[4] = 0x32;
    page[5] = 14;
    page[6] = duplex ? 2 : 0;
    ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, page), 0);
  }
  // Page 0x36 with the front's drop-out colour.
  void SetFilterControl(uint8_t frontDropOut) {
    Bytes page(20, 0);
    page[4] = 0x36;
    page[5] = 14;
    page[11] = frontDropOut;
    ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, page), 0);
  }
  // Both pages and the windows of the sides in use, at one resolution.
  void Windows(uint32_t resolution, uint32_t composition, bool duplex, uint8_t frontDropOut = 0) {
    SetReadControl(duplex);
    SetFilterControl(frontDropOut);
    SendWindow(0, resolution, composition);
    if (duplex) SendWindow(1, resolution, composition);
  }

  platform::RegKey general_;
};
