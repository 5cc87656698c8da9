// The kit's dialog engine: builds a dialog resource as ui windows, keeps
// each bound control and its tag in step both ways, runs the dialog in the
// layer's modal loop and calls the driver's callbacks at start, OK and Cancel.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/choice.h"
#include "kit/dialog.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "kit/tag.h"
#include "kit/translate.h"
#include "platform/module.h"
#include "platform/thread.h"
#include "ui/dialog.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/window.h"

namespace kit {
namespace {

// Window styles and control-type bits of the resources.
constexpr uint32_t kWsGroup = ui::kItemGroup;
constexpr uint32_t kWsTabStop = ui::kItemTabStop;
constexpr uint32_t kEsMultiLine = ui::kEditMultiLine, kEsReadOnly = ui::kEditReadOnly;

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
// The tabbed dialog's own controls.
constexpr int kIdDefault = 6;
constexpr int kIdHelp = 9;
constexpr int kIdTabControl = 0x3020;

// The engine's own message to a dialog's window: read the tags again. Sent
// by the change broadcast to dialogs of other threads.
constexpr uint32_t kMsgRefreshControls = ui::kMsgUser + 0x3A00;

// The tabbed dialog's frame in pixels: the margin around the tab control
// and between it and the buttons, and the buttons' size and gap.
constexpr int kSheetMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

// The most items a combo box is given from a range of values.
constexpr uint32_t kMaxComboItems = 2000;

struct Dialog;
struct Page;

struct BoundControl {
  ControlBinding binding;
  SDKTagBaseC* tag = nullptr;
  Page* page = nullptr;
  ui::WindowId window = 0;
  bool dirty = false;  // an edit typed into and not yet handed to its tag
};

// One resource in one window: the whole of a stand-alone dialog, or one
// page of the tabbed dialog.
struct Page {
  std::string resource;
  ui::WindowId window = 0;
  Dialog* dialog = nullptr;
  std::vector<std::unique_ptr<BoundControl>> controls;
};

struct Dialog {
  SDKDriverBaseC* driver = nullptr;
  ui::WindowId window = 0;
  ui::WindowId owner = 0;
  ui::WindowId tab = 0;
  bool tabbed = false;
  // The tabbed dialog's own window: its record names no resource.
  std::unique_ptr<Page> sheet;
  std::vector<std::unique_ptr<Page>> pages;
  bool done = false;
  int result = kDialogCancel;
};

// Which dialog each window and control belongs to. The dialogs run on
// their own threads' loops; tests and the driver ask from others.
struct Registry {
  // Guards both maps.
  std::mutex m;
  std::map<ui::WindowId, Page*> pages;  // page and top-level windows
  std::map<ui::WindowId, BoundControl*> controls;
  std::map<const SDKDriverBaseC*, std::vector<uint32_t>> flags;
};
Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

Page* PageOf(ui::WindowId window) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.m);
  auto it = r.pages.find(window);
  return it == r.pages.end() ? nullptr : it->second;
}

BoundControl* ControlOf(ui::WindowId window) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.m);
  auto it = r.controls.find(window);
  return it == r.controls.end() ? nullptr : it->second;
}

// Calls a driver callback; an int it throws is its answer.
int Call(DialogCallback fn, SDKDriverBaseC* driver, ui::WindowId window) {
  if (!fn) return 0;
  try {
    return fn(driver, window);
  } catch (int code) {
    return code;
  }
}

bool Available(SDKTagBaseC* tag) {
  if (!tag) return false;
  try {
    return tag->IsEnabled();
  } catch (int) {
    return false;
  }
}

// ------------------------------------------------------- control kinds

// The engine's own classes: the kind and model style of each. The layer
// builds every standard class itself.
bool IsEngineClass(const std::string& c) { return c.rfind("SDK", 0) == 0; }

ui::ControlKind EngineKind(const std::string& c) {
  using ui::ControlKind;
  if (c == "SDKComboBox") return ControlKind::ComboBox;
  if (c == "SDKEdit") return ControlKind::Edit;
  if (c == "SDKCheckBox") return ControlKind::CheckBox;
  if (c == "SDKRadio") return ControlKind::RadioButton;
  if (c == "SDKStatic" || c == "SDKTimer") return ControlKind::Static;
  if (c == "SDKHSlider") return ControlKind::TrackBar;
  if (c == "SDKPreview") return ControlKind::Custom;
  return ControlKind::Button;  // the push buttons
}

uint32_t EngineStyle(const ui::DialogItem& item, ui::ControlKind kind) {
  uint32_t style = 0;
  if (item.style & kWsGroup) style |= ui::kStyleGroup;
  if (item.style & kWsTabStop) style |= ui::kStyleTabStop;
  switch (kind) {
    case ui::ControlKind::Edit:
      if (item.style & kEsMultiLine) style |= ui::kStyleMultiLine;
      if (item.style & kEsReadOnly) style |= ui::kStyleReadOnly;
      style |= ui::kStyleTabStop;
      break;
    // The engine's slider is always level, with its own tick marks.
    case ui::ControlKind::TrackBar:
    case ui::ControlKind::ComboBox:
    case ui::ControlKind::CheckBox:
    case ui::ControlKind::Button: style |= ui::kStyleTabStop; break;
    default: break;
  }
  return style;
}

std::string ResourceString(int id) {
  auto load = reinterpret_cast<LoadStringProc>(FindDialogExport(kStringExport));
  char buffer[1024] = {};
  if (load && load(id, buffer, static_cast<int>(sizeof buffer)) >= 0) return buffer;
  // The About box's "Created with" line: the kit the driver is built on.
  return id == 0 ? kKitCredit : std::string{};
}

const ui::DialogTemplate* FindResource(const std::string& name) {
  auto find = reinterpret_cast<FindResourceProc>(FindDialogExport(kResourceExport));
  const ui::DialogTemplate* t = find ? find(name.c_str()) : nullptr;
  if (!t && name == kStandardDialog) t = &StandardDialogTemplate();
  return t;
}

// --------------------------------------------------- tag <-> control

// The index of the tag's value in its choices; -1 when it is not one.
int ChoiceIndex(SDKTagBaseC& tag, const SDKChoiceC& c) {
  switch (tag.GetType()) {
    case PIX_TYPE_LONG: {
      const long v = tag.GetLongValue(0);
      if (c.Kind() == ChoiceKind::Range) {
        const long min = c.Minimum().ToLong(), step = std::max<long>(1, c.Step().ToLong());
        if (v < min || v > c.Maximum().ToLong() || (v - min) % step != 0) return -1;
        return static_cast<int>((v - min) / step);
      }
      if (c.Kind() == ChoiceKind::List) return c.FindLong(v);
      return c.GetLong(0) == v ? 0 : -1;
    }
    case PIX_TYPE_RATIONAL: {
      const SDKRatC v = tag.GetRatValue(0);
      if (c.Kind() == ChoiceKind::List) return c.FindRat(v);
      for (uint32_t i = 0; i < std::min(c.Count(), kMaxComboItems); ++i)
        if (c.GetRat(i) == v) return static_cast<int>(i);
      return -1;
    }
    case PIX_TYPE_ASCII: {
      const std::string v = tag.GetAsciiValue();
      if (c.Kind() == ChoiceKind::List) return c.FindAscii(v);
      return c.GetAscii(0) == v ? 0 : -1;
    }
    default: return -1;
  }
}

void SetChoice(SDKTagBaseC& tag, const SDKChoiceC& c, uint32_t n) {
  switch (tag.GetType()) {
    case PIX_TYPE_LONG: tag.SetLongValue(0, c.GetLong(n)); break;
    case PIX_TYPE_RATIONAL: tag.SetRatValue(0, c.GetRat(n)); break;
    case PIX_TYPE_ASCII: tag.SetAsciiValue(c.GetAscii(n)); break;
    default: break;
  }
}

std::vector<std::string> ChoiceTexts(SDKTagBaseC& tag, const SDKChoiceC& c) {
  std::vector<std::string> texts;
  const uint32_t count = std::min(c.Count(), kMaxComboItems);
  for (uint32_t i = 0; i < count; ++i) texts.push_back(tag.ChoiceToText(static_cast<int>(i), 0));
  return texts;
}

// An unavailable tag offers only the value it reports, and that one-value
// choice carries no display text: a combo would show the bare number
// ("0" for "Standard"). It shows instead the text the tag's own choices
// give that value, as it would while available; a value they do not hold,
// or a tag whose own texts answer for the value, keeps its text.
void NameTheDisabledChoice(SDKTagBaseC& tag, SDKDriverBaseC& driver, const SDKChoiceC& disabled,
                           std::vector<std::string>& texts) {
  if (texts.size() != 1 || disabled.ItemText(0)) return;
  if (tag.GetType() != PIX_TYPE_LONG && tag.GetType() != PIX_TYPE_RATIONAL) return;
  if (texts[0] != tag.SDKTagBaseC::ChoiceToText(0, 0)) return;
  try {
    ChoicePtr own = tag.BuildChoices();
    if (!own || own->Kind() != ChoiceKind::List) return;
    const int n = ChoiceIndex(tag, *own);
    if (n < 0) return;
    if (const char* text = own->ItemText(static_cast<uint32_t>(n))) texts[0] = driver.Translate(text);
  } catch (int) {
    // Choices that cannot be built now: the value stays a number.
  }
}

// Shows the tag's present state in its control.
void Refresh(BoundControl& b) {
  const ui::WindowId w = b.window;
  SDKTagBaseC* tag = b.tag;
  const bool available = Available(tag);
  try {
    switch (b.binding.kind) {
      case BindingKind::ComboBox: {
        ui::EnableWindow(w, available);
        if (!tag) break;
        ChoicePtr c = tag->GetChoices();
        if (!c) break;
        std::vector<std::string> texts = ChoiceTexts(*tag, *c);
        if (!available) NameTheDisabledChoice(*tag, *b.page->dialog->driver, *c, texts);
        if (ui::GetItems(w) != texts) {
          ui::ClearItems(w);
          for (const std::string& t : texts) ui::AddItem(w, t);
        }
        ui::SetCurSel(w, ChoiceIndex(*tag, *c));
        break;
      }
      case BindingKind::Edit:
        ui::EnableWindow(w, available);
        if (tag && !b.dirty) ui::SetWindowText(w, tag->ValueToText(0, 0));
        break;
      case BindingKind::CheckBox:
        ui::EnableWindow(w, available);
        if (tag) ui::SetCheck(w, tag->GetLongValue(0) == b.binding.value ? 1 : 0);
        break;
      case BindingKind::StaticValue:
        ui::EnableWindow(w, available);
        ui::SetWindowText(w, tag && available ? tag->ValueToText(0, 0) : std::string{});
        break;
      case BindingKind::StaticCaption: ui::EnableWindow(w, available); break;
      case BindingKind::HSlider: {
        ui::EnableWindow(w, available);
        if (!tag) break;
        ChoicePtr c = tag->GetChoices();
        if (c && c->Kind() == ChoiceKind::Range) {
          const ui::Range range{static_cast<int>(c->Minimum().ToLong()),
                                static_cast<int>(c->Maximum().ToLong())};
          if (ui::GetRange(w) != range) ui::SetRange(w, range.min, range.max);
        }
        // An unavailable slider rests at its minimum, whatever its tag holds.
        ui::SetPos(w, available ? static_cast<int>(tag->GetLongValue(0)) : ui::GetRange(w).min);
        break;
      }
      case BindingKind::PushFunc:
      case BindingKind::PushDlg:
        ui::EnableWindow(w, b.binding.tag.empty() || available);
        break;
      default: break;
    }
  } catch (int) {
    // A tag that cannot answer now leaves its control as it was.
  }
}

void RefreshPage(Page& page) {
  for (auto& b : page.controls) Refresh(*b);
}

void RefreshDialog(Dialog& d) {
  for (auto& p : d.pages) RefreshPage(*p);
}

// Hands typed text to its tag; the edit then shows the value the tag took.
void CommitEdits(Dialog& d) {
  for (auto& p : d.pages)
    for (auto& b : p->controls) {
      if (!b->dirty) continue;
      b->dirty = false;
      if (!b->tag) continue;
      try {
        b->tag->TextToValue(ui::GetWindowText(b->window));
      } catch (int) {
        // A value the tag refuses: the edit shows the tag's own again.
      }
    }
}

// ------------------------------------------------------------ building

// What the layer builds of an item, with the engine's classes and texts:
// each control's kind, style and caption come from its binding.
void EngineItem(const ui::DialogItem& item, ui::WindowSpec& spec, ControlBinding& binding) {
  binding = ParseControlBinding(item.className, item.text);
  if (IsEngineClass(item.className)) {
    spec.kind = EngineKind(item.className);
    spec.style = EngineStyle(item, spec.kind);
    spec.text.clear();
  }
  if (binding.kind == BindingKind::Timer) spec.visible = false;
  switch (binding.kind) {
    case BindingKind::None:
      if (!IsEngineClass(item.className)) spec.text = TranslateCaption(item.text);
      break;
    case BindingKind::StaticString: spec.text = ResourceString(binding.stringId); break;
    case BindingKind::StaticCaption:
    case BindingKind::CheckBox:
    case BindingKind::PushFunc:
    case BindingKind::PushDlg:
    case BindingKind::PreviewButton: spec.text = TranslateCaption(binding.caption); break;
    default: break;
  }
}

// Binds a control the layer built to its tag, export or sub-dialog.
void BindControl(Page& page, const ui::DialogItem& item, ControlBinding binding, ui::WindowId w) {
  if (!w) return;
  const ui::ControlKind kind = ui::GetKind(w).value_or(ui::ControlKind::Custom);
  if ((kind == ui::ControlKind::Bitmap || kind == ui::ControlKind::Icon) && !item.text.empty()) {
    auto find = reinterpret_cast<FindBitmapProc>(FindDialogExport(kBitmapExport));
    if (const ui::Image* image = find ? find(item.text.c_str()) : nullptr) {
      ui::RegisterImage(item.text, *image);
      ui::SetImage(w, item.text);
    }
  }
  if (binding.kind == BindingKind::None) return;

  auto b = std::make_unique<BoundControl>();
  b->binding = std::move(binding);
  b->page = &page;
  b->window = w;
  if (!b->binding.tag.empty()) b->tag = page.dialog->driver->FindTagByName(b->binding.tag.c_str());
  switch (b->binding.kind) {
    case BindingKind::Timer: ui::SetTimer(page.window, static_cast<uintptr_t>(item.id), b->binding.period); break;
    // The engine has no preview scan of its own: its button stays off.
    case BindingKind::PreviewButton: ui::EnableWindow(w, false); break;
    default: break;
  }
  ui::SetWindowData(w, reinterpret_cast<uintptr_t>(b.get()));
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.m);
    r.controls[w] = b.get();
  }
  page.controls.push_back(std::move(b));
}

void Forget(Dialog& d) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.m);
  for (auto& p : d.pages) {
    r.pages.erase(p->window);
    for (auto& b : p->controls) r.controls.erase(b->window);
  }
  r.pages.erase(d.window);
  if (d.sheet) r.pages.erase(d.sheet->window);
}

void Register(Page& page) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.m);
  r.pages[page.window] = &page;
}

// --------------------------------------------------------- behaviour

void RunSubDialog(Dialog& d, const ControlBinding& binding);

void End(Dialog& d, int result) {
  d.done = true;
  d.result = result;
  // No loop runs yet when a dialog is answered before it is shown.
  ui::EndModal(d.window, result);
}

// The whole dialog's tags go back to what they were when it opened.
void Restore(Dialog& d) {
  d.driver->SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_RESTORE_VALUE, 0, nullptr);
}

void Cancel(Dialog& d) {
  if (d.done) return;
  Restore(d);
  for (auto& p : d.pages) Call(FindDialogCallback(p->resource, "_exitcancel"), d.driver, 0);
  if (d.tabbed) Call(FindDialogCallback("OnSDKDialogCancel", ""), d.driver, d.window);
  End(d, kDialogCancel);
}

void Accept(Dialog& d) {
  if (d.done) return;
  CommitEdits(d);
  for (auto& p : d.pages) {
    // A page's exit gets no window: the sheet's pages end together.
    const int answer = Call(FindDialogCallback(p->resource, "_exit"), d.driver,
                            d.tabbed ? 0 : p->window);
    if (answer == PIX_ERR_CANCEL) {
      RefreshDialog(d);
      return;  // the callback keeps the dialog open
    }
  }
  if (d.tabbed) Call(FindDialogCallback("OnSDKDialogClose", ""), d.driver, d.window);
  d.driver->SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_FLUSH_VALUE, 0, nullptr);
  End(d, kDialogOk);
}

void OnControl(Dialog& d, BoundControl& b, uint16_t notify) {
  SDKTagBaseC* tag = b.tag;
  switch (b.binding.kind) {
    case BindingKind::Edit:
      if (notify == ui::kNotifyChanged) b.dirty = true;
      return;  // handed to the tag when another control is used or at OK
    case BindingKind::ComboBox: {
      if (notify != ui::kNotifySelChange || !tag) return;
      const int n = ui::GetCurSel(b.window);
      ChoicePtr c = tag->GetChoices();
      if (c && n >= 0) SetChoice(*tag, *c, static_cast<uint32_t>(n));
      break;
    }
    case BindingKind::CheckBox:
      if (notify != ui::kNotifyClicked || !tag) return;
      tag->SetLongValue(0, ui::GetCheck(b.window) ? b.binding.value : 0);
      break;
    case BindingKind::PushFunc: {
      if (notify != ui::kNotifyClicked) return;
      if (b.binding.target == kDefaultFuncExport) {
        SDKDefaultFunc(d.driver, b.window);
      } else {
        auto fn = reinterpret_cast<DialogCallback>(FindDialogExport(b.binding.target.c_str()));
        Call(fn, d.driver, b.window);
      }
      break;
    }
    case BindingKind::PushDlg:
      if (notify != ui::kNotifyClicked) return;
      RunSubDialog(d, b.binding);
      break;
    default: return;
  }
  RefreshDialog(d);
}

void OnScroll(Dialog& d, BoundControl& b) {
  if (b.binding.kind != BindingKind::HSlider || !b.tag || !Available(b.tag)) return;
  b.tag->SetLongValue(0, ui::GetPos(b.window));
  RefreshDialog(d);
}

void ShowPage(Dialog& d, int index) {
  for (size_t i = 0; i < d.pages.size(); ++i)
    ui::ShowWindow(d.pages[i]->window, static_cast<int>(i) == index);
}

// The procedure of a dialog's window and of each page of the tabbed one.
intptr_t DialogProc(ui::WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Page* page = PageOf(window);
  if (!page) return 0;
  Dialog& d = *page->dialog;
  try {
    switch (message) {
      case ui::kMsgCommand: {
        const int id = static_cast<int>(wParam & 0xFFFF);
        const uint16_t notify = static_cast<uint16_t>(wParam >> 16);
        const auto control = static_cast<ui::WindowId>(lParam);
        BoundControl* b = ControlOf(control);
        // Using any other control ends the typing in an edit.
        if (!(b && b->binding.kind == BindingKind::Edit)) CommitEdits(d);
        if (b) {
          OnControl(d, *b, notify);
        } else if (window == d.window && notify == ui::kNotifyClicked) {
          if (id == kIdOk) Accept(d);
          else if (id == kIdCancel) Cancel(d);
          else if (d.tabbed && id == kIdDefault) SDKDefaultFunc(d.driver, control);
        }
        return 0;
      }
      case ui::kMsgHScroll:
      case ui::kMsgVScroll:
        if (BoundControl* b = ControlOf(static_cast<ui::WindowId>(lParam))) {
          CommitEdits(d);
          OnScroll(d, *b);
        }
        return 0;
      case ui::kMsgNotify:
        if (d.tabbed && static_cast<uint16_t>(wParam >> 16) == ui::kNotifyTabChange)
          ShowPage(d, ui::GetCurSel(d.tab));
        return 0;
      case ui::kMsgTimer:
        RefreshPage(*page);
        return 0;
      case kMsgRefreshControls:
        RefreshDialog(d);
        return 0;
      case ui::kMsgClose:
        if (window == d.window) Cancel(d);
        return 0;
      case ui::kMsgKeyDown:
        // Enter and Escape pressed in the dialog: its OK, when that can be
        // pressed, and Cancel.
        if (window != d.window) return 0;
        if (wParam == ui::kKeyEscape) {
          Cancel(d);
        } else if (wParam == ui::kKeyReturn) {
          const ui::WindowId ok = ui::GetDlgItem(d.window, kIdOk);
          if (ok && ui::IsWindowVisible(ok) && ui::IsWindowEnabled(ok)) {
            CommitEdits(d);
            Accept(d);
          }
        }
        return 0;
      default: return 0;
    }
  } catch (int) {
    // A tag's refusal of a value: the controls show the tags again.
    RefreshDialog(d);
  }
  return 0;
}

std::unique_ptr<Page> MakePage(Dialog& d, const std::string& resource, ui::WindowId window) {
  auto page = std::make_unique<Page>();
  page->resource = resource;
  page->window = window;
  page->dialog = &d;
  return page;
}

// Builds a resource's controls through the layer into a new page of the
// dialog, binds them and shows their tags; null when it could not be made.
Page* BuildPage(Dialog& d, const std::string& resource, const ui::DialogTemplate& t,
                ui::BuildOptions options) {
  std::vector<ControlBinding> bindings;
  bindings.reserve(t.items.size());
  options.itemHook = [&](const ui::DialogItem& item, ui::WindowSpec& spec) {
    bindings.emplace_back();
    EngineItem(item, spec, bindings.back());
  };
  const ui::BuiltDialog built = ui::BuildDialog(t, options);
  if (!built.window) return nullptr;
  d.pages.push_back(MakePage(d, resource, built.window));
  Page& page = *d.pages.back();
  Register(page);
  ui::SetWindowProc(page.window, DialogProc);
  for (size_t i = 0; i < built.controls.size(); ++i)
    BindControl(page, t.items[i], std::move(bindings[i]), built.controls[i]);
  RefreshPage(page);
  return &page;
}

ui::Rect Centred(ui::WindowId owner, int width, int height) {
  ui::Rect area = ui::GetDesktopRect();
  if (owner)
    if (auto r = ui::GetWindowRect(owner)) area = *r;
  const int left = area.left + (area.Width() - width) / 2;
  const int top = area.top + (area.Height() - height) / 2;
  return {left, top, left + width, top + height};
}

std::string DriverName() {
  const std::string stem =
      platform::ModulePathOf(reinterpret_cast<const void*>(&RunDialog)).stem().string();
  return stem.empty() ? std::string("Scanner") : stem;
}

std::string SheetCaption(std::string caption) {
  const size_t mark = caption.find("%1");
  if (mark != std::string::npos) caption.replace(mark, 2, DriverName());
  return caption;
}

// Builds the stand-alone dialog; false without its resource.
bool BuildSingle(Dialog& d, const std::string& name) {
  const ui::DialogTemplate* t = FindResource(name);
  if (!t) return false;
  ui::BuildOptions options;
  options.owner = d.owner;
  Page* page = BuildPage(d, name, *t, options);
  if (!page) return false;
  d.window = page->window;
  ui::SetWindowText(d.window, TranslateCaption(t->caption));
  return true;
}

ui::WindowId SheetButton(Dialog& d, int id, const char* text, int left, int top, bool visible) {
  ui::WindowSpec spec;
  spec.kind = ui::ControlKind::Button;
  spec.id = id;
  spec.text = TranslateCaption(text);
  spec.rect = {left, top, left + kButtonWidth, top + kButtonHeight};
  spec.style = ui::kStyleTabStop;
  spec.visible = visible;
  return ui::CreateWindow(d.window, spec);
}

// Builds the tabbed dialog: "PAGE|PAGE|...,Caption".
bool BuildSheet(Dialog& d, const std::string& name) {
  const size_t comma = name.find(',');
  const std::string list = name.substr(0, comma);
  const std::string caption = comma == std::string::npos ? std::string{} : name.substr(comma + 1);
  std::vector<std::pair<std::string, const ui::DialogTemplate*>> pages;
  for (size_t start = 0; start <= list.size();) {
    const size_t bar = std::min(list.find('|', start), list.size());
    const std::string page = list.substr(start, bar - start);
    if (const ui::DialogTemplate* t = page.empty() ? nullptr : FindResource(page))
      pages.emplace_back(page, t);
    start = bar + 1;
  }
  if (pages.empty()) return false;

  int pageWidth = 0, pageHeight = 0;
  for (auto& [page, t] : pages) {
    const ui::Rect r =
        ui::DialogUnitsToPixels({0, 0, t->cx, t->cy}, ui::BaseUnitsFor(ui::EffectiveFont(*t).points));
    pageWidth = std::max(pageWidth, r.Width());
    pageHeight = std::max(pageHeight, r.Height());
  }
  const ui::Rect tabArea = ui::AdjustTabRect({0, 0, pageWidth, pageHeight}, true);
  const int tabWidth = tabArea.Width(), tabHeight = tabArea.Height();
  const int width = tabWidth + 2 * kSheetMargin;
  const int height = tabHeight + 3 * kSheetMargin + kButtonHeight;

  ui::WindowSpec spec;
  spec.text = SheetCaption(TranslateText(caption));
  spec.rect = Centred(d.owner, width, height);
  spec.visible = false;
  d.window = ui::CreateWindow(0, spec);
  if (!d.window) return false;
  d.tabbed = true;
  d.sheet = MakePage(d, std::string{}, d.window);
  Register(*d.sheet);
  ui::SetWindowProc(d.window, DialogProc);

  ui::WindowSpec tab;
  tab.kind = ui::ControlKind::Tab;
  tab.id = kIdTabControl;
  tab.rect = {kSheetMargin, kSheetMargin, kSheetMargin + tabWidth, kSheetMargin + tabHeight};
  tab.style = ui::kStyleTabStop;
  d.tab = ui::CreateWindow(d.window, tab);
  const ui::Rect pageRect = ui::AdjustTabRect(tab.rect, false);
  for (auto& [name, t] : pages) {
    ui::AddItem(d.tab, TranslateCaption(t->caption));
    ui::BuildOptions options;
    options.parent = d.window;
    options.origin = ui::Point{pageRect.left, pageRect.top};
    const bool first = d.pages.empty();
    Page* page = BuildPage(d, name, *t, options);
    if (!page) return false;
    // Every page fills the tab's area, the first one shown.
    ui::MoveWindow(page->window, pageRect);
    if (first) ui::ShowWindow(page->window, true);
  }
  ui::SetCurSel(d.tab, 0);

  const int buttonTop = kSheetMargin + tabHeight + kSheetMargin;
  const int right = width - kSheetMargin;
  // Help is shown only by a driver that offers it.
  SheetButton(d, kIdDefault, "&Default~tab", kSheetMargin, buttonTop, true);
  SheetButton(d, kIdOk, "OK", right - 3 * kButtonWidth - 2 * kButtonGap, buttonTop, true);
  SheetButton(d, kIdCancel, "Cancel", right - 2 * kButtonWidth - kButtonGap, buttonTop, true);
  SheetButton(d, kIdHelp, "&Help", right - kButtonWidth, buttonTop, false);
  return true;
}

// Each dialog's running state: the driver's flags while it runs, and
// the dialogs nested on the calling thread.
struct FlagsScope {
  FlagsScope(const SDKDriverBaseC* driver, uint32_t flags) : driver_(driver) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.m);
    r.flags[driver_].push_back(flags);
  }
  ~FlagsScope() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.m);
    auto it = r.flags.find(driver_);
    if (it == r.flags.end()) return;
    it->second.pop_back();
    if (it->second.empty()) r.flags.erase(it);
  }
  const SDKDriverBaseC* driver_;
};

std::atomic<bool> g_waitHeadless{false};

uint32_t CurrentFlags(const SDKDriverBaseC* driver) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.m);
  auto it = r.flags.find(driver);
  return it == r.flags.end() || it->second.empty() ? 0 : it->second.back();
}

int Run(SDKDriverBaseC* driver, const std::string& name, ui::WindowId owner, uint32_t flags) {
  if (!driver || name.empty()) return PIX_ERR_NOTSUPPORTED;
  FlagsScope running(driver, flags);
  Dialog d;
  d.driver = driver;
  d.owner = owner;
  // What Cancel restores: every tag as the dialog found it.
  driver->SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_SAVE_VALUE, 0, nullptr);
  const bool tabbed = name.find('|') != std::string::npos ||
                      (name.find(',') != std::string::npos && !FindResource(name));
  const bool built = tabbed ? BuildSheet(d, name) : BuildSingle(d, name);
  int code = 0;
  if (built) {
    try {
      for (auto& p : d.pages) {
        DialogCallback start = FindDialogCallback(p->resource, "_start");
        if (start) start(driver, p->window);
      }
      if (d.tabbed) {
        DialogCallback open = FindDialogCallback("OnSDKDialogOpen", "");
        if (open) open(driver, d.window);
      }
      RefreshDialog(d);
    } catch (int thrown) {
      // A start that fails ends the dialog before anybody sees it.
      code = thrown;
    }
  }
  if (!built || code != 0) {
    driver->SDKDriverBaseC::HandleMessage(nullptr, PIX_TAG_RESTORE_VALUE, 0, nullptr);
    Forget(d);
    if (d.window) ui::DestroyWindow(d.window);
    return built ? PIX_ERR_CANCEL : PIX_ERR_NOTSUPPORTED;
  }

  // Nobody to answer: the dialog takes its settings as they are.
  if (!ui::GuiRunning() && !g_waitHeadless.load()) Accept(d);
  if (!d.done) ui::RunModal(d.window, owner, kDialogCancel);
  // The window went without an answer (the driver's end destroyed it), or
  // the thread was told to quit: the dialog is cancelled.
  if (!d.done) Cancel(d);
  Forget(d);
  if (ui::IsWindow(d.window)) ui::DestroyWindow(d.window);
  return d.result;
}

void RunSubDialog(Dialog& d, const ControlBinding& binding) {
  Run(d.driver, binding.target, d.window, CurrentFlags(d.driver));
}

}  // namespace

int RunDialog(SDKDriverBaseC* driver, const std::string& name, ui::WindowId owner) {
  return Run(driver, name, owner, CurrentFlags(driver));
}

int RunDialogWithFlags(SDKDriverBaseC* driver, const std::string& name, ui::WindowId owner,
                       uint32_t flags) {
  return Run(driver, name, owner, flags);
}

bool EndDialogAs(ui::WindowId window, int result) {
  Page* page = PageOf(window);
  if (!page) return false;
  Dialog& d = *page->dialog;
  if (result == kDialogOk) Accept(d);
  else Cancel(d);
  return true;
}

SDKTagBaseC* BoundTag(ui::WindowId control) {
  BoundControl* b = ControlOf(control);
  return b ? b->tag : nullptr;
}

const ControlBinding* BindingOf(ui::WindowId control) {
  BoundControl* b = ControlOf(control);
  return b ? &b->binding : nullptr;
}

uint32_t RunningDialogFlags(const SDKDriverBaseC* driver) { return CurrentFlags(driver); }

bool IsDialogRunning(const SDKDriverBaseC* driver) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.m);
  auto it = r.flags.find(driver);
  return it != r.flags.end() && !it->second.empty();
}

void SetDialogsWaitHeadless(bool wait) { g_waitHeadless.store(wait); }

void UpdateDialogControls(ui::WindowId dialog) {
  if (Page* page = PageOf(dialog)) RefreshDialog(*page->dialog);
}

void RefreshDriverDialogs(const SDKDriverBaseC* driver) {
  // The top-level windows of the driver's dialogs, each once; a dialog is
  // forgotten under the same lock before it ends.
  std::vector<ui::WindowId> windows;
  {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.m);
    for (const auto& [window, page] : r.pages) {
      const Dialog& d = *page->dialog;
      if (d.driver == driver && window == d.window) windows.push_back(window);
    }
  }
  const uint32_t self = platform::CurrentThreadId();
  for (const ui::WindowId window : windows) {
    if (ui::GetWindowThreadId(window) != self) {
      ui::PostMessage(window, kMsgRefreshControls);
      continue;
    }
    // Ours: it cannot end while this thread is here.
    if (Page* page = PageOf(window)) RefreshDialog(*page->dialog);
  }
}

}  // namespace kit

extern "C" int SDKDefaultFunc(SDKDriverBaseC* driver, ui::WindowId button) {
  kit::Page* page = kit::PageOf(ui::GetParent(button));
  if (!driver || !page) return PIX_ERR_SOFTWARE;
  kit::Dialog& d = *page->dialog;
  // The tags of the dialog's own controls, each once.
  std::vector<SDKTagBaseC*> tags;
  for (auto& p : d.pages)
    for (auto& b : p->controls) {
      const kit::BindingKind k = b->binding.kind;
      const bool valued = k == kit::BindingKind::ComboBox || k == kit::BindingKind::Edit ||
                          k == kit::BindingKind::CheckBox || k == kit::BindingKind::HSlider;
      if (valued && b->tag && std::find(tags.begin(), tags.end(), b->tag) == tags.end())
        tags.push_back(b->tag);
    }
  for (SDKTagBaseC* tag : tags) {
    try {
      tag->SetDefault();
    } catch (int) {
      // A tag that refuses its default keeps its value.
    }
  }
  for (auto& p : d.pages)
    for (auto& b : p->controls) b->dirty = false;
  kit::RefreshDialog(d);
  return 0;
}
