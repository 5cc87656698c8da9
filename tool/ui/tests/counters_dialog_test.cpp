// The counters dialog, opened from the main dialog on the emulated scanner:
// what it shows of the counter page, each Set and Reset as one
// read-modify-write of the page on the device, and what it does with a
// failed command or an edit without a number.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "devsim/device.h"
#include "tests/scanner_fixture.h"
#include "ui/CountersDlg.h"
#include "ui/Login.h"
#include "ui/MainDialog.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

using tooltest::Bytes;
using ui::DialogScript;

// The length of the counter page. It goes into a single byte of the commands below, so it has to
// stay under 256.
constexpr size_t kPage = 128;

// Reads four bytes, high byte first. The casts come before the shifts because a byte would
// otherwise be shifted as a signed int, and a high byte of 0x80 or more would reach the sign bit.
uint32_t Word(const Bytes& page, size_t at) {
  return uint32_t(page[at]) << 24 | uint32_t(page[at + 1]) << 16 | uint32_t(page[at + 2]) << 8 | page[at + 3];
}
// The reverse of Word: the shifts run 24, 16, 8, 0, so 1500, which is 0x5DC, is stored as 00 00 05
// DC. The four bytes must lie inside the page, as nothing is checked here.
void PutWord(Bytes& page, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) page[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The helpers reach the device in two ways: DevicePage and SetDevicePage run commands on the
// emulator itself, while the dialog sends through `scanner_`. PageSends therefore counts the
// dialog's writes and not those of the helpers.
class CountersDialog : public tooltest::ConnectedScanner {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    tooltest::ConnectedScanner::SetUp();
  }
  // The counter page as the device holds it, read or written past the tool.
  Bytes DevicePage() {
    // Starts as zeros, so a failed read, which is only recorded by the EXPECT, returns a page of
    // zeros to the caller.
    Bytes page(kPage, 0);
    const uint8_t cdb[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, uint8_t(kPage), 0};
    EXPECT_EQ(Emulator().Execute(cdb, 10, devsim::Direction::FromDevice, page.data(), page.size()).status,
              devsim::Status::Good);
    return page;
  }
  // Takes its own copy, so a test can pass its const page and still compare against it afterwards.
  void SetDevicePage(Bytes page) {
    const uint8_t cdb[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, uint8_t(kPage), 0};
    ASSERT_EQ(Emulator().Execute(cdb, 10, devsim::Direction::ToDevice, page.data(), page.size()).status,
              devsim::Status::Good);
  }
  // A page whose every byte differs, with the feed count and its roller
  // bases as given.
  Bytes KnownPage(uint32_t feed, uint32_t base) {
    // Since 3 is odd, the 128 pattern bytes do not repeat even after wrapping: byte 0 is 0x41 and
    // byte 64 is 0x01. A write that strays to another offset thus shows up when whole pages are
    // compared.
    Bytes page(kPage);
    for (size_t i = 0; i < kPage; ++i) page[i] = uint8_t(0x41 + i * 3);
    PutWord(page, 28, feed);
    // The same base goes into three places; the roller count shown is the feed count less the one
    // at 68.
    for (size_t at : {68u, 76u, 84u}) PutWord(page, at, base);
    return page;
  }
  // The main dialog with the counters dialog behind its button; `script`
  // acts on the counters dialog, which it leaves open for Close.
  void FromMainDialog(const std::function<void(DialogScript&, ui::WindowId)>& script,
                      const std::function<void()>& beforeOpening = {}) {
    MainJobs jobs;
    // The job captures this by reference, and it is filled in once the main dialog is found. That
    // happens before the button is clicked, so the counters dialog gets a real owner.
    ui::WindowId main = 0;
    jobs.dialogs[kIdcCounter] = [&] {
      CCountersDlg dialog(scanner_);
      dialog.RunModal(main);
    };
    CRuvaToolDlg dialog(scanner_, kLevelService, jobs);
    DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                      [&](DialogScript& s) {
                        main = s.WaitForWindowWith(kIdcInfo, "main dialog");
                        // The place to inject a fault that should meet the first read of the page
                        // but not the opening of the main dialog.
                        if (beforeOpening) beforeOpening();
                        const ui::WindowId w =
                            s.ClickOpening(DialogScript::Control(main, kIdcCounter), kIdcRollerCount, "counters");
                        script(s, w);
                        DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
                        s.FinishOpened();
                        ui::PressKey(main, *ui::ParseKey("Escape"));
                      });
  }
  static std::string Text(ui::WindowId w, int id) { return ui::GetWindowText(DialogScript::Control(w, id)); }
  static void Type(ui::WindowId w, int id, const std::string& text) {
    DialogScript::Type(DialogScript::Control(w, id), text);
  }
  static void Click(ui::WindowId w, int id) { DialogScript::Click(DialogScript::Control(w, id)); }
  // The counter page sends among what the tool sent.
  size_t PageSends() {
    // Empties the log as it counts, so call TakeSent before the step of interest and this once
    // after it.
    size_t n = 0;
    for (const tooltest::Sent& s : scanner_.TakeSent())
      if (s.cdb[0] == 0x2A && s.cdb[2] == 0x8C) ++n;
    return n;
  }
  ui::Application app_{"2200ATool"};
};

TEST_F(CountersDialog, ShowsTheCountersAndTheRollerCountWithTheReplacementRowsHidden) {
  Bytes page = KnownPage(1500, 1200);
  const size_t offsets[] = {4, 32, 36, 40, 68, 76, 84};
  // The first counter is larger than a signed 32-bit number, so it appears correctly only if it is
  // treated as unsigned.
  for (size_t i = 0; i < 7; ++i) PutWord(page, offsets[i], i == 0 ? 4000000000u : 1000 + uint32_t(i));
  // Makes the base at 68 differ from those at 76 and 84, which stay 1005 and 1006. The count of
  // 300 is 1500 - 1200 and so shows which base is used.
  PutWord(page, 68, 1200);
  SetDevicePage(page);
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "Counter");
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    EXPECT_EQ(Text(w, kIdcRollerCount), "300");
    for (size_t i = 0; i < 7; ++i) {
      const CounterRow& row = kCounterRows[i];
      EXPECT_EQ(Text(w, row.edit), std::to_string(Word(page, offsets[i]))) << row.label;
      for (int id : {row.edit, row.spin, row.set}) {
        // A hidden row is expected to be disabled too, so that it cannot be reached from the
        // keyboard.
        EXPECT_EQ(ui::IsWindowVisible(DialogScript::Control(w, id)), row.shown) << id;
        EXPECT_EQ(ui::IsWindowEnabled(DialogScript::Control(w, id)), row.shown) << id;
      }
      const ui::WindowId spin = DialogScript::Control(w, row.spin);
      EXPECT_EQ(ui::GetBuddy(spin), DialogScript::Control(w, row.edit));
      // The spin stops at the largest signed number although the edit beside it may show more, as
      // the first row does with 4000000000.
      EXPECT_EQ(ui::GetRange(spin).max, 2147483647);
    }
    EXPECT_TRUE(s.NewBoxes().empty());
  });
  EXPECT_EQ(DevicePage(), page);  // looking changes nothing
}

// Starts each case from the same page and compares all 128 bytes afterwards, so a Set that also
// touched a neighbouring counter would fail.
TEST_F(CountersDialog, EachSetChangesOnlyItsOwnFourBytesOfThePage) {
  const Bytes page = KnownPage(1500, 1200);
  struct Case {
    size_t row;
    size_t offset;
  };
  const Case cases[] = {{0, 4}, {1, 32}, {2, 36}, {3, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    SetDevicePage(page);
    FromMainDialog([&](DialogScript&, ui::WindowId w) {
      Type(w, kCounterRows[c.row].edit, "7");
      Click(w, kCounterRows[c.row].set);
    });
    Bytes expected = page;
    PutWord(expected, c.offset, 7);
    EXPECT_EQ(DevicePage(), expected);
  }
  // "&Set" writes every edit, the hidden ones too.
  SetDevicePage(page);
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    // The text is put in directly because the replacement edits are hidden and disabled. Each row
    // gets its own number, 10 to 16, so swapped offsets would show.
    for (size_t i = 0; i < 7; ++i) ui::SetWindowText(DialogScript::Control(w, kCounterRows[i].edit), std::to_string(10 + i));
    Click(w, kIdcCountersSetAll);
    // The roller count follows the base as sent.
    EXPECT_EQ(Text(w, kIdcRollerCount), std::to_string(1500u - 14u));
    EXPECT_TRUE(s.NewBoxes().empty());
  });
  Bytes expected = page;
  const size_t offsets[] = {4, 32, 36, 40, 68, 76, 84};
  for (size_t i = 0; i < 7; ++i) PutWord(expected, offsets[i], uint32_t(10 + i));
  EXPECT_EQ(DevicePage(), expected);
}

// Reset changes the page on the device, so the edits have to be filled again from it. If they
// still held 1200, the following "&Set" would write that back and the count would return to 300.
TEST_F(CountersDialog, ResetCopiesTheFeedCountIntoTheThreeBasesAndSetAfterItKeepsThem) {
  const Bytes page = KnownPage(1500, 1200);
  SetDevicePage(page);
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    EXPECT_EQ(Text(w, kIdcRollerCount), "300");
    Click(w, kIdcCountersReset);
    EXPECT_EQ(Text(w, kIdcRollerCount), "0");
    for (size_t i = 4; i < 7; ++i) EXPECT_EQ(Text(w, kCounterRows[i].edit), "1500");
    // The replacement edits read again: Set does not put 1200 back.
    Click(w, kIdcCountersSetAll);
    EXPECT_EQ(Text(w, kIdcRollerCount), "0");
    EXPECT_TRUE(s.NewBoxes().empty());
  });
  Bytes expected = page;
  for (size_t at : {68u, 76u, 84u}) PutWord(expected, at, 1500);
  // "&Set" wrote the first four counters back as well. The one at 32 starts with byte 0xA1, beyond
  // the signed range, and must still survive the way through its edit unchanged.
  EXPECT_EQ(DevicePage(), expected);
}

TEST_F(CountersDialog, AnEditWithoutA32BitNumberIsNamedAndItsCounterKept) {
  const Bytes page = KnownPage(1500, 1200);
  SetDevicePage(page);
  // Empty, one above the 32-bit limit, a trailing letter, a sign and a space inside: none of them
  // is read as far as it goes, so "12a" does not become 12.
  const char* bad[] = {"", "4294967296", "12a", "-1", "1 000"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    FromMainDialog([&](DialogScript& s, ui::WindowId w) {
      // Drops the commands sent while opening, leaving PageSends to count what the click causes.
      scanner_.TakeSent();
      Type(w, kCounterRows[2].edit, text);
      Click(w, kCounterRows[2].set);
      const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find("P02 Jam Count"), std::string::npos) << boxes[0].text;
      EXPECT_EQ(PageSends(), 0u);
    });
    EXPECT_EQ(DevicePage(), page);
  }
  // With "&Set" the others are written and the bad one is kept.
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    // One bad edit and one at the upper limit: the box must name the first and not the second.
    Type(w, kCounterRows[1].edit, "x");
    Type(w, kCounterRows[3].edit, "4294967295");
    Click(w, kIdcCountersSetAll);
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("P01 Jam Count"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("P03"), std::string::npos) << boxes[0].text;
  });
  Bytes expected = page;
  // Just the counter at 40 changes; the one at 32, whose edit held "x", keeps its old bytes.
  PutWord(expected, 40, 4294967295u);
  EXPECT_EQ(DevicePage(), expected);
}

// Covers a fault during opening first, then faults during Reset and during a single Set. The page
// on the device must be the same after each.
TEST_F(CountersDialog, AFailedReadLeavesTheEditsEmptyAndAFailedResetKeepsTheRollerCount) {
  const Bytes page = KnownPage(1500, 1200);
  SetDevicePage(page);
  FromMainDialog(
      [&](DialogScript& s, ui::WindowId w) {
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].text.empty());
    // Empty rather than zero, so that a failed read cannot be mistaken for counters of 0 and
    // written back.
    for (const CounterRow& row : kCounterRows) EXPECT_EQ(Text(w, row.edit), "") << row.label;
    EXPECT_EQ(Text(w, kIdcRollerCount), "");
    Emulator().ClearFault(devsim::Fault::NotReady);
    // Set with the empty edits writes nothing over the counters.
    scanner_.TakeSent();
    Click(w, kIdcCountersSetAll);
    // Seven empty edits still give one box, not one for each edit.
    EXPECT_EQ(s.NewBoxes().size(), 1u);
    EXPECT_EQ(PageSends(), 0u);
  },
      [&] { Emulator().InjectFault(devsim::Fault::NotReady); });
  EXPECT_EQ(DevicePage(), page);
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    // The fault is in force for the click alone; the page was read normally at opening, so the 300
    // on display has to outlive the failed Reset.
    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(w, kIdcCountersReset);
    Emulator().ClearFault(devsim::Fault::NotReady);
    EXPECT_EQ(s.NewBoxes().size(), 1u);
    EXPECT_EQ(Text(w, kIdcRollerCount), "300");
    Type(w, kCounterRows[0].edit, "5");
    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(w, kCounterRows[0].set);
    Emulator().ClearFault(devsim::Fault::NotReady);
    EXPECT_EQ(s.NewBoxes().size(), 1u);
  });
  EXPECT_EQ(DevicePage(), page);
}

}  // namespace
