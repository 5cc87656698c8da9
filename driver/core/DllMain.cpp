// Load and unload of the driver library, and its version strings.
#include "core/TraceLog.h"
#include "core/TovDriverCommon.h"
#include "platform/version.h"

#ifndef VX_VERSION
#define VX_VERSION "0.0.0"
#endif

#define VX_DRIVER_LANGCP "040904b0"
VX_VERSION_RESOURCE(VX_DRIVER_LANGCP,
                    VX_VERSION_VALUE(VX_DRIVER_LANGCP, "FileVersion", VX_VERSION)
                    VX_VERSION_VALUE(VX_DRIVER_LANGCP, "ProductVersion", VX_VERSION)
                    VX_VERSION_VALUE(VX_DRIVER_LANGCP, "ProductName", "VX2200A")
                    VX_VERSION_VALUE(VX_DRIVER_LANGCP, "CompanyName", "Torvi Electronics")
                    VX_VERSION_VALUE(VX_DRIVER_LANGCP, "OriginalFilename", "VX2200A.pxn"));

namespace {

// The trace file that WriteLog 2 keeps open lives until the library goes.
__attribute__((destructor)) void CloseLogsAtUnload() { CloseTraceLog(); }

// The dialog library, loaded with the first driver object, and the list of
// driver objects go with the library.
__attribute__((destructor)) void FreeCommonLibraries() {
  FreeDialogLibrary();
  ClearDriverInstances();
}

}  // namespace

// --- The help, maintenance and locale exports live in the driver's
// code library; naming one here keeps their object (and so all three) in
// the module.
#include "core/Maintenance.h"
[[gnu::used]] static int (*const kKeepHelpExports)() = &SetLocaleEnable;
// --- end of the help, maintenance and locale exports.

// --- The dialog callbacks are called only by name, by the kit's dialog
// engine: naming one keeps their object in the module.
#include "core/DialogSetup.h"
[[gnu::used]] static int (*const kKeepDialogCallbacks)(SDKDriverBaseC*, ui::WindowId) =
    &OnSDKDialogOpen;
// --- end of the dialog callbacks.
