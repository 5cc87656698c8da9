// The barcode settings dialog: the barcode library's own dialog over the
// barcode tags (the kit's BARCODEDIALOG when the library cannot list its
// types).
#pragma once

#include "kit/driverbase.h"
#include "ui/types.h"

class SDK_DRIVERC;

// The push-button callback of the "&Barcodes..." buttons: 0 when the
// dialog ran (also when the user cancelled it), else the failure's code.
extern "C" __attribute__((visibility("default"))) int SDKBarcodeDlgFunc(SDKDriverBaseC* driver,
                                                                       ui::WindowId window);

// The dialog over `owner`; throws the loader's code without the library.
int ShowBarcodeDialog(SDK_DRIVERC& driver, ui::WindowId owner);
