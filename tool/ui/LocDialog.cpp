// Dialogs in the user's language.
#include "ui/LocDialog.h"

#include "Scanner/LocText.h"

// Translates a built dialog in place, taking each text it shows as the key of its translation, so
// a second call would look up translated text. The font functions work earlier, on the template
// the dialog is built from.
void LocalizeDialog(ui::WindowId dialog) {
  const std::string caption = ui::GetWindowText(dialog);
  if (!caption.empty()) ui::SetWindowText(dialog, LocString(caption.c_str()));
  for (ui::WindowId child : ui::GetChildren(dialog)) {
    if (ui::GetParent(child) != dialog) continue;
    const std::string text = ui::GetWindowText(child);
    if (!text.empty()) ui::SetWindowText(child, LocString(text.c_str()));
  }
}

ui::DialogFont LocDialogFont() {
  const std::string font = LocString(kLocFontKey);
  return ui::DialogFont{LocFontFace(font), LocFontSize(font)};
}

ui::DialogTemplate LocalizedTemplate(ui::DialogTemplate t) {
  const ui::DialogFont font = LocDialogFont();
  t.fontName = font.name;
  t.fontPoints = font.points;
  return t;
}
