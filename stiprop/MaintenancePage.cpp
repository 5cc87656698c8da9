// The maintenance page.
#include "MaintenancePage.h"

#include <cstring>
#include <ctime>
#include <string>

#include "DebugLog.h"
#include "MaintenanceResources.h"
#include "StiScsi.h"
#include "sti/device_pages.h"
#include "sti/escape.h"
#include "sti/property_sheet.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace stiprop {
namespace {

// Shows the scanner's sheet counts and longest-document setting on a property page, and writes
// back what the person changes. EnumPages hands the page to the sheet; OnInit opens the device,
// and the Show methods then fill the controls. Every exchange of commands runs inside a
// DeviceGroup, which holds the lock, and a thrown int is taken as a failed command. Pressing a
// radio only sets changed_, and OnApply sends the choice later, whereas Reset writes as soon as it
// is confirmed. When the device cannot be opened, locked and unlocked again, the controls are
// disabled.
constexpr uint8_t kCdbCounterWrite[10] = {0x2A, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};
constexpr uint8_t kCdbSettingRead[10] = {0x28, 0x00, 0x8C, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
constexpr uint8_t kCdbSettingWrite[10] = {0x2A, 0x00, 0x8C, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
constexpr size_t kRevisionOffset = 32;
constexpr size_t kRevisionLength = 4;

uint32_t GetBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void ReadPage(sti::Device* device, const uint8_t* cdb, uint8_t* page) {
  StiScsiExecute(device, cdb, 10, page, sti::kServicePageSize, sti::kDirectionFromDevice);
}

void WritePage(sti::Device* device, const uint8_t* cdb, uint8_t* page) {
  StiScsiExecute(device, cdb, 10, page, sti::kServicePageSize, sti::kDirectionToDevice);
}

void Inquiry(sti::Device* device, uint8_t* data) {
  StiScsiExecute(device, kCdbInquiry, sizeof kCdbInquiry, data, kInquiryLength,
                 sti::kDirectionFromDevice);
}

// Holds the device's lock for one group of commands.
class DeviceGroup {
 public:
  // A null device never reaches LockDevice: the stored result is InvalidArgument instead, and
  // callers that test Locked() stop before they use the pointer.
  explicit DeviceGroup(sti::Device* device)
      : device_(device),
        locked_(device ? device->LockDevice(kLockTimeoutMs) : sti::Result::InvalidArgument) {}
  // Covers early returns and thrown errors inside a group. It does nothing when the lock was not
  // obtained or Unlock has already ended the group.
  ~DeviceGroup() {
    if (Locked()) device_->UnLockDevice();
  }
  DeviceGroup(const DeviceGroup&) = delete;
  DeviceGroup& operator=(const DeviceGroup&) = delete;
  bool Locked() const { return sti::Succeeded(locked_); }
  sti::Result LockResult() const { return locked_; }
  // Ends the group; false when the unlock failed.
  bool Unlock() {
    if (!Locked()) return false;
    // Set before the call, so that the destructor does not unlock a second time even when this
    // unlock fails.
    locked_ = sti::Result::InvalidArgument;
    return sti::Succeeded(device_->UnLockDevice());
  }

 private:
  sti::Device* device_;
  sti::Result locked_;
};

}  // namespace

// The record's pointer travels through the base class as an integer; OnInit casts it back and only
// then fills deviceInformation_.
MaintenancePage::MaintenancePage(const void* deviceInformation)
    : ui::PropertyPage(MaintenanceTemplate(), reinterpret_cast<intptr_t>(deviceInformation)) {}

MaintenancePage::~MaintenancePage() = default;

void MaintenancePage::DisableAll() {
  for (int id : {kIdReset, kIdLengthLabel, kIdStandard, kIdLong, kIdLongest, kIdNotes})
    ui::EnableWindow(Item(id), false);
}

void MaintenancePage::OnInit(intptr_t param) {
  DebugLog("OnInitDialog in");
  const ui::DialogTemplate& t = dialogTemplate();
  const std::vector<ui::WindowId> children = ui::GetChildren(window());
  // Template items and child windows are paired by position, so this relies on the children coming
  // in template order. The loop ends with the shorter of the two lists.
  for (size_t i = 0; i < t.items.size() && i < children.size(); ++i)
    if ((t.items[i].style & ui::kStaticTypeMask) == ui::kStaticIcon && t.items[i].className == "STATIC")
      ui::SetImage(children[i], kIconImageName);

  instance_ = sti::Instance::Create(sti::kInstanceVersion);
  if (!instance_) {
    DisableAll();
    DebugLog("OnInitDialog out TRUE");
    return;
  }
  deviceInformation_ = reinterpret_cast<const void*>(param);
  ui::SetWindowData(window(), static_cast<uintptr_t>(param));
  bool ready = false;
  if (deviceInformation_ != nullptr &&
      instance_->CreateDevice(sti::DeviceInformationName(deviceInformation_),
                              sti::CreateMode::StatusAndData, &device_) == sti::Result::Ok) {
    DeviceGroup group(device_.get());
    if (group.Locked()) {
      uint32_t state = 0, returned = 0;
      device_->Escape(sti::kEscapeGetState, nullptr, 0, &state, sizeof state, &returned);
      if (state == sti::kStateReady) {
        uint32_t one = sti::kStateReady;
        device_->Escape(sti::kEscapeSetState, &one, sizeof one, nullptr, 0, &returned);
      }
      // The page counts as usable only if the lock could be taken and given back; a failed unlock
      // disables it just as a failed open does.
      ready = group.Unlock();
    }
  }
  if (!ready) {
    DisableAll();
    DebugLog("OnInitDialog out TRUE");
    return;
  }
  changed_ = false;
  {
    DeviceGroup group(device_.get());
    if (group.Locked()) {
      TestUnitReadyQuiet(device_.get());
      uint8_t inquiry[kInquiryLength] = {};
      try {
        Inquiry(device_.get(), inquiry);
      } catch (int) {
      }
    }
  }
  ShowCounters();
  ShowMaxDocumentLength();
  std::string notes;
  // Note ids must run without a gap, because the first missing id ends the text. With 200 to 203
  // in the table, the lookup of 204 stops the loop after four notes.
  for (int i = 0; i < kMostNotes; ++i) {
    std::optional<std::string> note = LoadString(kStringFirstNote + i);
    if (!note) break;
    if (i > 0) notes += "\r\n";
    notes += *note;
  }
  ui::SetDlgItemText(window(), kIdNotes, notes);
  DebugLog("OnInitDialog out TRUE");
}

void MaintenancePage::ShowCounters() {
  DeviceGroup group(device_.get());
  // On a failed lock or read the labels keep their text, which is the template's "Unknown" if no
  // earlier call filled them.
  if (!group.Locked()) return;
  TestUnitReadyQuiet(device_.get());
  uint8_t page[sti::kServicePageSize] = {};
  try {
    ReadPage(device_.get(), kCdbCounterPage, page);
  } catch (int) {
    return;
  }
  const uint32_t total = GetBe32(&page[sti::kCounterTotal]);
  const uint32_t base = GetBe32(&page[sti::kCounterRollerBase1]);
  ui::SetDlgItemText(window(), kIdTotalCount, std::to_string(total));
  // A total below the base (a counter set back) is a roller just changed,
  // not one four billion sheets old.
  ui::SetDlgItemText(window(), kIdRollerCount, std::to_string(total >= base ? total - base : 0));
}

bool MaintenancePage::IsFirmwareAtLeast107() {
  DeviceGroup group(device_.get());
  if (!group.Locked()) return false;
  uint8_t inquiry[kInquiryLength] = {};
  try {
    Inquiry(device_.get(), inquiry);
  } catch (int) {
    return false;
  }
  char revision[kRevisionLength + 1] = {};
  std::memcpy(revision, &inquiry[kRevisionOffset], kRevisionLength);
  // Compares characters, not numbers: "1.10" passes against "1.07" on its third character and
  // "1.06" fails on its fourth. The order holds only while revisions keep the digit, point, two
  // digits form.
  return std::memcmp(revision, kLongestFirmware, sizeof revision) >= 0;
}

void MaintenancePage::ShowMaxDocumentLength() {
  // Asked before the group below, because the check takes and releases the lock itself. A failed
  // lock or inquiry counts as older firmware.
  const bool longest = IsFirmwareAtLeast107();
  {
    DeviceGroup group(device_.get());
    if (group.Locked()) {
      TestUnitReadyQuiet(device_.get());
      uint8_t page[sti::kServicePageSize] = {};
      bool read = true;
      try {
        ReadPage(device_.get(), kCdbSettingRead, page);
      } catch (int) {
        read = false;
      }
      if (read) {
        const uint32_t length = GetBe32(&page[sti::kSettingMaxDocumentLength]);
        int selected = 0;
        bool notes = false;
        // A stored longest length on firmware below 1.07 is shown as Standard, since the longest
        // radio is hidden there.
        if (length == sti::kDocumentLengthStandard || (length == sti::kDocumentLengthLongest && !longest)) {
          selected = kIdStandard;
        } else if (length == sti::kDocumentLengthLong) {
          selected = kIdLong;
          notes = true;
        } else if (length == sti::kDocumentLengthLongest) {
          selected = kIdLongest;
          notes = true;
        }
        // An unknown length leaves selected at 0, which is no control's id, so all three radios
        // are cleared and the notes keep their present state.
        for (int id : {kIdStandard, kIdLong, kIdLongest}) ui::SetCheck(Item(id), id == selected ? 1 : 0);
        if (selected != 0) ui::EnableWindow(Item(kIdNotes), notes);
      }
    }
  }
  // Stands outside the read, so the longest choice is hidden on older firmware even when the
  // setting could not be read.
  if (!longest) {
    ui::EnableWindow(Item(kIdLongest), false);
    ui::ShowWindow(Item(kIdLongest), false);
  }
}

bool MaintenancePage::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  switch (id) {
    case kIdReset:
      ResetRollerCounters();
      return true;
    case kIdStandard:
      MarkChanged(false);
      return true;
    case kIdLong:
    case kIdLongest:
      MarkChanged(true);
      return true;
    default:
      return ui::PropertyPage::OnCommand(id, notification, control);
  }
}

void MaintenancePage::MarkChanged(bool notes) {
  changed_ = true;
  SetModified(true);
  ui::EnableWindow(Item(kIdNotes), notes);
}

void MaintenancePage::ShowError(int stringId) {
  ui::MessageBoxStyle style;
  style.icon = ui::Icon::Error;
  ui::ShowMessageBox(window(), LoadString(stringId).value_or(""), LoadString(kStringCaption).value_or(""),
                     style);
}

void MaintenancePage::ResetRollerCounters() {
  ui::MessageBoxStyle question;
  question.buttons = ui::Buttons::YesNo;
  question.icon = ui::Icon::Warning;
  if (ui::ShowMessageBox(window(), LoadString(kStringResetQuestion).value_or(""),
                         LoadString(kStringCaption).value_or(""), question) != ui::Answer::Yes)
    return;
  DeviceGroup group(device_.get());
  if (!group.Locked()) {
    // The person answered Yes: a counter left as it was is said.
    ShowError(kStringCannotReset);
    return;
  }
  try {
    uint8_t page[sti::kServicePageSize] = {};
    // The page is read first and sent back whole, so the bytes that are not changed below keep
    // their values.
    ReadPage(device_.get(), kCdbCounterPage, page);
    const uint32_t total = GetBe32(&page[sti::kCounterTotal]);
    // Taken once, before the loop, so that the three pairs carry the same time, cut to 32 bits.
    const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)));
    // Each pair is a base count followed four bytes later by its time. Making the base equal to
    // the total brings the shown roller count to 0: with a total of 250000, 250000 - 250000.
    for (size_t base : {sti::kCounterRollerBase1, sti::kCounterRollerBase2, sti::kCounterRollerBase3}) {
      PutBe32(&page[base], total);
      PutBe32(&page[base + 4], now);
    }
    WritePage(device_.get(), kCdbCounterWrite, page);
  } catch (int) {
    ShowError(kStringCannotReset);
  }
  // ShowCounters takes a lock of its own, so this group has to end first. It also runs after a
  // failed write, and then shows what the scanner still holds.
  if (group.Unlock()) ShowCounters();
}

// Reads the setting page, changes one or two words and writes it all back under a single lock, so
// the other settings survive. A length of 0 leaves the stored length alone, but the sleep-mode
// word is still written.
int32_t MaintenancePage::WriteMaxDocumentLength(uint32_t length, uint32_t value) {
  if (!device_) return kFailed;
  DeviceGroup group(device_.get());
  if (!group.Locked()) return static_cast<int32_t>(group.LockResult());
  try {
    uint8_t page[sti::kServicePageSize] = {};
    ReadPage(device_.get(), kCdbSettingRead, page);
    PutBe32(&page[sti::kSettingSleepMode], value);
    if (length != 0) PutBe32(&page[sti::kSettingMaxDocumentLength], length);
    WritePage(device_.get(), kCdbSettingWrite, page);
  } catch (int) {
    return kFailed;
  }
  return 0;
}

ui::PageAnswer MaintenancePage::OnApply() {
  if (deviceInformation_ == nullptr || !instance_) return ui::PropertyPage::OnApply();
  if (changed_) {
    uint32_t length = 0;
    if (ui::GetCheck(Item(kIdStandard)) == 1)
      length = sti::kDocumentLengthStandard;
    else if (ui::GetCheck(Item(kIdLong)) == 1)
      length = sti::kDocumentLengthLong;
    else if (ui::GetCheck(Item(kIdLongest)) == 1)
      length = sti::kDocumentLengthLongest;
    // With no radio checked, length stays 0 and nothing is sent. After a failure changed_ remains
    // true, so the next apply tries again.
    if (length != 0 && WriteMaxDocumentLength(length, kSleepModeValue) != 0) {
      ShowError(kStringCannotChange);
      return ui::PageAnswer::Invalid;
    }
  }
  changed_ = false;
  return ui::PageAnswer::NoError;
}

void MaintenancePage::OnReset() { changed_ = false; }

void MaintenancePage::OnDestroy() {
  if (device_) {
    device_->UnLockDevice();
    // The device is released before the instance that created it.
    device_.reset();
  }
  instance_.reset();
  ui::PropertyPage::OnDestroy();
}

}  // namespace stiprop

namespace stiprop {

int EnumPages(const void* deviceInformation, sti::AddPropertyPageFn add, intptr_t data) {
  // Registered before the page is handed over, because OnInit looks the image up by name.
  RegisterIcon();
  auto page = std::make_unique<MaintenancePage>(deviceInformation);
  if (add == nullptr || !add(page.get(), data)) return 0;
  // Once `add` has accepted the page, its taker owns it; on a refusal the unique_ptr still holds
  // the page and destroys it.
  page.release();
  return 1;
}

}  // namespace stiprop
