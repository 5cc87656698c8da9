// Templates to windows: the standard classes' kinds and styles, the
// template's font and the dialog units it gives.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

#include "dialog_detail.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/controls.h"
#include "ui/gui.h"

namespace ui {
namespace {

// The template's own class bits.
constexpr uint32_t kButtonCheck = 0x2, kButtonAutoCheck = 0x3, kButtonRadio = 0x4, kButton3State = 0x5,
                   kButtonAuto3State = 0x6, kButtonAutoRadio = 0x9;
constexpr uint32_t kTrackVertical = 0x2, kTrackTop = 0x4, kTrackNoTicks = 0x10;
// Alignment, password, push-like and left-caption bits of the template's
// edits and buttons.
constexpr uint32_t kEditAlignMask = 0x3, kEditCenter = 0x1, kEditRight = 0x2, kEditPassword = 0x20;
constexpr uint32_t kButtonLeftText = 0x100, kButtonPushLike = 0x1000;

// The height in pixels of the layer's 8-point dialog font.
constexpr int kDialogFontPixels = 11;

// The units a built dialog keeps, as window properties.
constexpr const char* kPropUnitX = "ui.dialog.unitX";
constexpr const char* kPropUnitY = "ui.dialog.unitY";

struct FontOverride {
  std::mutex lock;  // guards font
  std::optional<DialogFont> font;
};
FontOverride& Override() {
  static auto* o = new FontOverride;
  return *o;
}

// units * base / divisor, halves away from zero, as the 8-point scale.
int UnitScale(int units, int base, int divisor) {
  // Division truncates toward zero, so a negative product is negated, rounded and negated back.
  // With base 6 and divisor 4, 5 units give (30 + 2) / 4 = 8 and -5 units give -8. The 64-bit
  // product keeps large units from overflowing.
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

// Rounds a * b / c to the nearest whole number (positive values).
int RoundedRatio(int a, int b, int c) { return (a * b + c / 2) / c; }

}  // namespace

// A size of zero or less, or the standard 8 points, gives the default units. Other sizes scale
// them: a base of 6 at 10 points gives (60 + 4) / 8 = 8. The floor of 1 matters because
// DialogUnitsOf reads 0 as not set.
DialogBaseUnits BaseUnitsFor(int points) {
  if (points <= 0 || points == kDialogFontPoints) return {};
  return {std::max(1, RoundedRatio(kDialogBaseUnitX, points, kDialogFontPoints)),
          std::max(1, RoundedRatio(kDialogBaseUnitY, points, kDialogFontPoints))};
}

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height, hence the two divisors.
int DialogUnitsToPixelsX(int units, DialogBaseUnits base) { return UnitScale(units, base.x, 4); }
int DialogUnitsToPixelsY(int units, DialogBaseUnits base) { return UnitScale(units, base.y, 8); }
// The four edges are scaled one by one, not as origin and size, so items that touch in units also
// touch in pixels. Widths can differ by a pixel for it: with a base of 6, units 0 to 1 become
// pixels 0 to 2, and units 1 to 2 become 2 to 3.
Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base) {
  return {DialogUnitsToPixelsX(units.left, base), DialogUnitsToPixelsY(units.top, base),
          DialogUnitsToPixelsX(units.right, base), DialogUnitsToPixelsY(units.bottom, base)};
}

// Affects dialogs built from now on, as BuildDialog reads the font once per dialog. An empty value
// removes the override.
void SetDialogFontOverride(std::optional<DialogFont> font) {
  std::lock_guard guard(Override().lock);
  Override().font = std::move(font);
}

std::optional<DialogFont> DialogFontOverride() {
  std::lock_guard guard(Override().lock);
  return Override().font;
}

// The override comes first unless the template's font is to be kept. An override without a size
// borrows the template's, and where that has none either, 8 points apply.
DialogFont EffectiveFont(const DialogTemplate& t, bool keepTemplateFont) {
  if (!keepTemplateFont)
    if (std::optional<DialogFont> o = DialogFontOverride()) {
      if (o->points <= 0) o->points = t.fontPoints > 0 ? t.fontPoints : kDialogFontPoints;
      return *o;
    }
  return {t.fontName, t.fontPoints > 0 ? t.fontPoints : kDialogFontPoints};
}

// The match is exact and case-sensitive, as in KindOfItem, so "Button" is not a standard class.
bool IsStandardClass(const std::string& c) {
  static constexpr std::string_view kKnown[] = {
      "BUTTON", "STATIC", "EDIT", "RICHEDIT", "RichEdit20A", "COMBOBOX", "LISTBOX", "SCROLLBAR",
      "msctls_trackbar32", "msctls_updown32", "msctls_progress32", "SysTabControl32", "SysListView32"};
  return std::find(std::begin(kKnown), std::end(kKnown), c) != std::end(kKnown);
}

ControlKind KindOfItem(const DialogItem& item) {
  const std::string& c = item.className;
  if (c == "BUTTON") {
    // The type is a number within the mask, not a set of flags: 0x3 is the automatic check box,
    // not 0x1 and 0x2 together. It must be masked and compared whole. Push buttons, default or
    // not, fall to the last case.
    switch (item.style & kButtonTypeMask) {
      case kButtonCheck:
      case kButtonAutoCheck:
      case kButton3State:
      case kButtonAuto3State: return ControlKind::CheckBox;
      case kButtonRadio:
      case kButtonAutoRadio: return ControlKind::RadioButton;
      case kButtonGroupBox: return ControlKind::GroupBox;
      default: return ControlKind::Button;
    }
  }
  if (c == "STATIC") {
    switch (item.style & kStaticTypeMask) {
      case kStaticIcon: return ControlKind::Icon;
      case kStaticBitmap: return ControlKind::Bitmap;
      default: return ControlKind::Static;
    }
  }
  if (c == "EDIT" || c == "RICHEDIT" || c == "RichEdit20A") return ControlKind::Edit;
  if (c == "COMBOBOX") return ControlKind::ComboBox;
  if (c == "LISTBOX") return ControlKind::ListBox;
  if (c == "SCROLLBAR") return ControlKind::ScrollBar;
  if (c == "msctls_trackbar32") return ControlKind::TrackBar;
  if (c == "msctls_updown32") return ControlKind::Spin;
  if (c == "msctls_progress32") return ControlKind::Progress;
  if (c == "SysTabControl32") return ControlKind::Tab;
  if (c == "SysListView32") return ControlKind::ListView;
  // An unknown class still gets a window, as Custom, and does not stop the build.
  return ControlKind::Custom;
}

// Translates the template's bits into the layer's own. The same bit means different things in
// different classes, so the kind has to be known first.
uint32_t ModelStyleOfItem(const DialogItem& item, ControlKind kind) {
  uint32_t style = 0;
  if (item.style & kItemGroup) style |= kStyleGroup;
  if (item.style & kItemTabStop) style |= kStyleTabStop;
  switch (kind) {
    case ControlKind::Edit:
      // "RICHEDIT" is treated as multi-line and read-only whatever its bits say, while
      // "RichEdit20A" follows its bits like a plain edit.
      if (item.className == "RICHEDIT" || (item.style & kEditMultiLine)) style |= kStyleMultiLine;
      if (item.className == "RICHEDIT" || (item.style & kEditReadOnly)) style |= kStyleReadOnly;
      // Alignment is a two-bit value, so it is compared after masking; a value of 3 sets neither
      // style.
      if ((item.style & kEditAlignMask) == kEditCenter) style |= kStyleCenter;
      if ((item.style & kEditAlignMask) == kEditRight) style |= kStyleRight;
      if (item.style & kEditPassword) style |= kStylePassword;
      // Relies on the multi-line style settled above, so it has to stay after it. A single-line
      // edit gets no scroll bar even if its item asks for one.
      if ((style & kStyleMultiLine) && (item.style & kItemVScroll)) style |= kStyleVScroll;
      break;
    case ControlKind::Button:
      if (item.style & kButtonLeftText) style |= kStyleButtonLeft;
      break;
    case ControlKind::CheckBox:
      if (item.style & kButtonPushLike) style |= kStylePushLike;
      break;
    case ControlKind::TrackBar:
    case ControlKind::ScrollBar:
      if (item.style & kTrackVertical) style |= kStyleVertical;
      if (kind == ControlKind::TrackBar && (item.style & kTrackTop)) style |= kStyleTicksTop;
      if (kind == ControlKind::TrackBar && (item.style & kTrackNoTicks)) style |= kStyleNoTicks;
      break;
    case ControlKind::Static:
      if (item.className == "STATIC" && (item.style & kStaticTypeMask) == kStaticEtchedLine)
        style |= kStyleEtchedLine;
      if ((item.style & kStaticTypeMask) == kStaticCenter) style |= kStyleCenter;
      if ((item.style & kStaticTypeMask) == kStaticRight) style |= kStyleRight;
      break;
    default: break;
  }
  return style;
}

// Returns a window of 0 when the dialog itself could not be created. A control that fails does not
// stop the rest.
BuiltDialog BuildDialog(const DialogTemplate& t, const BuildOptions& options) {
  BuiltDialog built;
  built.font = EffectiveFont(t, options.keepTemplateFont);
  built.units = BaseUnitsFor(built.font.points);
  const int width = DialogUnitsToPixelsX(t.cx, built.units);
  const int height = DialogUnitsToPixelsY(t.cy, built.units);

  WindowSpec spec;
  spec.text = t.caption;
  spec.visible = false;  // shown once its controls are there
  // A given origin wins, a child without one sits at its parent's corner, and any other dialog is
  // centred over the owner. The owner is used for nothing else here.
  if (options.origin) {
    spec.rect = {options.origin->x, options.origin->y, options.origin->x + width, options.origin->y + height};
  } else if (options.parent) {
    spec.rect = {0, 0, width, height};
  } else {
    spec.rect = detail::CentredOver(options.owner, width, height);
  }
  built.window = CreateWindow(options.parent, spec);
  if (!built.window) return built;
  // The dialog's text takes its font's size (its face stays the layer's,
  // which has the faces the templates name on no system here); the 8-point
  // font is the layer's own.
  if (built.font.points != kDialogFontPoints)
    SetFont(built.window, Font{"", RoundedRatio(kDialogFontPixels, built.font.points, kDialogFontPoints)});
  // Kept on the window so that MapDialogRect can later convert with the very units the controls
  // were laid out in.
  SetProp(built.window, kPropUnitX, static_cast<uintptr_t>(built.units.x));
  SetProp(built.window, kPropUnitY, static_cast<uintptr_t>(built.units.y));

  bool haveDefault = false;
  for (const DialogItem& item : t.items) {
    WindowSpec c;
    c.kind = KindOfItem(item);
    c.id = item.id;
    c.text = item.text;
    c.rect = DialogUnitsToPixels(item.UnitRect(), built.units);
    c.style = ModelStyleOfItem(item, c.kind);
    c.visible = (item.style & kItemVisible) != 0;
    // The hook runs once the spec is filled from the template and before the control's window
    // exists.
    if (options.itemHook) options.itemHook(item, c);
    const WindowId w = CreateWindow(built.window, c);
    // Pushed even when creation failed, as 0, so that controls[i] keeps matching items[i].
    built.controls.push_back(w);
    if (!w) continue;
    if (item.style & kItemDisabled) EnableWindow(w, false);
    // The first default push button that was really created gives defaultId; later ones are
    // ignored.
    if (!haveDefault && item.className == "BUTTON" && (item.style & kButtonTypeMask) == kButtonDefault) {
      built.defaultId = item.id;
      haveDefault = true;
    }
  }
  if (options.visible) ShowWindow(built.window, true, !options.parent);
  return built;
}

// A window without both properties, such as one not built here, gets the default units.
DialogBaseUnits DialogUnitsOf(WindowId dialog) {
  const uintptr_t x = GetProp(dialog, kPropUnitX), y = GetProp(dialog, kPropUnitY);
  if (!x || !y) return {};
  return {static_cast<int>(x), static_cast<int>(y)};
}

Rect MapDialogRect(WindowId dialog, const Rect& units) { return DialogUnitsToPixels(units, DialogUnitsOf(dialog)); }

}  // namespace ui
