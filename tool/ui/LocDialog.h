// Dialogs in the user's language: a dialog's texts translated in place, and
// the localized font (the translation of "MS Sans Serif/8") given to a
// template before the dialog is built from it.
#pragma once

#include "ui/dialog.h"
#include "ui/window.h"

// Translates the caption and the text of each direct child that has one;
// windows inside the children keep theirs.
void LocalizeDialog(ui::WindowId dialog);
// The dialog font the localized texts name.
ui::DialogFont LocDialogFont();
// The template with the localized font in place of its own.
ui::DialogTemplate LocalizedTemplate(ui::DialogTemplate t);
