// Controls beyond their kind's plain look: alignment, password edits,
// push-like check boxes, left-aligned button captions, scroll bars of
// multi-line edits, tooltips, a control's own font, the system's icons and
// the report list view with its columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window.h"

namespace ui {

// Style bits of controls (WindowSpec::style), beside window.h's.
// Buttons: the caption at the left instead of centred (the same bit as a
// top-level window's kStyleNoClose: the two kinds never share it).
inline constexpr uint32_t kStyleButtonLeft = 0x100;
// Statics and edits: the text centred, or at the right.
inline constexpr uint32_t kStyleCenter = 0x400;
inline constexpr uint32_t kStyleRight = 0x800;
// Edits: each character shown as a bullet; the text itself is unchanged.
inline constexpr uint32_t kStylePassword = 0x1000;
// Check boxes: a push button that stays down while checked.
inline constexpr uint32_t kStylePushLike = 0x2000;
// Multi-line edits: a vertical scroll bar.
inline constexpr uint32_t kStyleVScroll = 0x4000;

enum class TextAlign : uint8_t { Left, Center, Right };
// How the control's text is aligned by its style.
TextAlign AlignmentOf(WindowId window);

// --- Tooltips: the text shown while the pointer rests on a control.
bool SetToolTip(WindowId window, std::string_view text);
std::string GetToolTip(WindowId window);  // empty when none

// --- A control's own font in place of its dialog's.
struct Font {
  std::string face;     // empty: the dialog's face
  int height = 0;       // pixels; 0: the dialog's
  int weight = 400;     // 400 normal, 700 bold
  bool italic = false;
  bool fixedPitch = false;  // every character as wide as the others
  bool operator==(const Font&) const = default;
};
bool SetFont(WindowId window, const Font& font);
std::optional<Font> GetFont(WindowId window);  // empty: the dialog's

// --- The system's icons, by their ids; an icon control shows one when its
// image (SetImage) is the icon's name.
inline constexpr int kIconError = 32513;
inline constexpr int kIconQuestion = 32514;
inline constexpr int kIconWarning = 32515;
inline constexpr int kIconInformation = 32516;
// "IDI_WARNING" and so on; empty for no system icon.
std::string SystemIconName(int id);

// --- The report list view (ControlKind::ListView): rows are its items
// (AddItem, SetCurSel, ... of window.h; an item's text is its first
// column), each with a text per further column. A person's choice of a
// row is kMsgNotify with kNotifyItemChanged to the parent.
inline constexpr uint16_t kNotifyItemChanged = 0xFF9B;
struct Column {
  std::string text;
  int width = 60;  // pixels
  TextAlign align = TextAlign::Left;
  bool operator==(const Column&) const = default;
};
// Inserts a column at the index (at most the count); its index, -1 for no
// list view or an index out of range.
int InsertColumn(WindowId listView, int index, const Column& column);
std::vector<Column> GetColumns(WindowId listView);
// The text of a row's column (column 0: the item's own text); false for a
// row or column that is not there.
bool SetItemText(WindowId listView, int row, int column, std::string_view text);
std::string GetItemText(WindowId listView, int row, int column);

}  // namespace ui
