// The Qt back end's inner reach, for its tests: run code on the GUI thread
// and find the widget that shows a window.
#pragma once

#include <functional>

#include "ui/window.h"

class QWidget;

namespace ui::detail {

// Runs fn on the GUI thread (at once when called there) after every change
// told to the back end before; false when the back end does not run or the
// call did not finish within the wait.
bool RunOnGuiThread(const std::function<void()>& fn);
// The widget that shows the window; null when there is none. GUI thread only.
QWidget* WidgetOf(WindowId window);

}  // namespace ui::detail
