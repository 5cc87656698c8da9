// Setting a window-indexed tag for the main window and its sub-windows.
#include <functional>

#include "core/SDK_DRIVERC.h"

namespace {

// Runs `set` at the current window, then at each sub-window of the scope.
void ForWindows(SDK_DRIVERC& driver, SDKTagBaseC& tag, int scope,
                const std::function<void()>& set) {
  if (!tag.IsWindowIndexed() || !tag.IsMainWindowEntry()) {
    set();
    return;
  }
  const ModelCapabilities& caps = driver.Members()->m_Caps;
  if (scope == 0) set();  // the main window: windows 1 and -1
  const long first = scope == 1 ? 1 : -caps.backWindowLimit;
  const long last = scope == 2 ? -1 : caps.frontWindowLimit;
  for (long w = first; w <= last; ++w) {
    if (w == 0) continue;
    driver.SelectWindow(w);
    set();
  }
  driver.SelectWindow(0);
}

}  // namespace

void SDK_DRIVERC::SetLongForWindows(SDKTagBaseC& tag, int index, long value, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetLongChecked(index, value); });
}

void SDK_DRIVERC::SetLongForWindowsRaw(SDKTagBaseC& tag, int index, long value, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetLong(index, value); });
}

void SDK_DRIVERC::SetAsciiForWindows(SDKTagBaseC& tag, const std::string& text, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetAsciiChecked(text); });
}

void SDK_DRIVERC::SetValueForWindows(SDKTagBaseC& tag, int index, const SDKRatC& value, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetRatChecked(index, value); });
}
