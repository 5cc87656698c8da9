// The kit's standard settings dialog: the standard tags of every scanner
// (image mode, resolution, page size, brightness and contrast), for a
// driver whose own dialogs are not wanted.
#include "kit/dialog.h"

namespace kit {

namespace {

// Describes a fixed settings dialog as data: Build fills one template, using Row for each control,
// and StandardDialogTemplate hands out that single copy. Labels start at x 7, the combo boxes and
// sliders at x 70 and the slider rows' third column at x 200, so a new row has to keep to these
// columns and fit inside the 230 by 136 frame.
constexpr uint32_t kShown = ui::kItemVisible | ui::kItemTabStop;

ui::DialogItem Row(int id, const char* cls, const char* text, int x, int y, int cx, int cy,
                   uint32_t style = kShown) {
  return ui::DialogItem{id, cls, text, x, y, cx, cy, style};
}

ui::DialogTemplate Build() {
  ui::DialogTemplate t;
  t.name = kStandardDialog;
  t.caption = "Scanner Settings";
  t.cx = 230;
  t.cy = 136;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = ui::kDialogPopup | ui::kDialogCaption | ui::kDialogSysMenu | ui::kDialogModalFrame |
            ui::kDialogSetFont;
  const uint32_t label = ui::kItemVisible | ui::kStaticLeft;
  // A style passed to Row replaces kShown instead of adding to it. The lists therefore start from
  // kShown to keep their tab stop, while labels leave it out and are passed over by the Tab key.
  const uint32_t list = kShown | ui::kItemVScroll | ui::kComboDropDownList;
  t.items = {
      Row(ui::kNoControlId, "STATIC", "&Mode :", 7, 9, 60, 8, label),
      Row(1100, "SDKComboBox", "Mode", 70, 7, 153, 80, list),
      Row(ui::kNoControlId, "STATIC", "&Resolution :", 7, 27, 60, 8, label),
      Row(1101, "SDKComboBox", "XResolution", 70, 25, 153, 80, list),
      Row(ui::kNoControlId, "STATIC", "&Page Size :", 7, 45, 60, 8, label),
      Row(1102, "SDKComboBox", "PageSize", 70, 43, 153, 80, list),
      Row(1103, "SDKStatic", "Brightness?&Brightness :", 7, 65, 60, 8, label),
      Row(1104, "SDKHSlider", "Brightness", 70, 62, 125, 15),
      Row(1105, "SDKStatic", "Brightness", 200, 65, 23, 8, label),
      Row(1106, "SDKStatic", "Contrast?C&ontrast :", 7, 85, 60, 8, label),
      Row(1107, "SDKHSlider", "Contrast", 70, 82, 125, 15),
      Row(1108, "SDKStatic", "Contrast", 200, 85, 23, 8, label),
      Row(1109, "SDKPushFunc", "SDKDefaultFunc,&Default", 7, 115, 50, 14),
      Row(ui::kIdOk, "BUTTON", "OK", 118, 115, 50, 14, kShown | ui::kButtonDefault),
      Row(ui::kIdCancel, "BUTTON", "Cancel", 173, 115, 50, 14),
  };
  return t;
}

}  // namespace

const ui::DialogTemplate& StandardDialogTemplate() {
  // Built on the first call, which C++ lets only one thread run; later callers get the same
  // object, so the reference stays good until the program exits.
  static const ui::DialogTemplate t = Build();
  return t;
}

}  // namespace kit
