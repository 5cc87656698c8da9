// The service tool from login to shut-down on the emulated scanner: the
// top-level window by level, the tool log switch, the connect loop with no
// device, an arriving one and a ready one, and what the shut-down saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Scanner/Profile.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "test_support.h"
#include "ui/tests/rotated_codes.h"
#include "ui/CheckerResources.h"
#include "ui/Login.h"
#include "ui/Resources.h"
#include "ui/ToolApp.h"
#include "ui/PanelResources.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

namespace fs = std::filesystem;
using ui::DialogScript;

const std::string kService = tooltest::ServiceCode();
const std::string kChecker = tooltest::CheckerCode();
const std::string kFactory = tooltest::FactoryCode();
const std::string kAdministrator = tooltest::AdministratorCode();

// True only if the Scanner subkey opens and holds at least one value; a missing key and an empty
// one both count as not written.
bool ScannerSectionWritten() {
  platform::RegKey k;
  return platform::RegKey::Open(platform::Hive::CurrentUser, GetProfileKey() + "\\Scanner", false, k) ==
             platform::RegStatus::Ok &&
         !k.ValueNames().empty();
}

// The assertion ends only this helper: after a failed key press the calling script goes on to its
// next line.
void PressEscape(ui::WindowId w) { ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey("Escape"))); }

class StartUp : public ::testing::Test {
 protected:
  // The record of shown boxes outlives a test, so it is emptied here; otherwise a check that no
  // box was shown would also see those of the test before.
  void SetUp() override { ui::ClearMessageBoxes(); }
  // The log file is set outside the fixture and would stay set after the test, so the next test
  // would start with it.
  void TearDown() override { SetLogFile({}); }
  // An empty devices.conf leaves no device to be found. OneDevice writes a single entry instead,
  // and a test may call it while the connect window is open to stand for a scanner being plugged
  // in.
  static void NoDevices() { vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", ""); }
  static void OneDevice() {
    vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", "Image\\0000\n");
  }
};

TEST_F(StartUp, ACancelledLoginEndsWithoutTouchingTheScanner) {
  CRuvaToolApp app;
  // The first callable runs the program and gives the status, the second drives its windows.
  // InitInstance returns after the windows have closed, so a script has to close what it waits
  // for.
  const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcPassword, "password dialog");
    DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
  });
  EXPECT_EQ(status, kExitDone);
  EXPECT_EQ(app.GetUserLevel(), kLevelNone);
  // The empty name shows that no connection was made, and the missing section that the shut-down
  // saved nothing for a scanner that was never reached.
  EXPECT_EQ(app.GetScanner().GetConnectedName(), "");
  EXPECT_FALSE(ScannerSectionWritten());
}

// The factory level's whole tool is the factory dialog, the main window
// while it runs; keypad 9 ends the program.
TEST_F(StartUp, TheFactoryLevelGetsTheFactoryDialog) {
  // A code stored under General, Key logs in by itself, so the first window the script meets is
  // the level's own and no password dialog has to be answered.
  WriteProfileString("General", "Key", kFactory);
  CRuvaToolApp app;
  const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcLampStart, "factory dialog");
    EXPECT_EQ(ui::GetWindowText(w), "RuvaTool");
    EXPECT_EQ(ui::Application::Current()->mainWindow(), w);
    EXPECT_FALSE(ui::FindControl(w, kIdcCount));
    ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey("Numpad9")));
  });
  EXPECT_EQ(status, kExitDone);
  EXPECT_EQ(app.GetUserLevel(), kLevelFactory);
  // The main window was the dialog while it ran; it must be zero again once the dialog has closed,
  // or the application would keep the id of a window that is gone.
  EXPECT_EQ(app.mainWindow(), 0u);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(StartUp, ServiceAndAdministratorGetTheMainDialog) {
  // Both codes go through one script with a new application each time; only the administrator pass
  // enters the branch that opens the test page.
  for (const auto& [code, level] : {std::pair{kService, kLevelService}, std::pair{kAdministrator, kLevelAdministrator}}) {
    WriteProfileString("General", "Key", code);
    CRuvaToolApp app;
    // A ready scanner shows no connect window: the main dialog is the first.
    const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [&](DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdcInfo, "main dialog");
      EXPECT_EQ(ui::Application::Current()->mainWindow(), w);
      // The button exists at both levels, since Control finds it in both passes; the level decides
      // only whether it is visible.
      EXPECT_EQ(ui::IsWindowVisible(DialogScript::Control(w, kIdcTest)), level == kLevelAdministrator);
      if (level == kLevelAdministrator) {
        // The test page is built: Test(y) opens it.
        const ui::WindowId test = DialogScript::Control(w, kIdcTest);
        EXPECT_TRUE(ui::IsWindowEnabled(test));
        const ui::WindowId page = s.ClickOpening(test, kIdcTestInquiry, "test dialog");
        EXPECT_EQ(ui::GetWindowText(page), "Test");
        DialogScript::Click(DialogScript::Control(page, kIdcTestClose));
        // Completes the ClickOpening above. The page has to be closed first, because the click
        // that opened it is not over while the page is up.
        s.FinishOpened();
      }
      PressEscape(w);
    });
    EXPECT_EQ(status, kExitDone);
    EXPECT_EQ(app.GetUserLevel(), level);
  }
}

TEST_F(StartUp, TheLogSwitchDecidesWhetherTheOldLogGoes) {
  struct Case {
    bool set;
    int32_t value;
    bool logged;
  };
  // A missing value reads as 0, and any of the tested values other than 0 turns the log on. The -1
  // is stored as the unsigned 4294967295 and has to come back from GetLogSwitch as -1.
  const Case cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, -1, true}};
  const fs::path log = platform::FolderPath(platform::Folder::Temp) / kToolLogName;
  for (const Case& c : cases) {
    fs::create_directories(log.parent_path());
    vxtest::WriteFile(log, "old lines\r\n");
    platform::RegKey general;
    ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, GetProfileKey() + "\\General", true, general),
              platform::RegStatus::Ok);
    // Removes what the case before left, so that a case with set false really runs without the
    // value.
    general.DeleteValue("WRITELOG");
    if (c.set) general.SetDword("WRITELOG", static_cast<uint32_t>(c.value));
    WriteProfileString("General", "Key", kChecker);
    {
      // The inner block destroys the application before the log is read, so whatever it writes on
      // its way out is in the file by then.
      CRuvaToolApp app;
      DialogScript::Run([&] { return app.InitInstance(); }, [](DialogScript& s) {
        PressEscape(s.WaitForWindowWith(kIdcCheckStatus, "checker wizard"));
      });
      EXPECT_EQ(app.GetScanner().GetLogSwitch(), c.value);
    }
    // Lets go of the log before it is read here and overwritten by the next case.
    SetLogFile({});
    const std::string text = vxtest::ReadFile(log);
    if (c.logged) {
      // With the switch on, the old content has to go and the new log names the level; the login
      // code itself must not appear in it.
      EXPECT_EQ(text.find("old lines"), std::string::npos) << c.value;
      EXPECT_NE(text.find("User = CHECKER"), std::string::npos) << c.value;
      EXPECT_EQ(text.find(kChecker), std::string::npos) << c.value;
    } else {
      // With the switch off, the file must be the same to the byte, line ending included, so
      // neither deleted nor appended to.
      EXPECT_EQ(text, "old lines\r\n") << c.value;
    }
  }
}

TEST_F(StartUp, AKeyFileBesideTheProgramLogsInWithoutTheDialog) {
  vxtest::ScratchDir dir;
  // The code is followed by a line end, as an editor would leave it, and must still be accepted.
  vxtest::WriteFile(dir.path() / "2200tool.key", kAdministrator + "\n");
  // Replaces the mode the file was created with, so the result does not depend on the umask of the
  // process running the tests.
  fs::permissions(dir.path() / "2200tool.key", fs::perms::owner_read | fs::perms::owner_write);
  CRuvaToolApp app;
  // Has to come before InitInstance, because the key file is looked for in the folder of this
  // path. No file of the program's name needs to exist there.
  app.SetProgramPath(dir.path() / "2200Tool");
  const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [&](DialogScript& s) {
    PressEscape(s.WaitForWindowWith(kIdcInfo, "main dialog"));
  });
  EXPECT_EQ(status, kExitDone);
  EXPECT_EQ(app.GetUserLevel(), kLevelAdministrator);
}

TEST_F(StartUp, WithoutADeviceTheConfigWindowWaitsAndEscapeEndsSavingNothing) {
  NoDevices();
  WriteProfileString("General", "Key", kService);
  CRuvaToolApp app;
  const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcRescan, "connect dialog");
    EXPECT_EQ(ui::GetWindowText(w), "Config");
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcRescan)), "&Rescan");
    // CheckDialog returns one text for each problem, and each becomes its own failure, so a single
    // run reports them all.
    const std::vector<std::string> problems = ui::CheckDialog(w);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    // Rescanning with nothing there brings the window back.
    DialogScript::Click(DialogScript::Control(w, kIdcRescan));
    PressEscape(s.WaitForWindowWith(kIdcRescan, "connect dialog again"));
  });
  EXPECT_EQ(status, kExitDone);
  EXPECT_EQ(app.GetScanner().GetConnectedName(), "");
  EXPECT_FALSE(ScannerSectionWritten());
}

TEST_F(StartUp, ADeviceThatArrivesConnectsOnRescan) {
  NoDevices();
  WriteProfileString("General", "Key", kService);
  CRuvaToolApp app;
  const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcRescan, "connect dialog");
    // The device appears while the connect window is already open, so only the click on Rescan can
    // find it; the main dialog that follows shows that the loop has ended.
    OneDevice();
    DialogScript::Click(DialogScript::Control(w, kIdcRescan));
    PressEscape(s.WaitForWindowWith(kIdcInfo, "main dialog"));
  });
  EXPECT_EQ(status, kExitDone);
  EXPECT_EQ(app.GetScanner().GetConnectedName(), "STI\\TORVI VX-2200A USB");
}

}  // namespace
