// The dialog engine as the driver's dialog callbacks see it: the flags of
// the dialog it shows, a dialog resource run modally on request, and the
// refresh of an open dialog's controls from their tags. The engine that
// shows the driver's dialogs registers itself here; the callbacks need
// nothing else of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/types.h"

class SDKDriverBaseC;

class SDKDialogHostC {
 public:
  virtual ~SDKDialogHostC() = default;

  // The flags of the dialog the driver shows now; 0 while it shows none.
  virtual uint32_t CurrentFlags(const SDKDriverBaseC* driver) const = 0;
  // Runs the dialog resource `name` modally over `owner` with `flags`;
  // the answer of its exit, or a negative code when it could not be shown.
  virtual int RunSubDialog(SDKDriverBaseC* driver, const char* name, ui::WindowId owner,
                           uint32_t flags) = 0;
  // Reads every control of the dialog that holds `control` from its tag
  // again (enabled state, value, choices).
  virtual void RefreshControls(SDKDriverBaseC* driver, ui::WindowId control) = 0;
  // Every dialog the driver shows reads its controls from their tags again
  // (the kit's change broadcast).
  virtual void RefreshDialogs(SDKDriverBaseC* driver) = 0;
};

namespace dialoghost_detail {
inline std::atomic<SDKDialogHostC*> g_host{nullptr};
}  // namespace dialoghost_detail

// The process's dialog engine; null until one is registered (no dialog
// can be shown then). The engine stays registered while it exists.
inline void SetDialogHost(SDKDialogHostC* host) { dialoghost_detail::g_host = host; }
inline SDKDialogHostC* DialogHost() { return dialoghost_detail::g_host; }

// A tag whose change alters what other controls offer has the open dialogs
// show it; nothing while no engine is registered.
inline void RefreshOpenDialogs(SDKDriverBaseC* driver) {
  if (SDKDialogHostC* host = DialogHost()) host->RefreshDialogs(driver);
}

// After a button changed what its dialog offers: the dialog's controls
// read from their tags again, and the keyboard focus to the window `step`
// places after (1) or before (-1) the button among its siblings (the
// button itself may have just been disabled).
void RefreshAroundButton(SDKDriverBaseC* driver, ui::WindowId button, int step);

// Registers the kit's dialog engine, the one that shows the driver's
// dialogs as windows, as the process's dialog host (the driver does so as
// it is made).
void UseKitDialogEngine();
