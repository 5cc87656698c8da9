// The gamma curves as the driver's dialogs edit them: the gamma dialog of
// the maker's dialog library, a curve file loaded into the chosen curve,
// and the curve preview that the driver's dialog windows draw into a
// control of id 1234 (their window procedure's subclass).
#pragma once

#include <cstdint>

#include "core/DialogLibrary.h"
#include "ui/types.h"

class SDK_DRIVERC;
class SDKDriverBaseC;
class SDKTagBaseC;

// The table and size tags of the curve GammaColor selects; false (and
// both null) when it selects none.
bool GetGammaTable(SDK_DRIVERC& driver, SDKTagBaseC*& table, SDKTagBaseC*& length);

// Runs the gamma dialog of the dialog library over `owner`; on OK every
// curve, its factor and its kind, and the Gamma switch, take the dialog's
// values. 0; PIX_ERR_CANCEL when the user cancelled; PIX_ERR_DIALOG_LIBRARY
// without the library or its dialog; PIX_ERR_NOTSUPPORTED or
// PIX_ERR_SOFTWARE when the dialog failed. Nothing changes unless 0.
int ShowGammaDialog(SDK_DRIVERC& driver, ui::WindowId owner);

// The gamma table file the user picks (over `owner`) into `table` and its
// size into `length`: 0, or PIX_ERR_CANCEL when the user cancelled the
// file dialog; the reader's errors are thrown.
int ReadGammaTableFile(SDKTagBaseC& table, SDKTagBaseC* length, ui::WindowId owner);

// Draws the chosen curve again in the preview of every open dialog of the
// driver; answers the number of places in the driver's dialog table.
int RedrawGammaPreviews(SDK_DRIVERC& driver);

// The driver's own procedure over a dialog window (when the settings file
// allows it): the curve preview, the close box and the extended dialog's
// OK. The procedure it replaces handles everything else.
void SubclassDialogWindow(SDK_DRIVERC& driver, ui::WindowId window);

// The push buttons of the gamma settings.
extern "C" __attribute__((visibility("default"))) int SDKGammaDlgFunc(SDKDriverBaseC* driver,
                                                                     ui::WindowId button);
extern "C" __attribute__((visibility("default"))) int SDKOpenGammaFunc(SDKDriverBaseC* driver,
                                                                      ui::WindowId button);
