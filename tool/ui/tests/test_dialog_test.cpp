// The test dialog on the emulated scanner: each button, what it leaves in
// the device or the scanner object, and the box it shows when a command
// fails.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "Scanner/CmdError.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "sti/sti.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/Resources.h"
#include "ui/TestDlg.h"
#include "ui/application.h"
#include "ui/device_events.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"
#include "ui/paint.h"
#include "ui/testing.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Bytes;
using ui::DialogScript;

// Runs the test dialog against a connected emulator. What a test changes outside its own objects
// (the delay scale, devices.conf, event forwarding, the serial number) is put back in TearDown.
class TestDialog : public tooltest::ConnectedScanner {
 protected:
  // The device file, the delay scale and the event forwarding are set before the base class
  // connects, so that the connection is made under them. The serial number is read last because it
  // is taken from the emulator the base has set up.
  void SetUp() override {
    // The device is back at once after a restart: the pauses, not the
    // restart, decide when the tool connects again.
    vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", "Image\\0000 restart=0\n");
    ui::ClearMessageBoxes();
    ui::ClearFileDialogs();
    // Delays run at a twentieth of their length: 9000 ms become 450 ms.
    platform::SetDelayScale(0.05);
    forwarding_ = ui::ForwardDeviceEvents();
    tooltest::ConnectedScanner::SetUp();
    serial_ = Emulator().SerialNumber();
  }
  void TearDown() override {
    // Done before the base class tears the connection down, and only when a test has changed the
    // number. In boot mode it is skipped, since the boot program refuses the page the number is
    // on.
    if (!scanner_.IsBootMode() && Emulator().SerialNumber() != serial_) scanner_.SetSerialNumber(serial_);
    tooltest::ConnectedScanner::TearDown();
    ui::StopForwardingDeviceEvents(forwarding_);
    platform::SetDelayScale(scale_);
    fs::remove(platform::FolderPath(platform::Folder::Home) / "devices.conf");
  }
  // Runs the dialog with the script; its result.
  int32_t RunDialog(const std::function<void(DialogScript&, ui::WindowId)>& script) {
    CTestDlg dialog(scanner_);
    // Run returns the dialog's own result. The script is started only once a window with the
    // inquiry button is up, so each test gets a dialog that is ready for clicks.
    return DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                             [&](DialogScript& s) { script(s, s.WaitForWindowWith(kIdcTestInquiry, "test dialog")); });
  }
  static void Click(ui::WindowId w, int id) { DialogScript::Click(DialogScript::Control(w, id)); }
  static std::string Text(ui::WindowId w, int id) { return ui::GetWindowText(DialogScript::Control(w, id)); }
  static void Close(ui::WindowId w) { Click(w, kIdcTestClose); }
  // Clicks a button whose handler runs a wait dialog, and returns once the
  // wait is over and the test dialog is in front again.
  static void ClickAndWait(ui::WindowId w, int id) {
    Click(w, id);
    // A modal dialog disables its owner, so in front and enabled together mean that the wait
    // dialog has gone. The wait is bounded, so a hang becomes a failure.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::FrontWindow() == w && ui::IsWindowEnabled(w); }));
  }
  // Clicks a button whose box stands between the device's restart and the
  // reconnection, and answers the box, as a person would, once the device
  // is back; then the reconnection has run.
  void ClickAnsweringOnArrival(DialogScript& s, ui::WindowId w, int id) {
    // Atomic because the device event may come on another thread than the one running the script.
    std::atomic<int> arrivals{0};
    // Subscribed before the click, so that an arrival which follows at once is not missed.
    const uint64_t subscription = sti::SubscribeDeviceEvents([&](sti::DeviceEvent e, const std::string&) {
      if (e == sti::DeviceEvent::Arrival) ++arrivals;
    });
    // Boxes are otherwise recorded without holding up the click. Shown as a window, this one stays
    // open until Enter is pressed, which keeps the handler between the restart and the
    // reconnection.
    ui::SetBoxesShownAsWindows(true);
    const ui::WindowId box = s.ClickOpening(DialogScript::Control(w, id), ui::kMessageBoxTextId, "box");
    EXPECT_TRUE(vxtest::WaitUntil([&] { return arrivals > 0; }));
    ui::PressKey(box, *ui::ParseKey("Enter"));
    s.FinishOpened();
    // Switched back, or the next box would wait for an answer that the plain Click and OneBox
    // sequence does not give.
    ui::SetBoxesShownAsWindows(false);
    // The handler refers to the local counter, so it must be removed before this function returns.
    sti::UnsubscribeDeviceEvents(subscription);
  }
  // The one box shown since the last look, owned by the dialog, with the
  // application's name as caption and an OK button.
  static ui::MessageBoxRecord OneBox(DialogScript& s, ui::WindowId owner) {
    // NewBoxes hands out only what was shown since it was last asked. A test therefore has to look
    // after each expected box; two boxes left together would fail the count.
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    // The expectation above does not stop the function, so an empty list is caught here before its
    // first element is read.
    if (boxes.empty()) return {};
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::Ok);
    return boxes[0];
  }
  // The number of commands of this operation code sent since the last look.
  size_t Sent(uint8_t code, uint32_t* length = nullptr) {
    // TakeSent empties the list, so commands with other codes are dropped as well and the next
    // call counts from zero. The length is that of the last matching command and stays as it was
    // when none matches.
    size_t n = 0;
    for (const tooltest::Sent& c : scanner_.TakeSent())
      if (c.cdb[0] == code) {
        ++n;
        if (length) *length = static_cast<uint32_t>(c.data.size());
      }
    return n;
  }
  std::string serial_;
  // Read when the fixture is constructed, which is before SetUp changes the scale, so it holds the
  // value to go back to.
  const double scale_ = platform::DelayScale();
  uint64_t forwarding_ = 0;
  // Its name is the caption that the error boxes are expected to carry.
  ui::Application app_{"2200ATool"};
};

TEST_F(TestDialog, TheTemplateIsSoundAndTheDialogOpensWithTheSerialNumber) {
  const int32_t result = RunDialog([&](DialogScript&, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "Test");
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    EXPECT_EQ(Text(w, kIdcTestSerial), serial_);
    const ui::WindowId bytes = DialogScript::Control(w, kIdcTestBytesSpin);
    const ui::WindowId reads = DialogScript::Control(w, kIdcTestReadsSpin);
    // The upper limit is 2 * 1024 * 1024 bytes. The read buffer test below relies on these same
    // limits for its refusals.
    EXPECT_EQ(ui::GetRange(bytes), (ui::Range{0, 2097152}));
    EXPECT_EQ(ui::GetRange(reads), (ui::Range{0, 10000}));
    // Each spin has to belong to its own edit field; swapped, the range of one would govern the
    // other's number.
    EXPECT_EQ(ui::GetBuddy(bytes), DialogScript::Control(w, kIdcTestBytes));
    EXPECT_EQ(ui::GetBuddy(reads), DialogScript::Control(w, kIdcTestReads));
    // The texts are the template's, untranslated.
    EXPECT_EQ(Text(w, kIdcTestDescriptorId), "TempDescirptorID");
    Close(w);
  });
  EXPECT_EQ(result, ui::kIdOk);
}

TEST_F(TestDialog, TestUnitReadyAndInquiryShowTheirAnswersAndTheirErrorsInABox) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    Click(w, kIdcTestUnitReady);
    EXPECT_EQ(Text(w, kIdcTestUnitReadyResult), "OK");
    Click(w, kIdcTestInquiry);
    EXPECT_EQ(Text(w, kIdcTestInquiryResult), scanner_.GetIdentification());
    // The length of the three text fields of a standard inquiry answer together: 8 for the vendor,
    // 16 for the product and 4 for the revision.
    EXPECT_EQ(Text(w, kIdcTestInquiryResult).size(), 28u);
    EXPECT_TRUE(s.NewBoxes().empty());

    Emulator().InjectFault(devsim::Fault::Disconnect);
    Click(w, kIdcTestUnitReady);
    // The OK of the first click must be gone: a failed command clears its field instead of leaving
    // an answer that no longer holds.
    EXPECT_EQ(Text(w, kIdcTestUnitReadyResult), "");
    // Looked at before the next click, so that each of the two failures is seen to show exactly
    // one box of its own.
    EXPECT_EQ(OneBox(s, w).caption, "2200ATool");
    Click(w, kIdcTestInquiry);
    EXPECT_EQ(Text(w, kIdcTestInquiryResult), "");
    EXPECT_FALSE(OneBox(s, w).text.empty());
    Emulator().ClearFault(devsim::Fault::Disconnect);
    Close(w);
  });
}

TEST_F(TestDialog, ReadBufferTimesTheReadsAndRefusesWhatTheSpinsDoNotOffer) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId bytes = DialogScript::Control(w, kIdcTestBytes);
    const ui::WindowId reads = DialogScript::Control(w, kIdcTestReads);
    // Throws away the commands sent by connecting and opening the dialog, so that the count starts
    // at the click.
    scanner_.TakeSent();
    ui::SetWindowText(bytes, "4096");
    ui::SetWindowText(reads, "3");
    Click(w, kIdcTestReadBuffer);
    uint32_t length = 0;
    // Three reads give three commands, and the last of them carries the 4096 bytes asked for.
    EXPECT_EQ(Sent(0x3B, &length), 3u);
    EXPECT_EQ(length, 4096u);
    ui::MessageBoxRecord box = OneBox(s, w);
    EXPECT_EQ(box.caption, "ReadBuffer 4096[Bytes] x 3");
    // The time differs from run to run, so only its form is checked.
    EXPECT_TRUE(std::regex_match(box.text, std::regex("[0-9]+ \\[msec\\]"))) << box.text;

    // No read still shows the time it took.
    ui::SetWindowText(reads, "0");
    Click(w, kIdcTestReadBuffer);
    EXPECT_EQ(Sent(0x3B), 0u);
    box = OneBox(s, w);
    EXPECT_EQ(box.caption, "ReadBuffer 4096[Bytes] x 0");
    EXPECT_EQ(box.text, "0 [msec]");

    struct Refused {
      const char* bytes;
      const char* reads;
      const char* message;
    };
    // Just past each limit, negative, not a number, and empty. The 4294967296 is 2 to the power
    // 32: cut to 32 bits it would be 0 and pass, so the range has to be checked on the whole
    // number.
    const Refused refused[] = {
        {"2097153", "1", "Please enter an integer between 0 and 2097152."},
        {"4294967296", "1", "Please enter an integer between 0 and 2097152."},
        {"-1", "1", "Please enter an integer between 0 and 2097152."},
        {"12ab", "1", "Please enter an integer between 0 and 2097152."},
        {"16", "10001", "Please enter an integer between 0 and 10000."},
        {"16", "", "Please enter an integer between 0 and 10000."},
    };
    for (const Refused& r : refused) {
      SCOPED_TRACE(std::string(r.bytes) + " x " + r.reads);
      ui::SetWindowText(bytes, r.bytes);
      ui::SetWindowText(reads, r.reads);
      Click(w, kIdcTestReadBuffer);
      // The refusal comes before the scanner is touched: no command may go out, only the box with
      // the range.
      EXPECT_EQ(Sent(0x3B), 0u);
      EXPECT_EQ(OneBox(s, w).text, r.message);
    }
    // The largest the spins offer is taken.
    ui::SetWindowText(bytes, "2097152");
    ui::SetWindowText(reads, "1");
    Click(w, kIdcTestReadBuffer);
    EXPECT_EQ(Sent(0x3B, &length), 1u);
    EXPECT_EQ(length, 2097152u);
    EXPECT_EQ(OneBox(s, w).caption, "ReadBuffer 2097152[Bytes] x 1");

    Emulator().InjectFault(devsim::Fault::NotReady);
    ui::SetWindowText(bytes, "16");
    // The reads field still holds 1 from the step before, so one read is tried and fails. The box
    // then carries the application's name instead of the title with size and count.
    Click(w, kIdcTestReadBuffer);
    Emulator().ClearFault(devsim::Fault::NotReady);
    box = OneBox(s, w);
    EXPECT_EQ(box.caption, "2200ATool");
    Close(w);
  });
}

TEST_F(TestDialog, DfdWaveReplacesTheChosenFileWithTheWaveOfTheLastFeed) {
  const fs::path folder = platform::FolderPath(platform::Folder::Home) / "waves";
  fs::create_directories(folder);
  const fs::path longer = folder / "wave.dat";
  // Longer than the 1024 bytes of the wave on purpose: if the file were overwritten without being
  // cut, 3072 of these characters would remain and the comparison would fail.
  vxtest::WriteFile(longer, std::string(4096, 'x'));
  ASSERT_EQ(tooltest::Failure([&] { scanner_.FeedPaper(); }), nullptr);
  std::vector<uint8_t> wave(1024);
  // Read straight from the scanner after the feed, as the reference for what the button writes.
  ASSERT_EQ(tooltest::Failure([&] { scanner_.ReadConfigMemory(0x80, 255, wave.data(), 1024); }), nullptr);
  // Guards the comparison: a wave of nothing but zeros would match even if no feed had been
  // recorded.
  ASSERT_NE(wave, std::vector<uint8_t>(1024, 0));
  // The answers are used up in order, one for each file dialog: the existing file, a cancel, and a
  // path in a folder that does not exist.
  ui::ScriptFileDialogAnswers({longer.string(), ui::kFileDialogCancel, (folder / "none" / "w.dat").string()});
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    Click(w, kIdcTestDfdWave);
    std::ifstream in(longer, std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, wave);
    // Cancelled, and a folder that is not there: nothing written, nothing shown.
    Click(w, kIdcTestDfdWave);
    Click(w, kIdcTestDfdWave);
    EXPECT_FALSE(fs::exists(folder / "none"));
    EXPECT_TRUE(s.NewBoxes().empty());
    // Only wave.dat is left in the folder, so neither the cancelled nor the impossible save
    // created anything.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);

    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(w, kIdcTestDfdWave);
    Emulator().ClearFault(devsim::Fault::NotReady);
    EXPECT_EQ(OneBox(s, w).caption, "2200ATool");
    Close(w);
  });
  const std::vector<ui::FileDialogRecord> dialogs = ui::ShownFileDialogs();
  // Four clicks but three dialogs: with the scanner not ready, the wave cannot be read, and the
  // error is shown without asking for a file.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].request.kind, ui::FileDialogKind::Save);
  EXPECT_EQ(dialogs[0].request.defaultExtension, "dat");
  EXPECT_EQ(dialogs[0].request.filters,
            (std::vector<ui::FileFilter>{{"Dat File(*.dat)", "*.dat"}, {"All Files(*.*)", "*.*"}}));
  // Takes out the paper fed at the start, so the emulated scanner is not left loaded.
  ASSERT_EQ(tooltest::Failure([&] { scanner_.EjectPaper(); }), nullptr);
}

TEST_F(TestDialog, BlinkPowerLedTurnsTheBlinkingOnAndOffAndAFailureStillFlipsIt) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    // The state belongs to the class and not to one dialog, so it may be left from an earlier one;
    // everything below is compared with this value instead of with off.
    const bool before = CTestDlg::PowerLedBlinking();
    Click(w, kIdcTestBlinkPowerLed);
    EXPECT_EQ(CTestDlg::PowerLedBlinking(), !before);
    EXPECT_EQ(Emulator().Mechanism().powerLedBlinking, !before);
    Click(w, kIdcTestBlinkPowerLed);
    EXPECT_EQ(CTestDlg::PowerLedBlinking(), before);
    EXPECT_EQ(Emulator().Mechanism().powerLedBlinking, before);

    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(w, kIdcTestBlinkPowerLed);
    Emulator().ClearFault(devsim::Fault::NotReady);
    // The dialog's state flips although the command failed, so for now it and the device disagree.
    EXPECT_EQ(CTestDlg::PowerLedBlinking(), !before);
    EXPECT_EQ(Emulator().Mechanism().powerLedBlinking, before);
    // Flips the state back to its first value and this time reaches the device, so both agree
    // again.
    Click(w, kIdcTestBlinkPowerLed);
    EXPECT_EQ(CTestDlg::PowerLedBlinking(), before);
    EXPECT_EQ(Emulator().Mechanism().powerLedBlinking, before);
    // Unlike the other buttons, this one reports no error, so the failed click has left no box
    // either.
    EXPECT_TRUE(s.NewBoxes().empty());
    Close(w);
  });
}

TEST_F(TestDialog, SetStoresTheFirst15CharactersAndGetShowsThem) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId edit = DialogScript::Control(w, kIdcTestSerial);
    ui::SetWindowText(edit, "ABCDEFGHIJKLMNOPQRST");
    Click(w, kIdcTestSerialSet);
    // Of the 20 letters A to T, the first 15 end at O.
    EXPECT_EQ(Emulator().SerialNumber(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(ui::GetWindowText(edit), "ABCDEFGHIJKLMNOPQRST");  // not read back
    Click(w, kIdcTestSerialGet);
    EXPECT_EQ(ui::GetWindowText(edit), "ABCDEFGHIJKLMNO");
    // An empty number is a valid entry and clears the stored one; it is not refused.
    ui::SetWindowText(edit, "");
    Click(w, kIdcTestSerialSet);
    EXPECT_EQ(Emulator().SerialNumber(), "");
    ui::SetWindowText(edit, "VX12");
    Click(w, kIdcTestSerialSet);
    EXPECT_EQ(Emulator().SerialNumber(), "VX12");
    EXPECT_TRUE(s.NewBoxes().empty());

    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(w, kIdcTestSerialGet);
    EXPECT_EQ(OneBox(s, w).caption, "2200ATool");
    Click(w, kIdcTestSerialSet);
    EXPECT_EQ(OneBox(s, w).caption, "2200ATool");
    Emulator().ClearFault(devsim::Fault::NotReady);
    Close(w);
  });
}

TEST_F(TestDialog, ReselectAndBootReconnectWithTheirBoxes) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    // The two buttons with a 4 in their names reconnect without a box; the other two show one
    // between restart and reconnection and so need ClickAnsweringOnArrival below.
    Click(w, kIdcTestBoot4);
    EXPECT_TRUE(s.NewBoxes().empty());
    EXPECT_EQ(Emulator().CurrentProgram(), devsim::Program::Boot);
    // The emulator tells which program runs, the scanner object which one it believes in. Both are
    // checked, because the object has to learn the mode again when it reconnects.
    EXPECT_TRUE(scanner_.IsBootMode());
    // The counter page is refused by the boot program, in words.
    Click(w, kIdcTestSerialGet);
    EXPECT_NE(OneBox(s, w).text, "");
    Click(w, kIdcTestReselect4);
    EXPECT_TRUE(s.NewBoxes().empty());
    EXPECT_EQ(Emulator().CurrentProgram(), devsim::Program::Normal);
    EXPECT_FALSE(scanner_.IsBootMode());
    Click(w, kIdcTestSerialGet);
    EXPECT_TRUE(s.NewBoxes().empty());

    ClickAnsweringOnArrival(s, w, kIdcTestBoot);
    EXPECT_EQ(OneBox(s, w).text, "boot");
    EXPECT_TRUE(scanner_.IsBootMode());
    ClickAnsweringOnArrival(s, w, kIdcTestReselect);
    EXPECT_EQ(OneBox(s, w).text, "reset");
    EXPECT_FALSE(scanner_.IsBootMode());
    // The command goes through the scanner object, so it succeeds only if the object is connected
    // to the restarted device.
    EXPECT_NO_THROW(scanner_.TestUnitReady());

    Click(w, kIdcTestUnload);
    EXPECT_EQ(OneBox(s, w).text, "Unloaded");
    EXPECT_NO_THROW(scanner_.TestUnitReady());

    // A device that does not answer: the reselect's error in a box.
    for (int id : {kIdcTestReselect4, kIdcTestBoot4, kIdcTestReselect, kIdcTestBoot}) {
      SCOPED_TRACE(id);
      // The fault covers just this click, so each of the four buttons meets it afresh and the
      // dialog is usable again for the next.
      Emulator().InjectFault(devsim::Fault::NotReady);
      Click(w, id);
      Emulator().ClearFault(devsim::Fault::NotReady);
      EXPECT_EQ(OneBox(s, w).caption, "2200ATool");
    }
    // A failed reselect must leave the running program alone, even for the two boot buttons.
    EXPECT_EQ(Emulator().CurrentProgram(), devsim::Program::Normal);
    Close(w);
  });
}

TEST_F(TestDialog, ResetAndProbeWaitsForTheDeviceAndConnects) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    ClickAndWait(w, kIdcTestResetProbe);
    EXPECT_TRUE(s.NewBoxes().empty());
    EXPECT_NO_THROW(scanner_.TestUnitReady());
    Close(w);
  });
}

TEST_F(TestDialog, TheReconnectionTestLeavesNineWhenTheDeviceAnswersAtOnce) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    ClickAndWait(w, kIdcTestSequence);
    // The first try already succeeds, because the device file gives a restart time of 0, so
    // nothing is taken off the count.
    EXPECT_EQ(Text(w, kIdcTestCountdown), "9");
    EXPECT_TRUE(s.NewBoxes().empty());
    EXPECT_NO_THROW(scanner_.TestUnitReady());
    Close(w);
  });
}

TEST_F(TestDialog, TheReconnectionTestCountsDownWhileTheDeviceIsAway) {
  // Away 450 ms; the first try comes after 300, the next every 50 or more.
  scanner_.Close();
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", "Image\\0000 restart=9000\n");
  ASSERT_EQ(scanner_.AddDeviceAndConnect(tooltest::kStiName), 1);
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    ClickAndWait(w, kIdcTestSequence);
    const std::string left = Text(w, kIdcTestCountdown);
    ASSERT_EQ(left.size(), 1u);
    // The try at 300 ms falls within the 450 ms the device is away, so at least one count is lost.
    // Comparing characters is enough, as the text has just been checked to be a single digit.
    EXPECT_LT(left[0], '9');
    EXPECT_TRUE(s.NewBoxes().empty());
    EXPECT_NO_THROW(scanner_.TestUnitReady());
    Close(w);
  });
}

TEST_F(TestDialog, TheReconnectionTestShowsTheReselectsErrorOverTheTestDialog) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    // The wait dialog ends at once: the click returns when it has.
    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(w, kIdcTestSequence);
    Emulator().ClearFault(devsim::Fault::NotReady);
    // OneBox also checks the owner: the box has to belong to the test dialog, as the wait dialog
    // is gone by then.
    EXPECT_EQ(OneBox(s, w).caption, "2200ATool");
    // The reselect failed before the counting began, so no number was written.
    EXPECT_EQ(Text(w, kIdcTestCountdown), "");
    Close(w);
  });
}

TEST_F(TestDialog, TheTwoSmallDialogsOpenOverIt) {
  RunDialog([&](DialogScript& s, ui::WindowId w) {
    // The control looked for exists in the new dialog, which is how the script tells that it has
    // opened. It is closed and finished before the next button is clicked.
    ui::WindowId d = s.ClickOpening(DialogScript::Control(w, kIdcTestDescriptorId), kIdcDescriptorId, "descriptor");
    EXPECT_EQ(ui::GetWindowText(d), "Temp Descriptor ID");
    Click(d, ui::kIdCancel);
    s.FinishOpened();
    d = s.ClickOpening(DialogScript::Control(w, kIdcTestRegistData), kIdcRegistFirst, "registration values");
    EXPECT_EQ(ui::GetWindowText(d), "RuvaTool");
    Click(d, ui::kIdCancel);
    s.FinishOpened();
    EXPECT_TRUE(s.NewBoxes().empty());
    Close(w);
  });
}

TEST(ToolBitmaps, TheCheckMarkIsRedOnWhiteAndTheAdjustmentPictureLeavesItsCornersOut) {
  const ui::Image mark = CheckMarkBitmap();
  ASSERT_EQ(mark.width, 28);
  ASSERT_EQ(mark.height, 32);
  size_t red = 0, white = 0;
  for (uint32_t p : mark.pixels) {
    if (p == 0xFFFFFF) ++white;
    else if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p >> 16) < 0x40) ++red;  // 0x00BBGGRR
  }
  // A pixel that is neither pure white nor clearly red is counted in neither sum, so one blended
  // or wrongly ordered colour makes this fail. Pure red is 0x0000FF here: the low byte is 255 and
  // the other two are 0.
  EXPECT_EQ(red + white, mark.pixels.size());
  EXPECT_GT(red, 60u);
  // The stroke goes down to the bottom of the tick and up to the right.
  EXPECT_NE(mark.pixels[25 * 28 + 11], 0xFFFFFFu);
  // Pixels are stored row by row, so this is row 7, column 23, index 219.
  EXPECT_NE(mark.pixels[7 * 28 + 23], 0xFFFFFFu);
  // The same row at column 4, index 200, lies outside the stroke and must stay white.
  EXPECT_EQ(mark.pixels[7 * 28 + 4], 0xFFFFFFu);

  const ui::Image picture = AdjustmentBitmap();
  ASSERT_EQ(picture.width, 256);
  ASSERT_EQ(picture.height, 96);
  // The last row starts at 95 * 256 = 24320 and ends at 24575; with 0 and 255 these are the four
  // corners.
  for (size_t corner : {size_t{0}, size_t{255}, size_t{95 * 256}, size_t{95 * 256 + 255}})
    EXPECT_EQ(picture.pixels[corner], 0xFFFFFFu);

  // Must come before LoadBitmap, which finds the pictures by the ids registered here.
  RegisterToolBitmaps();
  for (auto [id, size] : {std::pair{kIdbCheckMark, ui::BitmapSize{28, 32}}, std::pair{kIdbAdjustment, ui::BitmapSize{256, 96}}}) {
    const ui::GdiObject bitmap = ui::LoadBitmap(id);
    EXPECT_EQ(ui::GetBitmapSize(bitmap), size);
    // Each loaded bitmap belongs to the caller and has to be released.
    ui::DeleteObject(bitmap);
  }
}

}  // namespace
