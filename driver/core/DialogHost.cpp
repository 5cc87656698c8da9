// The kit's dialog engine behind the driver's dialog host: the callbacks
// that open a dialog of their own (the user preference's name) or refresh
// the one they sit in reach the engine that shows the driver's dialogs.
#include "core/DialogHost.h"

#include <vector>

#include "kit/dialog.h"
#include "ui/window.h"

namespace {

class KitDialogHostC final : public SDKDialogHostC {
 public:
  uint32_t CurrentFlags(const SDKDriverBaseC* driver) const override {
    return kit::RunningDialogFlags(driver);
  }
  int RunSubDialog(SDKDriverBaseC* driver, const char* name, ui::WindowId owner,
                   uint32_t flags) override {
    return name ? kit::RunDialogWithFlags(driver, name, owner, flags) : kit::kDialogCancel;
  }
  void RefreshControls(SDKDriverBaseC*, ui::WindowId control) override {
    // The control's own window is the dialog or the page it sits in.
    kit::UpdateDialogControls(ui::GetParent(control));
  }
  void RefreshDialogs(SDKDriverBaseC* driver) override { kit::RefreshDriverDialogs(driver); }
};

// The window `step` places after (1) or before (-1) `control` among its
// parent's children; 0 when there is none.
ui::WindowId Neighbour(ui::WindowId control, int step) {
  const std::vector<ui::WindowId> siblings = ui::GetChildren(ui::GetParent(control));
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] != control) continue;
    const long at = static_cast<long>(i) + step;
    return at >= 0 && at < static_cast<long>(siblings.size()) ? siblings[static_cast<size_t>(at)]
                                                              : 0;
  }
  return 0;
}

}  // namespace

void RefreshAroundButton(SDKDriverBaseC* driver, ui::WindowId button, int step) {
  if (SDKDialogHostC* host = DialogHost()) host->RefreshControls(driver, button);
  if (const ui::WindowId next = Neighbour(button, step)) ui::SetFocus(next);
}

void UseKitDialogEngine() {
  // Lives as long as the process: the host stays registered to the end.
  static KitDialogHostC* const host = new KitDialogHostC;
  SetDialogHost(host);
}
