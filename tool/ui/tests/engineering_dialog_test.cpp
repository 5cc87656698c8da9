// The engineering settings dialog, opened from the main dialog on the
// emulated scanner: the settings record shown and applied, the adjustments
// and the connection check in the progress dialog, the raw test scan to a
// TIFF file and the shading-sheet test scan with the dialog's choices.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "sti/sti.h"
#include "tests/adjust_fixture.h"
#include "test_support.h"
#include "ui/HollenSettingDlg.h"
#include "ui/Login.h"
#include "ui/MainDialog.h"
#include "ui/Resources.h"
#include "ui/ScanningDlg.h"
#include "ui/application.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace engineering_dialog_test {

namespace fs = std::filesystem;
using tooltest::Sent;
using ui::DialogScript;

// ConnectCheck passes this through LocString before comparing, so the expected text goes through
// the same lookup by key. The line break and the space after it are part of that key.
const char* const kBackText = "Back Image sensor connect check error.\n Please check connector and sensor glass.";

// Counts the SCSI SCAN commands (operation code 0x1B) by adding each comparison as 0 or 1. It
// reads the first byte unchecked, so every recorded command must have at least one.
int Scans(const std::vector<Sent>& sent) {
  int n = 0;
  for (const Sent& s : sent) n += s.cdb[0] == 0x1B;
  return n;
}

// Each test calls Connect itself, because the device it needs can differ; it then fills the record
// and does its work inside Open.
class EngineeringDialog : public tooltest::AdjustOnTheDevice {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    ui::ClearFileDialogs();
    previous_ = fs::current_path();
    // A file that is written under a relative path now lands in this test's own directory.
    fs::current_path(work_.path());
  }
  void TearDown() override {
    tooltest::AdjustOnTheDevice::TearDown();
    // The working directory and the environment belong to the whole process, so without this the
    // next test would inherit them. The directory is left here, while work_ still exists: members
    // are destroyed only after TearDown.
    fs::current_path(previous_);
    ::unsetenv("VX_FEEDER");
    ui::ClearFileDialogs();
  }
  // The main dialog at the administrator's level; its Test Scan button
  // opens the dialog, on which `script` acts before it is closed with
  // Cancel (unless the script closed it).
  void Open(const std::function<void(DialogScript&, ui::WindowId)>& script) {
    MainJobs jobs;
    // The dialog is built afresh on each click and runs modally inside the main dialog's click
    // handler, so the main dialog's RunModal cannot return until this one has.
    jobs.dialogs[kIdcTestScan] = [this] {
      CHollenSettingDlg dialog(scanner_);
      dialog.RunModal(app_.mainWindow());
    };
    CRuvaToolDlg main(scanner_, kLevelAdministrator, std::move(jobs));
    DialogScript::Run([&] { return static_cast<int32_t>(main.RunModal()); },
                      [&](DialogScript& s) {
                        const ui::WindowId m = s.WaitForWindowWith(kIdcInfo, "main dialog");
                        // The engineering dialog is recognised by a control of its own,
                        // kIdcHollenTestScan2; if that control moves to another dialog, this wait
                        // has to change with it.
                        const ui::WindowId w = s.ClickOpening(DialogScript::Control(m, kIdcTestScan),
                                                              kIdcHollenTestScan2, "engineering settings");
                        script(s, w);
                        // A script that clicked OK leaves a window that is gone, hidden or on its
                        // way out, and a second click must not reach it. IsWindow comes first so
                        // that the other two questions are asked of an existing window.
                        if (ui::IsWindow(w) && ui::IsWindowVisible(w) && !ui::IsDialogEnding(w))
                          DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
                        // The inner dialog is dealt with before Escape goes to the main one, since
                        // the main dialog is still inside the click that opened it.
                        s.FinishOpened();
                        ui::PressKey(m, *ui::ParseKey("Escape"));
                      });
  }
  static void Click(ui::WindowId w, int id) { DialogScript::Click(DialogScript::Control(w, id)); }
  static void Choose(ui::WindowId w, int id, int index) { DialogScript::Choose(DialogScript::Control(w, id), index); }
  static int Chosen(ui::WindowId w, int id) { return ui::GetCurSel(DialogScript::Control(w, id)); }
  static bool Checked(ui::WindowId w, int id) { return ui::GetCheck(DialogScript::Control(w, id)) == 1; }
  void SetProfile(const char* key, int32_t value) {
    // A scanner that reports no section of its own gets the value under kScannerSection.
    const std::string section = scanner_.ProfileSection().empty() ? kScannerSection : scanner_.ProfileSection();
    WriteProfileInt(section, key, value);
  }
  // A record that differs from every choice the tests make.
  void Record(int32_t composition, uint16_t resolution, uint8_t source, int32_t duplex) {
    scanner_.composition = composition;
    // Samples follow the composition: 5 is colour with three samples per pixel, and the other
    // value used here, 2, is grey with one.
    scanner_.samplesPerPixel = composition == 5 ? 3 : 1;
    scanner_.xResolution = resolution;
    scanner_.windowMode = source;
    scanner_.duplex = duplex;
    // These three are nonzero on purpose: OK has to clear them to 0 and Cancel has to leave them,
    // and either would go unnoticed if they started at 0.
    scanner_.frontDropOutColor = 2;
    scanner_.frontEmphasisColor = 3;
    scanner_.frontEmbossFlag = 1;
  }
  // The connection check with the device that `keys` describe: the scans
  // it made and the box it showed (none for null).
  void ConnectCheck(const char* keys, const char* box, int scans);
  // Opened on first use and kept for the fixture's life, so a fault is injected and cleared
  // through the same handle.
  devsim::Device& Emulator() {
    if (!peer_) peer_ = sti::Device::Create(sti::kDefaultInternalName);
    return peer_->Emulator();
  }
  vxtest::ScratchDir work_;
  fs::path previous_;
  std::unique_ptr<sti::Device> peer_;
  ui::Application app_{"2200ATool"};
};

TEST_F(EngineeringDialog, ItOpensSoundShowingTheRecordsColourResolutionAndSides) {
  Connect();
  struct Case {
    int32_t composition;
    uint16_t resolution;
    uint8_t source;
    int32_t duplex;
    // The last two are list positions, not values: resolution 0 to 3 stands for 100, 200, 300 and
    // 600, and sides 0 is Duplex while 1 is Simplex, the reverse of the record's duplex field.
    int colourShown, resolutionShown, sidesShown;
    bool sidesEnabled;
    int32_t duplexAfter;
  };
  // 200 dpi shows position 1 and 600 shows position 3. 150 is not in the list and falls back to
  // position 0, which is 100. With source 32 the sides list is disabled, stands at Duplex, and the
  // record's duplex goes from 1 to 0.
  const Case cases[] = {
      {5, 200, 16, 1, kIdcHollenColor, 1, 0, true, 1},  {2, 300, 16, 0, kIdcHollenGray, 2, 1, true, 0},
      {2, 600, 16, 0, kIdcHollenGray, 3, 1, true, 0},   {5, 150, 16, 0, kIdcHollenColor, 0, 1, true, 0},
      {2, 100, 32, 1, kIdcHollenGray, 0, 0, false, 0},
  };
  // The title and the layout check do not depend on the record, so they run for the first case
  // only.
  bool checked = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.composition) + " " + std::to_string(c.resolution) + " " + std::to_string(c.source));
    Record(c.composition, c.resolution, c.source, c.duplex);
    Open([&](DialogScript& s, ui::WindowId w) {
      if (!checked) {
        EXPECT_EQ(ui::GetWindowText(w), "Hollen Setting");
        for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
        checked = true;
      }
      EXPECT_TRUE(Checked(w, c.colourShown));
      EXPECT_FALSE(Checked(w, c.colourShown == kIdcHollenColor ? kIdcHollenGray : kIdcHollenColor));
      EXPECT_EQ(DialogScript::Items(DialogScript::Control(w, kIdcHollenResolution)),
                (std::vector<std::string>{"100", "200", "300", "600"}));
      EXPECT_EQ(Chosen(w, kIdcHollenResolution), c.resolutionShown);
      EXPECT_EQ(DialogScript::Items(DialogScript::Control(w, kIdcHollenSides)),
                (std::vector<std::string>{"Duplex", "Simplex"}));
      EXPECT_EQ(Chosen(w, kIdcHollenSides), c.sidesShown);
      EXPECT_EQ(ui::IsWindowEnabled(DialogScript::Control(w, kIdcHollenSides)), c.sidesEnabled);
      // Record set a drop-out colour and an emphasis colour, yet the dialog opens with this choice
      // checked.
      EXPECT_TRUE(Checked(w, kIdcHollenNoOption));
      EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcHollenAnapro)));
      EXPECT_TRUE(s.NewBoxes().empty());
    });
    // Duplex can change without OK: in the last case opening the dialog is enough to turn 1 into
    // 0, although it is cancelled.
    EXPECT_EQ(scanner_.duplex, c.duplexAfter);
    // Cancel applied nothing.
    EXPECT_EQ(scanner_.composition, c.composition);
    EXPECT_EQ(scanner_.windowMode, c.source);
    EXPECT_EQ(scanner_.frontDropOutColor, 2);
  }
}

TEST_F(EngineeringDialog, OkAppliesTheChoicesToTheSettingsRecord) {
  Connect();
  // The first three are what the script picks, the rest what the record must hold afterwards. In
  // the first case grey gives composition 2 with one sample, position 2 gives 300 dpi, and sides 0
  // gives duplex 1.
  struct Case {
    int colour, resolution, sides;
    int32_t composition;
    uint16_t samples, xResolution;
    int32_t duplex;
  };
  const Case cases[] = {
      {kIdcHollenGray, 2, 0, 2, 1, 300, 1},
      {kIdcHollenColor, 0, 1, 5, 3, 100, 0},
      {kIdcHollenGray, 3, 1, 2, 1, 600, 0},
      {kIdcHollenColor, 1, 0, 5, 3, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xResolution);
    // The record starts with the opposite composition and sides and with 150 dpi, which no case
    // expects, so a value that was simply left alone cannot pass.
    Record(c.composition == 5 ? 2 : 5, 150, 16, 1 - c.duplex);
    Open([&](DialogScript&, ui::WindowId w) {
      Click(w, c.colour);
      Choose(w, kIdcHollenResolution, c.resolution);
      Choose(w, kIdcHollenSides, c.sides);
      // OK ends the dialog, so Open does not click Cancel after this script.
      Click(w, ui::kIdOk);
    });
    EXPECT_EQ(scanner_.windowMode, 16);
    EXPECT_EQ(scanner_.composition, c.composition);
    EXPECT_EQ(scanner_.samplesPerPixel, c.samples);
    EXPECT_EQ(scanner_.xResolution, c.xResolution);
    EXPECT_EQ(scanner_.duplex, c.duplex);
    EXPECT_EQ(scanner_.frontDropOutColor, 0);
    EXPECT_EQ(scanner_.frontEmphasisColor, 0);
    EXPECT_EQ(scanner_.frontEmbossFlag, 0);
  }
}

// The connection check runs in the progress dialog with the record as it
// was: the choices made are not applied, and the check leaves it as it
// found it. A dead channel is said in the progress dialog's box.
void EngineeringDialog::ConnectCheck(const char* keys, const char* box, int scans) {
  Connect(keys);
  Record(5, 200, 16, 1);
  // The whole record is copied, so the byte comparison at the end also covers fields that this
  // test never names.
  const tagSETTING before = scanner_.Record();
  Open([&](DialogScript& s, ui::WindowId w) {
    // Grey, 600 dpi and simplex all differ from the recorded colour, 200 dpi and duplex; if the
    // check applied them, the comparison below would fail.
    Click(w, kIdcHollenGray);
    Choose(w, kIdcHollenResolution, 3);
    Choose(w, kIdcHollenSides, 1);
    // Empties the list of sent commands, so that the count covers the check alone.
    scanner_.TakeSent();
    Click(w, kIdcHollenConnectCheck);
    EXPECT_EQ(Scans(scanner_.TakeSent()), scans);
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    if (!box) {
      EXPECT_TRUE(boxes.empty());
    } else {
      // A failed ASSERT leaves only this lambda; Open still goes on to close both dialogs.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, LocString(box));
    }
    EXPECT_EQ(std::memcmp(&before, &scanner_.Record(), sizeof before), 0);
  });
}

TEST_F(EngineeringDialog, ConnectCheckRunsWithoutApplying) { ConnectCheck("", nullptr, 2); }

TEST_F(EngineeringDialog, ConnectCheckShowsADeadChannelInTheProgressDialogsBox) {
  // One scan is expected here against two on a sound device: the check goes no further once the
  // dead channel is found.
  ConnectCheck("deadchannel=back:green", kBackText, 1);
}

TEST_F(EngineeringDialog, DuplexRefusesTheTestScanAndKeepsWhatApplySet) {
  Connect();
  Record(5, 200, 16, 0);
  Open([&](DialogScript& s, ui::WindowId w) {
    Click(w, kIdcHollenGray);
    // Position 0 is Duplex, while the record says simplex, so the refusal must come from the
    // choice on the screen.
    Choose(w, kIdcHollenSides, 0);
    scanner_.TakeSent();
    Click(w, kIdcHollenTestScan);
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Duplex is not support");
    EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::Ok);
    // The refusal comes before the file dialog and before any scan command.
    EXPECT_TRUE(ui::ShownFileDialogs().empty());
    EXPECT_EQ(Scans(scanner_.TakeSent()), 0);
  });
  // The choices were applied before the refusal, and neither the refusal nor the later Cancel
  // takes them back.
  EXPECT_EQ(scanner_.duplex, 1);
  EXPECT_EQ(scanner_.composition, 2);
}

// Returns 0 when the file cannot be opened and then leaves width untouched, so the caller must
// initialise it. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a
// value.
uint16_t TiffBits(const fs::path& p, uint32_t* width) {
  TIFF* t = TIFFOpen(p.c_str(), "r");
  EXPECT_NE(t, nullptr) << p;
  if (!t) return 0;
  uint16_t bits = 0;
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFClose(t);
  return bits;
}

// A simplex grey test scan at 300 dpi goes to the file chosen, which the next file
// dialog proposes; a cancelled file dialog scans nothing; a command error
// is shown once the progress dialog has closed.
TEST_F(EngineeringDialog, TheTestScanWritesTheChosenTiffAndRemembersIt) {
  ::setenv("VX_FEEDER", "generate:4:0:kinds=registration", 1);
  Connect();
  SetProfile("Scan Length", 150);
  // Clears the remembered path, so that the first file dialog must propose an empty name.
  WriteProfileString("", CHollenSettingDlg::kFileKey, "");
  const fs::path tiff = work_.path() / "test.tif";
  Open([&](DialogScript& s, ui::WindowId w) {
    Click(w, kIdcHollenGray);
    Choose(w, kIdcHollenResolution, 2);
    Choose(w, kIdcHollenSides, 1);
    // The answer has to be queued before the click, because the file dialog opens and closes
    // within it.
    ui::ScriptFileDialogAnswers({tiff.string()});
    Click(w, kIdcHollenTestScan);
    EXPECT_TRUE(s.NewBoxes().empty());
    uint32_t width = 0;
    EXPECT_EQ(TiffBits(tiff, &width), 16);
    // At 300 dpi 2808 pixels are 9.36 inches, so the width also shows that the chosen resolution
    // reached the scan.
    EXPECT_EQ(width, 2808u);
    EXPECT_EQ(GetProfileString("", CHollenSettingDlg::kFileKey, ""), tiff.string());

    ui::ScriptFileDialogAnswers({ui::kFileDialogCancel});
    // Drops the first scan's commands, which would otherwise be counted against the cancelled run.
    scanner_.TakeSent();
    Click(w, kIdcHollenTestScan);
    EXPECT_EQ(Scans(scanner_.TakeSent()), 0);

    ui::ScriptFileDialogAnswers({(work_.path() / "never.tif").string()});
    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(w, kIdcHollenTestScan);
    // Cleared at once, so that closing the dialogs and the teardown meet a ready device.
    Emulator().ClearFault(devsim::Fault::NotReady);
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].text.empty());
    // The box belongs to the engineering dialog, not to the progress dialog, which has gone by
    // then.
    EXPECT_EQ(boxes[0].owner, w);
  });
  const std::vector<ui::FileDialogRecord> files = ui::ShownFileDialogs();
  // One dialog each for the written, the cancelled and the failed scan; the second proposes the
  // path that the first one stored.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].request.kind, ui::FileDialogKind::Save);
  EXPECT_EQ(files[0].request.defaultExtension, "tif");
  EXPECT_EQ(files[0].request.fileName, "");
  EXPECT_EQ(files[0].request.filters,
            (std::vector<ui::FileFilter>{{"Tiff File(*.TIF)", "*.tif"}, {"All Files(*.*)", "*.*"}}));
  EXPECT_EQ(files[1].request.fileName, tiff.string());
  EXPECT_FALSE(fs::exists(work_.path() / "never.tif"));
  EXPECT_EQ(scanner_.duplex, 0);
}

// TestScan2 hands the capture dialog the choices as they stand: its
// texts show them, and its bitmap is at the chosen path.
TEST_F(EngineeringDialog, TestScan2HandsTheCaptureDialogTheChoices) {
  ::setenv("VX_FEEDER", "generate:4:5:kinds=calibration", 1);
  Connect();
  // The raw test scan stores its path under the same key, so either scan proposes the file last
  // chosen for the other.
  WriteProfileString("", CHollenSettingDlg::kFileKey, "earlier.bmp");
  const fs::path bmp = work_.path() / "sheet.bmp";
  std::string resolution, sides, colour;
  Open([&](DialogScript& s, ui::WindowId w) {
    Click(w, kIdcHollenGray);
    Choose(w, kIdcHollenResolution, 2);
    Choose(w, kIdcHollenSides, 1);
    ui::ScriptFileDialogAnswers({bmp.string()});
    const ui::WindowId capture =
        s.ClickOpening(DialogScript::Control(w, kIdcHollenTestScan2), kIdcScanningStatus, "capture");
    // The texts are read as soon as the dialog is up, because it can close by itself when the run
    // ends.
    resolution = ui::GetWindowText(DialogScript::Control(capture, kIdcScanningResolution));
    sides = ui::GetWindowText(DialogScript::Control(capture, kIdcScanningSides));
    colour = ui::GetWindowText(DialogScript::Control(capture, kIdcScanningColor));
    const ui::WindowId close = DialogScript::Control(capture, kIdcScanningClose);
    // The run is over when the window has gone, is ending, or has its Close button enabled.
    ASSERT_TRUE(vxtest::WaitUntil(
        [&] { return !ui::IsWindow(capture) || ui::IsDialogEnding(capture) || ui::IsWindowEnabled(close); }));
    // A capture dialog still open at this point did not end by itself. Its status text becomes the
    // failure message, and it is closed so that the outer dialogs can finish.
    if (ui::IsWindow(capture) && !ui::IsDialogEnding(capture)) {
      ADD_FAILURE() << ui::GetWindowText(DialogScript::Control(capture, kIdcScanningStatus));
      DialogScript::Click(close);
    }
    // The click that opened it comes back with the run's end.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::FrontWindow() == w && ui::IsWindowEnabled(w); }));
    EXPECT_TRUE(s.NewBoxes().empty());
  });
  EXPECT_EQ(resolution, "300");
  EXPECT_EQ(sides, "Simplex");
  EXPECT_EQ(colour, "Gray");
  EXPECT_TRUE(fs::exists(bmp));
  EXPECT_EQ(scanner_.fullLength, 1);
  const std::vector<ui::FileDialogRecord> files = ui::ShownFileDialogs();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].request.defaultExtension, "bmp");
  EXPECT_EQ(files[0].request.fileName, "earlier.bmp");
  EXPECT_EQ(GetProfileString("", CHollenSettingDlg::kFileKey, ""), bmp.string());
}

}  // namespace engineering_dialog_test
