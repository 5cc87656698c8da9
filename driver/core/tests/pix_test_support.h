// A driver driven as an ISIS application drives it: every call goes
// through PixMain.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "kit/pixmsg.h"

namespace pixtest {

inline int32_t Send(PixInstance& inst, uint16_t msg, uint32_t value = 0, void* ptr = nullptr) {
  return PixMain(&inst, msg, value, ptr);
}

// Opens, initialises and starts a driver: the result of the start.
inline int32_t OpenAndStart(PixInstance& inst) {
  EXPECT_EQ(Send(inst, PIX_DRV_OPEN), 0);
  EXPECT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
  return Send(inst, PIX_DRV_SDRIVER);
}

inline void EndAndClose(PixInstance& inst) {
  EXPECT_EQ(Send(inst, PIX_DRV_EDRIVER), 0);
  EXPECT_EQ(Send(inst, PIX_DRV_CLOSE), 0);
}

// Writes a driver option into the driver's section of the settings.
inline void SetOption(const char* key, const char* value) {
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), key, value);
}

}  // namespace pixtest
