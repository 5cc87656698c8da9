// The dialog check: the layout read from the window model, the Tab key's
// order also as the toolkit has it when it runs, and the picture it
// renders.
#include <algorithm>

#include "ui/gui.h"
#include "ui/testing.h"

namespace ui {
namespace {

std::string Name(WindowId control) {
  return "control " + std::to_string(GetDlgCtrlID(control)) + " (\"" + GetWindowText(control) +
         "\")";
}

std::string Place(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool Overlap(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Frames stand around other controls.
bool IsFrame(WindowId control) {
  const std::optional<ControlKind> kind = GetKind(control);
  return kind == ControlKind::GroupBox ||
         (kind == ControlKind::Static && (GetStyle(control) & kStyleEtchedLine));
}

// Pairs that share room by design: a spin beside (or over the edge of) its
// buddy, a page or child dialog over the tab control it belongs to.
bool MayOverlap(WindowId a, WindowId b) {
  const std::optional<ControlKind> ka = GetKind(a), kb = GetKind(b);
  if ((ka == ControlKind::Spin && GetBuddy(a) == b) ||
      (kb == ControlKind::Spin && GetBuddy(b) == a))
    return true;
  return (ka == ControlKind::Window && kb == ControlKind::Tab) ||
         (kb == ControlKind::Window && ka == ControlKind::Tab);
}

void CheckLevel(WindowId window, bool topLevel, const std::string& who,
                std::vector<std::string>& problems) {
  const Rect outer = GetWindowRect(window).value_or(Rect{});
  std::vector<std::pair<WindowId, Rect>> solid;
  std::vector<WindowId> stops;
  for (WindowId c : GetChildren(window)) {
    if (!IsWindowVisible(c)) continue;
    const Rect r = GetWindowRect(c).value_or(Rect{});
    if (r.left < 0 || r.top < 0 || r.right > outer.Width() || r.bottom > outer.Height())
      problems.push_back(who + ": " + Name(c) + " at " + Place(r) + " reaches outside its " +
                         std::to_string(outer.Width()) + " x " + std::to_string(outer.Height()));
    if (!IsFrame(c)) {
      for (const auto& [other, o] : solid)
        if (Overlap(r, o) && !MayOverlap(c, other))
          problems.push_back(who + ": " + Name(c) + " at " + Place(r) + " lies over " +
                             Name(other) + " at " + Place(o));
      solid.emplace_back(c, r);
    }
    if ((GetStyle(c) & kStyleTabStop) && IsWindowEnabled(c)) stops.push_back(c);
    if (GetKind(c) == ControlKind::Window) CheckLevel(c, false, who + " > " + Name(c), problems);
  }
  if (topLevel && stops.empty()) problems.push_back(who + ": no control the Tab key stops at");
  // Along a row to the right, or down (a column, or the next row), or on
  // to the next column: never back up and to the left.
  for (size_t i = 1; i < stops.size(); ++i) {
    const Rect a = *GetWindowRect(stops[i - 1]), b = *GetWindowRect(stops[i]);
    const bool sameRow = a.top < b.bottom && b.top < a.bottom;
    const bool onward = sameRow ? b.left >= a.right : (b.top >= a.bottom || b.left >= a.right);
    if (!onward)
      problems.push_back(who + ": the Tab key goes from " + Name(stops[i - 1]) + " back to " +
                         Name(stops[i]));
  }
  if (!GuiRunning()) return;
  // The toolkit's own chain, at this level, visits the same stops in the
  // same order.
  std::vector<int> want, got;
  for (WindowId c : stops) want.push_back(GetDlgCtrlID(c));
  for (WindowId c : TabChain(window))
    if (GetParent(c) == window) got.push_back(GetDlgCtrlID(c));
  if (got != want) {
    const auto list = [](const std::vector<int>& ids) {
      std::string s;
      for (int id : ids) s += (s.empty() ? "" : " ") + std::to_string(id);
      return s;
    };
    problems.push_back(who + ": the Tab key visits " + list(got) + " where the dialog's order is " +
                       list(want));
  }
}

}  // namespace

std::vector<std::string> CheckDialog(WindowId dialog, const std::filesystem::path& picture) {
  std::vector<std::string> problems;
  const std::string who = "\"" + GetWindowText(dialog) + "\"";
  if (!IsWindow(dialog)) return {"no such window"};
  // Nothing of a hidden dialog is visible: there is nothing to check.
  if (!IsWindowVisible(dialog)) return {who + ": not shown"};
  CheckLevel(dialog, true, who, problems);
  if (picture.empty()) return problems;
  // A grab would start the toolkit: a headless test has no picture.
  const Image image = GuiRunning() ? GrabWindow(dialog) : Image{};
  const Rect r = GetWindowRect(dialog).value_or(Rect{});
  if (image.pixels.empty()) {
    problems.push_back(who + ": no picture (the window toolkit does not run)");
    return problems;
  }
  if (image.width != r.Width() || image.height != r.Height())
    problems.push_back(who + ": a picture of " + std::to_string(image.width) + " x " +
                       std::to_string(image.height) + " for a window of " +
                       std::to_string(r.Width()) + " x " + std::to_string(r.Height()));
  const uint32_t first = image.pixels.front();
  if (std::all_of(image.pixels.begin(), image.pixels.end(),
                  [first](uint32_t p) { return p == first; }))
    problems.push_back(who + ": an empty picture");
  if (!SaveWindowImage(dialog, picture.string()))
    problems.push_back(who + ": the picture could not be written to " + picture.string());
  return problems;
}

}  // namespace ui
