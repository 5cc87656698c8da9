// The driver's dialog resources: every dialog of the settings user
// interface as a template that the kit's dialog engine builds a window
// from, found by resource name, and the driver's string table for the
// "#" texts of those dialogs.
#pragma once

#include <string_view>
#include <vector>

#include "ui/dialog_template.h"

// Every dialog resource of the driver, each once, built on first use.
const std::vector<ui::DialogTemplate>& DriverDialogResources();

// The resource of that name; resource names are compared without regard
// to case, as the system's resource lookup does. Null when there is none.
const ui::DialogTemplate* FindDriverDialogResource(std::string_view name);

// The driver's exports. The kit's engine finds them by name in the
// driver's module.
extern "C" {
// The dialog resource of that name; null for a null or unknown name. The
// template lives as long as the module.
__attribute__((visibility("default"))) const ui::DialogTemplate* VxFindDialogResource(
    const char* name);
// Text `id` of the driver's string table in the runtime's current
// language: copies as much of it as fits into `size` bytes with the
// terminator (nothing with a null buffer or a size of 0) and answers the
// text's whole length; -1 when the table has no such text.
__attribute__((visibility("default"))) int VxLoadDriverString(int id, char* buffer, int size);
}
