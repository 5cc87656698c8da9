// The templates, in dialog units, with the font they were drawn for; the
// dialogs replace it with the localized one before they are built.
#include "ui/Resources.h"

namespace {

constexpr uint32_t kPopup = ui::kDialogPopup | ui::kDialogCaption | ui::kDialogSysMenu | ui::kDialogModalFrame |
                            ui::kDialogSetFont;
constexpr uint32_t kTab = ui::kItemVisible | ui::kItemTabStop;
constexpr uint32_t kEditPassword = 0x20;

ui::DialogTemplate Popup(int id, const char* caption, int cx, int cy) {
  ui::DialogTemplate t;
  t.name = std::to_string(id);
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = kPopup;
  return t;
}

}  // namespace

ui::DialogTemplate PasswordTemplate() {
  ui::DialogTemplate t = Popup(kIddPassword, "Password", 186, 46);
  t.items = {
      {kIdcPassword, "EDIT", "", 7, 7, 112, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll | kEditPassword},
      {ui::kIdOk, "BUTTON", "OK", 129, 7, 50, 14, kTab | ui::kButtonDefault},
      {ui::kIdCancel, "BUTTON", "Cancel", 129, 25, 50, 14, kTab},
  };
  return t;
}

ui::DialogTemplate ConfigTemplate() {
  ui::DialogTemplate t = Popup(kIddConfig, "Config", 199, 53);
  t.items = {
      {kIdcRescan, "BUTTON", "&Rescan", 33, 29, 121, 17, kTab},
      {ui::kNoControlId, "STATIC", "No Devices Found.", 7, 7, 185, 14, ui::kItemVisible},
  };
  return t;
}
