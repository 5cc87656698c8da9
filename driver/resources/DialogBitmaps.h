// The pictures that the driver's dialogs show in their bitmap controls,
// by the name in the control's text ("#164").
#pragma once

#include <string_view>

#include "ui/window.h"

// The picture of that name; null when there is none.
const ui::Image* FindDriverDialogBitmap(std::string_view name);

extern "C" {
// The same for the kit's engine, which finds it by name in the driver's
// module. The picture lives as long as the module.
__attribute__((visibility("default"))) const ui::Image* VxFindDialogBitmap(const char* name);
}
