// Dialog templates: item lookup and the dialog-unit scale of the layer's
// font.
#include "ui/dialog_template.h"

namespace ui {

namespace {

// units * base / divisor, rounded half away from zero as the system's
// own scaling of dialog rectangles does.
int Scale(int units, int base, int divisor) {
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  return static_cast<int>(product >= 0 ? (product + half) / divisor
                                       : -((-product + half) / divisor));
}

// A horizontal unit is a quarter of the average character width, a
// vertical one an eighth of the line height.
constexpr int kUnitsPerCharX = 4;
constexpr int kUnitsPerCharY = 8;

}  // namespace

const DialogItem* DialogTemplate::FindItem(int id) const {
  if (id == kNoControlId) return nullptr;
  for (const DialogItem& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

int DialogUnitsToPixelsX(int units) { return Scale(units, kDialogBaseUnitX, kUnitsPerCharX); }

int DialogUnitsToPixelsY(int units) { return Scale(units, kDialogBaseUnitY, kUnitsPerCharY); }

Rect DialogUnitsToPixels(const Rect& units) {
  return {DialogUnitsToPixelsX(units.left), DialogUnitsToPixelsY(units.top),
          DialogUnitsToPixelsX(units.right), DialogUnitsToPixelsY(units.bottom)};
}

}  // namespace ui
