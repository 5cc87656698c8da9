// Keeps the dialog resources and their exports in the driver module: the
// module is linked from the driver's code library, which would otherwise
// leave out what nothing in the module calls. The kit's engine finds them
// by name at run time.
#include "resources/DialogBitmaps.h"
#include "resources/DialogResources.h"

[[gnu::used]] static const ui::DialogTemplate* (*const kKeepDialogResourceExports)(const char*) =
    &VxFindDialogResource;
[[gnu::used]] static const ui::Image* (*const kKeepDialogBitmapExports)(const char*) =
    &VxFindDialogBitmap;

// The page-size buttons and their dialog's callbacks, called by name only.
#include "settings/PageSizeDialog.h"
[[gnu::used]] static int (*const kKeepPageSizeCallbacks)(SDKDriverBaseC*, ui::WindowId) =
    &SDKAddPageSize;
