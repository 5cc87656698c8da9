// The firmware loader on the emulated scanner: block images written and
// compared, the data block erased first after the normal program, the
// texts and counts the dialog shows, bad files failing before any write,
// a write failing midway, and the dialog's own rules (file dialog, Auto
// Reset, no closing while it loads).
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "adjust/FirmLoad.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "sti/sti.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/FirmLoadDialog.h"
#include "ui/Login.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/device_events.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

using tooltest::Bytes;
using ui::DialogScript;

// A firmware image as the scanner runs it: header, then body.
Bytes Image(const char* revision, size_t bodySize) {
  // The body size counts only what follows the header, so the finished image is 32 bytes longer
  // than `bodySize`.
  Bytes body(bodySize);
  // i * 31 alone repeats after 256 bytes as a byte; adding i >> 9 shifts the pattern by one for
  // each further 512 bytes. body[0] and body[256] are both 0, but body[512] is 1, so data that
  // lands 1 KiB off does not compare equal.
  for (size_t i = 0; i < bodySize; ++i) body[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  // Header layout: magic at 0, revision at 8, body size at 12, CRC at 16. Bytes 20 to 31 keep the
  // 0xFF fill, the same value the tests expect in erased flash.
  Bytes image(32, 0xFF);
  const char magic[] = "VX2200FW";
  std::copy(magic, magic + 8, image.begin());
  // Exactly four characters are copied, without a terminator, so `revision` must have at least
  // four.
  std::copy(revision, revision + 4, image.begin() + 8);
  // The CRC covers the body alone, so changing the revision leaves it as it is.
  const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), body.data(), uInt(body.size())));
  // Both numbers are stored with the highest byte first: a body of 0x10000 bytes gives 00 01 00
  // 00.
  for (int i = 0; i < 4; ++i) {
    image[12 + i] = uint8_t(bodySize >> (24 - 8 * i));
    image[16 + i] = uint8_t(crc >> (24 - 8 * i));
  }
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// One S3 record of these bytes.
std::string Record(uint32_t address, const uint8_t* bytes, size_t n) {
  std::string line = "S3";
  char hex[3];
  // The count byte covers four address bytes, the data and the checksum, hence n + 5: 32 data
  // bytes give 37, written as 25. The count is itself part of the checksum, so the sum starts with
  // it. It has to fit two hex digits, which limits n to 250.
  unsigned sum = unsigned(n + 5);
  std::snprintf(hex, sizeof hex, "%02X", unsigned(n + 5));
  line += hex;
  // The address goes out highest byte first, each byte both added to the sum and written as two
  // digits.
  for (int i = 3; i >= 0; --i) {
    const unsigned b = (address >> (8 * i)) & 0xFF;
    sum += b;
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  for (size_t i = 0; i < n; ++i) {
    sum += bytes[i];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    line += hex;
  }
  // The checksum is the complement of the sum's low byte. The termination record below shows it:
  // its sum is 05, its checksum FA.
  std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFF);
  return line + hex + "\r\n";
}

// A run of bytes and the flash address of its first byte. Pieces need not adjoin, so a file can
// have gaps or reach outside the flash blocks.
struct Piece {
  uint32_t address;
  Bytes bytes;
};

// Builds a whole file: a header record, each piece cut into data records of at most 32 bytes, then
// the termination record. A piece of 40 bytes becomes records of 32 and 8 at consecutive
// addresses. With `terminated` false the last record is left out, for the tests of incomplete
// files.
std::string SRecordFile(const std::vector<Piece>& pieces, bool terminated = true) {
  std::string text = "S00600004844521B\r\n";
  for (const Piece& p : pieces)
    for (size_t at = 0; at < p.bytes.size(); at += 32)
      text += Record(p.address + uint32_t(at), p.bytes.data() + at, std::min<size_t>(32, p.bytes.size() - at));
  if (terminated) text += "S70500000000FA\r\n";
  return text;
}

std::string WriteFirmwareFile(const std::string& name, const std::string& text) {
  const auto path = platform::FolderPath(platform::Folder::Home) / name;
  vxtest::WriteFile(path, text);
  return path.string();
}

// The emulated scanner's flash operations in order, one string for each erase or write. Tests
// compare positions in it, so the order matters as much as the content.
std::vector<std::string> FlashLog() {
  const auto path = platform::FolderPath(platform::Folder::Devices) / "Image_0000.flash";
  std::vector<std::string> lines;
  // A missing log counts as no flash operation, which lets tests expect an empty list when nothing
  // was written.
  if (!std::filesystem::exists(path)) return lines;
  std::string text = vxtest::ReadFile(path), line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

// What the loader told the dialog, in order.
struct Report {
  std::vector<std::string> texts;     // "56:..." or "57:..."
  std::vector<int32_t> ranges;
  // Sums of the single progress messages, to be held against the totals announced in `ranges`.
  int64_t written = 0, compared = 0;
  int ends = 0;
};

class FirmwareLoader : public tooltest::ConnectedScanner {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    ui::ClearFileDialogs();
    tooltest::ConnectedScanner::SetUp();
  }
  // The scanner is closed first, then its return to the device list is awaited. The configuration
  // file goes last, so a setting such as flashfail=3 does not reach the next case.
  void TearDown() override {
    tooltest::ConnectedScanner::TearDown();
    // A restart still under way ends before the next case connects.
    EXPECT_TRUE(vxtest::WaitUntil([] { return !sti::ListDevices().empty(); }));
    platform::SetDelayScale(scale_);
    std::filesystem::remove(sti::DevicesConfPath());
  }
  // Replaces the emulated scanner's settings. The connection is closed before the file is written
  // and opened afterwards, and the commands recorded while connecting are dropped so that later
  // checks of sent commands start empty.
  void Configure(const std::string& settings) {
    scanner_.Close();
    vxtest::WriteFile(sti::DevicesConfPath(), std::string(sti::kDefaultInternalName) + " " + settings + "\n");
    ASSERT_EQ(scanner_.Connect(), 1);
    scanner_.TakeSent();
  }
  // Runs the loader as the dialog does once the file is chosen: the boot
  // command, then the threads; the boxes it shows are recorded.
  int Load(const std::string& path, Report* report) {
    // A scanner already connected to its boot program, as after Configure("boot=1"), gets no
    // second boot command.
    if (!scanner_.IsBootMode()) {
      scanner_.Boot();
      scanner_.SetBootModeFlag();
    }
    // A box is kept as text and caption joined by a bar, with "-" for a missing caption, as in
    // "Failure Loading|Zentool".
    CFirmLoad load(scanner_, path, [this](const std::string& text, const std::string* caption) {
      boxes_.push_back(text + "|" + (caption ? *caption : std::string("-")));
    });
    EXPECT_TRUE(load.Start());
    // Each poll empties the output queue into the report and then asks whether the load has ended.
    // Null messages are passed over.
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      std::unique_ptr<CMessage> m;
      while (load.Output().TryGet(m)) {
        if (!m) continue;
        if (m->GetType() == kMsgEnd) ++report->ends;
        if (m->GetType() == kMsgString) {
          const auto& s = static_cast<const CMessageString&>(*m);
          report->texts.push_back(std::to_string(s.id) + ":" + s.text);
        }
        // The tag tells the numbers apart: ranges are kept one by one in order, while written and
        // compared amounts are added up.
        if (m->GetType() == kMsgLong) {
          const auto& l = static_cast<const CMessageLong&>(*m);
          if (l.tag == kFirmRangeTag) report->ranges.push_back(l.value);
          if (l.tag == kFirmWrittenTag) report->written += l.value;
          if (l.tag == kFirmComparedTag) report->compared += l.value;
        }
      }
      return load.LoadEnded();
    }));
    // The error is moved into the fixture because `load` is gone when this function returns, while
    // the tests look at the error afterwards.
    error_ = load.TakeError();
    writeResult_ = load.WriteResult();
    return load.LoadExitCode();
  }
  // The scanner restarted into its normal program and connected again: the revision it reports.
  std::string RevisionAfterRestart() {
    scanner_.TestUnitReadyNoThrow();  // a restart's unit attention, if still pending
    scanner_.Reselect();
    // The old connection is closed before waiting for the device to be listed, and Connect comes
    // only after that wait.
    scanner_.Close();
    EXPECT_TRUE(vxtest::WaitUntil([] { return !sti::ListDevices().empty(); }));
    EXPECT_EQ(scanner_.Connect(), 1);
    return scanner_.GetFirmwareRevision();
  }
  // Reads flash back through the scanner. The null source gives CAddressData just an address and a
  // length; ReadFlash fills it, and the bytes are copied out before it goes.
  Bytes Flash(uint32_t address, uint32_t length) {
    CAddressData back(address, nullptr, length);
    scanner_.ReadFlash(back);
    return Bytes(back.GetData(), back.GetData() + length);
  }

  // Taken when the fixture is built, before a test body can change the scale, so TearDown can
  // restore it even after an early return.
  const double scale_ = platform::DelayScale();
  std::vector<std::string> boxes_;
  std::unique_ptr<CCmdError> error_;
  // Starts at -1 to differ from the results the tests expect, 1 for success and 0 for failure.
  int writeResult_ = -1;
  ui::Application app_{"2200ATool"};
};

TEST_F(FirmwareLoader, AGoodFileWritesAndComparesTheBlocksItCoversAndRunsAfterARestart) {
  const Bytes image = Image("1.23", 0x10000);  // block 0 whole, 32 bytes of block 1
  const Bytes stray(9, 0x5A);                  // outside every block
  vxtest::ScratchDir logDir;
  SetLogFile(logDir.path() / "tool.log");
  const std::string path = WriteFirmwareFile("good.mot", SRecordFile({{0x10000000, image}, {0x30000000, stray}}));
  Report report;
  EXPECT_EQ(Load(path, &report), 1);
  // No fatal assertion stands between the two SetLogFile calls, so logging leaves the scratch
  // directory before that directory is removed.
  SetLogFile({});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(error_, nullptr);
  EXPECT_EQ(writeResult_, 1);
  EXPECT_EQ(report.ends, 1);
  // The file's bytes rounded up to 8 KiB first, then the two blocks.
  EXPECT_EQ(report.ranges, (std::vector<int32_t>{0x12000, 0x20000}));
  // Whole 64 KiB blocks are written. The image is 0x10020 bytes, so its last 32 bytes bring in all
  // of block 1: 2 * 0x10000.
  EXPECT_EQ(report.written, 0x20000);
  EXPECT_EQ(report.compared, 0x20000);
  EXPECT_EQ(report.texts, (std::vector<std::string>{"56:Reading file...", "56:Writing data...", "56:Writing data...",
                                                    "56:Write data completed.", "57:Compare data...",
                                                    "57:Compare data completed."}));
  // Each block erased and written; no data block, so no erase of it.
  const auto log = FlashLog();
  // One erase for each block and 64 writes of 1 KiB. Entry 0 erases block 0, entries 1 to 64 write
  // it, entry 65 erases block 1, and the last write starts at 0x10010000 + 63 * 1024 = 0x1001FC00.
  ASSERT_EQ(log.size(), 2u + 64u + 64u);
  EXPECT_EQ(log[0], "erase 0x10000000");
  EXPECT_EQ(log[1], "write 0x10000000 1024");
  EXPECT_EQ(log[65], "erase 0x10010000");
  EXPECT_EQ(log.back(), "write 0x1001FC00 1024");
  EXPECT_EQ(Flash(0x10000000, 0x10020), image);
  EXPECT_EQ(Flash(0x10010020, 16), Bytes(16, 0xFF));  // the rest of block 1 written as erased
  const std::string toolLog = vxtest::ReadFile(logDir.path() / "tool.log");
  EXPECT_NE(toolLog.find("Address : 10000000h"), std::string::npos);
  EXPECT_NE(toolLog.find("Address : 1001FC00h"), std::string::npos);
  EXPECT_NE(toolLog.find("S-records outside every flash block skipped: 9 bytes"), std::string::npos);
  EXPECT_EQ(RevisionAfterRestart(), "1.23");
}

TEST_F(FirmwareLoader, TheDataBlockIsErasedFirstOnlyWhenTheScannerRanItsNormalProgram) {
  const Bytes image = Image("1.24", 100);
  const Bytes data(40, 0x42);
  const std::string path = WriteFirmwareFile("data.mot", SRecordFile({{0x10000000, image}, {0x10070010, data}}));
  Report report;
  ASSERT_EQ(Load(path, &report), 1);
  auto log = FlashLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "erase 0x10070000");
  // Once ahead of everything else, and once more when the block's own turn to be written comes.
  EXPECT_EQ(std::count(log.begin(), log.end(), "erase 0x10070000"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "erase 0x10000000"), 1);
  EXPECT_EQ(Flash(0x10070010, 40), data);
  // Connected to the boot program, the scanner is not in its normal mode: no separate erase.
  Configure("boot=1");
  ASSERT_TRUE(scanner_.IsBootMode());
  // The log goes on across the new connection, so the second load's entries start at this index.
  const size_t before = FlashLog().size();
  Report again;
  ASSERT_EQ(Load(path, &again), 1);
  log = FlashLog();
  EXPECT_EQ(log[before], "erase 0x10000000");
  EXPECT_EQ(std::count(log.begin() + before, log.end(), "erase 0x10070000"), 1);
}

TEST_F(FirmwareLoader, ABadFileFailsWithItsBoxBeforeAnythingIsWritten) {
  const Bytes image = Image("1.25", 3000);
  std::string good = SRecordFile({{0x10000000, image}});
  struct Case {
    const char* what;
    std::string text;
  };
  std::string checksum = good, digit = good;
  // The header line takes 18 characters and each full data record 80, so the second record starts
  // at 98. Searching from 100 therefore finds the third, at 178, and two intact records precede
  // the damage.
  const size_t line = good.find("S3", 100);
  checksum[good.find("\r\n", line) - 1] ^= 0x01;  // the last digit of a record's checksum
  // Twelve characters of type, count and address come first, so offset 20 is the first digit of
  // the fifth data byte.
  digit[line + 20] = 'G';
  // Used twice: whole, it lacks just the termination record; halved, it is 3801 of 7602 characters
  // and stops inside the 48th data record.
  const std::string cut = SRecordFile({{0x10000000, image}}, false);
  const Case cases[] = {{"wrong checksum", checksum},
                        {"not a hexadecimal digit", digit},
                        {"cut short", cut.substr(0, cut.size() / 2)},
                        {"no termination record", cut},
                        {"no such file", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    // An empty text marks the case without a file: nothing is written and the path names a file
    // that is not there.
    const std::string path = c.text.empty() ? (platform::FolderPath(platform::Folder::Home) / "none.mot").string()
                                            : WriteFirmwareFile("bad.mot", c.text);
    Report report;
    EXPECT_EQ(Load(path, &report), 0);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"Failure Loading|Zentool"}));
    EXPECT_EQ(report.ends, 1);
    EXPECT_EQ(report.written, 0);
    EXPECT_EQ(error_, nullptr);
  }
  EXPECT_TRUE(FlashLog().empty());
  EXPECT_EQ(RevisionAfterRestart(), "0.02");
}

TEST_F(FirmwareLoader, AWriteFailingMidwayEndsWithItsErrorAndNothingCompared) {
  Configure("flashfail=3");  // the erase and one write pass, the next write fails
  const std::string path = WriteFirmwareFile("good.mot", SRecordFile({{0x10000000, Image("1.26", 5000)}}));
  Report report;
  EXPECT_EQ(Load(path, &report), 0);
  EXPECT_EQ(writeResult_, 0);
  // Fatal, because the next line dereferences the error.
  ASSERT_NE(error_, nullptr);
  EXPECT_EQ(error_->GetSenseKey(), 4);
  EXPECT_EQ(report.written, 1024);
  EXPECT_EQ(report.compared, 0);
  EXPECT_EQ(report.ends, 1);
  EXPECT_EQ(FlashLog(), (std::vector<std::string>{"erase 0x10000000", "write 0x10000000 1024"}));
  // What is left does not start: the boot program stays after a restart.
  EXPECT_EQ(RevisionAfterRestart(), "B0.1");
}

TEST_F(FirmwareLoader, AFileOfHeaderAndEndOnlyWritesNothingAndSucceeds) {
  const std::string path = WriteFirmwareFile("empty.mot", SRecordFile({}));
  Report report;
  EXPECT_EQ(Load(path, &report), 1);
  // Both ranges are still announced, as zero, even though there is nothing to write or compare.
  EXPECT_EQ(report.ranges, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(report.written, 0);
  EXPECT_TRUE(FlashLog().empty());
}

// ---- the dialog ----

TEST_F(FirmwareLoader, TheTemplateHasNoButtonsAndAutoResetOnlyForTheAdministrator) {
  const ui::DialogTemplate t = FirmLoadTemplate();
  EXPECT_EQ(t.caption, "Firm Load");
  EXPECT_EQ(t.cx, 188);
  EXPECT_EQ(t.cy, 78);
  std::vector<int> ids;
  for (const auto& item : t.items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<int>{1043, 1042, 1041, 1044, 1045, 1046, 1002}));
  const std::string path = WriteFirmwareFile("good.mot", SRecordFile({{0x10000000, Image("1.29", 100)}}));
  for (int level : {kLevelService, kLevelAdministrator}) {
    SCOPED_TRACE(level);
    ui::ScriptFileDialogAnswers({path});
    // At full scale the same pause would last 4 s, since 200 ms is 0.05 of it.
    platform::SetDelayScale(0.05);  // the loader's pause 200 ms: the dialog stays that long
    CFirmLoadDialog dialog(scanner_, level);
    // Starts as true, so the service round passes only if the script really found the box hidden
    // or disabled.
    bool visible = true;
    DialogScript::Run([&] { return static_cast<int32_t>(dialog.Run(0)); }, [&](DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdcWriteBar, "firmware loader");
      const ui::WindowId box = DialogScript::Control(w, kIdcAutoReset);
      visible = ui::IsWindowVisible(box) && ui::IsWindowEnabled(box);
      // Below the administrator nothing in it takes the focus; everything else is checked.
      for (const std::string& p : ui::CheckDialog(w))
        if (level == kLevelAdministrator || p.find("no control the Tab key stops at") == std::string::npos)
          ADD_FAILURE() << p;
    });
    EXPECT_EQ(visible, level == kLevelAdministrator);
    platform::SetDelayScale(scale_);
  }
}

TEST_F(FirmwareLoader, CancellingTheFileDialogClosesItWithoutTouchingTheScanner) {
  WriteProfileString("Firm Load", "LastFile", "/somewhere/last.mot");
  ui::ScriptFileDialogAnswers({ui::kFileDialogCancel});
  CFirmLoadDialog dialog(scanner_, kLevelService);
  // Giving up the file dialog ends with kIdOk, unlike a write error, which ends with kIdCancel.
  EXPECT_EQ(dialog.Run(0), ui::kIdOk);
  EXPECT_TRUE(scanner_.TakeSent().empty());
  const auto shown = ui::ShownFileDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].request.kind, ui::FileDialogKind::Open);
  EXPECT_EQ(shown[0].request.defaultExtension, "MOT");
  EXPECT_EQ(shown[0].request.fileName, "/somewhere/last.mot");
  ASSERT_EQ(shown[0].request.filters.size(), 2u);
  EXPECT_EQ(shown[0].request.filters[0].name, "MOT File(*.MOT)");
  EXPECT_EQ(shown[0].request.filters[0].pattern, "*.mot");
  EXPECT_EQ(shown[0].request.filters[1].pattern, "*.*");
}

TEST_F(FirmwareLoader, TheDialogCannotBeClosedWhileLoadingAndAutoResetRestartsTheScanner) {
  const uint64_t forwarding = ui::ForwardDeviceEvents();
  WriteProfileInt("Firm Load", "AutoReset", 1);
  const std::string path = WriteFirmwareFile("good.mot", SRecordFile({{0x10000000, Image("1.27", 2000)}}));
  ui::ScriptFileDialogAnswers({path});
  platform::SetDelayScale(0.05);  // the loader's pause 200 ms: time to press keys
  CFirmLoadDialog dialog(scanner_, kLevelAdministrator);
  bool stayed = false, checked = false;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.Run(0)); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcWriteBar, "firmware loader");
    checked = ui::GetCheck(DialogScript::Control(w, kIdcAutoReset)) == 1;
    for (const char* key : {"Enter", "Escape"}) ui::PressKey(w, *ui::ParseKey(key));
    ui::ChooseSystemMenu(w, ui::kSysCommandClose);
    // The window may outlive a request to end the dialog, so its existence alone would not show
    // that the keys and the menu command were refused.
    stayed = ui::IsWindow(w) && !ui::IsDialogEnding(w);
  });
  ui::StopForwardingDeviceEvents(forwarding);
  EXPECT_EQ(result, ui::kIdOk);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  // Restarted and connected again by the wait after the dialog.
  EXPECT_EQ(scanner_.GetFirmwareRevision(), "1.27");
  EXPECT_EQ(GetProfileString("Firm Load", "LastFile", ""), path);
}

TEST_F(FirmwareLoader, AWriteErrorIsShownWithTheRequestToLoadAgain) {
  // One less than in the test of a failure midway: the erase passes and the first write already
  // fails.
  Configure("flashfail=2");
  const std::string path = WriteFirmwareFile("good.mot", SRecordFile({{0x10000000, Image("1.28", 2000)}}));
  ui::ScriptFileDialogAnswers({path});
  CFirmLoadDialog dialog(scanner_, kLevelService);
  EXPECT_EQ(dialog.Run(0), ui::kIdCancel);
  const auto boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Searched for as a part, because the box may hold further text about the error.
  EXPECT_NE(boxes[0].text.find(CFirmLoadDialog::kLoadAgainText), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "2200ATool");
}

}  // namespace
