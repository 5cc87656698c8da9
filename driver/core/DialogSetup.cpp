// The driver's finish of the windows the kit's engine built: edit limits
// and up-down fits, track-bar ticks that follow their tags, the symbols
// beside the brightness and contrast sliders, the tabbed dialog's size and
// buttons, the About box, and the text helper of the outside dialogs.
#include "core/DialogSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "TovClassLib/SubclassWnd.h"
#include "core/DriverStrings.h"
#include "core/Maintenance.h"
#include "core/MakerFolders.h"
#include "core/SDK_DRIVERC.h"
#include "core/StiPassthrough.h"
#include "core/TraceLog.h"
#include "kit/choice.h"
#include "kit/dialog.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "platform/profile.h"
#include "ui/gui.h"

namespace {

// Everything here adjusts windows that already exist, finding controls by id or by the kit's
// binding and doing nothing for most controls that are absent. For sliders, EnumDialogSliders
// walks the window tree, SubclassSliderControls hooks what it finds, and SyncSliderTrackbar
// redraws the scale from the tag behind the control, with g_inSliderSync keeping the hook from
// calling itself. Hooks on sliders, the sheet and its Default button are marked by a named window
// property, so setting up the same window twice does not stack a second procedure. Some of those
// properties also carry a pointer that the hook needs later.
constexpr const char* kSliderProp = "SliderOriginalProc";
constexpr const char* kSheetDriverProp = "SDK_DRIVERC";
constexpr const char* kLostFocusProp = "OrigProcForLostFocus";
constexpr const char* kTabSheetProp = "MainTabProcChangeWind";
// The most intervals an automatic tick spacing makes.
constexpr long kMaxTickIntervals = 10;
// The up-down's edge the edit reaches into.
constexpr int kUpDownOverlap = 2;
// The border width of the system, between a slider and its labels (x 8).
constexpr int kBorderWidth = 1;
// The kit's dialog flag that keeps the Area button.
constexpr uint32_t kDialogFlagArea = 0x2;
// The line of the range failure in the trace.
constexpr int kSliderRangeLine = 359;
constexpr const char* kUnknown = "Unknown";

// The symbols over the static controls at the ends of the sliders.
class CBrightSymbol final : public CLampWnd {
 public:
  // The lamp state is fixed in a default constructor, here and in the three classes below, so that
  // Overlay can create a symbol from its type alone.
  CBrightSymbol() : CLampWnd(kLampOn) {}
};
class CDimSymbol final : public CLampWnd {
 public:
  CDimSymbol() : CLampWnd(kLampOff) {}
};
class CHighContrastSymbol final : public CLampWnd {
 public:
  CHighContrastSymbol() : CLampWnd(kLampHalf) {}
};
class CLowContrastSymbol final : public CLampWnd {
 public:
  CLowContrastSymbol() : CLampWnd(kLampHalfGrey) {}
};

template <class Symbol>
void Overlay(ui::WindowId dialog, int id) {
  // Tested before the object is created, so a dialog without this control costs nothing and leaves
  // no object without a window.
  if (!ui::GetDlgItem(dialog, id)) return;
  // The object owns itself once attached (and is deleted on failure).
  (new Symbol)->Attach(dialog, id);
}

// A slider without a kit binding has no tag to follow, so it is left alone.
bool IsEngineSlider(ui::WindowId w) {
  const kit::ControlBinding* b = kit::BindingOf(w);
  return b && b->kind == kit::BindingKind::HSlider;
}

// A tag that throws an int while it is asked counts as not available, so the caller needs no
// handler of its own.
bool Available(SDKTagBaseC* tag) {
  if (!tag) return false;
  try {
    return tag->IsEnabled();
  } catch (int) {
    return false;
  }
}

// The child after `w` among its siblings; 0 when it is the last.
ui::WindowId NextSibling(ui::WindowId w) {
  // Order among the siblings matters here: FitEditToUpDown pairs an edit with an up-down only when
  // the up-down directly follows it.
  const std::vector<ui::WindowId> siblings = ui::GetChildren(ui::GetParent(w));
  auto it = std::find(siblings.begin(), siblings.end(), w);
  return it == siblings.end() || it + 1 == siblings.end() ? 0 : *(it + 1);
}

void SubclassSliderControls(ui::WindowId child);

// Goes down through all levels, because the sliders of a tabbed dialog sit on pages inside the
// sheet and not directly under it.
void WalkSliders(ui::WindowId window) {
  for (ui::WindowId child : ui::GetChildren(window)) {
    SubclassSliderControls(child);
    WalkSliders(child);
  }
}

// Guards the slider's own procedure against the changes its sync makes.
thread_local bool g_inSliderSync = false;

// May run again for the same control: the property lets the procedure be replaced once, while the
// sync and the edit fit are repeated on each call.
void SubclassSliderControls(ui::WindowId child) {
  if (IsEngineSlider(child)) {
    if (!ui::GetProp(child, kSliderProp)) {
      // The replaced procedure is copied into the new one, which must go on calling it for the
      // slider to work as before.
      ui::WindowProc previous = ui::GetWindowProc(child);
      ui::SetProp(child, kSliderProp, 1);
      // A program's change of the slider's state or range renews its
      // ticks; its position follows the tag through the engine.
      ui::SetWindowProc(child, [previous](ui::WindowId w, uint32_t message, uintptr_t wParam,
                                          intptr_t lParam) -> intptr_t {
        // The old procedure runs first, so that the slider already has its new state or range when
        // the sync corrects it from the tag.
        const intptr_t answer = previous ? previous(w, message, wParam, lParam) : 0;
        if ((message == ui::kMsgEnable || message == ui::kMsgSetRange) && !g_inSliderSync) {
          try {
            SyncSliderTrackbar(w);
          } catch (int) {
            // A slider whose tag cannot answer keeps what it shows.
          }
        }
        return answer;
      });
    }
    SyncSliderTrackbar(child);
  }
  // Called for every kind of child; it returns at once for anything that is not a bound edit.
  FitEditToUpDown(child);
}

}  // namespace

// ------------------------------------------------------------ controls

void PrepareDialogControls(ui::WindowId dialog) {
  // Covers the direct children only, unlike WalkSliders, which also reaches the controls of nested
  // windows.
  for (ui::WindowId child : ui::GetChildren(dialog)) FitEditToUpDown(child);
}

void FitEditToUpDown(ui::WindowId control) {
  const kit::ControlBinding* b = kit::BindingOf(control);
  if (!b || b->kind != kit::BindingKind::Edit) return;
  // Set before the search for an up-down, so an edit without one still gets its limit. A limit of
  // 0 or less leaves the control's own limit in place.
  if (b->limit > 0) ui::SetTextLimit(control, b->limit);
  const ui::WindowId next = NextSibling(control);
  if (!next || ui::GetKind(next) != ui::ControlKind::Spin) return;
  const std::optional<ui::Rect> edit = ui::GetWindowRect(control);
  const std::optional<ui::Rect> spin = ui::GetWindowRect(next);
  if (!edit || !spin) return;
  // Only the right edge moves. With the up-down's left edge at 100, the edit ends at 102 and the
  // two borders overlap.
  ui::MoveWindow(control, {edit->left, edit->top, spin->left + kUpDownOverlap, edit->bottom});
}

// Moves the window without resizing it. On a desktop from 0 to 1920, a window from 1800 to 2200 is
// 400 wide and goes to left 1520. A window beyond the left or top edge is put at that edge.
void KeepWindowOnDesktop(ui::WindowId window) {
  const std::optional<ui::Rect> w = ui::GetWindowRect(window);
  if (!w) return;
  const ui::Rect desk = ui::GetDesktopRect();
  int left = w->left, top = w->top;
  if (w->left < desk.left) left = desk.left;
  else if (w->right > desk.right) left = desk.right - w->Width();
  if (w->top < desk.top) top = desk.top;
  else if (w->bottom > desk.bottom) top = desk.bottom - w->Height();
  ui::MoveWindow(window, {left, top, left + w->Width(), top + w->Height()});
}

void EnumDialogSliders(SDK_DRIVERC* driver, ui::WindowId dialog) {
  // Lasts for this walk. A sync that a message starts later runs outside this scope.
  BypassScope inside(driver);
  WalkSliders(dialog);
}

SDKTagBaseC* GetSliderTag(ui::WindowId control) { return kit::BoundTag(control); }

// Whatever int is thrown while the tag is read leaves here as PIX_ERR_SOFTWARE; the original code
// is kept only in the trace.
void GetSliderRange(ui::WindowId control, long& max, long& min, long& step) {
  auto fail = [](int code) {
    TraceFormat("Dialog(%d) : throw %d", kSliderRangeLine, code);
    throw int{PIX_ERR_SOFTWARE};
  };
  const kit::ControlBinding* b = kit::BindingOf(control);
  SDKTagBaseC* tag = kit::BoundTag(control);
  if (!b) fail(PIX_ERR_SOFTWARE);
  if (!tag) {
    // A bound control without a tag is no failure: it gets the single value 0, which gives a
    // slider with no ticks and no travel.
    max = min = 0;
    step = 1;
    return;
  }
  try {
    // The range as the tag has it, whether or not it is offered now.
    BypassScope inside(tag->Driver());
    ChoicePtr c = tag->GetChoices();
    if (!c) fail(PIX_ERR_SOFTWARE);
    max = c->GetLong(PIX_CHOICE_INDEX_MAX);
    min = c->GetLong(PIX_CHOICE_INDEX_MIN);
    step = c->GetLong(PIX_CHOICE_INDEX_STEP);
  } catch (int code) {
    fail(code);
  }
}

void SyncSliderTrackbar(ui::WindowId slider) {
  const kit::ControlBinding* b = kit::BindingOf(slider);
  if (!b) return;
  // Clears the flag in its destructor, because GetSliderRange and the tag can throw; a flag left
  // set would stop later renewals on this thread.
  struct Guard {
    Guard() { g_inSliderSync = true; }
    ~Guard() { g_inSliderSync = false; }
  } guard;
  long max = 0, min = 0, step = 1;
  GetSliderRange(slider, max, min, step);
  const long count = max - min + 1;
  // A spacing given in the binding wins. Otherwise the values are shared among at most ten
  // intervals: 1 to 255 is 255 values, so the spacing is 25.5, while 0 to 4 gives 1. An empty
  // range falls back to 1, which avoids a division by zero.
  const double spacing =
      b->tickSpacing > 0
          ? static_cast<double>(b->tickSpacing)
          : count > 0 ? static_cast<double>(count) / static_cast<double>(std::min(kMaxTickIntervals, count))
                      : 1.0;
  const uint32_t style = ui::GetStyle(slider);
  if (!(style & ui::kStyleTicksTop)) ui::SetStyle(slider, style | ui::kStyleTicksTop);
  // Set only when it differs, which spares the slider a needless range message.
  if (ui::GetRange(slider) != ui::Range{static_cast<int>(min), static_cast<int>(max)})
    ui::SetRange(slider, static_cast<int>(min), static_cast<int>(max));
  // The fraction is dropped, so 25.5 pages by 25; the lower bound of 1 keeps paging from standing
  // still.
  ui::SetPageSize(slider, std::max(1, static_cast<int>(spacing)));
  ui::SetLineSize(slider, 1);
  ui::ClearTicks(slider);
  SDKTagBaseC* tag = kit::BoundTag(slider);
  // A slider whose tag is missing or unavailable shows no ticks and rests at its minimum.
  if (tag && Available(tag)) {
    for (long k = 1;; ++k) {
      // Computed from k each time rather than by adding up rounded marks, so the error does not
      // grow. For 1 to 255 with spacing 25.5 the marks are 26, 52, 77 and so on to 230; the tenth
      // would be 256, which is past the end and stops the loop.
      const long mark = static_cast<long>(static_cast<double>(min) + static_cast<double>(k) * spacing);
      if (mark >= min + count) break;
      ui::AddTick(slider, static_cast<int>(mark));
    }
    ui::SetPos(slider, static_cast<int>(tag->GetLong(0)));
  } else {
    ui::SetPos(slider, static_cast<int>(min));
  }
  ui::InvalidateWindow(slider);
}

void PaintSliderSymbols(SDK_DRIVERC* driver, ui::WindowId dialog) {
  (void)driver;
  // Two ids are tried for each symbol, and Overlay skips those the dialog does not have, so one
  // call serves different layouts.
  for (int id : {1239, 1250}) Overlay<CBrightSymbol>(dialog, id);
  for (int id : {1237, 1246}) Overlay<CDimSymbol>(dialog, id);
  for (int id : {1241, 1258}) Overlay<CHighContrastSymbol>(dialog, id);
  for (int id : {1240, 1257}) Overlay<CLowContrastSymbol>(dialog, id);
  LayoutSliderLabels(dialog, 1253, 1255, 1256);
}

// The outer edges of the labels stay and the slider takes the room between them. A left label at
// 10 with 30 of text ends at 40, so the slider starts at 48; a right label ending at 300 with 40
// of text starts at 260, so the slider ends at 252. If one of the three controls is absent,
// nothing moves.
void LayoutSliderLabels(ui::WindowId dialog, int sliderId, int leftId, int rightId) {
  const ui::WindowId slider = ui::GetDlgItem(dialog, sliderId);
  const ui::WindowId left = ui::GetDlgItem(dialog, leftId);
  const ui::WindowId right = ui::GetDlgItem(dialog, rightId);
  if (!slider || !left || !right) return;
  ui::Rect s = *ui::GetWindowRect(slider), l = *ui::GetWindowRect(left),
           r = *ui::GetWindowRect(right);
  // Each label as wide as its text in the font it is shown in.
  l.right = l.left + ui::TextWidth(ui::GetWindowText(left));
  r.left = r.right - ui::TextWidth(ui::GetWindowText(right));
  s.left = l.right + 8 * kBorderWidth;
  s.right = r.left - 8 * kBorderWidth;
  ui::MoveWindow(left, l);
  ui::MoveWindow(right, r);
  ui::MoveWindow(slider, s);
}

// Gives icon and bitmap controls the size of their image, keeping the top left corner. Without a
// known image size the control stays as it is, since it would otherwise shrink to nothing.
void FitImageStatics(ui::WindowId window) {
  for (ui::WindowId child : ui::GetChildren(window)) {
    const std::optional<ui::ControlKind> kind = ui::GetKind(child);
    if (kind != ui::ControlKind::Icon && kind != ui::ControlKind::Bitmap) continue;
    const ui::Image image = ui::FindImage(ui::GetImage(child));
    const std::optional<ui::Rect> r = ui::GetWindowRect(child);
    if (image.width <= 0 || image.height <= 0 || !r) continue;
    ui::MoveWindow(child, {r->left, r->top, r->left + image.width, r->top + image.height});
  }
}

// ------------------------------------------------------ the tabbed dialog

void FitTabSheetToPage(ui::WindowId page) {
  const ui::WindowId sheet = ui::GetParent(page);
  if (!sheet) return;
  ui::WindowId tab = 0;
  for (ui::WindowId child : ui::GetChildren(sheet))
    if (ui::GetKind(child) == ui::ControlKind::Tab) {
      tab = child;
      break;
    }
  const ui::WindowId ok = ui::GetDlgItem(sheet, 1), cancel = ui::GetDlgItem(sheet, 2);
  if (!tab || !ok || !cancel) return;
  const ui::Rect t = *ui::GetWindowRect(tab), o = *ui::GetWindowRect(ok),
                 c = *ui::GetWindowRect(cancel);
  const int buttonHeight = o.Height();
  // The space between OK and Cancel serves as the margin to the right of and below the page's
  // controls.
  const int gap = c.left - o.right;
  bool any = false;
  int minLeft = 0, minTop = 0, maxRight = 0, maxBottom = 0;
  for (ui::WindowId child : ui::GetChildren(page)) {
    const ui::Rect r = *ui::GetWindowRect(child);
    if (r.left >= 0 && r.top >= 0) {
      minLeft = any ? std::min(minLeft, r.left) : r.left;
      minTop = any ? std::min(minTop, r.top) : r.top;
      any = true;
    }
    // Both start at 0, so a page without controls asks for no more than the margin.
    maxRight = std::max(maxRight, r.right);
    maxBottom = std::max(maxBottom, r.bottom);
  }
  const ui::Rect needed = ui::AdjustTabRect({0, 0, maxRight + gap, maxBottom + gap}, true);
  // The tab can grow but not shrink, so fitting a narrower page keeps the width reached before.
  const int width = std::max(t.Width(), needed.Width());
  ui::MoveWindow(tab, {t.left, t.top, t.left + width, t.bottom});
  const ui::Rect s = *ui::GetWindowRect(sheet);
  // The tab's own offset is used as margin. With the tab at 8, 8, 400 wide and 300 high, and
  // buttons 24 high, the sheet becomes 416 by 348.
  ui::MoveWindow(sheet, {s.left, s.top, s.left + width + 2 * t.left,
                         s.top + t.Height() + 3 * t.top + buttonHeight});
}

void SetTabSheetButtons(SDK_DRIVERC* driver, ui::WindowId sheet) {
  for (ui::WindowId child : ui::GetChildren(sheet))
    if (ui::GetKind(child) == ui::ControlKind::Tab) {
      // Holds the tab control, not the sheet around it.
      driver->Members()->m_hDriverDialog = child;
      break;
    }
  // The button reads Scan only when the driver runs as the TWAIN bridge and IsScanFlag3 is false;
  // in other cases it reads OK.
  const bool scan = driver->IsTwainBridge() && !driver->IsScanFlag3();
  ui::SetDlgItemText(sheet, 1, driver->Translate(scan ? "Scan" : "OK"));
  ui::SetDlgItemText(sheet, 2, driver->Translate("Cancel"));
  ui::SetDlgItemText(sheet, kCtrlSheetDefault, kit::TranslateCaption("&Default~tab"));
  if (const ui::WindowId help = ui::GetDlgItem(sheet, kCtrlSheetHelp)) {
    ui::SetWindowText(help, driver->Translate("&Help"));
    ui::ShowWindow(help, true);
  }
  // The captions above are renewed on each call, but the procedure is replaced once. The property
  // holds the driver pointer that the procedure reads back, so the driver must outlive the sheet's
  // use of Help.
  if (!ui::GetProp(sheet, kSheetDriverProp)) {
    ui::WindowProc previous = ui::GetWindowProc(sheet);
    ui::SetProp(sheet, kSheetDriverProp, reinterpret_cast<uintptr_t>(driver));
    ui::SetWindowProc(sheet, [previous](ui::WindowId w, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam) -> intptr_t {
      // The low 16 bits of wParam carry the control id and the bits above them the notification,
      // so both must match before help opens.
      if (message == ui::kMsgCommand && (wParam & 0xFFFF) == static_cast<uintptr_t>(kCtrlSheetHelp) &&
          (wParam >> 16) == ui::kNotifyClicked) {
        auto* d = reinterpret_cast<SDK_DRIVERC*>(ui::GetProp(w, kSheetDriverProp));
        // The page on show is the one whose help is asked for.
        ui::WindowId page = 0;
        for (ui::WindowId child : ui::GetChildren(w))
          if (ui::GetKind(child) == ui::ControlKind::Window && ui::IsShown(child)) {
            page = child;
            break;
          }
        if (d) {
          // The pair lives on the stack and is valid only during the call. If no page is shown,
          // the window is 0 and the dialog id is 0 too.
          const HelpContextPair pair{d, d->Members()->m_DialogWindows.GetDialogId(page)};
          ShowDriverHelp(w, &pair);
        }
      }
      return previous ? previous(w, message, wParam, lParam) : 0;
    });
  }
  if (const ui::WindowId apply = ui::GetDlgItem(sheet, kCtrlSheetApply)) ui::DestroyWindow(apply);
}

// Places Default directly after Cancel among the sheet's children; without both buttons the order
// is left alone.
void KeepDefaultButtonOrder(ui::WindowId sheet) {
  const ui::WindowId def = ui::GetDlgItem(sheet, kCtrlSheetDefault);
  const ui::WindowId cancel = ui::GetDlgItem(sheet, 2);
  if (def && cancel) ui::PlaceAfter(def, cancel);
}

void SubclassDefaultButton(ui::WindowId button) {
  if (!button || !ui::IsWindow(button) || ui::GetProp(button, kLostFocusProp)) return;
  // A heap copy owned by the button's property. Messages go on through next and not through this
  // copy, which is freed when the button is destroyed.
  auto* replaced = new ui::WindowProc(ui::GetWindowProc(button));
  ui::SetProp(button, kLostFocusProp, reinterpret_cast<uintptr_t>(replaced));
  // Asks for the destroy message that the procedure below relies on to free the copy.
  ui::NotifyDestroy(button);
  ui::Subclass(button, [](const ui::WindowProc& next, ui::WindowId w, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) -> intptr_t {
    // Must come before next, since the command may read a field whose typing ends only when it
    // loses the focus.
    if (message == ui::kMsgCommand) ui::SetFocus(w);
    if (message == ui::kMsgDestroy)
      delete reinterpret_cast<ui::WindowProc*>(ui::RemoveProp(w, kLostFocusProp));
    return next(w, message, wParam, lParam);
  });
}

void SubclassTabSheet(ui::WindowId sheet, SDK_DRIVERC* driver) {
  if (!sheet || !ui::IsWindow(sheet) || ui::GetProp(sheet, kTabSheetProp)) return;
  struct SheetRecord {
    SDK_DRIVERC* driver;
    ui::WindowProc replaced;
  };
  // The property owns this record until the sheet's destroy message, where RemoveProp hands it
  // back for deletion. The driver in it is only pointed to and is not deleted.
  auto* record = new SheetRecord{driver, ui::GetWindowProc(sheet)};
  ui::SetProp(sheet, kTabSheetProp, reinterpret_cast<uintptr_t>(record));
  ui::NotifyDestroy(sheet);
  ui::Subclass(sheet, [](const ui::WindowProc& next, ui::WindowId w, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) -> intptr_t {
    if (message == ui::kMsgDestroy) delete reinterpret_cast<SheetRecord*>(ui::RemoveProp(w, kTabSheetProp));
    return next(w, message, wParam, lParam);
  });
}

void HideAreaButton(SDK_DRIVERC* driver, ui::WindowId page) {
  // Flags of 0x6 contain the bit and keep the button; 0x5 does not, and the button is both hidden
  // and disabled.
  if (kit::RunningDialogFlags(driver) & kDialogFlagArea) return;
  if (const ui::WindowId area = ui::GetDlgItem(page, kCtrlAreaButton)) {
    ui::ShowWindow(area, false);
    ui::EnableWindow(area, false);
  }
}

// ------------------------------------------------------------ About box

void FillAboutBox(SDK_DRIVERC* driver, ui::WindowId dialog) {
  DriverMembersC& m = *driver->Members();
  const bool simulated = driver->Device().IsSimulated();
  const bool open = driver->IsScannerOpen();

  std::string product = kUnknown;
  try {
    // The sources are tried in order: the inquiry of an open real scanner, the fixed text for
    // simulation, the stored product information, then the module's base name.
    if (open && !simulated) {
      // Room for 8 and 16 characters and a NUL. The zero filling keeps the strings terminated even
      // if fewer characters are written.
      char vendor[9] = {}, model[17] = {};
      driver->GetInquiryStrings(vendor, model, nullptr);
      product = std::string(vendor) + " " + model;
    } else if (simulated) {
      product = kSimulatedDescription;
    } else if (m.m_szProductInfo[0]) {
      // The length is bounded, so a stored text without a NUL cannot run on past 259 characters.
      product = std::string(m.m_szProductInfo, strnlen(m.m_szProductInfo, 259));
    } else {
      std::string base;
      if (GetDriverModuleBaseName(base)) product = base;
    }
  } catch (int) {
    // What was reached is shown.
  }
  ui::SetDlgItemText(dialog, kCtrlAboutProduct, product);

  std::string firmware = kUnknown;
  try {
    char revision[5] = {};
    // Asked in every mode, open or not; an int thrown or an empty revision leaves Unknown on show.
    driver->GetInquiryStrings(nullptr, nullptr, revision);
    if (revision[0]) firmware = revision;
  } catch (int) {
    firmware = kUnknown;
  }
  ui::SetDlgItemText(dialog, kCtrlAboutFirmware, firmware);

  std::string count = kUnknown;
  try {
    if (simulated) {
      count = "Simulation Mode";
    } else if (open) {
      ServiceDataInfo info;
      // An answer of 0 means there is no data, and Unknown stays.
      if (driver->GetServiceData(&info) != 0) count = std::to_string(info.PaperSupply);
    }
  } catch (int) {
    // What was set stays.
  }
  ui::SetDlgItemText(dialog, kCtrlAboutCount, count);

  const ui::WindowId version = ui::GetDlgItem(dialog, kCtrlAboutVersion);
  if (!version) return;
  // Hidden first, so that the early return below leaves no empty or stale version line on show.
  ui::ShowWindow(version, false);
  char folder[260] = {};
  std::string base;
  if (GetMakerFolder(folder, sizeof folder, kMakerFolderRoot) != 0 || !folder[0] ||
      !GetDriverModuleBaseName(base))
    return;
  // Folder and base name are joined with nothing between them, so the folder must bring its own
  // trailing separator.
  const std::string file = std::string(folder) + base + "/version.ini";
  std::string text = platform::profile::GetString(file, DriverSettingsSection(), "CSDVersion", "");
  if (text.size() > 255) text.resize(255);
  ui::SetWindowText(version, text);
  ui::ShowWindow(version, true, false);
}

// ------------------------------------------------------------- helpers

int SplitTrailingNumber(const char* text, std::string& out) {
  if (!text) return 0;
  const std::string s(text, strnlen(text, 255));
  const size_t slash = s.rfind('/');
  if (slash == std::string::npos) return 0;
  out = s.substr(0, slash);
  return std::atoi(s.c_str() + slash + 1);
}

intptr_t TranslateDialogCallback(ui::WindowId window, uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgInitDialog) SDK_DRIVERC::TranslateDialog(window, nullptr);
  return 0;
}

int TranslateTextCallback(const char* english, char* buffer, int size,
                          const DialogTextContext* context) {
  if (!english) return 0;
  const std::string text =
      context && context->driver ? context->driver->Translate(english) : kit::TranslateText(english);
  const int length = static_cast<int>(text.size());
  // One more than the length, to leave room for the NUL: for a translation of 4 characters the
  // answer is 5.
  if (!buffer) return length + 1;
  // No room even for the NUL, so nothing is written; this also keeps size - 1 below from wrapping
  // round.
  if (size <= 0) return length;
  const size_t copied = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  // The full length, not the copied one. A 4-character text in a buffer of 3 leaves 2 characters
  // and a NUL and answers 4, so an answer of size or more tells the caller that the text was cut.
  return length;
}
