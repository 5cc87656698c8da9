// The registration values and descriptor id dialogs on the emulated scanner.
#include <gtest/gtest.h>

#include <string>

#include "devsim/device.h"
#include "tests/scanner_fixture.h"
#include "ui/RegistDataDlg.h"
#include "ui/Resources.h"
#include "ui/TempDescriptorIDDlg.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

using ui::DialogScript;

using RegistDialogs = tooltest::ConnectedScanner;

// The scanner holds two 16-bit words and the dialog shows them as two's complement: 0xFFF6 is
// 65526 - 65536 = -10, while 0x0064 stays 100.
TEST_F(RegistDialogs, TheRegistrationValuesShowAsSignedNumbers) {
  ASSERT_EQ(tooltest::Failure([&] { scanner_.SetResistData(0xFFF6, 0x0064); }), nullptr);
  CRegistDataDlg dialog(scanner_);
  std::string first, second, caption;
  // Starts as the opposite of what is expected, so the check below passes only if the script
  // really read the button.
  bool setEnabled = true;
  DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                    [&](DialogScript& s) {
                      const ui::WindowId w = s.WaitForWindowWith(kIdcRegistFirst, "registration values");
                      // The texts are copied inside the script because the controls exist only
                      // while the dialog is open; the comparisons follow after it has ended.
                      caption = ui::GetWindowText(w);
                      first = ui::GetWindowText(DialogScript::Control(w, kIdcRegistFirst));
                      second = ui::GetWindowText(DialogScript::Control(w, kIdcRegistSecond));
                      setEnabled = ui::IsWindowEnabled(DialogScript::Control(w, kIdcRegistSet));
                      EXPECT_TRUE(ui::CheckDialog(w).empty());
                      DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
                    });
  EXPECT_EQ(caption, "RuvaTool");
  EXPECT_EQ(first, "-10");
  EXPECT_EQ(second, "100");
  EXPECT_FALSE(setEnabled);
  // The members keep the raw words, not the signed numbers shown, and still hold them after
  // Cancel.
  EXPECT_EQ(dialog.m_first, 0xFFF6u);
  EXPECT_EQ(dialog.m_second, 0x0064u);
}

TEST_F(RegistDialogs, AFailedReadShowsTheErrorAndLeavesTheEditsEmpty) {
  // Set before the dialog is run, so that the read it makes on opening is the one that fails.
  Emulator().InjectFault(devsim::Fault::NotReady);
  CRegistDataDlg dialog(scanner_);
  // Filled beforehand so that an empty result must come from the edits and not from a script that
  // never got that far.
  std::string first = "x", second = "x";
  std::vector<ui::MessageBoxRecord> boxes;
  DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                    [&](DialogScript& s) {
                      const ui::WindowId w = s.WaitForWindowWith(kIdcRegistFirst, "registration values");
                      first = ui::GetWindowText(DialogScript::Control(w, kIdcRegistFirst));
                      second = ui::GetWindowText(DialogScript::Control(w, kIdcRegistSecond));
                      boxes = s.NewBoxes();
                      DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
                    });
  // Cleared ahead of the checks, because a failing ASSERT leaves the test at once and would skip
  // it.
  Emulator().ClearFault(devsim::Fault::NotReady);
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].text.empty());
}

// Both attempts are made in one run of the dialog: the refusal at nine characters must leave it
// usable, so that the shortened text can then be accepted.
TEST_F(RegistDialogs, ADescriptorIdOfNineCharactersIsRefusedAndEightAreTaken) {
  CTempDescriptorIDDlg dialog;
  std::vector<ui::MessageBoxRecord> boxes;
  bool stayedOpen = false;
  std::string caption;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                                           [&](DialogScript& s) {
                                             const ui::WindowId w = s.WaitForWindowWith(kIdcDescriptorId, "descriptor");
                                             caption = ui::GetWindowText(w);
                                             EXPECT_TRUE(ui::CheckDialog(w).empty());
                                             const ui::WindowId edit = DialogScript::Control(w, kIdcDescriptorId);
                                             ui::SetWindowText(edit, "ABCDEFGHI");
                                             DialogScript::Click(DialogScript::Control(w, ui::kIdOk));
                                             boxes = s.NewBoxes();
                                             // Both conditions are needed, since a dialog that has
                                             // begun to end may still have its window for a
                                             // moment.
                                             stayedOpen = ui::IsWindow(w) && !ui::IsDialogEnding(w);
                                             ui::SetWindowText(edit, "ABCDEFGH");
                                             DialogScript::Click(DialogScript::Control(w, ui::kIdOk));
                                           });
  EXPECT_EQ(caption, "Temp Descriptor ID");
  ASSERT_EQ(boxes.size(), 1u);
  // The expected text is built for the limit of 8, so a box raised for some other reason does not
  // pass.
  EXPECT_EQ(boxes[0].text, ui::DataExchange::TooLongMessage(8));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(result, ui::kIdOk);
  EXPECT_EQ(dialog.m_id, "ABCDEFGH");
}

// Text typed before Cancel must not be carried over into the member, which stays as empty as it
// was before the run.
TEST_F(RegistDialogs, CancelKeepsNoDescriptorId) {
  CTempDescriptorIDDlg dialog;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                                           [&](DialogScript& s) {
                                             const ui::WindowId w = s.WaitForWindowWith(kIdcDescriptorId, "descriptor");
                                             DialogScript::Type(DialogScript::Control(w, kIdcDescriptorId), "ABC");
                                             DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
                                           });
  EXPECT_EQ(result, ui::kIdCancel);
  EXPECT_EQ(dialog.m_id, "");
}

}  // namespace
