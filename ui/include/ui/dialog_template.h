// Dialog templates: a dialog as data (caption, size, font and each
// control's id, window class, text, place and style), as a library keeps
// it among its resources and the kit's dialog engine builds it. Places and
// sizes are in dialog units, which scale with the dialog's font: a
// horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window.h"

namespace ui {

// Style bits of a template item. They keep the values the resources were
// written with, so that code which reads a style field (an etched line is
// a static whose low five bits are 0x10) reads it the same way here.
inline constexpr uint32_t kItemVisible = 0x10000000;
inline constexpr uint32_t kItemDisabled = 0x08000000;
inline constexpr uint32_t kItemGroup = 0x00020000;    // starts a group (arrow keys)
inline constexpr uint32_t kItemTabStop = 0x00010000;  // the Tab key stops here
inline constexpr uint32_t kItemBorder = 0x00800000;
inline constexpr uint32_t kItemVScroll = 0x00200000;
// "STATIC": the kind in the low five bits.
inline constexpr uint32_t kStaticTypeMask = 0x1F;
inline constexpr uint32_t kStaticLeft = 0x00;
inline constexpr uint32_t kStaticCenter = 0x01;
inline constexpr uint32_t kStaticRight = 0x02;
inline constexpr uint32_t kStaticIcon = 0x03;
inline constexpr uint32_t kStaticBitmap = 0x0E;
inline constexpr uint32_t kStaticEtchedLine = 0x10;  // a horizontal etched line
// "BUTTON": the kind in the low four bits.
inline constexpr uint32_t kButtonTypeMask = 0x0F;
inline constexpr uint32_t kButtonPush = 0x00;
inline constexpr uint32_t kButtonDefault = 0x01;  // the button Enter presses
inline constexpr uint32_t kButtonCheckBox = 0x03;
inline constexpr uint32_t kButtonGroupBox = 0x07;
// "EDIT".
inline constexpr uint32_t kEditAutoScroll = 0x80;
inline constexpr uint32_t kEditMultiLine = 0x04;
inline constexpr uint32_t kEditReadOnly = 0x800;
// Combo boxes: a list to choose from, nothing typed.
inline constexpr uint32_t kComboDropDownList = 0x03;

// Style bits of a template itself.
inline constexpr uint32_t kDialogPopup = 0x80000000;  // a window of its own
inline constexpr uint32_t kDialogChild = 0x40000000;  // a page shown inside another window
inline constexpr uint32_t kDialogCaption = 0x00C00000;
inline constexpr uint32_t kDialogSysMenu = 0x00080000;
inline constexpr uint32_t kDialogVisible = 0x10000000;
inline constexpr uint32_t kDialogModalFrame = 0x00000080;
inline constexpr uint32_t kDialogSetFont = 0x00000040;

// The id of a control that nothing addresses (a plain label, a frame).
inline constexpr int kNoControlId = -1;
// The ids of the standard buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

struct DialogItem {
  int id = kNoControlId;
  // The window class: the engine's own ("SDKComboBox", "SDKStatic", ...)
  // or a standard one ("BUTTON", "STATIC", "EDIT", "msctls_trackbar32").
  std::string className;
  std::string text;                  // the window text, for the engine's classes a binding
  int x = 0, y = 0, cx = 0, cy = 0;  // within the dialog, in dialog units
  uint32_t style = 0;                // kItem... with the class's own bits

  Rect UnitRect() const { return {x, y, x + cx, y + cy}; }
};

struct DialogTemplate {
  std::string name;  // the resource name ("ABOUTDIALOG")
  std::string caption;
  int cx = 0, cy = 0;  // in dialog units
  std::string fontName;
  int fontPoints = 0;
  uint32_t style = 0;             // kDialog...
  std::vector<DialogItem> items;  // in creation order, which is the tab order

  // The first item with the id; null when there is none (or for -1).
  const DialogItem* FindItem(int id) const;
};

// The dialog base units of the layer's dialog font (the 11-pixel font
// that stands in for an 8-point dialog font): the average character width
// and the line height in pixels.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 13;

// Dialog units to pixels for the layer's font, rounded to the nearest
// pixel. A rectangle's four edges are converted each on its own, so that
// controls which touch in dialog units touch in pixels.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
Rect DialogUnitsToPixels(const Rect& units);

}  // namespace ui
