// Message boxes and file dialogs as windows: laid out from their texts,
// answered by their buttons, run in the layer's modal loop.
#include "box_windows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dialog_detail.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/gui.h"
#include "ui/input.h"

namespace ui::detail {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_wanted{false};

// The boxes' frame in pixels.
constexpr int kBoxMargin = 11;
constexpr int kBoxButtonWidth = 75;
constexpr int kBoxButtonHeight = 23;
constexpr int kBoxButtonGap = 6;
constexpr int kBoxIconSize = 32;
constexpr int kBoxIconGap = 11;
constexpr int kBoxLineHeight = 13;
constexpr int kBoxMinTextWidth = 100;
// Without the toolkit a text is measured at the font's average width.
constexpr int kAverageCharWidth = 6;

// Without the toolkit the width counts bytes: "Hello" measures 5 * 6 = 30 pixels, and a UTF-8
// letter of two bytes counts as two characters.
int Measure(const std::string& line) {
#ifdef VX_UI_QT
  return TextWidth(line);
#else
  return static_cast<int>(line.size()) * kAverageCharWidth;
#endif
}

// Splits at each line feed and drops one carriage return before it. There is at least one line
// even for an empty text, and a line feed at the end adds an empty one: "a\r\nb\n" gives "a", "b"
// and "".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// 0 stands for no icon; RunMessageBoxWindow then reserves no space and creates no icon control.
int IconId(Icon icon) {
  switch (icon) {
    case Icon::Error: return kIconError;
    case Icon::Question: return kIconQuestion;
    case Icon::Warning: return kIconWarning;
    case Icon::Information: return kIconInformation;
    case Icon::None: break;
  }
  return 0;
}

WindowId MakeButton(WindowId parent, int id, const std::string& text, int left, int top) {
  return CreateWindow(parent, {ControlKind::Button, id, text, {left, top, left + kBoxButtonWidth, top + kBoxButtonHeight},
                               true, kStyleTabStop});
}

}  // namespace

void SetBoxWindowsWanted(bool shown) { g_wanted.store(shown); }

bool BoxWindowsWanted() {
  // The flag set by SetBoxWindowsWanted wins over everything the environment says, so windows can
  // be had on the offscreen platform or without a toolkit too.
  if (g_wanted.load()) return true;
#ifdef VX_UI_QT
  // The toolkit on a screen (not its offscreen platform, where nobody sees
  // a window): a person answers.
  if (GuiRunning()) {
    // A platform named here decides alone; only when it is unset or empty does the presence of a
    // display count.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return std::string_view(platform) != "offscreen";
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  }
#endif
  return false;
}

// ------------------------------------------------------------ message box

Answer RunMessageBoxWindow(WindowId owner, std::string_view text, const std::string& caption,
                           const MessageBoxStyle& style) {
  const std::vector<Answer> answers = style.Answers();
  const std::vector<std::string> lines = Lines(text);
  // The box grows from its contents. For the one line "Hello" with an icon and a lone OK, the text
  // takes the minimum of 100, the icon 32 + 11 = 43, and the width is 143 + 22 = 165. The body is
  // as high as the icon, 32, so the buttons start at 11 + 32 + 11 = 54 and the height is 54 + 23 +
  // 11 = 88.
  int textWidth = kBoxMinTextWidth;
  for (const std::string& line : lines) textWidth = std::max(textWidth, Measure(line));
  const int textHeight = static_cast<int>(lines.size()) * kBoxLineHeight;
  const int iconId = IconId(style.icon);
  const int iconSpace = iconId ? kBoxIconSize + kBoxIconGap : 0;
  const int buttons = static_cast<int>(answers.size());
  // One gap fewer than buttons: three of them take 3 * 75 + 2 * 6 = 237 pixels, which can be what
  // sets the width of a box with a short text.
  const int buttonsWidth = buttons * kBoxButtonWidth + (buttons - 1) * kBoxButtonGap;
  const int width = std::max(iconSpace + textWidth, buttonsWidth) + 2 * kBoxMargin;
  const int bodyHeight = std::max(textHeight, iconId ? kBoxIconSize : 0);
  const int buttonTop = kBoxMargin + bodyHeight + kBoxMargin;
  const int height = buttonTop + kBoxButtonHeight + kBoxMargin;

  // A box whose answers hold no Cancel can be closed only through its
  // buttons, but for a lone OK, which Escape and the close box give.
  const bool hasCancel = std::ranges::find(answers, Answer::Cancel) != answers.end();
  const bool okOnly = answers == std::vector<Answer>{Answer::Ok};
  WindowSpec spec;
  spec.text = caption;
  spec.rect = CentredOver(owner, width, height);
  // Stays hidden while its controls are added and the focus is placed.
  spec.visible = false;
  spec.style = hasCancel || okOnly ? 0 : kStyleNoClose;
  const WindowId box = CreateWindow(0, spec);
  if (!box) return style.DefaultAnswer();

  if (iconId) {
    const WindowId icon = CreateWindow(
        box, {ControlKind::Icon, kMessageBoxIconId, "", {kBoxMargin, kBoxMargin, kBoxMargin + kBoxIconSize, kBoxMargin + kBoxIconSize}});
    SetImage(icon, SystemIconName(iconId));
  }
  const int textLeft = kBoxMargin + iconSpace;
  // A text lower than the icon is centred beside it: one line next to an icon moves down by (32 -
  // 13) / 2 = 9. A higher text sets the body height itself and starts at the margin.
  const int textTop = kBoxMargin + std::max(0, (bodyHeight - textHeight) / 2);
  CreateWindow(box, {ControlKind::Static, kMessageBoxTextId, std::string(text),
                     {textLeft, textTop, textLeft + textWidth, textTop + textHeight}});
  int left = (width - buttonsWidth) / 2;
  const Answer byDefault = style.DefaultAnswer();
  for (Answer a : answers) {
    // The control id is the answer's own number, which lets the procedure below turn a clicked id
    // straight back into an Answer.
    const WindowId b = MakeButton(box, static_cast<int>(a), AnswerName(a), left, buttonTop);
    if (a == byDefault) SetFocus(b);
    left += kBoxButtonWidth + kBoxButtonGap;
  }
  if (style.otherBits & kStyleTopmost) SetTopmost(box, true);

  const auto refuse = static_cast<intptr_t>(-1);
  // What Escape and the close box give: Cancel where the box has one, else OK if that is the only
  // answer, else refuse, which leaves the box open.
  auto closing = [&]() -> intptr_t {
    if (hasCancel) return static_cast<intptr_t>(Answer::Cancel);
    if (okOnly) return static_cast<intptr_t>(Answer::Ok);
    return refuse;
  };
  // The procedure holds references to locals of this function, so it must be taken off the window
  // before the function returns.
  SetWindowProc(box, [&](WindowId self, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
    switch (message) {
      case kMsgCommand: {
        const auto id = static_cast<int>(wParam & 0xFFFF);
        // Clicks from ids that are not among the answers are ignored, as are other notifications.
        if (static_cast<uint16_t>(wParam >> 16) == kNotifyClicked &&
            std::ranges::find(answers, static_cast<Answer>(id)) != answers.end())
          EndModal(self, id);
        return 0;
      }
      case kMsgKeyDown:
        if (wParam == kKeyReturn) {
          // Enter presses the button that has the focus, else the default.
          const WindowId focus = GetFocus();
          // A focus outside this box does not count, since the focus is shared by all windows.
          // Should the focused child be no answer button, the check at the end turns its id into
          // the default.
          const int id = focus && GetParent(focus) == self ? GetDlgCtrlID(focus) : static_cast<int>(byDefault);
          EndModal(self, id);
        } else if (wParam == kKeyEscape && closing() != refuse) {
          EndModal(self, closing());
        }
        return 0;
      case kMsgClose:
        if (closing() != refuse) EndModal(self, closing());
        return 0;
      default: return 0;
    }
  });
  // The last argument is never refuse: a box that cannot be closed hands over its default answer
  // instead.
  const intptr_t result = RunModal(box, owner, closing() != refuse ? closing() : static_cast<intptr_t>(byDefault));
  // Detached before the window goes, so that no message can reach the captured locals any more.
  SetWindowProc(box, nullptr);
  DestroyWindow(box);
  const auto answer = static_cast<Answer>(result);
  // The result is a plain number; one that is not among the box's answers becomes the default.
  return std::ranges::find(answers, answer) != answers.end() ? answer : byDefault;
}

// ------------------------------------------------------------ file dialog

namespace {

constexpr int kFileDialogWidth = 420;
constexpr int kFileDialogHeight = 300;
constexpr int kLabelWidth = 90;
constexpr int kFieldHeight = 21;

// Whether a file name matches a pattern list ("*.txt;*.tif"): '*' any
// run, '?' one character, letters in either case.
bool Matches(const std::string& name, const std::string& patterns) {
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  auto one = [&](std::string_view p, std::string_view n) {
    // star is the place of the last '*' met in the pattern, mark the position in the name up to
    // which that star has taken characters.
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
      if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(n[ni]))) {
        ++pi;
        ++ni;
      } else if (pi < p.size() && p[pi] == '*') {
        star = pi++;
        mark = ni;
      } else if (star != std::string_view::npos) {
        // On a mismatch the last star takes one character more and the rest of the pattern is
        // tried again from there. With "*.txt" and "a.b.txt" the first '.' matches but 't' fails
        // on 'b'; the star then grows to "a.b" and ".txt" fits the end.
        pi = star + 1;
        ni = ++mark;
      } else {
        return false;
      }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Stars left over match an empty run, so "a*" takes "a"; any other rest of the pattern means
    // the name was too short.
    return pi == p.size();
  };
  size_t start = 0;
  for (;;) {
    const size_t end = patterns.find(';', start);
    std::string p = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Allows blanks after the semicolon, as in "*.txt; *.tif". A part of blanks alone finds no
    // other character and is erased whole, so it is skipped.
    p.erase(0, p.find_first_not_of(' '));
    if (!p.empty() && one(p, name)) return true;
    // An empty list takes every name, while a list with only empty parts, such as ";", takes none.
    if (end == std::string::npos) return patterns.empty();
    start = end + 1;
  }
}

void ListFiles(WindowId list, const FileDialogRequest& request, int filter) {
  ClearItems(list);
  // An index outside the filters, such as -1 for no choice, lists all files.
  const std::string pattern =
      filter >= 0 && static_cast<size_t>(filter) < request.filters.size() ? request.filters[size_t(filter)].pattern : "*";
  std::vector<std::string> names;
  std::error_code error;
  const fs::path folder = request.initialFolder.empty() ? fs::path(".") : fs::path(request.initialFolder);
  // The error code forms do not throw: a folder that cannot be opened gives an empty list, and an
  // error on the way ends the listing with the names found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Kept apart from the loop's error, so that an entry whose type cannot be read is skipped
    // without ending the listing.
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = it->path().filename().string();
    if (Matches(name, pattern)) names.push_back(name);
  }
  // Directory iteration has no set order. The sort compares bytes, so "B.txt" comes before
  // "a.txt".
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) AddItem(list, n);
}

}  // namespace

// Shows the dialog and returns the text of its name field as it stands, or nothing when it was
// cancelled or could not be created.
std::optional<std::string> RunFileDialogWindow(const FileDialogRequest& request) {
  const bool open = request.kind == FileDialogKind::Open;
  WindowSpec spec;
  spec.text = !request.title.empty() ? request.title : open ? "Open" : "Save As";
  spec.rect = CentredOver(request.owner, kFileDialogWidth, kFileDialogHeight);
  spec.visible = false;
  const WindowId dialog = CreateWindow(0, spec);
  if (!dialog) return std::nullopt;

  // Laid out from the bottom and the right edge, with the list taking what is left: the type row
  // starts at 300 - 11 - 23 = 266, the name row at 266 - 6 - 23 = 237, and the list ends at 226.
  // The buttons start at 409 - 75 = 334 and the fields end at 328.
  const int m = kBoxMargin;
  const int right = kFileDialogWidth - m;
  const int buttonLeft = right - kBoxButtonWidth;
  const int fieldRight = buttonLeft - kBoxButtonGap;
  const int typeTop = kFileDialogHeight - m - kBoxButtonHeight;
  const int nameTop = typeTop - kBoxButtonGap - kBoxButtonHeight;
  const WindowId list =
      CreateWindow(dialog, {ControlKind::ListBox, kFileListId, "", {m, m, right, nameTop - m}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Static, kNoControlId, "File &name:", {m, nameTop + 2, m + kLabelWidth, nameTop + 2 + kBoxLineHeight}});
  const WindowId name = CreateWindow(dialog, {ControlKind::Edit, kFileNameId, request.fileName,
                                              {m + kLabelWidth, nameTop, fieldRight, nameTop + kFieldHeight}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Static, kNoControlId, "Files of &type:", {m, typeTop + 2, m + kLabelWidth, typeTop + 2 + kBoxLineHeight}});
  const WindowId types = CreateWindow(dialog, {ControlKind::ComboBox, kFileTypeId, "",
                                               {m + kLabelWidth, typeTop, fieldRight, typeTop + kFieldHeight}, true, kStyleTabStop});
  MakeButton(dialog, kIdOk, open ? "&Open" : "&Save", buttonLeft, nameTop);
  MakeButton(dialog, kIdCancel, "Cancel", buttonLeft, typeTop);
  for (const FileFilter& f : request.filters) AddItem(types, f.name);
  if (!request.filters.empty()) SetCurSel(types, 0);
  // The first listing is made directly, since the procedure that follows the type box is not set
  // yet.
  ListFiles(list, request, request.filters.empty() ? -1 : 0);
  SetFocus(name);

  std::optional<std::string> chosen;
  SetWindowProc(dialog, [&](WindowId self, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    const auto id = static_cast<int>(wParam & 0xFFFF);
    const auto notification = static_cast<uint16_t>(wParam >> 16);
    // Enter counts as the OK button whichever control has the focus, and Escape below as Cancel.
    const bool ok = (message == kMsgCommand && id == kIdOk && notification == kNotifyClicked) ||
                    (message == kMsgKeyDown && wParam == kKeyReturn);
    const bool cancel = (message == kMsgCommand && id == kIdCancel && notification == kNotifyClicked) ||
                        (message == kMsgKeyDown && wParam == kKeyEscape) || message == kMsgClose;
    if (ok) {
      const std::string typed = GetWindowText(name);
      // Nothing typed: the dialog waits for a name.
      if (!typed.empty()) {
        chosen = typed;
        EndModal(self, kIdOk);
      }
    } else if (cancel) {
      EndModal(self, kIdCancel);
    } else if (message == kMsgCommand && notification == kNotifySelChange) {
      // Picking a file only copies its name into the field, replacing what was typed; the dialog
      // ends with OK or Enter.
      if (static_cast<WindowId>(lParam) == list && GetCurSel(list) >= 0) {
        SetWindowText(name, GetItemText(list, GetCurSel(list)));
      } else if (static_cast<WindowId>(lParam) == types) {
        // Another file type lists the folder anew and leaves the name field alone.
        ListFiles(list, request, GetCurSel(types));
      }
    }
    return 0;
  });
  const intptr_t result = RunModal(dialog, request.owner, kIdCancel);
  // The procedure refers to chosen and the control ids by reference, so it goes before they do.
  SetWindowProc(dialog, nullptr);
  DestroyWindow(dialog);
  if (result != kIdOk) return std::nullopt;
  return chosen;
}

}  // namespace ui::detail
