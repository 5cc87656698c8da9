// The "Maintenance" page of the scanner's property sheet: the total and
// current-roller counts, the roller counter's reset and the longest
// document the scanner takes. Every group of commands holds the device's
// lock.
#pragma once

#include <cstdint>
#include <memory>

#include "sti/instance.h"
#include "sti/property_sheet.h"
#include "ui/property_sheet.h"

namespace stiprop {

// How long a group of commands waits for the device's lock.
inline constexpr uint32_t kLockTimeoutMs = 60000;
// What apply writes into the setting page's sleep-mode word.
inline constexpr uint32_t kSleepModeValue = 10000;
// The first firmware revision that takes 3,000 mm documents.
inline constexpr char kLongestFirmware[] = "1.07";
// WriteMaxDocumentLength's answer for a failed command.
inline constexpr int32_t kFailed = static_cast<int32_t>(0x80004005);

class MaintenancePage : public ui::PropertyPage {
 public:
  // `deviceInformation`: the sheet's record (sti/property_sheet.h), kept
  // by the sheet while the page lives.
  explicit MaintenancePage(const void* deviceInformation);
  ~MaintenancePage() override;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  ui::PageAnswer OnApply() override;
  void OnReset() override;
  void OnDestroy() override;

 private:
  void DisableAll();
  void ShowCounters();
  void ShowMaxDocumentLength();
  bool IsFirmwareAtLeast107();
  void ResetRollerCounters();
  // 0, kFailed, or the lock's failure.
  int32_t WriteMaxDocumentLength(uint32_t length, uint32_t value);
  void MarkChanged(bool notes);
  void ShowError(int stringId);

  const void* deviceInformation_ = nullptr;
  std::unique_ptr<sti::Instance> instance_;
  std::unique_ptr<sti::Device> device_;
  bool changed_ = false;
};

}  // namespace stiprop

namespace stiprop {

// The module's pages for the sheet: one maintenance page over the device
// information, handed to `add`; 1, or 0 (the page destroyed) when `add`
// refuses it.
int EnumPages(const void* deviceInformation, sti::AddPropertyPageFn add, intptr_t data);

}  // namespace stiprop
