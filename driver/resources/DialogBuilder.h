// How the driver's dialog resources are written: each dialog is a table of
// rows (id, window class, text, place and size in dialog units, extra
// style), in creation order, which is also the tab order; the builder adds
// the style each class always has. The layouts are ours: labels beside
// their fields, groups framed, the standard buttons at the bottom right.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "ui/dialog_template.h"

namespace dialogres {

// Window classes of the kit's dialog engine: a control whose text binds
// it to a tag, a driver export or another dialog.
inline constexpr const char* kSdkStatic = "SDKStatic";
inline constexpr const char* kSdkComboBox = "SDKComboBox";
inline constexpr const char* kSdkCheckBox = "SDKCheckBox";
inline constexpr const char* kSdkEdit = "SDKEdit";
inline constexpr const char* kSdkHSlider = "SDKHSlider";
inline constexpr const char* kSdkPushFunc = "SDKPushFunc";
inline constexpr const char* kSdkPushDlg = "SDKPushDlg";
inline constexpr const char* kSdkTimer = "SDKTimer";
inline constexpr const char* kSdkPreview = "SDKPreview";
inline constexpr const char* kSdkPreviewButton = "SDKPreviewButton";
// Standard window classes.
inline constexpr const char* kButton = "BUTTON";
inline constexpr const char* kStatic = "STATIC";
inline constexpr const char* kEdit = "EDIT";
inline constexpr const char* kRichEdit = "RichEdit20A";
inline constexpr const char* kProgressAnimation = "TovProgressAnimationClass";

inline constexpr int kNoId = ui::kNoControlId;

struct ItemRow {
  int id;
  const char* className;
  const char* text;
  int x, y, cx, cy;
  uint32_t style = 0;  // beyond what the class always has
};

enum class DialogKind {
  Page,      // a page of the tabbed dialog: a child window without buttons
  Modal,     // a dialog of its own
  Modeless,  // a window the driver runs on a thread of its own
};

struct DialogHeader {
  const char* name;
  const char* caption;
  int cx, cy;
  DialogKind kind;
};

// Common sizes, in dialog units.
inline constexpr int kMargin = 7;
inline constexpr int kButtonWidth = 50;
inline constexpr int kButtonHeight = 14;

// The standard buttons.
constexpr ItemRow OkButton(int x, int y) {
  return {ui::kIdOk, kButton, "OK", x, y, kButtonWidth, kButtonHeight, ui::kButtonDefault};
}
constexpr ItemRow CancelButton(int x, int y) {
  return {ui::kIdCancel, kButton, "Cancel", x, y, kButtonWidth, kButtonHeight, ui::kButtonPush};
}
// A frame around a group of controls (its heading is a label inside it).
constexpr ItemRow GroupFrame(int x, int y, int cx, int cy) {
  return {kNoId, kButton, "", x, y, cx, cy, ui::kButtonGroupBox};
}
// A horizontal line between two parts of a dialog.
constexpr ItemRow EtchedLine(int x, int y, int cx) {
  return {kNoId, kStatic, "", x, y, cx, 1, ui::kStaticEtchedLine};
}

// A dialog from its rows, or from several tables of rows one after the
// other (a part that several dialogs share).
ui::DialogTemplate MakeDialog(const DialogHeader& header, std::span<const ItemRow> rows);
ui::DialogTemplate MakeDialog(const DialogHeader& header,
                              std::initializer_list<std::span<const ItemRow>> parts);

// The dialogs, by group; each adds its templates to `out`.
void AddBasicPages(std::vector<ui::DialogTemplate>& out);
void AddSettingPages(std::vector<ui::DialogTemplate>& out);
void AddScanAreaDialogs(std::vector<ui::DialogTemplate>& out);
void AddSettingDialogs(std::vector<ui::DialogTemplate>& out);
void AddOneWindowDialogs(std::vector<ui::DialogTemplate>& out);
void AddSmallDialogs(std::vector<ui::DialogTemplate>& out);

}  // namespace dialogres
