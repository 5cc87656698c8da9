// The Check Device dialog on the emulated scanner: its units, the serial
// number and the speed mode read and written, and the errors it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "devsim/device.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/CheckDeviceDlg.h"
#include "ui/Login.h"
#include "ui/PanelResources.h"
#include "ui/paint.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

using ui::DialogScript;

// Drives the Check Device dialog through its controls and compares what it shows with what the
// emulated scanner answers. A test hands Open a script, which runs while the dialog's modal loop
// is up; Open then closes the dialog itself. Message boxes are recorded for the whole process, so
// SetUp clears them before connecting. What a dialog wrote is read back from the scanner after
// Open returns.
class CheckDevice : public tooltest::ConnectedScanner {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    tooltest::ConnectedScanner::SetUp();
  }
  // Runs the dialog at the given login level with the script, then clicks Close and expects the
  // cancel result. The script must therefore leave the dialog open and have any nested dialog gone
  // when it returns.
  void Open(int32_t level, const std::function<void(DialogScript&, ui::WindowId)>& script) {
    CCheckDeviceDlg dialog(scanner_, level);
    const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                                             [&](DialogScript& s) {
                                               const ui::WindowId w = s.WaitForWindowWith(kIdcDeviceList, "Check Device");
                                               script(s, w);
                                               DialogScript::Click(DialogScript::Control(w, kIdcClose));
                                             });
    EXPECT_EQ(result, ui::kIdCancel);
  }
  // The name given here is the caption that the error boxes carry, as the refused speed mode shows
  // below.
  ui::Application app_{"2200ATool"};
};

TEST_F(CheckDevice, ListsTheUnitsShowsTheSerialAndSelectsTheCurrentSpeed) {
  std::vector<std::pair<std::string, std::string>> units;
  // Counts units up from 0 until the scanner knows no more, so the test follows the emulator's own
  // list instead of a fixed one.
  for (uint16_t unit = 0;; ++unit) {
    std::string name, version;
    if (!scanner_.GetSubDeviceInfo(unit, name, version)) break;
    units.emplace_back(name, version);
  }
  ASSERT_FALSE(units.empty());
  // 40 is the fifth of the eight speeds, hence the expected selection of index 4 further down.
  scanner_.SetSpeedMode(40);
  Open(kLevelAdministrator, [&](DialogScript&, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "Check Device");
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    const ui::WindowId list = DialogScript::Control(w, kIdcDeviceList);
    const std::vector<ui::Column> columns = ui::GetColumns(list);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].text, "Device");
    EXPECT_EQ(columns[1].text, "Version");
    // Together the two checks allow the second column to be wider by at most one pixel, the
    // remainder when an odd width is halved: 201 gives 100 and 101.
    EXPECT_LE(columns[0].width, columns[1].width);
    EXPECT_GE(columns[0].width + 1, columns[1].width);
    ASSERT_EQ(ui::GetItemCount(list), static_cast<int>(units.size()));
    for (size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(ui::GetItemText(list, static_cast<int>(i), 0), units[i].first);
      EXPECT_EQ(ui::GetItemText(list, static_cast<int>(i), 1), units[i].second);
    }
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcSerialEdit)), scanner_.GetSerialNumber());
    const ui::WindowId speeds = DialogScript::Control(w, kIdcSpeedList);
    const std::vector<int> values = {20, 25, 30, 35, 40, 45, 50, 60};
    ASSERT_EQ(ui::GetItemCount(speeds), 8);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(DialogScript::Items(speeds)[static_cast<size_t>(i)], std::to_string(values[i]) + " ppm");
      EXPECT_EQ(ui::GetItemData(speeds, i), static_cast<uintptr_t>(values[i]));
    }
    EXPECT_EQ(ui::GetCurSel(speeds), 4);
    // The imprinter's controls have to exist in the dialog but be both hidden and disabled, even
    // for an administrator.
    for (int id : {kIdcImprinterCheck, kIdcImprinterFlush, kIdcCartridge}) {
      EXPECT_FALSE(ui::IsWindowVisible(DialogScript::Control(w, id))) << id;
      EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, id))) << id;
    }
  });
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(CheckDevice, SetWritesTheFirst15CharactersAndReturnInTheEditDoesNothing) {
  Open(kLevelService, [&](DialogScript&, ui::WindowId w) {
    const ui::WindowId edit = DialogScript::Control(w, kIdcSerialEdit);
    // Twenty letters go in; A to O, the first 15, are to be written and shown again in the edit.
    DialogScript::Type(edit, "ABCDEFGHIJKLMNOPQRST");
    ui::SetFocus(edit);
    // Return would press a dialog's default button; the window still being visible shows that it
    // neither closes the dialog nor ends the script early.
    ui::PressKey(w, *ui::ParseKey("Enter"));
    EXPECT_TRUE(ui::IsWindowVisible(w));
    DialogScript::Click(DialogScript::Control(w, kIdcSerialSet));
    EXPECT_EQ(ui::GetWindowText(edit), "ABCDEFGHIJKLMNO");
  });
  EXPECT_EQ(scanner_.GetSerialNumber(), "ABCDEFGHIJKLMNO");
}

TEST_F(CheckDevice, TheSpeedIsWrittenAndAModeOutsideTheListSelectsNothingAndIsRefused) {
  Open(kLevelAdministrator, [&](DialogScript&, ui::WindowId w) {
    // Index 5 of the administrator's list is 45 ppm, a speed that the service level's list does
    // not offer.
    DialogScript::Choose(DialogScript::Control(w, kIdcSpeedList), 5);
    DialogScript::Click(DialogScript::Control(w, kIdcSpeedSet));
  });
  EXPECT_EQ(scanner_.GetSpeedMode(), 45);
  Open(kLevelService, [&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId speeds = DialogScript::Control(w, kIdcSpeedList);
    EXPECT_EQ(DialogScript::Items(speeds), (std::vector<std::string>{"30 ppm", "40 ppm"}));
    // The scanner is still at 45 from the first dialog, and the service list holds only 30 and 40,
    // so no entry is selected.
    EXPECT_EQ(ui::GetCurSel(speeds), -1);
    DialogScript::Click(DialogScript::Control(w, kIdcSpeedSet));
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // A position of 0 means that the box's text begins with this message; more may follow it.
    EXPECT_EQ(boxes[0].text.find(LocString("Invalid field in parameter list.")), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "2200ATool");
    EXPECT_TRUE(ui::IsWindowVisible(w));
  });
  // The refused write left the earlier speed in place.
  EXPECT_EQ(scanner_.GetSpeedMode(), 45);
}

}  // namespace

namespace check_imprinter_test {

using tooltest::Sent;
using ui::DialogScript;

// The imprinter's check opens from the hidden button's command: the head
// as the emulator has it fitted or not (its 16 V supply off either way),
// in words and lamps, from the first poll on; Discharge sends check mode 15.
TEST_F(CheckDevice, TheImprinterCheckShowsTheHeadAndTheSupplyAndDischarges) {
  struct Case {
    devsim::ImprinterState state;
    const char* head;
    int headLamp;
  };
  const Case cases[] = {
      {devsim::ImprinterState::Absent, "Not Detected", kIdbLampDark},
      {devsim::ImprinterState::Off, "Detected", kIdbLampLit},
  };
  for (const Case& c : cases) {
    // Set before the dialog opens, so that the first poll already finds the head in this state.
    Emulator().SetImprinter(c.state);
    std::vector<Sent> sent;
    Open(kLevelService, [&](DialogScript& s, ui::WindowId w) {
      const ui::WindowId button = DialogScript::Control(w, kIdcImprinterCheck);
      // The button is hidden and cannot be clicked, so its command is posted with the notification
      // in the high word and the control's id in the low one. Posting returns at once, which
      // leaves the script free to wait for the nested dialog.
      ui::PostMessage(w, ui::kMsgCommand, (uintptr_t{ui::kNotifyClicked} << 16) | kIdcImprinterCheck,
                      static_cast<intptr_t>(button));
      const ui::WindowId imprinter = s.WaitForWindowWith(kIdcImprinterHead, "imprinter check");
      EXPECT_EQ(ui::GetWindowText(imprinter), "Check Imprinter");
      for (const std::string& p : ui::CheckDialog(imprinter)) ADD_FAILURE() << p;
      EXPECT_EQ(ui::GetWindowText(DialogScript::Control(imprinter, kIdcImprinterHead)), c.head);
      EXPECT_EQ(ui::GetWindowText(DialogScript::Control(imprinter, kIdcImprinterSupply)), "OFF");
      EXPECT_EQ(ui::GetWindowText(DialogScript::Control(imprinter, kIdcImprinterVersion)), "");
      EXPECT_EQ(ui::GetImage(DialogScript::Control(imprinter, kIdcImprinterHeadLamp)), ui::ResourceName(c.headLamp));
      EXPECT_EQ(ui::GetImage(DialogScript::Control(imprinter, kIdcImprinterSupplyLamp)),
                ui::ResourceName(kIdbLampDark));
      EXPECT_FALSE(ui::IsWindowVisible(DialogScript::Control(imprinter, kIdcImprinterCartridge)));
      // Throws away what the polls have sent so far, so that the next TakeSent starts at the click
      // on Discharge.
      scanner_.TakeSent();
      DialogScript::Click(DialogScript::Control(imprinter, kIdcImprinterDischarge));
      sent = scanner_.TakeSent();
      DialogScript::Click(DialogScript::Control(imprinter, kIdcImprinterClose));
      // The nested dialog must be gone before Open clicks Close on the one below it.
      EXPECT_TRUE(vxtest::WaitUntil([&] { return !ui::IsWindow(imprinter); }));
    });
    bool discharged = false;
    // Polls may send commands around the click as well, so the single byte 15 is looked for
    // anywhere among the outgoing data.
    for (const Sent& s : sent) discharged = discharged || (s.direction == 'o' && s.data == tooltest::Bytes{15});
    EXPECT_TRUE(discharged);
  }
  // The last case fitted a head; the emulator is left without one again.
  Emulator().SetImprinter(devsim::ImprinterState::Absent);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

}  // namespace check_imprinter_test
