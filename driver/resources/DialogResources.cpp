// The driver's dialog resources: the builder of the templates, their
// lookup by name and the exports through which the kit's engine reaches
// them and the string table.
#include "resources/DialogResources.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "core/DriverStrings.h"
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

// Every dialog of the driver uses the same font.
constexpr const char* kDialogFont = "MS Sans Serif";
// Dialog units are measured from the font, so another size here rescales every dialog along with
// its text.
constexpr int kDialogFontPoints = 8;

struct ClassStyle {
  const char* className;
  uint32_t style;
};

// What each class always has. Everything is visible but the engine's
// timer, which is a control only so that the engine finds its period.
constexpr uint32_t kVisibleTabStop = ui::kItemVisible | ui::kItemTabStop;
// BUTTON has no entry because its style depends on the row; StyleOfRow deals with it before it
// searches this table.
constexpr ClassStyle kClassStyles[] = {
    {kSdkStatic, ui::kItemVisible},
    {kSdkComboBox, kVisibleTabStop | ui::kItemVScroll | ui::kComboDropDownList},
    {kSdkCheckBox, kVisibleTabStop},
    {kSdkEdit, kVisibleTabStop | ui::kItemBorder | ui::kEditAutoScroll},
    {kSdkHSlider, kVisibleTabStop},
    {kSdkPushFunc, kVisibleTabStop},
    {kSdkPushDlg, kVisibleTabStop},
    {kSdkTimer, 0},
    {kSdkPreview, ui::kItemVisible | ui::kItemBorder},
    {kSdkPreviewButton, kVisibleTabStop},
    {kStatic, ui::kItemVisible},
    {kEdit, kVisibleTabStop | ui::kItemBorder | ui::kEditAutoScroll},
    {kRichEdit,
     kVisibleTabStop | ui::kItemBorder | ui::kItemVScroll | ui::kEditMultiLine | ui::kEditReadOnly},
    {kProgressAnimation, ui::kItemVisible},
};

// The class's style and the row's own are joined with OR, so a row can add bits but cannot take
// away one that its class sets.
uint32_t StyleOfRow(const ItemRow& row) {
  if (std::strcmp(row.className, kButton) == 0) {
    // A frame is no stop of the Tab key; buttons are.
    const bool frame = (row.style & ui::kButtonTypeMask) == ui::kButtonGroupBox;
    return (frame ? ui::kItemVisible : kVisibleTabStop) | row.style;
  }
  for (const ClassStyle& c : kClassStyles)
    if (std::strcmp(row.className, c.className) == 0) return c.style | row.style;
  // A control whose class is not in the table is still shown, but the Tab key passes over it
  // unless its row asks for the stop.
  return ui::kItemVisible | row.style;
}

uint32_t StyleOfDialog(DialogKind kind) {
  // Common to all kinds because MakeDialog puts a font name and size into each template.
  constexpr uint32_t kCommon = ui::kDialogSetFont;
  switch (kind) {
    case DialogKind::Page:
      return kCommon | ui::kDialogChild;
    case DialogKind::Modal:
      return kCommon | ui::kDialogPopup | ui::kDialogCaption | ui::kDialogSysMenu |
             ui::kDialogModalFrame;
    case DialogKind::Modeless:
      return kCommon | ui::kDialogPopup | ui::kDialogCaption;
  }
  return kCommon;
}

std::vector<ui::DialogTemplate> BuildAll() {
  std::vector<ui::DialogTemplate> all;
  AddBasicPages(all);
  AddSettingPages(all);
  AddScanAreaDialogs(all);
  AddSettingDialogs(all);
  AddOneWindowDialogs(all);
  AddSmallDialogs(all);
  return all;
}

// Folds only the letters a to z, whatever the locale: "aboutdialog" matches ABOUTDIALOG, while any
// other byte has to be equal.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

ui::DialogTemplate MakeDialog(const DialogHeader& header, std::span<const ItemRow> rows) {
  // Naming the list type selects the overload below, which does the work. The list lives until
  // that call has returned.
  return MakeDialog(header, std::initializer_list<std::span<const ItemRow>>{rows});
}

ui::DialogTemplate MakeDialog(const DialogHeader& header,
                              std::initializer_list<std::span<const ItemRow>> parts) {
  ui::DialogTemplate dialog;
  dialog.name = header.name;
  dialog.caption = header.caption;
  dialog.cx = header.cx;
  dialog.cy = header.cy;
  dialog.fontName = kDialogFont;
  dialog.fontPoints = kDialogFontPoints;
  dialog.style = StyleOfDialog(header.kind);
  for (std::span<const ItemRow> rows : parts)
    for (const ItemRow& row : rows)
      dialog.items.push_back(
          {row.id, row.className, row.text, row.x, row.y, row.cx, row.cy, StyleOfRow(row)});
  return dialog;
}

}  // namespace dialogres

const std::vector<ui::DialogTemplate>& DriverDialogResources() {
  // Built once, on the first call, and not changed afterwards, so the pointers that the lookup
  // hands out into this vector stay valid.
  static const std::vector<ui::DialogTemplate> all = dialogres::BuildAll();
  return all;
}

const ui::DialogTemplate* FindDriverDialogResource(std::string_view name) {
  for (const ui::DialogTemplate& dialog : DriverDialogResources())
    if (dialogres::SameName(dialog.name, name)) return &dialog;
  return nullptr;
}

extern "C" const ui::DialogTemplate* VxFindDialogResource(const char* name) {
  // Making a string_view from a null pointer is undefined, so null is answered before the
  // conversion.
  return name ? FindDriverDialogResource(name) : nullptr;
}

extern "C" int VxLoadDriverString(int id, char* buffer, int size) {
  const std::optional<std::string> text = LoadDriverText(id);
  if (!text) return -1;
  if (buffer && size > 0) {
    // The test for a size above 0 has to come first, since with 0 the subtraction would wrap round
    // to a huge limit. A text of 7 bytes into a buffer of 5 copies 4 and the terminator, and the
    // answer is still 7, so a result of at least `size` tells the caller that the text was cut.
    const size_t copied = std::min(text->size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text->data(), copied);
    buffer[copied] = '\0';
  }
  return static_cast<int>(text->size());
}
