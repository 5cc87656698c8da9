// The driver's exports behind the user-preference controls: the "Save..."
// and "Delete" buttons of the "Basic" page and the callbacks of the
// PREFERENCEDIALOG dialog that asks for a preference's name. The dialog
// engine calls them by name with the driver and the button or dialog
// window; an exit that answers PIX_ERR_CANCEL keeps its dialog open.
#pragma once

#include "ui/types.h"

class SDK_DRIVERC;

extern "C" {
__attribute__((visibility("default"))) int SDKAddPreference(SDK_DRIVERC* driver,
                                                            ui::WindowId button);
__attribute__((visibility("default"))) int SDKDeletePreference(SDK_DRIVERC* driver,
                                                               ui::WindowId button);
__attribute__((visibility("default"))) int PREFERENCEDIALOG_start(SDK_DRIVERC* driver,
                                                                  ui::WindowId dialog);
__attribute__((visibility("default"))) int PREFERENCEDIALOG_exit(SDK_DRIVERC* driver,
                                                                 ui::WindowId dialog);
__attribute__((visibility("default"))) int PREFERENCEDIALOG_exitcancel(SDK_DRIVERC* driver,
                                                                       ui::WindowId dialog);
}
