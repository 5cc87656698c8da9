// The adjustment engine on the emulated device, measured as an engineer
// checks an adjustment: a dark (255) and a light (254) scan at the values
// the adjustment left, per side and colour plane, beside the gain, offset
// and LED values the settings record holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "Scanner/Scanner.h"
#include "platform/folders.h"
#include "scanner_fixture.h"
#include "test_support.h"

namespace tooltest {

inline constexpr uint32_t kFullScale = 4095;

// One side of one colour plane (grey: plane 0 only).
struct PlaneMeasure {
  uint32_t leastDark = 0;          // smallest sample of the dark scan
  uint32_t mostLightLessDark = 0;  // largest light sample less its pixel's dark
  uint32_t mostLight = 0;          // largest sample of the light scan
  uint32_t saturated = 0;          // light samples at full scale
};

struct Measurement {
  int planes = 1;
  PlaneMeasure side[2][3];  // [front, back][plane]
  // What the settings record held when measured.
  uint8_t gain[2] = {}, offset[2] = {};
  uint16_t led[2][3] = {};
};

inline std::ostream& operator<<(std::ostream& os, const Measurement& m) {
  for (int s = 0; s < 2; ++s) {
    os << (s ? " back" : "front") << ": gain " << int(m.gain[s]) << " offset " << int(m.offset[s]) << " LED ("
       << m.led[s][0] << ", " << m.led[s][1] << ", " << m.led[s][2] << ")";
    for (int p = 0; p < m.planes; ++p) {
      const PlaneMeasure& q = m.side[s][p];
      os << " [dark " << q.leastDark << " white " << q.mostLightLessDark << " raw " << q.mostLight << " sat "
         << q.saturated << "]";
    }
    os << "\n";
  }
  return os;
}

// Scans dark and light with the scanner's gains, offsets and LEDs as they
// stand (the window fields change; the adjustment values do not).
inline Measurement MeasureAsEngineer(CScanner& s) {
  Measurement m;
  m.planes = s.samplesPerPixel == 3 ? 3 : 1;
  for (int side = 0; side < 2; ++side) {
    m.gain[side] = s.gain[kEntryCurrent].b[side];
    m.offset[side] = s.offset[kEntryCurrent].b[side];
    for (int c = 0; c < 3; ++c) m.led[side][c] = s.group[side ? kGroupCurrentBack : kGroupCurrentFront].w[c];
  }
  CSumBuf dark, light;
  s.scanCode = kWindowDark;
  s.ScanRawLines(dark);
  s.scanCode = kWindowLight;
  s.ScanRawLines(light);
  EXPECT_EQ(dark.GetSize(), light.GetSize());
  const int sides = s.duplex ? 2 : 1;
  const int per = light.GetSize() / (m.planes * sides);
  for (int p = 0; p < m.planes; ++p)
    for (int side = 0; side < sides; ++side) {
      PlaneMeasure& q = m.side[side][p];
      q.leastDark = kFullScale;
      const int base = (p * sides + side) * per;
      for (int i = base; i < base + per; ++i) {
        q.leastDark = std::min(q.leastDark, dark[i]);
        q.mostLight = std::max(q.mostLight, light[i]);
        if (light[i] > dark[i]) q.mostLightLessDark = std::max(q.mostLightLessDark, light[i] - dark[i]);
        if (light[i] >= kFullScale) ++q.saturated;
      }
    }
  return m;
}

// A scanner on the emulator that devices.conf describes with `keys`,
// connected with its profile loaded, the tool log written to a scratch
// file.
class AdjustOnTheDevice : public ::testing::Test {
 protected:
  void Connect(const std::string& keys = "") {
    vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                      std::string(sti::kDefaultInternalName) + " " + keys + "\n");
    SetLogFile(log_.path() / "RuvaTool.log");
    scanner_.LoadProfileOptions();
    ASSERT_EQ(scanner_.AddDeviceAndConnect(kStiName), 1);
    scanner_.TakeSent();
  }
  void TearDown() override {
    scanner_.Close();
    SetLogFile({});
  }
  std::string Log() { return vxtest::ReadFile(log_.path() / "RuvaTool.log"); }

  vxtest::ScratchDir log_;
  RecordingScanner scanner_;
};

}  // namespace tooltest
