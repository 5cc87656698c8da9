// The sensor monitor run as the administrator runs it, a script in the
// person's place: live grey and colour lines in the monitor's graph, and
// the graph's magnified pop-up opened and closed by double-clicks; the
// pictures hold the curves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e_paths.h"
#include "page_compare.h"
#include "platform/folders.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace sensor_monitor_e2e_test {

namespace fs = std::filesystem;
using e2etool::Rot13;

const std::string kTool = std::string(VX_STAGE_DIR) + "/bin/2200Tool";
const std::string kEnvironment =
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VX_UI VX_DELAY_SCALE=0.05 ";

const std::string kAdministrator = Rot13("QNAHS");

fs::path Shot(const fs::path& shots, const std::string& name) {
  if (!fs::is_directory(shots)) return {};
  for (const auto& e : fs::directory_iterator(shots))
    if (e.path().filename().string().find("-" + name + ".png") != std::string::npos)
      return e.path();
  return {};
}

// Pixels of the picture near the colour (0x00BBGGRR).
size_t Pixels(const fs::path& picture, uint32_t colour) {
  e2e::Image image;
  std::string error;
  if (!e2e::LoadPng(picture, &image, &error) || image.channels < 3) {
    ADD_FAILURE() << picture << ": " << error;
    return 0;
  }
  const int want[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
  size_t n = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      bool near = true;
      for (int c = 0; c < 3; ++c)
        near = near && std::abs(int(image.At(x, y, uint32_t(c))) - want[c]) < 40;
      n += near;
    }
  return n;
}

TEST(SensorMonitorE2e, GreyAndColourLinesShowLiveAndTheGraphOpensMagnified) {
  const fs::path shots = platform::VxHome() / "shots";
  const fs::path script = platform::VxHome() / "monitor.script";
  // The LEDs lit apart through the tool's own LED file: a grey line below
  // full scale, and each colour at a level of its own.
  const fs::path temp = platform::FolderPath(platform::Folder::Temp);
  fs::create_directories(temp);
  fs::permissions(temp, fs::perms::owner_all);
  std::string leds;
  for (const char* side : {"Front", "Back"})
    leds += std::string("LED ") + side + " Red\r\n80\r\nLED " + side + " Green\r\n200\r\nLED " +
            side + " Blue\r\n400\r\n";
  vxtest::WriteFile(temp / "ledAdjustment.txt", leds);
  vxtest::WriteFile(
      script,
      "wait Password\ntype 1019 " + kAdministrator +
          "\nclick 1\nwait 2200Tool\n"
          "click 1002\nwait RuvaTool\nclick 1039\nexpect 1023 200\n"
          "choose 1231 2\nclick 1009\nuntil 1016 F : Max\npause 300\nshot monitor_grey\n"
          "choose 1232 0\nuntil 1016 R : Max\npause 300\nshot monitor_colour\n"
          "dblclick 1001\nuntil 1088\npause 300\nshot graph_popup\ndblclick 1088\n"
          "wait RuvaTool\nclick 1009\nunchecked 1009\nclick 2\nwait 2200Tool\nkey Escape\n");
  std::string out;
  const int status =
      vxtest::RunCommand(kEnvironment + "'" + kTool + "' --script '" + script.string() +
                             "' --screenshots '" + shots.string() + "' 2>&1",
                         &out);
  ASSERT_EQ(status, 0) << out;
  const fs::path grey = Shot(shots, "monitor_grey"), colour = Shot(shots, "monitor_colour"),
                 popup = Shot(shots, "graph_popup");
  ASSERT_FALSE(grey.empty());
  ASSERT_FALSE(colour.empty());
  ASSERT_FALSE(popup.empty());
  // A curve across the graph is hundreds of pixels of its colour.
  EXPECT_GT(Pixels(grey, 0x00FFFF), 300u);
  EXPECT_GT(Pixels(colour, 0x0000FF), 300u);
  EXPECT_GT(Pixels(colour, 0x00FF00), 300u);
  EXPECT_GT(Pixels(colour, 0xFF0000), 300u);
  EXPECT_LT(Pixels(colour, 0x00FFFF), 100u);
  EXPECT_GT(Pixels(popup, 0x00FFFF), 500u);
}

}  // namespace sensor_monitor_e2e_test
