// Which of the driver's settings dialogs are up, as the tags' availability
// asks it.
#pragma once

class SDKTagBaseC;

namespace tagutil {

// The basic settings dialog, or one of its pages, is up.
bool IsSetDialogShown(const SDKTagBaseC& tag);

}  // namespace tagutil
