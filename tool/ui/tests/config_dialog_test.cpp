// The scanner configuration dialog, opened from the main dialog on the
// emulated scanner: the items read as it opens, a value written in
// hexadecimal or decimal and read back with "&Get", the texts the value
// panel refuses, and Escape and the close box closing without a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Scanner/ScannerCfg.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/Login.h"
#include "ui/MainDialog.h"
#include "ui/Resources.h"
#include "ui/ScannerCfgDlg.h"
#include "ui/application.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace config_dialog_test {

using tooltest::Bytes;
using ui::DialogScript;

// An item as the tests expect it: the offset it is read at, the separate offset it is written at,
// and its length in bytes. What is sent to `write` must come back from `read`, so the two offsets
// may not be swapped.
struct Item {
  const char* name;
  uint32_t read, write, length;
};
// The order counts: the dialog is expected to read the items in this order as it opens. The combo
// box holds the names sorted, so an index into this table is not an index into the combo box.
constexpr Item kItems[] = {
    {"SR_SLICE", 158, 168, 2},         {"SR_TARGET", 159, 169, 2},       {"SR_RANGE", 160, 170, 2},
    {"SR_POWER_ON", 161, 171, 2},      {"DFD_SR_SLICE", 162, 172, 2},    {"DFD_SR_PAPER_DETECT", 163, 173, 2},
    {"DFD_CHATA", 164, 174, 2},        {"DFD_PAPER", 165, 175, 2},       {"DFD_UPPER_LIMIT", 166, 176, 2},
    {"DFD_DETECT_SLICE", 167, 177, 2}, {"DFD_CUR_DAC", 80, 81, 1},
};

// An unknown name fails the test but still returns the first item, so the caller goes on with a
// valid reference.
const Item& ItemNamed(const std::string& name) {
  for (const Item& i : kItems)
    if (name == i.name) return i;
  ADD_FAILURE() << name;
  return kItems[0];
}

// Builds the item line as the dialog should show it, with a space after the last byte too:
// SR_SLICE holding 01 2C gives "SR_SLICE : 01 2C ".
std::string Line(const std::string& name, const Bytes& bytes) {
  std::string line = name + " : ";
  for (uint8_t b : bytes) {
    // Two digits, the space and the closing null fill the four characters exactly.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", b);
    line += digits;
  }
  return line;
}

// The dialog and the helpers below send through the same `scanner_`, so the commands of both land
// in one log. A test that counts commands has to empty the log with ConfigSent just before the
// step it looks at.
class ConfigDialog : public tooltest::ConnectedScanner {
 protected:
  // Boxes recorded earlier are dropped first, so they cannot be taken for those of this test.
  void SetUp() override {
    ui::ClearMessageBoxes();
    tooltest::ConnectedScanner::SetUp();
  }
  // The main dialog at the administrator's level; its configuration
  // button opens the dialog, on which `script` acts before it is closed
  // with "&Close" (unless the script closed it).
  void Open(const std::function<void(DialogScript&, ui::WindowId)>& script) {
    // The job builds a new configuration dialog whenever the button is clicked. It has to be in
    // the map before the jobs are moved into the main dialog.
    MainJobs jobs;
    jobs.dialogs[kIdcInfrared] = [this] {
      CScannerCfgDlg dialog(scanner_);
      dialog.RunModal(app_.mainWindow());
    };
    CRuvaToolDlg main(scanner_, kLevelAdministrator, std::move(jobs));
    DialogScript::Run([&] { return static_cast<int32_t>(main.RunModal()); },
                      [&](DialogScript& s) {
                        const ui::WindowId m = s.WaitForWindowWith(kIdcInfo, "main dialog");
                        EXPECT_TRUE(ui::IsWindowEnabled(DialogScript::Control(m, kIdcInfrared)));
                        // Runs with the main dialog up and the configuration dialog not yet open,
                        // so a fault injected here meets the reads made at opening.
                        if (beforeOpening_) beforeOpening_();
                        const ui::WindowId w =
                            s.ClickOpening(DialogScript::Control(m, kIdcInfrared), kIdcCfgItems, "configuration");
                        script(s, w);
                        // A script that closed the dialog itself leaves nothing to click, so the
                        // window is tested for being gone, hidden or already ending.
                        if (ui::IsWindow(w) && ui::IsWindowVisible(w) && !ui::IsDialogEnding(w))
                          DialogScript::Click(DialogScript::Control(w, kIdcCfgClose));
                        s.FinishOpened();
                        ui::PressKey(m, *ui::ParseKey("Escape"));
                      });
  }
  // Goes through `scanner_`, so this read is logged like one of the dialog's own. Take ConfigSent
  // first where the number of commands matters.
  Bytes Device(const Item& item) {
    Bytes b(item.length);
    scanner_.ReadConfigMemory(0x80, item.read, b.data(), item.length);
    return b;
  }
  // The commands to the configuration memory since the last look.
  std::vector<tooltest::Sent> ConfigSent() {
    // TakeSent empties the whole log, so commands that the filter does not keep are lost to later
    // checks as well.
    std::vector<tooltest::Sent> config;
    for (tooltest::Sent& c : scanner_.TakeSent())
      if (c.cdb[0] == 0xFF && c.cdb[2] == 0x80) config.push_back(std::move(c));
    return config;
  }
  // Looks the name up in the combo box itself because its order is not that of kItems. A missing
  // name leaves this helper at the ASSERT, but the calling script runs on.
  static void Choose(ui::WindowId w, const std::string& name) {
    const ui::WindowId combo = DialogScript::Control(w, kIdcCfgItems);
    const std::vector<std::string> items = ui::GetItems(combo);
    const auto at = std::find(items.begin(), items.end(), name);
    ASSERT_NE(at, items.end()) << name;
    DialogScript::Choose(combo, static_cast<int>(at - items.begin()));
  }
  static std::string Text(ui::WindowId w, int id) { return ui::GetWindowText(DialogScript::Control(w, id)); }
  // Empty unless a test sets it, and then used by each Open that follows in that test.
  std::function<void()> beforeOpening_;
  ui::Application app_{"2200ATool"};
};

// The commands are taken before Device is called, since its own read would otherwise make one more
// than the eleven items.
TEST_F(ConfigDialog, ItOpensSoundWithEveryItemReadAndTheFirstNameShown) {
  Open([&](DialogScript& s, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "Scanner Configration");
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    // Every item read once at its read offset, in the list's order.
    const std::vector<tooltest::Sent> sent = ConfigSent();
    ASSERT_EQ(sent.size(), std::size(kItems));
    for (size_t i = 0; i < sent.size(); ++i) {
      // Byte 5 of the command carries the offset and byte 8 the length: SR_SLICE is asked for with
      // 158 and 2.
      EXPECT_EQ(sent[i].cdb, (Bytes{0xFF, 0, 0x80, 0, 0, uint8_t(kItems[i].read), 0, 0, uint8_t(kItems[i].length), 0}))
          << kItems[i].name;
      EXPECT_EQ(sent[i].direction, 'i');
    }
    std::vector<std::string> names;
    for (const Item& i : kItems) names.push_back(i.name);
    std::sort(names.begin(), names.end());
    const ui::WindowId combo = DialogScript::Control(w, kIdcCfgItems);
    EXPECT_EQ(ui::GetItems(combo), names);
    EXPECT_EQ(ui::GetCurSel(combo), 0);
    // Sorted, DFD_CHATA comes first although SR_SLICE heads the table, so the item shown is not
    // the first one read.
    const Item& first = ItemNamed(names[0]);
    const Bytes held = Device(first);
    EXPECT_EQ(Text(w, kIdcCfgItemLine), Line(first.name, held));
    // The value is expected in hexadecimal, matching the radio button that is checked at opening.
    EXPECT_EQ(Text(w, kIdcCfgValue), CfgValueText(CfgValueOfBytes(held.data(), first.length), true));
    EXPECT_EQ(ui::GetCheck(DialogScript::Control(w, kIdcCfgHex)), 1);
    EXPECT_TRUE(s.NewBoxes().empty());
  });
}

// What is written is what the device's read offset holds, and "&Get"
// shows what the device holds, in the radix chosen.
TEST_F(ConfigDialog, AValueWrittenIsWhatGetReadsInHexadecimalAndDecimal) {
  // `written` is the typed number cut to the low bytes of the item, high byte first. 65537 is
  // 0x10001 and leaves 00 01 in two bytes; 1A5 leaves A5 in one. Leading zeros do not count
  // towards the size, so the twelve digits of 000000000F0e are taken as 0F 0E.
  struct Case {
    const char* item;
    int radix;
    const char* typed;
    Bytes written;
    Bytes behind;  // then written to the device behind the dialog
    const char* got;
  };
  const Case cases[] = {
      {"SR_SLICE", kIdcCfgHex, "12c", {0x01, 0x2C}, {0x0B, 0xCD}, "BCD"},
      {"SR_TARGET", kIdcCfgDec, "300", {0x01, 0x2C}, {0x00, 0x07}, "7"},
      {"DFD_PAPER", kIdcCfgDec, "65537", {0x00, 0x01}, {0xFF, 0xFF}, "65535"},
      {"DFD_CUR_DAC", kIdcCfgHex, "1A5", {0xA5}, {0x3C}, "3C"},
      {"DFD_DETECT_SLICE", kIdcCfgHex, "000000000F0e", {0x0F, 0x0E}, {0, 0}, "0"},
  };
  Open([&](DialogScript& s, ui::WindowId w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item);
      const Item& item = ItemNamed(c.item);
      Choose(w, c.item);
      DialogScript::Click(DialogScript::Control(w, c.radix));
      DialogScript::Type(DialogScript::Control(w, kIdcCfgValue), c.typed);
      // Drops what is logged so far, including the helper's read and write of the previous case,
      // so the one command counted next comes from "&Set".
      ConfigSent();
      DialogScript::Click(DialogScript::Control(w, kIdcCfgSet));
      const std::vector<tooltest::Sent> sent = ConfigSent();
      // A failed ASSERT returns from the script alone; Open still closes the dialogs after it.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].cdb[5], item.write);
      EXPECT_EQ(sent[0].data, c.written);
      EXPECT_EQ(Device(item), c.written);
      EXPECT_EQ(Text(w, kIdcCfgItemLine), Line(c.item, c.written));

      // The dialog is not told of this write, so the new bytes can reach it only when "&Get" reads
      // the device.
      scanner_.WriteConfigMemory(0x80, item.write, c.behind.data(), item.length);
      DialogScript::Click(DialogScript::Control(w, kIdcCfgGet));
      // The number is shown without leading zeros: 0B CD reads "BCD", and two zero bytes read "0".
      EXPECT_EQ(Text(w, kIdcCfgValue), c.got);
      EXPECT_EQ(Text(w, kIdcCfgItemLine), Line(c.item, c.behind));
    }
    EXPECT_TRUE(s.NewBoxes().empty());
  });
}

// Checks that the radio buttons convert the number in place and that choosing a name uses the
// bytes kept since opening, with no command sent.
TEST_F(ConfigDialog, TheRadioButtonsShowTheNumberAndAnotherNameShowsItsKeptBytesWithoutTheDevice) {
  const Item& slice = ItemNamed("SR_SLICE");
  const Item& dac = ItemNamed("DFD_CUR_DAC");
  // The braces make one byte of value 0x7F; with parentheses this would be 127 zero bytes.
  const Bytes sliceValue{0x01, 0x2C}, dacValue{0x7F};
  scanner_.WriteConfigMemory(0x80, slice.write, sliceValue.data(), 2);
  scanner_.WriteConfigMemory(0x80, dac.write, dacValue.data(), 1);
  Open([&](DialogScript&, ui::WindowId w) {
    Choose(w, "SR_SLICE");
    EXPECT_EQ(Text(w, kIdcCfgValue), "12C");
    DialogScript::Click(DialogScript::Control(w, kIdcCfgDec));
    // 01 2C is 0x12C, which is 256 + 44 = 300.
    EXPECT_EQ(Text(w, kIdcCfgValue), "300");
    DialogScript::Click(DialogScript::Control(w, kIdcCfgHex));
    EXPECT_EQ(Text(w, kIdcCfgValue), "12C");
    // Changed behind the dialog: the names show what was read as it opened.
    const Bytes other{0x00, 0x05};
    scanner_.WriteConfigMemory(0x80, slice.write, other.data(), 2);
    // Takes the write above out of the log, so the check for no commands covers just the two
    // choices.
    ConfigSent();
    Choose(w, "DFD_CUR_DAC");
    EXPECT_EQ(Text(w, kIdcCfgItemLine), "DFD_CUR_DAC : 7F ");
    Choose(w, "SR_SLICE");
    EXPECT_EQ(Text(w, kIdcCfgItemLine), "SR_SLICE : 01 2C ");
    EXPECT_TRUE(ConfigSent().empty());
  });
}

// One box for each refused text, no command, and the item line still showing the held bytes. The
// loop stays in a single dialog, so a refusal must also leave it usable for the next text.
TEST_F(ConfigDialog, ATextThePanelCannotReadIsNamedAndNothingIsWritten) {
  const Item& range = ItemNamed("SR_RANGE");
  const Bytes held{0x00, 0x42};
  scanner_.WriteConfigMemory(0x80, range.write, held.data(), 2);
  struct Refused {
    int radix;
    const char* typed;
  };
  // The limit is 32 bits: 123456789 in hexadecimal needs 33, and 4294967296 is one more than the
  // largest number. A prefix, a suffix, a sign, a space and an empty text are refused too.
  const Refused refused[] = {
      {kIdcCfgHex, "12G"},       {kIdcCfgHex, "0x12"}, {kIdcCfgHex, "12h"}, {kIdcCfgHex, ""},
      {kIdcCfgHex, "123456789"}, {kIdcCfgHex, " 12"},  {kIdcCfgDec, "12a"}, {kIdcCfgDec, "-1"},
      {kIdcCfgDec, "4294967296"}, {kIdcCfgDec, ""},     {kIdcCfgDec, "1 2"},
  };
  Open([&](DialogScript& s, ui::WindowId w) {
    Choose(w, "SR_RANGE");
    for (const Refused& r : refused) {
      SCOPED_TRACE(r.typed);
      DialogScript::Click(DialogScript::Control(w, r.radix));
      DialogScript::Type(DialogScript::Control(w, kIdcCfgValue), r.typed);
      ConfigSent();
      DialogScript::Click(DialogScript::Control(w, kIdcCfgSet));
      EXPECT_TRUE(ConfigSent().empty());
      // NewBoxes gives the boxes since it was last asked, so every round has to take its own for
      // the count of one to hold.
      const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, CfgRefusedText(r.radix == kIdcCfgHex));
      EXPECT_EQ(boxes[0].caption, "2200ATool");
      EXPECT_EQ(Text(w, kIdcCfgItemLine), Line("SR_RANGE", held));
    }
    // The largest number of each radix is taken, cut to the item.
    for (const auto& [radix, typed] : {std::pair{kIdcCfgHex, "FFFFFFFF"}, std::pair{kIdcCfgDec, "4294967295"}}) {
      DialogScript::Click(DialogScript::Control(w, radix));
      DialogScript::Type(DialogScript::Control(w, kIdcCfgValue), typed);
      DialogScript::Click(DialogScript::Control(w, kIdcCfgSet));
      // 4294967295 is 0xFFFFFFFF, and its low two bytes are FF FF.
      EXPECT_EQ(Text(w, kIdcCfgItemLine), "SR_RANGE : FF FF ");
      EXPECT_TRUE(s.NewBoxes().empty());
    }
  });
  EXPECT_EQ(Device(range), (Bytes{0xFF, 0xFF}));
}

// A typed but unset value must be dropped by both ways of closing, so the device still holds 00 01
// and not 77.
TEST_F(ConfigDialog, EscapeAndTheCloseBoxCloseWithoutWriting) {
  const Item& power = ItemNamed("SR_POWER_ON");
  const Bytes held{0x00, 0x01};
  scanner_.WriteConfigMemory(0x80, power.write, held.data(), 2);
  for (const char* how : {"Escape", "close box"}) {
    SCOPED_TRACE(how);
    Open([&](DialogScript&, ui::WindowId w) {
      Choose(w, "SR_POWER_ON");
      DialogScript::Type(DialogScript::Control(w, kIdcCfgValue), "77");
      // The reads made at opening are dropped here, so the check after Open sees what the closing
      // itself sent.
      ConfigSent();
      if (std::string(how) == "Escape")
        ASSERT_TRUE(ui::PressKey(DialogScript::Control(w, kIdcCfgValue), *ui::ParseKey("Escape")));
      else
        ASSERT_TRUE(ui::CloseByUser(w));
      // The dialog may be ending or already gone by the time it is looked at; both count as
      // closed.
      EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::IsDialogEnding(w) || !ui::IsWindow(w); }));
    });
    // Has to come before Device, whose read would be logged too.
    EXPECT_TRUE(ConfigSent().empty());
    EXPECT_EQ(Device(power), held);
  }
}

TEST_F(ConfigDialog, ADeviceThatDoesNotAnswerGivesOneBoxAnItemAndZeroBytes) {
  // The main dialog opens with the device still answering, which Open needs because it expects the
  // configuration button to be enabled.
  beforeOpening_ = [&] { Emulator().InjectFault(devsim::Fault::Disconnect); };
  Open([&](DialogScript& s, ui::WindowId w) {
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    // One box for each failed read, eleven in all, and reading goes on after a failure.
    EXPECT_EQ(boxes.size(), std::size(kItems));
    for (const ui::MessageBoxRecord& b : boxes) {
      EXPECT_FALSE(b.text.empty());
      EXPECT_EQ(b.owner, w);
    }
    const std::string first = ui::GetItemText(DialogScript::Control(w, kIdcCfgItems), 0);
    // The bytes of a failed read count as zeros over the item's full length, so a two-byte item
    // ends in "00 00 ".
    EXPECT_EQ(Text(w, kIdcCfgItemLine), Line(first, Bytes(ItemNamed(first).length, 0)));
    EXPECT_EQ(Text(w, kIdcCfgValue), "0");
    // "&Get" fails the same way, and the dialog stays.
    DialogScript::Click(DialogScript::Control(w, kIdcCfgGet));
    EXPECT_EQ(s.NewBoxes().size(), 1u);
    EXPECT_TRUE(ui::IsWindowVisible(w));
    // The device answers again before Open closes the two dialogs.
    Emulator().ClearFault(devsim::Fault::Disconnect);
  });
}

}  // namespace config_dialog_test
