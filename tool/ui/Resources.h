// The tool's resources as data: the dialog templates and the control ids
// the dialog classes and the scripts address.
#pragma once

#include "ui/dialog_template.h"

// Password dialog.
inline constexpr int kIddPassword = 140;
inline constexpr int kIdcPassword = 1019;

// Connect dialog.
inline constexpr int kIddConfig = 103;
inline constexpr int kIdcRescan = 1000;

ui::DialogTemplate PasswordTemplate();
ui::DialogTemplate ConfigTemplate();
