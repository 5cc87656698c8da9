// What the dialog sources share: the loop's wake-up message and where a
// dialog of its own goes.
#pragma once

#include <cstdint>

#include "ui/window.h"

namespace ui::detail {

inline constexpr uint32_t kMsgNull = 0x0000;  // wakes a loop; nobody handles it

// Registers the modal run of a window before its loop starts, so that an
// EndModal from the dialog's initialisation counts: RunModal then answers
// at once without showing the window. DropModalRun forgets a run whose
// loop never came (the dialog could not be made).
void OpenModalRun(WindowId window);
void DropModalRun(WindowId window);

// A rectangle of the size centred over the owner's top-level window (the
// desktop for none).
inline Rect CentredOver(WindowId owner, int width, int height) {
  Rect area = GetDesktopRect();
  while (owner && GetParent(owner)) owner = GetParent(owner);
  if (owner)
    if (auto r = GetWindowRect(owner)) area = *r;
  const int left = area.left + (area.Width() - width) / 2;
  const int top = area.top + (area.Height() - height) / 2;
  return {left, top, left + width, top + height};
}

}  // namespace ui::detail
