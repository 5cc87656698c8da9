// Property sheets and wizards: the sheet's window with its tab or its
// wizard buttons, pages made when first shown, and Apply, OK, Cancel,
// Back, Next and Finish asking the pages.
#include "ui/property_sheet.h"

#include <algorithm>

#include "dialog_detail.h"
#include "ui/gui.h"
#include "ui/input.h"

namespace ui {
namespace {

// The sheet's frame in pixels: the margin around the pages and the
// buttons, and the buttons' size and gap.
constexpr int kSheetMargin = 7;
constexpr int kSheetButtonWidth = 75;
constexpr int kSheetButtonHeight = 23;
constexpr int kSheetButtonGap = 6;
// A wizard's line between the page and its buttons.
constexpr int kWizardLineHeight = 2;
constexpr int kIdWizardLine = 0x3026;

// Dialog units depend on the font, so each page is measured with its own. Two templates of equal
// units may differ in pixels.
Rect PageSize(const PropertyPage& page) {
  const DialogTemplate& t = page.dialogTemplate();
  return DialogUnitsToPixels({0, 0, t.cx, t.cy}, BaseUnitsFor(EffectiveFont(t).points));
}

WindowId Button(WindowId sheet, int id, const char* text, int left, int top, bool visible = true) {
  WindowSpec spec;
  spec.kind = ControlKind::Button;
  spec.id = id;
  spec.text = text;
  spec.rect = {left, top, left + kSheetButtonWidth, top + kSheetButtonHeight};
  spec.style = kStyleTabStop;
  spec.visible = visible;
  return CreateWindow(sheet, spec);
}

}  // namespace

// ---------------------------------------------------------------- page

PropertyPage::PropertyPage(DialogTemplate t, intptr_t param) : Dialog(std::move(t)), param_(param) {}

// The mark is kept even without a sheet; with one, Apply is enabled or greyed at once.
void PropertyPage::SetModified(bool changed) {
  modified_ = changed;
  if (sheet_) sheet_->UpdateApply();
}

// Answering false refuses the page: ShowPage then restores the index that was active before.
bool PropertyPage::OnSetActive() { return true; }
// Answering false keeps the user on the page, and also stops OK and Apply, as both start with
// LeavePage.
bool PropertyPage::OnKillActive() { return UpdateData(true); }
PageAnswer PropertyPage::OnApply() { return PageAnswer::NoError; }
void PropertyPage::OnReset() {}
int PropertyPage::OnWizardBack() { return kWizardGoOn; }
int PropertyPage::OnWizardNext() { return kWizardGoOn; }
bool PropertyPage::OnWizardFinish() { return true; }

// Return, Escape and close go to the sheet, which turns them into its own buttons. A page without
// a sheet behaves as a plain dialog.
intptr_t PropertyPage::Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const bool sheetKey = message == kMsgKeyDown && (wParam == kKeyReturn || wParam == kKeyEscape);
  if (sheet_ && (sheetKey || message == kMsgClose)) {
    // A page's own key handler still sees its keys first.
    if (sheetKey && OnKey(static_cast<uint32_t>(wParam))) return 0;
    return sheet_->Procedure(message, wParam, lParam);
  }
  return Dialog::Procedure(message, wParam, lParam);
}

// --------------------------------------------------------------- sheet

PropertySheet::PropertySheet(std::string caption, bool wizard) : caption_(std::move(caption)), wizard_(wizard) {}

PropertySheet::~PropertySheet() {
  // The pages belong to the caller and must outlive the sheet, since they are still touched here.
  for (PropertyPage* page : pages_) {
    page->Destroy();
    page->sheet_ = nullptr;
  }
  if (window_ && IsWindow(window_)) {
    // The window's procedure captures `this`, so it is removed before destruction can send further
    // messages.
    SetWindowProc(window_, nullptr);
    DestroyWindow(window_);
  }
}

void PropertySheet::AddPage(PropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
  if (tab_) AddItem(tab_, page->dialogTemplate().caption);
}

// Null while no page is active, when the index is -1.
PropertyPage* PropertySheet::ActivePage() const {
  return active_ >= 0 && active_ < PageCount() ? pages_[static_cast<size_t>(active_)] : nullptr;
}

int PropertySheet::IndexOf(const PropertyPage* page) const {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

// Sized from the inside out: the largest page, the frame around it, then the button row. A wizard
// page of 200 x 100 gives a page area of (7, 7, 207, 107), buttons at 107 + 7 + 2 + 7 = 123, and a
// window of 214 x 153.
bool PropertySheet::Build(WindowId owner) {
  int pageWidth = 0, pageHeight = 0;
  for (const PropertyPage* page : pages_) {
    const Rect r = PageSize(*page);
    pageWidth = std::max(pageWidth, r.Width());
    pageHeight = std::max(pageHeight, r.Height());
  }
  int width = 0, height = 0, buttonTop = 0;
  if (wizard_) {
    pageRect_ = {kSheetMargin, kSheetMargin, kSheetMargin + pageWidth, kSheetMargin + pageHeight};
    width = pageWidth + 2 * kSheetMargin;
    buttonTop = pageRect_.bottom + kSheetMargin + kWizardLineHeight + kSheetMargin;
  } else {
    // With true, a page area is turned into the tab control's outer size; the call with false
    // below goes the other way, to find where the pages sit.
    const Rect tabArea = AdjustTabRect({0, 0, pageWidth, pageHeight}, true);
    width = tabArea.Width() + 2 * kSheetMargin;
    buttonTop = kSheetMargin + tabArea.Height() + kSheetMargin;
  }
  height = buttonTop + kSheetButtonHeight + kSheetMargin;

  WindowSpec spec;
  spec.text = caption_;
  spec.rect = detail::CentredOver(owner, width, height);
  spec.visible = false;
  window_ = CreateWindow(0, spec);
  if (!window_) return false;
  SetWindowProc(window_, [this](WindowId, uint32_t m, uintptr_t w, intptr_t l) { return Procedure(m, w, l); });

  const int right = width - kSheetMargin;
  if (wizard_) {
    WindowSpec line;
    line.kind = ControlKind::Static;
    line.id = kIdWizardLine;
    line.rect = {0, pageRect_.bottom + kSheetMargin, width, pageRect_.bottom + kSheetMargin + kWizardLineHeight};
    line.style = kStyleEtchedLine;
    CreateWindow(window_, line);
    // Back sits right against Next; Finish takes Next's place.
    const int cancelLeft = right - kSheetButtonWidth;
    // For a page 300 wide, `right` is 307: Cancel starts at 232, Next at 151, and Back at 76,
    // ending where Next begins.
    const int nextLeft = cancelLeft - kSheetButtonGap - kSheetButtonWidth;
    Button(window_, kIdWizardBack, "< &Back", nextLeft - kSheetButtonWidth, buttonTop);
    Button(window_, kIdWizardNext, "&Next >", nextLeft, buttonTop);
    Button(window_, kIdWizardFinish, "Finish", nextLeft, buttonTop, false);
    Button(window_, kIdCancel, "Cancel", cancelLeft, buttonTop);
    // The starting state, with Back greyed. It comes before the first page is shown, so that
    // page's OnSetActive can still change it.
    SetWizardButtons(kWizardNext);
  } else {
    WindowSpec tab;
    tab.kind = ControlKind::Tab;
    tab.id = kIdSheetTab;
    const Rect tabArea = AdjustTabRect({0, 0, pageWidth, pageHeight}, true);
    tab.rect = {kSheetMargin, kSheetMargin, kSheetMargin + tabArea.Width(), kSheetMargin + tabArea.Height()};
    tab.style = kStyleTabStop;
    tab_ = CreateWindow(window_, tab);
    for (const PropertyPage* page : pages_) AddItem(tab_, page->dialogTemplate().caption);
    pageRect_ = AdjustTabRect(tab.rect, false);
    Button(window_, kIdOk, "OK", right - 3 * kSheetButtonWidth - 2 * kSheetButtonGap, buttonTop);
    Button(window_, kIdCancel, "Cancel", right - 2 * kSheetButtonWidth - kSheetButtonGap, buttonTop);
    Button(window_, kIdApply, "&Apply", right - kSheetButtonWidth, buttonTop);
    EnableWindow(GetDlgItem(window_, kIdApply), false);
  }
  return true;
}

// Returns -1 without pages, while already running, or when the window cannot be made. Afterwards
// windows and indexes are reset, so the same sheet can run again.
intptr_t PropertySheet::RunModal(WindowId owner) {
  if (pages_.empty() || window_) return -1;
  ended_ = false;
  active_ = -1;
  if (!Build(owner)) return -1;
  if (!ShowPage(0)) {
    // The first page could not be shown: nothing to run.
    End(kIdCancel);
  }
  // A sheet that ended before its loop does not enter it and counts as cancelled.
  const intptr_t result = ended_ ? kIdCancel : ui::RunModal(window_, owner, kIdCancel);
  for (PropertyPage* page : pages_) page->Destroy();
  SetWindowProc(window_, nullptr);
  DestroyWindow(window_);
  window_ = 0;
  tab_ = 0;
  active_ = -1;
  return result;
}

bool PropertySheet::ShowPage(int index) {
  if (index < 0 || index >= PageCount()) return false;
  PropertyPage* page = pages_[static_cast<size_t>(index)];
  if (!page->window()) {
    // A page is made when it is first shown.
    BuildOptions options;
    options.parent = window_;
    options.origin = Point{pageRect_.left, pageRect_.top};
    if (!static_cast<Dialog*>(page)->Build(options, page->param_)) return false;
    PlaceAfter(page->window(), tab_);
  }
  // The index changes before the page is asked, so code in OnSetActive sees its own page as
  // active. The other pages are hidden only after it agrees, so a refusal leaves the old one in
  // view.
  const int before = active_;
  active_ = index;
  if (!page->OnSetActive()) {
    active_ = before;
    return false;
  }
  for (PropertyPage* other : pages_)
    if (other != page && other->window()) ShowWindow(other->window(), false);
  ShowWindow(page->window(), true);
  if (tab_) SetCurSel(tab_, index);
  return true;
}

// Having no active page counts as free to leave.
bool PropertySheet::LeavePage() {
  PropertyPage* page = ActivePage();
  return !page || page->OnKillActive();
}

bool PropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= PageCount() || !window_) return false;
  if (!LeavePage()) {
    // After a click the tab control already shows the new selection, so it is set back to the page
    // that would not let go.
    if (tab_) SetCurSel(tab_, active_);
    return false;
  }
  const int before = active_;
  if (ShowPage(index)) return true;
  // The new page refused: the one before stays.
  if (before >= 0) ShowPage(before);
  return false;
}

// Next and Finish share one place, so exactly one is shown. kWizardDisabledFinish shows Finish
// greyed; kWizardBack with kWizardFinish enables both and hides Next. Before the window exists the
// call does nothing.
void PropertySheet::SetWizardButtons(uint32_t flags) {
  if (!wizard_ || !window_) return;
  const bool finish = (flags & (kWizardFinish | kWizardDisabledFinish)) != 0;
  EnableWindow(GetDlgItem(window_, kIdWizardBack), (flags & kWizardBack) != 0);
  const WindowId next = GetDlgItem(window_, kIdWizardNext);
  const WindowId done = GetDlgItem(window_, kIdWizardFinish);
  ShowWindow(next, !finish);
  EnableWindow(next, (flags & kWizardNext) != 0);
  ShowWindow(done, finish);
  EnableWindow(done, (flags & kWizardFinish) != 0);
}

// Without a window the caption is kept for the next Build.
void PropertySheet::SetTitle(const std::string& caption) {
  caption_ = caption;
  if (window_) SetWindowText(window_, caption);
}

void PropertySheet::UpdateApply() {
  if (wizard_ || !window_) return;
  const bool any = std::any_of(pages_.begin(), pages_.end(), [](const PropertyPage* p) { return p->modified_; });
  EnableWindow(GetDlgItem(window_, kIdApply), any);
}

// Validates the active page, then asks the pages in order and stops at the first refusal. Pages
// before that one have already applied, but the modified marks are cleared only when all agree.
bool PropertySheet::Apply() {
  if (!LeavePage()) return false;
  for (size_t i = 0; i < pages_.size(); ++i) {
    PropertyPage* page = pages_[i];
    if (!page->window()) continue;  // a page never shown has nothing to apply
    switch (page->OnApply()) {
      case PageAnswer::NoError: break;
      case PageAnswer::Invalid:
        // Goes straight to ShowPage, as the active page was already asked to let go by LeavePage
        // above.
        if (static_cast<int>(i) != active_) ShowPage(static_cast<int>(i));
        return false;
      case PageAnswer::InvalidNoChangePage: return false;
    }
  }
  for (PropertyPage* page : pages_) page->modified_ = false;
  UpdateApply();
  return true;
}

void PropertySheet::Cancel() {
  for (PropertyPage* page : pages_)
    if (page->window()) page->OnReset();
  End(kIdCancel);
}

void PropertySheet::End(intptr_t result) {
  // Set first, so PressButton ignores anything that arrives while the loop winds down.
  ended_ = true;
  ui::EndModal(window_, result);
}

// Mouse clicks, keys and closing all meet here, so the rules for a button hold however it was
// pressed.
void PropertySheet::PressButton(int id) {
  if (!window_ || ended_) return;
  if (wizard_) {
    const WindowId button = GetDlgItem(window_, id);
    // Return can name a greyed Next or Finish, since it sends no click to the button itself.
    // Cancel is exempt.
    if (id != kIdCancel && button && !IsWindowEnabled(button)) return;
  }
  switch (id) {
    case kIdOk:
      if (!wizard_ && Apply()) End(kIdOk);
      break;
    case kIdApply:
      if (!wizard_) Apply();
      break;
    case kIdCancel: Cancel(); break;
    case kIdWizardBack:
    case kIdWizardNext: {
      PropertyPage* page = ActivePage();
      if (!wizard_ || !page) break;
      const bool back = id == kIdWizardBack;
      if ((back ? page->OnWizardBack() : page->OnWizardNext()) == kWizardStay) break;
      // Back on the first page and Next on the last lead outside the range and are ignored.
      // Otherwise SetActivePage still asks the page's OnKillActive.
      const int target = active_ + (back ? -1 : 1);
      if (target >= 0 && target < PageCount()) SetActivePage(target);
      break;
    }
    case kIdWizardFinish: {
      PropertyPage* page = ActivePage();
      // Only the active page is asked; a wizard does not go through Apply.
      if (wizard_ && page && page->OnWizardFinish()) End(kIdWizardFinish);
      break;
    }
    default: break;
  }
}

intptr_t PropertySheet::Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kMsgCommand:
      // The low 16 bits of wParam carry the control's id, the high 16 the notification.
      if (static_cast<uint16_t>(wParam >> 16) == kNotifyClicked) PressButton(static_cast<int>(wParam & 0xFFFF));
      return 0;
    case kMsgNotify:
      if (tab_ && static_cast<WindowId>(lParam) == tab_ &&
          static_cast<uint16_t>(wParam >> 16) == kNotifyTabChange)
        SetActivePage(GetCurSel(tab_));
      return 0;
    case kMsgClose: PressButton(kIdCancel); return 0;
    case kMsgKeyDown:
      if (wParam == kKeyEscape) {
        PressButton(kIdCancel);
      } else if (wParam == kKeyReturn) {
        // In a wizard, Return presses whichever of Finish and Next is shown; PressButton drops it
        // if that one is greyed.
        if (!wizard_) PressButton(kIdOk);
        else PressButton(IsShown(GetDlgItem(window_, kIdWizardFinish)) ? kIdWizardFinish : kIdWizardNext);
      }
      return 0;
    default: return 0;
  }
}

}  // namespace ui
