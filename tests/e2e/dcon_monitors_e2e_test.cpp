// The drive-controller check and the monitors run as a service person runs
// them at the administrator's level, a script in the person's place: the
// motors and LEDs switched, the ultrasonic sensor watched, the feed
// sensor's value written and the AD channels watched, each pictured.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "service_tool_run.h"

namespace dcon_monitors_e2e_test {

namespace fs = std::filesystem;

using e2etool::kAdministrator;
using e2etool::Login;
using e2etool::Outcome;
using e2etool::ShotTaken;

Outcome RunTool(const std::string& script, const fs::path& shots) {
  return e2etool::RunToolScript(script, "VX_DELAY_SCALE=0.05",
                                e2etool::ScreenshotsArgument(shots));
}

// The buttons name what they will do next; the LED boxes stay down while on.
TEST(DconMonitorsE2e, DconCheckStartsAndStopsTheMotorsAndSwitchesTheLeds) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r =
      RunTool(Login(kAdministrator) +
                  "click 1003\nwait Dcon Check\nshown 1401\n"
                  "choose 1188 2\nclick 1020\nexpect 1020 &Stop\n"
                  "click 1030\nexpect 1030 S&top\n"
                  "click 1121\nclick 1123\nchecked 1121\nchecked 1123\nunchecked 1124\n"
                  "shot dcon\n"
                  "click 1020\nexpect 1020 &Start\nclick 1030\nexpect 1030 S&tart\n"
                  "click 8\nwait 2200Tool\nkey Escape\n",
              shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "dcon"));
}

// The sound sensor's level settles near BAh: its edit shows a B first.
TEST(DconMonitorsE2e, TheAnalogFrameShowsTheUltrasonicSensor) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r =
      RunTool(Login(kAdministrator) +
                  "click 1003\nwait Dcon Check\nclick 1901\nwait Analog\nexpect 1234 USS\n"
                  "until 1270 B\nshot analog\nclick 8\nwait Dcon Check\nclick 8\nwait 2200Tool\n"
                  "key Escape\n",
              shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "analog"));
}

// 300 is written as 255; Escape leaves the value as it was.
TEST(DconMonitorsE2e, TheFeedSensorAdjustmentWritesAtMost255) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r =
      RunTool(Login(kAdministrator) +
                  "click 1003\nwait Dcon Check\nclick 1401\nwait Feed Sensor Adjustment\n"
                  "type 1212 300\nclick 2\nexpect 1212 255\nshot feed-sensor\nclick 1\n"
                  "wait Dcon Check\nclick 1401\nwait Feed Sensor Adjustment\nexpect 1212 255\n"
                  "type 1212 17\nkey Escape\nwait Dcon Check\n"
                  "click 1401\nwait Feed Sensor Adjustment\nexpect 1212 255\nclick 1\n"
                  "wait Dcon Check\nclick 8\nwait 2200Tool\nkey Escape\n",
              shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "feed_sensor"));
}

TEST(DconMonitorsE2e, TheAdMonitorShowsTheChannelsAndSwitchesTheMonitorMode) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r =
      RunTool(Login(kAdministrator) +
                  "click 1026\nwait AD Converter Moniter\nexpect 1037 1\nuntil 1105 h\n"
                  "type 1037 4\nclick 1118\nchecked 1118\nshot adcon\nclick 1118\nunchecked 1118\n"
                  "click 8\nwait 2200Tool\n"
                  "click 1026\nwait AD Converter Moniter\nexpect 1037 4\nclick 8\nwait 2200Tool\n"
                  "key Escape\n",
              shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "adcon"));
}

}  // namespace dcon_monitors_e2e_test
