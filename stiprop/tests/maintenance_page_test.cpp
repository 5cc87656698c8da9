// The maintenance page on the emulated scanner, driven as a person would
// from another thread while its sheet runs: what it shows, what Reset and
// Apply write, and what it says when the device cannot be had.
#include "MaintenancePage.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "MaintenanceResources.h"
#include "devsim/device.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "sti/instance.h"
#include "sti/property_sheet.h"
#include "test_support.h"
#include "ui/messagebox.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace maintenance_page_test {

using stiprop::EnumPages;
using stiprop::kIdLengthLabel;
using stiprop::kIdLong;
using stiprop::kIdLongest;
using stiprop::kIdNotes;
using stiprop::kIdReset;
using stiprop::kIdRollerCount;
using stiprop::kIdStandard;
using stiprop::kIdTotalCount;
using stiprop::LoadString;

// Runs the maintenance page in a real sheet against an emulated scanner and checks both sides: the
// controls and message boxes on one, the scanner's stored bytes on the other. Scanner prepares and
// reads those bytes through a device of its own, and PageRun builds the sheet and plays a script
// against it. A test usually sets the stored pages first, since the page reads them when it opens,
// then presses controls, closes the sheet and compares. The commands and byte offsets are written
// out here instead of being borrowed from the page's code.
constexpr uint8_t kReadCounter[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
constexpr uint8_t kSendCounter[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
constexpr uint8_t kReadSetting[10] = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};
constexpr uint8_t kSendSetting[10] = {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};

uint32_t Be32(const std::vector<uint8_t>& page, size_t at) {
  return uint32_t(page[at]) << 24 | uint32_t(page[at + 1]) << 16 | uint32_t(page[at + 2]) << 8 | page[at + 3];
}
void PutBe32(std::vector<uint8_t>& page, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) page[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The default scanner, seen past the page.
class Scanner {
 public:
  Scanner() : device_(sti::Device::Create(sti::kDefaultInternalName)) {}
  bool Open() const { return device_ != nullptr; }
  sti::Device& Device() { return *device_; }
  // Goes straight to the emulator without LockDevice, so stored bytes can be read without this
  // class taking the lock. Page and Send both move 128 bytes and expect a Good status.
  std::vector<uint8_t> Page(const uint8_t* cdb) {
    std::vector<uint8_t> page(128);
    EXPECT_EQ(device_->Emulator().Execute(cdb, 10, devsim::Direction::FromDevice, page.data(), 128).status,
              devsim::Status::Good);
    return page;
  }
  void Send(const uint8_t* cdb, std::vector<uint8_t> page) {
    EXPECT_EQ(device_->Emulator().Execute(cdb, 10, devsim::Direction::ToDevice, page.data(), 128).status,
              devsim::Status::Good);
  }
  // Changes two words of the page just read and sends it back, leaving the rest as it was. The
  // total is at byte 4 and the first roller base at byte 68.
  void SetCounts(uint32_t total, uint32_t base) {
    std::vector<uint8_t> page = Page(kReadCounter);
    PutBe32(page, 4, total);
    PutBe32(page, 68, base);
    Send(kSendCounter, page);
  }
  // Bytes 12 and 16 hold the sleep word and the document length, the two words that an apply
  // writes.
  void SetSetting(uint32_t sleep, uint32_t length) {
    std::vector<uint8_t> page = Page(kReadSetting);
    PutBe32(page, 12, sleep);
    PutBe32(page, 16, length);
    Send(kSendSetting, page);
  }

 private:
  std::unique_ptr<sti::Device> device_;
};

// The page in a sheet of its own, as the property-sheet host makes it.
class PageRun {
 public:
  PageRun() {
    sti::DeviceInfo info;
    info.internalName = sti::kDefaultInternalName;
    record_ = sti::MakeDeviceInformation(info);
  }
  // Runs the sheet while `script` plays; the sheet's answer.
  int32_t Run(const ui::DialogScript::Script& script) {
    // The pages outlive the sheet.
    std::vector<std::unique_ptr<ui::PropertyPage>> pages;
    ui::PropertySheet sheet("VX-2200A Properties");
    // The callback is a plain function and cannot capture anything, so the sheet and the page list
    // reach it as a pair whose address is passed through `data`.
    struct Add {
      static bool Page(ui::PropertyPage* page, intptr_t data) {
        auto* run = reinterpret_cast<std::pair<ui::PropertySheet*, std::vector<std::unique_ptr<ui::PropertyPage>>*>*>(data);
        // Takes ownership of the raw pointer, which EnumPages lets go of once this function
        // returns true.
        run->second->emplace_back(page);
        run->first->AddPage(page);
        return true;
      }
    };
    std::pair<ui::PropertySheet*, std::vector<std::unique_ptr<ui::PropertyPage>>*> target{&sheet, &pages};
    EXPECT_EQ(EnumPages(record_.data(), &Add::Page, reinterpret_cast<intptr_t>(&target)), 1);
    return ui::DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, script);
  }

 private:
  std::vector<uint8_t> record_;
};

std::string Text(ui::WindowId page, int id) { return ui::GetWindowText(ui::DialogScript::Control(page, id)); }
bool Checked(ui::WindowId page, int id) { return ui::GetCheck(ui::DialogScript::Control(page, id)) == 1; }
bool Shown(ui::WindowId page, int id) { return ui::IsWindowVisible(ui::DialogScript::Control(page, id)); }
bool Enabled(ui::WindowId page, int id) { return ui::IsWindowEnabled(ui::DialogScript::Control(page, id)); }
void Press(ui::WindowId page, int id) { ui::DialogScript::Click(ui::DialogScript::Control(page, id)); }

// The revision the scanner reports from its next opening on.
void SetFirmware(const std::string& revision) {
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                    std::string(sti::kDefaultInternalName) + " firmware=" + revision + "\n");
}

// The message boxes are cleared before and after each test, so that none is counted in another
// one.
class MaintenancePage : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    ASSERT_TRUE(scanner.Open());
  }
  void TearDown() override { ui::ClearMessageBoxes(); }
  Scanner scanner;
  PageRun run;
};

TEST_F(MaintenancePage, ShowsTheCountsTheStandardLengthAndTheNotes) {
  scanner.SetCounts(250000, 180000);
  scanner.SetSetting(0, 355600);
  std::string notes;
  // Each flag starts at the opposite of what is expected, so a script that never reached its
  // checks would fail the test.
  bool standard = false, longestShown = true, notesEnabled = true;
  EXPECT_EQ(run.Run([&](ui::DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
    EXPECT_EQ(Text(w, kIdTotalCount), "250000");
    // 250000 in all less the base of 180000.
    EXPECT_EQ(Text(w, kIdRollerCount), "70000");
    notes = Text(w, kIdNotes);
    standard = Checked(w, kIdStandard) && !Checked(w, kIdLong) && !Checked(w, kIdLongest);
    longestShown = Shown(w, kIdLongest);
    notesEnabled = Enabled(w, kIdNotes);
    EXPECT_TRUE(ui::CheckDialog(w).empty());
    Press(w, ui::kIdCancel);
  }), ui::kIdCancel);
  EXPECT_EQ(notes, *LoadString(200) + "\r\n" + *LoadString(201) + "\r\n" + *LoadString(202) + "\r\n" +
                       *LoadString(203));
  // The missing id 204 is what ends the page's notes after four.
  EXPECT_FALSE(LoadString(204).has_value());
  EXPECT_TRUE(standard);
  EXPECT_FALSE(longestShown);  // the scanner's firmware is 0.02
  EXPECT_FALSE(notesEnabled);
}

TEST_F(MaintenancePage, ARollerCountBelowItsBaseShowsZero) {
  // A plain unsigned 100 - 500 would wrap round to 4294966896; the page has to show 0 instead.
  scanner.SetCounts(100, 500);
  run.Run([&](ui::DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
    EXPECT_EQ(Text(w, kIdTotalCount), "100");
    EXPECT_EQ(Text(w, kIdRollerCount), "0");
    Press(w, ui::kIdCancel);
  });
}

// The radios by firmware revision and stored length.
TEST_F(MaintenancePage, TheLongestLengthNeedsFirmware107) {
  struct Row {
    const char* firmware;
    uint32_t length;
    int checked;  // 0: none
    bool longestShown;
    bool notesEnabled;
  };
  // 3000000 on 1.06 falls back to Standard, while 1.10 has to rank above 1.07. The last row's
  // 123456 matches no radio, so none is checked and the notes stay enabled as the template made
  // them.
  const Row rows[] = {
      {"1.06", 3000000, kIdStandard, false, false}, {"1.07", 3000000, kIdLongest, true, true},
      {"1.10", 1000000, kIdLong, true, true},       {"1.06", 1000000, kIdLong, false, true},
      {"1.07", 355600, kIdStandard, true, false},    {"1.07", 123456, 0, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.firmware) + " " + std::to_string(row.length));
    SetFirmware(row.firmware);
    scanner.SetSetting(0, row.length);
    run.Run([&](ui::DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
      for (int id : {kIdStandard, kIdLong, kIdLongest}) EXPECT_EQ(Checked(w, id), id == row.checked) << id;
      EXPECT_EQ(Shown(w, kIdLongest), row.longestShown);
      // Hiding the radio is not enough: on older firmware it must be disabled as well.
      EXPECT_EQ(Enabled(w, kIdLongest), row.longestShown);
      EXPECT_EQ(Enabled(w, kIdNotes), row.notesEnabled);
      Press(w, ui::kIdCancel);
    });
  }
}

TEST_F(MaintenancePage, ResetAnsweredNoSendsNothing) {
  scanner.SetCounts(250000, 180000);
  const std::vector<uint8_t> before = scanner.Page(kReadCounter);
  std::vector<ui::MessageBoxRecord> boxes;
  run.Run([&](ui::DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
    // Queued before the press, because the question opens while the press is being handled.
    ui::DialogScript::Answer({ui::Answer::No});
    Press(w, kIdReset);
    EXPECT_EQ(Text(w, kIdRollerCount), "70000");
    boxes = s.NewBoxes();
    Press(w, ui::kIdCancel);
  });
  // Compares the whole page, so a write that changed any byte of it would show, not just one to
  // the roller bases.
  EXPECT_EQ(scanner.Page(kReadCounter), before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Reset the counter?");
  EXPECT_EQ(boxes[0].caption, "Torvi VX-2200A");
  EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::YesNo);
  EXPECT_EQ(boxes[0].style.icon, ui::Icon::Warning);
}

TEST_F(MaintenancePage, ResetAnsweredYesWritesTheTotalAndOneTimeIntoAllThreePairs) {
  scanner.SetCounts(250000, 180000);
  const std::vector<uint8_t> before = scanner.Page(kReadCounter);
  // The clock is read before and after the run, and the time written by Reset has to lie between
  // the two readings.
  const uint32_t start = static_cast<uint32_t>(std::time(nullptr));
  std::string shown;
  size_t boxCount = 0;
  run.Run([&](ui::DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
    ui::DialogScript::Answer({ui::Answer::Yes});
    Press(w, kIdReset);
    shown = Text(w, kIdRollerCount);
    boxCount = s.NewBoxes().size();
    Press(w, ui::kIdCancel);
  });
  const uint32_t end = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_EQ(shown, "0");
  const std::vector<uint8_t> after = scanner.Page(kReadCounter);
  const uint32_t time = Be32(after, 72);
  EXPECT_GE(time, start);
  EXPECT_LE(time, end);
  // Three pairs of eight bytes, each with the total first and the time four bytes on. All the
  // times must equal the one at byte 72, which belongs to the first pair.
  for (size_t base : {68u, 76u, 84u}) {
    EXPECT_EQ(Be32(after, base), 250000u) << base;
    EXPECT_EQ(Be32(after, base + 4), time) << base;
  }
  // Every other byte goes back as it was read.
  std::vector<uint8_t> rest = after, was = before;
  // Blanks bytes 68 to 91, the three pairs, in both copies, so that the comparison covers
  // everything else.
  for (size_t at = 68; at < 92; ++at) rest[at] = was[at] = 0;
  EXPECT_EQ(rest, was);
  // Only the question appeared; an error box would make it two.
  EXPECT_EQ(boxCount, 1u);
}

TEST_F(MaintenancePage, ApplyWithoutAChangeWritesNothingAndClosesTheSheet) {
  // The sleep word is what gives a write away: an apply would turn 7 into 10000, whereas the
  // length would be written back as the same 1000000.
  scanner.SetSetting(7, 1000000);
  size_t boxCount = 0;
  EXPECT_EQ(run.Run([&](ui::DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
    Press(w, ui::kIdOk);
    boxCount = s.NewBoxes().size();
  }), ui::kIdOk);
  const std::vector<uint8_t> page = scanner.Page(kReadSetting);
  EXPECT_EQ(Be32(page, 12), 7u);
  EXPECT_EQ(Be32(page, 16), 1000000u);
  EXPECT_EQ(boxCount, 0u);
}

TEST_F(MaintenancePage, OkWritesTheChosenLengthAndTheSleepWord) {
  struct Row {
    const char* firmware;
    int radio;
    uint32_t length;
    bool notes;
  };
  // The longest radio can be pressed only on 1.07, while Long is also open to 0.02.
  const Row rows[] = {{"0.02", kIdLong, 1000000, true},
                      {"1.07", kIdLongest, 3000000, true},
                      {"1.07", kIdStandard, 355600, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.radio);
    SetFirmware(row.firmware);
    // Starts from a length other than the one to be chosen, so the final check cannot pass without
    // a write.
    scanner.SetSetting(0, row.radio == kIdStandard ? 1000000 : 355600);
    // Starts at the wrong value, so the check after the run depends on what the script saw.
    bool notes = !row.notes;
    EXPECT_EQ(run.Run([&](ui::DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
      Press(w, row.radio);
      notes = Enabled(w, kIdNotes);
      Press(w, ui::kIdOk);
    }), ui::kIdOk);
    EXPECT_EQ(notes, row.notes);
    const std::vector<uint8_t> page = scanner.Page(kReadSetting);
    EXPECT_EQ(Be32(page, 12), 10000u);
    EXPECT_EQ(Be32(page, 16), row.length);
  }
}

// The device held by another Device past the lock's time-out, or removed
// after the page opened: the person is told, and a failed apply keeps
// the sheet open.
TEST_F(MaintenancePage, ADeviceThatCannotBeHadIsSaid) {
  const double oldScale = platform::DelayScale();
  platform::SetDelayScale(0.001);  // the 60 s lock time-out in 60 ms
  // Two ways of blocking the device, each tried with Reset and with an apply, make four rounds.
  enum class Block { Lock, Removal };
  for (Block block : {Block::Lock, Block::Removal}) {
    for (bool reset : {true, false}) {
      SCOPED_TRACE(std::string(block == Block::Lock ? "lock " : "removal ") + (reset ? "reset" : "apply"));
      ui::ClearMessageBoxes();
      scanner.SetSetting(0, 355600);
      // Lives outside the script so that its lock lasts until the sheet has closed.
      std::unique_ptr<sti::Device> other;
      bool stayedOpen = false;
      std::vector<ui::MessageBoxRecord> boxes;
      const int32_t answer = run.Run([&](ui::DialogScript& s) {
        const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
        // The block begins only once the page is showing, because OnInit needs the device itself
        // and would otherwise disable the controls pressed below.
        if (block == Block::Lock) {
          other = sti::Device::Create(sti::kDefaultInternalName);
          ASSERT_TRUE(other);
          ASSERT_EQ(other->LockDevice(0), sti::Result::Ok);
        } else {
          ASSERT_TRUE(sti::SimulateRemoval(sti::kDefaultInternalName));
        }
        if (reset) {
          // Two answers are needed: Yes to the question and Ok to the error that follows. An apply
          // asks nothing first, so it gets only the Ok.
          ui::DialogScript::Answer({ui::Answer::Yes, ui::Answer::Ok});
          Press(w, kIdReset);
        } else {
          ui::DialogScript::Answer({ui::Answer::Ok});
          Press(w, kIdLong);
          Press(w, ui::kIdOk);
          stayedOpen = ui::IsWindow(w) && ui::IsWindowVisible(w);
        }
        boxes = s.NewBoxes();
        // Closes the sheet that the failed apply kept open, which is why the answer is Cancel in
        // all four rounds.
        Press(w, ui::kIdCancel);
      });
      if (other) {
        other->UnLockDevice();
        other.reset();
      }
      // Brings the scanner back for the read below and for the next round.
      if (block == Block::Removal) sti::SimulateArrival(sti::kDefaultInternalName);
      EXPECT_EQ(answer, ui::kIdCancel);
      ASSERT_EQ(boxes.size(), reset ? 2u : 1u);
      const auto& box = boxes.back();
      EXPECT_EQ(box.text, reset ? "The counter cannot be reset." : "The settings cannot be changed.");
      EXPECT_EQ(box.caption, "Torvi VX-2200A");
      EXPECT_EQ(box.style.icon, ui::Icon::Error);
      if (!reset) {
        EXPECT_TRUE(stayedOpen);
      }
      // Standard's 355600 must still be stored, even though Long was chosen in the apply rounds.
      EXPECT_EQ(Be32(scanner.Page(kReadSetting), 16), 355600u);
    }
  }
  platform::SetDelayScale(oldScale);
}

TEST_F(MaintenancePage, AnUnlistedDeviceLeavesThePageEmptyAndDisabled) {
  sti::DeviceInfo info;
  info.internalName = "Image\\9999";
  const std::vector<uint8_t> record = sti::MakeDeviceInformation(info);
  // Built directly and not through EnumPages, so the test owns it; it is declared before the sheet
  // and outlives it, as the record outlives both.
  stiprop::MaintenancePage page(record.data());
  ui::PropertySheet sheet("Properties");
  sheet.AddPage(&page);
  ui::DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](ui::DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdTotalCount, "the sheet");
    // The template's own text, since the page gives up before it reads any counter.
    EXPECT_EQ(Text(w, kIdTotalCount), "Unknown");
    EXPECT_EQ(Text(w, kIdNotes), "");
    for (int id : {kIdReset, kIdLengthLabel, kIdStandard, kIdLong, kIdLongest, kIdNotes})
      EXPECT_FALSE(Enabled(w, id)) << id;
    // With nothing changed, OK has nothing to write, so no error box may appear although there is
    // no device.
    Press(w, ui::kIdOk);
    EXPECT_TRUE(s.NewBoxes().empty());
  });
}

}  // namespace maintenance_page_test
