// Property sheets: pages made from templates, one tab each, with OK,
// Cancel and Apply; or a wizard that walks through the pages with Back,
// Next, Finish and Cancel, the page saying which of them it offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog.h"

namespace ui {

// The sheet's own controls, with the system's ids.
inline constexpr int kIdApply = 0x3021;
inline constexpr int kIdSheetTab = 0x3020;
inline constexpr int kIdWizardBack = 12323;
inline constexpr int kIdWizardNext = 12324;
inline constexpr int kIdWizardFinish = 12325;
// Cancel is kIdCancel (2) in both kinds of sheet, OK kIdOk (1).

// The wizard buttons a page offers (PropertySheet::SetWizardButtons):
// Back and Next enabled, Finish shown and enabled in Next's place, or
// shown disabled.
inline constexpr uint32_t kWizardBack = 0x1;
inline constexpr uint32_t kWizardNext = 0x2;
inline constexpr uint32_t kWizardFinish = 0x4;
inline constexpr uint32_t kWizardDisabledFinish = 0x8;

// A page's answer to Apply (and to OK, which applies first).
enum class PageAnswer : int {
  NoError = 0,
  Invalid = 1,              // the sheet stays open, on this page
  InvalidNoChangePage = 2,  // the sheet stays open, on the page it shows
};

// What a wizard page's Back or Next answers: go on to the page before or
// after, or stay where it is.
inline constexpr int kWizardGoOn = 0;
inline constexpr int kWizardStay = -1;

class PropertySheet;

// A page: a dialog from a template (a child-style template, its caption
// the tab's text) whose handlers a subclass overrides. `param` is what
// its OnInit gets when the sheet first shows it.
class PropertyPage : public Dialog {
 public:
  explicit PropertyPage(DialogTemplate t, intptr_t param = 0);

  PropertySheet* sheet() const { return sheet_; }
  // Tells the sheet that the page's settings changed (Apply is enabled)
  // or are applied.
  void SetModified(bool changed = true);
  bool modified() const { return modified_; }

 protected:
  friend class PropertySheet;
  // The page becomes the one shown; false refuses (the sheet stays on
  // the page it showed).
  virtual bool OnSetActive();
  // The page is left (another page, Apply, OK, Finish); false keeps it.
  // The default reads the controls into the members (UpdateData(true)).
  virtual bool OnKillActive();
  // Apply, and OK before it closes.
  virtual PageAnswer OnApply();
  // Cancel: the page forgets its changes.
  virtual void OnReset();
  // A wizard's Back and Next: kWizardGoOn or kWizardStay.
  virtual int OnWizardBack();
  virtual int OnWizardNext();
  // A wizard's Finish; false keeps the wizard open.
  virtual bool OnWizardFinish();

  // Enter, Escape and the close box belong to the sheet; OK and Cancel
  // commands of a page end nothing.
  intptr_t Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void OnOk() override {}
  void OnCancel() override {}

 private:
  PropertySheet* sheet_ = nullptr;
  intptr_t param_;
  bool modified_ = false;
};

class PropertySheet {
 public:
  explicit PropertySheet(std::string caption, bool wizard = false);
  virtual ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  // Adds a page (not owned; it must outlive the sheet's run). Pages are
  // shown in the order they were added.
  void AddPage(PropertyPage* page);
  int PageCount() const { return static_cast<int>(pages_.size()); }

  // Builds the sheet over `owner`, shows its first page and runs it
  // modally: kIdOk (OK), kIdWizardFinish (a wizard's Finish) or kIdCancel
  // (Cancel, Escape, the close box, or a sheet that went without an
  // answer); -1 when it has no page or could not be made. Every page's
  // window is destroyed before it returns.
  intptr_t RunModal(WindowId owner = 0);

  WindowId window() const { return window_; }
  bool wizard() const { return wizard_; }
  int ActiveIndex() const { return active_; }
  PropertyPage* ActivePage() const;
  int IndexOf(const PropertyPage* page) const;
  // Leaves the shown page and shows page `index` (the same one again runs
  // its leaving and showing anew); false when either page refused or there
  // is no such page.
  bool SetActivePage(int index);
  // The wizard buttons the shown page offers (kWizard... bits).
  void SetWizardButtons(uint32_t flags);
  // Does what a click on one of the sheet's buttons does (OK, Cancel,
  // Apply, Back, Next, Finish).
  void PressButton(int id);
  void SetTitle(const std::string& caption);

  // The page area in the sheet's window, in pixels.
  Rect PageRect() const { return pageRect_; }

 private:
  friend class PropertyPage;
  intptr_t Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool Build(WindowId owner);
  bool ShowPage(int index);
  bool LeavePage();
  bool Apply();
  void Cancel();
  void UpdateApply();
  void End(intptr_t result);

  std::string caption_;
  bool wizard_;
  std::vector<PropertyPage*> pages_;
  WindowId window_ = 0;
  WindowId tab_ = 0;
  Rect pageRect_;
  int active_ = -1;
  bool ended_ = false;
};

}  // namespace ui
