// The About box: its title carries the version that the program's file
// holds, and OK or Escape close it.
#include <gtest/gtest.h>

#include <string>

#include "platform/version.h"
#include "test_support.h"
#include "ui/AboutDlg.h"
#include "ui/Resources.h"
#include "ui/testing.h"

// This test program carries a version of its own, as the tool does.
VX_VERSION_RESOURCE("040904b0", VX_VERSION_VALUE("040904b0", "FileVersion", "7.4.21"));

namespace {

using ui::DialogScript;

TEST(AboutDialog, TheTitleEndsWithTheFilesVersionAndTheTemplateIsSound) {
  CAboutDlg dialog;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcAboutTitle, "About box");
    EXPECT_EQ(ui::GetWindowText(w), "2200Tool");
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcAboutTitle)), "Service Tool for VX-2200A 7.4.21");
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    ui::PressKey(w, *ui::ParseKey("Enter"));
  });
  EXPECT_EQ(result, ui::kIdOk);
}

TEST(AboutDialog, EscapeClosesIt) {
  CAboutDlg dialog;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcAboutTitle, "About box");
    ui::PressKey(w, *ui::ParseKey("Escape"));
  });
  EXPECT_EQ(result, ui::kIdCancel);
}

}  // namespace
