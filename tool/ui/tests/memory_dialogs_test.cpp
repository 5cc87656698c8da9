// The memory access dialog, the memory dump and the saved range, opened
// from the main dialog on the emulated scanner: bytes, words and long words
// written and read back in the work memory and the flash, the dump of what
// is there, the range file byte for byte, and input that sends nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Scanner/MemoryDump.h"
#include "Scanner/Profile.h"
#include "devsim/device.h"
#include "platform/folders.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/DumpDialog.h"
#include "ui/HardwareDlg.h"
#include "ui/Login.h"
#include "ui/MainDialog.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Bytes;
using ui::DialogScript;

// Several tests type this address as text, such as "123400" and "00123400", so changing the
// constant means changing those strings too.
constexpr uint32_t kWork = 0x00123400;   // in the work memory
constexpr uint32_t kFlash = 0x10150000;  // in the flash, beyond every image the tests load

const MemoryRow& Row(size_t i) { return kMemoryRows[i]; }
// Positions in kMemoryRows. The tests also use row 3 as a word row and rows 6, 7 and 8 as long
// word rows by plain number, so reordering that table breaks them.
constexpr size_t kByteRow = 0, kWordRow = 1, kLongRow = 5;

class MemoryDialogs : public tooltest::ConnectedScanner {
 protected:
  // The records are cleared before the scanner connects, because the tests below count message
  // boxes and file dialogs exactly.
  void SetUp() override {
    ui::ClearMessageBoxes();
    ui::ClearFileDialogs();
    tooltest::ConnectedScanner::SetUp();
  }
  // Device memory read or written past the tool.
  Bytes DeviceMemory(uint32_t address, uint32_t count) {
    Bytes data(count, 0);
    // The address goes into bytes 2 to 5 and the count into bytes 6 to 8, high byte first: kWork
    // with a count of 16 gives 00 12 34 00 and 00 00 10. The count has only three bytes, so it
    // must stay below 0x1000000.
    const uint8_t cdb[10] = {0x3B, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
                             uint8_t(address), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0};
    // The command goes straight to the emulated device and not through scanner_, so it is not
    // among the commands the tests count. A bad status fails the test but still returns the
    // buffer.
    EXPECT_EQ(Emulator().Execute(cdb, 10, devsim::Direction::FromDevice, data.data(), data.size()).status,
              devsim::Status::Good);
    return data;
  }
  void SetDeviceMemory(uint32_t address, Bytes bytes) {
    const uint32_t count = uint32_t(bytes.size());
    const uint8_t cdb[10] = {0x3C, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
                             uint8_t(address), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count), 0};
    // A fatal assertion here leaves only this helper; the calling test is marked failed but runs
    // on.
    ASSERT_EQ(Emulator().Execute(cdb, 10, devsim::Direction::ToDevice, bytes.data(), bytes.size()).status,
              devsim::Status::Good);
  }
  // The memory commands among what the tool sent.
  size_t MemoryCommands() {
    size_t n = 0;
    // The record is taken, not just looked at, so each call counts what was sent since the one
    // before. Tests first take it once to drop what opening a dialog sent.
    for (const tooltest::Sent& s : scanner_.TakeSent())
      if (s.cdb[0] == 0x3B || s.cdb[0] == 0x3C) ++n;
    return n;
  }
  // The main dialog at the administrator's level with the memory access
  // dialog behind Hardware...; `script` acts on it and leaves it with
  // `close` (OK or Close).
  void FromMainDialog(const std::function<void(DialogScript&, ui::WindowId)>& script, int close = ui::kIdCancel) {
    MainJobs jobs;
    // Filled in by the script once the main dialog is up. The job above reads it only when the
    // button is clicked, which comes later, so the memory access dialog gets a real parent.
    ui::WindowId main = 0;
    jobs.dialogs[kIdcHardware] = [&] {
      // A new dialog is built for each click, so an address that reappears in a later run must
      // have come from the profile.
      CHardwareDlg dialog(scanner_);
      dialog.RunModal(main);
    };
    CRuvaToolDlg dialog(scanner_, kLevelAdministrator, jobs);
    DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                      [&](DialogScript& s) {
                        main = s.WaitForWindowWith(kIdcInfo, "main dialog");
                        const ui::WindowId w = s.ClickOpening(DialogScript::Control(main, kIdcHardware),
                                                              kIdcHardwareMemory, "memory access");
                        script(s, w);
                        // The dialogs are ended from the inside out, and `script` must already
                        // have closed whatever it opened itself. A fatal assertion in `script`
                        // returns only from that function, so these steps still run.
                        Click(w, close);
                        s.FinishOpened();
                        ui::PressKey(main, *ui::ParseKey("Escape"));
                      });
  }
  static std::string Text(ui::WindowId w, int id) { return ui::GetWindowText(DialogScript::Control(w, id)); }
  static void Type(ui::WindowId w, int id, const std::string& text) {
    DialogScript::Type(DialogScript::Control(w, id), text);
  }
  static void Click(ui::WindowId w, int id) { DialogScript::Click(DialogScript::Control(w, id)); }
  // Enters the address and presses the row's read button; the result is then found in the row's
  // value field through Text.
  static void Read(ui::WindowId w, size_t row, const std::string& address) {
    Type(w, Row(row).address, address);
    Click(w, Row(row).read);
  }
  static void Write(ui::WindowId w, size_t row, const std::string& address, const std::string& value) {
    Type(w, Row(row).address, address);
    Type(w, Row(row).value, value);
    Click(w, Row(row).write);
  }
  // Upper case without mark or padding, so 0x1000 becomes "1000". Eight digits and the terminator
  // fit the buffer easily.
  static std::string Hex(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "%X", v);
    return t;
  }
  // The test of bad input expects this name as the caption of the message boxes.
  ui::Application app_{"2200ATool"};
};

TEST(MemoryDumpText, SixteenBytesALineWithADashAfterTheEighthAndAShortLastLineKeepsItsBlank) {
  Bytes bytes;
  // Multiples of 0x11 run from 00 to FF over the first sixteen bytes. From there the cast keeps
  // the low byte: 16 * 0x11 is 0x110 and is stored as 10.
  for (int i = 0; i < 20; ++i) bytes.push_back(uint8_t(i * 0x11));
  EXPECT_EQ(FormatDump(bytes.data(), 16), "00 11 22 33 44 55 66 77-88 99 AA BB CC DD EE FF\r\n");
  // Only a full line gets a line end. The four bytes left over each keep the separator behind
  // them, which is why the text ends in a blank.
  EXPECT_EQ(FormatDump(bytes.data(), 20),
            "00 11 22 33 44 55 66 77-88 99 AA BB CC DD EE FF\r\n"
            "10 21 32 43 ");
  // The separator depends on the byte's position alone, so the eighth byte is followed by a dash
  // even when it is the last one.
  EXPECT_EQ(FormatDump(bytes.data(), 8), "00 11 22 33 44 55 66 77-");
  EXPECT_EQ(FormatDump(bytes.data(), 0), "");
  // Both addresses are padded to eight upper-case digits, and the end address appears as given.
  EXPECT_EQ(RangeFileName(0x1000, 0x1100), "00001000_00001100.dat");
  EXPECT_EQ(RangeFileName(0xABCDEF01, 0xFFFFFFFF), "ABCDEF01_FFFFFFFF.dat");
}

TEST_F(MemoryDialogs, BytesWordsAndLongWordsWrittenReadBackInTheWorkMemoryAndTheFlash) {
  struct Case {
    size_t row;
    uint32_t address;
    const char* value;   // as typed
    Bytes stored;        // what the device holds after the write
    const char* shown;   // what R shows
  };
  // Values longer than the row keep their low digits: 1FF in a byte row stores FF, and 12345 in a
  // word row stores 23 45. Shorter ones are filled with zeros on the left, so 1a becomes 00 1A,
  // high byte first.
  const Case cases[] = {
      {kByteRow, kWork + 1, "1FF", {0xFF}, "FF"},  // cut to the row
      {kByteRow, kWork + 2, "5", {0x05}, "05"},
      {kWordRow, kWork + 4, "1a", {0x00, 0x1A}, "001A"},
      {3, kWork + 6, "12345", {0x23, 0x45}, "2345"},
      {kLongRow, kWork + 8, "0", {0, 0, 0, 0}, "00000000"},
      {8, kWork + 12, "DeadBeef", {0xDE, 0xAD, 0xBE, 0xEF}, "DEADBEEF"},
      {kByteRow, kFlash + 1, "3c", {0x3C}, "3C"},
      {kWordRow, kFlash + 2, "0102", {0x01, 0x02}, "0102"},
      {7, kFlash + 4, "CAFEF00D", {0xCA, 0xFE, 0xF0, 0x0D}, "CAFEF00D"},
  };
  // The filler makes stray writes visible. The cases skip offsets 0 and 3 of the work memory and
  // offset 0 of the flash, which must still hold 77 at the end.
  SetDeviceMemory(kWork, Bytes(16, 0x77));
  SetDeviceMemory(kFlash, Bytes(8, 0x77));
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "Hardware");
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.value);
      Write(w, c.row, Hex(c.address), c.value);
      // The device is asked directly, so a mistake made alike in the tool's write and read, such
      // as a swapped byte order, cannot cancel itself out.
      EXPECT_EQ(DeviceMemory(c.address, uint32_t(c.stored.size())), c.stored);
      // Emptied so that the text compared below can only come from the read, not from what was
      // typed for the write.
      Type(w, Row(c.row).value, "");
      Read(w, c.row, Hex(c.address));
      EXPECT_EQ(Text(w, Row(c.row).value), c.shown);
    }
    // Lower-case digits are the same address.
    Read(w, kLongRow, "123408");
    // This is address 12340C, written above through row 8 and now read through another row of the
    // same width.
    Read(w, 6, Hex(kWork + 12));
    EXPECT_EQ(Text(w, Row(6).value), "DEADBEEF");
    Read(w, 6, "12340c");
    EXPECT_EQ(Text(w, Row(6).value), "DEADBEEF");
    EXPECT_TRUE(s.NewBoxes().empty());
  });
  // Nothing beside what was written changed.
  EXPECT_EQ(DeviceMemory(kWork, 16), (Bytes{0x77, 0xFF, 0x05, 0x77, 0x00, 0x1A, 0x23, 0x45, 0, 0, 0, 0, 0xDE, 0xAD,
                                            0xBE, 0xEF}));
  EXPECT_EQ(DeviceMemory(kFlash, 8), (Bytes{0x77, 0x3C, 0x01, 0x02, 0xCA, 0xFE, 0xF0, 0x0D}));
}

TEST_F(MemoryDialogs, BadInputIsInvalidParamAndSendsNothing) {
  // The cases with a readable address point into this block, and the check after the dialog closes
  // shows that it kept its filler.
  SetDeviceMemory(kWork, Bytes(8, 0x66));
  struct Case {
    const char* what;
    size_t row;
    const char* address;
    const char* value;  // nullptr: a read
  };
  // This dialog takes plain digits only, while the dump dialog accepts 0x and a trailing h. The
  // nine-digit address would become 00123400 if it were cut to 32 bits, so it must be refused
  // rather than cut. A value is likewise refused at nine digits, although one merely too long for
  // its row is cut.
  const Case cases[] = {
      {"hexadecimal mark", kLongRow, "0x123400", nullptr},
      {"trailing h", kLongRow, "123400h", "1"},
      {"nine significant digits", kByteRow, "100123400", "1"},
      {"inner blank", kWordRow, "1234 00", nullptr},
      {"not a digit", kWordRow, "12340G", "1"},
      {"value not a digit", kByteRow, "123400", "1G"},
      {"value with a mark", kWordRow, "123400", "0x12"},
      {"value of nine digits", kLongRow, "123400", "123456789"},
      {"empty value", kByteRow, "123400", ""},
      {"empty address of a write", kByteRow, "", "12"},
  };
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    scanner_.TakeSent();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // For a read the value field is given a marker, which shows afterwards that a refused read
      // did not touch it.
      Type(w, Row(c.row).value, c.value ? c.value : "kept");
      if (c.value)
        Write(w, c.row, c.address, c.value);
      else
        Read(w, c.row, c.address);
      // Only the boxes since the last call are returned, so each case has to produce exactly one
      // of its own.
      const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Invalid param");
      EXPECT_EQ(boxes[0].caption, "2200ATool");
      EXPECT_EQ(MemoryCommands(), 0u);
      if (!c.value) {
        EXPECT_EQ(Text(w, Row(c.row).value), "kept");
      }
    }
    // An empty address reads address 0.
    SetDeviceMemory(0, {0xA7});
    Read(w, kByteRow, "");
    EXPECT_EQ(Text(w, Row(kByteRow).value), "A7");
    // A device error is shown and the value stays.
    Type(w, Row(kByteRow).value, "kept");
    // The address is well formed, so it passes the input check and the device refuses it. That is
    // why the box must say something other than the text for bad input.
    Read(w, kByteRow, "20000000");
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text, "Invalid param");
    EXPECT_EQ(Text(w, Row(kByteRow).value), "kept");
  });
  EXPECT_EQ(DeviceMemory(kWork, 8), Bytes(8, 0x66));
}

TEST_F(MemoryDialogs, OkRemembersTheAddressesAndCloseDoesNot) {
  FromMainDialog(
      [&](DialogScript&, ui::WindowId w) {
        // Each row gets its own address, 1000, 1001 and so on, so that two rows swapped in the
        // profile would show.
        for (size_t i = 0; i < std::size(kMemoryRows); ++i) Type(w, Row(i).address, Hex(0x1000 + uint32_t(i)));
      },
      ui::kIdOk);
  for (size_t i = 0; i < std::size(kMemoryRows); ++i)
    EXPECT_EQ(GetProfileString("Hardware", Row(i).profileKey, "?"), Hex(0x1000 + uint32_t(i))) << i;
  EXPECT_EQ(GetProfileString("Hardware", "Address WORD(0)", "?"), "?");  // never bound, never written
  // The second run shows the stored addresses coming back, then changes them all and leaves
  // through Close. The third run must therefore still find 1000.
  FromMainDialog([&](DialogScript&, ui::WindowId w) {
    for (size_t i = 0; i < std::size(kMemoryRows); ++i) {
      EXPECT_EQ(Text(w, Row(i).address), Hex(0x1000 + uint32_t(i)));
      Type(w, Row(i).address, "2000");
    }
  });
  FromMainDialog([&](DialogScript&, ui::WindowId w) { EXPECT_EQ(Text(w, Row(0).address), "1000"); });
}

TEST_F(MemoryDialogs, TheDumpShowsTheMemoryAtEachFormOfTheAddressAndGrowsWithItsWindow) {
  Bytes bytes;
  // The bytes fall from FF to 00 without repeating, so a dump taken from a wrong offset cannot
  // match.
  for (int i = 0; i < 256; ++i) bytes.push_back(uint8_t(255 - i));
  SetDeviceMemory(kWork, bytes);
  // Stored before the dialog opens, because the dump loads from this address without a click.
  WriteProfileString("DumpDialog", "Start Address", "123400");
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId dump = s.ClickOpening(DialogScript::Control(w, kIdcHardwareMemory), kIdcDumpText, "dump");
    EXPECT_EQ(ui::GetWindowText(dump), "Memory Dump");
    for (const std::string& p : ui::CheckDialog(dump)) ADD_FAILURE() << p;
    const std::string expected = FormatDump(bytes.data(), bytes.size());
    EXPECT_EQ(Text(dump, kIdcDumpText), expected);  // loaded as it opened
    const ui::WindowId text = DialogScript::Control(dump, kIdcDumpText);
    EXPECT_TRUE(ui::GetFont(text).value_or(ui::Font{}).fixedPitch);
    // Only the first 128 of these bytes were set by the test; the rest is whatever the memory
    // holds behind the block. The expected text is therefore built from what the device returns.
    const Bytes shifted = DeviceMemory(kWork + 0x80, 256);
    for (const char* address : {"0x123480", "0X123480H", "123480h", "00123480"}) {
      SCOPED_TRACE(address);
      // Loading the other address first changes the text, so a form that is not understood cannot
      // pass on the dump left by the form before it.
      Type(dump, kIdcDumpAddress, "123400");
      Click(dump, kIdcDumpLoad);
      Type(dump, kIdcDumpAddress, address);
      Click(dump, kIdcDumpLoad);
      EXPECT_EQ(Text(dump, kIdcDumpText), FormatDump(shifted.data(), shifted.size()));
    }
    // Ties the shifted block to known data: offset 0x80 of the range is byte 128 of what was
    // written.
    EXPECT_EQ(Bytes(shifted.begin(), shifted.begin() + 128), Bytes(bytes.begin() + 128, bytes.end()));
    // A mistyped address clears the dump, names the field and reads nothing.
    scanner_.TakeSent();
    Type(dump, kIdcDumpAddress, "12 3480");
    Click(dump, kIdcDumpLoad);
    EXPECT_EQ(Text(dump, kIdcDumpText), "");
    std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Address"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(MemoryCommands(), 0u);
    // Enter loads.
    Type(dump, kIdcDumpAddress, "123400");
    ASSERT_TRUE(ui::PressKey(dump, *ui::ParseKey("Enter")));
    EXPECT_TRUE(vxtest::WaitUntil([&] { return Text(dump, kIdcDumpText) == expected; }));
    // Both rectangles are needed: the frame gives the size to grow from, and the text's old place
    // is compared with the new one. The text has to take up the whole growth, 40 wide and 30 high,
    // with its upper left corner unmoved.
    const ui::Rect before = *ui::GetWindowRect(text), frame = *ui::GetWindowRect(dump);
    ASSERT_TRUE(ui::ResizeByUser(dump, frame.Width() + 40, frame.Height() + 30));
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowRect(text)->Width() == before.Width() + 40; }));
    const ui::Rect after = *ui::GetWindowRect(text);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.Height(), before.Height() + 30);
    Click(dump, kIdcDumpClose);
  });
  EXPECT_EQ(GetProfileString("DumpDialog", "Start Address", "?"), "123400");
}

TEST_F(MemoryDialogs, TheSavedRangeHoldsTheDevicesBytesInEitherOrderOfTheAddresses) {
  Bytes work, flash;
  // Multiplying by 7 gives 256 different values before the pattern repeats, so missing or swapped
  // pieces inside such a stretch change the file.
  for (int i = 0; i < 0x300; ++i) work.push_back(uint8_t(i * 7 + 3));
  for (int i = 0; i < 0x40; ++i) flash.push_back(uint8_t(0xC0 ^ i));
  SetDeviceMemory(kWork, work);
  SetDeviceMemory(kFlash, flash);
  const fs::path folder = platform::VxHome() / "ranges";
  fs::create_directories(folder);
  const fs::path workFile = folder / "work.dat", byteFile = folder / "byte.dat", flashFile = folder / "flash.dat";
  // The answers are used up in order, one for each press of the save button that gets as far as
  // the file dialog: two files, one cancel, then the flash file.
  ui::ScriptFileDialogAnswers({workFile.string(), byteFile.string(), ui::kFileDialogCancel, flashFile.string()});
  std::vector<tooltest::Sent> oneByte;
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId dump = s.ClickOpening(DialogScript::Control(w, kIdcHardwareMemory), kIdcDumpText, "dump");
    ui::WindowId save = s.ClickOpening(DialogScript::Control(dump, kIdcDumpSave), kIdcSaveRange, "save");
    EXPECT_EQ(ui::GetWindowText(save), "Restore");
    for (const std::string& p : ui::CheckDialog(save)) ADD_FAILURE() << p;
    // The higher address is entered as the start on purpose. The saved file must still run upwards
    // from 123400, and the reopened dialog shows the pair sorted and padded to eight digits.
    Type(save, kIdcSaveStart, "123700h");
    Type(save, kIdcSaveEnd, "0x123400");
    Click(save, kIdcSaveRange);
    save = s.ClickOpening(DialogScript::Control(dump, kIdcDumpSave), kIdcSaveRange, "save");
    EXPECT_EQ(Text(save, kIdcSaveStart), "00123400");
    EXPECT_EQ(Text(save, kIdcSaveEnd), "00123700");
    // The end address is not part of the range: 123400 to 123401 is one byte, just as 123400 to
    // 123700 is 0x300 bytes.
    Type(save, kIdcSaveEnd, "123401");
    scanner_.TakeSent();
    ASSERT_TRUE(ui::PressKey(save, *ui::ParseKey("Enter")));
    // The dialog closes itself after a successful save, so its disappearance marks the moment when
    // the sent commands can be taken.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return !ui::IsWindow(save); }));
    oneByte = scanner_.TakeSent();
    // Cancelled in the file dialog: the dialog stays.
    save = s.ClickOpening(DialogScript::Control(dump, kIdcDumpSave), kIdcSaveRange, "save");
    Type(save, kIdcSaveStart, "10150000");
    Type(save, kIdcSaveEnd, "10150040");
    Click(save, kIdcSaveRange);
    EXPECT_TRUE(ui::IsWindowVisible(save));
    // The second press uses the fourth answer with the addresses still in the fields, so
    // cancelling lost nothing.
    Click(save, kIdcSaveRange);
    EXPECT_TRUE(s.NewBoxes().empty());
    Click(dump, kIdcDumpClose);
  });
  EXPECT_EQ(vxtest::ReadFile(workFile), std::string(work.begin(), work.end()));
  EXPECT_EQ(vxtest::ReadFile(byteFile), std::string(1, char(work[0])));
  EXPECT_EQ(vxtest::ReadFile(flashFile), std::string(flash.begin(), flash.end()));
  // One byte is one read of a whole piece.
  ASSERT_EQ(oneByte.size(), 1u);
  EXPECT_EQ(oneByte[0].cdb[0], 0x3B);
  EXPECT_EQ(oneByte[0].data.size(), 32u);
  const std::vector<ui::FileDialogRecord> dialogs = ui::ShownFileDialogs();
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[0].request.kind, ui::FileDialogKind::Save);
  EXPECT_EQ(dialogs[0].request.fileName, "00123400_00123700.dat");
  EXPECT_EQ(dialogs[0].request.defaultExtension, "DAT");
  ASSERT_EQ(dialogs[0].request.filters.size(), 2u);
  EXPECT_EQ(dialogs[0].request.filters[0].pattern, "*.Dat");
  // The folder chosen is offered next time.
  EXPECT_EQ(dialogs[1].request.fileName, folder.string() + "/00123400_00123401.dat");
  EXPECT_EQ(GetProfileString("Restore", "InitalDir", "?"), folder.string() + "/");
  // The addresses of the last save remain, not those of the first.
  EXPECT_EQ(GetProfileString("Restore", "StartAddress", "?"), "10150000");
  EXPECT_EQ(GetProfileString("Restore", "EndAddress", "?"), "10150040");
}

TEST_F(MemoryDialogs, ARangeThatCannotBeReadOrWrittenLeavesNoFileUnderItsNameAndSaysWhy) {
  const fs::path folder = platform::VxHome() / "failing";
  fs::create_directories(folder);
  const fs::path kept = folder / "kept.dat";
  vxtest::WriteFile(kept, "old");
  // The mistyped addresses below must not use up an answer: the first belongs to the failing read,
  // the second to the folder that does not exist.
  ui::ScriptFileDialogAnswers({kept.string(), (folder / "none" / "x.dat").string()});
  FromMainDialog([&](DialogScript& s, ui::WindowId w) {
    const ui::WindowId dump = s.ClickOpening(DialogScript::Control(w, kIdcHardwareMemory), kIdcDumpText, "dump");
    const ui::WindowId save = s.ClickOpening(DialogScript::Control(dump, kIdcDumpSave), kIdcSaveRange, "save");
    // Mistyped addresses: the field named, no file asked for, nothing read.
    scanner_.TakeSent();
    // Exactly one side of each pair is wrong, and "1000" always stands for the good one; the
    // choice of the expected field name below relies on that. An empty start is refused here,
    // unlike in a read of the memory access dialog.
    const std::pair<const char*, const char*> bad[] = {{"12 34", "1000"}, {"1000", "xyz"}, {"", "1000"},
                                                        {"1000", "123456789"}};
    for (const auto& [start, end] : bad) {
      SCOPED_TRACE(std::string(start) + " - " + end);
      Type(save, kIdcSaveStart, start);
      Type(save, kIdcSaveEnd, end);
      Click(save, kIdcSaveRange);
      const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      const bool startBad = std::string(start) != "1000";
      EXPECT_NE(boxes[0].text.find(startBad ? "Start address" : "End address"), std::string::npos) << boxes[0].text;
    }
    EXPECT_TRUE(ui::ShownFileDialogs().empty());
    EXPECT_EQ(MemoryCommands(), 0u);
    // A read that fails half way: the old file stays as it was.
    Type(save, kIdcSaveStart, "123400");
    Type(save, kIdcSaveEnd, "123600");
    Emulator().InjectFault(devsim::Fault::NotReady);
    Click(save, kIdcSaveRange);
    // Cleared before the next save, which has to get past the device and fail on the file alone.
    Emulator().ClearFault(devsim::Fault::NotReady);
    std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("00123400"), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(ui::IsWindowVisible(save));
    // A folder that is not there.
    Click(save, kIdcSaveRange);
    boxes = s.NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("none"), std::string::npos) << boxes[0].text;
    Click(save, ui::kIdCancel);
    Click(dump, kIdcDumpClose);
  });
  EXPECT_EQ(vxtest::ReadFile(kept), "old");
  std::vector<std::string> names;
  // The whole folder is listed, so a partly written file left under some other name would be
  // noticed as well.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"kept.dat"});
  // Neither failed save stored its addresses, so the default comes back.
  EXPECT_EQ(GetProfileString("Restore", "StartAddress", "?"), "?");
}

}  // namespace
