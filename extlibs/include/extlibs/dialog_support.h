// What the maker's dialog libraries share on the ui layer: the modal run
// of a dialog window, its texts in the caller's language and whole numbers
// typed into its fields.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/dialog.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/window.h"

namespace extlibs {

// A caller's translation: (English text, buffer, size, context) answering
// the length + 1 it needs when given no buffer, else the length.
typedef int (*TranslateFn)(const char* english, char* buffer, int size, const void* context);

// `english` in the caller's language; the English text itself without a
// translation.
inline std::string Translated(TranslateFn translate, const void* context, const char* english) {
  if (!translate) return english;
  const int needed = translate(english, nullptr, 0, context);
  if (needed <= 0) return english;
  std::string out(static_cast<size_t>(needed), '\0');
  const int length = translate(english, out.data(), needed, context);
  out.resize(static_cast<size_t>(std::clamp(length, 0, needed - 1)));
  return out;
}

// A whole number typed into an edit, within [min, max]; false for
// anything else.
inline bool ParseWhole(const std::string& text, int min, int max, int& out) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str() + first, &end, 10);
  if (end == text.c_str() + first) return false;
  while (*end == ' ') ++end;
  if (*end != '\0' || value < min || value > max) return false;
  out = static_cast<int>(value);
  return true;
}

// A window the library made, run as a ui::Dialog: its own procedure keeps
// every message but the keys, which the dialog turns into the commands of
// its OK and Cancel buttons (Enter and Escape, wherever the focus is).
class LibraryDialog : public ui::Dialog {
 public:
  explicit LibraryDialog(ui::WindowId window) : ui::Dialog(ui::DialogTemplate{}), own_(ui::GetWindowProc(window)) {
    Attach(window);
  }

 protected:
  intptr_t Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message == ui::kMsgKeyDown) return ui::Dialog::Procedure(message, wParam, lParam);
    return own_ ? own_(window(), message, wParam, lParam) : 0;
  }
  void OnInit(intptr_t) override {}

 private:
  ui::WindowProc own_;
};

// One modal run of a window the library made: its answer, given to the
// layer's modal loop through a ui::Dialog over the window.
struct ModalDialog {
  ui::WindowId window = 0;
  bool done = false;
  int result = 0;

  void End(int answer) {
    result = answer;
    done = true;
    // No loop runs yet when the dialog is answered before it is shown.
    ui::EndModal(window, answer);
  }

  // Shows the window over `owner` (disabled meanwhile) and runs the
  // calling thread's messages until an answer; a window that goes without
  // one answers `cancelled`. Without anybody to ask the dialog takes what
  // it shows (`accepted`). The window is destroyed before this returns.
  int Run(ui::WindowId owner, int accepted, int cancelled) {
    LibraryDialog dialog(window);
    if (!ui::GuiRunning()) End(accepted);
    if (!done) dialog.RunModal(owner);
    dialog.Destroy();
    if (ui::IsWindow(window)) ui::DestroyWindow(window);
    return done ? result : cancelled;
  }
};

}  // namespace extlibs
