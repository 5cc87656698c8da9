// What the controls' styles mean, and the system's icons by id.
#include "ui/controls.h"

namespace ui {

TextAlign AlignmentOf(WindowId window) {
  const uint32_t style = GetStyle(window);
  if (style & kStyleCenter) return TextAlign::Center;
  if (style & kStyleRight) return TextAlign::Right;
  // A button's caption is centred unless it asks for the left.
  if (GetKind(window) == ControlKind::Button && !(style & kStyleButtonLeft)) return TextAlign::Center;
  return TextAlign::Left;
}

std::string SystemIconName(int id) {
  switch (id) {
    case kIconError: return "IDI_ERROR";
    case kIconQuestion: return "IDI_QUESTION";
    case kIconWarning: return "IDI_WARNING";
    case kIconInformation: return "IDI_INFORMATION";
    default: return {};
  }
}

}  // namespace ui
