// The roller message as the toolkit shows it: the dialog check of the ui
// layer, with the toolkit's Tab chain and a picture, finds nothing wrong.
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "EventPlugin.h"
#include "UserMessage.h"
#include "UserMessageMemory.h"
#include "test_support.h"
#include "ui/gui.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace {

// Pictures must not depend on a display.
const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

class StopGuiAtEnd : public ::testing::Environment {
 public:
  void TearDown() override { ui::StopGui(); }
};
[[maybe_unused]] ::testing::Environment* const kStopGui = ::testing::AddGlobalTestEnvironment(new StopGuiAtEnd);

TEST(RollerMessagePicture, TheShownMessagePassesTheDialogCheck) {
  ASSERT_TRUE(kOffscreen);
  ASSERT_TRUE(ui::StartGui());
  PluginAttach();
  SetCurrentUserChoice({});
  SetSharedDeviceName("VX-2200A");
  SetSharedArrivalFlag(1);
  SetSharedWarnCount(kDefaultWarnCount);
  SetSharedRollerCount(kDefaultWarnCount);
  SetSharedShowFlag(1);
  auto shown = std::async(std::launch::async, [] { return ShowRollerMessageIfDue(0); });
  const ui::WindowId window =
      ui::WaitForWindow([](ui::WindowId w) { return ui::GetWindowText(w) == "VX-2200A Attention!"; },
                        std::chrono::milliseconds(vxtest::kWaitMs));
  ASSERT_NE(window, 0u);
  vxtest::ScratchDir dir;
  const std::filesystem::path file = dir.path() / "message.png";
  EXPECT_EQ(ui::CheckDialog(window, file), std::vector<std::string>{});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
  // 245 x 138 dialog units of the 8-point dialog font.
  EXPECT_EQ(image.width, 368u);
  EXPECT_EQ(image.height, 224u);
  png_image_free(&image);
  // The Tab key goes from the box to OK.
  const std::vector<ui::WindowId> chain = ui::TabChain(window);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(ui::GetDlgCtrlID(chain[0]), kIdSuppressBox);
  EXPECT_EQ(ui::GetDlgCtrlID(chain[1]), ui::kIdOk);
  UserMessageShutDown();
  ASSERT_EQ(shown.wait_for(std::chrono::milliseconds(vxtest::kWaitMs)), std::future_status::ready);
  EXPECT_TRUE(shown.get());
  PluginDetach();
}

}  // namespace
