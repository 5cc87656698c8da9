// The page-size buttons of the scan-area dialogs and the dialog in which a
// user names a page size of their own: "Custom..." (SDKAddPageSize) opens
// PAGESIZEDIALOG, "Delete" (SDKDeletePageSize) deletes the chosen user's
// size or, with Shift held, resets the whole list, and SDKCustomAutoSize
// measures a scanned sheet into the dialog's width and length. The dialog
// engine calls them by name with the driver and the button or dialog
// window; an exit that answers PIX_ERR_CANCEL keeps its dialog open.
#pragma once

#include <string>

#include "ui/types.h"

class SDKDriverBaseC;
class SDK_DRIVERC;

extern "C" {
__attribute__((visibility("default"))) int SDKAddPageSize(SDKDriverBaseC* driver,
                                                          ui::WindowId button);
__attribute__((visibility("default"))) int SDKDeletePageSize(SDKDriverBaseC* driver,
                                                             ui::WindowId button);
// Measures the sheet in the feeder into CustomPageWidthInch and
// CustomPageLengthInch (the page-size dialog's fields): 0, or the
// measurement's error code, the fields then left as they were.
__attribute__((visibility("default"))) int SDKCustomAutoSize(SDKDriverBaseC* driver,
                                                             ui::WindowId button);
__attribute__((visibility("default"))) int PAGESIZEDIALOG_start(SDKDriverBaseC* driver,
                                                                ui::WindowId dialog);
__attribute__((visibility("default"))) int PAGESIZEDIALOG_exit(SDKDriverBaseC* driver,
                                                               ui::WindowId dialog);
__attribute__((visibility("default"))) int PAGESIZEDIALOG_exitcancel(SDKDriverBaseC* driver,
                                                                     ui::WindowId dialog);
}

// Before a user's size is stored under `name`: when a size of that name
// or of its turned name is stored, the user is asked whether to write over
// it (No: PIX_ERR_CANCEL); on Yes both go. 0 to go on.
int ConfirmOverwrite(SDK_DRIVERC& driver, const std::string& name, const std::string& caption);
// The question whether to write over the size `name`: the box's answer
// (ui::Answer's number), -1 without a name.
int AskOverwrite(const std::string& name, const std::string& caption);
